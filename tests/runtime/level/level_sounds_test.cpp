// A level's own sounds: its script plays, moves and stops sounds of the
// level's sound holder through the scene's frames (the mixer's output of a
// block checked against the mixing rules written in the test), a clear of
// the level stops and drops them, and the holder's descriptor goes with
// the level's program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sound.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

std::vector<int16_t> Tone(uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(8000.0 * std::sin(i * 0.017) + 3000.0 * std::sin(i * 0.23)));
    return samples;
}

} // namespace

class LevelSoundsTest : public LevelTest {
protected:
    void SetUp() override
    {
        // A scene with a script of its own: its frame runs the level's.
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeSceneWith("S", "_Print \"scene up\"\n");
        ASSERT_NE(scene, nullptr) << RawOutput();
        std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataLevel");
        ResetChannels();
        std::filesystem::create_directory(Root().File("EXTDatasSounds"));
        WAV_SPEC spec;
        spec.data = Samples16(Tone(44100));
        WriteFile("EXTDatasSounds/tone.wav", MakeWav(spec));
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.acceptCooperative = false;  // no mixing thread: the test mixes
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        SoundInit(nullptr, false);
        GetMemoryManager()->SetStress(true);  // the holder moves at every allocation
    }
    void TearDown() override
    {
        GetMemoryManager()->SetStress(false);
        if (m_level)
            m_level->Clear();
        ResetChannels();
        SoundRelease();
        m_opener.reset();
        LevelTest::TearDown();
        ResetChannels();
    }
    SOUND_CHANEL* Sound(uint32_t id) const { return m_level->soundObject->Find(id); }

    LEVEL* m_level = nullptr;
    std::unique_ptr<NULL_DEVICE_OPENER> m_opener;
};

TEST_F(LevelSoundsTest, ALevelScriptPlaysMovesAndStopsItsSounds)
{
    m_level = MakeLevel("set n 0\n"
                        "_SetSound \"tone.wav\" true 1\n"
                        "_SetSoundLoop 1 true\n"
                        "_SetSoundMaxDist 1 500\n"
                        "_PlaySound 1 [0 0 0] [0 0 0]\n"
                        "_SetSound \"tone.wav\" false 2\n"
                        "_SetSoundLoop 2 true\n"
                        "to frame [ set n n + 1 set x n * 100 _SetSoundPosition 1 [x 0 0] [0 0 0] "
                        "if n = 1 [ _PlaySound 2 [0 0 0] [0 0 0] ] "
                        "if n = 3 [ _StopSound 1 ] ]\n"
                        "_SetOnFrame @frame\n");
    ASSERT_NE(m_level, nullptr) << RawOutput();
    ASSERT_EQ(m_level->soundObject->GetCount(), 2u);
    const uint32_t handle = Sound(1)->GetHandle();
    ASSERT_NE(handle, kNoChannel);
    EXPECT_TRUE(GetChannel(handle)->Is3D());
    EXPECT_EQ(Sound(2)->GetHandle(), kNoChannel);  // not played yet

    const std::vector<float> source = ReferenceStereo(Tone(44100), 1, 0.0, 1.0f, true, 2048);
    for (int frame = 1; frame <= 2; ++frame) {
        Pass();
        ASSERT_EQ(Sound(1)->GetMix3D()->position[0], 100.0f * frame) << frame << RawOutput();
        ASSERT_TRUE(GetChannel(handle)->IsPlaying()) << frame;
    }
    // The buffer decodes on its own thread: the block is mixed once it has.
    ASSERT_TRUE(WaitDecoded(Sound(1)->GetBuffer()));
    // At x = 200 on a range of 0 to 500, to the listener's right: the gain
    // 1 - (200 / 500)^2, all in the right channel.
    const std::vector<float> block = MixBlock(handle);
    const float gain = 1.0f - 0.4f * 0.4f;
    for (uint32_t k = 0; k < 2048; k += 5) {
        ASSERT_EQ(block[2 * k], 0.0f) << k;
        ASSERT_NEAR(block[2 * k + 1], gain * source[2 * k], 1e-6) << k;
    }
    // The second sound plays in 2D from the first frame on, at full volume
    // on both sides (the holder's default level and the mix's centre).
    const uint32_t second = Sound(2)->GetHandle();
    ASSERT_NE(second, kNoChannel);
    EXPECT_FALSE(GetChannel(second)->Is3D());
    EXPECT_TRUE(GetChannel(second)->IsPlaying());

    Pass();  // the third frame stops the first sound
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    EXPECT_EQ(Sound(1)->GetHandle(), kNoChannel);
    EXPECT_EQ(Sound(1)->GetMix3D()->position[0], 300.0f);
    EXPECT_TRUE(GetChannel(second)->IsPlaying());

    // A clear of the level (the scene's `_ResetLevel`) stops and drops them.
    m_level->Clear();
    EXPECT_EQ(m_level->soundObject->GetCount(), 0u);
    EXPECT_FALSE(GetChannel(second)->IsPlaying());
}

TEST_F(LevelSoundsTest, TheHoldersDescriptorGoesWithTheLevelsProgram)
{
    m_level = MakeLevel("_SetSound \"tone.wav\" false 4\n");
    ASSERT_NE(m_level, nullptr) << RawOutput();
    const NATIVE_FUNCTION_ARRAY& natives = m_level->GetScript()->natives;
    const NATIVE_FUNCTION* bound = nullptr;
    for (const NATIVE_FUNCTION* d : natives)
        if (std::string(d->name) == "SoundNativeObject")
            bound = d;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->self, m_level->soundObject);
    EXPECT_TRUE(IsScriptableDescriptor(bound));  // owned by the program's list
    // A restart makes a new program with its own descriptor; the old one
    // goes with the old program (the leak checker sees any left behind).
    ASSERT_NE(m_level->Restart(STRING("L.logo")), nullptr);
    EXPECT_EQ(m_level->soundObject->GetCount(), 1u);
}
