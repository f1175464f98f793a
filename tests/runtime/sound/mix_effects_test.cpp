// The effects every sound has, on the null sink: the mix's pan law in both
// layouts and its volume groups, the 3D mix's gains and pans around the
// listener (worked out in the test from the placement rules), the fader's
// ramps, its hold at the target and its stop at the end of a fade to 0,
// and their save records.
#include <cmath>
#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

std::vector<int16_t> Wave(uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(12000.0 * std::sin(i * 0.05) + 300.0 * (i % 7)));
    return samples;
}

// A block of distinct values in a layout.
std::vector<float> Block(uint32_t frames, uint32_t layout)
{
    std::vector<float> block(size_t(frames) * layout);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::sin(double(i) * 0.37)) * 0.8f;
    return block;
}

class MixEffectsTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(StartScriptSystem(1024 * 1024));
        ResetMixGroupVolumes();
    }
    void TearDown() override
    {
        ResetChannels();
        SoundRelease();
        ResetMixGroupVolumes();
        StopScriptSystem();
        SoundTest::TearDown();
    }
    SOUND_I* Output()
    {
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.acceptCooperative = false;  // no mixing thread: the test mixes
        m_opener = std::make_unique<NULL_DEVICE_OPENER>(settings);
        return SoundInit(nullptr, false);
    }
    std::unique_ptr<NULL_DEVICE_OPENER> m_opener;
};

float F(float x) { return x < 0.0f ? 1.0f + x : 1.0f; }

TEST_F(MixEffectsTest, MixPansStereoByTheLaw)
{
    struct CASE {
        float pan, volume, group;
        float left, right;  // expected gains
    } cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 1.0f, 1.0f, 0.5f, 1.0f},  // left x 0.5 g, right x g
        {-0.25f, 0.8f, 1.0f, 0.8f, 0.6f},
        {1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {-1.0f, 2.0f, 0.5f, 1.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        MIX* mix = MIX::New();
        mix->pan = c.pan;
        mix->volume = c.volume;
        MIX_GROUP_VOLUMES[3].store(c.group);
        std::vector<float> block = Block(2048, 2);
        const std::vector<float> dry = block;
        mix->Process(block.data(), 2048);
        for (uint32_t k = 0; k < 2048; ++k) {
            ASSERT_FLOAT_EQ(block[2 * k], dry[2 * k] * c.left) << c.pan << " " << k;
            ASSERT_FLOAT_EQ(block[2 * k + 1], dry[2 * k + 1] * c.right) << c.pan << " " << k;
        }
    }
}

TEST_F(MixEffectsTest, MixPansFiveOneFrontBackAndCentreFromFrontLeft)
{
    struct CASE {
        float pan, frontBack;
    } cases[] = {{0.0f, 1.0f}, {0.0f, -1.0f}, {0.5f, 0.25f}, {-0.75f, -0.5f}, {1.0f, 0.0f}};
    for (const CASE& c : cases) {
        MIX* mix = MIX::New();
        mix->pan = c.pan;
        mix->frontBack = c.frontBack;
        mix->volume = 0.9f;
        const float g = 0.9f, p = c.pan, q = c.frontBack;
        const float gains[6] = {g * F(q * F(-p)), g * F(q * F(p)), 0.0f, g, g * F(-q * F(-p)), g * F(-q * F(p))};
        std::vector<float> block = Block(300, 6);
        const std::vector<float> dry = block;
        mix->ProcessMultichannel(block.data(), 300);
        for (uint32_t k = 0; k < 300; ++k)
            for (int ch = 0; ch < 6; ++ch) {
                const float expected = ch == 2 ? dry[k * 6] * g * std::min(std::max(q, 0.0f), 1.0f)
                                               : dry[k * 6 + ch] * gains[ch];
                ASSERT_FLOAT_EQ(block[k * 6 + ch], expected) << p << " " << q << " " << k << " " << ch;
            }
    }
    // Pan 0, front: the back pair is silent, the centre is the front left.
    MIX* front = MIX::New();
    std::vector<float> block = Block(4, 6);
    const std::vector<float> dry = block;
    front->ProcessMultichannel(block.data(), 4);
    EXPECT_EQ(block[4], 0.0f);
    EXPECT_EQ(block[5], 0.0f);
    EXPECT_EQ(block[2], dry[0]);
}

TEST_F(MixEffectsTest, GroupsScaleTheirMixesAndVideoStartsSilent)
{
    EXPECT_EQ(MIX_GROUP_VOLUMES[4].load(), 0.0f);
    for (uint32_t g = 0; g < 4; ++g)
        EXPECT_EQ(MIX_GROUP_VOLUMES[g].load(), 1.0f);
    EXPECT_EQ(MixGroupFromName("Music"), 1u);
    EXPECT_EQ(MixGroupFromName("Ambient"), 0u);
    EXPECT_EQ(MixGroupFromName("Dialog"), 2u);
    EXPECT_EQ(MixGroupFromName("Sfx"), 3u);
    EXPECT_EQ(MixGroupFromName("Video"), 4u);
    EXPECT_EQ(MixGroupFromName("music"), kNoMixGroup);
    MIX* mix = MIX::New();
    mix->group = 4;
    std::vector<float> block = Block(16, 2);
    mix->Process(block.data(), 16);
    for (float s : block)
        EXPECT_EQ(s, 0.0f);
    MIX_GROUP_VOLUMES[4].store(128.0f / 255.0f);
    block = Block(16, 2);
    const std::vector<float> dry = block;
    mix->Process(block.data(), 16);
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_FLOAT_EQ(block[i], dry[i] * (128.0f / 255.0f));
}

// The 3D gains from the rules, in doubles: the source placed against the
// listener (position, right and forward axes).
struct PLACED {
    double left, right, fl, fr, c, lfe, bl, br;
};
PLACED Place(const double source[3], const double listener[3], const double right[3], const double forward[3],
             double g, double minimum, double maximum)
{
    double d[3], distance = 0.0;
    for (int i = 0; i < 3; ++i) {
        d[i] = source[i] - listener[i];
        distance += d[i] * d[i];
    }
    distance = std::sqrt(distance);
    if (distance <= 0.01) {
        const double all = std::clamp(g, 0.0, 1.0);
        return {all, all, all, all, all, all, all, all};
    }
    const double t = std::clamp((distance - minimum) / (maximum - minimum), 0.0, 1.0);
    const double att = std::clamp(std::min((1.0 - t * t) * g, g), 0.0, 1.0);
    double side = 0.0, front = 0.0;
    for (int i = 0; i < 3; ++i) {
        side += right[i] * d[i] / distance;
        front += forward[i] * d[i] / distance;
    }
    const double l = side > 0 ? (1 - side) * att : att, r = side <= 0 ? (1 + side) * att : att;
    if (front > 0)
        return {l, r, l, r, att, att, l * (1 - front), r * (1 - front)};
    return {l, r, l * (1 + front), r * (1 + front), att * (1 + front), att, l, r};
}

TEST_F(MixEffectsTest, ThreeDMixPlacesAMonoSoundAroundTheListener)
{
    SOUND_I* output = Output();
    ASSERT_NE(output, nullptr);
    SOUND_I::LISTENER listener;  // at the origin, right (1, 0, 0), forward (0, 0, 1)
    output->SetListener(0, listener);
    const std::vector<int16_t> source = Wave(5000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    const double origin[3] = {0, 0, 0}, right[3] = {1, 0, 0}, forward[3] = {0, 0, 1};
    struct CASE {
        double x, y, z, volume, minimum, maximum;
        double expectLeft, expectRight;  // the figures where given, else < 0
    } cases[] = {
        {500, 0, 0, 1, 0, 1000, 0.0, 0.75},     // attenuation 0.75, left 0
        {-500, 0, 0, 1, 0, 1000, 0.75, 0.0},
        {0, 0, 1500, 1, 0, 1000, 0.0, 0.0},     // beyond the maximum: silent
        {0.003, 0.004, 0, 0.5, 0, 1000, 0.5, 0.5},  // 0.005 away: no direction
        {30, 0, 40, 1, 100, 1000, 0.4, 1.0},    // inside the minimum distance: full gain, side 0.6
        {300, 200, -400, 0.7, 10, 900, -1, -1},
        {50, 0, 50, 1, 100, 100, 1.0 - std::sqrt(0.5), 1.0},  // empty range, inside
        {300, 0, 0, 1, 100, 100, 0.0, 0.0},     // empty range, beyond
    };
    for (const CASE& c : cases) {
        MIX_3D* mix = MIX_3D::New();
        mix->position[0] = float(c.x), mix->position[1] = float(c.y), mix->position[2] = float(c.z);
        mix->volume = float(c.volume);
        mix->minDistance = float(c.minimum);
        mix->maxDistance = float(c.maximum);
        const double where[3] = {double(mix->position[0]), double(mix->position[1]), double(mix->position[2])};
        const PLACED expected = Place(where, origin, right, forward, c.volume, c.minimum, c.maximum);
        if (c.expectLeft >= 0) {
            EXPECT_NEAR(expected.left, c.expectLeft, 1e-9) << c.x;
            EXPECT_NEAR(expected.right, c.expectRight, 1e-9) << c.x;
        }
        ResetChannels();
        CHANNEL_SETUP setup;
        setup.is3D = true;
        setup.effects[6] = mix;
        const uint32_t handle = StartChannel(buffer.get(), false, &setup);
        const std::vector<float> block = MixBlock(handle);
        const std::vector<float> mono = ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048);
        for (uint32_t k = 0; k < 2048; ++k) {
            ASSERT_NEAR(block[2 * k], expected.left * mono[2 * k], 2e-6) << c.x << " " << k;
            ASSERT_NEAR(block[2 * k + 1], expected.right * mono[2 * k], 2e-6) << c.x << " " << k;
        }
        // The 5.1 gains on a silent block over the same mono block.
        std::vector<float> five(2048 * 6, 0.0f);
        mix->ProcessMultichannel(five.data(), 2048);
        const double channel[6] = {expected.fl, expected.fr, expected.c, expected.lfe, expected.bl, expected.br};
        for (uint32_t k = 0; k < 2048; k += 97)
            for (int ch = 0; ch < 6; ++ch)
                ASSERT_NEAR(five[k * 6 + ch], channel[ch] * mono[2 * k], 2e-6) << c.x << " " << k << " " << ch;
    }
}

TEST_F(MixEffectsTest, ThreeDMixFollowsAMovedListenerAndKeepsEarlierOutput)
{
    SOUND_I* output = Output();
    SOUND_I::LISTENER listener;
    listener.position[0] = 100.0f;
    // Turned a quarter: right is (0, 0, -1), forward (1, 0, 0).
    listener.right[0] = 0.0f, listener.right[2] = -1.0f;
    listener.forward[0] = 1.0f, listener.forward[2] = 0.0f;
    output->SetListener(0, listener);
    MIX_3D* mix = MIX_3D::New();
    mix->position[0] = 100.0f, mix->position[2] = -250.0f;  // straight to the right, 250 away
    const MIX_3D::GAINS gains = mix->ComputeGains();
    const double att = 1.0 - 0.25 * 0.25;
    EXPECT_NEAR(gains.left, 0.0, 1e-7);
    EXPECT_NEAR(gains.right, att, 1e-6);
    EXPECT_NEAR(gains.backRight, att, 1e-6);  // front = 0: the back pair keeps its gain
    EXPECT_NEAR(gains.frontRight, att, 1e-6);
    // Whatever an earlier slot left in the block stays under the placed sound.
    std::vector<float> block(2048 * 6, 0.125f);
    float* mono = GetMonoBlock();
    std::fill(mono, mono + 2048, 0.0f);
    mix->ProcessMultichannel(block.data(), 2048);
    for (float s : block)
        ASSERT_EQ(s, 0.125f);
}

TEST_F(MixEffectsTest, FaderRampsLinearlyAndHoldsItsTarget)
{
    FADER* fader = FADER::New();
    std::vector<float> ones(2048 * 2, 1.0f);
    // Idle: nothing changes.
    fader->Process(ones.data(), 2048);
    for (float s : ones)
        ASSERT_EQ(s, 1.0f);
    ASSERT_TRUE(fader->Start(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(fader->step, -1.0f / 44100.0f);
    // The applied volume of frame n is 1 + n x step, then 0.
    const double step = fader->step;
    uint32_t frame = 0;
    while (frame < 44100 + 300) {
        std::vector<float> block(2048 * 2, 1.0f);
        fader->Process(block.data(), 2048);
        for (uint32_t k = 0; k < 2048; ++k, ++frame)
            ASSERT_NEAR(block[2 * k], frame < 44100 ? 1.0 + frame * step : 0.0, 1e-6) << frame;
    }
    EXPECT_EQ(fader->volume, 0.0f);
    EXPECT_EQ(fader->framesLeft, 0u);
    // A fade to 0.3 ends on 0.3 and holds it.
    ASSERT_TRUE(fader->Start(0.1f, 0.3f));
    for (int b = 0; b < 4; ++b) {
        std::vector<float> block(2048 * 6, 1.0f);
        fader->ProcessMultichannel(block.data(), 2048);
        if (b == 3) {
            for (float s : block)
                ASSERT_FLOAT_EQ(s, 0.3f);
        }
    }
    EXPECT_EQ(fader->volume, 0.3f);
    // At once.
    ASSERT_TRUE(fader->Start(0.0f, 0.7f));
    EXPECT_EQ(fader->volume, 0.7f);
    EXPECT_FALSE(fader->Start(-1.0f, 0.0f));
    EXPECT_FALSE(fader->Start(NAN, 0.0f));
    EXPECT_FALSE(fader->Start(1.0f, INFINITY));
    EXPECT_EQ(fader->volume, 0.7f);
}

// A fade of 400 seconds (more frames than a float counts one by one) falls
// by its step every frame and ends after its 17640000 frames, on 0.
TEST_F(MixEffectsTest, ALongFadeIsCountedExactly)
{
    FADER* fader = FADER::New();
    ASSERT_TRUE(fader->Start(400.0f, 0.0f));
    const double step = double(-1.0f / (400.0f * 44100.0f));  // as the fader's rule says, in floats
    const uint64_t frames = 400ull * 44100;
    std::vector<float> block(2048 * 2);
    uint64_t frame = 0;
    while (frame < frames + 2048) {
        std::fill(block.begin(), block.end(), 1.0f);
        fader->Process(block.data(), 2048);
        for (uint32_t k = 0; k < 2048; k += 97) {
            const uint64_t n = frame + k;
            ASSERT_NEAR(block[2 * k], n < frames ? 1.0 + double(n) * step : 0.0, 1e-6) << n;
        }
        frame += 2048;
        if (frame < frames) {
            ASSERT_EQ(fader->framesLeft, frames - frame);
        }
    }
    EXPECT_EQ(fader->framesLeft, 0u);
    EXPECT_EQ(fader->volume, 0.0f);
}

TEST_F(MixEffectsTest, FaderStopsItsChannelAtTheEndOfAFadeToZero)
{
    HAND_FED_BUFFER buffer(Wave(1000), 1, 44100);
    struct CASE {
        float seconds, target;
        bool stopAtEnd;
        int blocksToStop;  // -1: never
    } cases[] = {
        {0.0f, 0.0f, true, 1},    // at once: stopped after the next block
        {0.1f, 0.0f, true, 3},    // 4410 frames: the fade ends in the third block
        {0.1f, 0.0f, false, -1},
        {0.1f, 0.2f, true, -1},
    };
    for (const CASE& c : cases) {
        ResetChannels();
        FADER* fader = FADER::New();
        fader->stopAtEnd = c.stopAtEnd;
        ASSERT_TRUE(fader->Start(c.seconds, c.target));
        CHANNEL_SETUP setup;
        setup.effects[7] = fader;
        const uint32_t handle = StartChannel(buffer.get(), true, &setup);
        int stoppedAfter = -1;
        for (int b = 1; b <= 5 && stoppedAfter < 0; ++b) {
            MixBlock(handle);
            if (!GetChannel(handle)->IsPlaying())
                stoppedAfter = b;
        }
        EXPECT_EQ(stoppedAfter, c.blocksToStop) << c.seconds << " " << c.target;
    }
}

// Save records byte for byte, and round trips.
std::vector<uint8_t> Saved(NATIVE_OBJECT& object)
{
    IO_MEM io;
    EXPECT_TRUE(object.Save(io, nullptr));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(tag[i]));
}
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

TEST_F(MixEffectsTest, SaveRecordsOfMixThreeDMixAndFader)
{
    MIX* mix = MIX::New();
    mix->pan = -0.5f, mix->frontBack = 0.25f, mix->volume = 0.75f, mix->group = 1;
    std::vector<uint8_t> expected;
    PutTag(expected, "DAT_");
    PutFloat(expected, -0.5f), PutFloat(expected, 0.25f), PutFloat(expected, 0.75f);
    PutTag(expected, "DAT2");
    expected.push_back(1);
    PutTag(expected, "END_");
    EXPECT_EQ(Saved(*mix), expected);
    MIX* loaded = MIX::New();
    IO_MEM_EXTERNAL in(expected.data(), uint32_t(expected.size()), false);
    ASSERT_EQ(loaded->Load(in, nullptr), loaded);
    EXPECT_EQ(loaded->pan, -0.5f);
    EXPECT_EQ(loaded->group, 1);
    // Another tag fails a mix; a fader skips it.
    std::vector<uint8_t> odd;
    PutTag(odd, "XTRA");
    odd.insert(odd.end(), expected.begin(), expected.end());
    IO_MEM_EXTERNAL oddIn(odd.data(), uint32_t(odd.size()), false);
    EXPECT_EQ(MIX::New()->Load(oddIn, nullptr), nullptr);

    MIX_3D* mix3d = MIX_3D::New();
    mix3d->position[0] = 1, mix3d->position[1] = 2, mix3d->position[2] = 3;
    mix3d->velocity[0] = 4;
    mix3d->fieldAngle = 90, mix3d->minDistance = 5, mix3d->maxDistance = 50, mix3d->volume = 0.5f;
    expected.clear();
    PutTag(expected, "DAT_");
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, 1.f, 4.f, 0.f, 0.f, 90.f, 5.f, 50.f, 0.5f})
        PutFloat(expected, f);
    PutTag(expected, "DAT2");
    expected.push_back(3);
    PutTag(expected, "END_");
    EXPECT_EQ(Saved(*mix3d), expected);
    MIX_3D* back = MIX_3D::New();
    IO_MEM_EXTERNAL in3d(expected.data(), uint32_t(expected.size()), false);
    ASSERT_EQ(back->Load(in3d, nullptr), back);
    EXPECT_EQ(back->velocity[0], 4.0f);
    EXPECT_EQ(back->maxDistance, 50.0f);

    FADER* fader = FADER::New();
    ASSERT_TRUE(fader->Start(1.0f, 0.5f));
    fader->stopAtEnd = 0;
    expected.clear();
    PutTag(expected, "DAT_");
    PutFloat(expected, 44100.0f), PutFloat(expected, -0.5f / 44100.0f), PutFloat(expected, 1.0f);
    PutTag(expected, "DAT2");
    expected.push_back(0);
    PutTag(expected, "END_");
    EXPECT_EQ(Saved(*fader), expected);
    std::vector<uint8_t> skipped;
    PutTag(skipped, "XTRA");
    skipped.insert(skipped.end(), expected.begin(), expected.end());
    FADER* again = FADER::New();
    IO_MEM_EXTERNAL fin(skipped.data(), uint32_t(skipped.size()), false);
    ASSERT_EQ(again->Load(fin, nullptr), again);
    EXPECT_NEAR(again->target, 0.5f, 1e-6);
    EXPECT_EQ(again->stopAtEnd, 0);
    // A cut record fails.
    IO_MEM_EXTERNAL cut(expected.data(), 10, false);
    EXPECT_EQ(FADER::New()->Load(cut, nullptr), nullptr);
}

} // namespace
