// The scene's sound rows through the null sound device: group and global
// volumes as scripts give and read them, a playing sound's mixed block at
// those volumes, the scene's reverb on the master bus (once, however often
// it is switched on; its output against a reverb written out in the test
// in double precision), every channel paused and resumed, and the reverb
// switched on and off while the mixing thread runs (also under
// ThreadSanitizer). Expected samples come from the mixing rules: a sample
// s of a sound at level v in a group at volume w, centred, gives s / 32127
// x w x v / 255 on both sides of the master bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <cmath>
#include <vector>

#include "runtime/scene/scene.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/volume_groups.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/wait_until.h"

namespace {

using A = SOUND_ARG;

constexpr float kUnit = 1.0f / 32127.0f;

class SceneSoundTest : public SoundScriptTest {
protected:
    void SetUp() override
    {
        SoundScriptTest::SetUp();
        scene = new SCENE();
    }
    void TearDown() override
    {
        scene->DeleteLater();
        FlushDeletedObjects();
        SoundScriptTest::TearDown();
    }
    bool CallScene(const char* row, const std::vector<SOUND_ARG>& args) { return Call(table, scene, row, args); }
    // The number of master-bus slots that hold the scene's reverb.
    int ReverbSlots() const
    {
        int count = 0;
        for (uint32_t slot = 0; slot < SOUND_I::kMasterSlots; ++slot)
            count += GetSoundOutput()->GetMasterEffect(slot) == scene->reverb ? 1 : 0;
        return count;
    }
    // A looping sound of id 1, every sample `sample`, in the group, at the
    // level, playing centred.
    void PlayConstant(int16_t sample, const char* group, int32_t level)
    {
        WriteSound("c.wav", std::vector<int16_t>(4096, sample));
        ASSERT_TRUE(CallHolder("_SetSound", {A::Text("c.wav"), A::Bool(false), A::Int(1)}));
        ASSERT_TRUE(CallHolder("_SetSoundLoop", {A::Int(1), A::Bool(true)}));
        ASSERT_TRUE(CallHolder("_GetSoundMix", {A::Int(1)}));
        NATIVE_OBJECT* mix = Result().GetObject();
        ASSERT_TRUE(Call(MIX::Descriptor(), mix, "_SetMixGroup", {A::Text(group)}));
        ASSERT_TRUE(CallHolder("_SetSoundVolume", {A::Int(1), A::Int(level)}));
        ASSERT_TRUE(CallHolder("_PlaySound", {A::Int(1), A::List(0, 0, 0), A::List(0, 0, 0)}));
        WaitForBuffers();
    }
    // The first play decodes the file on a thread of its own: the blocks
    // are mixed once every playing channel's buffer is whole.
    static void WaitForBuffers()
    {
        for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index) {
            if (const SOUND_BUFFER* buffer = GetChannelAt(index).GetBuffer()) {
                ASSERT_TRUE(WaitDecoded(buffer));
            }
        }
    }
    std::vector<float> MixMaster()
    {
        SOUND_I* output = GetSoundOutput();
        output->MixStereo();
        const float* bus = output->GetMasterBus();
        return std::vector<float>(bus, bus + SOUND_I::kBlockFrames * 2);
    }

    SCENE* scene = nullptr;
    NATIVE_FUNCTION table{SceneNatives, nullptr, "Scene", nullptr, 0};
};

// The reverb as its rules say, in double precision, over stereo blocks.
struct REFERENCE_REVERB {
    static constexpr uint32_t kChannels = 2;
    std::vector<double> ring = std::vector<double>(REVERB::kRingFrames * kChannels, 0.0);
    uint32_t write = 0;
    double wetMix = 0.5, decay = 0.8;
    uint32_t delay[4];
    double attenuation[4], f[4], q[4];
    double low[4][2] = {}, band[4][2] = {};

    explicit REFERENCE_REVERB(const REVERB& taps)
    {
        for (int k = 0; k < 4; ++k) {
            delay[k] = taps.taps[k].delay;
            attenuation[k] = taps.taps[k].attenuation;
            f[k] = taps.taps[k].f;
            q[k] = taps.taps[k].q;
        }
    }
    void Process(std::vector<double>& block)
    {
        const uint32_t length = uint32_t(ring.size());
        for (size_t j = 0; j < block.size(); ++j) {
            const uint32_t c = uint32_t(j % kChannels);
            double wet = 0.0;
            for (int k = 0; k < 4; ++k) {
                int64_t r = int64_t(write) - int64_t(delay[k]) * kChannels;
                if (r < 0)
                    r += length;
                const double l = low[k][c] + f[k] * band[k][c];
                const double h = ring[size_t(r)] - l - q[k] * band[k][c];
                const double b = band[k][c] + f[k] * h;
                low[k][c] = l;
                band[k][c] = b;
                wet += l * attenuation[k];
            }
            const double out = block[j] * (1.0 - wetMix) + wet * wetMix;
            block[j] = out;
            ring[write] = out * decay;
            write = (write + 1) % length;
        }
    }
};

} // namespace

TEST_F(SceneSoundTest, GroupAndGlobalVolumesAreTakenAsIntegersAndReadTimes255)
{
    const char* setters[5] = {"_SetAmbientVolume", "_SetMusicVolume", "_SetDialogVolume", "_SetSFXVolume",
                              "_SetVideoVolume"};
    const char* getters[5] = {"_GetAmbientVolume", "_GetMusicVolume", "_GetDialogVolume", "_GetSFXVolume",
                              "_GetVideoVolume"};
    struct CASE {
        float given;
        float stored;
    };
    const CASE cases[] = {{128.0f, 128.0f / 255.0f}, {127.9f, 127.0f / 255.0f}, {0.0f, 0.0f}, {255.0f, 1.0f},
                          {-3.5f, 0.0f}};
    for (uint32_t g = 0; g < 5; ++g)
        for (const CASE& c : cases) {
            ASSERT_TRUE(CallScene(setters[g], {A::Num(c.given)})) << setters[g];
            EXPECT_EQ(MIX_GROUP_VOLUMES[g].load(), c.stored) << setters[g] << " " << c.given;
            ASSERT_TRUE(CallScene(getters[g], {}));
            EXPECT_EQ(Result().type, TYPE_NUMERIC);
            EXPECT_NEAR(Result().AsFloat(), c.stored * 255.0f, 1e-4) << getters[g];
        }
    // The table lists "_SetAmbientVolume" twice (rows 67 and 134): one native.
    EXPECT_EQ(SceneNatives[67].function, SceneNatives[134].function);
    EXPECT_FALSE(CallScene("_SetMusicVolume", {A::Text("loud")}));
    ASSERT_TRUE(CallScene("_SetGlobalVolume", {A::Num(51.7f)}));
    EXPECT_EQ(GetGlobalOutputVolume(), 51.0f / 255.0f);
    ASSERT_TRUE(CallScene("_GetGlobalVolume", {}));
    EXPECT_NEAR(Result().AsFloat(), 51.0f, 1e-4);
}

TEST_F(SceneSoundTest, AMusicSoundIsMixedAtItsGroupVolumeAndTheOutputAtTheGlobalVolume)
{
    PlayConstant(16000, "Music", 200);
    ASSERT_TRUE(CallScene("_SetMusicVolume", {A::Int(100)}));
    ASSERT_TRUE(CallScene("_SetSFXVolume", {A::Int(0)}));  // another group: no effect on this sound
    const std::vector<float> bus = MixMaster();
    const float expected = 16000.0f * kUnit * (100.0f / 255.0f) * (200.0f / 255.0f);
    for (size_t i = 0; i < bus.size(); ++i)
        ASSERT_NEAR(bus[i], expected, 1e-6) << i;
    ASSERT_TRUE(CallScene("_SetGlobalVolume", {A::Int(128)}));
    std::vector<int16_t> device(SOUND_I::kBlockFrames * 2);
    ConvertMasterBlock(bus.data(), SOUND_I::kBlockFrames, false, 2, GetGlobalOutputVolume(), device.data());
    const int16_t sample = int16_t(std::trunc(double(expected) * (128.0 / 255.0) * 32127.0));
    EXPECT_EQ(device[0], sample);
    EXPECT_EQ(device[device.size() - 1], sample);
}

TEST_F(SceneSoundTest, TheReverbGoesOnTheMasterBusOnceAndItsOutputFollowsItsRules)
{
    ASSERT_NE(scene->reverb, nullptr);
    EXPECT_STREQ(scene->reverb->GetClassName(), "Reverb");
    EXPECT_EQ(ReverbSlots(), 0);
    ASSERT_TRUE(CallScene("_EnableReverb", {A::Bool(true)}));
    ASSERT_TRUE(CallScene("_EnableReverb", {A::Bool(true)}));
    EXPECT_EQ(ReverbSlots(), 1);
    EXPECT_FALSE(CallScene("_EnableReverb", {A::Int(1)}));
    EXPECT_EQ(ReverbSlots(), 1);

    PlayConstant(12000, "Sfx", 255);
    REFERENCE_REVERB reference(*static_cast<REVERB*>(scene->reverb));
    const double dry = 12000.0 / 32127.0;
    // Three blocks: the first tap (1653 frames) is heard in the first, the
    // last (11574 frames) in the sixth block's time.
    for (int block = 0; block < 3; ++block) {
        std::vector<double> expected(SOUND_I::kBlockFrames * 2, dry);
        reference.Process(expected);
        const std::vector<float> bus = MixMaster();
        for (size_t i = 0; i < bus.size(); ++i)
            ASSERT_NEAR(bus[i], expected[i], 1e-5) << "block " << block << " sample " << i;
        if (block == 0) {
            EXPECT_NEAR(bus[0], dry * 0.5, 1e-6);                // wet part silent before the first tap
            EXPECT_GT(std::fabs(bus[2 * 1700] - dry * 0.5), 1e-7);  // heard after it
        }
    }
    ASSERT_TRUE(CallScene("_EnableReverb", {A::Bool(false)}));
    EXPECT_EQ(ReverbSlots(), 0);
    const std::vector<float> bus = MixMaster();
    EXPECT_NEAR(bus[0], dry, 1e-6);
}

TEST_F(SceneSoundTest, PausingEverySoundSilencesTheBusAndResumingGoesOnWhereItStopped)
{
    WriteSound("ramp.wav", [] {
        std::vector<int16_t> ramp(8192);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(i);
        return ramp;
    }());
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("ramp.wav"), A::Bool(false), A::Int(2)}));
    ASSERT_TRUE(CallHolder("_SetSoundVolume", {A::Int(2), A::Int(255)}));
    ASSERT_TRUE(CallHolder("_PlaySound", {A::Int(2), A::List(0, 0, 0), A::List(0, 0, 0)}));
    WaitForBuffers();
    std::vector<float> bus = MixMaster();
    EXPECT_NEAR(bus[2 * 100], 100.0f * kUnit, 1e-7);
    ASSERT_TRUE(CallScene("_SetSoundPausedAll", {A::Bool(true)}));
    bus = MixMaster();
    for (float s : bus)
        ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(CallScene("_SetSoundPausedAll", {A::Int(0)}));
    ASSERT_TRUE(CallScene("_SetSoundPausedAll", {A::Bool(false)}));
    bus = MixMaster();
    // The second block of the sound: frames 2048 on.
    EXPECT_NEAR(bus[0], 2048.0f * kUnit, 1e-7);
    EXPECT_NEAR(bus[2 * 10 + 1], 2058.0f * kUnit, 1e-7);
}

TEST_F(SceneSoundTest, TheSceneRegistersTheReverbTableBoundToItsReverbAndTheEffectClasses)
{
    NATIVE_FUNCTION_ARRAY natives;
    scene->RegisterNatives(natives);
    const NATIVE_FUNCTION* reverbTable = nullptr;
    std::vector<std::string> classes;
    for (NATIVE_FUNCTION* descriptor : natives) {
        classes.push_back(descriptor->name);
        if (std::string(descriptor->name) == "Reverb" && descriptor->self)
            reverbTable = descriptor;
    }
    ASSERT_NE(reverbTable, nullptr);
    EXPECT_EQ(reverbTable->self, scene->reverb);
    for (const char* name : {"Delay", "TriPassFilter", "Mix", "Mix3D", "Fader", "QReducer"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << name;
    // A scene script sets its reverb's wet mix through the bound table.
    SCRIPT_VALUE wet;
    wet.SetFloat(0.25f);
    uint32_t row;
    ASSERT_TRUE(reverbTable->FindRowNamed("_SetReverbDry", row));
    ASSERT_TRUE(reverbTable->CallRow(row, &wet, MainVMThread));
    EXPECT_EQ(static_cast<REVERB*>(scene->reverb)->wetMix, 0.25f);
    ReleaseScriptableDescriptorsOf(natives);
}

class SceneSoundMixerTest : public SceneSoundTest {
protected:
    void SetUp() override
    {
        SceneSoundTest::SetUp();
        SoundRelease();
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.autoAdvance = 1500;
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        ASSERT_NE(SoundInit(nullptr, false), nullptr);
    }
};

TEST_F(SceneSoundMixerTest, TheReverbIsSwitchedWhileTheMixerRunsWithoutARace)
{
    PlayConstant(8000, "Sfx", 255);
    // 400 ms of switching, and more than ten switches however slowly a
    // loaded machine runs them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int switches = 0;
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_TRUE(CallScene("_EnableReverb", {A::Bool(switches % 2 == 0)}));
        EXPECT_LE(ReverbSlots(), 1);
        ++switches;
        return std::chrono::steady_clock::now() >= end && switches > 10;
    }));
    ASSERT_TRUE(CallScene("_EnableReverb", {A::Bool(true)}));
    // The scene goes with its reverb on the bus: the bus lets go of it.
    scene->DeleteLater();
    FlushDeletedObjects();
    for (uint32_t slot = 0; slot < SOUND_I::kMasterSlots; ++slot)
        EXPECT_EQ(GetSoundOutput()->GetMasterEffect(slot), nullptr);
    scene = new SCENE();
    SoundRelease();
}
