// Process handles: numbering, the process list, the owner's name and class
// name, detaching, the release of ended handles and of the whole list, and
// how programs and handles point at each other.
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/script/program/script_class.h"
#include "tests/runtime/script/vm/process_fixture.h"

namespace {

// A program that only counts its destruction.
class COUNTED_SCRIPT : public SCRIPT {
public:
    explicit COUNTED_SCRIPT(int* deleted) : m_deleted(deleted) {}
    ~COUNTED_SCRIPT() override { ++*m_deleted; }
    bool Prepare() override { return false; }
    bool CallFunctionResult(VM_THREAD*, const SCRIPT_VALUE&, SCRIPT_VALUE*, bool) override { return false; }
    bool CallFunction(VM_THREAD*, const SCRIPT_VALUE&, bool) override { return false; }
    bool Run(VM_THREAD*) override { return false; }
    bool Load(const uint8_t*, uint32_t) override { return false; }

private:
    int* m_deleted;
};

using ProcessIdTest = ProcessTest;

TEST_F(ProcessIdTest, NumbersAndList)
{
    const uint32_t first = GetNextProcessNumber();
    PROCESS_ID* a = NewProcessID(nullptr);
    PROCESS_ID* b = NewProcessID(nullptr);
    PROCESS_ID* c = NewProcessID(nullptr);
    EXPECT_EQ(a->number, first);
    EXPECT_EQ(b->number, first + 1);
    EXPECT_EQ(c->number, first + 2);
    EXPECT_EQ(GetNextProcessNumber(), first + 3);
    for (PROCESS_ID* process : {a, b, c}) {
        EXPECT_EQ(process->flags, PROCESS_ID::kAlive);
        EXPECT_EQ(process->program, nullptr);
        EXPECT_EQ(FindProcess(process->number), process);
        EXPECT_EQ(GetProcessNumber(process), process->number);
    }
    ASSERT_EQ(ProcessList().size(), 3u);
    EXPECT_EQ(ProcessList()[0], a);
    EXPECT_EQ(ProcessList()[2], c);
    EXPECT_EQ(FindProcess(first + 3), nullptr);
    // A number is never given again, even after its handle is gone.
    delete b;
    EXPECT_EQ(ProcessList().size(), 2u);
    EXPECT_EQ(FindProcess(first + 1), nullptr);
    EXPECT_EQ(NewProcessID(nullptr)->number, first + 3);
}

// FindProcess answers the listed handle that bears the number now: not one
// whose number changed since it was given (as the game engine marks its
// own with bit 31), nor a deleted one, among many handles.
TEST_F(ProcessIdTest, FindProcessGoesByTheNumberAListedHandleBearsNow)
{
    std::vector<PROCESS_ID*> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(NewProcessID(nullptr));
    PROCESS_ID* marked = many[10];
    const uint32_t given = marked->number;
    marked->number |= 0x80000000u;
    EXPECT_EQ(FindProcess(given), nullptr);
    EXPECT_EQ(FindProcess(given | 0x80000000u), marked);
    PROCESS_ID* gone = many[20];
    const uint32_t goneNumber = gone->number;
    delete gone;
    EXPECT_EQ(FindProcess(goneNumber), nullptr);
    for (PROCESS_ID* process : many) {
        if (process != gone) {
            EXPECT_EQ(FindProcess(process->number), process);
        }
    }
    delete marked;
    EXPECT_EQ(FindProcess(given | 0x80000000u), nullptr);
    EXPECT_EQ(FindProcess(given), nullptr);
    // A handle made after them is found by its own number.
    PROCESS_ID* later = NewProcessID(nullptr);
    EXPECT_EQ(FindProcess(later->number), later);
}

TEST_F(ProcessIdTest, NameAndClassNameOfTheOwner)
{
    PROCESS_ID* bare = NewProcessID(nullptr);
    EXPECT_EQ(bare->GetName().GetLength(), 0u);
    EXPECT_STREQ(bare->GetClassName(), "UNKNOWN");

    PROC_OWNER* owner = Start("Hero");
    ASSERT_NE(owner, nullptr) << output;
    PROCESS_ID* process = owner->GetProcess();
    ASSERT_TRUE(IsListedProcess(process));
    EXPECT_EQ(Utf8(process->GetName()), "Hero");
    EXPECT_STREQ(process->GetClassName(), "ProcOwner");
    // The printed form of a PROCESSID value is the owner's name.
    SCRIPT_VALUE value;
    value.SetProcessID(process);
    EXPECT_EQ(Utf8(value.ToString()), "Hero");

    process->flags |= PROCESS_ID::kEnded;
    EXPECT_EQ(process->GetName().GetLength(), 0u);
    EXPECT_STREQ(process->GetClassName(), "UNKNOWN");
    process->flags &= ~PROCESS_ID::kEnded;
    process->DetachOwner();
    EXPECT_EQ(process->program->owner, nullptr);
    EXPECT_EQ(process->GetName().GetLength(), 0u);
    EXPECT_STREQ(process->GetClassName(), "UNKNOWN");
}

// An owner that is not a scripted game object has a class name, no name.
TEST_F(ProcessIdTest, OwnerThatIsNotScripted)
{
    int deleted = 0;
    auto* program = new COUNTED_SCRIPT(&deleted);
    PROCESS_ID* process = NewProcessID(program);
    EXPECT_EQ(program->process, process);
    HOLDER holder;
    program->owner = &holder;
    EXPECT_EQ(process->GetName().GetLength(), 0u);
    EXPECT_STREQ(process->GetClassName(), "Holder");
    program->owner = nullptr;
    // Deleted here: the count it writes to lives only as long as this test.
    delete process;
    EXPECT_EQ(deleted, 1);
}

TEST_F(ProcessIdTest, DeletingHandlesAndPrograms)
{
    int deleted = 0;
    PROCESS_ID* kept = NewProcessID(new COUNTED_SCRIPT(&deleted));
    PROCESS_ID* ended = NewProcessID(new COUNTED_SCRIPT(&deleted));
    PROCESS_ID* alsoEnded = NewProcessID(new COUNTED_SCRIPT(&deleted));
    ended->flags |= PROCESS_ID::kEnded;
    alsoEnded->flags |= PROCESS_ID::kEnded;
    DeleteEndedProcesses();
    EXPECT_EQ(deleted, 2);
    ASSERT_EQ(ProcessList().size(), 1u);
    EXPECT_EQ(ProcessList()[0], kept);

    // A program deleted first leaves its handle without program.
    auto* program = new COUNTED_SCRIPT(&deleted);
    PROCESS_ID* orphan = NewProcessID(program);
    delete program;
    EXPECT_EQ(orphan->program, nullptr);
    EXPECT_EQ(deleted, 3);

    ReleaseProcessList();
    EXPECT_TRUE(ProcessList().empty());
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(GetObjectRemapCount(), 0u);
    EXPECT_EQ(GetProcessRemapCount(), 0u);
}

// A handle keeps the programs it ran before, each once, and deletes them
// with itself; its current program is never among them.
TEST_F(ProcessIdTest, RetiredProgramsGoWithTheirHandle)
{
    int deleted = 0;
    auto* first = new COUNTED_SCRIPT(&deleted);
    PROCESS_ID* process = NewProcessID(first);
    auto* second = new COUNTED_SCRIPT(&deleted);
    process->program = second;
    second->process = process;
    process->RetireProgram(first);
    process->RetireProgram(first);
    process->RetireProgram(second);
    process->RetireProgram(nullptr);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(first->process, process);
    delete process;
    EXPECT_EQ(deleted, 2);
}

// Programs made for a listed handle become its program; the class lookup
// of instances answers a listed handle's program and nothing for pointers
// that are not handles.
TEST_F(ProcessIdTest, ProgramsOfHandles)
{
    PROCESS_ID* process = NewProcessID(nullptr);
    SCRIPT* program = CreateScriptFromData(reinterpret_cast<const uint8_t*>(kHeroSource),
                                           uint32_t(std::strlen(kHeroSource)), process);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(process->program, program);
    EXPECT_EQ(program->process, process);
    EXPECT_EQ(GetProcessProgram(process), program);
    EXPECT_EQ(ListedProcessProgram(process), program);
    EXPECT_EQ(GetProcessProgram(AsProcess(&g_processes[0])), nullptr);
    EXPECT_FALSE(IsListedProcess(AsProcess(&g_processes[0])));
    EXPECT_EQ(GetProcessNumber(nullptr), 0xFFFFFFFFu);
    // A function looked up through the handle comes from its program.
    ASSERT_TRUE(program->Prepare()) << output;
    const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
    ASSERT_NE(links.findFunction, nullptr);
    EXPECT_EQ(links.findFunction(process, "f"), program->FindFunction("f"));
    EXPECT_EQ(links.findFunction(AsProcess(&g_processes[0]), "f"), nullptr);
}

// Without a loader, or with a name that leaves the data folder, a process
// reference does not load and the loader never sees the name.
TEST_F(ProcessIdTest, ScriptSourceLoader)
{
    BYTES bytes;
    bytes.Tag("O_DA").U32(5).Units("Nobody").Tag("END_");
    SetScriptSourceLoader(nullptr);
    {
        IO_MEM_EXTERNAL in(bytes.data.data(), uint32_t(bytes.data.size()), false);
        EXPECT_EQ(LoadProcessID(&in, &Main()), nullptr);
    }
    EXPECT_TRUE(ProcessList().empty());
    EXPECT_EQ(LoadProcessID(nullptr, &Main()), nullptr);

    PROC_OWNER* owner = Start("Levels/Hero");
    ASSERT_NE(owner, nullptr) << output;
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(SaveProcessID(owner->GetProcess(), &io, &saved));
    UseTestLoader();
    IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
    PROCESS_ID* loaded = LoadProcessID(&in, &Main());
    ASSERT_NE(loaded, nullptr) << output;
    EXPECT_EQ(lastLoaderName, "Levels/Hero");
    EXPECT_EQ(Utf8(loaded->GetName()), "Levels/Hero");
}

}  // namespace
