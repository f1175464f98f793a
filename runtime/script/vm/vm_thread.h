// VM_THREAD: an execution context of script byte code (value stack, frames,
// the functions being executed, the result register, the program counter)
// and the global thread list.
//
// What always holds:
// - values at index sp and above are unset; 0 <= sp <= 1024,
//   0 <= frame count <= 256, 0 <= depth <= 1024;
// - the script lock (SCRIPT_LOCK) guards every field; Lock() takes it, the
//   operations below take it themselves and may be entered again;
// - every thread is a collector root from construction to destruction: its
//   Mark marks every stacked value, function entry, the result and the
//   objects of its extra roots; its Relocate rebases all of them;
// - the thread is in the global thread list from construction to
//   destruction, in construction order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/vm/script_lock.h"

class VM_THREAD : public FIRST_REFERENCE {
public:
    static constexpr int32_t kStackSize = 1024;
    static constexpr int32_t kFrameCount = 256;
    static constexpr int32_t kFunctionStackSize = 1024;
    // Slots past the stack's last value that nothing ever writes (they stay
    // unset), so that a local of any frame whose base is within the stack
    // (base + a byte) can be read without a bounds test: the run loop's
    // fast paths decline an unset local.
    static constexpr int32_t kStackGuard = 256;

    VM_THREAD();
    ~VM_THREAD() override;

    void Lock() { SCRIPT_LOCK::Enter(); }
    void Unlock() { SCRIPT_LOCK::Leave(); }

    bool Push(const SCRIPT_VALUE& value);
    void PushReference(const SCRIPT_VALUE& value);
    bool Pop(uint32_t count);

    // Opens a frame whose base is the given stack index (the Locals
    // instruction passes sp minus its operand); false at 256 frames.
    bool OpenFrame(uint32_t base);
    // (Forced inline: the run loop reads it after every call, return and
    // handler.)
    __attribute__((always_inline)) uint32_t GetFrameBase() const
    {
        return frameCount > 0 ? (frames[frameCount - 1] & 0xFFFFu) : 0;
    }
    // Local n of the current frame: index (base + n) modulo 65536.
    SCRIPT_VALUE& Local(uint32_t n);
    void KillLocals();

    // Functions being executed, innermost last; false when 1024 are.
    bool PushFunction(NATIVE_OBJECT* bound, FUNCTION* function);
    void PopFunction();

    // OpenFrame, PushFunction and PopFunction for callers that already hold
    // the script lock (the run loop's handlers hold it for the whole
    // instruction; taking it again on every call costs more than the call).
    bool OpenFrameHeld(uint32_t base)
    {
        if (frameCount >= kFrameCount)
            return false;
        frames[frameCount++] = base;
        return true;
    }
    bool PushFunctionHeld(NATIVE_OBJECT* bound, FUNCTION* function)
    {
        if (depth >= kFunctionStackSize)
            return false;
        functions[depth].Clear();
        functions[depth].SetFunction(bound, function);
        ++depth;
        return true;
    }
    void PopFunctionHeld()
    {
        if (depth > 0)
            functions[--depth].Clear();
    }

    void AddRoot(NATIVE_OBJECT** address);
    void RemoveRoot(NATIVE_OBJECT** address);
    // AddRoot and RemoveRoot for callers that already hold the script lock
    // (the run loop's handlers, around every native call).
    void AddRootHeld(NATIVE_OBJECT** address)
    {
        if (std::find(m_extraRoots.rbegin(), m_extraRoots.rend(), address) == m_extraRoots.rend())
            m_extraRoots.push_back(address);
    }
    void RemoveRootHeld(NATIVE_OBJECT** address)
    {
        m_extraRoots.erase(std::remove(m_extraRoots.begin(), m_extraRoots.end(), address), m_extraRoots.end());
    }
    // A root for the length of one native call, whose address (a local of
    // the call) cannot be registered already: pushed, then popped again.
    // (Forced inline: the run loop calls them around every native call.)
    __attribute__((always_inline)) void PushRootHeld(NATIVE_OBJECT** address) { m_extraRoots.push_back(address); }
    __attribute__((always_inline)) void PopRootHeld(NATIVE_OBJECT** address)
    {
        if (!m_extraRoots.empty() && m_extraRoots.back() == address)
            m_extraRoots.pop_back();
        else
            RemoveRootHeld(address);
    }
    bool HasExtraRoot(NATIVE_OBJECT** address) const;
    size_t GetExtraRootCount() const { return m_extraRoots.size(); }
    // Unregisters the roots after the first `count`: those a native left
    // behind name variables of a call that has ended, which a collection
    // must never write through.
    void DropExtraRootsFrom(size_t count);

    void DumpCallStack(STRING& out);
    void DumpStack(STRING& out);

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    // Stack values that refer to a text or list owned by a variable (pushed
    // by reference) are noted by their index: while any may be on the
    // stack, referenceFloor is at or below the lowest of them
    // (kStackSize: none) and referenceCeiling above the highest noted.
    // HandOverToReference (script_value.h) looks between the floor and sp
    // or the ceiling, whichever is higher (the run loop's sp may be ahead
    // of the thread's; values above it are unset), and forgets them all
    // when nothing there refers any more.
    __attribute__((always_inline)) void NoteReference(int32_t index)
    {
        const SCRIPT_VALUE& v = values[index];
        if (!v.IsReference() || (v.type != TYPE_STRING && v.type != TYPE_LIST))
            return;
        if (referenceFloor == kStackSize)
            ++s_threadsWithReferences;
        referenceFloor = std::min(referenceFloor, index);
        referenceCeiling = std::max(referenceCeiling, index + 1);
    }
    void ForgetReferences()
    {
        if (referenceFloor != kStackSize)
            --s_threadsWithReferences;
        referenceFloor = kStackSize;
        referenceCeiling = 0;
    }
    int32_t referenceFloor = kStackSize;
    int32_t referenceCeiling = 0;
    // Threads whose referenceFloor is not none.
    static inline int32_t s_threadsWithReferences = 0;

    uint8_t running = 1;
    SCRIPT_VALUE values[kStackSize + kStackGuard];
    int32_t frameCount = 0;
    uint32_t frames[kFrameCount] = {};
    SCRIPT_VALUE result;
    int32_t sp = 0;
    uint32_t pc = 0;
    int32_t depth = 0;
    SCRIPT_VALUE functions[kFunctionStackSize];

private:
    std::vector<NATIVE_OBJECT**> m_extraRoots;
};

// A local object-pointer variable registered as a root for a scope: with
// the calling thread's extra roots, or with the manager when there is no
// thread. The variable is rebased by every collection in the scope.
class LOCAL_ROOT {
public:
    template <class T>
    LOCAL_ROOT(VM_THREAD* thread, T** variable)
        : m_thread(thread), m_address(reinterpret_cast<NATIVE_OBJECT**>(variable))
    {
        static_assert(std::is_base_of<NATIVE_OBJECT, T>::value, "roots hold arena objects");
        Add();
    }
    ~LOCAL_ROOT() { Remove(); }
    LOCAL_ROOT(const LOCAL_ROOT&) = delete;
    LOCAL_ROOT& operator=(const LOCAL_ROOT&) = delete;

private:
    void Add();
    void Remove();
    VM_THREAD* m_thread;
    NATIVE_OBJECT** m_address;
};

// Every live thread, in construction order.
const std::vector<VM_THREAD*>& GetThreadList();

// The three global threads, built and destroyed by the script system's
// start and stop (script_system.h); null outside them.
extern VM_THREAD* MainVMThread;
extern VM_THREAD* CallbackVMThread;
extern VM_THREAD* SoundVMThread;
