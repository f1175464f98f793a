// The value, arithmetic, logic, comparison, type-test and jump instructions,
// run from hand-assembled byte code at a program's top level.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "runtime/script/vm/vm.h"
#include "tests/runtime/script/program/byte_code_assembler.h"

namespace {

// Assembles short byte code programs, runs each at a program's top level through the fixture's
// RunCode, and compares the main thread's result, or the text it reported, with what is expected.
// Tables drive the value and failure tests: RunCases turns a row into pushes, instructions and a
// return, then hands the result to Check. The stack starts with the run's return marker, so
// hand-written sequences use local 1 upwards and must be back down to the marker at Rts. The
// fixture keeps result and output between runs, so the loops clear whichever of them they compare.
struct EXPECTED {
    enum KIND { INTEGER, FLOAT, BOOLEAN } kind;
    int32_t integer;
    float number;
};
EXPECTED I(int32_t v) { return {EXPECTED::INTEGER, v, 0}; }
EXPECTED F(float v) { return {EXPECTED::FLOAT, 0, v}; }
EXPECTED B(bool v) { return {EXPECTED::BOOLEAN, v ? 1 : 0, 0}; }

// isFloat picks which of the two numbers Push emits. The type matters as much as the value: two
// integers add to an integer that wraps, while 1 and 0.5f add to the float 1.5.
struct OPERAND {
    bool isFloat;
    int32_t integer;
    float number;
};
OPERAND Oi(int32_t v) { return {false, v, 0}; }
OPERAND Of(float v) { return {true, 0, v}; }

// Operands are pushed in the order listed, so the last one is on top: Sub with 3 and 5 computes 3
// - 5 = -2.
struct VALUE_CASE {
    const char* what;
    std::vector<OPERAND> operands;
    std::vector<OPCODE> ops;
    EXPECTED expected;
};

void Push(ASSEMBLER& a, const OPERAND& o)
{
    if (o.isFloat)
        a.Float(o.number);
    else
        a.Int(o.integer);
}

// Tests the type before the value, so an integer 1 does not pass for the float 1.0 or for true. A
// failed ASSERT here returns from Check alone; the caller's loop goes on with its next case.
void Check(const SCRIPT_VALUE& value, const EXPECTED& expected)
{
    switch (expected.kind) {
    case EXPECTED::INTEGER:
        ASSERT_TRUE(value.IsInteger());
        EXPECT_EQ(value.GetInteger(), expected.integer);
        break;
    case EXPECTED::FLOAT:
        ASSERT_TRUE(value.IsNumber());
        // IsNumber holds for integers as well, so a float result needs this second test.
        ASSERT_FALSE(value.IsInteger());
        // The margin is relative plus absolute: about 0.001 at 1024, and still 1e-6 at 0, where a
        // relative margin alone would allow nothing.
        EXPECT_NEAR(value.GetFloat(), expected.number, std::fabs(expected.number) * 1e-6f + 1e-6f);
        break;
    case EXPECTED::BOOLEAN:
        ASSERT_EQ(value.type, TYPE_BOOLEAN);
        EXPECT_EQ(value.GetBoolean(), expected.integer != 0);
        break;
    }
}

}  // namespace

class VMValuesTest : public ProgramTest {
protected:
    // Runs each case as a program of its own. A run that fails ends the whole table, because the
    // ASSERT returns from here; SCOPED_TRACE names the case in the message.
    void RunCases(const std::vector<VALUE_CASE>& cases)
    {
        for (const VALUE_CASE& c : cases) {
            SCOPED_TRACE(c.what);
            ASSEMBLER a;
            for (const OPERAND& o : c.operands)
                Push(a, o);
            for (OPCODE op : c.ops)
                a.Op(op);
            a.Return();
            output.clear();
            ASSERT_TRUE(RunCode(a.code)) << output;
            Check(Main().result, c.expected);
            EXPECT_EQ(Main().sp, 0);
            Main().result.Clear();
        }
    }
};

TEST_F(VMValuesTest, Arithmetic)
{
    // Integer results wrap at 32 bits: 65536 * 65536 is 2^32 and leaves 0. The smallest integer
    // divided by -1 has no 32-bit answer and would trap on some processors if divided directly, so
    // both Div and Mod have a row for it. Mod cuts 7.9 to 7 before taking 7 % 3 = 1. The inverse
    // functions are expected in degrees with 3.14159f as divisor, so ASin of 1 is about 90.00007
    // rather than 90.
    RunCases({
        {"Add wraps", {Oi(INT_MAX), Oi(1)}, {OP_Add}, I(INT_MIN)},
        {"Add int and float", {Oi(1), Of(0.5f)}, {OP_Add}, F(1.5f)},
        {"Sub", {Oi(3), Oi(5)}, {OP_Sub}, I(-2)},
        {"Sub wraps", {Oi(INT_MIN), Oi(1)}, {OP_Sub}, I(INT_MAX)},
        {"Mul wraps", {Oi(65536), Oi(65536)}, {OP_Mul}, I(0)},
        {"Mul float", {Oi(2), Of(1.5f)}, {OP_Mul}, F(3.0f)},
        {"Div truncates", {Oi(7), Oi(-2)}, {OP_Div}, I(-3)},
        {"Div smallest by -1", {Oi(INT_MIN), Oi(-1)}, {OP_Div}, I(INT_MIN)},
        {"Div float", {Oi(1), Of(2.0f)}, {OP_Div}, F(0.5f)},
        {"Mod sign of a", {Oi(-7), Oi(3)}, {OP_Mod}, I(-1)},
        {"Mod smallest by -1", {Oi(INT_MIN), Oi(-1)}, {OP_Mod}, I(0)},
        {"Mod reads integers", {Of(7.9f), Oi(3)}, {OP_Mod}, I(1)},
        {"Pow", {Oi(2), Oi(10)}, {OP_Pow}, F(1024.0f)},
        {"Integer truncates", {Of(-2.7f)}, {OP_Integer}, I(-2)},
        {"Abs integer", {Oi(-5)}, {OP_Abs}, I(5)},
        {"Abs float", {Of(-2.5f)}, {OP_Abs}, F(2.5f)},
        {"Neg", {Oi(3)}, {OP_Neg}, I(-3)},
        {"Neg smallest", {Oi(INT_MIN)}, {OP_Neg}, I(INT_MIN)},
        {"Inc wraps", {Oi(INT_MAX)}, {OP_Inc}, I(INT_MIN)},
        {"Dec float", {Of(0.5f)}, {OP_Dec}, F(-0.5f)},
        {"Sin degrees", {Oi(90)}, {OP_Sin}, F(1.0f)},
        {"Cos degrees", {Oi(0)}, {OP_Cos}, F(1.0f)},
        {"Tan degrees", {Oi(45)}, {OP_Tan}, F(1.0f)},
        {"ASin degrees", {Oi(1)}, {OP_ASin}, F(float(std::asin(1.0) * 180.0 / double(3.14159f)))},
        {"ATan degrees", {Oi(1)}, {OP_ATan}, F(float(std::atan(1.0) * 180.0 / double(3.14159f)))},
        {"Sqr", {Oi(16)}, {OP_Sqr}, F(4.0f)},
        {"Exp", {Oi(0)}, {OP_Exp}, F(1.0f)},
        {"Log", {Of(1.0f)}, {OP_Log}, F(0.0f)},
    });
}

TEST_F(VMValuesTest, LogicComparisonsAndTypeTests)
{
    // 16777217 is 2^24 + 1, which a float cannot hold: converted, it would round to 16777216 and
    // the two would compare equal. The row therefore shows that two integers are compared as
    // integers.
    RunCases({
        {"Cmpl", {Oi(1), Oi(2)}, {OP_Cmpl}, B(true)},
        {"Cmpg mixed", {Oi(1), Of(2.5f)}, {OP_Cmpg}, B(false)},
        {"Cmpge equal", {Oi(2), Oi(2)}, {OP_Cmpge}, B(true)},
        {"Cmple", {Oi(3), Oi(2)}, {OP_Cmple}, B(false)},
        {"Cmpeq int and float", {Oi(2), Of(2.0f)}, {OP_Cmpeq}, B(true)},
        {"Cmpne", {Oi(1), Oi(1)}, {OP_Cmpne}, B(false)},
        {"Cmpl of large integers stays exact", {Oi(16777217), Oi(16777216)}, {OP_Cmpg}, B(true)},
        {"IsNumber", {Oi(1)}, {OP_IsNumber}, B(true)},
        {"IsBoolean of a number", {Oi(1)}, {OP_IsBoolean}, B(false)},
        {"IsText of a number", {Oi(1)}, {OP_IsText}, B(false)},
    });
    // Booleans come from the instructions themselves.
    struct LOGIC {
        const char* what;
        std::vector<OPCODE> ops;
        bool expected;
    };
    // These rows need operands that Push cannot make, so the pushing instructions are part of ops.
    const std::vector<LOGIC> logic = {
        {"And", {OP_PushTrue, OP_PushFalse, OP_And}, false},
        {"Or", {OP_PushTrue, OP_PushFalse, OP_Or}, true},
        {"Xor", {OP_PushTrue, OP_PushTrue, OP_Xor}, false},
        {"Not", {OP_PushFalse, OP_Not}, true},
        {"Is", {OP_PushTrue, OP_PushTrue, OP_Is}, true},
        {"IsNot", {OP_PushTrue, OP_PushFalse, OP_IsNot}, true},
        {"IsNil of nil is false", {OP_PushNil, OP_IsNil}, false},
        {"IsBoolean", {OP_PushFalse, OP_IsBoolean}, true},
        {"IsFunction of nil", {OP_PushNil, OP_IsFunction}, false},
        {"IsIterator of a boolean", {OP_PushTrue, OP_IsIterator}, false},
    };
    for (const LOGIC& c : logic) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        for (OPCODE op : c.ops)
            a.Op(op);
        a.Return();
        ASSERT_TRUE(RunCode(a.code)) << output;
        Check(Main().result, B(c.expected));
        Main().result.Clear();
    }
}

TEST_F(VMValuesTest, IsNilOfAnUnsetLocal)
{
    // Local 5 of the top-level frame was never assigned.
    ASSEMBLER a;
    // IsNil is true for a slot that holds no value, but false for the value PushNil pushes, as the
    // logic table expects. The two must stay distinct.
    a.Op8(OP_PushLocal, 5).Op(OP_IsNil).Return();
    ASSERT_TRUE(RunCode(a.code)) << output;
    Check(Main().result, B(true));
}

TEST_F(VMValuesTest, GlobalsLocalsAndStackMoves)
{
    // At the top level local 0 is the return marker the run loop pushed.
    ASSEMBLER a;
    a.Int(5).Op16(OP_SetGlobal, 0);                 // g0 = 5
    a.Op16(OP_PushString, 0).Op16(OP_SetGlobal, 1);  // g1 = an owned copy of "hi"
    // The flag instructions take a boolean from the stack and the global's index from the code.
    a.Op(OP_PushTrue).Op16(OP_Persistent, 1);
    a.Op(OP_PushTrue).Op16(OP_SetReadOnly, 0);
    // PushZero makes the slot that SetLocal then fills: [marker, 0, 7] becomes [marker, 7].
    // Without it the 7 itself would be lying in slot 1.
    a.Op(OP_PushZero).Int(7).Op8(OP_SetLocal, 1);    // [marker, 7]
    a.Op16(OP_PushGlobal, 0).Op8(OP_PushLocal, 1).Op(OP_Add);  // [marker, 7, 12]
    // Repush counts from the top, starting at 1, so this doubles the 12. Counted as a local, slot
    // 1 would give 7 and a sum of 19.
    a.Op8(OP_Repush, 1).Op(OP_Add);                 // [marker, 7, 24]
    a.Op(OP_PushTop).Op8(OP_Pop, 1);
    // SetResult takes the 24 off the stack and Pop removes local 1, which leaves the marker for
    // Rts.
    a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
    ASSERT_TRUE(RunCode(a.code, 2, {"hi"})) << output;
    Check(Main().result, I(24));
    ASSERT_TRUE(program->globals[0].value.IsInteger());
    EXPECT_EQ(program->globals[0].value.GetInteger(), 5);
    ASSERT_EQ(program->globals[1].value.type, TYPE_STRING);
    EXPECT_FALSE(program->globals[1].value.IsReference());
    // Compares addresses, and the next line compares contents: the global must hold equal text in
    // a string object other than the program's constant.
    EXPECT_NE(program->globals[1].value.GetString(), program->strings[0].get());
    EXPECT_TRUE(program->globals[1].value.GetString()->EqualsText("hi"));
    // Flags are compared whole, so each instruction must have set its own bit on its own global
    // and nothing else.
    EXPECT_EQ(program->globals[0].flags, GLOBAL::kReadOnly);
    EXPECT_EQ(program->globals[1].flags, GLOBAL::kPersistent);
}

TEST_F(VMValuesTest, Jumps)
{
    // Sum of 1..10 in a loop: g0 counter, g1 sum; Jf leaves, Jump goes back.
    ASSEMBLER a;
    a.Int(0).Op16(OP_SetGlobal, 1).Int(1).Op16(OP_SetGlobal, 0);
    const uint32_t loop = a.Here();
    // The test stands before the body: at counter 11 the comparison is false and Jf leaves with 1
    // + ... + 10 = 55 in g1.
    a.Op16(OP_PushGlobal, 0).Int(10).Op(OP_Cmple);
    const uint32_t exit = a.JumpForward(OP_Jf);
    a.Op16(OP_PushGlobal, 1).Op16(OP_PushGlobal, 0).Op(OP_Add).Op16(OP_SetGlobal, 1);
    a.Op16(OP_PushGlobal, 0).Op(OP_Inc).Op16(OP_SetGlobal, 0);
    a.JumpBack(OP_Jump, loop);
    a.Patch(exit);
    a.Op(OP_PushTrue);
    const uint32_t skip = a.JumpForward(OP_Jt);
    a.Int(-1).Return();  // skipped
    a.Patch(skip);
    // LJump takes an absolute position. The instruction is 5 bytes, one for the opcode and four
    // for the target, so this target is the instruction right after it.
    const uint32_t far = a.Here() + 5;
    a.Op(OP_LJump).U32(far);
    a.Op16(OP_PushGlobal, 1).Return();
    // PushGlobal is 3 bytes and Return 2. If an encoding changes its size, this stops the test
    // before it runs code with a wrong target.
    ASSERT_EQ(a.Here(), far + 5);
    ASSERT_TRUE(RunCode(a.code, 2)) << output;
    Check(Main().result, I(55));
}

// Failing instructions report their name, sp and pc, and the run stops.
TEST_F(VMValuesTest, FailuresReportTheInstruction)
{
    struct FAILURE {
        const char* what;
        std::vector<uint8_t> code;
        const char* text;
    };
    // Offsets in the expected texts follow from the encoding: Int and Float take 5 bytes, Op16
    // takes 3, Op8 takes 2 and a plain Op takes 1.
    ASSEMBLER addString;
    addString.Op16(OP_PushString, 0).Int(1).Op(OP_Add).Return();
    ASSEMBLER divZero;
    divZero.Int(1).Float(0.0f).Op(OP_Div).Return();
    ASSEMBLER modZero;
    modZero.Int(1).Int(0).Op(OP_Mod).Return();
    ASSEMBLER jtNumber;
    jtNumber.Int(1).Op16(OP_Jt, 2).Op(OP_Rts);
    ASSEMBLER notNumber;
    notNumber.Int(1).Op(OP_Not).Return();
    ASSEMBLER cmpBoolean;
    cmpBoolean.Op(OP_PushTrue).Int(1).Op(OP_Cmpl).Return();
    ASSEMBLER popTooMany;
    popTooMany.Op8(OP_Pop, 2).Op(OP_Rts);
    ASSEMBLER sinBoolean;
    sinBoolean.Op(OP_PushTrue).Op(OP_Sin).Return();
    // nPC is the position after the failing instruction and its operands, and nSP counts the
    // marker. For the string Add, 3 + 5 + 1 gives nPC 9, and the marker with two operands gives
    // nSP 3. Div has already popped its divisor when it fails, hence 2, where Mod still shows 3.
    const std::vector<FAILURE> failures = {
        {"Add of a string", addString.code, "Add nSP = 3 nPC = 9\n"},
        {"Div by 0.0 pops b", divZero.code, "Div nSP = 2 nPC = 11\n"},
        {"Mod by 0 keeps both", modZero.code, "Mod nSP = 3 nPC = 11\n"},
        {"Jt on a number", jtNumber.code, "Jt nSP = 2 nPC = 8\n"},
        {"Not on a number", notNumber.code, "Not nSP = 2 nPC = 6\n"},
        {"Cmpl on a boolean", cmpBoolean.code, "Cmpl nSP = 3 nPC = 7\n"},
        {"Pop of more than stacked", popTooMany.code, "Pop nSP = 1 nPC = 2\n"},
        {"Sin of a boolean", sinBoolean.code, "Sin nSP = 2 nPC = 2\n"},
    };
    for (const FAILURE& f : failures) {
        SCOPED_TRACE(f.what);
        output.clear();
        EXPECT_FALSE(RunCode(f.code, 0, {"s"}));
        EXPECT_EQ(output, f.text);
        // The host goes on: the thread is back as before the run.
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(Main().frameCount, 0);
        EXPECT_EQ(Main().depth, 0);
    }
}

TEST_F(VMValuesTest, RunLoopFailures)
{
    struct FAILURE {
        const char* what;
        std::vector<uint8_t> code;
        const char* text;
        uint32_t functionStart;
    };
    // The accented letters are single Latin-1 bytes, written as escapes so that the encoding of
    // the source file cannot change them. In the unbalanced case Repush 2 copies the marker to the
    // top, so Rts ends the run while values are still stacked.
    const std::vector<FAILURE> failures = {
        // A report from inside a function is followed by the line naming it
        // (a loaded program knows no source lines).
        {"code ends without Rts", {OP_PushTrue, OP_Pop, 1},
         "VM : d\xE9passement du programme??? !!!\nVM : in function f\n", 0},
        {"unbalanced stack at the end", {OP_PushTrue, OP_PushTrue, OP_Pop, 1, OP_Repush, 2, OP_Rts},
         "VM : probl\xE8me de pile??? !!!\n", 0},
        {"a call that returns to the run's marker", {OP_Jsr, 0, 0, OP_Rts, OP_SetResult, OP_Rts},
         "VM : probl\xE8me de pile??? !!!\n", 4},
    };
    for (const FAILURE& f : failures) {
        SCOPED_TRACE(f.what);
        output.clear();
        EXPECT_FALSE(RunCode(f.code, 0, {}, {{"f", f.functionStart, uint32_t(f.code.size()), 1}}));
        EXPECT_EQ(output, f.text);
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(Main().depth, 0);
        EXPECT_EQ(Main().frameCount, 0);
    }
}

TEST_F(VMValuesTest, RandFollowsTheCLibraryGenerator)
{
    // The seed is shared by the whole VM, so it is set here; otherwise the numbers would depend on
    // which Rand calls ran before.
    VM::randomSeed = 1;
    ASSEMBLER a;
    a.Op(OP_Rand).Op(OP_Rand).Op(OP_Add).Return();
    ASSERT_TRUE(RunCode(a.code)) << output;
    // seed 1: 41, then 18467 (the C library's first two numbers).
    Check(Main().result, I(41 + 18467));
}
