// INTERPRETER: the direct interpreter. It evaluates script text at once,
// without byte code: the language front end (LOGO) with every instruction
// handler replaced by one that computes while it parses. The editor runs
// its immediate commands through it (full mode) and the native
// "_StringToData" turns a text into a value with it (data mode).
//
// What always holds:
// - the interpreter's own stack holds values 0 .. sp-1, every slot at sp
//   and above is unset; an evaluation that fails leaves no value behind
//   (Execute unwinds the stack to where it found it);
// - every value the interpreter holds (stack, result, variables) is a root
//   of the collector for the interpreter's whole life, so a native that
//   allocates may move the objects they hold;
// - evaluations nest at most kMaxDepth deep, so no text can exhaust the
//   machine stack;
// - in data mode nothing but literals, lists and the value instructions
//   over them runs: statements, definitions, include, native calls and
//   process handles are refused, so a text read from a file cannot run
//   code, loop or touch the program; a text that toseparatedstring would
//   build beyond kMaxDataUnits is refused, so no text can make work or
//   memory grow faster than its own length;
// - natives run on the VM thread the interpreter was given, with the
//   script lock held, and their result is copied into the interpreter's.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/script/front/logo.h"
#include "runtime/script/objects/native_object.h"

class VM_THREAD;

class INTERPRETER : public LOGO {
public:
    enum MODE : uint8_t {
        MODE_FULL,  // every instruction the interpreter performs, natives included
        MODE_DATA,  // literals, lists and value instructions only
    };

    static constexpr int32_t kStackSize = 1024;
    // Nesting of evaluations (items, arguments, blocks): well within the
    // machine stack of any thread, even under sanitizers.
    static constexpr uint32_t kMaxDepth = 200;
    // Largest text toseparatedstring may build in data mode, in code units.
    static constexpr uint64_t kMaxDataUnits = 1u << 20;

    // Natives run on `thread` (MainVMThread when null).
    explicit INTERPRETER(MODE mode = MODE_FULL, VM_THREAD* thread = nullptr);
    ~INTERPRETER() override;

    // Evaluates one expression or statement from the start of the text.
    // Answers the number of code units consumed and copies the value into
    // out, or answers -1 (out left unset) when the evaluation failed or
    // gave no value. Variables declared by the text live as long as the
    // interpreter.
    int32_t Execute(const char* text, SCRIPT_VALUE* out);
    int32_t ExecuteString(const STRING& text, SCRIPT_VALUE* out);
    // Whether the last Execute evaluated without error (a statement
    // succeeds without giving a value).
    bool LastSucceeded() const { return m_succeeded != 0; }
    // Clears the front end's tables and every stacked value.
    void Reset();
    MODE GetMode() const { return m_mode; }
    uint32_t GetStackDepth() const { return sp; }

    // Program operations an interpreter does not have.
    bool Prepare() override { return false; }
    bool Run(VM_THREAD*) override { return false; }
    bool CallFunctionResult(VM_THREAD*, const SCRIPT_VALUE&, SCRIPT_VALUE*, bool) override { return false; }
    bool CallFunction(VM_THREAD*, const SCRIPT_VALUE&, bool) override { return false; }
    bool CompileLambda(const char*, SCRIPT_VALUE*) override { return false; }
    bool SaveOwner(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    bool LoadOwner(IO&, VM_THREAD*) override { return false; }
    void Reload() override {}

    // The instruction handlers and the statement loop of the front end.
    bool ExecuteInstruction(int32_t index) override;
    bool CompileBlock() override;

private:
    // The interpreter's values as one root of the collector.
    class ROOTS : public FIRST_REFERENCE {
    public:
        explicit ROOTS(INTERPRETER& owner) : m_owner(owner) {}
        void Relocate(const RELOCATION_TABLE& table) override;
        void Mark() override;
        void DropProcess(PROCESS_ID* process) override;

    private:
        template <class VISIT>
        void ForEachValue(VISIT visit);
        INTERPRETER& m_owner;
    };

    int32_t Evaluate(std::unique_ptr<SOURCE_BUFFER> source, SCRIPT_VALUE* out);

    // ---- the primary evaluator (interpreter.cpp)
    bool EvaluateItem(int32_t& type);
    bool EvaluateWord(int32_t& type, bool& needsType);
    bool EvaluateVariable(int32_t& type);
    bool EvaluateNative(int32_t nativeClass, int32_t row, int32_t& type);
    bool EvaluateNumber(bool negate);
    bool EvaluateList();
    bool EvaluateFunctionReference();
    bool SkipGroup();
    // One argument of a handler, of the required type (TYPE_UNKNOWN: any
    // value). Prints the wrong-type lines on a mismatch.
    bool Argument(int32_t required);
    bool Argument(int32_t required, int32_t& type);
    // Two arguments: the first pushed, the second in the result; prints
    // "le paramètre 1/2 est mauvais" after a bad one.
    bool TwoArguments(int32_t first, int32_t second);
    // Three arguments: the first two pushed, the third in the result; no
    // parameter line after a bad one.
    bool ThreeArguments(int32_t first, int32_t second, int32_t third);
    // The list the result holds; null when it holds none.
    LIST* ResultList() const;
    void SetTextResult(const STRING& text);
    // A list instruction of two arguments (the first of that type, then the
    // list): the operation runs on the list and the first value when
    // executing; false from it fails the instruction.
    template <class OPERATION>
    bool OnList(int32_t first, OPERATION operation);
    // One item of the wanted type or of a type known only when it runs;
    // prints the bad-type line after an item of another type.
    bool ItemOfType(int32_t wanted);
    // The function the word ahead names, its word read; null (nothing read)
    // when it names none.
    FUNCTION* FunctionAhead();
    // At a '[': reads the index and the closing ']', the index left in the
    // result.
    bool BracketIndex();
    // Skips blanks and a closing "end": true when a list of words is over,
    // with good set false (the message printed) when the text ended first.
    bool WordsEnd(const char* missingEnd, bool& good);
    bool PushResult();
    void PopTo(SCRIPT_VALUE& target);
    void Pop();
    void UnwindTo(uint32_t depth);
    bool Fail(const char* message);
    bool IsRefusedInDataMode(int32_t index) const;
    // The word at the position as 8-bit text (letters, digits, '_' after a
    // letter or '_'); empty when none.
    std::string NameAhead() const;

    // ---- statements and declarations (interpreter_statements.cpp)
    bool RunBlock(bool run);
    bool If();
    bool Repeat();
    bool While();
    bool Cases();
    bool Let();
    bool Set();
    bool SetItemOfVariable(FIELD* variable);
    bool Return();
    bool To();
    bool Lambda();
    bool Declare();
    bool Call();
    bool Persistent();
    bool Define(FUNCTION* function);
    bool ReadParameters(FUNCTION* function);
    bool PlaceVariable(std::unique_ptr<FIELD> record, FIELD*& placed);

    // ---- value instructions (interpreter_values.cpp)
    bool Arithmetic(int32_t index);
    bool UnaryMath(int32_t index);
    bool Comparison(int32_t index);
    bool Logic(int32_t index);
    bool Not();
    bool Equality(int32_t index);
    bool TypeTest(int32_t index);
    bool IsEmpty();
    bool Item();
    bool Count();
    bool PutItem(bool first);
    bool ButEnd(bool last);
    bool RemoveItem();
    bool SetItem();
    bool Sort();
    bool ToStringInstruction();
    bool ToSeparatedString();
    bool Random();
    bool ProcessIdentity();
    bool Boolean(bool value);

    MODE m_mode;
    VM_THREAD* m_thread;
    uint32_t sp = 0;
    uint8_t executing = 0;
    SCRIPT_VALUE result;
    std::unique_ptr<SCRIPT_VALUE[]> stack;
    uint32_t m_depth = 0;
    uint8_t m_succeeded = 0;
    ROOTS m_roots;
};
