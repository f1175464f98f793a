// INTERPRETER: Execute, the primary evaluator (literals, lists, words,
// variables, native calls), typed arguments, the interpreter's stack, the
// statement loop and the dispatch of instructions to their handlers.
//
// What always holds: a handler that succeeds leaves the stack as it found
// it and its value (if any) in the result; one that fails may leave values
// stacked, which the Execute that started the evaluation unwinds.
#include "runtime/script/front/interpreter.h"

#include <cmath>
#include <cstring>

#include "runtime/base/text/string16.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/front/interpreter_messages.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Only ASCII letters and the underscore start a name, so NameAhead can narrow units to char
// without loss.
bool IsNameStart(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_';
}

bool IsNameUnit(char16_t unit) { return IsNameStart(unit) || (unit >= u'0' && unit <= u'9'); }

}  // namespace

// ---- roots

template <class VISIT>
void INTERPRETER::ROOTS::ForEachValue(VISIT visit)
{
    // Stack slots are visited below sp only. A value that must survive a collection or a
    // relocation has to lie there, in result, or in a global or local record.
    INTERPRETER& o = m_owner;
    for (uint32_t i = 0; i < o.sp; ++i)
        visit(o.stack[i]);
    visit(o.result);
    for (auto& record : o.globalRecords)
        visit(record->value);
    for (auto& record : o.locals)
        visit(record->value);
}

void INTERPRETER::ROOTS::Relocate(const RELOCATION_TABLE& table)
{
    ForEachValue([&](SCRIPT_VALUE& value) { value.Relocate(table); });
}

void INTERPRETER::ROOTS::Mark()
{
    ForEachValue([](SCRIPT_VALUE& value) { value.Mark(); });
}

void INTERPRETER::ROOTS::DropProcess(PROCESS_ID* process)
{
    ForEachValue([&](SCRIPT_VALUE& value) { value.DropProcess(process); });
}

// ---- construction and Execute

INTERPRETER::INTERPRETER(MODE mode, VM_THREAD* thread)
    : m_mode(mode), m_thread(thread), stack(new SCRIPT_VALUE[kStackSize]), m_roots(*this)
{
}

INTERPRETER::~INTERPRETER()
{
    SCRIPT_LOCKED locked;
    UnwindTo(0);
    result.Clear();
}

// The interpreter can be used again afterwards: declarations are gone, the stack is empty and
// result holds no value.
void INTERPRETER::Reset()
{
    SCRIPT_LOCKED locked;
    ClearDeclarations();
    UnwindTo(0);
    result.Clear();
}

// A null text is evaluated as an empty one, which holds no item and so gives -1.
int32_t INTERPRETER::Execute(const char* text, SCRIPT_VALUE* out)
{
    return Evaluate(std::make_unique<SOURCE_BUFFER>(text ? text : ""), out);
}

int32_t INTERPRETER::ExecuteString(const STRING& text, SCRIPT_VALUE* out)
{
    return Evaluate(std::make_unique<SOURCE_BUFFER>(text), out);
}

// Evaluates one item and returns the lexer position after it, so a caller can go on with the rest:
// for "12 34" the first item ends at 2. It returns -1 on failure and also when the item gave no
// value; m_succeeded tells the two apart.
int32_t INTERPRETER::Evaluate(std::unique_ptr<SOURCE_BUFFER> source, SCRIPT_VALUE* out)
{
    // Natives and the collector see the interpreter's values only between
    // whole evaluations of other threads.
    SCRIPT_LOCKED locked;
    // Evaluations nest, for instance when a native calls Execute again, so the outer source,
    // executing and sp are kept here and restored below. m_depth is not reset: a nested evaluation
    // counts against the same kMaxDepth.
    std::unique_ptr<SOURCE_BUFFER> savedSource = std::move(lexer);
    lexer = std::move(source);
    const uint8_t savedExecuting = executing;
    const uint32_t savedSp = sp;
    executing = 1;
    errorReported = 0;
    int32_t type = TYPE_NONE;
    const bool good = EvaluateItem(type);
    // Read before the saved source is put back, because that assignment destroys the buffer just
    // evaluated.
    const int32_t consumed = int32_t(lexer->position);
    lexer = std::move(savedSource);
    executing = savedExecuting;
    // Drops what a failed handler left stacked; after a success there is nothing above savedSp.
    UnwindTo(savedSp);
    m_succeeded = good ? 1 : 0;
    // Cleared before the outcome is tested, so a failed evaluation leaves no old value in the
    // caller's variable.
    if (out)
        out->Clear();
    if (!good || type == TYPE_NONE || result.type == TYPE_NONE) {
        result.Clear();
        return -1;
    }
    if (out)
        out->Assign(result);
    return consumed;
}

// ---- the stack

bool INTERPRETER::PushResult()
{
    // Moves result into a new top slot and leaves result empty for the next item. When the stack
    // is full, result stays where it is and the evaluation fails.
    if (sp >= uint32_t(kStackSize))
        return Fail(kMsgStackOverflow);
    stack[sp].Clear();
    stack[sp].MoveFrom(result);
    result.Clear();
    ++sp;
    return true;
}

// Needs at least one stacked value, since sp is lowered without a test. The target loses its old
// value first.
void INTERPRETER::PopTo(SCRIPT_VALUE& target)
{
    target.Clear();
    target.MoveFrom(stack[--sp]);
    // The slot now lies above sp, where ROOTS does not look, so it must not keep a value.
    stack[sp].Clear();
}

void INTERPRETER::Pop() { stack[--sp].Clear(); }

// Does nothing when sp is already at or below depth.
void INTERPRETER::UnwindTo(uint32_t depth)
{
    while (sp > depth)
        Pop();
}

// Returns false so that a caller can print and fail in one return statement.
bool INTERPRETER::Fail(const char* message)
{
    Print(message);
    return false;
}

// ---- the primary evaluator

bool INTERPRETER::EvaluateItem(int32_t& type)
{
    type = TYPE_NONE;
    // Lists, arguments and blocks come back here recursively, so the limit bounds the native call
    // stack. The test stands before NEST, so a refused item does not change the depth; NEST takes
    // the count back on each later return.
    if (m_depth >= kMaxDepth)
        return Fail(kMsgTooDeep);
    struct NEST {
        uint32_t& depth;
        explicit NEST(uint32_t& d) : depth(d) { ++depth; }
        ~NEST() { --depth; }
    } nest(m_depth);

    lexer->SkipBlanks();
    bool negate = false;
    // A minus belongs to a number literal and is no operator: "-5" is an item, "-x" fails below.
    if (lexer->Current() == u'-') {
        lexer->NextChar();
        negate = true;
    }
    const char16_t c = lexer->Current();
    bool good = false;
    bool needsType = false;
    if (c >= u'0' && c <= u'9') {
        good = EvaluateNumber(negate);
        type = TYPE_NUMERIC;
    } else if (negate) {
        return Fail(kMsgCannotGetType);
    } else if (IsNameStart(c)) {
        // A variable or function name must give a value; an instruction
        // says itself whether it is a statement.
        good = EvaluateWord(type, needsType);
    } else if (c == u'[') {
        good = EvaluateList();
        type = TYPE_LIST;
    } else if (c == u'@') {
        good = EvaluateFunctionReference();
        type = TYPE_FUNCTION;
    } else if (c == char16_t(uint8_t(lexer->characters.quote))) {
        // The reader hands over ownership of the text, and null means that it could not be read.
        std::unique_ptr<STRING> text(lexer->ReadQuotedText());
        if (!text)
            return Fail(kMsgCannotGetType);
        SetTextResult(*text);
        good = true;
        type = TYPE_STRING;
    } else if (c == u'(') {
        // A group in parentheses has no value; the lexer is moved past it and the item still
        // fails.
        SkipGroup();
        return Fail(kMsgCannotGetType);
    } else {
        return Fail(kMsgCannotGetType);
    }
    if (!good)
        return false;
    // While executing, the type of the real value replaces the one known from the text: a variable
    // starts as TYPE_UNKNOWN and becomes TYPE_LIST if it holds a list. Without executing there is
    // no value, so TYPE_UNKNOWN can reach the caller.
    if (executing && type != TYPE_NONE) {
        type = result.type;
        // An empty variable is an error here, while an instruction that gives nothing passes as a
        // statement.
        if (needsType && type == TYPE_NONE)
            return Fail(kMsgCannotGetType);
    }
    return true;
}

// Reads the name without moving the lexer and takes at most kNameSize units. An empty string means
// that no name starts here. The loop relies on the text ending in a unit that cannot belong to a
// name.
std::string INTERPRETER::NameAhead() const
{
    const char16_t* units = lexer->GetUnits();
    uint32_t at = lexer->position;
    if (!IsNameStart(units[at]))
        return std::string();
    std::string name;
    while (IsNameUnit(units[at]) && name.size() < FIELD::kNameSize)
        name += char(units[at++]);
    return name;
}

// Tries a word as an instruction, then as a declared function, then as a bound native, and last as
// a variable. An earlier kind therefore hides a later one of the same name.
bool INTERPRETER::EvaluateWord(int32_t& type, bool& needsType)
{
    uint32_t length = 0;
    if (lexer->IsIdentifierAhead(&length)) {
        int32_t index = -1;
        if (ReadInstruction(index)) {
            // Refused before the handler runs, so a data text causes no side effect through the
            // instruction.
            if (m_mode == MODE_DATA && IsRefusedInDataMode(index))
                return Fail(kMsgNotData);
            if (!ExecuteInstruction(index))
                return false;
            // The table, not the handler, says whether an instruction has a value. For a
            // statement, result is cleared so that a value left by its inner items is not taken
            // for its own.
            type = int32_t(GetInstructionTable()[index].resultType);
            if (type == TYPE_NONE)
                result.Clear();
            return true;
        }
        int32_t function = -1;
        if (FindFunctionAhead(function)) {
            // A function is named, not called: the interpreter runs no
            // script function. The item is whatever the result holds.
            type = TYPE_UNKNOWN;
            needsType = true;
            return true;
        }
        int32_t nativeClass = -1;
        int32_t row = -1;
        if (FindBoundNativeRow(lexer->IdentifierAhead(), nativeClass, row)) {
            if (m_mode == MODE_DATA)
                return Fail(kMsgNotData);
            lexer->SkipWord();
            return EvaluateNative(nativeClass, row, type);
        }
    }
    needsType = true;
    return EvaluateVariable(type);
}

// Gives a variable's value, or one element of it for name[index]. An unknown name fails only while
// executing; otherwise the text is just passed over, so variable may be null until executing has
// been tested.
bool INTERPRETER::EvaluateVariable(int32_t& type)
{
    const std::string name = NameAhead();
    if (name.empty())
        return Fail(kMsgCannotGetType);
    FIELD* variable = FindVariable(name.c_str());
    if (!variable && executing)
        return Fail(kMsgCannotGetType);
    lexer->position += uint32_t(name.size());
    type = TYPE_UNKNOWN;
    // name[index], the bracket directly after the name.
    if (lexer->Current() == u'[') {
        // With a blank between, as in "x [1]", this branch is not taken, and the bracket is left
        // to be read as a list item of its own.
        if (!BracketIndex())
            return false;
        if (!executing)
            return true;
        // Tested after the index was evaluated, because that evaluation can run code which changes
        // the variable.
        if (variable->value.type != TYPE_LIST || !variable->value.GetList())
            return Fail(kMsgNotAList);
        const int32_t index = result.AsInteger();
        LIST* list = variable->value.GetList();
        // Indexes start at 0: a list of 3 elements accepts 0 to 2.
        if (index < 0 || uint32_t(index) >= list->Count())
            return Fail(kMsgListTooSmall);
        SCRIPT_VALUE item;
        item.Assign(list->At(uint32_t(index)));
        result.Clear();
        result.MoveFrom(item);
        return true;
    }
    if (executing) {
        result.Clear();
        // Assigned, not moved, because the variable has to keep its value.
        result.Assign(variable->value);
    }
    return true;
}

// Reads the arguments the row requires and calls the native with them. The ':' after the name, the
// ',' after an argument and the '?' at the end may each be left out. The arguments lie side by
// side from stack[base], which is the array the native receives.
bool INTERPRETER::EvaluateNative(int32_t nativeClass, int32_t rowIndex, int32_t& type)
{
    NATIVE_FUNCTION* descriptor = natives[size_t(nativeClass)];
    const NATIVE_ROW* row = descriptor->GetRow(uint32_t(rowIndex));
    if (!row)
        return Fail(kMsgCannotGetType);
    lexer->SkipBlanks();
    if (lexer->Current() == u':')
        lexer->NextChar();
    const uint32_t base = sp;
    for (uint32_t i = 0; i < row->required; ++i) {
        int32_t argumentType = TYPE_NONE;
        if (!EvaluateItem(argumentType) || argumentType == TYPE_NONE)
            return Fail(kMsgParameter);
        if (!PushResult())
            return false;
        lexer->SkipBlanks();
        if (lexer->Current() == u',')
            lexer->NextChar();
    }
    lexer->SkipBlanks();
    if (lexer->Current() == u'?')
        lexer->NextChar();
    // The arguments had to be read to move the lexer past them. Nothing is called, and the row's
    // declared result stands in for the type.
    if (!executing) {
        UnwindTo(base);
        type = int32_t(row->result);
        return true;
    }
    VM_THREAD* thread = m_thread ? m_thread : MainVMThread;
    if (!thread || !row->function || !descriptor->self)
        return false;
    // The thread's result register is the native's to write; whatever the
    // thread held there before is kept on the interpreter's stack (a root)
    // and given back after the call.
    if (sp >= uint32_t(kStackSize))
        return Fail(kMsgStackOverflow);
    // Example with base 4 and two arguments: they take slots 4 and 5, the thread's old result goes
    // to slot 6, and sp becomes 7.
    stack[sp].MoveFrom(thread->result);
    ++sp;
    NATIVE_OBJECT* self = descriptor->self;
    // The root is registered by the address of this local, so it must be removed before the
    // function returns.
    thread->AddRootHeld(&self);
    // Counted before the call, so that roots the native leaves behind can be dropped afterwards.
    const size_t roots = thread->GetExtraRootCount();
    self->BeginNativeCall();
    // Without arguments the native gets the slot above the saved register, so that it is not
    // handed the thread's old result as a parameter.
    const bool good = row->function(row->required ? &stack[base] : &stack[sp], thread, self);
    self->EndNativeCall();
    thread->DropExtraRootsFrom(roots);
    thread->RemoveRootHeld(&self);
    // The native's value is copied out before the thread's register gets its old content back.
    // After a failed call result stays empty.
    result.Clear();
    if (good)
        result.AssignCopy(thread->result);
    thread->result.Clear();
    // The saved register is found through sp, so sp must be back where it was before the call; a
    // nested Execute ensures this by unwinding to its own start.
    thread->result.MoveFrom(stack[sp - 1]);
    --sp;
    UnwindTo(base);
    // The value the native gave decides the item's type (none: no value).
    type = TYPE_UNKNOWN;
    return good;
}

// EvaluateItem has already consumed the minus; negate carries it here.
bool INTERPRETER::EvaluateNumber(bool negate)
{
    uint32_t length = 0;
    bool isInteger = false;
    if (!lexer->IsNumberAhead(&length, &isInteger))
        return Fail(kMsgCannotGetType);
    result.Clear();
    if (isInteger) {
        uint32_t value = 0;
        bool overflow = false;
        lexer->ReadInteger(value, &overflow);
        // The negative range reaches one further: 2147483648 is accepted after a minus and refused
        // without one. The unsigned subtraction below avoids signed overflow: for 5 it gives
        // 0xFFFFFFFB, which is -5.
        const uint32_t limit = negate ? 0x80000000u : 0x7FFFFFFFu;
        if (overflow || value > limit)
            return Fail(kMsgNumberTooLarge);
        result.SetInteger(negate ? int32_t(0u - value) : int32_t(value));
    } else {
        float value = 0.0f;
        lexer->ReadFloat(value);
        if (std::isinf(value))
            return Fail(kMsgNumberTooLarge);
        result.SetFloat(negate ? -value : value);
    }
    lexer->SkipNumber();
    return true;
}

bool INTERPRETER::EvaluateList()
{
    lexer->NextChar();  // '['
    // The list under construction lives on the stack, so that it is a root
    // and is released by the unwinding of a failed evaluation.
    if (sp >= uint32_t(kStackSize))
        return Fail(kMsgStackOverflow);
    const uint32_t slot = sp++;
    if (executing)
        stack[slot].Reset(TYPE_LIST);
    for (;;) {
        lexer->SkipBlanks();
        // The text ended before the closing bracket.
        if (lexer->AtEnd())
            return Fail(kMsgCannotGetType);
        if (lexer->Current() == u']') {
            lexer->NextChar();
            break;
        }
        int32_t type = TYPE_NONE;
        if (!EvaluateItem(type))
            return false;
        if (type == TYPE_NONE)
            return Fail(kMsgItemWithoutType);
        if (executing) {
            // The list is fetched again for each item instead of being kept in a pointer, because
            // evaluating an item can run natives and the collector, which may relocate it. The
            // slot on the stack is a root and stays current.
            LIST* list = stack[slot].GetList();
            list->At(list->AddSlot()).MoveFrom(result);
        }
    }
    // Every item left the stack balanced, so the top slot is the list again.
    PopTo(result);
    return true;
}

bool INTERPRETER::EvaluateFunctionReference()
{
    lexer->NextChar();  // '@'
    FUNCTION* function = FunctionAhead();
    // The name is looked up even when not executing, so a reference to an undeclared function
    // fails there too.
    if (!function)
        return Fail(kMsgCannotGetType);
    if (executing) {
        result.Clear();
        result.SetFunction(nullptr, function);
    }
    return true;
}

// The lexer must stand on '(': the unsigned count starts at 0 and would wrap on a ')'. For
// "(a(b))" it runs 1, 2, 1, 0 and stops after the last bracket. Text that ends early also ends the
// loop.
bool INTERPRETER::SkipGroup()
{
    uint32_t open = 0;
    do {
        const char16_t c = lexer->Current();
        if (c == u'(')
            ++open;
        else if (c == u')')
            --open;
        lexer->NextChar();
    } while (open > 0 && !lexer->AtEnd());
    return true;
}

bool INTERPRETER::Argument(int32_t required)
{
    int32_t type = TYPE_NONE;
    return Argument(required, type);
}

bool INTERPRETER::Argument(int32_t required, int32_t& type)
{
    if (!EvaluateItem(type))
        return false;
    // TYPE_UNKNOWN as the requirement takes whatever has a value. As the item's type it passes
    // too, since without executing the real type cannot be known.
    const bool match = type == required || type == TYPE_UNKNOWN || (required == TYPE_UNKNOWN && type != TYPE_NONE);
    if (!match) {
        Print(kMsgWrongType);
        const char* line = TypeLine(required);
        Print(line ? line : "");
        return false;
    }
    return true;
}

// After success the first value is on top of the stack and the second in result; the caller has to
// pop the first. After a failure the first may stay stacked until Execute unwinds.
bool INTERPRETER::TwoArguments(int32_t first, int32_t second)
{
    if (!Argument(first))
        return Fail(kMsgParameter1);
    if (!PushResult())
        return false;
    if (!Argument(second))
        return Fail(kMsgParameter2);
    return true;
}

// After success the first value is at stack[sp - 2], the second at stack[sp - 1] and the third in
// result.
bool INTERPRETER::ThreeArguments(int32_t first, int32_t second, int32_t third)
{
    return Argument(first) && PushResult() && Argument(second) && PushResult() && Argument(third);
}

LIST* INTERPRETER::ResultList() const
{
    return result.type == TYPE_LIST ? result.GetList() : nullptr;
}

// The text must not be the string held by result itself, which is cleared before the text is read.
void INTERPRETER::SetTextResult(const STRING& text)
{
    result.Clear();
    result.Reset(TYPE_STRING);
    result.GetString()->Assign(text);
}

// Stricter than Argument: TYPE_UNKNOWN as the wanted type does not accept items of other types.
bool INTERPRETER::ItemOfType(int32_t wanted)
{
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    if (type != wanted && type != TYPE_UNKNOWN)
        return Fail(kMsgBadParameterType);
    return true;
}

// Moves past the word only when it names a function, so after null the caller can still read it as
// something else.
FUNCTION* INTERPRETER::FunctionAhead()
{
    const std::string name = lexer->IdentifierAhead();
    FUNCTION* function = name.empty() ? nullptr : FindFunctionByName(name.c_str());
    if (function)
        lexer->SkipWord();
    return function;
}

// The lexer must stand on '['. The index is left in result, and the lexer behind ']'.
bool INTERPRETER::BracketIndex()
{
    lexer->NextChar();  // '['
    if (!Argument(TYPE_NUMERIC))
        return false;
    lexer->SkipBlanks();
    if (lexer->Current() != u']')
        return Fail(kMsgCannotGetType);
    lexer->NextChar();
    return true;
}

// Returns true when a loop over words has to stop. At "end" good is left untouched, so the caller
// must have set it beforehand; at the end of the text it becomes false.
bool INTERPRETER::WordsEnd(const char* missingEnd, bool& good)
{
    lexer->SkipBlanks();
    if (lexer->AtEnd()) {
        good = Fail(missingEnd);
        return true;
    }
    if (!lexer->MatchWord("end"))
        return false;
    lexer->SkipWord();
    return true;
}

// ---- the statement loop

bool INTERPRETER::CompileBlock()
{
    // A failure inside nested blocks passes through here once per level, and errorReported keeps
    // the message to one. Evaluate clears the flag.
    const auto parseError = [this] {
        if (!errorReported) {
            Print(kMsgParseError);
            errorReported = 1;
        }
        return false;
    };
    lexer->SkipBlanks();
    while (!lexer->AtEnd()) {
        // Inside a block the bracket is left unread for the code that opened the block. Outside
        // one it is consumed and reported.
        if (lexer->Current() == u']') {
            if (inBlock)
                return true;
            lexer->NextChar();
            Print(kMsgCloseWithoutOpen);
            return parseError();
        }
        int32_t type = TYPE_NONE;
        // The type is not looked at, so an item with a value may also stand as a statement.
        if (!EvaluateItem(type))
            return parseError();
        lexer->SkipBlanks();
    }
    return true;
}

// ---- dispatch

bool INTERPRETER::IsRefusedInDataMode(int32_t index) const
{
    // Statements (every instruction without a value, include and model among
    // them), and the value instructions that make code or reach outside the
    // text: functions, objects, process handles.
    if (GetInstructionTable()[index].resultType == TYPE_NONE)
        return true;
    return index == I_call || index == I_lambda || index == I_new || index == I_processid || index == I_system;
}

bool INTERPRETER::ExecuteInstruction(int32_t index)
{
    switch (index) {
    case I_let: return Let();
    case I_set: return Set();
    case I_repeat: return Repeat();
    case I_return: return Return();
    case I_if: return If();
    case I_while: return While();
    case I_cases: return Cases();
    case I_to: return To();
    case I_lambda: return Lambda();
    case I_declare: return Declare();
    case I_call: return Call();
    case I_persistent: return Persistent();

    case I_sum:
    case I_sub:
    case I_mul:
    case I_div:
    case I_mod:
    case I_power: return Arithmetic(index);
    case I_cos:
    case I_sin:
    case I_tan:
    case I_acos:
    case I_asin:
    case I_atan:
    case I_squareroot:
    case I_e:
    case I_log:
    case I_abs: return UnaryMath(index);
    case I_random: return Random();
    case I_less:
    case I_greater:
    case I_lessequal:
    case I_greaterequal: return Comparison(index);
    case I_and:
    case I_or:
    case I_eor: return Logic(index);
    case I_not: return Not();
    case I_equal:
    case I_different:
    case I_is: return Equality(index);
    case I_isstring:
    case I_isnumber:
    case I_islist:
    case I_isfunction:
    case I_isprocessid: return TypeTest(index);
    case I_isempty: return IsEmpty();
    case I_item: return Item();
    case I_count: return Count();
    // The flags of the two helpers point opposite ways: true means the front for PutItem, but for
    // ButEnd it drops the last item.
    case I_lastput: return PutItem(false);
    case I_firstput: return PutItem(true);
    case I_butlast: return ButEnd(true);
    case I_butfirst: return ButEnd(false);
    case I_removeitem: return RemoveItem();
    case I_setitem: return SetItem();
    case I_sort: return Sort();
    case I_tostring: return ToStringInstruction();
    case I_toseparatedstring: return ToSeparatedString();
    case I_processid: return ProcessIdentity();
    case I_true: return Boolean(true);
    case I_false: return Boolean(false);

    case I_model: return CompileModel();
    case I_include: {
        // The included text is a statement list of its own: a ']' in it
        // does not close a block of the including text.
        const uint8_t savedInBlock = inBlock;
        inBlock = 0;
        const bool good = Include();
        inBlock = savedInBlock;
        return good;
    }

    case I_exit:
    case I_ischar:
    case I_system: return Fail(kMsgNotImplemented);
    // Unlike the three above, this one prints and goes on with an empty result; as an argument it
    // is then refused for having no value.
    case I_isword:
        Print(kMsgNotImplemented);
        result.Clear();
        return true;
    // Accepted as a statement without effect.
    case I_breakpoint: return true;
    // Fails without a message of its own; inside a statement list, CompileBlock reports the parse
    // error.
    default:
        // integer, isboolean, isobject, nil, modelsize, new, class, foreach,
        // ifdeclared, ifnotdeclared, settracerfunction, forcelisttovector,
        // isiterator, and the keywords read only by other instructions.
        return false;
    }
}
