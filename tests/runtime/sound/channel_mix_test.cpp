// One channel's blocks against the reference of the mixing rules: the end
// of a sound that does not loop, seamless looping, resampling at even and
// odd steps and time ratios, the seek crossfade, the 5.1 and 3D layouts,
// sources of more than two channels, the decoder wait, and the pitch
// values that must neither stall nor overrun the mixer. Also the channel
// table: the 17th start, stale handles, stops and pauses, and a start the
// mixing thread never sees half-made.
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "tests/runtime/sound/sound_test_support.h"

namespace {

// The tests here feed hand-made 16-bit sources to a channel, mix blocks of 2048 stereo frames
// (4096 floats) and compare the floats exactly with values worked out from the source or by
// ReferenceStereo. Position, playing flag and any running fade stay in the channel between blocks,
// so the order of starts, seeks, speed changes and mixes is part of a case. The later tests turn
// to the channel table, where the low byte of a handle is the channel's index and the rest tells
// one start on it from the next. The last one mixes from its own thread under the channel lock
// while the test thread starts and stops sounds.
class ChannelMixTest : public SoundTest {};

TEST_F(ChannelMixTest, ABufferOf1000FramesThatDoesNotLoopEndsInTheFirstBlock)
{
    const std::vector<int16_t> source = Ramp(1000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    const uint32_t handle = StartChannel(buffer.get(), false);
    ASSERT_NE(handle, kNoChannel);
    const std::vector<float> block = MixBlock(handle);
    EXPECT_EQ(block, ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048));
    for (uint32_t k = 1000; k < 2048; ++k)
        ASSERT_EQ(block[2 * k], 0.0f) << k;
    EXPECT_EQ(block[2 * 999], float(source[999]) / 32127.0f);
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
}

TEST_F(ChannelMixTest, ALoopingBufferOf1000FramesGoesOnSeamlessly)
{
    const std::vector<int16_t> source = Ramp(2000, 53);  // stereo, 1000 frames
    HAND_FED_BUFFER buffer(source, 2, 44100);
    const uint32_t handle = StartChannel(buffer.get(), true);
    // The reference runs through all three blocks in one go, so a position lost or rounded at a
    // block boundary shows up in pass 1 or 2.
    const std::vector<float> expected = ReferenceStereo(source, 2, 0.0, 1.0f, true, 3 * 2048);
    for (uint32_t pass = 0; pass < 3; ++pass) {
        const std::vector<float> block = MixBlock(handle);
        ASSERT_EQ(block, std::vector<float>(expected.begin() + pass * 4096, expected.begin() + (pass + 1) * 4096))
            << pass;
    }
    // Frame 1000 of the first block reads source frame 0.
    EXPECT_EQ(expected[2000], float(source[0]) / 32127.0f);
    EXPECT_TRUE(GetChannel(handle)->IsPlaying());
    // Three blocks advance 6144 frames, which is six rounds of the 1000 frames and 144 more.
    EXPECT_EQ(GetChannel(handle)->GetPosition(), (3 * 2048) % 1000u);
}

TEST_F(ChannelMixTest, AHalfRateMonoBufferRepeatsEverySampleTwice)
{
    const std::vector<int16_t> source = Ramp(3000, 101);
    HAND_FED_BUFFER buffer(source, 1, 22050);
    const uint32_t handle = StartChannel(buffer.get(), false);
    const std::vector<float> block = MixBlock(handle);
    // 22050 over 44100 gives a step of 0.5, and the position is cut down to a whole frame without
    // interpolation: outputs 4 and 5 stand at 2.0 and 2.5 and both read source frame 2.
    for (uint32_t k = 0; k < 2048; ++k)
        ASSERT_EQ(block[2 * k], float(source[k / 2]) / 32127.0f) << k;
    EXPECT_EQ(GetChannel(handle)->GetPosition(), 1024u);
}

TEST_F(ChannelMixTest, ResamplesAtTheStepOfSpeedTimeRatioAndRate)
{
    struct CASE {
        uint32_t rate;
        uint16_t channels;
        float speed;
        float ratio;
        bool loop;
    };
    // Sources are 1500 frames long, so the cases that do not loop end in different blocks: at step
    // 0.7 the sound has about 2142 frames and ends in the second, at step 2 it has 750 and ends in
    // the first.
    const CASE cases[] = {
        {44100, 1, 0.7f, 1.0f, false},  {44100, 2, 1.37f, 1.0f, true},  {11025, 2, 1.0f, 2.0f, false},
        {48000, 1, 1.0f, 1.0f, true},   {32000, 2, 0.25f, 3.0f, true},  {44100, 1, 2.0f, 1.0f, false},
        {8000, 1, 3.3f, 1.7f, true},    {96000, 2, 0.9f, 1.0f, false},
    };
    for (const CASE& c : cases) {
        // A looping case leaves its channel playing, so the next one begins with a reset.
        ResetChannels();
        // The ratio is global to the mixer and not part of the channel, so each case stores its
        // own before anything is mixed.
        SoundTimeRatio.store(c.ratio);
        const std::vector<int16_t> source = Ramp(1500 * c.channels, 211, int32_t(c.rate));
        HAND_FED_BUFFER buffer(source, c.channels, c.rate);
        const uint32_t handle = StartChannel(buffer.get(), c.loop);
        GetChannel(handle)->SetSpeed(c.speed);
        const float step = ChannelStep(c.speed, c.ratio, c.rate);
        // One reference covers both blocks. The fractional position must therefore carry over from
        // the first block to the second without being cut to a whole frame.
        const std::vector<float> expected = ReferenceStereo(source, c.channels, 0.0, step, c.loop, 2 * 2048);
        const std::vector<float> first = MixBlock(handle);
        const std::vector<float> second = MixBlock(handle);
        EXPECT_EQ(first, std::vector<float>(expected.begin(), expected.begin() + 4096)) << c.rate << " " << c.speed;
        EXPECT_EQ(second, std::vector<float>(expected.begin() + 4096, expected.end())) << c.rate << " " << c.speed;
    }
}

// A sound that does not loop makes trunc((length - position) / step)
// frames of its last block, then silence, and stops: counted by hand.
TEST_F(ChannelMixTest, ASoundThatDoesNotLoopEndsByItsCountAtFractionalSteps)
{
    // The count is cut, not rounded up: 66 / 0.7 is 94.28 and gives 94 frames, although a 95th
    // would stand at 65.8, still inside the source. Likewise 7 / 3 gives 2 frames and leaves out
    // position 6.
    struct CASE {
        uint32_t length;
        float speed;
        uint32_t sounding;
    } cases[] = {{66, 0.7f, 94}, {7, 3.0f, 2}, {1000, 1.0f, 1000}, {1000, 0.5f, 2000}, {10, 0.3f, 33}};
    for (const CASE& c : cases) {
        ResetChannels();
        // A constant source makes the check depend on the number of sounding frames alone, not on
        // which source frame is read.
        std::vector<int16_t> source(c.length, 1000);
        HAND_FED_BUFFER buffer(source, 1, 44100);
        const uint32_t handle = StartChannel(buffer.get(), false);
        GetChannel(handle)->SetSpeed(c.speed);
        const std::vector<float> block = MixBlock(handle);
        for (uint32_t k = 0; k < 2048; ++k)
            ASSERT_EQ(block[2 * k], k < c.sounding ? 1000.0f / 32127.0f : 0.0f) << c.length << " " << k;
        EXPECT_FALSE(GetChannel(handle)->IsPlaying()) << c.length;
    }
}

TEST_F(ChannelMixTest, TimeRatioTwoPlaysAnOctaveHigherAndEndsInHalfTheTime)
{
    const std::vector<int16_t> source = Ramp(4096);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    SoundTimeRatio.store(2.0f);
    const uint32_t handle = StartChannel(buffer.get(), false);
    const std::vector<float> block = MixBlock(handle);
    for (uint32_t k = 0; k < 2048; ++k)
        ASSERT_EQ(block[2 * k], float(source[2 * k]) / 32127.0f) << k;
    // At step 2 the 4096 source frames fill the 2048 output frames exactly. The channel still
    // counts as playing then, and stops in the next block, which finds nothing left to play.
    EXPECT_TRUE(GetChannel(handle)->IsPlaying());
    MixBlock(handle);
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
}

TEST_F(ChannelMixTest, ASeekFadesFromTheOldSamplesToTheNewOnesOver256Frames)
{
    const std::vector<int16_t> source = Ramp(10000, 7);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    const uint32_t handle = StartChannel(buffer.get(), false);
    MixBlock(handle);  // position 2048
    GetChannel(handle)->SetPosition(100);
    const std::vector<float> block = MixBlock(handle);
    // The old sound's gain falls by 1/256 a frame: 1 at k = 0, so the first frame is wholly old,
    // 0.5 at k = 128 and 1/256 at k = 255. These steps are exact in a float, which lets the
    // comparison below be exact too.
    float gain = 1.0f;
    for (uint32_t k = 0; k < 2048; ++k) {
        const float current = float(source[100 + k]) / 32127.0f;
        float expected = current;
        if (k < 256) {
            // The fade uses the samples that would have come next without the seek, frames 2048 to
            // 2303, and not ones already heard.
            const float saved = float(source[2048 + k]) / 32127.0f;
            expected = saved * gain + current * (1.0f - gain);
            gain = std::max(gain - 1.0f / 256.0f, 0.0f);
        }
        ASSERT_EQ(block[2 * k], expected) << k;
        ASSERT_EQ(block[2 * k + 1], expected) << k;
    }
    // Seeking to where the channel stands changes nothing.
    GetChannel(handle)->SetPosition(100 + 2048);
    // The block after the seek ran from 100 to 2148, so this seek goes to the current position and
    // must not start a fade. The plain reference would differ if it did.
    EXPECT_EQ(MixBlock(handle), ReferenceStereo(source, 1, 100 + 2048, 1.0f, false, 2048));
}

TEST_F(ChannelMixTest, ASeekNearTheEndSavesSilencePastTheLastFrame)
{
    const std::vector<int16_t> source = Ramp(2100, 7);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    // The channel loops, yet the saved samples must not wrap: k = 51 takes the last frame, 2099,
    // and from k = 52 the old side is zero instead of frame 0 onwards.
    const uint32_t handle = StartChannel(buffer.get(), true);
    MixBlock(handle);  // position 2048: 52 frames before the end
    GetChannel(handle)->SetPosition(0);
    const std::vector<float> block = MixBlock(handle);
    float gain = 1.0f;
    for (uint32_t k = 0; k < 256; ++k) {
        const float saved = 2048 + k < 2100 ? float(source[2048 + k]) / 32127.0f : 0.0f;
        const float current = float(source[k]) / 32127.0f;
        ASSERT_EQ(block[2 * k], saved * gain + current * (1.0f - gain)) << k;
        gain = std::max(gain - 1.0f / 256.0f, 0.0f);
    }
}

TEST_F(ChannelMixTest, TheMultichannelLayoutCopiesFrontToBackAndLeavesCentreSilent)
{
    const std::vector<int16_t> source = Ramp(600, 99);  // stereo, 300 frames
    HAND_FED_BUFFER buffer(source, 2, 44100);
    const uint32_t handle = StartChannel(buffer.get(), false);
    // The fill value is one the mixer would not produce here, so a slot it failed to write cannot
    // pass for silence.
    std::vector<float> block(2048 * 6, -9.0f);
    {
        // The block is mixed by a direct call, made under the channel lock; the braces let the
        // lock go before the checks.
        CHANNEL_LOCKED hold;
        GetChannel(handle)->MixMultichannel(block.data(), 2048);
    }
    const std::vector<float> mono(GetMonoBlock(), GetMonoBlock() + 2048);
    for (uint32_t k = 0; k < 2048; ++k) {
        const float left = k < 300 ? float(source[2 * k]) / 32127.0f : 0.0f;
        const float right = k < 300 ? float(source[2 * k + 1]) / 32127.0f : 0.0f;
        const std::vector<float> frame(block.begin() + 6 * k, block.begin() + 6 * k + 6);
        ASSERT_EQ(frame, (std::vector<float>{left, right, 0.0f, 0.0f, left, right})) << k;
        // The mono block is filled in this layout as well, as half the sum of left and right, and
        // is zero after the sound's 300 frames.
        ASSERT_EQ(mono[k], (left + right) * 0.5f) << k;
    }
}

TEST_F(ChannelMixTest, A3DChannelLeavesItsBlockSilentAndDeliversMono)
{
    const std::vector<int16_t> source = Ramp(4000, 13);  // stereo, 2000 frames
    HAND_FED_BUFFER buffer(source, 2, 44100);
    CHANNEL_SETUP setup;
    setup.is3D = true;
    const uint32_t handle = StartChannel(buffer.get(), true, &setup);
    const std::vector<float> block = MixBlock(handle);
    // The reference is what an ordinary stereo channel would play. Frames 2000 to 2047 wrap to
    // source frames 0 to 47, so the mono block is checked across the loop point.
    const std::vector<float> expected = ReferenceStereo(source, 2, 0.0, 1.0f, true, 2048);
    for (uint32_t k = 0; k < 2048; ++k) {
        ASSERT_EQ(block[2 * k], 0.0f);
        ASSERT_EQ(block[2 * k + 1], 0.0f);
        ASSERT_EQ(GetMonoBlock()[k], (expected[2 * k] + expected[2 * k + 1]) * 0.5f) << k;
    }
}

TEST_F(ChannelMixTest, ASourceOfMoreThanTwoChannelsPlaysSilenceAndStillEnds)
{
    HAND_FED_BUFFER buffer(Ramp(6 * 1000), 6, 44100);
    const uint32_t handle = StartChannel(buffer.get(), false);
    const std::vector<float> block = MixBlock(handle);
    EXPECT_EQ(block, std::vector<float>(4096, 0.0f));
    // The position has to advance even though nothing is heard: 1000 frames are fewer than a
    // block, so the sound ends in this one.
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
}

TEST_F(ChannelMixTest, WhileDecodingTheChannelWaitsOnlyForFramesBeforeTheEnd)
{
    const std::vector<int16_t> source = Ramp(1000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    buffer.SetDecodedFrames(500);
    const uint32_t handle = StartChannel(buffer.get(), false);
    // The 500 frames that are ready are not played as a part block. The whole block is silent and
    // the position stays at 0, so nothing is skipped.
    EXPECT_EQ(MixBlock(handle), std::vector<float>(4096, 0.0f));
    EXPECT_EQ(GetChannel(handle)->GetPosition(), 0u);
    EXPECT_TRUE(GetChannel(handle)->IsPlaying());
    // Every frame up to the end is there although the decode has not ended:
    // the block needs no frame past the end, so it plays and the sound ends.
    buffer.SetDecodedFrames(1000);
    EXPECT_EQ(MixBlock(handle), ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048));
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
}

TEST_F(ChannelMixTest, ALongSoundPlaysAsSoonAsItsNextBlockIsDecoded)
{
    const std::vector<int16_t> source = Ramp(20000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    buffer.SetDecodedFrames(2048);  // one frame short of the block and its margin
    const uint32_t handle = StartChannel(buffer.get(), false);
    EXPECT_EQ(MixBlock(handle), std::vector<float>(4096, 0.0f));
    buffer.SetDecodedFrames(2049);
    EXPECT_EQ(MixBlock(handle), ReferenceStereo(source, 1, 0.0, 1.0f, false, 2048));
    EXPECT_EQ(MixBlock(handle), std::vector<float>(4096, 0.0f));  // frames 2048.. not there yet
    buffer.EndDecode();
    // The end of the decode lifts the wait although the decoded count was left at 2049. Starting
    // the reference at 2048 also shows that the silent block before did not move the position.
    EXPECT_EQ(MixBlock(handle), ReferenceStereo(source, 1, 2048.0, 1.0f, false, 2048));
}

TEST_F(ChannelMixTest, PitchesThatCannotPlayStandStillAndHugeOnesStillEndTheBlock)
{
    const std::vector<int16_t> source = Ramp(3);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    const uint32_t handle = StartChannel(buffer.get(), true);
    SOUND_CHANNEL* channel = GetChannel(handle);
    // NaN compares false with everything, so a plain test for a speed below zero would let it
    // through. All four values must be stored as 0.
    for (float speed : {-1.0f, -1e30f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        channel->SetSpeed(speed);
        EXPECT_EQ(channel->GetSpeed(), 0.0f) << speed;
        EXPECT_EQ(MixBlock(handle), std::vector<float>(4096, 0.0f)) << speed;
        EXPECT_EQ(channel->GetPosition(), 0u) << speed;
    }
    // With three frames, one step can pass the end more than once: 4.5 wraps to 1.5, the next step
    // reaches 6.0, and taking one length off leaves 3.0, still outside. For 1e30 or infinity,
    // taking lengths off one by one would not finish.
    for (float speed : {1e30f, std::numeric_limits<float>::infinity(), 70000.0f, 4.5f}) {
        channel->SetSpeed(speed);
        MixBlock(handle);  // ends: the position wraps at every frame
        EXPECT_LT(channel->GetPosition(), 3u) << speed;
        EXPECT_TRUE(channel->IsPlaying());
    }
    // Speed goes back to 1 so that the time ratio alone makes the step unusable.
    channel->SetSpeed(1.0f);
    for (float ratio : {-2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SoundTimeRatio.store(ratio);
        MixBlock(handle);
        EXPECT_LT(channel->GetPosition(), 3u) << ratio;
    }
}

TEST_F(ChannelMixTest, AnEmptySoundEndsAtOnceEvenWhenLooping)
{
    // With no frames there is nothing to wrap to, so the loop flag must not keep the channel
    // alive.
    HAND_FED_BUFFER buffer({}, 1, 44100);
    const uint32_t handle = StartChannel(buffer.get(), true);
    EXPECT_EQ(MixBlock(handle), std::vector<float>(4096, 0.0f));
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
}

TEST_F(ChannelMixTest, A17thStartFindsNoChannel)
{
    HAND_FED_BUFFER buffer(Ramp(100), 1, 44100);
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 16; ++i) {
        handles.push_back(StartChannel(buffer.get(), false));
        // Nothing is mixed or stopped between the starts, so the channels are taken in order from
        // 0 to 15.
        EXPECT_EQ(handles.back() & 0xFF, i);
    }
    EXPECT_EQ(StartChannel(buffer.get(), false), kNoChannel);
    EXPECT_EQ(StartChannel(nullptr, false), kNoChannel);
}

TEST_F(ChannelMixTest, AStaleHandleReachesOnlyTheSpareChannel)
{
    HAND_FED_BUFFER buffer(Ramp(100), 1, 44100);
    const uint32_t old = StartChannel(buffer.get(), true);
    StopBuffer(buffer.get());  // frees the channel at once
    EXPECT_EQ(GetChannelAt(old & 0xFF).GetBuffer(), nullptr);
    const uint32_t fresh = StartChannel(buffer.get(), true);
    ASSERT_EQ(fresh & 0xFF, old & 0xFF);
    ASSERT_NE(fresh, old);
    // A stale handle gives the spare channel and not null, so the calls below go through without a
    // check and land where they cannot touch the new sound.
    EXPECT_EQ(GetChannel(old), &GetSpareChannel());
    EXPECT_FALSE(GetChannel(old)->IsPlaying());
    GetChannel(old)->SetPaused(true);
    StopChannel(old);
    EXPECT_FALSE(GetChannel(fresh)->IsPaused());
    EXPECT_TRUE(GetChannel(fresh)->IsPlaying());
    EXPECT_EQ(GetChannel(fresh & 0xFF), GetChannel(fresh));  // no generation part
    // Indexes run from 0 to 15; 16 lies outside the table and gives null, unlike a stale handle.
    EXPECT_EQ(GetChannel(16), nullptr);
    EXPECT_EQ(GetChannel(kNoChannel), nullptr);
    // The pause above went to the spare channel, so its flag is put back.
    GetSpareChannel().SetPaused(false);
}

TEST_F(ChannelMixTest, StopsAndPausesReachEveryChannelWithABuffer)
{
    HAND_FED_BUFFER buffer(Ramp(100), 1, 44100);
    const uint32_t a = StartChannel(buffer.get(), true), b = StartChannel(buffer.get(), true);
    PauseAllChannels(true);
    EXPECT_TRUE(GetChannel(a)->IsPaused() && GetChannel(b)->IsPaused());
    PauseAllChannels(false);
    EXPECT_FALSE(GetChannel(a)->IsPaused() || GetChannel(b)->IsPaused());
    StopChannel(a);
    EXPECT_FALSE(GetChannel(a)->IsPlaying());
    EXPECT_TRUE(GetChannel(b)->IsPlaying());
    StopAllChannels();
    EXPECT_FALSE(GetChannel(b)->IsPlaying());
    EXPECT_EQ(GetChannel(b)->GetBuffer(), buffer.get());  // freed by the mixer's next pass
}

// The mixing thread sees a channel only once it is whole: a sound started
// at speed 0 never makes a sound, however the start and the mixer meet.
TEST_F(ChannelMixTest, TheMixerNeverSeesAHalfStartedChannel)
{
    // All samples are the same nonzero value, so looking at the first float of a block is enough
    // to tell whether it sounded.
    HAND_FED_BUFFER buffer(std::vector<int16_t>(50000, 12000), 1, 44100);
    std::atomic<bool> done{false};
    std::atomic<int> heard{0};
    std::thread mixer([&] {
        std::vector<float> block(2 * 64);
        while (!done.load()) {
            CHANNEL_LOCKED hold;
            SOUND_CHANNEL& channel = GetChannelAt(0);
            // Buffer and playing flag are read under the same lock as the mix, so the channel
            // cannot be freed between the test and the call.
            if (channel.GetBuffer() && channel.IsPlaying()) {
                channel.MixStereo(block.data(), 64);
                heard += block[0] != 0.0f;
            }
        }
    });
    CHANNEL_SETUP setup;
    // The speed goes in with the start. Setting it afterwards would leave a moment in which the
    // mixer could meet the channel at another speed.
    setup.speed = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t handle = StartChannel(buffer.get(), true, &setup);
        ASSERT_EQ(handle & 0xFF, 0u);
        // This frees channel 0 at once, so the next round starts there again, on the channel the
        // mixing thread watches.
        StopBuffer(buffer.get());
    }
    // The thread leaves its loop on this flag alone, so it must be set before the join.
    done.store(true);
    mixer.join();
    EXPECT_EQ(heard.load(), 0);
}

} // namespace
