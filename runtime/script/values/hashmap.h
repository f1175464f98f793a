// HASHMAP: the script class "Dictionnary", a chain of 8-value chunks whose
// values are HASHMAP::ENTRY objects ("DictionnaryEntry") holding an owned
// key and value. Keys are unique under the language's equality; order is
// insertion order except after removals (later entries move down within
// their chunk).
//
// Keys are found through a key index that the first chunk keeps outside
// the arena beside its chain index (hashmap_index.cpp): whole numbers from
// 0 up, while they come in order, in an array by value (a dictionary used
// as an array reads like one); every other key in a hash table whose slots
// hold the key's hash, its entry and the entry's chunk. Hashes agree with the language's equality (see
// dictionary_key.h), so a lookup compares only keys of equal hash. Where
// hashing cannot decide (a key holding a NaN, which equals every number;
// two equal keys in one dictionary, possible only after an entry's key was
// changed in place), lookups walk the entries in order, as the language
// defines them. Changing an entry's key in place invalidates every index
// (a process-wide generation), which is then built again when next used.
// The index of whole numbers also keeps a copy of each number value, kept
// true through a process-wide generation of entry values: so an entry's
// value changes only through SetField, ReplaceValue or the dictionary's
// SetValue, never by writing `value` directly (which would also leave the
// arena's note of what the entry owns behind). Chunks opened behind the
// first, and entries owning no text or list, die without their destructors.
//
// What always holds: every stored value of a chunk is an OBJECT holding an
// entry (loads refuse anything else); iteration yields the entry objects
// and GetCount counts them; a built index holds every entry of the chain
// once, with the chunk it lies in; a collection rebases it.
#pragma once

#include <vector>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/value_chunk.h"
#include "runtime/script/vm/script_lock.h"

struct CLASS_REGISTRATION;
class MEMORY_MANAGER;

class HASHMAP : public VALUE_CHUNK {
public:
    // Whether marking or rebasing the value does nothing: it holds no
    // object, function or list.
    static bool HoldsNoReference(const SCRIPT_VALUE& value)
    {
        return value.type != TYPE_OBJECT && value.type != TYPE_FUNCTION && value.type != TYPE_LIST;
    }
    class ENTRY : public NATIVE_OBJECT {
    public:
        static constexpr uint32_t kArenaSize = 52;
        static constexpr char kClassName[] = "DictionnaryEntry";
        // Its members and the object base's all have initial values: the
        // arena builds entries without zeroing them first.
        static constexpr bool kEveryMemberInitialised = true;

        SCRIPT_VALUE key;
        SCRIPT_VALUE value;

        ~ENTRY() override;
        // Replaces the key by a copy, telling every dictionary index.
        void SetKey(const SCRIPT_VALUE& newKey);
        // Replaces the value by a copy, telling every dictionary index.
        void ReplaceValue(const SCRIPT_VALUE& newValue);
        // Tells the arena, after a change of the key or the value, whether
        // the entry may die without its destructor (it owns no text or list).
        void NoteOwnership();
        // Whether marking or rebasing the entry reaches nothing beyond it:
        // its key, value and on-change value hold no object, function or
        // list.
        bool ReachesNothing() const
        {
            return HoldsNoReference(key) && HoldsNoReference(value) && HoldsNoReference(OnChange());
        }
        void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
        const char* GetClassName() const override { return kClassName; }
        bool IsA(const char* name) const override { return name == kClassName || NATIVE_OBJECT::IsA(name); }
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

    // The class names are also the descriptors' (see VECTOR::kClassName).
    static constexpr char kClassName[] = "Dictionnary";
    // Its members, the chunk's and the object base's all have initial
    // values: the arena builds chunks without zeroing them first.
    static constexpr bool kEveryMemberInitialised = true;

    ~HASHMAP() override;
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    bool IsA(const char* name) const override { return name == kClassName || NATIVE_OBJECT::IsA(name); }
    ITERATOR* GetIterator() override { return this; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;

    // An entry's key changed in place: every key index is out of date.
    static void KeysChanged();
    // An entry's value changed: the value copies of every index are in doubt.
    static void ValuesChanged();

    int32_t IndexOfKey(const SCRIPT_VALUE& key);
    ENTRY* FindEntry(const SCRIPT_VALUE& key);
    bool HasKey(const SCRIPT_VALUE& key) { return FindEntry(key) != nullptr; }
    bool AddEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, VM_THREAD*)
    {
        return SCRIPT_LOCK::IsHeldByCaller() ? AddHeld(key, value) : AddAnyEntry(key, value);
    }
    bool RemoveKey(const SCRIPT_VALUE& key);
    // The value of the key; a missing key gives the shared unset value.
    SCRIPT_VALUE* GetValue(const SCRIPT_VALUE& key);
    // Clears `out`, then assigns it the value of the key (unset when
    // missing). Always true (a read never fails): a native answers with it.
    bool ReadValue(const SCRIPT_VALUE& key, SCRIPT_VALUE& out);
    bool SetValue(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    ENTRY* EntryAt(uint32_t index);
    // The adds of the row's fast way, which need no collection; each
    // answers false, with nothing done, for any other add (a key present
    // among them: the function reports it). The script lock is held.
    // AddEntry of the next whole number of an array-like dictionary whose
    // index is up to date, with a number or boolean value, when the arena
    // has room for it.
    bool AppendWholeInRoom(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // AddEntry of a text key with a number, boolean or text value (copies
    // made outside the arena), when the arena has room for the blocks.
    bool AddTextInRoom(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // Whether ReadValue of the key would answer a number at once from the
    // copy in its dense slot, and that number (its kind and bits); the run
    // loop's in-line "_Get" (defined in hashmap_key_index.h).
    inline bool ReadNumberCopy(const SCRIPT_VALUE& key, bool& integer, uint32_t& bits) const;
    // AppendWholeInRoom in line, for the run loop's in-line "_Add" (defined
    // in hashmap_key_index.h).
    inline bool AppendWholeInRoomInLine(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);

    // ITERATOR
    bool SetItem(uint32_t, const SCRIPT_VALUE&) override { return false; }
    bool SetItemInThread(uint32_t, const SCRIPT_VALUE&, VM_THREAD*) override { return false; }
    bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    uint32_t GetCount() override { return TotalCount(); }

protected:
    VALUE_CHUNK* NewChunk() override;
    bool AcceptsLoaded(const SCRIPT_VALUE& value) const override;
    bool DescribesChainInFull() const override { return false; }
    void ForgetIndex() override;
    void Leaving(const SCRIPT_VALUE& value) override;

private:
    struct KEY_INDEX;
    // A number or a boolean: plain words that no allocation moves or frees.
    static bool IsPlain(const SCRIPT_VALUE& value) { return value.type == TYPE_NUMERIC || value.type == TYPE_BOOLEAN; }
    // Where a key's entry lies: the entry and its chunk, or nulls.
    struct PLACE {
        ENTRY* entry = nullptr;
        HASHMAP* chunk = nullptr;
    };
    // The hash of a key as a lookup through the hash table found it, handed
    // on to the add that follows a miss, so that an add hashes its key once
    // (the entry's key is an equal copy: an equal hash).
    struct KEY_HASH {
        uint64_t value = 0;
        bool known = false;
    };
    // The key index, built when missing or out of date; null for a chunk
    // that follows another.
    KEY_INDEX* Keys();
    // Where the key's entry lies; fills `hash` when it hashed the key.
    PLACE Find(const SCRIPT_VALUE& key, KEY_HASH* hash = nullptr);
    // The up-to-date index whose dense array holds the integer key's slot
    // (k), when a lookup may read that slot alone; otherwise null.
    inline KEY_INDEX* DenseKeys(const SCRIPT_VALUE& key, uint32_t& k) const;
    PLACE Walk(const SCRIPT_VALUE& key);
    void ForgetKeys();
    // Enters the entry just stored in the chain's last chunk into the key
    // index of the chain's first chunk, when that index is up to date
    // (with the key's hash, when known).
    static void IndexLast(CHAIN_INDEX& chain, ENTRY* entry, const KEY_HASH& hash);
    // AddEntry for a caller holding the script lock.
    bool AddHeld(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // AddEntry's every other case (taking the script lock).
    __attribute__((noinline)) bool AddAnyEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // AddEntry of a key that is not the next whole number of an array-like
    // dictionary (AppendWhole refused it); the script lock is held.
    bool AddNewEntry(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // Makes an entry of the key and value (moved in; copies that survive
    // allocations) at the end of the chain, with the key's hash when known;
    // the script lock is held.
    bool StoreNewEntry(CHAIN_INDEX& chain, SCRIPT_VALUE& key, SCRIPT_VALUE& value, const KEY_HASH& hash);
    // The add of the next whole number of an array-like dictionary whose
    // index is up to date, with a number or boolean value, in one step
    // (`added` says whether it succeeded); false, with nothing done, for
    // any other add. The script lock is held.
    bool AppendWhole(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, bool& added);
    // AppendWhole's body, in line in AppendWhole and AddHeld (one file).
    inline bool AppendWholeInLine(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value, bool& added);
    // AppendWhole's case that may allocate (a chunk, a page of the index)
    // or collect.
    __attribute__((noinline)) bool AppendWholeOpening(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value,
                                                      bool& added);
    // Builds the entry of the next whole number, with a plain value's
    // words, in a block the arena has room for (a pointer bump), and enters
    // it in the dense array and in `last`, the chain's last chunk; both
    // have room.
    static inline void PutWhole(MEMORY_MANAGER& manager, KEY_INDEX& keys, CHAIN_INDEX& chain, HASHMAP* last,
                                int8_t type, uintptr_t a, uintptr_t b);
    // Opens a chunk behind the chain's last, in a block the arena has room
    // for (a pointer bump), as NewChunk would; answers it.
    static inline HASHMAP* NewFollowerInRoom(MEMORY_MANAGER& manager, CHAIN_INDEX& chain);
    // AppendWholeInRoomOtherwise's case of a full last chunk or a full page
    // of the dense array: when the arena has room for a chunk and an entry, makes
    // room in both (the chunk by a pointer bump, no collection), then
    // PutWhole; false, with nothing done, otherwise.
    __attribute__((noinline)) static bool AppendWholeOpeningInRoom(MEMORY_MANAGER& manager, KEY_INDEX& keys,
                                                                   CHAIN_INDEX& chain, int8_t type, uintptr_t a,
                                                                   uintptr_t b);
    // AppendWholeInRoom's every case but the next whole number of an index
    // known array-like, with room in the dense array's page.
    __attribute__((noinline)) bool AppendWholeInRoomOtherwise(const SCRIPT_VALUE& key, const SCRIPT_VALUE& value);
    // ReadValue's every case but a trusted copy read at once.
    __attribute__((noinline)) bool ReadAnyValue(const SCRIPT_VALUE& key, SCRIPT_VALUE& out);

    KEY_INDEX* m_keys = nullptr;  // only on a first chunk
};

NATIVE_OBJECT* CreateHashMap();
NATIVE_OBJECT* CreateHashMapEntry();
NATIVE_FUNCTION& HashMapDescriptor();
NATIVE_FUNCTION& HashMapEntryDescriptor();
void ReleaseHashMapDescriptors();

// The entry a value holds; null for a value that holds no object.
inline HASHMAP::ENTRY* EntryOf(const SCRIPT_VALUE& item)
{
    return item.type == TYPE_OBJECT ? static_cast<HASHMAP::ENTRY*>(item.GetObject()) : nullptr;
}
extern const NATIVE_ROW HashMapNatives[];
extern const NATIVE_ROW HashMapEntryNatives[];
extern CLASS_REGISTRATION HashMapRegistration;
extern CLASS_REGISTRATION HashMapEntryRegistration;
