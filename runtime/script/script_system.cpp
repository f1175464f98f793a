// StartScriptSystem and StopScriptSystem.
#include "runtime/script/script_system.h"

#include "runtime/app/string16.h"
#include "runtime/script/class_registration.h"
#include "runtime/script/hashmap.h"
#include "runtime/script/vector.h"
#include "runtime/script/vm_thread.h"

namespace {

// Starts and stops the script system under the script lock, with g_running deciding whether either
// call does anything. Starting creates the memory manager before the threads and class
// registrations, and stopping takes them down with the memory manager last.
bool g_running = false;

// Refuses, leaving `out` as it was, unless `out` is still unset.
bool SetOwnedUnit(SCRIPT_VALUE& out, char16_t unit)
{
    const STRING text(unit);
    return out.type == TYPE_NONE && out.SetStringCopy(&text);
}

// STRING is given the address of this table, so it has static lifetime rather than living in
// StartScriptSystem.
const STRING_VALUE_SERVICES kStringServices = {SCRIPT_VALUE::SharedUnset, SetOwnedUnit};

} // namespace

bool StartScriptSystem(uint32_t arenaSize)
{
    SCRIPT_LOCKED locked;
    if (g_running)
        return false;
    CreateMemoryManager(arenaSize);
    STRING::SetValueServices(&kStringServices);
    MainVMThread = new VM_THREAD();
    CallbackVMThread = new VM_THREAD();
    SoundVMThread = new VM_THREAD();
    // The registrations in their fixed order; the classes of later parts of
    // the system take their places between these.
    RegisterClass(&HashMapRegistration);
    RegisterClass(&HashMapEntryRegistration);
    RegisterClass(&VectorRegistration);
    // Set last, after every registration, so a repeated start returns false before it can create a
    // second memory manager.
    g_running = true;
    return true;
}

void StopScriptSystem()
{
    SCRIPT_LOCKED locked;
    if (!g_running)
        return;
    // Cleared before anything is released, so IsScriptSystemRunning already answers false during
    // the teardown.
    g_running = false;
    ReleaseHashMapDescriptors();
    ReleaseVectorDescriptor();
    FreeClassRegistry();
    delete SoundVMThread;
    SoundVMThread = nullptr;
    delete CallbackVMThread;
    CallbackVMThread = nullptr;
    delete MainVMThread;
    MainVMThread = nullptr;
    STRING::SetValueServices(nullptr);
    ReleaseMemoryManager();
}

bool IsScriptSystemRunning() { return g_running; }
