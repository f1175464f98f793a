// The DXT1 encoder: the DDS header byte by byte, the constant tables
// rebuilt here by brute force from their definitions, one-colour and
// two-colour blocks, the hue-saturation-lightness score of each method
// against the formula worked out here, the refusal of sizes that are not
// whole blocks, and the quality of real pictures decoded by ImageMagick
// and ffmpeg.
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/media/pictures/dxt1_tables.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t U32At(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The DDS file of a picture, or nothing when refused.
Bytes Encode(const Bytes& pixels, uint16_t width, uint16_t height, bool* good = nullptr)
{
    IO_MEM out;
    const bool written = DXT1_ENCODER().WriteDds(&out, pixels.data(), width, height);
    if (good)
        *good = written;
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

Bytes Uniform(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {b, g, r, a});
    return pixels;
}

// Mul8Bit and the expansions, as the definitions read.
int Scale(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
int Widen(int level, int bits) { return bits == 5 ? level * 8 + level / 4 : level * 4 + level / 16; }

TEST(Dxt1EncoderTest, TheHeaderHoldsEveryFieldInItsPlace)
{
    const Bytes file = Encode(Uniform(12, 8, 1, 2, 3), 12, 8);
    ASSERT_EQ(file.size(), 128u + 3 * 2 * 8);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
    EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), "DXT1");
    struct {
        size_t offset;
        uint32_t value;
    } const fields[] = {{4, 124}, {8, 0x1007}, {12, 8}, {16, 12}, {20, 0}, {24, 0}, {28, 0}, {76, 32},
                        {80, 4},  {88, 0},     {92, 0}, {96, 0},  {100, 0}, {104, 0}, {108, 0x1000},
                        {112, 0}, {116, 0},    {120, 0}, {124, 0}};
    for (const auto& field : fields)
        EXPECT_EQ(U32At(&file[field.offset]), field.value) << "offset " << field.offset;
    for (size_t offset = 32; offset < 76; offset += 4)
        EXPECT_EQ(U32At(&file[offset]), 0u) << "reserved word at " << offset;
}

TEST(Dxt1EncoderTest, AStreamThatRefusesAWriteFailsTheFile)
{
    const Bytes pixels = Uniform(8, 8, 5, 6, 7);
    for (uint32_t room : {0u, 100u, 128u + 8u}) {  // inside the header, after it, inside the blocks
        Bytes memory(room + 1);
        IO_MEM_EXTERNAL stream(memory.data(), room, false);
        EXPECT_FALSE(DXT1_ENCODER().WriteDds(&stream, pixels.data(), 8, 8)) << room;
    }
    Bytes memory(128 + 4 * 8);
    IO_MEM_EXTERNAL stream(memory.data(), uint32_t(memory.size()), false);
    EXPECT_TRUE(DXT1_ENCODER().WriteDds(&stream, pixels.data(), 8, 8));
}

TEST(Dxt1EncoderTest, QuantisationTablesFollowTheirDefinition)
{
    for (int bits : {5, 6}) {
        const dxt1::QuantTable& table = bits == 5 ? dxt1::kQuant5 : dxt1::kQuant6;
        ASSERT_EQ(table.size(), 272u);
        for (int v = -8; v <= 263; ++v) {
            const int clamped = std::min(255, std::max(0, v));
            const int q = Scale(clamped, (1 << bits) - 1);
            EXPECT_EQ(table[size_t(v + 8)], Widen(q, bits)) << bits << " bits, v " << v;
        }
    }
}

TEST(Dxt1EncoderTest, SingleColourTablesAreTheBruteForceSearch)
{
    for (int bits : {5, 6}) {
        const dxt1::SingleColourTable& table = bits == 5 ? dxt1::kSingle5 : dxt1::kSingle6;
        const int levels = 1 << bits;
        for (int i = 0; i < 256; ++i) {
            int best = 1 << 30, first = -1, second = -1;
            for (int s = 0; s < levels; ++s)
                for (int f = 0; f < levels; ++f) {
                    const int e0 = Widen(f, bits), e1 = Widen(s, bits);
                    const int error = std::abs(e0 + Scale(e1 - e0, 0x55) - i);
                    if (error < best) {
                        best = error;
                        first = f;
                        second = s;
                    }
                }
            EXPECT_EQ(table[size_t(i)][0], first) << bits << " bits, value " << i;
            EXPECT_EQ(table[size_t(i)][1], second) << bits << " bits, value " << i;
        }
    }
}

TEST(Dxt1EncoderTest, OneColourBlocksTakeTheSingleColourPair)
{
    std::mt19937 random(54);
    for (int trial = 0; trial < 200; ++trial) {
        const uint8_t b = uint8_t(random()), g = uint8_t(random()), r = uint8_t(random());
        const Bytes file = Encode(Uniform(4, 4, b, g, r, uint8_t(random())), 4, 4);
        ASSERT_EQ(file.size(), 136u);
        const uint16_t c0 = U16At(&file[128]), c1 = U16At(&file[130]);
        const uint32_t indices = U32At(&file[132]);
        const uint16_t first = uint16_t(dxt1::kSingle5[r][0] << 11 | dxt1::kSingle6[g][0] << 5 | dxt1::kSingle5[b][0]);
        const uint16_t second = uint16_t(dxt1::kSingle5[r][1] << 11 | dxt1::kSingle6[g][1] << 5 | dxt1::kSingle5[b][1]);
        EXPECT_GE(c0, c1);
        if (first >= second) {
            EXPECT_EQ(c0, first);
            EXPECT_EQ(c1, second);
            EXPECT_EQ(indices, 0xAAAAAAAAu);
        } else {  // swapped: the same colour through index 3
            EXPECT_EQ(c0, second);
            EXPECT_EQ(c1, first);
            EXPECT_EQ(indices, 0xFFFFFFFFu);
        }
    }
    // The ends, worked out by hand: 0 is the pair (0, 0), found first; 255
    // only the top levels reach.
    EXPECT_EQ(dxt1::kSingle5[0][0] + dxt1::kSingle5[0][1] + dxt1::kSingle6[0][0] + dxt1::kSingle6[0][1], 0);
    EXPECT_EQ(dxt1::kSingle5[255][0], 31);
    EXPECT_EQ(dxt1::kSingle5[255][1], 31);
    EXPECT_EQ(dxt1::kSingle6[255][0], 63);
    EXPECT_EQ(dxt1::kSingle6[255][1], 63);
}

// What a block decodes to, as a DXT1 decoder reads it.
Bytes DecodeBlock(const dxt1::BLOCK& block)
{
    uint8_t palette[4][3];
    const uint16_t ends[2] = {block.colour0, block.colour1};
    for (int e = 0; e < 2; ++e) {
        palette[e][0] = uint8_t(Widen(ends[e] & 31, 5));
        palette[e][1] = uint8_t(Widen((ends[e] >> 5) & 63, 6));
        palette[e][2] = uint8_t(Widen(ends[e] >> 11, 5));
    }
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c], b = palette[1][c];
        if (block.colour0 > block.colour1) {
            palette[2][c] = uint8_t(a + Scale(b - a, 85));
            palette[3][c] = uint8_t(a + Scale(b - a, 170));
        } else {
            palette[2][c] = uint8_t((a + b) / 2);
            palette[3][c] = 0;
        }
    }
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = palette[(block.indices >> (2 * i)) & 3];
        out.insert(out.end(), {p[0], p[1], p[2], 255});
    }
    return out;
}

// Hue, saturation and lightness by the usual formulas.
void Hsl(const uint8_t* pixel, double out[3])
{
    const double r = pixel[2] / 255.0, g = pixel[1] / 255.0, b = pixel[0] / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    out[2] = (high + low) / 2;
    out[0] = out[1] = 0;
    if (high == low)
        return;
    const double delta = high - low;
    out[1] = out[2] < 0.5 ? delta / (high + low) : delta / (2 - high - low);
    double hue;
    if (high == r)
        hue = (g - b) / delta / 6;
    else if (high == g)
        hue = (2 + (b - r) / delta) / 6;
    else
        hue = (4 + (r - g) / delta) / 6;
    out[0] = hue < 0 ? hue + 1 : hue;
}

double ExpectedScore(const Bytes& block, const dxt1::BLOCK& compressed)
{
    const Bytes decoded = DecodeBlock(compressed);
    double sums[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        double a[3], b[3];
        Hsl(&block[size_t(i) * 4], a);
        Hsl(&decoded[size_t(i) * 4], b);
        for (int k = 0; k < 3; ++k)
            sums[k] += 0.5 * (a[k] - b[k]) * (a[k] - b[k]);
    }
    return 0.6 * sums[0] / 16 + 0.3 * sums[1] / 16 + sums[2] / 16;
}

Bytes RandomBlock(std::mt19937& random, int spread)
{
    Bytes block;
    const int base[3] = {int(random() % 256), int(random() % 256), int(random() % 256)};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
            block.push_back(uint8_t(std::min(255, std::max(0, base[c] + int(random() % (2 * spread + 1)) - spread))));
        block.push_back(255);
    }
    return block;
}

TEST(Dxt1EncoderTest, EachMethodsScoreIsTheHueSaturationLightnessFormula)
{
    std::mt19937 random(9);
    for (int trial = 0; trial < 100; ++trial) {
        const Bytes block = RandomBlock(random, trial % 2 ? 20 : 120);
        double scores[dxt1::kMethods];
        for (int m = 0; m < dxt1::kMethods; ++m) {
            const dxt1::BLOCK compressed = dxt1::CompressBlock(block.data(), true, m);
            scores[m] = ExpectedScore(block, compressed);
            EXPECT_NEAR(dxt1::ScoreBlock(block.data(), compressed), scores[m], 1e-12);
            EXPECT_GE(compressed.colour0, compressed.colour1);
        }
        // The search keeps the first method of the lowest score and
        // writes its block.
        const int expected = int(std::min_element(scores, scores + dxt1::kMethods) - scores);
        int kept = -1;
        const dxt1::BLOCK chosen = dxt1::SearchBlock(block.data(), true, &kept);
        EXPECT_EQ(kept, expected);
        const dxt1::BLOCK again = dxt1::CompressBlock(block.data(), true, expected);
        EXPECT_EQ(chosen.colour0, again.colour0);
        EXPECT_EQ(chosen.colour1, again.colour1);
        EXPECT_EQ(chosen.indices, again.indices);
        const Bytes file = Encode(block, 4, 4);
        EXPECT_EQ(U16At(&file[128]), again.colour0);
        EXPECT_EQ(U32At(&file[132]), again.indices);
    }
}

TEST(Dxt1EncoderTest, TwoColourBlocksKeepBothColours)
{
    struct {
        uint8_t a[3], b[3];
    } const pairs[] = {
        {{0, 0, 0}, {255, 255, 255}}, {{255, 0, 0}, {0, 0, 255}}, {{40, 200, 90}, {200, 40, 160}},
        {{16, 132, 248}, {248, 4, 16}}, {{100, 100, 100}, {108, 104, 100}},
    };
    for (const auto& pair : pairs) {
        Bytes block;
        for (int i = 0; i < 16; ++i) {  // a checkerboard of the two
            const uint8_t* p = (i + i / 4) % 2 ? pair.b : pair.a;
            block.insert(block.end(), {p[0], p[1], p[2], 255});
        }
        // The inset box spans the channels' ranges, so it finds the two
        // colours only when one is at least the other in every channel.
        bool ordered = true;
        for (int c = 0; c < 3; ++c)
            ordered = ordered && (pair.a[c] <= pair.b[c]) == (pair.a[0] <= pair.b[0]);
        for (int m = 0; m <= dxt1::kMethods; ++m) {
            if (m == dxt1::kInsetBox && !ordered)
                continue;
            SCOPED_TRACE(m == dxt1::kMethods ? "the search" : "method " + std::to_string(m));
            const dxt1::BLOCK compressed = m == dxt1::kMethods ? dxt1::SearchBlock(block.data(), true)
                                                               : dxt1::CompressBlock(block.data(), true, m);
            const Bytes decoded = DecodeBlock(compressed);
            // Every pixel decodes near its own colour: within the 5-bit
            // step and, for the inset box, its inset of 1/16 of the range.
            for (size_t i = 0; i < 16 * 4; ++i) {
                if (i % 4 != 3) {
                    EXPECT_LE(std::abs(decoded[i] - block[i]), 8 + (m == dxt1::kInsetBox ? 16 : 0)) << i;
                }
            }
        }
    }
}

// The principal-axis method with dithering refines its end colours by
// least squares on the block as it is, not on its dithered copy (which
// scores worse). With two well-parted clusters every pixel takes the index
// of its cluster's end, and the least-squares ends are then the clusters'
// means scaled to 5 and 6 bits (rounded): worked out here in double
// precision from the pixels. The clusters' values lie near the levels'
// rounding points, where the dithered copy's means round otherwise.
TEST(Dxt1EncoderTest, ThePrincipalAxisRefinementReadsTheUnditheredBlock)
{
    struct CLUSTER {
        uint8_t low[3], high[3];  // blue, green, red: the two values its pixels alternate
    };
    struct CASE {
        CLUSTER a, b;
    } const cases[] = {
        {{{30, 50, 101}, {33, 51, 104}}, {{222, 170, 201}, {226, 172, 203}}},
        {{{10, 20, 60}, {13, 22, 61}}, {{140, 230, 180}, {141, 231, 183}}},
        {{{90, 101, 18}, {93, 103, 19}}, {{12, 250, 240}, {13, 251, 243}}},
        {{{200, 10, 10}, {203, 12, 13}}, {{50, 140, 150}, {53, 141, 151}}},
    };
    for (const CASE& c : cases) {
        Bytes block;
        for (int i = 0; i < 16; ++i) {  // the left half cluster a, the right half b
            const CLUSTER& cluster = (i % 4) < 2 ? c.a : c.b;
            const uint8_t* p = (i / 4 + i) % 2 ? cluster.high : cluster.low;
            block.insert(block.end(), {p[0], p[1], p[2], 255});
        }
        auto level = [](const CLUSTER& cluster, int channel) {
            const double mean = (cluster.low[channel] + cluster.high[channel]) / 2.0;
            const int top = channel == 1 ? 63 : 31;
            return int(std::floor(mean * top / 255.0 + 0.5));
        };
        auto colour = [&](const CLUSTER& cluster) {
            return uint16_t(level(cluster, 2) << 11 | level(cluster, 1) << 5 | level(cluster, 0));
        };
        const uint16_t a = colour(c.a), b = colour(c.b);
        const dxt1::BLOCK compressed = dxt1::CompressBlock(block.data(), true, dxt1::kPrincipalAxis);
        EXPECT_EQ(compressed.colour0, std::max(a, b)) << int(c.a.low[2]);
        EXPECT_EQ(compressed.colour1, std::min(a, b)) << int(c.a.low[2]);
    }
}

TEST(Dxt1EncoderTest, SizesThatAreNotWholeBlocksAreRefusedBeforeAnyWrite)
{
    for (const std::pair<int, int>& size : {std::pair<int, int>{6, 8}, {8, 6}, {4, 2}, {1, 1}}) {
        const int width = size.first, height = size.second;
        bool good = true;
        Bytes file;
        const std::string output = DebugOutputOf(
            [&] { file = Encode(Uniform(width, height, 1, 2, 3), uint16_t(width), uint16_t(height), &good); });
        EXPECT_FALSE(good);
        EXPECT_TRUE(file.empty());
        EXPECT_EQ(output, Framed("dimension non multiple de 4, pas de conversion DDS!"));
    }
}

// Pictures decoded by ImageMagick and ffmpeg: our DDS file, and ImageMagick's own
// DXT1 writer on the same picture for comparison.
class Dxt1QualityTest : public testing::Test {
protected:
    // The source as pixels (blue, green, red, alpha), cut to whole blocks.
    Bytes Source(const std::string& make, int* width, int* height)
    {
        const std::string png = m_dir.File("source.png");
        EXPECT_TRUE(RunCommand("convert " + make + " -alpha off " + png));
        EXPECT_TRUE(RunCommand("identify -format '%w %h' " + png + " > " + m_dir.File("size")));
        std::istringstream size(m_dir.Read("size"));
        size >> *width >> *height;
        *width -= *width % 4;
        *height -= *height % 4;
        const std::string crop = std::to_string(*width) + "x" + std::to_string(*height) + "+0+0";
        EXPECT_TRUE(RunCommand("convert " + png + " -crop " + crop + " +repage -depth 8 rgba:" + m_dir.File("source.rgba")));
        return RgbaToBgra(m_dir.Read("source.rgba"));
    }
    Bytes DecodeByImageMagick(const std::string& dds)
    {
        EXPECT_TRUE(RunCommand("convert " + dds + " -depth 8 rgba:" + dds + ".rgba"));
        return RgbaToBgra(ReadWhole(dds + ".rgba"));
    }
    Bytes DecodeByFfmpeg(const std::string& dds)
    {
        EXPECT_TRUE(RunCommand("ffmpeg -v error -y -i " + dds + " -f rawvideo -pix_fmt bgra " + dds + ".bgra"));
        const std::string bytes = ReadWhole(dds + ".bgra");
        return Bytes(bytes.begin(), bytes.end());
    }
    TempDir m_dir;
};

TEST_F(Dxt1QualityTest, PhotographsAndGradientsDecodeCloseToTheirSource)
{
    struct {
        const char* make;
        double bound;  // PSNR in dB that our file must reach
    } const pictures[] = {
        {"logo:", 33.0},
        {"wizard:", 31.0},
        {"rose:", 25.0},
        {"-size 256x128 gradient:'#102030-#f0c080'", 40.0},
        {"-size 128x128 radial-gradient:'#ff0000-#0000ff'", 40.0},
        {"-seed 54 -size 96x64 plasma:fractal", 27.0},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.make);
        int width = 0, height = 0;
        const Bytes source = Source(picture.make, &width, &height);
        ASSERT_EQ(source.size(), size_t(width) * height * 4);
        const Bytes file = Encode(source, uint16_t(width), uint16_t(height));
        const std::string ours = m_dir.File("ours.dds");
        m_dir.Write("ours.dds", std::string(file.begin(), file.end()));
        const Bytes byMagick = DecodeByImageMagick(ours);
        const Bytes byFfmpeg = DecodeByFfmpeg(ours);
        ASSERT_EQ(byMagick.size(), source.size());
        ASSERT_EQ(byFfmpeg.size(), source.size());
        const double ourPsnr = Psnr(source.data(), 4, byMagick.data(), 4, source.size() / 4);
        EXPECT_GT(ourPsnr, picture.bound);
        // ffmpeg rounds the interpolated colours its own way.
        EXPECT_GT(Psnr(source.data(), 4, byFfmpeg.data(), 4, source.size() / 4), picture.bound);
        // ImageMagick's own DXT1 writer on the same picture, for the record.
        const std::string theirs = m_dir.File("theirs.dds");
        ASSERT_TRUE(RunCommand("convert " + m_dir.File("source.png") + " -crop " + std::to_string(width) + "x" +
                               std::to_string(height) + "+0+0 +repage -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                               theirs));
        const Bytes theirDecode = DecodeByImageMagick(theirs);
        const double theirPsnr = Psnr(source.data(), 4, theirDecode.data(), 4, source.size() / 4);
        RecordProperty(std::string("psnr_") + std::to_string(width) + "x" + std::to_string(height),
                       std::to_string(ourPsnr) + " ours, " + std::to_string(theirPsnr) + " ImageMagick");
        std::printf("%-50s %4dx%-4d PSNR ours %.2f dB, ImageMagick's writer %.2f dB\n", picture.make, width, height,
                    ourPsnr, theirPsnr);
    }
}

}  // namespace
