// COMPILER: list statements that change the variable they read.
//
// `set X lastput v X` means "X becomes a copy of X with v appended"; when
// X is the very list that is read, the copy cannot be seen by anyone, so
// the compiler emits the in-place form on the variable (LocalListAddLast,
// GlobalListAddLast ...) instead of push, change and store, and a list of n
// appends costs O(n) instead of O(n^2). The same holds for firstput,
// removeitem, setitem, butlast and butfirst.
//
// What always holds: the in-place form is emitted only when the list
// operand is the variable itself and nothing else, the value statement is
// the list instruction and nothing else, and running the operands cannot
// change the variable (for a global: they call no code and change no
// global; for a local: they reach it by no reference); otherwise the
// statement compiles to the copying form. The in-place form leaves the
// stack as the copying form does after its store. Only the second pass
// emits it; both passes read the same text and type it the same way.
#include "runtime/script/front/compiler.h"
#include "runtime/script/program/instruction_set.h"

namespace {

// The variable forms follow the stack forms at fixed distances.
constexpr uint8_t kLocalForm = OP_LocalListItem - OP_ListItem;
constexpr uint8_t kGlobalForm = OP_GlobalListItem - OP_ListItem;

bool IsChangingListInstruction(int32_t instruction)
{
    return instruction == I_lastput || instruction == I_firstput || instruction == I_removeitem ||
           instruction == I_setitem || instruction == I_butlast || instruction == I_butfirst;
}

// Instructions that run no script or native code of their own and store
// into no variable: what a global's in-place operands may contain.
bool IsPure(uint8_t opcode)
{
    switch (opcode) {
    case OP_CallNative: case OP_Rts: case OP_Jsr: case OP_JsrPop: case OP_JumpPop: case OP_SetGlobal:
    case OP_Persistent: case OP_SetReadOnly: case OP_SetResult: case OP_Locals: case OP_KillLocals:
    case OP_SetLocal: case OP_Breakpoint: case OP_SortList: case OP_New: case OP_NewScriptable:
    case OP_IterateGlobal: case OP_IterateLocal: case OP_SetObjectField: case OP_SetTracerFunction:
    case OP_IteratorAdd: case OP_LJump: case OP_ListSetItem:
        return false;
    default:
        break;
    }
    // The variable forms that change their list.
    return !(opcode >= OP_LocalListAddLast && opcode <= OP_LocalListSetItem) &&
           !(opcode >= OP_GlobalListAddLast && opcode <= OP_GlobalListSetItem);
}

uint16_t Word16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

}  // namespace

bool COMPILER::StartsInPlaceListForm()
{
    const uint32_t saved = lexer->position;
    lexer->SkipBlanks();
    uint32_t n = 0;
    bool starts = false;
    if (lexer->IsIdentifierAhead(&n)) {
        const std::string word = lexer->IdentifierAhead();
        starts = IsChangingListInstruction(FindInstruction(word.c_str(), n));
    }
    lexer->position = saved;
    return starts;
}

void COMPILER::OfferInPlaceTarget(FIELD* variable)
{
    m_inPlaceDone = 0;
    m_inPlaceTarget = nullptr;
    if (emit && !(variable->flags & FIELD::kConstant) && StartsInPlaceListForm()) {
        m_inPlaceTarget = variable;
        m_inPlaceAt = Here();
    }
}

bool COMPILER::TakeInPlaceDone()
{
    m_inPlaceTarget = nullptr;
    const bool done = m_inPlaceDone != 0;
    m_inPlaceDone = 0;
    return done;
}

const FIELD* COMPILER::TakeInPlaceTarget(uint32_t codeStart)
{
    const FIELD* target = m_inPlaceTarget && codeStart == m_inPlaceAt ? m_inPlaceTarget : nullptr;
    m_inPlaceTarget = nullptr;
    return target;
}

bool COMPILER::LeavesVariableAlone(const uint8_t* code, uint32_t size, bool global, uint32_t number) const
{
    for (uint32_t pc = 0; pc < size;) {
        const uint32_t length = InstructionLength(code, size, pc);
        if (length == 0)
            return false;
        const uint8_t opcode = code[pc];
        const OPERAND_KIND kind = GetInstructionInfo(opcode).operand;
        if (global) {
            if (!IsPure(opcode))
                return false;
            // Reading a copy of the variable is harmless; a reference to it is not.
            if (kind == OPERAND_GLOBAL && Word16(&code[pc + 1]) == uint16_t(number) && opcode != OP_PushGlobal &&
                opcode != OP_GlobalListItem && opcode != OP_GlobalListCount)
                return false;
        } else if (kind == OPERAND_LOCAL && code[pc + 1] == uint8_t(number) && opcode != OP_PushLocal &&
                   opcode != OP_LocalListItem && opcode != OP_LocalListCount) {
            return false;
        }
        pc += length;
    }
    return true;
}

bool COMPILER::EmitInPlace(const FIELD* target, uint8_t stackOpcode, uint32_t listStart,
                           const std::vector<uint8_t>& operands, int32_t count, bool operandsMovable)
{
    if (!emit || !target)
        return false;
    // The list operand must be the push of the variable and nothing more.
    const bool global = IsGlobal(target);
    const uint32_t pushLength = global ? 3 : 2;
    if (Here() - listStart != pushLength)
        return false;
    if (global ? m_code[listStart] != OP_PushGlobal || Word16(&m_code[listStart + 1]) != uint16_t(target->number)
               : m_code[listStart] != OP_PushLocal || m_code[listStart + 1] != uint8_t(target->number))
        return false;
    lexer->SkipBlanks();
    if (lexer->IsOperatorAt() || lexer->MatchWord("using"))
        return false;
    if (!LeavesVariableAlone(operands.data(), uint32_t(operands.size()), global, target->number))
        return false;
    // Removing from a global checks no index in its variable form, so the
    // in-place removal is the stack form on a reference to the global; its
    // operands then follow the reference.
    const bool throughReference = global && stackOpcode == OP_ListDeleteItem;
    if (throughReference && !operandsMovable)
        return false;

    m_code.resize(listStart);
    Drop();  // the list is no longer pushed
    if (throughReference) {
        Op16(OP_PushRefGlobal, uint16_t(target->number));
        m_code.insert(m_code.end(), operands.begin(), operands.end());
        Op(stackOpcode);
        Op8(OP_Pop, 1);
    } else {
        m_code.insert(m_code.end(), operands.begin(), operands.end());
        if (!EmitVariable(uint8_t(stackOpcode + kGlobalForm), uint8_t(stackOpcode + kLocalForm), target))
            return false;
    }
    Drop(count);
    m_inPlaceDone = 1;
    return true;
}

// butlast, butfirst: the list alone.
bool COMPILER::CompileListEnd(uint8_t opcode)
{
    static const int32_t kList[] = {TYPE_LIST};
    const uint32_t start = Here();
    const FIELD* target = TakeInPlaceTarget(start);
    if (!CompileOperands(1, kList, false, false))
        return false;
    if (target && EmitInPlace(target, opcode, start, {}, 0, true))
        return true;
    Op(opcode);
    return true;
}
