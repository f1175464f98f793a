// A PFF file with a video and a WAV track played with the mixer running
// on a free-running test device: the decode thread, the main thread and
// the mixing thread through play, pause, resume, stop and restart.
// The track's channel plays the stream buffer with its mix (volume group
// "Video") in slot 6, pauses with the video and resumes with it. Built
// also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/base/files/io_mem_external.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/pff/pff_codec.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/media/video/pff_bytes.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

class PffThreadsTest : public SoundTest {
protected:
    void TearDown() override
    {
        SoundRelease();
        SoundTest::TearDown();
    }
    TempDir m_dir;
};

}  // namespace

TEST_F(PffThreadsTest, DecodeMainAndMixingThreadsThroughPlayPauseStopAndRestart)
{
    std::filesystem::create_directories(m_dir.File("frames"));
    std::string command = "sox -n -r 22050 -c 2 -b 16 " + m_dir.File("t.wav") + " synth 2.0 sine 300";
    for (int f = 0; f < 40; ++f)
        command += " && convert -size 32x16 xc:'rgb(" + std::to_string(f * 6) +
                   ",40,90)' -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                   m_dir.File("frames/f" + std::to_string(100 + f) + ".dds");
    ASSERT_TRUE(RunCommand(command));
    {
        PFF_CODEC writer;
        ASSERT_TRUE(writer.Open(m_dir.File("v.pff").c_str(), true));
        const char* codec[] = {"SOUND_WAV"};
        const char* language[] = {"EN"};
        const std::string wav = m_dir.File("t.wav");
        const char* file[] = {wav.c_str()};
        DebugOutputOf([&] {
            ASSERT_TRUE(writer.Encode("VIDEO_DDS", m_dir.File("frames").c_str(), 1, codec, language, file, 0, nullptr,
                                      nullptr, 0.02f));
        });
    }
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.autoAdvance = 256;
    settings.keepSamples = false;
    NULL_DEVICE_OPENER opener(settings);
    ASSERT_NE(SoundInit(nullptr, false), nullptr);
    MIX_GROUP_VOLUMES[4].store(1.0f);

    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("v.pff").c_str(), false));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(player.Play());
        int updates = 0;
        while ((player.GetState() & PFF_CODEC::kPlaying) && updates < 60) {
            player.Update(0.02f);
            if (updates == 5) {
                PFF_SOUND* sound = player.GetSound();
                ASSERT_NE(sound, nullptr);
                CHANNEL_LOCKED hold;
                SOUND_CHANNEL* channel = GetChannel(sound->GetChannelHandle());
                ASSERT_NE(channel, nullptr);
                EXPECT_TRUE(channel->IsPlaying());
                auto* mix = static_cast<MIX*>(channel->GetEffect(PFF_SOUND::kMixSlot));
                ASSERT_NE(mix, nullptr);
                EXPECT_EQ(mix->group, PFF_SOUND::kVideoGroup);
            }
            if (updates == 10)
                player.SetPaused(true);
            if (updates == 12) {
                player.Update(0.02f);
                CHANNEL_LOCKED hold;
                EXPECT_TRUE(GetChannel(player.GetSound()->GetChannelHandle())->IsPaused());
            }
            if (updates == 15)
                player.SetPaused(false);
            if (updates == 17) {
                CHANNEL_LOCKED hold;
                EXPECT_FALSE(GetChannel(player.GetSound()->GetChannelHandle())->IsPaused())
                    << "the track resumes with the video";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++updates;
        }
        player.Stop();
        EXPECT_EQ(player.GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kRunning), 0u);
    }
}

// The track's channel is left alone while it drifts by 2048 sample frames
// or less from where the frame time lies in the ring, and re-positioned
// there from 2049 on, either way. No mixing runs: only the test moves the
// channel.
TEST_F(PffThreadsTest, TheTracksChannelIsRepositionedFrom2049FramesOfDrift)
{
    const uint32_t rate = 22050;
    PFF_BYTES block;
    block.Raw(WavHeader(2, rate, 400000)).Number<uint32_t>(4000).Raw(Bytes(4000, 0));
    struct CASE {
        int32_t drift;  // the frame time's place less the channel's position
        bool moved;
    } cases[] = {{2048, false}, {2049, true}, {-2048, false}, {-2049, true}, {0, false}, {20000, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.drift);
        PFF_SOUND_WAV sound;
        IO_MEM_EXTERNAL in(static_cast<const void*>(block.bytes.data()), uint32_t(block.bytes.size()), false);
        ASSERT_TRUE(sound.Decode(in, uint32_t(block.bytes.size())));
        ASSERT_TRUE(sound.Start(0.0));  // the channel starts at 0
        const uint32_t ring = sound.GetBuffer()->dataSize / 4;
        ASSERT_GT(ring, 30000u);
        const uint32_t position = 5000;
        {
            CHANNEL_LOCKED hold;
            SOUND_CHANNEL* channel = GetChannel(sound.GetChannelHandle());
            ASSERT_NE(channel, nullptr);
            channel->SetPosition(position);
        }
        // A time whose place, rate x time truncated, is the target.
        const uint32_t target = uint32_t(int32_t(position) + c.drift);
        ASSERT_TRUE(sound.Start((double(target) + 0.5) / rate));
        CHANNEL_LOCKED hold;
        EXPECT_EQ(GetChannel(sound.GetChannelHandle())->GetPosition(), c.moved ? target : position);
    }
}
