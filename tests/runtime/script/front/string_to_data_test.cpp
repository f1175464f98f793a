// The native "_StringToData": literals of every kind, nested lists and
// expressions become values; statements, include, definitions and native
// calls are refused and fail the call with the result unset; nesting is
// bounded. Also called from a compiled program through a native row.
#include <cmath>
#include <cstring>
#include <string>

#include "compiler_fixture.h"
#include "interpreter_fixture.h"
#include "runtime/script/front/interpreter_messages.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/script/objects/scriptable_fixture.h"

namespace {

// Feeds texts to the native along three routes: called directly on MainVMThread, from the script
// of a scripted object, and from a compiled program. In the direct route Call wraps the text in an
// argument value and returns the native's success flag, while Result gives the thread's live
// result, which the next Call replaces. The script route looks at globals and printed output, and
// the program route has to register the native before the program is prepared.
class StringToDataTest : public InterpreterTest {
protected:
    // The native on MainVMThread with a text argument.
    bool Call(const std::string& text)
    {
        // Held until Call returns, so the argument, the stale result and the native's run all fall
        // under one hold of the script lock.
        SCRIPT_LOCKED locked;
        FIRST_REFERENCE_DATA argument;
        argument.value.Reset(TYPE_STRING);
        argument.value.GetString()->AppendUtf8(text.c_str());
        MainVMThread->result.Clear();
        MainVMThread->result.SetInteger(-999);  // a stale result the native must replace
        return core_natives::StringToData(&argument.value, MainVMThread, boundObject);
    }
    SCRIPT_VALUE& Result() { return MainVMThread->result; }
};

TEST_F(StringToDataTest, LiteralsOfEveryKind)
{
    ASSERT_TRUE(Call("12"));
    EXPECT_TRUE(Result().IsInteger());
    EXPECT_EQ(Result().GetInteger(), 12);
    ASSERT_TRUE(Call("-7"));
    EXPECT_EQ(Result().GetInteger(), -7);
    ASSERT_TRUE(Call("1.5"));
    // A decimal point makes the value a float; the expected fractions are exact in binary, so
    // comparing with == is sound.
    EXPECT_FALSE(Result().IsInteger());
    EXPECT_EQ(Result().GetFloat(), 1.5f);
    ASSERT_TRUE(Call("-0.25"));
    EXPECT_EQ(Result().GetFloat(), -0.25f);
    ASSERT_TRUE(Call("2.5e-1"));
    EXPECT_EQ(Result().GetFloat(), 0.25f);
    // Escapes are undone twice: the C++ compiler leaves \" and \n in the text, and the native
    // turns those into a quote and a line feed.
    ASSERT_TRUE(Call("\"text with \\\"quotes\\\"\\n\""));
    EXPECT_EQ(Text(Result()), "text with \"quotes\"\n");
    ASSERT_TRUE(Call("\"\""));
    EXPECT_EQ(Text(Result()), "");
    ASSERT_TRUE(Call("true"));
    ASSERT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_TRUE(Result().GetBoolean());
    ASSERT_TRUE(Call("false"));
    EXPECT_FALSE(Result().GetBoolean());
    ASSERT_TRUE(Call("[]"));
    ASSERT_EQ(Result().type, TYPE_LIST);
    EXPECT_EQ(Result().GetList()->Count(), 0u);
    // Leading blanks, comments and what follows the first value are no
    // part of it.
    ASSERT_TRUE(Call("  ~note~ 3 4"));
    EXPECT_EQ(Result().GetInteger(), 3);
}

TEST_F(StringToDataTest, NestedLists)
{
    // Elements are separated by blanks alone, and the minus belongs to the number: "true -4.5" is
    // two elements, which makes four in the outer list.
    ASSERT_TRUE(Call("[1 [2 [3 \"x\"]] true -4.5]"));
    ASSERT_EQ(Result().type, TYPE_LIST);
    // These references point into the thread's result, so they hold only until the next Call.
    LIST& outer = *Result().GetList();
    ASSERT_EQ(outer.Count(), 4u);
    EXPECT_EQ(outer.At(0).GetInteger(), 1);
    ASSERT_EQ(outer.At(1).type, TYPE_LIST);
    LIST& middle = *outer.At(1).GetList();
    ASSERT_EQ(middle.Count(), 2u);
    EXPECT_EQ(middle.At(0).GetInteger(), 2);
    ASSERT_EQ(middle.At(1).type, TYPE_LIST);
    LIST& inner = *middle.At(1).GetList();
    ASSERT_EQ(inner.Count(), 2u);
    EXPECT_EQ(inner.At(0).GetInteger(), 3);
    EXPECT_EQ(Text(inner.At(1)), "x");
    EXPECT_TRUE(outer.At(2).GetBoolean());
    EXPECT_EQ(outer.At(3).GetFloat(), -4.5f);
    // The value is the caller's own: no reference to anything else.
    EXPECT_FALSE(Result().IsReference());
}

TEST_F(StringToDataTest, Expressions)
{
    // Operators come before their operands: sum 1 (mul 2 3) = 1 + 6 = 7.
    ASSERT_TRUE(Call("sum 1 mul 2 3"));
    EXPECT_EQ(Result().GetInteger(), 7);
    ASSERT_TRUE(Call("lastput 3 [1 2]"));
    EXPECT_EQ(Integers(Result()), std::vector<int32_t>({1, 2, 3}));
    // Index 0 is the first element. The inner list must outlive the temporary outer list it was
    // taken from.
    ASSERT_TRUE(Call("item 0 [[1 2]]"));
    EXPECT_EQ(Integers(Result()), std::vector<int32_t>({1, 2}));
    ASSERT_TRUE(Call("tostring 5"));
    EXPECT_EQ(Text(Result()), "5");
    ASSERT_TRUE(Call("equal [1] [1]"));
    EXPECT_TRUE(Result().GetBoolean());
    // Expressions inside a list are evaluated, each giving one element: sum 1 1 becomes 2 and not
    // true becomes false, so five words make two elements.
    ASSERT_TRUE(Call("[ sum 1 1 not true ]"));
    ASSERT_EQ(Result().GetList()->Count(), 2u);
    EXPECT_EQ(Result().GetList()->At(0).GetInteger(), 2);
    EXPECT_FALSE(Result().GetList()->At(1).GetBoolean());
}

TEST_F(StringToDataTest, StatementsIncludeDefinitionsAndNativesAreRefused)
{
    // Besides whole statements, the rows cover a statement met halfway through a list, a bare
    // name, an empty text and an expression that fails when evaluated (div 1 0). A list begun
    // before the failure must not be left in the result.
    const char* refused[] = {
        "set x 1",
        "let x 1",
        "if true [ 1 ]",
        "repeat 2 [ 1 ]",
        "while true [ ]",
        "cases true [ ] end",
        "include \"Main\"",
        "to f [ ]",
        "lambda [ ]",
        "declare f end",
        "call 1 end",
        "persistent x true",
        "model m a end",
        "processid",
        "_Print 1",
        "_StringToData \"1\"",
        "[1 set x 2]",
        "x",
        "",
        "div 1 0",
        "(1)",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Call(text));
        // Call planted an integer in the result, so TYPE_NONE shows that the native cleared it on
        // failure too.
        EXPECT_EQ(Result().type, TYPE_NONE);
    }
    EXPECT_EQ(g_nativeCalls.count, 0);
}

TEST_F(StringToDataTest, WrongArgumentFailsBeforeAnything)
{
    SCRIPT_LOCKED locked;
    FIRST_REFERENCE_DATA argument;
    // Set up by hand because Call can pass nothing but text. The argument's type is checked before
    // the result is touched: 11 survives here, whereas a refused text leaves TYPE_NONE.
    argument.value.SetInteger(5);
    MainVMThread->result.Clear();
    MainVMThread->result.SetInteger(11);
    EXPECT_FALSE(core_natives::StringToData(&argument.value, MainVMThread, boundObject));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 11);
}

TEST_F(StringToDataTest, DeepNestingIsBounded)
{
    const uint32_t limit = INTERPRETER::kMaxDepth;
    // Exactly kMaxDepth open lists are accepted; the next check adds one more and must fail.
    ASSERT_TRUE(Call(std::string(limit, '[') + std::string(limit, ']')));
    EXPECT_EQ(Result().type, TYPE_LIST);
    EXPECT_FALSE(Call(std::string(limit + 1, '[') + "1" + std::string(limit + 1, ']')));
    EXPECT_FALSE(Call(std::string(1000000, '[')));
    // The bound counts nested operators as well as lists. An even number of nots before true is
    // otherwise a valid expression, so the depth is what refuses it.
    std::string nots;
    for (int i = 0; i < 100000; ++i)
        nots += "not ";
    EXPECT_FALSE(Call(nots + "true"));
    EXPECT_EQ(Result().type, TYPE_NONE);
}

// Through the "Scriptable" table of a scripted object: the value reaches
// the script, and a refused text fails the call with the reason printed
// through the object's script.
class StringToDataScriptTest : public ScriptableTest {};

TEST_F(StringToDataScriptTest, AScriptedObjectReadsDataAndHearsWhyTextIsRefused)
{
    // After the C++ escapes are undone the script passes "[1 [2 3] [\"a\"]]", and the native reads
    // [1 [2 3] ["a"]]: three elements, the third a list whose element 0 is the text a.
    TEST_SCRIPTABLE* object = Start(
        "set l _StringToData \"[1 [2 3] [\\\"a\\\"]]\"\n"
        "set n count l\n"
        "set t item 0 item 2 l\n");
    ASSERT_NE(object, nullptr) << output;
    EXPECT_EQ(GlobalInteger(object, "n"), 3);
    EXPECT_EQ(GlobalText(object, "t"), "a");
    // Emptied so that finding the message at index 0 below proves it is the first thing printed by
    // this start.
    output.clear();
    EXPECT_EQ(Start("set r _StringToData \"set x 1\"\n"), nullptr);
    EXPECT_EQ(output.find(kMsgNotData), 0u) << output;
}

// Through a compiled program: the native as a row of a bound class.
class StringToDataProgramTest : public CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        holder = NewInArena<HOLDER>();
        tools = std::make_unique<NATIVE_FUNCTION>(kRows, nullptr, "Tools", nullptr, 0);
        tools->self = holder;
    }
    void TearDown() override
    {
        // The program keeps a plain pointer to tools. It is removed and the program destroyed
        // before tools is freed, and the base fixture is torn down last, in the reverse order of
        // SetUp.
        if (program)
            program->natives.clear();
        program.reset();
        tools.reset();
        CompilerTest::TearDown();
    }
    bool CompileAndRunWithTools(const std::string& source)
    {
        output.clear();
        program = Make(source);
        if (!program)
            return false;
        // Added between Make and Prepare, so the native is already listed when the program is
        // prepared. The program does not own it; the fixture's unique_ptr does.
        program->natives.push_back(tools.get());
        return program->Prepare() && program->Run(&Main());
    }

    static const NATIVE_ROW kRows[];
    HOLDER* holder = nullptr;
    std::unique_ptr<NATIVE_FUNCTION> tools;
};

// The result is TYPE_UNKNOWN because the text decides the kind: "12" gives an integer, "[]" a
// list. NATIVE_ROW_END closes the table, which is passed without a count.
const NATIVE_ROW StringToDataProgramTest::kRows[] = {
    {"_StringToData", 1, {TYPE_STRING, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NUMERIC}, TYPE_UNKNOWN,
     core_natives::StringToData, "Tools.", ""},
    NATIVE_ROW_END,
};

TEST_F(StringToDataProgramTest, AProgramTurnsTextIntoData)
{
    ASSERT_TRUE(CompileAndRunWithTools(
        "set l _StringToData \"[1 [2 3] \\\"a\\\"]\"\n"
        "_Print count l\n"
        "_Print item 1 l\n"
        "_Print sum 1 _StringToData \"41\"\n"))
        << output;
    // The list [2 3] prints as 23, its elements run together. The last line is 1 + 41 = 42, so the
    // value read from text works as a number in the sum.
    EXPECT_EQ(output, "3\n23\n42\n");
}

}  // namespace
