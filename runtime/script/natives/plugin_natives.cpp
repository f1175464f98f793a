// The "Scriptable" natives "_LoadPlugin" and "_CallPlugin": the plug-ins
// of the scripted object that owns the calling script.
//
// What always holds: the plug-ins live in self's table (self is always the
// SCRIPTABLE the "Scriptable" descriptor is bound to), and every message
// goes through self's print callback.
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/script_plugin.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

bool LoadPlugin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString())
        return false;
    auto* scriptable = static_cast<SCRIPTABLE*>(self);
    return ::LoadPlugin(
        scriptable->m_plugins, *arguments[0].GetString(), [scriptable](const char* text) { scriptable->Print(text); },
        thread->result);
}

bool CallPlugin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_NUMERIC || arguments[1].type != TYPE_NUMERIC || arguments[2].type != TYPE_LIST ||
        !arguments[2].GetList())
        return false;
    auto* scriptable = static_cast<SCRIPTABLE*>(self);
    return ::CallPlugin(
        scriptable->m_plugins, arguments[0].AsInteger(), arguments[1].AsInteger(), *arguments[2].GetList(),
        [scriptable](const char* text) { scriptable->Print(text); }, thread->result);
}

}  // namespace core_natives
