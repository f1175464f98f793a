// The sound wiring of the game engine: every frame's time ratio reaches the
// channels, and the sound side prints through the engine's debug output.
#include <gtest/gtest.h>

#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/manual_timer.h"

namespace {

class EngineSoundTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
    }
    void TearDown() override
    {
        SetDebugTimeScale(1.0f);
        ResetChannels();
        GameEngineTest::TearDown();
    }
};

TEST_F(EngineSoundTest, EveryFrameGivesTheChannelsTheEnginesTimeRatio)
{
    for (float scale : {2.5f, 0.5f, 1.0f}) {
        SetDebugTimeScale(scale);
        manual_clock::SetStep(GAME_ENGINE::kFrameLength);
        Pass();  // the ratio read by this frame's keys is used from the next
        Pass();
        EXPECT_EQ(SoundTimeRatio.load(), scale);
        EXPECT_EQ(SoundTimeRatio.load(), Engine().GetTimeRatio());
    }
}

TEST_F(EngineSoundTest, TheSoundSidePrintsThroughTheEnginesDebugOutput)
{
    WAV_SPEC spec;
    spec.channels = 3;
    spec.data = std::string(60, '\0');
    WriteFile("three.wav", MakeWav(spec));
    const std::string path = Root().File("three.wav");
    EXPECT_EQ(GetSoundBuffer(path.c_str()), nullptr);
    EXPECT_EQ(OutputAfter("main done"),
              (std::vector<std::string>{"Sound file refused: " + path + " (only 1 or 2 channels are played)"}));
}

} // namespace
