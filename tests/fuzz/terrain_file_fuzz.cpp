// Fuzz target: the terrain file reader. A file it accepts gives whole
// positive tile counts whose samples all came from the file, and writing
// the result back gives the file's own leading bytes; a refused file names
// the broken rule. Every input must end without a crash, a hang, an
// out-of-bounds access or an allocation the input cannot back.
//
// Seeds: files written by the terrain's `_Save` (tests/runtime/physics).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/physics/terrain_file.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TERRAIN_FILE file;
    const char* why = ReadTerrainFile(data, size, file);
    if (why) {
        Check(*why != '\0');
        return 0;
    }
    Check(file.nbU >= 1.0f && file.nbV >= 1.0f && std::trunc(file.nbU) == file.nbU && std::trunc(file.nbV) == file.nbV);
    Check(file.samples.size() == size_t(file.nbU) * size_t(file.nbV) * 1024);
    const std::vector<uint8_t> written = WriteTerrainFile(file);
    Check(written.size() <= size && std::memcmp(written.data(), data, written.size()) == 0);
    return 0;
}
