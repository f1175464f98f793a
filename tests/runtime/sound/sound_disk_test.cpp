// The whole output on SDL's disk audio driver: a looping sound file mixed
// by the mixing thread into the device's ring and played into a file at the
// real pace; after the ring's first silent pass, the file holds the mixed
// stream as 8-channel frames (the 5.1 mix and two silent channels).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

class SoundDiskTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    }
    void TearDown() override
    {
        SoundRelease();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        SoundTest::TearDown();
    }
    TempDir dir;
    std::string played = dir.File("played.raw");
};

TEST_F(SoundDiskTest, ALoopingSoundReachesTheDeviceAsMixed)
{
    std::vector<int16_t> source(2 * 1000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t((i * 97) % 20000 + 100);
    WAV_SPEC spec;
    spec.channels = 2;
    spec.data = Samples16(source);
    dir.Write("loop.wav", MakeWav(spec));
    SOUND_BUFFER* buffer = GetSoundBuffer(dir.File("loop.wav").c_str());
    ASSERT_NE(buffer, nullptr);
    buffer->Prepare();
    ASSERT_TRUE(WaitDecoded(buffer));
    StartChannel(buffer, true);

    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetOutputChannels(), 8u);
    EXPECT_TRUE(output->IsMixing());
    // The disk driver writes in real time: wait for the blocks checked below.
    ASSERT_TRUE(WaitForSoundingFrames(played, 8, 3 * 2048));
    SoundRelease();
    buffer->Release();

    const std::vector<int16_t> samples = ReadRaw16(played);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    ASSERT_LT(first, samples.size());
    ASSERT_EQ(first % 8, 0u);
    // The first pass over the ring's 6144 frames is silent: the mixer writes
    // each block once the device has left it.
    EXPECT_GE(first / 8, 6144u);
    const std::vector<float> expected = ReferenceStereo(source, 2, 0.0, 1.0f, true, 3 * 2048);
    const size_t frames = std::min<size_t>((samples.size() - first) / 8, 3 * 2048);
    ASSERT_GE(frames, 2048u);
    for (size_t k = 0; k < frames; ++k) {
        const int16_t left = int16_t(expected[2 * k] * 32127.0f), right = int16_t(expected[2 * k + 1] * 32127.0f);
        const std::vector<int16_t> frame(samples.begin() + first + 8 * k, samples.begin() + first + 8 * k + 8);
        ASSERT_EQ(frame, (std::vector<int16_t>{left, right, 0, 0, left, right, 0, 0})) << k;
    }
}

} // namespace
