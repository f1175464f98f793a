// VECTOR: insertion with chunk splits, appends, item stores and the list
// form of a vector.
#include "runtime/script/values/vector.h"

#include "runtime/base/files/io.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

// Changes and serialises a vector, whose items lie in a chain of fixed-size chunks in the arena.
// Appending, inserting and replacing secure the incoming value first and then work on the chunk
// that holds the slot, adding a chunk where one is full. Allocating a chunk may move the existing
// ones, so chunk pointers are fetched again afterwards. The list form is a recursive pair:
// WriteAsList marks the vectors it is inside to stop at cycles, and ReadFromList builds its items
// in a separate list, then refills the vector through Add.
NATIVE_OBJECT* CreateVector() { return NewInArena<VECTOR>(); }

// The address of this object also serves as the type test in WriteAsList, which treats an item as
// a nested vector when its registration is this one.
CLASS_REGISTRATION VectorRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) VECTOR();
    },
    "VECTOR", CreateVector};

CLASS_REGISTRATION* VECTOR::GetClassRegistration() const { return &VectorRegistration; }

void VECTOR::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&VectorDescriptor()); }

VALUE_CHUNK* VECTOR::NewChunk() { return NewInArena<VECTOR>(); }

bool VECTOR::Add(const SCRIPT_VALUE& value, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    if (TakesNumber(value))
        return AppendNumber(value);
    HELD_VALUE held(value);  // the source may be an arena value that moves
    return AppendHeld(held.Value(), thread);
}

// Valid indexes run from 0 to the total inclusive, and the total itself means append. With 5
// items, 5 appends and 6 fails.
bool VECTOR::InsertAt(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    CHAIN_INDEX* chain = Index();
    if (!chain || index > chain->total)
        return false;
    // The source may be one of the items shifted below, so it is held before any slot changes.
    HELD_VALUE held(value);
    if (index == chain->total)
        return AppendHeld(held.Value(), thread);
    uint32_t place, slot;
    Locate(*chain, index, place, slot);
    // An item at a chunk's first slot is inserted there, before it, even
    // when the chunk before has room.
    // Every chunk of a vector is a VECTOR (NewChunk).
    if (static_cast<VECTOR*>(chain->chunks[place])->m_count == kChunkItems) {
        // A collection here moves every chunk and rebases the index.
        VECTOR* fresh = NewInArena<VECTOR>();
        if (!fresh)
            return false;
        VECTOR* target = static_cast<VECTOR*>(chain->chunks[place]);
        // Only the last item leaves the full chunk. For slot 3 of 8, item 7 goes to the new chunk,
        // items 3 to 6 then shift to 4 to 7, and the target is full again. The total is unchanged
        // until the new item is in.
        LinkBehind(*chain, place, fresh);
        fresh->TookValues();
        fresh->m_values[0].MoveFrom(target->m_values[kChunkItems - 1]);
        fresh->m_count = 1;
        target->m_count = kChunkItems - 1;
    }
    VECTOR* target = static_cast<VECTOR*>(chain->chunks[place]);
    target->TookValues();
    // Runs from the back so that each item moves into a slot already vacated; going forward would
    // overwrite items not yet moved.
    for (uint32_t i = target->m_count; i > slot; --i)
        target->m_values[i].MoveFrom(target->m_values[i - 1]);
    target->m_values[slot].MoveFrom(held.Value());
    ++target->m_count;
    ++chain->total;
    // Chunks behind this one now start at a later index. An insert into the last chunk shifts no
    // start, so the flags stay as they are.
    if (place + 1 < chain->chunks.Size()) {
        chain->startsValid = false;
        chain->dense = false;
    }
    return true;
}

bool VECTOR::Contains(const SCRIPT_VALUE& value)
{
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->NextChunk())
        for (uint32_t i = 0; i < chunk->ChunkCount(); ++i)
            if (static_cast<VECTOR*>(chunk)->m_values[i].Equals(value))
                return true;
    return false;
}

bool VECTOR::SetItem(uint32_t index, const SCRIPT_VALUE& value)
{
    uint32_t slot;
    VECTOR* chunk = static_cast<VECTOR*>(FindItem(index, slot));
    if (!chunk)
        return false;
    SCRIPT_VALUE copy;  // the source may be this very item
    copy.AssignCopy(value);
    chunk->TookValues();
    chunk->m_values[slot].Clear();
    chunk->m_values[slot].MoveFrom(copy);
    return true;
}

// Replacing an item fills an existing slot and needs no new chunk, so the thread is not used.
bool VECTOR::SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD*)
{
    return SetItem(index, value);
}

// Writes the items only; the caller writes the count before them, as the nested case here does. A
// failed write clears the result but does not stop the loop.
bool VECTOR::WriteAsList(IO& io)
{
    if (IsInWalk())
        return true;
    BeginWalk();
    bool good = true;
    for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->NextChunk()) {
        for (uint32_t i = 0; i < chunk->ChunkCount(); ++i) {
            const SCRIPT_VALUE& item = static_cast<VECTOR*>(chunk)->m_values[i];
            NATIVE_OBJECT* object = item.type == TYPE_OBJECT ? item.GetObject() : nullptr;
            if (object && object->GetClassRegistration() == GetClassRegistration()) {
                VECTOR* inner = static_cast<VECTOR*>(object);
                if (inner->IsInWalk()) {
                    // NIL stands in for the item, so the number of items still matches the count
                    // already written. A vector of 5 and itself is written as 5 and NIL.
                    good = io.WriteUChar(TYPE_NIL) && good;
                    continue;
                }
                good = io.WriteUChar(TYPE_LIST) && good;
                good = io.WriteLong(int32_t(inner->TotalCount())) && good;
                good = inner->WriteAsList(io) && good;
            } else {
                FIRST_REFERENCE_LIST saved;
                good = item.Save(io, &saved) && good;
            }
        }
    }
    // Reached after failed writes too, since a mark left set would make the next call write
    // nothing. Clearing it also lets a vector that occurs twice side by side be written in full
    // both times.
    EndWalk();
    return good;
}

bool VECTOR::ReadFromList(const LIST& list, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    VECTOR* self = this;  // allocations below may move this vector
    LOCAL_ROOT root(thread, &self);
    // Build the new items apart, rooted, so a failure leaves the vector as
    // it was and collections during the build keep and rebase them.
    FIRST_REFERENCE_DATA built;
    built.value.Reset(TYPE_LIST);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const SCRIPT_VALUE& item = list.At(i);
        if (item.type == TYPE_LIST && item.GetList()) {
            FIRST_REFERENCE_DATA inner;
            VECTOR* nested = NewInArena<VECTOR>();
            if (!nested)
                return false;
            // The nested vector is stored in a value before the recursion, whose allocations may
            // move it.
            inner.value.SetObject(nested);
            if (!nested->ReadFromList(*item.GetList(), thread))
                return false;
            built.value.GetList()->AddLast(inner.value);
        } else {
            built.value.GetList()->AddLast(item);
        }
    }
    // Removing from the end leaves no later items to shift down.
    while (self->TotalCount())
        self->RemoveItem(self->TotalCount() - 1);
    LIST& items = *built.value.GetList();
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (!self->Add(items.At(i), thread))
            return false;
    return true;
}
