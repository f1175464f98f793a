// The run loop's dispatch bytes: one byte per byte of a program's code,
// naming what the run loop does when pc reaches that byte. Most are the
// opcode itself; where the code holds a frequent sequence of instructions
// (a push and an arithmetic operation, a comparison of a local with a
// constant and the jump on its answer, a call of a plain function or of a
// native on an object in a local) the
// byte names a fused instruction that runs the whole sequence at once.
//
// What always holds: the code itself is never changed (the compiled form,
// breakpoints, error reports and the debugger see only real opcodes); a
// fused byte stands at a position p only when the code from p decodes as
// that sequence, so that running it is exactly running its instructions
// one after the other from p, whichever way pc came to p (a fused
// instruction that meets a case it does not cover runs only the first
// instruction of its sequence, through that instruction's own fast path);
// the bytes past the end of the code (kCodePadding of them) say "past the
// end", so falling through the last instruction needs no test of pc.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/program/instruction_set.h"

// The fused instructions, numbered from kOpcodeCount on in the order of
// the list of fused dispatch codes (dispatch_codes.inc), which says what
// sequence each runs.
enum FUSED_OPCODE : uint8_t {
    FUSED_LastOpcode = kOpcodeCount - 1,  // (the fused ones follow the instructions)
#define ZANT_FUSED(name, entry) name,
#include "runtime/script/vm/dispatch_codes.inc"
    FUSED_Count,
    FUSED_Last = FUSED_Count - 1,
};
static_assert(FUSED_Last < 256, "dispatch bytes are bytes");

// The fused operations, by their offset after a shape's first
// dispatch byte.
enum FUSED_ARITHMETIC : uint8_t { FUSED_ADD, FUSED_SUB, FUSED_MUL, FUSED_DIV, FUSED_MOD, FUSED_COMPARE };

// The codes of a shape follow its first one by operation, as BuildDispatchCodes
// and the run loop count them.
#define ZANT_BY_ARITHMETIC(shape)                                                                       \
    static_assert(shape##_Sub == shape + FUSED_SUB && shape##_Mul == shape + FUSED_MUL &&              \
                      shape##_Div == shape + FUSED_DIV && shape##_Mod == shape + FUSED_MOD,            \
                  #shape " by arithmetic operation")
#define ZANT_BY_COMPARISON(shape, first)                                                               \
    static_assert(first##_Cmpg == shape + 1 && first##_Cmpge == shape + 2 && first##_Cmple == shape + 3 && \
                      first##_Cmpeq == shape + 4 && first##_Cmpne == shape + 5,                        \
                  #shape " by comparison")
ZANT_BY_ARITHMETIC(FUSED_PushOperate);
static_assert(FUSED_PushOperate_Compare == FUSED_PushOperate + FUSED_COMPARE, "FUSED_PushOperate then a comparison");
ZANT_BY_ARITHMETIC(FUSED_PushPushOperate);
static_assert(FUSED_PushPushOperate_Compare == FUSED_PushPushOperate + FUSED_COMPARE,
              "FUSED_PushPushOperate then a comparison");
ZANT_BY_ARITHMETIC(FUSED_PushOperateSet);
ZANT_BY_ARITHMETIC(FUSED_PushPushOperateSet);
ZANT_BY_ARITHMETIC(FUSED_OperateSet);
ZANT_BY_ARITHMETIC(FUSED_PushPushPushOperateOperate);
ZANT_BY_ARITHMETIC(FUSED_PushPushPushOperateOperateSet);
ZANT_BY_ARITHMETIC(FUSED_LoopStep);
ZANT_BY_COMPARISON(FUSED_CountedLoopTest, FUSED_CountedLoopTest);
static_assert(FUSED_CountedLoopStep_Sub == FUSED_CountedLoopStep + FUSED_SUB, "FUSED_CountedLoopStep by Add or Sub");
ZANT_BY_ARITHMETIC(FUSED_PushPushOperateCall);
ZANT_BY_ARITHMETIC(FUSED_LocalLocalConstantOperateOperate);
ZANT_BY_ARITHMETIC(FUSED_LocalLocalConstantOperateOperateSet);
ZANT_BY_ARITHMETIC(FUSED_LocalConstantConstantOperateOperate);
ZANT_BY_ARITHMETIC(FUSED_LocalConstantConstantOperateOperateSet);
static_assert(FUSED_LocalConstantOperateCall_Sub == FUSED_LocalConstantOperateCall + FUSED_SUB,
              "FUSED_LocalConstantOperateCall by Add or Sub");
ZANT_BY_COMPARISON(FUSED_LocalLoopTest, FUSED_LocalLoopTest);
ZANT_BY_COMPARISON(FUSED_CountedLoopStepTest, FUSED_CountedLoopStepTest_Constant);
static_assert(FUSED_CountedLoopStepTest_Local_Cmpl == FUSED_CountedLoopStepTest + 6 &&
                  FUSED_CountedLoopStepTest_Local_Cmpne == FUSED_CountedLoopStepTest + 11,
              "FUSED_CountedLoopStepTest by bound, then by comparison");
static_assert(FUSED_PlusLocalLocalCallNative == FUSED_PlusLocalCallNative + 1 &&
                  FUSED_PlusLocalOperandCallNative == FUSED_PlusLocalCallNative + 2 &&
                  FUSED_PlusLocalLocalOperandCallNative == FUSED_PlusLocalCallNative + 3,
              "FUSED_PlusLocalCallNative by the shape of its call");
#undef ZANT_BY_ARITHMETIC
#undef ZANT_BY_COMPARISON

// The dispatch bytes of `size` bytes of code (followed by kCodePadding
// bytes, which become FUSED_PastEnd).
void BuildDispatchCodes(const uint8_t* code, uint32_t size, std::vector<uint8_t>& out);
