// The opcode table: the name and operand kind of every instruction, made
// from the list of instructions (instructions.inc).
#include "runtime/script/program/instruction_set.h"

namespace {

// Answers the name and the byte length of an instruction from one table. Its rows and the opcode
// numbers come from the same list, so an opcode is its own row index. Code that steps by
// InstructionLength must stop at 0, or it would never advance.
const INSTRUCTION_INFO kInstructions[kOpcodeCount] = {
#define ZANT_INSTRUCTION(name, operand, entry) {#name, operand},
#include "runtime/script/program/instructions.inc"
};

const INSTRUCTION_INFO kNoInstruction = {"?", OPERAND_NONE};

uint32_t OperandBytes(OPERAND_KIND kind)
{
    switch (kind) {
    case OPERAND_NONE: return 0;
    case OPERAND_U8:
    case OPERAND_LOCAL: return 1;
    case OPERAND_GLOBAL:
    case OPERAND_STRING:
    case OPERAND_FUNCTION:
    case OPERAND_CLASS:
    case OPERAND_NATIVE:
    case OPERAND_FIELD:
    case OPERAND_I16: return 2;
    case OPERAND_U32:
    case OPERAND_I32:
    case OPERAND_F32:
    case OPERAND_CALLNATIVE: return 4;
    }
    return 0;
}

}  // namespace

const INSTRUCTION_INFO& GetInstructionInfo(uint8_t opcode)
{
    return opcode < kOpcodeCount ? kInstructions[opcode] : kNoInstruction;
}

const char* GetOpcodeName(uint8_t opcode) { return GetInstructionInfo(opcode).name; }

uint32_t InstructionLength(const uint8_t* code, uint32_t size, uint32_t pc)
{
    if (pc >= size || code[pc] >= kOpcodeCount)
        return 0;
    const uint8_t opcode = code[pc];
    uint32_t length = 1 + OperandBytes(kInstructions[opcode].operand);
    // Summed in 64 bits, so a pc near the top of uint32_t cannot wrap past the check.
    if (uint64_t(pc) + length > size)
        return 0;
    // Both operand bytes are inside the code by now, low byte first. Reference 0xC005 has both
    // bits, so 3 bytes become 5; 0x8005 stays at 3.
    if (opcode == OP_Jsr) {
        const uint16_t reference = uint16_t(code[pc + 1] | (code[pc + 2] << 8));
        if ((reference & kMethodBit) && (reference & kClassBit)) {
            length += 2;
            if (uint64_t(pc) + length > size)
                return 0;
        }
    }
    return length;
}
