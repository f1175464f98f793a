// The looping output ring over SDL's disk audio driver, which writes what
// the device plays into a file at the real pace: silence while stopped,
// then the ring over and over from the play cursor; the cursors, the
// locking rules, and no device when no audio driver can start.
#include "platform/audio.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<int16_t> samples(text.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), text.data(), samples.size() * 2);
    return samples;
}

class AudioDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    TempDir dir;
    std::string file = dir.File("played.raw");
};

TEST_F(AudioDiskTest, TheDevicePlaysTheRingOverAndOverFromItsPlayCursor)
{
    constexpr uint32_t kFrames = 6144, kChannels = 2;
    std::unique_ptr<platform::AudioDevice> device = platform::OpenAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->SetCooperativeLevel(nullptr, true));
    ASSERT_TRUE(device->CreateBuffer(kChannels, kFrames));
    EXPECT_TRUE(device->HasBuffer());
    EXPECT_FALSE(device->CreateBuffer(kChannels, kFrames));  // one ring at a time
    uint32_t play = 1, write = 0;
    ASSERT_TRUE(device->GetCurrentPosition(play, write));
    EXPECT_EQ(play, 0u);
    EXPECT_GT(write, 0u);
    EXPECT_EQ(device->Lock(kFrames * 4 - 2, 4), nullptr);  // past the ring's end
    auto* ring = static_cast<int16_t*>(device->Lock(0, kFrames * 4));
    ASSERT_NE(ring, nullptr);
    for (uint32_t i = 0; i < kFrames * kChannels; ++i)
        ring[i] = int16_t(i % 30000 + 1);
    device->Unlock(ring, kFrames * 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // stopped: silence
    ASSERT_TRUE(device->Play());
    // The disk driver writes in real time: wait for a ring and a half of sound.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<int16_t> sofar = ReadSamples(file);
        size_t silent = 0;
        while (silent < sofar.size() && sofar[silent] == 0)
            ++silent;
        return (sofar.size() - silent) / 2 > kFrames * 3 / 2;
    }));
    ASSERT_TRUE(device->GetCurrentPosition(play, write));
    device->ReleaseBuffer();
    EXPECT_FALSE(device->HasBuffer());
    EXPECT_FALSE(device->GetCurrentPosition(play, write));
    device.reset();

    const std::vector<int16_t> played = ReadSamples(file);
    size_t first = 0;
    while (first < played.size() && played[first] == 0)
        ++first;
    ASSERT_GT(first, 0u);
    ASSERT_EQ(first % 2, 0u);
    // From the first sound on: the ring from frame 0, wrapping, for at least
    // a whole ring and a half.
    const size_t frames = (played.size() - first) / 2;
    ASSERT_GT(frames, kFrames * 3 / 2);
    for (size_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(played[first + 2 * k + c], int16_t(((k % kFrames) * 2 + c) % 30000 + 1)) << k;
}

TEST_F(AudioDiskTest, EverySurroundCountOpensWhereTheDriverTakesIt)
{
    std::unique_ptr<platform::AudioDevice> device = platform::OpenAudioDevice();
    ASSERT_NE(device, nullptr);
    for (uint32_t channels : {8u, 6u, 2u}) {
        ASSERT_TRUE(device->CreateBuffer(channels, 6144)) << channels;
        uint32_t play, write;
        ASSERT_TRUE(device->GetCurrentPosition(play, write));
        EXPECT_EQ(write % (channels * 2), 0u);
        device->ReleaseBuffer();
    }
}

TEST(AudioDevice, NoDriverMeansNoDevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(platform::OpenAudioDevice(), nullptr);
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
