// SCRIPTABLE_THREAD: the "Thread" object, its natives "_SetFunction" and
// "_Start", its descriptor and registration. The row order is part of the
// compiled-program format: rows are only ever appended.
#include "runtime/script/objects/scriptable_thread.h"

#include <new>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// Not iterable: the one entry is its field, the function.
const ITEM_TYPE kThreadItemTypes[] = {{TYPE_FUNCTION, ""}, {TYPE_NONE, ""}};

NATIVE_FUNCTION* g_scriptableThreadDescriptor = nullptr;

SCRIPTABLE_THREAD* ScriptableThreadOf(NATIVE_OBJECT* self) { return static_cast<SCRIPTABLE_THREAD*>(self); }

bool SetFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_FUNCTION)
        return false;
    ScriptableThreadOf(self)->GetThreadFunction()->SetFunctionOnce(arguments[0]);
    thread->result.Clear();
    return true;
}

bool Start(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    ScriptableThreadOf(self)->GetThreadFunction()->StartWith(self);
    thread->result.Clear();
    return true;
}

} // namespace

const NATIVE_ROW ScriptableThreadNatives[] = {
    {"_SetFunction", 1, {TYPE_FUNCTION, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE}, TYPE_NONE, SetFunction, "Thread.", ""},
    {"_Start", 0, {TYPE_FUNCTION, TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE}, TYPE_NONE, Start, "Thread.", ""},
    NATIVE_ROW_END,
};

NATIVE_OBJECT* CreateScriptableThread()
{
    ReapScriptThreads();
    return NewInArena<SCRIPTABLE_THREAD>();
}

CLASS_REGISTRATION ScriptableThreadRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) SCRIPTABLE_THREAD();
    },
    "SCRIPTABLE_THREAD", CreateScriptableThread};

SCRIPTABLE_THREAD::SCRIPTABLE_THREAD() : m_function(new THREAD_FUNCTION()) {}

SCRIPTABLE_THREAD::~SCRIPTABLE_THREAD()
{
    // Possibly inside a collection, with the script lock held: a body that
    // still runs may need that lock, so its end is not awaited here.
    ReleaseThreadFunction(m_function);
    m_function = nullptr;
}

void SCRIPTABLE_THREAD::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&ScriptableThreadDescriptor());
}

void SCRIPTABLE_THREAD::Describe(STRING& out) { out.AppendUtf8("Thread"); }

bool SCRIPTABLE_THREAD::SetField(uint16_t, const SCRIPT_VALUE* value, VM_THREAD*)
{
    return value && m_function->ReplaceFunction(*value);
}

CLASS_REGISTRATION* SCRIPTABLE_THREAD::GetClassRegistration() const { return &ScriptableThreadRegistration; }

NATIVE_FUNCTION& ScriptableThreadDescriptor()
{
    return ClassDescriptor(g_scriptableThreadDescriptor, ScriptableThreadNatives, kThreadItemTypes, "Thread", CreateScriptableThread);
}

void ReleaseScriptableThreadDescriptor()
{
    delete g_scriptableThreadDescriptor;
    g_scriptableThreadDescriptor = nullptr;
}
