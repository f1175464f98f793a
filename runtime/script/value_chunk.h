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
#pragma once

#include <cstdint>

#include "runtime/app/iterator.h"
#include "runtime/script/native_object.h"

class VALUE_CHUNK : public NATIVE_OBJECT, public ITERATOR {
public:
    static constexpr uint32_t kChunkItems = 8;
    // Logical size of one chunk: the object base, the iterator, 8 values,
    // the count and the next pointer.
    static constexpr uint32_t kArenaSize = 136;

    ~VALUE_CHUNK() override;

    VALUE_CHUNK* NextChunk() const { return m_next; }
    uint32_t ChunkCount() const { return m_count; }
    uint32_t GetChainLength() const;
    uint32_t TotalCount() const;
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
    // Appends an already prepared value to the last chunk, opening a chunk
    // of the same class when it is full; false when none can be allocated.
    bool AppendHeld(SCRIPT_VALUE& held, VM_THREAD* thread);
    virtual VALUE_CHUNK* NewChunk() = 0;
    // Whether a loaded value may be stored in a chunk of this class.
    virtual bool AcceptsLoaded(const SCRIPT_VALUE& value) const { return true; }
    // A dictionary shows the chunks after the first by their printed form.
    virtual bool DescribesChainInFull() const { return true; }

    SCRIPT_VALUE m_values[kChunkItems];
    uint32_t m_count = 0;
    VALUE_CHUNK* m_next = nullptr;
};
