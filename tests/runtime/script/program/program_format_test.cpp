// The compiled-program format: the bytes of the documented examples, the
// older "_VMV" form, optional global names, the writer's answer, and the
// refusal of corrupt programs.
#include <gtest/gtest.h>

#include "byte_code_assembler.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/vm/process_id.h"
#include "tests/support/temp_dir.h"

namespace {

// Joins the fields of a file in the order given, which lets a test spell out a program piece by
// piece and leave out or spoil one of them.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The first byte tells the two forms apart. After '1' the file has a class count between the
// functions and the code size; after '_' it goes straight from one to the other.
const std::vector<uint8_t> kMagic1 = {'1', 'V', 'M', 'V'};
const std::vector<uint8_t> kMagic0 = {'_', 'V', 'M', 'V'};
// Counts and sizes are 32 bits with the low byte first.
const std::vector<uint8_t> kZero = {0, 0, 0, 0};
const std::vector<uint8_t> kOne = {1, 0, 0, 0};

// The function record of "f": result NIL, body 5 to 20, index 0, one parameter.
const std::vector<uint8_t> kRecordF = {0x66, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                                       0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

}  // namespace

TEST_F(ProgramTest, EmptyProgramLoadsAndRuns)
{
    // The zeros are the counts of globals, strings, functions and classes, in that order; then
    // come the code size 1 and the one byte of code.
    const std::vector<uint8_t> bytes = Cat({kMagic1, kZero, kZero, kZero, kZero, kOne, {3}});
    program = Load(bytes);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->hasClasses, 1);
    EXPECT_EQ(program->globalCount, 0u);
    EXPECT_EQ(program->GetFunctionCount(), 0u);
    EXPECT_TRUE(program->Run(&Main()));
    // A finished run must leave the stack and the frames as it found them, here empty.
    EXPECT_EQ(Main().sp, 0);
    EXPECT_EQ(Main().frameCount, 0);
}

TEST_F(ProgramTest, FunctionRecordBytes)
{
    FUNCTION function;
    function.SetName("f");
    function.resultType = TYPE_NIL;
    function.codeStart = 5;
    function.codeEnd = 20;
    function.index = 0;
    function.parameterCount = 1;
    IO_MEM io;
    ASSERT_TRUE(function.Save(io));
    EXPECT_EQ(Bytes(io), kRecordF);

    FUNCTION loaded;
    // Loading starts from the expected bytes and not from what Save wrote, so a mistake made alike
    // in both directions would still show.
    IO_MEM in;
    in.Append(kRecordF.data(), uint32_t(kRecordF.size()));
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_STREQ(loaded.name, "f");
    EXPECT_EQ(loaded.resultType, TYPE_NIL);
    EXPECT_EQ(loaded.codeStart, 5u);
    EXPECT_EQ(loaded.codeEnd, 20u);
    EXPECT_EQ(loaded.index, 0u);
    EXPECT_EQ(loaded.parameterCount, 1u);
}

TEST_F(ProgramTest, OldFormWithoutClassesLoadsTheSameProgram)
{
    // Two globals, string "A", function f over 21 code bytes, names present.
    std::vector<uint8_t> code(21, OP_PushTrue);
    // The code is 21 one-byte instructions, so any offset starts one. That matters because the
    // function record begins at 5, and a function that begins inside an operand is refused. The
    // return sits at offset 20, the end given in the record.
    code[20] = OP_Rts;
    const std::vector<uint8_t> head = Cat({{2, 0, 0, 0}, kOne, {1, 0, 0, 0, 'A', 0}, kOne, kRecordF});
    const std::vector<uint8_t> tail = Cat({{21, 0, 0, 0}, code, {'x', 0, 'y', 0}});
    // The two files have the same head and tail. Apart from the magic they differ only in the
    // class count, which the old form does not have.
    auto withClasses = Load(Cat({kMagic1, head, kZero, tail}));
    auto without = Load(Cat({kMagic0, head, tail}));
    ASSERT_NE(withClasses, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->hasClasses, 0);
    for (COMPILED* loaded : {withClasses.get(), without.get()}) {
        EXPECT_EQ(loaded->globalCount, 2u);
        EXPECT_STREQ(loaded->globals[0].name, "x");
        EXPECT_STREQ(loaded->globals[1].name, "y");
        ASSERT_EQ(loaded->strings.size(), 1u);
        EXPECT_TRUE(loaded->strings[0]->EqualsText("A"));
        ASSERT_EQ(loaded->GetFunctionCount(), 1u);
        // Looking up by name and by index must give the same record, and the index just past the
        // last one gives null.
        EXPECT_EQ(loaded->FindFunction("f"), loaded->GetFunction(0));
        EXPECT_EQ(loaded->GetFunction(1), nullptr);
        EXPECT_EQ(loaded->code, code);
    }
}

TEST_F(ProgramTest, FileEndingAfterTheCodeHasUnnamedGlobals)
{
    // The data stops right after the code, where the names of the three globals would follow. That
    // is a valid file, and the names then read as empty strings rather than null.
    program = Load(Cat({kMagic1, {3, 0, 0, 0}, kZero, kZero, kZero, kOne, {3}}));
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->globalCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(program->globals[i].name, "");
}

TEST_F(ProgramTest, WriterRoundTrips)
{
    const std::vector<uint8_t> bytes =
        BuildProgram({OP_PushTrue, OP_Rts}, 1, {"hi"}, {{"main", 0, 2, 1}});
    program = Load(bytes);
    ASSERT_NE(program, nullptr);
    PROGRAM_IMAGE image;
    std::string error;
    // The reader starts after the four bytes of the magic, so the caller has to say which form
    // follows; true means the one with classes.
    ASSERT_TRUE(ReadProgramImage(bytes.data() + 4, uint32_t(bytes.size() - 4), true, image, error));
    IO_MEM again;
    ASSERT_TRUE(WriteProgramImage(again, image));
    // The comparison covers the whole file, so the writer has to put the magic in front itself.
    EXPECT_EQ(Bytes(again), bytes);
}

// Each corrupt program is refused by the loader, never run.
TEST_F(ProgramTest, CorruptProgramsAreRefused)
{
    const std::vector<uint8_t> rts = {OP_Rts};
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cases built with Cat spoil the layout of the file, those built with BuildProgram mostly
    // the code. Some numbers: {1, 0, 1, 0} is 65537 globals, more than a two-byte operand can
    // index. The jump by 0xFFF0 is -16 as a signed 16-bit number, which lies before the code. The
    // integer operand fills offsets 1 to 4, so a function starting at 2 begins in the middle of
    // it. An index equal to the count is already outside, as with global 1 of one global.
    const std::vector<CASE> cases = {
        {"magic only", kMagic1},
        {"cut in the string count", Cat({kMagic1, kZero, {1, 0}})},
        {"string count beyond the data", Cat({kMagic1, kZero, {0xFF, 0xFF, 0xFF, 0x7F}, kZero, kZero, kOne, rts})},
        {"string length beyond the data", Cat({kMagic1, kZero, kOne, {0xFF, 0xFF, 0, 0}, kZero, kZero, kOne, rts})},
        {"global count above the operand width", Cat({kMagic1, {1, 0, 1, 0}, kZero, kZero, kZero, kOne, rts})},
        {"function count beyond the data", Cat({kMagic1, kZero, kZero, {0, 1, 0, 0}, kZero, kOne, rts})},
        {"code size beyond the data", Cat({kMagic1, kZero, kZero, kZero, kZero, {9, 0, 0, 0}, rts})},
        {"function name without its end", Cat({kMagic1, kZero, kZero, kOne, std::vector<uint8_t>(200, 'a')})},
        {"unknown parent class", Cat({kMagic1, kZero, kZero, kZero, kOne, {1, 'P', 0, 'C', 0}, kZero, kZero, kZero, kOne, rts})},
        {"no instruction", BuildProgram({OP_PushTrue, 118, OP_Rts})},
        {"operand past the end", BuildProgram({OP_PushInteger, 1, 2})},
        {"global index outside", BuildProgram({OP_PushGlobal, 1, 0, OP_Rts}, 1)},
        {"string index outside", BuildProgram({OP_PushString, 0, 0, OP_Rts})},
        {"function index outside", BuildProgram({OP_PushNil, OP_PushFunction, 1, 0, OP_Rts}, 0, {}, {{"f", 0, 6, 1}})},
        {"class index outside", BuildProgram({OP_NewScriptable, 0, 0, OP_Rts})},
        {"jump into an operand", BuildProgram({OP_Jump, 1, 0, OP_Rts})},
        {"jump before the code", BuildProgram({OP_Jump, 0xF0, 0xFF, OP_Rts})},
        {"long jump outside", BuildProgram({OP_LJump, 9, 0, 0, 0, OP_Rts})},
        {"function outside the code", BuildProgram({OP_Rts}, 0, {}, {{"f", 4, 9, 1}})},
        {"function starting in an operand", BuildProgram({OP_PushInteger, 0, 0, 0, 0, OP_Rts}, 0, {}, {{"f", 2, 6, 1}})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateScriptFromData(c.bytes.data(), uint32_t(c.bytes.size()), nullptr), nullptr);
        // CreateScriptFromData answers only null, so the same bytes are loaded a second time
        // directly to see that a reason is both kept and printed.
        COMPILED direct(true);
        std::string printed;
        direct.printCallback = [&](const char* text) { printed += text; };
        // Load takes the data after the magic. The check keeps the subtraction below from wrapping
        // round for a shorter case.
        if (c.bytes.size() >= 4) {
            EXPECT_FALSE(direct.Load(c.bytes.data() + 4, uint32_t(c.bytes.size() - 4)));
            EXPECT_FALSE(direct.GetLoadError().empty());
            EXPECT_FALSE(printed.empty());
            EXPECT_FALSE(direct.Run(&Main()));  // a refused program has no code to run
        }
    }
    // Not one of the refused programs may have left a value on the shared main thread.
    EXPECT_EQ(Main().sp, 0);
}

namespace {

// The hook is a plain function pointer and cannot capture, so the reports are collected here. The
// test clears the list before each step it measures.
std::vector<float> g_progress;
void RecordProgress(float percent) { g_progress.push_back(percent); }

}  // namespace

// A compiled program reports its load to the progress hook in fifths and
// 100 when prepared; a reload of its file reports the same way.
TEST_F(ProgramTest, LoadingReloadingAndPreparingReportProgress)
{
    TempDir dir;
    ASSEMBLER a;
    a.Int(5).Return();
    const std::vector<uint8_t> bytes = BuildProgram(a.code, 1, {"s"}, {{"f", 0, a.Here(), 1}});
    dir.Write("p.vmc", std::string(bytes.begin(), bytes.end()));
    g_progress.clear();
    SCRIPT::SetLoadProgressHook(&RecordProgress);
    program = Load(bytes);
    ASSERT_NE(program, nullptr);
    // Loading stops at 80 on purpose: the 100 belongs to Prepare, so a program that is loaded but
    // not prepared never reports itself finished.
    EXPECT_EQ(g_progress, (std::vector<float>{0, 20, 40, 60, 80}));
    g_progress.clear();
    ASSERT_TRUE(program->Prepare());
    EXPECT_EQ(g_progress, (std::vector<float>{100}));
    g_progress.clear();
    // The program was made from bytes in memory, so Reload needs the path of the file written
    // above to read it again.
    program->SetSourcePath(dir.File("p.vmc").c_str());
    program->Reload();
    // A reload includes the preparing, hence the 100 at the end without a separate call.
    EXPECT_EQ(g_progress, (std::vector<float>{0, 20, 40, 60, 80, 100}));
    // The hook is shared by all scripts and has to be taken off again, or later tests would go on
    // recording. The Prepare below also shows that a missing hook is accepted.
    SCRIPT::SetLoadProgressHook(nullptr);
    g_progress.clear();
    ASSERT_TRUE(program->Prepare());
    EXPECT_TRUE(g_progress.empty());
}

// Made without a process, a program gets a new handle of the process list,
// which it runs for; a program made for a listed handle takes that one.
TEST_F(ProgramTest, AProgramMadeWithoutAProcessGetsItsOwnHandle)
{
    ASSEMBLER a;
    a.Int(5).Return();
    const std::vector<uint8_t> bytes = BuildProgram(a.code);
    // Read before the program is made. Asking does not use the number up, so the new handle must
    // get exactly this one.
    const uint32_t next = GetNextProcessNumber();
    SCRIPT* made = CreateScriptFromData(bytes.data(), uint32_t(bytes.size()), nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->process, nullptr);
    EXPECT_TRUE(IsListedProcess(made->process));
    EXPECT_EQ(made->process->program, made);
    EXPECT_EQ(made->process->number, next);
    // Deleting the handle deletes the program.
    delete made->process;

    // A handle made beforehand is passed in this time, and the program must attach to it instead
    // of making another.
    PROCESS_ID* given = NewProcessID(nullptr);
    SCRIPT* bound = CreateScriptFromData(bytes.data(), uint32_t(bytes.size()), given);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->process, given);
    EXPECT_EQ(given->program, bound);
    // The handle owns the program, so this one delete ends both; deleting `bound` as well would
    // free it twice.
    delete given;
}
