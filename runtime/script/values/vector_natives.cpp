// The natives of "Vector" and its descriptor. The row order is part of the
// compiled-program format: rows are only ever appended.
#include <memory>

#include "runtime/base/files/io_file.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// A path argument is read as 8-bit text of at most this many bytes.
constexpr uint32_t kMaxPath = 256;

const ITEM_TYPE kVectorItemTypes[] = {{TYPE_UNKNOWN, ""}, {TYPE_NONE, ""}};

NATIVE_FUNCTION* g_vectorDescriptor = nullptr;

VECTOR* VectorOf(NATIVE_OBJECT* self) { return static_cast<VECTOR*>(self); }

// Natives run under the script lock, so a number needs neither the lock
// again nor a held copy.
bool Add(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    VECTOR* vector = VectorOf(self);
    return vector->TakesNumber(arguments[0]) ? vector->AppendNumber(arguments[0]) : vector->Add(arguments[0], thread);
}

// The fast ways (NATIVE_FAST) of the rows the run loop meets most.
bool FastAdd(NATIVE_OBJECT* self, const SCRIPT_VALUE* value, const SCRIPT_VALUE*, SCRIPT_VALUE&)
{
    // A number, with room for a chunk should the last one be full.
    VECTOR* vector = VectorOf(self);
    const MEMORY_MANAGER* manager = GetMemoryManager();
    return vector->TakesNumber(*value) && manager && manager->HasRoomFor<VECTOR>() && vector->AppendNumber(*value);
}

bool FastGet(NATIVE_OBJECT* self, const SCRIPT_VALUE* argument, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    int32_t index;
    if (argument->IsInteger())
        index = argument->GetInteger();
    else if (!GetNumberArgument(*argument, index))
        return false;
    if (index < 0)
        return false;
    const SCRIPT_VALUE* item = VectorOf(self)->DenseItem(uint32_t(index));
    if (!item) {
        bool outOfRange;
        item = VectorOf(self)->GetItem(uint32_t(index), outOfRange);
        if (outOfRange)
            return false;
    }
    result.Clear();
    result.Assign(*item);
    return true;
}

bool FastSet(NATIVE_OBJECT* self, const SCRIPT_VALUE* place, const SCRIPT_VALUE* value, SCRIPT_VALUE&)
{
    // A bad index changes nothing: the function then fails.
    int32_t index;
    return GetNumberArgument(*place, index) && index >= 0 && VectorOf(self)->SetItem(uint32_t(index), *value);
}

bool FastCount(NATIVE_OBJECT* self, const SCRIPT_VALUE*, const SCRIPT_VALUE*, SCRIPT_VALUE& result)
{
    result.Clear();
    result.SetInteger(int32_t(VectorOf(self)->TotalCount()));
    return true;
}

bool Remove(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    return GetNumberArgument(arguments[0], index) && index >= 0 && VectorOf(self)->RemoveAt(uint32_t(index));
}

bool Insert(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    return GetNumberArgument(arguments[0], index) && index >= 0 &&
           VectorOf(self)->InsertAt(uint32_t(index), arguments[1], thread);
}

bool Set(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastSet(self, &arguments[0], &arguments[1], thread->result);
}

bool Get(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastGet(self, &arguments[0], nullptr, thread->result);
}

bool Transform(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    VECTOR* vector = VectorOf(self);
    LOCAL_ROOT root(thread, &vector);
    LIST& list = *arguments[0].GetList();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (!vector->Add(list.At(i), thread))
            return false;
    return true;
}

bool Count(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FastCount(self, nullptr, nullptr, thread->result);
}

bool Contains(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetBoolean(VectorOf(self)->Contains(arguments[0]) ? 1 : 0);
    return true;
}

bool ToList(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.Reset(TYPE_LIST);
    LIST& list = *thread->result.GetList();
    VECTOR* vector = VectorOf(self);
    const uint32_t count = vector->TotalCount();
    for (uint32_t i = 0; i < count; ++i) {
        bool outOfRange;
        list.AddLast(*vector->GetItem(i, outOfRange));
    }
    return true;
}

bool PathArgument(const SCRIPT_VALUE& argument, char (&path)[kMaxPath])
{
    if (argument.type != TYPE_STRING || !argument.GetString())
        return false;
    argument.GetString()->ToAnsi(path, kMaxPath);
    return true;
}

bool SaveAllVectorBecameList(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    char path[kMaxPath];
    if (!PathArgument(arguments[0], path))
        return false;
    // The call answers true whenever it gets a text. The file is replaced
    // whole or not at all (the previous one stays), and a failure is
    // reported in the log.
    VECTOR* vector = VectorOf(self);
    core_natives::SaveReplacing(self, "_SaveAllVectorBecameList", path, true, [vector](IO_FILE& file) {
        return file.WriteLong(int32_t(vector->TotalCount())) && vector->WriteAsList(file);
    });
    return true;
}

// The reader of the file the row above writes: the count and the items of
// a list body, nested lists becoming nested vectors. It replaces the items;
// a file that does not open or does not hold a whole list fails the call
// and leaves the vector as it was.
bool LoadAllListBecameVector(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    char path[kMaxPath];
    if (!PathArgument(arguments[0], path))
        return false;
    IO_FILE file(path, false);
    if (!file.IsOpen())
        return false;
    FIRST_REFERENCE_DATA loaded;
    loaded.value.Reset(TYPE_LIST);
    if (!loaded.value.GetList()->Load(file, thread))
        return false;
    return VectorOf(self)->ReadFromList(*loaded.value.GetList(), thread);
}

using namespace native_types;

} // namespace

const NATIVE_ROW VectorNatives[] = {
    {"_Add", 1, {U, N, N, N}, N, Add, "Vector. Appends a copy of the value.", "Vector", 0, FastAdd},
    {"_Remove", 1, {NUM, N, N, N}, N, Remove, "Vector. Removes the item at the index.", "Vector"},
    {"_Insert", 2, {NUM, U, N, N}, N, Insert, "Vector. Inserts a copy of the value at the index.", "Vector"},
    {"_Set", 2, {NUM, U, N, N}, N, Set, "Vector. Replaces the item at the index.", "Vector", 0, FastSet},
    {"_Get", 1, {NUM, N, N, N}, U, Get, "Vector. The item at the index.", "Vector", NATIVE_ROW_PLAIN, FastGet},
    {".", 1, {NUM, N, N, N}, U, Get, "Vector. The item at the index.", "Vector", NATIVE_ROW_PLAIN, FastGet},
    {"_Transform", 1, {TYPE_LIST, N, N, N}, N, Transform, "Vector. Appends every item of the list.", "Vector"},
    {"_Count", 0, {N, N, N, N}, NUM, Count, "Vector. The number of items.", "Vector", NATIVE_ROW_PLAIN, FastCount},
    {"_Contains", 1, {U, N, N, N}, TYPE_BOOLEAN, Contains, "Vector. Whether an item equals the value.", "Vector"},
    {"_ToList", 0, {N, N, N, N}, TYPE_LIST, ToList, "Vector. A list of copies of the items.", "Vector"},
    {"_SaveAllVectorBecameList", 1, {TYPE_STRING, N, N, N}, N, SaveAllVectorBecameList,
     "File. Writes the items to the file as a list.", "Vector"},
    {"_LoadAllListBecameVector", 1, {TYPE_STRING, N, N, N}, N, LoadAllListBecameVector,
     "File. Reads a list written by _SaveAllVectorBecameList into the vector.", "Vector"},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& VectorDescriptor()
{
    return ClassDescriptor(g_vectorDescriptor, VectorNatives, kVectorItemTypes, VECTOR::kClassName, CreateVector, 1);
}

void ReleaseVectorDescriptor()
{
    delete g_vectorDescriptor;
    g_vectorDescriptor = nullptr;
}
