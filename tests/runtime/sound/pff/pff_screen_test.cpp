// A PFF video reaching the screen: "VIDEO_DDS" frames of flat colours,
// encoded here by the player's encoder, played on a manual stopwatch onto
// the file's dynamic texture, which a picture frame covering the back
// buffer draws through the fixed-function renderer, headless. Every
// colour is a 5-6-5 colour widened to 8 bits the way DXT1 decoding widens
// it, so a flat DXT1 block of it decodes to exactly that colour: every
// pixel read back is the colour of the frame due at the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "renderers/d3d9/dx_frame_picture.h"
#include "runtime/script/profiler.h"
#include "runtime/sound/pff/pff_codec.h"
#include "runtime/sound/pff/pff_video.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/runtime/sound/pictures/picture_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::atomic<int64_t> g_ticks{0};
int64_t FakeNow() { return g_ticks.load(); }
int64_t FakeFrequency() { return 1000000; }

constexpr float kStep = 0.04f;
constexpr int kFrames = 24;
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

class PffScreenTest : public StartedFixedTest {
protected:
    void SetUp() override
    {
        StartedFixedTest::SetUp();
        PROFILER::SetCounter(&FakeNow, &FakeFrequency);
    }
    void TearDown() override
    {
        PROFILER::SetCounter(nullptr, nullptr);
        StartedFixedTest::TearDown();
    }
    // The pictures as 32 x 32 DXT1 files, encoded into "v.pff".
    void MakeVideo()
    {
        std::filesystem::create_directories(m_dir.File("frames"));
        std::string command = "true";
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
        DebugOutputOf([&] {
            ASSERT_TRUE(writer.Encode("VIDEO_DDS", m_dir.File("frames").c_str(), 0, nullptr, nullptr, nullptr, 0,
                                      nullptr, nullptr, kStep));
        });
    }
    // A new renderer frame (the texture fills once a frame), the picture
    // drawn over the whole back buffer, read back.
    std::vector<uint32_t> Draw(qzcFramePicture* picture)
    {
        gfx->Render(nullptr, nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        qzDxSetFrameState(device);
        gfx->ApplyViewport(qzsRect(0.0f, 0.0f, float(kWidth), float(kHeight)));
        picture->Synchronize();
        picture->Render();
        device->EndScene();
        return ReadBackBuffer();
    }

    TempDir m_dir;
};

}  // namespace

TEST_F(PffScreenTest, EveryShownFrameReachesTheScreenInItsColour)
{
    MakeVideo();
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("v.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    qzcFramePicture* picture = nullptr;
    std::set<int> drawn;
    for (int update = 0; update < 100 && (player.GetState() & PFF_CODEC::kPlaying); ++update) {
        g_ticks += int64_t(kStep * 1e6 + 0.5);
        if (!player.Update(kStep))
            continue;
        PFF_VIDEO* video = player.GetVideo();
        ASSERT_NE(video, nullptr);
        const int index = FrameAt(player.GetClock());
        if (index < 0 || !video->GetShownFrame())
            continue;
        qzcTextureDynamic* texture = video->GetTexture();
        ASSERT_NE(texture, nullptr) << "the file's texture, made with the renderer running";
        if (!picture) {
            picture = New<qzcFramePicture>(kPictureClass);
            picture->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
            picture->SetFlags(qzFlags(qzFRAME_CHANGED));
            picture->SetTexture(texture);
            picture->SetScale(qzsPoint2f(1.0f, 1.0f));
            picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
            picture->SetColor(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
            ASSERT_EQ(picture->InitGfxRT(1, nullptr), qzOK);
        }
        const std::vector<uint32_t> pixels = Draw(picture);
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != FrameColour(index);
        EXPECT_EQ(wrong, 0) << "frame " << index << ": first pixel " << std::hex << pixels[0] << ", wants "
                            << FrameColour(index);
        drawn.insert(index);
    }
    if (picture)
        picture->SetTexture(nullptr);
    player.Stop();
    // Frames 0 and 1 are both due at the first update's clock: frame 0 is
    // skipped, every later frame is drawn.
    EXPECT_EQ(drawn.size(), size_t(kFrames - 1));
    EXPECT_EQ(*drawn.begin(), 1);
    EXPECT_EQ(*drawn.rbegin(), kFrames - 1);
}
