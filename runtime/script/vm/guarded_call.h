// The calls of the run loop that may throw: an instruction's handler and a
// native. What they throw becomes the failure of the call, its reason
// noted for the run's report (which names the function, the file and the
// line): the memory of texts and lists full ("script memory full: ..."),
// the allocator out of memory, or a long copy stopped by an interrupt
// ("VM : interrupted by ...").
//
// What always holds: nothing the values and the memory limit throw leaves
// a run of the script; any other exception passes through.
#pragma once

#include <new>
#include <string>

#include "runtime/base/text/held_memory.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/vm.h"

// The reason of a failure thrown inside a run, for its report.
std::string InterruptedCopyText();

// Runs `call`; what it throws of the kinds above makes it answer false,
// the reason handed to `note` (made only then: a call that answers costs
// no text).
template <class CALL, class NOTE>
bool RunNotingThrown(CALL call, NOTE note)
{
    try {
        return call();
    } catch (const held_memory::FULL&) {
        note(held_memory::FullText());
    } catch (const std::bad_alloc&) {
        note(std::string("out of memory\n"));
    } catch (const held_memory::COPY_STOPPED&) {
        note(InterruptedCopyText());
    }
    return false;
}

bool RunHandlerGuarded(VM_HANDLER handler, VM& vm, VM_THREAD& thread);
bool CallNativeGuarded(NATIVE_FN function, VM& vm, SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
