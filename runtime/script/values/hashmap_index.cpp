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

#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/paged_array.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/hashmap_key.h"

namespace {

// Bumped whenever an entry's key changes in place.
uint64_t g_keyGeneration = 1;
// Bumped whenever an entry's value changes.
uint64_t g_valueGeneration = 1;
// Bumped with either of them: an index whose read stamp is this value may
// be read through its dense copies alone.
uint64_t g_changes = 1;

constexpr float kDenseLimit = 16777216.0f;  // 2^24: floats are exact below

// The dense place of a whole-number key.
bool DenseKey(const SCRIPT_VALUE& key, uint32_t& k)
{
    if (key.type != TYPE_NUMERIC)
        return false;
    if (key.IsInteger()) {
        const int32_t i = key.GetInteger();
        if (i < 0 || i >= int32_t(kDenseLimit))
            return false;
        k = uint32_t(i);
        return true;
    }
    const float f = key.GetFloat();
    if (!(f >= 0.0f && f < kDenseLimit) || f != std::floor(f))
        return false;
    k = uint32_t(f);
    return true;
}

}  // namespace

struct HASHMAP::KEY_INDEX {
    // A whole-number key's place, with a copy of a number value: kind
    // kNoCopy, or the value's type word `a` plus one (a number holds 1 for
    // an integer, 0 for a float) with its bits.
    struct DENSE_SLOT {
        ENTRY* entry;  // null: no such key
        HASHMAP* chunk;
        uint32_t bits;
        uint32_t kind;
    };
    static constexpr uint32_t kNoCopy = 0;

    static DENSE_SLOT Dense(ENTRY* entry, HASHMAP* chunk)
    {
        DENSE_SLOT slot{entry, chunk, 0, kNoCopy};
        Copy(slot);
        return slot;
    }
    // Takes a copy of the entry's value when it is a plain number.
    static void Copy(DENSE_SLOT& slot)
    {
        const SCRIPT_VALUE& value = slot.entry->value;
        CopyWords(slot, value.type, value.a, value.b);
    }
    // The same from the value's words.
    static void CopyWords(DENSE_SLOT& slot, int8_t type, uintptr_t a, uintptr_t b)
    {
        slot.kind = kNoCopy;
        if (type == TYPE_NUMERIC && a <= 1 && b <= 0xFFFFFFFFu) {
            slot.bits = uint32_t(b);
            slot.kind = uint32_t(a) + 1;
        }
    }

    struct SLOT {
        uint64_t hash;
        ENTRY* entry;  // null: never used; Removed(): used, then removed
        HASHMAP* chunk;
    };

    // By whole-number key. It grows by one slot at a time, only while its
    // size is below kDenseLimit, and its room is a power of two up to a
    // page or a whole number of pages, each dividing the limit: so its room
    // never passes the limit, and while it has room its size is below it.
    PAGED_ARRAY<DENSE_SLOT> dense;
    static_assert(size_t(kDenseLimit) % PAGED_ARRAY<DENSE_SLOT>::kPageItems == 0,
                  "the dense array's room stops at the limit");
    std::vector<SLOT> slots;   // a power of two of them
    uint32_t used = 0;         // slots holding an entry
    uint32_t removed = 0;      // slots marked removed
    uint32_t unhashable = 0;   // entries whose key no hash agrees with
    uint32_t wholeInTable = 0; // whole-number keys in the table (past the array)
    bool duplicates = false;   // two entries of equal keys
    uint64_t generation = g_keyGeneration;
    uint64_t valueGeneration = g_valueGeneration;  // the dense copies are true as of this
    size_t readsSinceChange = 0;                   // dense reads while the copies were not trusted
    // g_changes as of the last read that found the index up to date, its
    // copies trusted and no walk to fall back to; 0: not known to be.
    uint64_t readStamp = 0;
    // g_keyGeneration as of the last IsArrayLike that held; 0: not known.
    uint64_t appendStamp = 0;

    static ENTRY* Removed() { return reinterpret_cast<ENTRY*>(uintptr_t(1)); }
    static bool Holds(const SLOT& slot) { return slot.entry && slot.entry != Removed(); }

    KEY_INDEX() { slots.assign(16, SLOT{0, nullptr, nullptr}); }

    // Where the key's entry lies; false when no hash agrees with the key.
    // Fills `known` when it hashed the key.
    bool Lookup(const SCRIPT_VALUE& key, PLACE& place, KEY_HASH* known = nullptr)
    {
        uint32_t k;
        if (DenseKey(key, k) && (k < dense.Size() || wholeInTable == 0)) {
            // Only whole numbers equal a whole number.
            place = k < dense.Size() ? PLACE{dense[k].entry, dense[k].chunk} : PLACE{};
            return true;
        }
        uint64_t hash;
        if (!HashKey(key, hash))
            return false;
        if (known)
            *known = KEY_HASH{hash, true};
        const SLOT* slot = Probe(hash, key);
        place = slot ? PLACE{slot->entry, slot->chunk} : PLACE{};
        return true;
    }

    // Whether the integer is the next whole number of an array-like index
    // that is up to date and has no walk to fall back to: no entry holds it.
    bool IsNextWhole(const SCRIPT_VALUE& key)
    {
        return key.IsInteger() && uint32_t(key.GetInteger()) == dense.Size() && dense.Size() < size_t(kDenseLimit) &&
               (appendStamp == g_keyGeneration || IsArrayLike());
    }
    // Whether the index is up to date, holds no whole number in the table
    // and has no walk to fall back to; remembered in appendStamp.
    bool IsArrayLike()
    {
        if (wholeInTable != 0 || generation != g_keyGeneration || duplicates || unhashable)
            return false;
        appendStamp = g_keyGeneration;
        return true;
    }
    void PushWhole(ENTRY* entry, HASHMAP* chunk) { PushWhole(Dense(entry, chunk)); }
    void PushWhole(const DENSE_SLOT& slot)
    {
        dense.MakeRoom();
        PushWholeInRoom(slot);
    }
    // PushWhole when the dense array has room.
    void PushWholeInRoom(const DENSE_SLOT& slot)
    {
        const DENSE_SLOT& pushed = dense.PushBackInRoom(slot);
        // Keys in order fill the array in order: fetch the slots ahead (a
        // prefetch never faults, even past the page).
        __builtin_prefetch(reinterpret_cast<const char*>(&pushed) + 512, 1);
    }

    // Enters an entry whose key is not in the index yet (with the key's
    // hash, when known).
    void Add(ENTRY* entry, HASHMAP* chunk, const KEY_HASH& known = KEY_HASH{})
    {
        uint32_t k;
        const bool whole = DenseKey(entry->key, k);
        if (whole && k <= dense.Size()) {
            if (k == dense.Size())
                PushWhole(entry, chunk);
            else
                dense[k] = Dense(entry, chunk);
            return;
        }
        uint64_t hash = known.value;
        if (!known.known && !HashKey(entry->key, hash)) {
            ++unhashable;
            readStamp = 0;  // lookups walk from now on
            appendStamp = 0;
            return;
        }
        wholeInTable += whole;
        if (whole)
            appendStamp = 0;  // the next whole number may be in the table
        if (2 * (size_t(used) + removed + 1) > slots.size())
            Rehash();
        Insert(hash, entry, chunk);
    }

    void Remove(ENTRY* entry)
    {
        uint32_t k;
        const bool whole = DenseKey(entry->key, k);
        if (whole && k < dense.Size()) {
            dense[k] = DENSE_SLOT{nullptr, nullptr, 0, kNoCopy};
            return;
        }
        uint64_t hash;
        if (!HashKey(entry->key, hash)) {
            --unhashable;
            return;
        }
        wholeInTable -= whole;
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(hash) & mask; slots[i].entry; i = (i + 1) & mask)
            if (slots[i].entry == entry) {
                slots[i] = SLOT{0, Removed(), nullptr};
                --used;
                ++removed;
                return;
            }
    }

    void Rebase(const RELOCATION_TABLE& table)
    {
        // Slots in a row mostly name one chunk: its new place is looked up
        // once for them.
        HASHMAP* from = nullptr;
        HASHMAP* to = nullptr;
        dense.ForEach([&](DENSE_SLOT& place) {
            if (place.entry) {
                place.entry = table.Rebase(place.entry);
                if (place.chunk != from) {
                    from = place.chunk;
                    to = table.Rebase(from);
                }
                place.chunk = to;
            }
        });
        for (SLOT& slot : slots)
            if (Holds(slot)) {
                slot.entry = table.Rebase(slot.entry);
                slot.chunk = table.Rebase(slot.chunk);
            }
    }

    // Whether the dense copies may be read; otherwise counts a read through
    // the entries and takes every copy afresh once the reads paid for it.
    bool CopiesTrusted()
    {
        if (valueGeneration == g_valueGeneration)
            return true;
        if (++readsSinceChange < dense.Size())
            return false;
        dense.ForEach([](DENSE_SLOT& slot) {
            if (slot.entry)
                Copy(slot);
        });
        valueGeneration = g_valueGeneration;
        readsSinceChange = 0;
        return true;
    }

private:
    const SLOT* Probe(uint64_t hash, const SCRIPT_VALUE& key) const
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(hash) & mask; slots[i].entry; i = (i + 1) & mask) {
            const SLOT& slot = slots[i];
            if (slot.hash == hash && slot.entry != Removed() && slot.entry->key.Equals(key))
                return &slot;
        }
        return nullptr;
    }

    void Insert(uint64_t hash, ENTRY* entry, HASHMAP* chunk)
    {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(hash) & mask;
        while (Holds(slots[i]))
            i = (i + 1) & mask;
        if (slots[i].entry == Removed())
            --removed;
        slots[i] = SLOT{hash, entry, chunk};
        ++used;
    }

    // Twice the slots the entries need at most half of, removed ones gone.
    void Rehash()
    {
        std::vector<SLOT> old(std::max<size_t>(16, size_t(4) << CeilLog2(used + 1)), SLOT{0, nullptr, nullptr});
        old.swap(slots);
        used = 0;
        removed = 0;
        for (const SLOT& slot : old)
            if (Holds(slot))
                Insert(slot.hash, slot.entry, slot.chunk);
    }

    static unsigned CeilLog2(size_t n)
    {
        unsigned bits = 0;
        while ((size_t(1) << bits) < n)
            ++bits;
        return bits;
    }
};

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

namespace {

// A new entry's key and value (unset, owning nothing) take a whole number
// and a plain value's words, as Assign copies them (a boolean keeps its
// low byte).
struct PLAIN_WORDS {
    int8_t type;
    uintptr_t a, b;
    explicit PLAIN_WORDS(const SCRIPT_VALUE& value)
        : type(value.type),
          a(value.type == TYPE_NUMERIC ? value.a : uint8_t(value.a)),
          b(value.type == TYPE_NUMERIC ? value.b : 0)
    {
    }
};

// The key and the plain value of a whole number's new entry.
void FillWholeEntry(HASHMAP::ENTRY* entry, int32_t whole, int8_t type, uintptr_t a, uintptr_t b)
{
    entry->key.SetInteger(whole);
    entry->value.type = type;
    entry->value.a = a;
    entry->value.b = b;
}

}  // namespace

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

__attribute__((always_inline)) inline void HASHMAP::PutWhole(MEMORY_MANAGER& manager, KEY_INDEX& keys,
                                                              CHAIN_INDEX& chain, HASHMAP* last, int8_t type,
                                                              uintptr_t a, uintptr_t b)
{
    ENTRY* entry = manager.NewQuietInRoom<ENTRY>();  // it owns no text and no list
    FillWholeEntry(entry, int32_t(keys.dense.Size()), type, a, b);
    KEY_INDEX::DENSE_SLOT slot{entry, last, 0, KEY_INDEX::kNoCopy};
    KEY_INDEX::CopyWords(slot, type, a, b);
    keys.PushWholeInRoom(slot);
    StoreObjectLast(chain, entry);
}

__attribute__((always_inline)) inline HASHMAP* HASHMAP::NewFollowerInRoom(MEMORY_MANAGER& manager, CHAIN_INDEX& chain)
{
    // As NewChunk: a chunk opened behind another never holds an index, and
    // its values are entries, which it does not own.
    HASHMAP* chunk = manager.NewQuietInRoom<HASHMAP>();
    LinkLast(chain, chunk);
    return chunk;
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
    // The add of almost every item of a dictionary built in order, in one
    // pass of tests: the index was found array-like since the last key
    // change, the key is the next whole number, and the dense array's page
    // has room, which also keeps the key below kDenseLimit (see
    // KEY_INDEX::dense). A key index is built only beside a chain index
    // (Keys), and both are forgotten together (ForgetIndex).
    MEMORY_MANAGER* manager = GetMemoryManager();
    KEY_INDEX* keys = m_keys;
    if (!manager || !keys || !IsPlain(value) || !key.IsInteger() ||
        uint32_t(key.GetInteger()) != keys->dense.Size() || keys->appendStamp != g_keyGeneration ||
        !keys->dense.HasRoom())
        return AppendWholeInRoomOtherwise(key, value);
    CHAIN_INDEX& chain = *m_index;
    HASHMAP* last = static_cast<HASHMAP*>(chain.chunks.back());
    if (last->m_count == kChunkItems) {
        // One add in eight: a chunk and the entry, both pointer bumps that
        // cannot collect, the chunk first, as on every other path.
        if (!manager->HasRoomFor<HASHMAP, ENTRY>())
            return false;
        last = NewFollowerInRoom(*manager, chain);
    } else if (!manager->BumpFits(ENTRY::kArenaSize, sizeof(ENTRY))) {
        return false;
    }
    const PLAIN_WORDS words(value);
    PutWhole(*manager, *keys, chain, last, words.type, words.a, words.b);
    return true;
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
