// SCRIPTABLE_THREAD: the script class "Thread", a small arena object that
// owns one THREAD_FUNCTION (on the program heap) and starts it; its two
// natives, its descriptor and its class registration.
//
// What always holds: the thread function lives exactly as long as the
// object, except that one whose body still runs when the object dies is
// destroyed when the body has ended (ReleaseThreadFunction); while a body
// runs, its thread function holds the object, so the object outlives every
// reference a script drops. Script "Thread" objects run at normal priority.
#pragma once

#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/script_thread.h"

struct CLASS_REGISTRATION;

class SCRIPTABLE_THREAD : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 32;

    SCRIPTABLE_THREAD();
    ~SCRIPTABLE_THREAD() override;

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "Thread"; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override;
    // Any field: a function value becomes the thread's function.
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // A thread keeps nothing in a save: it is read back idle, without a
    // function.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override { return true; }
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override { return this; }

    THREAD_FUNCTION* GetThreadFunction() const { return m_function; }

private:
    THREAD_FUNCTION* m_function;
};

// A new "Thread" object in the arena, or null when the arena is full.
NATIVE_OBJECT* CreateScriptableThread();
NATIVE_FUNCTION& ScriptableThreadDescriptor();
void ReleaseScriptableThreadDescriptor();
extern const NATIVE_ROW ScriptableThreadNatives[];
extern CLASS_REGISTRATION ScriptableThreadRegistration;
