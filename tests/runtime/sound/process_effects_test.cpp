// Delay, three-band filter, bit reducer and reverb on blocks in both
// layouts: delay taps and echoes, the filter against a double-precision
// state-variable filter written here, masks, the reverb's taps against a
// reference of its ring, and the guard that resets a filter or a reverb
// whose settings make it diverge.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/game/engine/script_system.h"
#include "runtime/sound/effects/delay.h"
#include "runtime/sound/effects/qreducer.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

class ProcessEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartScriptSystem(1024 * 1024)); }
    void TearDown() override { StopScriptSystem(); }
};

std::vector<float> Impulse(uint32_t frames, uint32_t layout, uint32_t channel, uint32_t at)
{
    std::vector<float> block(size_t(frames) * layout, 0.0f);
    block[size_t(at) * layout + channel] = 1.0f;
    return block;
}

std::vector<float> Noise(uint32_t count, uint32_t seed)
{
    std::vector<float> out(count);
    uint32_t x = seed;
    for (float& s : out) {
        x = x * 1664525u + 1013904223u;
        s = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23) * 0.9f;
    }
    return out;
}

TEST_F(ProcessEffectsTest, DelayLinesDelayEchoAndPassThrough)
{
    DELAY* delay = DELAY::New();
    // Defaults: the front lines pass the signal through.
    std::vector<float> block = Noise(2048 * 2, 1);
    const std::vector<float> dry = block;
    delay->Process(block.data(), 2048);
    EXPECT_EQ(block, dry);
    // Front left 100 samples, no feedback, dry 1: the input 100 samples later.
    delay = DELAY::New();
    ASSERT_TRUE(delay->SetDelay(0, 100));
    std::vector<float> input = Noise(2048 * 2, 2);
    block = input;
    delay->Process(block.data(), 2048);
    for (uint32_t k = 0; k < 2048; ++k) {
        ASSERT_EQ(block[2 * k], k >= 100 ? input[2 * (k - 100)] : 0.0f) << k;
        ASSERT_EQ(block[2 * k + 1], input[2 * k + 1]) << k;
    }
    // Dry 0.5: half input, half delayed input (the line carries on).
    delay->dry = 0.5f;
    std::vector<float> next = Noise(2048 * 2, 3);
    block = next;
    delay->Process(block.data(), 2048);
    for (uint32_t k = 0; k < 2048; ++k) {
        const float delayed = k >= 100 ? next[2 * (k - 100)] : input[2 * (2048 + k - 100)];
        ASSERT_FLOAT_EQ(block[2 * k], next[2 * k] * 0.5f + delayed * 0.5f) << k;
    }
    // Feedback 0.5: an impulse comes back every 100 samples at half the
    // amplitude before.
    DELAY* echo = DELAY::New();
    ASSERT_TRUE(echo->SetDelay(1, 100));
    echo->SetFeedback(1, 0.5f);
    block = Impulse(2048, 2, 1, 0);
    echo->Process(block.data(), 2048);
    for (uint32_t k = 0; k < 2048; ++k) {
        const float expected = k % 100 == 0 && k > 0 ? std::ldexp(1.0f, -int(k / 100 - 1)) : 0.0f;
        ASSERT_EQ(block[2 * k + 1], expected) << k;
    }
    // 5.1: the back-left line (script line 3) serves channel 4, with its
    // default 22050-sample delay: the impulse comes back 22050 frames on.
    DELAY* five = DELAY::New();
    uint32_t frame = 0, heard = 0;
    for (int b = 0; b < 12; ++b) {
        std::vector<float> multi = b == 0 ? Impulse(2048, 6, 4, 0) : std::vector<float>(2048 * 6, 0.0f);
        five->ProcessMultichannel(multi.data(), 2048);
        for (uint32_t k = 0; k < 2048; ++k, ++frame)
            if (multi[k * 6 + 4] != 0.0f && frame > 0 && heard == 0)
                heard = frame;
    }
    EXPECT_EQ(heard, 22050u);
    EXPECT_FALSE(five->SetDelay(0, DELAY::kMaxDelay + 1));
}

// The filter in doubles, with the same float coefficients.
struct REFERENCE_FILTER {
    double low = 0, band = 0;
    double Step(double x, double f, double q, double m, bool highPass)
    {
        low = low + f * band;
        const double high = x - low - q * band;
        band = band + f * high;
        return (highPass ? high : low) * m + band * (1 - m);
    }
};

TEST_F(ProcessEffectsTest, FilterBandsMatchADoublePrecisionFilter)
{
    struct CASE {
        float mode, resonance, cut;
    } cases[] = {{-1, 0.5f, 100}, {1, 0.5f, 100}, {0, 0.5f, 440}, {0.25f, 0.8f, 1000}, {-0.6f, 2.0f, 3000}};
    for (const CASE& c : cases) {
        TRI_PASS_FILTER* filter = TRI_PASS_FILTER::New();
        ASSERT_TRUE(filter->SetMode(c.mode));
        ASSERT_TRUE(filter->SetResonance(c.resonance));
        ASSERT_TRUE(filter->SetCutFrequency(c.cut));
        const double f = 2.0 * std::sin(double(c.cut) * 3.14159265358979 / 44100.0);
        EXPECT_NEAR(filter->f, f, 1e-6);
        REFERENCE_FILTER reference[2];
        for (int b = 0; b < 3; ++b) {
            std::vector<float> block = Noise(2048 * 2, 10 + b);
            const std::vector<float> input = block;
            filter->Process(block.data(), 2048);
            for (uint32_t i = 0; i < block.size(); ++i) {
                const double expected = reference[i % 2].Step(input[i], filter->f, filter->q, std::fabs(c.mode), c.mode < 0);
                ASSERT_NEAR(block[i], expected, 2e-4) << c.mode << " " << b << " " << i;
            }
        }
    }
    // Default: a high-pass at 100 Hz: a constant input decays to 0.
    TRI_PASS_FILTER* filter = TRI_PASS_FILTER::New();
    std::vector<float> block;
    for (int b = 0; b < 20; ++b) {
        block.assign(2048 * 6, 0.5f);
        filter->ProcessMultichannel(block.data(), 2048);
    }
    for (float s : block)
        ASSERT_NEAR(s, 0.0f, 1e-5);
}

// The filter's rule frame by frame, each value rounded to a float as it is
// stored: the recursion the block form stands for.
struct FRAME_BY_FRAME_FILTER {
    float low[6] = {}, band[6] = {};
    void Run(const TRI_PASS_FILTER& filter, float* block, uint32_t frames, uint32_t layout)
    {
        for (uint32_t k = 0; k < frames; ++k)
            for (uint32_t c = 0; c < layout; ++c) {
                float& x = block[k * layout + c];
                low[c] = low[c] + filter.f * band[c];
                const float high = x - low[c] - filter.q * band[c];
                band[c] = band[c] + filter.f * high;
                x = (filter.highPass ? high : low[c]) * filter.mode + band[c] * (1.0f - filter.mode);
            }
    }
};

// The largest pole radius of the step's matrix [1 f; -f 1-f^2-fq].
double PoleRadius(double f, double q)
{
    const double trace = 2.0 - f * f - f * q, determinant = 1.0 - f * q;
    const double discriminant = trace * trace / 4.0 - determinant;
    if (discriminant < 0.0)
        return std::sqrt(determinant);
    return std::max(std::fabs(trace / 2.0 + std::sqrt(discriminant)), std::fabs(trace / 2.0 - std::sqrt(discriminant)));
}

// The block form (four frames of a channel at once from the state before
// them) against the rule frame by frame, in both layouts, over blocks of
// every remainder of four, from slow filters (20 Hz) to fast ones.
// Tolerance: the two round in different places, each a few units in the
// last place of the state (2^-24 relative) per frame; an error fed back
// into the state fades as r^n, r the filter's pole radius, so the errors
// of about 1 / (1 - r) frames add up. The bound allows 16 units in the
// last place of the largest state per frame over that many frames (2e-5
// to 4e-4 here; the differences seen are 1e-7 to 1.3e-6); a block form
// with a wrong coefficient or a frame lost would be off by about the
// signal itself (1e-1).
TEST_F(ProcessEffectsTest, FilterBlockFormFollowsTheFrameByFrameRule)
{
    struct CASE {
        float mode, resonance, cut;
    } cases[] = {{-1, 0.5f, 20},      {1, 0.5f, 20},    {0, 0.5f, 440},    {0.25f, 0.8f, 1000},
                 {-0.6f, 2.0f, 3000}, {-1, 4.0f, 8000}, {1, 1.0f, 9000}, {-2.5f, 0.7f, 250}};
    const uint32_t sizes[] = {2048, 2047, 5, 3, 1, 2046, 4};
    for (const CASE& c : cases)
        for (uint32_t layout : {2u, 6u}) {
            TRI_PASS_FILTER* filter = TRI_PASS_FILTER::New();
            ASSERT_TRUE(filter->SetMode(c.mode));
            ASSERT_TRUE(filter->SetResonance(c.resonance));
            ASSERT_TRUE(filter->SetCutFrequency(c.cut));
            const double r = PoleRadius(filter->f, filter->q);
            ASSERT_LT(r, 1.0) << c.cut;
            FRAME_BY_FRAME_FILTER reference;
            double largest = 1.0, allowed = 0.0;
            uint32_t seed = 200;
            for (uint32_t frames : sizes) {
                std::vector<float> block = Noise(frames * layout, seed++);
                std::vector<float> expected = block;
                if (layout == 2)
                    filter->Process(block.data(), frames);
                else
                    filter->ProcessMultichannel(block.data(), frames);
                reference.Run(*filter, expected.data(), frames, layout);
                for (uint32_t k = 0; k < layout; ++k)
                    largest = std::max({largest, double(std::fabs(reference.low[k])), double(std::fabs(reference.band[k]))});
                allowed = 16.0 * std::ldexp(1.0, -24) * largest / (1.0 - r);
                for (size_t i = 0; i < block.size(); ++i) {
                    ASSERT_NEAR(block[i], expected[i], allowed) << c.cut << " " << layout << " " << frames << " " << i;
                }
            }
            // The states the block leaves behind are the rule's too.
            for (uint32_t k = 0; k < layout; ++k) {
                EXPECT_NEAR(filter->low[k], reference.low[k], allowed) << c.cut;
                EXPECT_NEAR(filter->band[k], reference.band[k], allowed) << c.cut;
            }
        }
}

// Every finite setting is taken; a filter that diverges (q f >= 2, q
// infinite at resonance 0, negative damping) never puts a value that is
// not a number or above the state bound into a block: the block in which
// it leaves the bound is silent and its states start again from 0.
TEST_F(ProcessEffectsTest, AFilterThatDivergesIsResetAndSilent)
{
    struct CASE {
        float resonance, cut;
    } cases[] = {{0.5f, 8000.0f}, {0.0f, 100.0f}, {-1.0f, 1000.0f}};
    for (const CASE& c : cases) {
        TRI_PASS_FILTER* filter = TRI_PASS_FILTER::New();
        EXPECT_FALSE(filter->SetResonance(NAN));
        EXPECT_FALSE(filter->SetCutFrequency(INFINITY));
        EXPECT_FALSE(filter->SetMode(NAN));
        ASSERT_TRUE(filter->SetResonance(c.resonance));
        ASSERT_TRUE(filter->SetCutFrequency(c.cut));
        int silenced = 0;
        for (int b = 0; b < 20; ++b) {
            std::vector<float> block = Noise(2048 * 2, 50 + b);
            filter->Process(block.data(), 2048);
            bool silent = true;
            for (float s : block) {
                ASSERT_LE(std::fabs(s), kStateLimit) << c.resonance << " " << b;
                silent = silent && s == 0.0f;
            }
            if (silent) {
                ++silenced;
                for (int k = 0; k < 2; ++k)
                    ASSERT_TRUE(filter->low[k] == 0.0f && filter->band[k] == 0.0f) << b;
            }
        }
        EXPECT_GT(silenced, 0) << c.resonance;
        // Stable settings play again, from the states where they are.
        ASSERT_TRUE(filter->SetResonance(1.0f));
        ASSERT_TRUE(filter->SetCutFrequency(440.0f));
        REFERENCE_FILTER reference[2];
        for (int k = 0; k < 2; ++k)
            reference[k].low = filter->low[k], reference[k].band = filter->band[k];
        std::vector<float> block = Noise(2048 * 2, 99);
        const std::vector<float> input = block;
        filter->Process(block.data(), 2048);
        for (uint32_t i = 0; i < block.size(); ++i)
            ASSERT_NEAR(block[i], reference[i % 2].Step(input[i], filter->f, filter->q, 1.0, true), 2e-4) << i;
    }
}

TEST_F(ProcessEffectsTest, ReducerMasksSixteenBitSamples)
{
    QREDUCER* reducer = QREDUCER::New();
    EXPECT_EQ(reducer->Reduce(0.5f), 16383.0f / 32767.0f);
    reducer->mask = 0xFF00;
    EXPECT_EQ(reducer->Reduce(0.5f), 16128.0f / 32767.0f);
    // -0.5: trunc(-16383.5) = -16383 = 0xC001; AND 0xFF00 = 0xC000 = -16384.
    EXPECT_EQ(reducer->Reduce(-0.5f), -16384.0f / 32767.0f);
    // Past full scale the low 16 bits wrap: 1.5 x 32767 = 49150.5 -> 49150 = 0xBFFE -> -16386, AND 0xFF00 -> -16640.
    EXPECT_EQ(reducer->Reduce(1.5f), -16640.0f / 32767.0f);
    EXPECT_EQ(reducer->Reduce(NAN), 0.0f);
    EXPECT_TRUE(std::isfinite(reducer->Reduce(1e30f)));
    std::vector<float> block = Noise(2048 * 6, 7);
    const std::vector<float> input = block;
    reducer->ProcessMultichannel(block.data(), 2048);
    for (size_t i = 0; i < block.size(); ++i) {
        const int32_t v = int32_t(input[i] * 32767.0f);
        ASSERT_EQ(block[i], float(int16_t(uint16_t(v) & 0xFF00)) / 32767.0f) << i;
    }
}

// The reverb's processing written again from its rules, over the same
// settings, in the same float arithmetic.
struct REFERENCE_REVERB {
    std::vector<float> ring;
    uint32_t write = 0;
    float low[4][6] = {}, band[4][6] = {};
    void Run(const REVERB& r, std::vector<float>& block, uint32_t layout)
    {
        const uint32_t length = REVERB::kRingFrames * layout;
        if (ring.empty())
            ring.assign(length, 0.0f);
        for (uint32_t j = 0; j < block.size(); ++j) {
            const uint32_t c = j % layout;
            float wet = 0.0f;
            for (int k = 0; k < 4; ++k) {
                int64_t index = int64_t(write) - int64_t(r.taps[k].delay) * layout;
                if (index < 0)
                    index += length;
                const float l = low[k][c] + r.taps[k].f * band[k][c];
                const float h = ring[size_t(index)] - l - 2.0f * band[k][c];
                const float b = band[k][c] + r.taps[k].f * h;
                low[k][c] = l, band[k][c] = b;
                wet += l * r.taps[k].attenuation;
            }
            const float out = block[j] * (1.0f - r.wetMix) + wet * r.wetMix;
            block[j] = out;
            ring[write] = out * r.decay;
            write = (write + 1) % length;
        }
    }
};

TEST_F(ProcessEffectsTest, ReverbTapsFollowTheirRing)
{
    REVERB* reverb = REVERB::New(300);
    const uint32_t taps[4] = {1653, 4960, 8267, 11574};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(reverb->taps[k].delay, taps[k]);
        const float hertz = std::asin(reverb->taps[k].f / 2.0f) / 7.123786781448871e-5f;
        EXPECT_GE(hertz, 99.9f);
        EXPECT_LT(hertz, 199.1f);
    }
    EXPECT_EQ(REVERB::DelayFrames(1000), 24576u);
    EXPECT_EQ(REVERB::DelayFrames(-5), 0u);
    REFERENCE_REVERB reference;
    for (int b = 0; b < 10; ++b) {
        std::vector<float> block = b < 2 ? Noise(2048 * 2, 30 + b) : std::vector<float>(2048 * 2, 0.0f);
        std::vector<float> expected = block;
        reverb->Process(block.data(), 2048);
        reference.Run(*reverb, expected, 2);
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], expected[i]) << b << " " << i;
    }
    // The first tap is heard 1653 frames after an impulse on a clear ring.
    REVERB* clean = REVERB::New(300);
    std::vector<float> block = Impulse(2048, 2, 0, 0);
    clean->Process(block.data(), 2048);
    EXPECT_EQ(block[0], 0.5f);
    for (uint32_t k = 1; k < 1653; ++k)
        ASSERT_EQ(block[2 * k], 0.0f) << k;
    EXPECT_GT(block[2 * 1654], 0.0f);
    // 5.1 keeps its six channels apart.
    REVERB* five = REVERB::New(300);
    REFERENCE_REVERB reference6;
    for (int b = 0; b < 4; ++b) {
        std::vector<float> multi = Noise(2048 * 6, 60 + b);
        std::vector<float> expected = multi;
        five->ProcessMultichannel(multi.data(), 2048);
        reference6.Run(*five, expected, 6);
        for (size_t i = 0; i < multi.size(); ++i)
            ASSERT_EQ(multi[i], expected[i]) << b << " " << i;
    }
}

// The scene's reverb under full scale for 9 seconds stays bounded; one
// whose loop gain is above 1 (wet mix 0.9, decay 2) or whose tap filters
// diverge never puts a value that is not a number or above the state bound
// into a block: the block in which it leaves the bound is silent, and the
// ring and the filters start again from 0.
TEST_F(ProcessEffectsTest, AReverbThatDivergesIsClearedAndSilent)
{
    REVERB* reverb = REVERB::New(300);
    for (int b = 0; b < 200; ++b) {
        std::vector<float> block(2048 * 2, 1.0f);
        reverb->Process(block.data(), 2048);
        for (float s : block)
            ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 10.0f);
    }
    struct CASE {
        float wetMix, decay, f;
    } cases[] = {{0.9f, 2.0f, 0.02f}, {0.5f, 0.8f, 3.0f}};
    for (const CASE& c : cases) {
        REVERB* loud = REVERB::New(300);
        loud->wetMix = c.wetMix;
        loud->decay = c.decay;
        for (REVERB::TAP& tap : loud->taps)
            tap.f = c.f;
        int silenced = 0;
        for (int b = 0; b < 100; ++b) {
            std::vector<float> block(2048 * 2, 1.0f);
            loud->Process(block.data(), 2048);
            bool silent = true;
            for (float s : block) {
                ASSERT_LE(std::fabs(s), kStateLimit) << c.decay << " " << b;
                silent = silent && s == 0.0f;
            }
            if (silent) {
                ++silenced;
                EXPECT_EQ(loud->writeIndex, 0u);
                for (const REVERB::TAP& tap : loud->taps)
                    for (int k = 0; k < 6; ++k)
                        ASSERT_TRUE(tap.low[k] == 0.0f && tap.band[k] == 0.0f);
            }
        }
        EXPECT_GT(silenced, 0) << c.decay;
    }
}

} // namespace
