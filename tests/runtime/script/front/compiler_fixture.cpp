// The compiler test fixture: programs made from source with the "Out"
// natives, compiled, run and written in compiled form.
#include "compiler_fixture.h"

#include "runtime/base/files/io_mem.h"
#include "runtime/script/objects/native_row.h"

namespace {

// Links the plain native functions below to the running test. A native gets no fixture pointer, so
// NativePrint reaches the fixture's output through this variable. SetUp sets it last and TearDown
// clears it; while it is null, NativePrint prints nothing.
CompilerTest* g_current = nullptr;

// Serves all three rows. It prints the first argument only, so _Twice takes a second one that
// never shows, then a line feed even when ToString gave no string. The string from ToString is
// deleted here.
bool NativePrint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (STRING* printed = arguments[0].ToString()) {
        if (g_current)
            g_current->Print(printed->ToUtf8().get());
        delete printed;
    }
    if (g_current)
        g_current->Print("\n");
    thread->result.Clear();
    return true;
}

const NATIVE_ROW kOutRows[] = {
    {"_Print", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePrint, "Test. Prints.", ""},
    {"_DebugPrint", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePrint, "Debug. Prints.", ""},
    {"_Twice", 2, {TYPE_UNKNOWN, TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE}, TYPE_NONE, NativePrint, "Test.", ""},
    NATIVE_ROW_END,
};

}  // namespace

void CompilerTest::Print(const char* text) { output += text; }

void CompilerTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    bound = NewInArena<HOLDER>();
    descriptor = std::make_unique<NATIVE_FUNCTION>(kOutRows, nullptr, "Out", nullptr, 0);
    descriptor->self = bound;
    g_current = this;
}

void CompilerTest::TearDown()
{
    // The program's list holds a raw pointer to the descriptor, which the fixture owns, so it is
    // emptied before the program is destroyed.
    if (program)
        program->natives.clear();
    program.reset();
    descriptor.reset();
    g_current = nullptr;
    ScriptTest::TearDown();
}

std::unique_ptr<COMPILER> CompilerTest::Make(const std::string& source)
{
    SCRIPT* made = CreateScriptFromData(reinterpret_cast<const uint8_t*>(source.data()), uint32_t(source.size()), nullptr);
    // The cast gives null both when nothing was made and when the script is not a COMPILER.
    // Ownership has not passed in the second case, so the object is deleted through `made`.
    std::unique_ptr<COMPILER> compiler(dynamic_cast<COMPILER*>(made));
    if (!compiler) {
        delete made;
        return nullptr;
    }
    // The callback captures the fixture, so the program must not outlive it.
    compiler->printCallback = [this](const char* text) { output += text; };
    compiler->natives.push_back(descriptor.get());
    return compiler;
}

bool CompilerTest::Compile(const std::string& source)
{
    if (program)
        program->natives.clear();
    // Cleared here but not before Run, so after CompileAndRun the output holds compile messages
    // first, then what the run printed.
    output.clear();
    program = Make(source);
    return program && program->Prepare();
}

bool CompilerTest::CompileAndRun(const std::string& source)
{
    if (!Compile(source))
        return false;
    return program->Run(&Main());
}

std::vector<uint8_t> CompilerTest::CompiledForm(const std::string& source)
{
    if (program)
        program->natives.clear();
    output.clear();
    program = Make(source);
    IO_MEM io;
    if (!program || !program->SaveCompiledProgram(io, false))
        return {};
    // Copied, because `io` ends with this function.
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

CODE& CODE::Op(uint8_t opcode)
{
    bytes.push_back(opcode);
    return *this;
}

CODE& CODE::Op8(uint8_t opcode, uint8_t operand)
{
    bytes.push_back(opcode);
    bytes.push_back(operand);
    return *this;
}

// The low byte goes first: 0x1234 is written as 0x34, 0x12.
CODE& CODE::Op16(uint8_t opcode, uint16_t operand)
{
    bytes.push_back(opcode);
    bytes.push_back(uint8_t(operand));
    bytes.push_back(uint8_t(operand >> 8));
    return *this;
}

CODE& CODE::Op32(uint8_t opcode, uint32_t operand)
{
    bytes.push_back(opcode);
    // Low byte first again: 0x12345678 becomes 0x78, 0x56, 0x34, 0x12.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(operand >> (8 * i)));
    return *this;
}
