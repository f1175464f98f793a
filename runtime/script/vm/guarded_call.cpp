// Handlers and natives called with what they may throw turned into their
// failure.
#include "runtime/script/vm/guarded_call.h"

#include "platform/interrupt.h"

// Runs handlers and natives through RunNotingThrown, so that an exception it catches becomes
// false, with its reason passed to vm.NoteFailure.
std::string InterruptedCopyText() { return std::string("VM : interrupted by ") + platform::InterruptName() + "\n"; }

bool RunHandlerGuarded(VM_HANDLER handler, VM& vm, VM_THREAD& thread)
{
    // A handler that itself answers false passes through with no note added here; only a caught
    // exception adds one.
    return RunNotingThrown([&] { return handler(vm, thread); },
                           [&](const std::string& reason) { vm.NoteFailure(reason); });
}

bool CallNativeGuarded(NATIVE_FN function, VM& vm, SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return RunNotingThrown([&] { return function(arguments, thread, self); },
                           [&](const std::string& reason) { vm.NoteFailure(reason); });
}
