// The frame's planes live in one float buffer (Y, then Cb, then Cr), made
// afresh for each frame. Quantisation and its inverse work per region: the
// approximation (the top-left band the last level leaves) and the rest.
#include "runtime/media/pictures/wavelet_codec.h"

#include <cmath>
#include <new>

#include "runtime/base/files/huffman_coder.h"
#include "runtime/base/files/io.h"
#include "runtime/media/pictures/picture_stream.h"
#include "runtime/media/pictures/wavelet_transform.h"
#include "runtime/services/debug/debug_output.h"

namespace wavelet {
namespace {

// Compresses 32-bit pixels with a lossy wavelet scheme and turns the result back into 24-bit
// pixels. Encoding splits the picture into luma and reduced chroma, transforms each plane in
// place, squeezes the coefficients into bytes and writes them raw or run-length and then Huffman
// coded; decoding takes the steps in reverse. Both directions derive the planes' places from the
// padded size alone. The huffman choice is not stored in the header, so the caller must pass the
// same value to both.
constexpr size_t kMaxRun = 127;
// The head byte's top bit marks a run and its low seven bits hold the length, hence the limit of
// 127: five equal bytes become 0x85 and the value.
constexpr uint8_t kRunRecord = 0x80;
constexpr int kPlanes = 3;

// One plane inside the frame's buffers.
struct PLANE {
    // The offset counts samples, so it serves the float coefficients and the quantised bytes
    // alike.
    size_t width, height, offset;
    int levels;
    size_t Samples() const { return width * height; }
    // Each level halves the band, so with 3 levels a plane 64 wide has its approximation in
    // columns 0 to 7.
    bool InApproximation(size_t x, size_t y) const { return x < (width >> levels) && y < (height >> levels); }
};

// Detail min, detail max, approximation min, approximation max.
struct RANGES {
    float value[4];
};

struct LAYOUT {
    PLANE planes[kPlanes];
    size_t total;
};

// With a factor of 4, a 16 x 16 frame gives 256 luma samples and two chroma planes of 16, at
// offsets 0, 256 and 272, for a total of 288.
LAYOUT Layout(const PADDED& padded)
{
    const size_t cw = padded.width / kChromaFactor, ch = padded.height / kChromaFactor;
    LAYOUT layout;
    layout.planes[0] = {padded.width, padded.height, 0, kLumaLevels};
    layout.planes[1] = {cw, ch, layout.planes[0].Samples(), kChromaLevels};
    layout.planes[2] = {cw, ch, layout.planes[1].offset + cw * ch, kChromaLevels};
    layout.total = layout.planes[2].offset + cw * ch;
    return layout;
}

// Two passes: the first finds each region's range, the second maps it onto 0..kLargestValue.
// Separate ranges keep the approximation's values from coarsening the steps of the detail.
RANGES Quantise(const PLANE& plane, const float* coefficients, uint8_t* bytes)
{
    float low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};  // detail, approximation
    for (size_t y = 0; y < plane.height; ++y)
        for (size_t x = 0; x < plane.width; ++x) {
            const int region = plane.InApproximation(x, y) ? 1 : 0;
            const float v = coefficients[y * plane.width + x];
            low[region] = std::fmin(low[region], v);
            high[region] = std::fmax(high[region], v);
        }
    // A plane too small for its levels has no approximation samples. Its infinities would
    // otherwise reach the header, where ReadHeader refuses values that are not finite.
    for (int region = 0; region < 2; ++region)
        if (low[region] > high[region])  // an empty region
            low[region] = high[region] = 0.0f;
    for (size_t y = 0; y < plane.height; ++y)
        for (size_t x = 0; x < plane.width; ++x) {
            const int region = plane.InApproximation(x, y) ? 1 : 0;
            const float span = high[region] - low[region];
            const float v = coefficients[y * plane.width + x];
            // The cast truncates, so only the region's maximum reaches kLargestValue. A flat
            // region has no span to divide by and stores 0.
            bytes[y * plane.width + x] = span > 0.0f ? uint8_t((v - low[region]) / span * kLargestValue) : 0;
        }
    // Dequantise finds a region's pair at 2 * region, so this order must stay.
    return {{low[0], high[0], low[1], high[1]}};
}

void Dequantise(const PLANE& plane, const RANGES& ranges, const uint8_t* bytes, float* coefficients)
{
    for (size_t y = 0; y < plane.height; ++y)
        for (size_t x = 0; x < plane.width; ++x) {
            const int region = plane.InApproximation(x, y) ? 1 : 0;
            const float low = ranges.value[2 * region], high = ranges.value[2 * region + 1];
            const uint8_t q = bytes[y * plane.width + x];
            // Truncation lost up to one step, so a non-zero byte comes back at the middle of its
            // step: with a range of 0 to kLargestValue, 7.0 and 7.9 are both stored as 7 and
            // return as 7.5.
            const float t = q > 0 ? (float(q) + 0.5f) / kLargestValue : (float(q) - 0.5f) / kLargestValue;
            // In a flat region high equals low, so the result is exactly low whatever the byte.
            coefficients[y * plane.width + x] = t * (high - low) + low;
        }
}

// The most run-length bytes a plane's records can take: runs cost no more
// than their bytes, a literal one byte per 127, a lone literal between runs
// two bytes for one.
size_t MaxRecordBytes(size_t samples) { return 2 * samples + 2; }

// Reads the fields in the order Encode writes them. The sizes are handed over only on success, but
// largest is read straight into the caller's variable and may change before a refusal.
bool ReadHeader(IO& io, uint16_t* width, uint16_t* height, PADDED* padded, RANGES ranges[kPlanes], float* largest)
{
    uint16_t w, h, pw, ph;
    uint8_t factor, lumaLevels, chromaLevels;
    if (!io.ReadUShort(w) || !io.ReadUShort(h) || !io.ReadUShort(pw) || !io.ReadUShort(ph) ||
        !io.ReadUChar(factor) || !io.ReadUChar(lumaLevels) || !io.ReadUChar(chromaLevels) || !io.ReadFloat(*largest))
        return false;
    for (int p = 0; p < kPlanes; ++p)
        for (float& v : ranges[p].value)
            if (!io.ReadFloat(v) || !std::isfinite(v))
                return false;
    // The padded size is worked out again from the picture size and the stored one must match it;
    // the sample limit then bounds what Decode allocates.
    const PADDED expected = PaddedSize(w, h);
    if (pw != expected.width || ph != expected.height || factor != kChromaFactor || lumaLevels != kLumaLevels ||
        chromaLevels != kChromaLevels || size_t(pw) * ph > kMaxPaddedSamples)
        return false;
    *width = w;
    *height = h;
    *padded = expected;
    return true;
}

}  // namespace

// Rounds each side up until it can be halved evenly at every luma level. Width 5 becomes 6 at
// level 0; its half, 3, becomes 4 at level 1, which is 4 << 1 = 8 at full size. Zero stays zero.
PADDED PaddedSize(uint16_t width, uint16_t height)
{
    PADDED padded{width, height};
    double w = width, h = height;
    for (int level = 0; level < kLumaLevels; ++level) {
        if (std::fmod(w, 2.0) != 0.0) {
            w += 1.0;
            padded.width = uint32_t(w) << level;
        }
        if (std::fmod(h, 2.0) != 0.0) {
            h += 1.0;
            padded.height = uint32_t(h) << level;
        }
        w /= 2.0;
        h /= 2.0;
    }
    return padded;
}

// Equal neighbours start a run, anything else a literal: 7 7 7 1 2 2 gives 0x83 7, then 1 1, then
// 0x82 2.
std::vector<uint8_t> RunLengthCode(const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> records;
    size_t i = 0;
    while (i < count) {
        if (i + 1 < count && bytes[i] == bytes[i + 1]) {
            size_t n = 2;
            while (n < kMaxRun && i + n < count && bytes[i + n] == bytes[i])
                ++n;
            records.push_back(uint8_t(kRunRecord | n));
            records.push_back(bytes[i]);
            i += n;
        } else {
            size_t n = 1;
            // A literal ends just before the next equal pair, so that the pair can open a run; the
            // last byte has no neighbour and joins the literal.
            while (n < kMaxRun && i + n < count && !(i + n + 1 < count && bytes[i + n] == bytes[i + n + 1]))
                ++n;
            records.push_back(uint8_t(n));
            records.insert(records.end(), bytes + i, bytes + i + n);
            i += n;
        }
    }
    return records;
}

// Stops at whichever ends first, the records or the plane, and returns the bytes written; the rest
// of the plane keeps its content. A record of length 0 still uses up its head, so the loop always
// advances.
size_t RunLengthExpand(const uint8_t* records, size_t length, uint8_t* plane, size_t count)
{
    size_t at = 0, done = 0;
    while (at < length && done < count) {
        const uint8_t head = records[at++];
        const size_t n = head & 0x7Fu;
        if (head & kRunRecord) {
            // A run head at the very end has no value byte to repeat.
            if (at >= length)
                break;
            const uint8_t value = records[at++];
            for (size_t i = 0; i < n && done < count; ++i)
                plane[done++] = value;
        } else {
            for (size_t i = 0; i < n && at < length && done < count; ++i)
                plane[done++] = records[at++];
        }
    }
    return done;
}

}  // namespace wavelet

bool WAVELET_CODEC::Encode(IO* output, const uint8_t* pixels, bool huffman, uint16_t width, uint16_t height)
{
    using namespace wavelet;
    const PADDED padded = PaddedSize(width, height);
    // The header holds the padded sides in 16 bits, and padding can push a side past that: 65535
    // is odd and rounds up to 65536.
    if (padded.width > 0xFFFF || padded.height > 0xFFFF || size_t(padded.width) * padded.height > kMaxPaddedSamples)
        return false;
    const LAYOUT layout = Layout(padded);
    const PLANE& luma = layout.planes[0];
    std::vector<float> coefficients, cb, cr;
    std::vector<uint8_t> bytes;
    try {
        // Zero is black in luma and neutral in chroma, so the margin needs no filling of its own.
        coefficients.assign(layout.total, 0.0f);
        cb.assign(luma.Samples(), 0.0f);
        cr.assign(luma.Samples(), 0.0f);
        bytes.resize(layout.total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The picture top-left in a black padded frame, as luma and full-size
    // chroma.
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (y * width + x) * 4;
            const float b = p[0], g = p[1], r = p[2];
            const size_t at = y * luma.width + x;
            // The pixel's fourth byte is ignored. Chroma stays signed around zero, without an
            // offset, as Quantise stores the range it finds.
            coefficients[at] = 0.299f * r + 0.587f * g + 0.114f * b;
            cb[at] = 0.5f * b - 0.1687f * r - 0.3313f * g;
            cr[at] = 0.5f * r - 0.4187f * g - 0.0813f * b;
        }
    // Chroma reduced: each sample the mean of a 4 x 4 square.
    const float* full[2] = {cb.data(), cr.data()};
    for (int c = 0; c < 2; ++c) {
        const PLANE& plane = layout.planes[1 + c];
        for (size_t y = 0; y < plane.height; ++y)
            for (size_t x = 0; x < plane.width; ++x) {
                float sum = 0.0f;
                // Rows step by the padded luma width, since full-size chroma shares that frame;
                // squares across the picture's edge average in the zero margin.
                for (size_t dy = 0; dy < size_t(kChromaFactor); ++dy)
                    for (size_t dx = 0; dx < size_t(kChromaFactor); ++dx)
                        sum += full[c][(y * kChromaFactor + dy) * luma.width + x * kChromaFactor + dx];
                coefficients[plane.offset + y * plane.width + x] = sum / float(kChromaFactor * kChromaFactor);
            }
    }
    RANGES ranges[kPlanes];
    for (int p = 0; p < kPlanes; ++p) {
        const PLANE& plane = layout.planes[p];
        // The transform overwrites the plane's samples, and Quantise then measures the transformed
        // values.
        Forward(coefficients.data() + plane.offset, plane.width, plane.height, plane.levels);
        ranges[p] = Quantise(plane, coefficients.data() + plane.offset, bytes.data() + plane.offset);
    }

    // Writing begins only after the checks and allocations, so a false return leaves the output
    // untouched. ReadHeader expects this exact order.
    output->WriteUShort(width);
    output->WriteUShort(height);
    output->WriteUShort(uint16_t(padded.width));
    output->WriteUShort(uint16_t(padded.height));
    output->WriteUChar(kChromaFactor);
    output->WriteUChar(kLumaLevels);
    output->WriteUChar(kChromaLevels);
    output->WriteFloat(m_largest);
    for (const RANGES& r : ranges)
        for (float v : r.value)
            output->WriteFloat(v);
    if (!huffman) {
        output->WriteBlock(bytes.data(), uint32_t(bytes.size()));
        return true;
    }
    for (const PLANE& plane : layout.planes) {
        const std::vector<uint8_t> records = RunLengthCode(bytes.data() + plane.offset, plane.Samples());
        // The length goes before the Huffman table because Decode needs it to size its record
        // buffer.
        output->WriteUInt(uint32_t(records.size()));
        HUFFMAN_CODER coder;
        if (!coder.Build(records.data(), uint32_t(records.size())) || !coder.WriteTable(*output) ||
            !coder.Encode(records.data(), *output, uint32_t(records.size())))
            DebugPrint("probleme encodage huffman!!");
    }
    return true;
}

bool WAVELET_CODEC::Decode(IO* input, uint8_t* destination, size_t capacity, bool huffman, uint16_t* width,
                           uint16_t* height)
{
    using namespace wavelet;
    uint16_t w, h;
    PADDED padded;
    RANGES ranges[kPlanes];
    // The destination takes three bytes per pixel, so a 10 x 10 picture needs a capacity of 300.
    if (!ReadHeader(*input, &w, &h, &padded, ranges, &m_largest) || capacity < size_t(w) * h * 3)
        return false;
    const LAYOUT layout = Layout(padded);
    std::vector<uint8_t> bytes;
    std::vector<float> coefficients;
    try {
        // The zeros matter: planes whose records are short or unreadable keep them and are still
        // dequantised.
        bytes.assign(layout.total, 0);
        coefficients.resize(layout.total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!huffman) {
        if (!ReadExactly(*input, bytes.data(), uint32_t(bytes.size())))
            return false;
    } else {
        for (const PLANE& plane : layout.planes) {
            uint32_t length = 0;
            // The length comes from the stream, so it is checked against the plane's limit before
            // the buffer is allocated.
            if (!input->ReadUInt(length) || length > MaxRecordBytes(plane.Samples()))
                return false;
            std::vector<uint8_t> records(length);
            HUFFMAN_CODER coder;
            uint32_t decoded = length;
            if (!coder.ReadTable(*input) || !coder.Decode(*input, records.data(), decoded)) {
                WarnAbout("Warning : HUFFMAN problem!!!\n", m_file);
                // The next plane's start is unknown after a failed one, so reading stops here; the
                // picture is still built from what was decoded.
                break;
            }
            RunLengthExpand(records.data(), decoded, bytes.data() + plane.offset, plane.Samples());
        }
    }
    for (int p = 0; p < kPlanes; ++p) {
        const PLANE& plane = layout.planes[p];
        // Undoes Encode's last two steps in reverse: coefficients must be restored before the
        // inverse transform can use them.
        Dequantise(plane, ranges[p], bytes.data() + plane.offset, coefficients.data() + plane.offset);
        Inverse(coefficients.data() + plane.offset, plane.width, plane.height, plane.levels);
    }
    // Chroma enlarged by repeating each sample over its square; the margin
    // is cut away.
    const PLANE& luma = layout.planes[0];
    const float* cb = coefficients.data() + layout.planes[1].offset;
    const float* cr = coefficients.data() + layout.planes[2].offset;
    const size_t cw = layout.planes[1].width;
    // Clamping comes before the cast, as the lossy values can leave 0..255; adding 0.5 rounds, so
    // 99.6 gives 100, and 255 stays 255.
    auto toByte = [](float v) { return uint8_t(int(std::fmin(std::fmax(v, 0.0f), 255.0f) + 0.5f)); };
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const float Y = coefficients[y * luma.width + x];
            // With a factor of 4, pixel x = 9 takes chroma column 2.
            const size_t c = (y / kChromaFactor) * cw + x / kChromaFactor;
            uint8_t* out = destination + (y * w + x) * 3;
            // Output bytes are blue, green, red.
            out[0] = toByte(Y + 1.772f * cb[c]);
            out[1] = toByte(Y - 0.34414f * cb[c] - 0.71414f * cr[c]);
            out[2] = toByte(Y + 1.402f * cr[c]);
        }
    *width = w;
    *height = h;
    return true;
}
