// Script front end (front/): the lexer, LOGO, the byte-code compiler and the direct interpreter.
//
// LOGO: the language front end shared by the byte-code compiler. It owns
// the instruction table of the language, the source buffer, the symbol
// tables (globals, locals, models) and the declarations that enter names
// into them under the language's name-clash rules; the subclass produces
// code for each instruction (ExecuteInstruction).
//
// What always holds: a name is in at most one of the tables (instruction,
// variable, function, model, class, native row) when it was declared
// through the front end; the global name index maps every global's name to
// its position; locals from localsBase on belong to the function or block
// being compiled; the source buffer is replaced only by Load and restored
// by whoever swaps it (include).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/script/front/lexer.h"
#include "runtime/script/program/program.h"
#include "runtime/script/program/script_class.h"

// Table limits of the language.
constexpr uint32_t kMaxLanguageGlobals = 8192;
constexpr uint32_t kMaxLanguageLocals = 4096;
constexpr uint32_t kMaxModels = 256;
// A plain function number with bit 14 set would read as the explicit-class
// form of a method call, so plain functions stop below it.
constexpr uint32_t kMaxPlainFunctions = 0x4000;
constexpr uint32_t kMaxFunctionNameLength = 127;
constexpr uint32_t kMaxUsingNameLength = 126;

struct INSTRUCTION_ENTRY {
    char keyword[32];
    uint32_t resultType;
};

constexpr int32_t kInstructionCount = 86;
const INSTRUCTION_ENTRY* GetInstructionTable();
// Index of the keyword, or -1.
int32_t FindInstruction(const char* word, uint32_t length);

enum INSTRUCTION_INDEX : int32_t {
    I_let = 0, I_set, I_repeat, I_return, I_exit, I_if, I_sum, I_sub, I_mul, I_div, I_integer, I_mod,
    I_cos, I_sin, I_tan, I_acos, I_asin, I_atan, I_squareroot, I_power, I_e, I_log, I_random, I_abs,
    I_item, I_count, I_lastput, I_firstput, I_butlast, I_butfirst, I_isstring, I_isboolean, I_ischar,
    I_system, I_while, I_less, I_greater, I_equal, I_different, I_isempty, I_isnumber, I_isword,
    I_islist, I_isfunction, I_and, I_not, I_or, I_eor, I_true, I_false, I_nil, I_to, I_declare, I_end,
    I_greaterequal, I_lessequal, I_processid, I_removeitem, I_breakpoint, I_call, I_tostring,
    I_toseparatedstring, I_persistent, I_sort, I_setitem, I_isprocessid, I_is, I_model, I_modelsize,
    I_using, I_lambda, I_cases, I_new, I_include, I_class, I_inherit, I_else, I_elseif, I_foreach,
    I_in, I_ifdeclared, I_ifnotdeclared, I_settracerfunction, I_isobject, I_forcelisttovector,
    I_isiterator,
};

class MODEL {
public:
    struct MODEL_FIELD {
        char name[128] = {};
        MODEL* type = nullptr;
    };
    virtual ~MODEL() = default;
    int32_t FindField(const char* fieldName) const;

    char name[128] = {};
    std::vector<MODEL_FIELD> fields;
};

class LOGO : public COMPILED {
public:
    LOGO();
    ~LOGO() override;

    // The source text (UTF-8) for the next compile; nothing is compiled.
    bool Load(const uint8_t* data, uint32_t size) override;
    bool LoadString(const STRING& text);

    virtual void ClearDeclarations();
    void ResetLocals();
    // Between the passes: every class's declarations unmarked, and its
    // method and field numbers taken again (NumberClasses).
    void ResetModelsAndClasses();
    // Takes the method tables and field numbers again after the whole
    // chain, parents first: of every class, or with a class given, of the
    // classes that inherit from it (a class may gain its parent, or its
    // parent more fields and methods, after a subclass took its own).
    void NumberClasses(const SCRIPT_CLASS* ancestor = nullptr);
    void ClearDeclaredMarks();

    virtual bool ExecuteInstruction(int32_t index) = 0;
    bool ReadInstruction(int32_t& index);
    bool IsInstructionAhead();
    // The statement loop over the current buffer (the compiler's block).
    virtual bool CompileBlock() = 0;

    // Lookups at the position (blanks skipped first).
    bool IsFunctionAhead(bool declaredMark);
    bool FindFunctionAhead(int32_t& index);
    bool IsVariableAhead(bool typedFlag);
    bool IsNativeOrClassAhead();
    bool FindNativeClassAhead(int32_t& index);
    bool IsNativeClassName(const char* name) const;
    bool FindNativeClass(const char* name, int32_t& index) const;
    SCRIPT_CLASS* FindClassAhead();
    SCRIPT_CLASS* FindClass(const char* name) const;  // searched from the last entry
    int32_t ClassIndex(const SCRIPT_CLASS* scriptClass) const;  // from the last entry; -1 when absent
    bool IsModelAhead();
    MODEL* FindModelAhead();
    MODEL* FindModel(const char* name) const;
    bool IsGlobal(const FIELD* record) const;
    int32_t GlobalIndex(const FIELD* record) const;
    bool FindClassFieldAfterDot(SCRIPT_CLASS* scriptClass, int32_t& fieldNumber);
    FUNCTION* FindMethodAfterDot(SCRIPT_CLASS* scriptClass);
    bool FindModelFieldAfterDot(MODEL* model, int32_t& number);
    bool FindModelField(int32_t& number);
    bool FindNativeRowAfterDot(int32_t nativeClass, int32_t& row);
    // Row of that name in the native class's table, or -1.
    int32_t FindNativeRow(int32_t nativeClass, const char* name) const;
    // A row of a native class bound to an object (the program's global
    // natives), searched from the last registered class: false when none.
    bool FindBoundNativeRow(const std::string& name, int32_t& nativeClass, int32_t& row);

    FUNCTION* FindFunctionByName(const char* name) const;
    int32_t FindFunctionIndex(const char* name) const;
    FIELD* FindGlobal(const char* name) const;
    FIELD* FindLocal(const char* name) const;  // from the locals base on
    // The global of that name, else the local.
    FIELD* FindVariable(const char* name) const;

    // Declarations.
    std::unique_ptr<FIELD> NewVariable();
    bool ReadUsing(FIELD* record);
    bool DeclareFunction(int32_t& index);
    bool NewLambdaFunction(int32_t& index);
    bool FindLambdaFunction(int32_t& index);
    bool DeclareModel(int32_t& index);
    SCRIPT_CLASS* DeclareClass();

    // model and include, handled by the front end itself.
    bool CompileModel();
    bool Include();

protected:
    enum NAME_KIND { NAME_VARIABLE, NAME_FUNCTION, NAME_CLASS, NAME_MODEL };
    // The name checks of a new name of that kind; prints the clash message.
    // Answers false on a refusing clash (a warning-only clash answers true).
    bool CheckNewName(NAME_KIND kind, const std::string& name);
    bool IsNativeRowName(const std::string& name);
    FUNCTION* AppendFunction(const char* name);
    std::string LambdaName() const;

    std::unique_ptr<SOURCE_BUFFER> lexer;
    std::vector<std::unique_ptr<FIELD>> globalRecords;
    std::unordered_map<std::string, int32_t> globalIndex;
    std::vector<std::unique_ptr<FIELD>> locals;
    uint32_t localsBase = 0;
    uint32_t includeDepth = 0;
    std::vector<std::unique_ptr<MODEL>> models;
    FUNCTION* currentFunction = nullptr;
    uint8_t inFunction = 0;
    uint8_t inBlock = 0;
    uint8_t errorReported = 0;
    int32_t lambdaCounter = 0;
    char objectClassName[128] = {};
    char usingTypeName[128] = {};
    SCRIPT_CLASS* currentClass = nullptr;
    std::unordered_map<std::string, int32_t> m_functionIndex;  // first function of a name
    std::unordered_map<std::string, int32_t> m_nativeRowNames;
    size_t m_nativeRowNamesFor = size_t(-1);
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> m_boundRows;
    std::vector<NATIVE_FUNCTION*> m_boundRowsFor;
};

// Copies at most size - 1 characters.
void CopyName(char* target, size_t size, const std::string& text);
