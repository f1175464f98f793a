// Image files: the dispatch by extension, the readers on hand-built files
// (layout rules and refusals of bad files) and the writers' byte layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/file.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/memory.h"
#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

class BitmapFileTest : public EngineTest {};

// GetBits comes first because the first access may load the bitmap, as the dispatch test relies
// on; the level size is read only once there is a pixel pointer. A bitmap without pixels gives an
// empty vector, so a failed load shows up as a mismatch in the comparison.
std::vector<uint8_t> Bits(qzcBitmap* b)
{
    const uint8_t* p = b->GetBits(0);
    return p ? std::vector<uint8_t>(p, p + b->GetLevelSize(0)) : std::vector<uint8_t>();
}

// Builds the 18-byte TGA header with no image ID and no colour map, so whatever the caller appends
// is pixel data straight away. Cases that need an ID or a map write out the fields by hand.
Bytes TgaHeader(int type, int width, int height, int depth, int descriptor)
{
    Bytes b;
    b.u8(0).u8(0).u8(type).u16(0).u16(0).u8(0).u16(0).u16(0).u16(width).u16(height).u8(depth).u8(descriptor);
    return b;
}

TEST_F(BitmapFileTest, TgaRowsAndOrigins)
{
    // Twelve bytes make two stored rows of two 24-bit pixels. None of them is zero, so the plain
    // literal reaches the string whole.
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
    qztPtr<qzcBitmap> b;
    b.New();
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, TgaHeader(2, 2, 2, 24, 0).raw(pixels).s), qzOK);
    // With descriptor 0 the first stored row is the bottom one, so bytes 7 to 12 come out ahead of
    // 1 to 6. Bit 0x20, used next, marks the first stored row as the top one and keeps the file's
    // order. The missing alpha is filled with 0xFF in both.
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{7, 8, 9, 0xFF, 10, 11, 12, 0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF}));
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, TgaHeader(2, 2, 2, 24, 0x20).raw(pixels).s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF}));
    EXPECT_TRUE(Logged(log, LogLine::Print, "qzcBitmap::LoadTGA -> \"\" 2x2\n"));
}

TEST_F(BitmapFileTest, TgaPixelKinds)
{
    qztPtr<qzcBitmap> b;
    b.New();
    // One run packet fills the row.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, TgaHeader(10, 4, 1, 32, 0).u8(0x83).raw("\x01\x02\x03\x04").s), qzOK);
    // In 0x83 the top bit marks a run and the low seven bits hold the count less one: 3 + 1 = 4
    // pixels, the whole width, from a single stored pixel.
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    // 16-bit words: 5-bit channels times 8, alpha 128 from bit 15.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, TgaHeader(2, 2, 1, 16, 0x20).u16(0xFFFF).u16(0x7FFF).s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{0xF8, 0xF8, 0xF8, 0x80, 0xF8, 0xF8, 0xF8, 0x00}));
    // No pixel data: opaque green.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, TgaHeader(0, 1, 1, 24, 0).s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));
    // A colour map of 2 entries of 24 bits is read past; the pixels of type
    // 1 are 16-bit words like those of type 2, and those of type 3 too.
    for (int type : {1, 3}) {
        Bytes mapped;
        // The fields are map present, first entry 1, two entries of 24 bits, then a 2 x 1 image of
        // 16 bits stored top row first. The map takes 2 * 3 = 6 bytes whatever its first entry is;
        // a reader that did not step over them would take 0x2010 as its first pixel.
        mapped.u8(0).u8(1).u8(type).u16(1).u16(2).u8(24).u16(0).u16(0).u16(2).u16(1).u8(16).u8(0x20);
        mapped.raw("\x10\x20\x30\x40\x50\x60").u16(0x801F).u16(0x03E0);
        ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, mapped.s), qzOK) << type;
        // 0x801F has bit 15 and the low five bits set, giving blue 31 * 8 = 0xF8 and alpha 0x80.
        // 0x03E0 has only the five green bits set, so its alpha is 0. Output bytes run blue,
        // green, red, alpha.
        EXPECT_EQ(Bits(b), (std::vector<uint8_t>{0xF8, 0, 0, 0x80, 0, 0xF8, 0, 0})) << type;
    }
}

TEST_F(BitmapFileTest, TgaRefusals)
{
    // The error is the text after the function name and the empty file name, without the newline.
    // Byte strings that contain zeros are given an explicit length or built with Bytes, since a
    // plain literal would end at the first zero.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"true colour of 8 bits", TgaHeader(2, 1, 1, 8, 0).u8(0).s, "invalid pixel depth"},
        {"greyscale of 8 bits", TgaHeader(3, 1, 1, 8, 0).u8(0).s, "invalid pixel depth"},
        {"greyscale run-length of 8 bits", TgaHeader(11, 1, 1, 8, 0).u8(0).u8(0).s, "invalid pixel depth"},
        {"colour-mapped with 8-bit indices",
         Bytes().u8(0).u8(1).u8(1).u16(0).u16(2).u8(24).u16(0).u16(0).u16(1).u16(1).u8(8).u8(0).raw("abcdef").u8(0).s,
         "invalid pixel depth"},
        {"truncated raw", TgaHeader(2, 4, 4, 24, 0).raw("abc").s, "truncated file"},
        {"run past the end", TgaHeader(10, 4, 4, 24, 0).u8(0x83).raw("abc").s, "truncated file"},
        {"raw packet past the end", TgaHeader(10, 4, 1, 32, 0).u8(0x03).raw("abcdefgh").s, "truncated file"},
        {"short header", std::string("\x00\x00\x02", 3), "truncated file"},
        // The pixels are in the file, but the image ID or the colour map
        // before them runs past its end.
        {"image ID past the end",
         Bytes().u8(200).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(1).u16(1).u8(24).u8(0).raw("abc").s,
         "truncated file"},
        {"colour map past the end",
         Bytes().u8(0).u8(1).u8(2).u16(0).u16(100).u8(24).u16(0).u16(0).u16(1).u16(1).u8(24).u8(0).raw("abc").s,
         "truncated file"},
        {"size 0", TgaHeader(2, 0, 4, 24, 0).s, "invalid size 0x4"},
        // No pixel data: a green stand-in only as large as the file's bytes.
        {"no pixel data (type 99) for the largest size", TgaHeader(99, 16384, 16384, 32, 0).s,
         "no pixel data for 16384x16384"},
        {"no pixel data (type 174) for the largest size", TgaHeader(174, 16384, 16384, 32, 0).s,
         "no pixel data for 16384x16384"},
        {"no pixel data (type 0), one pixel more than its bytes", TgaHeader(0, 19, 1, 24, 0).s,
         "no pixel data for 19x1"},
        {"colour map of 8-bit entries",
         Bytes().u8(0).u8(1).u8(2).u16(0).u16(2).u8(8).u16(0).u16(0).u16(1).u16(1).u8(24).u8(0).raw("ab").raw("abc").s,
         "invalid colour map"},
    };
    for (const Case& c : cases) {
        qztPtr<qzcBitmap> b;
        b.New();
        // Without this, an identical message from an earlier case, such as one of the several
        // "truncated file" rows, would satisfy the check below.
        log.Clear();
        EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadTGA, c.bytes), qzFAIL) << c.what;
        EXPECT_TRUE(Logged(log, LogLine::Error, std::string("qzcBitmap::LoadTGA -> \"\" ") + c.error + "\n"))
            << c.what;
        // A refused file must leave no size behind, even when its header had a readable one.
        EXPECT_EQ(b->GetWidth(), 0) << c.what;
    }
}

// A memory stream that notes the most engine memory in use at any of its
// reads, so a reader that allocates before it checks the data shows it.
class NotingFile : public qzcFileMem {
    QZ_CLASS(NotingFile)
public:
    static constexpr uint32_t kId = 0xFF000A01u;
    // Shared by the class, so the test can reset it and read it without going through the stream.
    // It holds a peak over reads, not over the whole load: memory taken and freed between two
    // reads is not seen.
    static uint32_t most;
    qzEcode Read(void* buffer, int32_t count) override
    {
        // Sampled before the bytes are handed over, so a pixel buffer that was allocated first and
        // then filled from the file is already counted at the read that fills it.
        most = std::max(most, qzGetAllocatedMemorySize());
        return qzcFileMem::Read(buffer, count);
    }

protected:
    // Objects are made through the engine, by qzCreate with kId, and not directly.
    NotingFile() = default;
};
uint32_t NotingFile::most;

TEST_F(BitmapFileTest, ATgaTooShortForTheSizeItClaimsIsRefusedBeforeItsPixelsAreMade)
{
    // 4096 x 4096 pixels of 32 bits (64 MB decoded) in a few bytes: raw
    // data, and run-length data of one packet where each row needs 32.
    ASSERT_EQ(qzRegisterUserClass(NotingFile::StaticClass()), qzOK);
    // 4096 * 4096 * 4 = 67,108,864 bytes, which still fits in 32 bits.
    const uint32_t pixelBytes = 4096u * 4096u * 4u;
    // 0xFF is a run of 127 + 1 = 128 pixels, and 4096 / 128 = 32 such packets fill one row. One
    // packet is therefore too little for the first row, let alone for 4096 of them.
    for (const std::string& bytes : {TgaHeader(2, 4096, 4096, 32, 0).raw("abcd").s,
                                     TgaHeader(10, 4096, 4096, 32, 0).u8(0xFF).raw("abcd").s}) {
        qztPtr<NotingFile> in(static_cast<NotingFile*>(qzCreate(NotingFile::kId)));
        ASSERT_NE(in.get(), nullptr);
        ASSERT_EQ(in->Open(bytes.data(), uint32_t(bytes.size())), qzOK);
        qztPtr<qzcBitmap> b;
        b.New();
        log.Clear();
        // Taken after the stream and the bitmap exist, so that only what LoadTGA itself allocates
        // counts towards the limit.
        const uint32_t before = qzGetAllocatedMemorySize();
        NotingFile::most = 0;
        EXPECT_EQ(b->LoadTGA(in), qzFAIL);
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::LoadTGA -> \"\" truncated file\n"));
        // The decoded pixels alone would bring the peak up to this sum, so staying under it shows
        // that they were not in memory at any read.
        EXPECT_LT(NotingFile::most, before + pixelBytes);
        EXPECT_EQ(b->GetWidth(), 0);
    }
    qzUnregisterUserClass(NotingFile::StaticClass());
}

// Writes a file header of 14 bytes and an info header of 40, then the palette and the rows exactly
// as given. Callers supply the row padding to four bytes themselves, and a negative height keeps
// its bit pattern through the cast.
Bytes BmpFile(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t coloursUsed,
              const std::string& palette, const std::string& data)
{
    Bytes b;
    // 14 + 40 = 54 bytes of headers; the pixels start after the palette, at 54 + 4 * 16 = 118 for
    // one of 16 entries.
    const uint32_t offset = 54 + uint32_t(palette.size());
    b.raw("BM").u32(offset + uint32_t(data.size())).u16(0).u16(0).u32(offset);
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(bits).u32(compression).u32(0).u32(0).u32(0);
    b.u32(coloursUsed).u32(0).raw(palette).raw(data);
    return b;
}

// Entry i is the bytes i, 2i, 3i and 0, so a decoded pixel tells which index it came from. With
// the 16 entries used at most here, the largest value is 15 * 3 = 45 and nothing wraps.
std::string Palette(int n)
{
    std::string p;
    for (int i = 0; i < n; ++i)
        p += std::string{char(i), char(i * 2), char(i * 3), 0};
    return p;
}

// Gives the pixels expected for a list of indices into Palette. Alpha is 0xFF although the
// palette's fourth byte is 0, because the reader makes palette colours opaque.
std::vector<uint8_t> Entries(std::initializer_list<int> indices)
{
    std::vector<uint8_t> out;
    for (int i : indices)
        out.insert(out.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 0xFF});
    return out;
}

TEST_F(BitmapFileTest, BmpDepthsAndCompressions)
{
    qztPtr<qzcBitmap> b;
    b.New();
    // 1 bit, 10 x 1: two data bytes and two padding bytes.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(10, 1, 1, 0, 0, Palette(2), std::string("\xA5\xC0\xFF\xFF", 4)).s),
              qzOK);
    // Bits are read from the highest down: 0xA5 is 1010 0101, and the top two bits of 0xC0 give
    // the last two pixels. The padding is 0xFF so that a reader going too far would show it as
    // ones.
    EXPECT_EQ(Bits(b), Entries({1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    // RLE8: a run of three 5s, end of line, end of bitmap.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP,
                        BmpFile(4, 2, 8, 1, 16, Palette(16), std::string("\x03\x05\x00\x00\x00\x01", 6)).s),
              qzOK);
    // Rows are stored bottom first, so the run lands in the second output row. Pixels that no code
    // writes keep index 0, which is opaque black in this palette.
    EXPECT_EQ(Bits(b), Entries({0, 0, 0, 0, 5, 5, 5, 0}));
    // RLE4: a run of 3 alternating nibbles 1, 2, then absolute 3 pixels
    // 4, 5, 6 (two bytes, even: no padding), end of bitmap.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP,
                        BmpFile(6, 1, 4, 2, 0, Palette(16), std::string("\x03\x12\x00\x03\x45\x60\x00\x01", 8)).s),
              qzOK);
    EXPECT_EQ(Bits(b), Entries({1, 2, 1, 4, 5, 6}));
    // 24 bits, 3 x 1: nine bytes and three padding bytes.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(3, 1, 24, 0, 0, "", std::string("abcdefghi\0\0\0", 12)).s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'a', 'b', 'c', 255, 'd', 'e', 'f', 255, 'g', 'h', 'i', 255}));
    // 32 bits without bit fields keeps the fourth byte as alpha.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(1, 1, 32, 0, 0, "", std::string("\x01\x02\x03\x00", 4)).s),
              qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{1, 2, 3, 0}));
    // Top-down rows (negative height).
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(1, -2, 24, 0, 0, "", std::string("abc\0def\0", 8)).s), qzOK);
    // The first stored row stays first here; with height 2 instead of -2 the two pixels would be
    // swapped. Each row is three bytes and one of padding.
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'a', 'b', 'c', 255, 'd', 'e', 'f', 255}));
    // An index past the colours used gives opaque black.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(2, 1, 8, 0, 2, Palette(2), std::string("\x01\xC8\0\0", 4)).s),
              qzOK);
    // 0xC8 is index 200 in a palette of two entries.
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{1, 2, 3, 255, 0, 0, 0, 255}));
    // An OS/2 bitmap array: the first image.
    Bytes array;
    // The array header takes 2 + 4 + 2 + 2 + 4 = 14 bytes ahead of a complete BMP. The inner pixel
    // offset still says 54 although the pixels lie at 14 + 54 = 68 in the stream, so a reader that
    // took it from the start of the stream would get header zeros instead of xyz.
    array.raw("BA").u32(0).u16(0).u16(0).u32(0).raw(BmpFile(1, 1, 24, 0, 0, "", std::string("xyz\0", 4)).s);
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, array.s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'x', 'y', 'z', 255}));
}

TEST_F(BitmapFileTest, BmpCompressionAndColoursUsedFields)
{
    qztPtr<qzcBitmap> b;
    b.New();
    // A 4-bit image reads 16 palette entries whatever colours-used says.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(2, 1, 4, 0, 2, Palette(16), std::string("\x5F\0\0\0", 4)).s),
              qzOK);
    // The high nibble is the left pixel. Both indices, 5 and 15, lie past the two colours the
    // header claims and still get their colours.
    EXPECT_EQ(Bits(b), Entries({5, 15}));
    // An 8-bit image whose colours-used is 16 reads a 64-byte palette: the
    // pixel bytes follow it, and index 20 has no entry.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(2, 1, 8, 0, 16, Palette(16), std::string("\x0F\x14\0\0", 4)).s),
              qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{15, 30, 45, 255, 0, 0, 0, 255}));
    // 1- and 24-bit rows are read whatever the compression field says.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(10, 1, 1, 2, 0, Palette(2), std::string("\xA5\xC0\xFF\xFF", 4)).s),
              qzOK);
    EXPECT_EQ(Bits(b), Entries({1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(1, 1, 24, 1, 0, "", std::string("xyz\0", 4)).s), qzOK);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'x', 'y', 'z', 255}));
    // Any compression of a 4- or 8-bit image is run-length coded.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP,
                        BmpFile(4, 2, 8, 2, 16, Palette(16), std::string("\x03\x05\x00\x00\x00\x01", 6)).s),
              qzOK);
    EXPECT_EQ(Bits(b), Entries({0, 0, 0, 0, 5, 5, 5, 0}));
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP,
                        BmpFile(3, 1, 4, 1, 0, Palette(16), std::string("\x03\x12\x00\x01", 4)).s),
              qzOK);
    EXPECT_EQ(Bits(b), Entries({1, 2, 1}));
    // Any compression of a 16-bit image means bit fields: the red, green
    // and blue masks of a 52-byte header (5, 6 and 5 bits), each channel
    // scaled by 255 / its largest value and truncated.
    Bytes fields;
    // The three masks lengthen the info header from 40 to 52 bytes, so the pixel starts at 54 + 12
    // = 66. The last 4 bytes are one 16-bit pixel and its row padding.
    fields.raw("BM").u32(54 + 12 + 4).u16(0).u16(0).u32(54 + 12);
    fields.u32(52).u32(1).u32(1).u16(1).u16(16).u32(1).u32(4).u32(0).u32(0).u32(0).u32(0);
    // The pixel holds red 10, green 40 and blue 31, a different value in each channel, so that
    // swapped masks would show.
    fields.u32(0xF800).u32(0x07E0).u32(0x001F).u16(uint16_t(10 << 11 | 40 << 5 | 31)).u16(0);
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, fields.s), qzOK);
    // Green is 40 / 63 * 255 = 161.9, cut to 161, and red is 10 / 31 * 255 = 82.3, cut to 82. Blue
    // is at its maximum of 31 and gives 255.
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{255, uint8_t(40.0f / 63.0f * 255.0f), uint8_t(10.0f / 31.0f * 255.0f), 255}));
}

TEST_F(BitmapFileTest, BmpRefusals)
{
    // INT32_MIN has no positive counterpart in 32 bits, and the reader reports that height as 0.
    // The short info header claims 20 bytes, less than the 40 of the smallest one accepted in
    // these tests.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"not a bmp", Bytes().raw("XX").zeros(60).s, "not a .bmp"},
        {"2 bits", BmpFile(1, 1, 2, 0, 0, Palette(4), "\0\0\0\0").s, "not implemented"},
        {"truncated rows", BmpFile(8, 8, 24, 0, 0, "", "abc").s, "truncated file"},
        {"overflowing size", BmpFile(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, "", "").s,
         "invalid size 2147483647x2147483647"},
        {"lowest height", BmpFile(1, INT32_MIN, 24, 0, 0, "", "").s, "invalid size 1x0"},
        {"short info header", Bytes().raw("BM").zeros(12).u32(20).zeros(16).s, "not a .bmp"},
    };
    for (const Case& c : cases) {
        qztPtr<qzcBitmap> b;
        b.New();
        log.Clear();
        EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, c.bytes), qzFAIL) << c.what;
        EXPECT_TRUE(Logged(log, LogLine::Error, std::string("qzcBitmap::LoadBMP -> \"\" ") + c.error + "\n"))
            << c.what;
    }
    // RLE runs past the row and the bitmap end are dropped, not written.
    qztPtr<qzcBitmap> b;
    b.New();
    // A run of 255 ones in a row two pixels wide, a move by 0x50 columns and 0x50 rows, then a run
    // of 255 twos. No end-of-bitmap code follows, and the load still succeeds.
    const std::string runs("\xFF\x01\x00\x02\x50\x50\xFF\x02", 8);
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadBMP, BmpFile(2, 2, 8, 1, 4, Palette(4), runs).s), qzOK);
    // Only the first two ones fit, in the bottom row. The twos start far outside the bitmap and
    // leave no trace, so the top row keeps index 0.
    EXPECT_EQ(Bits(b), Entries({0, 0, 1, 1}));
}

// Writes the 4-byte magic and a header of 124 bytes, 128 in all. Height is stored before width,
// the reverse of the parameter order, and the pixel format block of 32 bytes sits inside the
// header.
Bytes DdsFile(uint32_t flags, uint32_t width, uint32_t height, uint32_t mipmaps, uint32_t pixelFlags, uint32_t code,
              uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    Bytes d;
    d.raw("DDS ").u32(124).u32(flags).u32(height).u32(width).u32(0).u32(0).u32(mipmaps).zeros(44);
    d.u32(32).u32(pixelFlags).u32(code).u32(bits).u32(r).u32(g).u32(b).u32(a).zeros(20);
    return d;
}

TEST_F(BitmapFileTest, DdsHeaderChoosesLayout)
{
    qztPtr<qzcBitmap> b;
    b.New();
    // Flag 0x20000 says that the mipmap count is valid, and pixel flag 4 that the format is given
    // by the four-character code. Without the latter, the bit count and the masks choose it.
    const std::string dxt1 = DdsFile(0x20000, 256, 256, 9, 4, qzFourCC("DXT1"), 0, 0, 0, 0, 0).s;
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS, dxt1 + std::string(43704, '\x5A')), qzOK);
    EXPECT_EQ(b->GetFormat(), qzFMT_DXT1);
    EXPECT_EQ(b->GetMipmapCount(), 9);
    // A DXT1 block of 4 x 4 pixels takes 8 bytes, and a level takes at least one block: 32768 +
    // 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 43704. The next load is one byte short of that.
    EXPECT_EQ(b->GetSize(), 43704);
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS, dxt1 + std::string(43703, '\x5A')), qzFAIL);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::LoadDDS -> \"\" file size too small for bitmap\n"));
    // The bitmap held a good image from the load before, so this also shows that a refusal clears
    // the old size.
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    // Without the mipmap flag only level 0.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS,
                        DdsFile(0, 256, 256, 9, 4, qzFourCC("DXT1"), 0, 0, 0, 0, 0).s + std::string(32768, 0)),
              qzOK);
    EXPECT_EQ(b->GetMipmapCount(), 1);
    EXPECT_EQ(b->GetSize(), 32768);
    // A mipmap count past the chain is clamped: 4 x 4 has 3 levels.
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS,
                        DdsFile(0x20000, 4, 4, 0xFFFFFFFF, 0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).s +
                            std::string(64 + 16 + 4, 0)),
              qzOK);
    EXPECT_EQ(b->GetMipmapCount(), 3);
    EXPECT_EQ(b->GetFormat(), 21);

    // The 24-bit row has meaningless masks on purpose: that depth is accepted whatever they are.
    // At 32 bits the masks decide between the formats, as the two rows of that depth show.
    struct Masks {
        uint32_t bits, r, g, bl, a;
        int32_t format;
    } masks[] = {{24, 1, 2, 3, 4, 20}, {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32},
                 {16, 0xF800, 0x7E0, 0x1F, 0, 23}, {32, 0xFFFF, 0xFFFF0000, 0, 0, 34}};
    for (const Masks& m : masks) {
        // The 64 bytes are more than 2 x 2 pixels need in these formats; surplus data is not an
        // error.
        ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS,
                            DdsFile(0, 2, 2, 0, 0, 0, m.bits, m.r, m.g, m.bl, m.a).s + std::string(64, 0)),
                  qzOK)
            << m.format;
        EXPECT_EQ(b->GetFormat(), m.format);
    }
    ASSERT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS, DdsFile(0, 1, 1, 0, 4, 116, 0, 0, 0, 0, 0).s + std::string(16, 0)),
              qzOK);
    // A code field that holds a plain number is taken as the format itself. This one needs 16
    // bytes per pixel, so a 1 x 1 image is exactly 16 bytes.
    EXPECT_EQ(b->GetFormat(), 116);
    EXPECT_EQ(b->GetSize(), 16);
}

TEST_F(BitmapFileTest, DdsRefusals)
{
    // In the short header, the character | is 0x7C = 124, followed by three zeros: the header size
    // is right and the file ends just after it, so the error comes from the pixel format block.
    // Sizes are reported unsigned, hence 4294967295 and not -1.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"magic", "DDX " + std::string(200, 0), "not a .dds"},
        {"header size", Bytes().raw("DDS ").u32(100).zeros(200).s, "invalid header size"},
        {"X1R5G5B5", DdsFile(0, 2, 2, 0, 0, 0, 16, 0x7C00, 0x3E0, 0x1F, 0).s + std::string(8, 0), "not implemented"},
        {"luminance", DdsFile(0, 2, 2, 0, 0, 0, 8, 0xFF, 0, 0, 0).s + std::string(4, 0), "not implemented"},
        {"unknown code", DdsFile(0, 2, 2, 0, 4, qzFourCC("DX10"), 0, 0, 0, 0, 0).s + std::string(64, 0),
         "not implemented"},
        {"sizes past the limits", DdsFile(0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 4, qzFourCC("DXT1"), 0, 0, 0, 0, 0).s,
         "invalid size 4294967295x4294967295"},
        {"short header", std::string("DDS |\0\0\0", 8), "invalid pixel header size"},
    };
    for (const Case& c : cases) {
        qztPtr<qzcBitmap> b;
        b.New();
        log.Clear();
        EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadDDS, c.bytes), qzFAIL) << c.what;
        EXPECT_TRUE(Logged(log, LogLine::Error, std::string("qzcBitmap::LoadDDS -> \"\" ") + c.error + "\n"))
            << c.what;
    }
}

TEST_F(BitmapFileTest, PngAndJpegRefusals)
{
    qztPtr<qzcBitmap> b;
    b.New();
    // A PNG signature and a header chunk cut short.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18);
    EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadPNG, png), qzFAIL);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::LoadPNG -> read past the end of the file\n"));
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadJPG, std::string("\xFF\xD8\xFF", 3)), qzFAIL);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::LoadJPG -> can't init JpegLoader\n"));
    EXPECT_EQ(ReadBytes(b, &qzcBitmap::LoadJPG, "not a jpeg at all"), qzFAIL);
    EXPECT_EQ(b->GetWidth(), 0);
}

TEST_F(BitmapFileTest, CheckDispatchesByExtension)
{
    TempDir dir;
    const std::string tga = TgaHeader(2, 1, 1, 24, 0).raw("abc").s;
    // The extension is in capitals here and in small letters further down, so the dispatch has to
    // ignore case.
    dir.Write("Wall.TGA", tga);
    qztPtr<qzcBitmap> b;
    b.New();
    b->SetName(dir.File("Wall.TGA").c_str());
    ASSERT_NE(b->GetBits(0), nullptr);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'a', 'b', 'c', 255}));

    // Encoded bytes in the pixel array are decoded on first access.
    qztPtr<qzcBitmap> encoded;
    encoded.New();
    encoded->SetName("in-memory.tga");
    // No file of this name is written; the name only supplies the extension that picks the reader,
    // and the flag set next marks these bytes as a whole TGA file rather than pixels.
    encoded->SetBits(reinterpret_cast<const uint8_t*>(tga.data()), int32_t(tga.size()));
    encoded->SetFlags(qzBITMAP_ENCODED);
    // Check returns the decoded size, one pixel of 4 bytes, and not the 21 bytes of the encoded
    // file.
    ASSERT_EQ(encoded->Check(), 4);
    EXPECT_EQ(encoded->GetFlags() & qzBITMAP_ENCODED, 0u);
    EXPECT_EQ(Bits(encoded), (std::vector<uint8_t>{'a', 'b', 'c', 255}));

    dir.Write("x.gif", "GIF89a");
    qztPtr<qzcBitmap> gif;
    gif.New();
    gif->SetName(dir.File("x.gif").c_str());
    EXPECT_EQ(gif->GetBits(0), nullptr);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::Check -> invalid bitmap \"" + dir.File("x.gif") + "\"\n"));
    // The flag remembers the failure. The second GetBits below returns null without trying again,
    // which the empty log proves; the log is cleared first to make that visible.
    EXPECT_TRUE(gif->GetFlags() & qzBITMAP_LOAD_FAILED);
    log.Clear();
    EXPECT_EQ(gif->GetBits(0), nullptr);
    EXPECT_TRUE(log.lines.empty());

    qztPtr<qzcBitmap> shortName;
    shortName.New();
    shortName->SetName("a.b");
    // Failure is 0 here, not an error code, since Check returns a size.
    EXPECT_EQ(shortName->Check(), 0);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::Check -> invalid name \"a.b\"\n"));
    qztPtr<qzcBitmap> nameless;
    nameless.New();
    EXPECT_EQ(nameless->Check(), 0);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcBitmap::Check -> no name\n"));

    // A reader that refuses the file fails the load even if it set a size.
    qztPtr<qzcBitmap> bad;
    bad.New();
    // The 4 x 4 size in this header is valid, but its 8-bit format is one that LoadDDS refuses.
    const std::string dds = DdsFile(0, 4, 4, 0, 0, 0, 8, 0xFF, 0, 0, 0).s;
    bad->SetName("bad.dds");
    bad->SetBits(reinterpret_cast<const uint8_t*>(dds.data()), int32_t(dds.size()));
    bad->SetFlags(qzBITMAP_ENCODED);
    EXPECT_EQ(bad->Check(), 0);
    EXPECT_TRUE(bad->GetFlags() & qzBITMAP_LOAD_FAILED);
    EXPECT_EQ(bad->GetSize(), 0);
}

// Loader callback that knows one name and returns null for the rest. The bytes are static, so they
// outlive the stream whether or not it keeps a copy.
qzcBaseFile* OpenFromTable(const char* name)
{
    static const std::string tga = TgaHeader(2, 1, 1, 32, 0).raw("wxyz").s;
    if (std::strcmp(name, "packed.tga") != 0)
        return nullptr;
    // Handed over as a new object (count 0): the bitmap's release frees it.
    auto* stream = static_cast<qzcFileMem*>(qzCreateFrom(qzcFileMem::StaticClass()));
    stream->Open(tga.data(), uint32_t(tga.size()));
    return stream;
}

TEST_F(BitmapFileTest, LoaderCallbackComesBeforeDisk)
{
    // The callback is registered for the class, not for one bitmap, so it is taken out again at
    // the end to keep it from other tests.
    qzcBitmap::RegisterLoaderCallback(OpenFromTable);
    qztPtr<qzcBitmap> b;
    b.New();
    b->SetName("packed.tga");
    // The test writes no packed.tga to disk, so the pixels can only come from the callback's
    // stream.
    ASSERT_NE(b->GetBits(0), nullptr);
    EXPECT_EQ(Bits(b), (std::vector<uint8_t>{'w', 'x', 'y', 'z'}));
    qzcBitmap::RegisterLoaderCallback(nullptr);
}

TEST_F(BitmapFileTest, WriterLayouts)
{
    TempDir dir;
    auto rgba = MakeBitmap(3, 1, 21, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(rgba->SaveAsTGA(dir.File("a.tga").c_str()), qzOK);
    const std::string tga = dir.Read("a.tga");
    // 18 bytes of header and 3 * 4 of pixels, with nothing after them.
    ASSERT_EQ(tga.size(), 30u);
    // Width 3, height 1, 32 bits per pixel and descriptor 0x20, which means that rows are written
    // top first.
    EXPECT_EQ(tga.substr(12, 6), std::string("\x03\x00\x01\x00\x20\x20", 6));
    EXPECT_EQ(tga.substr(0, 3), std::string("\x00\x00\x02", 3));

    auto square = MakeBitmap(2, 2, 21, 1, std::vector<uint8_t>(16, 7));
    ASSERT_EQ(square->SaveAsBMP(dir.File("b.bmp").c_str()), qzOK);
    const std::string bmp = dir.Read("b.bmp");
    // 54 bytes of headers, 2 * 2 * 4 = 16 of pixels and 2 more at the end. The size field at
    // offset 2 leaves those two out (54 + 16 = 70), while the image size at offset 34 includes
    // them (16 + 2 = 18).
    ASSERT_EQ(bmp.size(), 72u);
    EXPECT_EQ(bmp.substr(2, 4), std::string("\x46\0\0\0", 4));   // 70
    EXPECT_EQ(bmp.substr(34, 4), std::string("\x12\0\0\0", 4));  // 18
    EXPECT_EQ(bmp.substr(28, 2), std::string("\x20\0", 2));

    auto rgb = MakeBitmap(3, 1, 20, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(rgb->SaveAsBMP(dir.File("c.bmp").c_str()), qzOK);
    // Three 24-bit pixels take 9 bytes, padded to 12, and the same two bytes follow.
    EXPECT_EQ(dir.Read("c.bmp").size(), 54u + 12 + 2);

    auto luminance = MakeBitmap(1, 1, 51, 1, {1, 2});
    const char* savers[] = {"SaveAsTGA", "SaveAsBMP", "SaveAsPNG", "SaveAsJPG"};
    // The order must match savers, since one index picks both the function and the name expected
    // in its message.
    qzEcode (qzcBitmap::*calls[])(const char*) = {&qzcBitmap::SaveAsTGA, &qzcBitmap::SaveAsBMP,
                                                  &qzcBitmap::SaveAsPNG, &qzcBitmap::SaveAsJPG};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((luminance.get()->*calls[i])(dir.File("x").c_str()), qzFAIL);
        EXPECT_TRUE(Logged(log, LogLine::Error, std::string("qzcBitmap::") + savers[i] + " -> invalid format\n"));
    }
    // Too wide for JPEG: the library's error is caught and no file is left.
    auto wide = MakeBitmap(70000, 1, 21, 1, std::vector<uint8_t>(280000, 1));
    EXPECT_EQ(wide->SaveAsJPG(dir.File("wide.jpg").c_str()), qzFAIL);
    EXPECT_EQ(dir.Read("wide.jpg"), "");
}

}  // namespace

// Passes kId, the same id under which the memory test asks qzCreate for this class.
QZ_DEFINE_CLASS(NotingFile, NotingFile, NotingFile::kId, {28})
