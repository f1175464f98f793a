// The vowel recogniser: its scoring of windows made in the test against
// the test's own scoring (a double-precision DFT and the template table
// written here), its silence threshold, its window's movement with game
// time, its capture of a playing channel's mono mix, its natives and its
// save record.
#include "tests/runtime/sound/vowel_oracle.h"

#include <cmath>
#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/text/string16.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/vowel_recognizer.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

class VowelRecognizerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(StartScriptSystem(4 * 1024 * 1024));
        SoundTimeRatio.store(1.0f);
        m_keep.value.SetObject(VOWEL_RECOGNIZER::New());
        ASSERT_NE(Recognizer(), nullptr);
    }
    void TearDown() override
    {
        ResetChannels();
        m_keep.value.Clear();
        StopScriptSystem();
        SoundTest::TearDown();
    }
    VOWEL_RECOGNIZER* Recognizer() { return static_cast<VOWEL_RECOGNIZER*>(m_keep.value.GetObject()); }
    // Hands the samples to the recogniser as the mixing thread does: in
    // the mono block, then a capture.
    void Feed(const std::vector<float>& samples)
    {
        for (size_t from = 0; from < samples.size(); from += 2048) {
            const size_t count = std::min<size_t>(2048, samples.size() - from);
            std::copy(samples.begin() + long(from), samples.begin() + long(from + count), GetMonoBlock());
            Recognizer()->Capture(uint32_t(count));
        }
    }
    // A native of the "VowelRecognizer" table, called as the machine calls it.
    SCRIPT_VALUE& CallNative(const char* row)
    {
        const NATIVE_ROW* table = VOWEL_RECOGNIZER::NativeTable();
        while (table->name && std::strcmp(table->name, row) != 0)
            ++table;
        EXPECT_NE(table->name, nullptr) << row;
        VM_THREAD& thread = *MainVMThread;
        SCRIPT_LOCKED locked;
        Recognizer()->BeginNativeCall();
        EXPECT_TRUE(table->function(nullptr, &thread, Recognizer())) << row;
        Recognizer()->EndNativeCall();
        return thread.result;
    }
    std::string Phoneme()
    {
        SCRIPT_VALUE& result = CallNative("_GetPhoneme");
        return result.type == TYPE_STRING && result.GetString() ? result.GetString()->ToUtf8().get() : "<not a text>";
    }

    FIRST_REFERENCE_DATA m_keep;
};

TEST_F(VowelRecognizerTest, TheTableHasItsTwoRows)
{
    const NATIVE_ROW* table = VOWEL_RECOGNIZER::NativeTable();
    EXPECT_STREQ(table[0].name, "_GetPhoneme");
    EXPECT_EQ(table[0].required, 0u);
    EXPECT_EQ(table[0].result, uint32_t(TYPE_STRING));
    EXPECT_STREQ(table[0].help, "VowelRecognizer.");
    EXPECT_STREQ(table[0].extra, "");
    EXPECT_STREQ(table[1].name, "_GetAmplitude");
    EXPECT_EQ(table[1].required, 0u);
    EXPECT_EQ(table[1].result, uint32_t(TYPE_NUMERIC));
    EXPECT_STREQ(table[1].help, "VowelRecognizer.");
    EXPECT_STREQ(table[1].extra, "");
    EXPECT_EQ(table[2].name, nullptr);
    EXPECT_STREQ(VOWEL_RECOGNIZER::Descriptor().name, "VowelRecognizer");
    EXPECT_NE(VOWEL_RECOGNIZER::Descriptor().create, nullptr);
    EXPECT_TRUE(IsEffect(Recognizer()));
}

TEST_F(VowelRecognizerTest, UnknownBeforeAnyWindowAndTheLastAnswerWhileNoneIsComplete)
{
    EXPECT_EQ(Phoneme(), "UNKNOWN");
    EXPECT_EQ(CallNative("_GetAmplitude").GetFloat(), 0.0f);
    Feed(std::vector<float>(511, 0.4f));  // one sample short of a window
    EXPECT_EQ(Phoneme(), "UNKNOWN");
    EXPECT_EQ(CallNative("_GetAmplitude").GetFloat(), 0.0f);
}

// The cosine of bin 4: Re X[4] = 128, every other bin read is 0, so "O"
// scores 128, "E" 153.6 and the answer is "E".
TEST_F(VowelRecognizerTest, TheCosineOfBinFourIsAnE)
{
    std::vector<float> window(512);
    std::vector<double> exact(512);
    for (int n = 0; n < 512; ++n) {
        exact[size_t(n)] = 0.5 * std::cos(2.0 * M_PI * 4.0 * n / 512.0);
        window[size_t(n)] = float(exact[size_t(n)]);
    }
    EXPECT_NEAR(vowel_oracle::RealPart(exact, 4), 128.0, 1e-9);
    const vowel_oracle::SCORES scores = vowel_oracle::Score(exact);
    EXPECT_NEAR(scores.score[2], 128.0, 1e-6);   // "O"
    EXPECT_NEAR(scores.score[3], 153.6, 1e-6);   // "E"
    EXPECT_EQ(scores.best, 3);
    Feed(window);
    EXPECT_EQ(Phoneme(), "E");
    EXPECT_FLOAT_EQ(CallNative("_GetAmplitude").GetFloat(), 1.0f);
}

TEST_F(VowelRecognizerTest, QuietWindowsAreSilence)
{
    struct CASE {
        float level;
        float amplitude;
        bool silent;
    } cases[] = {{0.0f, 0.0f, true}, {0.02f, 0.04f, true}, {0.03f, 0.06f, false}, {0.2f, 0.4f, false}};
    for (const CASE& c : cases) {
        std::vector<float> window(512);
        for (size_t n = 0; n < 512; ++n)
            window[n] = (n * 7) % 3 == 0 ? c.level : -c.level;
        Recognizer()->ResetCounters();
        Feed(window);
        const std::string phoneme = Phoneme();
        EXPECT_FLOAT_EQ(CallNative("_GetAmplitude").GetFloat(), c.amplitude) << c.level;
        if (c.silent) {
            EXPECT_EQ(phoneme, "SILENCE") << c.level;
        } else {
            std::vector<double> exact(window.begin(), window.end());
            EXPECT_EQ(phoneme, vowel_oracle::kNames[vowel_oracle::Score(exact).best]) << c.level;
        }
    }
}

TEST_F(VowelRecognizerTest, TwoCallsWithoutAFrameReadTheSameWindow)
{
    std::vector<float> samples(3000);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = float(0.3 * std::sin(2.0 * M_PI * 1000.0 * double(n) / 44100.0));
    Feed(samples);
    const std::string first = Phoneme();
    EXPECT_EQ(Phoneme(), first);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 0u);
}

TEST_F(VowelRecognizerTest, AdvanceMovesByTheFrameTimeInRealSamples)
{
    Feed(std::vector<float>(8192, 0.1f));
    ASSERT_EQ(Recognizer()->GetWriteCount(), 8192u);
    // From position 0: 1/30 s at ratio 1.0 is 1470 samples; but the window
    // may trail the write count by 4096 at most, so it lands at 4096.
    Recognizer()->Advance(1.0f / 30.0f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 8192u - 4096u);
    Recognizer()->Advance(1.0f / 30.0f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 4096u + 1470u);
    // Half the speed: the channel consumed twice the samples.
    SoundTimeRatio.store(2.0f);
    Recognizer()->Advance(0.01f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 5566u + 220u);
    // A paused game moves nothing; neither does a time that is no number.
    SoundTimeRatio.store(0.0f);
    Recognizer()->Advance(1.0f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 5786u);
    SoundTimeRatio.store(1.0f);
    Recognizer()->Advance(std::nanf(""));
    Recognizer()->Advance(-1.0f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 5786u);
    // Not enough captured for a window past the candidate: it stays.
    Recognizer()->Advance(0.06f);  // 2646 samples: 8432 + 512 > 8192
    EXPECT_EQ(Recognizer()->GetReadPosition(), 5786u);
    Recognizer()->Advance(1.0f / 30.0f);
    EXPECT_EQ(Recognizer()->GetReadPosition(), 5786u + 1470u);
    // The window never trails by more than the ring holds.
    Feed(std::vector<float>(20000, 0.1f));
    Recognizer()->Advance(1.0f / 30.0f);
    EXPECT_EQ(Recognizer()->GetWriteCount() - Recognizer()->GetReadPosition(), 4096u);
}

// Tones at the centre of each template band, played on a channel with the
// recogniser in slot 0: the window it reads is the channel's mono mix at
// the read position, and its answer is the test's scoring of that window.
TEST_F(VowelRecognizerTest, TonesOnAChannelAnswerWhatTheOracleSays)
{
    int compared = 0;
    for (const vowel_oracle::BAND& band : vowel_oracle::kBands) {
        const double frequency = (band.low + band.high) / 2.0;
        std::vector<int16_t> tone(44100 / 4);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * double(n) / 44100.0)));
        HAND_FED_BUFFER buffer(tone, 1, 44100);
        buffer.EndDecode();
        Recognizer()->ResetCounters();
        CHANNEL_SETUP setup;
        setup.effects[0] = Recognizer();
        const uint32_t handle = StartChannel(buffer.get(), false, &setup);
        ASSERT_NE(handle, kNoChannel);
        for (int block = 0; block < 3; ++block)
            MixBlock(handle);
        for (int frame = 0; frame < 4; ++frame) {
            Recognizer()->Advance(1.0f / 30.0f);
            const uint32_t position = Recognizer()->GetReadPosition();
            std::vector<double> window(512);
            for (size_t n = 0; n < 512; ++n)
                window[n] = double(float(tone[position + n]) / 32127.0f);
            const vowel_oracle::SCORES scores = vowel_oracle::Score(window);
            ASSERT_TRUE(scores.clear) << frequency;
            EXPECT_EQ(Phoneme(), vowel_oracle::kNames[scores.best]) << frequency << " Hz at " << position;
            ++compared;
        }
        StopChannel(handle);
        MixBlock(handle);
        ResetChannels();
    }
    EXPECT_EQ(compared, 44);
}

TEST_F(VowelRecognizerTest, TheBlockPassesUnchanged)
{
    std::vector<float> block(2048 * 6), copy;
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::sin(double(i)));
    copy = block;
    Recognizer()->Process(block.data(), 2048);
    Recognizer()->ProcessMultichannel(block.data(), 2048);
    EXPECT_EQ(block, copy);
    EXPECT_EQ(Recognizer()->GetWriteCount(), 4096u);
}

TEST_F(VowelRecognizerTest, TheSaveRecordIsItsEndTagAlone)
{
    IO_MEM io;
    ASSERT_TRUE(Recognizer()->Save(io, nullptr));
    const uint8_t expected[] = {'_', 'D', 'N', 'E'};
    ASSERT_EQ(io.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(io.GetData(), expected, 4), 0);
    EXPECT_EQ(Recognizer()->Load(io, MainVMThread), Recognizer());
    IO_MEM other;
    const uint8_t tags[] = {'_', 'T', 'A', 'D', '_', 'D', 'N', 'E'};
    other.Append(tags, sizeof tags);
    EXPECT_EQ(Recognizer()->Load(other, MainVMThread), Recognizer());
    IO_MEM cut;
    cut.Append(tags, 6);
    EXPECT_EQ(Recognizer()->Load(cut, MainVMThread), nullptr);
}

} // namespace
