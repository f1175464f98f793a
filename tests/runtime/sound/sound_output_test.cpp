// The output on a test device with a manual clock: blocks written into the
// ring in order as the play cursor leaves them, their samples against the
// mixing rules and the 16-bit conversion (stereo, 6 and 8 channels), the
// global volume and its natives, the play position since the last write,
// the format fallbacks, pause and resume, mixing without a device, and the
// messages of a failing device.
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/output/sound_output_natives.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/wait_until.h"

namespace {

// The output's conversion rule, written out: trunc(clamp(s x gain) x 32127).
int16_t Expected16(float sample, float gain = 1.0f)
{
    // The clamp comes before the scaling, so nothing exceeds 32127 in size, and trunc rounds
    // toward zero: 0.5 gives 16063.5 and then 16063. For a NaN this min returns 1.0f, so the
    // conversion test writes its NaN results as literals instead of calling this helper.
    const float scaled = std::max(-1.0f, std::min(1.0f, sample * gain));
    return int16_t(std::trunc(scaled * 32127.0f));
}

// Fixture for tests that open an output through a NULL_DEVICE_OPENER. The play cursor stands still
// unless a test advances it or sets autoAdvance, which makes the moment of each block write
// predictable.
class SoundOutputTest : public SoundTest {
protected:
    void TearDown() override
    {
        // Releases the output before the volume and the print callback go back to neutral values.
        // Both are set apart from any output, so without these resets one test's values would
        // reach the next.
        SoundRelease();
        SetGlobalOutputVolume(1.0f);
        SetSoundPrintCallback(nullptr);
        SoundTest::TearDown();
    }

    // Lets the mixing thread write `blocks` blocks: the first when the play
    // cursor has left block 0, each next one a block later.
    std::vector<NULL_AUDIO_DEVICE::WRITE> Run(NULL_AUDIO_DEVICE* device, size_t blocks)
    {
        // Counting starts from the writes already made, so another call would continue where the
        // last one ended. Block 0 covers frames 0 to 2047, so the first step puts the cursor at
        // 2049, inside block 1; the next ones reach 4097 and 6145, which is frame 1 of the
        // 6144-frame ring again. Waiting for each write before moving on keeps the cursor from
        // running past blocks not yet written.
        for (size_t n = device->GetWrites().size(); n < blocks; ++n) {
            device->Advance(n == 0 ? 2049 : 2048);
            // EXPECT and not ASSERT, because googletest's ASSERT macros need a function that
            // returns void.
            EXPECT_TRUE(device->WaitForWrites(n + 1)) << n;
        }
        return device->GetWrites();
    }
};

TEST_F(SoundOutputTest, BlocksGoIntoTheRingInOrderAsThePlayCursorLeavesThem)
{
    // 1000 stereo frames are looped through 8192 compared frames, so the sound wraps eight times,
    // at places that do not line up with the block borders.
    const std::vector<int16_t> source = Ramp(2 * 1000, 77);
    HAND_FED_BUFFER buffer(source, 2, 44100);
    StartChannel(buffer.get(), true);  // before the output: in its first block
    NULL_AUDIO_DEVICE::SETTINGS settings;
    // The output takes stereo only after 8 and 6 channels are refused.
    settings.accept8 = settings.accept6 = false;
    NULL_DEVICE_OPENER opener(settings);
    SOUND_I* output = SoundInit(nullptr, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(GetSoundOutput(), output);
    EXPECT_EQ(output->GetSampleRate(), 44100u);
    EXPECT_EQ(output->GetFlags() & SOUND_I::kMultichannel, 0u);
    NULL_AUDIO_DEVICE* device = opener.Last();
    EXPECT_EQ(device->GetChannels(), 2u);
    EXPECT_TRUE(device->IsPlaying());
    const std::vector<NULL_AUDIO_DEVICE::WRITE> writes = Run(device, 4);
    const std::vector<float> expected = ReferenceStereo(source, 2, 0.0, 1.0f, true, 4 * 2048);
    for (size_t n = 0; n < 4; ++n) {
        // A block is 2048 frames x 2 channels x 2 bytes = 8192 bytes and the ring holds three of
        // them, so the writes go to 0, 8192, 16384 and 0 again. The fourth block is there to show
        // the wrap.
        EXPECT_EQ(writes[n].offset, (n % 3) * 8192) << n;
        ASSERT_EQ(writes[n].samples.size(), 4096u);
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(writes[n].samples[i], Expected16(expected[n * 4096 + i])) << n << " " << i;
    }
}

TEST_F(SoundOutputTest, SixAndEightChannelDevicesGetThe51Layout)
{
    // Without a loop the 3000 frames end 952 frames into the second block, so the comparison also
    // covers the end of a sound.
    const std::vector<int16_t> source = Ramp(3000, 123);  // mono
    for (uint32_t channels : {6u, 8u}) {
        // The comparison expects this pass's sound alone, so nothing started in the pass before
        // may remain in the mix.
        ResetChannels();
        HAND_FED_BUFFER buffer(source, 1, 44100);
        StartChannel(buffer.get(), false);
        NULL_AUDIO_DEVICE::SETTINGS settings;
        // Eight channels are tried first, so refusing them is enough to get a 6-channel device.
        settings.accept8 = channels == 8;
        NULL_DEVICE_OPENER opener(settings);
        SOUND_I* output = SoundInit(nullptr, false);
        ASSERT_NE(output, nullptr);
        EXPECT_NE(output->GetFlags() & SOUND_I::kMultichannel, 0u);
        NULL_AUDIO_DEVICE* device = opener.Last();
        ASSERT_EQ(device->GetChannels(), channels);
        const std::vector<NULL_AUDIO_DEVICE::WRITE> writes = Run(device, 2);
        const std::vector<float> expected = ReferenceStereo(source, 1, 0.0, 1.0f, false, 2 * 2048);
        for (size_t n = 0; n < 2; ++n) {
            // Offsets are in bytes: the second block starts at 2048 x 6 x 2 = 24576 with six
            // channels and at 32768 with eight.
            EXPECT_EQ(writes[n].offset, n * 2048 * channels * 2);
            ASSERT_EQ(writes[n].samples.size(), 2048u * channels);
            for (size_t k = 0; k < 2048; ++k) {
                // The reference is interleaved stereo, hence the factor 2. A mono source has the
                // same value on both sides, so the left sample stands for both.
                const int16_t s = Expected16(expected[(n * 2048 + k) * 2]);
                // Each side goes to the first pair and again to the last pair of the six; the two
                // channels between stay silent. An 8-channel frame only adds two more silent
                // channels at its end.
                std::vector<int16_t> frame = {s, s, 0, 0, s, s};
                if (channels == 8)
                    frame.insert(frame.end(), {0, 0});
                // Compares the frame as a whole, so a sample in the wrong channel fails as well as
                // a wrong value.
                ASSERT_EQ(std::vector<int16_t>(writes[n].samples.begin() + k * channels,
                                               writes[n].samples.begin() + (k + 1) * channels),
                          frame)
                    << channels << " " << n << " " << k;
            }
        }
        // Releases the output while this pass's buffer and opener still exist; the next pass
        // brings its own.
        SoundRelease();
    }
}

TEST_F(SoundOutputTest, TheConversionClampsTruncatesAndSilencesNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Five stereo frames, one case per sample: both limits, values beyond them, a tiny negative
    // that truncates to 0 (-0.32), NaN of either sign, infinity, and 0.99999, which becomes
    // 32126.68 and then 32126.
    const float bus[] = {1.0f, -1.0f, 1.5f, -0.00001f, nan, -nan, std::numeric_limits<float>::infinity(), 0.5f,
                         -2.0f, 0.99999f};
    int16_t out[10];
    ConvertMasterBlock(bus, 5, false, 2, 1.0f, out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 10),
              (std::vector<int16_t>{32127, -32127, 32127, 0, 0, 0, 32127, 16063, -32127, 32126}));
    // Gain 0 silences; gain 2 doubles before the clamp.
    ConvertMasterBlock(bus, 5, false, 2, 0.0f, out);
    // The infinity in the bus matters here too: infinity x 0 is NaN, so it comes out silent only
    // because NaN is turned into 0.
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
    const float quiet[] = {0.25f, -0.3f};
    ConvertMasterBlock(quiet, 1, false, 2, 2.0f, out);
    // 0.25 x 2 x 32127 = 16063.5, truncated to 16063.
    EXPECT_EQ(out[0], 16063);
    EXPECT_EQ(out[1], Expected16(-0.3f, 2.0f));
}

TEST_F(SoundOutputTest, TheGlobalVolumeNativesScaleBy255)
{
    // The natives hand their result back in thread.result, so the script system has to run before
    // its main thread can be used.
    ASSERT_TRUE(StartScriptSystem());
    VM_THREAD& thread = *MainVMThread;
    SCRIPT_VALUE argument;
    struct CASE {
        int32_t integer;
        float number;
        bool isFloat;
        float volume;
    };
    // 510 shows that the volume is not limited to 1. The float 127.9 loses its fraction before the
    // division, so it gives 127 / 255.
    for (const CASE& c : {CASE{0, 0, false, 0.0f}, CASE{255, 0, false, 1.0f}, CASE{510, 0, false, 2.0f},
                          CASE{0, 127.9f, true, 127.0f / 255.0f}}) {
        argument.Clear();
        if (c.isFloat)
            argument.SetFloat(c.number);
        else
            argument.SetInteger(c.integer);
        EXPECT_TRUE(sound_natives::SetGlobalVolume(&argument, &thread, nullptr));
        EXPECT_EQ(GetGlobalOutputVolume(), c.volume);
        EXPECT_TRUE(sound_natives::GetGlobalVolume(nullptr, &thread, nullptr));
        EXPECT_EQ(thread.result.type, TYPE_NUMERIC);
        EXPECT_EQ(thread.result.AsFloat(), c.volume * 255.0f);
    }
    // A cleared argument holds no number, and the native reports that by returning false.
    argument.Clear();
    EXPECT_FALSE(sound_natives::SetGlobalVolume(&argument, &thread, nullptr));
    EXPECT_STREQ(kSoundOutputSceneRows[0].name, "_SetGlobalVolume");
    EXPECT_STREQ(kSoundOutputSceneRows[1].name, "_GetGlobalVolume");
    EXPECT_STREQ(kSoundOutputSceneRows[1].help, "Sound.");
    // A row with a null name ends the table.
    EXPECT_EQ(kSoundOutputSceneRows[2].name, nullptr);
    StopScriptSystem();
}

TEST_F(SoundOutputTest, TheGlobalVolumeScalesWhatTheDeviceReceives)
{
    const std::vector<int16_t> source(4000, 9000);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    StartChannel(buffer.get(), true);
    // Set before the output exists, so the very first block is already scaled: 9000 x 2 = 18000.
    SetGlobalOutputVolume(510.0f / 255.0f);
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.accept8 = settings.accept6 = false;
    NULL_DEVICE_OPENER opener(settings);
    ASSERT_NE(SoundInit(nullptr, false), nullptr);
    const std::vector<NULL_AUDIO_DEVICE::WRITE> writes = Run(opener.Last(), 1);
    EXPECT_EQ(writes[0].samples[0], Expected16(9000.0f / 32127.0f, 2.0f));
    EXPECT_EQ(writes[0].samples[0], int16_t(18000));
}

TEST_F(SoundOutputTest, ThePlayPositionCountsFramesSinceTheLastWriteAcrossTheRingsEnd)
{
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.accept8 = settings.accept6 = false;
    NULL_DEVICE_OPENER opener(settings);
    SOUND_I* output = SoundInit(nullptr, false);
    NULL_AUDIO_DEVICE* device = opener.Last();
    // Once the mixing thread waits for block 0, holding the channel lock
    // stops it in its next mix, right after it has written that block.
    while (device->GetPositionReads() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CHANNEL_LOCKED hold;
    // Frame 5000 lies in block 2, so block 0 is free to be written. The position is counted from
    // where the cursor stood at that write, which is why it reads 0 and not 5000.
    device->Advance(5000);
    ASSERT_TRUE(device->WaitForWrites(1));
    EXPECT_EQ(output->GetPlayPosition(), 0u);
    device->Advance(100);
    EXPECT_EQ(output->GetPlayPosition(), 100u);
    device->Advance(1900);  // the cursor passes the ring's end
    // 5000 + 100 + 1900 = 7000, and 7000 - 6144 = 856. The cursor is now lower than at the write,
    // so the ring's length has to be added back: 856 - 5000 + 6144 = 2000.
    EXPECT_EQ(device->GetPlayFrame(), 856u);
    EXPECT_EQ(output->GetPlayPosition(), 2000u);
}

TEST_F(SoundOutputTest, EightThenSixThenTwoChannelsAreTried)
{
    struct CASE {
        bool accept8, accept6, accept2;
        uint32_t channels;
    };
    // The first accepted format wins: the first case accepts all three and still expects 8. Each
    // later case refuses one more of the wider formats.
    for (const CASE& c : {CASE{true, true, true, 8}, CASE{false, true, true, 6}, CASE{false, false, true, 2}}) {
        NULL_AUDIO_DEVICE::SETTINGS settings;
        settings.accept8 = c.accept8;
        settings.accept6 = c.accept6;
        settings.accept2 = c.accept2;
        NULL_DEVICE_OPENER opener(settings);
        auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetOutputChannels(), c.channels);
        EXPECT_EQ(opener.Last()->GetChannels(), c.channels);
        EXPECT_TRUE(output->IsMixing());
    }
}

TEST_F(SoundOutputTest, WithoutAnyFormatTheMixerStillAdvancesAndEndsChannels)
{
    // 4000 frames fit into two blocks of 2048, so the channel ends after two mixes.
    HAND_FED_BUFFER buffer(std::vector<int16_t>(4000, 1), 1, 44100);
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.accept8 = settings.accept6 = settings.accept2 = false;
    NULL_DEVICE_OPENER opener(settings);
    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    ASSERT_NE(output, nullptr);
    // With every format refused the output still reports stereo and keeps mixing, although no
    // device plays it.
    EXPECT_EQ(output->GetOutputChannels(), 2u);
    EXPECT_TRUE(output->IsMixing());
    EXPECT_EQ(output->GetPlayPosition(), 0u);
    const uint32_t handle = StartChannel(buffer.get(), false);
    // The mixing thread frees the buffer in its own time, so the test has to wait for it before
    // checking the channel.
    WaitUntil([&] { return GetChannel(handle)->GetBuffer() == nullptr; });
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    EXPECT_EQ(GetChannel(handle)->GetBuffer(), nullptr);  // freed by the mixing thread
}

TEST_F(SoundOutputTest, RefusedCooperativeLevelsLeaveASilentOutputThatStillPauses)
{
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.acceptCooperative = false;
    NULL_DEVICE_OPENER opener(settings);
    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->IsMixing());
    EXPECT_FALSE(opener.Last()->HasBuffer());
    EXPECT_EQ(output->GetPlayPosition(), 0u);
    // No thread was started: pausing must not wait for one to stop.
    auto paused = std::async(std::launch::async, [&] { output->SetPaused(true); });
    // Pausing on another thread puts a limit on the wait, so a pause that never returned would be
    // reported here. A std::async future still blocks in its destructor until its task has ended.
    ASSERT_EQ(paused.wait_for(kGenerousWait), std::future_status::ready);
    EXPECT_TRUE(output->IsPaused());
}

TEST_F(SoundOutputTest, PausingTwiceAndResumingOnceLeavesTheOutputRunning)
{
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.accept8 = settings.accept6 = false;
    NULL_DEVICE_OPENER opener(settings);
    auto* output = static_cast<SOUND_DIRECTX*>(SoundInit(nullptr, false));
    NULL_AUDIO_DEVICE* device = opener.Last();
    output->SetPaused(false);  // not paused: nothing changes
    EXPECT_FALSE(output->IsPaused());
    EXPECT_TRUE(output->IsMixing());
    output->SetPaused(true);
    EXPECT_TRUE(output->IsPaused());
    // Pausing stops the mixing and gives up the device's buffer, so there is no cursor to measure
    // from and the play position reads 0.
    EXPECT_FALSE(output->IsMixing());
    EXPECT_FALSE(device->HasBuffer());
    EXPECT_EQ(output->GetPlayPosition(), 0u);
    output->SetPaused(true);
    EXPECT_TRUE(output->IsPaused());
    // Paused is a state and not a count: one resume undoes both pauses, then takes a new buffer
    // and starts it.
    output->SetPaused(false);
    EXPECT_FALSE(output->IsPaused());
    EXPECT_TRUE(output->IsMixing());
    EXPECT_TRUE(device->HasBuffer());
    EXPECT_TRUE(device->IsPlaying());
}

TEST_F(SoundOutputTest, APausedChannelKeepsItsPlaceAndGoesOnAfterTheResume)
{
    const std::vector<int16_t> source = Ramp(9000, 5);
    HAND_FED_BUFFER buffer(source, 1, 44100);
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.acceptCooperative = false;  // an output without a thread: the test mixes
    NULL_DEVICE_OPENER opener(settings);
    SOUND_I* output = SoundInit(nullptr, false);
    const uint32_t handle = StartChannel(buffer.get(), false);
    const std::vector<float> expected = ReferenceStereo(source, 1, 0.0, 1.0f, false, 2 * 2048);
    // One mix fills the bus with 2048 stereo frames, which are 4096 floats, and moves the channel
    // on by 2048 frames.
    output->MixStereo();
    EXPECT_EQ(std::vector<float>(output->GetMasterBus(), output->GetMasterBus() + 4096),
              std::vector<float>(expected.begin(), expected.begin() + 4096));
    GetChannel(handle)->SetPaused(true);
    StopChannel(handle);  // a paused channel is not freed, even stopped
    // The bus must come out as zeros and not as the block before, so each mix has to start from
    // silence even when no channel adds to it.
    output->MixStereo();
    EXPECT_EQ(std::vector<float>(output->GetMasterBus(), output->GetMasterBus() + 4096), std::vector<float>(4096, 0.0f));
    EXPECT_EQ(GetChannel(handle)->GetPosition(), 2048u);
    EXPECT_EQ(GetChannel(handle)->GetBuffer(), buffer.get());
    GetChannel(handle)->SetPaused(false);
    output->MixStereo();  // stopped: freed now
    EXPECT_EQ(GetChannel(handle)->GetBuffer(), nullptr);
    const uint32_t again = StartChannel(buffer.get(), false);
    // Puts the new channel where the first one stood after its first block. It is paused before
    // any mix, so the next mix must leave this position alone.
    GetChannel(again)->SetPosition(2048);
    GetChannel(again)->SetPaused(true);
    output->MixStereo();
    GetChannel(again)->SetPaused(false);
    output->MixStereo();
    // Compared from frame 256 of the block on, which is source frame 2048 + 256 = 2304; the frames
    // before it are left out. A paused mix that had moved the channel would shift all these
    // samples.
    EXPECT_EQ(std::vector<float>(output->GetMasterBus() + 2 * 256, output->GetMasterBus() + 4096),
              std::vector<float>(expected.begin() + 4096 + 2 * 256, expected.end()));
}

TEST_F(SoundOutputTest, ChannelsAddUpOnTheMasterBus)
{
    const std::vector<int16_t> a = Ramp(3000, 3), b = Ramp(3000, 17);
    HAND_FED_BUFFER first(a, 1, 44100), second(b, 1, 22050);
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.acceptCooperative = false;
    NULL_DEVICE_OPENER opener(settings);
    SOUND_I* output = SoundInit(nullptr, false);
    StartChannel(first.get(), false);
    const uint32_t after = StartChannel(second.get(), false);
    // The flag must make no difference to this sum: the channel is still added to the same bus.
    GetChannel(after)->SetAfterMaster(true);
    output->MixStereo();
    const std::vector<float> ea = ReferenceStereo(a, 1, 0.0, 1.0f, false, 2048);
    // 22050 Hz on a 44100 Hz output advances half a source frame per output frame, hence the step
    // of 0.5.
    const std::vector<float> eb = ReferenceStereo(b, 1, 0.0, 0.5f, false, 2048);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(output->GetMasterBus()[i], ea[i] + eb[i]) << i;
}

TEST_F(SoundOutputTest, AFailedLockPrintsAndSkipsTheBlock)
{
    ClearSoundPrinted();
    SetSoundPrintCallback(CaptureSoundPrint);
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.accept8 = settings.accept6 = false;
    settings.failLocks = true;
    // Run cannot be used here, since it waits for writes that never come. The cursor has to move
    // by itself to bring the mixing thread to one lock after another.
    settings.autoAdvance = 700;
    NULL_DEVICE_OPENER opener(settings);
    ASSERT_NE(SoundInit(nullptr, false), nullptr);
    // The message is 24 characters long with its line end. Waiting for two shows that the thread
    // goes on after the first failure.
    WaitUntil([] { return SoundPrinted().size() >= 2 * 24; });
    EXPECT_TRUE(opener.Last()->GetWrites().empty());
    SoundRelease();
    ASSERT_GE(SoundPrinted().size(), 2u * 24);
    // More than two messages may have arrived by now, so only the first 48 characters are
    // compared.
    EXPECT_EQ(SoundPrinted().substr(0, 48), "can't lock sound buffer\ncan't lock sound buffer\n");
}

TEST_F(SoundOutputTest, SoundInitAgainReplacesTheOutputAndSilentMakesNone)
{
    NULL_DEVICE_OPENER opener;
    SOUND_I* first = SoundInit(nullptr, false);
    ASSERT_NE(first, nullptr);
    // The handle is an arbitrary non-null value that points to no object. After this call the
    // first output has been replaced, so its pointer must not be used again.
    SOUND_I* second = SoundInit(reinterpret_cast<void*>(0x1234), false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetSoundOutput(), second);
    // Asking for silence also removes the output that was there, so the release below runs with
    // none left and must cope with that.
    EXPECT_EQ(SoundInit(nullptr, true), nullptr);
    EXPECT_EQ(GetSoundOutput(), nullptr);
    SoundRelease();
    EXPECT_EQ(GetSoundOutput(), nullptr);
}

TEST_F(SoundOutputTest, ListenersStartAtTheirDefaults)
{
    NULL_DEVICE_OPENER opener;
    SOUND_I* output = SoundInit(nullptr, false);
    for (uint32_t index = 0; index < SOUND_I::kListeners; ++index) {
        const SOUND_I::LISTENER listener = output->GetListener(index);
        EXPECT_EQ(std::vector<float>(listener.position, listener.position + 3), (std::vector<float>{0, 0, 0}));
        // By default a listener sits at the origin and looks along +z, with +y up and +x to the
        // right.
        EXPECT_EQ(std::vector<float>(listener.forward, listener.forward + 3), (std::vector<float>{0, 0, 1}));
        EXPECT_EQ(std::vector<float>(listener.up, listener.up + 3), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(std::vector<float>(listener.right, listener.right + 3), (std::vector<float>{1, 0, 0}));
    }
    SOUND_I::LISTENER moved;
    moved.position[0] = 500.0f;
    moved.right[0] = -1.0f;
    output->SetListener(1, moved);
    EXPECT_EQ(output->GetListener(1).position[0], 500.0f);
    EXPECT_EQ(output->GetListener(1).right[0], -1.0f);
    // Reading listener 0 back shows that each listener keeps its own values.
    EXPECT_EQ(output->GetListener(0).position[0], 0.0f);
}

} // namespace
