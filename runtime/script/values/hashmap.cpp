// HASHMAP and HASHMAP::ENTRY: lookups, entry creation and removal, and the
// entry's fields, description and saved form.
#include "runtime/script/values/hashmap.h"

#include <memory>

#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/hashmap_key.h"
#include "runtime/script/vm/vm_thread.h"

NATIVE_OBJECT* CreateHashMap() { return NewInArena<HASHMAP>(); }
NATIVE_OBJECT* CreateHashMapEntry() { return NewInArena<HASHMAP::ENTRY>(); }

CLASS_REGISTRATION HashMapRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) HASHMAP();
    },
    "HASHMAP", CreateHashMap};

CLASS_REGISTRATION HashMapEntryRegistration = {
    [](void* memory) {
        if (memory)
            new (memory) HASHMAP::ENTRY();
    },
    "HASHMAP::ENTRY", CreateHashMapEntry};

CLASS_REGISTRATION* HASHMAP::GetClassRegistration() const { return &HashMapRegistration; }
CLASS_REGISTRATION* HASHMAP::ENTRY::GetClassRegistration() const { return &HashMapEntryRegistration; }

void HASHMAP::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&HashMapDescriptor());
    natives.push_back(&HashMapEntryDescriptor());
}

void HASHMAP::ENTRY::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&HashMapEntryDescriptor());
}

VALUE_CHUNK* HASHMAP::NewChunk()
{
    // A chunk opened behind another never holds an index, and its values
    // are entries, which it does not own: its destructor frees nothing.
    HASHMAP* chunk = NewInArena<HASHMAP>();
    if (chunk)
        MEMORY_MANAGER::SetQuietDeath(chunk, true);
    return chunk;
}

namespace {

// An entry is known by its class registration: no other object answering
// its class name (a script class of that name among them) is one.
bool IsEntry(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_OBJECT && value.GetObject() &&
           value.GetObject()->GetClassRegistration() == &HashMapEntryRegistration;
}

} // namespace

bool HASHMAP::AcceptsLoaded(const SCRIPT_VALUE& value) const { return IsEntry(value); }

HASHMAP::ENTRY* HASHMAP::EntryAt(uint32_t index)
{
    bool outOfRange;
    SCRIPT_VALUE* item = GetItem(index, outOfRange);
    if (outOfRange || item->type != TYPE_OBJECT || !item->GetObject())
        return nullptr;
    return static_cast<ENTRY*>(item->GetObject());
}

int32_t HASHMAP::IndexOfKey(const SCRIPT_VALUE& key)
{
    const PLACE place = Find(key);
    if (!place.entry)
        return -1;
    uint32_t index = 0;
    for (HASHMAP* chunk = this; chunk; chunk = static_cast<HASHMAP*>(chunk->NextChunk())) {
        if (chunk == place.chunk)
            for (uint32_t slot = 0; slot < chunk->m_count; ++slot, ++index)
                if (EntryOf(chunk->m_values[slot]) == place.entry)
                    return int32_t(index);
        index += chunk->m_count;
    }
    return -1;
}

HASHMAP::ENTRY* HASHMAP::FindEntry(const SCRIPT_VALUE& key) { return Find(key).entry; }

namespace {

// Whether clearing the value frees nothing: it owns no text and no list.
bool OwnsNothing(const SCRIPT_VALUE& value)
{
    return value.IsReference() || value.a == 0 || (value.type != TYPE_STRING && value.type != TYPE_LIST);
}

} // namespace

bool HASHMAP::AddAnyEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    SCRIPT_LOCKED locked;
    bool added;
    if (AppendWhole(key, value, added))
        return added;
    return AddNewEntry(key, value);
}

bool HASHMAP::AddTextInRoom(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    // With room for the entry (and a chunk, unless the last chunk is known
    // to have room), AddNewEntry's allocations are pointer bumps, and
    // copying a text allocates outside the arena: no collection moves the
    // key or the value on the way.
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (key.type != TYPE_STRING || !(IsPlain(value) || value.type == TYPE_STRING) || !manager)
        return false;
    const bool lastHasRoom = m_index && m_index->chunks.back()->ChunkCount() < kChunkItems;
    if (!(lastHasRoom ? manager->HasRoomFor<ENTRY>() : manager->HasRoomFor<HASHMAP, ENTRY>()))
        return false;
    return AddNewEntry(key, value);
}

bool HASHMAP::AddNewEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    CHAIN_INDEX* chain = Index();
    KEY_HASH hash;
    if (!chain || Find(key, &hash).entry)
        return false;
    // Copies first: the sources may be arena values that the allocations
    // move; numbers and booleans need only their words.
    if (IsPlain(key) && IsPlain(value)) {
        SCRIPT_VALUE plainKey, plainValue;
        plainKey.Assign(key);
        plainValue.Assign(value);
        return StoreNewEntry(*chain, plainKey, plainValue, hash);
    }
    HELD_VALUE heldKey(key);
    HELD_VALUE heldValue(value);
    return StoreNewEntry(*chain, heldKey.Value(), heldValue.Value(), hash);
}

bool HASHMAP::StoreNewEntry(CHAIN_INDEX& chain, SCRIPT_VALUE& key, SCRIPT_VALUE& value, const KEY_HASH& hash)
{
    // The chunk, then the entry; each allocation may move every object, and
    // the chain index follows them.
    if (!MakeRoom(chain))
        return false;
    ENTRY* entry = NewInArenaHeld<ENTRY>();
    if (!entry) {
        DropEmptyLast(chain);
        return false;
    }
    entry->key.MoveFrom(key);
    entry->value.MoveFrom(value);
    MEMORY_MANAGER::SetQuietDeath(entry, OwnsNothing(entry->key) && OwnsNothing(entry->value));
    SCRIPT_VALUE stored;
    stored.SetObject(entry);
    StoreLast(chain, stored);
    IndexLast(chain, entry, hash);
    return true;
}

bool HASHMAP::Add(const SCRIPT_VALUE& value, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    if (!IsEntry(value))
        return false;
    ENTRY* entry = static_cast<ENTRY*>(value.GetObject());
    CHAIN_INDEX* chain = Index();
    KEY_HASH hash;
    if (!chain || Find(entry->key, &hash).entry)
        return false;
    FIRST_REFERENCE_DATA held;  // the entry moves if a chunk must be opened
    held.value.SetObject(entry);
    if (!MakeRoom(*chain))
        return false;
    entry = EntryOf(held.value);
    StoreLast(*chain, held.value);
    IndexLast(*chain, entry, hash);
    (void)thread;
    return true;
}

bool HASHMAP::RemoveKey(const SCRIPT_VALUE& key)
{
    const PLACE place = Find(key);
    CHAIN_INDEX* chain = Index();
    if (!place.entry || !chain)
        return false;
    for (uint32_t slot = 0; slot < place.chunk->m_count; ++slot)
        if (EntryOf(place.chunk->m_values[slot]) == place.entry) {
            RemoveAt(*chain, place.chunk, slot, kUnknownPlace);
            return true;
        }
    return false;
}

SCRIPT_VALUE* HASHMAP::GetValue(const SCRIPT_VALUE& key)
{
    ENTRY* entry = FindEntry(key);
    return entry ? &entry->value : SCRIPT_VALUE::SharedUnset();
}

HASHMAP::ENTRY::~ENTRY()
{
    key.Clear();
    value.Clear();
}

void HASHMAP::ENTRY::Describe(STRING& out)
{
    const char16_t marker = 1;
    out.AppendUtf8("Key ");
    out.AppendUnits(&marker, 1);
    std::unique_ptr<STRING> keyText(key.Describe());
    out.Append(*keyText);
    out.AppendUnits(&marker, 1);
    out.AppendUtf8(" Value ");
    out.AppendUnits(&marker, 1);
    std::unique_ptr<STRING> valueText(value.Describe());
    out.Append(*valueText);
    out.AppendUnits(&marker, 1);
}

void HASHMAP::Mark()
{
    // An entry reaching nothing beyond itself is marked in place, without
    // a turn on the collector's stack or a call.
    MarkChain([](SCRIPT_VALUE& item) {
        ENTRY* entry = EntryOf(item);
        if (entry && entry->ReachesNothing())
            MEMORY_MANAGER::MarkLeaf(entry);
        else
            item.Mark();
    });
}

void HASHMAP::ENTRY::Mark()
{
    if (!MarkSelf())
        return;
    // Numbers and booleans hold nothing to mark or rebase: no call for them.
    if (!IsPlain(key))
        key.Mark();
    if (!IsPlain(value))
        value.Mark();
}

void HASHMAP::ENTRY::Relocate(const RELOCATION_TABLE& table)
{
    if (!HoldsNoReference(static_cast<const NATIVE_OBJECT&>(*this).OnChange()))
        NATIVE_OBJECT::Relocate(table);
    if (!IsPlain(key))
        key.Relocate(table);
    if (!IsPlain(value))
        value.Relocate(table);
}

void HASHMAP::ENTRY::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    if (KeyRefersToProcess(key, process))
        KeysChanged();
    key.DropProcess(process);
    value.DropProcess(process);
}

void HASHMAP::ENTRY::SetKey(const SCRIPT_VALUE& newKey)
{
    SCRIPT_VALUE copy;
    copy.AssignCopy(newKey);
    key.Clear();
    key.MoveFrom(copy);
    NoteOwnership();
    KeysChanged();
}

void HASHMAP::ENTRY::NoteOwnership()
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (manager && manager->Holds(this))
        MEMORY_MANAGER::SetQuietDeath(this, OwnsNothing(key) && OwnsNothing(value));
}

bool HASHMAP::ENTRY::SetField(uint16_t index, const SCRIPT_VALUE* newValue, VM_THREAD*)
{
    if (!newValue || index > 1)
        return false;
    if (index == 0) {
        SetKey(*newValue);
        return true;
    }
    ReplaceValue(*newValue);
    return true;
}

void HASHMAP::ENTRY::ReplaceValue(const SCRIPT_VALUE& newValue)
{
    SCRIPT_VALUE copy;
    copy.AssignCopy(newValue);
    value.Clear();
    value.MoveFrom(copy);
    NoteOwnership();
    ValuesChanged();
}

bool HASHMAP::ENTRY::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    good = key.Save(io, saved) && good;
    good = value.Save(io, saved) && good;
    good = io.WriteULong(kTagEnd) && good;
    return good;
}

NATIVE_OBJECT* HASHMAP::ENTRY::Load(IO& io, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    ENTRY* self = this;  // loading values may allocate and move the entry
    LOCAL_ROOT root(thread, &self);
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            return self;
        if (tag != kTagData)
            return nullptr;
        FIRST_REFERENCE_DATA heldKey;
        FIRST_REFERENCE_DATA heldValue;
        if (!heldKey.value.Load(io, thread) || !heldValue.value.Load(io, thread))
            return nullptr;
        self->key.Clear();
        self->key.MoveFrom(heldKey.value);
        KeysChanged();
        self->value.Clear();
        self->value.MoveFrom(heldValue.value);
        self->NoteOwnership();
        ValuesChanged();
    }
}
