// COMPILER: expressions. Operands (literals, variables, model fields,
// instruction values, script, native and value calls, function
// references, list literals and object initialisers, parentheses), the
// unary minus, casts with `using`, the infix operators by precedence
// climbing, native operators and member chains.
//
// What always holds: every operand that succeeds leaves exactly one value
// counted in the depth; an operator replaces two values by one.
#include <cmath>
#include <cstring>

#include "runtime/script/front/compiler.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/instruction_set.h"

namespace {

// Expressions and blocks nest by recursion; deeper text is refused before
// the host stack could run out.
constexpr uint32_t kMaxNesting = 256;

// Gives the printable name of a type number for messages. The table is indexed by the number
// itself, so its order must match the TYPE_ values; 1 gives "NUMERIC", and a number outside 0 to 9
// gives "NONE" without touching the table.
const char* TypeName(int32_t type)
{
    static const char* const names[] = {"NIL", "NUMERIC", "BOOLEAN", "STRING", "LIST",
                                        "FUNCTION", "PROCESSID", "UNKNOWN", "OBJECT", "NONE"};
    return type >= 0 && type <= 9 ? names[type] : "NONE";
}

// UNKNOWN passes here as it does in the other type checks: the compiler cannot tell what the value
// will be, so it does not refuse it.
bool IsNumericOrUnknown(int32_t type) { return type == TYPE_NUMERIC || type == TYPE_UNKNOWN; }

// One infix operator as recognised in the text, filled in by CompileOperators before any of its
// characters are consumed.
struct OPERATOR {
    uint8_t opcode;
    // A higher number binds tighter. 0 is the level of a whole expression, so a real operator must
    // be at least 1 to be taken there.
    uint32_t precedence;
    // Characters the operator takes in the text, 1 or 2.
    uint32_t length;
    // The type demanded of the right operand; a right operand of type UNKNOWN passes as well.
    int32_t rightType;
};

}  // namespace

// Reads the name after "using" into target, which must hold 128 characters. An over-long name is
// refused before anything is copied, and on failure the word itself is not consumed.
bool COMPILER::ReadCastName(char* target)
{
    lexer->SkipBlanks();
    uint32_t n = 0;
    if (!lexer->IsIdentifierAhead(&n) || n > kMaxUsingNameLength)
        return false;
    CopyName(target, 128, lexer->IdentifierAhead());
    lexer->SkipWord();
    return true;
}

// Compiles in a fixed order: optional prefix cast, operand with its sign, member chain, optional
// suffix cast, then infix operators down to the current precedence. It returns the type and leaves
// the class of the result in objectClassName, which is how "(expression).member" works: the outer
// call finds the name the inner one left. On failure the type is NONE, but a native without a
// result also gives NONE, so callers must look at failedOut to tell the two apart.
int32_t COMPILER::CompileExpression(bool* failedOut)
{
    // The check comes before the counter is raised, so this early return needs no matching
    // decrement. With 256 expressions open, the 257th is refused.
    if (m_nesting >= kMaxNesting) {
        Print(kMsgTooDeep);
        Print(TooDeepWords(kMaxNesting, SourcePlace(lexer->position)).c_str());
        if (failedOut)
            *failedOut = true;
        return TYPE_NONE;
    }
    ++m_nesting;
    // Clears the class left by an earlier expression. A stale name would start a member chain on
    // the wrong class and would make CompileScriptCall believe that an object lies on the stack.
    objectClassName[0] = 0;
    // The operand may set or clear explicitClass for its own calls. The saved value is put back on
    // both outcomes, so an argument cannot change how the enclosing call is emitted.
    const uint8_t savedExplicit = explicitClass;
    lexer->SkipBlanks();
    bool error = false;
    bool prefixCast = false;
    int32_t type = TYPE_NONE;
    // A prefix cast has to be known before the operand, because CompileListLiteral reads
    // usingTypeName to choose between a plain list and an object of a class.
    if (lexer->MatchWord("using")) {
        lexer->SkipWord();
        prefixCast = true;
        error = !ReadCastName(usingTypeName);
    }
    bool negate = false;
    if (!error) {
        lexer->SkipBlanks();
        if (lexer->Current() == u'-') {
            negate = true;
            lexer->NextChar();
        }
        error = !CompileOperand(type, negate, prefixCast);
    }
    // The sign is applied before any infix operator, so it binds tighter than all of them: "-2 ^
    // 2" is (-2) ^ 2. Number literals take the sign into their constant and clear negate, so
    // OP_Neg is emitted just for other operands.
    if (!error && negate) {
        if (IsNumericOrUnknown(type))
            Op(OP_Neg);
        else
            error = true;
    }
    // A script class is looked for before a native one. A name that is neither, such as that of a
    // model, starts no chain here.
    if (!error && objectClassName[0]) {
        int32_t native;
        if (FindClass(objectClassName))
            error = !CompileMemberChain(type);
        else if (FindNativeClass(objectClassName, native))
            error = !CompileNativeMemberChain(type);
    }
    if (!error) {
        // The prefix cast is used up by the operand. Left in place, it would also shape a list
        // literal on the right of a following operator.
        usingTypeName[0] = 0;
        lexer->SkipBlanks();
        // A suffix cast emits no code; it replaces the class name handed to the consumer. It is
        // not looked for when a prefix cast was given.
        if (!prefixCast && lexer->MatchWord("using")) {
            lexer->SkipWord();
            error = !ReadCastName(objectClassName);
        }
    }
    if (!error && !CompileOperators(type))
        error = true;
    // Every enclosing expression passes through here as the failure travels outwards and prints
    // the general message again. The details are cleared after printing so that they appear once.
    if (error) {
        Print(kMsgUnknownType);
        if (!m_unknownWord.empty()) {
            // Said once, by the innermost expression that met the word.
            Print(("unknown word \"" + m_unknownWord + "\" " + SourcePlace(lexer->position) + "\n").c_str());
            const std::string hint = UnknownWordHint(m_unknownWord);
            if (!hint.empty())
                Print((hint + "\n").c_str());
            m_unknownWord.clear();
        }
        // Said once too, by the innermost expression.
        if (!m_aboutFailure.empty())
            Print(m_aboutFailure.c_str());
        else if (!m_noValueNative.empty())
            Print(NoValueWords(m_noValueNative).c_str());
        m_aboutFailure.clear();
        m_noValueNative.clear();
        type = TYPE_NONE;
    }
    explicitClass = savedExplicit;
    --m_nesting;
    if (failedOut)
        *failedOut = error;
    return type;
}

// Compiles an expression and compares its type with the expected one; UNKNOWN on either side
// matches. found is filled in even on failure, which lets CompileOperators word its own message
// about a wrong right operand.
bool COMPILER::CompileExpressionOfType(int32_t expected, int32_t* found)
{
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    if (found)
        *found = type;
    if (failed)
        return false;
    if (type != expected && type != TYPE_UNKNOWN && expected != TYPE_UNKNOWN) {
        if (const char* line = TypeLine(type))
            Print(line);
        Print(kMsgWrongType);
        // Said after the messages of the enclosing calls and expressions.
        if (type == TYPE_NONE && !m_noValueNative.empty() && m_aboutFailure.empty())
            m_aboutFailure = NoValueWords(m_noValueNative);
        // Cleared so that the enclosing expression does not print the same words a second time
        // from m_noValueNative.
        m_noValueNative.clear();
        return false;
    }
    return true;
}

// Compiles an integer with its sign already applied, since the magnitude of the lowest 32-bit
// value does not fit as a positive number.
bool COMPILER::CompileIntegerLiteral(bool negate)
{
    uint32_t value = 0;
    bool overflow = false;
    if (!lexer->ReadInteger(value, &overflow))
        return false;
    // The negative side reaches one further: 2147483648 is refused, while -2147483648 is accepted.
    const uint32_t limit = negate ? 0x80000000u : 0x7FFFFFFFu;
    if (overflow || value > limit)
        return Fail(kMsgNumberTooLarge);
    // The subtraction is done unsigned, where wrapping is defined: 0 - 0x80000000 gives 0x80000000
    // again, the bit pattern of the lowest integer. Negating a signed value would overflow.
    const int32_t signedValue = negate ? int32_t(0u - value) : int32_t(value);
    Op32(OP_PushInteger, uint32_t(signedValue));
    Push();
    lexer->SkipNumber();
    return true;
}

// Compiles a quoted text as an index into the shared string table, so equal texts use one entry.
// With emit off the text is read but not stored.
bool COMPILER::CompileStringLiteral()
{
    std::unique_ptr<STRING> text(lexer->ReadQuotedText());
    if (!text)
        return false;
    if (emit) {
        // m_stringsIndexed tells how many entries of strings the lookup map covers. If the table
        // has become shorter, the map may hold indices past its end, so it is rebuilt from the
        // start.
        if (m_stringsIndexed > strings.size()) {
            m_stringIndex.clear();
            m_stringsIndexed = 0;
        }
        // Brings the map up to date with entries added to strings elsewhere. emplace keeps an
        // existing key, so a text that occurs twice resolves to its first index.
        for (; m_stringsIndexed < strings.size(); ++m_stringsIndexed) {
            const STRING& known = *strings[m_stringsIndexed];
            m_stringIndex.emplace(std::u16string(known.GetUnits(), known.GetLength()), uint32_t(m_stringsIndexed));
        }
        // The key is copied out before the text is moved into strings; after the move the pointer
        // is empty.
        std::u16string key(text->GetUnits(), text->GetLength());
        auto found = m_stringIndex.find(key);
        uint32_t index;
        if (found != m_stringIndex.end()) {
            index = found->second;
        } else {
            // The instruction carries a 16-bit index, so the last usable one is 65535.
            if (strings.size() >= 0x10000)
                return Fail(kMsgTooManyStrings);
            index = uint32_t(strings.size());
            strings.push_back(std::move(text));
            m_stringIndex.emplace(std::move(key), index);
            m_stringsIndexed = strings.size();
        }
        Op16(OP_PushString, uint16_t(index));
    }
    Push();
    return true;
}

// Compiles one operand and sets its type. Names are tried as instruction, script function, bound
// native, model field and then variable, so an earlier kind hides a later one of the same name.
// Class members are not followed here: the operand leaves the class in objectClassName and
// CompileExpression runs the chain.
bool COMPILER::CompileOperand(int32_t& type, bool& negate, bool /*prefixCast*/)
{
    m_noValueNative.clear();
    uint32_t n = 0;
    if (lexer->IsIdentifierAhead(&n)) {
        const std::string name = lexer->IdentifierAhead();
        const int32_t instruction = FindInstruction(name.c_str(), n);
        if (instruction >= 0) {
            const uint32_t result = GetInstructionTable()[instruction].resultType;
            // An instruction without a result cannot stand as an operand, as there would be no
            // value to count.
            if (result == TYPE_NONE)
                return false;
            lexer->SkipWord();
            if (!ExecuteInstruction(instruction))
                return false;
            type = int32_t(result);
            return true;
        }
        if (FUNCTION* function = FindFunctionByName(name.c_str())) {
            lexer->SkipWord();
            // A function called by its plain name has no parent object in front, so the call must
            // not be emitted in the form that carries a class index.
            explicitClass = 0;
            if (!CompileScriptCall(function, true))
                return false;
            // With emit off the result is reported as UNKNOWN, which passes the type checks of
            // whatever uses the value.
            type = emit ? int32_t(function->resultType) : int32_t(TYPE_UNKNOWN);
            return true;
        }
        int32_t nativeClass, row;
        if (FindBoundNativeRow(name, nativeClass, row)) {
            lexer->SkipWord();
            if (!CompileNativeCall(nativeClass, row))
                return false;
            const NATIVE_ROW& entry = natives[size_t(nativeClass)]->table[row];
            type = int32_t(entry.result);
            // This still succeeds with type NONE. The name is kept so that a consumer needing a
            // value can say which native gave none.
            if (type == TYPE_NONE)
                m_noValueNative = name;
            // The arguments were expressions too and left their own class in objectClassName, so
            // it is either set from the row or cleared.
            if ((type == TYPE_OBJECT || type == TYPE_PROCESSID) && entry.extra)
                CopyName(objectClassName, sizeof objectClassName, entry.extra);
            else
                objectClassName[0] = 0;
            return true;
        }
        // A model name counts as an operand just when a dot follows it directly. It compiles to
        // the number of the field, a constant, and not to access to a list.
        if (FindModel(name.c_str()) && lexer->At(lexer->position + n) == u'.') {
            int32_t number;
            if (!FindModelField(number))
                return false;
            Op32(OP_PushInteger, uint32_t(number));
            Push();
            type = TYPE_NUMERIC;
            return true;
        }
        FIELD* variable = CompileVariable(type);
        if (!variable) {
            // CompileVariable also fails on an unknown member, which it reports itself. The word
            // is called unknown only if no such variable exists.
            if (!FindAssignedVariable(name.c_str()))
                m_unknownWord = name;
            return false;
        }
        int32_t native;
        if (variable->className[0] &&
            (FindClass(variable->className) || FindNativeClass(variable->className, native))) {
            // The class is passed on for object-like types or when a member follows. A variable of
            // another type with no dot keeps objectClassName empty.
            if (type == TYPE_OBJECT || type == TYPE_PROCESSID || type == TYPE_UNKNOWN ||
                lexer->Current() == u'.') {
                CopyName(objectClassName, sizeof objectClassName, variable->className);
                // A parent variable makes the method calls of the chain carry an explicit class
                // index next to the function index.
                explicitClass = (variable->flags & FIELD::kParentVariable) ? 1 : 0;
            }
            return true;
        }
        if (lexer->Current() != u'.')
            return true;
        // The model chain of a list variable: fields by name, or by number
        // without a model.
        MODEL* model = FindModel(variable->className);
        uint32_t lastItem = 0;
        bool any = false;
        // Each step pushes a field number and turns the list and the number into the item, so the
        // depth does not change and needs no Push or Drop.
        while (lexer->Current() == u'.') {
            int32_t number;
            if (!FindModelFieldAfterDot(model, number))
                return Fail(kMsgNoSuchMember);
            Op32(OP_PushInteger, uint32_t(number));
            lastItem = Here();
            Op(OP_RefListItem);
            any = true;
            model = model && size_t(number) < model->fields.size() ? model->fields[size_t(number)].type : nullptr;
        }
        // All steps but the last need a reference to go deeper; the last yields the value unless
        // the surrounding code wants a reference. For fields 0 and 2 the code is push reference,
        // 0, OP_RefListItem, 2, OP_RefListItem, and the final opcode is then overwritten with
        // OP_ListItem.
        if (any && emit && !referenceMode)
            m_code[lastItem] = OP_ListItem;
        type = TYPE_UNKNOWN;
        return true;
    }
    const char16_t c = lexer->Current();
    if (c >= u'0' && c <= u'9') {
        uint32_t length = 0;
        bool isInteger = false;
        if (!lexer->IsNumberAhead(&length, &isInteger))
            return false;
        type = TYPE_NUMERIC;
        if (isInteger) {
            const bool good = CompileIntegerLiteral(negate);
            // The sign is already in the constant; left set, it would make CompileExpression
            // negate the number a second time.
            negate = false;
            return good;
        }
        float value = 0;
        lexer->ReadFloat(value);
        if (std::isinf(value))
            return Fail(kMsgNumberTooLarge);
        if (negate)
            value = -value;
        negate = false;
        uint32_t bits;
        // Op32 takes raw bits, so the float is copied bit for bit; a cast would convert its value
        // to an integer.
        std::memcpy(&bits, &value, 4);
        Op32(OP_PushFloat, bits);
        Push();
        lexer->SkipNumber();
        return true;
    }
    if (c == u'[')
        return CompileListLiteral(type);
    if (c == u'(') {
        lexer->NextChar();
        // Inside parentheses operators start again from level 0. In "2 * (3 + 4)" the level
        // outside is 5; kept, it would stop the inner expression at "+", which has 4, and the
        // check for ")" would fail.
        const uint32_t savedPrecedence = precedence;
        precedence = 0;
        bool failed = false;
        type = CompileExpression(&failed);
        precedence = savedPrecedence;
        if (failed)
            return false;
        lexer->SkipBlanks();
        if (lexer->Current() != u')')
            return false;
        lexer->NextChar();
        return true;
    }
    if (c == u'"') {
        type = TYPE_STRING;
        return CompileStringLiteral();
    }
    if (c == u'@') {
        lexer->NextChar();
        const std::string name = lexer->IdentifierAhead();
        FUNCTION* function = name.empty() ? nullptr : FindFunctionByName(name.c_str());
        if (!function)
            return false;
        lexer->SkipWord();
        // OP_PushFunction works together with the object below it, as in CompileMemberChain. A
        // plain function has no object, so nil takes its place, and the pair counts as one value.
        Op(OP_PushNil);
        Op16(OP_PushFunction, function->index);
        Push();
        type = TYPE_FUNCTION;
        return true;
    }
    return false;
}

// Pushes a variable, and looks one member ahead to decide whether a reference is needed and
// whether the member exists. Returns null on failure. The member itself is not consumed; the
// caller's chain compiles it.
FIELD* COMPILER::CompileVariable(int32_t& type)
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return nullptr;
    FIELD* variable = FindAssignedVariable(name.c_str());
    if (!variable)
        return nullptr;
    const uint32_t at = lexer->position;
    lexer->SkipWord();
    type = variable->value.type;
    const bool member = lexer->Current() == u'.';
    if (member) {
        const uint32_t dot = lexer->position;
        lexer->NextChar();
        const std::string memberName = lexer->IdentifierAhead();
        int32_t native;
        bool known;
        // The member is checked against whatever className names: a native class, a script class
        // or a model. With none of these the variable is treated as a plain list, and its member
        // must be an integer.
        if (FindNativeClass(variable->className, native)) {
            known = FindNativeRow(native, memberName.c_str()) >= 0;
            if (type != TYPE_PROCESSID)
                type = TYPE_OBJECT;
        } else if (SCRIPT_CLASS* scriptClass = FindClass(variable->className)) {
            // Members not found in the script class may still be natives of "ScriptableObject";
            // CompileMemberChain falls back in the same way, and the two must agree.
            int32_t scriptable;
            known = !memberName.empty() &&
                    (scriptClass->FindField(memberName.c_str()) || scriptClass->FindMethod(memberName.c_str()) ||
                     (FindNativeClass("ScriptableObject", scriptable) &&
                      FindNativeRow(scriptable, memberName.c_str()) >= 0));
            type = TYPE_OBJECT;
        } else {
            MODEL* model = FindModel(variable->className);
            uint32_t number;
            known = model ? !memberName.empty() && model->FindField(memberName.c_str()) >= 0
                          : lexer->ReadInteger(number);
            type = TYPE_LIST;
        }
        // Back to the dot, since the lookahead was only a test. If the member is unknown, the
        // position goes back to the variable's own name instead.
        lexer->position = dot;
        if (!known) {
            lexer->position = at;
            Print(kMsgNoSuchMember);
            return nullptr;
        }
    }
    // A member access needs a reference to the container even where the final result is wanted as
    // a value.
    const bool reference = referenceMode || member;
    const bool pushed = reference ? EmitVariable(OP_PushRefGlobal, OP_PushRefLocal, variable)
                                  : EmitVariable(OP_PushGlobal, OP_PushLocal, variable);
    if (!pushed)
        return nullptr;
    Push();
    return variable;
}

// Compiles one argument and the comma after it, if there is one. An expression that gives no value
// is refused, because the call counts a value for each argument.
bool COMPILER::CompileArgument()
{
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    if (failed || type == TYPE_NONE)
        return Fail(kMsgParameter);
    lexer->SkipBlanks();
    if (lexer->Current() == u',')
        lexer->NextChar();
    return true;
}

// Emits a call to a script function or method. Method calls come with the object already on the
// stack and its class in objectClassName; plain calls come with that name empty. The colon before
// the arguments and the question mark after them are both optional.
bool COMPILER::CompileScriptCall(FUNCTION* function, bool pushResult)
{
    lexer->SkipBlanks();
    if (lexer->Current() == u':')
        lexer->NextChar();
    // The arguments overwrite objectClassName, yet the code after them must know whether an object
    // precedes and which class it has.
    char savedClass[128];
    std::memcpy(savedClass, objectClassName, sizeof savedClass);
    // parameterCount includes one slot for the object, so a function with 3 takes two arguments. 0
    // and 0xFF are refused.
    const uint32_t p = function->parameterCount;
    if (p == 0xFF || p == 0)
        return false;
    const int32_t before = depth;
    for (uint32_t i = 0; i + 1 < p; ++i)
        if (!CompileArgument())
            return false;
    lexer->SkipBlanks();
    if (lexer->Current() == u'?')
        lexer->NextChar();
    std::memcpy(objectClassName, savedClass, sizeof savedClass);
    if (emit) {
        const bool objectPrecedes = savedClass[0] != 0;
        // The object lies below the arguments and is copied to the top as the last parameter. With
        // p = 3 the stack holds object, a, b; OP_Repush 3 copies the object, and OP_Locals 3
        // covers a, b and the copy. A plain call puts nil there instead.
        if (objectPrecedes)
            Op8(OP_Repush, uint8_t(p));
        else
            Op(OP_PushNil);
        Op8(OP_Locals, uint8_t(p));
        if (explicitClass) {
            const int32_t classIndex = ClassIndex(FindClass(savedClass));
            if (classIndex < 0)
                return false;
            // The class bit in the function index announces that a word with the class index
            // follows, so the two must be written together.
            Op16(OP_Jsr, uint16_t(function->index | kClassBit));
            Word(uint16_t(classIndex));
        } else {
            Op16(OP_Jsr, function->index);
        }
        Op(OP_KillLocals);
        // Removes the original object, which lay under the locals. The depth set below still
        // counts it; CompileMemberChain takes it off with its own Drop.
        if (objectPrecedes)
            Op8(OP_Pop, 1);
        depth = before;
        if (pushResult) {
            Op(OP_PushResult);
            Push();
        }
    }
    UpdateRecord();
    return true;
}

// Compiles exactly the number of arguments the row requires, then the call and its result. The
// class index goes out as one byte, the row as a word and the argument count as one byte, hence
// the limits of 255.
bool COMPILER::CompileNativeCall(int32_t nativeClass, int32_t row)
{
    lexer->SkipBlanks();
    if (lexer->Current() == u':')
        lexer->NextChar();
    if (nativeClass < 0 || size_t(nativeClass) >= natives.size() || nativeClass > 255)
        return false;
    const NATIVE_ROW& entry = natives[size_t(nativeClass)]->table[row];
    const uint8_t savedEmit = emit;
    // With strip set, natives whose help text starts with "Debug" are still parsed, so the text
    // position moves on as usual, but no call is written for them.
    if (strip && entry.help && std::strncmp(entry.help, "Debug", 5) == 0)
        emit = 0;
    // Variables in the arguments are pushed as references while this is set.
    referenceMode = 1;
    const uint32_t n = entry.required;
    bool good = n <= 255;
    for (uint32_t i = 0; good && i < n; ++i)
        good = CompileArgument();
    if (good) {
        lexer->SkipBlanks();
        if (lexer->Current() == u'?')
            lexer->NextChar();
        if (emit) {
            Op(OP_CallNative);
            Byte(uint8_t(nativeClass));
            Word(uint16_t(row));
            Byte(uint8_t(n));
            Drop(int32_t(n));
            Op(OP_PushResult);
            Push();
        }
        UpdateRecord();
    }
    emit = savedEmit;
    referenceMode = 0;
    return good;
}

// Calls a value that may or may not hold a function when the script runs. The code tests it first
// and jumps over the arguments and the call if it is no function. untilEnd chooses whether "end"
// or a question mark closes the arguments.
bool COMPILER::CompileValueCall(bool untilEnd)
{
    const int32_t base = depth;
    Op(OP_PushTop);
    Op(OP_IsFunction);
    // The target is patched once the call is written. Both ways meet at the OP_Pop, with nothing
    // but the tested value left on the stack.
    const uint32_t skip = JumpForward(OP_Jf);
    uint32_t n = 0;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd())
            return Fail(untilEnd ? kMsgCallWithoutEnd : kMsgNoQuestionMark);
        if (untilEnd ? lexer->MatchWord("end") : lexer->Current() == u'?')
            break;
        if (!CompileArgument())
            return false;
        ++n;
    }
    objectClassName[0] = 0;
    // The '?' is passed before the checks, "end" only once the call is
    // written: a failure report shows the text from where it stopped.
    if (!untilEnd)
        lexer->NextChar();
    // The largest operand written below is n + 2 and has to fit in a byte, so 253 arguments are
    // the most.
    if (n + 2 > 255)
        return Fail(kMsgTooManyArguments);
    // The function value lies below its n arguments. With two arguments, OP_PushObjectFunction 3
    // reaches it and puts its object on top, OP_Locals 3 covers both arguments and the object, and
    // OP_Repush 4 finds the function again, now one deeper, for OP_JsrPop.
    Op8(OP_PushObjectFunction, uint8_t(n + 1));
    Op8(OP_Locals, uint8_t(n + 1));
    Op8(OP_Repush, uint8_t(n + 2));
    Op(OP_JsrPop);
    Op(OP_KillLocals);
    if (!PatchJump(skip, Here()))
        return false;
    Op8(OP_Pop, 1);
    Op(OP_PushResult);
    // The result takes the place of the tested value, so the depth returns to what it was before
    // the arguments were counted.
    if (emit)
        depth = base;
    if (untilEnd)
        lexer->SkipWord();
    return true;
}

// Precedence climbing: takes operators that bind tighter than the current level and compiles each
// right operand at the operator's own level. An operator that binds no tighter is left unread for
// the enclosing loop. "1 + 2 * 3" emits 1, 2, 3, OP_Mul, OP_Add.
bool COMPILER::CompileOperators(int32_t& type)
{
    for (;;) {
        lexer->SkipBlanks();
        const char16_t c = lexer->Current();
        if (!lexer->IsOperator(c))
            return true;
        // Objects try the operators of their native class first. When one applied,
        // CompileNativeOperator has already compiled the operators after it as well, so nothing is
        // left to do here.
        if (type == TYPE_OBJECT) {
            bool applied = false;
            if (!CompileNativeOperator(type, applied))
                return false;
            if (applied)
                return true;
        }
        const uint32_t level = precedence;
        const char16_t next = lexer->At(lexer->position + 1);
        // Several operators count as infix only with a blank after them. In an argument list "3
        // -4" is therefore two arguments, because the minus ends the first expression, while "3 -
        // 4" is one.
        const bool blankAfter = next == 0 ? false : lexer->IsWhitespace(next);
        OPERATOR op = {0, 0, 1, TYPE_NUMERIC};
        bool leftGood = IsNumericOrUnknown(type);
        switch (c) {
        case u':':
            // A value is called only at level 0; within a right operand the colon is left to an
            // enclosing loop.
            if (level != 0)
                return true;
            if (type == TYPE_NONE)
                return false;
            lexer->NextChar();
            if (!CompileValueCall(false))
                return false;
            type = TYPE_UNKNOWN;
            UpdateRecord();
            continue;
        case u'.':
            return Fail(kMsgListMemberForm);
        case u'&':
        case u'|':
        case u'#':
            if (!blankAfter)
                return true;
            // Level 1 is the lowest, so comparisons group first: "a < b & c < d" becomes (a < b) &
            // (c < d).
            op = {uint8_t(c == u'&' ? OP_And : c == u'|' ? OP_Or : OP_Xor), 1, 1, TYPE_BOOLEAN};
            leftGood = type == TYPE_BOOLEAN || type == TYPE_UNKNOWN;
            break;
        case u'=':
            // After "=" only ">" may follow directly among the operator characters. "x =-1" is
            // refused, while "x = -1" compares with a negative number.
            if (lexer->IsOperator(next)) {
                if (next != u'>')
                    return false;
                op = {OP_Cmpge, 3, 2, TYPE_NUMERIC};
                leftGood = true;
            } else {
                op = {OP_Cmpeq, 2, 1, TYPE_NUMERIC};
                leftGood = type != TYPE_NONE;
            }
            break;
        case u'<':
            if (lexer->IsOperator(next)) {
                if (next == u'>')
                    op = {OP_Cmpne, 2, 2, TYPE_NUMERIC};
                else if (next == u'=')
                    op = {OP_Cmple, 3, 2, TYPE_NUMERIC};
                else
                    return false;
                leftGood = true;
            } else {
                // '<' alone tests its left operand before its precedence.
                if (!IsNumericOrUnknown(type))
                    return false;
                op = {OP_Cmpl, 3, 1, TYPE_NUMERIC};
            }
            break;
        case u'>':
            if (lexer->IsOperator(next)) {
                if (next != u'=')
                    return false;
                op = {OP_Cmpge, 3, 2, TYPE_NUMERIC};
                leftGood = true;
            } else {
                if (!blankAfter)
                    return true;
                op = {OP_Cmpg, 2, 1, TYPE_NUMERIC};
            }
            break;
        case u'-':
            if (next == u'>') {
                // Takes a value on the left and a string on the right and gives a function. At
                // level 10 it binds before every other infix operator here.
                op = {OP_GetFunction, 10, 2, TYPE_STRING};
                leftGood = type != TYPE_NONE;
                break;
            }
            if (!blankAfter)
                return true;
            op = {OP_Sub, 4, 1, TYPE_NUMERIC};
            break;
        case u'+':
        case u'*':
        case u'/':
        case u'%':
        case u'^':
            if (!blankAfter)
                return true;
            // Division and modulo stand above multiplication: "12 * 6 / 3" groups as 12 * (6 / 3),
            // whereas "12 / 6 * 3" groups as (12 / 6) * 3.
            if (c == u'+')
                op = {OP_Add, 4, 1, TYPE_NUMERIC};
            else if (c == u'*')
                op = {OP_Mul, 5, 1, TYPE_NUMERIC};
            else if (c == u'/')
                op = {OP_Div, 6, 1, TYPE_NUMERIC};
            else if (c == u'%')
                op = {OP_Mod, 6, 1, TYPE_NUMERIC};
            else
                op = {OP_Pow, 7, 1, TYPE_NUMERIC};
            break;
        default:
            return false;
        }
        // Equal precedence stops too, which makes operators group from the left: "7 - 2 - 1" is 4,
        // and "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, that is 64. Nothing has been consumed yet, so the
        // enclosing loop meets the same operator again.
        if (op.precedence <= level)
            return true;
        std::string opText;  // operators are plain ASCII
        for (uint32_t i = 0; i < op.length; ++i)
            opText += char(lexer->At(lexer->position + i));
        // The reason is only stored here; CompileExpression prints it after its general message. A
        // native without a result is named in preference to the wording about the operator.
        if (!leftGood) {
            if (type == TYPE_NONE && !m_noValueNative.empty())
                m_aboutFailure = NoValueWords(m_noValueNative);
            else
                m_aboutFailure = OperatorLeftWords(opText, type);
            return false;
        }
        precedence = op.precedence;
        lexer->position += op.length;
        int32_t right = TYPE_NONE;
        const bool good = CompileExpressionOfType(op.rightType, &right);
        // Put back before the result is looked at, so a failed operand cannot leave a raised level
        // behind.
        precedence = level;
        if (!good) {
            // A right operand of the wrong type (one that failed has said why).
            if (right != TYPE_NONE && right != op.rightType && right != TYPE_UNKNOWN)
                Print(OperatorRightWords(opText, type, right, op.rightType).c_str());
            return false;
        }
        // Comparisons give BOOLEAN, which is why "a < b < c" fails: the second "<" finds a BOOLEAN
        // on its left.
        if (op.opcode == OP_Cmpeq || op.opcode == OP_Cmpne || op.opcode == OP_Cmpg || op.opcode == OP_Cmpl ||
            op.opcode == OP_Cmple || op.opcode == OP_Cmpge || op.opcode == OP_And || op.opcode == OP_Or ||
            op.opcode == OP_Xor)
            type = TYPE_BOOLEAN;
        else if (op.opcode == OP_GetFunction)
            type = TYPE_FUNCTION;
        else
            type = TYPE_NUMERIC;
        Op(op.opcode);
        Drop();
        UpdateRecord();
    }
}

// Looks for an operator that the native class of the left object defines as a row of its table.
// Returning true with applied still false means that none matched and the built-in operators may
// be tried.
bool COMPILER::CompileNativeOperator(int32_t& type, bool& applied)
{
    applied = false;
    int32_t c;
    if (!FindNativeClass(objectClassName, c))
        return true;
    const NATIVE_ROW* table = natives[size_t(c)]->table;
    for (int32_t row = 0; table && table[row].name; ++row) {
        const char* name = table[row].name;
        const size_t n = std::strlen(name);
        bool match = n > 0;
        for (size_t i = 0; match && i < n; ++i)
            match = lexer->At(lexer->position + uint32_t(i)) == char16_t(uint8_t(name[i]));
        // The blank is required after the whole name, so a short operator cannot match the start
        // of a longer one.
        if (!match || !lexer->IsWhitespace(lexer->At(lexer->position + uint32_t(n))))
            continue;
        // The left object is not counted in required, so a binary operator has exactly one.
        if (table[row].required != 1)
            return Fail(kMsgNativeOperatorDefinition);
        applied = true;
        lexer->position += uint32_t(n);
        referenceMode = 1;
        bool failed = false;
        const int32_t right = CompileExpression(&failed);
        referenceMode = 0;
        if (failed)
            return false;
        if (right != type && right != TYPE_UNKNOWN)
            return Fail(kMsgNativeOperatorType);
        if (c > 255)
            return false;
        if (emit) {
            Op(OP_CallNative);
            Byte(uint8_t(c));
            Word(uint16_t(row));
            // The call names one argument, the right operand, but uses up the left object as well,
            // so two values are dropped for the one result.
            Byte(1);
            Drop(2);
            Op(OP_PushResult);
            Push();
        }
        type = int32_t(table[row].result);
        // The class of the result has to be in place before the next operators are compiled, since
        // they look up their rows through it.
        CopyName(objectClassName, sizeof objectClassName, table[row].extra ? table[row].extra : "");
        return CompileOperators(type);
    }
    return true;
}

// Follows the dots after an object of a script class. Each step replaces the object on the stack
// by the member's value and sets objectClassName and type for the next step. The chain ends when
// no class name is left, or passes to the native chain when the value is of a native class.
bool COMPILER::CompileMemberChain(int32_t& type)
{
    while (lexer->Current() == u'.') {
        SCRIPT_CLASS* scriptClass = FindClass(objectClassName);
        if (!scriptClass)
            break;
        const uint32_t dot = lexer->position;
        lexer->NextChar();
        const std::string name = lexer->IdentifierAhead();
        FIELD* field = name.empty() ? nullptr : scriptClass->FindField(name.c_str());
        // A field hides a method of the same name, as methods are searched only when no field was
        // found.
        FUNCTION* method = field || name.empty() ? nullptr : scriptClass->FindMethod(name.c_str());
        if (field) {
            lexer->SkipWord();
            Op16(OP_GetObjectField, uint16_t(field->number));
            CopyName(objectClassName, sizeof objectClassName, field->className);
            type = field->value.type;
        } else if (method) {
            lexer->SkipWord();
            lexer->SkipBlanks();
            // With a colon the method is called; without one it becomes a function value bound to
            // the object already on the stack.
            if (lexer->Current() == u':') {
                if (!CompileScriptCall(method, true))
                    return false;
                // CompileScriptCall counted the result on top of the object, which the emitted
                // code has already popped.
                Drop();
                type = emit ? int32_t(method->resultType) : int32_t(TYPE_UNKNOWN);
                CopyName(objectClassName, sizeof objectClassName, method->resultClassName);
            } else {
                if (explicitClass) {
                    const int32_t classIndex = ClassIndex(scriptClass);
                    Op16(OP_PushFunction, uint16_t(method->index | kClassBit));
                    Word(uint16_t(classIndex < 0 ? 0 : classIndex));
                } else {
                    Op16(OP_PushFunction, method->index);
                }
                type = TYPE_FUNCTION;
                objectClassName[0] = 0;
            }
        } else {
            // Goes back to the dot, because the native chain expects to read the dot itself.
            lexer->position = dot;
            CopyName(objectClassName, sizeof objectClassName, "ScriptableObject");
            return CompileNativeMemberChain(type);
        }
        int32_t native;
        if (objectClassName[0] && FindNativeClass(objectClassName, native))
            return CompileNativeMemberChain(type);
        if (!objectClassName[0])
            break;
    }
    return true;
}

// Follows dots through native classes, moving c to the class of each result. A result that is not
// an object ends the chain and clears objectClassName; any dot left after it is met by
// CompileOperators.
bool COMPILER::CompileNativeMemberChain(int32_t& type)
{
    int32_t c;
    if (!FindNativeClass(objectClassName, c))
        return false;
    while (lexer->Current() == u'.') {
        lexer->NextChar();
        const std::string name = lexer->IdentifierAhead();
        const int32_t row = name.empty() ? -1 : FindNativeRow(c, name.c_str());
        if (row < 0)
            return false;
        lexer->SkipWord();
        if (!CompileNativeCall(c, row))
            return false;
        // The object the native was called on is used up, so the result takes its place in the
        // depth.
        Drop();
        const NATIVE_ROW& entry = natives[size_t(c)]->table[row];
        type = int32_t(entry.result);
        if (type != TYPE_OBJECT)
            break;
        if (!entry.extra || !FindNativeClass(entry.extra, c))
            return false;
    }
    if (type == TYPE_OBJECT)
        CopyName(objectClassName, sizeof objectClassName, natives[size_t(c)]->name);
    else
        objectClassName[0] = 0;
    return true;
}

// Compiles what a "[" opens. A cast to something that is no model makes it an object of that
// class; otherwise vectorFlag makes it a "Vector", and without either it is a list.
bool COMPILER::CompileListLiteral(int32_t& type)
{
    if (usingTypeName[0] && !FindModel(usingTypeName)) {
        char className[128];
        std::memcpy(className, usingTypeName, sizeof className);
        return CompileObjectInitialiser(className, type);
    }
    if (vectorFlag) {
        const uint8_t saved = vectorFlag;
        // Literals inside the vector follow nestedVectorFlag, so a vector may hold plain lists.
        // The outer setting returns afterwards, also on failure.
        vectorFlag = nestedVectorFlag;
        const bool good = CompileObjectInitialiser("Vector", type);
        vectorFlag = saved;
        return good;
    }
    char modelName[128];
    // Each element is an expression and empties usingTypeName when it succeeds, so the model name
    // is kept aside and handed to objectClassName at the end.
    std::memcpy(modelName, usingTypeName, sizeof modelName);
    lexer->NextChar();
    Op(OP_CreateList);
    Push();
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd())
            return false;
        if (lexer->Current() == u']')
            break;
        bool failed = false;
        const int32_t element = CompileExpression(&failed);
        if (failed || element == TYPE_NONE)
            return false;
        // Adds the element to the list below it, which stays on the stack; only the element is
        // uncounted.
        Op(OP_ListAddLast);
        Drop();
    }
    std::memcpy(objectClassName, modelName, sizeof modelName);
    lexer->NextChar();
    type = TYPE_LIST;
    return true;
}

// Creates an object and fills it from the values in brackets. Iterable native classes take any
// number of items; other classes need exactly one value per field, so with two fields both "[1]"
// and "[1 2 3]" fail.
bool COMPILER::CompileObjectInitialiser(const char* className, int32_t& type)
{
    char name[128];
    // A copy is needed because the values compiled below overwrite both usingTypeName and
    // objectClassName.
    CopyName(name, sizeof name, className);
    int32_t native;
    SCRIPT_CLASS* scriptClass = nullptr;
    const ITEM_TYPE* items = nullptr;
    bool iterable = false;
    if (FindNativeClass(name, native)) {
        Op16(OP_New, uint16_t(native));
        items = natives[size_t(native)]->itemTypes;
        iterable = natives[size_t(native)]->iterable != 0;
    } else if ((scriptClass = FindClass(name)) != nullptr) {
        const int32_t index = ClassIndex(scriptClass);
        Op16(OP_NewScriptable, uint16_t(index));
    } else {
        return false;
    }
    Push();
    lexer->NextChar();  // the '['
    // Compiles one value and checks its type. The class of the field acts as a cast, so a nested
    // "[" builds that class without "using" in the script. An expected type of NONE accepts any
    // type.
    auto value = [&](int32_t expected, const char* valueClass) {
        if (expected == TYPE_NONE)
            expected = TYPE_UNKNOWN;
        CopyName(usingTypeName, sizeof usingTypeName, valueClass ? valueClass : "");
        bool failed = false;
        const int32_t found = CompileExpression(&failed);
        if (failed)
            return false;
        if (found != expected && found != TYPE_UNKNOWN && expected != TYPE_UNKNOWN) {
            Print(kMsgExpectType);
            Print(TypeName(found));
            Print("\n");
            return false;
        }
        return true;
    };
    // Every field gets a value, in field order.
    auto setField = [&](uint32_t number, int32_t expected, const char* fieldClass) {
        lexer->SkipBlanks();
        if (lexer->Current() == u']' || lexer->AtEnd())
            return Fail(kMsgMissingInitData);
        if (!value(expected, fieldClass))
            return false;
        // The stack holds object and value; the object is copied on top, and OP_SetObjectField
        // uses up the copy and the value. The copy is never counted, so a single Drop balances the
        // value.
        Op8(OP_Repush, 2);
        Op16(OP_SetObjectField, uint16_t(number));
        Drop();
        return true;
    };
    if (iterable) {
        // The first entry of the item types describes all items of an iterable class.
        const int32_t expected = items ? int32_t(items[0].type) : TYPE_UNKNOWN;
        const char* itemClass = items ? items[0].className : "";
        for (;;) {
            lexer->SkipBlanks();
            if (lexer->AtEnd())
                return false;
            if (lexer->Current() == u']')
                break;
            // OP_IteratorAdd uses up an object and a value, so the object is duplicated for each
            // item and two values are dropped after it.
            Op(OP_PushTop);
            Push();
            if (!value(expected == TYPE_NONE ? TYPE_UNKNOWN : expected, itemClass))
                return false;
            Op(OP_IteratorAdd);
            Drop(2);
        }
    } else if (scriptClass) {
        for (uint32_t number = 0; number < scriptClass->GetTotalFieldCount(); ++number) {
            FIELD* field = scriptClass->FindFieldByNumber(number);
            if (!setField(number, field ? int32_t(field->value.type) : int32_t(TYPE_UNKNOWN),
                          field ? field->className : ""))
                return false;
        }
    } else {
        // The item table ends at an entry of type NONE; a class without a table takes no values at
        // all.
        for (uint32_t number = 0; items && items[number].type != TYPE_NONE; ++number)
            if (!setField(number, int32_t(items[number].type), items[number].className))
                return false;
    }
    lexer->SkipBlanks();
    // A further value after the last field ends up here and makes the initialiser fail.
    if (lexer->Current() != u']')
        return false;
    lexer->NextChar();
    CopyName(objectClassName, sizeof objectClassName, name);
    usingTypeName[0] = 0;
    type = TYPE_OBJECT;
    return true;
}
