// Sounds as a level will hold them: a level script that plays, moves and
// stops a 3D sound frame by frame through the game engine (test renderer),
// and save and load of a holder's sounds with their effects (a playing
// sound comes back paused at its time, as the engine's saves pause every
// channel), names from saves kept inside the sound folder, effects of
// another class answering an effect's name refused, also with a collection
// on every allocation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/impostor_object.h"

namespace {

using A = SOUND_ARG;

std::vector<int16_t> LevelTone(uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(9000.0 * std::sin(i * 0.021) + 2000.0 * std::sin(i * 0.3)));
    return samples;
}

class SoundLevelTest : public SoundScriptTest {
protected:
    void SetUp() override
    {
        SoundScriptTest::SetUp();
        WriteSound("tone.wav", LevelTone(44100));
        WriteSound("music/theme.wav", LevelTone(30000));
    }
};

TEST_F(SoundLevelTest, ALevelScriptPlaysMovesAndStopsASound)
{
    ASSERT_TRUE(RunLevelScript("set n 0\n"
                               "_SetSound \"tone.wav\" true 1\n"
                               "_SetSoundLoop 1 true\n"
                               "_SetSoundMaxDist 1 500\n"
                               "_PlaySound 1 [0 0 0] [0 0 0]\n"
                               "to frame [ set n n + 1 set x n * 100 _SetSoundPosition 1 [x 0 0] [0 0 0] "
                               "if n = 3 [ _StopSound 1 ] ]\n"
                               "_SetOnFrame @frame\n"
                               "_Print \"level ready\"\n"));
    SOUND_CHANEL* sound = Holder()->Find(1);
    ASSERT_NE(sound, nullptr);
    const uint32_t handle = sound->GetHandle();
    ASSERT_NE(handle, kNoChannel);
    EXPECT_TRUE(GetChannel(handle)->Is3D());
    ASSERT_TRUE(StartRenderer());
    const std::vector<float> mono = ReferenceStereo(LevelTone(44100), 1, 0.0, 1.0f, true, 2048);
    for (int frame = 1; frame <= 2; ++frame) {
        Pass();
        ASSERT_EQ(Holder()->Find(1)->GetMix3D()->position[0], 100.0f * frame) << frame;
        ASSERT_TRUE(GetChannel(handle)->IsPlaying()) << frame;
    }
    // At x = 200 of 0..500 to the right: attenuation 1 - 0.4^2, right only.
    const std::vector<float> block = MixBlock(handle);
    const float attenuation = 1.0f - 0.4f * 0.4f;
    for (uint32_t k = 0; k < 2048; k += 7) {
        ASSERT_EQ(block[2 * k], 0.0f) << k;
        ASSERT_NEAR(block[2 * k + 1], attenuation * mono[2 * k], 1e-6) << k;
    }
    Pass();  // the third frame stops it
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    EXPECT_EQ(Holder()->Find(1)->GetHandle(), kNoChannel);
    EXPECT_EQ(Holder()->Find(1)->GetMix3D()->position[0], 300.0f);
}

TEST_F(SoundLevelTest, TheEnginesMusicPlaysThroughItsChannelSound)
{
    // The engine's own script (a level's scripts see their holder's `_PlaySound`).
    ASSERT_TRUE(RunMain("_PlaySound \"music/theme.wav\" false 2\n"));
    SOUND_CHANEL* music = Engine().musicSound;
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(music->GetName(), "music/theme.wav");
    EXPECT_EQ(music->id, 2u);
    const uint32_t first = music->GetHandle();
    SOUND_CHANNEL* channel = music->GetPlayingChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_EQ(channel->GetEffect(6), music->GetMix());
    // Again: the first play stops, the sound restarts on a channel.
    ASSERT_TRUE(RunMain("_PlaySound \"tone.wav\" false 3\n", "Main2.logo"));
    EXPECT_EQ(music->id, 3u);
    // The first play's handle reaches no playing channel any more (its
    // buffer went with the old file, which freed the channel for the new play).
    EXPECT_NE(music->GetHandle(), first);
    EXPECT_FALSE(GetChannel(first)->IsPlaying());
    EXPECT_STREQ(music->GetName(), "tone.wav");
    ASSERT_NE(music->GetPlayingChannel(), nullptr);
    EXPECT_TRUE(music->GetPlayingChannel()->IsPlaying());
}

// Bytes of a save of the holder, as the game's saves write objects.
std::vector<uint8_t> SaveHolder(NATIVE_OBJECT* holder)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(SaveObject(holder, &io, &saved));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

SOUND_NATIVE_OBJECT* LoadHolder(const std::vector<uint8_t>& bytes, FIRST_REFERENCE_DATA& keep)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    NATIVE_OBJECT* loaded = LoadObject(&in, MainVMThread);
    keep.value.Clear();
    keep.value.SetObject(loaded);
    return loaded && std::strcmp(loaded->GetClassName(), "SoundNativeObject") == 0
               ? static_cast<SOUND_NATIVE_OBJECT*>(loaded)
               : nullptr;
}

TEST_F(SoundLevelTest, SoundsAreSavedAndLoadedWithTheirEffects)
{
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("tone.wav"), A::Bool(false), A::Int(4)}));
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("music/theme.wav"), A::Bool(true), A::Int(7)}));
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("gone.wav"), A::Bool(false), A::Int(9)}));
    ASSERT_TRUE(CallHolder("_SetSoundVolume", {A::Int(4), A::Int(200)}));
    ASSERT_TRUE(CallHolder("_SetSoundPitch", {A::Int(4), A::Num(0.5f)}));
    ASSERT_TRUE(CallHolder("_SetSoundLoop", {A::Int(4), A::Bool(true)}));
    ASSERT_TRUE(CallHolder("_SetSoundFaderActive", {A::Int(4), A::Bool(true)}));
    ASSERT_TRUE(CallHolder("_SetSoundMinDist", {A::Int(7), A::Num(20)}));
    ASSERT_TRUE(CallHolder("_SetSoundMaxDist", {A::Int(7), A::Num(300)}));
    ASSERT_TRUE(CallHolder("_SetSoundPosition", {A::Int(7), A::List(3, 4, 5), A::List(1, 0, 0)}));
    Holder()->Find(4)->GetMix()->pan = -0.25f;
    Holder()->Find(4)->GetMix()->group = 0;
    ASSERT_TRUE(Holder()->Find(4)->GetFader()->Start(2.0f, 0.5f));
    ASSERT_TRUE(CallHolder("_PlaySound", {A::Int(4), A::List(0, 0, 0), A::List(0, 0, 0)}));
    ASSERT_TRUE(CallHolder("_SetSoundTime", {A::Int(4), A::Num(0.25f)}));
    // The engine pauses every channel while it writes a save.
    PauseAllChannels(true);
    const std::vector<uint8_t> bytes = SaveHolder(Holder());
    PauseAllChannels(false);
    // A new game: every channel stopped and freed, the old holder gone.
    m_holder->value.Clear();
    ResetChannels();
    FIRST_REFERENCE_DATA keep;
    SOUND_NATIVE_OBJECT* loaded = LoadHolder(bytes, keep);
    ASSERT_NE(loaded, nullptr);
    loaded = static_cast<SOUND_NATIVE_OBJECT*>(keep.value.GetObject());
    ASSERT_EQ(loaded->GetCount(), 3u);
    SOUND_CHANEL* four = loaded->GetAt(0);
    EXPECT_EQ(four->id, 4u);
    EXPECT_STREQ(four->GetName(), "tone.wav");
    EXPECT_EQ(four->level, 200u);
    EXPECT_EQ(four->pitch, 0.5f);
    EXPECT_TRUE(four->loop);
    EXPECT_TRUE(four->faderActive);
    EXPECT_EQ(four->GetMix()->pan, -0.25f);
    EXPECT_EQ(four->GetMix()->group, 0);
    EXPECT_FLOAT_EQ(four->GetMix()->volume, 200.0f / 255.0f);
    EXPECT_EQ(four->GetFader()->framesLeft, 88200u);
    EXPECT_NEAR(four->GetFader()->target, 0.5f, 1e-6);
    // It was playing: it plays again, paused, at its time, with its fader.
    SOUND_CHANNEL* channel = four->GetPlayingChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_TRUE(channel->IsPaused());
    EXPECT_EQ(channel->GetPosition(), 11025u);
    EXPECT_EQ(channel->GetEffect(7), four->GetFader());
    EXPECT_EQ(channel->GetEffect(6), four->GetMix());
    EXPECT_EQ(channel->GetSpeed(), 0.5f);
    SOUND_CHANEL* seven = loaded->GetAt(1);
    EXPECT_STREQ(seven->GetName(), "music/theme.wav");
    EXPECT_TRUE(seven->is3D);
    EXPECT_EQ(seven->minDistance, 20.0f);
    EXPECT_EQ(seven->GetMix3D()->maxDistance, 300.0f);
    EXPECT_EQ(seven->GetMix3D()->position[2], 5.0f);
    EXPECT_EQ(seven->GetMix3D()->velocity[0], 1.0f);
    EXPECT_EQ(seven->GetPlayingChannel(), nullptr);  // it was not playing
    EXPECT_EQ(loaded->GetAt(2)->GetBuffer(), nullptr);
    // Saved again, the same bytes (apart from the ids the objects were given).
    EXPECT_EQ(SaveHolder(loaded).size(), bytes.size());
    // A cut save fails and leaves nothing behind.
    for (size_t cut : {size_t(8), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        FIRST_REFERENCE_DATA none;
        EXPECT_EQ(LoadHolder(part, none), nullptr) << cut;
    }
}

// Where the bytes first hold the text with its NUL.
size_t FindText(const std::vector<uint8_t>& bytes, const char* text)
{
    const std::string wanted(text, std::strlen(text) + 1);
    const auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

// A sound's effects are taken by their class registration: an object of
// another class answering an effect's class name is refused.
TEST_F(SoundLevelTest, AnEffectOfAnotherClassAnsweringAnEffectsNameIsRefused)
{
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("tone.wav"), A::Bool(false), A::Int(4)}));
    const std::vector<uint8_t> bytes = SaveHolder(Holder());
    FIRST_REFERENCE_DATA impostorRoot;
    auto* made = NewInArena<IMPOSTOR_OBJECT>();
    ASSERT_NE(made, nullptr);
    made->className = MIX::kClassName;
    impostorRoot.value.SetObject(made);
    const std::vector<uint8_t> impostor = SaveHolder(impostorRoot.value.GetObject());
    // The mix's full form (its tag and id before its class text) up to
    // the 3D mix's is replaced by the impostor's.
    const size_t mix = FindText(bytes, MIX::kRegistryName);
    const size_t mix3d = FindText(bytes, MIX_3D::kRegistryName);
    ASSERT_NE(mix, std::string::npos);
    ASSERT_NE(mix3d, std::string::npos);
    ASSERT_LT(mix, mix3d);
    std::vector<uint8_t> forged(bytes.begin(), bytes.begin() + long(mix - 12));
    forged.insert(forged.end(), impostor.begin(), impostor.end());
    forged.insert(forged.end(), bytes.begin() + long(mix3d - 12), bytes.end());
    FIRST_REFERENCE_DATA keep;
    EXPECT_EQ(LoadHolder(forged, keep), nullptr);
    // The save as written loads.
    FIRST_REFERENCE_DATA genuine;
    EXPECT_NE(LoadHolder(bytes, genuine), nullptr);
}

TEST_F(SoundLevelTest, SavedNamesStayInsideTheSoundFolder)
{
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("tone.wav"), A::Bool(false), A::Int(1)}));
    const std::vector<uint8_t> bytes = SaveHolder(Holder());
    const std::string name = "tone.wav";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    for (const std::string bad : {"../x.wav", "/etc/pas", "a/../../"}) {
        std::vector<uint8_t> patched = bytes;
        std::copy(bad.begin(), bad.end(), patched.begin() + (at - bytes.begin()));
        TakeMessages();
        FIRST_REFERENCE_DATA keep;
        SOUND_NATIVE_OBJECT* loaded = LoadHolder(patched, keep);
        ASSERT_NE(loaded, nullptr) << bad;
        loaded = static_cast<SOUND_NATIVE_OBJECT*>(keep.value.GetObject());
        ASSERT_EQ(loaded->GetCount(), 1u);
        EXPECT_EQ(loaded->GetAt(0)->GetBuffer(), nullptr) << bad;
        const std::vector<std::string> said = TakeMessages();
        ASSERT_EQ(said.size(), 1u) << bad;
        EXPECT_EQ(said[0], "Sound name refused: " + bad + " (a saved sound is named inside the sound folder)\n");
    }
}

} // namespace
