// Quaternion logarithm, exponential and interpolation. The thresholds are
// double constants compared with float values; results are stored as floats.
#include "engine/foundation/quaternion.h"

#include <cmath>

namespace {
constexpr double kTiny = 1e-12;
constexpr float kHalfPi = 1.5707964f;  // pi/2 in single precision
} // namespace

qzsQuat qzsQuat::log() const
{
    const double theta = std::acos(double(w));
    const double s = std::sin(theta);
    if (std::fabs(s) <= kTiny)
        return qzsQuat(0.0f, 0.0f, 0.0f, 0.0f);
    const double k = theta / s;
    return qzsQuat(float(x * k), float(y * k), float(z * k), 0.0f);
}

qzsQuat qzsQuat::exp() const
{
    const double theta = std::sqrt(double(x * x + y * y + z * z));
    if (std::fabs(theta) <= kTiny)
        return qzsQuat(0.0f, 0.0f, 0.0f, 1.0f);
    const double k = std::sin(theta) / theta;
    return qzsQuat(float(x * k), float(y * k), float(z * k), float(std::cos(theta)));
}

void qzsQuat::slerp(const qzsQuat& a, const qzsQuat& b, float t)
{
    const float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (1.0 + double(c) <= kTiny) {
        // Opposite quaternions span no plane: turn through the perpendicular
        // quaternion instead, a quarter turn on each side.
        const qzsQuat p(-a.y, a.x, -a.w, a.z);
        *this = a * std::sin((1.0f - t) * kHalfPi) + p * std::sin(t * kHalfPi);
        return;
    }
    float s0, s1;
    if (1.0 - double(c) > kTiny) {
        // Single precision: interpolation is hot in animation blending.
        const float omega = std::acos(c);
        const float sinOmega = std::sin(omega);
        s0 = std::sin((1.0f - t) * omega) / sinOmega;
        s1 = std::sin(t * omega) / sinOmega;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    *this = a * s0 + b * s1;
}

void qzsQuat::squad(const qzsQuat& q0, const qzsQuat& q1, const qzsQuat& q2, const qzsQuat& q3, const qzsQuat& q4,
                    const qzsQuat& q5, float t)
{
    const qzsQuat c1 = q1.conjugate();
    const qzsQuat s1 = q1 * (((c1 * q2).log() + (c1 * q0).log()) / -4.0f).exp();
    const qzsQuat c4 = q4.conjugate();
    const qzsQuat s2 = q4 * (((c4 * q5).log() + (c4 * q3).log()) / -4.0f).exp();
    qzsQuat outer, inner;
    outer.slerp(q1, q4, t);
    inner.slerp(s1, s2, t);
    slerp(outer, inner, 2.0f * t * (1.0f - t));
}
