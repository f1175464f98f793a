// The run loop's dispatch bytes: the opcodes of the code, and fused
// instructions where the code holds one of the sequences they run.
//
// What always holds: a sequence is recognised from the code bytes alone
// and lies wholly inside the code; every position is tried, not only the
// starts of instructions, since running from any position is the same
// whether its sequence is run fused or instruction by instruction.
#include "runtime/script/vm/fused_code.h"

#include "runtime/script/program/instruction_set.h"
#include "runtime/script/vm/vm.h"

namespace {

// The operation an opcode is among the fused ones, or -1.
int ArithmeticOf(uint8_t op)
{
    switch (op) {
    case OP_Add: return FUSED_ADD;
    case OP_Sub: return FUSED_SUB;
    case OP_Mul: return FUSED_MUL;
    case OP_Div: return FUSED_DIV;
    case OP_Mod: return FUSED_MOD;
    case OP_Cmpl:
    case OP_Cmpg:
    case OP_Cmpge:
    case OP_Cmple:
    case OP_Cmpeq:
    case OP_Cmpne: return FUSED_COMPARE;
    default: return -1;
    }
}

// Bytes of a number push at code[p] (PushLocal, PushInteger, PushFloat),
// or 0.
uint32_t PushLength(const uint8_t* code, uint32_t size, uint32_t p)
{
    if (p >= size)
        return 0;
    uint32_t length = 0;
    if (code[p] == OP_PushLocal)
        length = 2;
    else if (code[p] == OP_PushInteger || code[p] == OP_PushFloat)
        length = 5;
    return p + length <= size ? length : 0;
}

bool Is(const uint8_t* code, uint32_t size, uint32_t p, uint8_t op, uint32_t length)
{
    return p < size && code[p] == op && p + length <= size;
}

bool IsJump(const uint8_t* code, uint32_t size, uint32_t p)
{
    return Is(code, size, p, OP_Jf, 3) || Is(code, size, p, OP_Jt, 3);
}

// The operation at p (-1 when none or past the code).
int OperationAt(const uint8_t* code, uint32_t size, uint32_t p) { return p < size ? ArithmeticOf(code[p]) : -1; }

// PushResult; Pop 1 at p.
bool IsResultPop(const uint8_t* code, uint32_t size, uint32_t p)
{
    return Is(code, size, p, OP_PushResult, 1) && Is(code, size, p + 1, OP_Pop, 2) && code[p + 2] == 1;
}

// PushNil; Locals n; Jsr of a plain function at p.
bool IsPlainCall(const uint8_t* code, uint32_t size, uint32_t p)
{
    return Is(code, size, p, OP_PushNil, 1) && Is(code, size, p + 1, OP_Locals, 2) &&
           Is(code, size, p + 3, OP_Jsr, 3) && !(code[p + 5] & (kMethodBit >> 8));
}

// A PushLocal or PushRefLocal at p.
bool IsLocalPush(const uint8_t* code, uint32_t size, uint32_t p)
{
    return Is(code, size, p, OP_PushLocal, 2) || Is(code, size, p, OP_PushRefLocal, 2);
}

// A CallNative at p of `count` arguments.
bool IsCallOf(const uint8_t* code, uint32_t size, uint32_t p, uint8_t count)
{
    return Is(code, size, p, OP_CallNative, 5) && code[p + 4] == count;
}

// PushLocal or PushRefLocal c; PushInteger or PushFloat k; an arithmetic
// operation; CallNative of `count` arguments at p.
bool IsOperandThenCall(const uint8_t* code, uint32_t size, uint32_t p, uint8_t count)
{
    if (!IsLocalPush(code, size, p) || !PushLength(code, size, p + 2) || code[p + 2] == OP_PushLocal)
        return false;
    const int operation = OperationAt(code, size, p + 7);
    return operation >= 0 && operation != FUSED_COMPARE && IsCallOf(code, size, p + 8, count);
}

// The dispatch byte of a native call on the object in a local at p
// (PushRefLocal a; an argument from a local, or none; an argument worked
// out from a local and a constant, or none; CallNative of as many
// arguments as were pushed), or 0.
uint8_t LocalCallNativeAt(const uint8_t* code, uint32_t size, uint32_t p)
{
    if (!Is(code, size, p, OP_PushRefLocal, 2))
        return 0;
    if (IsCallOf(code, size, p + 2, 0))
        return FUSED_LocalCallNative;
    if (IsLocalPush(code, size, p + 2) && IsCallOf(code, size, p + 4, 1))
        return FUSED_LocalLocalCallNative;
    if (IsOperandThenCall(code, size, p + 2, 1))
        return FUSED_LocalOperandCallNative;
    if (IsLocalPush(code, size, p + 2) && IsOperandThenCall(code, size, p + 4, 2))
        return FUSED_LocalLocalOperandCallNative;
    return 0;
}

// The shapes of a native call on the object in a local (LocalCallNativeAt),
// in the order of FUSED_PlusLocalCallNative's bytes, with the bytes of
// each before its CallNative.
struct LOCAL_CALL_SHAPE {
    uint8_t call;
    uint32_t length;
};
constexpr LOCAL_CALL_SHAPE kLocalCallShapes[] = {{FUSED_LocalCallNative, 2},
                                                 {FUSED_LocalLocalCallNative, 4},
                                                 {FUSED_LocalOperandCallNative, 10},
                                                 {FUSED_LocalLocalOperandCallNative, 12}};

// PushResult; Add; SetLocal at p.
bool IsResultAddSet(const uint8_t* code, uint32_t size, uint32_t p)
{
    return Is(code, size, p, OP_PushResult, 1) && Is(code, size, p + 1, OP_Add, 1) &&
           Is(code, size, p + 2, OP_SetLocal, 2);
}

// A PushLocal then a PushInteger or PushFloat at p.
bool IsLocalThenConstant(const uint8_t* code, uint32_t size, uint32_t p)
{
    return PushLength(code, size, p) && code[p] == OP_PushLocal && PushLength(code, size, p + 2) &&
           code[p + 2] != OP_PushLocal;
}

// The dispatch byte of a loop's test at p (PushLocal; PushLocal,
// PushInteger or PushFloat; a comparison; Jf or Jt), or 0.
uint8_t LoopTestAt(const uint8_t* code, uint32_t size, uint32_t p)
{
    if (!Is(code, size, p, OP_PushLocal, 2) || !PushLength(code, size, p + 2))
        return 0;
    const uint32_t q = p + 2 + PushLength(code, size, p + 2);
    if (OperationAt(code, size, q) != FUSED_COMPARE || !IsJump(code, size, q + 1))
        return 0;
    return uint8_t((code[p + 2] == OP_PushLocal ? FUSED_LocalLoopTest : FUSED_CountedLoopTest) + code[q] - OP_Cmpl);
}

// The dispatch byte of Push X; Push Y; arithmetic; SetLocal at p, the
// SetLocal at q.
uint8_t OperateSetAt(const uint8_t* code, uint32_t size, uint32_t p, uint32_t q, int operation)
{
    if (!Is(code, size, q + 2, OP_Jump, 3))
        return uint8_t(FUSED_PushPushOperateSet + operation);
    if ((operation == FUSED_ADD || operation == FUSED_SUB) && IsLocalThenConstant(code, size, p)) {
        // The Jump's target, back and within the code, and whether the test
        // there reads the local the step stores.
        const int64_t target = int64_t(q + 3) + int16_t(uint16_t(code[q + 3] | (code[q + 4] << 8)));
        if (target >= 0 && target <= int64_t(q + 2) && code[q + 1] == code[p + 1] && code[p + 2] == OP_PushInteger &&
            LoopTestAt(code, size, uint32_t(target)) && code[target + 1] == code[p + 1] &&
            code[target + 2] != OP_PushFloat) {
            const bool boundInLocal = code[target + 2] == OP_PushLocal;
            const uint32_t comparison = uint32_t(target) + (boundInLocal ? 4 : 7);
            if (code[comparison + 1] == OP_Jf)
                return uint8_t(FUSED_CountedLoopStepTest + 6 * (boundInLocal ? 1 : 0) + code[comparison] - OP_Cmpl);
        }
        return uint8_t(FUSED_CountedLoopStep + operation);
    }
    return uint8_t(FUSED_LoopStep + operation);
}

// The dispatch byte of "set s tostring [s x]" at p (x a string constant
// or a local), or 0.
uint8_t TextAppendAt(const uint8_t* code, uint32_t size, uint32_t p)
{
    if (!Is(code, size, p, OP_CreateList, 1) || !Is(code, size, p + 1, OP_PushLocal, 2) ||
        !Is(code, size, p + 3, OP_ListAddLast, 1))
        return 0;
    uint8_t shape = FUSED_TextAppendString;
    uint32_t q = p + 4;
    if (Is(code, size, q, OP_PushString, 3)) {
        q += 3;
    } else if (Is(code, size, q, OP_PushLocal, 2)) {
        shape = FUSED_TextAppendLocal;
        q += 2;
    } else {
        return 0;
    }
    if (!Is(code, size, q, OP_ListAddLast, 1) || !Is(code, size, q + 1, OP_ToString, 1) ||
        !Is(code, size, q + 2, OP_SetLocal, 2) || code[q + 3] != code[p + 2])
        return 0;
    return shape;
}

// The dispatch byte of "tostring [x y ...]" at p, each piece a text
// constant or a local, or 0.
uint8_t TextJoinAt(const uint8_t* code, uint32_t size, uint32_t p)
{
    if (!Is(code, size, p, OP_CreateList, 1))
        return 0;
    uint32_t q = p + 1;
    bool pieces = false;
    for (;;) {
        if (Is(code, size, q, OP_PushString, 3))
            q += 3;
        else if (Is(code, size, q, OP_PushLocal, 2))
            q += 2;
        else
            break;
        if (!Is(code, size, q, OP_ListAddLast, 1))
            return 0;
        ++q;
        pieces = true;
    }
    return pieces && Is(code, size, q, OP_ToString, 1) ? uint8_t(FUSED_TextJoin) : uint8_t(0);
}

// The fused instruction that starts at p, or the byte itself.
uint8_t FusedAt(const uint8_t* code, uint32_t size, uint32_t p)
{
    const uint32_t first = PushLength(code, size, p);
    if (first) {
        const uint32_t second = PushLength(code, size, p + first);
        const uint32_t third = second ? PushLength(code, size, p + first + second) : 0;
        if (third) {
            const uint32_t q = p + first + second + third;
            const int operation = OperationAt(code, size, q);
            const int outer = OperationAt(code, size, q + 1);
            if (operation >= 0 && operation != FUSED_COMPARE && outer >= 0 && outer != FUSED_COMPARE) {
                const bool sets = Is(code, size, q + 2, OP_SetLocal, 2);
                const bool local[3] = {code[p] == OP_PushLocal, code[p + first] == OP_PushLocal,
                                       code[p + first + second] == OP_PushLocal};
                uint8_t shape = sets ? FUSED_PushPushPushOperateOperateSet : FUSED_PushPushPushOperateOperate;
                if (outer == FUSED_ADD && local[0] && local[1] && !local[2])
                    shape = sets ? FUSED_LocalLocalConstantOperateOperateSet : FUSED_LocalLocalConstantOperateOperate;
                else if (outer == FUSED_ADD && local[0] && !local[1] && !local[2])
                    shape = sets ? FUSED_LocalConstantConstantOperateOperateSet
                                 : FUSED_LocalConstantConstantOperateOperate;
                return uint8_t(shape + operation);
            }
        }
        if (second) {
            const uint32_t q = p + first + second;
            const int operation = OperationAt(code, size, q);
            if (operation == FUSED_COMPARE && IsJump(code, size, q + 1)) {
                if (const uint8_t test = LoopTestAt(code, size, p))
                    return test;
                return uint8_t(FUSED_PushPushCompareJump);
            }
            if (operation >= 0 && operation != FUSED_COMPARE && Is(code, size, q + 1, OP_SetLocal, 2))
                return OperateSetAt(code, size, p, q + 1, operation);
            if (operation >= 0 && operation != FUSED_COMPARE && IsPlainCall(code, size, q + 1))
                return uint8_t((operation <= FUSED_SUB && IsLocalThenConstant(code, size, p)
                                    ? FUSED_LocalConstantOperateCall
                                    : FUSED_PushPushOperateCall) +
                               operation);
            if (operation >= 0)
                return uint8_t(FUSED_PushPushOperate + operation);
        }
        const uint32_t q = p + first;
        if (Is(code, size, q, OP_SetResult, 1) && Is(code, size, q + 1, OP_Rts, 1))
            return FUSED_PushSetResultReturn;
        const int operation = OperationAt(code, size, q);
        if (operation == FUSED_COMPARE && IsJump(code, size, q + 1))
            return FUSED_PushCompareJump;
        if (operation >= 0 && operation != FUSED_COMPARE && Is(code, size, q + 1, OP_SetLocal, 2))
            return uint8_t(FUSED_PushOperateSet + operation);
        if (operation >= 0)
            return uint8_t(FUSED_PushOperate + operation);
    }
    const int operation = OperationAt(code, size, p);
    if (operation == FUSED_COMPARE && IsJump(code, size, p + 1))
        return FUSED_CompareJump;
    if (operation >= 0 && operation != FUSED_COMPARE && Is(code, size, p + 1, OP_SetLocal, 2))
        return uint8_t(FUSED_OperateSet + operation);
    if (IsPlainCall(code, size, p))
        return FUSED_CallPlain;
    if (const uint8_t call = LocalCallNativeAt(code, size, p))
        return call;
    if (Is(code, size, p, OP_PushLocal, 2)) {
        if (const uint8_t call = LocalCallNativeAt(code, size, p + 2)) {
            for (uint32_t shape = 0; shape < 4; ++shape) {
                const LOCAL_CALL_SHAPE& known = kLocalCallShapes[shape];
                if (known.call == call && IsResultAddSet(code, size, p + 2 + known.length + 5))
                    return uint8_t(FUSED_PlusLocalCallNative + shape);
            }
            return FUSED_PushLocalCallNative;
        }
    }
    if (Is(code, size, p, OP_CallNative, 5) && IsResultPop(code, size, p + 5))
        return FUSED_CallNativeResultPop;
    if (Is(code, size, p, OP_CallNative, 5) && IsResultAddSet(code, size, p + 5))
        return FUSED_CallNativeResultAddSet;
    if (Is(code, size, p, OP_PushRefLocal, 2) && Is(code, size, p + 2, OP_GetObjectField, 3))
        return FUSED_LocalField;
    if (Is(code, size, p, OP_PushRefLocal, 2) && Is(code, size, p + 2, OP_SetObjectField, 3))
        return FUSED_SetLocalField;
    if (Is(code, size, p, OP_Repush, 2) && Is(code, size, p + 2, OP_Locals, 2) && Is(code, size, p + 4, OP_Jsr, 3) &&
        (code[p + 6] & ((kMethodBit | kClassBit) >> 8)) == (kMethodBit >> 8))
        return FUSED_CallMethod;
    if (Is(code, size, p, OP_KillLocals, 1) && Is(code, size, p + 1, OP_PushResult, 1))
        return Is(code, size, p + 2, OP_Add, 1) ? FUSED_KillLocalsPushResultAdd : FUSED_KillLocalsPushResult;
    if (Is(code, size, p, OP_SetResult, 1) && Is(code, size, p + 1, OP_Rts, 1))
        return FUSED_SetResultReturn;
    if (Is(code, size, p, OP_KillLocals, 1) && Is(code, size, p + 1, OP_Pop, 2))
        return IsResultPop(code, size, p + 3) ? FUSED_KillLocalsPopResultPop : FUSED_KillLocalsPop;
    if (IsResultPop(code, size, p))
        return FUSED_PushResultPop;
    if (const uint8_t append = TextAppendAt(code, size, p))
        return append;
    if (const uint8_t join = TextJoinAt(code, size, p))
        return join;
    return code[p] < kOpcodeCount ? code[p] : uint8_t(FUSED_BadOpcode);
}

}  // namespace

void BuildDispatchCodes(const uint8_t* code, uint32_t size, std::vector<uint8_t>& out)
{
    out.assign(size_t(size) + kCodePadding, uint8_t(FUSED_PastEnd));
    for (uint32_t p = 0; p < size; ++p)
        out[p] = FusedAt(code, size, p);
}
