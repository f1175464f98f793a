// qzsQuat: the rotation quaternion (x, y, z, w); identity (0, 0, 0, 1).
//
// A unit quaternion (a*sin(t/2), cos(t/2)) is the right-handed rotation by t
// about the unit axis a. The product is the Hamilton product with this
// quaternion on the left; with row vectors the rotation matrix of a x b is
// matrix(b) x matrix(a) (qzsMatrix3x3::setRotation, matrix.h). Nothing here
// normalises behind the caller's back: slerp and squad results are not
// renormalised and slerp never picks the shorter arc by itself.
#pragma once

#include <cmath>

#include "engine/foundation/types.h"

struct qzsQuat {
    float x, y, z, w;

    qzsQuat() = default;
    qzsQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    qzsQuat(const qzsQuat& q) = default;
    qzsQuat& operator=(const qzsQuat& q) = default;

    void set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    void set(const qzsQuat& q) { *this = q; }
    void setIdentity() { set(0.0f, 0.0f, 0.0f, 1.0f); }
    void setZero() { set(0.0f, 0.0f, 0.0f, 0.0f); }
    // Exactly (0, 0, 0, 1): (0, 0, 0, -1), the same rotation, is not.
    int32_t isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }

    float& operator[](int32_t i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int32_t i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    qzsQuat operator+(const qzsQuat& q) const { return qzsQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
    qzsQuat operator-(const qzsQuat& q) const { return qzsQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
    qzsQuat& operator+=(const qzsQuat& q) { return *this = *this + q; }
    qzsQuat& operator-=(const qzsQuat& q) { return *this = *this - q; }
    qzsQuat operator*(float s) const { return qzsQuat(x * s, y * s, z * s, w * s); }
    qzsQuat& operator*=(float s) { return *this = *this * s; }
    qzsQuat operator/(float s) const { return *this * (1.0f / s); }
    qzsQuat& operator/=(float s) { return *this = *this / s; }
    qzsQuat operator-() const { return qzsQuat(-x, -y, -z, -w); }
    bool operator==(const qzsQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const qzsQuat& q) const { return !(*this == q); }

    // Hamilton product, this on the left.
    qzsQuat operator*(const qzsQuat& b) const
    {
        return qzsQuat(w * b.x + x * b.w + y * b.z - z * b.y,
                       w * b.y + y * b.w + z * b.x - x * b.z,
                       w * b.z + z * b.w + x * b.y - y * b.x,
                       w * b.w - x * b.x - y * b.y - z * b.z);
    }
    qzsQuat& operator*=(const qzsQuat& q) { return *this = *this * q; }
    // this x conjugate(q) / norm2(q).
    qzsQuat operator/(const qzsQuat& q) const { return (*this * q.conjugate()) / q.norm2(); }
    qzsQuat& operator/=(const qzsQuat& q) { return *this = *this / q; }

    qzsQuat conjugate() const { return qzsQuat(-x, -y, -z, w); }
    float norm2() const { return x * x + y * y + z * z + w * w; }
    float norm() const { return std::sqrt(norm2()); }
    void normalize() { *this *= 1.0f / norm(); }
    float distance2(const qzsQuat& q) const { return (*this - q).norm2(); }
    float distance(const qzsQuat& q) const { return std::sqrt(distance2(q)); }

    // (axis * angle, 0) of a unit quaternion; (0, 0, 0, 0) when sin is tiny.
    HALVEK_API qzsQuat log() const;
    // The inverse of log; w of this quaternion is ignored.
    HALVEK_API qzsQuat exp() const;
    // Spherical interpolation from a (t = 0) to b (t = 1) into this quaternion.
    HALVEK_API void slerp(const qzsQuat& a, const qzsQuat& b, float t);
    // Spline from q1 (t = 0) to q4 (t = 1); q0 and q2 are the keys around q1,
    // q3 and q5 the keys around q4 (unit keys: conjugates act as inverses).
    HALVEK_API void squad(const qzsQuat& q0, const qzsQuat& q1, const qzsQuat& q2, const qzsQuat& q3,
                          const qzsQuat& q4, const qzsQuat& q5, float t);

    void endianIt() {}
};

static_assert(sizeof(qzsQuat) == 16, "four floats");
