// Dialogue lines on the null sink (the test mixes the blocks): the
// "Dialog" table against the list written here, lines started, replaced,
// stopped and refused, the volume and user effect slots, a line without a
// channel when all 16 are busy, the lip sync of tones and spoken vowels
// made by sox and espeak-ng against the test's own scoring, and the
// natives the dialogue's script reaches with and without an owner scene.
// The stress build collects and moves every object at every allocation.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/dialog.h"
#include "tests/runtime/sound/dialog_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/runtime/sound/vowel_oracle.h"

namespace {

using A = SOUND_ARG;

// One expected row of the dialogue's native table. The test compares it field by field with the
// row at the same index, so a change to a name, count, type or text in the real table has to be
// made here too.
struct ROW {
    const char* name;
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
    const char* help;
    const char* extra;
};

// NON fills the type columns a row does not use. All four columns are compared, so the padding is
// checked as well.
constexpr uint32_t NUM = TYPE_NUMERIC, BOO = TYPE_BOOLEAN, STR = TYPE_STRING, OBJ = TYPE_OBJECT, UNK = TYPE_UNKNOWN,
                   NON = TYPE_NONE;

// The order counts, since rows are matched by index and not by name. The result column is the
// declared type, which is separate from what a call leaves in Result(): `_GetSoundTime` declares
// none, yet the tests below read a number from it.
const ROW kRows[] = {
    {"_PlaySound", 1, {STR, NON, NON, NON}, NON, "Sound. param1:sound file.", ""},
    {"_SetSoundVolume", 1, {NUM, NON, NON, NON}, NON, "Sound. param1:sound volume.", ""},
    {"_IsSoundPlaying", 0, {NUM, NON, NON, NON}, BOO, "Sound. return true if sound is played, false else.", ""},
    {"_GetSoundTime", 0, {NUM, NON, NON, NON}, NON, "Sound. .", ""},
    {"_StopSound", 0, {NUM, NON, NON, NON}, NON, "Sound. .", ""},
    {"_SetUserData", 1, {UNK, NON, NON, NON}, UNK, "Dialog. param1: user data.", ""},
    {"_GetUserData", 0, {NUM, NON, NON, NON}, BOO, "Dialog. return user data.", ""},
    {"_SetSoundEffect", 1, {OBJ, NON, NON, NON}, NON, "Dialog. .", ""},
    {"_GetVowelReconizer", 0, {OBJ, NON, NON, NON}, OBJ, "Dialog. .", "VowelRecognizer"},
};

TEST_F(DialogTest, TheTableStandsWholeInItsOrder)
{
    const NATIVE_ROW* table = DIALOG::NativeTable();
    size_t i = 0;
    for (const ROW& row : kRows) {
        // An ASSERT, so that a table shorter than kRows stops here at its null name instead of
        // being read past its end.
        ASSERT_NE(table[i].name, nullptr) << row.name;
        EXPECT_STREQ(table[i].name, row.name);
        EXPECT_EQ(table[i].required, row.required) << row.name;
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(table[i].types[t], row.types[t]) << row.name << " " << t;
        EXPECT_EQ(table[i].result, row.result) << row.name;
        EXPECT_STREQ(table[i].help, row.help) << row.name;
        EXPECT_STREQ(table[i].extra, row.extra) << row.name;
        // Only the presence of a function is checked here; what each one does is tested through
        // Say in the tests below.
        EXPECT_NE(table[i].function, nullptr) << row.name;
        ++i;
    }
    // After the nine rows i is 9, which must be the closing null name. A tenth row added to the
    // table fails here until it is listed above.
    EXPECT_EQ(table[i].name, nullptr);
}

TEST_F(DialogTest, WithoutALineNothingPlays)
{
    ASSERT_TRUE(Say("_StopSound", {}));
    EXPECT_EQ(Result().type, uint32_t(TYPE_NUMERIC));
    EXPECT_EQ(Result().AsInteger(), -1);
    // TYPE_NUMERIC covers integers and floats alike, so the type check alone would also let -1.0
    // through.
    EXPECT_TRUE(Result().IsInteger());
    ASSERT_TRUE(Say("_GetSoundTime", {}));
    EXPECT_TRUE(Result().IsInteger());
    EXPECT_EQ(Result().AsInteger(), -1);
    ASSERT_TRUE(Say("_IsSoundPlaying", {}));
    EXPECT_FALSE(Result().GetBoolean());
    ASSERT_TRUE(Say("_GetVowelReconizer", {}));
    // The recogniser belongs to the dialogue and not to a line, so it is there before anything has
    // played.
    EXPECT_EQ(Result().GetObject(), Dialog()->GetRecognizer());
    EXPECT_EQ(Phoneme(), "UNKNOWN");
}

TEST_F(DialogTest, ALinePlaysWithItsThreeEffectsAndReplacingItStopsTheFirst)
{
    WriteSound("one.wav", Tone(440.0, 44100));
    WriteSound("two.wav", Tone(880.0, 44100));
    // Clears what earlier calls left, so that the 0 checked below can only come from starting this
    // line.
    Result().Clear();
    ASSERT_TRUE(Play("one.wav"));
    EXPECT_EQ(Result().type, uint32_t(TYPE_NUMERIC));
    EXPECT_EQ(Result().GetFloat(), 0.0f);
    const uint32_t first = Dialog()->GetHandle();
    ASSERT_NE(first, kNoChannel);
    SOUND_CHANNEL* channel = GetChannel(first);
    // Slot 0 holds the recogniser, slot 1 the script's own effect (empty until one is set) and
    // slot 6 the mix. Slots run in rising order, so the recogniser hears the samples before the
    // user effect and the volume change them.
    EXPECT_EQ(channel->GetEffect(0), Dialog()->GetRecognizer());
    EXPECT_EQ(channel->GetEffect(1), nullptr);
    EXPECT_EQ(channel->GetEffect(6), Dialog()->GetMix());
    EXPECT_EQ(Dialog()->GetMix()->group, 2);
    EXPECT_FALSE(channel->IsLooping());
    const std::string onePath = SoundPath("one.wav");
    // Looked up with FindSoundBuffer, not GetSoundBuffer, whose reference has to be released. An
    // extra reference here would keep the buffer alive and break the check after the replacement.
    SOUND_BUFFER* oneBuffer = FindSoundBuffer(onePath.c_str());
    ASSERT_EQ(Dialog()->GetBuffer(), oneBuffer);
    MixBlock(first);
    MixBlock(first);
    // Each block is 2048 frames, so two blocks give the recogniser 4096 samples. The sound time
    // below comes from the same count: 4096 / 44100 is about 0.093 seconds.
    EXPECT_EQ(Dialog()->GetRecognizer()->GetWriteCount(), 4096u);
    ASSERT_TRUE(Say("_IsSoundPlaying", {}));
    EXPECT_TRUE(Result().GetBoolean());
    ASSERT_TRUE(Say("_GetSoundTime", {}));
    EXPECT_FLOAT_EQ(Result().GetFloat(), 4096.0f / 44100.0f);

    ASSERT_TRUE(Say("_PlaySound", {A::Text("two.wav")}));
    EXPECT_FALSE(GetChannel(first)->IsPlaying());
    EXPECT_EQ(FindSoundBuffer(onePath.c_str()), nullptr);  // released: nobody else held it
    EXPECT_NE(Dialog()->GetHandle(), first);
    // Starting a line sets the recogniser back to zero, so the new line is not judged on samples
    // of the old one. Nothing of the second line has been mixed yet.
    EXPECT_EQ(Dialog()->GetRecognizer()->GetWriteCount(), 0u);
    EXPECT_EQ(Dialog()->GetRecognizer()->GetReadPosition(), 0u);
    EXPECT_STREQ(Dialog()->GetBuffer()->GetName(), SoundPath("two.wav").c_str());
}

TEST_F(DialogTest, TheVolumeIsTheMixsForEveryLine)
{
    WriteSound("one.wav", Tone(440.0, 4410));
    // Script volumes run from 0 to 255: 128 / 255 is 0.50196.
    ASSERT_TRUE(Say("_SetSoundVolume", {A::Int(128)}));
    EXPECT_NEAR(Dialog()->GetMix()->volume, 0.50196f, 1e-5f);
    // Plain division would give 255.9 / 255 = 1.0035; the stored volume must be exactly 1.
    ASSERT_TRUE(Say("_SetSoundVolume", {A::Num(255.9f)}));
    EXPECT_EQ(Dialog()->GetMix()->volume, 1.0f);
    // Moves the volume away from 1 again, so that the refused text below can be seen to leave it
    // alone. Text is not converted, even when it spells a number.
    ASSERT_TRUE(Say("_SetSoundVolume", {A::Int(128)}));
    EXPECT_FALSE(Say("_SetSoundVolume", {A::Text("128")}));
    EXPECT_NEAR(Dialog()->GetMix()->volume, 0.50196f, 1e-5f);
    ASSERT_TRUE(Play("one.wav"));
    ASSERT_TRUE(Play("one.wav"));
    EXPECT_EQ(GetChannel(Dialog()->GetHandle())->GetEffect(6), Dialog()->GetMix());
    // The block through the line's channel: the samples x the dialogue
    // group's volume x the mix's.
    MIX_GROUP_VOLUMES[2].store(0.5f);
    const std::vector<float> block = MixBlock(Dialog()->GetHandle());
    const std::vector<int16_t> tone = Tone(440.0, 4410);
    // The block interleaves left and right, so 2 * k is the left sample of frame k. The gain
    // expected is 0.5 * 0.50196, about 0.251.
    for (size_t k = 0; k < 100; ++k)
        EXPECT_FLOAT_EQ(block[2 * k], float(tone[k]) / 32127.0f * (0.5f * (128.0f / 255.0f))) << k;
}

TEST_F(DialogTest, TheUserEffectGoesInSlotOne)
{
    WriteSound("one.wav", Tone(440.0, 44100));
    // The holder keeps the filter alive and follows it when the collector moves it. That is why
    // the test asks the holder for the object each time instead of keeping a plain pointer.
    FIRST_REFERENCE_DATA filter;
    filter.value.SetObject(TRI_PASS_FILTER::New());
    // Set while no line plays: the dialogue remembers the effect and puts it in slot 1 when the
    // next line starts. The later calls change the slot of a line already playing.
    ASSERT_TRUE(Say("_SetSoundEffect", {A::Object(filter.value.GetObject())}));
    ASSERT_TRUE(Say("_PlaySound", {A::Text("one.wav")}));
    EXPECT_EQ(GetChannel(Dialog()->GetHandle())->GetEffect(1), filter.value.GetObject());
    ASSERT_TRUE(Say("_SetSoundEffect", {A::Nil()}));
    EXPECT_EQ(GetChannel(Dialog()->GetHandle())->GetEffect(1), nullptr);
    EXPECT_EQ(Dialog()->GetUserEffect(), nullptr);
    ASSERT_TRUE(Say("_SetSoundEffect", {A::Object(filter.value.GetObject())}));
    EXPECT_EQ(GetChannel(Dialog()->GetHandle())->GetEffect(1), filter.value.GetObject());
    // Empties the message list, so that the comparison below sees only what the refusal writes.
    TakeMessages();
    // Not an effect: refused as the sound holder refuses it.
    EXPECT_FALSE(Say("_SetSoundEffect", {A::Object(Holder())}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Object doesn't an effect"});
    EXPECT_FALSE(Say("_SetSoundEffect", {A::Int(3)}));
    EXPECT_EQ(GetChannel(Dialog()->GetHandle())->GetEffect(1), filter.value.GetObject());
}

TEST_F(DialogTest, MissingAndRefusedFilesSucceedSilently)
{
    struct CASE {
        const char* name;
        std::string message;
    } cases[] = {
        {"none.wav", "Sound file refused: " + SoundPath("none.wav") + " (the file is missing or cannot be read)\n"},
        {"../outside.wav", "Sound name refused: ../outside.wav (not a name inside the sound folder)\n"},
        {"/etc/passwd", "Sound name refused: /etc/passwd (not a name inside the sound folder)\n"},
    };
    // The expected message refuses the name itself, unlike the one for a missing file.
    WriteFile("outside.wav", std::string("not read"));
    for (const CASE& c : cases) {
        // A refused file leaves the result untouched, which shows only if it was cleared first.
        Result().Clear();
        ASSERT_TRUE(Say("_PlaySound", {A::Text(c.name)})) << c.name;
        EXPECT_EQ(Result().type, uint32_t(TYPE_NONE)) << c.name;
        EXPECT_EQ(Dialog()->GetBuffer(), nullptr);
        ASSERT_TRUE(Say("_IsSoundPlaying", {}));
        EXPECT_FALSE(Result().GetBoolean());
        ASSERT_TRUE(Say("_GetSoundTime", {}));
        EXPECT_EQ(Result().AsInteger(), -1);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
    }
    // An argument of the wrong type fails the call, whereas a bad file name lets the script go on.
    EXPECT_FALSE(Say("_PlaySound", {A::Int(1)}));
}

TEST_F(DialogTest, WithEveryChannelBusyTheLineKeepsItsBufferWithoutAChannel)
{
    WriteSound("one.wav", Tone(440.0, 44100));
    ASSERT_TRUE(Play("one.wav"));
    MixBlock(Dialog()->GetHandle());
    const uint32_t first = Dialog()->GetHandle();
    HAND_FED_BUFFER other(Tone(300.0, 44100), 1, 44100);
    other.EndDecode();
    // The low byte of a handle is the channel's index. The first line already occupies that one,
    // so filling the other 15 makes all 16 busy.
    for (uint32_t i = 0; i < SOUND_CHANNEL::kChannelCount; ++i)
        if (i != (first & 0xFF)) {
            ASSERT_NE(StartChannel(other.get(), true), kNoChannel);
        }
    // The first line's channel is freed only by the mixer (or when its
    // buffer dies, which a second holder prevents): still busy.
    SOUND_BUFFER* held = GetSoundBuffer(SoundPath("one.wav").c_str());
    ASSERT_EQ(held, Dialog()->GetBuffer());
    // The call fails, but only after the new line's buffer was taken: the dialogue is left with a
    // buffer and no channel.
    EXPECT_FALSE(Say("_PlaySound", {A::Text("one.wav")}));
    ASSERT_NE(Dialog()->GetBuffer(), nullptr);
    EXPECT_EQ(Dialog()->GetHandle(), kNoChannel);
    // Still the one block mixed for the first line, so the recogniser is reset only when a line
    // gets its channel.
    EXPECT_EQ(Dialog()->GetRecognizer()->GetWriteCount(), 2048u);  // not reset
    ASSERT_TRUE(Say("_IsSoundPlaying", {}));
    EXPECT_FALSE(Result().GetBoolean());
    ASSERT_TRUE(Say("_GetSoundTime", {}));
    EXPECT_EQ(Result().AsInteger(), -1);
    // Stopping without a channel must not reach anybody else's, which the loop below checks.
    ASSERT_TRUE(Say("_StopSound", {}));
    for (uint32_t i = 0; i < SOUND_CHANNEL::kChannelCount; ++i)
        if (i != (first & 0xFF)) {
            EXPECT_TRUE(GetChannelAt(i).IsPlaying()) << i;
        }
    // The channels are emptied while `other`, a local of this test, is still alive. The release
    // then gives back the reference taken by GetSoundBuffer.
    ResetChannels();
    held->Release();
}

// Each frame of a live process moves the window by the global frame time
// (the dialogue's own time ratio does not scale it); an ended process
// moves nothing.
TEST_F(DialogTest, TheFrameMovesTheWindowByTheGlobalFrameTime)
{
    StartScript();
    WriteSound("long.wav", Tone(300.0, 88200));
    ASSERT_TRUE(Play("long.wav"));
    for (int block = 0; block < 3; ++block)
        MixBlock(Dialog()->GetHandle());
    // If this ratio were applied, a frame would move the window by 735 samples and not 1470.
    Dialog()->SetTimeRatio(0.5f);
    // A thirtieth of a second at 44100 samples a second is 1470 samples.
    SetGlobalFrameTime(1.0f / 30.0f);
    Dialog()->UpdateFrame();
    // Three blocks wrote 6144 samples. A step to 1470 would trail them by 4674, so the position is
    // pulled up to 4096 behind the writer, which is 2048.
    EXPECT_EQ(Dialog()->GetRecognizer()->GetReadPosition(), 6144u - 4096u);  // 1470 would trail by more
    Dialog()->UpdateFrame();
    // Now 3518 trails by 2626, inside the limit, so the plain step stands.
    EXPECT_EQ(Dialog()->GetRecognizer()->GetReadPosition(), 2048u + 1470u);
    Dialog()->GetProcess()->flags &= ~PROCESS_ID::kAlive;
    Dialog()->UpdateFrame();
    EXPECT_EQ(Dialog()->GetRecognizer()->GetReadPosition(), 3518u);
    // Made alive again so that the next check rests on the ended state alone. Had either frame
    // moved the window, it would stand at 4988.
    Dialog()->GetProcess()->flags |= PROCESS_ID::kAlive;
    Dialog()->End();
    Dialog()->GetProcess()->flags |= PROCESS_ID::kEnded;
    Dialog()->UpdateFrame();
    EXPECT_EQ(Dialog()->GetRecognizer()->GetReadPosition(), 3518u);
    // The frame time is global and would otherwise carry over into later tests.
    SetGlobalFrameTime(0.0f);
}

TEST_F(DialogTest, UserDataIsACopyOfAnyValue)
{
    ASSERT_TRUE(Say("_SetUserData", {A::Text("hello")}));
    ASSERT_TRUE(Say("_GetUserData", {}));
    ASSERT_EQ(Result().type, uint32_t(TYPE_STRING));
    EXPECT_STREQ(Result().GetString()->ToUtf8().get(), "hello");
    ASSERT_TRUE(Say("_SetUserData", {A::Num(2.5f)}));
    ASSERT_TRUE(Say("_GetUserData", {}));
    EXPECT_EQ(Result().GetFloat(), 2.5f);

    // A list: the script's list changed afterwards leaves the user data as
    // it was set, and so does the answer of `_GetUserData` changed.
    FIRST_REFERENCE_DATA given;
    {
        LIST list;
        for (float f : {1.0f, 2.0f}) {
            SCRIPT_VALUE item;
            item.SetFloat(f);
            list.AddLast(item);
        }
        given.value.SetListCopy(&list);
    }
    uint32_t row;
    // The row is called directly here, because the argument has to be a reference to the list in
    // `given`.
    ASSERT_TRUE(m_table->FindRowNamed("_SetUserData", row));
    {
        // Handed as a script hands a variable's list: by reference.
        SCRIPT_LOCKED locked;
        SCRIPT_VALUE argument;
        argument.AssignReference(given.value);
        Dialog()->BeginNativeCall();
        EXPECT_TRUE(m_table->table[row].function(&argument, MainVMThread, Dialog()));
        Dialog()->EndNativeCall();
        argument.Clear();
    }
    // Had the dialogue kept the reference, its first item would now read 9.
    given.value.GetList()->At(0).SetFloat(9.0f);
    ASSERT_TRUE(Say("_GetUserData", {}));
    ASSERT_EQ(Result().type, uint32_t(TYPE_LIST));
    EXPECT_EQ(Result().GetList()->At(0).GetFloat(), 1.0f);
    // Changes the answer itself; the next `_GetUserData` must still give 2, so each answer is a
    // copy too.
    Result().GetList()->At(1).SetFloat(7.0f);
    ASSERT_TRUE(Say("_GetUserData", {}));
    EXPECT_EQ(Result().GetList()->At(0).GetFloat(), 1.0f);
    EXPECT_EQ(Result().GetList()->At(1).GetFloat(), 2.0f);
}

// The window of each frame is the line's own samples at the read position
// (mono, / 32127): the answer is the test's scoring of it.
TEST_F(DialogTest, TonesMadeBySoxAnswerWhatTheOracleSays)
{
    int compared = 0;
    for (const vowel_oracle::BAND& band : vowel_oracle::kBands) {
        // The middle of the band, cut to a whole number. The same value names the file and sets
        // the tone.
        const int frequency = int((band.low + band.high) / 2.0);
        const std::string name = "t" + std::to_string(frequency) + ".wav";
        ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 1 '" + SoundPath(name) + "' synth 1 sine " +
                          std::to_string(frequency)));
        compared += FollowLine(name, nullptr);
    }
    // Guards against a pass in which few or no frames were compared: at least 220 in all.
    EXPECT_GE(compared, 11 * 20);
}

TEST_F(DialogTest, SpokenVowelsAnswerWhatTheOracleSays)
{
    std::map<std::string, int> shares;
    for (const char* vowel : {"aaaa", "eeee", "iiii", "oooo", "uuuu"}) {
        const std::string spoken = Root().File(std::string(vowel) + "22k.wav");
        const std::string name = std::string(vowel) + ".wav";
        ASSERT_TRUE(Shell(std::string("espeak-ng -w '") + spoken + "' '" + vowel + "'"));
        // Brings the speech to 44100 Hz, 16 bit, mono, the format of the tones above, and writes
        // it into the sound folder, where a line can be played from.
        ASSERT_TRUE(Shell("sox '" + spoken + "' -r 44100 -b 16 -c 1 '" + SoundPath(name) + "'"));
        std::map<std::string, int> answers;
        EXPECT_GT(FollowLine(name, &answers), 10) << vowel;
        std::string line = std::string(vowel) + ":";
        for (const auto& [answer, count] : answers)
            line += " " + answer + "=" + std::to_string(count);
        // The tallies go to the test report and the console only. No vowel is required to win,
        // since the pass rests on the comparisons FollowLine makes.
        RecordProperty(vowel, line);
        std::printf("vowel shares %s\n", line.c_str());
    }
}

} // namespace
