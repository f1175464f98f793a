// "VIDEO_ODL": wavelet frames of TGA pictures. First block: u32 width x
// height x 4 and an 18-byte TGA header (type 2, 24 bits, top-down); every
// block: a flag byte (1 for a frame after the first of its key-frame
// group; readers ignore it) and one wavelet frame.
#include <cstring>
#include <string>

#include "runtime/base/files/io_file.h"
#include "runtime/media/pictures/picture_stream.h"
#include "runtime/media/pictures/tga_reader.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "runtime/media/video/pff_format.h"
#include "runtime/media/video/pff_video.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr uint32_t kTgaHeaderSize = 18;
// Ring frames hold 3 bytes per pixel, while the stream header's size and the texture count 4. A
// 640 x 480 picture takes 921600 bytes in the ring and is announced as 1228800.
constexpr uint32_t kDecodedPixelBytes = 3;

void MakeTgaHeader(uint8_t header[kTgaHeaderSize], uint16_t width, uint16_t height)
{
    // The bytes left at zero say that there is no identification field, no colour map and an
    // origin of 0, 0. Decode reads back only the width at offset 12 and the height at offset 14.
    std::memset(header, 0, kTgaHeaderSize);
    header[2] = 2;
    std::memcpy(header + 12, &width, 2);
    std::memcpy(header + 14, &height, 2);
    header[16] = 24;
    header[17] = 0x20;
}

}  // namespace

bool PFF_VIDEO_ONDELETTE::Encode(IO& output, const char* picturePath, double)
{
    IO_FILE file(picturePath, false);
    DebugPrint((std::string("Encode : ") + picturePath + "\n").c_str());
    if (!file.IsOpen())
        return false;
    TGA_READER reader;
    std::vector<uint8_t> pixels;
    uint16_t width = 0, height = 0;
    // The picture is read before anything is written, so an unreadable or wrongly sized one leaves
    // no bytes in the output.
    const bool read = reader.Read(&file, pixels, &width, &height);
    if (!HasStreamHeader()) {
        // Only a readable picture can open the stream: its size is every
        // frame's size.
        if (!read) {
            WarnAbout("Warning video ondelette : not a tga!", picturePath);
            return false;
        }
        m_encoded = 0;
        m_width = width;
        m_height = height;
        // While encoding, this value goes into the stream header and marks it as written; no ring
        // is allocated. While decoding, the same field is the size of a 3-byte-per-pixel ring
        // entry.
        m_frameBytes = uint32_t(width) * height * 4;
        uint8_t header[kTgaHeaderSize];
        MakeTgaHeader(header, width, height);
        if (!output.WriteUInt(m_frameBytes) || !output.WriteBlock(header, kTgaHeaderSize))
            return false;
        m_havePrevious = false;
    } else if (!read) {
        WarnAbout("Warning video : not a tga!", picturePath);
        // A refused picture ends the group, so the next accepted one is written with flag 0.
        m_havePrevious = false;
        return false;
    }
    if (width != m_width || height != m_height) {
        WarnAbout("Warning video : not the size of the first picture!\n", picturePath);
        m_havePrevious = false;
        return false;
    }
    WAVELET_CODEC codec;
    // The flag only records the grouping: the wavelet codec is a fresh object given this picture's
    // pixels alone, so no frame depends on an earlier one.
    if (!output.WriteUChar(m_havePrevious ? 1 : 0) || !codec.Encode(&output, pixels.data(), true, width, height))
        return false;
    ++m_encoded;
    // With an interval of 10, the first picture leaves the count at 1 and the second gets flag 1.
    // After the tenth the remainder is 0, so the eleventh starts a new group with flag 0.
    m_havePrevious = m_encoded % pff::kKeyFrameInterval != 0;
    return true;
}

void PFF_VIDEO_ONDELETTE::ForgetLastBlock()
{
    // The stream header went with the first block: the next picture
    // starts the stream again.
    if (m_encoded == 1)
        m_frameBytes = 0;
    // The count is unsigned, so it is not lowered when nothing has been encoded.
    if (m_encoded > 0)
        --m_encoded;
    m_havePrevious = false;
}

bool PFF_VIDEO_ONDELETTE::Decode(IO& input, uint32_t size)
{
    if (size == 0) {
        Repeat();
        return true;
    }
    if (!HasStreamHeader()) {
        uint32_t frameDataSize;
        uint8_t header[kTgaHeaderSize];
        if (!input.ReadUInt(frameDataSize) || !ReadExactly(input, header, kTgaHeaderSize))
            return false;
        uint16_t width, height;
        std::memcpy(&width, header + 12, 2);
        std::memcpy(&height, header + 14, 2);
        // Widened first because two 16-bit values multiply as int, and 65535 * 65535 does not fit
        // in one.
        const uint64_t pixels = uint64_t(width) * height;
        // These checks come before any allocation. The pixel limit of 4194304 keeps the 3-byte
        // frame size at 12582912 or less, which fits the 32-bit argument of AllocateFrames.
        if (pixels == 0 || pixels > kMaxPixels || frameDataSize != pixels * 4) {
            Warn("Warning video ondelette : bad stream header!\n");
            return false;
        }
        m_width = width;
        m_height = height;
        if (!AllocateFrames(uint32_t(pixels * kDecodedPixelBytes)))
            return false;
        // Raised last, after the size is stored and the frames exist, since the main thread sizes
        // the texture from these fields as soon as it sees the flag.
        m_setUpPending = true;
    }
    uint8_t flag;
    if (!input.ReadUChar(flag))
        return false;
    WAVELET_CODEC codec(m_fileName.c_str());
    uint16_t width = 0, height = 0;
    // The frame is decoded straight into the ring. On failure or a size mismatch Advance is not
    // reached, so the half-written entry stays unpublished and the next block decodes over it.
    if (!codec.Decode(&input, Target(), m_frameBytes, true, &width, &height) || width != m_width ||
        height != m_height)
        return false;
    Advance();
    return true;
}

void PFF_VIDEO_ONDELETTE::SetUpTexture()
{
    ApplyTextureSize(int32_t(m_width), int32_t(m_height), qzFMT_X8R8G8B8);
}

void PFF_VIDEO_ONDELETTE::Fill(const qzsTextureDynamic& view, const uint8_t* frame)
{
    auto* texels = static_cast<uint8_t*>(view.pixels);
    // Rows of the locked texture may be longer than the picture's, so its own pitch is used when
    // given.
    const size_t stride = view.pitch > 0 ? size_t(view.pitch) : size_t(m_width) * 4;
    for (uint32_t y = 0; y < m_height; ++y) {
        uint8_t* row = texels + y * stride;
        const uint8_t* source = frame + size_t(y) * m_width * kDecodedPixelBytes;
        // Each 3-byte pixel goes into a 4-byte texel whose last byte is left alone: pixel 2 is
        // read at offset 6 and written at offset 8.
        for (uint32_t x = 0; x < m_width; ++x)
            std::memcpy(row + x * 4, source + x * kDecodedPixelBytes, 3);
    }
}
