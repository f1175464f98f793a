// RiffWaveParse: "RIFF", size, "WAVE", then chunks (tag, 32-bit size, no
// pad byte for odd sizes) walked until "fmt ", the fmt chunk, then chunks
// walked until "data", whose size is the sample data's. A data chunk whose
// size passes the end of the file (written through a pipe, its size never
// filled in: 0xFFFFFFFF, 0x7FFFF000) holds the whole frames that are
// there; any other chunk passing the end is refused.
#include "runtime/sound/buffers/riff_wave.h"

#include "runtime/base/files/io.h"

namespace {

constexpr uint32_t Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t kRiff = Tag("RIFF");
constexpr uint32_t kWave = Tag("WAVE");
constexpr uint32_t kFmt = Tag("fmt ");
constexpr uint32_t kData = Tag("data");
constexpr uint32_t kFmtSize = 16;
constexpr uint16_t kPcm = 1;

bool RefuseWave(const char** refusal, const char* why)
{
    if (refusal)
        *refusal = why;
    return false;
}

// Whether `bytes` more bytes lie in the stream after the position (which
// is kept): measured from the end where the stream can seek, else probed
// with relative moves.
bool FitsInStream(IO& stream, uint32_t bytes)
{
    if (bytes == 0)
        return true;
    const uint32_t position = stream.Tell();
    if (stream.SeekFromEnd(0)) {
        const uint32_t size = stream.Tell();
        return stream.Seek(position) && size >= position && bytes <= size - position;
    }
    // The last byte must be readable; then back to the position, whether
    // it was or not.
    if (bytes > 0x7FFFFFFFu || (bytes > 1 && !stream.Skip(int32_t(bytes - 1))))
        return false;
    uint8_t last;
    const bool fits = stream.ReadUChar(last);
    const int32_t moved = int32_t(bytes - 1) + (fits ? 1 : 0);
    return (moved == 0 || stream.Skip(-moved)) && fits;
}

bool SkipBytes(IO& stream, uint32_t bytes)
{
    while (bytes > 0) {
        const uint32_t step = bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : bytes;
        if (!stream.Skip(int32_t(step)))
            return false;
        bytes -= step;
    }
    return true;
}

// The most bytes, fewer than `bound`, that lie in the stream after the
// position (which is kept): halving the range between a count that fits
// and one that does not.
uint32_t BytesLeft(IO& stream, uint32_t bound)
{
    uint32_t fits = 0, passes = bound;
    while (passes - fits > 1) {
        const uint32_t middle = fits + (passes - fits) / 2;
        if (FitsInStream(stream, middle))
            fits = middle;
        else
            passes = middle;
    }
    return fits;
}

// Reads chunk tags, skipping the chunks before the wanted one; leaves the
// stream after the wanted chunk's header and answers its size, checked to
// lie inside the stream; a wanted chunk that passes the end is cut there,
// to a whole number of `unit` bytes, when `unit` is not 0.
bool FindChunk(IO& stream, uint32_t wanted, uint32_t& chunkSize, const char** refusal, const char* missing,
               uint32_t unit = 0)
{
    for (;;) {
        uint32_t tag;
        if (!stream.ReadULong(tag) || !stream.ReadULong(chunkSize))
            return RefuseWave(refusal, missing);
        if (!FitsInStream(stream, chunkSize)) {
            if (tag != wanted || unit == 0)
                return RefuseWave(refusal, "a chunk passes the end of the file");
            const uint32_t left = BytesLeft(stream, chunkSize);
            chunkSize = left - left % unit;
            return true;
        }
        if (tag == wanted)
            return true;
        if (!SkipBytes(stream, chunkSize))
            return RefuseWave(refusal, missing);
    }
}

} // namespace

bool RiffWaveParse(IO& stream, WAVE_FORMAT& format, const char** refusal)
{
    if (refusal)
        *refusal = nullptr;
    uint32_t riff, riffSize, wave;
    if (!stream.ReadULong(riff) || riff != kRiff || !stream.ReadULong(riffSize) || !stream.ReadULong(wave) ||
        wave != kWave)
        return false;
    uint32_t chunkSize;
    if (!FindChunk(stream, kFmt, chunkSize, refusal, "no fmt chunk"))
        return false;
    if (chunkSize != kFmtSize)
        return RefuseWave(refusal, "the fmt chunk is not 16 bytes long");
    WAVE_FORMAT read;
    if (!stream.ReadUShort(read.formatTag) || !stream.ReadUShort(read.channels) ||
        !stream.ReadULong(read.sampleRate) || !stream.ReadULong(read.bytesPerSecond) ||
        !stream.ReadUShort(read.blockAlign) || !stream.ReadUShort(read.bitsPerSample))
        return RefuseWave(refusal, "the fmt chunk is cut short");
    if (read.formatTag != kPcm)
        return RefuseWave(refusal, "the samples are not PCM");
    if (read.channels < 1 || read.channels > 2)
        return RefuseWave(refusal, "only 1 or 2 channels are played");
    if (read.bitsPerSample != 8 && read.bitsPerSample != 16)
        return RefuseWave(refusal, "only 8 or 16 bits per sample are played");
    if (read.blockAlign != read.channels * (read.bitsPerSample / 8))
        return RefuseWave(refusal, "the block align does not match the channels and bits");
    if (read.sampleRate == 0)
        return RefuseWave(refusal, "the sample rate is 0");
    if (read.sampleRate > kMaxWaveRate)
        return RefuseWave(refusal, "the sample rate is above 192000 Hz");

    if (!FindChunk(stream, kData, read.dataSize, refusal, "no data chunk", read.blockAlign))
        return false;
    format = read;
    return true;
}
