// Fuzz target: the picture tools' TGA reader over a memory stream. A read
// that succeeds must give exactly width x height pixels; a refused one no
// pixels. A picture that loads, is small and has whole blocks then goes
// through the DXT1 encoder. Every input must end without a crash, a hang,
// an out-of-bounds access or an allocation the input cannot back.
//
// Seeds: TGA files made by ImageMagick (24 and 32 bits, raw and RLE, both
// origins, with a comment as image ID), e.g. the corpus of
// tests/runtime/media/pictures/make_tga_corpus.sh.
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/media/pictures/tga_reader.h"
#include "runtime/services/debug/debug_output.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDebugPrintSwitch(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    IO_MEM_EXTERNAL stream(data, uint32_t(size), false);
    std::vector<uint8_t> pixels;
    uint16_t width = 0, height = 0;
    if (!TGA_READER().Read(&stream, pixels, &width, &height)) {
        Check(pixels.empty());
        return 0;
    }
    Check(pixels.size() == size_t(width) * height * 4);
    if (width % 4 == 0 && height % 4 == 0 && size_t(width) * height <= 64 * 64) {
        IO_MEM out;
        Check(DXT1_ENCODER().WriteDds(&out, pixels.data(), width, height));
        Check(out.GetSize() == 128 + size_t(width) * height / 2);
    }
    return 0;
}
