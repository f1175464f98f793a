// VORBIS_READER: an Ogg Vorbis stream decoded by libvorbisfile, read
// through the program's byte streams (IO) with file callbacks.
//
// What always holds: the reader never owns or closes the stream; it is
// open only when libvorbisfile accepted the stream's headers and the first
// logical stream has 1 or more channels, a rate above 0 and a known length;
// Read delivers little-endian signed 16-bit interleaved frames of that
// first stream's channel count and stops (reports the end) at a chained
// stream whose channel count differs. A gap in the pages (damaged or
// missing pages inside the stream) is stepped over and counted.
#pragma once

#include <cstdint>
#include <memory>

class IO;
struct OggVorbis_File;

// The bytes of an Ogg stream, read from its position to its end, that lie
// in no intact page (a page whose checksum fails, bytes between pages):
// what the decoder steps over without a word. A page cut by the end of the
// stream is not counted.
uint64_t CountDamagedOggBytes(IO& stream);

class VORBIS_READER {
public:
    explicit VORBIS_READER(IO& stream);
    ~VORBIS_READER();
    VORBIS_READER(const VORBIS_READER&) = delete;
    VORBIS_READER& operator=(const VORBIS_READER&) = delete;

    bool IsOpen() const { return m_open; }
    uint32_t GetChannels() const { return m_channels; }
    uint32_t GetRate() const { return m_rate; }
    // Sample frames of every chained stream together.
    uint64_t GetTotalFrames() const { return m_totalFrames; }

    // Decodes at most `bytes` bytes of whole frames into `out`: the bytes
    // written, 0 at the end of the stream, -1 when decoding failed.
    int32_t Read(void* out, uint32_t bytes);
    // The gaps in the pages that Read stepped over so far.
    uint32_t GetGaps() const { return m_gaps; }

private:
    std::unique_ptr<OggVorbis_File> m_file;
    bool m_open = false;
    uint32_t m_channels = 0;
    uint32_t m_rate = 0;
    uint64_t m_totalFrames = 0;
    uint32_t m_gaps = 0;
};
