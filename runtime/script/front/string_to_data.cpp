// The native "_StringToData": a text turned into a value by a fresh direct
// interpreter in data mode.
//
// What always holds: the text is evaluated as data only (literals, lists
// and value instructions over them): a text read from a file can neither
// run code, call a native, include a file nor loop, and nests at most as
// deep as the interpreter allows; a text that is not data fails the call
// and leaves the result unset.
#include <memory>

#include "runtime/script/front/interpreter.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

bool StringToData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING || !arguments[0].GetString() || !thread)
        return false;
    auto interpreter = std::make_unique<INTERPRETER>(INTERPRETER::MODE_DATA, thread);
    // The interpreter's diagnostics go to the calling object's script.
    if (SCRIPTABLE* owner = dynamic_cast<SCRIPTABLE*>(self))
        interpreter->printCallback = [owner](const char* text) { owner->Print(text); };
    return interpreter->ExecuteString(*arguments[0].GetString(), &thread->result) >= 0;
}

}  // namespace core_natives
