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

// A push (Push X) is PushLocal, PushInteger or PushFloat; an operation is
// an arithmetic one (Add, Sub, Mul, Div, Mod) or a comparison (Cmpl ...
// Cmpne).
enum FUSED_OPCODE : uint8_t {
    FUSED_BadOpcode = kOpcodeCount,  // a code byte that is no instruction
    FUSED_PastEnd,                   // past the last byte of the code
    // The arithmetic operations, in this order, after each shape that
    // takes all of them: Add, Sub, Mul, Div, Mod, then a comparison
    // (Cmpl ... Cmpne) for the shapes that end in a value.
    // Push X; operation (X the right operand, the stack top the left).
    FUSED_PushOperate,
    // Push X; Push Y; operation (the value pushed).
    FUSED_PushPushOperate = FUSED_PushOperate + 6,
    // Push X; arithmetic; SetLocal.
    FUSED_PushOperateSet = FUSED_PushPushOperate + 6,
    // Push X; Push Y; arithmetic; SetLocal.
    FUSED_PushPushOperateSet = FUSED_PushOperateSet + 5,
    // Arithmetic; SetLocal.
    FUSED_OperateSet = FUSED_PushPushOperateSet + 5,
    // Comparison; Jf or Jt, with zero, one or two pushes before.
    FUSED_CompareJump = FUSED_OperateSet + 5,
    FUSED_PushCompareJump,
    FUSED_PushPushCompareJump,
    // PushNil; Locals n; Jsr of a plain function.
    FUSED_CallPlain,
    // KillLocals; PushResult (the end of a call whose result is used).
    FUSED_KillLocalsPushResult,
    // SetResult; Rts.
    FUSED_SetResultReturn,
    // Push X; Push Y; Push Z; arithmetic; arithmetic: X op2 (Y op1 Z),
    // pushed or with SetLocal after it stored; by op1, the second of them
    // any arithmetic operation.
    FUSED_PushPushPushOperateOperate,
    FUSED_PushPushPushOperateOperateSet = FUSED_PushPushPushOperateOperate + 5,
    // PushRefLocal a; GetObjectField f (a field of an instance in a local).
    FUSED_LocalField = FUSED_PushPushPushOperateOperateSet + 5,
    // PushRefLocal a; SetObjectField f.
    FUSED_SetLocalField,
    // Repush n; Locals m; Jsr of a method of the instance's own class.
    FUSED_CallMethod,
    // KillLocals; Pop n (the end of a call whose result is dropped).
    FUSED_KillLocalsPop,
    // PushResult; Pop 1 (a result dropped).
    FUSED_PushResultPop,
    // Push X; Push Y; arithmetic; SetLocal; Jump (the step of a loop and
    // its jump back), by the arithmetic operation.
    FUSED_LoopStep,
    // Push X; Push Y; comparison; Jf or Jt with a PushLocal as the first
    // push and a PushInteger or PushFloat as the second (a local against a
    // constant: the test of a counted loop), by the comparison (Cmpl ...
    // Cmpne).
    FUSED_CountedLoopTest = FUSED_LoopStep + 5,
    // FUSED_LoopStep by Add or Sub with the pushes of a counted loop's
    // test.
    FUSED_CountedLoopStep = FUSED_CountedLoopTest + 6,
    // Push X; Push Y; arithmetic; then the three instructions of
    // FUSED_CallPlain (an argument worked out and passed).
    FUSED_PushPushOperateCall = FUSED_CountedLoopStep + 2,
    // FUSED_PushPushPushOperateOperate and its Set form whose second
    // operation is Add (X + (Y op1 Z)), by the kinds of their pushes: a
    // PushLocal, a PushLocal, then a PushInteger or PushFloat; a PushLocal
    // then two constants.
    FUSED_LocalLocalConstantOperateOperate = FUSED_PushPushOperateCall + 5,
    FUSED_LocalLocalConstantOperateOperateSet = FUSED_LocalLocalConstantOperateOperate + 5,
    FUSED_LocalConstantConstantOperateOperate = FUSED_LocalLocalConstantOperateOperateSet + 5,
    FUSED_LocalConstantConstantOperateOperateSet = FUSED_LocalConstantConstantOperateOperate + 5,
    // KillLocals; PushResult; Add (a call's result added).
    FUSED_KillLocalsPushResultAdd = FUSED_LocalConstantConstantOperateOperateSet + 5,
    // KillLocals; Pop n; PushResult; Pop 1 (a call whose result is dropped,
    // dropped).
    FUSED_KillLocalsPopResultPop,
    // Push X; SetResult; Rts.
    FUSED_PushSetResultReturn,
    // FUSED_PushPushOperateCall by Add or Sub of a PushLocal and a
    // PushInteger or PushFloat.
    FUSED_LocalConstantOperateCall,
    // PushRefLocal a; CallNative (a native call on the object in a local,
    // without arguments).
    FUSED_LocalCallNative = FUSED_LocalConstantOperateCall + 2,
    // PushRefLocal a; PushRefLocal b or PushLocal b; CallNative (a native
    // call on the object in a local, with one argument from a local).
    FUSED_LocalLocalCallNative,
    // CallNative; PushResult; Pop 1 (a native call whose result is
    // dropped) and CallNative; PushResult; Add; SetLocal (a native call's
    // result added to the value below and stored), at the CallNative.
    FUSED_CallNativeResultPop,
    FUSED_CallNativeResultAddSet,
    // PushLocal s then one of the two native calls on the object in a
    // local above (the left operand of what the call's result is added
    // to, pushed first).
    FUSED_PushLocalCallNative,
    // FUSED_CountedLoopTest with two PushLocal (a local against a local:
    // the test of a loop up to a count held in a variable), by the
    // comparison (Cmpl ... Cmpne).
    FUSED_LocalLoopTest,
    // FUSED_LocalCallNative and FUSED_LocalLocalCallNative whose last
    // argument is worked out first: PushLocal or PushRefLocal c; PushInteger
    // or PushFloat k; arithmetic (c op k), just before the CallNative.
    FUSED_LocalOperandCallNative = FUSED_LocalLoopTest + 6,
    FUSED_LocalLocalOperandCallNative,
    // CreateList; PushLocal s; ListAddLast; PushString k or PushLocal t;
    // ListAddLast; ToString; SetLocal s (a text variable's text followed by
    // another text: "set s tostring [s k]").
    FUSED_TextAppendString,
    FUSED_TextAppendLocal,
    // CreateList; then, one or more times, PushString k or PushLocal x
    // followed by ListAddLast; then ToString (texts and numbers joined into
    // a new text: "tostring [\"a\" x \"b\" y]").
    FUSED_TextJoin,
    // FUSED_CountedLoopStep by a PushInteger whose Jump goes back (not
    // forward) to a FUSED_CountedLoopTest against a PushInteger, or a
    // FUSED_LocalLoopTest, of the same local, ending in Jf (a counted
    // loop's step, its jump back and its test at once): by the test's
    // bound (a constant, then a local), then by its comparison (Cmpl ...
    // Cmpne); Add or Sub read from the code.
    FUSED_CountedLoopStepTest,
    // PushLocal s; one of the four native calls on the object in a local
    // above, by its shape (FUSED_LocalCallNative, FUSED_LocalLocalCallNative,
    // FUSED_LocalOperandCallNative, FUSED_LocalLocalOperandCallNative);
    // PushResult; Add; SetLocal t (t = s plus a native's result: "set s s +
    // d._Get i").
    FUSED_PlusLocalCallNative = FUSED_CountedLoopStepTest + 12,
    FUSED_Last = FUSED_PlusLocalCallNative + 3,
};
static_assert(FUSED_Last < 256, "dispatch bytes are bytes");

// The fused operations, by their offset after a shape's first
// dispatch byte.
enum FUSED_ARITHMETIC : uint8_t { FUSED_ADD, FUSED_SUB, FUSED_MUL, FUSED_DIV, FUSED_MOD, FUSED_COMPARE };

// The dispatch bytes of `size` bytes of code (followed by kCodePadding
// bytes, which become FUSED_PastEnd).
void BuildDispatchCodes(const uint8_t* code, uint32_t size, std::vector<uint8_t>& out);
