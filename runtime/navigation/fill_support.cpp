// The fills' lock, root and script calls (see fill_support.h).
#include "runtime/navigation/fill_support.h"

#include "runtime/script/program/function.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

// Brackets a fill between taking and leaving the script lock, with the owner rooted meanwhile, and
// runs script functions from a rooted copy on the thread it is given.
bool FILL_SCOPE::EnterLock()
{
    if (!SCRIPT_LOCK::EnterForFill())
        return false;
    // m_thread is declared before m_entered, whose initializer calls this, so its own null
    // initializer has already run and cannot wipe the value.
    m_thread = CallbackVMThread;
    return true;
}

void FILL_SCOPE::AddRoot()
{
    m_thread->AddRoot(m_root);
    m_rooted = true;
}

FILL_SCOPE::~FILL_SCOPE()
{
    if (m_rooted)
        m_thread->RemoveRoot(m_root);
    if (m_entered)
        SCRIPT_LOCK::Leave();
}

bool CallFillFunction(VM_THREAD* thread, const SCRIPT_VALUE& function, NATIVE_OBJECT* object, SCRIPT_VALUE& result)
{
    result.Clear();
    FIRST_REFERENCE_DATA call;
    call.value.Assign(function);
    const int32_t sp = thread->sp;
    const uint32_t count = object ? 1 : 0;
    if (object) {
        SCRIPT_VALUE argument;
        argument.SetObject(object);
        if (!thread->Push(argument))
            return false;
    }
    const bool called = call.value.CallOrPop(thread, &result, count);
    // With sp 7 on entry and 9 after the call, slots 8 and 7 are cleared, top first.
    while (thread->sp > sp)
        thread->values[--thread->sp].Clear();
    return called;
}

bool IsFunctionOf(const SCRIPT_VALUE& value, uint32_t count)
{
    return value.type == TYPE_FUNCTION && value.GetFunction() && value.GetFunction()->parameterCount == count;
}
