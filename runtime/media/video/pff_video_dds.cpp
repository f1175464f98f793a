// "VIDEO_DDS": DXT1 frames from DDS files. First block: u32 D (a file's
// size less its 128-byte header) and the first file's header; every
// block: a flags byte (0x01 delta against the previous frame) and the
// packed frame (dds_packing.h).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/base/files/io_file.h"
#include "runtime/media/pictures/picture_stream.h"
#include "runtime/media/video/dds_packing.h"
#include "runtime/media/video/pff_format.h"
#include "runtime/media/video/pff_video.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr uint32_t kHeaderSize = 128;
// A DXT1 block: 4 x 4 pixels in 8 bytes.
constexpr uint32_t kBlockBytes = 8;
// The data after a header is bounded so a stream header cannot ask for
// gigabytes of work buffer (a 2048-square picture with every mipmap takes
// under 3 MB).
constexpr uint32_t kMaxDataSize = 16u << 20;

uint32_t HeaderWord(const uint8_t* header, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, header + offset, 4);
    return value;
}

// Reads the magic and the 124-byte header; the messages of a file that
// is not a DDS file name it.
bool ReadDdsHeader(IO& input, uint8_t header[kHeaderSize], const char* path)
{
    if (!ReadExactly(input, header, 4))
        return false;
    if (std::memcmp(header, "DDS ", 4) != 0) {
        char magic[5] = {char(header[0]), char(header[1]), char(header[2]), char(header[3]), 0};
        DebugPrint(magic);
        WarnAbout("Warning : not a DDS \n", path);
        return false;
    }
    if (!ReadExactly(input, header + 4, 4))
        return false;
    if (HeaderWord(header, 4) != 124) {
        WarnAbout("Warning : not a DDS -> header \n", path);
        return false;
    }
    return ReadExactly(input, header + 8, kHeaderSize - 8);
}

}  // namespace

bool PFF_VIDEO_DDS::Encode(IO& output, const char* picturePath, double)
{
    IO_FILE file(picturePath, false);
    DebugPrint((std::string("Encode : ") + picturePath + "\n").c_str());
    if (!file.IsOpen())
        return false;
    if (!HasStreamHeader()) {
        m_encoded = 0;
        if (!ReadDdsHeader(file, m_header, picturePath) || file.GetSize() <= kHeaderSize ||
            (file.GetSize() - kHeaderSize) % kBlockBytes != 0) {
            WarnAbout("Warning : not a DDS -> pass to next", picturePath);
            return false;
        }
        m_dataSize = file.GetSize() - kHeaderSize;
        if (!output.WriteUInt(m_dataSize) || !output.WriteBlock(m_header, kHeaderSize))
            return false;
        m_frames.assign(2, std::vector<uint8_t>(m_dataSize));
        m_work.resize(m_dataSize);
        m_frameBytes = m_dataSize;
        m_havePrevious = false;
        m_previous = 0;
        file.Seek(0);
    }
    const uint32_t current = m_previous ^ 1;
    const bool delta = m_havePrevious;
    // A refused file breaks the delta chain: the next one is a key frame.
    m_havePrevious = false;
    if (file.GetSize() != kHeaderSize + m_dataSize) {
        WarnAbout("Warning : not the size size -> pass to next\n", picturePath);
        return false;
    }
    uint8_t header[kHeaderSize];
    if (!ReadDdsHeader(file, header, picturePath)) {
        WarnAbout("Warning : header problem!!!!\n", picturePath);
        return false;
    }
    if (std::memcmp(header, m_header, kHeaderSize) != 0)
        return false;
    uint8_t* data = m_frames[current].data();
    if (!ReadExactly(file, data, m_dataSize))
        return false;
    uint8_t flags = 0;
    const uint8_t* packed = data;
    if (delta) {
        const uint8_t* previous = m_frames[m_previous].data();
        for (uint32_t i = 0; i < m_dataSize; i += 4) {
            uint32_t a, b;
            std::memcpy(&a, data + i, 4);
            std::memcpy(&b, previous + i, 4);
            a ^= b;
            std::memcpy(m_work.data() + i, &a, 4);
        }
        flags = dds_packing::kDelta;
        packed = m_work.data();
    }
    if (!dds_packing::Pack(packed, m_dataSize, flags, output))
        return false;
    m_previous = current;
    ++m_encoded;
    // Frames 0, 10, 20, ... are key frames.
    m_havePrevious = m_encoded % pff::kKeyFrameInterval != 0;
    return true;
}

void PFF_VIDEO_DDS::ForgetLastBlock()
{
    if (m_encoded == 1) {
        // The stream header went with it: the next picture starts the
        // stream again.
        m_frames.clear();
        m_work.clear();
        m_frameBytes = 0;
    }
    if (m_encoded > 0)
        --m_encoded;
    m_havePrevious = false;
}

bool PFF_VIDEO_DDS::ReadStreamHeader(IO& input)
{
    uint32_t dataSize;
    if (!input.ReadUInt(dataSize) || !ReadExactly(input, m_header, kHeaderSize) ||
        std::memcmp(m_header, "DDS ", 4) != 0 || HeaderWord(m_header, 4) != 124) {
        Warn("Warning : HEADER problem!!!\n");
        return false;
    }
    const uint32_t height = HeaderWord(m_header, 12);
    const uint32_t width = HeaderWord(m_header, 16);
    const uint32_t fourCC = HeaderWord(m_header, 84);
    // The sizes are checked before the texture side is worked out from
    // them: the frames are shown as DXT1 blocks of whole 8-pixel widths,
    // the data must hold the picture's top level.
    if (fourCC != uint32_t(qzFMT_DXT1) || width == 0 || height == 0 || width % 8 != 0 || width > kMaxTextureSide ||
        height > kMaxTextureSide || dataSize % kBlockBytes != 0 || dataSize > kMaxDataSize ||
        dataSize < uint64_t(width / 4) * ((height + 3) / 4) * kBlockBytes) {
        Warn("Warning : HEADER problem!!!\n");
        return false;
    }
    uint32_t side = 1;
    while (side < width || side < height)
        side <<= 1;
    m_width = width;
    m_height = height;
    m_side = side;
    m_dataSize = dataSize;
    m_work.resize(dataSize);
    if (!AllocateFrames(side * side / 2))
        return false;
    m_setUpPending = true;
    return true;
}

bool PFF_VIDEO_DDS::Decode(IO& input, uint32_t size)
{
    if (size == 0) {
        Repeat();
        return true;
    }
    if (!HasStreamHeader() && !ReadStreamHeader(input))
        return false;
    uint8_t flags;
    if (!input.ReadUChar(flags))
        return false;
    if (!m_unpacker.Unpack(input, flags, m_work.data(), m_dataSize)) {
        Warn("Warning : HUFFMAN problem!!!\n");
        return false;
    }
    // The top level's block rows, laid at the texture's row length; a
    // delta frame is XOR-ed with the last decoded frame.
    uint8_t* target = Target();
    const uint8_t* previous = Previous();
    const uint32_t rowBytes = m_width / 4 * kBlockBytes;
    const uint32_t pitch = m_side / 4 * kBlockBytes;
    const uint32_t rows = (m_height + 3) / 4;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* source = m_work.data() + size_t(r) * rowBytes;
        uint8_t* row = target + size_t(r) * pitch;
        if (flags & dds_packing::kDelta) {
            const uint8_t* base = previous + size_t(r) * pitch;
            for (uint32_t i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(source[i] ^ base[i]);
        } else {
            std::memcpy(row, source, rowBytes);
        }
    }
    Advance();
    return true;
}

void PFF_VIDEO_DDS::GetUV(float min[2], float max[2]) const
{
    min[0] = min[1] = 0.0f;
    if (m_side == 0) {
        max[0] = max[1] = 1.0f;
        return;
    }
    max[0] = float(m_width) / float(m_side);
    max[1] = float(m_height) / float(m_side);
}

void PFF_VIDEO_DDS::SetUpTexture() { ApplyTextureSize(int32_t(m_side), int32_t(m_side), qzFMT_DXT1); }

void PFF_VIDEO_DDS::Fill(const qzsTextureDynamic& view, const uint8_t* frame)
{
    const uint32_t pitch = m_side / 4 * kBlockBytes;
    const uint32_t rows = m_side / 4;
    auto* pixels = static_cast<uint8_t*>(view.pixels);
    const uint32_t stride = view.pitch > 0 ? uint32_t(view.pitch) : pitch;
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(pixels + size_t(r) * stride, frame + size_t(r) * pitch, pitch);
}
