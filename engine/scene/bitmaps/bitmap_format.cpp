// qzcBitmap pixel conversion: one pixel of a format to a colour and back, and
// the conversion of level 0 to another format. Reading divides an n-bit
// channel by 2^n - 1; writing multiplies by the same number and truncates
// without clamping, so values above 1.0 spill into neighbouring bits.
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/bitmaps/bitmap.h"

// The word is built byte by byte, low byte first, so the result does not depend on the host's byte
// order and p needs no alignment.
static uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
static void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Copying through memcpy lets p sit at any address; a cast to float* would need an aligned one.
// The bytes are taken in the host's own order, unlike Load16.
static float LoadF(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
static void StoreF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
// The upper half of a float whose lower half is zero.
static float LoadHalfWord(const uint8_t* p)
{
    // The stored 16 bits become sign, exponent and the top 7 mantissa bits: 0x3F80 turns into
    // 0x3F800000, which is 1.0f.
    const uint32_t bits = uint32_t(Load16(p)) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The low 16 mantissa bits are cut off, not rounded, so a value can move toward zero but never
// away from it. LoadHalfWord gives back exactly what is kept here.
static void StoreHalfWord(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Store16(p, bits >> 16);
}
// Truncation toward zero into an unsigned word, keeping the low bits as a
// conversion through a 32-bit integer does.
static uint32_t Scale(float value, float scale) { return uint32_t(int64_t(value * scale)); }

// Success depends on m_format alone, never on the bytes at p, and out stays untouched on failure.
// Convert relies on this when it tests a single pixel. The formats here and in WritePixel differ:
// 28 can be read but not written, 51 written but not read.
qzEcode qzcBitmap::ReadPixel(qzsColor32& out, const uint8_t* p) const
{
    switch (m_format) {
    case 20:
        // Memory holds blue, green, red. With no alpha byte to read, alpha becomes 0, and a
        // conversion to format 21 writes that 0.
        out = qzsColor32(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 0.0f);
        return qzOK;
    case 21: case 22:
        out = qzsColor32(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);
        return qzOK;
    case 23: {
        const uint32_t v = Load16(p);
        // Red has the top 5 bits, green 6, blue the low 5: 0xF800 reads as red 1.0 with green and
        // blue 0.
        out = qzsColor32((v >> 11 & 31) / 31.0f, (v >> 5 & 63) / 63.0f, (v & 31) / 31.0f, 0.0f);
        return qzOK;
    }
    case 24: case 25: {
        const uint32_t v = Load16(p);
        out = qzsColor32((v >> 10 & 31) / 31.0f, (v >> 5 & 31) / 31.0f, (v & 31) / 31.0f, (v >> 15) ? 1.0f : 0.0f);
        return qzOK;
    }
    case 26: case 30: {
        const uint32_t v = Load16(p);
        out = qzsColor32((v >> 8 & 15) / 15.0f, (v >> 4 & 15) / 15.0f, (v & 15) / 15.0f, (v >> 12 & 15) / 15.0f);
        return qzOK;
    }
    case 28:
        out = qzsColor32(0.0f, 0.0f, 0.0f, p[0] / 255.0f);
        return qzOK;
    case 32: case 33:
        out = qzsColor32(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
        return qzOK;
    case 36: case 110:
        // Alpha is the first word in memory and red the last, so the offsets run backwards against
        // the constructor's red, green, blue, alpha.
        out = qzsColor32(Load16(p + 6) / 65535.0f, Load16(p + 4) / 65535.0f, Load16(p + 2) / 65535.0f,
                         Load16(p) / 65535.0f);
        return qzOK;
    case 113:
        out = qzsColor32(LoadHalfWord(p + 6), LoadHalfWord(p + 4), LoadHalfWord(p + 2), LoadHalfWord(p));
        return qzOK;
    case 115:
        // Two floats, green first and then red; blue and alpha have no storage and read as 0.
        out = qzsColor32(LoadF(p + 4), LoadF(p), 0.0f, 0.0f);
        return qzOK;
    case 116:
        out = qzsColor32(LoadF(p + 12), LoadF(p + 8), LoadF(p + 4), LoadF(p));
        return qzOK;
    default:
        return qzFAIL;
    }
}

// The caller provides room at p for one pixel of this bitmap's m_format. An unsupported format
// fails before any byte is written.
qzEcode qzcBitmap::WritePixel(const qzsColor32& c, uint8_t* p) const
{
    switch (m_format) {
    case 20: case 21: case 22:
        p[0] = uint8_t(Scale(c.b, 255.0f));
        p[1] = uint8_t(Scale(c.g, 255.0f));
        p[2] = uint8_t(Scale(c.r, 255.0f));
        // A format 20 pixel is three bytes long; a fourth write would land on the blue byte of the
        // next pixel, or past the array after the last one.
        if (m_format != 20)
            p[3] = uint8_t(Scale(c.a, 255.0f));
        return qzOK;
    case 23:
        // Red 1.0, green 0.5 and blue 0 give 31 << 11, 31 << 5 (31.5 truncated) and 0, together
        // 0xFBE0.
        Store16(p, Scale(c.b, 31.0f) | Scale(c.g, 63.0f) << 5 | Scale(c.r, 31.0f) << 11);
        return qzOK;
    case 24: case 25:
        // Alpha has one bit and is truncated, so a value from 0 up to just below 1.0 stores 0;
        // 254/255 already loses it.
        Store16(p, Scale(c.b, 31.0f) | Scale(c.g, 31.0f) << 5 | Scale(c.r, 31.0f) << 10 | Scale(c.a, 1.0f) << 15);
        return qzOK;
    case 26: case 30:
        Store16(p, Scale(c.b, 15.0f) | Scale(c.g, 15.0f) << 4 | Scale(c.r, 15.0f) << 8 | Scale(c.a, 15.0f) << 12);
        return qzOK;
    case 32: case 33:
        p[0] = uint8_t(Scale(c.r, 255.0f));
        p[1] = uint8_t(Scale(c.g, 255.0f));
        p[2] = uint8_t(Scale(c.b, 255.0f));
        p[3] = uint8_t(Scale(c.a, 255.0f));
        return qzOK;
    case 36: case 110:
        Store16(p, Scale(c.a, 65535.0f));
        Store16(p + 2, Scale(c.b, 65535.0f));
        Store16(p + 4, Scale(c.g, 65535.0f));
        Store16(p + 6, Scale(c.r, 65535.0f));
        return qzOK;
    case 51:
        p[0] = uint8_t(Scale(c.r, 255.0f));
        p[1] = uint8_t(Scale(c.a, 255.0f));
        return qzOK;
    case 113:
        StoreHalfWord(p, c.a);
        StoreHalfWord(p + 2, c.b);
        StoreHalfWord(p + 4, c.g);
        StoreHalfWord(p + 6, c.r);
        return qzOK;
    case 115:
        StoreF(p, c.g);
        StoreF(p + 4, c.r);
        return qzOK;
    case 116:
        StoreF(p, c.a);
        StoreF(p + 4, c.b);
        StoreF(p + 8, c.g);
        StoreF(p + 12, c.r);
        return qzOK;
    default:
        return qzFAIL;
    }
}

void qzcBitmap::Convert(_qzBitmapFormat format)
{
    // This comes before the format comparison because a pending load has to finish before m_format
    // describes the pixels.
    Check();
    if (format == m_format || qzIsDXT(format) || qzIsDXT(m_format))
        return;
    // A second bitmap is needed because ReadPixel and WritePixel each follow their own object's
    // m_format: this one keeps the old format while the target has the new one. The target's
    // fields are set before its bits and pixel size are asked for.
    qztPtr<qzcBitmap> target;
    if (!target.New())
        return;
    target->m_width = m_width;
    target->m_height = m_height;
    target->m_mipmapCount = 1;
    target->m_format = format;
    uint8_t* destination = target->GetBits(0);
    const uint8_t* source = GetBits(0);
    if (!source || !destination)
        return;
    qzsColor32 colour(0.0f, 0.0f, 0.0f, 0.0f);
    // The first pixel tests both formats. An unsupported one returns here with this bitmap's
    // pixels and format as they were, and the loop below can ignore the results because they would
    // be the same for every pixel.
    if (ReadPixel(colour, source) != qzOK) {
        qzLogError("qzcBitmap::Convert -> Can't read pixel (%d)\n", m_format);
        return;
    }
    if (target->WritePixel(colour, destination) != qzOK) {
        qzLogError("qzcBitmap::Convert -> Can't write pixel (%d)\n", format);
        return;
    }
    const int32_t from = int32_t(GetPixelSize());
    const int32_t to = int32_t(target->GetPixelSize());
    const int64_t count = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i) {
        // Each side advances by its own pixel size: going from 4 bytes to 2, pixel 10 is read at
        // byte 40 and written at byte 20.
        ReadPixel(colour, source + i * from);
        target->WritePixel(colour, destination + i * to);
    }
    qzLogPrint("qzcBitmap::Convert -> from %d to %d\n", m_format, format);
    // Array and format change together, after the last read through source, which points into the
    // old array.
    qzMovePixels(m_pixels, target->m_pixels);
    m_format = format;
    // Just level 0 was converted, so a longer chain no longer matches the array. A count of 0 or 1
    // stays as it is.
    if (m_mipmapCount > 1)
        m_mipmapCount = 0;
}
