// VALUE_CHUNK: the chain of 8-value chunks shared by VECTOR and HASHMAP.
// The object a script holds is the first chunk; the others are further
// objects of the same class in the arena, linked by their next pointer.
//
// What always holds: 0 <= count <= 8; values from count up are unset; only
// the first chunk may be empty; the chain has no cycle (a load that would
// make one fails). Each chunk rebases its own values and its own next
// pointer; marking the first chunk marks every chunk of the chain.
// Operations that allocate keep their chunk pointers and the values they
// store in roots, since the allocation may move every chunk.
//
// The first chunk keeps, outside the arena, an index of its chain (every
// chunk in order, where each chunk's items start, the item count), built
// when first needed: appends find the last chunk and reads find item i in
// O(1) (O(log n) after removals or insertions inside the chain). Every
// change of the chain goes through the first chunk, which keeps the index
// true or drops it to be built again; a load drops it; a collection
// rebases it with the chunks. A chunk linked behind another is marked as
// following and never indexes (asked directly, it walks its chain).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "runtime/base/text/iterator.h"
#include "runtime/script/memory/paged_array.h"
#include "runtime/script/objects/native_object.h"

// A copy of a value that survives the collections of the allocations that
// follow it: a root when the value may hold an arena object, a plain value
// otherwise (a root costs a registration).
class HELD_VALUE {
public:
    explicit HELD_VALUE(const SCRIPT_VALUE& source)
    {
        if (source.type == TYPE_OBJECT || source.type == TYPE_FUNCTION || source.type == TYPE_LIST)
            m_root = std::make_unique<FIRST_REFERENCE_DATA>();
        Value().AssignCopy(source);
    }
    SCRIPT_VALUE& Value() { return m_root ? m_root->value : m_plain; }

private:
    SCRIPT_VALUE m_plain;
    std::unique_ptr<FIRST_REFERENCE_DATA> m_root;
};

class VALUE_CHUNK : public NATIVE_OBJECT, public ITERATOR {
public:
    static constexpr uint32_t kChunkItems = 8;
    // Logical size of one chunk: the object base, the iterator, 8 values,
    // the count and the next pointer.
    static constexpr uint32_t kArenaSize = 136;

    VALUE_CHUNK()
    {
        // Unrolled: a few stores a value, no loop (a chunk is built every
        // 8 appends).
#pragma GCC unroll 8
        for (SCRIPT_VALUE& value : m_values)
            new (&value) SCRIPT_VALUE();
    }
    ~VALUE_CHUNK() override;

    VALUE_CHUNK* NextChunk() const { return m_next; }
    uint32_t ChunkCount() const { return m_count; }
    uint32_t GetChainLength() const;
    uint32_t TotalCount();
    // The chunk holding item `index` and the index within it; null past the end.
    VALUE_CHUNK* FindItem(uint32_t index, uint32_t& slot);
    // Removes the item, moving later items of its chunk down and unlinking
    // the chunk when it became empty and is not the first.
    bool RemoveItem(uint32_t index);

    uint32_t GetSize() const override { return kArenaSize * GetChainLength(); }
    void Describe(STRING& out) override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // ITERATOR
    SCRIPT_VALUE* GetItem(uint32_t index, bool& outOfRange) override;
    bool GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD* thread) override;

protected:
    // The chunks of a chain in order, in pages: appending a chunk never
    // copies the pointers already there. The last chunk, and the chunk a
    // read last found (reads in a row mostly find the same one), are also
    // kept apart, one step from the index (first and last read as a
    // std::vector's). Never empty once built: the first chunk stays.
    class CHAIN_CHUNKS {
    public:
        size_t Size() const { return m_chunks.Size(); }
        VALUE_CHUNK* operator[](size_t i) const { return m_chunks[i]; }
        VALUE_CHUNK* front() const { return m_chunks[0]; }
        VALUE_CHUNK* back() const { return m_last; }
        // The chunk at `place` (< Size()), remembered for the next read.
        VALUE_CHUNK* Recall(size_t place)
        {
            if (place != m_seenPlace) {
                m_seen = m_chunks[place];
                m_seenPlace = place;
            }
            return m_seen;
        }
        void PushBack(VALUE_CHUNK* chunk)
        {
            m_chunks.PushBack(chunk);
            m_last = chunk;
        }
        // The changes that move chunks to other places forget the read one.
        void PopBack()
        {
            m_chunks.PopBack();
            Moved();
        }
        void Insert(size_t at, VALUE_CHUNK* chunk)
        {
            m_chunks.Insert(at, chunk);
            Moved();
        }
        void Erase(size_t at)
        {
            m_chunks.Erase(at);
            Moved();
        }
        // After a collection moved the chunks.
        void Rebase(const RELOCATION_TABLE& table);
        auto begin() const { return m_chunks.begin(); }
        auto end() const { return m_chunks.end(); }

    private:
        static constexpr size_t kNoPlace = ~size_t(0);
        void Moved()
        {
            m_last = m_chunks.Back();
            m_seenPlace = kNoPlace;
            m_seen = nullptr;
        }

        PAGED_ARRAY<VALUE_CHUNK*> m_chunks;
        VALUE_CHUNK* m_last = nullptr;
        size_t m_seenPlace = kNoPlace;
        VALUE_CHUNK* m_seen = nullptr;
    };
    struct CHAIN_INDEX {
        CHAIN_CHUNKS chunks;               // the chain in order, the first chunk first
        std::vector<uint32_t> starts;      // the index of each chunk's first item
        uint32_t total = 0;                // items of the whole chain
        bool startsValid = false;          // starts match the chunks
        // Every chunk but the last holds 8 items, so item i lies in chunk
        // i / 8 at slot i % 8. Always true when set (appends keep it; every
        // change that may break it clears it); found again with the starts.
        bool dense = false;
    };

    // The index of the chain this chunk heads, built when missing; null for
    // a chunk that follows another.
    CHAIN_INDEX* Index() { return m_index ? m_index : BuildIndex(); }
    CHAIN_INDEX* BuildIndex();
    virtual void ForgetIndex();
    // Where item `index` lies: the chunk's place in the chain and the slot.
    static bool Locate(CHAIN_INDEX& index, uint32_t item, uint32_t& place, uint32_t& slot)
    {
        if (item >= index.total)
            return false;
        if (!index.dense)
            return LocateAfterChanges(index, item, place, slot);
        place = item / kChunkItems;
        slot = item % kChunkItems;
        return true;
    }
    static bool LocateAfterChanges(CHAIN_INDEX& index, uint32_t item, uint32_t& place, uint32_t& slot);
    // Item `item` of the chain this chunk heads, in one step when its index
    // is built and dense; null otherwise (past the end, or the general path
    // of FindItem is needed).
    SCRIPT_VALUE* DenseItem(uint32_t item)
    {
        CHAIN_INDEX* chain = m_index;
        if (!chain || !chain->dense || item >= chain->total)
            return nullptr;
        return &chain->chunks.Recall(item / kChunkItems)->m_values[item % kChunkItems];
    }
    // Whether AppendNumber takes the value: a number, and this chunk heads
    // a chain whose index is built.
    bool TakesNumber(const SCRIPT_VALUE& value) const { return m_index && value.type == TYPE_NUMERIC; }
    // Appends a copy of a number (TakesNumber true, the script lock held)
    // to the last chunk, in place while it has room; otherwise opens a
    // chunk as AppendHeld does (an allocation: a collection may move this
    // chunk, which is not used after it). False when no chunk can be made.
    bool AppendNumber(const SCRIPT_VALUE& number)
    {
        CHAIN_INDEX* chain = m_index;
        VALUE_CHUNK* last = chain->chunks.back();
        if (last->m_count == kChunkItems)
            return AppendNumberToNewChunk(*chain, number);
        // Unset, as every value from the count up: nothing to release.
        last->m_values[last->m_count].SetNumber(number);
        ++last->m_count;
        ++chain->total;
        return true;
    }
    bool AppendNumberToNewChunk(CHAIN_INDEX& chain, const SCRIPT_VALUE& number);
    // Removes the value in `slot` of `chunk`, which lies at `place` of the
    // chain (kUnknownPlace: found when needed).
    static constexpr uint32_t kUnknownPlace = ~0u;
    void RemoveAt(CHAIN_INDEX& index, VALUE_CHUNK* chunk, uint32_t slot, uint32_t place);
    // Links `fresh` behind the chunk at `place` of the chain (static: called
    // after an allocation that may have moved this chunk).
    static void LinkBehind(CHAIN_INDEX& index, uint32_t place, VALUE_CHUNK* fresh);
    // Appends an already prepared value to the last chunk, opening a chunk
    // of the same class when it is full; false when none can be allocated.
    bool AppendHeld(SCRIPT_VALUE& held, VM_THREAD* thread);
    // The steps of an append: room in the last chunk (a new chunk when it is
    // full; false when none can be allocated; a collection may run, which
    // moves this chunk, so nothing here is used after it but the index),
    // then the store; a last chunk left empty by a failure is unlinked.
    bool MakeRoom(CHAIN_INDEX& index)
    {
        return index.chunks.back()->m_count < kChunkItems || OpenLastChunk(index);
    }
    static void StoreLast(CHAIN_INDEX& index, SCRIPT_VALUE& held)
    {
        VALUE_CHUNK* last = index.chunks.back();
        last->TookValues();
        last->m_values[last->m_count++].MoveFrom(held);
        ++index.total;
    }
    // StoreLast of a value holding the object, for a last chunk with room
    // (MakeRoom answered true).
    static void StoreObjectLast(CHAIN_INDEX& index, NATIVE_OBJECT* object)
    {
        VALUE_CHUNK* last = index.chunks.back();
        last->TookValues();
        // Unset, as every value from the count up: nothing to release.
        SCRIPT_VALUE& slot = last->m_values[last->m_count++];
        slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
        slot.type = TYPE_OBJECT;
        slot.a = reinterpret_cast<uintptr_t>(object);
        slot.b = 0;
        ++index.total;
    }
    static void DropEmptyLast(CHAIN_INDEX& index);
    // MakeRoom's new chunk behind a full last one.
    bool OpenLastChunk(CHAIN_INDEX& index);
    // Links a new empty chunk behind the chain's last one.
    static void LinkLast(CHAIN_INDEX& index, VALUE_CHUNK* fresh);
    virtual VALUE_CHUNK* NewChunk() = 0;
    // Whether a loaded value may be stored in a chunk of this class.
    virtual bool AcceptsLoaded(const SCRIPT_VALUE& value) const { return true; }
    // Told (on the first chunk) of every value about to leave the chain.
    virtual void Leaving(const SCRIPT_VALUE& value) {}
    // A dictionary shows the chunks after the first by their printed form.
    virtual bool DescribesChainInFull() const { return true; }

    // Mark's walk: marks this chunk (nothing more when it was marked) and
    // every chunk behind it, handing each of their values to markValue.
    template <class F>
    void MarkChain(F&& markValue)
    {
        if (!MarkSelf())
            return;
        for (VALUE_CHUNK* chunk = this; chunk; chunk = chunk->m_next) {
            if (chunk != this)
                chunk->MarkSelf();
            for (uint32_t i = 0; i < chunk->m_count; ++i)
                markValue(chunk->m_values[i]);
        }
    }

    // Said by every store of a value into a chunk other than AppendNumber.
    void TookValues() { m_numbersOnly = false; }

    // Every member has an initial value (and the constructor makes the
    // values): a dictionary's chunks are built without zeroing them first.
    uint32_t m_count = 0;
    bool m_follower = false;  // linked behind another chunk
    // Every value this chunk took was a number stored by AppendNumber: none
    // owns anything, so the chunk dies without reading its values.
    bool m_numbersOnly = true;
    VALUE_CHUNK* m_next = nullptr;
    CHAIN_INDEX* m_index = nullptr;  // only on a first chunk
    // Made by the constructor, destroyed by the destructor unless
    // m_numbersOnly holds.
    union {
        SCRIPT_VALUE m_values[kChunkItems];
    };
};
