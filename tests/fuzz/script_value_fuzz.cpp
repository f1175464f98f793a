// Loads arbitrary bytes as a script value, a vector chunk chain or a
// dictionary (the first byte chooses), with the arena in its stress mode so
// that every allocation collects and moves every object. Every input must
// end without a crash, a hang, a leak or an out-of-bounds access; what
// loads must save to bytes that load and save again to the same bytes.
#include <cstdint>
#include <vector>

#include "runtime/app/io_mem.h"
#include "runtime/app/io_mem_external.h"
#include "runtime/script/class_registration.h"
#include "runtime/script/hashmap.h"
#include "runtime/script/script_system.h"
#include "runtime/script/vector.h"
#include "runtime/script/vm_thread.h"

namespace {

constexpr uint32_t kMaxClassName = 64;

bool SaveObject(IO& io, NATIVE_OBJECT* object, FIRST_REFERENCE_LIST* saved)
{
    return object && io.WriteString(object->GetClassRegistration()->name) && object->Save(io, saved);
}

NATIVE_OBJECT* LoadObject(IO& io, VM_THREAD* thread)
{
    char name[kMaxClassName];
    if (!io.ReadString(name, kMaxClassName))
        return nullptr;
    const CLASS_REGISTRATION* registration = FindClassRegistration(name);
    NATIVE_OBJECT* object = registration && registration->create ? registration->create() : nullptr;
    return object ? object->Load(io, thread) : nullptr;
}

const SCRIPT_VALUE_LINKS kLinks = [] {
    SCRIPT_VALUE_LINKS links;
    links.saveObject = SaveObject;
    links.loadObject = LoadObject;
    return links;
}();

// Loads one thing of the chosen kind into the held value; false when the
// bytes do not hold one.
bool LoadOne(uint8_t kind, IO& in, FIRST_REFERENCE_DATA& held)
{
    if (kind == 0)
        return held.value.Load(in, MainVMThread);
    held.value.SetObject(kind == 1 ? CreateVector() : CreateHashMap());
    NATIVE_OBJECT* object = held.value.GetObject();
    return object && object->Load(in, MainVMThread) != nullptr;
}

bool SaveOne(uint8_t kind, FIRST_REFERENCE_DATA& held, IO_MEM& out)
{
    if (kind == 0)
        return held.value.Save(out, nullptr);
    return held.value.GetObject()->Save(out, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartScriptSystem(1u << 16);
        GetMemoryManager()->SetStress(true);
        SCRIPT_VALUE::SetLinks(&kLinks);
        return true;
    }();
    (void)started;
    if (size == 0 || size > (1u << 16))
        return 0;
    const uint8_t kind = data[0] % 3;
    {
        FIRST_REFERENCE_DATA held;
        IO_MEM_EXTERNAL in(data + 1, uint32_t(size - 1), false);
        if (LoadOne(kind, in, held)) {
            IO_MEM first;
            if (SaveOne(kind, held, first)) {
                FIRST_REFERENCE_DATA again;
                IO_MEM_EXTERNAL back(first.GetData(), first.GetSize(), false);
                if (!LoadOne(kind, back, again))
                    __builtin_trap();
                IO_MEM second;
                if (!SaveOne(kind, again, second) || second.GetSize() != first.GetSize() ||
                    std::vector<uint8_t>(first.GetData(), first.GetData() + first.GetSize()) !=
                        std::vector<uint8_t>(second.GetData(), second.GetData() + second.GetSize()))
                    __builtin_trap();
            }
        }
    }
    GetMemoryManager()->Collect();
    if (GetMemoryManager()->GetObjectCount() != 0)
        __builtin_trap();  // nothing outlives its input
    return 0;
}
