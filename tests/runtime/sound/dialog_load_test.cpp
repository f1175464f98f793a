// A dialogue line while the mixing thread runs: for a second (and at least
// twenty analysed windows) the mixer captures the line into the recogniser
// while the main thread moves the window every frame, asks `_GetPhoneme`
// and `_GetAmplitude`, changes the user effect and the volume, starts the
// line again and collects. Nothing
// may deadlock, crash or race (this test also runs under
// ThreadSanitizer), every answer is a phoneme's name, and the window never
// trails the capture by more than the ring holds.
#include <chrono>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/dialog_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

using A = SOUND_ARG;

class DialogLoadTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        SoundRelease();
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.autoAdvance = 1500;
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        ASSERT_NE(SoundInit(nullptr, false), nullptr);
    }
};

TEST_F(DialogLoadTest, TheMainThreadAsksForPhonemesWhileTheMixerCaptures)
{
    WriteSound("speech.wav", Tone(550.0, 44100 * 3));
    ASSERT_TRUE(Play("speech.wav"));
    FIRST_REFERENCE_DATA filter;
    filter.value.SetObject(TRI_PASS_FILTER::New());
    // A second at least, and until a few windows were analysed (the stress
    // build's collections on every allocation slow both threads down).
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(1000), limit = start + std::chrono::seconds(30);
    int frame = 0, analysed = 0;
    for (auto now = start; now < limit && (now < end || analysed < 20); now = std::chrono::steady_clock::now()) {
        Dialog()->GetRecognizer()->Advance(1.0f / 60.0f);
        const uint32_t written = Dialog()->GetRecognizer()->GetWriteCount();
        const uint32_t position = Dialog()->GetRecognizer()->GetReadPosition();
        EXPECT_LE(position, written);
        const std::string phoneme = Phoneme();
        EXPECT_TRUE(phoneme == "U" || phoneme == "I" || phoneme == "O" || phoneme == "E" || phoneme == "A" ||
                    phoneme == "Y" || phoneme == "UNKNOWN" || phoneme == "SILENCE")
            << phoneme;
        analysed += phoneme != "UNKNOWN";
        EXPECT_TRUE(Call(*m_recognizerTable, Dialog()->GetRecognizer(), "_GetAmplitude", {}));
        EXPECT_GE(Result().GetFloat(), 0.0f);
        switch (frame % 7) {
        case 1: Say("_SetSoundEffect", {frame % 2 ? A::Object(filter.value.GetObject()) : A::Nil()}); break;
        case 2: Say("_SetSoundVolume", {A::Int(frame % 256)}); break;
        case 3: {
            SCRIPT_LOCKED locked;
            GetMemoryManager()->Collect();
            break;
        }
        default: break;
        }
        if (frame % 200 == 199)
            Say("_PlaySound", {A::Text("speech.wav")});
        ++frame;
    }
    SoundRelease();  // joins the mixing thread
    EXPECT_GT(frame, 100);
    EXPECT_GE(analysed, 20);
    const uint32_t written = Dialog()->GetRecognizer()->GetWriteCount();
    Dialog()->GetRecognizer()->Advance(1.0f / 60.0f);
    if (written >= 4096 + 512) {
        EXPECT_LE(written - Dialog()->GetRecognizer()->GetReadPosition(), 4096u);
    }
}

} // namespace
