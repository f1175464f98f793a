// Core natives over function values and processes: owners, indexes and
// names of functions, lambdas compiled at run time, the living processes
// and the calling thread's function stack.
//
// What always holds: a process handle read from a value is used only when
// it is in the process list (a value may still hold one that is gone);
// functions found by index or name are handed out unbound.
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

constexpr const char* kNoSuchFunction = "le fichier n'existe pas ";

FUNCTION* FunctionArgument(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_FUNCTION ? value.GetFunction() : nullptr;
}

void SetResultFunction(VM_THREAD* thread, FUNCTION* function)
{
    thread->result.Clear();
    thread->result.SetFunction(nullptr, function);
}

} // namespace

bool GetProcessIDFromFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    FUNCTION* function = FunctionArgument(arguments[0]);
    if (!function)
        return false;
    thread->result.Clear();
    if (IsListedProcess(function->owner))
        thread->result.SetProcessID(function->owner);
    else
        thread->result.Reset(TYPE_NIL);
    return true;
}

bool GetFunctionID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    FUNCTION* function = FunctionArgument(arguments[0]);
    if (!function)
        return false;
    SetResultInteger(thread, int32_t(function->index));
    return true;
}

bool GetFunctionByID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t number;
    if (!GetNumberArgument(arguments[0], number))
        return false;
    SCRIPT* script = OwnerScript(self);
    if (!script)
        return false;
    FUNCTION* function = script->GetFunction(uint16_t(number));
    if (!function) {
        PrintFor(self, kNoSuchFunction);
        return false;
    }
    SetResultFunction(thread, function);
    return true;
}

bool GetFunctionByName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    SCRIPT* script = OwnerScript(self);
    if (!script)
        return false;
    FUNCTION* function = script->FindFunction(Latin1Of(*name).c_str());
    if (!function) {
        PrintFor(self, kNoSuchFunction);
        return false;
    }
    SetResultFunction(thread, function);
    return true;
}

bool CreateLambda(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* source = TextArgument(arguments[0]);
    if (!source)
        return false;
    SCRIPT* script = OwnerScript(self);
    if (!script)
        return false;
    thread->result.Clear();
    return script->CompileLambda(source->ToUtf8().get(), &thread->result);
}

bool ListProcessID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    LIST& out = NewResultList(thread);
    for (PROCESS_ID* process : ProcessList())
        if (!process->HasEnded())
            out.At(out.AddSlot()).SetProcessID(process);
    return true;
}

bool GetProcessIDInfo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (arguments[0].type != TYPE_PROCESSID || !IsListedProcess(arguments[0].GetProcessID()))
        return false;
    PROCESS_ID* process = arguments[0].GetProcessID();
    LIST& out = NewResultList(thread);
    AppendText(out, process->GetName());
    // The number names the handle for as long as it lives, and longer:
    // numbers are never handed out twice.
    AppendInteger(out, int32_t(process->number));
    return true;
}

bool GetCallStack(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    LIST& out = NewResultList(thread);
    for (int32_t i = 0; i < thread->depth; ++i)
        if (thread->functions[i].type == TYPE_FUNCTION)
            out.AddLast(thread->functions[i]);
    return true;
}

} // namespace core_natives
