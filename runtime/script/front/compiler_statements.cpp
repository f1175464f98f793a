// COMPILER: the instruction dispatch and the statements: blocks, if,
// cases, repeat, while, foreach, exit, return, call, the value
// instructions with fixed operands, the list instructions whose operands
// are written before the list, and the compile-time directives.
//
// What always holds: a loop binds every exit made inside it (and no
// other) before it returns; an exit outside every loop is refused; a block
// pops what it pushed.
#include <cstring>

#include "runtime/script/front/compiler.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/program/instruction_set.h"

namespace {

// Word lists end with a null pointer, which is where the loop that prints them stops.
const char* const kEndWords[] = {"end", nullptr};
// The order matters: CompileIf uses the index of the matched word, 0 for "else" and 2 for "end",
// and takes what remains as "elseif".
const char* const kIfWords[] = {"else", "elseif", "end", nullptr};
// Stands in an operand's type list for "whatever has a value"; CompileOperands catches it before
// it could reach CompileExpressionOfType as a type.
constexpr int32_t kAny = -1;
constexpr uint32_t kMaxBlockNesting = 256;
constexpr uint32_t kMaxIncludeDepth = 32;

}  // namespace

// One routine serves both kinds of block, chosen by the member terminators: null means '[' to ']',
// otherwise the block ends at one of the words. A closing ']' is consumed here, a closing word is
// not, since the caller may need to know which one it was.
bool COMPILER::CompileBracketBlock()
{
    // The test comes before anything is saved or counted, so this early return has nothing to
    // restore. Blocks compile by recursion, and the limit bounds how deep that goes: m_nesting 0
    // to 255 passes, 256 is refused.
    if (m_nesting >= kMaxBlockNesting) {
        Print(kMsgTooDeep);
        return Fail(TooDeepWords(kMaxBlockNesting, SourcePlace(lexer->position)).c_str());
    }
    ++m_nesting;
    const uint8_t savedInBlock = inBlock;
    // Blocks compiled inside this one set the member terminators and clear it again, so the check
    // for the closing word below must use this saved copy and not the member.
    const char* const* savedTerminators = terminators;
    inBlock = 1;
    lexer->SkipBlanks();
    bool good = true;
    if (!terminators && lexer->Current() != u'[') {
        Print(kMsgExpectOpen);
        good = false;
    }
    if (good) {
        if (lexer->Current() == u'[')
            lexer->NextChar();
        // The count of locals and the stack depth at entry are the marks to which the block
        // returns: names made inside it are released, and the values it left above the old depth
        // are popped. Entered at depth 3 and left at 5, it emits a pop of 2.
        const size_t localCount = locals.size();
        const int32_t before = depth;
        good = CompileBlock();
        ReleaseLocalsFrom(localCount);
        if (good && emit && depth > before) {
            good = EmitPop(depth - before);
            // Code after the block must count from the height it had before it, or later pops and
            // exits would drop the wrong number of values.
            depth = before;
        }
        if (good) {
            lexer->SkipBlanks();
            if (savedTerminators) {
                // The word is matched but left in the text: CompileBlockToEnd and CompileIf skip
                // it themselves.
                if (lexer->MatchWordList(savedTerminators) < 0) {
                    Print(kMsgExpectTerminator);
                    for (const char* const* word = savedTerminators; *word; ++word) {
                        Print("'");
                        Print(*word);
                        Print("'");
                    }
                    Print("\n");
                    good = false;
                }
            } else if (lexer->Current() != u']') {
                Print(kMsgExpectClose);
                good = false;
            } else {
                lexer->NextChar();
            }
        }
    }
    // Success and failure both come through here, so the state of the enclosing block is put back
    // in either case.
    inBlock = savedInBlock;
    terminators = savedTerminators;
    --m_nesting;
    return good;
}

// A block that ends at one of the words, which the caller reads; without
// words, a bracketed block.
bool COMPILER::CompileBlockUpTo(const char* const* words)
{
    // The words travel to CompileBracketBlock through the member and are cleared afterwards, so
    // that the next plain bracketed block again insists on its '['.
    terminators = words;
    const bool good = CompileBracketBlock();
    terminators = nullptr;
    return good;
}

// A block up to "end", which is skipped.
bool COMPILER::CompileBlockToEnd()
{
    if (!CompileBlockUpTo(kEndWords))
        return false;
    // CompileBracketBlock has just matched "end" at this position, so the word skipped is that
    // one.
    lexer->SkipWord();
    return true;
}

// A loop's body: bracketed, or up to "end". The exits made inside it are
// left for CloseLoop to bind.
bool COMPILER::CompileLoopBody()
{
    lexer->SkipBlanks();
    const bool withEnd = lexer->Current() != u'[';
    // A count and not a flag, because loops nest: leaving an inner loop must still let CompileExit
    // accept an exit in the outer one. It goes down again on failure too.
    ++m_loopDepth;
    const bool good = withEnd ? CompileBlockToEnd() : CompileBlockUpTo(nullptr);
    --m_loopDepth;
    return good;
}

// The jump back to the loop's top; the loop's own test (`toEnd`) and every
// exit made since `exits` leave to the code after it.
bool COMPILER::CloseLoop(uint32_t top, uint32_t toEnd, size_t exits)
{
    if (!JumpBack(OP_Jump, top))
        return false;
    // Taken after the jump back has been written, so that the loop's test and its exits land
    // behind that jump and not on it, which would start the loop again.
    const uint32_t end = Here();
    if (!PatchJump(toEnd, end))
        return false;
    BindExits(exits, end);
    return true;
}

// Binds the exits from index first upwards and then cuts both lists back to first. What lies below
// belongs to enclosing loops and waits for their own CloseLoop. The two lists run in parallel and
// must keep the same length.
void COMPILER::BindExits(size_t first, uint32_t target)
{
    if (!emit) {
        m_exits.resize(first);
        m_exitDepths.resize(first);
        return;
    }
    for (size_t i = first; i < m_exits.size(); ++i) {
        const uint32_t operand = m_exits[i];
        // The exit was written at one stack depth and lands at the depth of the loop's end, so it
        // must drop the difference: recorded at 7 and bound at 4, it pops 3. A count of 0 is valid
        // and leaves a pop of nothing.
        const int32_t count = m_exitDepths[i] - depth;
        if (count < 0 || count > 255) {
            Print(kMsgPopTooLarge);
            // There is no early return, and CloseLoop reports success even so; that is why repeat,
            // while and foreach finish by testing m_error.
            m_error = 1;
        }
        // CompileExit writes the pop, its count byte, the jump's opcode and the jump's operand in
        // a row, so the count lies two bytes before the operand: with the pop at 100, the count is
        // at 101, the jump at 102 and the operand at 103.
        m_code[operand - 2] = uint8_t(count);
        if (!PatchJump(operand, target))
            m_error = 1;
    }
    m_exits.resize(first);
    m_exitDepths.resize(first);
}

bool COMPILER::CompileIf()
{
    if (!CompileExpressionOfType(TYPE_BOOLEAN))
        return false;
    const uint32_t toElse = JumpForward(OP_Jf);
    // The conditional jump takes the condition off the stack at run time, and the compiler's depth
    // has to follow.
    Drop();
    lexer->SkipBlanks();
    if (lexer->Current() == u'[') {
        if (!CompileBracketBlock())
            return false;
        lexer->SkipBlanks();
        // A second '[' right after the first block is read as the else branch, so a bracketed
        // block cannot stand there as something separate.
        if (lexer->Current() == u'[') {
            // This jump is written before toElse is patched: a false condition must land behind
            // it, at the start of the else branch, while the true branch runs into it and skips
            // that branch.
            const uint32_t toEnd = JumpForward(OP_Jump);
            if (!PatchJump(toElse, Here()) || !CompileBracketBlock())
                return false;
            return PatchJump(toEnd, Here());
        }
        return PatchJump(toElse, Here());
    }
    if (!CompileBlockUpTo(kIfWords))
        return false;
    const int32_t word = lexer->MatchWordList(kIfWords);
    lexer->SkipWord();
    // Index 2 is "end": there is no other branch, so a false condition simply continues here.
    if (word == 2)
        return PatchJump(toElse, Here());
    const uint32_t toEnd = JumpForward(OP_Jump);
    if (!PatchJump(toElse, Here()))
        return false;
    // "else" runs up to "end"; "elseif" is an if of its own.
    const bool good = word == 0 ? CompileBlockToEnd() : CompileIf();
    // With word blocks, an "elseif" chain recurses and its innermost arm consumes the single "end"
    // that closes the whole chain. The outer levels then patch their jumps to the same place as
    // the calls return.
    return good && PatchJump(toEnd, Here());
}

// Reads pairs of a condition and a bracketed body up to "end". The first true condition wins: its
// body ends in a jump past the whole statement, and a false one goes on to the next condition. If
// none is true, no body runs.
bool COMPILER::CompileCases()
{
    std::vector<uint32_t> toEnd;
    for (;;) {
        lexer->SkipBlanks();
        if (lexer->AtEnd())
            return false;
        if (lexer->MatchWord("end"))
            break;
        if (!CompileExpressionOfType(TYPE_BOOLEAN))
            return false;
        const uint32_t next = JumpForward(OP_Jf);
        Drop();
        // Every case body is bracketed: without '[' the block reports it.
        if (!CompileBracketBlock())
            return false;
        // Where the end lies is not yet known, so the operand of each body's jump is kept until
        // the loop is over. The jump must precede the patch of next, or a false condition would
        // land on it and skip the remaining cases.
        toEnd.push_back(JumpForward(OP_Jump));
        OpenRecord(lexer->position);
        if (!PatchJump(next, Here()))
            return false;
    }
    lexer->SkipWord();
    for (uint32_t operand : toEnd)
        if (!PatchJump(operand, Here()))
            return false;
    return true;
}

bool COMPILER::CompileRepeat()
{
    if (!CompileExpressionOfType(TYPE_NUMERIC))
        return false;
    // The count stays on the stack as the loop's counter. The test works on a copy of it and the
    // conditional jump uses up the result, so the depth does not change. A count of 2 is tested as
    // 2, 1 and 0, and the body runs twice; 0 or less runs it not at all.
    const uint32_t top = Here();
    Op(OP_PushTop);
    Op(OP_PushZero);
    Op(OP_Cmple);
    const uint32_t toExit = JumpForward(OP_Jt);
    Op(OP_Dec);
    // Marks how many exits are pending before the body, so that CloseLoop binds those the body
    // adds and leaves the outer loops' alone.
    const size_t exits = m_exits.size();
    if (!CompileLoopBody())
        return false;
    OpenRecord(lexer->position);
    if (!CloseLoop(top, toExit, exits))
        return false;
    // Removes the counter. It stands at the loop's end, where the failed test and the exits both
    // arrive with the counter still on the stack, so one pop serves them all.
    Op8(OP_Pop, 1);
    Drop();
    UpdateRecord();
    return m_error == 0;
}

bool COMPILER::CompileWhile()
{
    // The top lies before the condition, so the jump back evaluates it anew for each turn.
    const uint32_t top = Here();
    if (!CompileExpressionOfType(TYPE_BOOLEAN))
        return false;
    const uint32_t toEnd = JumpForward(OP_Jf);
    Drop();
    const size_t exits = m_exits.size();
    if (!CompileLoopBody())
        return false;
    OpenRecord(lexer->position);
    if (!CloseLoop(top, toEnd, exits))
        return false;
    UpdateRecord();
    return m_error == 0;
}

// On the stack a loop has the loop variable's slot if the name is new, then the collection, then a
// counter. Failures break out of the do block, so that the names made here are released and
// inBlock is restored on every path.
bool COMPILER::CompileForeach()
{
    const uint8_t savedInBlock = inBlock;
    inBlock = 1;
    bool good = false;
    const size_t localCount = locals.size();
    do {
        const std::string name = lexer->IdentifierAfterBlanks();
        if (name.empty())
            break;
        FIELD* variable = FindVariable(name.c_str());
        if (variable) {
            // A variable that already exists is used as it is and keeps its name after the loop; a
            // new one gets a slot filled with nil, and its name ends with the loop.
            lexer->SkipWord();
        } else {
            std::unique_ptr<FIELD> record = NewVariable();
            if (!record)
                break;
            variable = record.get();
            if (!DeclareVariable(record.release()))
                break;
            Op(OP_PushNil);
            Push();
        }
        // Items may have different types, so a variable with no type yet is marked unknown and not
        // given the type of one item.
        if (variable->value.type == TYPE_NONE)
            variable->value.type = TYPE_UNKNOWN;
        variable->assigned = 1;
        lexer->SkipBlanks();
        if (lexer->MatchWord("place")) {
            lexer->SkipWord();
            const std::string placeName = lexer->IdentifierAfterBlanks();
            if (placeName.empty() || placeName == name)
                break;
            if (FindVariable(placeName.c_str())) {
                lexer->SkipWord();
            } else {
                std::unique_ptr<FIELD> record = NewVariable();
                if (!record)
                    break;
                // This name gets no slot of its own but stands for the loop's counter. It is
                // declared before the collection is pushed, so the number it receives is the slot
                // the collection will take: if that is 5, the counter is at 6.
                FIELD* place = record.get();
                if (!DeclareVariable(record.release()))
                    break;
                // The counter lies one above the collection's slot.
                place->number += 1;
                place->value.type = TYPE_NUMERIC;
                place->assigned = 1;
            }
        }
        lexer->SkipBlanks();
        if (!lexer->MatchWord("in"))
            break;
        lexer->SkipWord();
        bool failed = false;
        const uint32_t collectionAt = Here();
        const int32_t collection = CompileExpression(&failed);
        // The collection is a local variable, pushed (a copy) and nothing more.
        const bool localPushed = emit && Here() == collectionAt + 2 && m_code[collectionAt] == OP_PushLocal;
        if (failed || !(collection == TYPE_LIST || collection == TYPE_OBJECT || collection == TYPE_UNKNOWN ||
                        collection == TYPE_NIL || collection == TYPE_STRING))
            break;
        // As a signed 32-bit number this is -1, the counter's value before the first step.
        Op32(OP_PushInteger, 0xFFFFFFFFu);
        Push();
        // The jump back comes to the iterate instruction and not to the collection's expression,
        // which is therefore evaluated once.
        const uint32_t top = Here();
        if (!EmitVariable(OP_IterateGlobal, OP_IterateLocal, variable))
            break;
        const uint32_t toEnd = JumpForward(OP_Jf);
        lexer->SkipBlanks();
        if (lexer->MatchWord("with")) {
            lexer->SkipWord();
            const int32_t filter = CompileExpression(&failed);
            if (failed || filter != TYPE_BOOLEAN)
                break;
            // An item the filter rejects jumps straight back to the step for the next item,
            // without touching the body or leaving the loop.
            if (!JumpBack(OP_Jf, top))
                break;
            Drop();
        }
        const size_t exits = m_exits.size();
        if (!CompileLoopBody() || !CloseLoop(top, toEnd, exits))
            break;
        // This has to wait until the loop is closed, because the filter, the step and the body
        // must all be in the code before they can be searched for changes to the list.
        if (localPushed)
            WalkLocalListInPlace(collectionAt);
        OpenRecord(lexer->position);
        good = m_error == 0;
    } while (false);
    // The loop's own names end with it; their slots stay counted and the
    // statement loop pops them.
    ReleaseLocalsFrom(localCount);
    inBlock = savedInBlock;
    return good;
}

// A foreach walks a copy of its collection, so whatever the loop does to
// the variable it walks, the walk sees the items it had when the loop
// began. A local that nothing in the loop (the filter, the body, the step
// into the loop variable) changes or takes a reference to cannot change
// while it is walked: no call reaches a caller's locals but through such a
// reference, and no other thread reads a thread's stack. Its push then
// becomes a push by reference and the list is walked where it lies. A
// global is always copied: a call or another thread may change it.
// `pushAt` holds the PushLocal of the collection.
void COMPILER::WalkLocalListInPlace(uint32_t pushAt)
{
    // Skips the push itself, two bytes of opcode and slot, so that the search covers the rest of
    // the loop.
    const uint32_t loopAt = pushAt + 2;
    // The byte after the opcode is the slot of the walked local. If the search meets an
    // instruction whose length it cannot tell, it answers no and the copy stays. Both pushes have
    // the same length, so changing the opcode alone moves no code and no jump.
    if (LeavesVariableAlone(m_code.data() + loopAt, Here() - loopAt, false, m_code[pushAt + 1]))
        m_code[pushAt] = OP_PushRefLocal;
}

bool COMPILER::CompileExit()
{
    if (m_loopDepth == 0)
        return Fail(kMsgExitOutsideLoop);
    if (emit) {
        // The count is a placeholder: how much to drop depends on the depth at the loop's end,
        // which BindExits fills in.
        Op8(OP_Pop, 0);
        const uint32_t operand = JumpForward(OP_Jump);
        m_exits.push_back(operand);
        m_exitDepths.push_back(depth);
    }
    return true;
}

bool COMPILER::CompileReturn()
{
    if (!inFunction || !currentFunction)
        return Fail(kMsgReturnOutside);
    // The result is compiled as a value even where the surrounding code asked for references, and
    // the old mode returns before the failure test.
    const uint8_t savedReference = referenceMode;
    referenceMode = 0;
    bool failed = false;
    const int32_t type = CompileExpression(&failed);
    referenceMode = savedReference;
    if (failed)
        return false;
    NoteResultType(type);
    Op(OP_SetResult);
    Drop();
    const int32_t parameters = currentFunction->parameterCount;
    // Whatever lies above the parameters is dropped before the return: with 2 parameters and a
    // depth of 5, three values go and the parameters stay.
    if (emit && depth > parameters && !EmitPop(depth - parameters))
        return false;
    Op(OP_Rts);
    return true;
}

bool COMPILER::CompileCall()
{
    bool failed = false;
    CompileExpression(&failed);
    return !failed && CompileValueCall(true);
}

// Compiles the operands in order, leaving their values on the stack in that order. The reference
// mode is set anew for each one and put back before a failure is reported, so a failed operand
// does not leave it changed.
bool COMPILER::CompileOperands(int32_t count, const int32_t* types, bool reference, bool numbered)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t saved = referenceMode;
        referenceMode = reference ? 1 : 0;
        bool good;
        if (types[i] == kAny) {
            bool failed = false;
            const int32_t type = CompileExpression(&failed);
            good = !failed && type != TYPE_NONE;
        } else {
            good = CompileExpressionOfType(types[i]);
        }
        referenceMode = saved;
        if (!good) {
            if (numbered)
                Print(i == 0 ? kMsgParameter1 : kMsgParameter2);
            return false;
        }
    }
    return true;
}

// item, removeitem, lastput, firstput, setitem: the operands are written
// before the list but run after it, so their code is moved behind the
// list's.
bool COMPILER::CompileDeferred(int32_t index)
{
    static const int32_t kIndex[] = {TYPE_NUMERIC};
    static const int32_t kValue[] = {kAny};
    static const int32_t kIndexValue[] = {TYPE_NUMERIC, kAny};
    const int32_t* types = kIndex;
    int32_t count = 1;
    uint8_t opcode = OP_ListItem;
    switch (index) {
    case I_item: opcode = OP_ListItem; break;
    case I_removeitem: opcode = OP_ListDeleteItem; break;
    case I_lastput: types = kValue; opcode = OP_ListAddLast; break;
    case I_firstput: types = kValue; opcode = OP_ListAddFirst; break;
    default: types = kIndexValue; count = 2; opcode = OP_ListSetItem; break;
    }
    // Operand code is compiled from here, cut out, and put back after the list's code. With the
    // cut at 200, six bytes of operands and three of list, the list ends up at 200 to 202 and the
    // operands at 203 to 208.
    const uint32_t cut = Here();
    // Taken before the operands are compiled: that withdraws the offer, so a list instruction
    // nested in an operand cannot claim the variable meant for this one.
    const FIELD* inPlace = TakeInPlaceTarget(cut);
    const uint32_t functionCount = uint32_t(functions.size());
    std::vector<uint32_t> starts;
    // Remembers where each known function starts, to tell afterwards which ones were given code
    // while the operands were compiled.
    if (emit)
        for (const auto& function : functions)
            starts.push_back(function->codeStart);
    if (!CompileOperands(count, types, false, false))
        return false;
    std::vector<uint8_t> operands(m_code.begin() + cut, m_code.end());
    m_code.resize(cut);
    const uint8_t saved = referenceMode;
    // Reading an item needs no copy of the list, so item takes it by reference; the other four
    // change what they get and take it by value.
    referenceMode = index == I_item ? 1 : 0;
    const bool good = CompileExpressionOfType(TYPE_LIST);
    referenceMode = saved;
    if (!good)
        return false;
    if (inPlace) {
        // Operands that made or moved no function can move again.
        bool movable = functions.size() == functionCount;
        for (uint32_t i = 0; movable && i < functionCount; ++i)
            movable = functions[i]->codeStart == starts[i];
        if (EmitInPlace(inPlace, opcode, cut, operands, count, movable))
            return true;
    }
    if (emit) {
        const uint32_t moved = Here();
        m_code.insert(m_code.end(), operands.begin(), operands.end());
        // Lambdas among the operands moved with their code.
        const uint32_t end = cut + uint32_t(operands.size());
        for (uint32_t i = 0; i < functions.size(); ++i) {
            FUNCTION* function = functions[i].get();
            const bool changed = i >= functionCount || function->codeStart != starts[i];
            if (changed && function->codeStart != FUNCTION::kNoCode && function->codeStart >= cut &&
                function->codeStart <= end) {
                // Start and end shift by the length of the list's code. In the example above that
                // is 203 - 200 = 3, so a lambda that started at 202 now starts at 205.
                function->codeStart += moved - cut;
                function->codeEnd += moved - cut;
            }
        }
    }
    Op(opcode);
    // The list and its operands give way to one result, so the depth falls by the number of
    // operands.
    Drop(count);
    (void)functionCount;
    return true;
}

bool COMPILER::CompileDirectiveDeclared(bool whenDeclared)
{
    lexer->SkipBlanks();
    uint32_t n = 0;
    if (!lexer->IsIdentifierAhead(&n))
        return false;
    const std::string name = lexer->IdentifierAhead();
    FIELD* variable = FindVariable(name.c_str());
    FUNCTION* function = FindFunctionByName(name.c_str());
    const bool isClass = FindClass(name.c_str()) || IsNativeClassName(name.c_str());
    bool compile;
    if (whenDeclared) {
        // Being in the table is not enough for a variable or a function: the variable must carry
        // its typed flag and the function must be marked declared.
        compile = (variable && (variable->flags & FIELD::kTypedInThisPass)) || (function && function->declared) ||
                  FindModel(name.c_str()) || isClass;
    } else {
        compile = !(variable || function || FindModel(name.c_str()) || isClass);
        // The name is overwritten in the text with as many underscores, so positions stay the
        // same. When the second pass reads the directive, the block may already have declared the
        // name; the underscores make the test come out as it did in the first pass.
        if (compile)
            lexer->Overwrite(lexer->position, n, u'_');
    }
    lexer->SkipWord();
    const uint8_t savedEmit = emit;
    // A block that is left out is still parsed, with emission off, because that is how its "end"
    // is found. It must therefore be well formed.
    if (!compile)
        emit = 0;
    const bool good = CompileBlockToEnd();
    emit = savedEmit;
    return good;
}

bool COMPILER::CompileForceListToVector()
{
    uint8_t flags[2];
    for (uint8_t& flag : flags) {
        lexer->SkipBlanks();
        if (lexer->MatchWord("true"))
            flag = 1;
        else if (lexer->MatchWord("false"))
            flag = 0;
        else
            return false;
        lexer->SkipWord();
    }
    // The members are set after both words have been read, so a missing second word leaves both
    // unchanged.
    vectorFlag = flags[0];
    nestedVectorFlag = flags[1];
    return true;
}

bool COMPILER::ExecuteInstruction(int32_t index)
{
    static const int32_t kN[] = {TYPE_NUMERIC, TYPE_NUMERIC};
    static const int32_t kB[] = {TYPE_BOOLEAN, TYPE_BOOLEAN};
    static const int32_t kA[] = {kAny, kAny, kAny};
    static const int32_t kL[] = {TYPE_LIST};
    static const int32_t kLF[] = {TYPE_LIST, TYPE_FUNCTION};
    static const int32_t kF[] = {TYPE_FUNCTION};
    // The result takes the operand's place, so the depth stays the same. With two operands, in the
    // helper below, one result replaces two values and a single Drop accounts for it.
    auto one = [&](const int32_t* types, uint8_t opcode, bool reference, bool numbered) {
        if (!CompileOperands(1, types, reference, numbered))
            return false;
        Op(opcode);
        return true;
    };
    auto two = [&](const int32_t* types, uint8_t opcode, bool reference, bool numbered) {
        if (!CompileOperands(2, types, reference, numbered))
            return false;
        Op(opcode);
        Drop();
        return true;
    };
    switch (index) {
    case I_let: return CompileLet();
    case I_set: return CompileSet();
    case I_repeat: return CompileRepeat();
    case I_return: return CompileReturn();
    case I_exit: return CompileExit();
    case I_if: return CompileIf();
    case I_sum: return two(kN, OP_Add, false, true);
    case I_sub: return two(kN, OP_Sub, false, true);
    case I_mul: return two(kN, OP_Mul, false, true);
    case I_div: return two(kN, OP_Div, false, true);
    case I_mod: return two(kN, OP_Mod, false, true);
    case I_power: return two(kN, OP_Pow, false, true);
    case I_integer: return one(kN, OP_Integer, false, true);
    case I_cos: return one(kN, OP_Cos, false, false);
    case I_sin: return one(kN, OP_Sin, false, false);
    case I_tan: return one(kN, OP_Tan, false, false);
    case I_acos: return one(kN, OP_ACos, false, false);
    case I_asin: return one(kN, OP_ASin, false, false);
    case I_atan: return one(kN, OP_ATan, false, false);
    case I_squareroot: return one(kN, OP_Sqr, false, false);
    case I_e: return one(kN, OP_Exp, false, false);
    case I_log: return one(kN, OP_Log, false, false);
    case I_abs: return one(kN, OP_Abs, false, false);
    case I_less: return two(kN, OP_Cmpl, false, true);
    case I_greater: return two(kN, OP_Cmpg, false, true);
    case I_lessequal: return two(kN, OP_Cmple, false, true);
    case I_greaterequal: return two(kN, OP_Cmpge, false, true);
    case I_equal: return two(kA, OP_Is, false, true);
    case I_different: return two(kA, OP_IsNot, false, true);
    // Same opcode as equal; the difference is that the operands are compiled in reference mode.
    case I_is: return two(kA, OP_Is, true, true);
    case I_and: return two(kB, OP_And, false, false);
    case I_or: return two(kB, OP_Or, false, false);
    case I_eor: return two(kB, OP_Xor, false, false);
    case I_not: return one(kB, OP_Not, false, false);
    case I_isnumber: return one(kA, OP_IsNumber, false, false);
    case I_isprocessid: return one(kA, OP_IsProcessID, false, false);
    case I_isiterator: return one(kA, OP_IsIterator, false, false);
    case I_isfunction: return one(kA, OP_IsFunction, false, false);
    case I_isstring: return one(kA, OP_IsText, true, false);
    case I_isboolean: return one(kA, OP_IsBoolean, true, false);
    case I_islist: return one(kA, OP_IsList, true, false);
    case I_isobject: return one(kA, OP_IsObject, true, false);
    case I_isempty:
        if (!CompileOperands(1, kL, true, false))
            return false;
        // Emptiness is a count compared with zero. The count replaces the list, and the comparison
        // replaces the count and the zero, so one value remains and no Drop is needed.
        Op(OP_ListCount);
        Op(OP_PushZero);
        Op(OP_Cmpeq);
        return true;
    case I_count: return one(kL, OP_ListCount, true, false);
    case I_butlast: return CompileListEnd(OP_ListDeleteLast);
    case I_butfirst: return CompileListEnd(OP_ListDeleteFirst);
    case I_tostring: return one(kA, OP_ToString, false, false);
    case I_toseparatedstring:
        if (!CompileOperands(3, kA, true, false))
            return false;
        Op(OP_ToSeparatedString);
        Drop(2);
        return true;
    case I_sort: return two(kLF, OP_SortList, false, false);
    case I_settracerfunction:
        if (!CompileOperands(1, kF, false, false))
            return false;
        Op(OP_SetTracerFunction);
        // The instruction uses up the function and leaves no result.
        Drop();
        return true;
    case I_item:
    case I_removeitem:
    case I_lastput:
    case I_firstput:
    case I_setitem: return CompileDeferred(index);
    case I_true: Op(OP_PushTrue); Push(); return true;
    case I_false: Op(OP_PushFalse); Push(); return true;
    case I_random: Op(OP_Rand); Push(); return true;
    case I_processid: Op(OP_ProcessID); Push(); return true;
    case I_breakpoint: Op(OP_Breakpoint); return true;
    case I_nil:
        Op(OP_PushNil);
        Push();
        lexer->SkipBlanks();
        if (lexer->MatchWord("using")) {
            lexer->SkipWord();
            return ReadCastName(objectClassName);
        }
        return true;
    case I_call: return CompileCall();
    case I_while: return CompileWhile();
    case I_cases: return CompileCases();
    case I_foreach: return CompileForeach();
    case I_to: return CompileTo();
    case I_declare: return CompileDeclare();
    case I_persistent: return CompilePersistent();
    case I_model: return CompileModel();
    case I_modelsize: return CompileModelSize();
    case I_lambda: return CompileLambdaValue();
    case I_new: return CompileNew();
    case I_class: return CompileClass();
    case I_include: {
        // A file that includes itself would recurse without end; the limit stops it once 32
        // inclusions are open.
        if (m_includeDepth >= kMaxIncludeDepth)
            return Fail(kMsgIncludeTooDeep);
        ++m_includeDepth;
        const uint8_t savedRecord = recordOpen;
        const bool good = Include();
        recordOpen = savedRecord;
        --m_includeDepth;
        return good;
    }
    case I_ifdeclared: return CompileDirectiveDeclared(true);
    case I_ifnotdeclared: return CompileDirectiveDeclared(false);
    case I_forcelisttovector: return CompileForceListToVector();
    case I_system:
    case I_ischar: return Fail(kMsgNotImplemented);
    case I_isword: Print(kMsgNotImplemented); return true;
    // These words belong to the statements that read them, so meeting one here emits nothing and
    // prints nothing; the caller gets false.
    default: return false;  // end, using, inherit, else, elseif, in
    }
}
