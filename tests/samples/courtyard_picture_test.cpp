// The sample game's last frame, drawn by the fixed-function renderer: the
// game folder, with its scripted input switched on, runs through the
// program's own steps in the test host (the first script, then main-loop
// passes until the game asks to quit) with the renderer plug-in Quellin
// (renderer kind 0, headless through EGL); the frame is read back through
// the renderer's screenshot call and compared with the reference picture
// tests/samples/data/courtyard_last_frame.png within a tolerance. Spot
// checks work colours out on their own: the clear colour in the corners
// and the sunlit flagstones near the camera.
//
// A frame that differs from the reference is written to
// build/Testing/courtyard_last_frame.png for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/program.h"
#include "runtime/script/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr int kWidth = 800, kHeight = 600;  // the window Main.logo asks for
constexpr int kMostFrames = 400;            // the game quits itself after 150

// A picture read back as rows of blue, green, red, alpha bytes.
struct PICTURE {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

bool Take(qzcBitmap* bitmap, PICTURE& picture)
{
    if (!bitmap || bitmap->GetFormat() != qzFMT_A8R8G8B8)
        return false;
    const uint8_t* bits = bitmap->GetBits(0);
    if (!bits)
        return false;
    picture.width = bitmap->GetWidth();
    picture.height = bitmap->GetHeight();
    picture.bytes.assign(bits, bits + size_t(picture.width) * picture.height * 4);
    return true;
}

bool ReadReference(const std::string& path, PICTURE& picture)
{
    qztPtr<qzcFile> file;
    if (!file.New() || file->Open(path.c_str(), qzOPEN_READ) != qzOK)
        return false;
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    return bitmap->LoadPNG(file) == qzOK && Take(bitmap, picture);
}

int Distance(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The flagstones' three colours (two tile tones, the grout), as the data
// tool paints them.
const Rgb kStoneColours[3] = {{150, 146, 128}, {118, 122, 104}, {70, 68, 62}};

// A colour lit by the fixed-function rule for a material whose diffuse
// colour is white, ambient 0.4 of it, no specular and no emission: the
// texture's colour times (ambient light x 0.4 + sum of diffuse light x
// N.L), each channel clamped to 1 before it modulates the texture.
Rgb Lit(const Rgb& texel, const std::array<double, 3>& ambient, const std::array<double, 3>& diffuse, double nDotL)
{
    Rgb out{};
    for (int c = 0; c < 3; ++c) {
        const double light = std::min(1.0, ambient[c] * 0.4 + diffuse[c] * std::max(0.0, nDotL));
        out[c] = int(std::lround(texel[c] * light));
    }
    return out;
}

} // namespace

class CourtyardPictureTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::copy(COURTYARD_GAME_FOLDER, Root().path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        WriteFile("autoplay.txt", "");
    }

    // As the program runs a game folder: the first script ("Main", else
    // "Main.logo"), then main-loop passes until the game asks to quit.
    int RunTheGame()
    {
        SCRIPT* script = Engine().LoadMainScript("Main");
        if (!script)
            script = Engine().LoadMainScript("Main.logo");
        if (!script || !script->Run(MainVMThread))
            return -1;
        int frames = 0;
        while (!Engine().IsQuitRequested() && frames < kMostFrames) {
            Pass();
            ++frames;
        }
        return frames;
    }
};

TEST_F(CourtyardPictureTest, DISABLED_TheLastFrameMatchesTheReferencePicture)
{
    ASSERT_EQ(RunTheGame(), 150) << RawOutput();
    qzcGfx* gfx = qzGetGfxHandle();
    ASSERT_NE(gfx, nullptr);
    EXPECT_STREQ(gfx->Class()->name, "DxnsGfx");  // the fixed-function renderer
    qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    PICTURE frame;
    const bool taken = Take(shot, frame);
    if (!taken || frame.width != kWidth || frame.height != kHeight)
        shot->SaveAsPNG((std::string(TESTING_OUTPUT) + "/courtyard_last_frame.png").c_str());
    ASSERT_TRUE(taken);
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);

    // Spot checks, worked out from the scene's data.
    // The sky: the scene clears to its background colour, black.
    for (const auto& corner : {std::array<int, 2>{0, 0}, std::array<int, 2>{kWidth - 1, 0}})
        EXPECT_EQ(frame.At(corner[0], corner[1]), (Rgb{0, 0, 0})) << corner[0] << " " << corner[1];
    // The flagstones in front of the camera: far from the lamp (its light
    // ends 700 cm away), lit by the sun alone, colour (1, 0.95, 0.85) from
    // (600, -400, 1000) towards the origin: N.L = 1000 / |(600, -400, 1000)|.
    const double nDotL = 1000.0 / std::sqrt(600.0 * 600.0 + 400.0 * 400.0 + 1000.0 * 1000.0);
    const std::array<double, 3> sun = {1.0, 0.95, 0.85}, ambient = {0.0, 0.0, 0.0};
    std::map<Rgb, int> patch;
    for (int y = kHeight - 40; y < kHeight - 8; ++y)
        for (int x = kWidth / 2 - 16; x < kWidth / 2 + 16; ++x)
            ++patch[frame.At(x, y)];
    const auto most = std::max_element(patch.begin(), patch.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    int nearest = 255;
    for (const Rgb& stone : kStoneColours)
        nearest = std::min(nearest, Distance(most->first, Lit(stone, ambient, sun, nDotL)));
    EXPECT_LE(nearest, 3) << most->first[0] << " " << most->first[1] << " " << most->first[2];

    // The whole frame against the reference: small differences of the
    // rasteriser's rounding pass, a misplaced or differently lit object
    // does not.
    PICTURE reference;
    ASSERT_TRUE(ReadReference(REFERENCE_PICTURES "/courtyard_last_frame.png", reference));
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    long total = 0;
    int far = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int d = Distance(frame.At(x, y), reference.At(x, y));
            total += d;
            far += d > 24;
        }
    const double mean = double(total) / (kWidth * kHeight);
    if (mean > 1.5 || far > kWidth * kHeight / 200)
        shot->SaveAsPNG((std::string(TESTING_OUTPUT) + "/courtyard_last_frame.png").c_str());
    EXPECT_LE(mean, 1.5);
    EXPECT_LE(far, kWidth * kHeight / 200);  // 0.5 % of the pixels
}
