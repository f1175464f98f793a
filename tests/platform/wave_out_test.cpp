// The wave output of video textures: over SDL's disk audio driver, which
// writes what the device plays into a file at the real pace, the ring is
// played from its start over and over while started, silence while paused,
// and the count is what was played; started again after a pause it goes on
// where it stopped. Without an audio driver the count runs on the clock.
#include "platform/wave_out.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

class WaveOutTest : public ::testing::Test {
protected:
    void TearDown() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    TempDir dir;
};

TEST_F(WaveOutTest, OpeningChecksItsArguments)
{
    std::vector<int16_t> ring(100, 0);
    EXPECT_EQ(platform::OpenWaveOut(0, 44100, ring.data(), 50), nullptr);
    EXPECT_EQ(platform::OpenWaveOut(9, 44100, ring.data(), 5), nullptr);
    EXPECT_EQ(platform::OpenWaveOut(2, 0, ring.data(), 50), nullptr);
    EXPECT_EQ(platform::OpenWaveOut(2, 44100, ring.data(), 0), nullptr);
    EXPECT_EQ(platform::OpenWaveOut(2, 44100, nullptr, 50), nullptr);
}

TEST_F(WaveOutTest, TheRingLoopsWhileStartedAndTheCountIsWhatWasPlayed)
{
    const std::string file = dir.File("played.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // A stereo ring of 3000 frames at 22050 Hz, no sample zero.
    constexpr uint32_t kFrames = 3000, kRate = 22050;
    std::vector<int16_t> ring(kFrames * 2);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = int16_t(1 + int(i % 2000));
    uint32_t first = 0, second = 0;
    {
        std::unique_ptr<platform::WaveOut> out = platform::OpenWaveOut(2, kRate, ring.data(), kFrames);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(out->Audible());
        EXPECT_EQ(out->Position(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(out->Position(), 0u);  // paused until started
        // Each run lasts until the device has played more than a tenth of
        // a second of the ring, however long a loaded machine takes for it.
        out->Start();
        ASSERT_TRUE(WaitUntil([&] { return out->Position() > kRate / 10; }));
        out->Pause();
        first = out->Position();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(out->Position(), first);
        out->Start();
        ASSERT_TRUE(WaitUntil([&] { return out->Position() > first + kRate / 10; }));
        out->Pause();
        second = out->Position();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // More than the ring's length: it looped.
    EXPECT_GT(second, kFrames);
    const std::string bytes = dir.Read("played.raw");
    std::vector<int16_t> played(bytes.size() / 2);
    if (!played.empty())
        std::memcpy(played.data(), bytes.data(), played.size() * 2);
    // Silence, the ring from its start for `first` frames, silence, the
    // ring on from frame `first` for the rest, silence.
    std::vector<int16_t> heard;
    for (int16_t s : played)
        if (s != 0)
            heard.push_back(s);
    ASSERT_EQ(heard.size(), size_t(second) * 2);
    int wrong = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        wrong += heard[i] != ring[i % ring.size()];
    EXPECT_EQ(wrong, 0);
    // The two runs are apart: silence between them.
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        ++start;
    ASSERT_LT(start + size_t(first) * 2, played.size());
    EXPECT_EQ(played[start + size_t(first) * 2], 0);
}

// The device takes a period (1,024 frames) at each callback, the first as
// it starts, and plays it over the next 23 ms: read as it plays, the count
// keeps to the time since the start, never a period ahead of it. The
// dummy driver paces its callbacks in whole milliseconds, 23 ms for 23.2:
// 1 % fast, which the bound allows for.
TEST_F(WaveOutTest, TheCountKeepsToTheTimePlayedAndRunsNoPeriodAhead)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr uint32_t kRate = 44100;
    std::vector<int16_t> ring(2 * 4096, 0);
    std::unique_ptr<platform::WaveOut> out = platform::OpenWaveOut(2, kRate, ring.data(), 4096);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Audible());
    const Clock::time_point start = Clock::now();
    out->Start();
    uint32_t last = 0, ahead = 0;
    int backwards = 0;
    for (;;) {
        const uint32_t position = out->Position();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double allowed = seconds * kRate * 1.03 + 0.002 * kRate;
        if (double(position) > allowed)
            ahead = std::max(ahead, uint32_t(double(position) - allowed));
        backwards += position < last;
        last = position;
        // A third of a second, and long enough for the device to have
        // played a tenth of one on a loaded machine.
        if ((seconds > 0.3 && last > kRate / 10) || seconds > kGenerousWait.count())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ahead, 0u) << "frames ahead of the time since the start";
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(last, kRate / 10);
    // Paused, it holds every frame the device took, and stands.
    out->Pause();
    const uint32_t paused = out->Position();
    EXPECT_GE(paused, last);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(out->Position(), paused);
}

TEST_F(WaveOutTest, WithoutADeviceTheCountRunsOnTheClock)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<int16_t> ring(1000, 0);
    std::unique_ptr<platform::WaveOut> out = platform::OpenWaveOut(1, 10000, ring.data(), 1000);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->Audible());
    EXPECT_EQ(out->Position(), 0u);
    const Clock::time_point before = Clock::now();
    out->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint32_t running = out->Position();
    const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
    EXPECT_GE(running, 2000u);
    EXPECT_LE(running, uint32_t(seconds * 10000) + 1);
    out->Pause();
    const uint32_t paused = out->Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(out->Position(), paused);
    out->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(out->Position(), paused + 500);
    out->Reset();
    EXPECT_EQ(out->Position(), 0u);
}

} // namespace
