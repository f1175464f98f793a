// Handlers and natives called with what they may throw turned into their
// failure.
#include "runtime/script/vm/guarded_call.h"

#include "platform/interrupt.h"

std::string InterruptedCopyText() { return std::string("VM : interrupted by ") + platform::InterruptName() + "\n"; }

bool RunHandlerGuarded(VM_HANDLER handler, VM& vm, VM_THREAD& thread)
{
    std::string reason;
    if (RunCatching([&] { return handler(vm, thread); }, reason))
        return true;
    vm.NoteFailure(reason);
    return false;
}

bool CallNativeGuarded(NATIVE_FN function, VM& vm, SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string reason;
    if (RunCatching([&] { return function(arguments, thread, self); }, reason))
        return true;
    vm.NoteFailure(reason);
    return false;
}
