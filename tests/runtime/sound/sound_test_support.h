// Shared helpers of the sound tests: WAV files built byte by byte, buffers
// loaded and decoded from them, buffers fed by hand (a decode that the test
// advances), the channel reset between tests, and the reference of one
// channel's samples written from the mixing rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "tests/support/temp_dir.h"

// Runs a shell command (the clip makers: sox, oggenc, espeak-ng): whether
// it succeeded.
bool Shell(const std::string& command);

// A WAV file's parts; zeros in the derived fields (block align, bytes per
// second, data size) mean "computed from the others".
struct WAV_SPEC {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t rate = 44100;
    uint16_t align = 0;
    uint32_t bytesPerSecond = 0;
    uint32_t fmtSize = 16;
    std::string beforeFmt;  // whole chunks between "WAVE" and "fmt "
    std::string between;    // whole chunks between "fmt " and "data"
    std::string data;
    int64_t dataSizeField = -1;
};
std::string MakeWav(const WAV_SPEC& spec);
// A chunk: tag, size, bytes.
std::string Chunk(const char* tag, const std::string& bytes);
std::string Samples16(const std::vector<int16_t>& samples);
// Distinct values: a ramp that wraps through the whole 16-bit range.
std::vector<int16_t> Ramp(uint32_t count, int32_t stride = 37, int32_t offset = 0);

// Waits until the buffer's decode has ended (5 s at most).
bool WaitDecoded(const SOUND_BUFFER* buffer);
// A buffer for the file, decoded as its first play decodes it; null when
// the file gives none.
SOUND_BUFFER* DecodeFile(const std::string& path);
// The decoded samples of a buffer, every channel.
std::vector<int16_t> SamplesOf(const SOUND_BUFFER* buffer);
// A file of little-endian 16-bit samples (what sox, oggdec and SDL's disk
// driver write).
std::vector<int16_t> ReadRaw16(const std::string& path);
// The frames of a capture of `channels` samples a frame from its first
// sounding (non-zero) sample on.
size_t SoundingFrames(const std::string& path, uint32_t channels);
// Waits until the capture, which a real-time driver is still writing,
// holds `frames` sounding frames: false when the generous limit passed.
bool WaitForSoundingFrames(const std::string& path, uint32_t channels, size_t frames);

// A capture of the 8-channel ring cut into its blocks from a sound's first
// frame, which a block of the mix starts: each block is the next block of
// the expected mix, or a replay. The device plays its ring on time whatever
// the mixing thread does, and on a loaded machine even a time-critical
// thread may wake later than the ring lasts (its 5 ms sleeps were seen to
// take 58 ms): the device then plays again what the late block's place
// still holds, the block it played three blocks before (silence before the
// sound), and the mix goes on after it, whole. A mixer that stalls makes
// the same replays, one after the other for as long as it stalls.
struct RING_CAPTURE {
    size_t matched = 0;        // blocks of the expected mix found, in order
    size_t replayed = 0;       // blocks the device played again
    size_t longestReplay = 0;  // the most replayed blocks in a row
    std::string fault;         // the first block that is neither, or empty
};
// Matches the capture's blocks from frame `soundStart` on against the
// `expected` blocks (8 x 2048 samples each), up to the last expected block
// or the end of the capture.
RING_CAPTURE MatchRingCapture(const std::vector<int16_t>& samples, size_t soundStart,
                              const std::vector<std::vector<int16_t>>& expected);

// The text the sound side prints, caught by SetSoundPrintCallback(
// CaptureSoundPrint) under a lock (the mixing thread prints too).
void CaptureSoundPrint(const char* text);
std::string SoundPrinted();
void ClearSoundPrinted();

// A buffer whose samples and decode state the test sets: no file, no
// decoding thread (its state says it decodes, or that it has decoded).
class HAND_FED_BUFFER {
public:
    HAND_FED_BUFFER(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);
    ~HAND_FED_BUFFER();
    SOUND_BUFFER* get() const { return m_buffer; }
    SOUND_BUFFER* operator->() const { return m_buffer; }
    // Frames decoded so far (decoding goes on), or the end of the decode.
    void SetDecodedFrames(uint32_t frames);
    void EndDecode();

private:
    SOUND_BUFFER* m_buffer;
};

// Stops and frees every channel, time ratio 1.0.
void ResetChannels();

// What one channel makes for `frames` frames from `start`, in blocks of
// 2048: each frame k reads source frame trunc(start + k x step) (wrapped
// modulo the length when looping), as sample / 32127, in the stereo layout
// (2 floats a frame); a sound that does not loop makes
// min(2048, trunc((length - position) / step)) frames of a block from its
// position at the block's start, then silence from the first block that
// makes fewer.
std::vector<float> ReferenceStereo(const std::vector<int16_t>& source, uint16_t channels, double start, float step,
                                   bool loop, uint32_t frames);
// The step of a channel: speed x time ratio x rate / 44100, in floats.
float ChannelStep(float speed, float ratio, uint32_t rate);

// Mixes one stereo block of the channel as the mixing thread does (under
// the mixer lock and the channel lock).
std::vector<float> MixBlock(uint32_t handle, uint32_t frames = 2048);

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { ResetChannels(); }
    void TearDown() override { ResetChannels(); }
};
