// Colours in three formats: qzsColor8 (bytes blue, green, red, alpha: the
// Direct3D colour word 0xAARRGGBB), qzsColor32 (four floats red, green, blue,
// alpha, nominally 0 to 1) and qzsColori32 (one word 0xRRGGBBAA, used by the
// widget toolkit).
//
// What always holds:
// - Byte to float multiplies by 1/255 rounded to single precision.
// - Float to byte truncates the float times 255 toward zero to a 32-bit
//   integer and keeps its low 8 bits, without clamping: 1.5 gives 126,
//   -0.5 gives 129; values beyond the 32-bit range (and NaN) give 0.
// - Default construction initialises nothing, except qzsColori32 (opaque
//   white, 0xFFFFFFFF).
#pragma once

#include <cmath>
#include <cstdint>

constexpr float qzBYTE_TO_FLOAT = 0.003921568859368563f;  // 1/255 in single precision

// The low 8 bits of the float times 255 truncated to a 32-bit integer. A value
// the integer cannot hold converts to the integer-indefinite 0x80000000,
// whose low byte is 0.
inline uint8_t qzFloatToByte(float value)
{
    const double scaled = double(value) * 255.0;
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        return 0;
    return uint8_t(uint32_t(int32_t(scaled)) & 0xFFu);
}

struct qzsColor32;

struct qzsColor8 {
    uint8_t b, g, r, a;  // memory order: blue, green, red, alpha

    qzsColor8() = default;
    qzsColor8(uint8_t red, uint8_t green, uint8_t blue) : b(blue), g(green), r(red), a(255) {}
    qzsColor8(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : b(blue), g(green), r(red), a(alpha) {}
    // Integer channels keep their low byte; these spare callers a cast.
    qzsColor8(int red, int green, int blue) : qzsColor8(uint8_t(red), uint8_t(green), uint8_t(blue)) {}
    qzsColor8(int red, int green, int blue, int alpha)
        : qzsColor8(uint8_t(red), uint8_t(green), uint8_t(blue), uint8_t(alpha))
    {
    }
    qzsColor8(uint32_t word) { *this = word; }
    inline qzsColor8(const qzsColor32& color);

    void set(uint8_t red, uint8_t green, uint8_t blue) { set(red, green, blue, uint8_t(255)); }
    void set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    {
        b = blue;
        g = green;
        r = red;
        a = alpha;
    }
    void set(int red, int green, int blue) { set(uint8_t(red), uint8_t(green), uint8_t(blue)); }
    void set(int red, int green, int blue, int alpha)
    {
        set(uint8_t(red), uint8_t(green), uint8_t(blue), uint8_t(alpha));
    }
    void set(uint32_t word) { *this = word; }
    void set(float f) { set(f, f, f); }
    void set(float red, float green, float blue) { set(qzFloatToByte(red), qzFloatToByte(green), qzFloatToByte(blue)); }
    void set(float red, float green, float blue, float alpha)
    {
        set(qzFloatToByte(red), qzFloatToByte(green), qzFloatToByte(blue), qzFloatToByte(alpha));
    }
    void set(double red, double green, double blue) { set(float(red), float(green), float(blue)); }
    void set(double red, double green, double blue, double alpha)
    {
        set(float(red), float(green), float(blue), float(alpha));
    }
    inline void set(const qzsColor32& color);

    qzsColor8& operator=(uint32_t word)
    {
        b = uint8_t(word);
        g = uint8_t(word >> 8);
        r = uint8_t(word >> 16);
        a = uint8_t(word >> 24);
        return *this;
    }
    operator uint32_t() const { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }

    void setZero() { set(uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)); }
    void setOne() { set(uint8_t(255), uint8_t(255), uint8_t(255), uint8_t(255)); }
    void setWhite() { setOne(); }
    void setBlack() { set(uint8_t(0), uint8_t(0), uint8_t(0)); }
    void setGrey() { set(uint8_t(127), uint8_t(127), uint8_t(127)); }
    void setRed() { set(uint8_t(255), uint8_t(0), uint8_t(0)); }
    void setGreen() { set(uint8_t(0), uint8_t(255), uint8_t(0)); }
    void setBlue() { set(uint8_t(0), uint8_t(0), uint8_t(255)); }
    void setYellow() { set(uint8_t(255), uint8_t(255), uint8_t(0)); }
    void setMagenta() { set(uint8_t(255), uint8_t(0), uint8_t(255)); }
    void setCyan() { set(uint8_t(0), uint8_t(255), uint8_t(255)); }

    // Byte i of the record: 0 is blue, 2 is red.
    uint8_t& operator[](int32_t i) { return i == 0 ? b : i == 1 ? g : i == 2 ? r : a; }
    uint8_t operator[](int32_t i) const { return i == 0 ? b : i == 1 ? g : i == 2 ? r : a; }

    void endianIt() {}
};

struct qzsColor32 {
    float r, g, b, a;

    qzsColor32() = default;
    // The three-channel constructors make an opaque colour.
    qzsColor32(float red, float green, float blue) : r(red), g(green), b(blue), a(1.0f) {}
    qzsColor32(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    qzsColor32(double red, double green, double blue) : qzsColor32(float(red), float(green), float(blue)) {}
    qzsColor32(double red, double green, double blue, double alpha)
        : qzsColor32(float(red), float(green), float(blue), float(alpha))
    {
    }
    qzsColor32(int32_t red, int32_t green, int32_t blue)
        : r(float(red) * qzBYTE_TO_FLOAT), g(float(green) * qzBYTE_TO_FLOAT), b(float(blue) * qzBYTE_TO_FLOAT), a(1.0f)
    {
    }
    qzsColor32(int32_t red, int32_t green, int32_t blue, int32_t alpha)
        : r(float(red) * qzBYTE_TO_FLOAT), g(float(green) * qzBYTE_TO_FLOAT), b(float(blue) * qzBYTE_TO_FLOAT),
          a(float(alpha) * qzBYTE_TO_FLOAT)
    {
    }
    qzsColor32(const qzsColor8& c) { set(c); }

    // The three-channel forms keep alpha.
    void set(float red, float green, float blue) { r = red; g = green; b = blue; }
    void set(float red, float green, float blue, float alpha) { r = red; g = green; b = blue; a = alpha; }
    void set(double red, double green, double blue) { set(float(red), float(green), float(blue)); }
    void set(double red, double green, double blue, double alpha)
    {
        set(float(red), float(green), float(blue), float(alpha));
    }
    void set(int32_t red, int32_t green, int32_t blue)
    {
        set(float(red) * qzBYTE_TO_FLOAT, float(green) * qzBYTE_TO_FLOAT, float(blue) * qzBYTE_TO_FLOAT);
    }
    void set(int32_t red, int32_t green, int32_t blue, int32_t alpha)
    {
        set(red, green, blue);
        a = float(alpha) * qzBYTE_TO_FLOAT;
    }
    void set(const qzsColor8& c)
    {
        set(float(c.r) * qzBYTE_TO_FLOAT, float(c.g) * qzBYTE_TO_FLOAT, float(c.b) * qzBYTE_TO_FLOAT,
            float(c.a) * qzBYTE_TO_FLOAT);
    }

    void setZero() { set(0.0f, 0.0f, 0.0f, 0.0f); }
    void setOne() { set(1.0f, 1.0f, 1.0f, 1.0f); }
    // The colour presets keep alpha.
    void setBlack() { set(0.0f, 0.0f, 0.0f); }
    void setWhite() { set(1.0f, 1.0f, 1.0f); }
    void setGrey() { set(0.5f, 0.5f, 0.5f); }
    void setRed() { set(1.0f, 0.0f, 0.0f); }
    void setGreen() { set(0.0f, 1.0f, 0.0f); }
    void setBlue() { set(0.0f, 0.0f, 1.0f); }
    void setYellow() { set(1.0f, 1.0f, 0.0f); }
    void setMagenta() { set(1.0f, 0.0f, 1.0f); }
    void setCyan() { set(0.0f, 1.0f, 1.0f); }

    float& operator[](int32_t i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    float operator[](int32_t i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }

    qzsColor32 operator-() const { return qzsColor32(-r, -g, -b, -a); }
    qzsColor32& operator+=(float s) { r += s; g += s; b += s; a += s; return *this; }
    qzsColor32& operator-=(float s) { r -= s; g -= s; b -= s; a -= s; return *this; }
    qzsColor32& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
    qzsColor32& operator/=(float s) { return *this *= 1.0f / s; }
    qzsColor32 operator+(float s) const { return qzsColor32(r + s, g + s, b + s, a + s); }
    qzsColor32 operator-(float s) const { return qzsColor32(r - s, g - s, b - s, a - s); }
    qzsColor32 operator*(float s) const { return qzsColor32(r * s, g * s, b * s, a * s); }
    qzsColor32 operator/(float s) const { return *this * (1.0f / s); }
    qzsColor32& operator+=(const qzsColor32& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    qzsColor32& operator-=(const qzsColor32& c) { r -= c.r; g -= c.g; b -= c.b; a -= c.a; return *this; }
    qzsColor32& operator*=(const qzsColor32& c) { r *= c.r; g *= c.g; b *= c.b; a *= c.a; return *this; }
    qzsColor32 operator+(const qzsColor32& c) const { return qzsColor32(r + c.r, g + c.g, b + c.b, a + c.a); }
    qzsColor32 operator-(const qzsColor32& c) const { return qzsColor32(r - c.r, g - c.g, b - c.b, a - c.a); }
    qzsColor32 operator*(const qzsColor32& c) const { return qzsColor32(r * c.r, g * c.g, b * c.b, a * c.a); }
    bool operator==(const qzsColor32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const qzsColor32& c) const { return !(*this == c); }

    float norm2() const { return r * r + g * g + b * b + a * a; }
    float norm() const { return std::sqrt(norm2()); }
    // A zero colour stays zero.
    void normalize()
    {
        const float n = norm();
        if (n != 0.0f)
            *this /= n;
    }
    void saturate()
    {
        r = Clamp01(r);
        g = Clamp01(g);
        b = Clamp01(b);
        a = Clamp01(a);
    }

    void endianIt() {}

private:
    static float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
};

inline qzsColor8::qzsColor8(const qzsColor32& color) { set(color); }
inline void qzsColor8::set(const qzsColor32& color) { set(color.r, color.g, color.b, color.a); }

// One word 0xRRGGBBAA: red in the top byte, alpha in the low byte.
struct qzsColori32 {
    uint32_t value = 0xFFFFFFFFu;

    qzsColori32() = default;
    qzsColori32(uint32_t word) : value(word) {}

    uint32_t r() const { return value >> 24; }
    uint32_t g() const { return (value >> 16) & 0xFFu; }
    uint32_t b() const { return (value >> 8) & 0xFFu; }
    uint32_t a() const { return value & 0xFFu; }
    qzsColori32& setR(uint32_t v) { return setByte(24, v); }
    qzsColori32& setG(uint32_t v) { return setByte(16, v); }
    qzsColori32& setB(uint32_t v) { return setByte(8, v); }
    qzsColori32& setA(uint32_t v) { return setByte(0, v); }
    operator uint32_t() const { return value; }

    void endianIt() {}

private:
    qzsColori32& setByte(int shift, uint32_t v)
    {
        value = (value & ~(0xFFu << shift)) | ((v & 0xFFu) << shift);
        return *this;
    }
};

// Shared constants; both have alpha 0.
inline const qzsColor32& qzColor32Black()
{
    static const qzsColor32 black(0.0f, 0.0f, 0.0f, 0.0f);
    return black;
}
inline const qzsColor32& qzColor32White()
{
    static const qzsColor32 white(1.0f, 1.0f, 1.0f, 0.0f);
    return white;
}

static_assert(sizeof(qzsColor8) == 4, "four bytes");
static_assert(sizeof(qzsColor32) == 16, "four floats");
static_assert(sizeof(qzsColori32) == 4, "one word");
