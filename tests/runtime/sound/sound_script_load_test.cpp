// The script sound classes while the mixing thread runs: for a second the
// main thread plays, moves, fades, re-pitches, pauses, re-slots and stops
// sounds through the holder's natives and collects, while the mixer runs
// their mixes, 3D mixes, faders and effects and the scene's reverb on the
// master bus. Nothing may deadlock, crash or race (this test also runs
// under ThreadSanitizer), and clearing the holder stops every channel.
#include <chrono>
#include <cmath>

#include "runtime/script/memory/arena.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sound_scene_natives.h"
#include "tests/runtime/sound/sound_script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

using A = SOUND_ARG;

class SoundScriptLoadTest : public SoundScriptTest {
protected:
    void SetUp() override
    {
        SoundScriptTest::SetUp();
        SoundRelease();
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.autoAdvance = 1500;
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        ASSERT_NE(SoundInit(nullptr, false), nullptr);
    }
};

TEST_F(SoundScriptLoadTest, NativesChangePlayingSoundsWhileTheMixerRuns)
{
    std::vector<int16_t> tone(20000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(15000.0 * std::sin(double(i) * 0.05)));
    WriteSound("a.wav", tone);
    WriteSound("b.wav", tone, 22050);
    FIRST_REFERENCE_DATA reverb, filter;
    reverb.value.SetObject(NewSceneReverb());
    filter.value.SetObject(TRI_PASS_FILTER::New());
    SetReverbOnMasterBus(static_cast<REVERB*>(reverb.value.GetObject()), true);
    for (int id = 0; id < 6; ++id) {
        ASSERT_TRUE(CallHolder("_SetSound", {A::Text(id % 2 ? "a.wav" : "b.wav"), A::Bool(id % 3 == 0), A::Int(id)}));
        ASSERT_TRUE(CallHolder("_SetSoundLoop", {A::Int(id), A::Bool(true)}));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    int step = 0;
    while (std::chrono::steady_clock::now() < end) {
        const int id = step % 6;
        switch (step % 9) {
        case 0: CallHolder("_PlaySound", {A::Int(id), A::List(float(step % 50), 0, 10), A::List(0, 0, 0)}); break;
        case 1: CallHolder("_SetSoundPosition", {A::Int(id), A::List(float(step % 70) - 35, 2, 3), A::List(1, 0, 0)}); break;
        case 2: CallHolder("_SetSoundPitch", {A::Int(id), A::Num(0.5f + float(step % 7) * 0.25f)}); break;
        case 3: CallHolder("_SetSoundFaderActive", {A::Int(id), A::Bool(step % 2 == 0)}); break;
        case 4: CallHolder("_SetSoundEffect", {A::Int(id), step % 2 ? A::Object(filter.value.GetObject()) : A::Nil(), A::Int(1)}); break;
        case 5: CallHolder("_SetSoundPaused", {A::Int(id), A::Bool(step % 4 == 1)}); break;
        case 6: CallHolder("_SetSound3D", {A::Int(id), A::Bool(step % 2 == 0)}); break;
        case 7: CallHolder("_StopSound", {A::Int(id)}); break;
        case 8: {
            SCRIPT_LOCKED locked;
            GetMemoryManager()->Collect();
            break;
        }
        }
        if (step % 50 == 0) {
            ASSERT_TRUE(CallHolder("_SetSound", {A::Text("a.wav"), A::Bool(false), A::Int(id)}));
        }
        ++step;
    }
    SoundRelease();  // joins the mixing thread
    EXPECT_GT(step, 100);
    Holder()->ClearSounds();
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        EXPECT_FALSE(GetChannelAt(index).IsPlaying()) << index;
}

} // namespace
