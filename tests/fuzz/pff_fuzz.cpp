// Reads arbitrary bytes as a PFF file (header, then every frame, with a
// clock that skips some frames), or feeds them straight to one codec's
// decoder as a run of blocks: "VIDEO_DDS", "VIDEO_ODL", "SOUND_WAV" or
// "SOUND_VORBIS".
// Every input must end without a crash, a hang or an out-of-bounds access.
//
// Seeds (fuzz_seeds): files and blocks that once froze the player (a DDS
// stream header of sizes above 2^31, a frame time of +inf), ended it early
// (a WAV block ending inside a sample frame, blocks of a 1.5 s step) or
// took memory without bound (a Vorbis block of ten seconds).
#include <cstdint>
#include <memory>

#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/video/pff_format.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/pff/pff_reader.h"

namespace {

class PACER final : public PFF_READER::PACER {
public:
    explicit PACER(double clock) : m_clock(clock) {}
    bool WaitForRoom() override { return true; }
    double GetClock() override { return m_clock; }
    void Queue(double) override {}

private:
    double m_clock;
};

// Blocks of the rest of the input: u32 size, then that many bytes; sizes
// reach the player's look-ahead, as the reader lets a block's do.
template <class DECODE>
void DecodeBlocks(const uint8_t* data, size_t size, DECODE decode)
{
    IO_MEM_EXTERNAL stream(data, uint32_t(size), false);
    uint32_t blockSize;
    while (stream.ReadUInt(blockSize) && blockSize <= pff::kLookAhead) {
        const uint32_t start = stream.Tell();
        if (!decode(stream, uint32_t(blockSize)) || stream.Tell() > start + blockSize)
            return;
        if (!stream.Skip(int32_t(start + blockSize - stream.Tell())))
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDebugPrintSwitch(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (4u << 20))
        return 0;
    const uint8_t mode = data[0] % 5;
    ++data;
    --size;
    if (mode == 0) {
        PFF_MEMORY_SOURCE source(data, size);
        PFF_READER reader(source, nullptr);
        if (reader.ReadHeader(uint16_t('F' * 256 + 'R'))) {
            PACER pacer(size % 3 == 0 ? 0.05 : 0.0);
            reader.ReadFrames(pacer);
        }
        return 0;
    }
    if (mode >= 3) {
        std::unique_ptr<PFF_SOUND> sound(PFF_SOUND::Create(mode == 3 ? PFF_SOUND::kWavName : PFF_SOUND::kVorbisName));
        DecodeBlocks(data, size, [&](IO& in, uint32_t n) { return sound->Decode(in, n); });
        return 0;
    }
    std::unique_ptr<PFF_VIDEO> video(PFF_VIDEO::Create(mode == 1 ? PFF_VIDEO::kDdsName : PFF_VIDEO::kWaveletName));
    DecodeBlocks(data, size, [&](IO& in, uint32_t n) {
        const bool good = video->Decode(in, n);
        video->NextFrame(0.0);
        video->ShowFrame();
        return good;
    });
    return 0;
}
