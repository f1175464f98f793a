// Core natives over script objects: class name, id, on-change value and
// description.
//
// What always holds: an object argument holds an object (an OBJECT value
// without one fails the call like a wrong type).
#include <cstdio>

#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

NATIVE_OBJECT* ObjectArgument(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_OBJECT ? value.GetObject() : nullptr;
}

} // namespace

bool GetClassName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NATIVE_OBJECT* object = ObjectArgument(arguments[0]);
    if (!object)
        return false;
    NewResultText(thread).AppendUtf8(object->GetClassName());
    return true;
}

bool GetObjectID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NATIVE_OBJECT* object = ObjectArgument(arguments[0]);
    if (!object)
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "%i-%i", int32_t(object->GetIdHigh()), int32_t(object->GetIdLow()));
    NewResultText(thread).AppendUtf8(text);
    return true;
}

bool SetObjectOnChange(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NATIVE_OBJECT* object = ObjectArgument(arguments[0]);
    if (!object)
        return false;
    // An owned copy: the argument may refer to a text or list of a
    // variable that dies before the object does.
    object->OnChange().Clear();
    object->OnChange().AssignCopy(arguments[1]);
    thread->result.Clear();
    return true;
}

bool GetObjectDescription(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    NATIVE_OBJECT* object = ObjectArgument(arguments[0]);
    if (!object)
        return false;
    STRING description;
    object->Describe(description);
    NewResultText(thread).Assign(description);
    return true;
}

} // namespace core_natives
