// "TextureEditable": the grid picture, brushes made by ImageMagick stamped
// upright, turned a quarter and turned 30 degrees (each pixel checked
// against the texel the rules name), intensity 0, the nearest-scaled copy
// into a dynamic texture, brushes shared by name, and "1.0V" files written,
// read, written by hand and malformed. Also built with a collection on
// every allocation.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/game/engine/game_engine.h"
#include "runtime/physics/texture_editable.h"
#include "runtime/physics/texture_editable_file.h"
#include "tests/runtime/level/objects/objects_fixture.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/physics/current_folder.h"

namespace {

constexpr int kBrushW = 32, kBrushH = 16;
// A brush texel names its own column and row: red 5 + 7 u, green 7 + 14 v,
// blue 250 (never a grid grey).
uint8_t RedOf(int u) { return uint8_t(5 + 7 * u); }
uint8_t GreenOf(int v) { return uint8_t(7 + 14 * v); }

// The brush as a 24-bit TGA made by ImageMagick from raw RGB bytes, its
// origin at the top left as the rows were given.
void MakeBrush(const std::string& tga)
{
    std::string rgb;
    for (int v = 0; v < kBrushH; ++v)
        for (int u = 0; u < kBrushW; ++u)
            rgb += char(RedOf(u)), rgb += char(GreenOf(v)), rgb += char(250);
    std::ofstream(tga + ".rgb", std::ios::binary).write(rgb.data(), std::streamsize(rgb.size()));
    ASSERT_TRUE(RunCommand("convert -size " + std::to_string(kBrushW) + "x" + std::to_string(kBrushH) +
                           " -depth 8 rgb:" + tga + ".rgb -type TrueColor -orient TopLeft " + tga));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

class TextureEditableTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // Brushes load through the game's bitmap rule, as in a game.
        GetGameEngine();
        extraClasses.push_back(&TextureEditableDescriptor());
        m_folder = std::make_unique<CURRENT_FOLDER>();
    }
    void TearDown() override
    {
        ObjectsTest::TearDown();
        m_folder.reset();
    }
    TEXTURE_EDITABLE& Picture(size_t slot) { return At<TEXTURE_EDITABLE>(slot); }
    const uint8_t* PixelAt(size_t slot, int x, int y) { return Picture(slot).Pixels() + (size_t(y) * Picture(slot).Width() + x) * 4; }
    // A 100 x 70 picture made by a script, with the brush loaded.
    size_t PictureWithBrush()
    {
        MakeBrush("brush.tga");
        EXPECT_EQ(RunObjects("set pic using TextureEditable [100 70]\npic._LoadBrush \"brush.tga\"\n"), "");
        return HoldGlobal("pic");
    }
    // `_ApplyBrush` on the held picture, as the machine calls it.
    bool Stamp(size_t e, float x, float y, float sx, float sy, float angle, float k)
    {
        const size_t at = NewPoint2(x, y), scale = NewPoint2(sx, sy);
        return Call(TextureEditableDescriptor(), "_ApplyBrush", e,
                    {ARG::Held(at), ARG::Held(scale), ARG::Float(angle), ARG::Float(k)});
    }

private:
    std::unique_ptr<CURRENT_FOLDER> m_folder;
};

TEST_F(TextureEditableTest, ANewPictureIsAGrid)
{
    ASSERT_EQ(RunObjects("set pic using TextureEditable [100 70]\n"), "");
    const size_t e = HoldGlobal("pic");
    ASSERT_EQ(Picture(e).Width(), 100);
    ASSERT_EQ(Picture(e).Height(), 70);
    EXPECT_EQ(Picture(e).changed, 1);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t grey = x == 0 || x == 64 || y == 0 || y == 64 ? 50 : 127;
            const uint8_t* p = PixelAt(e, x, y);
            ASSERT_EQ(p[0], grey) << x << " " << y;
            ASSERT_EQ(p[1], grey);
            ASSERT_EQ(p[2], grey);
            ASSERT_EQ(p[3], 255);
        }
    // Sizes outside 1 to 65,535 and other fields are refused.
    const size_t t = Hold(TEXTURE_EDITABLE::Create());
    SCRIPT_VALUE zero, huge, fine;
    zero.SetInteger(0), huge.SetInteger(70000), fine.SetFloat(8.9f);
    EXPECT_FALSE(Picture(t).SetField(0, &zero, &Main()));
    EXPECT_FALSE(Picture(t).SetField(0, &huge, &Main()));
    EXPECT_FALSE(Picture(t).SetField(2, &fine, &Main()));
    EXPECT_TRUE(Picture(t).SetField(0, &fine, &Main()));
    EXPECT_TRUE(Picture(t).SetField(1, &fine, &Main()));
    EXPECT_EQ(Picture(t).Width(), 8);
    EXPECT_EQ(Picture(t).Height(), 8);
    SCRIPT_VALUE out;
    EXPECT_FALSE(Picture(t).GetField(0, &out));
}

// Angle 0, scale 1: the brush copied upright, texel (0, 0) at row
// trunc(P.y - H / 2), column trunc(P.x - W / 2).
TEST_F(TextureEditableTest, AnUprightStampLandsTexelForTexel)
{
    const size_t e = PictureWithBrush();
    ASSERT_TRUE(Stamp(e, 40.3f, 30.6f, 1.0f, 1.0f, 0.0f, 1.0f));
    const int x0 = int(std::trunc(40.3 - 16.0)), y0 = int(std::trunc(30.6 - 8.0));
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = PixelAt(e, x, y);
            const bool covered = x >= x0 && x < x0 + kBrushW && y >= y0 && y < y0 + kBrushH;
            if (!covered) {
                ASSERT_NE(p[0], 250) << x << " " << y;
                continue;
            }
            ASSERT_EQ(p[2], RedOf(x - x0)) << x << " " << y;
            ASSERT_EQ(p[1], GreenOf(y - y0)) << x << " " << y;
            ASSERT_EQ(p[0], 250);
            ASSERT_EQ(p[3], 255);
        }
}

// Angle 90: a block W rows high and H columns wide; down a column u rises
// by one texel per row, along a row v falls by one per column from H (read
// as the last row).
TEST_F(TextureEditableTest, AQuarterTurnStampsTheBrushOnItsSide)
{
    const size_t e = PictureWithBrush();
    ASSERT_TRUE(Stamp(e, 50.25f, 35.25f, 1.0f, 1.0f, 90.0f, 1.0f));
    const int x0 = int(std::trunc(50.25 - kBrushH / 2.0)), y0 = int(std::trunc(35.25 - kBrushW / 2.0));
    int painted = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = PixelAt(e, x, y);
            const int a = x - x0, b = y - y0;
            if (a < 0 || a >= kBrushH || b < 0 || b >= kBrushW) {
                ASSERT_NE(p[0], 250) << x << " " << y;
                continue;
            }
            ++painted;
            ASSERT_EQ(p[2], RedOf(b)) << x << " " << y;
            ASSERT_EQ(p[1], GreenOf(std::min(kBrushH - a, kBrushH - 1))) << x << " " << y;
        }
    EXPECT_EQ(painted, kBrushW * kBrushH);
}

// 30 degrees, scale 1.5 x 2: every pixel whose centre the inverse rotation
// puts at least 1.5 texels inside the brush is painted with a texel within
// one of the one it names; nothing outside the rotated rectangle is.
TEST_F(TextureEditableTest, ATurnedStampFollowsTheInverseRotation)
{
    const size_t e = PictureWithBrush();
    ASSERT_TRUE(Stamp(e, 48.0f, 33.0f, 1.5f, 2.0f, 30.0f, 1.0f));
    const double theta = 30.0 * 3.14159 / 180.0, c = std::cos(theta), s = std::sin(theta);
    int interior = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const double dx = x + 0.5 - 48.0, dy = y + 0.5 - 33.0;
            const double u = (dx * c + dy * s) / 1.5 + kBrushW / 2.0, v = (-dx * s + dy * c) / 2.0 + kBrushH / 2.0;
            const uint8_t* p = PixelAt(e, x, y);
            if (u < -1.0 || u > kBrushW + 1.0 || v < -1.0 || v > kBrushH + 1.0) {
                ASSERT_NE(p[0], 250) << x << " " << y;
                continue;
            }
            if (u < 1.5 || u > kBrushW - 1.5 || v < 1.5 || v > kBrushH - 1.5)
                continue;
            ++interior;
            ASSERT_EQ(p[0], 250) << x << " " << y;
            const int gotU = (p[2] - 5) / 7, gotV = (p[1] - 7) / 14;
            ASSERT_LE(std::abs(gotU - int(u)), 1) << x << " " << y << " u " << u;
            ASSERT_LE(std::abs(gotV - int(v)), 1) << x << " " << y << " v " << v;
        }
    EXPECT_GT(interior, 400);
}

TEST_F(TextureEditableTest, IntensityZeroOnlySetsAlpha)
{
    const size_t e = PictureWithBrush();
    for (int i = 0; i < 100 * 70; ++i)
        Picture(e).Pixels()[4 * i + 3] = 9;
    std::vector<uint8_t> before(Picture(e).Pixels(), Picture(e).Pixels() + 100 * 70 * 4);
    ASSERT_TRUE(Stamp(e, 40.5f, 30.5f, 1.0f, 1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Stamp(e, 80.5f, 50.5f, 1.0f, 1.0f, 0.0f, -3.0f));
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = PixelAt(e, x, y);
            const uint8_t* q = before.data() + (size_t(y) * 100 + x) * 4;
            ASSERT_EQ(std::memcmp(p, q, 3), 0) << x << " " << y;
            const bool covered = (x >= 24 && x < 56 && y >= 22 && y < 38) || (x >= 64 && x < 96 && y >= 42 && y < 58);
            ASSERT_EQ(p[3], covered ? 255 : 9) << x << " " << y;
        }
    // Intensities above 1 count as 1.
    ASSERT_TRUE(Stamp(e, 40.5f, 30.5f, 1.0f, 1.0f, 0.0f, 7.0f));
    EXPECT_EQ(PixelAt(e, 24, 22)[2], RedOf(0));
    // Outside the picture: nothing painted, true.
    Picture(e).changed = 0;
    ASSERT_TRUE(Stamp(e, -500.0f, 30.0f, 1.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Picture(e).changed, 0);
}

// The picture scaled to the nearest pixel into locked A8R8G8B8 textures of
// several sizes: target pixel (i, j) is source (trunc(i w / tw), trunc(j h /
// th)); then the picture is no longer changed.
TEST_F(TextureEditableTest, TheCopyIntoADynamicTextureTakesTheNearestPixel)
{
    const size_t e = Hold(TEXTURE_EDITABLE::Create());
    ASSERT_TRUE(Picture(e).MakeGrid(10, 7));
    for (int i = 0; i < 70; ++i)
        for (int k = 0; k < 4; ++k)
            Picture(e).Pixels()[4 * i + k] = uint8_t(i * 3 + k);
    struct CASE {
        int32_t tw, th;
    };
    const CASE cases[] = {{10, 7}, {20, 14}, {4, 3}, {1, 1}, {33, 5}};
    for (const CASE& c : cases) {
        const size_t d = Hold(DYNAMIC_TEXTURE::Create());
        DYNAMIC_TEXTURE& texture = At<DYNAMIC_TEXTURE>(d);
        texture.texture->SetWidth(c.tw);
        texture.texture->SetHeight(c.th);
        texture.texture->SetFormat(21);
        std::vector<uint8_t> target(size_t(c.tw) * c.th * 4, 0xEE);
        qzsTextureDynamic locked = {};
        locked.pixels = target.data();
        locked.pitch = c.tw * 4;
        texture.buffers = &locked;
        Picture(e).changed = 1;
        ASSERT_TRUE(Picture(e).Apply(&At<DYNAMIC_TEXTURE>(d)));
        At<DYNAMIC_TEXTURE>(d).buffers = nullptr;
        EXPECT_EQ(Picture(e).changed, 0);
        for (int j = 0; j < c.th; ++j)
            for (int i = 0; i < c.tw; ++i) {
                const int sx = i * 10 / c.tw, sy = j * 7 / c.th;
                ASSERT_EQ(std::memcmp(&target[(size_t(j) * c.tw + i) * 4], Picture(e).Pixels() + (sy * 10 + sx) * 4, 4),
                          0)
                    << c.tw << "x" << c.th << " " << i << " " << j;
            }
    }
    // Another format: nothing copied, still changed.
    const size_t d = Hold(DYNAMIC_TEXTURE::Create());
    At<DYNAMIC_TEXTURE>(d).texture->SetFormat(20);
    At<DYNAMIC_TEXTURE>(d).texture->SetWidth(2);
    At<DYNAMIC_TEXTURE>(d).texture->SetHeight(2);
    std::vector<uint8_t> target(16, 0xEE);
    qzsTextureDynamic locked = {};
    locked.pixels = target.data();
    At<DYNAMIC_TEXTURE>(d).buffers = &locked;
    Picture(e).changed = 1;
    EXPECT_FALSE(Picture(e).Apply(&At<DYNAMIC_TEXTURE>(d)));
    At<DYNAMIC_TEXTURE>(d).buffers = nullptr;
    EXPECT_EQ(Picture(e).changed, 1);
    EXPECT_EQ(target, std::vector<uint8_t>(16, 0xEE));
}

TEST_F(TextureEditableTest, OneBrushNameLoadedTwiceSharesOneTexture)
{
    StartRenderer();
    const size_t e = PictureWithBrush();
    qzcBitmap* first = Picture(e).GetBrush();
    ASSERT_NE(first, nullptr);
    qzcBaseTexture* managed = gfx->FindTexture("brush.tga");
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(static_cast<qzcTexture*>(managed)->GetBitmap(), first);
    const size_t f = Hold(TEXTURE_EDITABLE::Create());
    ASSERT_TRUE(Picture(f).MakeGrid(8, 8));
    ASSERT_TRUE(Picture(f).LoadBrush("brush.tga"));
    EXPECT_EQ(Picture(f).GetBrush(), first);
    // A brush that cannot be loaded fails and leaves none, and stamps fail.
    EXPECT_FALSE(Picture(f).LoadBrush("missing.tga"));
    EXPECT_EQ(Picture(f).GetBrush(), nullptr);
    EXPECT_FALSE(Stamp(f, 4.0f, 4.0f, 1.0f, 1.0f, 0.0f, 1.0f));
    // Names outside the data folder are refused.
    EXPECT_NE(RunObjects("set third using TextureEditable [8 8]\nthird._LoadBrush \"../brush.tga\"\n"), "");
    EXPECT_EQ(Picture(HoldGlobal("third")).GetBrush(), nullptr);
}

TEST_F(TextureEditableTest, PicturesGoToAndComeFromTheirFiles)
{
    ASSERT_EQ(RunObjects("set pic using TextureEditable [5 3]\npic._Save \"pic.tex\"\n"
                         "set other using TextureEditable [2 2]\nother._Load \"pic.tex\"\n"),
              "");
    const size_t e = HoldGlobal("pic"), f = HoldGlobal("other");
    EXPECT_EQ(std::filesystem::file_size("pic.tex"), 8u + 5u * 3u * 4u);
    ASSERT_EQ(Picture(f).Width(), 5);
    ASSERT_EQ(Picture(f).Height(), 3);
    EXPECT_EQ(std::memcmp(Picture(f).Pixels(), Picture(e).Pixels(), 60), 0);
    EXPECT_EQ(Picture(f).changed, 1);

    // Written by hand: tag, 2 x 1, two pixels.
    WriteBytes("hand.tex", {'1', '.', '0', 'V', 2, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    Picture(f).changed = 0;
    ASSERT_TRUE(Picture(f).LoadFile("hand.tex"));
    ASSERT_EQ(Picture(f).Width(), 2);
    EXPECT_EQ(std::vector<uint8_t>(Picture(f).Pixels(), Picture(f).Pixels() + 8),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Picture(f).changed, 1);

    // Malformed files leave the picture as it was.
    const std::vector<std::vector<uint8_t>> malformed = {
        {},
        {'1', '.', '0', 'V', 2, 0},
        {'V', '0', '.', '1', 1, 0, 1, 0, 1, 2, 3, 4},
        {'1', '.', '0', 'V', 0, 0, 1, 0},
        {'1', '.', '0', 'V', 2, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8},
        {'1', '.', '0', 'V', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4},
    };
    for (size_t i = 0; i < malformed.size(); ++i) {
        WriteBytes("bad.tex", malformed[i]);
        PICTURE_FILE parsed;
        EXPECT_NE(ReadPictureFile(malformed[i].data(), malformed[i].size(), parsed), nullptr) << i;
        Picture(f).changed = 0;
        EXPECT_FALSE(Picture(f).LoadFile("bad.tex")) << i;
        EXPECT_EQ(Picture(f).Width(), 2) << i;
        EXPECT_EQ(Picture(f).Pixels()[7], 8) << i;
        EXPECT_EQ(Picture(f).changed, 0) << i;
    }
    EXPECT_FALSE(Picture(f).LoadFile("missing.tex"));
    // Names outside the data folder are refused; without pixels `_Save`
    // fails.
    EXPECT_NE(RunObjects("set third using TextureEditable [2 2]\nthird._Save \"/abs.tex\"\n"), "");
    EXPECT_NE(RunObjects("set third new TextureEditable\nthird._Save \"none.tex\"\n"), "");
    EXPECT_FALSE(std::filesystem::exists("none.tex"));
}
