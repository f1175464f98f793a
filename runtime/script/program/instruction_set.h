// The byte-code instruction set: opcode numbers, their names (printed in
// error reports) and the length of each instruction's operands.
//
// What always holds: opcodes run from 0 to kOpcodeCount - 1 and a byte of
// kOpcodeCount or more is no instruction; an instruction is its opcode byte
// followed by InstructionLength - 1 operand bytes (Jsr with bit 14 of its
// operand set carries a second u16).
#pragma once

#include <cstdint>

enum OPCODE : uint8_t {
    OP_CallNative = 0, OP_Pop, OP_PushResult, OP_Rts, OP_Jsr, OP_PushGlobal, OP_PushLocal,
    OP_SetGlobal, OP_Persistent, OP_Add, OP_Sub, OP_Mul, OP_Div, OP_Integer, OP_Mod, OP_Cos,
    OP_Sin, OP_Tan, OP_ACos, OP_ASin, OP_ATan, OP_Sqr, OP_Pow, OP_Exp, OP_Log, OP_Rand, OP_Abs,
    OP_Neg,
    OP_ListItem = 28, OP_ListCount, OP_ListAddLast, OP_ListAddFirst, OP_ListDeleteLast,
    OP_ListDeleteFirst, OP_ListDeleteItem, OP_ListSetItem,
    OP_LocalListItem = 36, OP_LocalListCount, OP_LocalListAddLast, OP_LocalListAddFirst,
    OP_LocalListDeleteLast, OP_LocalListDeleteFirst, OP_LocalListDeleteItem, OP_LocalListSetItem,
    OP_GlobalListItem = 44, OP_GlobalListCount, OP_GlobalListAddLast, OP_GlobalListAddFirst,
    OP_GlobalListDeleteLast, OP_GlobalListDeleteFirst, OP_GlobalListDeleteItem,
    OP_GlobalListSetItem,
    OP_Cmpl = 52, OP_Cmpg, OP_Cmpge, OP_Cmple, OP_Cmpeq, OP_Cmpne, OP_IsNumber, OP_IsText,
    OP_IsList, OP_IsFunction, OP_IsBoolean, OP_And, OP_Not, OP_Or, OP_Xor, OP_PushTrue,
    OP_PushFalse, OP_Jf, OP_Jt, OP_Jump, OP_PushTop, OP_PushZero, OP_Dec, OP_Inc, OP_JumpPop,
    OP_ProcessID, OP_Repush, OP_JsrPop, OP_ToString, OP_ToSeparatedString, OP_Breakpoint,
    OP_PushInteger, OP_PushFloat, OP_PushString, OP_SetResult, OP_Locals, OP_KillLocals,
    OP_PushFunction, OP_SetLocal, OP_CreateList, OP_SetReadOnly, OP_SortList, OP_IsProcessID,
    OP_Is, OP_IsNot, OP_PushRefGlobal, OP_PushRefLocal, OP_RefGlobalListItem,
    OP_RefLocalListItem, OP_RefListItem, OP_GetFunction, OP_PushNil, OP_IsNil, OP_New,
    OP_NewScriptable, OP_IterateGlobal, OP_IterateLocal, OP_SetObjectField, OP_GetObjectField,
    OP_PushObjectFunction, OP_SetTracerFunction, OP_IteratorAdd, OP_GetMethod, OP_IsObject,
    OP_IsIterator, OP_LJump,
};

constexpr uint32_t kOpcodeCount = 118;
static_assert(OP_LJump == kOpcodeCount - 1, "the opcode table ends with LJump");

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
