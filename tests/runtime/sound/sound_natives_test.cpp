// The sound holder's natives as a table of cases (argument checks, what
// each row does to a sound and to its playing channel, the rows that find
// no sound), the plays configured whole (speed, slots 0 to 7, 3D), pitches
// clamped as channel speeds, the "Sfx" table, and the scene's sound rows.
#include <cmath>

#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/effects/delay.h"
#include "runtime/sound/effects/qreducer.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/effects/volume_groups.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/script/sfx.h"
#include "runtime/sound/script/sound_scene_natives.h"
#include "tests/runtime/sound/sound_script_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

using A = SOUND_ARG;

std::vector<int16_t> Tone(uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(9000.0 * std::sin(i * 0.03)));
    return samples;
}

// The tests share two one-second sounds: id 3 from tone.wav, flat, and id 5 from short.wav, 3D.
// The holder keeps them in that order, so id 3 is at index 0. Tests that count sounds or walk
// group lists depend on this starting state.
class SoundNativesTest : public SoundScriptTest {
protected:
    void SetUp() override
    {
        // The base fixture must be up before a file is written or a native is called, and the
        // files must exist before _SetSound names them: a missing file would still give a sound,
        // but one without a buffer.
        SoundScriptTest::SetUp();
        WriteSound("tone.wav", Tone(44100));
        // 22050 samples at 22050 a second last one second, the same as tone.wav, so the length
        // checks cover two sample rates with one expected value.
        WriteSound("short.wav", Tone(22050), 22050);
        ASSERT_TRUE(CallHolder("_SetSound", {A::Text("tone.wav"), A::Bool(false), A::Int(3)}));
        ASSERT_TRUE(CallHolder("_SetSound", {A::Text("short.wav"), A::Bool(true), A::Int(5)}));
    }
    // Answers null for an id the holder does not have. Pointers are looked up again on each use
    // because _SetSound can replace the sound behind an id.
    SOUND_CHANEL* Sound(uint32_t id) { return Holder()->Find(id); }
    // The id must exist, since the sound is dereferenced unchecked. The answer is null while the
    // sound is not playing.
    SOUND_CHANNEL* Channel(uint32_t id) { return Sound(id)->GetPlayingChannel(); }
    bool Play(uint32_t id)
    {
        // The first list is the position and the second the velocity. The velocity's x of 1 is
        // there to be found again in the 3D mix after a play.
        return CallHolder("_PlaySound", {A::Int(int32_t(id)), A::List(0, 0, 0), A::List(1, 0, 0)});
    }
};

// Walks _SetSound through its outcomes in one run: a replaced id, a missing file, a refused name
// and arguments of the wrong type. The holder's count is checked along the way to show which calls
// added a sound.
TEST_F(SoundNativesTest, SetSoundLoadsReplacesInPlaceAndAppends)
{
    ASSERT_EQ(Holder()->GetCount(), 2u);
    EXPECT_STREQ(Sound(3)->GetName(), "tone.wav");
    EXPECT_FLOAT_EQ(Sound(3)->GetLength(), 1.0f);
    EXPECT_FLOAT_EQ(Sound(5)->GetLength(), 1.0f);
    EXPECT_TRUE(Sound(5)->is3D);
    ASSERT_TRUE(Play(3));
    // The handle is kept by value because the sound that owns it is replaced below; afterwards
    // only the handle can still reach the old play's channel.
    const uint32_t handle = Sound(3)->GetHandle();
    ASSERT_TRUE(GetChannel(handle)->IsPlaying());
    // Id 3 again: the old sound goes (its channel stops), the new one takes its place.
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("short.wav"), A::Bool(false), A::Num(3.7f)}));
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    ASSERT_EQ(Holder()->GetCount(), 2u);
    // The id was given as 3.7 and is cut to 3, not rounded to 4. The count therefore stays at 2,
    // and the new sound stands at index 0, before id 5, rather than at the end.
    EXPECT_EQ(Holder()->GetAt(0)->id, 3u);
    EXPECT_STREQ(Holder()->GetAt(0)->GetName(), "short.wav");
    // A missing file: a sound without a buffer, which plays nothing; the
    // log says which file and why.
    TakeMessages();
    ASSERT_TRUE(CallHolder("_SetSound", {A::Text("missing.wav"), A::Bool(false), A::Int(8)}));
    EXPECT_EQ(Sound(8)->GetBuffer(), nullptr);
    // The messages were emptied just before the call, so the single entry expected here can only
    // come from the missing file.
    const auto refused = TakeMessages();
    ASSERT_EQ(refused.size(), 1u);
    const std::string kRefusal = "missing.wav (the file is missing or cannot be read)";
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test. The start and the end of the message are checked apart because a folder path may stand
    // between them.
    EXPECT_EQ(std::string(refused[0]).rfind("Sound file refused: ", 0), 0u) << refused[0];
    EXPECT_NE(std::string(refused[0]).find(kRefusal), std::string::npos) << refused[0];
    // Playing a sound without a buffer succeeds and starts nothing, unlike playing an unknown id,
    // which fails with a message.
    EXPECT_TRUE(Play(8));
    EXPECT_EQ(Sound(8)->GetHandle(), kNoChannel);
    // A length of -1 marks a sound without a buffer, so callers can tell it from a real length.
    EXPECT_EQ(Sound(8)->GetLength(), -1.0f);
    ASSERT_TRUE(CallHolder("_GetSoundName", {A::Int(8)}));
    ASSERT_EQ(Result().type, TYPE_STRING);
    // The file name that failed to load is not reported back: the row answers an empty string, not
    // nil and not "missing.wav".
    EXPECT_EQ(Result().GetString()->GetLength(), 0u);
    // A name outside the sound folder is refused with a message, as the
    // other natives naming data say it, and makes no sound; the id keeps
    // its sound.
    EXPECT_FALSE(CallHolder("_SetSound", {A::Text("../escape.wav"), A::Bool(false), A::Int(9)}));
    EXPECT_EQ(Sound(9), nullptr);
    // This time the id is in use. The name has to be refused before the old sound is taken out, or
    // sound 8 would be lost by a call that failed.
    EXPECT_FALSE(CallHolder("_SetSound", {A::Text("/abs/escape.wav"), A::Bool(false), A::Int(8)}));
    ASSERT_NE(Sound(8), nullptr);
    EXPECT_EQ(Output().back(), "_SetSound : name refused (outside the data folder) : /abs/escape.wav");
    // The id must be a number; the name a text.
    EXPECT_FALSE(CallHolder("_SetSound", {A::Text("tone.wav"), A::Bool(false), A::Text("x")}));
    EXPECT_FALSE(CallHolder("_SetSound", {A::Int(1), A::Bool(false), A::Int(10)}));
    // Ids 3, 5 and 8 remain; none of the four failed calls added or removed a sound.
    EXPECT_EQ(Holder()->GetCount(), 3u);
}

// Settings are first made on a stopped sound, to be picked up by the play, then changed while it
// plays, to reach the channel at once. The steps build on each other: the fader switched on before
// the play is the one later taken out of slot 7.
TEST_F(SoundNativesTest, RowsChangeTheSoundAndItsChannel)
{
    ASSERT_TRUE(CallHolder("_SetSoundVolume", {A::Int(3), A::Int(128)}));
    // Levels run from 0 to 255, so 128 becomes about 0.502. Both mixes get the value, which keeps
    // the volume the same when the sound is later turned 3D. The exact comparison works because
    // the same float division is done here.
    EXPECT_EQ(Sound(3)->GetMix()->volume, 128.0f / 255.0f);
    EXPECT_EQ(Sound(3)->GetMix3D()->volume, 128.0f / 255.0f);
    // Not a 3D sound: the distances do not change.
    ASSERT_TRUE(CallHolder("_SetSoundMinDist", {A::Int(3), A::Num(50)}));
    EXPECT_EQ(Sound(3)->GetMix3D()->minDistance, 0.0f);
    ASSERT_TRUE(CallHolder("_SetSoundMinDist", {A::Int(5), A::Num(50)}));
    ASSERT_TRUE(CallHolder("_SetSoundMaxDist", {A::Int(5), A::Num(400)}));
    EXPECT_EQ(Sound(5)->GetMix3D()->minDistance, 50.0f);
    EXPECT_EQ(Sound(5)->GetMix3D()->maxDistance, 400.0f);
    // These three rows run before the play, so the channel must get them from the sound's stored
    // settings when it starts.
    ASSERT_TRUE(CallHolder("_SetSoundLoop", {A::Int(3), A::Bool(true)}));
    ASSERT_TRUE(CallHolder("_SetSoundPitch", {A::Int(3), A::Num(1.5f)}));
    ASSERT_TRUE(CallHolder("_SetSoundFaderActive", {A::Int(3), A::Bool(true)}));
    ASSERT_TRUE(Play(3));
    SOUND_CHANNEL* channel = Channel(3);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsLooping());
    EXPECT_EQ(channel->GetSpeed(), 1.5f);
    // Slot 6 holds the mix and slot 7 the fader; the fader is in place only because it was made
    // active above.
    EXPECT_EQ(channel->GetEffect(6), Sound(3)->GetMix());
    EXPECT_EQ(channel->GetEffect(7), Sound(3)->GetFader());
    EXPECT_FALSE(channel->Is3D());
    // The velocity is stored in the 3D mix even though the sound is still flat, so it is already
    // there when the sound turns 3D.
    EXPECT_EQ(Sound(3)->GetMix3D()->velocity[0], 1.0f);
    // Turned 3D while playing: the channel takes the 3D mix.
    ASSERT_TRUE(CallHolder("_SetSound3D", {A::Int(3), A::Bool(true)}));
    EXPECT_TRUE(channel->Is3D());
    EXPECT_EQ(channel->GetEffect(6), Sound(3)->GetMix3D());
    ASSERT_TRUE(CallHolder("_SetSoundFaderActive", {A::Int(3), A::Bool(false)}));
    // Switching the fader off empties slot 7 of the playing channel at once, without waiting for
    // the next play.
    EXPECT_EQ(channel->GetEffect(7), nullptr);
    // Position and time.
    ASSERT_TRUE(CallHolder("_SetSoundPosition", {A::Int(3), A::List(5, 6, 7), A::List(0, 0, 2)}));
    EXPECT_EQ(Sound(3)->GetMix3D()->position[2], 7.0f);
    EXPECT_EQ(Sound(3)->GetMix3D()->velocity[2], 2.0f);
    ASSERT_TRUE(CallHolder("_SetSoundTime", {A::Int(3), A::Num(0.5f)}));
    // Half a second of a 44100 Hz file is position 22050. The pitch of 1.5 does not enter: time is
    // measured in the file, not in what is heard.
    EXPECT_EQ(channel->GetPosition(), 22050u);
    ASSERT_TRUE(CallHolder("_GetSoundTime", {A::Int(3)}));
    EXPECT_FLOAT_EQ(Result().AsFloat(), 0.5f);
    ASSERT_TRUE(CallHolder("_SetSoundPaused", {A::Int(3), A::Bool(true)}));
    EXPECT_TRUE(channel->IsPaused());
    ASSERT_TRUE(CallHolder("_StopSound", {A::Int(3)}));
    // The channel pointer outlives the play, so it can still be asked; the sound itself has
    // dropped its handle.
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_EQ(Sound(3)->GetHandle(), kNoChannel);
    ASSERT_TRUE(CallHolder("_GetSoundTime", {A::Int(3)}));
    // For a sound that exists but does not play, the call succeeds and answers -1. An unknown id
    // makes the same row fail instead.
    EXPECT_EQ(Result().AsFloat(), -1.0f);
}

TEST_F(SoundNativesTest, PitchesAreClampedAsChannelSpeeds)
{
    // Negative and NaN pitches become 0, too large and infinite ones 65536, and 0.25 lies inside
    // the range and passes unchanged. NaN needs its own case because it compares false with both
    // limits.
    struct CASE {
        float pitch, speed;
    } cases[] = {{-1.0f, 0.0f}, {NAN, 0.0f}, {1e9f, 65536.0f}, {INFINITY, 65536.0f}, {0.25f, 0.25f}};
    ASSERT_TRUE(Play(3));
    for (const CASE& c : cases) {
        ASSERT_TRUE(CallHolder("_SetSoundPitch", {A::Int(3), A::Num(c.pitch)}));
        // The sound must store the clamped value, not the raw one, so that a later play starts at
        // the same speed as the channel has now.
        EXPECT_EQ(Sound(3)->pitch, c.speed) << c.pitch;
        EXPECT_EQ(Channel(3)->GetSpeed(), c.speed) << c.pitch;
        MixBlock(Sound(3)->GetHandle());  // the mixer neither stalls nor overruns
    }
}

TEST_F(SoundNativesTest, EffectSlotsTakeEffectsOnly)
{
    // Roots keep the new objects alive through collections. The collector may also move them, so
    // the pointer is read again from the root at each use and not kept in a local.
    FIRST_REFERENCE_DATA keep[2];
    // A native object that is not an effect, so the refusal below must come from the kind of
    // object and not from a missing one.
    keep[0].value.SetObject(QREDUCER::New());
    keep[1].value.SetObject(TRI_PASS_FILTER::New());
    ASSERT_TRUE(Play(3));
    EXPECT_FALSE(CallHolder("_SetSoundEffect", {A::Int(3), A::Object(keep[0].value.GetObject()), A::Int(0)}));
    // Comparing the whole list proves that exactly one message was printed. The text is matched
    // letter for letter, so rewording it in the program breaks this test.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Object doesn't an effect"});
    ASSERT_TRUE(CallHolder("_SetSoundEffect", {A::Int(3), A::Object(keep[1].value.GetObject()), A::Int(2)}));
    EXPECT_EQ(Sound(3)->GetEffectSlot(2), keep[1].value.GetObject());
    EXPECT_EQ(Channel(3)->GetEffect(2), keep[1].value.GetObject());
    // Nil is the way to empty a slot: it clears the sound's slot and the playing channel's
    // together.
    ASSERT_TRUE(CallHolder("_SetSoundEffect", {A::Int(3), A::Nil(), A::Int(2)}));
    EXPECT_EQ(Sound(3)->GetEffectSlot(2), nullptr);
    EXPECT_EQ(Channel(3)->GetEffect(2), nullptr);
    // The object is a real effect here, so only the slot can be refused: 6 belongs to the mix, and
    // a script must not replace it through this row.
    EXPECT_FALSE(CallHolder("_SetSoundEffect", {A::Int(3), A::Object(keep[1].value.GetObject()), A::Int(6)}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"No slot at this pos\n"});
    // The slots are played again at the next play, in the channel's slot 2.
    ASSERT_TRUE(CallHolder("_SetSoundEffect", {A::Int(3), A::Object(keep[1].value.GetObject()), A::Int(2)}));
    ASSERT_TRUE(Play(3));
    EXPECT_EQ(Channel(3)->GetEffect(2), keep[1].value.GetObject());
    EXPECT_TRUE(IsEffect(keep[1].value.GetObject()));
    EXPECT_FALSE(IsEffect(keep[0].value.GetObject()));
}

// An effect is known by its class registration, not its name: an object
// of a script class never reaches a slot, and a script cannot declare a
// class under an effect's name (every effect class, the vowel recogniser
// among them, holds its place among the program's classes).
TEST_F(SoundNativesTest, AScriptClassNamedAsAnEffectIsNoEffect)
{
    EXPECT_FALSE(RunLevelScript("class Echo set x 1 end\n"
                                "_SetSoundEffect 3 new Echo 1\n"));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Object doesn't an effect"});
    EXPECT_EQ(Sound(3)->GetEffectSlot(1), nullptr);
    // Delay is a program class that scripts cannot make, so the script fails whatever it declares.
    // The message is not checked here, only cleared afterwards so that it does not reach the next
    // check.
    EXPECT_FALSE(RunLevelScript("class Delay set x 1 end\n_SetSoundEffect 3 new Delay 1\n"));
    EXPECT_EQ(Sound(3)->GetEffectSlot(1), nullptr);
    TakeMessages();
    // A class the program has (the vowel recogniser as much as the mix):
    // `new` makes the program's own effect, whatever the script declares.
    for (const char* name : {"VowelRecognizer", "Mix"}) {
        const std::string script = std::string("class ") + name + " set x 1 end\n_SetSoundEffect 3 new " + name + " 1\n";
        EXPECT_TRUE(RunLevelScript(script.c_str())) << name;
        // Stops the test on null, since the next lines dereference the slot. In the second round
        // the slot still holds the first round's effect, so the class name check also proves that
        // Mix took its place.
        ASSERT_NE(Sound(3)->GetEffectSlot(1), nullptr) << name;
        EXPECT_STREQ(Sound(3)->GetEffectSlot(1)->GetClassName(), name);
        EXPECT_TRUE(IsEffect(Sound(3)->GetEffectSlot(1))) << name;
        TakeMessages();
    }
}

TEST_F(SoundNativesTest, RowsThatFindNoSound)
{
    // "answer" is what the native returns and "says" whether it prints that the sound does not
    // exist. The rows fall into three kinds: setters that succeed silently, rows that fail with
    // the message, and two, _SetSoundTime and _SetSound3D, that fail silently.
    struct CASE {
        const char* row;
        std::vector<SOUND_ARG> args;
        bool answer;
        bool says;
    } cases[] = {
        {"_SetSoundMinDist", {A::Int(99), A::Num(1)}, true, false},
        {"_SetSoundMaxDist", {A::Int(99), A::Num(1)}, true, false},
        {"_SetSoundVolume", {A::Int(99), A::Int(1)}, true, false},
        {"_SetSoundLoop", {A::Int(99), A::Bool(true)}, true, false},
        {"_SetSoundPitch", {A::Int(99), A::Num(1)}, true, false},
        {"_PlaySound", {A::Int(99), A::List(0, 0, 0), A::List(0, 0, 0)}, false, true},
        {"_SetSoundPaused", {A::Int(99), A::Bool(true)}, true, false},
        {"_SetSoundPosition", {A::Int(99), A::List(0, 0, 0), A::List(0, 0, 0)}, false, true},
        {"_SetSoundTime", {A::Int(99), A::Num(1)}, false, false},
        {"_StopSound", {A::Int(99)}, false, true},
        {"_GetSoundTime", {A::Int(99)}, false, true},
        {"_GetSoundLength", {A::Int(99)}, false, true},
        {"_GetSoundName", {A::Int(99)}, false, true},
        {"_GetSoundMix", {A::Int(99)}, false, true},
        {"_GetSoundMix3D", {A::Int(99)}, false, true},
        {"_GetSoundFader", {A::Int(99)}, false, true},
        {"_SetSoundFaderActive", {A::Int(99), A::Bool(true)}, false, true},
        {"_SetSoundEffect", {A::Int(99), A::Nil(), A::Int(0)}, false, true},
        {"_SetSound3D", {A::Int(99), A::Bool(true)}, false, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CallHolder(c.row, c.args), c.answer) << c.row;
        // Taken on each turn, so one row's message cannot be counted for the next.
        const std::vector<std::string> said = TakeMessages();
        EXPECT_EQ(said, c.says ? std::vector<std::string>{"Sound doesn't exist"} : std::vector<std::string>{})
            << c.row;
    }
    // A position that is no list of three numbers fails.
    EXPECT_FALSE(CallHolder("_PlaySound", {A::Int(3), A::Int(0), A::List(0, 0, 0)}));
}

TEST_F(SoundNativesTest, GettersNamesAndGroups)
{
    ASSERT_TRUE(CallHolder("_GetSoundName", {A::Int(5)}));
    EXPECT_EQ(Result().GetString()->ToUtf8().get(), std::string("short.wav"));
    ASSERT_TRUE(CallHolder("_GetSoundByName", {A::Text("short.wav")}));
    // The answer is the sound's id, 5, and not its index in the holder, which is 1.
    EXPECT_EQ(Result().AsInteger(), 5);
    ASSERT_TRUE(CallHolder("_GetSoundByName", {A::Text("short")}));
    // The name must match in full, extension included. No match is not an error: the call succeeds
    // with nil.
    EXPECT_EQ(Result().type, TYPE_NIL);
    ASSERT_TRUE(CallHolder("_GetSoundMix", {A::Int(3)}));
    // The getter hands out the sound's own mix and not a copy, so changes a script makes to it act
    // on the sound.
    EXPECT_EQ(Result().GetObject(), Sound(3)->GetMix());
    ASSERT_TRUE(CallHolder("_GetSoundMix3D", {A::Int(3)}));
    EXPECT_EQ(Result().GetObject(), Sound(3)->GetMix3D());
    ASSERT_TRUE(CallHolder("_GetSoundFader", {A::Int(3)}));
    EXPECT_EQ(Result().GetObject(), Sound(3)->GetFader());
    ASSERT_TRUE(CallHolder("_GetSoundLength", {A::Int(3)}));
    EXPECT_FLOAT_EQ(Result().AsFloat(), 1.0f);
    // Both sounds are listed without having been given a group, so a new sound's mix starts in
    // "Sfx". Ids come in the holder's order.
    ASSERT_TRUE(CallHolder("_GetSoundsInMixGroup", {A::Text("Sfx")}));
    ASSERT_EQ(Result().GetList()->Count(), 2u);
    EXPECT_EQ(Result().GetList()->GetIntegerAt(0), 3);
    EXPECT_EQ(Result().GetList()->GetIntegerAt(1), 5);
    // One mix moved to "Music" by its own native.
    ASSERT_TRUE(Call(MIX::Descriptor(), Sound(5)->GetMix(), "_SetMixGroup", {A::Text("Music")}));
    // "Music" is group 1, the same index it has in MIX_GROUP_VOLUMES. Group names are
    // case-sensitive: "music" below is refused and leaves the group as it was.
    EXPECT_EQ(Sound(5)->GetMix()->group, 1);
    EXPECT_FALSE(Call(MIX::Descriptor(), Sound(5)->GetMix(), "_SetMixGroup", {A::Text("music")}));
    EXPECT_EQ(Sound(5)->GetMix()->group, 1);
    ASSERT_TRUE(CallHolder("_GetSoundsInMixGroup", {A::Text("Sfx")}));
    ASSERT_EQ(Result().GetList()->Count(), 1u);
    ASSERT_TRUE(CallHolder("_GetSoundsInMixGroup", {A::Text("Nothing")}));
    // An unknown group name gives an empty list and a successful call, so scripts can loop over
    // the answer without a check.
    EXPECT_EQ(Result().GetList()->Count(), 0u);
}

TEST_F(SoundNativesTest, EffectNativesCheckTheirArguments)
{
    FIRST_REFERENCE_DATA keep[4];
    keep[0].value.SetObject(MIX::New());
    keep[1].value.SetObject(MIX_3D::New());
    keep[2].value.SetObject(FADER::New());
    keep[3].value.SetObject(TRI_PASS_FILTER::New());
    NATIVE_OBJECT* mix = keep[0].value.GetObject();
    EXPECT_TRUE(Call(MIX::Descriptor(), mix, "_SetMixPans", {A::Num(3), A::Num(-2)}));
    // Pans are clamped to -1..1 and not refused: 3 becomes 1 and -2 becomes -1. NaN as a volume,
    // below, is refused instead.
    EXPECT_EQ(static_cast<MIX*>(keep[0].value.GetObject())->pan, 1.0f);
    EXPECT_EQ(static_cast<MIX*>(keep[0].value.GetObject())->frontBack, -1.0f);
    EXPECT_FALSE(Call(MIX::Descriptor(), keep[0].value.GetObject(), "_SetMixVolume", {A::Num(NAN)}));
    EXPECT_FALSE(Call(MIX::Descriptor(), keep[0].value.GetObject(), "_SetMixVolume", {A::Text("1")}));
    EXPECT_TRUE(Call(MIX::Descriptor(), keep[0].value.GetObject(), "_SetMixVolume", {A::Int(2)}));
    // An integer is accepted where a number is wanted, and volumes above 1 are kept, not clamped.
    EXPECT_EQ(static_cast<MIX*>(keep[0].value.GetObject())->volume, 2.0f);
    EXPECT_TRUE(Call(MIX_3D::Descriptor(), keep[1].value.GetObject(), "_SetMix3DMixMaxDistance",
                     {A::Num(5), A::Num(50), A::Num(0)}));
    EXPECT_EQ(static_cast<MIX_3D*>(keep[1].value.GetObject())->maxDistance, 50.0f);
    EXPECT_FALSE(Call(MIX_3D::Descriptor(), keep[1].value.GetObject(), "_SetMix3DPosition",
                      {A::Num(1), A::Num(INFINITY), A::Num(0)}));
    EXPECT_TRUE(Call(MIX_3D::Descriptor(), keep[1].value.GetObject(), "_SetMix3DGroup", {A::Text("Ambient")}));
    EXPECT_EQ(static_cast<MIX_3D*>(keep[1].value.GetObject())->group, 0);
    EXPECT_TRUE(Call(FADER::Descriptor(), keep[2].value.GetObject(), "_SetFaderProperties", {A::Num(0), A::Num(0.3f)}));
    // A fade of 0 seconds takes effect at once: the volume is already 0.3 without a block being
    // processed.
    EXPECT_EQ(static_cast<FADER*>(keep[2].value.GetObject())->volume, 0.3f);
    ASSERT_TRUE(Call(FADER::Descriptor(), keep[2].value.GetObject(), "_GetFaderProperties", {}));
    ASSERT_EQ(Result().GetList()->Count(), 2u);
    EXPECT_EQ(Result().GetList()->GetFloatAt(1), 0.3f);
    EXPECT_FALSE(Call(FADER::Descriptor(), keep[2].value.GetObject(), "_SetFaderProperties", {A::Num(-1), A::Num(0)}));
    EXPECT_FALSE(Call(TRI_PASS_FILTER::Descriptor(), keep[3].value.GetObject(), "_SetResonance", {A::Text("0")}));
    // The text was refused although it reads as a number, and q still has its starting value of 2.
    EXPECT_EQ(static_cast<TRI_PASS_FILTER*>(keep[3].value.GetObject())->q, 2.0f);
    EXPECT_TRUE(Call(TRI_PASS_FILTER::Descriptor(), keep[3].value.GetObject(), "_SetResonance", {A::Num(0)}));
    // q is one over the resonance, so 4 gives 0.25 and 0 gives infinity. Zero is accepted, unlike
    // the text "0" above.
    EXPECT_EQ(static_cast<TRI_PASS_FILTER*>(keep[3].value.GetObject())->q, INFINITY);
    Result().Clear();
    // Leaves a value in the result on purpose; otherwise an empty result after the call would
    // prove nothing.
    Result().SetInteger(7);
    EXPECT_TRUE(Call(TRI_PASS_FILTER::Descriptor(), keep[3].value.GetObject(), "_SetMode", {A::Num(0.25f)}));
    EXPECT_EQ(Result().type, TYPE_NONE);  // cleared before it succeeds
    EXPECT_EQ(static_cast<TRI_PASS_FILTER*>(keep[3].value.GetObject())->mode, 0.25f);
}

// Builds one list argument from the floats given. The length is not checked, which lets the first
// call below pass five values where the row wants six.
SOUND_ARG Six(std::vector<float> values) { return SOUND_ARG::Numbers(std::move(values)); }

TEST_F(SoundNativesTest, DelayAndReverbNativesCheckTheirArguments)
{
    FIRST_REFERENCE_DATA keep[2];
    keep[0].value.SetObject(DELAY::New());
    keep[1].value.SetObject(REVERB::New(300));
    auto delay = [&] { return static_cast<DELAY*>(keep[0].value.GetObject()); };
    auto reverb = [&] { return static_cast<REVERB*>(keep[1].value.GetObject()); };
    EXPECT_FALSE(Call(DELAY::Descriptor(), delay(), "_SetDelayDelays", {Six({0, 0, 0, 0, 0})}));
    EXPECT_FALSE(Call(DELAY::Descriptor(), delay(), "_SetDelayDelays", {Six({0, 0, 0, -1, 0, 0})}));
    // Still the starting delay of 22050 samples, half a second: one negative entry refuses the
    // whole list.
    EXPECT_EQ(delay()->GetDelay(3), 22050u);
    ASSERT_TRUE(Call(DELAY::Descriptor(), delay(), "_SetDelayDelays", {Six({0.01f, 0.02f, 0, 1, 2, 0.5f})}));
    // The float nearest 0.01 is slightly below it, so cutting gives 440 samples where rounding
    // would give 441. The expected value is computed the same way for that reason.
    EXPECT_EQ(delay()->GetDelay(0), uint32_t(double(0.01f) * 44100.0));  // trunc of 440.99999
    EXPECT_EQ(delay()->GetDelay(4), 88200u);
    EXPECT_FALSE(Call(DELAY::Descriptor(), delay(), "_SetDelayFeedbacks", {Six({0, 0, 0, 1.5f, 0, 0})}));
    EXPECT_FALSE(Call(DELAY::Descriptor(), delay(), "_SetDelayFeedbacks", {Six({0, 0, 0, NAN, 0, 0})}));
    EXPECT_EQ(delay()->GetFeedback(3), 0.5f);
    ASSERT_TRUE(Call(DELAY::Descriptor(), delay(), "_SetDelayFeedbacks", {Six({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -0.6f})}));
    // Feedbacks may be negative; it is 1.5 and NaN that were refused above, leaving the starting
    // value of 0.5.
    EXPECT_EQ(delay()->GetFeedback(5), -0.6f);
    EXPECT_TRUE(Call(DELAY::Descriptor(), delay(), "_SetDelayDry", {A::Num(0.5f)}));
    EXPECT_EQ(DELAY::Descriptor().create, nullptr);  // scripts cannot make one
    // Reverb: any numbers are taken, even a loop gain (wet mix x decay x
    // the attenuations' sum) of 1 or more; other types are refused.
    EXPECT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbDecay", {A::Num(0.99f)}));
    EXPECT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbDry", {A::Num(1.0f)}));
    // The number given to _SetReverbDry is stored unchanged in wetMix.
    EXPECT_EQ(reverb()->wetMix, 1.0f);
    EXPECT_FALSE(Call(REVERB::Descriptor(), reverb(), "_SetReverbDry", {A::Text("1")}));
    EXPECT_EQ(reverb()->decay, 0.99f);
    EXPECT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbAttenuations",
                     {A::Num(1), A::Num(1), A::Num(1), A::Num(1)}));
    EXPECT_EQ(reverb()->taps[3].attenuation, 1.0f);
    EXPECT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbFrequencies",
                     {A::Num(100), A::Num(-5), A::Num(100), A::Num(100)}));
    EXPECT_LT(reverb()->taps[1].f, 0.0f);
    EXPECT_FALSE(Call(REVERB::Descriptor(), reverb(), "_SetReverbAttenuations",
                      {A::Num(0.1f), A::Text("x"), A::Num(0.1f), A::Num(0.1f)}));
    ASSERT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbFrequencies",
                     {A::Num(1000), A::Num(150), A::Num(150), A::Num(150)}));
    // For 1000 Hz the sine's argument is about 0.0712, which makes f about 0.1424. The sine keeps
    // the sign, which is why -5 gave a negative f above.
    EXPECT_NEAR(reverb()->taps[0].f, 2.0 * std::sin(1000.0 * 7.123786781448871e-5), 1e-6);
    ASSERT_TRUE(Call(REVERB::Descriptor(), reverb(), "_SetReverbDelays",
                     {A::Num(1000), A::Num(-10), A::Num(10), A::Num(100)}));
    // Delays are given in milliseconds. 1000 would be 44100 samples and is held to 24576, -10
    // becomes 0, and 10 becomes 441.
    EXPECT_EQ(reverb()->taps[0].delay, 24576u);
    EXPECT_EQ(reverb()->taps[1].delay, 0u);
    EXPECT_EQ(reverb()->taps[2].delay, 441u);
    Result().Clear();
    FIRST_REFERENCE_DATA reducer;
    reducer.value.SetObject(QREDUCER::New());
    ASSERT_TRUE(Call(QREDUCER::Descriptor(), reducer.value.GetObject(), "_SetMask", {A::Int(0x1FF00)}));
    // Only the low 16 bits of the mask are kept: 0x1FF00 loses its top bit and becomes 0xFF00.
    EXPECT_EQ(static_cast<QREDUCER*>(reducer.value.GetObject())->mask, 0xFF00);
}

// Filter and reverb settings are taken in any order: the same final
// settings, reached in either order, give the same samples (the filter's
// also those of the filter's rule written here).
TEST_F(SoundNativesTest, FilterAndReverbTakeTheirSettingsInAnyOrder)
{
    struct STEP {
        const char* row;
        std::vector<SOUND_ARG> args;
    };
    // "make" is a plain function pointer, so the lambdas in the table must not capture anything.
    // The descriptor must belong to the class that "make" creates, because the rows are called on
    // that object.
    struct CASE {
        NATIVE_FUNCTION& descriptor;
        NATIVE_OBJECT* (*make)();
        std::vector<STEP> common;  // set first, in both orders
        STEP first, second;
    } cases[] = {
        {TRI_PASS_FILTER::Descriptor(), [] { return static_cast<NATIVE_OBJECT*>(TRI_PASS_FILTER::New()); }, {},
         {"_SetCutFrequency", {A::Num(8000)}}, {"_SetResonance", {A::Num(4)}}},
        {REVERB::Descriptor(), [] { return static_cast<NATIVE_OBJECT*>(REVERB::New(300)); },
         {{"_SetReverbFrequencies", {A::Num(150), A::Num(160), A::Num(170), A::Num(180)}}},
         {"_SetReverbDry", {A::Num(0.7f)}}, {"_SetReverbDecay", {A::Num(0.5f)}}},
    };
    for (CASE& c : cases) {
        SCOPED_TRACE(c.first.row);
        std::vector<float> outputs[2];
        for (int order = 0; order < 2; ++order) {
            // Each order gets a new effect, since samples left inside a used one would make the
            // outputs differ for another reason.
            FIRST_REFERENCE_DATA keep;
            keep.value.SetObject(c.make());
            for (const STEP& step : c.common)
                ASSERT_TRUE(Call(c.descriptor, keep.value.GetObject(), step.row, step.args));
            const STEP& one = order == 0 ? c.first : c.second;
            const STEP& two = order == 0 ? c.second : c.first;
            ASSERT_TRUE(Call(c.descriptor, keep.value.GetObject(), one.row, one.args)) << order;
            ASSERT_TRUE(Call(c.descriptor, keep.value.GetObject(), two.row, two.args)) << order;
            auto* effect = static_cast<EFFECT*>(keep.value.GetObject());
            // Two blocks of sound are followed by six of silence, so the reverb's tail is compared
            // too. A block holds 4096 floats, 2048 stereo pairs, and the 4096 * b in the sine lets
            // the wave run on without a break.
            for (int b = 0; b < 8; ++b) {
                std::vector<float> block(2048 * 2);
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = b < 2 ? float(std::sin(double(i + 4096 * b) * 0.37)) * 0.8f : 0.0f;
                effect->Process(block.data(), 2048);
                outputs[order].insert(outputs[order].end(), block.begin(), block.end());
            }
        }
        // Exact equality is meant: the order of the settings must not change even the last bit of
        // a sample.
        ASSERT_EQ(outputs[0], outputs[1]);
    }
    // The filter's rule (high-pass, f = 2 sin(8000 pi / 44100), q = 1/4),
    // per channel, each value rounded to a float.
    const float f = float(2.0 * std::sin(8000.0 * 3.14159265358979 / 44100.0)), q = 1.0f / 4.0f;
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(TRI_PASS_FILTER::New());
    ASSERT_TRUE(Call(TRI_PASS_FILTER::Descriptor(), keep.value.GetObject(), "_SetCutFrequency", {A::Num(8000)}));
    ASSERT_TRUE(Call(TRI_PASS_FILTER::Descriptor(), keep.value.GetObject(), "_SetResonance", {A::Num(4)}));
    std::vector<float> block(2048 * 2);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::sin(double(i) * 0.37)) * 0.8f;
    // Process writes over the block, so the input is copied first for the check below.
    const std::vector<float> input = block;
    static_cast<EFFECT*>(keep.value.GetObject())->Process(block.data(), 2048);
    float low[2] = {}, band[2] = {};
    for (size_t i = 0; i < block.size(); ++i) {
        // Samples alternate left and right, so even indexes belong to channel 0 and odd ones to
        // channel 1, each with its own state.
        const size_t c = i % 2;
        // The order matters: low uses the band of the previous sample, high the new low, and band
        // the new high. For i = 1, the right channel's first sample, low is 0, high is the input,
        // about 0.289, and band becomes about 0.312.
        low[c] = low[c] + f * band[c];
        const float high = input[i] - low[c] - q * band[c];
        band[c] = band[c] + f * high;
        ASSERT_NEAR(block[i], high, 1e-4) << i;
    }
}

TEST_F(SoundNativesTest, SceneRowsSetGroupVolumesAndPauseEveryChannel)
{
    // The order is that of the indexes in MIX_GROUP_VOLUMES, from ambient at 0 to video at 4; the
    // loop uses g for both.
    const char* rows[5] = {"_SetAmbientVolume", "_SetMusicVolume", "_SetDialogVolume", "_SetSFXVolume",
                           "_SetVideoVolume"};
    NATIVE_FUNCTION scene(kSoundSceneRows, nullptr, "Scene", nullptr, 0);
    for (uint32_t g = 0; g < 5; ++g) {
        // Steps of 51 give 0, 0.2, 0.4, 0.6 and 0.8. All five differ, so a row that sets another
        // group's volume is noticed.
        ASSERT_TRUE(Call(scene, Holder(), rows[g], {A::Int(int32_t(51 * g))}));
        EXPECT_EQ(MIX_GROUP_VOLUMES[g].load(), float(51 * g) / 255.0f) << rows[g];
    }
    EXPECT_FALSE(Call(scene, Holder(), "_SetMusicVolume", {A::Num(NAN)}));
    ASSERT_TRUE(Play(3));
    // The sound must be playing already, as the check reads the pause from its channel.
    ASSERT_TRUE(Call(scene, Holder(), "_SetSoundPausedAll", {A::Bool(true)}));
    EXPECT_TRUE(Channel(3)->IsPaused());
    ASSERT_TRUE(Call(scene, Holder(), "_SetSoundPausedAll", {A::Bool(false)}));
    EXPECT_FALSE(Channel(3)->IsPaused());
    ASSERT_TRUE(Call(scene, Holder(), "_SetGlobalVolume", {A::Int(255)}));
    EXPECT_TRUE(scene.HasRowNamed("_GetGlobalVolume"));
}

TEST_F(SoundNativesTest, SfxRowsMostlyDoNothing)
{
    uint32_t rows = 0;
    // The table has no stored length; it ends at the first row without a name.
    while (SfxNativeTable()[rows].name)
        ++rows;
    EXPECT_EQ(rows, 37u);
    // No root holds this object, so the test owns it and deletes it at the end.
    auto* sfx = new SFX(&Engine());
    NATIVE_FUNCTION table(SfxNativeTable(), nullptr, "Sfx", nullptr, 0);
    ASSERT_TRUE(Call(table, sfx, "_GetGame", {}));
    EXPECT_EQ(Result().GetProcessID(), Engine().GetProcess());
    EXPECT_FALSE(Call(table, sfx, "_GetSoundName", {A::Int(1)}));
    EXPECT_FALSE(Call(table, sfx, "_SetOnSystem", {A::Int(1)}));
    EXPECT_TRUE(Call(table, sfx, "_SetColor", {A::Int(1), A::Int(2), A::Int(3), A::Int(4)}));
    // The rows that succeed load nothing: the object's own sound still has no buffer.
    EXPECT_EQ(sfx->GetSound().GetBuffer(), nullptr);
    delete sfx;
}

} // namespace
