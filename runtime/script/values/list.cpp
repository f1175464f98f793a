// LIST: the growable array of owned values behind TYPE_LIST.
#include "runtime/script/values/list.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "runtime/base/files/io.h"
#include "runtime/base/text/held_memory.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/values/list_slots.h"

namespace {

// Keeps script values in one block of slots that doubles when full. The first m_count slots are
// the items; the rest are constructed but unused, so destruction covers the whole capacity. Values
// are copied or moved into a slot only after AddSlot, which may move the block, so pointers to
// items do not outlast an addition. Memory is counted twice, in held_memory and in g_heldBytes,
// and both must follow every change of capacity. Lists made by NewValueList are also linked into a
// locked registry, where they can be found by id until they are deleted.
std::atomic<uint32_t> g_nextListId{0};
// Counts capacity, not items: a list with room for 4 values and 1 item adds four times
// kValueLogicalSize.
std::atomic<int64_t> g_heldBytes{0};

// The lists of script values, linked through themselves, newest first. Made
// once and never deleted, so lists deleted at the program's exit still find
// it.
struct LISTED_LISTS {
    std::mutex lock;
    LIST* first = nullptr;
};

LISTED_LISTS& ListedLists()
{
    static LISTED_LISTS* lists = new LISTED_LISTS();
    return *lists;
}

} // namespace

LIST::LIST() : LIST(1) {}

// If the block cannot be had, the constructor throws before its body runs, so g_heldBytes is
// untouched. The capacity must be at least 1, because Grow doubles it and twice 0 stays 0.
LIST::LIST(uint32_t capacity)
    : m_id(g_nextListId.fetch_add(1)), m_items(AcquireCounted(capacity)), m_capacity(capacity)
{
    g_heldBytes += int64_t(capacity) * kValueLogicalSize;
}

SCRIPT_VALUE* LIST::AcquireCounted(uint32_t capacity)
{
    // The bytes are taken before the block is asked for and given back if that throws. Take stands
    // outside the try, so a throw from Take itself gives nothing back.
    held_memory::Take(SlotBytes(capacity));
    try {
        return list_slots::Acquire(capacity);
    } catch (...) {
        held_memory::Give(SlotBytes(capacity));
        throw;
    }
}

// Only lists made here enter the registry, so FindValueList cannot see a plain LIST. The links run
// both ways so that the destructor can unlink without a walk.
LIST* LIST::NewValueList()
{
    auto* list = new LIST();
    LISTED_LISTS& listed = ListedLists();
    std::lock_guard<std::mutex> hold(listed.lock);
    list->m_listed = true;
    list->m_nextListed = listed.first;
    if (listed.first)
        listed.first->m_previousListed = list;
    listed.first = list;
    return list;
}

// Uses up one id without making a list: if the last list got 4, the next one gets 6.
void LIST::UseId() { g_nextListId.fetch_add(1); }

// The lock covers only the walk, so the caller must see to it that the returned list stays alive.
LIST* LIST::FindValueList(uint32_t id)
{
    LISTED_LISTS& listed = ListedLists();
    std::lock_guard<std::mutex> hold(listed.lock);
    for (LIST* list = listed.first; list; list = list->m_nextListed)
        if (list->m_id == id)
            return list;
    return nullptr;
}

LIST::~LIST()
{
    // The lock is let go at the end of this block, before the items are destroyed: an item may own
    // a listed list whose destructor takes the same lock, and std::mutex cannot be taken twice by
    // one thread.
    if (m_listed) {
        LISTED_LISTS& listed = ListedLists();
        std::lock_guard<std::mutex> hold(listed.lock);
        if (m_previousListed)
            m_previousListed->m_nextListed = m_nextListed;
        else
            listed.first = m_nextListed;
        if (m_nextListed)
            m_nextListed->m_previousListed = m_previousListed;
    }
    for (uint32_t i = 0; i < m_capacity; ++i)
        m_items[i].~SCRIPT_VALUE();
    list_slots::Release(m_items, m_capacity);
    held_memory::Give(SlotBytes(m_capacity));
    g_heldBytes -= int64_t(m_capacity) * kValueLogicalSize;
}

int64_t LIST::GetHeldBytes() { return g_heldBytes.load(); }

void LIST::Grow()
{
    const uint32_t capacity = m_capacity * 2;
    // Only the added part is charged: going from 4 to 8 slots takes the bytes of 4. The capacity
    // is updated last, so a throw leaves it as it was.
    held_memory::Take(SlotBytes(capacity - m_capacity));
    try {
        m_items = list_slots::Grow(m_items, m_capacity, capacity);
    } catch (...) {
        held_memory::Give(SlotBytes(capacity - m_capacity));
        throw;
    }
    g_heldBytes += int64_t(capacity - m_capacity) * kValueLogicalSize;
    m_capacity = capacity;
}

// The block keeps its capacity, so refilling the list up to that size allocates nothing.
void LIST::Clear()
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_items[i].Clear();
    m_count = 0;
}

uint32_t LIST::AddSlot()
{
    if (m_count == m_capacity)
        Grow();
    return m_count++;
}

uint32_t LIST::AddLast(const SCRIPT_VALUE& value)
{
    // The source may be an item of this list: copy it before growing.
    SCRIPT_VALUE copy;
    copy.AssignCopy(value);
    const uint32_t index = AddSlot();
    m_items[index].MoveFrom(copy);
    return index;
}

uint32_t LIST::TakeLast(SCRIPT_VALUE& value)
{
    // A reference does not own its text or list, so it is copied rather than moved in. An owned
    // value is read only after AddSlot, so it must not be an item of this list.
    if (value.IsReference())
        return AddLast(value);
    const uint32_t index = AddSlot();
    m_items[index].MoveFrom(value);
    return index;
}

uint32_t LIST::TakeFirst(SCRIPT_VALUE& value)
{
    if (value.IsReference())
        return AddFirst(value);
    InsertSlot(0);
    m_items[0].MoveFrom(value);
    return m_count - 1;
}

void LIST::InsertSlot(uint32_t index)
{
    AddSlot();
    if (index >= m_count)
        return;
    // Runs from the end down so that no item is overwritten before it has moved: for [a b c] and
    // index 1, c goes to slot 3, then b to slot 2, and slot 1 is open. An index at or past the old
    // end just appends a slot.
    for (uint32_t i = m_count - 1; i > index; --i)
        m_items[i].MoveFrom(m_items[i - 1]);
}

uint32_t LIST::AddFirst(const SCRIPT_VALUE& value)
{
    SCRIPT_VALUE copy;
    copy.AssignCopy(value);
    InsertSlot(0);
    m_items[0].MoveFrom(copy);
    return m_count - 1;
}

bool LIST::RemoveAt(uint32_t index)
{
    if (index >= m_count)
        return false;
    m_items[index].Clear();
    // Later items move down one place and keep their order, so removing the first item costs a
    // move for each one left.
    for (uint32_t i = index; i + 1 < m_count; ++i)
        m_items[i].MoveFrom(m_items[i + 1]);
    --m_count;
    m_items[m_count].Clear();
    return true;
}

void LIST::RemoveFirst()
{
    if (m_count)
        RemoveAt(0);
}

void LIST::RemoveLast()
{
    if (m_count)
        RemoveAt(m_count - 1);
}

bool LIST::Swap(uint32_t i, uint32_t j)
{
    if (i >= m_count || j >= m_count)
        return false;
    if (i != j) {
        SCRIPT_VALUE held;
        held.MoveFrom(m_items[i]);
        m_items[i].MoveFrom(m_items[j]);
        m_items[j].MoveFrom(held);
    }
    return true;
}

int32_t LIST::GetIntegerAt(uint32_t index) const
{
    return index < m_count ? m_items[index].AsInteger() : 0;
}

float LIST::GetFloatAt(uint32_t index) const
{
    return index < m_count ? m_items[index].AsFloat() : 0.0f;
}

bool LIST::Contains(const SCRIPT_VALUE& value) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_items[i].Equals(value))
            return true;
    return false;
}

// HashKey folds in the count and then the items in order, so lists equal here must stay equal
// there.
bool LIST::Equals(const LIST& other) const
{
    if (m_count != other.m_count)
        return false;
    for (uint32_t i = 0; i < m_count; ++i)
        if (!m_items[i].Equals(other.m_items[i]))
            return false;
    return true;
}

void LIST::CopyFrom(const LIST& other)
{
    if (&other == this)
        return;
    // The source may live inside this list (an item holding a list): copy
    // it whole before the old items go, into one block of its size.
    LIST copy(list_slots::BlockSize(other.m_count));
    for (uint32_t i = 0; i < other.m_count; ++i) {
        // Long copies check for an interrupt once per kCopyStep items. If that throws, the partial
        // copy is destroyed and this list is unchanged.
        if (i % held_memory::kCopyStep == held_memory::kCopyStep - 1)
            held_memory::StopIfInterrupted();
        const uint32_t index = copy.AddSlot();  // may reallocate the items
        copy.m_items[index].AssignCopy(other.m_items[i]);
    }
    // The old items leave with the copy, whose destructor frees them and uncounts their capacity.
    // The id and registry links are not swapped, so this list keeps its identity.
    std::swap(m_items, copy.m_items);
    std::swap(m_count, copy.m_count);
    std::swap(m_capacity, copy.m_capacity);
}

void LIST::AppendTexts(STRING& out, uint32_t from) const
{
    for (uint32_t i = from; i < m_count; ++i) {
        if (i % held_memory::kCopyStep == held_memory::kCopyStep - 1)
            held_memory::StopIfInterrupted();
        m_items[i].AppendPrinted(out);
    }
}

STRING* LIST::ToString() const
{
    auto out = std::make_unique<STRING>();
    AppendTexts(*out, 0);
    return out.release();
}

// Spares copying the first text: if item 0 owns one, that very STRING is returned with the other
// items appended, and the slot is left unset while the count stays. Otherwise a new text is built.
// The caller owns the result either way.
STRING* LIST::TakeText()
{
    SCRIPT_VALUE& first = m_count ? m_items[0] : *SCRIPT_VALUE::SharedUnset();
    if (first.type != TYPE_STRING || first.IsReference() || !first.GetString())
        return ToString();
    STRING* out = first.GetString();
    // The first item gives its text up without deleting it.
    first.flags |= SCRIPT_VALUE::kReference;
    first.Clear();
    AppendTexts(*out, 1);
    return out;
}

STRING* LIST::ToSeparatedString(const STRING& prefix, const STRING& suffix) const
{
    auto out = std::make_unique<STRING>();
    for (uint32_t i = 0; i < m_count; ++i) {
        STRING* text = m_items[i].ToSeparatedString(prefix, suffix);
        out->Append(*text);
        delete text;
    }
    return out.release();
}

void LIST::Mark()
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_items[i].Mark();
}

void LIST::Relocate(const RELOCATION_TABLE& table)
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_items[i].Relocate(table);
}

void LIST::DropProcess(PROCESS_ID* process)
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_items[i].DropProcess(process);
}

void LIST::DropFunctionsOf(PROCESS_ID* process)
{
    for (uint32_t i = 0; i < m_count; ++i)
        m_items[i].DropFunctionsOf(process);
}

bool LIST::Save(IO& io, FIRST_REFERENCE_LIST* saved) const
{
    if (!io.WriteLong(int32_t(m_count)))
        return false;
    for (uint32_t i = 0; i < m_count; ++i)
        if (!m_items[i].Save(io, saved))
            return false;
    return true;
}

bool LIST::Load(IO& io, VM_THREAD* thread)
{
    int32_t stored;
    if (!io.ReadLong(stored))
        return false;
    // The old items go only once the count has been read. If a later value fails to load, the ones
    // before it stay in the list.
    Clear();
    // Slots are added only for values actually read, so a hostile count
    // costs nothing before its values arrive.
    const uint32_t count = uint32_t(stored);
    for (uint32_t i = 0; i < count; ++i) {
        // A root while it loads: the objects a nested value already holds
        // must survive the collections that its later items may cause.
        FIRST_REFERENCE_DATA value;
        if (!value.value.Load(io, thread))
            return false;
        const uint32_t index = AddSlot();  // may reallocate the items
        m_items[index].MoveFrom(value.value);
    }
    return true;
}

// Out of range, the result is the one shared unset value, which callers must not write to. A
// pointer to a real item holds only until the list grows.
SCRIPT_VALUE* LIST::GetItem(uint32_t index, bool& outOfRange)
{
    outOfRange = index >= m_count;
    return outOfRange ? SCRIPT_VALUE::SharedUnset() : &m_items[index];
}

bool LIST::GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD*)
{
    out.Clear();
    if (index >= m_count)
        return false;
    return out.Assign(m_items[index]);
}

bool LIST::SetItem(uint32_t index, const SCRIPT_VALUE& value)
{
    if (value.type == TYPE_NONE || index >= m_count)
        return false;
    // The value may be the item being replaced or lie inside it, as when item 0 is set to an
    // element of its own list, so it is copied before the old item is cleared. A failed copy
    // leaves the item as it was.
    SCRIPT_VALUE copy;
    if (!copy.AssignCopy(value))
        return false;
    m_items[index].Clear();
    m_items[index].MoveFrom(copy);
    return true;
}

bool LIST::SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD*)
{
    return SetItem(index, value);
}

bool LIST::Add(const SCRIPT_VALUE& value, VM_THREAD*)
{
    AddLast(value);
    return true;
}
