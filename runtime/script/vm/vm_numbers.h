// The virtual machine's arithmetic on the numbers of its stack: how a
// stacked number is read (NUMBER) and the one rule of each arithmetic
// instruction (Add, Sub, Mul, Div, Mod, and Inc and Dec as an Add), which
// the handlers (vm_values.cpp), the run loop's fast paths and its fused
// instructions (run_loop.cpp) all call, so that each rule is written once.
//
// What always holds: two integers give an integer, wrapping at 32 bits
// (value_operations.h), and any other pair of numbers the float of their
// floats; a division by zero (an integer 0, a float +0 or -0) and a
// remainder by zero have no answer: the instruction fails (its handler
// reports it); a remainder is of two integers. Every function is inline
// and forced so: the run loop is too large for the compiler to inline them
// of its own accord, and they run on its fast paths.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/script/values/script_value.h"
#include "runtime/script/values/value_operations.h"

#define ZANT_NUMBER_INLINE inline __attribute__((always_inline))

// A number as a stacked value holds it: an integer, or a float's bits.
struct NUMBER {
    bool integer;
    uint32_t bits;
};

// The number a TYPE_NUMERIC value holds.
ZANT_NUMBER_INLINE NUMBER NumberOf(const SCRIPT_VALUE& v) { return {v.a == 1, uint32_t(v.b)}; }
ZANT_NUMBER_INLINE float FloatOf(NUMBER n)
{
    if (n.integer)
        return float(int32_t(n.bits));
    float value;
    std::memcpy(&value, &n.bits, 4);
    return value;
}
ZANT_NUMBER_INLINE NUMBER IntegerNumber(int32_t value) { return {true, uint32_t(value)}; }
ZANT_NUMBER_INLINE NUMBER FloatNumber(float value)
{
    NUMBER n{false, 0};
    std::memcpy(&n.bits, &value, 4);
    return n;
}

// Add (and Inc and Dec, an Add of 1 or -1), Sub and Mul.
ZANT_NUMBER_INLINE NUMBER AddNumbers(NUMBER x, NUMBER y)
{
    if (x.integer && y.integer)
        return IntegerNumber(ScriptAdd(int32_t(x.bits), int32_t(y.bits)));
    return FloatNumber(FloatOf(x) + FloatOf(y));
}
ZANT_NUMBER_INLINE NUMBER SubtractNumbers(NUMBER x, NUMBER y)
{
    if (x.integer && y.integer)
        return IntegerNumber(ScriptSub(int32_t(x.bits), int32_t(y.bits)));
    return FloatNumber(FloatOf(x) - FloatOf(y));
}
ZANT_NUMBER_INLINE NUMBER MultiplyNumbers(NUMBER x, NUMBER y)
{
    if (x.integer && y.integer)
        return IntegerNumber(ScriptMul(int32_t(x.bits), int32_t(y.bits)));
    return FloatNumber(FloatOf(x) * FloatOf(y));
}

// Div: x / y into `quotient`; false, with nothing written, for a divisor
// of zero.
ZANT_NUMBER_INLINE bool DivideNumbers(NUMBER x, NUMBER y, NUMBER& quotient)
{
    if (y.integer ? y.bits == 0 : FloatOf(y) == 0.0f)
        return false;
    if (x.integer && y.integer)
        quotient = IntegerNumber(ScriptDiv(int32_t(x.bits), int32_t(y.bits)));
    else
        quotient = FloatNumber(FloatOf(x) / FloatOf(y));
    return true;
}

// Mod of two integers (the handler makes integers of floats first; the
// fast paths take integers only): x % y into `remainder`; false, with
// nothing written, for a divisor of zero.
ZANT_NUMBER_INLINE bool RemainderOfIntegers(int32_t x, int32_t y, int32_t& remainder)
{
    if (y == 0)
        return false;
    remainder = ScriptMod(x, y);
    return true;
}
