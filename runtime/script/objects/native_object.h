// Script objects (objects/): the object base, native rows, the class registry, scripted objects, events.
//
// NATIVE_OBJECT: the base of every object a script can hold, and
// FIRST_REFERENCE: the base of every object outside the arena that holds
// script values, each one a root of the collector.
//
// What always holds:
// - an object allocated in the arena keeps the 64-bit id the arena stamped
//   (NewInArena writes it after the constructor); heap objects report all
//   ones;
// - the flags are bit 31 marked, bit 30 walk guard, bit 29 a native call
//   runs on the object, bit 28 a quiet death (set by the arena only); other
//   bits 0;
// - the on-change value of an object marked for a quiet death is reached
//   for writing only through OnChange(), which tells the arena to look at
//   the object again when it dies;
// - objects in the arena are moved by copying their bytes: a class that
//   lives there holds no operating-system lock, no standard container and
//   nothing else that points into itself;
// - Mark marks everything the object holds; Relocate rebases every arena
//   pointer the object holds; both run only inside a collection, with the
//   script lock held;
// - every live FIRST_REFERENCE is in the memory manager's root list from its
//   constructor to its destructor; a class that holds values or object
//   pointers outside the arena (event queues, receivers, timers, on-change
//   values of game objects, intersect functions) derives from it or keeps a
//   FIRST_REFERENCE_DATA, so that the collector marks and rebases them and a
//   dying process drops them.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "runtime/script/values/script_value.h"

class STRING;
class ITERATOR;
struct NATIVE_FUNCTION;
struct CLASS_REGISTRATION;

using NATIVE_FUNCTION_ARRAY = std::vector<NATIVE_FUNCTION*>;

// Tells the arena that the on-change value of an object marked for a quiet
// death may change (arena.cpp).
void NoteOnChangeWrite(NATIVE_OBJECT* object);

class NATIVE_OBJECT {
public:
    static constexpr uint32_t kMarked = 1u << 31;
    static constexpr uint32_t kInWalk = 1u << 30;
    static constexpr uint32_t kInNativeCall = 1u << 29;
    static constexpr uint32_t kQuietDeath = 1u << 28;

    NATIVE_OBJECT() = default;
    NATIVE_OBJECT(const NATIVE_OBJECT&) = delete;
    NATIVE_OBJECT& operator=(const NATIVE_OBJECT&) = delete;

    virtual void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) = 0;
    virtual const char* GetClassName() const = 0;
    // Logical bytes the object occupies in the arena.
    virtual uint32_t GetSize() const = 0;
    virtual void Describe(STRING& out) = 0;
    virtual bool IsScripted() const { return false; }
    virtual bool IsA(const char* name) const;
    virtual void BeginNativeCall() { m_flags |= kInNativeCall; }
    virtual void EndNativeCall() { m_flags &= ~kInNativeCall; }
    virtual bool IsMarked() const { return (m_flags & kMarked) != 0; }
    virtual void Unmark() { m_flags &= ~kMarked; }
    virtual void Mark();
    virtual void Relocate(const RELOCATION_TABLE& table);
    virtual void DropProcess(PROCESS_ID* process);
    virtual bool IsInWalk() const { return (m_flags & kInWalk) != 0; }
    virtual void EndWalk() { m_flags &= ~kInWalk; }
    virtual void BeginWalk() { m_flags |= kInWalk; }
    virtual ITERATOR* GetIterator() { return nullptr; }
    virtual bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) { return false; }
    virtual bool GetField(uint16_t index, SCRIPT_VALUE* out) { return false; }
    virtual uint16_t GetFieldCount() const { return 0; }
    virtual CLASS_REGISTRATION* GetClassRegistration() const = 0;
    virtual bool Save(IO& io, FIRST_REFERENCE_LIST* saved) = 0;
    virtual NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) = 0;
    virtual ~NATIVE_OBJECT();

    uint64_t GetId() const { return (uint64_t(m_idHigh) << 32) | m_idLow; }
    uint32_t GetIdHigh() const { return m_idHigh; }
    uint32_t GetIdLow() const { return m_idLow; }
    void SetId(uint64_t id)
    {
        m_idHigh = uint32_t(id >> 32);
        m_idLow = uint32_t(id);
    }
    uint32_t GetFlags() const { return m_flags; }
    // The on-change value to change: an object marked for a quiet death may
    // be given something to free, so the arena will check it when it dies.
    inline __attribute__((always_inline)) SCRIPT_VALUE& OnChange()
    {
        if (__builtin_expect((m_flags & kQuietDeath) != 0, 0))
            NoteOnChangeWrite(this);
        return m_onChange;
    }
    const SCRIPT_VALUE& OnChange() const { return m_onChange; }
    bool IsInNativeCall() const { return (m_flags & kInNativeCall) != 0; }

protected:
    // The base part of Mark for overrides: false when already marked;
    // otherwise sets the mark and marks the on-change value.
    bool MarkSelf();

private:
    friend class MEMORY_MANAGER;  // sets and reads the quiet-death flag

    uint32_t m_idHigh = 0xFFFFFFFFu;
    uint32_t m_idLow = 0xFFFFFFFFu;
    SCRIPT_VALUE m_onChange;
    uint32_t m_flags = 0;
};

// The object as in a native call for the scope (its native-call mark set
// from construction to destruction), for work that runs scripts on an
// object's behalf outside a native: a frame's updates and deliveries.
class NATIVE_CALL_MARK {
public:
    explicit NATIVE_CALL_MARK(NATIVE_OBJECT& object) : m_object(object) { m_object.BeginNativeCall(); }
    ~NATIVE_CALL_MARK() { m_object.EndNativeCall(); }
    NATIVE_CALL_MARK(const NATIVE_CALL_MARK&) = delete;
    NATIVE_CALL_MARK& operator=(const NATIVE_CALL_MARK&) = delete;

private:
    NATIVE_OBJECT& m_object;
};

// A root joins the root list in its base constructor and leaves it in its
// base destructor, so around those moments it is met as a FIRST_REFERENCE
// only: the base operations do nothing. Code on a thread other than the
// one running scripts constructs and destroys roots with the script lock
// held, so that no collection sees a root half made.
class FIRST_REFERENCE {
public:
    FIRST_REFERENCE();
    FIRST_REFERENCE(const FIRST_REFERENCE&) = delete;
    FIRST_REFERENCE& operator=(const FIRST_REFERENCE&) = delete;
    virtual void Relocate(const RELOCATION_TABLE& table) {}
    virtual void Mark() {}
    virtual void DropProcess(PROCESS_ID* process) {}
    virtual ~FIRST_REFERENCE();
};

// A root that keeps one script value alive (a queued event's parameter, a
// timer's function, a receiver's bound object ...).
class FIRST_REFERENCE_DATA : public FIRST_REFERENCE {
public:
    SCRIPT_VALUE value;

    void Relocate(const RELOCATION_TABLE& table) override { value.Relocate(table); }
    void Mark() override { value.Mark(); }
    void DropProcess(PROCESS_ID* process) override { value.DropProcess(process); }
};

// A root holding one list; the object-graph writer keeps the objects and
// processes it has written in one, in writing order, and asks whether one
// is there through an index (objects by id, which moves do not change;
// processes by handle, forgotten when the process is dropped). The index
// catches up with the list when asked, so entries added to the list
// directly count too.
class FIRST_REFERENCE_LIST : public FIRST_REFERENCE {
public:
    FIRST_REFERENCE_LIST();
    ~FIRST_REFERENCE_LIST() override;
    LIST& GetList() { return *m_list; }

    bool HoldsObject(const NATIVE_OBJECT* object);
    bool HoldsProcess(const PROCESS_ID* process);
    void AddObject(NATIVE_OBJECT* object);
    void AddProcess(PROCESS_ID* process);

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

private:
    // Indexes the entries the index has not seen yet (all of them again
    // when the list was emptied since).
    void CatchUp();

    LIST* m_list;
    uint32_t m_indexed = 0;
    std::unordered_set<uint64_t> m_objectIds;
    std::unordered_set<const PROCESS_ID*> m_processes;
};
