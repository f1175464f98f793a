// LIST: the language's own list value (TYPE_LIST): a growable array of
// owned values, owned by the value that holds it, copied on assignment and
// never in the arena.
//
// What always holds: count <= capacity; slots from count to capacity are
// unset; stored items are owned copies (texts and lists copied, objects and
// processes shared). The list is not collected but holds object pointers, so
// whoever holds the list passes Mark, Relocate and DropProcess on to it.
// A process-wide counter follows the 12 bytes per slot of capacity; the
// capacity is a power of two, its slots a block of list_slots.h, whose
// bytes count against the memory of texts and lists (held_memory.h): a
// growth past the limit throws held_memory::FULL and leaves the list as it
// was; a long copy stops on an interrupt (held_memory::COPY_STOPPED). Lists
// held by script values are listed by their id while they live, so the
// editor finds a list by the id its printed form shows.
#pragma once

#include <cstdint>

#include "runtime/base/text/iterator.h"
#include "runtime/script/values/script_value.h"

class LIST : public ITERATOR {
public:
    LIST();
    ~LIST() override;
    LIST(const LIST&) = delete;
    LIST& operator=(const LIST&) = delete;

    // A new list for a script value to hold, listed by its id until it is
    // deleted.
    static LIST* NewValueList();
    // The live list of a script value with that id, or null. The caller
    // holds the script lock, so the list stays while it is read.
    static LIST* FindValueList(uint32_t id);
    // The id the next list would take, used up by code that stands for a
    // list it does not make (the later lists keep the ids they would have).
    static void UseId();

    uint32_t GetId() const { return m_id; }
    uint32_t GetCapacity() const { return m_capacity; }
    SCRIPT_VALUE* Items() { return m_items; }
    SCRIPT_VALUE& At(uint32_t index) { return m_items[index]; }
    const SCRIPT_VALUE& At(uint32_t index) const { return m_items[index]; }
    uint32_t Count() const { return m_count; }

    void Clear();
    uint32_t AddSlot();
    uint32_t AddLast(const SCRIPT_VALUE& value);
    // AddLast and AddFirst of a value about to be dropped: an owned value
    // moves into the list (left unset), a reference is copied.
    uint32_t TakeLast(SCRIPT_VALUE& value);
    uint32_t TakeFirst(SCRIPT_VALUE& value);
    void InsertSlot(uint32_t index);
    uint32_t AddFirst(const SCRIPT_VALUE& value);
    bool RemoveAt(uint32_t index);
    void RemoveFirst();
    void RemoveLast();
    bool Swap(uint32_t i, uint32_t j);
    int32_t GetIntegerAt(uint32_t index) const;
    float GetFloatAt(uint32_t index) const;
    bool Contains(const SCRIPT_VALUE& value) const;
    bool Equals(const LIST& other) const;
    void CopyFrom(const LIST& other);
    STRING* ToString() const;
    // ToString of a list about to be dropped: its owned texts are taken
    // (the first becomes the result, without a copy) and left unset.
    STRING* TakeText();
    STRING* ToSeparatedString(const STRING& prefix, const STRING& suffix) const;

    void Mark();
    void Relocate(const RELOCATION_TABLE& table);
    void DropProcess(PROCESS_ID* process);
    void DropFunctionsOf(PROCESS_ID* process);

    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) const;
    bool Load(IO& io, VM_THREAD* thread);

    // ITERATOR
    SCRIPT_VALUE* GetItem(uint32_t index, bool& outOfRange) override;
    bool GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD* thread) override;
    bool SetItem(uint32_t index, const SCRIPT_VALUE& value) override;
    bool SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    uint32_t GetCount() override { return m_count; }

    static int64_t GetHeldBytes();

private:
    // An unlisted list with room for `capacity` items (a power of two).
    explicit LIST(uint32_t capacity);
    // A block of `capacity` slots, its bytes taken from the held memory.
    static SCRIPT_VALUE* AcquireCounted(uint32_t capacity);
    static uint64_t SlotBytes(uint32_t capacity) { return uint64_t(capacity) * sizeof(SCRIPT_VALUE); }
    void Grow();
    void AppendTexts(STRING& out, uint32_t from) const;

    uint32_t m_id;
    // Links among the listed lists of values (NewValueList).
    bool m_listed = false;
    LIST* m_previousListed = nullptr;
    LIST* m_nextListed = nullptr;
    SCRIPT_VALUE* m_items;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
