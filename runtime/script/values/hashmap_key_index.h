// HASHMAP's key index, built and kept by hashmap_index.cpp, and the one
// read through it that the run loop makes in line: the number copy of an
// integer key's dense slot, for "set t s + d._Get k" (run_loop.cpp). Only
// those two files include it.
//
// What always holds: everything here runs with the script lock held;
// ReadNumberCopy answers true only where ReadValue would answer that same
// number at once from the same slot.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/paged_array.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/hashmap_key.h"

namespace hashmap_index {

// Bumped whenever an entry's key changes in place.
inline uint64_t g_keyGeneration = 1;
// Bumped whenever an entry's value changes.
inline uint64_t g_valueGeneration = 1;
// Bumped with either of them: an index whose read stamp is this value may
// be read through its dense copies alone.
inline uint64_t g_changes = 1;

constexpr float kDenseLimit = 16777216.0f;  // 2^24: floats are exact below

// The dense place of a whole-number key.
inline bool DenseKey(const SCRIPT_VALUE& key, uint32_t& k)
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
inline void FillWholeEntry(HASHMAP::ENTRY* entry, int32_t whole, int8_t type, uintptr_t a, uintptr_t b)
{
    entry->key.SetInteger(whole);
    entry->value.type = type;
    entry->value.a = a;
    entry->value.b = b;
}

}  // namespace hashmap_index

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
    // size is below hashmap_index::kDenseLimit, and its room is a power of two up to a
    // page or a whole number of pages, each dividing the limit: so its room
    // never passes the limit, and while it has room its size is below it.
    PAGED_ARRAY<DENSE_SLOT> dense;
    static_assert(size_t(hashmap_index::kDenseLimit) % PAGED_ARRAY<DENSE_SLOT>::kPageItems == 0,
                  "the dense array's room stops at the limit");
    std::vector<SLOT> slots;   // a power of two of them
    uint32_t used = 0;         // slots holding an entry
    uint32_t removed = 0;      // slots marked removed
    uint32_t unhashable = 0;   // entries whose key no hash agrees with
    uint32_t wholeInTable = 0; // whole-number keys in the table (past the array)
    bool duplicates = false;   // two entries of equal keys
    uint64_t generation = hashmap_index::g_keyGeneration;
    uint64_t valueGeneration = hashmap_index::g_valueGeneration;  // the dense copies are true as of this
    size_t readsSinceChange = 0;                   // dense reads while the copies were not trusted
    // hashmap_index::g_changes as of the last read that found the index up to date, its
    // copies trusted and no walk to fall back to; 0: not known to be.
    uint64_t readStamp = 0;
    // hashmap_index::g_keyGeneration as of the last IsArrayLike that held; 0: not known.
    uint64_t appendStamp = 0;

    static ENTRY* Removed() { return reinterpret_cast<ENTRY*>(uintptr_t(1)); }
    static bool Holds(const SLOT& slot) { return slot.entry && slot.entry != Removed(); }

    KEY_INDEX() { slots.assign(16, SLOT{0, nullptr, nullptr}); }

    // Where the key's entry lies; false when no hash agrees with the key.
    // Fills `known` when it hashed the key.
    bool Lookup(const SCRIPT_VALUE& key, PLACE& place, KEY_HASH* known = nullptr)
    {
        uint32_t k;
        if (hashmap_index::DenseKey(key, k) && (k < dense.Size() || wholeInTable == 0)) {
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
        return key.IsInteger() && uint32_t(key.GetInteger()) == dense.Size() && dense.Size() < size_t(hashmap_index::kDenseLimit) &&
               (appendStamp == hashmap_index::g_keyGeneration || IsArrayLike());
    }
    // Whether the index is up to date, holds no whole number in the table
    // and has no walk to fall back to; remembered in appendStamp.
    bool IsArrayLike()
    {
        if (wholeInTable != 0 || generation != hashmap_index::g_keyGeneration || duplicates || unhashable)
            return false;
        appendStamp = hashmap_index::g_keyGeneration;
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
        const bool whole = hashmap_index::DenseKey(entry->key, k);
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
        const bool whole = hashmap_index::DenseKey(entry->key, k);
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
        if (valueGeneration == hashmap_index::g_valueGeneration)
            return true;
        if (++readsSinceChange < dense.Size())
            return false;
        dense.ForEach([](DENSE_SLOT& slot) {
            if (slot.entry)
                Copy(slot);
        });
        valueGeneration = hashmap_index::g_valueGeneration;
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

__attribute__((always_inline)) inline bool HASHMAP::ReadNumberCopy(const SCRIPT_VALUE& key, bool& integer,
                                                                   uint32_t& bits) const
{
    // ReadValue's first case: an integer key below the dense array's size
    // of an index whose stamp is current, its slot holding a copy.
    const KEY_INDEX* keys = m_keys;
    if (!keys || !key.IsInteger() || uint32_t(key.GetInteger()) >= keys->dense.Size() ||
        keys->readStamp != hashmap_index::g_changes)
        return false;
    const KEY_INDEX::DENSE_SLOT& slot = keys->dense[uint32_t(key.GetInteger())];
    if (slot.kind == KEY_INDEX::kNoCopy)
        return false;
    integer = slot.kind - 1 != 0;
    bits = slot.bits;
    return true;
}

__attribute__((always_inline)) inline void HASHMAP::PutWhole(MEMORY_MANAGER& manager, KEY_INDEX& keys,
                                                              CHAIN_INDEX& chain, HASHMAP* last, int8_t type,
                                                              uintptr_t a, uintptr_t b)
{
    ENTRY* entry = manager.NewQuietInRoom<ENTRY>();  // it owns no text and no list
    hashmap_index::FillWholeEntry(entry, int32_t(keys.dense.Size()), type, a, b);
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

__attribute__((always_inline)) inline bool HASHMAP::AppendWholeInRoomInLine(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value)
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
        uint32_t(key.GetInteger()) != keys->dense.Size() || keys->appendStamp != hashmap_index::g_keyGeneration ||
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
    const hashmap_index::PLAIN_WORDS words(value);
    PutWhole(*manager, *keys, chain, last, words.type, words.a, words.b);
    return true;
}
