// The core natives over functions, processes and objects: owners, indexes
// and names of functions, lambdas compiled at run time, the living
// processes, the function stack, class names, ids, on-change values and
// descriptions.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include <cstdio>

#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"

namespace {

// Checks the natives that turn functions, processes and objects into values and back, mostly by
// comparing a native's result with what the program, process list or object itself reports. The
// fixture compiles these three functions into a fresh object, and the tests look them up through
// its script. Failure cases go through ExpectFails when the result must stay untouched, and
// through a plain EXPECT_FALSE where only the refusal matters. Some tests start further objects to
// run the same natives from script text.
const char kFunctions[] = "to first [ return 1 ]\n"
                          "to second [ return 2 ]\n"
                          "to third x [ return x * 3 ]\n";

} // namespace

class CoreNativesProcessTest : public CoreNativesTest {
protected:
    void SetUp() override
    {
        CoreNativesTest::SetUp();
        // Replaces the object made by the base SetUp. Call and ExpectFails pass object as the
        // owner, so ids and names are looked up among the functions of this script.
        object = Start(kFunctions);
        ASSERT_NE(object, nullptr) << output;
        script = object->GetScript();
    }
    FUNCTION* Named(const char* name) { return script->FindFunction(name); }
    void FunctionValue(SCRIPT_VALUE& value, const char* name)
    {
        value.Clear();
        // The null bound object makes the function value unbound, which is also the form the
        // lookup natives are expected to return.
        value.SetFunction(nullptr, Named(name));
    }
    SCRIPT* script = nullptr;
};

TEST_F(CoreNativesProcessTest, FunctionsByIdAndByName)
{
    SCRIPT_VALUE second;
    FunctionValue(second, "second");
    ASSERT_TRUE(Call(core_natives::GetFunctionID, ARGS().Copy(second)));
    const int32_t index = Result().GetInteger();
    EXPECT_EQ(index, int32_t(Named("second")->index));
    EXPECT_EQ(script->GetFunction(uint32_t(index)), Named("second"));

    // The index is taken modulo 65536; the function comes unbound.
    for (int32_t id : {index, index + 65536, index - 65536 * 3}) {
        // The three ids differ by multiples of 65536, so they must reach the same function. The
        // last one is negative: for an index of 1 it is -196607, which wraps to 1, whereas a
        // signed remainder would give -65535.
        ASSERT_TRUE(Call(core_natives::GetFunctionByID, ARGS().I(id)));
        ASSERT_EQ(Result().type, TYPE_FUNCTION);
        EXPECT_EQ(Result().GetFunction(), Named("second")) << id;
        EXPECT_EQ(Result().GetBoundObject(), nullptr);
    }
    ASSERT_TRUE(Call(core_natives::GetFunctionByName, ARGS().T("third")));
    EXPECT_EQ(Result().GetFunction(), Named("third"));
    EXPECT_EQ(Result().GetBoundObject(), nullptr);
    EXPECT_EQ(output, "");

    const int32_t count = int32_t(script->GetFunctionCount());
    for (int32_t id : {count, 65535}) {
        // The count is the first id with no function, and 65535 is the largest value left after
        // the modulo. Output accumulates, so it is emptied before each expected message.
        output.clear();
        ExpectFails(core_natives::GetFunctionByID, ARGS().I(id), "past the functions");
        EXPECT_EQ(output, "le fichier n'existe pas ");
    }
    output.clear();
    ExpectFails(core_natives::GetFunctionByName, ARGS().T("Second"), "names are exact");
    EXPECT_EQ(output, "le fichier n'existe pas ");
    ExpectFails(core_natives::GetFunctionByID, ARGS().T("1"), "a text");
    ExpectFails(core_natives::GetFunctionByName, ARGS().I(1), "a number");
    ExpectFails(core_natives::GetFunctionID, ARGS().I(1), "a number");
}

TEST_F(CoreNativesProcessTest, FunctionNativesNeedAScript)
{
    // The holder stands in as an owner that has no script. The natives are called directly because
    // Call would pass object, and the arguments would be good for that object, so only the owner
    // can cause the refusal.
    HOLDER* holder = NewInArena<HOLDER>();
    ARGS byId;
    byId.I(0);
    EXPECT_FALSE(core_natives::GetFunctionByID(byId.v, &Main(), holder));
    ARGS byName;
    byName.T("first");
    EXPECT_FALSE(core_natives::GetFunctionByName(byName.v, &Main(), holder));
    ARGS lambda;
    lambda.T("lambda x [ return x ]");
    EXPECT_FALSE(core_natives::CreateLambda(lambda.v, &Main(), holder));
}

TEST_F(CoreNativesProcessTest, ProcessOfAFunction)
{
    SCRIPT_VALUE first;
    FunctionValue(first, "first");
    ASSERT_TRUE(Call(core_natives::GetProcessIDFromFunction, ARGS().Copy(first)));
    ASSERT_EQ(Result().type, TYPE_PROCESSID);
    // The function value has no bound object, so the process can only come from the function
    // itself.
    EXPECT_EQ(Result().GetProcessID(), object->GetProcess());
    ExpectFails(core_natives::GetProcessIDFromFunction, ARGS().T("first"), "a text");
}

TEST_F(CoreNativesProcessTest, CreateLambdaCompilesIntoTheRunningProgram)
{
    const uint32_t before = script->GetFunctionCount();
    ASSERT_TRUE(Call(core_natives::CreateLambda, ARGS().T("lambda x [ return x * 7 ]")));
    ASSERT_EQ(Result().type, TYPE_FUNCTION);
    FUNCTION* made = Result().GetFunction();
    EXPECT_EQ(script->GetFunctionCount(), before + 1);
    SCRIPT_VALUE function;
    function.Assign(Result());
    SCRIPT_VALUE argument;
    argument.SetInteger(6);
    SCRIPT_VALUE answer;
    // The compiled lambda is really run: 6 * 7 gives 42.
    ASSERT_TRUE(CallScriptFunction(function, &argument, &answer));
    EXPECT_EQ(answer.GetInteger(), 42);
    EXPECT_EQ(made->owner, object->GetProcess());

    ExpectFails(core_natives::CreateLambda, ARGS().I(1), "a number");
    Result().Clear();
    // A text that does not compile prints the compiler's messages and adds
    // nothing.
    output.clear();
    EXPECT_FALSE(Call(core_natives::CreateLambda, ARGS().T("lambda x [ return ")));
    EXPECT_NE(output.find(kMsgParseError), std::string::npos) << output;
    // This text is a valid instruction but not a lambda, and it must be refused too. The count
    // below covers both failed texts.
    EXPECT_FALSE(Call(core_natives::CreateLambda, ARGS().T("set y 1")));
    EXPECT_EQ(script->GetFunctionCount(), before + 1);
    output.clear();

    TEST_SCRIPTABLE* runner = Start("set f _CreateLambda \"lambda x [ return x + 1 ]\"\n_Print f : 41 ?\n");
    ASSERT_NE(runner, nullptr) << output;
    EXPECT_EQ(output, "42\n");
}

TEST_F(CoreNativesProcessTest, ListProcessIDAndItsInfo)
{
    TEST_SCRIPTABLE* second = Start("set y 1\n");
    ASSERT_NE(second, nullptr) << output;
    second->GetName().AppendUtf8("h\xC3\xA9ros");
    ASSERT_TRUE(Call(core_natives::ListProcessID, ARGS()));
    ASSERT_EQ(Result().type, TYPE_LIST);
    std::vector<PROCESS_ID*> listed;
    for (uint32_t i = 0; i < Result().GetList()->Count(); ++i)
        listed.push_back(Result().GetList()->At(i).GetProcessID());
    std::vector<PROCESS_ID*> alive;
    for (PROCESS_ID* process : ProcessList())
        if (!(process->flags & PROCESS_ID::kEnded))
            alive.push_back(process);
    EXPECT_EQ(listed, alive);
    // Stops the test before the size() - 2 below could wrap around on a shorter list. The order
    // matters as well: object was started before second, so their processes are the last two.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[listed.size() - 2], object->GetProcess());
    EXPECT_EQ(listed.back(), second->GetProcess());

    SCRIPT_VALUE process;
    process.SetProcessID(second->GetProcess());
    ASSERT_TRUE(Call(core_natives::GetProcessIDInfo, ARGS().Copy(process)));
    const LIST& info = *Result().GetList();
    ASSERT_EQ(info.Count(), 2u);
    EXPECT_EQ(Utf8(*info.At(0).GetString()), "h\xC3\xA9ros");
    EXPECT_EQ(info.At(1).GetInteger(), int32_t(second->GetProcess()->number));

    // An ended process is left out.
    second->DeleteLater();
    ASSERT_TRUE(Call(core_natives::ListProcessID, ARGS()));
    for (uint32_t i = 0; i < Result().GetList()->Count(); ++i)
        EXPECT_NE(Result().GetList()->At(i).GetProcessID(), second->GetProcess());
    ExpectFails(core_natives::GetProcessIDInfo, ARGS().I(1), "a number");
    // A handle that is not in the process list is refused.
    FAKE_PROCESS stranger = {"stranger"};
    SCRIPT_VALUE strange;
    strange.SetProcessID(AsProcess(&stranger));
    ExpectFails(core_natives::GetProcessIDInfo, ARGS().Copy(strange), "an unknown handle");
}

TEST_F(CoreNativesProcessTest, CallStackOutermostFirst)
{
    TEST_SCRIPTABLE* runner = Start("to inner [ return _GetCallStack ]\n"
                                    "to outer [ return inner ]\n"
                                    "set cs outer\n"
                                    "_Print count cs\n_Print cs\n"
                                    "_Print count _GetCallStack\n");
    ASSERT_NE(runner, nullptr) << output;
    // While inner runs, the stack holds outer and inner, so the count is 2 and the list prints as
    // "outerinner" without separators. The last call is made outside any function and gives an
    // empty list, hence 0.
    EXPECT_EQ(output, "2\nouterinner\n0\n");
}

TEST_F(CoreNativesProcessTest, ObjectNatives)
{
    HOLDER* holder = NewInArena<HOLDER>();
    // The holder is used again after calls that may allocate. Rooting the address of the local
    // pointer keeps the object alive and lets the pointer follow it if a collection moves it.
    LOCAL_ROOT root(&Main(), &holder);
    SCRIPT_VALUE value;
    value.SetObject(holder);

    ASSERT_TRUE(Call(core_natives::GetClassName, ARGS().Copy(value)));
    EXPECT_EQ(ResultText(), "Holder");

    char id[32];
    // The id is printed as two signed 32-bit halves. Each takes at most 11 characters, so with the
    // hyphen and the final zero 24 bytes are enough.
    std::snprintf(id, sizeof id, "%i-%i", int32_t(holder->GetIdHigh()), int32_t(holder->GetIdLow()));
    ASSERT_TRUE(Call(core_natives::GetObjectID, ARGS().Copy(value)));
    EXPECT_EQ(ResultText(), id);
    // Objects outside the arena have all bits of their id set.
    SCRIPT_VALUE self;
    self.SetObject(object);
    ASSERT_TRUE(Call(core_natives::GetObjectID, ARGS().Copy(self)));
    // Both halves read as -1, and the middle hyphen is the separator.
    EXPECT_EQ(ResultText(), "-1--1");

    ASSERT_TRUE(Call(core_natives::GetObjectDescription, ARGS().Copy(value)));
    EXPECT_EQ(ResultText(), "holder");

    ARGS change;
    change.Copy(value).T("changed");
    ASSERT_TRUE(core_natives::SetObjectOnChange(change.v, &Main(), object));
    EXPECT_EQ(Result().type, TYPE_NONE);
    change.v[1].Clear();  // the object keeps its own copy
    ASSERT_EQ(holder->OnChange().type, TYPE_STRING);
    EXPECT_EQ(Utf8(*holder->OnChange().GetString()), "changed");
    // A second call replaces the stored text with an integer, so the value is not tied to one
    // type.
    ASSERT_TRUE(Call(core_natives::SetObjectOnChange, ARGS().Copy(value).I(3)));
    EXPECT_EQ(holder->OnChange().GetInteger(), 3);

    SCRIPT_VALUE empty;
    // This value has the object type but a null pointer, so a native that tested only the type
    // would go on to use the null object.
    empty.SetObjectPointer(nullptr);
    for (NATIVE_FN native : {core_natives::GetClassName, core_natives::GetObjectID, core_natives::GetObjectDescription}) {
        ExpectFails(native, ARGS().Copy(empty), "an OBJECT without object");
        ExpectFails(native, ARGS().T("Holder"), "a text");
    }
    ExpectFails(core_natives::SetObjectOnChange, ARGS().I(1).I(1), "a number");
}
