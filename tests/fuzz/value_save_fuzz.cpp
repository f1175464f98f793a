// Reads arbitrary bytes as the save record of a value class ("Point2",
// "Point3", "Quaternion", "Plane", "Matrix3x4"): the first byte chooses the
// class and whether the record is read by the object itself or inside an
// object-graph reference of that class; the rest is the stream. Whatever
// loads is saved again, and that record must load into a new object and
// save to the same bytes (a float record is exactly the bytes it read).
// The arena runs in its stress mode; after each input everything the input
// made is gone and the arena is empty.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/save_fuzz_support.h"

namespace {

const char* const kClasses[] = {"POINT_2", "POINT_3", "QUATERNION", "PLANE", "MATRIX_3X4"};
// Bytes of the float records, by class (the matrix record is tagged).
const uint32_t kFloatRecordSizes[] = {8, 12, 16, 16, 0};

bool IsValueClass(const CLASS_REGISTRATION* registration)
{
    for (const char* name : kClasses)
        if (registration == FindClassRegistration(name))
            return true;
    return false;
}

std::vector<uint8_t> Record(NATIVE_OBJECT* object)
{
    IO_MEM out;
    if (!object->Save(out, nullptr))
        __builtin_trap();
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// The record loads into a new object of the class and saves to itself.
void CheckRecordRoundTrip(const CLASS_REGISTRATION* registration, const std::vector<uint8_t>& record)
{
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(registration->create());
    if (held.value.type != TYPE_OBJECT)
        return;  // the arena is full
    IO_MEM_EXTERNAL in(record.data(), uint32_t(record.size()), false);
    NATIVE_OBJECT* again = held.value.GetObject()->Load(in, MainVMThread);
    if (!again || in.Tell() != record.size() || Record(again) != record)
        __builtin_trap();
}

void OnItsOwn(const CLASS_REGISTRATION* registration, uint32_t floatRecord, const uint8_t* data, size_t size)
{
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(registration->create());
    if (held.value.type != TYPE_OBJECT)
        return;
    IO_MEM_EXTERNAL in(data, uint32_t(size), false);
    NATIVE_OBJECT* loaded = held.value.GetObject()->Load(in, MainVMThread);
    if (!loaded)
        return;
    const std::vector<uint8_t> record = Record(loaded);
    if (floatRecord && (record.size() != floatRecord || std::memcmp(record.data(), data, floatRecord) != 0))
        __builtin_trap();
    CheckRecordRoundTrip(registration, record);
}

// 'O_DA', an id, the class text, the input, as the graph reader meets it.
void InAGraph(const CLASS_REGISTRATION* registration, const uint8_t* data, size_t size)
{
    FIRST_REFERENCE_DATA held;
    NATIVE_OBJECT* loaded = LoadFramedObject(registration->name, data, size);
    if (!loaded)
        return;
    held.value.SetObject(loaded);
    // The reader answers the last object of the stream, which further full
    // forms in the input may make of another class (the graph fuzz target
    // covers the classes that are not values).
    if (IsValueClass(loaded->GetClassRegistration()))
        CheckRecordRoundTrip(loaded->GetClassRegistration(), Record(loaded));
}

// The first byte chooses the class and the way it is read.
void ReadChosen(const uint8_t* data, size_t size)
{
    const uint32_t choice = data[0] % 10;
    const CLASS_REGISTRATION* registration = FindClassRegistration(kClasses[choice % 5]);
    if (!registration || !registration->create)
        __builtin_trap();
    if (choice < 5)
        OnItsOwn(registration, kFloatRecordSizes[choice], data + 1, size - 1);
    else
        InAGraph(registration, data + 1, size - 1);
}

} // namespace

// Full forms of other classes in the input may have made events, scripted
// objects or handles: they go with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartSaveTarget();
    return RunSaveInput(data, size, ReadChosen, {1, 4096});
}
