// The readers against ImageMagick: make_image_corpus.sh writes image files
// of every supported kind together with ImageMagick's own decode of each;
// every file is loaded through the dispatch by extension and compared pixel
// by pixel. The writers are checked the other way round: ImageMagick reads
// back what they wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"
#include "tests/support/temp_dir.h"

#ifndef ZANT_IMAGE_CORPUS_SCRIPT
#error "the corpus generator's path is set by the build"
#endif

namespace {

// These tests compare the engine's readers and writers with ImageMagick, through files in a
// temporary directory, and are skipped where it is not installed. One runs the corpus script and
// walks its manifest, the others write files and have them decoded by a command. ImageMagick's raw
// output is red, green, blue, alpha while the engine's pixels start with blue, so each comparison
// swaps the first and third byte.
class ImageCorpusTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base class is set up first; a skip raised in SetUp keeps the test body from running.
        EngineTest::SetUp();
        if (!HaveImageMagick())
            GTEST_SKIP() << "ImageMagick (convert) is not installed";
    }
};

// One manifest line. Fields are split at white space, so a file name cannot contain any; mode
// selects how the pixels are compared.
struct Entry {
    std::string file;
    int32_t width, height;
    std::string mode;
};

TEST_F(ImageCorpusTest, ReadersMatchImageMagick)
{
    TempDir dir;
    ASSERT_EQ(std::system(("sh " ZANT_IMAGE_CORPUS_SCRIPT " " + dir.path() + " >/dev/null 2>&1").c_str()), 0);
    std::istringstream manifest(ReadFile(dir.File("manifest")));
    std::vector<Entry> entries;
    for (Entry e; manifest >> e.file >> e.width >> e.height >> e.mode;)
        entries.push_back(e);
    // Parsing stops at the first line that does not fit, so without this a broken manifest would
    // pass with little or nothing compared.
    ASSERT_GE(entries.size(), 30u);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        if (e.mode == "refused") {
            qztPtr<qzcBitmap> b;
            b.New();
            b->SetName(dir.File(e.file).c_str());
            // Cleared so that the error found below belongs to this file and not to an earlier
            // one.
            log.Clear();
            // SetName only gives the path; the file is read when GetBits asks for pixels.
            EXPECT_EQ(b->GetBits(0), nullptr);
            EXPECT_TRUE(Logged(log, LogLine::Error,
                               "qzcBitmap::LoadTGA -> \"" + dir.File(e.file) + "\" invalid pixel depth\n"));
            continue;
        }
        const std::string raw = ReadFile(dir.File(e.file + ".rgba"));
        const bool wide = e.mode == "png16";
        // Checked before the loops below index the reference by the same width and height.
        ASSERT_EQ(raw.size(), size_t(e.width) * e.height * 4 * (wide ? 2 : 1));
        // 16-bit samples are big-endian; the reader keeps their high byte.
        std::string reference;
        // A step of two keeps the first, high byte of each 16-bit sample, so the reference has one
        // byte per channel in either case.
        for (size_t i = 0; i < raw.size(); i += wide ? 2 : 1)
            reference.push_back(raw[i]);
        qztPtr<qzcBitmap> b;
        b.New();
        b->SetName(dir.File(e.file).c_str());
        const uint8_t* bits = b->GetBits(0);
        ASSERT_NE(bits, nullptr);
        ASSERT_EQ(b->GetWidth(), e.width);
        ASSERT_EQ(b->GetHeight(), e.height);
        std::vector<uint8_t> rgba;  // ours, as red, green, blue, alpha
        if (e.mode == "dxt") {
            // The loaded level is still compressed, so the tests' own decoder expands it before
            // the comparison.
            rgba = DecodeDXT(bits, b->GetFormat(), e.width, e.height);
        } else {
            ASSERT_EQ(b->GetFormat(), 21);
            for (int64_t i = 0; i < int64_t(e.width) * e.height; ++i)
                rgba.insert(rgba.end(), {bits[i * 4 + 2], bits[i * 4 + 1], bits[i * 4], bits[i * 4 + 3]});
        }
        int worst = 0;
        for (size_t i = 0; i < rgba.size(); ++i) {
            const int ours = rgba[i], theirs = uint8_t(reference[i]);
            if (e.mode == "tga16") {
                // 5-bit channels: ours are c x 8, ImageMagick's scaled to 255.
                if (i % 4 != 3)
                    worst = std::max(worst, std::abs((ours >> 3) - (theirs >> 3)));
                continue;
            }
            if ((e.mode == "bmp555" || e.mode == "bmp565") && i % 4 != 3) {
                // ImageMagick rounds an n-bit channel to 8 bits; the reader
                // scales it by 255 / (2^n - 1) and truncates.
                const int top = e.mode == "bmp565" && i % 4 == 1 ? 63 : 31;
                // Undoes the rounding to find the stored value: 132 with top 31 gives (4092 + 127)
                // / 255 = 16. The reader's way then makes 16 / 31 x 255 = 131.6, cut to 131.
                const int c = (theirs * top + 127) / 255;
                worst = std::max(worst, std::abs(ours - int(float(c) / float(top) * 255.0f)));
                continue;
            }
            worst = std::max(worst, std::abs(ours - theirs));
        }
        // Block decoders may round the mixed colours differently by one.
        const int allowed = e.mode == "dxt" ? 1 : 0;
        EXPECT_LE(worst, allowed);
    }
}

TEST_F(ImageCorpusTest, ImageMagickReadsBackWhatWeWrite)
{
    TempDir dir;
    // An odd width makes row padding matter: 29 pixels of 3 bytes are 87, which BMP fills up to
    // 88.
    const int32_t W = 29, H = 17;
    struct Case {
        const char* file;
        int32_t format;
        bool alpha;
    } cases[] = {{"out32.tga", 21, true}, {"out24.tga", 20, false}, {"out32.bmp", 21, true},
                 {"out24.bmp", 20, false}, {"out32.png", 22, true}, {"out24.png", 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int32_t pixel = c.format == 20 ? 3 : 4;
        std::vector<uint8_t> bits;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // The three channels differ, so swapped channels, or rows in the wrong order, show
                // up. x * y passes 255 and wraps, which does no harm.
                bits.insert(bits.end(), {uint8_t(x * 8), uint8_t(y * 15), uint8_t(x * y)});
                if (pixel == 4)
                    bits.push_back(uint8_t(255 - x - y));
            }
        auto b = MakeBitmap(W, H, c.format, 1, bits);
        const std::string path = dir.File(c.file);
        const std::string name(c.file);
        qzEcode result = name.find(".tga") != std::string::npos   ? b->SaveAsTGA(path.c_str())
                         : name.find(".bmp") != std::string::npos ? b->SaveAsBMP(path.c_str())
                                                                  : b->SaveAsPNG(path.c_str());
        ASSERT_EQ(result, qzOK);
        // Our BMP header's file size leaves out the two closing zero bytes,
        // which ImageMagick reads with a warning.
        const std::string back = RunCommand("convert " + path + " -depth 8 rgba:- 2>/dev/null", true);
        // The exit status is ignored above, so the length is what reveals a failed conversion.
        ASSERT_EQ(back.size(), size_t(W) * H * 4);
        for (int64_t i = 0; i < int64_t(W) * H; ++i) {
            const uint8_t* p = &bits[i * pixel];
            ASSERT_EQ(uint8_t(back[i * 4]), p[2]) << i;
            ASSERT_EQ(uint8_t(back[i * 4 + 1]), p[1]) << i;
            ASSERT_EQ(uint8_t(back[i * 4 + 2]), p[0]) << i;
            // For 3-byte pixels there is no p[3] to compare with.
            if (c.alpha) {
                ASSERT_EQ(uint8_t(back[i * 4 + 3]), p[3]) << i;
            }
        }
    }
}

TEST_F(ImageCorpusTest, JpegWriterUsesQualityOneTables)
{
    TempDir dir;
    const int32_t W = 40, H = 24;
    std::vector<uint8_t> bits;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            bits.insert(bits.end(), {uint8_t(100 + x), uint8_t(60 + 2 * y), uint8_t(120), 255});
    // A smooth picture, changing by at most 2 from pixel to pixel, keeps the loss small enough for
    // the tight bound below.
    auto b = MakeBitmap(W, H, 21, 1, bits);
    const std::string path = dir.File("out.jpg");
    ASSERT_EQ(b->SaveAsJPG(path.c_str()), qzOK);
    const std::string file = ReadFile(path);
    // Every quantisation table (DQT marker FF DB) holds 64 ones.
    int tables = 0;
    // Starts behind the two-byte start marker. A segment is FF, its marker and a big-endian length
    // that counts itself but not the marker, so the next one is 2 + length further on.
    for (size_t at = 2; at + 4 < file.size() && uint8_t(file[at]) == 0xFF;) {
        const uint8_t marker = uint8_t(file[at + 1]);
        const size_t length = size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        if (marker == 0xDB) {
            // One segment may hold several tables, each a header byte and 64 one-byte values, 65
            // in all.
            for (size_t t = at + 4; t + 65 <= at + 2 + length; t += 65, ++tables) {
                for (int k = 1; k <= 64; ++k) {
                    ASSERT_EQ(uint8_t(file[t + k]), 1);
                }
            }
        }
        // Compressed picture data follows the scan header, so there are no more segments to step
        // through.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    EXPECT_EQ(tables, 2);
    const std::string back = RunCommand("convert " + path + " -depth 8 rgba:-");
    ASSERT_EQ(back.size(), size_t(W) * H * 4);
    int worst = 0;
    for (int64_t i = 0; i < int64_t(W) * H; ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(uint8_t(back[i * 4 + k])) - int(bits[i * 4 + 2 - k])));
    // With divisors of 1 little more than rounding is lost, in the colour conversion and the
    // transform.
    EXPECT_LE(worst, 3);
    // And our reader decodes the same file to the pixels ImageMagick gets
    // with the same inverse DCT.
    const std::string same = RunCommand("convert -define jpeg:dct-method=float " + path + " -depth 8 rgba:-");
    ASSERT_EQ(same.size(), size_t(W) * H * 4);
    qztPtr<qzcBitmap> read;
    read.New();
    read->SetName(path.c_str());
    ASSERT_NE(read->GetBits(0), nullptr);
    for (int64_t i = 0; i < int64_t(W) * H; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Here the match must be exact.
            ASSERT_EQ(read->GetBits(0)[i * 4 + 2 - k], uint8_t(same[i * 4 + k]));
        }
    }
}

}  // namespace
