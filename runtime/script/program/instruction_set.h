// The byte-code instruction set: opcode numbers, their names (printed in
// error reports) and the length of each instruction's operands, all made
// from the list of instructions (instructions.inc).
//
// What always holds: opcodes run from 0 to kOpcodeCount - 1 and a byte of
// kOpcodeCount or more is no instruction; an instruction is its opcode byte
// followed by InstructionLength - 1 operand bytes (Jsr with bit 14 of its
// operand set carries a second u16).
#pragma once

#include <cstdint>

enum OPCODE : uint8_t {
#define ZANT_INSTRUCTION(name, operand, entry) OP_##name,
#include "runtime/script/program/instructions.inc"
};

constexpr uint32_t kOpcodeCount = 0
#define ZANT_INSTRUCTION(name, operand, entry) +1
#include "runtime/script/program/instructions.inc"
    ;

// Numbers compiled programs hold, at the starts of the groups and at the
// last instruction of the first release: a line put into the list before
// one of them, or taken out, would move it.
static_assert(OP_ListItem == 28 && OP_LocalListItem == 36 && OP_GlobalListItem == 44 && OP_Cmpl == 52 &&
                  OP_LJump == 117,
              "instructions.inc keeps every instruction at its number");

// What an operand selects, for the verifier.
enum OPERAND_KIND : uint8_t {
    OPERAND_NONE,
    OPERAND_U8,        // a count
    OPERAND_LOCAL,     // u8 local index
    OPERAND_GLOBAL,    // u16 global index
    OPERAND_STRING,    // u16 string index
    OPERAND_FUNCTION,  // u16 function reference (Jsr, PushFunction)
    OPERAND_CLASS,     // u16 script-class index
    OPERAND_NATIVE,    // u16 native-table index (New)
    OPERAND_FIELD,     // u16 field number
    OPERAND_I16,       // relative jump
    OPERAND_U32,       // absolute jump (LJump)
    OPERAND_I32,
    OPERAND_F32,
    OPERAND_CALLNATIVE,  // u8 table, u16 row, u8 count
};

struct INSTRUCTION_INFO {
    const char* name;
    OPERAND_KIND operand;
};

const INSTRUCTION_INFO& GetInstructionInfo(uint8_t opcode);
const char* GetOpcodeName(uint8_t opcode);
// Bytes of the instruction at code[pc] (opcode included), or 0 when it is
// no instruction or its operands run past the end of the code.
uint32_t InstructionLength(const uint8_t* code, uint32_t size, uint32_t pc);

// The top bits of a Jsr / PushFunction function reference.
constexpr uint16_t kMethodBit = 0x8000;
constexpr uint16_t kClassBit = 0x4000;
