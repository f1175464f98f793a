// The operands and operations of the run loop's arithmetic fast paths and
// fused instructions (run_loop.cpp and the parts of it it includes, its
// only reader): the numbers of pushes read from the code, an operation by
// the rule of its instruction (vm_numbers.h), comparisons by the order of
// NumericOrder (value_operations.h), the targets of Jf and Jt.
//
// What always holds: a fetch or an operation that answers 0 or false has
// changed nothing (the instruction then goes its handler's way, which
// reports what failed); every helper is forced inline, as those of
// run_loop_values.h.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/script/program/instruction_set.h"
#include "runtime/script/vm/fused_code.h"
#include "runtime/script/vm/run_loop_values.h"
#include "runtime/script/vm/vm_numbers.h"

namespace {

// What a fused instruction knows of a push from its dispatch byte: any of
// the three, or a PushLocal, or a PushInteger or PushFloat.
enum PUSH_KIND { PUSH_ANY, PUSH_LOCAL, PUSH_CONSTANT };

// The number a push at `at` (PushLocal, PushInteger or PushFloat, as
// KIND says) would push, and the bytes of that push; 0 when the local
// holds no number.
template <int KIND = PUSH_ANY>
ZANT_INLINE uint32_t FetchPushed(const uint8_t* at, const SCRIPT_VALUE* values, uint32_t frameBase, NUMBER& n)
{
    if (KIND == PUSH_LOCAL || (KIND == PUSH_ANY && at[0] == OP_PushLocal)) {
        const uint32_t index = frameBase + at[1];  // a guard slot past the stack is unset
        if (values[index].type != TYPE_NUMERIC)
            return 0;
        n = NumberOf(values[index]);
        return 2;
    }
    n.integer = at[0] == OP_PushInteger;
    n.bits = ReadU32(at + 1);
    return 5;
}

// The numbers of the two pushes at `at` (of kinds KX and KY), and their
// bytes; 0 when a local holds no number.
template <int KX, int KY>
ZANT_INLINE uint32_t FetchTwoPushed(const uint8_t* at, const SCRIPT_VALUE* values, uint32_t frameBase, NUMBER& x,
                                    NUMBER& y)
{
    const uint32_t first = FetchPushed<KX>(at, values, frameBase, x);
    const uint32_t second = first ? FetchPushed<KY>(at + first, values, frameBase, y) : 0;
    return second ? first + second : 0;
}

// x operation y by the rule of its instruction (vm_numbers.h); false where
// the fast paths hand the instruction to its handler (a division by zero,
// Mod of other than two integers).
template <int OPERATION>
ZANT_INLINE bool Calculate(NUMBER x, NUMBER y, NUMBER& r)
{
    switch (OPERATION) {
    case FUSED_ADD: r = AddNumbers(x, y); return true;
    case FUSED_SUB: r = SubtractNumbers(x, y); return true;
    case FUSED_MUL: r = MultiplyNumbers(x, y); return true;
    case FUSED_DIV: return DivideNumbers(x, y, r);
    default: {
        int32_t remainder;
        if (!x.integer || !y.integer || !RemainderOfIntegers(int32_t(x.bits), int32_t(y.bits), remainder))
            return false;
        r = IntegerNumber(remainder);
        return true;
    }
    }
}

// Calculate of an arithmetic opcode (Add ... Mod) read from the code.
ZANT_INLINE bool CalculateBy(uint8_t opcode, NUMBER x, NUMBER y, NUMBER& r)
{
    switch (opcode) {
    case OP_Add: return Calculate<FUSED_ADD>(x, y, r);
    case OP_Sub: return Calculate<FUSED_SUB>(x, y, r);
    case OP_Mul: return Calculate<FUSED_MUL>(x, y, r);
    case OP_Div: return Calculate<FUSED_DIV>(x, y, r);
    default: return Calculate<FUSED_MOD>(x, y, r);
    }
}

// Add and Mod leave the result register as it is; the other operations
// and the comparisons clear it.
constexpr bool ClearsResult(int operation) { return operation != FUSED_ADD && operation != FUSED_MOD; }
// The fused operation of an arithmetic opcode (Add ... Mod).
constexpr ZANT_INLINE int ArithmeticOfOpcode(uint8_t opcode)
{
    return opcode == OP_Add ? FUSED_ADD
           : opcode == OP_Sub ? FUSED_SUB
           : opcode == OP_Mul ? FUSED_MUL
           : opcode == OP_Div ? FUSED_DIV
                              : FUSED_MOD;
}

// The answer of comparison `op` (Cmpl ... Cmpne) of two numbers by the
// order of NumericOrder (value_operations.h, the handlers' rule), without
// a branch on the opcode (a fused comparison's opcode varies from one use
// to the next): the order of the numbers picks a bit of the opcode's
// four-bit table.
ZANT_INLINE bool CompareNumbers(uint8_t op, NUMBER x, NUMBER y)
{
    // 0 less, 1 equal, 2 greater, 3 unordered (a NaN).
    uint32_t order;
    if (x.integer && y.integer) {
        const int32_t i = int32_t(x.bits);
        const int32_t j = int32_t(y.bits);
        order = 1u + uint32_t(i > j) - uint32_t(i < j);
    } else {
        const float fx = FloatOf(x);
        const float fy = FloatOf(y);
        order = fx < fy ? 0u : fx > fy ? 2u : fx == fy ? 1u : 3u;
    }
    // By opcode from Cmpl, the orders that answer true (bit `order`):
    // Cmpl less; Cmpg greater; Cmpge greater or equal; Cmple less or
    // equal; Cmpeq equal; Cmpne all but equal.
    constexpr uint32_t kTruth = 0x1u | (0x4u << 4) | (0x6u << 8) | (0x3u << 12) | (0x2u << 16) | (0xDu << 20);
    static_assert(OP_Cmpg == OP_Cmpl + 1 && OP_Cmpge == OP_Cmpl + 2 && OP_Cmple == OP_Cmpl + 3 &&
                      OP_Cmpeq == OP_Cmpl + 4 && OP_Cmpne == OP_Cmpl + 5,
                  "the comparisons follow each other");
    const uint32_t which = std::min<uint32_t>(uint32_t(op) - OP_Cmpl, 5u);  // anything else as Cmpne
    return ((kTruth >> (which * 4 + order)) & 1u) != 0;
}
// CompareNumbers of a comparison known where it is used (the order of
// NumericOrder, each comparison's answer to it written out).
template <int OP>
ZANT_INLINE bool CompareNumbersBy(NUMBER x, NUMBER y)
{
    if (x.integer && y.integer) {
        const int32_t i = int32_t(x.bits);
        const int32_t j = int32_t(y.bits);
        switch (OP) {
        case OP_Cmpl: return i < j;
        case OP_Cmpg: return i > j;
        case OP_Cmpge: return i >= j;
        case OP_Cmple: return i <= j;
        case OP_Cmpeq: return i == j;
        default: return i != j;
        }
    }
    // A NaN is unordered: only Cmpne answers true.
    const float fx = FloatOf(x);
    const float fy = FloatOf(y);
    switch (OP) {
    case OP_Cmpl: return fx < fy;
    case OP_Cmpg: return fx > fy;
    case OP_Cmpge: return fx >= fy;
    case OP_Cmple: return fx <= fy;
    case OP_Cmpeq: return fx == fy;
    default: return !(fx == fy);
    }
}
// Where Jf or Jt at `at` goes with that answer of its test.
ZANT_INLINE uint32_t JumpTarget(const uint8_t* code, uint32_t at, bool answer)
{
    const bool take = answer == (code[at] == OP_Jt);
    return take ? uint32_t(int64_t(at + 1) + int16_t(ReadU16(code + at + 1))) : at + 3;
}

}  // namespace
