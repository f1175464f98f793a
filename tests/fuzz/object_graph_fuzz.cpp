// Reads arbitrary bytes as an object-graph save: the first byte chooses a
// script value (SCRIPT_VALUE::Load), an object reference (LoadObject) or a
// process reference (LoadProcessID); the rest is the stream. Processes are
// made by a test loader that knows one script, "Hero" (and "Levels/Hero"),
// for owners of the registered class "FUZZ_OWNER"; the arena runs in its
// stress mode, so every allocation collects and moves every object. Every
// input must end without a crash, a hang, a leak or an out-of-bounds
// access; whatever loads is saved again. After each input every owner,
// handle, event object and arena object is gone again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/front/compiler.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

std::vector<uint8_t> g_compiledHero;
std::vector<class FUZZ_OWNER*> g_owners;

class FUZZ_OWNER : public SCRIPTABLE {
public:
    FUZZ_OWNER() { g_owners.push_back(this); }
    ~FUZZ_OWNER() override
    {
        for (size_t i = 0; i < g_owners.size(); ++i)
            if (g_owners[i] == this) {
                g_owners.erase(g_owners.begin() + long(i));
                break;
            }
    }
    SCRIPT* LoadScript(const STRING&) override { return nullptr; }
    const char* GetClassName() const override { return "FuzzOwner"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
};

CLASS_REGISTRATION g_ownerRegistration = {nullptr, "FUZZ_OWNER",
                                          [] { return static_cast<NATIVE_OBJECT*>(new FUZZ_OWNER()); }};

CLASS_REGISTRATION* FUZZ_OWNER::GetClassRegistration() const { return &g_ownerRegistration; }

SCRIPT* LoadHero(const STRING& name, PROCESS_ID* process)
{
    const std::string text = name.ToUtf8().get();
    if (text != "Hero" && text != "Levels/Hero")
        return nullptr;
    return CreateScriptFromData(g_compiledHero.data(), uint32_t(g_compiledHero.size()), process);
}

bool Start()
{
    StartStressedPrograms();
    RegisterClass(&g_ownerRegistration);
    SetScriptSourceLoader(LoadHero);
    g_compiledHero = CompiledFuzzHero();
    return true;
}

// Everything one input made goes: owners, then the handles (and their
// programs), the event objects, and every arena object.
void Clear()
{
    while (!g_owners.empty())
        delete g_owners.back();
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    ReleaseEvents();
    TrapUnlessArenaEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size == 0 || size > (1u << 14))
        return 0;
    const uint8_t kind = data[0] % 3;
    {
        IO_MEM_EXTERNAL in(data + 1, uint32_t(size - 1), false);
        FIRST_REFERENCE_DATA held;
        bool loaded = false;
        if (kind == 0) {
            loaded = held.value.Load(in, MainVMThread);
        } else if (kind == 1) {
            NATIVE_OBJECT* object = LoadObject(&in, MainVMThread);
            loaded = object && held.value.SetObject(object);
        } else {
            PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
            loaded = process && held.value.SetProcessID(process);
        }
        if (loaded) {
            FIRST_REFERENCE_LIST saved;
            IO_MEM out;
            held.value.Save(out, &saved);
        }
    }
    Clear();
    return 0;
}
