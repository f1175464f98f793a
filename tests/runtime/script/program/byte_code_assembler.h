// A small assembler for hand-written byte code, and a fixture that builds
// compiled programs from it, runs them on the main thread and collects what
// they write to their program output.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/program_format.h"
#include "tests/runtime/script/script_fixture.h"

class ASSEMBLER {
public:
    std::vector<uint8_t> code;

    uint32_t Here() const { return uint32_t(code.size()); }
    ASSEMBLER& Op(OPCODE op)
    {
        code.push_back(op);
        return *this;
    }
    ASSEMBLER& U8(uint8_t value)
    {
        code.push_back(value);
        return *this;
    }
    ASSEMBLER& U16(uint16_t value)
    {
        code.push_back(uint8_t(value));
        code.push_back(uint8_t(value >> 8));
        return *this;
    }
    ASSEMBLER& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            code.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    ASSEMBLER& Int(int32_t value) { return Op(OP_PushInteger).U32(uint32_t(value)); }
    ASSEMBLER& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Op(OP_PushFloat).U32(bits);
    }
    ASSEMBLER& Op8(OPCODE op, uint8_t operand) { return Op(op).U8(operand); }
    ASSEMBLER& Op16(OPCODE op, uint16_t operand) { return Op(op).U16(operand); }
    // A relative jump to an instruction already placed.
    ASSEMBLER& JumpBack(OPCODE op, uint32_t target)
    {
        Op(op);
        return U16(uint16_t(int16_t(int32_t(target) - int32_t(Here()))));
    }
    // A relative jump forward; Patch places its target later.
    uint32_t JumpForward(OPCODE op)
    {
        Op(op);
        const uint32_t at = Here();
        U16(0);
        return at;
    }
    void Patch(uint32_t at)
    {
        const int16_t offset = int16_t(int32_t(Here()) - int32_t(at));
        code[at] = uint8_t(offset);
        code[at + 1] = uint8_t(uint16_t(offset) >> 8);
    }
    // Ends the top level (or a function) with its result on the stack.
    ASSEMBLER& Return() { return Op(OP_SetResult).Op(OP_Rts); }
};

struct FUNCTION_SPEC {
    const char* name;
    uint32_t start;
    uint32_t end;
    uint8_t parameters;  // self included
};

// A script class: its parent (an index of a class before it, or -1), its
// own fields and its own methods (FUNCTION_SPEC parameters include self).
struct CLASS_SPEC {
    const char* name;
    int32_t parent;
    std::vector<const char*> fields;
    std::vector<FUNCTION_SPEC> methods;
};

// The compiled form ("1VMV" and its data) of a program.
std::vector<uint8_t> BuildProgram(const std::vector<uint8_t>& code, uint32_t globals = 0,
                                  const std::vector<std::string>& strings = {},
                                  const std::vector<FUNCTION_SPEC>& functions = {},
                                  const std::vector<CLASS_SPEC>& classes = {});

class ProgramTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the program (null when refused) with its output going to output.
    std::unique_ptr<COMPILED> Load(const std::vector<uint8_t>& bytes);
    // Loads and runs the top level; the answer of Run.
    bool RunCode(const std::vector<uint8_t>& code, uint32_t globals = 0,
                 const std::vector<std::string>& strings = {},
                 const std::vector<FUNCTION_SPEC>& functions = {},
                 const std::vector<CLASS_SPEC>& classes = {});

    std::string output;  // the program output, bytes as written
    std::unique_ptr<COMPILED> program;
};
