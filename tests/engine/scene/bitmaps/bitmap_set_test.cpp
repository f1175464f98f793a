// qzCreateBitmapSet: frames found on a sheet, their borders and the atlas
// packing, with atlas sizes worked out by hand from the packing rules.
#include <gtest/gtest.h>

#include "engine/scene/bitmaps/bitmap_set.h"
#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"

namespace {

// Each test draws frames into a Sheet in memory, turns it into a format 21 bitmap and hands that
// to qzCreateBitmapSet, which fills the tile array and puts the atlas in place of the sheet. Size
// and pixels read from the bitmap after the call therefore describe the atlas. Content pixels
// carry their own frame coordinates and the frame's id, so an atlas pixel tells which source pixel
// it came from.
class BitmapSetTest : public EngineTest {};

// Bytes blue, green, red, alpha as one little-endian word.
uint32_t Word(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return uint32_t(b) | g << 8 | r << 16 | uint32_t(a) << 24; }

// Pixels start at 0, so whatever no frame covers has alpha 0 and cannot count as a marker.
struct Sheet {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Sheet(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    // A frame of marker pixels with content pixel (i, j) = Word(i, j, id, 255).
    void Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t id)
    {
        // w and h include the marker edge, so a 10 x 6 frame has 8 x 4 content pixels with i from
        // 1 to 8. Nothing is clipped: the frame must fit the sheet.
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const bool edge = i == 0 || j == 0 || i == w - 1 || j == h - 1;
                pixels[size_t(y + j) * width + x + i] =
                    edge ? Word(255, id, 255, 255) : Word(uint8_t(i), uint8_t(j), id, 255);
            }
    }
    qztPtr<qzcBitmap> Bitmap() const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(pixels.data());
        return MakeBitmap(width, height, 21, 1, std::vector<uint8_t>(p, p + pixels.size() * 4));
    }
};

// The row stride is the bitmap's current width, so this reads level 0 of a 4-byte format only.
uint32_t AtlasPixel(qzcBitmap* b, int32_t x, int32_t y)
{
    return reinterpret_cast<const uint32_t*>(b->GetBits(0))[y * b->GetWidth() + x];
}

TEST_F(BitmapSetTest, OneFrame)
{
    Sheet sheet(64, 64);
    sheet.Frame(5, 9, 10, 6, 7);
    auto b = sheet.Bitmap();
    qztArray<qzsBitmapTile> tiles;
    ASSERT_EQ(qzCreateBitmapSet(b, tiles), qzOK);
    // The 8 x 4 content with a border pixel on each side takes 10 x 6, and the next powers of two
    // are 16 and 8.
    EXPECT_EQ(b->GetWidth(), 16);
    EXPECT_EQ(b->GetHeight(), 8);
    EXPECT_EQ(b->GetMipmapCount(), 1);
    ASSERT_EQ(tiles.size(), 1);
    const qzsBitmapTile& t = tiles[0];
    EXPECT_EQ(std::vector<int32_t>({t.width, t.height, t.left, t.top, t.right, t.bottom, t.identifier}),
              std::vector<int32_t>({8, 4, 1, 1, 9, 5, 7}));
    // Content, then borders and corners repeating the nearest content pixel.
    EXPECT_EQ(AtlasPixel(b, 1, 1), Word(1, 1, 7, 255));
    EXPECT_EQ(AtlasPixel(b, 8, 4), Word(8, 4, 7, 255));
    EXPECT_EQ(AtlasPixel(b, 0, 0), Word(1, 1, 7, 255));
    EXPECT_EQ(AtlasPixel(b, 9, 0), Word(8, 1, 7, 255));
    EXPECT_EQ(AtlasPixel(b, 0, 5), Word(1, 4, 7, 255));
    EXPECT_EQ(AtlasPixel(b, 4, 5), Word(4, 4, 7, 255));
    // Column 12 lies right of the 10 columns in use.
    EXPECT_EQ(AtlasPixel(b, 12, 2), 0u);
}

TEST_F(BitmapSetTest, TwoFramesSideBySide)
{
    Sheet sheet(32, 32);
    sheet.Frame(1, 1, 4, 4, 3);
    sheet.Frame(20, 10, 4, 4, 9);
    auto b = sheet.Bitmap();
    qztArray<qzsBitmapTile> tiles;
    ASSERT_EQ(qzCreateBitmapSet(b, tiles), qzOK);
    // Each 2 x 2 content takes 4 x 4 with its border, so two fill 8 x 4 exactly and the second
    // content starts at 4 + 1 = 5.
    EXPECT_EQ(b->GetWidth(), 8);
    EXPECT_EQ(b->GetHeight(), 4);
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].left, 1);
    EXPECT_EQ(tiles[1].left, 5);
    EXPECT_EQ(tiles[0].identifier, 3);
    EXPECT_EQ(tiles[1].identifier, 9);
}

TEST_F(BitmapSetTest, SheetsWithoutFramesAndBadFrames)
{
    Sheet empty(16, 16);
    // A marker with alpha 0 is not a marker.
    empty.pixels[5] = Word(255, 1, 255, 0);
    auto b = empty.Bitmap();
    qztArray<qzsBitmapTile> tiles;
    ASSERT_EQ(qzCreateBitmapSet(b, tiles), qzOK);
    // A sheet without frames is no error: it gives a cleared 2 x 2 atlas and no tiles.
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_EQ(b->GetHeight(), 2);
    EXPECT_EQ(tiles.size(), 0);
    EXPECT_EQ(AtlasPixel(b, 1, 1), 0u);

    Sheet thin(16, 16);
    // A lone marker encloses no content; the error names its column, then its row.
    thin.pixels[16 * 3 + 4] = Word(255, 1, 255, 255);
    auto t = thin.Bitmap();
    EXPECT_EQ(qzCreateBitmapSet(t, tiles), qzFAIL);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzCreateBitmapSet -> bitmap error at pixel 4 3\n"));
    EXPECT_EQ(qzCreateBitmapSet(nullptr, tiles), qzFAIL);
    auto dxt = MakeBitmap(4, 4, qzFMT_DXT1, 1, std::vector<uint8_t>(8));
    EXPECT_EQ(qzCreateBitmapSet(dxt, tiles), qzFAIL);
}

}  // namespace
