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
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "byte_code_assembler.h"
#include "compiler_fixture.h"
#include "runtime/script/fused_code.h"
#include "runtime/script/script_lock.h"
#include "runtime/script/vm.h"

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
    ASSEMBLER pushPushCompareJump;
    pushPushCompareJump.Op8(OP_PushLocal, 3).Int(10).Op(OP_Cmpl).Op16(OP_Jf, 4);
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
    ASSEMBLER threeConstants;
    threeConstants.Op8(OP_PushLocal, 2).Float(0.5f).Float(1.5f).Op(OP_Mul).Op(OP_Add).Float(0.5f);
    ASSEMBLER threeThenCompare;  // the outer operation a comparison: two pushes then Cmpl
    threeThenCompare.Int(1).Int(2).Int(3).Op(OP_Add).Op(OP_Cmpl);
    ASSEMBLER cut;  // the operation would lie past the end
    cut.Op8(OP_PushLocal, 0).Int(1);

    const std::vector<DISPATCH_CASE> cases = {
        {"local < constant, jump", Bytes(pushPushCompareJump), FUSED_PushPushCompareJump},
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
        {"s = s + i % 7", Bytes(accumulate), FUSED_PushPushPushOperateOperateSet + FUSED_MOD},
        {"f + 0.5 * 1.5", Bytes(threeConstants), FUSED_PushPushPushOperateOperate + FUSED_MUL},
        {"three pushes, then a comparison", Bytes(threeThenCompare), OP_PushInteger},
        {"sequence cut by the end", Bytes(cut), OP_PushLocal},
        {"no instruction", {uint8_t(kOpcodeCount), OP_Rts}, FUSED_BadOpcode},
        {"last opcode", {OP_LJump, 0, 0, 0, 0}, OP_LJump},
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
    const std::vector<CASE> cases = {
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
        EXPECT_EQ(output.substr(0, std::strlen(c.text)), c.text) << output;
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

// An endless script made only of instructions with fast paths runs on its
// own operating-system thread; this thread must still get the script lock
// between two of its instructions, and stops it by clearing its running
// flag under that lock. A run that never let the lock go would hang here:
// a watchdog ends the test program then.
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
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
                std::fprintf(stderr, "the run never let the script lock go\n");
                std::_Exit(1);
            }
        });
        std::atomic<bool> ended{false};
        std::thread runner([&] {
            program->Run(&Main());
            ended = true;
        });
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
