/*
 * Gives script tests a small world to run in: fake processes and functions in static tables, a
 * link table that lets script values name, save and find them, and a garbage-collected holder
 * class. The fixture starts the script system, registers the class and installs the links;
 * teardown undoes this. Helpers fill the arena and turn strings and saved bytes into standard
 * types for comparison.
 */
#include "tests/runtime/script/script_fixture.h"

#include "runtime/base/files/io_mem.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/program/program.h"
#include "tests/support/object_links.h"

FAKE_PROCESS g_processes[2] = {{"ProcA"}, {"ProcB"}};
FAKE_FUNCTION g_functions[3] = {{"Run", &g_processes[0]}, {"Stop", &g_processes[0]}, {"Run", &g_processes[1]}};

int HOLDER::destroyed = 0;

namespace {

CLASS_REGISTRATION g_holderRegistration = {ConstructInPlace<HOLDER>, "HOLDER", [] {
                                               return static_cast<NATIVE_OBJECT*>(NewInArena<HOLDER>());
                                           }};

// Writes the table index instead of the pointer, so ProcB is saved as 1 and LoadProcess maps it
// back. A process outside the table fails the save.
bool SaveProcess(IO& io, PROCESS_ID* process, FIRST_REFERENCE_LIST*)
{
    for (uint32_t i = 0; i < 2; ++i)
        if (AsProcess(&g_processes[i]) == process)
            return io.WriteULong(i);
    return false;
}

PROCESS_ID* LoadProcess(IO& io, VM_THREAD*)
{
    uint32_t index;
    // The range check comes before the index is used, so a short read or an index of 2 gives null.
    if (!io.ReadULong(index) || index >= 2)
        return nullptr;
    return AsProcess(&g_processes[index]);
}

FUNCTION* FindFunction(PROCESS_ID* process, const char* name)
{
    // The owner must match too, because "Run" is in the table twice, once for each process.
    for (FAKE_FUNCTION& function : g_functions)
        if (AsProcess(function.owner) == process && std::strcmp(function.name, name) == 0)
            return AsFunction(&function);
    return nullptr;
}

const SCRIPT_VALUE_LINKS kLinks = [] {
    SCRIPT_VALUE_LINKS links;
    links.functionName = [](const FUNCTION* f) { return Fake(f)->name; };
    links.functionOwner = [](const FUNCTION* f) { return AsProcess(Fake(f)->owner); };
    links.localName = [](const FUNCTION*, uint32_t index) -> const char* {
        static const char* names[] = {"a", "b"};
        return index < 2 ? names[index] : nullptr;
    };
    links.processName = [](PROCESS_ID* p, STRING& out) { out.AppendUtf8(Fake(p)->name); };
    links.saveProcessID = SaveProcess;
    links.loadProcessID = LoadProcess;
    links.saveObject = SaveObjectByRegistration;
    links.loadObject = LoadObjectByRegistration;
    links.findFunction = FindFunction;
    return links;
}();

} // namespace

CLASS_REGISTRATION* HOLDER::GetClassRegistration() const { return &g_holderRegistration; }

NATIVE_OBJECT* HOLDER::Load(IO& io, VM_THREAD* thread)
{
    HOLDER* self = this;
    // The root holds the address of self, so code after the load goes through self and not this.
    LOCAL_ROOT root(thread, &self);
    // Reads into a separate value first, so a failed load leaves held unchanged.
    FIRST_REFERENCE_DATA loaded;
    if (!loaded.value.Load(io, thread))
        return nullptr;
    self->held.Clear();
    self->held.MoveFrom(loaded.value);
    return self;
}

HOLDER* NewHolderSized(uint32_t logicalSize)
{
    SCRIPT_LOCKED locked;
    void* memory = GetMemoryManager()->Allocate(logicalSize, sizeof(HOLDER));
    if (!memory)
        return nullptr;
    HOLDER* holder = new (memory) HOLDER();
    holder->SetId(MEMORY_MANAGER::StampedId(memory));
    return holder;
}

void FillArenaWithGarbage(uint32_t leave)
{
    const MEMORY_MANAGER& manager = *GetMemoryManager();
    constexpr uint32_t kPiece = 4096;
    const uint32_t overhead = MEMORY_MANAGER::kBlockOverhead;
    while (manager.GetFree() > leave + overhead) {
        // The loop condition keeps rest at 1 or more. With rest at 10000 a 4096 piece is taken; at
        // 8192 or less the whole rest goes in one block.
        const uint32_t rest = manager.GetFree() - leave - overhead;
        if (!NewHolderSized(rest > 2 * kPiece ? kPiece : rest))
            return;
    }
}

void ScriptTest::SetUp()
{
    ASSERT_TRUE(StartScriptSystem(kArenaSize));
    Manager().SetStress(kStress);
    RegisterClass(&g_holderRegistration);
    SCRIPT_VALUE::SetLinks(&kLinks);
    HOLDER::destroyed = 0;
}

// Stopping drops the old arena, so stress and the class are set again; the links and the destroyed
// count carry over.
void ScriptTest::RestartWithArena(uint32_t size)
{
    StopScriptSystem();
    ASSERT_TRUE(StartScriptSystem(size));
    Manager().SetStress(kStress);
    RegisterClass(&g_holderRegistration);
}

// Call after SetUp, which would otherwise put kLinks back.
void ScriptTest::SetUpForPrograms()
{
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    SCRIPT::SetWhatOnError(2);
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
}

void ScriptTest::TearDown()
{
    SCRIPT_VALUE::SetLinks(nullptr);
    StopScriptSystem();
    EXPECT_EQ(GetMemoryManager(), nullptr);
}

std::string Utf8(const STRING& text) { return std::string(text.ToUtf8().get()); }

// Takes ownership and deletes the string; null becomes readable text.
std::string Utf8(STRING* owned)
{
    if (!owned)
        return "<null>";
    std::string text = Utf8(*owned);
    delete owned;
    return text;
}

std::vector<uint8_t> Bytes(const IO_MEM& io)
{
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}
