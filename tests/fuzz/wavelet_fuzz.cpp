// Fuzz target: the wavelet frame decoder over a memory stream, with and
// without Huffman coding (bit 0 of the first byte chooses). With bit 1 set
// the input is not a frame but a 16 x 16 picture (1024 bytes) and a list of
// byte changes (position, value) that are made to its encoded frame before
// it is decoded, so that well-formed Huffman planes are damaged too (the
// undamaged picture must decode). The destination holds
// exactly the pixels of a 64 x 64 picture; a frame for a larger picture must
// be refused, and nothing may be written past the destination. Frames whose
// header claims more than 256 x 256 padded samples are skipped, so that a
// run stays within the fuzzer's memory. Every input must end without a
// crash, a hang or an out-of-bounds access.
//
// Seeds: any bytes; the second form makes its own frames.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr size_t kSide = 64;
constexpr size_t kMaxPadded = 256;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr size_t kPictureSide = 16;

int DamagedFrame(const uint8_t* data, size_t size, bool huffman)
{
    const size_t pictureBytes = kPictureSide * kPictureSide * 4;
    if (size < pictureBytes)
        return 0;
    IO_MEM encoded;
    Check(WAVELET_CODEC().Encode(&encoded, data, huffman, kPictureSide, kPictureSide));
    std::vector<uint8_t> frame(encoded.GetData(), encoded.GetData() + encoded.GetSize());
    const bool damaged = size >= pictureBytes + 3;
    for (size_t at = pictureBytes; at + 3 <= size; at += 3)
        frame[(size_t(data[at]) | size_t(data[at + 1]) << 8) % frame.size()] = data[at + 2];
    IO_MEM_EXTERNAL stream(frame.data(), uint32_t(frame.size()), false);
    std::vector<uint8_t> destination(kSide * kSide * 3);
    uint16_t width = 0, height = 0;
    const bool good = WAVELET_CODEC().Decode(&stream, destination.data(), destination.size(), huffman, &width, &height);
    Check(damaged || (good && width == kPictureSide && height == kPictureSide));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDebugPrintSwitch(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > (1u << 20))
        return 0;
    const bool huffman = (data[0] & 1) != 0;
    if (data[0] & 2)
        return DamagedFrame(data + 1, size - 1, huffman);
    uint16_t padded[2];
    std::memcpy(padded, data + 5, 4);
    if (padded[0] > kMaxPadded || padded[1] > kMaxPadded)
        return 0;
    IO_MEM_EXTERNAL stream(data + 1, uint32_t(size - 1), false);
    std::vector<uint8_t> destination(kSide * kSide * 3);
    uint16_t width = 0, height = 0;
    if (WAVELET_CODEC().Decode(&stream, destination.data(), destination.size(), huffman, &width, &height))
        Check(size_t(width) * height * 3 <= destination.size());
    return 0;
}
