// Hand-made PFF bytes for the container tests: markers, numbers and
// frames whose size fields are worked out here from the layout (8 for
// the time, 10 per block plus its size, 9 for "ENDFRAME").
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PFF_BLOCK {
    std::string kind;  // "VIDEO" or "SOUND"
    Bytes payload;     // for "SOUND": the track byte first
};

class PFF_BYTES {
public:
    PFF_BYTES& Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    template <class T>
    PFF_BYTES& Number(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    PFF_BYTES& Raw(const Bytes& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    // "PFF0.0", the entries, "ENDHEADER".
    PFF_BYTES& Header(const std::vector<std::string>& entries)
    {
        Text("PFF0.0");
        for (const std::string& entry : entries)
            Text(entry);
        return Text("ENDHEADER");
    }
    static uint32_t FrameSize(const std::vector<PFF_BLOCK>& blocks)
    {
        uint32_t size = 8 + 9;
        for (const PFF_BLOCK& block : blocks)
            size += 10 + uint32_t(block.payload.size());
        return size;
    }
    PFF_BYTES& Frame(double time, const std::vector<PFF_BLOCK>& blocks)
    {
        Text("FRAME").Number<uint32_t>(FrameSize(blocks)).Number<double>(time);
        for (const PFF_BLOCK& block : blocks)
            Text(block.kind).Number<uint32_t>(uint32_t(block.payload.size())).Raw(block.payload);
        return Text("ENDFRAME");
    }
    PFF_BYTES& End() { return Text("ENDFILE"); }

    Bytes bytes;
};

// A 44-byte WAV header of 16-bit PCM and `dataSize` bytes of data.
inline Bytes WavHeader(uint16_t channels, uint32_t rate, uint32_t dataSize, uint16_t bits = 16)
{
    PFF_BYTES h;
    const uint16_t align = uint16_t(channels * bits / 8);
    h.Raw({'R', 'I', 'F', 'F'}).Number<uint32_t>(36 + dataSize).Raw({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    h.Number<uint32_t>(16).Number<uint16_t>(1).Number<uint16_t>(channels).Number<uint32_t>(rate);
    h.Number<uint32_t>(rate * align).Number<uint16_t>(align).Number<uint16_t>(bits);
    h.Raw({'d', 'a', 't', 'a'}).Number<uint32_t>(dataSize);
    return h.bytes;
}

// A "SOUND_WAV" block payload: the track byte, the header on the first
// block, u32 L and the samples.
inline Bytes WavBlock(uint8_t track, const Bytes& header, const Bytes& samples)
{
    PFF_BYTES b;
    b.Number<uint8_t>(track).Raw(header).Number<uint32_t>(uint32_t(samples.size())).Raw(samples);
    return b.bytes;
}

// A "VIDEO_DDS" first block: u32 D, a 128-byte DDS header of the size and
// format, then the flags byte of a Huffman-packed key frame (no packed
// frame follows).
inline Bytes DdsStreamHeader(uint32_t width, uint32_t height, uint32_t dataSize, const char* fourCC = "DXT1")
{
    Bytes header(128, 0);
    std::memcpy(header.data(), "DDS ", 4);
    const uint32_t fields[] = {124, 0x1007, height, width};
    std::memcpy(header.data() + 4, fields, sizeof fields);
    std::memcpy(header.data() + 84, fourCC, 4);
    PFF_BYTES b;
    b.Number<uint32_t>(dataSize).Raw(header).Number<uint8_t>(0x02);
    return b.bytes;
}
