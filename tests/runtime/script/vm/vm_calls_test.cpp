// Calls and returns, function values, host calls of script functions,
// native calls with their failure box, breakpoints, the tracer, and the
// stack and frame limits.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/vm.h"
#include "tests/runtime/script/program/byte_code_assembler.h"

namespace {

// The call protocol of a call site: arguments, "me", Locals, the call,
// KillLocals, PushResult.
void CallSite(ASSEMBLER& a, uint16_t function, std::initializer_list<int32_t> arguments)
{
    for (int32_t value : arguments)
        a.Int(value);
    a.Op(OP_PushNil).Op8(OP_Locals, uint8_t(arguments.size() + 1));
    a.Op16(OP_Jsr, function).Op(OP_KillLocals).Op(OP_PushResult);
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), as function 0 at `start`.
void EmitFib(ASSEMBLER& a)
{
    a.Op8(OP_PushLocal, 0).Int(2).Op(OP_Cmpl);
    const uint32_t recurse = a.JumpForward(OP_Jf);
    a.Op8(OP_PushLocal, 0).Return();
    a.Patch(recurse);
    a.Op8(OP_PushLocal, 0).Op(OP_Dec).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0).Op(OP_KillLocals);
    a.Op(OP_PushResult);
    a.Op8(OP_PushLocal, 0).Int(2).Op(OP_Sub).Op(OP_PushNil).Op8(OP_Locals, 2).Op16(OP_Jsr, 0);
    a.Op(OP_KillLocals).Op(OP_PushResult).Op(OP_Add).Return();
}

int g_nativeCalls = 0;
int g_failuresLeft = 0;
int g_callsBeforeFailing = 0;  // calls that succeed before the failures
NATIVE_FUNCTION* g_unbindAfterCall = nullptr;  // loses its bound object at the next call

bool NativeTwice(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    ++g_nativeCalls;
    if (g_callsBeforeFailing > 0)
        --g_callsBeforeFailing;
    else if (g_failuresLeft > 0) {
        --g_failuresLeft;
        return false;
    }
    int32_t value = 0;
    if (!GetNumberArgument(arguments[0], value))
        return false;
    thread->result.Clear();
    thread->result.SetInteger(value * 2);
    if (g_unbindAfterCall)
        g_unbindAfterCall->self = nullptr;
    return true;
}

const NATIVE_ROW kRows[] = {
    {"_Twice", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, NativeTwice, "", ""},
    NATIVE_ROW_END,
};

}  // namespace

class VMCallsTest : public ProgramTest {};

TEST_F(VMCallsTest, CallsAndReturns)
{
    struct CASE {
        const char* what;
        int32_t argument;
        int32_t expected;
        uint32_t calls;  // 2 fib(n + 1) - 1
    };
    const CASE cases[] = {{"fib 0", 0, 0, 1}, {"fib 1", 1, 1, 1}, {"fib 10", 10, 55, 177}, {"fib 15", 15, 610, 1973}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        CallSite(a, 0, {c.argument});
        a.Return();
        const uint32_t start = a.Here();
        EmitFib(a);
        ASSERT_TRUE(RunCode(a.code, 0, {}, {{"fib", start, a.Here(), 2}})) << output;
        ASSERT_TRUE(Main().result.IsInteger());
        EXPECT_EQ(Main().result.GetInteger(), c.expected);
        EXPECT_EQ(Main().depth, 0);
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(program->GetFunction(0)->GetCallCount(), c.calls);
    }
}

TEST_F(VMCallsTest, FunctionValuesAndHostCalls)
{
    ASSEMBLER a;
    // Top level: f = PushFunction 0; JsrPop with 7 and "me"; result 49.
    a.Int(7).Op(OP_PushNil).Op8(OP_Locals, 2).Op(OP_PushNil).Op16(OP_PushFunction, 0).Op(OP_JsrPop);
    a.Op(OP_KillLocals);
    // JsrPop of a function declared but never defined does nothing.
    a.Op(OP_PushNil).Op16(OP_PushFunction, 1).Op(OP_JsrPop);
    a.Op(OP_PushResult).Return();
    const uint32_t square = a.Here();
    a.Op8(OP_PushLocal, 0).Op8(OP_PushLocal, 0).Op(OP_Mul).Return();
    const std::vector<FUNCTION_SPEC> functions = {{"square", square, a.Here(), 2},
                                                  {"declared", FUNCTION::kNoCode, FUNCTION::kNoCode, 1}};
    ASSERT_TRUE(RunCode(a.code, 0, {}, functions)) << output;
    ASSERT_TRUE(Main().result.IsInteger());
    EXPECT_EQ(Main().result.GetInteger(), 49);

    // The host calls the function value: the argument, then self (0).
    SCRIPT_VALUE function;
    function.InitFunction(program->FindFunction("square"));
    SCRIPT_VALUE argument;
    argument.SetInteger(-9);
    ASSERT_TRUE(Main().Push(argument));
    SCRIPT_VALUE result;
    ASSERT_TRUE(program->CallFunctionResult(&Main(), function, &result, true));
    ASSERT_TRUE(result.IsInteger());
    EXPECT_EQ(result.GetInteger(), 81);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().depth, 0);

    // Through the value links, as callbacks do.
    ASSERT_TRUE(Main().Push(argument));
    SCRIPT_VALUE linked;
    ASSERT_TRUE(function.CallOrPop(&Main(), &linked, 1));
    EXPECT_EQ(linked.GetInteger(), 81);

    // A value that is not a function is no call.
    EXPECT_FALSE(program->CallFunctionResult(&Main(), argument, &result, false));
}

TEST_F(VMCallsTest, BadCallsFail)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> code;
        const char* text;
    };
    ASSEMBLER declared;
    declared.Op(OP_PushNil).Op8(OP_Locals, 1).Op16(OP_Jsr, 0).Op(OP_Rts);
    ASSEMBLER rtsString;
    rtsString.Op16(OP_PushString, 0).Op(OP_Rts);
    ASSEMBLER jsrPopNumber;
    jsrPopNumber.Int(3).Op(OP_JsrPop).Op(OP_Rts);
    ASSEMBLER localsTooMany;
    localsTooMany.Op8(OP_Locals, 5).Op(OP_Rts);
    ASSEMBLER setLocalAbove;
    setLocalAbove.Int(1).Op8(OP_SetLocal, 4).Op(OP_Rts);
    ASSEMBLER killCaller;
    killCaller.Op(OP_KillLocals).Op(OP_Rts);
    ASSEMBLER forged;
    forged.Int(1000).Op(OP_Rts);
    const std::vector<CASE> cases = {
        {"Jsr of a function without code", declared.code, "Jsr nSP = 2 nPC = 6\n"},
        {"Rts to a string", rtsString.code, "Rts nSP = 2 nPC = 4\n"},
        {"JsrPop of a number", jsrPopNumber.code, "JsrPop nSP = 2 nPC = 6\n"},
        {"Locals over more than stacked", localsTooMany.code, "Locals nSP = 1 nPC = 2\n"},
        {"SetLocal above the stack top", setLocalAbove.code, "SetLocal nSP = 2 nPC = 7\n"},
        {"KillLocals cannot close the caller's frame", killCaller.code, "KillLocals nSP = 1 nPC = 1\n"},
        {"a forged return cannot pop the caller's function", forged.code, "Rts nSP = 1 nPC = 1000\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        EXPECT_FALSE(RunCode(c.code, 0, {"s"}, {{"f", FUNCTION::kNoCode, FUNCTION::kNoCode, 1}}));
        EXPECT_EQ(output, c.text);
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(Main().frameCount, 0);
        EXPECT_EQ(Main().depth, 0);
    }
}

// 256 frames or 1024 values stop the run with the stack message; the host
// goes on and runs the next program.
TEST_F(VMCallsTest, StackAndFrameLimits)
{
    ASSEMBLER deep;  // f calls itself for ever
    CallSite(deep, 0, {});
    deep.Return();
    const uint32_t start = deep.Here();
    CallSite(deep, 0, {1});
    deep.Return();
    ASSEMBLER wide;  // pushes for ever
    const uint32_t loop = wide.Here();
    wide.Op(OP_PushZero).JumpBack(OP_Jump, loop);

    // The system's text, what happened in plain words (the function
    // named), and where.
    const std::string full = "VM : probl\xE8me de pile??? !!!\n"
                             "what happened: the stack of calls is full in function recurse"
                             " (a function that calls itself without end?)\n"
                             "VM : in function recurse\n";
    output.clear();
    EXPECT_FALSE(RunCode(deep.code, 0, {}, {{"recurse", start, deep.Here(), 2}}));
    EXPECT_EQ(output, full);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().frameCount, 0);
    EXPECT_EQ(Main().depth, 0);

    // Dumped, the report is followed by the call stack: the run's frame
    // and 255 frames of calls reach the limit, the last one opened by
    // Locals before its Jsr, so 254 calls are under way.
    SCRIPT::SetWhatOnError(1);
    output.clear();
    EXPECT_FALSE(RunCode(deep.code, 0, {}, {{"recurse", start, deep.Here(), 2}}));
    std::string calls;
    for (int i = 0; i < 254; ++i)
        calls += "recurse\n";
    EXPECT_EQ(output, full + "CALLSTACK \\*" + calls + "*\\\n");
    SCRIPT::SetWhatOnError(2);

    output.clear();
    EXPECT_FALSE(RunCode(wide.code));
    EXPECT_EQ(output, "VM : probl\xE8me de pile??? !!!\n");
    EXPECT_EQ(Main().sp, 0);

    ASSEMBLER fine;
    fine.Int(3).Return();
    ASSERT_TRUE(RunCode(fine.code));
    EXPECT_EQ(Main().result.GetInteger(), 3);
}

// The call stack is written by the program's dump, which on-error mode 1
// makes at once, mode 0 when the box is answered OK, and mode 2 never.
TEST_F(VMCallsTest, TheCallStackBelongsToTheDumpOfTheOnErrorModes)
{
    // The top level calls f, whose Add of a text fails: the marker, the
    // nil "me", the return address and the two operands are stacked
    // (sp 5); f starts at 10, after the call site (9 bytes) and Return,
    // so pc is 10 + 5 + 3 + 1 after the Add.
    ASSEMBLER a;
    CallSite(a, 0, {});
    a.Return();
    const uint32_t start = a.Here();
    a.Int(1).Op16(OP_PushString, 0).Op(OP_Add).Return();
    const std::string report =
        "Add nSP = 5 nPC = 19\nwhat happened: arithmetic on a value that is not a number\nVM : in function f\n";
    struct CASE {
        const char* what;
        int32_t mode;
        SCRIPT_BOX_ANSWER answer;
        std::string output;
        int dumps;
    };
    const CASE cases[] = {
        {"no dump", 2, SCRIPT_BOX_OK, report, 0},
        {"dump at once", 1, SCRIPT_BOX_CANCEL, report + "CALLSTACK \\*f\n*\\\n", 1},
        {"asked, answered OK", 0, SCRIPT_BOX_OK, report + "CALLSTACK \\*f\n*\\\n", 1},
        {"asked, answered Cancel", 0, SCRIPT_BOX_CANCEL, report, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRIPT::SetWhatOnError(c.mode);
        SetScriptHeadlessAnswer(SCRIPT_BOX_OK_CANCEL, c.answer);
        program = Load(BuildProgram(a.code, 0, {"s"}, {{"f", start, a.Here(), 1}}));
        ASSERT_NE(program, nullptr);
        int dumps = 0;
        program->stateDumpCallback = [&](SCRIPT* dumped, VM_THREAD* thread) {
            ++dumps;
            EXPECT_EQ(dumped, program.get());
            EXPECT_EQ(thread, &Main());
        };
        output.clear();
        EXPECT_FALSE(program->Run(&Main()));
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(dumps, c.dumps);
        EXPECT_EQ(Main().sp, 0);
        EXPECT_EQ(Main().depth, 0);
    }
    SCRIPT::SetWhatOnError(2);
}

// A host call that leaves values above the stack it found (push-self on a
// function that takes no value) prints the stack message, shows the
// state, drops the values and fails.
TEST_F(VMCallsTest, AHostCallThatLeavesValuesFailsWithTheStackMessage)
{
    ASSEMBLER a;
    a.Return();
    const uint32_t start = a.Here();
    a.Int(4).Return();
    program = Load(BuildProgram(a.code, 0, {}, {{"none", start, a.Here(), 0}, {"one", start, a.Here(), 1}}));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Prepare());
    int dumps = 0;
    program->stateDumpCallback = [&](SCRIPT*, VM_THREAD*) { ++dumps; };
    SCRIPT_VALUE function;
    function.InitFunction(program->FindFunction("none"));
    SCRIPT_VALUE result;
    output.clear();
    EXPECT_FALSE(program->CallFunctionResult(&Main(), function, &result, true));
    EXPECT_EQ(output, "\n\n\nprobl\xE8me de pile!!!!\n");
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().depth, 0);
    EXPECT_EQ(result.type, TYPE_NONE);

    // The same code taking its "me" is a good call.
    function.InitFunction(program->FindFunction("one"));
    output.clear();
    ASSERT_TRUE(program->CallFunctionResult(&Main(), function, &result, true)) << output;
    EXPECT_EQ(result.GetInteger(), 4);
    EXPECT_EQ(output, "");
    EXPECT_EQ(Main().sp, 0);
}

TEST_F(VMCallsTest, NativeCallsAndTheFailureBox)
{
    g_nativeCalls = 0;
    g_failuresLeft = 0;
    HOLDER* holder = NewInArena<HOLDER>();
    NATIVE_FUNCTION descriptor(kRows, nullptr, "Holder", nullptr, 0);
    descriptor.self = holder;

    ASSEMBLER a;
    a.Int(21).Op(OP_CallNative).U8(0).U16(0).U8(1).Op(OP_PushResult).Return();
    const std::vector<uint8_t> bytes = BuildProgram(a.code);

    struct CASE {
        const char* what;
        int failures;
        SCRIPT_BOX_ANSWER answer;
        bool runs;
        int calls;
    };
    const CASE cases[] = {
        {"succeeds", 0, SCRIPT_BOX_CANCEL, true, 1},
        {"Cancel stops the run", 1, SCRIPT_BOX_CANCEL, false, 1},
        {"Continue goes on", 1, SCRIPT_BOX_CONTINUE, true, 1},
        {"Try Again calls again", 2, SCRIPT_BOX_TRY_AGAIN, true, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_nativeCalls = 0;
        g_failuresLeft = c.failures;
        SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, c.answer);
        program = Load(bytes);
        ASSERT_NE(program, nullptr);
        program->natives.push_back(&descriptor);
        output.clear();
        Main().result.Clear();
        EXPECT_EQ(program->Run(&Main()), c.runs) << output;
        EXPECT_EQ(g_nativeCalls, c.calls);
        if (c.runs && c.answer != SCRIPT_BOX_CONTINUE) {
            EXPECT_EQ(Main().result.GetInteger(), 42);
        }
        if (!c.runs) {
            // Cancel: the row's name, then the report of the CallNative
            // (the argument and the marker stacked, pc moved back one byte
            // from 10, past the operands).
            EXPECT_EQ(output, "_Twice\nCallNative nSP = 2 nPC = 9\n");
        }
        EXPECT_EQ(Main().sp, 0);
        EXPECT_FALSE(Main().HasExtraRoot(reinterpret_cast<NATIVE_OBJECT**>(&holder)));
    }
    // A native table the program does not have.
    ASSEMBLER missing;
    missing.Op(OP_CallNative).U8(3).U16(0).U8(0).Op(OP_Rts);
    output.clear();
    EXPECT_FALSE(RunCode(missing.code));
    EXPECT_EQ(output, "CallNative nSP = 1 nPC = 1\n");
}

// Calls after the first of a run go through what the first found: a later
// call fails, is tried again or goes on exactly as a first call does, and a
// table that lost its bound object fails as the handler has it fail.
TEST_F(VMCallsTest, LaterCallsOfABoundNativeBehaveAsTheFirst)
{
    HOLDER* holder = NewInArena<HOLDER>();
    NATIVE_FUNCTION descriptor(kRows, nullptr, "Holder", nullptr, 0);

    // Three calls "_Twice 21", each 13 bytes: PushInteger (5), CallNative
    // (5), PushResult, then Pop 1 (2) or SetResult and Rts.
    constexpr int kCalls = 3;
    ASSEMBLER a;
    for (int i = 0; i < kCalls; ++i) {
        a.Int(21).Op(OP_CallNative).U8(0).U16(0).U8(1).Op(OP_PushResult);
        if (i + 1 < kCalls)
            a.Op8(OP_Pop, 1);
    }
    a.Return();
    const std::vector<uint8_t> bytes = BuildProgram(a.code);
    // The report of a call stopped at call `n` (from 1): the argument and
    // the marker stacked, pc one byte back from past its operands.
    auto report = [](int n) {
        return "CallNative nSP = 2 nPC = " + std::to_string(5 + 13 * (n - 1) + 4) + "\n";
    };

    struct CASE {
        const char* what;
        int goodCalls;  // before the failures
        int failures;
        SCRIPT_BOX_ANSWER answer;
        bool unbind;  // the descriptor loses its object after the good calls
        bool runs;
        int calls;
        std::string output;
    };
    const CASE cases[] = {
        {"every call succeeds", kCalls, 0, SCRIPT_BOX_CANCEL, false, true, kCalls, ""},
        {"Cancel at the second call", 1, 1, SCRIPT_BOX_CANCEL, false, false, 2, "_Twice\n" + report(2)},
        {"Cancel at the third call", 2, 1, SCRIPT_BOX_CANCEL, false, false, 3, "_Twice\n" + report(3)},
        {"Try Again at the third call", 2, 2, SCRIPT_BOX_TRY_AGAIN, false, true, kCalls + 2, ""},
        {"Continue at the second call", 1, 1, SCRIPT_BOX_CONTINUE, false, true, kCalls, ""},
        // No object is stacked under the argument: the call fails before
        // the native runs, its operands read.
        {"the object gone after the first call", 1, 0, SCRIPT_BOX_CANCEL, true, false, 1,
         "CallNative nSP = 2 nPC = 23\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        descriptor.self = holder;
        g_nativeCalls = 0;
        g_callsBeforeFailing = c.goodCalls;
        g_failuresLeft = c.failures;
        SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, c.answer);
        program = Load(bytes);
        ASSERT_NE(program, nullptr);
        program->natives.push_back(&descriptor);
        if (c.unbind)
            g_unbindAfterCall = &descriptor;  // by the native, as a bound object's end does
        output.clear();
        Main().result.Clear();
        EXPECT_EQ(program->Run(&Main()), c.runs) << output;
        EXPECT_EQ(g_nativeCalls, c.calls);
        EXPECT_EQ(output, c.output);
        if (c.runs && c.answer != SCRIPT_BOX_CONTINUE) {
            EXPECT_EQ(Main().result.GetInteger(), 42);
        }
        EXPECT_EQ(Main().sp, 0);
        g_unbindAfterCall = nullptr;
    }
    g_callsBeforeFailing = 0;
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
}

// A compiled program may name fewer arguments than the row requires: the
// call fails before the native runs, so the native never reads values
// below its arguments or past the stack's top.
TEST_F(VMCallsTest, ANativeCallWithFewerArgumentsThanItsRowRequiresFails)
{
    HOLDER* holder = NewInArena<HOLDER>();
    NATIVE_FUNCTION descriptor(kRows, nullptr, "Holder", nullptr, 0);
    descriptor.self = holder;
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CONTINUE);

    struct CASE {
        const char* what;
        bool pushArgument;  // a value under the call all the same
        uint8_t count;
        bool runs;
        int calls;
    };
    const CASE cases[] = {
        {"no argument named, none stacked", false, 0, false, 0},
        {"no argument named, a value below", true, 0, false, 0},
        {"the required count", true, 1, true, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_nativeCalls = 0;
        g_failuresLeft = 0;
        ASSEMBLER a;
        if (c.pushArgument)
            a.Int(21);
        a.Op(OP_CallNative).U8(0).U16(0).U8(c.count).Op(OP_PushResult).Return();
        program = Load(BuildProgram(a.code));
        ASSERT_NE(program, nullptr);
        program->natives.push_back(&descriptor);
        output.clear();
        EXPECT_EQ(program->Run(&Main()), c.runs) << output;
        EXPECT_EQ(g_nativeCalls, c.calls);
        if (!c.runs) {
            EXPECT_NE(output.find("_Twice : 0 argument(s) given, 1 required\n"), std::string::npos) << output;
        }
    }
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
}

// A row far down a long table runs its own function; a row past the end
// fails the call, also after the descriptor was given a shorter table.
TEST_F(VMCallsTest, ANativeCallRunsTheRowItNamesWhereverItLies)
{
    constexpr uint16_t kLast = 299;
    std::vector<NATIVE_ROW> rows(kLast + 1, NATIVE_ROW{"_Other", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE},
                                                       TYPE_NUMERIC, nullptr, "", ""});
    rows[kLast] = kRows[0];
    rows.push_back(NATIVE_ROW_END);
    HOLDER* holder = NewInArena<HOLDER>();
    NATIVE_FUNCTION descriptor(rows.data(), nullptr, "Holder", nullptr, 0);
    descriptor.self = holder;

    struct CASE {
        const char* what;
        const NATIVE_ROW* table;
        uint16_t row;
        bool runs;
    };
    const CASE cases[] = {
        {"the last row", rows.data(), kLast, true},
        {"past the last row", rows.data(), kLast + 1, false},
        {"the same row once the table is shorter", kRows, kLast, false},
        {"the first row of the shorter table", kRows, 0, true},
    };
    ASSEMBLER a;
    a.Int(21).Op(OP_CallNative).U8(0).U16(0).U8(1).Op(OP_PushResult).Return();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // PushInteger (5 bytes), then CallNative: table, row (u16), count.
        a.code[7] = uint8_t(c.row);
        a.code[8] = uint8_t(c.row >> 8);
        program = Load(BuildProgram(a.code));
        ASSERT_NE(program, nullptr);
        descriptor.table = c.table;
        program->natives.push_back(&descriptor);
        g_nativeCalls = 0;
        output.clear();
        EXPECT_EQ(program->Run(&Main()), c.runs) << output;
        EXPECT_EQ(g_nativeCalls, c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(Main().result.type, TYPE_NUMERIC);
            EXPECT_EQ(Main().result.GetInteger(), 42);
        } else {
            // Stopped with its operands read: the marker and 21 stacked.
            EXPECT_EQ(output, "CallNative nSP = 2 nPC = 10\n");
        }
        Main().result.Clear();
        program->natives.clear();
    }
}

namespace {

// A native class of another name than "Holder".
class OTHER_HOLDER : public HOLDER {
public:
    const char* GetClassName() const override { return "Other"; }
};

}  // namespace

// One call site meeting objects of several kinds, each call through the
// row of class "Holder": holders take it whatever came before them; an
// object of another class is refused even after holders passed, and so
// is an instance of a script class other than "Holder" after an instance
// of script class "Holder" (both are instances of one native type).
TEST_F(VMCallsTest, ANativeCallAsksEveryNewKindOfObjectWhetherItTakesTheCall)
{
    NATIVE_FUNCTION descriptor(kRows, nullptr, "Holder", nullptr, 0);  // not bound: the object is stacked
    // By kind: 0 and 1 the holders, 2 the other native object (globals 0
    // to 2), 3 and 4 new instances of script classes "Holder" and "Plain".
    enum { FIRST, SECOND, OTHER, SCRIPTED_HOLDER, SCRIPTED_PLAIN };
    const std::vector<CLASS_SPEC> classes = {{"Holder", -1, {}, {}}, {"Plain", -1, {}, {}}};
    struct CASE {
        const char* what;
        std::vector<int> objects;
        int calls;  // calls that ran: all of them, or all before the refused one
    };
    const CASE cases[] = {
        {"holders, again and again", {FIRST, SECOND, FIRST, SECOND}, 4},
        {"another class after holders", {FIRST, SECOND, OTHER, FIRST}, 2},
        {"another class first", {OTHER, FIRST}, 0},
        {"script class Holder, then a holder", {SCRIPTED_HOLDER, FIRST, SCRIPTED_HOLDER}, 3},
        {"script class Plain after script class Holder", {SCRIPTED_HOLDER, SCRIPTED_HOLDER, SCRIPTED_PLAIN}, 2},
        {"script class Plain after a holder", {FIRST, SCRIPTED_PLAIN}, 1},
    };
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Per object: the object, 21, the call, its result dropped.
        ASSEMBLER a;
        std::vector<uint32_t> callsAt;
        for (int kind : c.objects) {
            if (kind >= SCRIPTED_HOLDER)
                a.Op16(OP_NewScriptable, uint16_t(kind - SCRIPTED_HOLDER));
            else
                a.Op16(OP_PushRefGlobal, uint16_t(kind));
            a.Int(21);
            callsAt.push_back(uint32_t(a.code.size()));
            a.Op(OP_CallNative).U8(0).U16(0).U8(1).Op(OP_PushResult).Op8(OP_Pop, 1);
        }
        a.Op(OP_PushNil).Return();
        program = Load(BuildProgram(a.code, 3, {}, {}, classes));
        ASSERT_NE(program, nullptr);
        // Each object is held by its global (a root once the program has
        // its VM) before the next allocation, which may move it.
        ASSERT_TRUE(program->Prepare());
        program->globals[0].value.SetObject(NewInArena<HOLDER>());
        program->globals[1].value.SetObject(NewInArena<HOLDER>());
        program->globals[2].value.SetObject(NewInArena<OTHER_HOLDER>());
        program->natives.push_back(&descriptor);
        g_nativeCalls = 0;
        output.clear();
        const bool whole = c.calls == int(c.objects.size());
        EXPECT_EQ(program->Run(&Main()), whole) << output;
        EXPECT_EQ(g_nativeCalls, c.calls);
        if (!whole) {
            // Refused with its operands read: the marker, the object and 21
            // stacked, pc past the instruction.
            const std::string report =
                "CallNative nSP = 3 nPC = " + std::to_string(callsAt[size_t(c.calls)] + 5) + "\n";
            EXPECT_EQ(output, report);
        }
        EXPECT_EQ(Main().GetExtraRootCount(), 0u);
        for (uint32_t g = 0; g < 3; ++g)
            program->globals[g].value.Clear();
        program.reset();
    }
}

TEST_F(VMCallsTest, BreakpointsAndTheTracer)
{
    ASSEMBLER a;
    a.Op(OP_Breakpoint).Int(0).Op16(OP_SetGlobal, 0).Op(OP_PushNil).Op16(OP_PushFunction, 0).Op(OP_SetTracerFunction);
    a.Op(OP_PushTrue).Op8(OP_Pop, 1).Op(OP_Breakpoint).Int(1).Return();
    const uint32_t tracer = a.Here();  // counts in g0; not traced itself
    a.Op16(OP_PushGlobal, 0).Op(OP_Inc).Op16(OP_SetGlobal, 0).Op(OP_PushZero).Return();
    program = Load(BuildProgram(a.code, 1, {}, {{"tracer", tracer, a.Here(), 1}}));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Prepare());
    std::vector<uint32_t> hits;
    program->GetVM()->breakpointHandler = [&](uint32_t pc, VM_THREAD*) { hits.push_back(pc); };
    ASSERT_TRUE(program->Run(&Main())) << output;
    EXPECT_EQ(hits, (std::vector<uint32_t>{1, 18}));
    // Traced: SetTracerFunction, PushTrue, Pop, Breakpoint, PushInteger, SetResult, Rts.
    EXPECT_EQ(program->globals[0].value.GetInteger(), 7);
    EXPECT_EQ(Main().result.GetInteger(), 1);
}
