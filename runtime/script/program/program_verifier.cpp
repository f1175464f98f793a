// The verifier of compiled programs (see program_verifier.h): a sweep of
// the code for decoding and table indexes when the file is read, then an
// abstract run of every entry over the stack depths its paths reach once
// the owner's native tables are known.
//
// The abstract run follows the calling protocol of the compiler: an entry
// (the top level at offset 0, a function or method at its code start)
// begins with the value under it that Rts takes back (the run's marker or
// the caller's return address) and its frame below that; a call site
// pushes its arguments and "me", opens a frame over them (Locals), calls,
// and closes the frame (KillLocals). A depth counts the values an entry
// pushed above its start; frames record the depths their Locals opened.
#include "runtime/script/program/program_verifier.h"

#include <vector>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program_format.h"
#include "runtime/script/program/script_class.h"

namespace {

bool Refused(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool CheckRange(const FUNCTION& function, const std::vector<uint8_t>& starts, uint32_t size,
                std::string& error)
{
    if (function.codeStart == FUNCTION::kNoCode)
        return true;  // declared, never defined: calls of it do nothing
    if (function.codeStart >= size || !starts[function.codeStart] || function.codeEnd > size ||
        function.codeEnd < function.codeStart)
        return Refused(error, "compiled program: function \"" + PrintableName(function.name) +
                               "\" has its code outside the program");
    return true;
}

bool Refuse(std::string& error, uint32_t pc, const char* why)
{
    return Refused(error, std::string("compiled program: ") + why + " at offset " + std::to_string(pc));
}

// What an instruction takes from the stack and leaves on it, where that
// does not depend on its operands or on the native tables (those are
// worked out in Step).
struct STACK_EFFECT {
    uint8_t pops;
    uint8_t pushes;
};

STACK_EFFECT FixedEffect(uint8_t opcode)
{
    switch (opcode) {
    case OP_PushResult: case OP_PushGlobal: case OP_PushLocal: case OP_Rand: case OP_LocalListCount:
    case OP_GlobalListCount: case OP_PushTrue: case OP_PushFalse: case OP_PushZero: case OP_ProcessID:
    case OP_PushInteger: case OP_PushFloat: case OP_PushString: case OP_CreateList: case OP_PushRefGlobal:
    case OP_PushRefLocal: case OP_PushNil: case OP_New: case OP_NewScriptable:
        return {0, 1};
    case OP_SetGlobal: case OP_Persistent: case OP_LocalListAddLast: case OP_LocalListAddFirst:
    case OP_LocalListDeleteItem: case OP_GlobalListAddLast: case OP_GlobalListAddFirst:
    case OP_GlobalListDeleteItem: case OP_Jf: case OP_Jt: case OP_JumpPop: case OP_JsrPop: case OP_SetResult:
    case OP_SetLocal: case OP_SetReadOnly: case OP_SetTracerFunction:
        return {1, 0};
    case OP_Add: case OP_Sub: case OP_Mul: case OP_Div: case OP_Mod: case OP_Pow: case OP_ListItem:
    case OP_ListAddLast: case OP_ListAddFirst: case OP_ListDeleteItem: case OP_Cmpl: case OP_Cmpg:
    case OP_Cmpge: case OP_Cmple: case OP_Cmpeq: case OP_Cmpne: case OP_And: case OP_Or: case OP_Xor:
    case OP_SortList: case OP_Is: case OP_IsNot: case OP_RefListItem: case OP_GetFunction: case OP_GetMethod:
        return {2, 1};
    case OP_Integer: case OP_Cos: case OP_Sin: case OP_Tan: case OP_ACos: case OP_ASin: case OP_ATan:
    case OP_Sqr: case OP_Exp: case OP_Log: case OP_Abs: case OP_Neg: case OP_ListCount:
    case OP_ListDeleteLast: case OP_ListDeleteFirst: case OP_LocalListItem: case OP_GlobalListItem:
    case OP_IsNumber: case OP_IsText: case OP_IsList: case OP_IsFunction: case OP_IsBoolean: case OP_Not:
    case OP_Dec: case OP_Inc: case OP_ToString: case OP_PushFunction: case OP_IsProcessID:
    case OP_RefGlobalListItem: case OP_RefLocalListItem: case OP_IsNil: case OP_GetObjectField:
    case OP_IsObject: case OP_IsIterator:
        return {1, 1};
    case OP_ListSetItem: case OP_ToSeparatedString:
        return {3, 1};
    case OP_LocalListSetItem: case OP_GlobalListSetItem: case OP_SetObjectField: case OP_IteratorAdd:
        return {2, 0};
    case OP_PushTop:
        return {1, 2};
    case OP_IterateGlobal: case OP_IterateLocal:
        return {2, 3};
    default:  // Rts, Jsr, Jump, LJump, Breakpoint, Locals, KillLocals, list deletes in variables
        return {0, 0};
    }
}

// The state of an abstract run at an instruction: the values pushed since
// the entry began and the depths at which the frames it opened begin.
struct FLOW_STATE {
    int32_t depth = -1;  // -1: no path has reached the instruction yet
    std::vector<int32_t> frames;
};

// One abstract run over the code of an entry: [start, end) for a function,
// the whole code for the top level; `below` is the entry frame's values
// under its start (parameters, "me" and the return address), which its
// locals may reach.
class FLOW {
public:
    FLOW(const std::vector<uint8_t>& code, const std::vector<std::unique_ptr<FUNCTION>>& functions,
         const NATIVE_FUNCTION_ARRAY& natives, std::string& error)
        : m_code(code), m_functions(functions), m_natives(natives), m_error(error)
    {
    }

    // `where` names the entry in a refusal ("" for the top level).
    bool Run(uint32_t start, uint32_t end, int32_t below, const std::string& where);

private:
    bool Step(uint32_t pc, FLOW_STATE state);
    bool Reach(uint32_t from, int64_t target, const FLOW_STATE& state);
    bool NativeCall(uint32_t pc, int32_t& pops);
    bool Local(uint32_t pc, uint8_t local, const FLOW_STATE& state);
    bool Bad(uint32_t pc, const std::string& why) { return Refuse(m_error, pc, (m_where + why).c_str()); }

    const std::vector<uint8_t>& m_code;
    const std::vector<std::unique_ptr<FUNCTION>>& m_functions;
    const NATIVE_FUNCTION_ARRAY& m_natives;
    std::string& m_error;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int32_t m_below = 0;
    std::string m_where;
    std::vector<FLOW_STATE> m_states;  // by offset from m_start
    std::vector<uint32_t> m_pending;
};

bool FLOW::Run(uint32_t start, uint32_t end, int32_t below, const std::string& where)
{
    m_start = start;
    m_end = end;
    m_below = below;
    m_where = where;
    m_states.assign(end - start, FLOW_STATE());
    m_pending.clear();
    FLOW_STATE first;
    first.depth = 0;
    if (!Reach(start, start, first))
        return false;
    while (!m_pending.empty()) {
        const uint32_t pc = m_pending.back();
        m_pending.pop_back();
        if (!Step(pc, m_states[pc - m_start]))
            return false;
    }
    return true;
}

// A path reaches `target` with `state`: the first one sets the state there,
// every later one must bring the same.
bool FLOW::Reach(uint32_t from, int64_t target, const FLOW_STATE& state)
{
    if (target >= int64_t(m_code.size()))
        return Bad(from, "path runs past the end of the code");
    if (target < int64_t(m_start) || target >= int64_t(m_end))
        return Bad(from, "path leaves its function");
    FLOW_STATE& there = m_states[size_t(target) - m_start];
    if (there.depth < 0) {
        there = state;
        m_pending.push_back(uint32_t(target));
        return true;
    }
    if (there.depth != state.depth || there.frames != state.frames)
        return Bad(uint32_t(target), "stack depth differs where paths meet");
    return true;
}

bool FLOW::NativeCall(uint32_t pc, int32_t& pops)
{
    const uint8_t* operand = m_code.data() + pc + 1;
    const uint32_t table = operand[0];
    const uint32_t row = U16(operand + 1);
    const uint32_t count = operand[3];
    if (table >= m_natives.size())
        return Bad(pc, "native table " + std::to_string(table) + " outside the " +
                           std::to_string(m_natives.size()) + " native tables");
    const NATIVE_FUNCTION* descriptor = m_natives[table];
    const NATIVE_ROW* entry = descriptor ? descriptor->GetRow(row) : nullptr;
    if (!entry)
        return Bad(pc, "native row " + std::to_string(row) + " outside native table " + std::to_string(table));
    if (count < entry->required)
        return Bad(pc, "native " + std::string(entry->name) + " given " + std::to_string(count) +
                           " of its " + std::to_string(entry->required) + " arguments");
    // A native of an instantiable class takes its object from under its
    // arguments.
    pops = int32_t(count) + (descriptor->self ? 0 : 1);
    return true;
}

// Local n of the innermost frame: one this entry opened lies wholly in
// its own pushes; the entry frame reaches `below` values under them.
bool FLOW::Local(uint32_t pc, uint8_t local, const FLOW_STATE& state)
{
    const int32_t base = state.frames.empty() ? -m_below : state.frames.back();
    if (base + int32_t(local) >= state.depth)
        return Bad(pc, "local " + std::to_string(local) + " outside its frame");
    return true;
}

bool FLOW::Step(uint32_t pc, FLOW_STATE state)
{
    const uint8_t* code = m_code.data();
    const uint8_t opcode = code[pc];
    const uint8_t* operand = code + pc + 1;
    const uint32_t next = pc + InstructionLength(code, uint32_t(m_code.size()), pc);
    if (GetInstructionInfo(opcode).operand == OPERAND_LOCAL && !Local(pc, operand[0], state))
        return false;
    STACK_EFFECT effect = FixedEffect(opcode);
    int32_t pops = effect.pops;
    int32_t pushes = effect.pushes;
    switch (opcode) {
    case OP_CallNative:
        if (!NativeCall(pc, pops))
            return false;
        break;
    case OP_New:
        if (U16(operand) >= m_natives.size() || !m_natives[U16(operand)] || !m_natives[U16(operand)]->create)
            return Bad(pc, "native class " + std::to_string(U16(operand)) + " that cannot be made");
        break;
    case OP_Pop:
        pops = operand[0];
        break;
    case OP_Repush:
    case OP_PushObjectFunction:
        // A copy of the value n down: one the entry pushed or one of its
        // frame under it (a method with a parent reaches "me" so).
        if (operand[0] == 0 || operand[0] > state.depth + m_below)
            return Bad(pc, "stack underflow");
        pushes = 1;
        break;
    case OP_Locals:
        if (operand[0] > state.depth)
            return Bad(pc, "frame opened under the function's values");
        state.frames.push_back(state.depth - operand[0]);
        break;
    case OP_KillLocals:
        if (state.frames.empty())
            return Bad(pc, "frame closed that the function did not open");
        state.depth = state.frames.back();
        state.frames.pop_back();
        break;
    case OP_Jsr: {
        const uint16_t reference = U16(operand);
        if (!(reference & kMethodBit)) {
            if (reference >= m_functions.size())
                return Bad(pc, "function index outside the functions");
            const FUNCTION& callee = *m_functions[reference];
            if (state.frames.empty() || state.depth - state.frames.back() != int32_t(callee.parameterCount))
                return Bad(pc, "call of \"" + PrintableName(callee.name) + "\" without a frame of its " +
                                   std::to_string(callee.parameterCount) + " parameters");
        }
        break;
    }
    default: break;
    }
    if (state.depth < pops)
        return Bad(pc, "stack underflow");
    state.depth += pushes - pops;
    if (state.depth > int32_t(kVerifiedStackLimit))
        return Bad(pc, "stack deeper than " + std::to_string(kVerifiedStackLimit) + " values");
    switch (opcode) {
    case OP_Rts:
        if (state.depth != 0 || !state.frames.empty())
            return Bad(pc, "return with the stack not as the function began");
        return true;
    case OP_JumpPop:
        return true;
    case OP_Jump:
        return Reach(pc, int64_t(pc) + 1 + int16_t(U16(operand)), state);
    case OP_LJump:
        return Reach(pc, U32(operand), state);
    case OP_Jf:
    case OP_Jt:
        if (!Reach(pc, int64_t(pc) + 1 + int16_t(U16(operand)), state))
            return false;
        break;
    default: break;
    }
    return Reach(pc, next, state);
}

}  // namespace

std::string PrintableName(const char* name)
{
    std::string text = name;
    for (char& c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            c = '?';
    return text;
}

bool VerifyProgramImage(const PROGRAM_IMAGE& image, std::string& error)
{
    const uint8_t* code = image.code.data();
    const uint32_t size = uint32_t(image.code.size());
    std::vector<uint8_t> starts(size + 1, 0);
    for (uint32_t pc = 0; pc < size;) {
        const uint32_t length = InstructionLength(code, size, pc);
        if (length == 0)
            return Refuse(error, pc, code[pc] >= kOpcodeCount ? "no instruction" : "instruction cut short");
        starts[pc] = 1;
        pc += length;
    }
    for (uint32_t pc = 0; pc < size; pc += InstructionLength(code, size, pc)) {
        const uint8_t opcode = code[pc];
        const uint8_t* operand = code + pc + 1;
        switch (GetInstructionInfo(opcode).operand) {
        case OPERAND_GLOBAL:
            if (U16(operand) >= image.globalCount)
                return Refuse(error, pc, "global index outside the globals");
            break;
        case OPERAND_STRING:
            if (U16(operand) >= image.strings.size())
                return Refuse(error, pc, "string index outside the strings");
            break;
        case OPERAND_CLASS:
            if (U16(operand) >= image.classes.size())
                return Refuse(error, pc, "class index outside the classes");
            break;
        case OPERAND_FUNCTION: {
            const uint16_t reference = U16(operand);
            if (!(reference & kMethodBit)) {
                if (reference >= image.functions.size())
                    return Refuse(error, pc, "function index outside the functions");
            } else if (opcode == OP_Jsr && (reference & kClassBit)) {
                if (U16(operand + 2) >= image.classes.size())
                    return Refuse(error, pc, "class index outside the classes");
            }
            break;
        }
        case OPERAND_I16: {
            const int64_t target = int64_t(pc) + 1 + int16_t(U16(operand));
            if (target < 0 || target >= int64_t(size) || !starts[size_t(target)])
                return Refuse(error, pc, "jump outside the instructions");
            break;
        }
        case OPERAND_U32: {
            const uint32_t target = U32(operand);
            if (target >= size || !starts[target])
                return Refuse(error, pc, "jump outside the instructions");
            break;
        }
        default: break;
        }
    }
    for (const auto& function : image.functions) {
        if (!CheckRange(*function, starts, size, error))
            return false;
    }
    for (const auto& scriptClass : image.classes) {
        for (const auto& method : scriptClass->ownMethods) {
            if (!CheckRange(*method, starts, size, error))
                return false;
        }
    }
    return true;
}

bool VerifyProgramCalls(const std::vector<uint8_t>& code, const std::vector<std::unique_ptr<FUNCTION>>& functions,
                        const std::vector<std::unique_ptr<SCRIPT_CLASS>>& classes,
                        const NATIVE_FUNCTION_ARRAY& natives, std::string& error)
{
    FLOW flow(code, functions, natives, error);
    // The top level: the run's frame begins at the marker.
    if (!code.empty() && !flow.Run(0, uint32_t(code.size()), 1, ""))
        return false;
    // A function's frame: its parameters, "me" and the return address.
    auto entry = [&](const FUNCTION& function) {
        return function.codeStart == FUNCTION::kNoCode ||
               flow.Run(function.codeStart, function.codeEnd, int32_t(function.parameterCount) + 1,
                        "function \"" + PrintableName(function.name) + "\": ");
    };
    for (const auto& function : functions)
        if (!entry(*function))
            return false;
    for (const auto& scriptClass : classes)
        for (const auto& method : scriptClass->ownMethods)
            if (!entry(*method))
                return false;
    return true;
}
