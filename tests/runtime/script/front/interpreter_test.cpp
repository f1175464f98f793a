// The direct interpreter: literals, lists, value instructions, variables,
// control structures, definitions, native calls, the instructions it does
// not perform, its messages, data mode and its bounds. Expected values are
// worked out from the language's rules by hand.
#include <cmath>
#include <cstring>

#include "interpreter_fixture.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/front/interpreter_messages.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/function.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- single items: literals and value instructions

struct NUMBER_CASE {
    const char* text;
    // Characters read, counting leading spaces but not trailing ones: "  7 " gives 3.
    int32_t consumed;
    // Whether the number is held as an integer or as a float; `expected` alone cannot tell 1000
    // from 1000.0.
    bool isInteger;
    double expected;
};

TEST_F(InterpreterTest, NumbersAndValueInstructions)
{
    // Prefix instructions nest without brackets: "sum sum 1 2 mul 3 4" is (1 + 2) + (3 * 4) = 15.
    // Integer division drops the fraction towards zero, so "div -7 2" gives -3 and not -4. Item
    // positions start at 0, so "item 1 [10 20 30]" gives 20. Angles are in degrees, and power
    // gives a float even for two integers.
    const NUMBER_CASE cases[] = {
        {"12", 2, true, 12},
        {"-1.5", 4, false, -1.5},
        {"  7 ", 3, true, 7},
        {"-2147483648", 11, true, -2147483648.0},
        {"1e3", 3, false, 1000},
        {"sum 1 2", 7, true, 3},
        {"1 + 2", 1, true, 1},  // infix operators are not read: the first number only
        {"sum 1 2.5", 9, false, 3.5},
        {"sub 2 5", 7, true, -3},
        {"mul 2 1.5", 9, false, 3.0},
        {"div 7 2", 7, true, 3},
        {"div -7 2", 8, true, -3},
        {"div 7.0 2", 9, false, 3.5},
        {"mod 7 3", 7, true, 1},
        {"mod 7.9 3", 9, true, 1},  // modulo of integers, floats truncated
        {"power 2 10", 10, false, 1024},
        {"abs -3", 6, true, 3},
        {"abs -2.5", 8, false, 2.5},
        {"squareroot 16", 13, false, 4},
        {"cos 0", 5, false, 1},
        {"sin 90", 6, false, 1},
        {"atan 1", 6, false, 45},
        {"e 0", 3, false, 1},
        {"log 1", 5, false, 0},
        {"count [1 2 3]", 13, true, 3},
        {"item 1 [10 20 30]", 17, true, 20},
        {"sum sum 1 2 mul 3 4", 19, true, 15},
    };
    for (const NUMBER_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.consumed);
        // Stops the test on a wrong type, since the number checks below have a meaning for numbers
        // only.
        ASSERT_EQ(value.value.type, TYPE_NUMERIC);
        EXPECT_EQ(value.value.IsInteger(), c.isInteger);
        // The tolerance is for results such as "sin 90", which are computed in floating point.
        EXPECT_NEAR(value.value.AsFloat(), c.expected, 1e-4);
        EXPECT_EQ(output, "");
        // Nested instructions must take all their operands off the stack again.
        EXPECT_EQ(interpreter->GetStackDepth(), 0u);
    }
}

struct BOOLEAN_CASE {
    const char* text;
    bool expected;
};

TEST_F(InterpreterTest, BooleansComparisonsAndTypeTests)
{
    // Comparisons read left to right: "less 1 2" asks whether 1 < 2. An integer and a float of the
    // same value count as equal, so "different 1 1.0" is false, and lists are compared by their
    // items.
    const BOOLEAN_CASE cases[] = {
        {"true", true},
        {"false", false},
        {"isstring \"a\"", true},
        {"isstring 1", false},
        {"isempty []", true},
        {"isempty [1]", false},
        {"isnumber 1.5", true},
        {"islist [1]", true},
        {"isfunction 1", false},
        {"isprocessid 1", false},
        {"less 1 2", true},
        {"greater 1 2", false},
        {"lessequal 2 2", true},
        {"greaterequal 1 2.5", false},
        {"equal [1 2] [1 2]", true},
        {"equal \"a\" \"b\"", false},
        {"different 1 1.0", false},
        {"is 1 1", true},
        {"and true false", false},
        {"or true false", true},
        {"eor true true", false},
        {"not false", true},
    };
    for (const BOOLEAN_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), int32_t(std::strlen(c.text)));
        ASSERT_EQ(value.value.type, TYPE_BOOLEAN);
        EXPECT_EQ(value.value.GetBoolean(), c.expected);
        EXPECT_EQ(output, "");
    }
}

struct LIST_CASE {
    const char* text;
    std::vector<int32_t> expected;
    // The whole output expected, not a part of it; empty when the instruction must say nothing.
    const char* message;
};

TEST_F(InterpreterTest, ListLiteralsAndListInstructions)
{
    // Items are evaluated in turn, so "[ sum 1 1 item 0 [5] ]" becomes 2 and 5. The operands of
    // setitem are position, value, list. Taking an item off an empty list still gives an empty
    // list, but with a message. The sort cases have at most one item, so no comparison is needed.
    const LIST_CASE cases[] = {
        {"[]", {}, ""},
        {"[1 -2 3]", {1, -2, 3}, ""},
        {"[ sum 1 1 item 0 [5] ]", {2, 5}, ""},
        {"lastput 4 [1 2]", {1, 2, 4}, ""},
        {"firstput 0 [1]", {0, 1}, ""},
        {"butlast [1 2]", {1}, ""},
        {"butfirst [1 2]", {2}, ""},
        {"butlast []", {}, kMsgEmptyList},
        {"butfirst []", {}, kMsgEmptyList},
        {"removeitem 0 [1 2]", {2}, ""},
        {"removeitem 5 [1 2]", {1, 2}, ""},  // out of range: nothing removed
        {"setitem 1 9 [1 2]", {1, 9}, ""},
        {"sort [3] @f", {3}, ""},
        {"sort [] @f", {}, ""},
    };
    // The sort cases need `f`. A definition gives no value, so it answers -1 even when it
    // succeeds; only LastSucceeded tells that from a failure.
    ASSERT_EQ(Run("to f a b [ return less a b ]"), -1);
    ASSERT_TRUE(interpreter->LastSucceeded());
    for (const LIST_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), int32_t(std::strlen(c.text)));
        ASSERT_EQ(value.value.type, TYPE_LIST);
        EXPECT_EQ(Integers(value.value), c.expected);
        EXPECT_EQ(output, c.message);
    }
}

TEST_F(InterpreterTest, NestedListHoldsAListAsItsLastItem)
{
    EXPECT_EQ(Run("[1 2 [3]]"), 9);
    ASSERT_EQ(value.value.type, TYPE_LIST);
    // Refers into the list held by `value`, so it is good only until the next Run clears that
    // value.
    LIST& list = *value.value.GetList();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(0).GetInteger(), 1);
    EXPECT_EQ(list.At(1).GetInteger(), 2);
    ASSERT_EQ(list.At(2).type, TYPE_LIST);
    EXPECT_EQ(Integers(list.At(2)), std::vector<int32_t>({3}));
}

TEST_F(InterpreterTest, TextsAndFunctionValues)
{
    // Six characters are read, the backslash among them, but the text keeps only three: a, the
    // quote and b.
    EXPECT_EQ(Run("\"a\\\"b\""), 6);
    EXPECT_EQ(Text(value.value), "a\"b");
    EXPECT_EQ(Run("\"\""), 2);
    EXPECT_EQ(Text(value.value), "");
    EXPECT_GT(Run("tostring [1 2.5]"), 0);
    // Items are joined with nothing between them, and a float is written with six decimals: "1"
    // and "2.500000" make "12.500000".
    EXPECT_EQ(Text(value.value), "12.500000");
    EXPECT_GT(Run("toseparatedstring [1 2] \"<\" \">\""), 0);
    // The two texts go before and after each item, inside the list's own spaced brackets.
    EXPECT_EQ(Text(value.value), " [ <1><2> ] ");

    ASSERT_EQ(Run("to f a b [ return sum a b ]"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("@f"), 2);
    ASSERT_EQ(value.value.type, TYPE_FUNCTION);
    // Must be used before the next Run, which clears the value it comes from.
    FUNCTION* f = value.value.GetFunction();
    EXPECT_STREQ(f->GetName(), "f");
    EXPECT_EQ(f->parameterCount, 3);  // a, b and me
    // The body's span in the text stands for its code.
    EXPECT_EQ(f->codeStart, 9u);
    // The span runs from the opening bracket at position 9 to one past the closing bracket at
    // position 26.
    EXPECT_EQ(f->codeEnd, 27u);
    EXPECT_EQ(Run("lambda x [ ]"), 12);
    ASSERT_EQ(value.value.type, TYPE_FUNCTION);
    // A lambda has no name in the text; this one, the first made here, is called "0".
    EXPECT_STREQ(value.value.GetFunction()->GetName(), "0");
    // The parameter x, and again me.
    EXPECT_EQ(value.value.GetFunction()->parameterCount, 2);
}

// ---- failures and messages

struct FAILURE_CASE {
    const char* text;
    // A string and not a pointer, because some cases expect several messages joined in the order
    // they are printed.
    std::string message;
};

TEST_F(InterpreterTest, FailuresAnswerMinusOneWithTheirMessage)
{
    // A type error is followed by the name of the type that was wanted. An instruction such as sum
    // then adds which of its parameters failed.
    const std::string notNumber = std::string(kMsgWrongType) + "\n\n\n TYPE_NUMERIC\n";
    // Positions out of range are not treated alike: item fails silently, setitem fails with a
    // message, and removeitem (in the list table above) succeeds and removes nothing. A native
    // that returns false, as _Refuse does, adds no message. 3000000000 is refused because it is
    // above 2147483647, the largest 32-bit integer.
    const FAILURE_CASE cases[] = {
        {"", kMsgCannotGetType},
        {"   ", kMsgCannotGetType},
        {"-x", kMsgCannotGetType},
        {"(1)", kMsgCannotGetType},
        {"unknown", kMsgCannotGetType},
        {"@nothing", kMsgCannotGetType},
        {"\"open", kMsgCannotGetType},
        {"[1 2", kMsgCannotGetType},
        {"[1 set x 2]", kMsgItemWithoutType},
        {"3000000000", kMsgNumberTooLarge},
        {"sum \"a\" 1", notNumber + kMsgParameter1},
        {"sum 1 [2]", notNumber + kMsgParameter2},
        {"div 1 0", kMsgDivisionByZero},
        {"div 1.5 0.0", kMsgDivisionByZero},
        {"mod 1 0", kMsgDivisionByZero},
        {"squareroot -4", kMsgSquareRootNegative},
        {"log -1", kMsgLogarithmNegative},
        {"item 3 [1]", ""},
        {"setitem 5 9 [1]", kMsgListTooSmall},
        {"count 1", std::string(kMsgWrongType) + "\n\n\n TYPE_LIST\n"},
        {"return 1", kMsgReturnOutside},
        {"declare g a end", kMsgParseFirst},
        {"if 1 [ ]", kMsgBadParameterType},
        {"repeat true [ ]", kMsgBadParameterType},
        {"while 1 [ ]", kMsgBadParam},
        {"if true set x 1", kMsgExpectOpen},
        {"if true [ set x 1", kMsgExpectClose},
        {"if true [ ) ]", std::string(kMsgCannotGetType) + kMsgParseError},
        {"call 1 2", kMsgCallWithoutEnd},
        {"_Add 1", kMsgCannotGetType + std::string(kMsgParameter)},
        {"_Refuse 1", ""},
        {"_Loose 1", kMsgCannotGetType},
        {"processid", kMsgNoProcess},  // the interpreter belongs to no process
    };
    for (const FAILURE_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), -1);
        EXPECT_EQ(value.value.type, TYPE_NONE);
        EXPECT_EQ(output, c.message);
        // A failure halfway must also clear the stack: "sum 1 [2]" fails when its first operand
        // has already been read.
        EXPECT_EQ(interpreter->GetStackDepth(), 0u);
    }
    // Natives of a class without a bound object are never called: the
    // interpreter has no object to give them.
    EXPECT_EQ(g_nativeCalls.looseCalls, 0);
}

TEST_F(InterpreterTest, InstructionsTheInterpreterDoesNotPerform)
{
    struct CASE {
        const char* text;
        // Needed because all of these answer -1: isword and breakpoint succeed without giving a
        // value, the others fail.
        bool succeeds;
        const char* message;
    };
    // Only four of these say that they are not implemented. The rest give no message, so the
    // return value and LastSucceeded are all a caller has to go by.
    const CASE cases[] = {
        {"exit", false, kMsgNotImplemented},
        {"ischar \"a\"", false, kMsgNotImplemented},
        {"system 1", false, kMsgNotImplemented},
        {"isword", true, kMsgNotImplemented},
        {"integer 1.5", false, ""},
        {"isboolean true", false, ""},
        {"isobject 1", false, ""},
        {"nil", false, ""},
        {"modelsize m", false, ""},
        {"new Test", false, ""},
        {"class C end", false, ""},
        {"foreach x in [1] [ ]", false, ""},
        {"ifdeclared x end", false, ""},
        {"ifnotdeclared x end", false, ""},
        {"settracerfunction 1", false, ""},
        {"forcelisttovector true true", false, ""},
        {"isiterator [1]", false, ""},
        {"end", false, ""},
        {"else", false, ""},
        {"breakpoint", true, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), -1);
        EXPECT_EQ(interpreter->LastSucceeded(), c.succeeds);
        EXPECT_EQ(output, c.message);
    }
}

TEST_F(InterpreterTest, SortNeedsTwoParametersAndCannotOrderTwoItems)
{
    // The empty bodies do not matter: the first check looks only at the number of parameters.
    ASSERT_EQ(Run("to one a [ ]"), -1);
    ASSERT_EQ(Run("to two a b [ ]"), -1);
    // Refused even though a single item needs no comparison, so the parameter count is checked
    // whatever the length of the list.
    EXPECT_EQ(Run("sort [1] @one"), -1);
    EXPECT_EQ(output, kMsgSortFunction);
    // The count is right here, but two items need a comparison, and the interpreter does not run
    // function bodies. The sort fails without a message.
    EXPECT_EQ(Run("sort [2 1] @two"), -1);
    EXPECT_EQ(output, "");
}

// ---- variables and statements

TEST_F(InterpreterTest, VariablesLiveAsLongAsTheInterpreter)
{
    // A statement gives no value and so answers -1; LastSucceeded shows that it worked.
    EXPECT_EQ(Run("set x 5"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("x"), 1);
    EXPECT_EQ(value.value.GetInteger(), 5);
    // The right side is read with the old value before the variable is set: 5 + 1 = 6.
    EXPECT_EQ(Run("set x sum x 1"), -1);
    EXPECT_EQ(Run("x"), 1);
    EXPECT_EQ(value.value.GetInteger(), 6);

    EXPECT_EQ(Run("set l [1 2 3]"), -1);
    EXPECT_EQ(Run("l[1]"), 4);
    EXPECT_EQ(value.value.GetInteger(), 2);
    // This changes the variable's own list, as reading `l` back shows, unlike the list
    // instructions further down.
    EXPECT_EQ(Run("set l[0] 7"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("l"), 1);
    EXPECT_EQ(Integers(value.value), std::vector<int32_t>({7, 2, 3}));
    // List instructions work on a copy of the variable's list.
    EXPECT_EQ(Run("lastput 4 l"), 11);
    EXPECT_EQ(Integers(value.value), std::vector<int32_t>({7, 2, 3, 4}));
    EXPECT_EQ(Run("l"), 1);
    EXPECT_EQ(Integers(value.value), std::vector<int32_t>({7, 2, 3}));

    // Reading and setting an item of something that is not a list have different messages. Setting
    // an item of an unknown variable does not create it, while a plain set does.
    const FAILURE_CASE failures[] = {
        {"l[5]", kMsgListTooSmall},
        {"x[0]", kMsgNotAList},
        {"set l[5] 1", kMsgListTooSmall},
        {"set x[0] 1", kMsgVariableNotAList},
        {"set zz[0] 1", kMsgNoSuchVariable},
        {"set y", kMsgCannotGetType},
        {"set sum 1", kMsgVariableIsInstruction},
        {"set _Add 1", kMsgVariableIsNative},
    };
    for (const FAILURE_CASE& c : failures) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), -1);
        EXPECT_FALSE(interpreter->LastSucceeded());
        EXPECT_EQ(output, c.message);
    }

    EXPECT_EQ(Run("let k 3"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("set k 4"), -1);
    EXPECT_EQ(output, kMsgConstant);
    // The refused set must leave the constant at 3.
    EXPECT_EQ(Run("k"), 1);
    EXPECT_EQ(value.value.GetInteger(), 3);

    // persistent needs a variable that exists already; it does not make one.
    EXPECT_EQ(Run("persistent x true"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("persistent nope true"), -1);
    EXPECT_EQ(output, kMsgNoSuchVariable);

    // Reset drops the variables, so `x` is an unknown word again.
    interpreter->Reset();
    EXPECT_EQ(Run("x"), -1);
    EXPECT_EQ(output, kMsgCannotGetType);
}

TEST_F(InterpreterTest, ControlStructuresRunAndSkipTheirBlocks)
{
    struct CASE {
        const char* text;
        int32_t x;  // x after the statement, x being 0 before it
    };
    // A second block after if is its else part. cases runs only the first block whose condition is
    // true, so x ends at 20 and not 30. In the nested case the inner repeat adds 3 twice and the
    // outer block adds 1, which makes 7. A negative count repeats nothing.
    const CASE cases[] = {
        {"repeat 0 [ set x 1 ]", 0},
        {"repeat -2 [ set x 1 ]", 0},
        {"repeat 3 [ set x sum x 1 ]", 3},
        {"repeat 2.9 [ set x sum x 1 ]", 2},  // a float count is truncated
        {"if true [ set x 1 ] [ set x 2 ]", 1},
        {"if false [ set x 1 ] [ set x 2 ]", 2},
        {"if false [ set x 1 ]", 0},
        {"while less x 5 [ set x sum x 1 ]", 5},
        {"while false [ set x 1 ]", 0},
        {"cases false [ set x 10 ] true [ set x 20 ] true [ set x 30 ] end", 20},
        {"cases false [ set x 10 ] end", 0},
        {"if true [ repeat 2 [ set x sum x 3 ] set x sum x 1 ]", 7},
        {"call @x 1 2 end", 0},  // no function named x: the reference fails
    };
    ASSERT_EQ(Run("set x 0"), -1);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        // Variables outlive each Run, so x is set back to 0 for every case.
        ASSERT_EQ(Run("set x 0"), -1);
        Run(c.text);
        // The call case is left out of these checks because it fails; for it, only the unchanged x
        // is checked.
        if (std::strncmp(c.text, "call", 4) != 0) {
            EXPECT_TRUE(interpreter->LastSucceeded()) << output;
            EXPECT_EQ(output, "");
        }
        EXPECT_EQ(Run("x"), 1);
        EXPECT_EQ(value.value.GetInteger(), c.x);
    }
}

TEST_F(InterpreterTest, DefinitionsAreParsedNotRun)
{
    ASSERT_EQ(Run("set x 0"), -1);
    // The body is only parsed: its assignment does not happen, and the
    // parameters are gone after the definition.
    EXPECT_EQ(Run("to f a b [ set x 9 return sum a b ]"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("x"), 1);
    EXPECT_EQ(value.value.GetInteger(), 0);
    // The parameter name is an unknown word again once the definition has ended.
    EXPECT_EQ(Run("a"), -1);

    // A function name yields the current result, which a statement left empty.
    EXPECT_EQ(Run("f"), -1);
    EXPECT_EQ(output, kMsgCannotGetType);

    // call evaluates its function value and arguments and calls nothing.
    EXPECT_EQ(Run("call @f 1 2 end"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    // Even a number passes as the function, because call does not check what it was given.
    EXPECT_EQ(Run("call 5 1 end"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());

    // declare fixes the parameter count a later definition must have.
    EXPECT_EQ(Run("declare f p end"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    // The declaration has one parameter and this definition has two, so it is refused. The next
    // one matches in number and passes, although its parameter is called a and not p.
    EXPECT_EQ(Run("to f a b [ ]"), -1);
    EXPECT_EQ(output, kMsgParameterCount);
    EXPECT_EQ(Run("to f a [ ]"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
    EXPECT_EQ(Run("declare f a"), -1);
    EXPECT_EQ(output, kMsgDeclareWithoutEnd);

    EXPECT_EQ(Run("model point x y end"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());
}

TEST_F(InterpreterTest, IncludeRunsTheFileAsStatements)
{
    TempDir dir;
    // The second line uses the variable set by the first, so z holding 7 shows that both
    // statements ran, in order.
    dir.Write("part.logo", "set y 7\nset z [ y ]\n");
    dir.Write("broken.logo", "set w 1 ] set v 2");
    // The names in the include statements below are looked up in this folder.
    interpreter->SetSourceFolder(dir.path().c_str());
    EXPECT_EQ(Run("include \"part.logo\""), -1);
    EXPECT_TRUE(interpreter->LastSucceeded()) << output;
    EXPECT_EQ(Run("z"), 1);
    EXPECT_EQ(Integers(value.value), std::vector<int32_t>({7}));

    // The bracket in the included file must not close the block that the including text opened. It
    // is reported as a close without an open, followed by a single parse report even though the
    // include stands inside an if.
    EXPECT_EQ(Run("if true [ include \"broken.logo\" ]"), -1);
    EXPECT_EQ(output, std::string(kMsgCloseWithoutOpen) + kMsgParseError);
    EXPECT_EQ(Run("include \"missing.logo\""), -1);
    EXPECT_EQ(output, std::string(kMsgNoSuchFile) + dir.File("missing.logo") + "\n");

    // A file that includes itself stops at the nesting bound.
    dir.Write("self.logo", "include \"self.logo\"");
    EXPECT_EQ(Run("include \"self.logo\""), -1);
    // Looks for the message only, because the outer levels may add their own.
    EXPECT_NE(output.find(kMsgTooDeep), std::string::npos);
}

// ---- natives

TEST_F(InterpreterTest, NativesRunOnTheGivenThreadWithTheBoundObject)
{
    EXPECT_EQ(Run("_Add 2 3"), 8);
    EXPECT_EQ(value.value.GetInteger(), 5);
    // The fixture made this interpreter without naming a thread, so its natives get the main one.
    EXPECT_EQ(g_nativeCalls.thread, MainVMThread);
    EXPECT_EQ(g_nativeCalls.self, boundObject);
    // The colon, the comma and the closing question mark are accepted around arguments, and all 12
    // characters count as read.
    EXPECT_EQ(Run("_Add: 2, 3 ?"), 12);
    EXPECT_EQ(value.value.GetInteger(), 5);
    // The inner call takes 1 and 2, and its result 3 becomes the first argument of the outer call:
    // 3 + 3 = 6.
    EXPECT_EQ(Run("_Add _Add 1 2 3"), 15);
    EXPECT_EQ(value.value.GetInteger(), 6);
    EXPECT_EQ(Run("[ _Add 1 1 ]"), 12);
    EXPECT_EQ(Integers(value.value), std::vector<int32_t>({2}));
    // A native without a result succeeds and gives no value.
    EXPECT_EQ(Run("_Nothing"), -1);
    EXPECT_TRUE(interpreter->LastSucceeded());

    VM_THREAD* other = new VM_THREAD();
    {
        // The lock is held only while the two registers are filled, and is released at the end of
        // this block, before the interpreter runs.
        SCRIPT_LOCKED locked;
        // 99 and 42 differ from the sum 21 computed below, so a register left overwritten by the
        // native would show.
        other->result.SetInteger(99);
        MainVMThread->result.Clear();
        MainVMThread->result.SetInteger(42);
    }
    std::unique_ptr<INTERPRETER> onOther = MakeInterpreter(INTERPRETER::MODE_FULL, other);
    EXPECT_EQ(Run(*onOther, "_Add 20 1"), 9);
    EXPECT_EQ(value.value.GetInteger(), 21);
    EXPECT_EQ(g_nativeCalls.thread, other);
    // The result registers of both threads are as they were.
    EXPECT_EQ(other->result.GetInteger(), 99);
    EXPECT_EQ(MainVMThread->result.GetInteger(), 42);
    // The interpreter was made with this thread, so it is destroyed before the thread is deleted.
    onOther.reset();
    delete other;
}

TEST_F(InterpreterTest, ValuesHeldByTheInterpreterSurviveCollections)
{
    // Four holders are made in all: one kept by `o`, two by the list `l`, and one by the fixture's
    // `value` from the later Run.
    ASSERT_EQ(Run("set o _NewHolder"), -1);
    ASSERT_EQ(Run("set l [ _NewHolder _NewHolder ]"), -1);
    Manager().Collect();
    ASSERT_EQ(Run("_NewHolder"), 10);
    Manager().Collect();
    // Collections with all four still referred to must destroy none of them.
    EXPECT_EQ(HOLDER::destroyed, 0);
    for (const char* text : {"o", "item 0 l", "item 1 l"}) {
        SCOPED_TRACE(text);
        ASSERT_GT(Run(text), 0);
        ASSERT_EQ(value.value.type, TYPE_OBJECT);
        HOLDER* holder = static_cast<HOLDER*>(value.value.GetObject());
        EXPECT_STREQ(holder->GetClassName(), "Holder");
        EXPECT_EQ(holder->held.GetInteger(), 77);
        // Drops the reference held by `value`, so that after the loop only the interpreter's
        // variables keep holders alive.
        value.value.Clear();
    }
    interpreter.reset();
    Manager().Collect();
    // With the interpreter gone nothing refers to the holders any more: 1 + 2 + 1 = 4.
    EXPECT_EQ(HOLDER::destroyed, 4);
}

// ---- data mode and bounds

TEST_F(InterpreterTest, DataModeRefusesEverythingButData)
{
    std::unique_ptr<INTERPRETER> data = MakeInterpreter(INTERPRETER::MODE_DATA);
    const char* literal = "[1 -2.5 \"a\" [true false]]";
    EXPECT_EQ(Run(*data, literal), int32_t(std::strlen(literal)));
    ASSERT_EQ(value.value.type, TYPE_LIST);
    EXPECT_EQ(value.value.GetList()->Count(), 4u);
    // Value instructions still work in data mode: 1 + 2 * 3 = 7.
    EXPECT_EQ(Run(*data, "sum 1 mul 2 3"), 13);
    EXPECT_EQ(value.value.GetInteger(), 7);
    // The long repeat and the endless while show that the refusal comes before anything runs,
    // since otherwise the test would not end. The last entry puts the native inside a list, where
    // it is refused as well.
    const char* refused[] = {
        "set x 1", "let x 1", "if true [ 1 ]", "repeat 1000000000 [ ]", "while true [ ]",
        "cases true [ ] end", "include \"x\"", "to f [ ]", "lambda [ ]", "declare f end",
        "call 1 end", "persistent x true", "model m a end", "processid", "_Add 1 2",
        "breakpoint", "[ 1 _Nothing ]",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Run(*data, text), -1);
        EXPECT_FALSE(data->LastSucceeded());
        // Exactly one message, with nothing added by the surrounding list or statement.
        EXPECT_EQ(output, kMsgNotData);
    }
    // MakeInterpreter gave this interpreter the natives too, so the zero count comes from the mode
    // and not from missing names.
    EXPECT_EQ(g_nativeCalls.count, 0);
}

TEST_F(InterpreterTest, NestingIsBounded)
{
    std::unique_ptr<INTERPRETER> data = MakeInterpreter(INTERPRETER::MODE_DATA);
    const uint32_t limit = INTERPRETER::kMaxDepth;
    // Exactly kMaxDepth nested lists are still accepted, and both halves of the text are read. One
    // more is refused.
    EXPECT_EQ(Run(*data, std::string(limit, '[') + std::string(limit, ']')), int32_t(2 * limit));
    EXPECT_EQ(Run(*data, std::string(limit + 1, '[') + std::string(limit + 1, ']')), -1);
    EXPECT_EQ(output, kMsgTooDeep);
    // Far beyond the limit and never closed: only the depth message appears, so reading stopped at
    // the bound and not at the end of the text.
    EXPECT_EQ(Run(*data, std::string(100000, '[')), -1);
    EXPECT_EQ(output, kMsgTooDeep);
    std::string sums;
    // Each sum stands as the second operand of the one before it, so 50000 of them nest without
    // any brackets.
    for (int i = 0; i < 50000; ++i)
        sums += "sum 1 ";
    EXPECT_EQ(Run(*data, sums + "1"), -1);
    // The innermost sum fails on its first argument, every other one on
    // its second, and each says so.
    std::string expected = std::string(kMsgTooDeep) + kMsgParameter1;
    // Starts at 1 because the innermost of the `limit` open sums has already been counted with the
    // first-parameter message.
    for (uint32_t i = 1; i < limit; ++i)
        expected += kMsgParameter2;
    EXPECT_EQ(output, expected);
    EXPECT_EQ(data->GetStackDepth(), 0u);
    // The full interpreter is bounded the same way.
    EXPECT_EQ(Run(std::string(100000, '[')), -1);
    EXPECT_EQ(output, kMsgTooDeep);
}

TEST_F(InterpreterTest, DataModeBoundsRepeatedAffixes)
{
    std::string items = "[";
    for (int i = 0; i < 1000; ++i)
        items += " 1";
    items += " ]";
    const std::string affix = "\"" + std::string(2000, 'p') + "\"";
    // A text of about 4000 characters asks for a result of about two million, because the
    // 2000-character affix is repeated for each of the 1000 items. Data mode refuses such growth.
    const std::string text = "toseparatedstring " + items + " " + affix + " \"\"";
    std::unique_ptr<INTERPRETER> data = MakeInterpreter(INTERPRETER::MODE_DATA);
    EXPECT_EQ(Run(*data, text), -1);
    EXPECT_EQ(output, kMsgDataTooLarge);
    // The full interpreter builds it: 1000 items of 2001 units and the brackets.
    EXPECT_EQ(Run(text), int32_t(text.size()));
    ASSERT_EQ(value.value.type, TYPE_STRING);
    // Each item is one digit and 2000 affix characters. The 6 are the opening and closing brackets
    // with a space on either side, three characters each.
    EXPECT_EQ(value.value.GetString()->GetLength(), 1000u * 2001u + 6u);
}

TEST_F(InterpreterTest, SixteenBitTextAndProgramOperations)
{
    // Each accented letter is two bytes in this literal but one unit in the 16-bit string. The
    // count of characters read must match the string's length in units, not the number of bytes.
    STRING text("lastput \"\xC3\xA9t\xC3\xA9\" []");
    EXPECT_EQ(interpreter->ExecuteString(text, &value.value), int32_t(text.GetLength()));
    ASSERT_EQ(value.value.type, TYPE_LIST);
    EXPECT_EQ(Text(value.value.GetList()->At(0)), "\xC3\xA9t\xC3\xA9");
    // The operations of a program answer false: the interpreter has no code.
    EXPECT_FALSE(interpreter->Prepare());
    EXPECT_FALSE(interpreter->Run(MainVMThread));
    EXPECT_FALSE(interpreter->CallFunction(MainVMThread, value.value, false));
    EXPECT_FALSE(interpreter->CompileLambda("lambda [ ]", nullptr));
}

}  // namespace
