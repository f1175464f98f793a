// The wavelet picture codec: padded sizes, the lifting step against a 9/7
// lifting in double precision written here with its mirrored ends, frame
// sizes, uniform pictures, the run-length records, real pictures through
// the whole codec, and a table of malformed frames.
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "runtime/media/pictures/wavelet_transform.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 63 bytes: four 16-bit sizes, three single bytes, one float at offset 11 and twelve range floats
// from offset 15 on. The malformed frames below patch fields by these offsets, so a change of
// layout must be followed there too.
constexpr size_t kHeaderBytes = 4 * 2 + 3 + 4 + 12 * 4;

// Takes four bytes a pixel. A failed encode is recorded but does not stop the test, and the caller
// then gets whatever bytes were written.
Bytes EncodeFrame(const Bytes& pixels, uint16_t width, uint16_t height, bool huffman)
{
    IO_MEM out;
    EXPECT_TRUE(WAVELET_CODEC().Encode(&out, pixels.data(), huffman, width, height));
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

// Pixels hold three bytes each, without the fourth byte of the encoder's input, and are empty when
// the frame was refused.
struct DECODED {
    bool good = false;
    Bytes pixels;
    uint16_t width = 0, height = 0;
    std::string output;
};

// The capacity is what the codec is told it may fill; the buffer itself is 64 bytes longer, so
// that a write past the limit lands in memory the test owns and can be seen.
DECODED DecodeFrame(const Bytes& frame, bool huffman, size_t capacity = 1 << 24)
{
    DECODED d;
    d.pixels.assign(capacity + 64, 0xCD);  // 64 guard bytes past the capacity
    d.output = DebugOutputOf([&] {
        IO_MEM in;
        in.Append(frame.data(), uint32_t(frame.size()));
        d.good = WAVELET_CODEC().Decode(&in, d.pixels.data(), capacity, huffman, &d.width, &d.height);
    });
    // This runs for refused frames as well, so a decoder that gives up halfway is still held to
    // the capacity.
    for (size_t i = capacity; i < d.pixels.size(); ++i)
        EXPECT_EQ(d.pixels[i], 0xCD) << "written past the capacity";
    // Cut to the picture only after the guard check, since the resize drops the guard bytes.
    d.pixels.resize(d.good ? size_t(d.width) * d.height * 3 : 0);
    return d;
}

// For 600 the halves are 300, 150 and 75; 75 is odd at level 3, so the side becomes 76 x 8 = 608.
// For 720 the first odd half is 45 at level 4, giving 46 x 16 = 736. A side may need several
// steps: 33 goes to 34, 36, 40, 48 and then 64.
TEST(WaveletCodecTest, PaddedSizesMakeEveryLevelsBandEven)
{
    // Worked out by hand from the rule: a side made even where it is odd
    // at level i gives side x 2^i.
    const struct {
        uint16_t side;
        // Wider than the side because 65535 pads to 65536, which 16 bits cannot hold.
        uint32_t padded;
    } cases[] = {{800, 800}, {600, 608}, {640, 640}, {480, 480}, {720, 736}, {576, 576}, {32, 32},
                 {33, 64},   {1, 32},    {2, 32},    {5, 32},    {0, 0},     {65535, 65536}};
    for (const auto& c : cases) {
        const wavelet::PADDED padded = wavelet::PaddedSize(c.side, c.side);
        EXPECT_EQ(padded.width, c.padded) << c.side;
        EXPECT_EQ(padded.height, c.padded) << c.side;
    }
    // Unequal sides show that width and height are padded each by itself.
    EXPECT_EQ(wavelet::PaddedSize(800, 600).width, 800u);
    EXPECT_EQ(wavelet::PaddedSize(800, 600).height, 608u);
}

// JPEG 2000's irreversible 9/7 lifting in double precision, with the
// sequence mirrored at both ends (x[-1] = x[1], x[n] = x[n-2]).
std::vector<double> Reference97(std::vector<double> x)
{
    const long n = long(x.size());
    // Reaches one place past either end, which is all the lifting needs. With n = 2, at(-1) is
    // x[1] and at(2) is x[0]; a single sample would have no neighbour to mirror, so n must be at
    // least 2, and even for the split into halves below.
    auto at = [&](long i) -> double& { return x[size_t(i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i)]; };
    const double a = -1.586134342, b = -0.05298011854, c = 0.8829110762, d = 0.4435068522, k = 1.230174104914;
    // Each pass changes only the odd or only the even samples and reads only the others, so
    // working in place is sound. The four passes must keep this order, as each reads what the one
    // before it left.
    for (long i = 1; i < n; i += 2)
        x[size_t(i)] += a * (at(i - 1) + at(i + 1));
    for (long i = 0; i < n; i += 2)
        x[size_t(i)] += b * (at(i - 1) + at(i + 1));
    for (long i = 1; i < n; i += 2)
        x[size_t(i)] += c * (at(i - 1) + at(i + 1));
    for (long i = 0; i < n; i += 2)
        x[size_t(i)] += d * (at(i - 1) + at(i + 1));
    // The normalisation: low-pass divided by K / sqrt(2), high-pass times it.
    const double scale = k / std::sqrt(2.0);
    // Low-pass samples fill the first half and high-pass samples the second: for n = 6, x[0],
    // x[2], x[4] go to 0, 1, 2 and x[1], x[3], x[5] to 3, 4, 5. Lift is expected to leave its
    // output in the same order.
    std::vector<double> out(x.size());
    for (long i = 0; i < n / 2; ++i) {
        out[size_t(i)] = x[size_t(2 * i)] / scale;
        out[size_t(n / 2 + i)] = x[size_t(2 * i + 1)] * scale;
    }
    return out;
}

TEST(WaveletCodecTest, LiftingIsThe97WaveletAndItsInverseUndoesIt)
{
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 random(97);
    for (size_t n : {2u, 4u, 6u, 16u, 50u, 800u}) {
        for (size_t stride : {1u, 3u}) {
            std::vector<double> x(n);
            // The gaps between strided samples hold -1, a marker checked after both directions
            // have run.
            std::vector<float> samples(n * stride, -1.0f);
            for (size_t i = 0; i < n; ++i) {
                x[i] = double(random() % 256) - 128.0;
                samples[i * stride] = float(x[i]);
            }
            const std::vector<double> expected = Reference97(x);
            wavelet::Lift(samples.data(), n, stride);
            // The tolerance is relative above 1 and absolute below it: an expected 200 may be off
            // by 0.2, an expected 0.01 by 0.001. A purely relative one would be too strict for
            // details near 0.
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(samples[i * stride], expected[i], 1e-3 * std::max(1.0, std::fabs(expected[i])))
                    << "n " << n << " at " << i;
            // Works on the output of Lift in the same buffer, so its result is compared with the
            // input samples and not with the reference.
            wavelet::Unlift(samples.data(), n, stride);
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR(samples[i * stride], x[i], 1e-3) << "n " << n << " at " << i;
            for (size_t i = 0; i < n * stride; ++i) {
                if (i % stride != 0) {
                    ASSERT_EQ(samples[i], -1.0f);  // nothing between the strided samples
                }
            }
        }
    }
    // A whole plane, five levels and back.
    std::vector<float> plane(64 * 32), original;
    for (float& v : plane)
        v = float(random() % 256);
    original = plane;
    // 32 can be halved five times and ends at 1, so each of the five levels still splits an even
    // side, the last one a side of 2. Inverse has to be given the same sizes and level count as
    // Forward.
    wavelet::Forward(plane.data(), 64, 32, 5);
    wavelet::Inverse(plane.data(), 64, 32, 5);
    // Looser than the bound for a single line, as float rounding adds up over rows, columns and
    // levels.
    for (size_t i = 0; i < plane.size(); ++i)
        ASSERT_NEAR(plane[i], original[i], 1e-2) << i;
}

// A frame of one colour (its fourth byte, which the codec does not code, 77).
Bytes UniformFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    // A side of 0 gives an empty vector.
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {b, g, r, 77});
    return pixels;
}

TEST(WaveletCodecTest, AnOddSizedFrameDecodesToItsOwnSize)
{
    const Bytes frame = EncodeFrame(UniformFrame(800, 600, 10, 20, 30), 800, 600, true);
    // Stops the test before a short frame would make the 15-byte copy below run past its end.
    ASSERT_GE(frame.size(), kHeaderBytes);
    // Sizes are stored low byte first: 0x20, 0x03 is 0x0320 = 800. The bytes 4, 5, 1 are the
    // chroma factor, luma levels and chroma levels, and the last four are the float 255.0.
    const uint8_t header[] = {0x20, 0x03, 0x58, 0x02, 0x20, 0x03, 0x60, 0x02, 4, 5, 1, 0, 0, 0x7F, 0x43};
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 15), Bytes(header, header + 15));  // 800, 600, 800, 608, 255.0f
    const DECODED d = DecodeFrame(frame, true);
    ASSERT_TRUE(d.good);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 600);
}

TEST(WaveletCodecTest, UniformPicturesKeepTheirColour)
{
    // 64 x 32 and 96 x 64 need no margin: every detail is 0 and both ranges of each
    // region are one value, so the colour comes back but for the colour
    // conversions' rounding. (A picture with a margin is not uniform: the
    // margin's edge fills the details.)
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {10, 200, 90}, {128, 128, 128}, {250, 3, 120}};
    for (bool huffman : {true, false}) {
        for (const auto& c : colours) {
            for (auto [w, h, tolerance] : {std::tuple<uint16_t, uint16_t, int>{64, 32, 1}, {96, 64, 1}}) {
                const DECODED d = DecodeFrame(EncodeFrame(UniformFrame(w, h, c[0], c[1], c[2]), w, h, huffman), huffman);
                ASSERT_TRUE(d.good);
                // The decoded picture has no fourth byte, so i % 3 picks blue, green or red of the
                // expected colour.
                for (size_t i = 0; i < d.pixels.size(); ++i)
                    ASSERT_NEAR(d.pixels[i], c[i % 3], tolerance) << w << "x" << h << " pixel " << i / 3;
            }
        }
    }
}

// Without Huffman coding the size depends on the dimensions alone, one byte a sample. For 800 x
// 600 the padded luma plane is 800 x 608 = 486400 bytes and each chroma plane 200 x 152 = 30400,
// so the frame takes 63 + 486400 + 60800 = 547263 bytes.
TEST(WaveletCodecTest, RawFramesHoldEveryPlanesBytes)
{
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{800, 600}, {33, 7}, {64, 64}}) {
        const wavelet::PADDED padded = wavelet::PaddedSize(w, h);
        const size_t chroma = size_t(padded.width / 4) * (padded.height / 4);
        const Bytes frame = EncodeFrame(UniformFrame(w, h, 1, 2, 3), w, h, false);
        EXPECT_EQ(frame.size(), kHeaderBytes + size_t(padded.width) * padded.height + 2 * chroma) << w << "x" << h;
    }
}

TEST(WaveletCodecTest, TinyAndEmptyPicturesGoThrough)
{
    for (bool huffman : {true, false}) {
        // Covers both sides 0, one side 0 in either direction, and sides far below the smallest
        // padded size of 32.
        for (auto size : {std::pair<uint16_t, uint16_t>{0, 0}, {1, 1}, {3, 5}, {0, 7}, {7, 0}, {8, 0}}) {
            const Bytes source = UniformFrame(size.first, size.second, 40, 80, 120);
            const DECODED d = DecodeFrame(EncodeFrame(source, size.first, size.second, huffman), huffman);
            ASSERT_TRUE(d.good) << size.first << "x" << size.second;
            EXPECT_EQ(d.width, size.first);
            EXPECT_EQ(d.height, size.second);
            EXPECT_EQ(d.pixels.size(), size_t(size.first) * size.second * 3);
        }
    }
    // A padded side beyond 16 bits cannot be written.
    IO_MEM out;
    const Bytes wide = UniformFrame(65535, 1, 1, 1, 1);
    EXPECT_FALSE(WAVELET_CODEC().Encode(&out, wide.data(), true, 65535, 1));
    // The refusal must come before the first byte, so that no partial header is left in the
    // output.
    EXPECT_EQ(out.GetSize(), 0u);
}

// A control byte with its top bit set repeats the next byte as often as its low seven bits say;
// with the bit clear it counts the literal bytes that follow. So 300 sevens become runs of 127,
// 127 and 46, and of 128 nines the one left after a full run is written as a literal.
TEST(WaveletCodecTest, RunLengthRecordsAsTheyAreDefined)
{
    const struct {
        Bytes bytes, records;
    } cases[] = {
        {Bytes(300, 7), {0xFF, 7, 0xFF, 7, 0x80 | 46, 7}},
        {Bytes(128, 9), {0xFF, 9, 0x01, 9}},
        {{1, 2, 3, 3, 3}, {0x02, 1, 2, 0x83, 3}},
        {{5}, {0x01, 5}},
        {{4, 4}, {0x82, 4}},
        {{1, 2, 1, 2}, {0x04, 1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wavelet::RunLengthCode(c.bytes.data(), c.bytes.size()), c.records);
        Bytes plane(c.bytes.size());
        EXPECT_EQ(wavelet::RunLengthExpand(c.records.data(), c.records.size(), plane.data(), plane.size()),
                  c.bytes.size());
        EXPECT_EQ(plane, c.bytes);
    }
    // Literal runs are cut at 127 bytes.
    Bytes ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    const Bytes records = wavelet::RunLengthCode(ramp.data(), ramp.size());
    // 200 bytes and two control bytes: the first record takes 1 + 127 bytes, so the second control
    // byte is at 128 and counts the remaining 73.
    ASSERT_EQ(records.size(), 202u);
    EXPECT_EQ(records[0], 127);
    EXPECT_EQ(records[128], 73);
    // Expansion stops at the plane's end whatever the records claim.
    const Bytes claims = {0xFF, 1, 0x7F, 2, 2, 2};
    // The buffer has ten bytes but the call is given a limit of 4, so the last six show whether
    // the limit was kept. The first record alone claims 127.
    Bytes small(10, 0), guarded(small);
    EXPECT_EQ(wavelet::RunLengthExpand(claims.data(), claims.size(), small.data(), 4), 4u);
    EXPECT_EQ(small, (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(WaveletCodecTest, RealPicturesComeBackClose)
{
    TempDir dir;
    const struct {
        const char* make;
        // The lowest accepted PSNR in decibels.
        double bound;
    } pictures[] = {{"logo:", 24.0}, {"wizard:", 24.0}, {"-size 320x200 gradient:'#203050-#f0d0a0'", 34.0}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.make);
        // Raw RGBA output carries no dimensions, so identify supplies them in a second file. The
        // command counts as a success only if both programs do.
        ASSERT_TRUE(RunCommand("convert " + std::string(picture.make) + " -alpha off -depth 8 rgba:" +
                               dir.File("p.rgba") + " && identify -format '%w %h' " + picture.make + " > " +
                               dir.File("size")));
        int w = 0, h = 0;
        std::istringstream(dir.Read("size")) >> w >> h;
        const Bytes source = RgbaToBgra(dir.Read("p.rgba"));
        // Checked before encoding, because the encoder gets only a pointer and would read past the
        // end if the size and the pixels disagreed.
        ASSERT_EQ(source.size(), size_t(w) * h * 4);
        const Bytes frame = EncodeFrame(source, uint16_t(w), uint16_t(h), true);
        const DECODED d = DecodeFrame(frame, true);
        ASSERT_TRUE(d.good);
        // The source advances four bytes a pixel and the decoded picture three.
        const double psnr = Psnr(source.data(), 4, d.pixels.data(), 3, size_t(w) * h);
        EXPECT_GT(psnr, picture.bound);
        std::printf("%-45s %dx%d: %zu bytes (%.2f bits a pixel), PSNR %.2f dB\n", picture.make, w, h, frame.size(),
                    8.0 * double(frame.size()) / (w * h), psnr);
    }
}

// Copies bytes because offsets such as 15 are not aligned for a float; all four bytes must lie
// inside the frame.
void PutFloat(Bytes& frame, size_t at, float v) { std::memcpy(&frame[at], &v, 4); }

TEST(WaveletCodecTest, MalformedFramesAreRefused)
{
    const Bytes good = EncodeFrame(UniformFrame(48, 40, 9, 99, 199), 48, 40, true);
    const Bytes raw = EncodeFrame(UniformFrame(48, 40, 9, 99, 199), 48, 40, false);
    // Shows that the unchanged frame decodes, so that a refusal below comes from the change made
    // to it.
    ASSERT_TRUE(DecodeFrame(good, true).good);
    auto with = [&](const Bytes& base, size_t at, uint8_t value) {
        Bytes b = base;
        b[at] = value;
        return b;
    };
    Bytes nanRange = good, infiniteRange = good;
    // Offset 27 is the fourth range and offset 15 the first.
    PutFloat(nanRange, 15 + 4 * 3, NAN);
    PutFloat(infiniteRange, 15, -INFINITY);
    Bytes hugeLength = good;
    // Sets the top byte of the first length after the header, which makes it at least 0x7F000000,
    // over two billion bytes.
    hugeLength[kHeaderBytes + 3] = 0x7F;
    // Each case changes one thing in a frame of 48 x 40, whose padded size is 64 x 64. A padded
    // width of 96 is a multiple of 32 too, but not the one the rule gives; the last capacity is
    // 5759 where 5760 bytes are needed.
    const struct {
        const char* what;
        Bytes frame;
        bool huffman;
        size_t capacity;
    } table[] = {
        {"empty", {}, true, 1 << 20},
        {"header cut", Bytes(good.begin(), good.begin() + 20), true, 1 << 20},
        {"padded width not the rule's", with(good, 4, 96), true, 1 << 20},
        {"padded height not the rule's", with(good, 6, 0), true, 1 << 20},
        {"chroma factor 2", with(good, 8, 2), true, 1 << 20},
        {"luma levels 4", with(good, 9, 4), true, 1 << 20},
        {"chroma levels 2", with(good, 10, 2), true, 1 << 20},
        {"a range not a number", nanRange, true, 1 << 20},
        {"an infinite range", infiniteRange, true, 1 << 20},
        {"a run-length stream longer than any plane's", hugeLength, true, 1 << 20},
        {"raw planes cut", Bytes(raw.begin(), raw.end() - 1), false, 1 << 20},
        {"destination one byte short", good, true, 48 * 40 * 3 - 1},
    };
    for (const auto& m : table) {
        SCOPED_TRACE(m.what);
        const DECODED d = DecodeFrame(m.frame, m.huffman, m.capacity);
        EXPECT_FALSE(d.good);
    }
    // A plane whose Huffman code is cut: the warning, and the planes from
    // there on stay empty.
    const DECODED cut = DecodeFrame(Bytes(good.begin(), good.end() - 4), true);
    // Unlike the cases in the table, a cut code is no refusal: Decode returns true and the warning
    // is the whole debug output.
    EXPECT_TRUE(cut.good);
    EXPECT_EQ(cut.output, Framed("Warning : HUFFMAN problem!!!\n"));
}

}  // namespace
