// The TGA reader: ImageMagick's files (24 and 32 bits, raw and run-length,
// both origins, an image ID) read into the pixels of ImageMagick's own
// decode; files built here for what ImageMagick does not write (a colour
// map before true-colour pixels, packets across a row end and past the
// picture's end); the refusals with their messages; and a table of
// malformed files, from disk and from memory, all refused.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/media/pictures/tga_reader.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An 18-byte TGA header.
Bytes Header(uint8_t idLength, uint8_t mapType, uint8_t imageType, uint16_t mapLength, uint8_t mapBits,
             uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor)
{
    return {idLength, mapType, imageType, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), mapBits, 0, 0, 0, 0,
            uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), depth, descriptor};
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct READ {
    bool good = false;
    Bytes pixels;
    uint16_t width = 0, height = 0;
    std::string output;
};

READ ReadFile(const std::string& path)
{
    READ r;
    r.output = DebugOutputOf([&] {
        IO_FILE file(path.c_str(), false);
        r.good = file.IsOpen() && TGA_READER().Read(&file, r.pixels, &r.width, &r.height);
    });
    return r;
}

READ ReadMemory(const Bytes& bytes)
{
    READ r;
    r.output = DebugOutputOf([&] {
        IO_MEM memory;
        memory.Append(bytes.data(), uint32_t(bytes.size()));
        r.good = TGA_READER().Read(&memory, r.pixels, &r.width, &r.height);
    });
    return r;
}

class TgaReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_corpus = new TempDir();
        ASSERT_TRUE(RunCommand(std::string(ZANT_TGA_CORPUS_SCRIPT) + " " + s_corpus->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_corpus;
        s_corpus = nullptr;
    }
    // Writes a file built here and decodes it with ImageMagick.
    std::string WriteAndDecode(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir.File(name);
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(RunCommand(std::string(ZANT_TGA_CORPUS_SCRIPT) + " decode " + path));
        return path;
    }
    static TempDir* s_corpus;
    TempDir m_dir;
};

TempDir* TgaReaderTest::s_corpus = nullptr;

TEST_F(TgaReaderTest, ImageMagicksFilesReadIntoItsOwnDecode)
{
    std::istringstream manifest(s_corpus->Read("manifest"));
    std::string name;
    int width, height, files = 0;
    while (manifest >> name >> width >> height) {
        SCOPED_TRACE(name);
        const READ r = ReadFile(s_corpus->File(name));
        ASSERT_TRUE(r.good) << r.output;
        EXPECT_EQ(r.width, width);
        EXPECT_EQ(r.height, height);
        EXPECT_EQ(r.pixels, RgbaToBgra(s_corpus->Read(name + ".rgba")));
        ++files;
    }
    EXPECT_EQ(files, 9);
}

// The stored file with its rows in the other order and the origin bit
// flipped: the same picture.
Bytes OtherOrigin(const std::string& file, size_t pixelBytes)
{
    Bytes bytes(file.begin(), file.end());
    const size_t width = bytes[12] | bytes[13] << 8, height = bytes[14] | bytes[15] << 8;
    const size_t start = 18 + bytes[0], row = width * pixelBytes;
    Bytes out(bytes.begin(), bytes.begin() + long(start));
    out[17] ^= 0x20;
    for (size_t r = height; r-- > 0;)
        out.insert(out.end(), bytes.begin() + long(start + r * row), bytes.begin() + long(start + (r + 1) * row));
    return out;
}

TEST_F(TgaReaderTest, BothOriginsAndBothCodingsGiveTheSamePixels)
{
    const READ bottomUp = ReadFile(s_corpus->File("tga24.tga"));
    EXPECT_EQ(ReadMemory(OtherOrigin(s_corpus->Read("tga24.tga"), 3)).pixels, bottomUp.pixels);
    for (const char* other : {"tga24rle.tga", "tga24id.tga"})
        EXPECT_EQ(ReadFile(s_corpus->File(other)).pixels, bottomUp.pixels) << other;
    const READ alpha = ReadFile(s_corpus->File("tga32.tga"));
    EXPECT_EQ(ReadMemory(OtherOrigin(s_corpus->Read("tga32.tga"), 4)).pixels, alpha.pixels);
    EXPECT_EQ(ReadFile(s_corpus->File("tga32rle.tga")).pixels, alpha.pixels);
    const READ alphaTop = ReadFile(s_corpus->File("tga32top.tga"));
    EXPECT_EQ(ReadMemory(OtherOrigin(s_corpus->Read("tga32top.tga"), 4)).pixels, alphaTop.pixels);
    EXPECT_EQ(ReadFile(s_corpus->File("tga32rletop.tga")).pixels, alphaTop.pixels);
    // 24-bit pixels are opaque; the 32-bit file keeps its alpha.
    for (size_t i = 3; i < bottomUp.pixels.size(); i += 4)
        ASSERT_EQ(bottomUp.pixels[i], 255);
    bool translucent = false;
    for (size_t i = 3; i < alpha.pixels.size(); i += 4)
        translucent = translucent || alpha.pixels[i] != 255;
    EXPECT_TRUE(translucent);
}

TEST_F(TgaReaderTest, PacketsRunAcrossRowEndsAndStopAtThePicturesEnd)
{
    // 3 x 2, top-left origin, 32 bits: a run of 5 fills row 0 and two
    // pixels of row 1, then one literal pixel.
    const Bytes across = Join(Header(0, 0, 10, 0, 0, 3, 2, 32, 0x28), {0x84, 10, 20, 30, 40, 0x00, 50, 60, 70, 80});
    // The same picture bottom-up (file rows 10 10 50, then 10 10 10), with
    // a last run of 128 that claims far more pixels than the picture has
    // left.
    const Bytes clamped = Join(Header(0, 0, 10, 0, 0, 3, 2, 32, 0x08),
                               {0x81, 10, 20, 30, 40, 0x00, 50, 60, 70, 80, 0xFF, 10, 20, 30, 40});
    for (const auto& [name, bytes] : {std::pair<const char*, Bytes>{"across.tga", across}, {"clamped.tga", clamped}}) {
        SCOPED_TRACE(name);
        const std::string path = WriteAndDecode(name, bytes);
        const READ r = ReadFile(path);
        ASSERT_TRUE(r.good) << r.output;
        EXPECT_EQ(r.pixels, RgbaToBgra(ReadWhole(path + ".rgba")));
    }
    // Worked out by hand: five pixels (10, 20, 30, 40) from the top, the
    // last one (50, 60, 70, 80).
    Bytes expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), {10, 20, 30, 40});
    expected.insert(expected.end(), {50, 60, 70, 80});
    EXPECT_EQ(ReadMemory(across).pixels, expected);
    EXPECT_EQ(ReadMemory(clamped).pixels, expected);
}

TEST_F(TgaReaderTest, ImageIdAndColourMapAreReadPastWithAWarning)
{
    // A 4-byte ID and 3 map entries of 24 bits before 3 x 2 stored pixels
    // (ImageMagick reads such a file through its map, so the expected
    // pixels come from the layout itself).
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Bytes file = Join(Header(4, 1, 2, 3, 24, 3, 2, 24, 0), {'a', 'b', 'c', 'd'});
    for (int i = 0; i < 9; ++i)
        file.push_back(uint8_t(100 + i));
    file = Join(file, pixels);
    const READ r = ReadMemory(file);
    ASSERT_TRUE(r.good);
    EXPECT_EQ(r.output, Framed("attention color map!\n"));
    // The file's first row is the picture's last.
    const Bytes expected = {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255,
                            1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255};
    EXPECT_EQ(r.pixels, expected);
    // Map entries of 15 bits take 2 bytes each.
    Bytes map15 = Join(Header(0, 1, 2, 2, 15, 1, 1, 24, 0), {0, 0, 0, 0, 7, 8, 9});
    const READ small = ReadMemory(map15);
    ASSERT_TRUE(small.good);
    EXPECT_EQ(small.pixels, (Bytes{7, 8, 9, 255}));
}

TEST_F(TgaReaderTest, PicturesOfOtherKindsAreRefusedWithTheirMessages)
{
    const READ sixteen = ReadFile(s_corpus->File("tga16.tga"));
    EXPECT_FALSE(sixteen.good);
    EXPECT_EQ(sixteen.output, Framed("c'est du 16 bits..\n"));
    const READ grey = ReadFile(s_corpus->File("tga8grey.tga"));
    EXPECT_FALSE(grey.good);
    EXPECT_EQ(grey.output, Framed("c'est pas du dataType 2 ni 10!\n"));
    EXPECT_TRUE(grey.pixels.empty());
    // True-colour types with depths that are neither 24 nor 32.
    for (uint8_t depth : {8, 15, 1, 64}) {
        const READ r = ReadMemory(Join(Header(0, 0, 2, 0, 0, 1, 1, depth, 0), Bytes(8, 0)));
        EXPECT_FALSE(r.good);
        EXPECT_EQ(r.output, Framed("TGA_READER : pixels of " + std::to_string(depth) + " bits are not read\n"));
    }
}

struct MALFORMED {
    const char* what;
    Bytes bytes;
};

TEST_F(TgaReaderTest, MalformedFilesAreRefusedFromDiskAndFromMemory)
{
    const Bytes twoByTwo = Header(0, 0, 2, 0, 0, 2, 2, 24, 0);
    const Bytes runs = Header(0, 0, 10, 0, 0, 2, 2, 32, 0);
    const MALFORMED table[] = {
        {"empty", {}},
        {"header cut", Bytes(twoByTwo.begin(), twoByTwo.begin() + 17)},
        {"image ID cut", Join(Header(200, 0, 2, 0, 0, 1, 1, 24, 0), Bytes(10, 1))},
        {"colour map cut", Join(Header(0, 1, 2, 300, 32, 1, 1, 24, 0), Bytes(40, 1))},
        {"stored pixels cut", Join(twoByTwo, Bytes(11, 1))},
        {"no packet", runs},
        {"literal packet past the data", Join(runs, {0x03, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"run packet without its pixel", Join(runs, {0x83, 1, 2})},
        {"runs short of the picture", Join(runs, {0x82, 1, 2, 3, 4})},
        {"huge stored picture", Join(Header(0, 0, 2, 0, 0, 65535, 65535, 32, 0), Bytes(64, 7))},
        {"huge run-length picture", Join(Header(0, 0, 10, 0, 0, 65535, 65535, 32, 0x20), {0xFF, 1, 2, 3, 4})},
    };
    for (const MALFORMED& m : table) {
        SCOPED_TRACE(m.what);
        const std::string name = "bad.tga";
        m_dir.Write(name, std::string(m.bytes.begin(), m.bytes.end()));
        for (const READ& r : {ReadFile(m_dir.File(name)), ReadMemory(m.bytes)}) {
            EXPECT_FALSE(r.good);
            EXPECT_TRUE(r.pixels.empty());
            EXPECT_NE(r.output.find("TGA_READER : file too short"), std::string::npos) << r.output;
        }
    }
}

}  // namespace
