// Vectors of two, three and four floats: positions, directions, sizes, scale
// factors, screen positions and texture coordinates.
//
// Plain records without virtual operations. Every operation is inline, so the
// program and the renderer plug-ins compute exactly what the engine computes.
// What always holds:
// - Points are row vectors: a point p maps through a matrix as
//   p.x*i + p.y*j + p.z*k + o (matrix.h).
// - Default construction initialises nothing.
// - Division by a float s multiplies by the single-precision reciprocal of s,
//   rounded once, so v / 3 may differ from an exact division in the last bit.
// - Equality compares every component exactly (a NaN makes values unequal).
// - endianIt() does nothing: every stored value is little-endian already.
// - Components of mixed arithmetic types (qzsPoint3f(x, y, 0) with float x
//   and y) each convert to float on their own; components that share one
//   of the types float, double or int32_t take that type's own overload.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The IEEE-754 bit pattern of a float and back, for the fast length
// estimates (memcpy keeps them free of aliasing tricks).
inline uint32_t qzFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
inline float qzBitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Estimates of 1/sqrt(m) and sqrt(m) from the bit pattern of m. The Q3 form
// refines its first guess once with a Newton step.
inline float qzRecipSqrtEstimate(float m) { return qzBitsFloat(0x5F3504F3u - (qzFloatBits(m) >> 1)); }
inline float qzSqrtEstimate(float m) { return qzBitsFloat((qzFloatBits(m) >> 1) + 0x1FC00000u); }
inline float qzRecipSqrtQ3(float m)
{
    const float y = qzBitsFloat(0x5F3759DFu - (qzFloatBits(m) >> 1));
    return y * (1.5f - 0.5f * m * y * y);
}

struct qzsPoint3f;

// True when every type is arithmetic: the constructors and set() below take
// such components of any mix of types, so that no call of mixed types is
// left between the float, double and int32_t overloads (ambiguous), and
// the overloads of one type still win their own calls (exact matches).
template <typename... T>
constexpr bool qzAllArithmetic = (std::is_arithmetic_v<T> && ...);

struct qzsPoint2f {
    float x, y;

    qzsPoint2f() = default;
    qzsPoint2f(float x_, float y_) : x(x_), y(y_) {}
    qzsPoint2f(double x_, double y_) : x(float(x_)), y(float(y_)) {}
    qzsPoint2f(int32_t x_, int32_t y_) : x(float(x_)), y(float(y_)) {}
    template <typename X, typename Y, std::enable_if_t<qzAllArithmetic<X, Y>, int> = 0>
    qzsPoint2f(X x_, Y y_) : x(float(x_)), y(float(y_)) {}
    explicit qzsPoint2f(const float* v) : x(v[0]), y(v[1]) {}

    void set(float x_, float y_) { x = x_; y = y_; }
    void set(double x_, double y_) { x = float(x_); y = float(y_); }
    void set(int32_t x_, int32_t y_) { x = float(x_); y = float(y_); }
    template <typename X, typename Y, std::enable_if_t<qzAllArithmetic<X, Y>, int> = 0>
    void set(X x_, Y y_) { x = float(x_); y = float(y_); }
    void set(const float* v) { x = v[0]; y = v[1]; }
    void set(const qzsPoint2f& p) { *this = p; }
    void setZero() { set(0.0f, 0.0f); }
    void setOne() { set(1.0f, 1.0f); }
    void setX() { set(1.0f, 0.0f); }
    void setY() { set(0.0f, 1.0f); }

    float& operator[](int32_t i) { return i == 0 ? x : y; }
    float operator[](int32_t i) const { return i == 0 ? x : y; }

    qzsPoint2f operator-() const { return qzsPoint2f(-x, -y); }
    qzsPoint2f& operator+=(float s) { x += s; y += s; return *this; }
    qzsPoint2f& operator-=(float s) { x -= s; y -= s; return *this; }
    qzsPoint2f& operator*=(float s) { x *= s; y *= s; return *this; }
    qzsPoint2f& operator/=(float s) { return *this *= 1.0f / s; }
    qzsPoint2f operator+(float s) const { return qzsPoint2f(x + s, y + s); }
    qzsPoint2f operator-(float s) const { return qzsPoint2f(x - s, y - s); }
    qzsPoint2f operator*(float s) const { return qzsPoint2f(x * s, y * s); }
    qzsPoint2f operator/(float s) const { return *this * (1.0f / s); }
    qzsPoint2f& operator+=(const qzsPoint2f& p) { x += p.x; y += p.y; return *this; }
    qzsPoint2f& operator-=(const qzsPoint2f& p) { x -= p.x; y -= p.y; return *this; }
    qzsPoint2f operator+(const qzsPoint2f& p) const { return qzsPoint2f(x + p.x, y + p.y); }
    qzsPoint2f operator-(const qzsPoint2f& p) const { return qzsPoint2f(x - p.x, y - p.y); }
    // Dot product, and the z of the cross product of the two as 3D vectors.
    float operator*(const qzsPoint2f& p) const { return x * p.x + y * p.y; }
    float operator^(const qzsPoint2f& p) const { return x * p.y - y * p.x; }
    bool operator==(const qzsPoint2f& p) const { return x == p.x && y == p.y; }
    bool operator!=(const qzsPoint2f& p) const { return !(*this == p); }

    float norm2() const { return x * x + y * y; }
    float norm() const { return std::sqrt(norm2()); }
    float distance2(const qzsPoint2f& p) const { return (*this - p).norm2(); }
    float distance(const qzsPoint2f& p) const { return std::sqrt(distance2(p)); }
    inline float distance2(const qzsPoint3f& p) const;  // x and y of p only
    inline float distance(const qzsPoint3f& p) const;
    void normalize() { *this *= 1.0f / norm(); }
    // Unlike the 3D form, this estimates the reciprocal of the length.
    float normFast() const { return qzRecipSqrtEstimate(norm2()); }
    float normFastQ3() const { return qzRecipSqrtQ3(norm2()); }
    void normalizeFast() { *this *= qzRecipSqrtEstimate(norm2()); }
    void normalizeFastQ3() { *this *= qzRecipSqrtQ3(norm2()); }

    inline qzsPoint2f& operator=(const qzsPoint3f& p);  // takes x and y
    qzsPoint2f& operator=(const qzsPoint2f& p) = default;
    qzsPoint2f(const qzsPoint2f& p) = default;

    void endianIt() {}
};

struct qzsPoint3f {
    float x, y, z;

    qzsPoint3f() = default;
    explicit qzsPoint3f(float f) : x(f), y(f), z(f) {}
    qzsPoint3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    qzsPoint3f(double x_, double y_, double z_) : x(float(x_)), y(float(y_)), z(float(z_)) {}
    qzsPoint3f(int32_t x_, int32_t y_, int32_t z_) : x(float(x_)), y(float(y_)), z(float(z_)) {}
    template <typename X, typename Y, typename Z, std::enable_if_t<qzAllArithmetic<X, Y, Z>, int> = 0>
    qzsPoint3f(X x_, Y y_, Z z_) : x(float(x_)), y(float(y_)), z(float(z_)) {}
    explicit qzsPoint3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void set(float f) { x = y = z = f; }
    void set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
    void set(double x_, double y_, double z_) { set(float(x_), float(y_), float(z_)); }
    void set(int32_t x_, int32_t y_, int32_t z_) { set(float(x_), float(y_), float(z_)); }
    template <typename X, typename Y, typename Z, std::enable_if_t<qzAllArithmetic<X, Y, Z>, int> = 0>
    void set(X x_, Y y_, Z z_) { set(float(x_), float(y_), float(z_)); }
    void set(const float* v) { set(v[0], v[1], v[2]); }
    void set(const qzsPoint3f& p) { *this = p; }
    void setZero() { set(0.0f, 0.0f, 0.0f); }
    void setOne() { set(1.0f, 1.0f, 1.0f); }
    void setX() { set(1.0f, 0.0f, 0.0f); }
    void setY() { set(0.0f, 1.0f, 0.0f); }
    void setZ() { set(0.0f, 0.0f, 1.0f); }

    float& operator[](int32_t i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int32_t i) const { return i == 0 ? x : i == 1 ? y : z; }

    qzsPoint3f operator-() const { return qzsPoint3f(-x, -y, -z); }
    qzsPoint3f& operator+=(float s) { x += s; y += s; z += s; return *this; }
    qzsPoint3f& operator-=(float s) { x -= s; y -= s; z -= s; return *this; }
    qzsPoint3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    qzsPoint3f& operator/=(float s) { return *this *= 1.0f / s; }
    qzsPoint3f operator+(float s) const { return qzsPoint3f(x + s, y + s, z + s); }
    qzsPoint3f operator-(float s) const { return qzsPoint3f(x - s, y - s, z - s); }
    qzsPoint3f operator*(float s) const { return qzsPoint3f(x * s, y * s, z * s); }
    qzsPoint3f operator/(float s) const { return *this * (1.0f / s); }
    qzsPoint3f& operator+=(const qzsPoint3f& p) { x += p.x; y += p.y; z += p.z; return *this; }
    qzsPoint3f& operator-=(const qzsPoint3f& p) { x -= p.x; y -= p.y; z -= p.z; return *this; }
    qzsPoint3f operator+(const qzsPoint3f& p) const { return qzsPoint3f(x + p.x, y + p.y, z + p.z); }
    qzsPoint3f operator-(const qzsPoint3f& p) const { return qzsPoint3f(x - p.x, y - p.y, z - p.z); }
    // Dot product, cross product and componentwise quotient.
    float operator*(const qzsPoint3f& p) const { return x * p.x + y * p.y + z * p.z; }
    qzsPoint3f operator^(const qzsPoint3f& p) const
    {
        return qzsPoint3f(y * p.z - z * p.y, z * p.x - x * p.z, x * p.y - y * p.x);
    }
    qzsPoint3f operator/(const qzsPoint3f& p) const { return qzsPoint3f(x / p.x, y / p.y, z / p.z); }

    bool operator==(const qzsPoint3f& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const qzsPoint3f& p) const { return !(*this == p); }
    // True only when the relation holds on all three axes: for a mixed pair
    // neither a < b nor a >= b holds.
    bool operator<(const qzsPoint3f& p) const { return x < p.x && y < p.y && z < p.z; }
    bool operator>(const qzsPoint3f& p) const { return x > p.x && y > p.y && z > p.z; }
    bool operator<=(const qzsPoint3f& p) const { return x <= p.x && y <= p.y && z <= p.z; }
    bool operator>=(const qzsPoint3f& p) const { return x >= p.x && y >= p.y && z >= p.z; }

    float norm2() const { return x * x + y * y + z * z; }
    float norm() const { return std::sqrt(norm2()); }
    float distance2(const qzsPoint3f& p) const { return (*this - p).norm2(); }
    float distance(const qzsPoint3f& p) const { return std::sqrt(distance2(p)); }
    void normalize() { *this *= 1.0f / norm(); }
    // Unlike the 2D form, this estimates the length itself.
    float normFast() const { return qzSqrtEstimate(norm2()); }
    void normalizeFast() { *this *= qzRecipSqrtEstimate(norm2()); }
    void normalizeFastQ3() { *this *= qzRecipSqrtQ3(norm2()); }

    // Spherical direction about the z axis: yaw turns from x toward y, pitch
    // tilts away from z. convertToYP expects a unit vector (z not clamped).
    void convertToYP(float& yaw, float& pitch) const
    {
        pitch = float(std::acos(double(z)));
        yaw = float(std::atan2(double(y), double(x)));
    }
    void convertFromYP(float yaw, float pitch)
    {
        const double sinPitch = std::sin(double(pitch));
        set(std::cos(double(yaw)) * sinPitch, std::sin(double(yaw)) * sinPitch, std::cos(double(pitch)));
    }

    qzsPoint3f& operator=(const qzsPoint2f& p) { x = p.x; y = p.y; z = 0.0f; return *this; }
    qzsPoint3f& operator=(const qzsPoint3f& p) = default;
    qzsPoint3f(const qzsPoint3f& p) = default;

    void endianIt() {}
};

inline float qzsPoint2f::distance2(const qzsPoint3f& p) const
{
    const float dx = x - p.x, dy = y - p.y;
    return dx * dx + dy * dy;
}
inline float qzsPoint2f::distance(const qzsPoint3f& p) const { return std::sqrt(distance2(p)); }
inline qzsPoint2f& qzsPoint2f::operator=(const qzsPoint3f& p)
{
    x = p.x;
    y = p.y;
    return *this;
}

// Homogeneous points, four-component texture coordinates, tangents.
struct qzsPoint4f {
    float x, y, z, w;

    qzsPoint4f() = default;
    qzsPoint4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // w starts at 1, as after assigning a point.
    explicit qzsPoint4f(const qzsPoint3f& p) : x(p.x), y(p.y), z(p.z), w(1.0f) {}
    qzsPoint4f(const qzsPoint4f& p) = default;

    void set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    // Replaces x, y, z and keeps w.
    void set(const qzsPoint3f& p) { x = p.x; y = p.y; z = p.z; }
    // Replaces x, y, z and sets w to 1.
    qzsPoint4f& operator=(const qzsPoint3f& p) { set(p.x, p.y, p.z, 1.0f); return *this; }
    qzsPoint4f& operator=(const qzsPoint4f& p) = default;

    float& operator[](int32_t i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int32_t i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    void endianIt() {}
};

static_assert(sizeof(qzsPoint2f) == 8, "two floats");
static_assert(sizeof(qzsPoint3f) == 12, "three floats");
static_assert(sizeof(qzsPoint4f) == 16, "four floats");
