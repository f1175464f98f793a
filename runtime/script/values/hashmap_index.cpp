// HASHMAP: the key index of a dictionary and the lookups through it.
//
// The index lives outside the arena, owned by the first chunk; it holds
// entry and chunk addresses, which the first chunk's Relocate rebases. It
// is built from the chain when first needed and whenever the process-wide
// key generation moved (an entry's key changed in place), and kept up to
// date by adds and removals. Whole-number keys k with 0 <= k < 2^24 (as
// integers or as floats; such a number equals exactly one value of each
// kind) go to the dense array when k is below its size or equal to it (the
// array then grows by one); every other key goes to the hash table (open
// addressing, linear probing, at most half full). So a whole number below
// the array's size is never in the table. Lookups fall back to a walk of
// the chain in order while the dictionary holds a key no hash agrees with
// (a NaN) or two equal keys (only after an in-place key change).
//
// A dense slot also keeps a copy of its entry's value when that value is a
// number, so that reading it does not reach into the entry. The copy is
// trusted while the process-wide value generation is the one the index
// last saw: every change of an entry's value bumps it (an entry may lie in
// several dictionaries); the dictionary that made the change through its
// own _Set keeps its copies in step. An index that missed a change reads
// through the entries, refreshing every copy once it has read as many
// values as it holds (so the refresh costs O(1) per read).
// Everything here runs with the script lock held.
#include <algorithm>
#include <cmath>

#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/hashmap_key_index.h"

using namespace hashmap_index;

void HASHMAP::KeysChanged()
{
    ++g_keyGeneration;
    ++g_changes;
}

void HASHMAP::ValuesChanged()
{
    ++g_valueGeneration;
    ++g_changes;
}

HASHMAP::~HASHMAP() { delete m_keys; }

void HASHMAP::ForgetIndex()
{
    VALUE_CHUNK::ForgetIndex();
    ForgetKeys();
}

void HASHMAP::ForgetKeys()
{
    delete m_keys;
    m_keys = nullptr;
}

void HASHMAP::Relocate(const RELOCATION_TABLE& table)
{
    VALUE_CHUNK::Relocate(table);
    if (m_keys)
        m_keys->Rebase(table);
}

HASHMAP::KEY_INDEX* HASHMAP::Keys()
{
    CHAIN_INDEX* chain = Index();
    if (!chain)
        return nullptr;
    if (m_keys && m_keys->generation == g_keyGeneration)
        return m_keys;
    delete m_keys;
    m_keys = new KEY_INDEX();
    // Every chunk of the chain is a HASHMAP (NewChunk).
    for (VALUE_CHUNK* link : chain->chunks) {
        HASHMAP* chunk = static_cast<HASHMAP*>(link);
        for (uint32_t i = 0; i < chunk->m_count; ++i) {
            ENTRY* entry = EntryOf(chunk->m_values[i]);
            if (!entry)
                continue;
            PLACE there;
            KEY_HASH hash;
            if (m_keys->Lookup(entry->key, there, &hash) && there.entry)
                m_keys->duplicates = true;  // the first in order stays indexed
            else
                m_keys->Add(entry, chunk, hash);
        }
    }
    return m_keys;
}

void HASHMAP::IndexLast(CHAIN_INDEX& chain, ENTRY* entry, const KEY_HASH& hash)
{
    // Every chunk of the chain is a HASHMAP (NewChunk).
    KEY_INDEX* keys = static_cast<HASHMAP*>(chain.chunks.front())->m_keys;
    if (keys && keys->generation == g_keyGeneration)
        keys->Add(entry, static_cast<HASHMAP*>(chain.chunks.back()), hash);
    // An index out of date is built afresh when next needed.
}

void HASHMAP::Leaving(const SCRIPT_VALUE& value)
{
    KEY_INDEX* keys = m_keys;
    ENTRY* entry = EntryOf(value);
    if (!entry || !keys || keys->generation != g_keyGeneration)
        return;
    if (keys->duplicates)
        ForgetKeys();  // a later equal key may take the place: index again
    else
        keys->Remove(entry);
}

HASHMAP::PLACE HASHMAP::Walk(const SCRIPT_VALUE& key)
{
    for (HASHMAP* chunk = this; chunk; chunk = static_cast<HASHMAP*>(chunk->NextChunk()))
        for (uint32_t slot = 0; slot < chunk->m_count; ++slot) {
            ENTRY* entry = EntryOf(chunk->m_values[slot]);
            if (entry && entry->key.Equals(key))
                return PLACE{entry, chunk};
        }
    return PLACE{};
}

inline HASHMAP::KEY_INDEX* HASHMAP::DenseKeys(const SCRIPT_VALUE& key, uint32_t& k) const
{
    // An integer key below the array's size of an index that is up to date
    // and has no walk to fall back to.
    KEY_INDEX* keys = m_keys;
    if (!keys || !key.IsInteger() || uint32_t(key.GetInteger()) >= keys->dense.Size() ||
        keys->generation != g_keyGeneration || keys->duplicates || keys->unhashable)
        return nullptr;
    k = uint32_t(key.GetInteger());
    return keys;
}

HASHMAP::PLACE HASHMAP::Find(const SCRIPT_VALUE& key, KEY_HASH* hash)
{
    uint32_t k;
    if (KEY_INDEX* dense = DenseKeys(key, k))
        return PLACE{dense->dense[k].entry, dense->dense[k].chunk};
    // The next whole number of an array-like dictionary is not there when
    // no whole number lies in the table.
    KEY_INDEX* up = m_keys;
    if (up && key.IsInteger() && uint32_t(key.GetInteger()) < uint32_t(kDenseLimit) && up->wholeInTable == 0 &&
        up->generation == g_keyGeneration && !up->duplicates && !up->unhashable)
        return PLACE{};
    KEY_INDEX* keys = Keys();
    PLACE place;
    if (!keys || keys->duplicates || keys->unhashable || !keys->Lookup(key, place, hash))
        return Walk(key);
    return place;
}

bool HASHMAP::ReadValue(const SCRIPT_VALUE& key, SCRIPT_VALUE& out)
{
    // An integer key below the dense array's size of an index whose stamp
    // is current, holding a copy: the copy is the value (read at once when
    // `out` holds no text or list to release).
    const KEY_INDEX* keys = m_keys;
    if (keys && key.IsInteger() && uint32_t(key.GetInteger()) < keys->dense.Size() && keys->readStamp == g_changes &&
        out.type != TYPE_STRING && out.type != TYPE_LIST) {
        const KEY_INDEX::DENSE_SLOT& slot = keys->dense[uint32_t(key.GetInteger())];
        if (slot.kind != KEY_INDEX::kNoCopy) {
            out.Clear();  // releases nothing
            out.type = TYPE_NUMERIC;
            out.a = slot.kind - 1;
            out.b = slot.bits;
            return true;
        }
    }
    return ReadAnyValue(key, out);
}

bool HASHMAP::ReadAnyValue(const SCRIPT_VALUE& key, SCRIPT_VALUE& out)
{
    out.Clear();
    uint32_t k;
    KEY_INDEX* keys = DenseKeys(key, k);
    if (!keys) {
        out.Assign(*GetValue(key));
        return true;
    }
    const KEY_INDEX::DENSE_SLOT& slot = keys->dense[k];
    if (!slot.entry)
        return true;  // a missing key reads unset
    if (slot.kind != KEY_INDEX::kNoCopy && keys->CopiesTrusted()) {
        keys->readStamp = g_changes;  // the next reads need no more checks
        out.type = TYPE_NUMERIC;
        out.a = slot.kind - 1;
        out.b = slot.bits;
        return true;
    }
    out.Assign(slot.entry->value);
    return true;
}

bool HASHMAP::SetValue(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    const PLACE place = Find(key);
    if (!place.entry)
        return false;
    // Copies in this index that were true stay true: only this entry's
    // changes, and the index takes its new copy below.
    KEY_INDEX* keys = m_keys;
    const bool trusted = keys && keys->valueGeneration == g_valueGeneration;
    place.entry->ReplaceValue(value);
    if (trusted) {
        uint32_t k;
        if (DenseKey(place.entry->key, k) && k < keys->dense.Size() && keys->dense[k].entry == place.entry)
            KEY_INDEX::Copy(keys->dense[k]);
        keys->valueGeneration = g_valueGeneration;
    }
    return true;
}

bool HASHMAP::AppendWhole(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, bool& added)
{
    return AppendWholeInLine(key, value, added);
}

bool HASHMAP::AddHeld(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    bool added;
    if (AppendWholeInLine(key, value, added))
        return added;
    return AddNewEntry(key, value);
}

__attribute__((always_inline)) inline bool HASHMAP::AppendWholeInLine(const SCRIPT_VALUE& key,
                                                                      const SCRIPT_VALUE& value, bool& added)
{
    KEY_INDEX* keys = m_keys;
    CHAIN_INDEX* chain = m_index;
    if (!keys || !chain || !IsPlain(value) || !keys->IsNextWhole(key))
        return false;
    // With room in the last chunk, the arena and the dense array, nothing
    // below allocates or collects.
    MEMORY_MANAGER* manager = GetMemoryManager();
    HASHMAP* last = static_cast<HASHMAP*>(chain->chunks.back());
    if (!manager || !manager->BumpFits(ENTRY::kArenaSize, sizeof(ENTRY)) || !keys->dense.HasRoom() ||
        last->m_count == kChunkItems)
        return AppendWholeOpening(key, value, added);
    added = true;
    const PLAIN_WORDS words(value);
    PutWhole(*manager, *keys, *chain, last, words.type, words.a, words.b);
    return true;
}

bool HASHMAP::AppendWholeOpening(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, bool& added)
{
    KEY_INDEX* keys = m_keys;
    CHAIN_INDEX* chain = m_index;
    added = false;
    // Plain words: nothing the allocations below move. The index and the
    // chain index live outside the arena and stay where they are; this
    // chunk may move, so only they are used after an allocation.
    const int32_t whole = key.GetInteger();
    const PLAIN_WORDS words(value);
    if (!MakeRoom(*chain))
        return true;
    ENTRY* entry = NewInArenaHeld<ENTRY>();
    if (!entry) {
        DropEmptyLast(*chain);
        return true;
    }
    FillWholeEntry(entry, whole, words.type, words.a, words.b);
    MEMORY_MANAGER::SetQuietDeath(entry, true);  // it owns no text and no list
    keys->PushWhole(entry, static_cast<HASHMAP*>(chain->chunks.back()));
    StoreObjectLast(*chain, entry);
    added = true;
    return true;
}

bool HASHMAP::AppendWholeOpeningInRoom(MEMORY_MANAGER& manager, KEY_INDEX& keys, CHAIN_INDEX& chain, int8_t type,
                                       uintptr_t a, uintptr_t b)
{
    // Room for a chunk and an entry: both are pointer bumps, neither can
    // collect. The chunk comes first, as on every other path.
    if (!manager.HasRoomFor<HASHMAP, ENTRY>())
        return false;
    keys.dense.MakeRoom();  // outside the arena
    HASHMAP* last = static_cast<HASHMAP*>(chain.chunks.back());
    if (last->m_count == kChunkItems)
        last = NewFollowerInRoom(manager, chain);
    PutWhole(manager, keys, chain, last, type, a, b);
    return true;
}

bool HASHMAP::AppendWholeInRoom(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    return AppendWholeInRoomInLine(key, value);
}

bool HASHMAP::AppendWholeInRoomOtherwise(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    KEY_INDEX* keys = m_keys;
    if (!manager || !keys || !IsPlain(value) || !keys->IsNextWhole(key))
        return false;
    CHAIN_INDEX& chain = *m_index;
    const PLAIN_WORDS words(value);
    HASHMAP* last = static_cast<HASHMAP*>(chain.chunks.back());
    if (last->m_count == kChunkItems || !keys->dense.HasRoom())
        return AppendWholeOpeningInRoom(*manager, *keys, chain, words.type, words.a, words.b);
    // The entry alone, a pointer bump that cannot collect.
    if (!manager->BumpFits(ENTRY::kArenaSize, sizeof(ENTRY)))
        return false;
    PutWhole(*manager, *keys, chain, last, words.type, words.a, words.b);
    return true;
}
