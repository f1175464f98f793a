// The DXT1 block compressor. Pixels are bytes blue, green, red, alpha;
// colour arithmetic uses bytes 0 to 2. End colours are RGB565 made by
// truncation. A block is compressed by each of the four methods and scored;
// the best result is written as it stands (compressing it again would give
// the same bytes).
#include "runtime/media/pictures/dxt1_encoder.h"

#include <cmath>
#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/media/pictures/dxt1_tables.h"
#include "runtime/services/debug/debug_output.h"

namespace dxt1 {
namespace {

// Compresses a picture of 32-bit pixels to DXT1 and writes it as a DDS stream. WriteDds cuts the
// picture into blocks of 4 x 4 pixels, and SearchBlock compresses each with every method and keeps
// the one with the lowest score. CompressBlock first picks two end colours, then MatchIndices
// gives each pixel one of the four palette entries they span. Matching and scoring both take their
// colours from DecodePalette, so it must agree with what a DXT1 decoder does.
constexpr int kBlue = 0, kGreen = 1, kRed = 2;
// Binary 10 sixteen times over: palette entry 2 for all pixels of the block.
constexpr uint32_t kAllIndex2 = 0xAAAAAAAAu;
constexpr uint32_t kSwapIndices = 0x55555555u;  // 0 <-> 1, 2 <-> 3
// The axis of a block too flat for the power iteration to find its own.
constexpr int kFlatAxisRed = 148, kFlatAxisGreen = 300, kFlatAxisBlue = 58;
constexpr float kFlatAxisLimit = 4.0f;
constexpr int kPowerSteps = 4;

// Keeps the top 5, 6 and 5 bits and drops the rest. Red 255, green 128, blue 8 gives 0xF800 |
// 0x0400 | 0x0001 = 0xFC01.
uint16_t Pack565(int red, int green, int blue)
{
    return uint16_t((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

uint16_t Pack565(const uint8_t* pixel) { return Pack565(pixel[kRed], pixel[kGreen], pixel[kBlue]); }

// Takes values already reduced to 0 to 31, or 0 to 63 for green. Nothing is masked, so a larger
// value would spill into the neighbouring field.
uint16_t Levels565(int red, int green, int blue) { return uint16_t(red << 11 | green << 5 | blue); }

// The optimal single-colour pair for a colour: first levels, second levels.
void SingleColour(int red, int green, int blue, uint16_t* colour0, uint16_t* colour1)
{
    *colour0 = Levels565(kSingle5[size_t(red)][0], kSingle6[size_t(green)][0], kSingle5[size_t(blue)][0]);
    *colour1 = Levels565(kSingle5[size_t(red)][1], kSingle6[size_t(green)][1], kSingle5[size_t(blue)][1]);
}

// Error diffusion inside the block: each pixel takes its left neighbour's
// error with weight 7 and those of the pixels above-right, above and
// above-left with 3, 5 and 1, all over 16. The rows' errors are kept with
// a zero on each side, so pixels at the block's edges take nothing from
// outside it.
struct DIFFUSION {
    int rows[2][kBlockSide + 2] = {};
    // Both pointers lead into this object's own rows, so a plain copy of a DIFFUSION would go on
    // using the arrays of the original.
    int* above = rows[0];
    int* current = rows[1];

    // The error carried onto column x of the current row.
    int Carried(int x) const
    {
        // Column x is stored at x + 1, so current[x] is the left neighbour and above[x + 2] the
        // pixel above-right. The sum is still in sixteenths; the caller divides it or scales its
        // own values to match.
        return 7 * current[x] + 3 * above[x + 2] + 5 * above[x + 1] + above[x];
    }
    // Call it after Carried(x) and before Carried(x + 1), which reads this entry with weight 7.
    void Keep(int x, int error) { current[x + 1] = error; }
    void NextRow()
    {
        int* was = above;
        above = current;
        current = was;
        std::memset(current, 0, sizeof(rows[0]));
    }
};

// The block quantised channel by channel with the error diffused.
void DitherBlock(const uint8_t* block, uint8_t* out)
{
    // Copies the whole block first so that the alpha bytes pass through; the loop below overwrites
    // the three colour bytes.
    std::memcpy(out, block, kBlockPixels * 4);
    for (int channel = 0; channel < 3; ++channel) {
        const QuantTable& quant = channel == kGreen ? kQuant6 : kQuant5;
        // A fresh object for each channel, so the error of one channel never reaches another.
        DIFFUSION diffusion;
        for (int y = 0; y < kBlockSide; ++y) {
            for (int x = 0; x < kBlockSide; ++x) {
                const int at = (y * kBlockSide + x) * 4 + channel;
                // The offset keeps the index usable when the carried error pushes a dark pixel
                // below 0. A value of 100 with a carried sum of 40 looks up 102, since 40 >> 4 is
                // 2.
                int index = block[at] + (diffusion.Carried(x) >> 4) + kQuantOffset;
                // The table's ends hold the clamped values: reaching past
                // them would give the same.
                index = index < 0 ? 0 : index >= kQuantSize ? kQuantSize - 1 : index;
                out[at] = quant[size_t(index)];
                // The error is measured from the source value, not from the value with the carried
                // error added.
                diffusion.Keep(x, block[at] - out[at]);
            }
            diffusion.NextRow();
        }
    }
}

int Dot(const uint8_t* pixel, const int* direction)
{
    return pixel[kBlue] * direction[kBlue] + pixel[kGreen] * direction[kGreen] + pixel[kRed] * direction[kRed];
}

// Projects each pixel onto the line through the two end colours and picks the palette entry by
// comparing the result with the midpoints between neighbouring entries. One dot product and two
// comparisons replace four distance calculations.
uint32_t MatchIndices(const uint8_t* block, uint16_t colour0, uint16_t colour1, bool dither)
{
    uint8_t palette[16];
    DecodePalette(colour0, colour1, palette);
    int direction[3];
    for (int c = 0; c < 3; ++c)
        direction[c] = palette[c] - palette[4 + c];
    int stops[4];
    for (int i = 0; i < 4; ++i)
        stops[i] = Dot(palette + i * 4, direction);
    // With colour0 above colour1 the entries lie along the line in the order 1, 3, 2, 0, hence
    // these three midpoints. If only red differs, from 0 to 255, the entries are near 0, 85, 170
    // and 255 and the limits near 42, 127 and 212; a red of 200 falls between the last two and
    // gets index 2.
    int c0Point = (stops[1] + stops[3]) >> 1;
    int halfPoint = (stops[3] + stops[2]) >> 1;
    int c3Point = (stops[2] + stops[0]) >> 1;
    auto pick = [&](int dot) {
        if (dot < halfPoint)
            return dot < c0Point ? 1u : 3u;
        return dot < c3Point ? 2u : 0u;
    };
    uint32_t indices = 0;
    if (!dither) {
        // Pixel i takes bits 2i and 2i + 1, so the first pixel is in the lowest two bits.
        for (int i = 0; i < kBlockPixels; ++i)
            indices |= pick(Dot(block + i * 4, direction)) << (2 * i);
        return indices;
    }
    // Dot products and thresholds in sixteenths, so that the diffused error
    // needs no division (they may be negative: multiplied, not shifted).
    c0Point *= 16;
    halfPoint *= 16;
    c3Point *= 16;
    DIFFUSION diffusion;
    for (int y = 0; y < kBlockSide; ++y) {
        for (int x = 0; x < kBlockSide; ++x) {
            const int i = y * kBlockSide + x;
            const int dot = Dot(block + i * 4, direction);
            const uint32_t index = pick(dot * 16 + diffusion.Carried(x));
            // The error is one number along the line, not one for each channel: the pixel's own
            // projection less that of the chosen entry. It is kept unscaled, because the weights
            // of Carried supply the sixteenths.
            diffusion.Keep(x, dot - stops[index]);
            indices |= index << (2 * i);
        }
        diffusion.NextRow();
    }
    return indices;
}

// The least-squares end colours for the indices: each pixel is the mix
// (w1 x colour 0 + (3 - w1) x colour 1) / 3.
void RefineColours(const uint8_t* block, uint32_t indices, uint16_t* colour0, uint16_t* colour1)
{
    // Thirds of colour 0 in each palette entry: entry 0 is all colour 0, entry 1 has none, entry 2
    // has two thirds and entry 3 one third.
    static constexpr int kWeight0[4] = {3, 0, 2, 1};
    // Compares each index with the one before it; only the lowest pair has no partner and may
    // remain. For 0xAAAAAAAA the result is 2, which is below 4. Equal indices must leave here, as
    // they would make the divisor below zero: with index 2 everywhere, xx is 64, yy 16 and xy 32,
    // and 64 * 16 - 32 * 32 is 0.
    if ((indices ^ (indices << 2)) < 4) {  // every index equal
        // Starting at 8 makes the shift by 4 below round the mean of sixteen pixels to the nearest
        // value.
        int sum[3] = {8, 8, 8};
        for (int i = 0; i < kBlockPixels; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += block[i * 4 + c];
        SingleColour(sum[kRed] >> 4, sum[kGreen] >> 4, sum[kBlue] >> 4, colour0, colour1);
        return;
    }
    // The sums of the normal equations for two unknown end colours. The weights do not depend on
    // the channel, so xx, yy and xy serve all three.
    int xx = 0, yy = 0, xy = 0;
    int at1[3] = {}, total[3] = {};
    for (int i = 0; i < kBlockPixels; ++i) {
        const int w1 = kWeight0[(indices >> (2 * i)) & 3];
        const int w2 = 3 - w1;
        xx += w1 * w1;
        yy += w2 * w2;
        xy += w1 * w2;
        for (int c = 0; c < 3; ++c) {
            at1[c] += w1 * block[i * 4 + c];
            total[c] += block[i * 4 + c];
        }
    }
    // Solves the equations and turns 0 to 255 into 0 to 31 in one factor; the 3 is there because
    // the weights are thirds. With eight pixels of 255 at index 0 and eight of 0 at index 1, xx
    // and yy are 72, xy is 0 and at1 is 6120, which gives level 31 for colour 0.
    const float scale5 = 3.0f * 31.0f / 255.0f / float(xx * yy - xy * xy);
    const float scale6 = scale5 * 63.0f / 31.0f;
    int level0[3], level1[3];
    for (int c = 0; c < 3; ++c) {
        // The weights of a pixel add up to 3, so the sum for colour 1 follows from the total
        // without being gathered in the loop.
        const int at2 = 3 * total[c] - at1[c];
        const float scale = c == kGreen ? scale6 : scale5;
        const int top = c == kGreen ? 63 : 31;
        auto level = [top](float value) {
            // Rounds to the nearest level. The clamp is needed because the best fit may lie
            // outside the range a channel can hold.
            const int v = int(value + 0.5f);
            return v < 0 ? 0 : v > top ? top : v;
        };
        level0[c] = level(float(at1[c] * yy - at2 * xy) * scale);
        level1[c] = level(float(at2 * xx - at1[c] * xy) * scale);
    }
    *colour0 = Levels565(level0[kRed], level0[kGreen], level0[kBlue]);
    *colour1 = Levels565(level1[kRed], level1[kGreen], level1[kBlue]);
}

// The pixels of the largest and the smallest value of `measure`, the first
// found winning ties.
template <class MEASURE>
void Extremes(const uint8_t* block, MEASURE measure, const uint8_t** largest, const uint8_t** smallest)
{
    *largest = *smallest = block;
    auto high = measure(block), low = high;
    for (int i = 1; i < kBlockPixels; ++i) {
        const auto value = measure(block + i * 4);
        if (value > high) {
            high = value;
            *largest = block + i * 4;
        }
        if (value < low) {
            low = value;
            *smallest = block + i * 4;
        }
    }
}

// Compares all 120 pairs of pixels by squared distance and takes the two furthest apart as end
// colours.
void WidestPair(const uint8_t* block, uint16_t* colour0, uint16_t* colour1)
{
    // Below any real distance, so the first pair is taken even when all the pixels are the same.
    int widest = -1;
    const uint8_t *a = block, *b = block;
    for (int i = 0; i < kBlockPixels; ++i) {
        for (int j = i + 1; j < kBlockPixels; ++j) {
            int distance = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = block[i * 4 + c] - block[j * 4 + c];
                distance += d * d;
            }
            if (distance > widest) {
                widest = distance;
                a = block + i * 4;
                b = block + j * 4;
            }
        }
    }
    // Ordered by packed value, so colour 0 is never the smaller one.
    const uint16_t pa = Pack565(a), pb = Pack565(b);
    *colour0 = pa > pb ? pa : pb;
    *colour1 = pa > pb ? pb : pa;
}

// The ends are the brightest and the darkest pixel of the block. The weights add up to 256, so the
// shift by 8 brings the sum back to 0 to 255; pure green gives 181.
void LuminanceExtremes(const uint8_t* block, uint16_t* colour0, uint16_t* colour1)
{
    const uint8_t *bright, *dark;
    Extremes(
        block, [](const uint8_t* p) { return (54 * p[kRed] + 182 * p[kGreen] + 20 * p[kBlue]) >> 8; }, &bright,
        &dark);
    *colour0 = Pack565(bright);
    *colour1 = Pack565(dark);
}

// Takes the ends from the corners of the box around the block's colours, so they need not be
// colours that occur in it. The top corner is at least the bottom one in every channel, which also
// puts the packed colours in order.
void InsetBox(const uint8_t* block, uint16_t* colour0, uint16_t* colour1)
{
    int high[3] = {0, 0, 0}, low[3] = {255, 255, 255};
    for (int i = 0; i < kBlockPixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int v = block[i * 4 + c];
            high[c] = v > high[c] ? v : high[c];
            low[c] = v < low[c] ? v : low[c];
        }
    }
    int top[3], bottom[3];
    for (int c = 0; c < 3; ++c) {
        // A sixteenth of the range is cut off at each end. A channel running from 32 to 160 has an
        // inset of 8 and ends at 40 and 152; a range below 16 is not shrunk.
        const int inset = (high[c] - low[c]) >> 4;
        top[c] = high[c] - inset;
        bottom[c] = low[c] + inset;
    }
    *colour0 = Pack565(top[kRed], top[kGreen], top[kBlue]);
    *colour1 = Pack565(bottom[kRed], bottom[kGreen], bottom[kBlue]);
}

// The end colours along the colours' principal axis, found by power
// iteration from the vector of channel ranges.
void PrincipalAxis(const uint8_t* block, uint16_t* colour0, uint16_t* colour1)
{
    // The means start at 8 so that the shift by 4 rounds to nearest.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0}, mean[3] = {8, 8, 8};
    for (int i = 0; i < kBlockPixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int v = block[i * 4 + c];
            low[c] = v < low[c] ? v : low[c];
            high[c] = v > high[c] ? v : high[c];
            mean[c] += v;
        }
    }
    for (int& m : mean)
        m >>= 4;
    // Sums, not averages: the missing division changes the length of the result but not its
    // direction.
    int covariance[3][3] = {};
    for (int i = 0; i < kBlockPixels; ++i) {
        int d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = block[i * 4 + c] - mean[c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += d[r] * d[c];
    }
    float matrix[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r][c] = float(covariance[r][c]) / 255.0f;
    float v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = float(high[c] - low[c]);
    // Each multiplication turns v further towards the direction in which the colours spread most.
    // It is not normalised in between; even with the largest entries, after four steps it stays
    // below 10 to the power 19, well inside the range of a float.
    for (int step = 0; step < kPowerSteps; ++step) {
        float next[3];
        for (int r = 0; r < 3; ++r)
            next[r] = matrix[r][0] * v[0] + matrix[r][1] * v[1] + matrix[r][2] * v[2];
        // Copied only when all three rows are done, since each row needs the whole old vector.
        std::memcpy(v, next, sizeof v);
    }
    float magnitude = std::fabs(v[0]);
    for (int c = 1; c < 3; ++c)
        magnitude = std::fabs(v[c]) > magnitude ? std::fabs(v[c]) : magnitude;
    int axis[3];
    // A vector this short gives no useful direction, and a length of zero could not be divided by
    // below. The fixed axis weighs green most, then red, then blue.
    if (magnitude < kFlatAxisLimit) {
        axis[kRed] = kFlatAxisRed;
        axis[kGreen] = kFlatAxisGreen;
        axis[kBlue] = kFlatAxisBlue;
    } else {
        // Brings the longest component to about 512, so that cutting the others to whole numbers
        // loses little. The dot products then stay under 400000 and fit an int.
        const float scale = 512.0f / magnitude;
        for (int c = 0; c < 3; ++c)
            axis[c] = int(v[c] * scale);
    }
    const uint8_t *largest, *smallest;
    Extremes(block, [&axis](const uint8_t* p) { return Dot(p, axis); }, &largest, &smallest);
    *colour0 = Pack565(largest);
    *colour1 = Pack565(smallest);
}

// Compares all four bytes, so pixels of one colour with different alpha do not count as equal and
// take the general path.
bool AllEqual(const uint8_t* block)
{
    for (int i = 1; i < kBlockPixels; ++i)
        if (std::memcmp(block, block + i * 4, 4) != 0)
            return false;
    return true;
}

struct HSL {
    double hue, saturation, lightness;
};

// Gives all three values in the range 0 to 1, hue included, so that Score can weigh their
// differences against each other.
HSL ToHsl(const uint8_t* pixel)
{
    const double r = pixel[kRed] / 255.0, g = pixel[kGreen] / 255.0, b = pixel[kBlue] / 255.0;
    const double high = std::fmax(r, std::fmax(g, b)), low = std::fmin(r, std::fmin(g, b));
    HSL hsl{0.0, 0.0, (high + low) / 2.0};
    const double delta = high - low;
    // Grey has no hue; leaving here keeps hue and saturation at 0 and avoids dividing by zero.
    // Past this point high + low is above 0 and below 2, so the divisions that follow are defined.
    if (delta == 0.0)
        return hsl;
    hsl.saturation = hsl.lightness < 0.5 ? delta / (high + low) : delta / (2.0 - high - low);
    // The comparisons are exact because high is a copy of one of the three. Pure blue gives 4,
    // which becomes 0.667 after the division by 6.
    double hue = r == high ? (g - b) / delta : g == high ? 2.0 + (b - r) / delta : 4.0 + (r - g) / delta;
    hue /= 6.0;
    // A red with more blue than green comes out negative and is moved round the circle: -1/6
    // becomes 5/6.
    if (hue < 0.0)
        hue += 1.0;
    hsl.hue = hue;
    return hsl;
}

}  // namespace

void DecodePalette(uint16_t colour0, uint16_t colour1, uint8_t palette[16])
{
    const uint16_t ends[2] = {colour0, colour1};
    for (int e = 0; e < 2; ++e) {
        palette[e * 4 + kRed] = uint8_t(Expand5(ends[e] >> 11));
        palette[e * 4 + kGreen] = uint8_t(Expand6((ends[e] >> 5) & 63));
        palette[e * 4 + kBlue] = uint8_t(Expand5(ends[e] & 31));
        palette[e * 4 + 3] = 255;
    }
    for (int c = 0; c < 3; ++c) {
        const int c0 = palette[c], c1 = palette[4 + c];
        // In DXT1 the order of the two ends selects the mode: two mixed colours when the first is
        // larger, otherwise one mixed colour and black.
        if (colour0 > colour1) {
            // 85 and 170 are one and two thirds of 255, so entry 2 lies nearer to colour 0 and
            // entry 3 nearer to colour 1.
            palette[8 + c] = uint8_t(c0 + Mul8Bit(c1 - c0, 85));
            palette[12 + c] = uint8_t(c0 + Mul8Bit(c1 - c0, 170));
        } else {
            palette[8 + c] = uint8_t((c0 + c1) / 2);
            palette[12 + c] = 0;
        }
    }
    palette[11] = palette[15] = 255;
}

// Any method number without a case of its own goes to the principal axis, the only method that
// refines its ends. The result never has colour0 below colour1.
BLOCK CompressBlock(const uint8_t* block, bool dither, int method)
{
    BLOCK out;
    if (AllEqual(block)) {
        // The tables hold, for each channel value, the pair whose mix at entry 2 suits it, which
        // is why all the indices are 2. Neither the method nor dithering matters for such a block.
        SingleColour(block[kRed], block[kGreen], block[kBlue], &out.colour0, &out.colour1);
        out.indices = kAllIndex2;
    } else {
        uint8_t dithered[kBlockPixels * 4];
        // The dithered copy serves only to choose the ends. The indices are matched against the
        // original pixels, where MatchIndices does its own diffusion.
        const uint8_t* chosen = block;
        if (dither) {
            DitherBlock(block, dithered);
            chosen = dithered;
        }
        switch (method) {
        case kWidestPair:
            WidestPair(chosen, &out.colour0, &out.colour1);
            break;
        case kLuminance:
            LuminanceExtremes(chosen, &out.colour0, &out.colour1);
            break;
        case kInsetBox:
            InsetBox(chosen, &out.colour0, &out.colour1);
            break;
        default: {
            PrincipalAxis(chosen, &out.colour0, &out.colour1);
            // A first match gives the refinement its weights. Equal ends give index 0 throughout,
            // which sends RefineColours to its single-colour branch.
            const uint32_t first = out.colour0 != out.colour1
                                       ? MatchIndices(block, out.colour0, out.colour1, dither)
                                       : 0u;
            RefineColours(block, first, &out.colour0, &out.colour1);
            break;
        }
        }
        // The refined ends need a new match. If they are equal, the palette's entry 3 would be
        // black, so every pixel takes entry 0.
        out.indices = out.colour0 != out.colour1 ? MatchIndices(block, out.colour0, out.colour1, dither) : 0u;
    }
    // The larger colour goes first to select the mode with two mixed colours. Exchanging the ends
    // exchanges entries 0 and 1 as well as 2 and 3, so the low bit of each index is flipped: 2
    // becomes 3.
    if (out.colour0 < out.colour1) {
        const uint16_t was = out.colour0;
        out.colour0 = out.colour1;
        out.colour1 = was;
        out.indices ^= kSwapIndices;
    }
    return out;
}

namespace {

// The block's own colours in HSL, converted once for the four trials.
struct BLOCK_HSL {
    HSL pixels[kBlockPixels];
    explicit BLOCK_HSL(const uint8_t* block)
    {
        for (int i = 0; i < kBlockPixels; ++i)
            pixels[i] = ToHsl(block + i * 4);
    }
};

// Lower is better, and 0 means that every pixel kept its hue, saturation and lightness. The four
// palette colours are converted once and looked up by index for the sixteen pixels.
double Score(const BLOCK_HSL& block, const BLOCK& compressed)
{
    uint8_t palette[16];
    DecodePalette(compressed.colour0, compressed.colour1, palette);
    HSL colours[4];
    for (int i = 0; i < 4; ++i)
        colours[i] = ToHsl(palette + i * 4);
    double hue = 0.0, saturation = 0.0, lightness = 0.0;
    for (int i = 0; i < kBlockPixels; ++i) {
        const HSL& a = block.pixels[i];
        const HSL& b = colours[(compressed.indices >> (2 * i)) & 3];
        hue += 0.5 * (a.hue - b.hue) * (a.hue - b.hue);
        saturation += 0.5 * (a.saturation - b.saturation) * (a.saturation - b.saturation);
        lightness += 0.5 * (a.lightness - b.lightness) * (a.lightness - b.lightness);
    }
    // Lightness counts in full, hue at 0.6 and saturation at 0.3, each averaged over the sixteen
    // pixels.
    return 0.6 * hue / 16.0 + 0.3 * saturation / 16.0 + lightness / 16.0;
}

}  // namespace

double ScoreBlock(const uint8_t* block, const BLOCK& compressed) { return Score(BLOCK_HSL(block), compressed); }

// Tries the methods in number order. On success method, which may be null, receives the number of
// the one chosen.
BLOCK SearchBlock(const uint8_t* block, bool dither, int* method)
{
    const BLOCK_HSL colours(block);
    BLOCK best = CompressBlock(block, dither, 0);
    double bestScore = Score(colours, best);
    int bestMethod = 0;
    for (int m = 1; m < kMethods; ++m) {
        const BLOCK trial = CompressBlock(block, dither, m);
        const double score = Score(colours, trial);
        // Strictly less, so on a tie the lower method number stays. A block of one colour gives
        // the same result four times and reports method 0.
        if (score < bestScore) {
            best = trial;
            bestScore = score;
            bestMethod = m;
        }
    }
    if (method)
        *method = bestMethod;
    return best;
}

}  // namespace dxt1

// Writes the 128 bytes before the pixel data: the four-letter mark and 31 words. It goes on after
// a failed write, and the result tells whether all succeeded.
bool DXT1_ENCODER::WriteHeader(IO* output, uint16_t width, uint16_t height)
{
    constexpr uint32_t kFlags = 0x1007;        // caps, height, width, pixel format
    constexpr uint32_t kPixelFormatSize = 32;
    constexpr uint32_t kFourCcFlag = 4;
    constexpr uint32_t kTextureCaps = 0x1000;
    // Texts go byte by byte: some streams take no block writes.
    auto text = [output](const char* four) {
        bool good = true;
        for (int i = 0; i < 4; ++i)
            good = output->WriteUChar(uint8_t(four[i])) && good;
        return good;
    };
    bool good = text("DDS ");
    // 124 is the header's size without the mark. Height comes before width in this format; the
    // three zeros are the pitch, the depth and the mipmap count.
    const uint32_t head[] = {124, kFlags, height, width, 0, 0, 0};
    for (uint32_t word : head)
        good = output->WriteUInt(word) && good;
    for (int i = 0; i < 11; ++i)
        good = output->WriteUInt(0) && good;
    // The pixel format part starts here and counts 32 bytes: this size, the flag, the four letters
    // and five zero words.
    good = output->WriteUInt(kPixelFormatSize) && good;
    good = output->WriteUInt(kFourCcFlag) && good;
    good = text("DXT1") && good;
    for (int i = 0; i < 5; ++i)  // bit count and the four masks
        good = output->WriteUInt(0) && good;
    good = output->WriteUInt(kTextureCaps) && good;
    for (int i = 0; i < 4; ++i)
        good = output->WriteUInt(0) && good;
    return good;
}

// Expects pixels as rows of width * 4 bytes with no padding between them. A width or height of 0
// passes the test and yields a header alone.
bool DXT1_ENCODER::WriteDds(IO* output, const uint8_t* pixels, uint16_t width, uint16_t height)
{
    using namespace dxt1;
    // Tested before the header, so a refused picture leaves the stream untouched. The loops below
    // copy whole blocks and would read past the picture's edge without it.
    if (width % kBlockSide != 0 || height % kBlockSide != 0) {
        DebugPrint("dimension non multiple de 4, pas de conversion DDS!");
        return false;
    }
    bool good = WriteHeader(output, width, height);
    uint8_t block[kBlockPixels * 4];
    for (size_t by = 0; by < height; by += kBlockSide) {
        for (size_t bx = 0; bx < width; bx += kBlockSide) {
            // Gathers four separate rows into one continuous block. In a picture 8 pixels wide,
            // row 1 of the block at bx 4, by 0 starts at pixel 12, byte 48.
            for (size_t y = 0; y < kBlockSide; ++y)
                std::memcpy(block + y * kBlockSide * 4, pixels + ((by + y) * width + bx) * 4, kBlockSide * 4);
            const BLOCK compressed = SearchBlock(block, true);
            // A block takes 8 bytes, the two colours and then the indices. Blocks follow each
            // other from left to right, row after row, as the format requires.
            good = output->WriteUShort(compressed.colour0) && good;
            good = output->WriteUShort(compressed.colour1) && good;
            good = output->WriteUInt(compressed.indices) && good;
        }
    }
    return good;
}
