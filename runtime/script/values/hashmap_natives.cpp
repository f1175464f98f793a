// The natives of "Dictionnary" and "DictionnaryEntry" and their
// descriptors. The row order is part of the compiled-program format.
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Binds the script functions of dictionaries and their entries to HASHMAP, which does the work. A
// call reaches a function through its row, with the arguments in an array and the result left in
// the thread; a false return means failure. Some rows also carry a fast way, which takes key and
// value by pointer and writes to a result it is handed. Where both do the same job the ordinary
// function calls the fast one, so the two cannot drift apart. The descriptors built from the rows
// are held in two globals until they are released.
const ITEM_TYPE kHashMapItemTypes[] = {{TYPE_OBJECT, "DictionnaryEntry"}, {TYPE_NONE, ""}};
const ITEM_TYPE kEntryItemTypes[] = {{TYPE_UNKNOWN, ""}, {TYPE_NONE, ""}};

NATIVE_FUNCTION* g_mapDescriptor = nullptr;
NATIVE_FUNCTION* g_entryDescriptor = nullptr;

// The cast is unchecked: self must be a HASHMAP, as it must be an ENTRY for the function below.
HASHMAP* Map(NATIVE_OBJECT* self) { return static_cast<HASHMAP*>(self); }
HASHMAP::ENTRY* Entry(NATIVE_OBJECT* self) { return static_cast<HASHMAP::ENTRY*>(self); }

bool Add(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Map(self)->AddEntry(arguments[0], arguments[1], thread);
}

// The fast ways (NATIVE_FAST) of the rows the run loop meets most.
bool FastAdd(NATIVE_OBJECT* self, const SCRIPT_VALUE* key, const SCRIPT_VALUE* value, SCRIPT_VALUE&)
{
    // Text keys have their own path. The other goes by whole numbers added in order: with 0 to 4
    // present, 5 is the next key of that kind.
    return key->type == TYPE_STRING ? Map(self)->AddTextInRoom(*key, *value)
                                    : Map(self)->AppendWholeInRoom(*key, *value);
}

bool FastGet(NATIVE_OBJECT* self, const SCRIPT_VALUE* key, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    return Map(self)->ReadValue(*key, result);
}

bool FastCount(NATIVE_OBJECT* self, const SCRIPT_VALUE*, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    // Clear comes first because the result may still own a text or list from earlier use.
    result.Clear();
    result.SetInteger(int32_t(Map(self)->TotalCount()));
    return true;
}

bool FastSet(NATIVE_OBJECT* self, const SCRIPT_VALUE* key, const SCRIPT_VALUE* value, SCRIPT_VALUE&)
{
    // A missing key changes nothing: the function then fails.
    return Map(self)->SetValue(*key, *value);
}

bool FastIsKeyExist(NATIVE_OBJECT* self, const SCRIPT_VALUE* key, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    result.Clear();
    result.SetBoolean(Map(self)->HasKey(*key) ? 1 : 0);
    return true;
}

bool Remove(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return Map(self)->RemoveKey(arguments[0]);
}

bool Get(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // FastGet ignores its value argument, so null will do.
    return FastGet(self, &arguments[0], nullptr, thread->result);
}

bool Set(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastSet(self, &arguments[0], &arguments[1], thread->result);
}

bool Transform(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    HASHMAP* map = Map(self);
    // AddEntry may allocate and so cause a collection that moves the dictionary. The root holds
    // the address of the local, so map stays current; self is not rooted and must not be used past
    // this point.
    LOCAL_ROOT root(thread, &map);
    LIST& list = *arguments[0].GetList();
    // Pairs are added as they are met and nothing is undone on failure: for [[1 "a"] [1 "b"] [2]]
    // key 1 gets "a", the second pair is skipped and the third fails the call, with key 1 still in
    // place. An empty list succeeds.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const SCRIPT_VALUE& item = list.At(i);
        if (item.type != TYPE_LIST || !item.GetList() || item.GetList()->Count() != 2)
            return false;
        // An existing key is skipped; the first value stays.
        const LIST& pair = *item.GetList();
        if (!map->HasKey(pair.At(0)) && !map->AddEntry(pair.At(0), pair.At(1), thread))
            return false;
    }
    return true;
}

bool Count(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastCount(self, nullptr, nullptr, thread->result);
}

bool IsKeyExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastIsKeyExist(self, &arguments[0], nullptr, thread->result);
}

bool GetAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    // The sign is tested before the cast, since -1 would turn into index 4294967295.
    if (!GetNumberArgument(arguments[0], index) || index < 0)
        return false;
    HASHMAP::ENTRY* entry = Map(self)->EntryAt(uint32_t(index));
    if (!entry)
        return false;
    thread->result.Clear();
    thread->result.SetObject(entry);
    return true;
}

bool GetKey(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.Assign(Entry(self)->key);
    return true;
}

bool GetValue(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.Assign(Entry(self)->value);
    return true;
}

bool SetValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The write goes through SetField rather than straight to the entry's value: the key index
    // keeps copies of number values, and a value changed without bumping the generations would
    // leave a stale copy in use.
    return Entry(self)->SetField(1, &arguments[0], thread);
}

using namespace native_types;

} // namespace

// Since the order is fixed by the compiled format, a new row belongs after the existing ones, just
// before the end row. A fast way must agree with the function in the same row.
const NATIVE_ROW HashMapNatives[] = {
    {"_Add", 2, {U, U, N, N}, N, Add, "Dictionnary. Adds a key and its value; an existing key fails.", nullptr, 0,
     FastAdd},
    {"_Remove", 1, {U, N, N, N}, N, Remove, "Dictionnary. Removes the key; a missing key fails.", nullptr},
    {"_Get", 1, {U, N, N, N}, U, Get, "Dictionnary. The value of the key, unset when missing.", nullptr,
     NATIVE_ROW_PLAIN, FastGet},
    {"_Set", 2, {U, U, N, N}, N, Set, "Dictionnary. Replaces the value of an existing key.", nullptr, 0, FastSet},
    {"_Transform", 1, {TYPE_LIST, N, N, N}, N, Transform, "Dictionnary. Adds every [key value] pair of the list.",
     nullptr},
    {"_Count", 0, {N, N, N, N}, TYPE_NUMERIC, Count, "Dictionnary. The number of entries.", nullptr,
     NATIVE_ROW_PLAIN, FastCount},
    {"_IsKeyExist", 1, {U, N, N, N}, TYPE_BOOLEAN, IsKeyExist, "Dictionnary. Whether the key is present.", nullptr,
     NATIVE_ROW_PLAIN, FastIsKeyExist},
    {"_GetAt", 1, {TYPE_NUMERIC, N, N, N}, TYPE_OBJECT, GetAt, "Dictionnary. The entry at the index.",
     "DictionnaryEntry"},
    NATIVE_ROW_END,
};

const NATIVE_ROW HashMapEntryNatives[] = {
    {"_GetKey", 0, {N, N, N, N}, U, GetKey, "Dictionnary. The key of the entry.", "HashMapEntry"},
    {"_GetValue", 0, {N, N, N, N}, U, GetValue, "Dictionnary. The value of the entry.", "HashMapEntry"},
    {"_SetValue", 1, {U, N, N, N}, N, SetValue, "Dictionnary. Replaces the value of the entry.", "HashMapEntry"},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& HashMapDescriptor()
{
    // The global starts null and is passed along to hold the descriptor, which
    // ReleaseHashMapDescriptors later deletes.
    return ClassDescriptor(g_mapDescriptor, HashMapNatives, kHashMapItemTypes, HASHMAP::kClassName, CreateHashMap, 1);
}

NATIVE_FUNCTION& HashMapEntryDescriptor()
{
    return ClassDescriptor(g_entryDescriptor, HashMapEntryNatives, kEntryItemTypes, HASHMAP::ENTRY::kClassName, CreateHashMapEntry);
}

// References handed out by the two functions above dangle after this. The pointers are reset so
// that a second call deletes nothing.
void ReleaseHashMapDescriptors()
{
    delete g_mapDescriptor;
    g_mapDescriptor = nullptr;
    delete g_entryDescriptor;
    g_entryDescriptor = nullptr;
}
