// COMPILER: the object, the two passes, the statement loop and its error
// report, emission and jump patching, preparing the VM and writing the
// compiled form.
//
// What always holds: the first pass parses exactly as the second and
// leaves the symbol tables the second finds again by name; only the
// second pass writes code; a compile that fails reports once (the
// error-reported flag) and leaves no VM.
#include "runtime/script/front/compiler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/front/compiler_messages.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/natives/script_message_box.h"

namespace {

// Compiled programs compile run-time lambdas through the front end; the
// compiler is linked in wherever programs are made (CreateScriptFromData).
const bool g_lambdaCompilerInstalled = [] {
    SetLambdaCompiler(CompileLambdaForProgram);
    return true;
}();

std::atomic<COMPILER::UNKNOWN_WORD_HINT> g_unknownWordHint{nullptr};

// A compile error's report in a box, as a run error's is: once, not again
// for the same report (a scene making the same broken object every frame).
// Scripts compile on more than one thread: the last report is shared.
void ShowCompileErrorBox(const std::string& report)
{
    static std::mutex guard;
    static std::string last;
    const std::string text = BoxLines(report);
    {
        std::lock_guard<std::mutex> held(guard);
        if (text == last)
            return;
        last = text;
    }
    ShowScriptNotice(text.c_str(), "SCRIPT ERROR!!!");
}

}  // namespace

void COMPILER::SetUnknownWordHint(UNKNOWN_WORD_HINT hint) { g_unknownWordHint.store(hint); }

std::string COMPILER::UnknownWordHint(const std::string& word)
{
    UNKNOWN_WORD_HINT hint = g_unknownWordHint.load();
    return hint ? hint(word) : std::string();
}

COMPILER::COMPILER() = default;

COMPILER::~COMPILER() = default;

bool COMPILER::Fail(const char* message)
{
    Print(message);
    return false;
}

// ---- emission

void COMPILER::Byte(uint8_t value)
{
    if (emit)
        m_code.push_back(value);
}

void COMPILER::Word(uint16_t value)
{
    if (emit) {
        m_code.push_back(uint8_t(value));
        m_code.push_back(uint8_t(value >> 8));
    }
}

void COMPILER::Long(uint32_t value)
{
    if (emit)
        for (int i = 0; i < 4; ++i)
            m_code.push_back(uint8_t(value >> (8 * i)));
}

void COMPILER::Op(uint8_t opcode) { Byte(opcode); }

void COMPILER::Op8(uint8_t opcode, uint8_t operand)
{
    Byte(opcode);
    Byte(operand);
}

void COMPILER::Op16(uint8_t opcode, uint16_t operand)
{
    Byte(opcode);
    Word(operand);
}

void COMPILER::Op32(uint8_t opcode, uint32_t operand)
{
    Byte(opcode);
    Long(operand);
}

uint32_t COMPILER::JumpForward(uint8_t opcode)
{
    Byte(opcode);
    const uint32_t operand = Here();
    Word(0);
    return operand;
}

bool COMPILER::PatchJump(uint32_t operand, uint32_t target)
{
    if (!emit)
        return true;
    const int64_t distance = int64_t(target) - int64_t(operand);
    if (distance < -32768 || distance > 32767)
        return Fail(kMsgJumpTooLong);
    m_code[operand] = uint8_t(distance);
    m_code[operand + 1] = uint8_t(uint16_t(distance) >> 8);
    return true;
}

bool COMPILER::JumpBack(uint8_t opcode, uint32_t target)
{
    if (!emit)
        return true;
    const uint32_t operand = JumpForward(opcode);
    return PatchJump(operand, target);
}

bool COMPILER::EmitPop(int32_t count)
{
    if (!emit || count == 0)
        return true;
    if (count < 0 || count > 255)
        return Fail(kMsgPopTooLarge);
    Op8(OP_Pop, uint8_t(count));
    return true;
}

bool COMPILER::EmitLocal(uint8_t opcode, int32_t index)
{
    if (!emit)
        return true;
    if (index < 0 || index > 255)
        return Fail(kMsgLocalIndexTooLarge);
    Op8(opcode, uint8_t(index));
    return true;
}

bool COMPILER::EmitVariable(uint8_t globalOpcode, uint8_t localOpcode, const FIELD* variable)
{
    if (!IsGlobal(variable))
        return EmitLocal(localOpcode, variable->number);
    Op16(globalOpcode, uint16_t(variable->number));
    return true;
}

void COMPILER::OpenRecord(uint32_t sourceStart)
{
    if (!emit || noSourceMap)
        return;
    SOURCE_RECORD record;
    record.codeStart = Here();
    record.sourceStart = sourceStart;
    record.line = lexer->LineAt(sourceStart);
    if (m_sourcePaths.empty() || m_sourcePaths.back() != sourcePath) {
        uint32_t index = 0;
        while (index < m_sourcePaths.size() && m_sourcePaths[index] != sourcePath)
            ++index;
        if (index == m_sourcePaths.size())
            m_sourcePaths.push_back(sourcePath);
        else
            m_sourcePaths.push_back(m_sourcePaths[index]);  // the current path stays last
    }
    record.path = uint32_t(m_sourcePaths.size() - 1);
    m_sourceMap.push_back(record);
    recordOpen = 1;
}

void COMPILER::UpdateRecord()
{
    if (!emit || !recordOpen || m_sourceMap.empty())
        return;
    m_sourceMap.back().codeEnd = Here();
    m_sourceMap.back().sourceEnd = lexer->position;
}

std::string COMPILER::SourcePlace(uint32_t position) const
{
    const std::string line = "line " + std::to_string(lexer->LineAt(position));
    return sourcePath[0] ? std::string("in ") + sourcePath + ", " + line : "at " + line;
}

const char* COMPILER::GetSourceMapPath(const SOURCE_RECORD& record) const
{
    return record.path < m_sourcePaths.size() ? m_sourcePaths[record.path].c_str() : "";
}

const SOURCE_RECORD* COMPILER::FindSourceRecord(uint32_t codeOffset) const
{
    // The innermost record is the last opened of those that hold the offset.
    for (size_t i = m_sourceMap.size(); i > 0; --i) {
        const SOURCE_RECORD& record = m_sourceMap[i - 1];
        if (record.codeStart < codeOffset && codeOffset <= record.codeEnd)
            return &record;
    }
    return nullptr;
}

void COMPILER::ShowSourceAt(uint32_t codeOffset)
{
    const SOURCE_RECORD* record = FindSourceRecord(codeOffset);
    if (record && showSourceCallback)
        showSourceCallback(GetSourceMapPath(*record), record->sourceStart, record->sourceEnd);
}

bool COMPILER::FindCodeLine(uint32_t codeOffset, std::string& path, uint32_t& line) const
{
    const SOURCE_RECORD* record = FindSourceRecord(codeOffset);
    if (!record)
        return false;
    path = GetSourceMapPath(*record);
    line = record->line;
    return true;
}

// ---- passes

void COMPILER::PassSetup()
{
    depth = 0;
    errorReported = 0;
    m_unknownWord.clear();
    m_aboutFailure.clear();
    m_noValueNative.clear();
    inFunction = 0;
    inBlock = 0;
    currentFunction = nullptr;
    currentClass = nullptr;
    lexer->position = 0;
    lambdaCounter = 0;
    terminators = nullptr;
    precedence = 0;
    referenceMode = 0;
    explicitClass = 0;
    m_nesting = 0;
    m_loopDepth = 0;
    m_exits.clear();
    m_exitDepths.clear();
}

bool COMPILER::CompileAll(bool append, bool lambdaText)
{
    if (!lexer)
        return false;
    // A text compiled into the running program names its lambdas after the
    // program's.
    const int32_t keptLambdas = lambdaCounter;
    // What the compile says is kept for the box that reports its error.
    struct KEEP_SAID {
        COMPILER& compiler;
        std::string* outer;
        explicit KEEP_SAID(COMPILER& c) : compiler(c), outer(c.printCopy)
        {
            compiler.m_said.clear();
            compiler.printCopy = &compiler.m_said;
        }
        ~KEEP_SAID() { compiler.printCopy = outer; }
    } keepSaid(*this);
    auto body = [&] {
        if (!lambdaText)
            return CompileBlock();
        lexer->SkipBlanks();
        if (!lexer->MatchWord("lambda"))
            return false;
        lexer->SkipWord();
        return CompileLambdaValue();
    };
    emit = 0;
    ClearDeclaredMarks();
    PassSetup();
    if (append)
        lambdaCounter = keptLambdas;
    if (!body())
        return false;
    ResetLocals();
    ResetModelsAndClasses();
    ClearDeclaredMarks();
    if (!append) {
        m_code.clear();
        m_code.reserve(2048);
        m_sourceMap.clear();
        m_sourcePaths.clear();
    }
    emit = 1;
    PassSetup();
    if (append)
        lambdaCounter = keptLambdas;
    const bool good = body();
    if (!lambdaText)
        Op(OP_Rts);
    emit = 0;
    ResetLocals();
    return good;
}

bool COMPILER::CompileBlock()
{
    if (GetLoadProgressHook() && lexer->GetLength())
        ReportLoadProgress(float(uint64_t(lexer->position) * 100 / lexer->GetLength()));
    recordOpen = 0;
    statementStart = lexer->position;
    m_error = 0;
    bool error = false;
    lexer->SkipBlanks();
    while (!lexer->AtEnd()) {
        if (error)
            break;
        const char* const* saved = terminators;
        if (saved && lexer->MatchWordList(saved) >= 0)
            return true;
        if (!saved && lexer->Current() == u']' && inBlock)
            return true;
        usingTypeName[0] = 0;
        terminators = nullptr;
        statementStart = lexer->position;
        m_aboutFailure.clear();
        m_noValueNative.clear();
        const int32_t depthBefore = depth;
        uint32_t n = 0;
        if (!lexer->IsIdentifierAhead(&n)) {
            if (lexer->Current() == u'@') {
                int32_t type = CompileExpression();
                if (type == TYPE_NONE)
                    error = true;
            } else {
                lexer->NextChar();
                Print(kMsgSyntax);
                if (lexer->Current() == u']')
                    Print(kMsgCloseWithoutOpen);
                error = true;
            }
        } else {
            OpenRecord(lexer->position);
            int32_t index = -1;
            const uint32_t at = lexer->position;
            const bool instruction = ReadInstruction(index);
            if (instruction && (index == I_let || index == I_set)) {
                error = !ExecuteInstruction(index);
            } else {
                // A statement instruction, or an expression read from the
                // statement's start; what either leaves is dropped.
                if (instruction && GetInstructionTable()[index].resultType == TYPE_NONE) {
                    error = !ExecuteInstruction(index);
                } else {
                    lexer->position = at;
                    bool failed = false;
                    CompileExpression(&failed);
                    error = failed;
                }
                error = error || !EmitPop(depth - depthBefore);
                if (emit)
                    depth = depthBefore;
            }
            UpdateRecord();
        }
        if (!error && depth < 0) {
            Print(kMsgStackError);
            error = true;
        }
        terminators = saved;
        lexer->SkipBlanks();
    }
    if (error && !errorReported) {
        // Plain words no enclosing expression said (a condition's, say).
        if (!m_aboutFailure.empty())
            Print(m_aboutFailure.c_str());
        m_aboutFailure.clear();
        const std::string said = m_said;
        Print(kMsgParseError);
        if (SCRIPTABLE* named = ScriptableOwner(owner)) {
            char name[256];
            named->GetName().ToAnsi(name, sizeof name);
            Print(name);
        }
        // The line of the statement that failed: a call short of an
        // argument reads on into the next lines before it fails.
        std::string place = SourcePlace(statementStart);
        // (At the end of the text, the line of its last character.)
        const uint32_t stop = lexer->position >= lexer->GetLength() && lexer->GetLength() > 0
                                  ? lexer->GetLength() - 1
                                  : lexer->position;
        const uint32_t stopLine = lexer->LineAt(stop);
        if (stopLine != lexer->LineAt(statementStart))
            place += " (read up to line " + std::to_string(stopLine) + ")";
        ShowCompileErrorBox("compile error " + place + "\n" + said + kMsgParseError);
        const int32_t mode = GetWhatOnError();
        bool ok = mode == 1;
        if (mode == 0)
            ok = ShowScriptMessageBox("Do you want to get states ?", "SCRIPT ERROR!!!", SCRIPT_BOX_OK_CANCEL) ==
                 SCRIPT_BOX_OK;
        if (ok && stateDumpCallback && showSourceCallback)
            showSourceCallback(sourcePath, statementStart, lexer->position);
        char text[256];
        uint32_t n = 0;
        for (uint32_t i = lexer->position; n < 255 && i < lexer->GetLength(); ++i)
            text[n++] = char(lexer->GetUnits()[i]);
        text[n] = 0;
        Print(text);
        Print(("\ncompile error " + place + "\n").c_str());
        lexer->position = statementStart;
        errorReported = 1;
    }
    m_error = error ? 1 : 0;
    return !error;
}

bool COMPILER::Prepare()
{
    // The old VM goes first: it refers to the globals and code replaced below.
    code.clear();
    COMPILED::Prepare();
    m_code.clear();
    if (!CompileAll())
        return false;
    globalCount = uint32_t(globalRecords.size());
    globals = std::make_unique<GLOBAL[]>(globalCount ? globalCount : 1);
    for (uint32_t i = 0; i < globalCount; ++i)
        CopyName(globals[i].name, kGlobalNameSize, globalRecords[i]->name);
    code = m_code;
    return COMPILED::Prepare();
}

bool COMPILER::SaveCompiledProgram(IO& stream, bool stripDebug)
{
    strip = stripDebug ? 1 : 0;
    const bool good = CompileAll();
    strip = 0;
    if (!good)
        return false;
    std::vector<std::string> names;
    for (const auto& record : globalRecords)
        names.push_back(record->name);
    return WriteProgram(stream, true, uint32_t(globalRecords.size()), strings, functions, classes, m_code, names);
}

void COMPILER::DumpGlobals(STRING& text)
{
    // The notation of the stack dumps: "NAME \*", the entries, "*\".
    text.AppendUtf8("GLOBALS \\*");
    GLOBAL* table = globals.get();
    for (uint32_t i = 0; i < globalRecords.size(); ++i) {
        if (globalRecords[i]->flags & FIELD::kConstant)
            continue;
        text.AppendUtf8(globalRecords[i]->name);
        text.AppendUtf8(" \"");
        if (table && i < globalCount) {
            std::unique_ptr<STRING> description(table[i].value.Describe());
            if (description) {
                const uint32_t n = description->GetLength() > 256 ? 256 : description->GetLength();
                text.AppendUnits(description->GetUnits(), n);
            }
        }
        text.AppendUtf8("\" ");
    }
    text.AppendUtf8("*\\");
}

SCRIPT* CreateCompilerFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process)
{
    auto compiler = new COMPILER();
    compiler->process = process;
    if (size >= 4 && std::memcmp(data, "COMP", 4) == 0)
        compiler->Load(data + 4, size - 4);
    else
        compiler->Load(data, size);
    return compiler;
}
