// Fuzz target: the editable texture's "1.0V" reader. A file it accepts
// holds the tag and every pixel its size names, and writing the picture
// back gives the file's own leading bytes; a refused file names the broken
// rule. Every input must end without a crash, a hang, an out-of-bounds
// access or an allocation the input cannot back.
//
// Seeds: files written by `_Save` of "TextureEditable" (tests/runtime/physics).
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/physics/texture_editable_file.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PICTURE_FILE file;
    const char* why = ReadPictureFile(data, size, file);
    if (why) {
        Check(*why != '\0' && file.pixels.empty());
        return 0;
    }
    Check(file.width > 0 && file.height > 0 && file.pixels.size() == size_t(file.width) * file.height * 4);
    const std::vector<uint8_t> written = WritePictureFile(file.width, file.height, file.pixels.data());
    Check(written.size() <= size && std::memcmp(written.data(), data, written.size()) == 0);
    return 0;
}
