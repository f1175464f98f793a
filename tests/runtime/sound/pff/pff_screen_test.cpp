// A PFF video reaching the screen: "VIDEO_DDS" frames of flat colours,
// encoded here by the player's encoder, played on a manual stopwatch onto
// the file's dynamic texture, which a picture frame of a scene covering
// the back buffer draws through the fixed-function renderer, headless, on
// the calling thread and on the renderer's render thread (where the
// texture's fill runs while the decode thread decodes and the mixing
// thread of a free-running test device mixes the file's WAV track),
// through play, pause, stop and restart. Every colour is a 5-6-5 colour widened to
// 8 bits as DXT1 decoding widens it, so a flat DXT1 block of it decodes to
// exactly that colour: every pixel read back is the colour of the frame
// due at the clock. Built also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/media/video/pff_video.h"
#include "runtime/script/vm/profiler.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/pff/pff_codec.h"
#include "tests/renderers/fixed/scene_fixture.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/sound/null_audio_device.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::atomic<int64_t> g_ticks{0};
int64_t FakeNow() { return g_ticks.load(); }
int64_t FakeFrequency() { return 1000000; }

constexpr float kStep = 0.04f;
constexpr int kFrames = 64;
constexpr uint32_t kPictureClass = 27;

// A 5-6-5 field value whose 8-bit widening is the same by both ways a
// DXT1 decoder may widen it (the high bits repeated into the low ones, or
// v x 255 / max rounded): the n-th such value, counted round.
uint32_t Widened(uint32_t n, int bits)
{
    const uint32_t max = (1u << bits) - 1;
    std::vector<uint32_t> agreeing;
    for (uint32_t v = 0; v <= max; ++v) {
        const uint32_t repeated = (v << (8 - bits)) | (v >> (2 * bits - 8));
        if (repeated == uint32_t(std::lround(v * 255.0 / max)))
            agreeing.push_back(repeated);
    }
    return agreeing[n % agreeing.size()];
}

// Frame f's colour, A8R8G8B8, of such values: a flat DXT1 block of it
// decodes to exactly this colour.
uint32_t FrameColour(int f)
{
    return 0xFF000000u | (Widened(uint32_t(f * 5 + 3), 5) << 16) | (Widened(uint32_t(f * 7 + 1), 6) << 8) |
           Widened(uint32_t(40 - f * 3), 5);
}

// The newest frame whose time (i x step) is at or below the clock.
int FrameAt(double clock)
{
    int index = -1;
    for (int i = 0; i < kFrames; ++i)
        if (double(i) * double(kStep) <= clock)
            index = i;
    return index;
}

class PffScreenTest : public scene_test::SceneTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        PROFILER::SetCounter(&FakeNow, &FakeFrequency);
        ResetChannels();
    }
    void TearDown() override
    {
        SoundRelease();
        ResetChannels();
        PROFILER::SetCounter(nullptr, nullptr);
        SceneTest::TearDown();
    }
    uint32_t StartFlags() const override { return GetParam() ? uint32_t(qzGFX_MULTITHREADED) : 0u; }

    // The pictures as 32 x 32 DXT1 files and a tone, encoded into "v.pff".
    void MakeVideo()
    {
        std::filesystem::create_directories(m_dir.File("frames"));
        std::string command = "sox -n -r 22050 -c 2 -b 16 " + m_dir.File("t.wav") + " synth 2.6 sine 300";
        for (int f = 0; f < kFrames; ++f) {
            const uint32_t c = FrameColour(f);
            char name[32];
            std::snprintf(name, sizeof name, "frames/f%03d.dds", f);
            command += " && convert -size 32x32 xc:'rgb(" + std::to_string((c >> 16) & 0xFF) + "," +
                       std::to_string((c >> 8) & 0xFF) + "," + std::to_string(c & 0xFF) +
                       ")' -define dds:compression=dxt1 -define dds:mipmaps=0 " + m_dir.File(name);
        }
        ASSERT_TRUE(RunCommand(command));
        PFF_CODEC writer;
        ASSERT_TRUE(writer.Open(m_dir.File("v.pff").c_str(), true));
        const char* codec[] = {"SOUND_WAV"};
        const char* language[] = {"EN"};
        const std::string wav = m_dir.File("t.wav");
        const char* file[] = {wav.c_str()};
        DebugOutputOf([&] {
            ASSERT_TRUE(writer.Encode("VIDEO_DDS", m_dir.File("frames").c_str(), 1, codec, language, file, 0,
                                      nullptr, nullptr, kStep));
        });
    }
    // A scene whose camera covers the back buffer and whose one picture
    // frame, covering it too, shows the texture.
    void MakeScene(qzcBaseTexture* texture)
    {
        m_scene = NewScene(0x1E1 | qzcDxnsScene::kClearColor, 0xFF000000u);
        NewCamera(m_scene, qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        m_picture = New<qzcFramePicture>(kPictureClass);
        m_picture->SetTexture(texture);
        m_picture->SetScale(qzsPoint2f(1.0f, 1.0f));
        m_picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        m_picture->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
        m_picture->SetFlags(qzFlags(qzFRAME_CHANGED));
        m_scene->AddFrame(m_picture);
        ASSERT_EQ(m_scene->InitGfxRT(1, nullptr), qzOK);
        opened.insert(m_scene);
    }
    // One frame of the renderer (drawn on its render thread when it has
    // one), read back once drawn: the pixels not in `colour`.
    int DrawWrong(uint32_t colour)
    {
        m_scene->Update(1);
        EXPECT_EQ(gfx->Render(m_scene, nullptr), qzOK);
        qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
        if (!shot || shot->GetWidth() != kWidth || shot->GetHeight() != kHeight ||
            shot->GetFormat() != qzFMT_A8R8G8B8) {
            ADD_FAILURE() << "no screenshot";
            return -1;
        }
        const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
        int wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i)
            wrong += (pixels[i] | 0xFF000000u) != colour;
        return wrong;
    }
    // Plays from the start: every update draws; pauses for 3 updates
    // after update `pauseAt`; stops after update `stopAt` (or at the end).
    // The frames drawn.
    std::set<int> Play(PFF_CODEC& player, int pauseAt, int stopAt)
    {
        std::set<int> drawn;
        EXPECT_TRUE(player.Play());
        for (int update = 0; update <= stopAt && (player.GetState() & PFF_CODEC::kPlaying); ++update) {
            const bool paused = update > pauseAt && update <= pauseAt + 3;
            player.SetPaused(paused);
            const double before = player.GetClock();
            g_ticks += int64_t(kStep * 1e6 + 0.5);
            if (!player.Update(kStep))
                continue;
            if (paused) {
                EXPECT_EQ(player.GetClock(), before) << "the clock stands while paused";
            }
            if (PFF_SOUND* sound = player.GetSound()) {
                // The track's channel, mixed on the device's thread, pauses
                // and resumes with the video.
                CHANNEL_LOCKED hold;
                SOUND_CHANNEL* channel = GetChannel(sound->GetChannelHandle());
                if (channel && update > 0) {
                    EXPECT_EQ(channel->IsPaused(), paused) << "update " << update;
                    ++m_channelChecks;
                }
            }
            PFF_VIDEO* video = player.GetVideo();
            const int index = FrameAt(player.GetClock());
            if (!video || index < 0 || !video->GetShownFrame())
                continue;
            if (!m_scene) {
                EXPECT_NE(video->GetTexture(), nullptr) << "the file's texture, made with the renderer running";
                if (!video->GetTexture())
                    return drawn;
                MakeScene(video->GetTexture());
            }
            // With the render thread, only a paused picture is read back:
            // otherwise the frame is handed over and the next update runs
            // while the render thread draws and fills.
            if (GetParam() && !(paused && update > pauseAt + 1)) {
                m_scene->Update(1);
                EXPECT_EQ(gfx->Render(m_scene, nullptr), qzOK);
                continue;
            }
            EXPECT_EQ(DrawWrong(FrameColour(index)), 0) << "frame " << index;
            drawn.insert(index);
        }
        // The picture lets the texture go before the player releases it.
        m_picture->SetTexture(nullptr);
        m_scene->Update(1);
        gfx->Render(m_scene, nullptr);
        m_scene->RemoveFrame(m_picture);
        player.Stop();
        EXPECT_EQ(player.GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kRunning), 0u);
        m_scene = nullptr;
        return drawn;
    }

    TempDir m_dir;
    qzcScene* m_scene = nullptr;
    qzcFramePicture* m_picture = nullptr;
    int m_channelChecks = 0;
};

}  // namespace

TEST_P(PffScreenTest, EveryShownFrameReachesTheScreenInItsColourThroughPauseStopAndRestart)
{
    MakeVideo();
    NULL_AUDIO_DEVICE::SETTINGS settings;
    settings.autoAdvance = 256;
    settings.keepSamples = false;
    NULL_DEVICE_OPENER opener(settings);
    ASSERT_NE(SoundInit(nullptr, false), nullptr);
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("v.pff").c_str(), false));
    // Stopped half-way, then played again from the start to the end.
    const std::set<int> first = Play(player, 4, 12);
    const std::set<int> whole = Play(player, 8, 1000);
    EXPECT_GT(m_channelChecks, 20) << "the track's channel was looked at";
    if (GetParam()) {
        // The picture paused after 5 updates, then after 9.
        EXPECT_EQ(first, std::set<int>{5});
        EXPECT_EQ(whole, std::set<int>{9});
        return;
    }
    // 10 updates move the clock to frame 10 (3 stand while paused).
    EXPECT_EQ(first.size(), 10u);
    // Frames 0 and 1 are both due at the first update's clock: frame 0 is
    // skipped, every later frame is drawn.
    EXPECT_EQ(whole.size(), size_t(kFrames - 1));
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(*whole.begin(), 1);
    EXPECT_EQ(*whole.rbegin(), kFrames - 1);
}

INSTANTIATE_TEST_SUITE_P(RenderThread, PffScreenTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Threaded") : std::string("OnTheCaller");
                         });
