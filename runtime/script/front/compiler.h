// COMPILER: the byte-code compiler of the script language. It compiles the
// whole source text in two passes (the first builds the symbol tables, the
// second emits code), runs the code on the VM exactly as a program read in
// compiled form runs, and writes its program in the "1VMV" form.
//
// What always holds: code and the compile-time stack depth are produced
// only while the emit flag is set (second pass); the depth mirrors the
// values the emitted code has pushed in the current frame, not counting
// return addresses; an operand that does not fit its field (local index,
// Pop count, jump distance, table index) fails the compile with a message
// instead of being written wrapped; a failed compile leaves no VM.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/script/front/logo.h"
#include "runtime/script/front/source_map.h"

class IO;

class COMPILER : public LOGO {
public:
    COMPILER();
    ~COMPILER() override;

    bool Prepare() override;
    // Two-pass compile, then the compiled form; strip leaves out the calls
    // of natives whose help text begins with "Debug".
    bool SaveCompiledProgram(IO& stream, bool strip) override;
    bool ExecuteInstruction(int32_t index) override;
    bool CompileBlock() override;
    // Compiles a source file into the running program and runs it on the
    // main script thread; the globals it adds join the VM's.
    bool RunFile(const char* path, VM_THREAD* thread) override;
    // The debugger's step to the next statement (mode 0 into calls, 1 over,
    // 2 out); false at the end of the program.
    bool Step(int32_t mode, VM_THREAD* thread) override;

    void ShowSourceAt(uint32_t codeOffset);
    void ShowCodeSource(uint32_t codeOffset) override { ShowSourceAt(codeOffset); }
    bool FindCodeLine(uint32_t codeOffset, std::string& path, uint32_t& line) const override;
    const std::vector<SOURCE_RECORD>& GetSourceMap() const { return m_sourceMap; }
    const char* GetSourceMapPath(const SOURCE_RECORD& record) const;
    const std::vector<uint8_t>& GetCode() const { return m_code; }
    // Compiles a text that begins with "lambda" into the running program,
    // with its classes, models, functions and typed globals in scope; out
    // becomes a FUNCTION value of it.
    bool CompileLambda(const char* text, SCRIPT_VALUE* out) override;
    // Compiles a text that begins with "lambda" against the program's
    // tables, appending its code to `code` and describing the new strings and
    // functions (see LAMBDA_COMPILER); only on a new, unloaded compiler.
    bool CompileLambdaInto(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description);
    // Appends "GLOBALS \*", every non-constant global with its description,
    // then "*\" (the notation of the stack dumps).
    void DumpGlobals(STRING& text) override;

    // What is said after "unknown word ..." (the game engine installs one
    // that names the kinds of script whose tables hold a native of that
    // name); an empty text says nothing more.
    using UNKNOWN_WORD_HINT = std::string (*)(const std::string& word);
    static void SetUnknownWordHint(UNKNOWN_WORD_HINT hint);

private:
    static std::string UnknownWordHint(const std::string& word);

    // Two passes over the current text (a text that begins with "lambda"
    // and holds one lambda, with lambdaText); the code is left in m_code
    // (after the code already there when appending).
    bool CompileAll(bool append = false, bool lambdaText = false);
    // Hands the VM the grown code and globals (after an appending compile).
    void PublishCode(VM& vm);
    void PassSetup();

    // Emission (second pass only).
    void Op(uint8_t opcode);
    void Op8(uint8_t opcode, uint8_t operand);
    void Op16(uint8_t opcode, uint16_t operand);
    void Op32(uint8_t opcode, uint32_t operand);
    void Byte(uint8_t value);
    void Word(uint16_t value);
    void Long(uint32_t value);
    uint32_t Here() const { return uint32_t(m_code.size()); }
    // A forward jump: the operand position to patch later.
    uint32_t JumpForward(uint8_t opcode);
    bool PatchJump(uint32_t operand, uint32_t target);
    bool JumpBack(uint8_t opcode, uint32_t target);
    bool EmitPop(int32_t count);
    bool EmitLocal(uint8_t opcode, int32_t index);
    // The global form of an instruction with the variable's 16-bit index, or
    // the local form with its 8-bit one.
    bool EmitVariable(uint8_t globalOpcode, uint8_t localOpcode, const FIELD* variable);
    void Push(int32_t n = 1) { if (emit) depth += n; }
    void Drop(int32_t n = 1) { if (emit) depth -= n; }
    void UpdateRecord();
    // The innermost record that holds a code offset (an offset inside its
    // instruction), or null.
    const SOURCE_RECORD* FindSourceRecord(uint32_t codeOffset) const;
    void OpenRecord(uint32_t sourceStart);

    // Expressions.
    int32_t CompileExpression(bool* failed = nullptr);
    // `found` (when given) is told the type the expression had.
    bool CompileExpressionOfType(int32_t expected, int32_t* found = nullptr);
    bool CompileOperand(int32_t& type, bool& negate, bool prefixCast);
    bool CompileOperators(int32_t& type);
    bool CompileNativeOperator(int32_t& type, bool& applied);
    bool CompileScriptCall(FUNCTION* function, bool pushResult);
    bool CompileNativeCall(int32_t nativeClass, int32_t row);
    // One argument of a call, and the comma that may follow it.
    bool CompileArgument();
    // Calls the value on the stack, when it is a function, with the
    // arguments up to "end" (the call statement) or '?'.
    bool CompileValueCall(bool untilEnd);
    FIELD* CompileVariable(int32_t& type);
    bool CompileMemberChain(int32_t& type);
    bool CompileNativeMemberChain(int32_t& type);
    bool CompileListLiteral(int32_t& type);
    bool CompileObjectInitialiser(const char* className, int32_t& type);
    bool CompileStringLiteral();
    bool CompileIntegerLiteral(bool negate);
    bool ReadCastName(char* target);

    // Statements.
    bool CompileBracketBlock();
    bool CompileBlockUpTo(const char* const* words);
    bool CompileBlockToEnd();
    bool CompileLoopBody();
    bool CloseLoop(uint32_t top, uint32_t toEnd, size_t exits);
    bool CompileIf();
    bool CompileCases();
    bool CompileRepeat();
    bool CompileWhile();
    bool CompileForeach();
    void WalkLocalListInPlace(uint32_t pushAt);
    bool CompileExit();
    bool CompileReturn();
    bool CompileCall();
    bool CompileOperands(int32_t count, const int32_t* types, bool reference, bool numbered);
    bool CompileDeferred(int32_t index);
    // List statements in place (compiler_list_statements.cpp): `set X` offers
    // X before its value; the list instruction that opens the value takes
    // the offer and emits the variable form when the list it reads is X.
    bool StartsInPlaceListForm();
    void OfferInPlaceTarget(FIELD* variable);
    const FIELD* TakeInPlaceTarget(uint32_t codeStart);
    bool TakeInPlaceDone();
    // Whether the code neither changes the variable (a global: nor calls
    // anything) nor takes a reference to it; reading a copy is harmless.
    bool LeavesVariableAlone(const uint8_t* code, uint32_t size, bool global, uint32_t number) const;
    bool EmitInPlace(const FIELD* target, uint8_t stackOpcode, uint32_t listStart,
                     const std::vector<uint8_t>& operands, int32_t count, bool operandsMovable);
    bool CompileListEnd(uint8_t opcode);
    bool CompileDirectiveDeclared(bool whenDeclared);
    bool CompileForceListToVector();
    void BindExits(size_t first, uint32_t target);

    // Declarations.
    bool DeclareVariable(FIELD* record);
    // The assigned variable of that name: globals first, then the current
    // function's locals.
    FIELD* FindAssignedVariable(const char* name) const;
    bool CompileSet();
    bool CompileLet();
    bool CompilePersistent();
    bool CompileTo();
    bool CompileDeclare();
    bool CompileLambdaValue();
    bool CompileClass();
    bool CompileNew();
    bool CompileModelSize();
    bool CompileFunctionBody(FUNCTION* function);
    bool EmitFunction(FUNCTION* function, bool lambda);
    bool CompileFieldAssignment(FIELD* variable);
    bool CompileModelItemAssignment(FIELD* variable);
    bool CompileNewScriptObject(SCRIPT_CLASS* scriptClass);
    bool CompileClassMember(SCRIPT_CLASS* scriptClass);
    void ReleaseLocalsFrom(size_t count);
    void NoteResultType(int32_t type);

    bool Fail(const char* message);
    // "in <file>, line <n>" of a position in the text being compiled ("at
    // line <n>" for a text that came from no file).
    std::string SourcePlace(uint32_t position) const;

    std::vector<uint8_t> m_code;
    std::unordered_map<std::u16string, uint32_t> m_stringIndex;  // text -> string-table index
    size_t m_stringsIndexed = 0;  // table entries already in m_stringIndex
    std::vector<SOURCE_RECORD> m_sourceMap;
    std::vector<std::string> m_sourcePaths;  // paths the records name
    std::vector<uint32_t> m_exits;     // operand positions of unbound exits
    std::vector<int32_t> m_exitDepths;  // the depth at each exit
    int32_t depth = 0;
    uint32_t statementStart = 0;
    uint8_t emit = 0;
    uint8_t recordOpen = 0;
    uint8_t noSourceMap = 0;
    uint8_t referenceMode = 0;
    uint8_t explicitClass = 0;
    uint8_t strip = 0;
    uint8_t vectorFlag = 0;
    uint8_t nestedVectorFlag = 0;
    const char* const* terminators = nullptr;
    uint32_t precedence = 0;
    uint32_t m_nesting = 0;       // recursion depth of expressions and blocks
    uint32_t m_includeDepth = 0;
    uint32_t m_loopDepth = 0;     // loops open around the statement
    uint8_t m_error = 0;          // the statement loop's error flag
    std::vector<uint8_t> m_runCode;  // code and padding the VM runs after RunFile
    const FIELD* m_inPlaceTarget = nullptr;  // offered by `set`, taken by the list instruction
    uint32_t m_inPlaceAt = 0;                // where the offering `set`'s value starts
    uint8_t m_inPlaceDone = 0;               // the in-place form replaced the store
    std::string m_unknownWord;               // a word no table knows, until an expression reports it
    std::string m_said;                      // what this compile printed, for its error box
    std::string m_aboutFailure;              // plain words on a failed operand, until an expression reports it
    std::string m_noValueNative;             // the native of the last operand when it gives no value
};

// The LAMBDA_COMPILER of compiled programs (installed by compiler.cpp).
bool CompileLambdaForProgram(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description);

// Makes a COMPILER over source text ("COMP" and the text, or plain text).
SCRIPT* CreateCompilerFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process);
