// What the fills of dynamic meshes and textures share: the engine calls
// them on the thread that feeds the renderer twins (the drawing thread of
// a threaded renderer), and they run the owner's script functions on
// CallbackVMThread under the script lock.
//
// What always holds:
// - a FILL_SCOPE holds the script lock (entered for a fill: given up while
//   the holder waits for the drawing thread) and keeps the owner's
//   variable a root of CallbackVMThread from its construction to its
//   destruction, so a collection run by the scripts moves the owner and
//   rewrites the variable;
// - a call leaves CallbackVMThread's stack as it found it.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_object.h"

class FILL_SCOPE {
public:
    // Takes the lock, then reads the owner through `read` (the engine
    // object's user pointer, read under the lock) and roots it.
    template <class T, class READ>
    FILL_SCOPE(T*& owner, READ read) : m_entered(EnterLock())
    {
        owner = nullptr;
        if (!m_entered)
            return;
        owner = read();
        m_root = reinterpret_cast<NATIVE_OBJECT**>(&owner);
        if (owner && m_thread)
            AddRoot();
    }
    ~FILL_SCOPE();
    FILL_SCOPE(const FILL_SCOPE&) = delete;
    FILL_SCOPE& operator=(const FILL_SCOPE&) = delete;

    // The lock is held and the thread exists; the owner may still be null.
    bool Entered() const { return m_entered && m_thread; }
    VM_THREAD* Thread() const { return m_thread; }

private:
    bool EnterLock();
    void AddRoot();

    VM_THREAD* m_thread = nullptr;
    NATIVE_OBJECT** m_root = nullptr;
    bool m_entered;
    bool m_rooted = false;
};

// Calls the function value with `object` pushed as its one argument (null:
// no argument) on the thread; the answer goes to `result` (cleared first).
// A value that is not a function drops what was pushed and answers false.
// The function is copied into a root first: the value it was read from may
// move with its owner during the call.
bool CallFillFunction(VM_THREAD* thread, const SCRIPT_VALUE& function, NATIVE_OBJECT* object, SCRIPT_VALUE& result);

// A FUNCTION value declaring `count` parameters (`self` included).
bool IsFunctionOf(const SCRIPT_VALUE& value, uint32_t count);
