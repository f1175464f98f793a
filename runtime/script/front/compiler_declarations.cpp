// COMPILER: variables (set, let, persistent, member assignments),
// functions (to, declare, bodies), lambdas, script classes, new and
// modelsize.
//
// What always holds: a local's index is the stack slot its value occupies
// (parameters first, then "me", the return address uncounted, then the
// body's values); a new local of set or let is declared before its value
// is compiled, so the value lands in its slot; the first pass fixes every
// function's parameter count and the second must agree.
#include <cstring>

#include "runtime/script/front/compiler.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/instruction_set.h"

namespace {

// The null entry ends the list; the colon form of a function body hands this list to the block
// compiler through terminators.
const char* const kEndWords[] = {"end", nullptr};

// A function's parameter count, "me" included, is one byte; 0xFF marks a
// count not yet known.
constexpr int32_t kMaxParameters = 254;

// A class's constructor is its method named "\xB5" and the class name, with
// "me" its only parameter.
std::string ConstructorName(const SCRIPT_CLASS& scriptClass) { return std::string("\xB5") + scriptClass.name; }

FUNCTION* FindConstructor(const SCRIPT_CLASS& scriptClass)
{
    return scriptClass.FindMethod(ConstructorName(scriptClass).c_str(), 1);
}

}  // namespace

// Destroys the records past the first count locals, so a FIELD pointer into that part is dead
// afterwards. The size test keeps resize from growing the list with null entries when there are
// fewer locals than count.
void COMPILER::ReleaseLocalsFrom(size_t count)
{
    if (locals.size() > count)
        locals.resize(count);
}

// Takes ownership of raw at once, so the record is freed when a limit makes the declaration fail.
// On success the table owns it, and a caller's plain pointer to it stays valid while the record
// stays there.
bool COMPILER::DeclareVariable(FIELD* raw)
{
    std::unique_ptr<FIELD> record(raw);
    // Outside functions and blocks the variable is global and its number is its index in
    // globalRecords, the same value globalIndex gives for the name.
    if (!inFunction && !inBlock) {
        if (globalRecords.size() >= kMaxLanguageGlobals)
            return Fail(kMsgTooManyGlobals);
        record->number = int32_t(globalRecords.size());
        globalIndex[record->name] = record->number;
        globalRecords.push_back(std::move(record));
        return true;
    }
    if (locals.size() >= kMaxLanguageLocals)
        return Fail(kMsgTooManyLocals);
    // The number is the slot the next pushed value will take, one higher than depth because the
    // return address is not counted. In a function with two parameters these are slots 0 and 1,
    // "me" is 2, the return address is 3, depth starts at 3 and the first local gets 4. It depends
    // on depth, so the declaration must happen at the right moment.
    record->number = depth + 1;
    if (emit && currentFunction)
        currentFunction->AddLocalName(STRING(record->name), uint32_t(record->number));
    locals.push_back(std::move(record));
    return true;
}

// Merges the type of one more result into what the current function is known to return; outside a
// function it does nothing. The first type noted replaces none or nil, and a different one later
// turns the result into TYPE_UNKNOWN, which then stays.
void COMPILER::NoteResultType(int32_t type)
{
    FUNCTION* function = currentFunction;
    if (!function)
        return;
    const int32_t current = function->resultType;
    if (current == TYPE_NONE || current == TYPE_NIL) {
        function->resultType = uint8_t(type);
        if (type == TYPE_OBJECT || type == TYPE_NIL)
            function->SetResultClassName(objectClassName);
    } else if (current == type) {
        // Two results of the same type but of different classes keep the type and lose the class
        // name, so callers cannot rely on the fields of either class.
        if ((type == TYPE_OBJECT || type == TYPE_NIL) && std::strcmp(function->resultClassName, objectClassName) != 0)
            function->SetResultClassName("");
    } else {
        function->resultType = TYPE_UNKNOWN;
        function->SetResultClassName("");
    }
}

// A record that is declared but not yet assigned does not count. That is the state of a new
// variable while set compiles its value, and an unassigned global does not hide an assigned local
// of the same name.
FIELD* COMPILER::FindAssignedVariable(const char* name) const
{
    FIELD* global = FindGlobal(name);
    if (global && global->assigned)
        return global;
    FIELD* local = FindLocal(name);
    return local && local->assigned ? local : nullptr;
}

// Compiles a whole-variable assignment here and passes member assignments on to
// CompileFieldAssignment or CompileModelItemAssignment. An unknown name becomes a new variable,
// declared before its value is compiled so that its number is the slot the value will land in.
bool COMPILER::CompileSet()
{
    objectClassName[0] = 0;
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    FIELD* variable = FindAssignedVariable(name.c_str());
    bool fresh = false;
    if (variable) {
        lexer->SkipWord();
        lexer->SkipBlanks();
        // A "using" on a known variable is accepted once per pass: the flag set below marks it as
        // typed, and a second "using" for it then fails.
        if (lexer->MatchWord("using")) {
            if (variable->flags & FIELD::kTypedInThisPass)
                return Fail(kMsgAlreadyTyped);
            if (!ReadUsing(variable))
                return false;
        }
    } else {
        std::unique_ptr<FIELD> record = NewVariable();
        if (!record)
            return false;
        variable = record.get();
        if (!DeclareVariable(record.release()))
            return false;
        fresh = true;
    }
    variable->flags |= FIELD::kTypedInThisPass;
    CopyName(usingTypeName, sizeof usingTypeName, variable->className);
    if (lexer->Current() == u'.') {
        if (fresh)
            return Fail(kMsgMemberOfNew);
        int32_t native;
        // The class name picks the path: a script class goes to its fields, a native class is
        // refused, and everything else, an empty class name included, is tried as a model.
        if (FindClass(variable->className))
            return CompileFieldAssignment(variable);
        if (variable->className[0] && FindNativeClass(variable->className, native))
            return false;
        return CompileModelItemAssignment(variable);
    }
    bool failed = false;
    // Offered only for a variable that existed before, since a new one has no list to change in
    // place. Member assignments have already returned, so the offer concerns the variable as a
    // whole.
    if (!fresh)
        OfferInPlaceTarget(variable);
    const int32_t type = CompileExpression(&failed);
    const bool inPlace = TakeInPlaceDone();
    if (failed || type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    // The first assignment fixes the type and a later one of another type widens it to
    // TYPE_UNKNOWN. After set x 1 and then set x "a", x counts as unknown for the rest of the
    // pass.
    if (variable->value.type == TYPE_NONE)
        variable->value.type = int8_t(type);
    else if (variable->value.type != type)
        variable->value.type = TYPE_UNKNOWN;
    // A class given by "using" wins; the class of the value is taken over only when the variable
    // has none yet.
    if (!variable->className[0])
        variable->SetClassName(objectClassName);
    if (variable->flags & FIELD::kConstant) {
        Print(kMsgConstant);
        return Fail(ConstantWords("variable", variable->name).c_str());
    }
    // A new local's value already lies in its slot; a list changed in place
    // is already where it belongs.
    if ((IsGlobal(variable) || !fresh) && !inPlace) {
        if (!EmitVariable(OP_SetGlobal, OP_SetLocal, variable))
            return false;
        Drop();
    }
    variable->assigned = 1;
    return true;
}

// Declares a constant. Unlike set, it compiles the value before a new variable is declared, so the
// name is not yet in the tables while its own value is compiled. A name that set or let has
// already handled in this pass is refused.
bool COMPILER::CompileLet()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    FIELD* variable = FindAssignedVariable(name.c_str());
    std::unique_ptr<FIELD> record;
    if (variable) {
        if (variable->flags & FIELD::kTypedInThisPass)
            return false;
        lexer->SkipWord();
        if (!ReadUsing(variable))
            return false;
    } else {
        record = NewVariable();
        if (!record)
            return false;
        variable = record.get();
    }
    variable->flags |= FIELD::kTypedInThisPass;
    const int32_t before = depth;
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    if (failed || type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    if (record) {
        const int32_t after = depth;
        // DeclareVariable numbers a local from depth, which the value has already raised. With
        // depth 3 before and 4 after, declaring at 3 gives slot 4, where the value lies; declaring
        // at 4 would name the empty slot above it.
        depth = before;  // the new local names the slot its value lies in
        const bool declared = DeclareVariable(record.release());
        depth = after;
        if (!declared)
            return false;
    } else if (!IsGlobal(variable)) {
        if (!EmitLocal(OP_SetLocal, variable->number))
            return false;
        Drop();
    }
    variable->flags |= FIELD::kConstant;
    variable->value.type = int8_t(type);
    // Two values are pushed but one Drop is enough: SetGlobal takes the value, and the true pushed
    // for SetReadOnly is used up by it without having been counted. The store has to come first,
    // as the variable is read-only afterwards.
    if (IsGlobal(variable)) {
        Op16(OP_SetGlobal, uint16_t(variable->number));
        Op(OP_PushTrue);
        Op16(OP_SetReadOnly, uint16_t(variable->number));
        Drop();
    }
    variable->assigned = 1;
    return true;
}

// Works on globals that already exist; a local or an unknown name fails with the same message. The
// boolean is computed at run time and consumed by the instruction.
bool COMPILER::CompilePersistent()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    FIELD* variable = name.empty() ? nullptr : FindGlobal(name.c_str());
    if (!variable)
        return Fail(kMsgNoSuchVariable);
    lexer->SkipWord();
    if (!CompileExpressionOfType(TYPE_BOOLEAN))
        return false;
    Op16(OP_Persistent, uint16_t(variable->number));
    Drop();
    return true;
}

// Assigns to a field of a script object. The source names the target first, but SetObjectField
// wants the value below the object, so the target's code is cut out, the value is compiled in its
// place and the target is put back behind it. For set a.b.c v the code is: v, reference to a,
// GetObjectField b, SetObjectField c.
bool COMPILER::CompileFieldAssignment(FIELD* variable)
{
    SCRIPT_CLASS* scriptClass = FindClass(variable->className);
    const uint32_t cut = Here();
    const int32_t before = depth;
    if (!EmitVariable(OP_PushRefGlobal, OP_PushRefLocal, variable))
        return false;
    Push();
    FIELD* field = nullptr;
    // Each field but the last is read to reach the next object; the last is left in field for the
    // store. An inner field must have a known script class, otherwise its members cannot be looked
    // up and the compile fails.
    for (;;) {
        lexer->NextChar();  // the '.'
        const std::string name = lexer->IdentifierAhead();
        field = name.empty() || !scriptClass ? nullptr : scriptClass->FindField(name.c_str());
        if (!field)
            return false;
        lexer->SkipWord();
        if (lexer->Current() != u'.')
            break;
        Op16(OP_GetObjectField, uint16_t(field->number));
        scriptClass = FindClass(field->className);
        if (!scriptClass)
            return false;
    }
    // The cut code holds just variable and field numbers and no jumps, so it can be moved. The
    // value is compiled where it will stay, which keeps the offsets inside it right. In the first
    // pass nothing was emitted and target is empty.
    std::vector<uint8_t> target(m_code.begin() + cut, m_code.end());
    m_code.resize(cut);
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    if (failed || type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    if (emit)
        m_code.insert(m_code.end(), target.begin(), target.end());
    Op16(OP_SetObjectField, uint16_t(field->number));
    Drop(2);
    if (field->flags & FIELD::kConstant) {
        Print(kMsgConstant);
        return Fail(ConstantWords("field", field->name).c_str());
    }
    if (emit)
        depth = before;
    return true;
}

// Assigns to a model field, which is a list item at a fixed number. The stack order is list
// reference, item number, value, which matches the source order, so no code is moved here. For set
// m.a.b v the code pushes a reference to m and a's number, RefListItem, b's number, v, then
// ListSetItem and Pop.
bool COMPILER::CompileModelItemAssignment(FIELD* variable)
{
    MODEL* model = FindModel(variable->className);
    if (!EmitVariable(OP_PushRefGlobal, OP_PushRefLocal, variable))
        return false;
    Push();
    int32_t number;
    if (!FindModelFieldAfterDot(model, number))
        return Fail(kMsgNoSuchMember);
    Op32(OP_PushInteger, uint32_t(number));
    Push();
    while (lexer->Current() == u'.') {
        // RefListItem turns the reference and the number into one reference to the inner item,
        // hence the single Drop. The model then becomes the type of the field just passed, in
        // which the next name is looked up.
        Op(OP_RefListItem);
        Drop();
        model = model && size_t(number) < model->fields.size() ? model->fields[size_t(number)].type : nullptr;
        if (!FindModelFieldAfterDot(model, number))
            return Fail(kMsgNoSuchMember);
        Op32(OP_PushInteger, uint32_t(number));
        Push();
    }
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    if (failed || type == TYPE_NONE)
        return Fail(kMsgAssignNone);
    // ListSetItem leaves one value, which Pop removes; Drop(3) accounts for the reference, the
    // number and the assigned value together.
    Op(OP_ListSetItem);
    Op8(OP_Pop, 1);
    Drop(3);
    return true;
}

namespace {

// Parameter names before the body's '[' or ':' (the position is kept).
int32_t CountParameters(SOURCE_BUFFER& lexer)
{
    const uint32_t at = lexer.position;
    int32_t n = 0;
    for (;;) {
        lexer.SkipBlanks();
        const char16_t c = lexer.Current();
        if (c == 0 || c == u'[' || c == u':')
            break;
        uint32_t length = 0;
        if (!lexer.IsIdentifierAhead(&length)) {
            n = -1;
            break;
        }
        lexer.position += length;
        ++n;
        lexer.SkipBlanks();
        if (lexer.Current() == u',')
            lexer.NextChar();
    }
    lexer.position = at;
    return n;
}

}  // namespace

// Compiles parameters and body from the lexer's position, in both passes. It replaces the
// compiler's state for the enclosing code and restores it at the end, so failures inside set good
// to false instead of returning early. The depth is not restored here; in the second pass
// EmitFunction does that.
bool COMPILER::CompileFunctionBody(FUNCTION* function)
{
    const size_t savedLocals = locals.size();
    const uint32_t savedBase = localsBase;
    FUNCTION* savedFunction = currentFunction;
    const int32_t savedLambda = lambdaCounter;
    const uint8_t savedInFunction = inFunction;
    const uint8_t savedInBlock = inBlock;
    const uint32_t savedLoops = m_loopDepth;
    const char* const* savedTerminators = terminators;
    localsBase = uint32_t(locals.size());
    currentFunction = function;
    inFunction = 1;
    inBlock = 0;
    // Lambdas are counted afresh in each function body, which lets both passes give the same
    // lambda the same number. Loops and end words around a lambda do not count inside its body,
    // hence the zero depth and the null terminators.
    lambdaCounter = 0;
    m_loopDepth = 0;
    terminators = nullptr;
    bool good = true;
    int32_t n = 0;
    for (;;) {
        lexer->SkipBlanks();
        const char16_t c = lexer->Current();
        if (c == u'[' || c == u':')
            break;
        std::unique_ptr<FIELD> record = NewVariable();
        if (!record) {
            good = false;
            break;
        }
        record->value.type = TYPE_UNKNOWN;
        record->number = n;
        record->assigned = 1;
        if (emit)
            function->AddLocalName(STRING(record->name), uint32_t(n));
        locals.push_back(std::move(record));
        ++n;
        lexer->SkipBlanks();
        if (lexer->Current() == u',')
            lexer->NextChar();
    }
    if (good && n > kMaxParameters)
        good = Fail(kMsgTooManyArguments);
    bool withParent = false;
    bool colon = false;
    if (good) {
        // "me" follows the parameters as a constant, so its slot equals their number: 2 for a
        // function of two parameters. Inside a class it is typed as an object of that class, which
        // makes its fields resolvable.
        auto me = std::make_unique<FIELD>("me");
        me->flags = FIELD::kConstant;
        me->assigned = 1;
        me->number = n;
        me->value.type = currentClass ? TYPE_OBJECT : TYPE_UNKNOWN;
        if (currentClass)
            me->SetClassName(currentClass->name);
        if (emit)
            function->AddLocalName(STRING("me"), uint32_t(n));
        locals.push_back(std::move(me));
        // The count includes "me". It may already be fixed by a declare, by the first pass or by
        // the method lookup, and must then agree: after a declare of f with a and b it is 3, and a
        // body of f with a alone gives 2 and fails.
        if (function->parameterCount == 0xFF)
            function->parameterCount = uint8_t(n + 1);
        else if (function->parameterCount != n + 1)
            good = Fail(kMsgParameterCount);
    }
    if (good) {
        if (emit)
            depth = n + 1;
        if (lexer->Current() == u':') {
            lexer->NextChar();
            colon = true;
            terminators = kEndWords;
        }
        // A method of a derived class gets "parent" as a hidden first local, typed as the parent
        // class so that names are looked up there. With one parameter, "me" is slot 1, the return
        // address 2 and "parent" 3. It must be pushed before the body so that the body's own
        // locals start above it.
        if (currentClass && currentClass->parent) {
            withParent = true;
            auto parent = std::make_unique<FIELD>("parent");
            parent->flags = FIELD::kConstant | FIELD::kParentVariable;
            parent->assigned = 1;
            parent->number = depth + 1;
            parent->value.type = TYPE_OBJECT;
            parent->SetClassName(currentClass->parent->name);
            if (emit)
                function->AddLocalName(STRING("parent"), uint32_t(parent->number));
            locals.push_back(std::move(parent));
            Op8(OP_Repush, 2);
            Push();
        }
        good = CompileBracketBlock();
        terminators = nullptr;
        // No return noted a type, so the function counts as giving nil.
        if (function->resultType == TYPE_NONE)
            function->resultType = TYPE_NIL;
        if (good && withParent) {
            // Removes the hidden "parent" value, which otherwise would lie on top of the return
            // address when Rts runs.
            Op8(OP_Pop, 1);
            Drop();
        }
        if (good && colon) {
            lexer->SkipBlanks();
            if (!lexer->MatchWord("end"))
                good = false;
            else
                lexer->SkipWord();
        }
        if (good) {
            Op(OP_Rts);
            Drop();
        }
    }
    // Runs after success and failure alike. The parameters, "me", "parent" and locals left by the
    // body go, and the enclosing function's locals become current again.
    ReleaseLocalsFrom(savedLocals);
    localsBase = savedBase;
    currentFunction = savedFunction;
    lambdaCounter = savedLambda;
    inFunction = savedInFunction;
    inBlock = savedInBlock;
    m_loopDepth = savedLoops;
    terminators = savedTerminators;
    return good;
}

// The second pass of a function: its code where it stands, behind a jump
// over it, the depth of the code around it kept. A lambda's body, inside a
// statement, begins a source record of its own when one is open.
bool COMPILER::EmitFunction(FUNCTION* function, bool lambda)
{
    const uint32_t jump = JumpForward(OP_Jump);
    if (lambda && recordOpen)
        OpenRecord(lexer->position);
    const int32_t saved = depth;
    // The start is taken after the jump and the end after the Rts, so the range holds exactly the
    // function's own code, including functions nested in it. The body sets depth to its own frame,
    // which is why the surrounding depth is saved and put back.
    function->codeStart = Here();
    const bool good = CompileFunctionBody(function);
    function->codeEnd = Here();
    depth = saved;
    return good && PatchJump(jump, Here());
}

// Functions are defined outside blocks and other functions. One that a declare or the first pass
// has made is reused, which keeps its index the same for calls compiled before its body.
bool COMPILER::CompileTo()
{
    if (inBlock || inFunction)
        return false;
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    FUNCTION* function = FindFunctionByName(name.c_str());
    if (function) {
        lexer->SkipWord();
    } else {
        int32_t index;
        if (!DeclareFunction(index))
            return false;
        function = functions[size_t(index)].get();
    }
    return emit ? EmitFunction(function, false) : CompileFunctionBody(function);
}

// Announces a function and its parameter count ahead of its body, up to "end", and emits no code.
// The first pass refuses a second declare of a name; the second pass expects to find the function
// and reads the names again to move past them.
bool COMPILER::CompileDeclare()
{
    if (inFunction)
        return Fail(kMsgDeclareInFunction);
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    FUNCTION* function = FindFunctionByName(name.c_str());
    if (emit) {
        if (!function)
            return Fail(kMsgParseFirst);
        lexer->SkipWord();
    } else if (function) {
        if (function->declared)
            return Fail(kMsgAlreadyDeclared);
        lexer->SkipWord();
    } else {
        int32_t index;
        if (!DeclareFunction(index))
            return false;
        function = functions[size_t(index)].get();
    }
    const size_t savedLocals = locals.size();
    const uint32_t savedBase = localsBase;
    FUNCTION* savedFunction = currentFunction;
    localsBase = uint32_t(locals.size());
    currentFunction = function;
    inFunction = 1;
    function->declared = 1;
    // These records serve to read and count the names and are released below; the function keeps
    // just the count. With a and b declared it is 3, "me" included.
    auto me = std::make_unique<FIELD>("me");
    locals.push_back(std::move(me));
    int32_t n = 0;
    bool good = true;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd()) {
            good = Fail(kMsgDeclareWithoutEnd);
            break;
        }
        if (lexer->MatchWord("end"))
            break;
        std::unique_ptr<FIELD> record = NewVariable();
        if (!record) {
            good = false;
            break;
        }
        locals.push_back(std::move(record));
        ++n;
        lexer->SkipBlanks();
        if (lexer->Current() == u',')
            lexer->NextChar();
    }
    if (good && n > kMaxParameters)
        good = Fail(kMsgTooManyArguments);
    if (good) {
        function->parameterCount = uint8_t(n + 1);
        lexer->SkipWord();
    }
    ReleaseLocalsFrom(savedLocals);
    localsBase = savedBase;
    currentFunction = savedFunction;
    // Zero is the value on entry, since a declare inside a function was refused at the top.
    inFunction = 0;
    return good;
}

// Compiles a lambda and leaves a function value on the stack. Inside a class the lambda becomes a
// method, identified by the enclosing function, the lambda counter and the parameter count;
// elsewhere it is an entry in the function table. Both passes must meet the lambdas in the same
// order to find the same function again.
bool COMPILER::CompileLambdaValue()
{
    FUNCTION* function = nullptr;
    if (currentClass) {
        const int32_t n = CountParameters(*lexer);
        if (n >= 0 && n <= kMaxParameters)
            function = currentClass->AddLambdaMethod(currentFunction, lambdaCounter, uint8_t(n + 1), process);
    } else {
        // The second pass, and every pass of a later compile of the same
        // program, finds the function the first pass made.
        int32_t index = -1;
        // A hit advances the counter here. A miss creates the function in the first pass and is an
        // error in the second, as no new functions may appear once code is emitted.
        if (FindLambdaFunction(index))
            ++lambdaCounter;
        else if (emit || !NewLambdaFunction(index))
            index = -1;
        if (index >= 0)
            function = functions[size_t(index)].get();
    }
    if (!function)
        return Fail(kMsgCannotCreateFunction);
    if (!emit) {
        const uint32_t start = lexer->position;
        const bool good = CompileFunctionBody(function);
        // In the first pass the range holds source positions of the lambda's text; EmitFunction
        // replaces them with code offsets in the second.
        function->codeStart = start;
        function->codeEnd = lexer->position;
        return good;
    }
    if (!EmitFunction(function, true))
        return false;
    if (currentClass) {
        // Searches from the innermost local outwards, so a lambda inside a lambda takes the
        // nearest "me". Slot 0 is used when none is found, which is where a constructor's frame
        // holds "me" while field values are compiled.
        int32_t me = 0;
        for (size_t i = locals.size(); i > 0; --i)
            if (std::strcmp(locals[i - 1]->name, "me") == 0) {
                me = locals[i - 1]->number;
                break;
            }
        if (!EmitLocal(OP_PushLocal, me))
            return false;
    } else {
        Op(OP_PushNil);
    }
    // The "me" or nil below and the function become one value, so depth grows by one for the two
    // instructions.
    Op16(OP_PushFunction, function->index);
    Push();
    return true;
}

// Compiles one "set" or "to" of a class; another word fails. A field's value is compiled straight
// into the constructor, while a method's code stands in the middle of it behind a jump, so the
// constructor runs past it.
bool COMPILER::CompileClassMember(SCRIPT_CLASS* scriptClass)
{
    if (lexer->MatchWord("set")) {
        lexer->SkipWord();
        const std::string name = lexer->IdentifierAfterBlanks();
        FIELD* field = name.empty() ? nullptr : scriptClass->AddField(name.c_str());
        if (!field)
            return false;
        lexer->SkipWord();
        if (!ReadUsing(field))
            return false;
        CopyName(usingTypeName, sizeof usingTypeName, field->className);
        bool failed = false;
        const int32_t type = CompileExpression(&failed);
        if (failed || type == TYPE_NONE)
            return false;
        field->value.type = int8_t(type);
        if (!field->className[0])
            field->SetClassName(objectClassName);
        field->flags |= FIELD::kTypedInThisPass;
        // The constructor's "me" is slot 0. Depth goes from 1 to 2 with the value and to 3 with
        // "me", and SetObjectField brings it back to 1, ready for the next member.
        if (!EmitLocal(OP_PushLocal, 0))
            return false;
        Push();
        Op16(OP_SetObjectField, uint16_t(field->number));
        Drop(2);
        return true;
    }
    if (!lexer->MatchWord("to"))
        return false;
    lexer->SkipWord();
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty() || name.size() > kMaxFunctionNameLength)
        return Fail(name.empty() ? kMsgInvalidName : kMsgFunctionNameTooLong);
    lexer->SkipWord();
    // The count is part of the method's identity, so methods of one name with different counts are
    // looked up separately. It must be known here, before CompileFunctionBody reads the names.
    const int32_t n = CountParameters(*lexer);
    if (n < 0)
        return false;
    if (n > kMaxParameters)
        return Fail(kMsgTooManyArguments);
    FUNCTION* method = scriptClass->AddMethod(name.c_str(), uint8_t(n + 1), process);
    if (!method)
        return false;
    return emit ? EmitFunction(method, false) : CompileFunctionBody(method);
}

// Compiles a class statement. Its code is one constructor: the parent's constructor call, then the
// field values in source order with the methods jumped over, then Rts. An LJump leads the
// surrounding program past the whole of it, so the code runs only when an object is made.
bool COMPILER::CompileClass()
{
    uint32_t ljump = 0;
    if (emit) {
        Op(OP_LJump);
        ljump = Here();
        Long(0);
    }
    SCRIPT_CLASS* scriptClass = DeclareClass();
    if (!scriptClass)
        return false;
    lexer->SkipBlanks();
    if (lexer->MatchWord("inherit")) {
        lexer->SkipWord();
        SCRIPT_CLASS* parent = FindClassAhead();
        if (!parent)
            return Fail(kMsgNoParentClass);
        lexer->SkipWord();
        if (!scriptClass->SetParent(parent))
            return Fail(kMsgCannotInherit);
    }
    // The first pass creates the constructor and later ones find it. It exists even for a class
    // without fields, because CompileNewScriptObject and derived classes call it.
    FUNCTION* constructor = FindConstructor(*scriptClass);
    if (!constructor)
        constructor = scriptClass->AddMethod(ConstructorName(*scriptClass).c_str(), 1, process);
    if (!constructor)
        return false;
    SCRIPT_CLASS* savedClass = currentClass;
    const uint8_t savedRecord = recordOpen;
    const int32_t savedLambda = lambdaCounter;
    const int32_t savedDepth = depth;
    currentClass = scriptClass;
    lambdaCounter = 0;
    if (emit) {
        depth = 1;  // the constructor's frame holds "me"
        constructor->codeStart = Here();
        if (SCRIPT_CLASS* parent = scriptClass->parent) {
            FUNCTION* parentConstructor = FindConstructor(*parent);
            const int32_t parentIndex = ClassIndex(parent);
            if (!parentConstructor || parentIndex < 0)
                return false;
            // Calls the parent's constructor on the same object, before this class's own field
            // values, so those can replace what the parent set. Locals opens a frame over the copy
            // of "me", in which PushLocal 0 passes it on, and KillLocals closes it. The sequence
            // leaves nothing behind, so depth stays 1.
            Op8(OP_PushLocal, 0);
            Op8(OP_Locals, 1);
            Op8(OP_PushLocal, 0);
            Op16(OP_Jsr, uint16_t(parentConstructor->index | kClassBit));
            Word(uint16_t(parentIndex));
            Op(OP_KillLocals);
        }
    }
    bool good = true;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd()) {
            good = false;
            break;
        }
        if (lexer->MatchWord("end"))
            break;
        // Each member gets a source record of its own, closed by UpdateRecord after it; the state
        // of the surrounding record is put back at the end.
        OpenRecord(lexer->position);
        if (!lexer->IsIdentifierAhead(nullptr)) {
            good = Fail(kMsgInvalidName);
            break;
        }
        if (!CompileClassMember(scriptClass)) {
            good = false;
            break;
        }
        UpdateRecord();
    }
    if (good) {
        if (emit) {
            Op(OP_Rts);
            constructor->codeEnd = Here();
            const uint32_t target = Here();
            // Writes the absolute code offset into the LJump's operand, low byte first: a target
            // of 0x1234 is stored as 34 12 00 00.
            for (int i = 0; i < 4; ++i)
                m_code[ljump + i] = uint8_t(target >> (8 * i));
        }
        lexer->SkipWord();
        // Subclasses declared before see what this statement added.
        NumberClasses(scriptClass);
    }
    recordOpen = savedRecord;
    currentClass = savedClass;
    lambdaCounter = savedLambda;
    if (emit)
        depth = savedDepth;
    return good;
}

// Leaves the new object on the stack with its constructor already run. PushTop makes a copy that
// serves as the constructor's "me" and goes away with the frame, so depth counts the object alone.
bool COMPILER::CompileNewScriptObject(SCRIPT_CLASS* scriptClass)
{
    const int32_t index = ClassIndex(scriptClass);
    FUNCTION* constructor = FindConstructor(*scriptClass);
    if (index < 0 || !constructor)
        return false;
    Op16(OP_NewScriptable, uint16_t(index));
    Push();
    Op(OP_PushTop);
    Op8(OP_Locals, 1);
    Op8(OP_PushLocal, 0);
    Op16(OP_Jsr, constructor->index);
    Op(OP_KillLocals);
    return true;
}

// Native classes are looked up first, so a script class of the same name is not reached.
// objectClassName tells the caller the class of the value, which set uses to type a variable that
// has no class yet.
bool COMPILER::CompileNew()
{
    const std::string name = lexer->IdentifierAfterBlanks();
    if (name.empty())
        return false;
    int32_t native;
    if (FindNativeClass(name.c_str(), native)) {
        if (!natives[size_t(native)]->create)
            return Fail(kMsgStaticClass);
        CopyName(objectClassName, sizeof objectClassName, name);
        Op16(OP_New, uint16_t(native));
        Push();
        lexer->SkipWord();
        return true;
    }
    SCRIPT_CLASS* scriptClass = FindClass(name.c_str());
    if (!scriptClass)
        return false;
    // A class cannot create an object of itself anywhere in its own statement, in field values or
    // in methods.
    if (scriptClass == currentClass)
        return Fail(kMsgRecursiveNew);
    CopyName(objectClassName, sizeof objectClassName, name);
    if (!CompileNewScriptObject(scriptClass))
        return false;
    lexer->SkipWord();
    return true;
}

// The size is fixed at compile time: a model with three fields gives a plain PushInteger 3, and
// the model is not consulted at run time.
bool COMPILER::CompileModelSize()
{
    MODEL* model = FindModelAhead();
    if (!model)
        return false;
    lexer->SkipWord();
    Op32(OP_PushInteger, uint32_t(model->fields.size()));
    Push();
    return true;
}
