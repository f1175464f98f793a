// StartScriptSystem and StopScriptSystem.
#include "runtime/game/engine/script_system.h"

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/script_thread.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

bool g_running = false;

bool SetOwnedUnit(SCRIPT_VALUE& out, char16_t unit)
{
    const STRING text(unit);
    return out.type == TYPE_NONE && out.SetStringCopy(&text);
}

const STRING_VALUE_SERVICES kStringServices = {SCRIPT_VALUE::SharedUnset, SetOwnedUnit};

} // namespace

bool StartScriptSystem(uint32_t arenaSize)
{
    SCRIPT_LOCKED locked;
    if (g_running)
        return false;
    CreateMemoryManager(arenaSize);
    MainVMThread = new VM_THREAD();
    RegisterScriptClasses();
    StartEventSystem();
    CallbackVMThread = new VM_THREAD();
    SoundVMThread = new VM_THREAD();
    STRING::SetValueServices(&kStringServices);
    AllowScriptThreads();
    SetScheduleMode(1);
    DRAWING_WAIT::CountHandOverWaits(true);
    g_running = true;
    return true;
}

void StopScriptSystem()
{
    SCRIPT_LOCKED locked;
    if (!g_running)
        return;
    FlushDeletedObjects();
    // Every script thread ends and is joined while the objects and programs
    // it may touch still exist (the wait lets go of the script lock).
    StopScriptThreads();
    g_running = false;
    StopEventSystem();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    ReleaseScriptClasses();
    delete SoundVMThread;
    SoundVMThread = nullptr;
    delete CallbackVMThread;
    CallbackVMThread = nullptr;
    delete MainVMThread;
    MainVMThread = nullptr;
    STRING::SetValueServices(nullptr);
    ReleaseMemoryManager();
    // Last: the objects the arena ends release their renderer data holding
    // the lock, while a frame may still be drawn.
    DRAWING_WAIT::CountHandOverWaits(false);
}

bool IsScriptSystemRunning() { return g_running; }
