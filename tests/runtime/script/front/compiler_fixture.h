// The fixture of the compiler tests: programs made from source through
// CreateScriptFromData with one bound native class "Out" whose row
// "_Print" prints the printed form of its argument and a line feed, so
// compile messages and run output arrive in one stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/script/front/compiler.h"
#include "runtime/script/objects/native_row.h"
#include "tests/runtime/script/script_fixture.h"

class CompilerTest : public ScriptTest {
public:
    void Print(const char* text);

protected:
    void SetUp() override;
    void TearDown() override;

    // A COMPILER over the source (null when none was made).
    std::unique_ptr<COMPILER> Make(const std::string& source);
    // Prepares; the compile output is in `output`.
    bool Compile(const std::string& source);
    // Prepares and runs; false when either fails.
    bool CompileAndRun(const std::string& source);
    // The compiled form of the source ("1VMV" ...), empty on failure.
    std::vector<uint8_t> CompiledForm(const std::string& source);

    std::string output;
    std::unique_ptr<COMPILER> program;
    std::unique_ptr<NATIVE_FUNCTION> descriptor;
    HOLDER* bound = nullptr;
};

// Byte code built by hand for comparisons.
struct CODE {
    std::vector<uint8_t> bytes;
    CODE& Op(uint8_t opcode);
    CODE& Op8(uint8_t opcode, uint8_t operand);
    CODE& Op16(uint8_t opcode, uint16_t operand);
    CODE& Op32(uint8_t opcode, uint32_t operand);
};
