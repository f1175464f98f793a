// Four-float vectors for the effects' loops, through the compiler's vector
// extension (GCC and Clang): four reverb taps, or four frames of a filter's
// block form, in one instruction stream.
//
// What always holds: a lane is computed with plain float operations in the
// order written (the build forbids contraction into fused multiply-adds),
// so a lane that mirrors a scalar rule's operations is bit for bit the
// scalar value.
#pragma once

#include <cstdint>

#include "runtime/sound/effects/effect_class.h"

namespace lanes {

typedef float FLOAT4 __attribute__((vector_size(16)));
typedef int32_t INT4 __attribute__((vector_size(16)));

// All lanes set where |v| <= kStateLimit (false for a NaN): the float's
// bits without the sign compared as integers, which orders non-negative
// floats, infinities and NaNs as their values do.
inline INT4 InBound(const FLOAT4& v)
{
    static_assert(kStateLimit == 65536.0f, "the bound's bits below");
    constexpr int32_t kLimitBits = 0x47800000;  // 65536.0f
    return ((INT4)v & 0x7FFFFFFF) <= kLimitBits;
}

inline bool AllSet(const INT4& mask)
{
    for (int i = 0; i < 4; ++i)
        if (mask[i] == 0)
            return false;
    return true;
}

} // namespace lanes
