// HASHMAP: the script class "Dictionnary", a chain of 8-value chunks whose
// values are HASHMAP::ENTRY objects ("DictionnaryEntry") holding an owned
// key and value. Keys are unique and found by a linear walk with the
// language's equality; order is insertion order except after removals.
//
// What always holds: every stored value of a chunk is an OBJECT holding an
// entry (loads refuse anything else); iteration yields the entry objects
// and GetCount counts them.
#pragma once

#include "runtime/script/native_row.h"
#include "runtime/script/value_chunk.h"

struct CLASS_REGISTRATION;

class HASHMAP : public VALUE_CHUNK {
public:
    class ENTRY : public NATIVE_OBJECT {
    public:
        static constexpr uint32_t kArenaSize = 52;

        SCRIPT_VALUE key;
        SCRIPT_VALUE value;

        ~ENTRY() override;
        void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
        const char* GetClassName() const override { return "DictionnaryEntry"; }
        uint32_t GetSize() const override { return kArenaSize; }
        void Describe(STRING& out) override;
        void Mark() override;
        void Relocate(const RELOCATION_TABLE& table) override;
        void DropProcess(PROCESS_ID* process) override;
        bool SetField(uint16_t index, const SCRIPT_VALUE* newValue, VM_THREAD* thread) override;
        uint16_t GetFieldCount() const override { return 2; }
        CLASS_REGISTRATION* GetClassRegistration() const override;
        bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
        NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    };

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "Dictionnary"; }
    ITERATOR* GetIterator() override { return this; }
    CLASS_REGISTRATION* GetClassRegistration() const override;

    int32_t IndexOfKey(const SCRIPT_VALUE& key);
    ENTRY* FindEntry(const SCRIPT_VALUE& key);
    bool AddEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, VM_THREAD* thread);
    bool RemoveKey(const SCRIPT_VALUE& key);
    // The value of the key; a missing key gives the shared unset value.
    SCRIPT_VALUE* GetValue(const SCRIPT_VALUE& key);
    bool SetValue(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    ENTRY* EntryAt(uint32_t index);

    // ITERATOR
    bool SetItem(uint32_t, const SCRIPT_VALUE&) override { return false; }
    bool SetItemInThread(uint32_t, const SCRIPT_VALUE&, VM_THREAD*) override { return false; }
    bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    uint32_t GetCount() override { return TotalCount(); }

protected:
    VALUE_CHUNK* NewChunk() override;
    bool AcceptsLoaded(const SCRIPT_VALUE& value) const override;
    bool DescribesChainInFull() const override { return false; }
};

NATIVE_OBJECT* CreateHashMap();
NATIVE_OBJECT* CreateHashMapEntry();
NATIVE_FUNCTION& HashMapDescriptor();
NATIVE_FUNCTION& HashMapEntryDescriptor();
void ReleaseHashMapDescriptors();
extern const NATIVE_ROW HashMapNatives[];
extern const NATIVE_ROW HashMapEntryNatives[];
extern CLASS_REGISTRATION HashMapRegistration;
extern CLASS_REGISTRATION HashMapEntryRegistration;
