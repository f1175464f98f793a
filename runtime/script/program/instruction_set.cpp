// The opcode table: names and operand kinds of the 118 instructions.
#include "runtime/script/program/instruction_set.h"

namespace {

const INSTRUCTION_INFO kInstructions[kOpcodeCount] = {
    {"CallNative", OPERAND_CALLNATIVE}, {"Pop", OPERAND_U8}, {"PushResult", OPERAND_NONE},
    {"Rts", OPERAND_NONE}, {"Jsr", OPERAND_FUNCTION}, {"PushGlobal", OPERAND_GLOBAL},
    {"PushLocal", OPERAND_LOCAL}, {"SetGlobal", OPERAND_GLOBAL}, {"Persistent", OPERAND_GLOBAL},
    {"Add", OPERAND_NONE}, {"Sub", OPERAND_NONE}, {"Mul", OPERAND_NONE}, {"Div", OPERAND_NONE},
    {"Integer", OPERAND_NONE}, {"Mod", OPERAND_NONE}, {"Cos", OPERAND_NONE},
    {"Sin", OPERAND_NONE}, {"Tan", OPERAND_NONE}, {"ACos", OPERAND_NONE},
    {"ASin", OPERAND_NONE}, {"ATan", OPERAND_NONE}, {"Sqr", OPERAND_NONE},
    {"Pow", OPERAND_NONE}, {"Exp", OPERAND_NONE}, {"Log", OPERAND_NONE},
    {"Rand", OPERAND_NONE}, {"Abs", OPERAND_NONE}, {"Neg", OPERAND_NONE},
    {"ListItem", OPERAND_NONE}, {"ListCount", OPERAND_NONE}, {"ListAddLast", OPERAND_NONE},
    {"ListAddFirst", OPERAND_NONE}, {"ListDeleteLast", OPERAND_NONE},
    {"ListDeleteFirst", OPERAND_NONE}, {"ListDeleteItem", OPERAND_NONE},
    {"ListSetItem", OPERAND_NONE},
    {"LocalListItem", OPERAND_LOCAL}, {"LocalListCount", OPERAND_LOCAL},
    {"LocalListAddLast", OPERAND_LOCAL}, {"LocalListAddFirst", OPERAND_LOCAL},
    {"LocalListDeleteLast", OPERAND_LOCAL}, {"LocalListDeleteFirst", OPERAND_LOCAL},
    {"LocalListDeleteItem", OPERAND_LOCAL}, {"LocalListSetItem", OPERAND_LOCAL},
    {"GlobalListItem", OPERAND_GLOBAL}, {"GlobalListCount", OPERAND_GLOBAL},
    {"GlobalListAddLast", OPERAND_GLOBAL}, {"GlobalListAddFirst", OPERAND_GLOBAL},
    {"GlobalListDeleteLast", OPERAND_GLOBAL}, {"GlobalListDeleteFirst", OPERAND_GLOBAL},
    {"GlobalListDeleteItem", OPERAND_GLOBAL}, {"GlobalListSetItem", OPERAND_GLOBAL},
    {"Cmpl", OPERAND_NONE}, {"Cmpg", OPERAND_NONE}, {"Cmpge", OPERAND_NONE},
    {"Cmple", OPERAND_NONE}, {"Cmpeq", OPERAND_NONE}, {"Cmpne", OPERAND_NONE},
    {"IsNumber", OPERAND_NONE}, {"IsText", OPERAND_NONE}, {"IsList", OPERAND_NONE},
    {"IsFunction", OPERAND_NONE}, {"IsBoolean", OPERAND_NONE}, {"And", OPERAND_NONE},
    {"Not", OPERAND_NONE}, {"Or", OPERAND_NONE}, {"Xor", OPERAND_NONE},
    {"PushTrue", OPERAND_NONE}, {"PushFalse", OPERAND_NONE}, {"Jf", OPERAND_I16},
    {"Jt", OPERAND_I16}, {"Jump", OPERAND_I16}, {"PushTop", OPERAND_NONE},
    {"PushZero", OPERAND_NONE}, {"Dec", OPERAND_NONE}, {"Inc", OPERAND_NONE},
    {"JumpPop", OPERAND_NONE}, {"ProcessID", OPERAND_NONE}, {"Repush", OPERAND_U8},
    {"JsrPop", OPERAND_NONE}, {"ToString", OPERAND_NONE}, {"ToSeparatedString", OPERAND_NONE},
    {"Breakpoint", OPERAND_NONE}, {"PushInteger", OPERAND_I32}, {"PushFloat", OPERAND_F32},
    {"PushString", OPERAND_STRING}, {"SetResult", OPERAND_NONE}, {"Locals", OPERAND_U8},
    {"KillLocals", OPERAND_NONE}, {"PushFunction", OPERAND_FUNCTION},
    {"SetLocal", OPERAND_LOCAL}, {"CreateList", OPERAND_NONE}, {"SetReadOnly", OPERAND_GLOBAL},
    {"SortList", OPERAND_NONE}, {"IsProcessID", OPERAND_NONE}, {"Is", OPERAND_NONE},
    {"IsNot", OPERAND_NONE}, {"PushRefGlobal", OPERAND_GLOBAL}, {"PushRefLocal", OPERAND_LOCAL},
    {"RefGlobalListItem", OPERAND_GLOBAL}, {"RefLocalListItem", OPERAND_LOCAL},
    {"RefListItem", OPERAND_NONE}, {"GetFunction", OPERAND_NONE}, {"PushNil", OPERAND_NONE},
    {"IsNil", OPERAND_NONE}, {"New", OPERAND_NATIVE}, {"NewScriptable", OPERAND_CLASS},
    {"IterateGlobal", OPERAND_GLOBAL}, {"IterateLocal", OPERAND_LOCAL},
    {"SetObjectField", OPERAND_FIELD}, {"GetObjectField", OPERAND_FIELD},
    {"PushObjectFunction", OPERAND_U8}, {"SetTracerFunction", OPERAND_NONE},
    {"IteratorAdd", OPERAND_NONE}, {"GetMethod", OPERAND_NONE}, {"IsObject", OPERAND_NONE},
    {"IsIterator", OPERAND_NONE}, {"LJump", OPERAND_U32},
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
    if (uint64_t(pc) + length > size)
        return 0;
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
