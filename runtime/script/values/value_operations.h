// The language's rules for numbers that more than one executor applies: the
// quotient and remainder of integers, the order of two numbers, absolute
// values, the angle unit and the pseudo-random sequence.
//
// What always holds: every function is inline and total (no trap for any
// int32_t or float input, including INT32_MIN / -1 and NaN); the divisor's
// zero test belongs to the caller, since executors answer it differently.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "runtime/script/values/script_value.h"

// The single-precision value of 3.14159 that the angle instructions use.
constexpr double kScriptPi = double(3.14159f);

inline double DegreesToRadians(double degrees) { return degrees * kScriptPi / 180.0; }
inline double RadiansToDegrees(double radians) { return radians * 180.0 / kScriptPi; }

inline bool IsZeroNumber(const SCRIPT_VALUE& number)
{
    return number.IsInteger() ? number.GetInteger() == 0 : number.GetFloat() == 0.0f;
}

// y != 0. The one quotient that does not fit wraps to itself instead of
// trapping.
inline int32_t ScriptDiv(int32_t x, int32_t y) { return (x == INT32_MIN && y == -1) ? INT32_MIN : x / y; }

// y != 0. Any remainder by -1 is 0, which also keeps INT32_MIN % -1 from
// trapping.
inline int32_t ScriptMod(int32_t x, int32_t y) { return y == -1 ? 0 : x % y; }

inline float ScriptPow(float x, float y) { return float(std::pow(double(x), double(y))); }

inline int32_t ScriptAbs(int32_t x) { return x < 0 ? ScriptSub(0, x) : x; }

// The order of two numbers: -1, 0 or 1, and 2 for an unordered pair (a
// NaN), which is neither less, greater nor equal. Two integers compare as
// integers, any other pair as floats.
inline int NumericOrder(const SCRIPT_VALUE& a, const SCRIPT_VALUE& b)
{
    if (a.IsInteger() && b.IsInteger()) {
        const int32_t x = a.GetInteger(), y = b.GetInteger();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const float x = a.AsFloat(), y = b.AsFloat();
    return x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
}

// Advances the shared seed and answers the next number of the sequence,
// 0 to 32767.
inline int32_t NextScriptRandom(uint32_t& seed)
{
    seed = seed * 214013u + 2531011u;
    return int32_t((seed >> 16) & 0x7FFF);
}
