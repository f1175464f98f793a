// See texture_editable_file.h.
#include "runtime/physics/texture_editable_file.h"

#include <algorithm>

// Converts between a picture in memory and its file bytes, building each number from single bytes
// so the host's byte order does not matter. Reading checks the header length first, which keeps
// the later subtraction from wrapping, and fills the output only after the last check; bytes
// beyond the pixels are ignored. A 2 x 3 picture needs 8 + 24 = 32 bytes.
const char* ReadPictureFile(const uint8_t* bytes, size_t size, PICTURE_FILE& out)
{
    if (size < PICTURE_FILE::kHeaderSize)
        return "shorter than its header";
    const uint32_t tag = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
    if (tag != PICTURE_FILE::kTag)
        return "no \"1.0V\" tag";
    const uint16_t width = uint16_t(bytes[4] | bytes[5] << 8), height = uint16_t(bytes[6] | bytes[7] << 8);
    if (width == 0 || height == 0)
        return "a picture of no pixels";
    const size_t length = size_t(width) * height * 4;
    if (size - PICTURE_FILE::kHeaderSize < length)
        return "fewer pixels than its size";
    out.width = width, out.height = height;
    out.pixels.assign(bytes + PICTURE_FILE::kHeaderSize, bytes + PICTURE_FILE::kHeaderSize + length);
    return nullptr;
}

std::vector<uint8_t> WritePictureFile(uint16_t width, uint16_t height, const uint8_t* pixels)
{
    // Null pixels give length 0, so the result is the header alone and the second copy reads
    // nothing.
    const size_t length = pixels ? size_t(width) * height * 4 : 0;
    std::vector<uint8_t> out(PICTURE_FILE::kHeaderSize + length);
    const uint8_t header[PICTURE_FILE::kHeaderSize] = {'1', '.', '0', 'V', uint8_t(width), uint8_t(width >> 8),
                                                       uint8_t(height), uint8_t(height >> 8)};
    std::copy(header, header + PICTURE_FILE::kHeaderSize, out.begin());
    std::copy(pixels, pixels + length, out.begin() + PICTURE_FILE::kHeaderSize);
    return out;
}
