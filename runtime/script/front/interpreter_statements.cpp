// INTERPRETER: blocks, control structures (if, repeat, while, cases, call)
// and declarations (let, set, persistent, return, to, lambda, declare).
//
// What always holds: control structures re-parse their blocks, running a
// block with executing on or parsing it with executing off; every handler
// gives back the executing flag, the in-block flag and the definition
// state (current function, locals) it found, on every way out; function
// bodies are only parsed, their span in the text recorded.
#include <cstring>

#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/front/interpreter.h"
#include "runtime/script/front/interpreter_messages.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"

namespace {

// The persistent mark of a variable record, in a bit of the FIELD flags
// that the front end leaves free.
constexpr uint8_t kPersistentMark = 16;

}  // namespace

// The one way the control structures and definitions here run or skip a block: the text is parsed
// either way, so the position ends just past the closing bracket and the caller can go on reading
// from there.
bool INTERPRETER::RunBlock(bool run)
{
    lexer->SkipBlanks();
    if (lexer->Current() != u'[')
        return Fail(kMsgExpectOpen);
    lexer->NextChar();
    const uint8_t savedExecuting = executing;
    const uint8_t savedInBlock = inBlock;
    // Execution can only be narrowed: with executing already 0, a run of true still gives 0, so a
    // block inside a skipped block stays skipped.
    executing = (executing && run) ? 1 : 0;
    inBlock = 1;
    const bool good = CompileBlock();
    // Both flags are put back before the outcome is tested, so a failed block restores them too.
    executing = savedExecuting;
    inBlock = savedInBlock;
    if (!good)
        return false;
    if (lexer->Current() != u']')
        return Fail(kMsgExpectClose);
    lexer->NextChar();
    return true;
}

// The second block is optional and takes the opposite of the condition. When executing is off both
// blocks are merely parsed, since RunBlock combines its argument with the flag.
bool INTERPRETER::If()
{
    if (!ItemOfType(TYPE_BOOLEAN))
        return false;
    // ItemOfType also accepts an item whose type is known only when it runs, so the value is
    // tested again here; one that turns out not to be a boolean counts as false and selects the
    // second block.
    const bool condition = executing && result.type == TYPE_BOOLEAN && result.GetBoolean();
    if (!RunBlock(condition))
        return false;
    lexer->SkipBlanks();
    if (lexer->Current() == u'[')
        return RunBlock(!condition);
    return true;
}

// Looping is done by moving the lexer back to the block's start and parsing it again for each
// pass. With a count of 3 the block is parsed three times, and the last pass leaves the position
// after it.
bool INTERPRETER::Repeat()
{
    if (!ItemOfType(TYPE_NUMERIC))
        return false;
    const int32_t count = executing ? result.AsInteger() : 0;
    lexer->SkipBlanks();
    const uint32_t start = lexer->position;
    // A count of zero or less, or executing off, still needs one parse without running, or the
    // position would stay in front of the block.
    if (count < 1)
        return RunBlock(false);
    for (int32_t i = 0; i < count; ++i) {
        lexer->position = start;
        if (!RunBlock(true))
            return false;
    }
    return true;
}

// The condition is parsed again before each pass, so it sees what the block changed. With
// executing off the loop ends after one parse of condition and block.
bool INTERPRETER::While()
{
    lexer->SkipBlanks();
    const uint32_t condition = lexer->position;
    for (;;) {
        lexer->position = condition;
        int32_t type = TYPE_NONE;
        if (!EvaluateItem(type))
            return false;
        if (type != TYPE_BOOLEAN && type != TYPE_UNKNOWN)
            return Fail(kMsgBadParam);
        const bool go = executing && result.type == TYPE_BOOLEAN && result.GetBoolean();
        // The position is just after the condition here, so parsing the block without running it
        // is what moves past the whole statement.
        if (!go)
            return RunBlock(false);
        if (!RunBlock(true))
            return false;
    }
}

// Pairs of condition and block up to "end", of which at most one block runs. For conditions false,
// true, true only the second block runs.
bool INTERPRETER::Cases()
{
    bool done = false;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd())
            return false;
        if (lexer->MatchWord("end")) {
            lexer->SkipWord();
            return true;
        }
        if (!ItemOfType(TYPE_BOOLEAN))
            return false;
        // Once a block has run, done keeps the later ones from running, yet their conditions are
        // still evaluated while executing is on.
        const bool run = !done && executing && result.type == TYPE_BOOLEAN && result.GetBoolean();
        if (!RunBlock(run))
            return false;
        done = done || run;
    }
}

// Takes ownership of the record and files it as a local inside a definition, as a global
// elsewhere; placed is set only on success. The number is the record's index in its table, taken
// before the push, so the first global gets 0.
bool INTERPRETER::PlaceVariable(std::unique_ptr<FIELD> record, FIELD*& placed)
{
    if (inFunction) {
        if (locals.size() >= kMaxLanguageLocals)
            return Fail(kMsgTooManyLocals);
        record->number = int32_t(locals.size());
        locals.push_back(std::move(record));
        placed = locals.back().get();
        return true;
    }
    if (globalRecords.size() >= kMaxLanguageGlobals)
        return Fail(kMsgTooManyGlobals);
    record->number = int32_t(globalRecords.size());
    // The name is read from the record here because the move below empties the pointer.
    globalIndex[record->name] = record->number;
    globalRecords.push_back(std::move(record));
    placed = globalRecords.back().get();
    return true;
}

// The record joins the variable tables only after its value has been evaluated, so a failure on
// the way simply destroys it. The constant flag makes a later Set on the same name fail.
bool INTERPRETER::Let()
{
    std::unique_ptr<FIELD> record = NewVariable();
    if (!record)
        return false;
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    if (type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    record->flags |= FIELD::kConstant;
    if (executing) {
        record->value.AssignCopy(result);
        record->assigned = 1;
    }
    FIELD* placed = nullptr;
    return PlaceVariable(std::move(record), placed);
}

// Assigns to an existing variable, to one item of its list, or creates the variable when the name
// is unknown.
bool INTERPRETER::Set()
{
    lexer->SkipBlanks();
    const std::string name = NameAhead();
    if (name.empty())
        return false;
    FIELD* variable = FindVariable(name.c_str());
    // The bracket must touch the name to be an index; with a blank between them it belongs to the
    // value item instead.
    const bool indexed = lexer->At(lexer->position + uint32_t(name.size())) == u'[';
    if (!variable && indexed)
        return Fail(kMsgNoSuchVariable);
    if (variable && (variable->flags & FIELD::kConstant))
        return Fail(kMsgConstant);
    if (variable) {
        // NameAhead only looked at the word, so it is stepped over here. On the path for a new
        // name it is left in place for NewVariable to read.
        lexer->position += uint32_t(name.size());
        if (indexed)
            return SetItemOfVariable(variable);
        int32_t type = TYPE_NONE;
        if (!EvaluateItem(type))
            return false;
        if (type == TYPE_NONE)
            return Fail(kMsgAssignNone);
        if (executing) {
            variable->value.Clear();
            variable->value.AssignCopy(result);
            variable->assigned = 1;
        }
        return true;
    }
    std::unique_ptr<FIELD> record = NewVariable();
    if (!record)
        return false;
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    if (type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    if (executing) {
        record->value.AssignCopy(result);
        record->assigned = 1;
    }
    FIELD* placed = nullptr;
    return PlaceVariable(std::move(record), placed);
}

// The index waits on the stack while the new value is evaluated, because that evaluation
// overwrites result. On a failure it stays there until Execute unwinds the stack.
bool INTERPRETER::SetItemOfVariable(FIELD* variable)
{
    if (!BracketIndex() || !PushResult())
        return false;
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    if (type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    if (executing) {
        if (variable->value.type != TYPE_LIST || !variable->value.GetList())
            return Fail(kMsgVariableNotAList);
        const int32_t index = stack[sp - 1].AsInteger();
        // The list is fetched only after the value has been evaluated: a native called there may
        // allocate and move objects, which would leave an earlier pointer stale.
        LIST* list = variable->value.GetList();
        // Indexes count from 0, so a list of 3 items accepts 0 to 2. The negative test comes first
        // because the cast would turn -1 into a huge unsigned number.
        if (index < 0 || uint32_t(index) >= list->Count())
            return Fail(kMsgListTooSmall);
        list->SetItem(uint32_t(index), result);
    }
    Pop();
    result.Clear();
    return true;
}

bool INTERPRETER::Return()
{
    if (!inFunction)
        return Fail(kMsgReturnOutside);
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    // The rest of the definition is parsed only (the definition's handler
    // restores the flag).
    executing = 0;
    return true;
}

// Must be called through Define, which sets inFunction so that the parameters are placed as
// locals, and drops them afterwards.
bool INTERPRETER::ReadParameters(FUNCTION* function)
{
    // Parameters up to the body's '['; each becomes a local of the
    // definition under the front end's name checks.
    uint32_t count = 0;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd())
            return Fail(kMsgExpectOpen);
        if (lexer->Current() == u'[')
            break;
        std::unique_ptr<FIELD> record = NewVariable();
        if (!record)
            return false;
        FIELD* placed = nullptr;
        if (!PlaceVariable(std::move(record), placed))
            return false;
        // The limit keeps the count plus one within uint8_t: 254 parameters are stored as 255.
        if (++count > 254)
            return Fail(kMsgTooManyArguments);
        lexer->SkipBlanks();
        if (lexer->Current() == u',')
            lexer->NextChar();
    }
    const uint8_t parameters = uint8_t(count + 1);  // with "me"
    // A function announced by Declare must keep its count: two declared words store 3, and a
    // definition with two parameters also gives 3.
    if (function->declared && function->parameterCount != parameters)
        return Fail(kMsgParameterCount);
    function->parameterCount = parameters;
    // The body is parsed, not run; its span in the text is the function's code.
    lexer->SkipBlanks();
    // The span includes both brackets: a body "[a]" starting at position 10 gives codeStart 10 and
    // codeEnd 13.
    function->codeStart = lexer->position;
    if (!RunBlock(false))
        return false;
    function->codeEnd = lexer->position;
    return true;
}

// Saves the definition state, reads parameters and body in a fresh one, and restores it whether or
// not that succeeded. Lambda relies on this, as it may be reached in the middle of another
// definition.
bool INTERPRETER::Define(FUNCTION* function)
{
    const size_t savedLocals = locals.size();
    const uint32_t savedBase = localsBase;
    FUNCTION* savedFunction = currentFunction;
    const uint8_t savedInFunction = inFunction;
    const uint8_t savedExecuting = executing;
    const int32_t savedLambdas = lambdaCounter;
    localsBase = uint32_t(locals.size());
    currentFunction = function;
    inFunction = 1;
    lambdaCounter = 0;
    const bool good = ReadParameters(function);
    // Shrinking the table destroys the parameters and locals this definition added and keeps those
    // of the enclosing one.
    locals.resize(savedLocals);
    localsBase = savedBase;
    currentFunction = savedFunction;
    inFunction = savedInFunction;
    executing = savedExecuting;
    lambdaCounter = savedLambdas;
    return good;
}

bool INTERPRETER::To()
{
    // Definitions nest in no function body.
    if (inFunction)
        return false;
    int32_t index = -1;
    // A name already known is defined again under its existing index; a new function is declared
    // only when none is found.
    if (!FindFunctionAhead(index) && !DeclareFunction(index))
        return false;
    if (!Define(functions[size_t(index)].get()))
        return false;
    result.Clear();
    return true;
}

// Unlike To, this is allowed inside a function body. The function is created and its body parsed
// even with executing off; only the function value in result depends on the flag.
bool INTERPRETER::Lambda()
{
    int32_t index = -1;
    if (!NewLambdaFunction(index))
        return Fail(kMsgCannotCreateFunction);
    FUNCTION* function = functions[size_t(index)].get();
    if (!Define(function))
        return false;
    if (executing) {
        result.Clear();
        result.SetFunction(nullptr, function);
    }
    return true;
}

// Records how many parameters a function takes ahead of its definition. The words up to "end" are
// counted and their names are not kept.
bool INTERPRETER::Declare()
{
    lexer->SkipBlanks();
    FUNCTION* function = FunctionAhead();
    if (!function)
        return Fail(kMsgParseFirst);
    uint32_t count = 0;
    for (;;) {
        bool good = true;
        if (WordsEnd(kMsgDeclareWithoutEnd, good)) {
            if (!good)
                return false;
            break;
        }
        if (lexer->IdentifierAhead().empty())
            return false;
        lexer->SkipWord();
        if (++count > 254)
            return Fail(kMsgTooManyArguments);
    }
    function->parameterCount = uint8_t(count + 1);
    function->declared = 1;
    return true;
}

// Parses the callee and its arguments up to "end", with optional commas. Arguments are evaluated
// one after another into result, none is stacked, and with a function as callee their own effects
// still take place.
bool INTERPRETER::Call()
{
    int32_t type = TYPE_NONE;
    if (!EvaluateItem(type))
        return false;
    const uint8_t savedExecuting = executing;
    // A value that is no function: the rest of the statement is parsed only.
    if (executing && result.type != TYPE_FUNCTION)
        executing = 0;
    bool good = true;
    // WordsEnd also answers true when the text ends too early and then sets good to false, which
    // is why good is returned after the loop.
    while (!WordsEnd(kMsgCallWithoutEnd, good)) {
        int32_t argumentType = TYPE_NONE;
        if (!EvaluateItem(argumentType) || argumentType == TYPE_NONE) {
            good = Fail(kMsgParameter);
            break;
        }
        lexer->SkipBlanks();
        if (lexer->Current() == u',')
            lexer->NextChar();
    }
    executing = savedExecuting;
    // The interpreter calls no script function: the call gives no value.
    result.Clear();
    return good;
}

// Sets or removes the persistent mark of an existing variable according to a boolean item; the
// other flags, such as the constant one, are left as they are.
bool INTERPRETER::Persistent()
{
    lexer->SkipBlanks();
    const std::string name = lexer->IdentifierAhead();
    FIELD* variable = name.empty() ? nullptr : FindVariable(name.c_str());
    if (!variable)
        return Fail(kMsgNoSuchVariable);
    lexer->SkipWord();
    if (!ItemOfType(TYPE_BOOLEAN))
        return false;
    if (executing && result.type == TYPE_BOOLEAN) {
        if (result.GetBoolean())
            variable->flags |= kPersistentMark;
        else
            variable->flags &= uint8_t(~kPersistentMark);
    }
    return true;
}
