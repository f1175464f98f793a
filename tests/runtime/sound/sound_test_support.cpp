/*
 * Makes the inputs of the sound tests and the results to hold the mixer to. Samples become WAV
 * bytes for the real decoder, or go straight into a SOUND_BUFFER that skips decoding.
 * ReferenceStereo computes what a channel should yield, and MatchRingCapture compares such blocks
 * with a device capture read back from disk. Channels and the time ratio are global, so
 * ResetChannels is what keeps one test's state out of the next.
 */
#include "tests/runtime/sound/sound_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/support/wait_until.h"

namespace {

// Copies the host's byte order, while WAV fields are little-endian, so these two rely on a
// little-endian host.
std::string U32(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
std::string U16(uint16_t value) { return std::string(reinterpret_cast<const char*>(&value), 2); }

std::mutex g_printLock;
std::string g_printed;

} // namespace

// The tag must have at least four characters. No pad byte follows an odd length: three bytes of
// content make a chunk of 4 + 4 + 3 = 11.
std::string Chunk(const char* tag, const std::string& bytes) { return std::string(tag, 4) + U32(uint32_t(bytes.size())) + bytes; }

std::string Samples16(const std::vector<int16_t>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// A sawtooth that wraps at 16 bits: with stride 1000 and offset 0 it starts at -32768, and sample
// 66 is 66000 - 65536 - 32768 = -32304.
std::vector<int16_t> Ramp(uint32_t count, int32_t stride, int32_t offset)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(((int32_t(i) * stride + offset) & 0xFFFF) - 0x8000);
    return samples;
}

// Sorts each captured block into the next expected one, a replay of the ring, or a fault.
// soundStart counts frames, and each expected block must hold kBlock samples. A capture that ends
// too soon leaves fault empty and matched short, so the caller can try again with a longer one.
RING_CAPTURE MatchRingCapture(const std::vector<int16_t>& samples, size_t soundStart,
                              const std::vector<std::vector<int16_t>>& expected)
{
    constexpr size_t kBlock = 8 * SOUND_I::kBlockFrames;
    RING_CAPTURE result;
    size_t run = 0;
    for (size_t i = 0; result.matched < expected.size(); ++i) {
        const size_t at = soundStart * 8 + i * kBlock;
        if (at + kBlock > samples.size())
            break;  // not captured yet
        const auto block = samples.begin() + long(at);
        const std::vector<int16_t>& next = expected[result.matched];
        // Tested before the replay, so a block that is both counts as progress.
        if (std::equal(block, block + long(kBlock), next.begin())) {
            ++result.matched;
            run = 0;
            continue;
        }
        // A device that gets no new block plays its ring again, so a replay equals the block
        // kRingBlocks earlier. Before the ring has gone round once since the sound began, the old
        // contents are silence.
        const bool replay = i >= SOUND_I::kRingBlocks
                                ? std::equal(block, block + long(kBlock), block - long(SOUND_I::kRingBlocks * kBlock))
                                : std::all_of(block, block + long(kBlock), [](int16_t v) { return v == 0; });
        if (replay) {
            ++result.replayed;
            result.longestReplay = std::max(result.longestReplay, ++run);
            continue;
        }
        // Eight samples make a frame: a mismatch at sample 42 is in frame 5, whose front left is
        // sample 40. The message gives the front left even when another channel differs.
        const size_t k = size_t(std::mismatch(block, block + long(kBlock), next.begin()).first - block) / 8;
        result.fault = "capture block " + std::to_string(i) + ", frame " + std::to_string(k) + ": left " +
                       std::to_string(block[long(8 * k)]) + ", expected " + std::to_string(next[8 * k]) +
                       " (mix block " + std::to_string(result.matched) + "), and no replay of the ring";
        break;
    }
    return result;
}

void CaptureSoundPrint(const char* text)
{
    std::lock_guard<std::mutex> hold(g_printLock);
    g_printed += text;
}

std::string SoundPrinted()
{
    std::lock_guard<std::mutex> hold(g_printLock);
    return g_printed;
}

void ClearSoundPrinted()
{
    std::lock_guard<std::mutex> hold(g_printLock);
    g_printed.clear();
}

std::string MakeWav(const WAV_SPEC& spec)
{
    // Zero means derive the field: mono 16-bit at 44100 gives align 2 and 88200 bytes per second.
    const uint16_t align = spec.align ? spec.align : uint16_t(spec.channels * spec.bits / 8);
    const uint32_t bytesPerSecond = spec.bytesPerSecond ? spec.bytesPerSecond : spec.rate * align;
    std::string fmt = U16(spec.format) + U16(spec.channels) + U32(spec.rate) + U32(bytesPerSecond) + U16(align) +
                      U16(spec.bits);
    // The fields above take 16 bytes; a larger fmtSize adds zeros and a smaller one cuts fields
    // off.
    fmt.resize(spec.fmtSize, '\0');
    // A field of zero or more is written as it stands, so the header can claim more or less data
    // than follows. The RIFF size still counts the real bytes.
    const uint32_t dataSize = spec.dataSizeField >= 0 ? uint32_t(spec.dataSizeField) : uint32_t(spec.data.size());
    const std::string body = "WAVE" + spec.beforeFmt + Chunk("fmt ", fmt) + spec.between + "data" + U32(dataSize) +
                             spec.data;
    return "RIFF" + U32(uint32_t(body.size())) + body;
}

bool WaitDecoded(const SOUND_BUFFER* buffer)
{
    return WaitUntil([buffer] { return buffer->IsDecoded() != 0; });
}

SOUND_BUFFER* DecodeFile(const std::string& path)
{
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    if (!buffer)
        return nullptr;
    buffer->Prepare();
    EXPECT_TRUE(WaitDecoded(buffer)) << path;
    return buffer;
}

std::vector<int16_t> SamplesOf(const SOUND_BUFFER* buffer)
{
    const size_t count = size_t(buffer->GetLength()) * buffer->channels;
    return std::vector<int16_t>(buffer->GetSamples(), buffer->GetSamples() + count);
}

// May read a file that is still being written: an odd last byte is dropped, and a file that can't
// be opened gives no samples.
std::vector<int16_t> ReadRaw16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Counts from the first non-zero sample to the end, later silence included; an all-silent file
// gives 0.
size_t SoundingFrames(const std::string& path, uint32_t channels)
{
    const std::vector<int16_t> samples = ReadRaw16(path);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    return (samples.size() - first) / channels;
}

bool WaitForSoundingFrames(const std::string& path, uint32_t channels, size_t frames)
{
    return WaitUntil([&] { return SoundingFrames(path, channels) >= frames; });
}

HAND_FED_BUFFER::HAND_FED_BUFFER(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
    : m_buffer(new SOUND_BUFFER("hand-fed"))
{
    // This one reference is the object's own, given back by Release in the destructor.
    m_buffer->references.store(1);
    m_buffer->channels = channels;
    m_buffer->sampleRate = rate;
    m_buffer->bitsPerSample = 16;
    m_buffer->blockAlign = uint16_t(channels * 2);
    m_buffer->dataSize = uint32_t(samples.size() * 2);
    // The two extra bytes keep the allocation above zero when there are no samples.
    auto* copy = static_cast<int16_t*>(std::malloc(samples.size() * 2 + 2));
    if (!samples.empty())
        std::memcpy(copy, samples.data(), samples.size() * 2);
    m_buffer->samples.store(copy);
    m_buffer->decodedSize.store(m_buffer->dataSize);
    // Stored last, so a thread that sees kDecoded also finds the samples and sizes.
    m_buffer->state.store(SOUND_BUFFER::kDecoded);
}

HAND_FED_BUFFER::~HAND_FED_BUFFER() { m_buffer->Release(); }

// Makes the buffer look partly decoded: only the size and state change, as the samples are all
// there already. 100 mono frames give a decodedSize of 200 bytes.
void HAND_FED_BUFFER::SetDecodedFrames(uint32_t frames)
{
    m_buffer->decodedSize.store(frames * m_buffer->blockAlign);
    m_buffer->state.store(SOUND_BUFFER::kDecoding);
}

void HAND_FED_BUFFER::EndDecode()
{
    m_buffer->decodedSize.store(m_buffer->dataSize);
    m_buffer->state.store(SOUND_BUFFER::kDecoded);
}

void ResetChannels()
{
    CHANNEL_LOCKED hold;
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index) {
        SOUND_CHANNEL& channel = GetChannelAt(index);
        channel.flags.store(0);
        for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
            channel.SetEffect(nullptr, slot);
        channel.Free();
    }
    SoundTimeRatio.store(1.0f);
}

// Source frames per output frame: 22050 Hz at speed and ratio 1 gives 0.5.
float ChannelStep(float speed, float ratio, uint32_t rate) { return speed * ratio * float(rate) / 44100.0f; }

std::vector<float> ReferenceStereo(const std::vector<int16_t>& source, uint16_t channels, double start, float step,
                                   bool loop, uint32_t frames)
{
    const uint32_t length = uint32_t(source.size() / channels);
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    // A sound that does not loop: each block of 2048 frames makes
    // min(2048, trunc((length - position) / step)) frames from the position
    // at its start; the first block that makes fewer is the last.
    uint64_t sounding = frames;
    if (!loop)
        for (uint64_t k0 = 0; k0 < frames; k0 += 2048) {
            // With 3000 frames at step 1, the block at 0 has 3000 left and is full; the block at
            // 2048 has 952 left, so sounding is 3000.
            const double left = std::trunc((double(length) - (start + double(k0) * double(step))) / double(step));
            if (left < 2048.0) {
                sounding = k0 + uint64_t(std::max(left, 0.0));
                break;
            }
        }
    for (uint32_t k = 0; k < frames && k < sounding; ++k) {
        double position = start + double(k) * double(step);  // exact: the step has 24 significant bits
        // Only a looping sound gets here; frame 3000.5 of 3000 becomes 0.5.
        if (position >= length)
            position = std::fmod(position, double(length));
        // The position is cut, not interpolated: 2.75 reads frame 2.
        const size_t frame = size_t(position);
        const float left = float(source[frame * channels]) / 32127.0f;
        const float right = channels == 2 ? float(source[frame * channels + 1]) / 32127.0f : left;
        out[2 * k] = left;
        out[2 * k + 1] = right;
    }
    return out;
}

std::vector<float> MixBlock(uint32_t handle, uint32_t frames)
{
    // -99 lies far outside the range of samples, so frames the channel did not write stand out; a
    // handle with no channel leaves the whole block at -99.
    std::vector<float> block(size_t(frames) * 2, -99.0f);
    MIXER_LOCKED mixer;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = GetChannel(handle))
        channel->MixStereo(block.data(), frames);
    return block;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
