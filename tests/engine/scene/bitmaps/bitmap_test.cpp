// qzcBitmap in memory: pixel sizes, pitches and level sizes, level
// addresses, pixel conversion, resize, mipmaps, transformations and chunks.
// Expected values are worked out by hand from the layout rules.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/file.h"
#include "engine/foundation/storage.h"
#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test builds a bitmap with MakeBitmap, runs one operation and checks the fields, the raw
// bytes and the log. Most use format 21, whose four bytes are blue, green, red and alpha, filled
// by Pattern so that a pixel's first two bytes name the column and row it came from. The log
// gathers lines through a whole test, so a check that nothing was logged has to come before the
// calls that do log.
class BitmapTest : public EngineTest {};

// Pixel (x, y) of a 4-byte image: bytes x, y, x + y, 200.
std::vector<uint8_t> Pattern(int32_t w, int32_t h)
{
    std::vector<uint8_t> bits;
    // Rows follow each other without padding, x running fastest, which is the order PixelAt counts
    // on.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bits.insert(bits.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), 200});
    return bits;
}

// The caller passes the width of the level, since rows get shorter down the chain; the result is
// right for 4-byte formats only.
const uint8_t* PixelAt(qzcBitmap* b, int32_t level, int32_t x, int32_t y, int32_t levelWidth)
{
    return b->GetBits(level) + (y * levelWidth + x) * 4;
}

TEST_F(BitmapTest, PixelSizes)
{
    struct Case {
        int32_t format;
        float bytes;
    } cases[] = {{27, 1}, {28, 1}, {41, 1}, {50, 1}, {52, 1}, {qzFMT_DXT1, 1}, {qzFMT_DXT5, 1},
                 {23, 2}, {25, 2}, {51, 2}, {111, 2}, {20, 3}, {21, 4}, {33, 4}, {114, 4},
                 {36, 8}, {115, 8}, {116, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(qzcBaseBitmap::GetPixelSize(c.format), c.bytes) << c.format;
    // The sizes above must be known without a warning; this stands before the lookup of format 0,
    // which logs one.
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(qzcBaseBitmap::GetPixelSize(0), 0.0f);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcBitmap::GetPixel -> not implemented\n"));
    EXPECT_EQ(qzcBaseBitmap::GetPixelSize(0x31545844), 1.0f);
}

TEST_F(BitmapTest, LevelSizesAndAddresses)
{
    auto b = MakeBitmap(256, 256, 21, 9, {});
    // Level 0 is 256 x 256 x 4 = 262144 bytes and each further level a quarter of that, down to
    // one pixel of 4 bytes.
    const int32_t sizes[] = {262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4};
    for (int32_t level = 0; level < 9; ++level)
        EXPECT_EQ(b->GetLevelSize(level), sizes[level]);
    // The sum of the nine sizes above.
    EXPECT_EQ(b->Check(), 349524);
    uint8_t* base = b->GetBits(0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(b->GetSize(), 349524);
    // Levels lie one after the other, so the last one starts 4 bytes before the end: 349524 - 4.
    EXPECT_EQ(b->GetBits(8), base + 349520);
    // Levels count from 0, so 9 is the first one out of range.
    EXPECT_EQ(b->GetBits(9), nullptr);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcBitmap::GetBits -> out of range\n"));
}

TEST_F(BitmapTest, DxtLevelsCountWholeBlocks)
{
    auto b = MakeBitmap(8, 8, qzFMT_DXT1, 4, {});
    // 8 x 8 pixels are 2 x 2 blocks of 8 bytes, 32 in all; the levels of 4, 2 and 1 pixels still
    // take one whole block each.
    const int32_t sizes[] = {32, 8, 8, 8};
    for (int32_t level = 0; level < 4; ++level) {
        EXPECT_EQ(b->GetLevelSize(level), sizes[level]);
        // For block formats the pitch is the size of the whole level, not of one row.
        EXPECT_EQ(b->GetPitch(level), sizes[level]);
    }
    // The stored layout: a width of 6 is one block across, not two.
    auto six = MakeBitmap(6, 6, qzFMT_DXT1, 1, {});
    EXPECT_EQ(six->GetLevelSize(0), 8);
    auto dxt5 = MakeBitmap(16, 8, qzFMT_DXT5, 1, {});
    EXPECT_EQ(dxt5->GetLevelSize(0), 4 * 2 * 16);
    auto empty = MakeBitmap(0, 8, 21, 1, {});
    EXPECT_EQ(empty->GetPitch(0), 0);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcBitmap::GetPitch -> no bits\n"));
    EXPECT_EQ(empty->GetLevelSize(0), 0);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcBitmap::GetLevelSize -> no bits\n"));
    auto rgb = MakeBitmap(5, 3, 20, 1, {});
    // Rows are not padded: 5 pixels of 3 bytes. Level 2 is 5 >> 2 = 1 pixel wide, hence 3 bytes.
    EXPECT_EQ(rgb->GetPitch(0), 15);
    EXPECT_EQ(rgb->GetPitch(2), 3);
}

TEST_F(BitmapTest, StoredFieldsPastTheLimitsDoNotLoad)
{
    // Width and height from a chunk file that would need terabytes.
    auto b = MakeBitmap(1 << 30, 1 << 30, 21, 1, {});
    EXPECT_EQ(b->GetBits(0), nullptr);
    // The refusal is also kept in the flags, not only in the null result.
    EXPECT_TRUE(b->GetFlags() & qzBITMAP_LOAD_FAILED);
    // The picture itself is tiny here; the level count alone makes the load fail.
    auto chain = MakeBitmap(4, 4, 21, 0x7FFFFFFF, {});
    EXPECT_EQ(chain->GetBits(0), nullptr);
}

TEST_F(BitmapTest, ConvertsPixelsThroughColours)
{
    // One pixel goes in and one comes out, as raw bytes. A source without alpha, such as 23 or 20,
    // yields alpha 0, not 255. Format 26 has 4 bits a channel, and a digit is doubled on the way
    // out: 1 becomes 0x11. Format 36 has 16 bits a channel with red first, so a full channel
    // becomes FF FF.
    struct Case {
        int32_t from;
        std::vector<uint8_t> in;
        int32_t to;
        std::vector<uint8_t> out;
    } cases[] = {
        {23, {0xFF, 0xFF}, 21, {0xFF, 0xFF, 0xFF, 0x00}},
        {21, {0x10, 0x20, 0x30, 0x40}, 32, {0x30, 0x20, 0x10, 0x40}},
        {21, {0xFF, 0x00, 0xFF, 0xFF}, 25, {0x1F, 0xFC}},  // blue 31, red 31 << 10, alpha bit
        {21, {0xFF, 0x00, 0xFF, 0x80}, 25, {0x1F, 0x7C}},  // alpha below 1.0 clears the bit
        {26, {0x21, 0x43}, 21, {0x11, 0x22, 0x33, 0x44}},
        {21, {0x11, 0x22, 0x33, 0x44}, 26, {0x21, 0x43}},
        {21, {0x00, 0x00, 0xFF, 0xFF}, 36, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
        {21, {0x00, 0x00, 0xFF, 0x00}, 51, {0xFF, 0x00}},
        {20, {0x01, 0x02, 0x03}, 21, {0x01, 0x02, 0x03, 0x00}},
    };
    for (const Case& c : cases) {
        auto b = MakeBitmap(1, 1, c.from, 1, c.in);
        b->Convert(c.to);
        EXPECT_EQ(b->GetFormat(), c.to) << c.from << " to " << c.to;
        // The expected bytes set the length compared, which is one pixel of the target format.
        EXPECT_EQ(std::vector<uint8_t>(b->GetBits(0), b->GetBits(0) + c.out.size()), c.out)
            << c.from << " to " << c.to;
    }
    EXPECT_TRUE(Logged(log, LogLine::Print, "qzcBitmap::Convert -> from 23 to 21\n"));
}

TEST_F(BitmapTest, ConvertRefusals)
{
    auto dxt = MakeBitmap(4, 4, qzFMT_DXT1, 1, std::vector<uint8_t>(8, 1));
    dxt->Convert(21);
    EXPECT_EQ(dxt->GetFormat(), qzFMT_DXT1);
    // The DXT refusal is silent, so this has to be checked before the two refusals below write
    // their errors.
    EXPECT_TRUE(log.lines.empty());
    auto luminance = MakeBitmap(1, 1, 51, 1, {1, 2});
    luminance->Convert(21);
    // A refused conversion leaves the format as it was. Format 51 can be written, as the test
    // above shows, but not read.
    EXPECT_EQ(luminance->GetFormat(), 51);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::Convert -> Can't read pixel (51)\n"));
    auto alpha = MakeBitmap(1, 1, 21, 1, {1, 2, 3, 4});
    alpha->Convert(28);
    EXPECT_EQ(alpha->GetFormat(), 21);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::Convert -> Can't write pixel (28)\n"));
}

TEST_F(BitmapTest, ResizeByNearestNeighbour)
{
    // With a level count of 0 there is no chain to drop levels from, so the pixels are resampled.
    auto b = MakeBitmap(64, 32, 21, 0, Pattern(64, 32));
    ASSERT_EQ(b->Resize(32, 16), qzOK);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint8_t* p = PixelAt(b, 0, x, y, 32);
            // The step is 64 / 32 = 2, so target column 5 takes source column 10, with no blending
            // of neighbours.
            ASSERT_EQ(p[0], 2 * x);
            ASSERT_EQ(p[1], 2 * y);
        }
    auto up = MakeBitmap(64, 32, 21, 0, Pattern(64, 32));
    ASSERT_EQ(up->Resize(128, 64), qzOK);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const uint8_t* p = PixelAt(up, 0, x, y, 128);
            // The step is now one half, and rounding down makes columns 10 and 11 both take source
            // column 5.
            ASSERT_EQ(p[0], x / 2);
            ASSERT_EQ(p[1], y / 2);
        }
    EXPECT_EQ(up->Resize(0, 4), qzFAIL);
    // The refused size has left the bitmap usable, and asking for the size it already has
    // succeeds.
    EXPECT_EQ(up->Resize(128, 64), qzOK);
}

TEST_F(BitmapTest, ResizeDropsMipmapLevels)
{
    auto b = MakeBitmap(8, 8, 21, 4, {});
    uint8_t* bits = b->GetBits(0);
    // Each group of four bytes holds its own index, modulo 256, so a byte shows which offset it
    // was moved from.
    for (int32_t i = 0; i < b->GetSize(); ++i)
        bits[i] = uint8_t(i / 4);
    ASSERT_EQ(b->Resize(2, 2), qzOK);
    // The chain is 8, 4, 2 and 1 pixels wide; dropping the first two leaves 2 x 2 and 1 x 1.
    EXPECT_EQ(b->GetMipmapCount(), 2);
    EXPECT_EQ(b->GetSize(), 16 + 4);
    // Levels 0 and 1 take 256 and 64 bytes, so old level 2 starts at offset 320 and its first byte
    // is 80.
    EXPECT_EQ(b->GetBits(0)[0], (256 + 64) / 4);  // first pixel of old level 2
    // A request that shares level 0's width stops the walk at level 0: the
    // bitmap stays as it is, its height included.
    auto d = MakeBitmap(8, 4, 21, 3, {});
    d->GetBits(0);
    ASSERT_EQ(d->Resize(8, 1), qzOK);
    EXPECT_EQ(d->GetWidth(), 8);
    EXPECT_EQ(d->GetHeight(), 4);
    EXPECT_EQ(d->GetMipmapCount(), 3);
    ASSERT_EQ(d->Resize(2, 2), qzOK);  // level 1 is 4 x 2: its height matches
    EXPECT_EQ(d->GetWidth(), 4);
    EXPECT_EQ(d->GetHeight(), 2);
    // The levels left are 4 x 2 and 2 x 1.
    EXPECT_EQ(d->GetMipmapCount(), 2);
    // No level matches 3 x 3: resampled instead of walking past the chain.
    auto c = MakeBitmap(8, 8, 21, 4, Pattern(8, 8));
    c->GetBits(0);
    ASSERT_EQ(c->Resize(3, 3), qzOK);
    EXPECT_EQ(c->GetWidth(), 3);
    // Resampling gives up the old chain, leaving one image of 3 x 3 x 4 = 36 bytes and a count of
    // 0.
    EXPECT_EQ(c->GetMipmapCount(), 0);
    EXPECT_EQ(c->GetSize(), 36);
    // Source column floor(2 x 8/3) = 5.
    EXPECT_EQ(PixelAt(c, 0, 2, 0, 3)[0], 5);
}

TEST_F(BitmapTest, DxtResizeDropsWholeLevels)
{
    auto b = MakeBitmap(256, 256, qzFMT_DXT5, 9, {});
    ASSERT_NE(b->GetBits(0), nullptr);
    const int32_t before = b->GetSize();
    // No level is 64 x 128. Unlike the uncompressed case above, one matching side is not enough
    // here.
    EXPECT_EQ(b->Resize(64, 128), qzFAIL);
    ASSERT_EQ(b->Resize(64, 64), qzOK);
    // 64 x 64 is level 2 of the nine, so seven remain.
    EXPECT_EQ(b->GetMipmapCount(), 7);
    // Level 0 has 64 x 64 blocks of 16 bytes, 65536; level 1 has 32 x 32, 16384.
    EXPECT_EQ(b->GetSize(), before - 65536 - 16384);
    EXPECT_EQ(b->GetWidth(), 64);
    // Compressed levels are only dropped, never resampled, so the 128 x 128 level removed above
    // cannot be had again.
    EXPECT_EQ(b->Resize(128, 128), qzFAIL);
}

TEST_F(BitmapTest, GenerateMipmapSamplesLevelZero)
{
    auto b = MakeBitmap(4, 4, 21, 0, Pattern(4, 4));
    ASSERT_EQ(b->GenerateMipmap(3), qzOK);
    EXPECT_EQ(b->GetMipmapCount(), 3);
    EXPECT_EQ(b->GetSize(), 64 + 16 + 4);
    // Level 1 pixel (x, y) is a copy of level 0 pixel (2x, 2y), not an average, which would give
    // fractions such as 0.5 here.
    const int32_t expect[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = b->GetBits(1) + i * 4;
        EXPECT_EQ(p[0], expect[i][0]);
        EXPECT_EQ(p[1], expect[i][1]);
        EXPECT_EQ(p[3], 200);
    }
    EXPECT_EQ(b->GetBits(2)[0], 0);
    EXPECT_EQ(b->GenerateMipmap(3), qzOK);
    // A chain of another length is kept, with a warning, and the call still succeeds.
    EXPECT_EQ(b->GenerateMipmap(2), qzOK);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcBitmap::GenerateMipmap -> different mipmap count (3, requested 2)\n"));
    auto dxt = MakeBitmap(4, 4, qzFMT_DXT1, 0, std::vector<uint8_t>(8));
    // Blocks cannot be sampled pixel by pixel, so a compressed bitmap gets no levels this way.
    EXPECT_EQ(dxt->GenerateMipmap(2), qzFAIL);
}

TEST_F(BitmapTest, Transformations)
{
    // 3 x 2: pixel (x, y) = bytes x, y.
    struct Case {
        int32_t t, width, height;
        int32_t topLeftX, topLeftY;  // where source (0, 0) goes
    } cases[] = {{0, 2, 3, 1, 0}, {1, 3, 2, 2, 1}, {2, 2, 3, 0, 2}, {3, 3, 2, 2, 0}, {4, 3, 2, 0, 1}};
    // The sides differ, so the new size together with the place of one corner settles which turn
    // or mirror was done. Transformation 1, for instance, sends (0, 0) to (2, 1), a half turn.
    for (const Case& c : cases) {
        // A new bitmap for each case, since Transform changes it in place.
        auto b = MakeBitmap(3, 2, 21, 0, Pattern(3, 2));
        ASSERT_EQ(b->Transform(c.t), qzOK);
        EXPECT_EQ(b->GetWidth(), c.width);
        EXPECT_EQ(b->GetHeight(), c.height);
        const uint8_t* p = PixelAt(b, 0, c.topLeftX, c.topLeftY, c.width);
        // Only source pixel (0, 0) has both of these bytes at 0.
        EXPECT_EQ(p[0], 0) << c.t;
        EXPECT_EQ(p[1], 0) << c.t;
    }
    auto b = MakeBitmap(3, 2, 21, 0, Pattern(3, 2));
    ASSERT_EQ(b->Transform(0), qzOK);
    // Quarter turn clockwise: source (x, y) goes to (H - 1 - y, x); source
    // (2, 1) lands at (0, 2).
    EXPECT_EQ(PixelAt(b, 0, 0, 2, 2)[0], 2);
    EXPECT_EQ(PixelAt(b, 0, 0, 2, 2)[1], 1);
    // Transformations run from 0 to 4; a refused one leaves the size alone.
    EXPECT_EQ(b->Transform(5), qzFAIL);
    EXPECT_EQ(b->GetWidth(), 2);
}

TEST_F(BitmapTest, ChunksRoundTrip)
{
    TempDir dir;
    auto b = MakeBitmap(2, 2, 21, 1, Pattern(2, 2));
    b->SetName("tile.png");
    b->SetFlags(qzBITMAP_FREE_PIXELS);
    // A failed ASSERT leaves only this lambda, not the test, which then goes on to the load and
    // its null check.
    auto save = [&](qzcReference* top, const std::string& path) {
        qztPtr<qzcFile> out;
        out.New();
        ASSERT_EQ(out->Open(path.c_str(), 6), qzOK);
        qztPtr<qzcStorage> storage;
        storage.New();
        ASSERT_EQ(storage->Save(out, top, 0), qzOK);
    };
    // This lambda returns a value, so it must use EXPECT: ASSERT compiles only in functions
    // returning void.
    auto load = [&](const std::string& path) {
        qztPtr<qzcFile> in;
        in.New();
        EXPECT_EQ(in->Open(path.c_str(), 1), qzOK);
        qztPtr<qzcStorage> storage;
        storage.New();
        return qztPtr<qzcReference>(storage->Load(in));
    };
    save(b, dir.File("a.qz"));
    qztPtr<qzcReference> loaded = load(dir.File("a.qz"));
    ASSERT_NE(loaded.get(), nullptr);
    // The cast is unchecked and relies on the bitmap being the top object that was saved.
    auto* copy = static_cast<qzcBitmap*>(loaded.get());
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetFlags(), qzBITMAP_FREE_PIXELS);
    EXPECT_STREQ(copy->GetName(), "tile.png");
    ASSERT_EQ(copy->GetSize(), 16);
    EXPECT_EQ(std::memcmp(copy->GetBits(0), Pattern(2, 2).data(), 16), 0);

    // Released pixels: saved as unloaded, the object keeps its size.
    b->Reset();
    EXPECT_EQ(b->GetSize(), 0);
    save(b, dir.File("b.qz"));
    EXPECT_EQ(b->GetWidth(), 2);
    qztPtr<qzcReference> unloaded = load(dir.File("b.qz"));
    ASSERT_NE(unloaded.get(), nullptr);
    // The file holds width 0, although the object it was saved from still reports 2.
    EXPECT_EQ(static_cast<qzcBitmap*>(unloaded.get())->GetWidth(), 0);
    EXPECT_EQ(static_cast<qzcBitmap*>(unloaded.get())->GetSize(), 0);

    // A deep copy carries fields and pixels.
    auto c = MakeBitmap(2, 2, 32, 1, Pattern(2, 2));
    qztPtr<qzcReference> deep = c->Copy();
    ASSERT_NE(deep.get(), nullptr);
    auto* d = static_cast<qzcBitmap*>(deep.get());
    EXPECT_EQ(d->GetFormat(), 32);
    EXPECT_EQ(d->GetSize(), 16);
}

TEST_F(BitmapTest, EndianSwapsDxtWords)
{
    auto b = MakeBitmap(4, 4, qzFMT_DXT1, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    b->EndianIt();
    // A DXT1 block is two 16-bit colours, each swapped by itself, then one 32-bit index word
    // reversed as a whole: 5 6 7 8 becomes 8 7 6 5.
    const std::vector<uint8_t> expect = {2, 1, 4, 3, 8, 7, 6, 5};
    EXPECT_EQ(std::vector<uint8_t>(b->GetBits(0), b->GetBits(0) + 8), expect);
    auto plain = MakeBitmap(1, 1, 21, 1, {1, 2, 3, 4});
    plain->EndianIt();
    // Formats stored byte by byte are left as they are.
    EXPECT_EQ(plain->GetBits(0)[0], 1);
}

}  // namespace
