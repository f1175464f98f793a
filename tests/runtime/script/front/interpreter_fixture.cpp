// The interpreter test fixture and its natives.
#include "interpreter_fixture.h"

#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/vm_thread.h"

// Records how the test natives are called. The natives in the tables below write here, the fixture
// hands those tables to each interpreter it makes, and the tests then compare the recorded thread,
// object and counts. It is global because a native has no pointer to the fixture, so SetUp resets
// it for each test.
NATIVE_CALLS g_nativeCalls;

namespace {

// Natives call this before they check anything, so a call that then fails is recorded too.
void Note(VM_THREAD* thread, NATIVE_OBJECT* self)
{
    ++g_nativeCalls.count;
    g_nativeCalls.thread = thread;
    g_nativeCalls.self = self;
}

// _Add a b: the integer sum.
bool NativeAdd(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    Note(thread, self);
    // Returning false here leaves the thread's result register untouched.
    if (!arguments[0].IsNumber() || !arguments[1].IsNumber())
        return false;
    thread->result.Clear();
    thread->result.SetInteger(arguments[0].AsInteger() + arguments[1].AsInteger());
    return true;
}

// _Nothing: succeeds without a result.
bool NativeNothing(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    Note(thread, self);
    thread->result.Clear();
    return true;
}

// _Refuse: fails.
bool NativeRefuse(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    Note(thread, self);
    return false;
}

// _NewHolder: a new arena object holding the integer 77.
bool NativeNewHolder(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    Note(thread, self);
    // Null means that the arena had no room, which becomes a failure of the native.
    HOLDER* holder = NewInArena<HOLDER>();
    if (!holder)
        return false;
    holder->held.SetInteger(77);
    thread->result.Clear();
    thread->result.SetObject(holder);
    return true;
}

// Counts apart from Note, so a call that should not happen is not mixed up with the calls of the
// bound class.
bool NativeLoose(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    ++g_nativeCalls.looseCalls;
    return false;
}

constexpr uint32_t N = TYPE_NONE;
constexpr uint32_t U = TYPE_UNKNOWN;

// Each row gives the name, the argument count, four argument types padded with TYPE_NONE, the
// result type and the function. NATIVE_ROW_END closes the table.
const NATIVE_ROW kTestRows[] = {
    {"_Add", 2, {TYPE_NUMERIC, TYPE_NUMERIC, N, N}, TYPE_NUMERIC, NativeAdd, "Test.", ""},
    {"_Nothing", 0, {N, N, N, N}, N, NativeNothing, "Test.", ""},
    {"_Refuse", 1, {U, N, N, N}, U, NativeRefuse, "Test.", ""},
    {"_NewHolder", 0, {N, N, N, N}, TYPE_OBJECT, NativeNewHolder, "Test.", "Holder"},
    NATIVE_ROW_END,
};

const NATIVE_ROW kLooseRows[] = {
    {"_Loose", 1, {U, N, N, N}, U, NativeLoose, "Test.", ""},
    NATIVE_ROW_END,
};

}  // namespace

void InterpreterTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    g_nativeCalls = NATIVE_CALLS();
    boundObject = NewInArena<HOLDER>();
    bound = std::make_unique<NATIVE_FUNCTION>(kTestRows, nullptr, "Test", nullptr, 0);
    bound->self = boundObject;
    // `self` is not set here, unlike for `bound`: that makes this the unbound class.
    loose = std::make_unique<NATIVE_FUNCTION>(kLooseRows, nullptr, "Loose", nullptr, 0);
    // Comes last, because MakeInterpreter copies the raw pointers of both descriptors, which must
    // exist by then.
    interpreter = MakeInterpreter(INTERPRETER::MODE_FULL);
}

void InterpreterTest::TearDown()
{
    // The interpreter holds raw pointers to both descriptors, so it goes before them. The value is
    // cleared before the base class tears down, since it may refer to an arena object.
    interpreter.reset();
    value.value.Clear();
    bound.reset();
    loose.reset();
    ScriptTest::TearDown();
}

std::unique_ptr<INTERPRETER> InterpreterTest::MakeInterpreter(INTERPRETER::MODE mode, VM_THREAD* thread)
{
    auto made = std::make_unique<INTERPRETER>(mode, thread);
    made->printCallback = [this](const char* text) { output += text; };
    made->natives.push_back(bound.get());
    made->natives.push_back(loose.get());
    return made;
}

int32_t InterpreterTest::Run(const std::string& text) { return Run(*interpreter, text); }

int32_t InterpreterTest::Run(INTERPRETER& target, const std::string& text)
{
    // The old value and messages are dropped first, so a failed Execute cannot leave the previous
    // call's value to be taken for its own.
    output.clear();
    value.value.Clear();
    return target.Execute(text.c_str(), &value.value);
}

// Gives an empty vector both for an empty list and for a value that is no list, so callers that
// care check the type first.
std::vector<int32_t> Integers(const SCRIPT_VALUE& list)
{
    std::vector<int32_t> items;
    if (list.type != TYPE_LIST || !list.GetList())
        return items;
    for (uint32_t i = 0; i < list.GetList()->Count(); ++i)
        items.push_back(list.GetList()->At(i).AsInteger());
    return items;
}

std::string Text(const SCRIPT_VALUE& text)
{
    // The marker keeps a wrong type apart from an empty text.
    if (text.type != TYPE_STRING || !text.GetString())
        return "<not a text>";
    return Utf8(*text.GetString());
}
