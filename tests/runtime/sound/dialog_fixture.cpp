// The dialogue tests' fixture (see dialog_fixture.h).
#include "tests/runtime/sound/dialog_fixture.h"

#include <cmath>
#include <cstdlib>

#include "runtime/base/text/string16.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/script/sound.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/runtime/sound/vowel_oracle.h"

// Builds one dialogue without an owner on top of the sound script fixture and drives it through
// its native tables, as a script would. Play starts a line and waits for its decode, Phoneme reads
// the recogniser's answer, and FollowLine joins them: it mixes blocks by hand, advances the
// recogniser and checks window and answer against a separate decode of the file. The base fixture
// must be set up first, since the tables and the dialogue are made on top of it.
void DialogTest::SetUp()
{
    SoundScriptTest::SetUp();
    SoundTimeRatio.store(1.0f);
    m_table = std::make_unique<NATIVE_FUNCTION>(DIALOG::NativeTable(), nullptr, "Dialog", nullptr, 0);
    m_recognizerTable =
        std::make_unique<NATIVE_FUNCTION>(VOWEL_RECOGNIZER::NativeTable(), nullptr, "VowelRecognizer", nullptr, 0);
    m_dialog = new DIALOG(nullptr);
    ASSERT_NE(m_dialog->GetRecognizer(), nullptr);
    ASSERT_NE(m_dialog->GetMix(), nullptr);
}

void DialogTest::TearDown()
{
    // The fixture owns the dialogue through a plain pointer, so it is deleted by hand, before the
    // tables and the base fixture go.
    delete m_dialog;
    m_dialog = nullptr;
    m_table.reset();
    m_recognizerTable.reset();
    SoundScriptTest::TearDown();
}

std::string DialogTest::Phoneme()
{
    // A failed call or a result that is not text comes back as a marker that is no phoneme's name,
    // so the caller's comparison fails with a readable message.
    if (!Call(*m_recognizerTable, m_dialog->GetRecognizer(), "_GetPhoneme", {}))
        return "<failed>";
    const SCRIPT_VALUE& result = Result();
    return result.type == TYPE_STRING && result.GetString() ? result.GetString()->ToUtf8().get() : "<not a text>";
}

bool DialogTest::Play(const std::string& name)
{
    if (!Say("_PlaySound", {SOUND_ARG::Text(name)}))
        return false;
    // A call that leaves no buffer still counts as success, which is why FollowLine also checks
    // the handle.
    return !m_dialog->GetBuffer() || WaitDecoded(m_dialog->GetBuffer());
}

void DialogTest::StartScript()
{
    // The file is written first because Restart is given its name to load.
    WriteScript("talk.logo", "\n");
    SCRIPT* script = m_dialog->Restart(STRING("talk.logo"));
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->Run(MainVMThread));
}

std::vector<int16_t> DialogTest::Tone(double frequency, size_t count)
{
    std::vector<int16_t> samples(count);
    // At 441 Hz a period is 100 samples: n = 0 gives 0 and n = 25 the peak, 12000, well inside 16
    // bits.
    for (size_t n = 0; n < count; ++n)
        samples[n] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * double(n) / 44100.0)));
    return samples;
}

std::string DialogTest::SoundPath(const std::string& name) { return std::string(SoundDataRoot()) + kSoundFolder + name; }

bool DialogTest::Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

int DialogTest::FollowLine(const std::string& name, std::map<std::string, int>* answers)
{
    const std::string raw = SoundPath(name) + ".raw";
    EXPECT_TRUE(Shell("sox '" + SoundPath(name) + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"));
    const std::vector<int16_t> source = ReadRaw16(raw);
    EXPECT_FALSE(source.empty()) << name;
    if (!Play(name) || m_dialog->GetHandle() == kNoChannel) {
        ADD_FAILURE() << name << " does not play";
        return 0;
    }
    const uint32_t handle = m_dialog->GetHandle();
    constexpr uint32_t kFrame = 1470;  // 1/30 s
    // Both count frames at 44100 Hz. The first round mixes two blocks, to 4096; after one step
    // time is 1470, the goal 5566, and one more block is mixed.
    uint64_t time = 0, mixed = 0;
    int compared = 0;
    for (;;) {
        // The mixer runs a block ahead of the frame.
        while (mixed < time + 2 * 2048 && GetChannel(handle)->IsPlaying()) {
            MixBlock(handle);
            mixed += 2048;
        }
        const uint32_t before = m_dialog->GetRecognizer()->GetReadPosition();
        m_dialog->GetRecognizer()->Advance(1.0f / 30.0f);
        time += kFrame;
        const uint32_t position = m_dialog->GetRecognizer()->GetReadPosition();
        // Both conditions are needed: captured samples may remain after the channel stops, and the
        // window may stand still while the line plays.
        if (position == before && !GetChannel(handle)->IsPlaying())
            break;  // the line ended and the window reached the last samples
        // The expected samples go through the same float division before widening to double, so
        // they can be compared exactly; past the file's end they are zero.
        std::vector<double> expected(vowel_oracle::kWindow);
        std::vector<float> window(vowel_oracle::kWindow);
        for (size_t n = 0; n < expected.size(); ++n)
            expected[n] = position + n < source.size() ? double(float(source[position + n]) / 32127.0f) : 0.0;
        EXPECT_TRUE(m_dialog->GetRecognizer()->CopyWindow(window.data()));
        for (size_t n = 0; n < expected.size(); ++n)
            if (double(window[n]) != expected[n]) {
                ADD_FAILURE() << name << ": window sample " << n << " at " << position;
                // Leaves the sample loop alone, so a wrong window is reported once.
                break;
            }
        const std::string answer = Phoneme();
        if (answers)
            ++(*answers)[answer];
        if (vowel_oracle::Amplitude(expected) < 0.05) {
            EXPECT_EQ(answer, "SILENCE") << name << " at " << position;
            ++compared;
            continue;
        }
        const vowel_oracle::SCORES scores = vowel_oracle::Score(expected);
        // A tie is still counted in answers but not in the frames compared.
        if (!scores.clear)
            continue;  // a tie within rounding: either vowel is right
        EXPECT_EQ(answer, vowel_oracle::kNames[scores.best]) << name << " at " << position;
        ++compared;
    }
    return compared;
}
