// End to end through SDL's disk audio driver: a level script plays a known
// WAV file at volume 128 on the real output (mixing thread, device ring,
// SDL) and the file the driver writes holds the sound as the mix makes it:
// in the 5.1 layout of the 8-channel device, front left and right and the
// centre (made from the front left) at 128/255 of the source, the rest
// silent; and it stays whole while a native holds the script lock and
// while a collection marks. A dialogue line plays the same way at its mix's
// volume times the "Dialog" group's, and its recogniser holds what the
// mixer played.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "runtime/script/memory/arena.h"
#include "tests/support/impostor_object.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/sound/effects/volume_groups.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/dialog.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/runtime/sound/vowel_oracle.h"
#include "tests/support/wait_until.h"

namespace {

class SoundScriptDiskTest : public SoundScriptTest {
protected:
    void SetUp() override
    {
        SoundScriptTest::SetUp();
        SoundRelease();
        m_opener.reset();  // the platform's device again
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_played.c_str(), 1);
    }
    void TearDown() override
    {
        SoundRelease();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        SoundScriptTest::TearDown();
    }
    TempDir m_dir;
    std::string m_played = m_dir.File("played.raw");
};

TEST_F(SoundScriptDiskTest, AScriptPlaysAKnownFileAtAKnownVolume)
{
    std::vector<int16_t> source(3000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t(std::lround(20000.0 * std::sin(double(i) * 2.0 * M_PI / 100.0)));
    WriteSound("known.wav", source);
    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->GetOutputChannels(), 8u);
    ASSERT_TRUE(RunLevelScript("_SetSound \"known.wav\" false 1\n"
                               "_SetSoundVolume 1 128\n"
                               "_SetSoundLoop 1 true\n"
                               "_PlaySound 1 [0 0 0] [0 0 0]\n"));
    ASSERT_TRUE(WaitForSoundingFrames(m_played, 8, 4 * 2048));
    SoundRelease();

    const std::vector<int16_t> samples = ReadRaw16(m_played);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    ASSERT_LT(first, samples.size());
    ASSERT_EQ(first % 8, 0u);
    // Where the sound starts in the stream depends on when the script ran;
    // it starts at its first frame, which the file's first sound frame is.
    const float g = 128.0f / 255.0f;
    const std::vector<float> mono = ReferenceStereo(source, 1, 0.0, 1.0f, true, 4 * 2048);
    size_t start = first / 8;
    // The source's frame 0 is 0: the first sounding frame is frame 1.
    const size_t frames = std::min<size_t>(samples.size() / 8 - start, 4 * 2048 - 1);
    ASSERT_GE(frames, 2048u);
    for (size_t k = 0; k < frames; ++k) {
        const int16_t v = int16_t(mono[2 * (k + 1)] * g * 32127.0f);
        const std::vector<int16_t> frame(samples.begin() + long(8 * (start + k)), samples.begin() + long(8 * (start + k) + 8));
        ASSERT_EQ(frame, (std::vector<int16_t>{v, v, v, 0, 0, 0, 0, 0})) << k;
    }
}

// A root whose marking lasts a second, as the marking of a large heap may.
class SLOW_ROOT : public FIRST_REFERENCE {
public:
    void Mark() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }
};

class MusicDiskTest : public SoundScriptDiskTest {
protected:
    static constexpr size_t kWanted = 44100 * 3 / 2;
    static constexpr size_t kLastBlocks = 4 * 2048;

    // Looping music is played; after 300 ms `stall` runs on this thread;
    // the capture is the looping sound with no block missing, and no more
    // of the ring's replays than a loaded machine's late wakes make.
    void ExpectMusicPlaysOnAcross(const std::function<void()>& stall)
    {
        // A sound whose every stretch differs (noise of a prime length), so
        // that a missing block shows as a wrong one; no frame
        // is silent, so the first sounding frame of the capture is frame 0.
        std::vector<int16_t> source(30011);
        uint32_t seed = 12345;
        for (int16_t& sample : source) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t value = int32_t(seed >> 17) % 20000 - 10000;
            sample = int16_t(value >= 0 ? value + 1000 : value - 1000);
        }
        WriteSound("music.wav", source);
        auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(output->GetOutputChannels(), 8u);
        ASSERT_TRUE(RunLevelScript("_SetSound \"music.wav\" false 1\n"
                                   "_SetSoundVolume 1 128\n"
                                   "_SetSoundLoop 1 true\n"
                                   "_PlaySound 1 [0 0 0] [0 0 0]\n"));
        // The stall comes once the music plays (300 ms of it).
        ASSERT_TRUE(WaitForSoundingFrames(m_played, 8, 44100 * 3 / 10));
        stall();
        // The disk driver writes in real time; on a busy machine it may
        // take a while to reach what is checked below (the music loops, so
        // more of it is the same check).
        ASSERT_TRUE(WaitForSoundingFrames(m_played, 8, kWanted + kLastBlocks));
        // The music's start, the second of the stall and a little after, as
        // the mix makes it block by block: front left, right and centre at
        // 128/255 of the source, the rest silent; the capture's last
        // blocks, written while the output stops, are left out.
        constexpr size_t kBlocks = (kWanted + SOUND_I::kBlockFrames - 1) / SOUND_I::kBlockFrames;
        const float g = 128.0f / 255.0f;
        const std::vector<float> music =
            ReferenceStereo(source, 1, 0.0, 1.0f, true, uint32_t(kBlocks * SOUND_I::kBlockFrames));
        std::vector<std::vector<int16_t>> mix(kBlocks);
        for (size_t b = 0; b < kBlocks; ++b)
            for (size_t k = 0; k < SOUND_I::kBlockFrames; ++k) {
                const int16_t v = int16_t(music[2 * (b * SOUND_I::kBlockFrames + k)] * g * 32127.0f);
                mix[b].insert(mix[b].end(), {v, v, v, 0, 0, 0, 0, 0});
            }
        // Replays of the ring push the mix's blocks further into the
        // capture: wait until it holds them all (or a block that is wrong).
        RING_CAPTURE capture;
        std::string start;
        const bool whole = WaitUntil([&] {
            const std::vector<int16_t> samples = ReadRaw16(m_played);
            const size_t first = size_t(std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; }) -
                                        samples.begin());
            if (first == samples.size()) {
                start = "nothing sounds";
                return true;
            }
            if (first % 8 != 0) {
                start = "the first sounding sample is not a front left";
                return true;
            }
            capture = MatchRingCapture(samples, first / 8, mix);
            return capture.matched == kBlocks || !capture.fault.empty();
        });
        SoundRelease();
        ASSERT_EQ(start, "");
        ASSERT_EQ(capture.fault, "");
        ASSERT_TRUE(whole) << capture.matched << " blocks of the music captured";
        // The replays are the late wakes of a loaded machine, not a stall:
        // a block lasts 2048 / 44100 s = 46 ms, so a mixer that stalls for
        // the second makes about 21 replays in a row (seen: 21 while the
        // mixer lock was held 1 s, 6 while it was held 300 ms), while a
        // late wake makes one now and then (3 in a row seen once, with 45
        // runnable threads on 8 cores). At most 4 in a row (186 ms late)
        // and fewer than 8 over the 33 blocks (under 370 ms in all) let the
        // wakes pass and fail any stall of 300 ms or more.
        EXPECT_LE(capture.longestReplay, 4u) << "the mixer stalled: " << capture.replayed << " replays";
        EXPECT_LT(capture.replayed, 8u) << "the mixer stalled: " << capture.longestReplay << " in a row";
        RecordProperty("replayed_blocks", int(capture.replayed));
        RecordProperty("longest_replay", int(capture.longestReplay));
    }
};

// Music keeps playing, block after block, while another thread holds the
// script lock for a second (as a long native or a level load does): the
// mixer has a lock of its own.
TEST_F(MusicDiskTest, MusicPlaysOnWhileTheScriptLockIsHeld)
{
    ExpectMusicPlaysOnAcross([] {
        SCRIPT_LOCKED held;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    });
}

// Nor does a collection whose marking lasts a second stall it: the
// collector holds the mixer lock only while it moves and deletes objects.
TEST_F(MusicDiskTest, MusicPlaysOnWhileACollectionMarks)
{
    ExpectMusicPlaysOnAcross([] {
        SLOW_ROOT slow;
        GetMemoryManager()->Collect();
    });
}

// Every other object of an arena filled to its budget, kept through a root:
// the collection that frees the rest slides every survivor down, which is
// the collector's longest work under the mixer lock.
class HALF_KEPT_ARENA : public FIRST_REFERENCE {
public:
    HALF_KEPT_ARENA()
    {
        SCRIPT_LOCKED locked;
        // Up to the budget, not past it: an allocation that found no room
        // would collect first and leave the survivors packed.
        const uint32_t block = IMPOSTOR_OBJECT::kArenaSize + MEMORY_MANAGER::kBlockOverhead;
        for (bool keep = true; GetMemoryManager()->GetFree() > 2 * block; keep = !keep) {
            IMPOSTOR_OBJECT* object = NewInArenaHeld<IMPOSTOR_OBJECT>();
            if (!object)
                break;
            if (keep)
                m_kept.push_back(object);
        }
    }
    void Mark() override
    {
        for (NATIVE_OBJECT* object : m_kept)
            MarkObjectLater(object);
    }
    void Relocate(const RELOCATION_TABLE& table) override
    {
        for (NATIVE_OBJECT*& object : m_kept)
            object = table.Rebase(object);
    }
    size_t Kept() const { return m_kept.size(); }

private:
    std::vector<NATIVE_OBJECT*> m_kept;
};

// Nor does the compaction of a whole arena of 128 MB: the output goes on
// block after block while the survivors of a full arena are moved.
class LargeArenaMusicDiskTest : public MusicDiskTest {
protected:
    uint32_t ArenaSize() const override { return 128u * 1024u * 1024u; }
};

TEST_F(LargeArenaMusicDiskTest, MusicPlaysOnWhileAFullArenaCompacts)
{
    double pause = 0;
    size_t kept = 0, moves = 0, used = 0;
    ExpectMusicPlaysOnAcross([&] {
        HALF_KEPT_ARENA arena;
        kept = arena.Kept();
        used = GetMemoryManager()->GetUsed();
        GetMemoryManager()->Collect();
        pause = GetMemoryManager()->GetLastPause();
        moves = GetMemoryManager()->GetLastRelocationCount();
    });
    EXPECT_GT(used, GetMemoryManager()->GetSize() / 4 * 3) << "the arena was filled";
    EXPECT_GT(moves, kept / 2) << "the survivors were moved";
    RecordProperty("survivors", int(kept));
    RecordProperty("pause_microseconds", int(pause * 1e6));
}

TEST_F(SoundScriptDiskTest, ADialogueLinePlaysInTheDialogueGroupAndIsCaptured)
{
    std::vector<int16_t> source(44100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t(std::lround(16000.0 * std::sin(double(i) * 2.0 * M_PI * 500.0 / 44100.0)));
    WriteSound("line.wav", source);
    MIX_GROUP_VOLUMES[2].store(0.5f);
    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->GetOutputChannels(), 8u);
    auto* dialog = new DIALOG(nullptr);
    dialog->SetVolume(128.0f / 255.0f);
    {
        SCRIPT_LOCKED locked;
        ASSERT_TRUE(dialog->PlayLine("line.wav"));
    }
    // The line's first 4 blocks as the mix makes them: front left, right
    // and centre at the group's volume times the line's, the rest silent.
    const float g = 0.5f * (128.0f / 255.0f);
    constexpr size_t kBlocks = 4;
    const std::vector<float> mono = ReferenceStereo(source, 1, 0.0, 1.0f, false, kBlocks * SOUND_I::kBlockFrames);
    std::vector<std::vector<int16_t>> mix(kBlocks);
    for (size_t b = 0; b < kBlocks; ++b)
        for (size_t k = 0; k < SOUND_I::kBlockFrames; ++k) {
            const int16_t v = int16_t(mono[2 * (b * SOUND_I::kBlockFrames + k)] * g * 32127.0f);
            mix[b].insert(mix[b].end(), {v, v, v, 0, 0, 0, 0, 0});
        }
    // The disk driver writes in real time: wait until the capture holds the
    // 4 blocks (or a block that is wrong).
    RING_CAPTURE capture;
    const bool whole = WaitUntil([&] {
        const std::vector<int16_t> samples = ReadRaw16(m_played);
        const size_t first = size_t(std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; }) -
                                    samples.begin());
        if (first == samples.size())
            return false;
        if (first % 8 != 0 || first < 8) {
            capture.fault = "the first sounding sample is not the front left of the line's frame 1";
            return true;
        }
        // The source's frame 0 is 0: the first sounding frame is frame 1.
        capture = MatchRingCapture(samples, first / 8 - 1, mix);
        return capture.matched == kBlocks || !capture.fault.empty();
    });
    SoundRelease();
    ASSERT_EQ(capture.fault, "");
    ASSERT_TRUE(whole) << capture.matched << " blocks of the line captured";
    RecordProperty("replayed_blocks", int(capture.replayed));
    // The recogniser holds the line's mono mix before its mix: the source
    // itself, from frame 0.
    VOWEL_RECOGNIZER* recognizer = dialog->GetRecognizer();
    ASSERT_GE(recognizer->GetWriteCount(), 4096u);
    recognizer->Advance(0.05f);
    const uint32_t position = recognizer->GetReadPosition();
    std::vector<float> window(512);
    ASSERT_TRUE(recognizer->CopyWindow(window.data()));
    std::vector<double> expected(512);
    for (size_t n = 0; n < 512; ++n) {
        expected[n] = double(float(source[position + n]) / 32127.0f);
        ASSERT_EQ(double(window[n]), expected[n]) << n;
    }
    recognizer->Analyse();
    const vowel_oracle::SCORES scores = vowel_oracle::Score(expected);
    ASSERT_TRUE(scores.clear);
    EXPECT_STREQ(vowels::PhonemeName(recognizer->GetPhoneme()), vowel_oracle::kNames[scores.best]);
    delete dialog;
}

} // namespace
