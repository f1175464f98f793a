// Core natives of time: the local calendar time ("_Now") and sleeping
// ("_Sleep").
//
// What always holds: a sleeping native lets go of the script lock and of
// the native-call mark of its object for the wait, so other script threads
// and the collector run meanwhile (self is a scripted game object on the
// heap: it does not move); it sleeps in slices and wakes when scripts must
// stop (an interrupt), so the script stops as a running one does.
#include <ctime>
#include <mutex>

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {
namespace {

// The longest stretch a sleep goes without looking for an interrupt.
constexpr uint32_t kSleepSliceMilliseconds = 20;

}  // namespace

bool Now(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    // std::localtime answers in one buffer shared by every thread.
    static std::mutex calendarLock;
    const std::time_t now = std::time(nullptr);
    std::tm fields;
    {
        std::lock_guard<std::mutex> hold(calendarLock);
        const std::tm* local = std::localtime(&now);
        if (!local)
            return false;
        fields = *local;
    }
    LIST& out = NewResultList(thread);
    for (int field : {fields.tm_sec, fields.tm_min, fields.tm_hour, fields.tm_mday, fields.tm_mon, fields.tm_year,
                      fields.tm_wday, fields.tm_yday})
        AppendInteger(out, field);
    return true;
}

bool Sleep(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t milliseconds;
    if (!GetNumberArgument(arguments[0], milliseconds))
        return false;
    if (self)
        self->EndNativeCall();
    {
        SCRIPT_UNLOCKED unlocked;
        uint32_t left = milliseconds > 0 ? uint32_t(milliseconds) : 0u;
        if (left == 0)
            platform::Sleep(0);
        while (left > 0 && !platform::ScriptsMustStop()) {
            const uint32_t slice = left < kSleepSliceMilliseconds ? left : kSleepSliceMilliseconds;
            platform::Sleep(slice);
            left -= slice;
        }
    }
    if (self)
        self->BeginNativeCall();
    return true;
}

} // namespace core_natives
