// The run loop's fused instructions: which code sequences are fused, and
// that a fused sequence gives what its instructions give one by one —
// results, failures with their reported positions, jumps into the middle
// of a sequence, the step limit — worked out by hand from the rules of
// the instructions.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/fused_code.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm.h"
#include "tests/runtime/script/front/compiler_fixture.h"
#include "tests/runtime/script/program/byte_code_assembler.h"
#include "tests/support/object_links.h"

namespace {

struct DISPATCH_CASE {
    const char* what;
    std::vector<uint8_t> code;
    uint8_t expected;  // the dispatch byte at position 0
};

std::vector<uint8_t> Bytes(const ASSEMBLER& a) { return a.code; }

}  // namespace

TEST(FusedCodeTest, SequencesAndTheirDispatchBytes)
{
    ASSEMBLER textAppendString;
    textAppendString.Op(OP_CreateList).Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Op16(OP_PushString, 0)
        .Op(OP_ListAddLast).Op(OP_ToString).Op8(OP_SetLocal, 2);
    ASSEMBLER textAppendLocal;
    textAppendLocal.Op(OP_CreateList).Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Op8(OP_PushLocal, 3)
        .Op(OP_ListAddLast).Op(OP_ToString).Op8(OP_SetLocal, 2);
    ASSEMBLER textAppendElsewhere;
    textAppendElsewhere.Op(OP_CreateList).Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Op16(OP_PushString, 0)
        .Op(OP_ListAddLast).Op(OP_ToString).Op8(OP_SetLocal, 3);
    ASSEMBLER textAppendNumber;
    textAppendNumber.Op(OP_CreateList).Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Int(1).Op(OP_ListAddLast)
        .Op(OP_ToString).Op8(OP_SetLocal, 2);
    ASSEMBLER textAppendThree;
    textAppendThree.Op(OP_CreateList).Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Op16(OP_PushString, 0)
        .Op(OP_ListAddLast).Op8(OP_PushLocal, 3).Op(OP_ListAddLast).Op(OP_ToString).Op8(OP_SetLocal, 2);
    ASSEMBLER joinOne;
    joinOne.Op(OP_CreateList).Op16(OP_PushString, 0).Op(OP_ListAddLast).Op(OP_ToString);
    ASSEMBLER joinNone;
    joinNone.Op(OP_CreateList).Op(OP_ToString);
    ASSEMBLER joinCut;
    joinCut.Op(OP_CreateList).Op16(OP_PushString, 0).Op(OP_ListAddLast).Op8(OP_PushLocal, 1).Op(OP_ListAddLast);
    ASSEMBLER joinUnadded;
    joinUnadded.Op(OP_CreateList).Op16(OP_PushString, 0).Op8(OP_PushLocal, 1).Op(OP_ListAddLast).Op(OP_ToString);
    ASSEMBLER pushPushCompareJump;
    pushPushCompareJump.Op8(OP_PushLocal, 3).Int(10).Op(OP_Cmpl).Op16(OP_Jf, 4);
    ASSEMBLER constantFirstCompareJump;
    constantFirstCompareJump.Int(10).Op8(OP_PushLocal, 3).Op(OP_Cmpl).Op16(OP_Jf, 4);
    ASSEMBLER pushPushOperateSet;
    pushPushOperateSet.Op8(OP_PushLocal, 3).Int(1).Op(OP_Add).Op8(OP_SetLocal, 3);
    ASSEMBLER pushPushOperate;
    pushPushOperate.Op8(OP_PushLocal, 3).Int(7).Op(OP_Mod);
    ASSEMBLER floatPushPushOperate;
    floatPushPushOperate.Float(0.5f).Float(1.5f).Op(OP_Mul);
    ASSEMBLER pushOperateSet;
    pushOperateSet.Float(0.5f).Op(OP_Sub).Op8(OP_SetLocal, 2);
    ASSEMBLER pushOperate;
    pushOperate.Op8(OP_PushLocal, 1).Op(OP_Div);
    ASSEMBLER pushCompare;
    pushCompare.Int(2).Op(OP_Cmpeq);
    ASSEMBLER pushCompareJump;
    pushCompareJump.Int(2).Op(OP_Cmpge).Op16(OP_Jt, 9);
    ASSEMBLER operateSet;
    operateSet.Op(OP_Mul).Op8(OP_SetLocal, 0);
    ASSEMBLER compareJump;
    compareJump.Op(OP_Cmpne).Op16(OP_Jf, 5);
    ASSEMBLER call;
    call.Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    ASSEMBLER methodCall;  // a method is called the long way
    methodCall.Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0x8001);
    ASSEMBLER killPush;
    killPush.Op(OP_KillLocals).Op(OP_PushResult);
    ASSEMBLER setReturn;
    setReturn.Op(OP_SetResult).Op(OP_Rts);
    ASSEMBLER killPop;
    killPop.Op(OP_KillLocals).Op8(OP_Pop, 2);
    ASSEMBLER resultPop;
    resultPop.Op(OP_PushResult).Op8(OP_Pop, 1);
    ASSEMBLER resultPopTwo;  // a second value popped: not fused
    resultPopTwo.Op(OP_PushResult).Op8(OP_Pop, 2);
    ASSEMBLER compareThenSet;  // a comparison is not stored by a fused SetLocal
    compareThenSet.Op(OP_Cmpl).Op8(OP_SetLocal, 1);
    ASSEMBLER pushThenPop;
    pushThenPop.Int(1).Op8(OP_Pop, 1);
    ASSEMBLER accumulate;  // s = s + i % 7
    accumulate.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 3).Int(7).Op(OP_Mod).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER accumulatePushed;
    accumulatePushed.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 3).Int(7).Op(OP_Mod).Op(OP_Add);
    ASSEMBLER threeConstants;
    threeConstants.Op8(OP_PushLocal, 2).Float(0.5f).Float(1.5f).Op(OP_Mul).Op(OP_Add).Float(0.5f);
    ASSEMBLER threeConstantsSet;
    threeConstantsSet.Op8(OP_PushLocal, 2).Float(0.5f).Float(1.5f).Op(OP_Mul).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER constantFirst;
    constantFirst.Int(1).Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 3).Op(OP_Mul).Op(OP_Add);
    ASSEMBLER otherOuter;  // by kind, only X + (Y op Z)
    otherOuter.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 3).Int(1).Op(OP_Sub).Op(OP_Mul).Op8(OP_SetLocal, 2);
    ASSEMBLER threeLocals;
    threeLocals.Op8(OP_PushLocal, 1).Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 3).Op(OP_Div).Op(OP_Sub);
    threeLocals.Op8(OP_SetLocal, 1);
    ASSEMBLER operateCall;
    operateCall.Op8(OP_PushLocal, 0).Int(1).Op(OP_Sub).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    ASSEMBLER productCall;
    productCall.Op8(OP_PushLocal, 0).Int(2).Op(OP_Mul).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    ASSEMBLER killPushAdd;
    killPushAdd.Op(OP_KillLocals).Op(OP_PushResult).Op(OP_Add);
    ASSEMBLER killPopResultPop;
    killPopResultPop.Op(OP_KillLocals).Op8(OP_Pop, 1).Op(OP_PushResult).Op8(OP_Pop, 1);
    ASSEMBLER returnLocal;
    returnLocal.Op8(OP_PushLocal, 0).Op(OP_SetResult).Op(OP_Rts);
    ASSEMBLER returnConstant;
    returnConstant.Float(2.5f).Op(OP_SetResult).Op(OP_Rts);
    ASSEMBLER threeThenCompare;  // the outer operation a comparison: two pushes then Cmpl
    threeThenCompare.Int(1).Int(2).Int(3).Op(OP_Add).Op(OP_Cmpl);
    ASSEMBLER nativeCall;
    nativeCall.Op8(OP_PushRefLocal, 1).Op(OP_CallNative).U8(0).U16(0).U8(0);
    ASSEMBLER nativeCallReference;
    nativeCallReference.Op8(OP_PushRefLocal, 1).Op8(OP_PushRefLocal, 2).Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER nativeCallCopy;
    nativeCallCopy.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 2).Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER nativeCallConstant;  // a constant argument: not fused
    nativeCallConstant.Op8(OP_PushRefLocal, 1).Int(2).Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER nativeCallCut;  // the call's operands would lie past the end
    nativeCallCut.Op8(OP_PushRefLocal, 1).Op(OP_CallNative).U8(0).U16(0);
    ASSEMBLER nativeCallMiscounted;  // one argument pushed, none counted
    nativeCallMiscounted.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 2).Op(OP_CallNative).U8(0).U16(1).U8(0);
    ASSEMBLER operandCallMiscounted;  // one argument worked out, two counted
    operandCallMiscounted.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 2).Int(7).Op(OP_Mod).Op(OP_CallNative).U8(0)
        .U16(1).U8(2);
    ASSEMBLER callResultPop;
    callResultPop.Op(OP_CallNative).U8(0).U16(0).U8(0).Op(OP_PushResult).Op8(OP_Pop, 1);
    ASSEMBLER callResultAddSet;
    callResultAddSet.Op(OP_CallNative).U8(0).U16(0).U8(0).Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER callResultSubSet;  // only a sum is fused
    callResultSubSet.Op(OP_CallNative).U8(0).U16(0).U8(0).Op(OP_PushResult).Op(OP_Sub).Op8(OP_SetLocal, 2);
    ASSEMBLER callResultAdded;  // kept on the stack: not fused
    callResultAdded.Op(OP_CallNative).U8(0).U16(0).U8(0).Op(OP_PushResult).Op(OP_Add);
    ASSEMBLER localThenCall;
    localThenCall.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op(OP_CallNative).U8(0).U16(0).U8(0);
    ASSEMBLER localThenCallWithLocal;
    localThenCallWithLocal.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 3);
    localThenCallWithLocal.Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER plusCall;  // s = s + o._Native
    plusCall.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op(OP_CallNative).U8(0).U16(0).U8(0);
    plusCall.Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER plusCallWithLocal;  // t = s + o._Native x
    plusCallWithLocal.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 3);
    plusCallWithLocal.Op(OP_CallNative).U8(0).U16(1).U8(1).Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 4);
    ASSEMBLER plusCallWithOperand;  // s = s + o._Native (i % 1000)
    plusCallWithOperand.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 3).Int(1000).Op(OP_Mod);
    plusCallWithOperand.Op(OP_CallNative).U8(0).U16(1).U8(1).Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER plusCallWithBoth;  // s = s + o._Native x (i % 1000)
    plusCallWithBoth.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 4).Op8(OP_PushLocal, 3);
    plusCallWithBoth.Int(1000).Op(OP_Mod).Op(OP_CallNative).U8(0).U16(1).U8(2);
    plusCallWithBoth.Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
    ASSEMBLER minusCall;  // s - o._Native: only the push and call fused
    minusCall.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op(OP_CallNative).U8(0).U16(0).U8(0);
    minusCall.Op(OP_PushResult).Op(OP_Sub).Op8(OP_SetLocal, 2);
    ASSEMBLER localThenCallWithConstant;  // the call is not fused: neither is the push before it
    localThenCallWithConstant.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Int(2).Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER operandCall;  // o._Native (i % 1000)
    operandCall.Op8(OP_PushRefLocal, 1).Op8(OP_PushRefLocal, 3).Int(1000).Op(OP_Mod);
    operandCall.Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER localOperandCall;  // o._Native i (i % 1000)
    localOperandCall.Op8(OP_PushRefLocal, 1).Op8(OP_PushRefLocal, 3).Op8(OP_PushLocal, 3).Float(0.5f).Op(OP_Mul);
    localOperandCall.Op(OP_CallNative).U8(0).U16(1).U8(2);
    ASSEMBLER comparedOperandCall;  // a comparison worked out: not fused
    comparedOperandCall.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 3).Int(1000).Op(OP_Cmpl);
    comparedOperandCall.Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER constantOperandCall;  // a constant first: not fused
    constantOperandCall.Op8(OP_PushRefLocal, 1).Int(3).Int(1000).Op(OP_Add).Op(OP_CallNative).U8(0).U16(1).U8(1);
    ASSEMBLER cut;  // the operation would lie past the end
    cut.Op8(OP_PushLocal, 0).Int(1);

    const std::vector<DISPATCH_CASE> cases = {
        {"local < constant, jump", Bytes(pushPushCompareJump), FUSED_CountedLoopTest + (OP_Cmpl - OP_Cmpl)},
        {"constant < local, jump", Bytes(constantFirstCompareJump), FUSED_PushPushCompareJump},
        {"local = local + constant", Bytes(pushPushOperateSet), FUSED_PushPushOperateSet + FUSED_ADD},
        {"local % constant", Bytes(pushPushOperate), FUSED_PushPushOperate + FUSED_MOD},
        {"constant * constant", Bytes(floatPushPushOperate), FUSED_PushPushOperate + FUSED_MUL},
        {"top - constant into a local", Bytes(pushOperateSet), FUSED_PushOperateSet + FUSED_SUB},
        {"top / local", Bytes(pushOperate), FUSED_PushOperate + FUSED_DIV},
        {"top = constant", Bytes(pushCompare), FUSED_PushOperate + FUSED_COMPARE},
        {"top >= constant, jump", Bytes(pushCompareJump), FUSED_PushCompareJump},
        {"product into a local", Bytes(operateSet), FUSED_OperateSet + FUSED_MUL},
        {"comparison, jump", Bytes(compareJump), FUSED_CompareJump},
        {"call of a plain function", Bytes(call), FUSED_CallPlain},
        {"call of a method", Bytes(methodCall), OP_PushNil},
        {"end of a call", Bytes(killPush), FUSED_KillLocalsPushResult},
        {"return with a result", Bytes(setReturn), FUSED_SetResultReturn},
        {"end of a call, values dropped", Bytes(killPop), FUSED_KillLocalsPop},
        {"result dropped", Bytes(resultPop), FUSED_PushResultPop},
        {"result and one more dropped", Bytes(resultPopTwo), OP_PushResult},
        {"comparison then SetLocal", Bytes(compareThenSet), OP_Cmpl},
        {"push then Pop", Bytes(pushThenPop), OP_PushInteger},
        {"s = s + i % 7", Bytes(accumulate), FUSED_LocalLocalConstantOperateOperateSet + FUSED_MOD},
        {"s + i % 7", Bytes(accumulatePushed), FUSED_LocalLocalConstantOperateOperate + FUSED_MOD},
        {"f + 0.5 * 1.5", Bytes(threeConstants), FUSED_LocalConstantConstantOperateOperate + FUSED_MUL},
        {"f = f + 0.5 * 1.5", Bytes(threeConstantsSet), FUSED_LocalConstantConstantOperateOperateSet + FUSED_MUL},
        {"1 + i * j", Bytes(constantFirst), FUSED_PushPushPushOperateOperate + FUSED_MUL},
        {"s = s * (i - 1)", Bytes(otherOuter), FUSED_PushPushPushOperateOperateSet + FUSED_SUB},
        {"s = s - i / j", Bytes(threeLocals), FUSED_PushPushPushOperateOperateSet + FUSED_DIV},
        {"o._Native", Bytes(nativeCall), FUSED_LocalCallNative},
        {"o._Native x, x by reference", Bytes(nativeCallReference), FUSED_LocalLocalCallNative},
        {"o._Native x, x copied", Bytes(nativeCallCopy), FUSED_LocalLocalCallNative},
        {"o._Native 2", Bytes(nativeCallConstant), OP_PushRefLocal},
        {"o._Native cut short", Bytes(nativeCallCut), OP_PushRefLocal},
        {"o._Native x counting no argument", Bytes(nativeCallMiscounted), OP_PushRefLocal},
        {"o._Native (x % 7) counting two arguments", Bytes(operandCallMiscounted), OP_PushRefLocal},
        {"native result dropped", Bytes(callResultPop), FUSED_CallNativeResultPop},
        {"native result added into a local", Bytes(callResultAddSet), FUSED_CallNativeResultAddSet},
        {"native result subtracted into a local", Bytes(callResultSubSet), OP_CallNative},
        {"native result added", Bytes(callResultAdded), OP_CallNative},
        {"s, o._Native", Bytes(localThenCall), FUSED_PushLocalCallNative},
        {"s, o._Native x", Bytes(localThenCallWithLocal), FUSED_PushLocalCallNative},
        {"s, o._Native 2", Bytes(localThenCallWithConstant), OP_PushLocal},
        {"s = s + o._Native", Bytes(plusCall), FUSED_PlusLocalCallNative},
        {"t = s + o._Native x", Bytes(plusCallWithLocal), FUSED_PlusLocalCallNative + 1},
        {"s = s + o._Native (i % 1000)", Bytes(plusCallWithOperand), FUSED_PlusLocalCallNative + 2},
        {"s = s + o._Native x (i % 1000)", Bytes(plusCallWithBoth), FUSED_PlusLocalCallNative + 3},
        {"s = s - o._Native", Bytes(minusCall), FUSED_PushLocalCallNative},
        {"o._Native (i % 1000)", Bytes(operandCall), FUSED_LocalOperandCallNative},
        {"o._Native i (i * 0.5)", Bytes(localOperandCall), FUSED_LocalLocalOperandCallNative},
        {"o._Native (i < 1000)", Bytes(comparedOperandCall), OP_PushRefLocal},
        {"o._Native (3 + 1000)", Bytes(constantOperandCall), OP_PushRefLocal},
        {"f (n - 1)", Bytes(operateCall), FUSED_LocalConstantOperateCall + FUSED_SUB},
        {"f (n * 2)", Bytes(productCall), FUSED_PushPushOperateCall + FUSED_MUL},
        {"a call's result added", Bytes(killPushAdd), FUSED_KillLocalsPushResultAdd},
        {"a dropped call's result dropped", Bytes(killPopResultPop), FUSED_KillLocalsPopResultPop},
        {"return a local", Bytes(returnLocal), FUSED_PushSetResultReturn},
        {"return a constant", Bytes(returnConstant), FUSED_PushSetResultReturn},
        {"three pushes, then a comparison", Bytes(threeThenCompare), OP_PushInteger},
        {"sequence cut by the end", Bytes(cut), OP_PushLocal},
        {"no instruction", {uint8_t(kOpcodeCount), OP_Rts}, FUSED_BadOpcode},
        {"last opcode", {OP_LJump, 0, 0, 0, 0}, OP_LJump},
        {"s = tostring [s \"k\"]", Bytes(textAppendString), FUSED_TextAppendString},
        {"s = tostring [s t]", Bytes(textAppendLocal), FUSED_TextAppendLocal},
        {"t = tostring [s \"k\"]", Bytes(textAppendElsewhere), FUSED_TextJoin},
        {"s = tostring [s 1]", Bytes(textAppendNumber), OP_CreateList},
        {"s = tostring [s \"k\" t]", Bytes(textAppendThree), FUSED_TextJoin},
        {"tostring [\"k\"]", Bytes(joinOne), FUSED_TextJoin},
        {"tostring []", Bytes(joinNone), OP_CreateList},
        {"tostring [\"k\" x] cut short", Bytes(joinCut), OP_CreateList},
        {"tostring [\"k\" x] without ListAddLast", Bytes(joinUnadded), OP_CreateList},
    };
    for (const DISPATCH_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> dispatch;
        BuildDispatchCodes(c.code.data(), uint32_t(c.code.size()), dispatch);
        ASSERT_EQ(dispatch.size(), c.code.size() + kCodePadding);
        EXPECT_EQ(dispatch[0], c.expected);
        for (size_t i = c.code.size(); i < dispatch.size(); ++i)
            EXPECT_EQ(dispatch[i], FUSED_PastEnd);
    }
}

// A loop's test at 0 and its step after it, the step's Jump going back to
// the test: the dispatch bytes of both.
struct LOOP_CASE {
    const char* what;
    std::vector<uint8_t> code;
    uint32_t step;  // where the step starts
    uint8_t test;
    uint8_t stepByte;
};

LOOP_CASE Loop(const char* what, const std::function<void(ASSEMBLER&)>& test,
               const std::function<void(ASSEMBLER&)>& step, uint8_t testByte, uint8_t stepByte,
               OPCODE exitJump = OP_Jf)
{
    ASSEMBLER a;
    test(a);
    const uint32_t exit = a.JumpForward(exitJump);
    const uint32_t at = a.Here();
    step(a);
    a.JumpBack(OP_Jump, 0);
    a.Patch(exit);
    a.Op(OP_Rts);
    return {what, a.code, at, testByte, stepByte};
}

TEST(FusedCodeTest, LoopStepsAndTheirTests)
{
    auto localAgainstFive = [](OPCODE comparison) {
        return [comparison](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(5).Op(comparison); };
    };
    auto fiveAboveLocal = [](ASSEMBLER& a) { a.Int(5).Op8(OP_PushLocal, 1).Op(OP_Cmpg); };
    auto localBelowLocal = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op8(OP_PushLocal, 2).Op(OP_Cmpl); };
    auto localBelowFloat = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(5.5f).Op(OP_Cmpl); };
    auto step = [](OPCODE op) {
        return [op](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(op).Op8(OP_SetLocal, 1); };
    };
    auto floatStep = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(0.5f).Op(OP_Add).Op8(OP_SetLocal, 1); };
    auto twoLocals = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op8(OP_PushLocal, 2).Op(OP_Add).Op8(OP_SetLocal, 1); };
    auto constantFirst = [](ASSEMBLER& a) { a.Int(1).Op8(OP_PushLocal, 1).Op(OP_Add).Op8(OP_SetLocal, 1); };
    auto counted = [](OPCODE comparison) { return uint8_t(FUSED_CountedLoopTest + (comparison - OP_Cmpl)); };
    const uint8_t plainTest = FUSED_PushPushCompareJump;
    const uint8_t countedAdd = FUSED_CountedLoopStep + FUSED_ADD;
    // A counted step by an integer whose Jump goes back to the loop's test
    // of its own local against an integer constant or a local, ending in
    // Jf, runs the test with it.
    enum BOUND { CONSTANT_BOUND, LOCAL_BOUND };
    auto stepTest = [](BOUND bound, OPCODE comparison) {
        return uint8_t(FUSED_CountedLoopStepTest + 6 * bound + (comparison - OP_Cmpl));
    };
    auto otherLocalAgainstFive = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 2).Int(5).Op(OP_Cmpl); };
    const std::vector<LOOP_CASE> cases = {
        Loop("i < 5, i + 1", localAgainstFive(OP_Cmpl), step(OP_Add), counted(OP_Cmpl),
             stepTest(CONSTANT_BOUND, OP_Cmpl)),
        Loop("i > 5, i - 1", localAgainstFive(OP_Cmpg), step(OP_Sub), counted(OP_Cmpg),
             stepTest(CONSTANT_BOUND, OP_Cmpg)),
        Loop("i >= 5", localAgainstFive(OP_Cmpge), step(OP_Add), counted(OP_Cmpge), stepTest(CONSTANT_BOUND, OP_Cmpge)),
        Loop("i <= 5", localAgainstFive(OP_Cmple), step(OP_Add), counted(OP_Cmple), stepTest(CONSTANT_BOUND, OP_Cmple)),
        Loop("i = 5", localAgainstFive(OP_Cmpeq), step(OP_Add), counted(OP_Cmpeq), stepTest(CONSTANT_BOUND, OP_Cmpeq)),
        Loop("i <> 5", localAgainstFive(OP_Cmpne), step(OP_Sub), counted(OP_Cmpne), stepTest(CONSTANT_BOUND, OP_Cmpne)),
        Loop("i < 5, i + 0.5", localAgainstFive(OP_Cmpl), floatStep, counted(OP_Cmpl), countedAdd),
        Loop("i < 5.5, i + 1", localBelowFloat, step(OP_Add), counted(OP_Cmpl), countedAdd),
        Loop("i < 5 left by Jt, i + 1", localAgainstFive(OP_Cmpl), step(OP_Add), counted(OP_Cmpl), countedAdd, OP_Jt),
        Loop("i < 5, i * 1", localAgainstFive(OP_Cmpl), step(OP_Mul), counted(OP_Cmpl), FUSED_LoopStep + FUSED_MUL),
        Loop("i < 5, i % 1", localAgainstFive(OP_Cmpl), step(OP_Mod), counted(OP_Cmpl), FUSED_LoopStep + FUSED_MOD),
        Loop("i < 5, i + j", localAgainstFive(OP_Cmpl), twoLocals, counted(OP_Cmpl), FUSED_LoopStep + FUSED_ADD),
        Loop("i < 5, 1 + i", localAgainstFive(OP_Cmpl), constantFirst, counted(OP_Cmpl), FUSED_LoopStep + FUSED_ADD),
        Loop("5 > i, i + 1", fiveAboveLocal, step(OP_Add), plainTest, countedAdd),
        Loop("j < 5, i + 1", otherLocalAgainstFive, step(OP_Add), counted(OP_Cmpl), countedAdd),
        Loop("i < j, i + 1", localBelowLocal, step(OP_Add), FUSED_LocalLoopTest + (OP_Cmpl - OP_Cmpl),
             stepTest(LOCAL_BOUND, OP_Cmpl)),
        Loop("i > j, i - 1", [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Op8(OP_PushLocal, 2).Op(OP_Cmpg); },
             step(OP_Sub), FUSED_LocalLoopTest + (OP_Cmpg - OP_Cmpl), stepTest(LOCAL_BOUND, OP_Cmpg)),
    };
    for (const LOOP_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> dispatch;
        BuildDispatchCodes(c.code.data(), uint32_t(c.code.size()), dispatch);
        EXPECT_EQ(dispatch[0], c.test);
        EXPECT_EQ(dispatch[c.step], c.stepByte);
    }

    // A step whose Jump goes forward to a test of its local is a step
    // without its test.
    ASSEMBLER forward;
    forward.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
    forward.Patch(forward.JumpForward(OP_Jump));
    forward.Op8(OP_PushLocal, 1).Int(5).Op(OP_Cmpl);
    forward.Patch(forward.JumpForward(OP_Jf));
    forward.Op(OP_Rts);
    std::vector<uint8_t> forwardDispatch;
    BuildDispatchCodes(forward.code.data(), uint32_t(forward.code.size()), forwardDispatch);
    EXPECT_EQ(forwardDispatch[0], countedAdd);

    // A step followed by anything but a Jump is a plain step.
    ASSEMBLER notAJump;
    notAJump.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1).Op(OP_Rts);
    std::vector<uint8_t> dispatch;
    BuildDispatchCodes(notAJump.code.data(), uint32_t(notAJump.code.size()), dispatch);
    EXPECT_EQ(dispatch[0], FUSED_PushPushOperateSet + FUSED_ADD);
}

TEST(FusedCodeTest, EveryPositionOfTheCodeIsTried)
{
    // Inside the PushInteger's operand bytes lies "PushInteger 0x06; Add",
    // which is fused there too: any position pc may reach runs the same.
    const std::vector<uint8_t> code = {OP_PushInteger, OP_PushInteger, 6, 0, 0, 0, OP_Add, OP_Rts};
    std::vector<uint8_t> dispatch;
    BuildDispatchCodes(code.data(), uint32_t(code.size()), dispatch);
    EXPECT_EQ(dispatch[0], OP_PushInteger);  // its operation would be the byte 0
    EXPECT_EQ(dispatch[1], FUSED_PushOperate + FUSED_ADD);
    EXPECT_EQ(dispatch[2], OP_PushLocal);  // PushLocal 0 then 0: no operation after
    EXPECT_EQ(dispatch[7], OP_Rts);
}

class FusedRunTest : public ProgramTest {
protected:
    void ExpectInteger(int32_t expected)
    {
        ASSERT_TRUE(Main().result.IsInteger()) << output;
        EXPECT_EQ(Main().result.GetInteger(), expected);
        Main().result.Clear();
    }
    void ExpectFloat(float expected)
    {
        ASSERT_TRUE(Main().result.IsNumber()) << output;
        ASSERT_FALSE(Main().result.IsInteger());
        const float value = Main().result.GetFloat();
        EXPECT_EQ(std::memcmp(&value, &expected, 4), 0) << value << " against " << expected;
        Main().result.Clear();
    }
    void ExpectBoolean(bool expected)
    {
        ASSERT_EQ(Main().result.type, TYPE_BOOLEAN) << output;
        EXPECT_EQ(Main().result.GetBoolean(), expected);
        Main().result.Clear();
    }
};

// At the top level local 0 is the return marker; the programs keep their
// variables in locals 1 and 2 and pop them before they return.
TEST_F(FusedRunTest, ArithmeticIntoLocals)
{
    ASSEMBLER a;
    a.Int(7).Float(2.5f);                                             // [m, 7, 2.5]
    a.Op8(OP_PushLocal, 1).Int(3).Op(OP_Mul).Op8(OP_SetLocal, 1);     // l1 = 21
    a.Op8(OP_PushLocal, 1).Int(5).Op(OP_Mod).Op8(OP_SetLocal, 1);     // l1 = 1
    a.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 1).Op(OP_Sub).Op8(OP_SetLocal, 2);  // l2 = 1.5
    a.Op8(OP_PushLocal, 2).Float(0.25f).Op(OP_Div).Op8(OP_SetLocal, 2);          // l2 = 6
    a.Op8(OP_PushLocal, 1).Int(-9).Op(OP_Add);                        // [m, 1, 6, -8]
    a.Int(2).Op(OP_Div).Op8(OP_SetLocal, 1);                          // l1 = -4
    a.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 1).Op(OP_Mul);           // [m, -4, 6, -24]
    a.Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectFloat(-24.0f);
}

TEST_F(FusedRunTest, IntegersWrapAndTheOneQuotientThatDoesNotFit)
{
    ASSEMBLER a;
    a.Int(INT32_MAX);
    a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);     // wraps to INT32_MIN
    a.Op8(OP_PushLocal, 1).Int(-1).Op(OP_Div);                        // INT32_MIN / -1 = INT32_MIN
    a.Int(-1).Op(OP_Mod);                                             // anything % -1 = 0
    a.Op8(OP_PushLocal, 1).Op(OP_Add);                                // 0 + INT32_MIN
    a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectInteger(INT32_MIN);
}

TEST_F(FusedRunTest, ComparisonsAndTheirJumps)
{
    // Counts i from 0 while i < 5 (local 1), adding i * 2 to local 2: 20.
    ASSEMBLER a;
    a.Int(0).Int(0);
    const uint32_t top = a.Here();
    a.Op8(OP_PushLocal, 1).Int(5).Op(OP_Cmpl);
    const uint32_t exit = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 1).Int(2).Op(OP_Mul).Op(OP_Add).Op8(OP_SetLocal, 2);
    a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
    a.JumpBack(OP_Jump, top);
    a.Patch(exit);
    // A NaN is unordered: neither less nor equal, but not equal.
    a.Float(NAN).Float(1.0f).Op(OP_Cmple).Op(OP_Not);       // true
    a.Float(NAN).Op(OP_PushTop).Op(OP_Cmpne).Op(OP_And);    // true and true
    const uint32_t nanExit = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 2).Float(0.5f).Op(OP_Cmpg);         // 20 > 0.5
    const uint32_t skip = a.JumpForward(OP_Jt);
    a.Int(1000).Op8(OP_SetLocal, 2);                        // not reached
    a.Patch(skip);
    a.Patch(nanExit);
    a.Op8(OP_PushLocal, 2).Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectInteger(20);
}

TEST_F(FusedRunTest, CountedLoops)
{
    struct CASE {
        const char* what;
        std::function<void(ASSEMBLER&)> init;   // local 1, then local 2 (the count)
        std::function<void(ASSEMBLER&)> test;
        std::function<void(ASSEMBLER&)> step;
        int32_t passes;
    };
    const std::vector<CASE> cases = {
        // i = 0, 0.5, 1, 1.5 below 2.
        {"a float step against an integer", [](ASSEMBLER& a) { a.Int(0); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(2).Op(OP_Cmpl); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(0.5f).Op(OP_Add).Op8(OP_SetLocal, 1); }, 4},
        // i = 5 ... 1 above 0.
        {"counting down", [](ASSEMBLER& a) { a.Int(5); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(0).Op(OP_Cmpg); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Sub).Op8(OP_SetLocal, 1); }, 5},
        // Jt: runs while not (i >= 3): i = 0, 1, 2.
        {"a test by Jt", [](ASSEMBLER& a) { a.Int(0); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(3).Op(OP_Cmpge); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1); }, 3},
        // i = 1, 2, 4, 8 below 10.
        {"a doubling step", [](ASSEMBLER& a) { a.Int(1); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(10).Op(OP_Cmpl); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(2).Op(OP_Mul).Op8(OP_SetLocal, 1); }, 4},
        // i = 0, 1, 2 below 2.5: integers against a float bound.
        {"an integer against a float bound", [](ASSEMBLER& a) { a.Int(0); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(2.5f).Op(OP_Cmpl); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1); }, 3},
        // The step wraps: INT32_MAX - 1, INT32_MAX, then INT32_MIN stops.
        {"a step that wraps", [](ASSEMBLER& a) { a.Int(INT32_MAX - 1); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(0).Op(OP_Cmpg); },
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1); }, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        c.init(a);
        a.Int(0);
        const uint32_t top = a.Here();
        c.test(a);
        const bool byJt = std::string(c.what) == "a test by Jt";
        const uint32_t exit = a.JumpForward(byJt ? OP_Jt : OP_Jf);
        a.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2);
        c.step(a);
        a.JumpBack(OP_Jump, top);
        a.Patch(exit);
        a.Op8(OP_PushLocal, 2).Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
        ASSERT_TRUE(RunCode(a.code)) << output;
        ExpectInteger(c.passes);
    }
}

TEST_F(FusedRunTest, CountedLoopsTestedWithTheirStep)
{
    // "while i op bound [ passes + 1, i + 1 or i - 1 ]" by every comparison,
    // the bound a constant or a local, an integer or a float, i starting as
    // an integer or a float: the passes a C++ loop of the same numbers
    // counts. Locals: 1 = i, 2 = passes, 3 = the bound.
    const OPCODE comparisons[] = {OP_Cmpl, OP_Cmpg, OP_Cmpge, OP_Cmple, OP_Cmpeq, OP_Cmpne};
    for (const OPCODE comparison : comparisons) {
        for (const OPCODE step : {OP_Add, OP_Sub}) {
            for (const bool boundInLocal : {false, true}) {
                for (const bool floatBound : {false, true}) {
                    for (const bool floatStart : {false, true}) {
                        const float start = (step == OP_Add ? 0.0f : 6.0f) + (floatStart ? 0.25f : 0.0f);
                        const float bound = floatBound ? 3.5f : 3.0f;
                        auto holds = [&](float i) {
                            switch (comparison) {
                            case OP_Cmpl: return i < bound;
                            case OP_Cmpg: return i > bound;
                            case OP_Cmpge: return i >= bound;
                            case OP_Cmple: return i <= bound;
                            case OP_Cmpeq: return i == bound;
                            default: return i != bound;
                            }
                        };
                        int32_t passes = 0;
                        for (float i = start; holds(i) && passes < 100; i += step == OP_Add ? 1.0f : -1.0f)
                            ++passes;
                        if (passes == 100)
                            continue;  // endless
                        SCOPED_TRACE(std::string(GetOpcodeName(comparison)) + " " + GetOpcodeName(step) +
                                     (boundInLocal ? " local" : " constant") + (floatBound ? " float" : " integer") +
                                     (floatStart ? " from a float" : " from an integer"));
                        ASSEMBLER a;
                        if (floatStart)
                            a.Float(start);
                        else
                            a.Int(int32_t(start));
                        a.Int(0);
                        auto pushBound = [&] {
                            if (floatBound)
                                a.Float(bound);
                            else
                                a.Int(int32_t(bound));
                        };
                        pushBound();
                        const uint32_t top = a.Here();
                        a.Op8(OP_PushLocal, 1);
                        if (boundInLocal)
                            a.Op8(OP_PushLocal, 3);
                        else
                            pushBound();
                        a.Op(comparison);
                        const uint32_t exit = a.JumpForward(OP_Jf);
                        a.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2);
                        const uint32_t stepAt = a.Here();
                        a.Op8(OP_PushLocal, 1).Int(1).Op(step).Op8(OP_SetLocal, 1);
                        a.JumpBack(OP_Jump, top);
                        a.Patch(exit);
                        a.Op8(OP_PushLocal, 2).Op(OP_SetResult).Op8(OP_Pop, 3).Op(OP_Rts);
                        ASSERT_TRUE(RunCode(a.code)) << output;
                        ExpectInteger(passes);
                        // A float constant bound leaves the step to run alone.
                        const uint8_t stepByte =
                            !boundInLocal && floatBound
                                ? uint8_t(FUSED_CountedLoopStep + (step == OP_Add ? FUSED_ADD : FUSED_SUB))
                                : uint8_t(FUSED_CountedLoopStepTest + 6 * (boundInLocal ? 1 : 0) +
                                          (comparison - OP_Cmpl));
                        EXPECT_EQ(program->GetVM()->dispatchCodes[stepAt], stepByte);
                    }
                }
            }
        }
    }
}

TEST_F(FusedRunTest, CountedLoopsTestedWithTheirStepWrapAndMeetNewTypes)
{
    // "while i op bound [ body, passes + 1, i + 1 or i - 1 ]" with i fused
    // with its test, the answer being local 1 (i) or 2 (passes), worked
    // out from the rules: integers wrap; a bound or an i that becomes a
    // float is compared as a float from then on. Locals: 1 = i, 2 =
    // passes, 3 = the bound.
    struct CASE {
        const char* what;
        int32_t start;
        OPCODE comparison;
        OPCODE step;
        int32_t bound;
        bool boundInLocal;
        std::function<void(ASSEMBLER&)> body;
        uint8_t answerLocal;
        int32_t answer;
    };
    auto nothing = [](ASSEMBLER&) {};
    auto floatBound = [](ASSEMBLER& a) { a.Float(5.5f).Op8(OP_SetLocal, 3); };
    auto halfStep = [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(0.5f).Op(OP_Add).Op8(OP_SetLocal, 1); };
    const CASE cases[] = {
        // INT32_MAX - 1 > 0, INT32_MAX > 0, then INT32_MIN.
        {"i + 1 wraps past the largest integer", INT32_MAX - 1, OP_Cmpg, OP_Add, 0, false, nothing, 1, INT32_MIN},
        {"i - 1 wraps past the smallest integer", INT32_MIN + 1, OP_Cmpl, OP_Sub, 0, true, nothing, 1, INT32_MAX},
        // The bound becomes 5.5 in the first pass: i = 0 ... 5 pass.
        {"a bound that becomes a float", 0, OP_Cmpl, OP_Add, 3, true, floatBound, 2, 6},
        // i: 0 passes, 0.5, 1.5 passes, 2, 3 passes, 3.5, 4.5 ends.
        {"an i that becomes a float", 0, OP_Cmpl, OP_Add, 4, true, halfStep, 2, 3},
        {"an i that becomes a float, against a constant", 0, OP_Cmpl, OP_Add, 4, false, halfStep, 2, 3},
        // i: 10 passes, 9.5, 8.5 passes, 8, 7 passes, 6.5, 5.5 ends.
        {"an i that becomes a float, counted down", 10, OP_Cmpg, OP_Sub, 6, true,
         [](ASSEMBLER& a) { a.Op8(OP_PushLocal, 1).Float(0.5f).Op(OP_Sub).Op8(OP_SetLocal, 1); }, 2, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        a.Int(c.start).Int(0).Int(c.bound);
        const uint32_t top = a.Here();
        a.Op8(OP_PushLocal, 1);
        if (c.boundInLocal)
            a.Op8(OP_PushLocal, 3);
        else
            a.Int(c.bound);
        a.Op(c.comparison);
        const uint32_t exit = a.JumpForward(OP_Jf);
        c.body(a);
        a.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2);
        const uint32_t stepAt = a.Here();
        a.Op8(OP_PushLocal, 1).Int(1).Op(c.step).Op8(OP_SetLocal, 1);
        a.JumpBack(OP_Jump, top);
        a.Patch(exit);
        a.Op8(OP_PushLocal, c.answerLocal).Op(OP_SetResult).Op8(OP_Pop, 3).Op(OP_Rts);
        ASSERT_TRUE(RunCode(a.code)) << output;
        ExpectInteger(c.answer);
        EXPECT_EQ(program->GetVM()->dispatchCodes[stepAt],
                  uint8_t(FUSED_CountedLoopStepTest + 6 * (c.boundInLocal ? 1 : 0) + (c.comparison - OP_Cmpl)));
    }
}

TEST_F(FusedRunTest, ALoopStepIntoAnotherLocal)
{
    // Locals: 1 = i, 2 = passes, 3 = j. While j < 3: passes + 1, i = j,
    // then the step j = i + 1. j = 0, 1, 2: three passes, and i ends at 2.
    ASSEMBLER a;
    a.Int(0).Int(0).Int(0);
    const uint32_t top = a.Here();
    a.Op8(OP_PushLocal, 3).Int(3).Op(OP_Cmpl);
    const uint32_t exit = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2);
    a.Op8(OP_PushLocal, 3).Op8(OP_SetLocal, 1);
    const uint32_t step = a.Here();
    a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 3);
    a.JumpBack(OP_Jump, top);
    a.Patch(exit);
    a.Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 1).Int(10).Op(OP_Mul).Op(OP_Add);
    a.Op(OP_SetResult).Op8(OP_Pop, 3).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectInteger(3 + 2 * 10);
    EXPECT_EQ(program->GetVM()->dispatchCodes[step], uint8_t(FUSED_CountedLoopStep + FUSED_ADD));
}

TEST_F(FusedRunTest, CountedTestsByComparison)
{
    // "local op constant; Jf" answers 1 when the test holds, 0 otherwise;
    // the comparisons of the numbers as C++ makes them (a NaN is unordered:
    // only <> holds).
    struct OPERAND {
        bool integer;
        float value;
    };
    const OPERAND locals[] = {{true, 1}, {true, 2}, {true, 3}, {false, 1.5f}, {false, 2.0f}, {false, NAN}};
    const OPCODE comparisons[] = {OP_Cmpl, OP_Cmpg, OP_Cmpge, OP_Cmple, OP_Cmpeq, OP_Cmpne};
    for (const OPERAND& x : locals) {
        for (OPCODE comparison : comparisons) {
            SCOPED_TRACE(std::string(GetOpcodeName(comparison)) + " of " + std::to_string(x.value));
            const double l = x.value;
            const double r = 2;
            bool holds = false;
            switch (comparison) {
            case OP_Cmpl: holds = l < r; break;
            case OP_Cmpg: holds = l > r; break;
            case OP_Cmpge: holds = l >= r; break;
            case OP_Cmple: holds = l <= r; break;
            case OP_Cmpeq: holds = l == r; break;
            default: holds = l != r; break;
            }
            // Against the constant 2, then against a local holding 2 (a
            // local against a local).
            for (const bool local : {false, true}) {
                SCOPED_TRACE(local ? "against a local" : "against a constant");
                ASSEMBLER a;
                if (x.integer)
                    a.Int(int32_t(x.value));
                else
                    a.Float(x.value);
                a.Int(2);
                a.Op8(OP_PushLocal, 1);
                if (local)
                    a.Op8(OP_PushLocal, 2);
                else
                    a.Int(2);
                const uint32_t test = a.Here() - (local ? 4 : 7);
                a.Op(comparison);
                const uint32_t otherwise = a.JumpForward(OP_Jf);
                a.Int(1).Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
                a.Patch(otherwise);
                a.Int(0).Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
                ASSERT_TRUE(RunCode(a.code)) << output;
                ExpectInteger(holds ? 1 : 0);
                EXPECT_EQ(program->GetVM()->dispatchCodes[test],
                          uint8_t((local ? FUSED_LocalLoopTest : FUSED_CountedLoopTest) + comparison - OP_Cmpl));
            }
        }
    }
}

TEST_F(FusedRunTest, AJumpIntoTheMiddleOfASequence)
{
    // "PushLocal 1; PushInteger 10; Add; SetLocal 1" entered at its
    // PushInteger: the top (4) + 10 goes into local 1.
    ASSEMBLER a;
    a.Int(1).Int(4);                                        // [m, 1, 4]
    const uint32_t jump = a.JumpForward(OP_Jump);
    a.Op8(OP_PushLocal, 1);
    a.Patch(jump);
    a.Int(10).Op(OP_Add).Op8(OP_SetLocal, 1);               // l1 = 14
    a.Op8(OP_PushLocal, 1).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectInteger(14);
}

TEST_F(FusedRunTest, FailuresReportTheInstructionThatFailed)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> code;
        const char* text;
    };
    // Int 0..4, PushLocal 5..6, Int 7..11, operation 12, SetLocal 13..14.
    ASSEMBLER divide;
    divide.Int(7).Op8(OP_PushLocal, 1).Int(0).Op(OP_Div).Op8(OP_SetLocal, 1).Op(OP_Rts);
    ASSEMBLER modulo;
    modulo.Int(7).Op8(OP_PushLocal, 1).Int(0).Op(OP_Mod).Op8(OP_SetLocal, 1).Op(OP_Rts);
    ASSEMBLER floatDivide;
    floatDivide.Int(7).Op8(OP_PushLocal, 1).Float(-0.0f).Op(OP_Div).Op(OP_Rts);
    // PushString 0..2, Int 3..7, Add 8.
    ASSEMBLER text;
    text.Op16(OP_PushString, 0).Int(1).Op(OP_Add).Op(OP_Rts);
    // Int 0..4, PushString 5..7 (local 2), PushLocal 8..9, Int 10..14,
    // Add 15, SetLocal 16..17 (the text in local 2 replaced by 8: not
    // fused), PushLocal 18..19, Int 20..24, Div 25.
    ASSEMBLER ownedLocal;
    ownedLocal.Int(7).Op16(OP_PushString, 0).Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2);
    ownedLocal.Op8(OP_PushLocal, 2).Int(0).Op(OP_Div).Op(OP_Rts);
    // Int 0..4, PushLocal 5..6, Int 7..11, Int 12..16, Mul 17, Div 18:
    // 7 / (0 * 5).
    ASSEMBLER outerDivide;
    outerDivide.Int(7).Op8(OP_PushLocal, 1).Int(0).Int(5).Op(OP_Mul).Op(OP_Div).Op(OP_Rts);
    // Int 0..4, PushNil 5, Locals 6..7, KillLocals 8, Pop 9..10: the frame
    // closed leaves the marker and 7, fewer than three.
    ASSEMBLER overPop;
    overPop.Int(7).Op(OP_PushNil).Op8(OP_Locals, 1).Op(OP_KillLocals).Op8(OP_Pop, 3).Op(OP_Rts);
    // Int 0..4 (local 1), PushString 5..7 (local 2); the test 8..18; the
    // step 19..31 adds 1 to the text in local 2.
    ASSEMBLER textStep;
    textStep.Int(0).Op16(OP_PushString, 0);
    const uint32_t textStepTest = textStep.Here();
    textStep.Op8(OP_PushLocal, 1).Int(3).Op(OP_Cmpl);
    const uint32_t textStepExit = textStep.JumpForward(OP_Jf);
    textStep.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2).JumpBack(OP_Jump, textStepTest);
    textStep.Patch(textStepExit);
    textStep.Op(OP_Rts);
    // Int 0..4 (local 1), Int 5..9 (local 2); the test 10..20 of local 2;
    // PushString 21..23 and SetLocal 24..25 put a text in local 2; the
    // step 26..38 back to the test, which meets the text.
    ASSEMBLER textTest;
    textTest.Int(0).Int(0);
    const uint32_t textTestTop = textTest.Here();
    textTest.Op8(OP_PushLocal, 2).Int(3).Op(OP_Cmpl);
    const uint32_t textTestExit = textTest.JumpForward(OP_Jf);
    textTest.Op16(OP_PushString, 0).Op8(OP_SetLocal, 2);
    textTest.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1).JumpBack(OP_Jump, textTestTop);
    textTest.Patch(textTestExit);
    textTest.Op(OP_Rts);
    // Int 0..4 (local 1); Jump 5..7 to the step; the test 8..18 of local
    // 2, the top; the step 19..31 of local 2, which its PushLocal pushes
    // unset, so that Add at 26 fails.
    ASSEMBLER stepAtTop;
    stepAtTop.Int(0);
    const uint32_t toStep = stepAtTop.JumpForward(OP_Jump);
    const uint32_t stepAtTopTest = stepAtTop.Here();
    stepAtTop.Op8(OP_PushLocal, 2).Int(3).Op(OP_Cmpl);
    const uint32_t stepAtTopExit = stepAtTop.JumpForward(OP_Jf);
    stepAtTop.Patch(toStep);
    stepAtTop.Op8(OP_PushLocal, 2).Int(1).Op(OP_Add).Op8(OP_SetLocal, 2).JumpBack(OP_Jump, stepAtTopTest);
    stepAtTop.Patch(stepAtTopExit);
    stepAtTop.Op(OP_Rts);
    const std::vector<CASE> cases = {
        {"a loop step over a text", textStep.code, "Add nSP = 5 nPC = 27\n"},
        {"a loop step of the local at the top", stepAtTop.code, "Add nSP = 4 nPC = 27\n"},
        {"a loop test meeting a text after the step", textTest.code, "Cmpl nSP = 5 nPC = 18\n"},
        {"integer division by zero", divide.code, "Div nSP = 3 nPC = 13\n"},
        {"a drop past the values left by a frame", overPop.code, "Pop nSP = 2 nPC = 11\n"},
        {"outer division by a zero product", outerDivide.code, "Div nSP = 3 nPC = 19\n"},
        {"modulo by zero", modulo.code, "Mod nSP = 4 nPC = 13\n"},
        {"division by minus zero", floatDivide.code, "Div nSP = 3 nPC = 13\n"},
        {"a text operand", text.code, "Add nSP = 3 nPC = 9\n"},
        {"after a store over a text", ownedLocal.code, "Div nSP = 4 nPC = 26\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        EXPECT_FALSE(RunCode(c.code, 0, {"s"}));
        EXPECT_EQ(output, c.text);
    }
}

TEST_F(FusedRunTest, ALocalPastTheStackEndFailsFusedOrNot)
{
    // 800 integers (bytes 0..3999), then Locals 0 (4000..4001): the frame's
    // base is 801, so its local 250 would be value 1051, past the stack's
    // 1024. Each form reads that local first, at 4002..4003, and fails
    // there (reported past the operand byte the handler read).
    const auto deepFrame = [] {
        ASSEMBLER a;
        for (int32_t i = 0; i < 800; ++i)
            a.Int(i);
        a.Op8(OP_Locals, 0);
        return a;
    };
    ASSEMBLER alone = deepFrame();
    alone.Op8(OP_PushLocal, 250).Op(OP_Rts);
    ASSEMBLER operateSet = deepFrame();
    operateSet.Op8(OP_PushLocal, 250).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1).Op(OP_Rts);
    ASSEMBLER loopTest = deepFrame();
    loopTest.Op8(OP_PushLocal, 250).Op8(OP_PushLocal, 1).Op(OP_Cmpl);
    const uint32_t exit = loopTest.JumpForward(OP_Jf);
    loopTest.Patch(exit);
    loopTest.Op(OP_Rts);
    for (const ASSEMBLER* a : {&alone, &operateSet, &loopTest}) {
        output.clear();
        EXPECT_FALSE(RunCode(a->code, 0, {"s"}));
        EXPECT_EQ(output, "PushLocal nSP = 801 nPC = 4004\n");
    }
}

TEST_F(FusedRunTest, CallsAndReturns)
{
    // f(n) = n < 2 ? n : f(n - 1) + f(n - 2); f(10) = 55.
    ASSEMBLER a;
    a.Int(10).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0).Op(OP_KillLocals).Op(OP_PushResult);
    a.Op(OP_SetResult).Op(OP_Rts);
    const uint32_t start = a.Here();
    a.Op8(OP_PushLocal, 0).Int(2).Op(OP_Cmpl);
    const uint32_t recurse = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 0).Op(OP_SetResult).Op(OP_Rts);
    a.Patch(recurse);
    a.Op8(OP_PushLocal, 0).Int(1).Op(OP_Sub).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    a.Op(OP_KillLocals).Op(OP_PushResult);
    a.Op8(OP_PushLocal, 0).Int(2).Op(OP_Sub).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    a.Op(OP_KillLocals).Op(OP_PushResult).Op(OP_Add).Op(OP_SetResult).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code, 0, {}, {{"f", start, a.Here(), 2}})) << output;
    ExpectInteger(55);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().depth, 0);
}

TEST_F(FusedRunTest, ReturnsOfOtherValues)
{
    // f(x) returns x: a float added to the 1 below the call; then a text,
    // which the fused return and the fused end of the call leave to their
    // handlers.
    auto program = [](bool text) {
        ASSEMBLER a;
        if (text)
            a.Op16(OP_PushString, 0);
        else
            a.Int(1).Float(2.5f);
        a.Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0).Op(OP_KillLocals).Op(OP_PushResult);
        if (!text)
            a.Op(OP_Add);
        a.Op(OP_SetResult).Op(OP_Rts);
        const uint32_t start = a.Here();
        a.Op8(OP_PushLocal, 0).Op(OP_SetResult).Op(OP_Rts);
        return std::make_pair(a.code, FUNCTION_SPEC{"f", start, a.Here(), 2});
    };
    const auto number = program(false);
    ASSERT_TRUE(RunCode(number.first, 0, {}, {number.second})) << output;
    ExpectFloat(3.5f);
    const auto text = program(true);
    ASSERT_TRUE(RunCode(text.first, 0, {"s"}, {text.second})) << output;
    ASSERT_EQ(Main().result.type, TYPE_STRING);
    EXPECT_EQ(std::string(Main().result.GetString()->ToUtf8().get()), "s");
    Main().result.Clear();
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().depth, 0);
}

// "set s tostring [s x]" on an owned text in local 1: the text grows in
// place, unless a value on the stack refers to it, which then keeps the
// text it referred to as the instructions one by one leave it.
TEST_F(FusedRunTest, ATextAppendedToALocalInPlaceOrNot)
{
    auto program = [](bool referred) {
        ASSEMBLER a;
        a.Op16(OP_PushString, 0).Op(OP_ToString);  // local 1: an owned "a"
        if (referred)
            a.Op8(OP_PushRefLocal, 1);  // local 2 refers to it
        else
            a.Int(0);
        a.Op(OP_CreateList).Op8(OP_PushLocal, 1).Op(OP_ListAddLast).Op16(OP_PushString, 1).Op(OP_ListAddLast)
            .Op(OP_ToString).Op8(OP_SetLocal, 1);
        a.Op(OP_CreateList).Op8(OP_PushLocal, 1).Op(OP_ListAddLast).Op8(OP_PushLocal, 1).Op(OP_ListAddLast)
            .Op(OP_ToString).Op8(OP_SetLocal, 1);
        // The result: local 1, "/", local 2.
        a.Op(OP_CreateList).Op8(OP_PushLocal, 1).Op(OP_ListAddLast).Op16(OP_PushString, 2).Op(OP_ListAddLast)
            .Op8(OP_PushLocal, 2).Op(OP_ListAddLast).Op(OP_ToString);
        a.Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
        return a.code;
    };
    for (const bool referred : {false, true}) {
        SCOPED_TRACE(referred ? "referred" : "alone");
        ASSERT_TRUE(RunCode(program(referred), 0, {"a", "b", "/"})) << output;
        ASSERT_EQ(Main().result.type, TYPE_STRING);
        EXPECT_EQ(std::string(Main().result.GetString()->ToUtf8().get()), referred ? "abab/a" : "abab/0");
        Main().result.Clear();
        EXPECT_EQ(Main().sp, 0);
    }
}

// "tostring [...]" of text constants and locals: the printed forms of the
// pieces one after the other, as the list the instructions build prints,
// whichever the locals hold (a piece the join does not take leaves the
// whole sequence to the instructions); one list id is used up either way.
TEST_F(FusedRunTest, TextsJoinedFromConstantsAndLocals)
{
    // "%f" by the C library, the printed form of a float.
    auto printed = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(value));
        return std::string(text);
    };
    const struct {
        const char* what;
        std::function<void(ASSEMBLER&)> local2;  // pushes local 2
        std::string text;                      // its printed form
    } rows[] = {
        {"whole", [](ASSEMBLER& a) { a.Int(-2147483647 - 1); }, "-2147483648"},
        {"fraction", [](ASSEMBLER& a) { a.Float(0.0078125f); }, printed(0.0078125f)},
        {"large float", [](ASSEMBLER& a) { a.Float(3.0e20f); }, printed(3.0e20f)},
        {"negative zero", [](ASSEMBLER& a) { a.Float(-0.0f); }, printed(-0.0f)},
        {"boolean", [](ASSEMBLER& a) { a.Op(OP_PushTrue); }, "true"},
        {"owned text", [](ASSEMBLER& a) { a.Op16(OP_PushString, 1).Op(OP_ToString); }, "xy"},
        {"text referred to", [](ASSEMBLER& a) { a.Op8(OP_PushRefLocal, 1); }, "ab"},
        {"nil", [](ASSEMBLER& a) { a.Op(OP_PushNil); }, "nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Local 1: an owned "ab"; local 2: the row's value; the result:
        // "<" local 1, "|", local 2, 7 ">".
        ASSEMBLER a;
        a.Op16(OP_PushString, 2).Op(OP_ToString);
        row.local2(a);
        a.Op(OP_CreateList).Op16(OP_PushString, 0).Op(OP_ListAddLast).Op8(OP_PushLocal, 1).Op(OP_ListAddLast);
        a.Op16(OP_PushString, 3).Op(OP_ListAddLast).Op8(OP_PushLocal, 2).Op(OP_ListAddLast);
        a.Op16(OP_PushString, 4).Op(OP_ListAddLast).Op(OP_ToString);
        a.Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
        std::unique_ptr<LIST> before(new LIST());
        ASSERT_TRUE(RunCode(a.code, 0, {"<", "xy", "ab", "|", "7>"})) << output;
        std::unique_ptr<LIST> after(new LIST());
        EXPECT_EQ(after->GetId(), before->GetId() + 2);
        ASSERT_EQ(Main().result.type, TYPE_STRING);
        EXPECT_EQ(std::string(Main().result.GetString()->ToUtf8().get()), "<ab|" + row.text + "7>");
        Main().result.Clear();
        EXPECT_EQ(Main().sp, 0);
    }
}

TEST_F(FusedRunTest, DroppedFramesAndResults)
{
    // 7 in local 1; a frame over 9 and nil closed, then 7 dropped; the
    // result 5 set, pushed and dropped; then 3 the result.
    ASSEMBLER a;
    a.Int(7).Int(9).Op(OP_PushNil).Op8(OP_Locals, 2).Op(OP_KillLocals).Op8(OP_Pop, 1);
    a.Int(5).Op(OP_SetResult).Op(OP_PushResult).Op8(OP_Pop, 1);
    a.Int(3).Op(OP_SetResult).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code)) << output;
    ExpectInteger(3);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().frameCount, 0);
}

TEST_F(FusedRunTest, TheStepLimitCountsEveryInstructionOfASequence)
{
    // Nine instructions: Int; PushLocal, Int, Add, SetLocal (fused);
    // PushLocal; SetResult; Pop; Rts.
    ASSEMBLER a;
    a.Int(7).Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
    a.Op8(OP_PushLocal, 1).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    for (uint64_t limit : {10u, 9u, 3u}) {
        SCOPED_TRACE(limit);
        output.clear();
        program = Load(BuildProgram(a.code));
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->Prepare());
        program->GetVM()->stepLimit = limit;
        const bool ran = program->Run(&Main());
        // A limit of n lets n - 1 instructions run.
        EXPECT_EQ(ran, limit == 10u) << output;
        if (ran)
            ExpectInteger(8);
        else
            EXPECT_NE(output.find("VM : step limit"), std::string::npos) << output;
        Main().result.Clear();
    }
}

TEST_F(FusedRunTest, ASliceLimitEndsAnEndlessLoopAndLetsAShortOneFinish)
{
    // local 1 counts up while local 1 < n: 1,000 passes, then forever.
    for (const int32_t n : {1000, INT32_MAX}) {
        SCOPED_TRACE(n);
        ASSEMBLER a;
        a.Int(0);
        const uint32_t top = a.Here();
        a.Op8(OP_PushLocal, 1).Int(n).Op(OP_Cmpl);
        const uint32_t exit = a.JumpForward(OP_Jf);
        a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
        a.JumpBack(OP_Jump, top);
        a.Patch(exit);
        a.Op8(OP_PushLocal, 1).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
        output.clear();
        program = Load(BuildProgram(a.code));
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->Prepare());
        // 1,000 jumps back take at least 16 slices of 64.
        program->GetVM()->sliceLimit = 100;
        const bool ran = program->Run(&Main());
        EXPECT_EQ(ran, n == 1000) << output;
        if (ran)
            ExpectInteger(1000);
        else
            EXPECT_NE(output.find("VM : step limit"), std::string::npos) << output;
        Main().result.Clear();
    }
}

namespace {

// Natives of class "Holder" for the fused native calls: "_Five" answers 5;
// "_Measure" answers twice a number, or 100 plus the length of a text;
// "_Stop" ends the thread's run; "_Limit" sets a step limit of 3 on the
// program running it. Each counts its calls.
int g_fusedNativeCalls = 0;
VM* g_limitedVM = nullptr;

bool Answer(VM_THREAD* thread, int32_t value)
{
    ++g_fusedNativeCalls;
    thread->result.Clear();
    thread->result.SetInteger(value);
    return true;
}
bool NativeFive(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return Answer(thread, 5); }
bool NativeMeasure(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type == TYPE_STRING && arguments[0].GetString())
        return Answer(thread, 100 + int32_t(arguments[0].GetString()->GetLength()));
    int32_t value = 0;
    return GetNumberArgument(arguments[0], value) && Answer(thread, 2 * value);
}
bool NativeStop(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->running = 0;
    return Answer(thread, 0);
}
bool NativeLimit(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    g_limitedVM->stepLimit = 3;
    return Answer(thread, 0);
}

bool NativeDifference(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t a = 0;
    int32_t b = 0;
    return GetNumberArgument(arguments[0], a) && GetNumberArgument(arguments[1], b) && Answer(thread, a - b);
}

// "_FailLater" and "_FailLaterPlain" (the same native, the second row
// marked plain) answer 5, except that after a first call they fail while
// g_failuresLeft counts down.
int g_failuresLeft = 0;
bool NativeFailLater(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (g_fusedNativeCalls > 0 && g_failuresLeft > 0) {
        --g_failuresLeft;
        ++g_fusedNativeCalls;
        return false;
    }
    return Answer(thread, 5);
}

// "_Allocate" collects the arena (as any allocation may) and answers 7.
bool NativeAllocate(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    GetMemoryManager()->Collect();
    return Answer(thread, 7);
}

// The fast ways of "_FiveFast", "_MeasureFast" and "_DifferenceFast" do
// what their functions do, counting their answers apart; that of
// "_MeasureFast" declines a text, that of "_FiveDeclined" every call, both
// counting their declines. "_Watch" makes its argument the holder's
// on-change function.
int g_fastAnswers = 0;
int g_fastDeclines = 0;
bool FastAnswer(SCRIPT_VALUE& result, int32_t value)
{
    ++g_fastAnswers;
    ++g_fusedNativeCalls;
    result.Clear();
    result.SetInteger(value);
    return true;
}
bool FastFive(NATIVE_OBJECT*, const SCRIPT_VALUE*, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    return FastAnswer(result, 5);
}
bool FastMeasure(NATIVE_OBJECT*, const SCRIPT_VALUE* first, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    int32_t value = 0;
    if (GetNumberArgument(*first, value))
        return FastAnswer(result, 2 * value);
    ++g_fastDeclines;  // a text: its function measures it
    return false;
}
bool FastDifference(NATIVE_OBJECT*, const SCRIPT_VALUE* first, const SCRIPT_VALUE* second, SCRIPT_VALUE& result)
{
    int32_t a = 0;
    int32_t b = 0;
    return GetNumberArgument(*first, a) && GetNumberArgument(*second, b) && FastAnswer(result, a - b);
}
bool FastDecline(NATIVE_OBJECT*, const SCRIPT_VALUE*, const SCRIPT_VALUE*, SCRIPT_VALUE&)
{
    ++g_fastDeclines;
    return false;
}
// "_SwapTable" puts the other holder table (whose "_FiveFast" answers 7)
// in the holder table's place among the program's natives.
NATIVE_FUNCTION* g_otherDescriptor = nullptr;
bool NativeSwapTable(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    g_limitedVM->program->natives[0] = g_otherDescriptor;
    return Answer(thread, 0);
}
bool NativeSeven(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*) { return Answer(thread, 7); }
bool FastSeven(NATIVE_OBJECT*, const SCRIPT_VALUE*, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    return FastAnswer(result, 7);
}
bool NativeWatch(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    self->OnChange().Clear();
    self->OnChange().Assign(arguments[0]);
    thread->result.Clear();
    return true;
}

const NATIVE_ROW kHolderRows[] = {
    {"_Five", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFive, "", ""},
    {"_Measure", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeMeasure, "", ""},
    {"_Stop", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeStop, "", ""},
    {"_Limit", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeLimit, "", ""},
    {"_Allocate", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeAllocate, "", ""},
    {"_Difference", 2, {TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeDifference, "", ""},
    {"_FivePlain", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFive, "", "",
     NATIVE_ROW_PLAIN},
    {"_FailLater", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFailLater, "", ""},
    {"_FailLaterPlain", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFailLater, "", "",
     NATIVE_ROW_PLAIN},
    {"_FiveFast", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFive, "", "", 0, FastFive},
    {"_MeasureFast", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeMeasure, "", "", 0,
     FastMeasure},
    {"_DifferenceFast", 2, {TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeDifference, "",
     "", 0, FastDifference},
    {"_FiveDeclined", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeFive, "", "", 0,
     FastDecline},
    {"_Watch", 1, {TYPE_FUNCTION, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativeWatch, "", ""},
    {"_SwapTable", 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeSwapTable, "", "",
     NATIVE_ROW_PLAIN},
    {"_MeasureDeclined", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeMeasure, "", "", 0,
     FastDecline},
    {"_DifferenceDeclined", 2, {TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeDifference,
     "", "", 0, FastDecline},
    NATIVE_ROW_END,
};
enum {
    ROW_FIVE,
    ROW_MEASURE,
    ROW_STOP,
    ROW_LIMIT,
    ROW_ALLOCATE,
    ROW_DIFFERENCE,
    ROW_FIVE_PLAIN,
    ROW_FAIL_LATER,
    ROW_FAIL_LATER_PLAIN,
    ROW_FIVE_FAST,
    ROW_MEASURE_FAST,
    ROW_DIFFERENCE_FAST,
    ROW_FIVE_DECLINED,
    ROW_WATCH,
    ROW_SWAP_TABLE,
    ROW_MEASURE_DECLINED,
    ROW_DIFFERENCE_DECLINED
};

// The holder's rows, but for "_FiveFast", which answers 7.
std::vector<NATIVE_ROW> OtherHolderRows()
{
    std::vector<NATIVE_ROW> rows(std::begin(kHolderRows), std::end(kHolderRows));
    rows[ROW_FIVE_FAST].function = NativeSeven;
    rows[ROW_FIVE_FAST].fast = FastSeven;
    return rows;
}

}  // namespace

// Native calls on the holder in local 1, as fused sequences or, with a
// PushNil; Pop 1 between the pushes and the call, one instruction at a
// time: both give the same answers, and a stop or a step limit set inside
// a native takes effect right after its call either way.
class FusedNativeCallTest : public FusedRunTest {
protected:
    struct RUN {
        bool ran;
        int calls;
        std::string output;
        int32_t result;  // -1 when the result is no integer
        bool holderInCall;  // the holder still marked as in a native call
        int fastAnswers;
        int fastDeclines;
        int32_t watched;  // calls of the on-change function "watch" (global 1)
    };
    // Locals: 1 the holder (global 0), 2 the number 21, 3 the text "abcd".
    // `body` emits the calls; the result is what it leaves on the top.
    RUN Run(const std::function<void(ASSEMBLER&, bool)>& body, bool fused, uint64_t stepLimit = 0,
            bool garbageBelow = false, uint64_t sliceLimit = 0)
    {
        ASSEMBLER a;
        a.Op16(OP_PushRefGlobal, 0).Int(21).Op16(OP_PushString, 0);
        body(a, fused);
        a.Op(OP_SetResult).Op8(OP_Pop, 3).Op(OP_Rts);
        // Function 0, "watch" (an on-change function): global 1 + 1.
        const uint32_t watch = a.Here();
        a.Op16(OP_PushGlobal, 1).Op(OP_Inc).Op16(OP_SetGlobal, 1).Op(OP_PushZero).Return();
        program = Load(BuildProgram(a.code, 2, {"abcd"}, {{"watch", watch, a.Here(), 2}}));
        EXPECT_NE(program, nullptr);
        if (!program)
            return {};
        EXPECT_TRUE(program->Prepare());
        // With garbage below the holder, a collection moves the holder.
        if (garbageBelow)
            NewInArena<HOLDER>();
        program->globals[0].value.SetObject(NewInArena<HOLDER>());
        program->globals[1].value.SetInteger(0);
        program->natives.push_back(&m_descriptor);
        g_otherDescriptor = &m_otherDescriptor;
        g_limitedVM = program->GetVM();
        program->GetVM()->stepLimit = stepLimit;
        program->GetVM()->sliceLimit = sliceLimit;
        g_fusedNativeCalls = 0;
        g_fastAnswers = 0;
        g_fastDeclines = 0;
        output.clear();
        Main().result.Clear();
        RUN run;
        run.ran = program->Run(&Main());
        run.calls = g_fusedNativeCalls;
        run.output = output;
        run.result = Main().result.IsInteger() ? Main().result.GetInteger() : -1;
        Main().result.Clear();
        NATIVE_OBJECT* holder = program->globals[0].value.GetObject();
        run.holderInCall = holder->IsInNativeCall();
        run.fastAnswers = g_fastAnswers;
        run.fastDeclines = g_fastDeclines;
        run.watched = program->globals[1].value.IsInteger() ? program->globals[1].value.GetInteger() : -1;
        program->globals[0].value.Clear();
        return run;
    }
    // Runs `body` fused under each step limit: a limit of n lets n - 1
    // instructions run, so the run ends from `whole` on, the native runs
    // from `called` on, and a finished run leaves `result`.
    void ExpectStepLimits(const std::function<void(ASSEMBLER&, bool)>& body, std::initializer_list<uint64_t> limits,
                          uint64_t whole, uint64_t called, int32_t result)
    {
        for (uint64_t limit : limits) {
            SCOPED_TRACE(limit);
            const RUN run = Run(body, true, limit);
            EXPECT_EQ(run.ran, limit >= whole) << run.output;
            EXPECT_EQ(run.calls, limit >= called ? 1 : 0);
            if (run.ran)
                EXPECT_EQ(run.result, result);
            else
                EXPECT_NE(run.output.find("VM : step limit"), std::string::npos) << run.output;
        }
    }
    // Runs `body` fused, then one by one: both run, make `calls` native
    // calls and leave `result`; `check` then looks at the program of each.
    void ExpectSameAnswers(const std::function<void(ASSEMBLER&, bool)>& body, int calls, int32_t result,
                           const std::function<void(const std::vector<uint8_t>& dispatch, bool fused)>& check = {})
    {
        for (bool fused : {true, false}) {
            SCOPED_TRACE(fused ? "fused" : "one by one");
            const RUN run = Run(body, fused);
            EXPECT_TRUE(run.ran) << run.output;
            EXPECT_EQ(run.calls, calls);
            EXPECT_EQ(run.result, result);
            ASSERT_NE(program, nullptr);
            if (check)
                check(program->GetVM()->dispatchCodes, fused);
        }
    }
    // The call of `row` on local 1, with local `argument` (0: none) pushed
    // by `push`; with a PushNil; Pop 1 before the call when not fused.
    static void Call(ASSEMBLER& a, bool fused, uint16_t row, uint8_t argument = 0, OPCODE push = OP_PushRefLocal)
    {
        a.Op8(OP_PushRefLocal, 1);
        if (argument)
            a.Op8(push, argument);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_CallNative).U8(0).U16(row).U8(argument ? 1 : 0).Op(OP_PushResult);
    }

    // The call of `row` on local 1: with local `argument` first (0: none),
    // then local 2 (21) `operation` the constant k, by reference or copied;
    // its result left on the stack.
    static void CallWith(ASSEMBLER& a, bool fused, uint16_t row, uint8_t argument, OPCODE operation, int32_t k,
                         OPCODE push = OP_PushRefLocal)
    {
        a.Op8(OP_PushRefLocal, 1);
        if (argument)
            a.Op8(OP_PushLocal, argument);
        a.Op8(push, 2).Int(k).Op(operation);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_CallNative).U8(0).U16(row).U8(argument ? 2 : 1).Op(OP_PushResult);
    }

    NATIVE_FUNCTION m_descriptor{kHolderRows, nullptr, "Holder", nullptr, 0};
    const std::vector<NATIVE_ROW> m_otherRows = OtherHolderRows();
    NATIVE_FUNCTION m_otherDescriptor{m_otherRows.data(), nullptr, "Holder", nullptr, 0};
};

TEST_F(FusedNativeCallTest, AnswersOfEveryArgumentKind)
{
    // Twice over (the second time through what the first calls found):
    // 5 + 2 * 21 + 2 * 21 + (100 + 4) = 193 each time.
    const auto body = [](ASSEMBLER& a, bool fused) {
        for (int pass = 0; pass < 2; ++pass) {
            Call(a, fused, ROW_FIVE);
            Call(a, fused, ROW_MEASURE, 2, OP_PushLocal);
            Call(a, fused, ROW_MEASURE, 2, OP_PushRefLocal);
            Call(a, fused, ROW_MEASURE, 3, OP_PushRefLocal);
            a.Op(OP_Add).Op(OP_Add).Op(OP_Add);
        }
        a.Op(OP_Add);
    };
    // After the three pushes of the locals (11 bytes), the first call:
    // fused or not.
    ExpectSameAnswers(body, 8, 386, [](const std::vector<uint8_t>& dispatch, bool fused) {
        EXPECT_EQ(dispatch[11], fused ? uint8_t(FUSED_LocalCallNative) : uint8_t(OP_PushRefLocal));
    });
}

TEST_F(FusedNativeCallTest, AStopOrAStepLimitSetInsideTheNativeTakesEffectAfterItsCall)
{
    struct CASE {
        const char* what;
        uint16_t row;
        bool ran;
        int calls;  // the native, then none of the three calls after it
        const char* output;
    };
    const CASE cases[] = {
        // Stopped: the run ends as a return would, with the stack as it was.
        {"stop", ROW_STOP, false, 1, "VM : probl\xE8me de pile??? !!!\n"},
        // A limit of 3 lets two more instructions run: PushResult and the
        // first push of the next call.
        {"step limit", ROW_LIMIT, false, 1, "VM : step limit\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = [&c](ASSEMBLER& a, bool fused) {
            Call(a, fused, c.row);
            for (int i = 0; i < 3; ++i)
                Call(a, fused, ROW_MEASURE, 2);
            a.Op(OP_Add).Op(OP_Add).Op(OP_Add);
        };
        RUN runs[2];
        for (bool fused : {true, false}) {
            SCOPED_TRACE(fused ? "fused" : "one by one");
            const RUN run = Run(body, fused);
            EXPECT_EQ(run.ran, c.ran);
            EXPECT_EQ(run.calls, c.calls);
            EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
            runs[fused ? 0 : 1] = run;
        }
        EXPECT_EQ(runs[0].output, runs[1].output);
    }
}

TEST_F(FusedNativeCallTest, TheStepLimitCountsEveryInstructionOfAFusedCall)
{
    // Instructions: PushRefGlobal, Int, PushString (the locals); then
    // PushRefLocal, PushLocal, CallNative (fused), PushResult; SetResult;
    // Pop; Rts: ten. A limit of n lets n - 1 run: the native runs from a
    // limit of 7 on, the whole run from 11.
    const auto body = [](ASSEMBLER& a, bool fused) { Call(a, fused, ROW_MEASURE, 2, OP_PushLocal); };
    ExpectStepLimits(body, {11u, 10u, 7u, 6u, 5u}, 11u, 7u, 42);
}

// s = s + o._Native x and o._Native whose result is dropped: the push of s,
// the call and the work on its result, fused or (with a PushNil; Pop 1 on
// each side of the call) one instruction at a time.
class FusedNativeTailTest : public FusedNativeCallTest {
protected:
    // Local 2 (21) plus the call of `row` on local 1 with local `argument`
    // (0: none), stored into local 2.
    static void AddInto(ASSEMBLER& a, bool fused, uint16_t row, uint8_t argument = 0)
    {
        a.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1);
        if (argument)
            a.Op8(OP_PushLocal, argument);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_CallNative).U8(0).U16(row).U8(argument ? 1 : 0);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
    }
    static void Dropped(ASSEMBLER& a, bool fused, uint16_t row)
    {
        a.Op8(OP_PushRefLocal, 1);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_CallNative).U8(0).U16(row).U8(0);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_PushResult).Op8(OP_Pop, 1);
    }
};

TEST_F(FusedNativeTailTest, AnswersFusedAndOneByOne)
{
    // Twice over (the second time through what the first calls found):
    // s = 21 + 5 = 26; s = 26 + 2 * 26 = 78; _Five dropped; then
    // s = 78 + 5 = 83; s = 83 + 2 * 83 = 249.
    const auto body = [](ASSEMBLER& a, bool fused) {
        for (int pass = 0; pass < 2; ++pass) {
            AddInto(a, fused, ROW_FIVE);
            AddInto(a, fused, ROW_MEASURE, 2);
            Dropped(a, fused, ROW_FIVE);
        }
        a.Op8(OP_PushLocal, 2);
    };
    // After the three pushes of the locals (11 bytes): PushLocal 2,
    // PushRefLocal 1, then the call at 15 (at 18 after a PushNil; Pop 1).
    ExpectSameAnswers(body, 6, 249, [](const std::vector<uint8_t>& dispatch, bool fused) {
        EXPECT_EQ(dispatch[11], fused ? uint8_t(FUSED_PlusLocalCallNative) : uint8_t(OP_PushLocal));
        EXPECT_EQ(dispatch[fused ? 15 : 18], fused ? uint8_t(FUSED_CallNativeResultAddSet) : uint8_t(OP_CallNative));
    });
}

TEST_F(FusedNativeTailTest, ANativeThatCollectsLeavesItsObjectWhereTheCollectionMovedIt)
{
    // After a first call (which finds what later calls use), the garbage
    // below the holder is collected inside the second, so the holder moves
    // down: the call must end on the holder where it now is, which is then
    // marked as out of its native call. s = 21 + 5 + 7 = 33.
    const auto body = [](ASSEMBLER& a, bool fused) {
        AddInto(a, fused, ROW_FIVE);
        AddInto(a, fused, ROW_ALLOCATE);
        a.Op8(OP_PushLocal, 2);
    };
    for (bool fused : {true, false}) {
        SCOPED_TRACE(fused ? "fused" : "one by one");
        const uint32_t before = GetMemoryManager()->GetCollectionCount();
        const RUN run = Run(body, fused, 0, true);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.calls, 2);
        EXPECT_EQ(run.result, 33);
        EXPECT_FALSE(run.holderInCall);
        EXPECT_GE(GetMemoryManager()->GetCollectionCount(), before + 1);
    }
}

// o._Native (x op k) and o._Native y (x op k): the argument worked out
// just before the call, fused or (with a PushNil; Pop 1 before the call)
// one instruction at a time.
class FusedOperandCallTest : public FusedNativeCallTest {};

TEST_F(FusedOperandCallTest, AnswersOfEveryOperation)
{
    // Twice 21 op 4: 2 * 25, 2 * 17, 2 * 84, 2 * 5 (the quotient of
    // integers), 2 * 1; then 21 - 21 * 3 = -42 and 21 - 21 % 4 = 20.
    // 50 + 34 + 168 + 10 + 2 - 42 + 20 = 242.
    const auto body = [](ASSEMBLER& a, bool fused) {
        CallWith(a, fused, ROW_MEASURE, 0, OP_Add, 4);
        CallWith(a, fused, ROW_MEASURE, 0, OP_Sub, 4, OP_PushLocal);
        CallWith(a, fused, ROW_MEASURE, 0, OP_Mul, 4);
        CallWith(a, fused, ROW_MEASURE, 0, OP_Div, 4);
        CallWith(a, fused, ROW_MEASURE, 0, OP_Mod, 4, OP_PushLocal);
        CallWith(a, fused, ROW_DIFFERENCE, 2, OP_Mul, 3);
        CallWith(a, fused, ROW_DIFFERENCE, 2, OP_Mod, 4);
        for (int i = 0; i < 6; ++i)
            a.Op(OP_Add);
    };
    ExpectSameAnswers(body, 7, 242, [](const std::vector<uint8_t>& dispatch, bool fused) {
        EXPECT_EQ(dispatch[11], fused ? uint8_t(FUSED_LocalOperandCallNative) : uint8_t(OP_PushRefLocal));
    });
}

TEST_F(FusedOperandCallTest, AnArgumentThatCannotBeWorkedOutFailsWhereItsInstructionDoes)
{
    // 21 % 0 fails in Mod, before the call, fused or not; so does the text
    // "abcd" (local 3) times 2.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "modulo zero" : "a text");
        const auto body = [which](ASSEMBLER& a, bool fused) {
            if (which == 0) {
                CallWith(a, fused, ROW_MEASURE, 0, OP_Mod, 0);
                return;
            }
            a.Op8(OP_PushRefLocal, 1).Op8(OP_PushRefLocal, 3).Int(2).Op(OP_Mul);
            if (!fused)
                a.Op(OP_PushNil).Op8(OP_Pop, 1);
            a.Op(OP_CallNative).U8(0).U16(ROW_MEASURE).U8(1).Op(OP_PushResult);
        };
        RUN runs[2];
        for (bool fused : {true, false}) {
            SCOPED_TRACE(fused ? "fused" : "one by one");
            runs[fused ? 0 : 1] = Run(body, fused);
            EXPECT_FALSE(runs[fused ? 0 : 1].ran);
            EXPECT_EQ(runs[fused ? 0 : 1].calls, 0);
        }
        EXPECT_EQ(runs[0].output, runs[1].output);
        EXPECT_NE(runs[0].output.find(which == 0 ? "Mod" : "Mul"), std::string::npos) << runs[0].output;
    }
}

TEST_F(FusedOperandCallTest, TheStepLimitCountsEveryInstructionOfTheSequence)
{
    // Instructions: the three pushes of the locals; PushRefLocal,
    // PushLocal, PushRefLocal, PushInteger, Mul, CallNative (fused),
    // PushResult; SetResult; Pop; Rts: thirteen. A limit of n lets n - 1
    // run: the native runs from a limit of 10 on, the whole run from 14.
    const auto body = [](ASSEMBLER& a, bool fused) { CallWith(a, fused, ROW_DIFFERENCE, 2, OP_Mul, 2); };
    ExpectStepLimits(body, {14u, 13u, 10u, 9u, 6u}, 14u, 10u, 21 - 42);
}

TEST_F(FusedNativeTailTest, APlainRowGivesWhatAnyRowGives)
{
    // s = 21 + 5 + 5 = 31, _Five dropped, fused or not, through the plain
    // row and through the other.
    for (const uint16_t row : {ROW_FIVE, ROW_FIVE_PLAIN}) {
        const auto body = [row](ASSEMBLER& a, bool fused) {
            AddInto(a, fused, row);
            Dropped(a, fused, row);
            AddInto(a, fused, row);
            a.Op8(OP_PushLocal, 2);
        };
        SCOPED_TRACE(row == ROW_FIVE ? "any row" : "plain row");
        ExpectSameAnswers(body, 3, 31);
    }
}

TEST_F(FusedNativeTailTest, ACallAfterANativeReplacedItsTableGoesThroughTheNewTable)
{
    // s = 21 + 5, then "_SwapTable" (a plain row, dropped), then s = 26 +
    // 7 through the other table: 33, fused or not.
    const auto body = [](ASSEMBLER& a, bool fused) {
        AddInto(a, fused, ROW_FIVE_FAST);
        Dropped(a, fused, ROW_SWAP_TABLE);
        AddInto(a, fused, ROW_FIVE_FAST);
        a.Op8(OP_PushLocal, 2);
    };
    ExpectSameAnswers(body, 3, 33);
}

TEST_F(FusedNativeTailTest, ASliceLimitEndsALoopOfPlainCallsWhereItEndsAnyOther)
{
    // s = s + o._Five n times, or o._Five n times with its answer dropped,
    // counted in local 4 (which then takes s): 50 passes finish under a
    // limit of 100 slices (s = 21 + 250, or 21), an endless loop does not,
    // after as many calls through either row.
    for (const bool dropped : {false, true}) {
        for (const int32_t n : {50, INT32_MAX}) {
            SCOPED_TRACE(std::to_string(n) + (dropped ? " dropped" : " added"));
            int calls[3] = {};
            for (const uint16_t row : {ROW_FIVE, ROW_FIVE_PLAIN, ROW_FIVE_FAST}) {
                const auto body = [row, n, dropped](ASSEMBLER& a, bool fused) {
                    a.Int(0);
                    const uint32_t top = a.Here();
                    a.Op8(OP_PushLocal, 4).Int(n).Op(OP_Cmpl);
                    const uint32_t exit = a.JumpForward(OP_Jf);
                    if (dropped)
                        Dropped(a, fused, row);
                    else
                        AddInto(a, fused, row);
                    a.Op8(OP_PushLocal, 4).Int(1).Op(OP_Add).Op8(OP_SetLocal, 4);
                    a.JumpBack(OP_Jump, top);
                    a.Patch(exit);
                    a.Op8(OP_PushLocal, 2).Op8(OP_SetLocal, 4);
                };
                const RUN run = Run(body, true, 0, false, 100);
                EXPECT_EQ(run.ran, n == 50) << run.output;
                if (run.ran)
                    EXPECT_EQ(run.result, dropped ? 21 : 21 + 5 * 50);
                else
                    EXPECT_NE(run.output.find("VM : step limit"), std::string::npos) << run.output;
                calls[row == ROW_FIVE ? 0 : row == ROW_FIVE_PLAIN ? 1 : 2] = run.calls;
            }
            EXPECT_EQ(calls[0], calls[1]);
            EXPECT_EQ(calls[0], calls[2]);
            EXPECT_GT(calls[0], 0);
        }
    }
}

// A row's fast way, taken in place of the row's function by the fused
// call heads and by CallNative itself, gives what the function gives; with
// a step limit every instruction runs through its handler, which calls the
// function only. In every way the first call through a table goes through
// its handler, which learns the holder's type for the calls after it.
struct FAST_MODE {
    const char* name;
    bool fused;
    uint64_t stepLimit;
    int index;
};
const FAST_MODE kFastModes[] = {{"fused", true, 0, 0}, {"one by one", false, 0, 1}, {"stepped", false, 1000000, 2}};

TEST_F(FusedNativeTailTest, AFastRowGivesWhatItsFunctionGives)
{
    // s = 21 + 5 = 26; s = 26 + 2 * 26 = 78; _FiveFast dropped; then on
    // the stack 78 - 78 * 3 = -156 and 2 * (78 + 4) = 164; their sum 8,
    // plus s: 86. Five calls, the last four fast but when stepped.
    const auto body = [](ASSEMBLER& a, bool fused) {
        AddInto(a, fused, ROW_FIVE_FAST);
        AddInto(a, fused, ROW_MEASURE_FAST, 2);
        Dropped(a, fused, ROW_FIVE_FAST);
        CallWith(a, fused, ROW_DIFFERENCE_FAST, 2, OP_Mul, 3);
        CallWith(a, fused, ROW_MEASURE_FAST, 0, OP_Add, 4, OP_PushLocal);
        a.Op(OP_Add).Op8(OP_PushLocal, 2).Op(OP_Add);
    };
    const int fastAnswers[] = {4, 4, 0};
    for (const FAST_MODE& mode : kFastModes) {
        SCOPED_TRACE(mode.name);
        const RUN run = Run(body, mode.fused, mode.stepLimit);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.calls, 5);
        EXPECT_EQ(run.result, 86);
        EXPECT_EQ(run.fastAnswers, fastAnswers[mode.index]);
        EXPECT_FALSE(run.holderInCall);
    }
}

TEST_F(FusedNativeTailTest, AFastSumStoredIntoAnotherLocalLeavesTheFirstAsItWas)
{
    // t (local 4) = s + o._FiveFast twice: 21 + 5 both times, s still 21;
    // then t = t * s = 26 * 21 = 546. Both calls fast when fused.
    const auto body = [](ASSEMBLER& a, bool fused) {
        a.Int(0);
        for (int pass = 0; pass < 2; ++pass) {
            a.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1);
            if (!fused)
                a.Op(OP_PushNil).Op8(OP_Pop, 1);
            a.Op(OP_CallNative).U8(0).U16(ROW_FIVE_FAST).U8(0).Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 4);
        }
        a.Op8(OP_PushLocal, 4).Op8(OP_PushLocal, 2).Op(OP_Mul).Op8(OP_SetLocal, 4);
    };
    for (bool fused : {true, false}) {
        SCOPED_TRACE(fused ? "fused" : "one by one");
        const RUN run = Run(body, fused);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.calls, 2);
        EXPECT_EQ(run.result, 546);
        EXPECT_FALSE(run.holderInCall);
        ASSERT_NE(program, nullptr);
        // After the three locals and local 4 (16 bytes): the sum's push.
        EXPECT_EQ(program->GetVM()->dispatchCodes[16],
                  fused ? uint8_t(FUSED_PlusLocalCallNative) : uint8_t(OP_PushLocal));
    }
}

TEST_F(FusedNativeTailTest, ASumWhoseCallTheFusedHeadRefusesRunsOneByOne)
{
    // s = s + o._Measure t with the text t copied (which no fused call head
    // takes): s pushed, then the call's own instructions; its function
    // measures the text as 100 + 4: s = 21 + 104 = 125.
    const auto body = [](ASSEMBLER& a, bool fused) {
        a.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 3);
        if (!fused)
            a.Op(OP_PushNil).Op8(OP_Pop, 1);
        a.Op(OP_CallNative).U8(0).U16(ROW_MEASURE).U8(1).Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2);
        a.Op8(OP_PushLocal, 2);
    };
    ExpectSameAnswers(body, 1, 125, [](const std::vector<uint8_t>& dispatch, bool fused) {
        EXPECT_EQ(dispatch[11], fused ? uint8_t(FUSED_PlusLocalCallNative + 1) : uint8_t(OP_PushLocal));
    });
}

TEST_F(FusedNativeTailTest, AFastWayThatDeclinesLeavesTheCallToTheFunction)
{
    // Declined, then answered by the function: s = 21 + 5 + 5; 2 * 31 from
    // the fast way of _MeasureFast; 100 + 4 from its function for a text,
    // which a fused call head does not offer to the fast way and which the
    // fast way declines when CallNative offers it. A way declined by a
    // fused call head is not offered again by CallNative.
    const auto body = [](ASSEMBLER& a, bool fused) {
        AddInto(a, fused, ROW_FIVE_DECLINED);
        AddInto(a, fused, ROW_FIVE_DECLINED);
        Call(a, fused, ROW_MEASURE_FAST, 2, OP_PushLocal);
        Call(a, fused, ROW_MEASURE_FAST, 3, OP_PushRefLocal);
        a.Op(OP_Add).Op8(OP_PushLocal, 2).Op(OP_Add);
    };
    const int declines[] = {2, 2, 0};
    const int answers[] = {1, 1, 0};
    for (const FAST_MODE& mode : kFastModes) {
        SCOPED_TRACE(mode.name);
        const RUN run = Run(body, mode.fused, mode.stepLimit);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.calls, 4);
        EXPECT_EQ(run.result, 62 + 104 + 31);
        EXPECT_EQ(run.fastDeclines, declines[mode.index]);
        EXPECT_EQ(run.fastAnswers, answers[mode.index]);
    }
}

TEST_F(FusedNativeTailTest, AWorkedOutArgumentTheFastWayDeclinesReachesTheFunction)
{
    // Fast ways that decline every call, whose functions read the
    // arguments: 2 * (21 + 4) = 50; 21 - 21 * 3 = -42; 2 * (21 % 4) = 2;
    // their sum 10, whichever way the calls run. The first call through
    // the table goes to CallNative's handler, which counts its rows and
    // offers no fast way; the two after it are offered theirs unless each
    // instruction runs through its handler.
    const auto body = [](ASSEMBLER& a, bool fused) {
        CallWith(a, fused, ROW_MEASURE_DECLINED, 0, OP_Add, 4);
        CallWith(a, fused, ROW_DIFFERENCE_DECLINED, 2, OP_Mul, 3);
        CallWith(a, fused, ROW_MEASURE_DECLINED, 0, OP_Mod, 4, OP_PushLocal);
        a.Op(OP_Add).Op(OP_Add);
    };
    const int declines[] = {2, 2, 0};
    for (const FAST_MODE& mode : kFastModes) {
        SCOPED_TRACE(mode.name);
        const RUN run = Run(body, mode.fused, mode.stepLimit);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.calls, 3);
        EXPECT_EQ(run.result, 10);
        EXPECT_EQ(run.fastDeclines, declines[mode.index]);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetVM()->dispatchCodes[11],
                  mode.fused ? uint8_t(FUSED_LocalOperandCallNative) : uint8_t(OP_PushRefLocal));
    }
}

TEST_F(FusedNativeTailTest, NoFastWayWhileAnOnChangeFunctionIsDue)
{
    // With "watch" the holder's on-change function, it runs after every
    // call on the holder (after _Watch too): 1 + 3 runs, and no fast way
    // is taken. s = 21 + 5 + 5.
    const auto body = [](ASSEMBLER& a, bool fused) {
        a.Op8(OP_PushRefLocal, 1).Op(OP_PushNil).Op16(OP_PushFunction, 0);
        a.Op(OP_CallNative).U8(0).U16(ROW_WATCH).U8(1).Op(OP_PushResult).Op8(OP_Pop, 1);
        AddInto(a, fused, ROW_FIVE_FAST);
        Dropped(a, fused, ROW_FIVE_FAST);
        AddInto(a, fused, ROW_FIVE_FAST);
        a.Op8(OP_PushLocal, 2);
    };
    for (const FAST_MODE& mode : kFastModes) {
        SCOPED_TRACE(mode.name);
        const RUN run = Run(body, mode.fused, mode.stepLimit);
        EXPECT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.result, 31);
        EXPECT_EQ(run.watched, 4);
        EXPECT_EQ(run.fastAnswers, 0);
        EXPECT_EQ(run.calls, 3);
    }
}

TEST_F(FusedNativeTailTest, APlainRowThatFailsGoesThroughTheFailureBoxAsAnyRow)
{
    // A first call that answers (through what it finds the second is
    // called), then one that fails once: Try Again calls it again (s = 21
    // + 5 + 5), Continue goes on with no result (Add then fails), Cancel
    // ends the run after the row's name. The plain row and the other give
    // the same, fused or not.
    struct CASE {
        const char* what;
        SCRIPT_BOX_ANSWER answer;
        bool ran;
        int calls;
    };
    const CASE cases[] = {
        {"Try Again", SCRIPT_BOX_TRY_AGAIN, true, 3},
        {"Continue", SCRIPT_BOX_CONTINUE, false, 2},
        {"Cancel", SCRIPT_BOX_CANCEL, false, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, c.answer);
        std::string outputs[2][2];  // by row, then fused or not
        for (const uint16_t row : {ROW_FAIL_LATER, ROW_FAIL_LATER_PLAIN}) {
            const auto body = [row](ASSEMBLER& a, bool fused) {
                AddInto(a, fused, row);
                AddInto(a, fused, row);
                a.Op8(OP_PushLocal, 2);
            };
            for (bool fused : {true, false}) {
                SCOPED_TRACE(std::string(row == ROW_FAIL_LATER ? "any row, " : "plain row, ") +
                             (fused ? "fused" : "one by one"));
                g_failuresLeft = 1;
                const RUN run = Run(body, fused);
                EXPECT_EQ(run.ran, c.ran) << run.output;
                EXPECT_EQ(run.calls, c.calls);
                if (run.ran) {
                    EXPECT_EQ(run.result, 31);
                }
                std::string text = run.output;
                const std::string name = row == ROW_FAIL_LATER ? "_FailLater\n" : "_FailLaterPlain\n";
                const size_t at = text.find(name);
                EXPECT_EQ(at != std::string::npos, c.answer == SCRIPT_BOX_CANCEL) << text;
                if (at != std::string::npos)
                    text.erase(at, name.size());
                outputs[row == ROW_FAIL_LATER ? 0 : 1][fused ? 0 : 1] = text;
            }
        }
        EXPECT_EQ(outputs[0][0], outputs[1][0]);
        EXPECT_EQ(outputs[0][1], outputs[1][1]);
    }
    g_failuresLeft = 0;
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
}

TEST_F(FusedNativeTailTest, AResultThatIsNoNumberTakesTheInstructionsOneByOne)
{
    // The text "abcd" in local 2: PushLocal of a text is no fast path, so
    // the fused push gives way; then _Five's 5 added to a text fails in
    // Add, which the report names, fused or not.
    const auto body = [](ASSEMBLER& a, bool fused) {
        a.Op8(OP_PushRefLocal, 3).Op8(OP_SetLocal, 2);
        AddInto(a, fused, ROW_FIVE);
        a.Op8(OP_PushLocal, 2);
    };
    RUN runs[2];
    for (bool fused : {true, false}) {
        SCOPED_TRACE(fused ? "fused" : "one by one");
        runs[fused ? 0 : 1] = Run(body, fused);
        EXPECT_EQ(runs[fused ? 0 : 1].calls, 1);
    }
    EXPECT_EQ(runs[0].ran, runs[1].ran);
    EXPECT_EQ(runs[0].result, runs[1].result);
}

TEST_F(FusedNativeTailTest, LocalsAtTheTopAreReadAsTheHandlersReadThem)
{
    // Locals 1 to 3 are set and the top is 4: local 4 is unset, or holds
    // what an earlier push of the same sequence put there. Each fused call
    // gives what its instructions give run one at a time through their
    // handlers (under a step limit the run never reaches): the same
    // answer, or the same failure at the same place.
    struct CASE {
        const char* what;
        std::function<void(ASSEMBLER&)> body;
        uint8_t fusedAs;  // the dispatch byte at the sequence's start (byte 11)
        bool ran;
    };
    const auto call = [](ASSEMBLER& a, uint16_t row, uint8_t count) {
        a.Op(OP_CallNative).U8(0).U16(row).U8(count);
    };
    const CASE cases[] = {
        {"an object at the top",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushRefLocal, 4);
             call(a, ROW_FIVE_FAST, 0);
             a.Op(OP_PushResult);
         },
         FUSED_LocalCallNative, false},
        {"an argument the object's push put at the top",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 4);
             call(a, ROW_MEASURE_FAST, 1);
             a.Op(OP_PushResult);
         },
         FUSED_LocalLocalCallNative, false},
        {"an argument worked out from the top",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 4).Int(2).Op(OP_Mul);
             call(a, ROW_MEASURE_FAST, 1);
             a.Op(OP_PushResult);
         },
         FUSED_LocalOperandCallNative, false},
        {"an argument worked out from a local below the top",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 2).Op8(OP_PushLocal, 2).Int(2).Op(OP_Mul);
             call(a, ROW_DIFFERENCE_FAST, 2);
             a.Op(OP_PushResult);
         },
         FUSED_LocalLocalOperandCallNative, true},
        {"a sum of the top and an answer",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushLocal, 4).Op8(OP_PushRefLocal, 1);
             call(a, ROW_FIVE_FAST, 0);
             a.Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 2).Op8(OP_PushLocal, 2);
         },
         FUSED_PlusLocalCallNative, false},
        {"a sum stored at the top",
         [&](ASSEMBLER& a) {
             a.Op8(OP_PushLocal, 2).Op8(OP_PushRefLocal, 1).Op8(OP_PushLocal, 2);
             call(a, ROW_MEASURE_FAST, 1);
             a.Op(OP_PushResult).Op(OP_Add).Op8(OP_SetLocal, 4).Op8(OP_PushLocal, 2);
         },
         uint8_t(FUSED_PlusLocalCallNative + 1), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = [&c](ASSEMBLER& a, bool) { c.body(a); };
        const RUN fused = Run(body, true);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetVM()->dispatchCodes[11], c.fusedAs);
        const RUN handled = Run(body, true, 1000000);
        EXPECT_EQ(fused.ran, c.ran) << fused.output;
        EXPECT_EQ(handled.ran, c.ran) << handled.output;
        EXPECT_EQ(fused.calls, handled.calls);
        EXPECT_EQ(fused.result, handled.result);
        EXPECT_EQ(fused.output, handled.output);
    }
}

TEST_F(FusedNativeTailTest, AStopOrAStepLimitSetInsideTheNativeTakesEffectBeforeItsResultIsUsed)
{
    struct CASE {
        const char* what;
        uint16_t row;
        const char* output;
    };
    // Stopped: the run ends right after the call, as a return would, with
    // the stack as it was. A limit of 3 lets PushResult and Add run, then
    // stops before SetLocal.
    const CASE cases[] = {{"stop", ROW_STOP, "VM : probl\xE8me de pile??? !!!\n"},
                          {"step limit", ROW_LIMIT, "VM : step limit\n"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = [&c](ASSEMBLER& a, bool fused) {
            AddInto(a, fused, c.row);
            AddInto(a, fused, ROW_MEASURE, 2);
            a.Op8(OP_PushLocal, 2);
        };
        RUN runs[2];
        for (bool fused : {true, false}) {
            SCOPED_TRACE(fused ? "fused" : "one by one");
            const RUN run = Run(body, fused);
            EXPECT_FALSE(run.ran);
            EXPECT_EQ(run.calls, 1);
            EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
            runs[fused ? 0 : 1] = run;
        }
        EXPECT_EQ(runs[0].output, runs[1].output);
    }
}

TEST_F(FusedNativeTailTest, TheStepLimitCountsEveryInstructionOfTheSequence)
{
    // Instructions: the three pushes of the locals; PushLocal, PushRefLocal,
    // PushLocal, CallNative, PushResult, Add, SetLocal (fused), PushLocal;
    // SetResult; Pop; Rts: fourteen. A limit of n lets n - 1 run: the
    // native runs from a limit of 8 on, the whole run from 15.
    const auto body = [](ASSEMBLER& a, bool fused) {
        AddInto(a, fused, ROW_MEASURE, 2);
        a.Op8(OP_PushLocal, 2);
    };
    ExpectStepLimits(body, {15u, 14u, 11u, 10u, 9u, 8u, 7u}, 15u, 8u, 21 + 42);
}

TEST_F(FusedNativeCallTest, ATracerSeesEveryInstructionOfAFusedCall)
{
    ASSEMBLER a;
    a.Int(0).Op16(OP_SetGlobal, 1);  // the tracer's count
    a.Op(OP_PushNil).Op16(OP_PushFunction, 0).Op(OP_SetTracerFunction);
    a.Op16(OP_PushRefGlobal, 0).Int(21);  // locals 1 and 2
    const uint32_t call = a.Here();
    Call(a, true, ROW_MEASURE, 2, OP_PushLocal);
    a.Op(OP_SetResult).Op8(OP_Pop, 2).Op(OP_Rts);
    const uint32_t tracer = a.Here();  // counts in global 1; not traced itself
    a.Op16(OP_PushGlobal, 1).Op(OP_Inc).Op16(OP_SetGlobal, 1).Op(OP_PushZero).Return();
    program = Load(BuildProgram(a.code, 2, {}, {{"tracer", tracer, a.Here(), 1}}));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Prepare());
    EXPECT_EQ(program->GetVM()->dispatchCodes[call], uint8_t(FUSED_LocalLocalCallNative));
    program->globals[0].value.SetObject(NewInArena<HOLDER>());
    program->natives.push_back(&m_descriptor);
    g_fusedNativeCalls = 0;
    ASSERT_TRUE(program->Run(&Main())) << output;
    EXPECT_EQ(g_fusedNativeCalls, 1);
    ExpectInteger(42);
    // Traced one by one: SetTracerFunction, PushRefGlobal, PushInteger,
    // PushRefLocal, PushLocal, CallNative, PushResult, SetResult, Pop, Rts.
    EXPECT_EQ(program->globals[1].value.GetInteger(), 10);
    program->globals[0].value.Clear();
}

// An endless script made only of instructions with fast paths runs on its
// own operating-system thread; this thread must still get the script lock
// between two of its instructions, and stops it by clearing its running
// flag under that lock once the run has started. A run that never let the
// lock go would hang here: a watchdog ends the test program then (after
// long enough that a loaded machine's scheduling never trips it).
class LockSliceTest : public FusedRunTest {
protected:
    void StopsWhenAskedUnderTheLock(const std::vector<uint8_t>& code, const std::vector<FUNCTION_SPEC>& functions)
    {
        program = Load(BuildProgram(code, 0, {}, functions));
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->Prepare());
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(90), [&] { return finished; })) {
                std::fprintf(stderr, "the run never let the script lock go\n");
                std::_Exit(1);
            }
        });
        std::atomic<bool> ended{false};
        {
            SCRIPT_LOCKED locked;
            Main().running = 0;
        }
        std::thread runner([&] {
            program->Run(&Main());
            ended = true;
        });
        // The run raises the flag as it starts: asked to stop before that,
        // it would raise it again and never end. A loaded machine may start
        // the runner late, so the flag is waited for.
        for (bool started = false; !started; std::this_thread::yield()) {
            SCRIPT_LOCKED locked;
            started = Main().running != 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(ended.load());  // endless until asked
        {
            SCRIPT_LOCKED locked;
            Main().running = 0;
        }
        runner.join();
        EXPECT_TRUE(ended.load());
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        changed.notify_all();
        watchdog.join();
    }
};

TEST_F(LockSliceTest, AnEndlessLoopLetsTheLockGo)
{
    // set local 1 to 0, then forever: local 1 = local 1 + 1.
    ASSEMBLER a;
    a.Int(0);
    const uint32_t loop = a.Here();
    a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
    a.JumpBack(OP_Jump, loop);
    StopsWhenAskedUnderTheLock(a.code, {});
}

TEST_F(LockSliceTest, AnEndlessCountedLoopLetsTheLockGo)
{
    // local 1 from 0 while local 1 <> -1, adding 1: 2^32 passes.
    ASSEMBLER a;
    a.Int(0);
    const uint32_t top = a.Here();
    a.Op8(OP_PushLocal, 1).Int(-1).Op(OP_Cmpne);
    const uint32_t exit = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 1).Int(1).Op(OP_Add).Op8(OP_SetLocal, 1);
    a.JumpBack(OP_Jump, top);
    a.Patch(exit);
    a.Op8(OP_Pop, 1).Op(OP_Rts);
    StopsWhenAskedUnderTheLock(a.code, {});
}

TEST_F(LockSliceTest, AnEndlessRecursionLetsTheLockGo)
{
    // f(n): when 0 < n, f(n - 1) then f(n - 1), with no backward jump; 2^40
    // calls of f(40) never end, only 41 of them at a time deep.
    ASSEMBLER a;
    a.Int(40).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0).Op(OP_KillLocals);
    a.Op(OP_Rts);
    const uint32_t start = a.Here();
    a.Int(0).Op8(OP_PushLocal, 0).Op(OP_Cmpl);
    const uint32_t recurse = a.JumpForward(OP_Jt);
    a.Op(OP_Rts);
    a.Patch(recurse);
    for (int call = 0; call < 2; ++call)
        a.Op8(OP_PushLocal, 0).Int(1).Op(OP_Sub).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0).Op(OP_KillLocals);
    a.Op(OP_Rts);
    StopsWhenAskedUnderTheLock(a.code, {{"f", start, a.Here(), 2}});
}

// Methods called in a loop on an instance in a local, reading and writing
// its number and boolean fields (inherited ones too): 10 calls adding
// 3 i (3 * 45 = 135), the boolean true only after the first call.
TEST_F(CompilerTest, FusedMethodCallsAndFields)
{
    const std::string source =
        "class Base set total 0 set odd false end\n"
        "class Acc inherit Base\n"
        "  set count 0\n"
        "  to add v : set me.total me.total + v set me.count me.count + 1 set me.odd me.count = 1 end\n"
        "end\n"
        "to kernel [\n"
        "  set a new Acc\n"
        "  set i 0\n"
        "  while i < 10 [ a.add: i * 3 ? set i i + 1 ]\n"
        "  _Print a.total\n"
        "  _Print a.count\n"
        "  _Print a.odd\n"
        "  return 0\n"
        "]\n"
        "kernel\n";
    ASSERT_TRUE(CompileAndRun(source)) << output;
    EXPECT_EQ(output, "135\n10\nfalse\n");
}

namespace {

// "set t s + d._Get k" and "d._Add k x" with x worked out, which the run
// loop runs in line for a dictionary: each program runs with its fused
// instructions and again one instruction at a time (a step limit no run
// reaches sends every instruction through its handler, which knows no
// in-line form), and the two runs must print the same, failures and their
// reports included.
struct IN_LINE_CASE {
    const char* what;
    const char* body;      // the body of "to f [ ... ]", which returns a value
    const char* expected;  // what "_Print f" prints; null: the run fails
};

FIRST_REFERENCE_DATA* g_kept = nullptr;

// "_Keep x": keeps x for the test, beyond the run.
bool NativeKeep(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (g_kept) {
        g_kept->value.Clear();
        g_kept->value.Assign(arguments[0]);
    }
    thread->result.Clear();
    return true;
}

const NATIVE_ROW kKeepRows[] = {
    {"_Keep", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativeKeep, "Test. Keeps.", ""},
    NATIVE_ROW_END,
};

class InLineDictionaryTest : public CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        kept = std::make_unique<FIRST_REFERENCE_DATA>();
        g_kept = kept.get();
        keeper = std::make_unique<NATIVE_FUNCTION>(kKeepRows, nullptr, "Keeper", nullptr, 0);
        keeper->self = bound;
    }
    void TearDown() override
    {
        g_kept = nullptr;
        kept.reset();
        if (program)
            program->natives.clear();
        keeper.reset();
        CompilerTest::TearDown();
    }
    std::unique_ptr<FIRST_REFERENCE_DATA> kept;
    std::unique_ptr<NATIVE_FUNCTION> keeper;

    struct RUN {
        std::string output;
        bool ran;
    };
    RUN RunWay(const std::string& source, bool oneByOne)
    {
        if (program)
            program->natives.clear();
        output.clear();
        program = Make(source);
        if (!program)
            return {output, false};
        program->natives.push_back(&VectorDescriptor());
        program->natives.push_back(&HashMapDescriptor());
        program->natives.push_back(&HashMapEntryDescriptor());
        program->natives.push_back(keeper.get());
        if (!program->Prepare())
            return {output, false};
        if (oneByOne)
            program->GetVM()->stepLimit = uint64_t(1) << 40;
        const bool ran = program->Run(&Main());
        Main().result.Clear();
        return {output, ran};
    }
};

// Builds keys 0 .. 9 in order with values i % 7 (0 1 2 3 4 5 6 0 1 2).
#define ZANT_BUILT_TEN                                \
    "  set d new Dictionnary\n"                       \
    "  set i 0\n"                                     \
    "  while i < 10 [ d._Add i i % 7 set i i + 1 ]\n" \
    "  set s 0\n"

const IN_LINE_CASE kInLineCases[] = {
    // sum of i % 7: 0..6 twice (21 each), then 0..5 (15).
    {"whole keys in order", ZANT_BUILT_TEN
     "  while i < 20 [ d._Add i i % 7 set i i + 1 ]\n"
     "  set i 0\n"
     "  while i < 20 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s\n",
     "57\n"},
    // Keys from 9 down to 0: no key is the next whole number but the last.
    {"whole keys out of order",
     "  set d new Dictionnary\n"
     "  set i 9\n"
     "  while i >= 0 [ d._Add i i % 7 set i i - 1 ]\n"
     "  set s 0\n"
     "  set i 0\n"
     "  while i < 10 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s\n",
     "24\n"},
    // 3.0 equals the key 3 (3); "k" holds 5; a list key [1 2] holds 4.
    {"float, text and list keys", ZANT_BUILT_TEN
     "  set t \"k\"\n"
     "  d._Add t 5\n"
     "  set L [1 2]\n"
     "  d._Add L 4\n"
     "  set k 3.0\n"
     "  set s s + d._Get k\n"
     "  set s s + d._Get t\n"
     "  set M [1 2]\n"
     "  set s s + d._Get M\n"
     "  return s\n",
     "12\n"},
    // A text key added by the worked-out form: 0 + 1 + 2 ... through "a".
    {"a text key added with a worked-out value", ZANT_BUILT_TEN
     "  set t \"a\"\n"
     "  d._Add t i * 3\n"
     "  set s s + d._Get t\n"
     "  return s\n",
     "30\n"},
    // Values that are no plain numbers' copies: floats, a text.
    {"float values", ZANT_BUILT_TEN
     "  set d new Dictionnary\n"
     "  set i 0\n"
     "  while i < 4 [ d._Add i i * 0.5 set i i + 1 ]\n"
     "  set i 0\n"
     "  while i < 4 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s * 2\n",
     "6.000000\n"},
    // _GetAt 3's entry set to 40, key 4 set to 50, then keys 0..5 read:
    // 0 + 1 + 2 + 40 + 50 + 5.
    {"values changed through the entry and _Set", ZANT_BUILT_TEN
     "  set ent d._GetAt 3\n"
     "  ent._SetValue 40\n"
     "  d._Set 4 50\n"
     "  set i 0\n"
     "  while i < 6 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s\n",
     "98\n"},
    // Removed, then added again by the worked-out form: 6 * 2.
    {"a key removed and added again", ZANT_BUILT_TEN
     "  d._Remove 6\n"
     "  set i 6\n"
     "  d._Add i i * 2\n"
     "  set s s + d._Get i\n"
     "  return s\n",
     "12\n"},
    // Adding while walking: the walk and the adds as the language runs
    // them one by one (the bound stops it whatever the walk sees).
    {"added to while walked", ZANT_BUILT_TEN
     "  foreach x in d [ if i < 14 [ d._Add i i % 7 set i i + 1 ] set s s + 1 ]\n"
     "  set i 0\n"
     "  while i < 14 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s\n",
     nullptr},
    // "Vector" has rows of the same names: sum of i % 7 for i below 10.
    {"the rows of the same names on a Vector",
     "  set v new Vector\n"
     "  set i 0\n"
     "  while i < 10 [ v._Add i % 7 set i i + 1 ]\n"
     "  set s 0\n"
     "  set i 0\n"
     "  while i < 10 [ set s s + v._Get i set i i + 1 ]\n"
     "  return s\n",
     "24\n"},
    // The sum held in a text, and a text in the local stored into.
    {"a text added to", ZANT_BUILT_TEN
     "  set s \"a\"\n"
     "  set i 1\n"
     "  set s s + d._Get i\n"
     "  return s\n",
     nullptr},
    {"a text in the local stored into", ZANT_BUILT_TEN
     "  set t \"x\"\n"
     "  set i 2\n"
     "  set t s + d._Get i\n"
     "  return t\n",
     "2\n"},
    // The failures: a missing key reads unset, a key added twice, a
    // receiver that is no object or no dictionary.
    {"a missing key", ZANT_BUILT_TEN
     "  set k 50\n"
     "  set s s + d._Get k\n"
     "  return s\n",
     nullptr},
    {"a removed key", ZANT_BUILT_TEN
     "  d._Remove 6\n"
     "  set i 0\n"
     "  while i < 10 [ set s s + d._Get i set i i + 1 ]\n"
     "  return s\n",
     nullptr},
    {"a boolean key", ZANT_BUILT_TEN
     "  set b true\n"
     "  set s s + d._Get b\n"
     "  return s\n",
     nullptr},
    {"a key added twice", ZANT_BUILT_TEN
     "  set i 4\n"
     "  d._Add i i % 7\n"
     "  return s\n",
     nullptr},
    {"a number as the receiver",
     "  set d 5\n"
     "  set s 0\n"
     "  set i 0\n"
     "  set s s + d._Get i\n"
     "  return s\n",
     nullptr},
    {"a text as the receiver of _Add",
     "  set d \"text\"\n"
     "  set i 0\n"
     "  d._Add i i % 7\n"
     "  return 0\n",
     nullptr},
};

#undef ZANT_BUILT_TEN

}  // namespace

TEST_F(InLineDictionaryTest, GetAndAddRunAsTheirInstructionsOneByOne)
{
    for (const IN_LINE_CASE& c : kInLineCases) {
        SCOPED_TRACE(c.what);
        const std::string source = std::string("to f [\n") + c.body + "]\n_Print f\n";
        const RUN fused = RunWay(source, false);
        const RUN oneByOne = RunWay(source, true);
        EXPECT_EQ(fused.output, oneByOne.output);
        EXPECT_EQ(fused.ran, oneByOne.ran);
        if (c.expected) {
            EXPECT_TRUE(fused.ran) << fused.output;
            EXPECT_EQ(fused.output, c.expected);
        }
    }
}

TEST_F(InLineDictionaryTest, ADictionaryAddedToInLineSavesAsOneAddedToByItsFunction)
{
    // Keys 0 .. 19 with values i % 7, then 20 .. 23 with i * 0.5 and the
    // text key "t": in line, then through the row's function.
    const std::string source =
        "to f [\n"
        "  set d new Dictionnary\n"
        "  set i 0\n"
        "  while i < 20 [ d._Add i i % 7 set i i + 1 ]\n"
        "  while i < 24 [ d._Add i i * 0.5 set i i + 1 ]\n"
        "  set t \"t\"\n"
        "  d._Add t i + 1\n"
        "  _Keep d\n"
        "  return 0\n"
        "]\n"
        "f\n";
    ASSERT_TRUE(RunWay(source, false).ran) << output;
    ASSERT_EQ(kept->value.type, TYPE_OBJECT);
    // Saved with the chunks behind the first linked by class name, so that
    // the bytes hold no ids (the two dictionaries' ids differ).
    SCRIPT_VALUE::SetLinks(&ObjectLinksByRegistration());
    IO_MEM inLine;
    const bool inLineSaved = kept->value.GetObject()->Save(inLine, nullptr);

    FIRST_REFERENCE_DATA byFunction;
    byFunction.value.SetObject(CreateHashMap());
    // (Read through the root each time: an add may collect and move it.)
    auto map = [&] { return byFunction.value.GetObject(); };
    for (int32_t i = 0; i < 24; ++i) {
        SCRIPT_VALUE arguments[2];
        arguments[0].SetInteger(i);
        if (i < 20)
            arguments[1].SetInteger(i % 7);
        else
            arguments[1].SetFloat(float(i) * 0.5f);
        ASSERT_TRUE(HashMapNatives[0].function(arguments, &Main(), map()));
    }
    SCRIPT_VALUE arguments[2];
    STRING text("t");
    arguments[0].SetStringCopy(&text);
    arguments[1].SetInteger(25);
    ASSERT_TRUE(HashMapNatives[0].function(arguments, &Main(), map()));
    arguments[0].Clear();
    IO_MEM saved;
    EXPECT_EQ(map()->Save(saved, nullptr), inLineSaved);
    EXPECT_TRUE(inLineSaved);
    EXPECT_EQ(Bytes(inLine), Bytes(saved));

    // The save loads back into a dictionary that saves the same bytes.
    FIRST_REFERENCE_DATA loaded;
    loaded.value.SetObject(CreateHashMap());
    const std::vector<uint8_t> bytes = Bytes(saved);
    IO_MEM_EXTERNAL again(static_cast<const void*>(bytes.data()), uint32_t(bytes.size()), false);
    ASSERT_NE(loaded.value.GetObject()->Load(again, &Main()), nullptr);
    IO_MEM resaved;
    ASSERT_TRUE(loaded.value.GetObject()->Save(resaved, nullptr));
    EXPECT_EQ(Bytes(resaved), bytes);
    SetUpForPrograms();
}
