// VECTOR: the script class "Vector", a chain of 8-value chunks in the arena
// holding owned copies of values, shared by reference between scripts.
#pragma once

#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/value_chunk.h"

struct CLASS_REGISTRATION;

class VECTOR final : public VALUE_CHUNK {
public:
    // One text for the class name and the descriptor's, so that the native
    // call's class test is one comparison of addresses.
    static constexpr char kClassName[] = "Vector";

    // Provided, so that making a chunk in the arena (a value-initialised
    // object) sets each member once instead of zero-filling the block first.
    VECTOR() {}

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    bool IsA(const char* name) const override { return name == kClassName || NATIVE_OBJECT::IsA(name); }
    ITERATOR* GetIterator() override { return this; }
    uint16_t GetFieldCount() const override { return 1; }
    CLASS_REGISTRATION* GetClassRegistration() const override;

    // The one-step read and the in-place append of the chain (natives,
    // under the script lock).
    using VALUE_CHUNK::AppendNumber;
    using VALUE_CHUNK::TakesNumber;
    using VALUE_CHUNK::DenseItem;

    bool InsertAt(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread);
    bool RemoveAt(uint32_t index) { return RemoveItem(index); }
    bool Contains(const SCRIPT_VALUE& value);
    // The items in the saved form of a list body, nested vectors as nested
    // lists; a vector met again inside itself is written as NIL.
    bool WriteAsList(IO& io);
    // The inverse: replaces the items by those of a list, nested lists
    // becoming nested vectors; false (the vector unchanged) when a vector
    // cannot be allocated.
    bool ReadFromList(const LIST& list, VM_THREAD* thread);

    // ITERATOR
    bool SetItem(uint32_t index, const SCRIPT_VALUE& value) override;
    bool SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    uint32_t GetCount() override { return TotalCount(); }

protected:
    VALUE_CHUNK* NewChunk() override;
};

NATIVE_OBJECT* CreateVector();
NATIVE_FUNCTION& VectorDescriptor();
void ReleaseVectorDescriptor();
extern const NATIVE_ROW VectorNatives[];
extern CLASS_REGISTRATION VectorRegistration;
