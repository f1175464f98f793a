// SCRIPT: one loaded program (its functions, string constants, script
// classes, globals, native classes and code) and COMPILED, the program read
// from the compiled form; CreateScriptFromData picks the kind by magic.
//
// What always holds: a COMPILED program that loaded is verified (see
// program_format.h) and only a verified program gets a VM; every FUNCTION in
// the tables belongs to this program (FUNCTION::script) once prepared; the
// VM shares the tables, it never copies them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/native_object.h"
#include "runtime/script/program_format.h"
#include "runtime/script/script_value.h"

class VM;
class VM_THREAD;
class PROCESS_ID;

// One global variable: value, name and the persistent / read-only bits.
struct GLOBAL {
    static constexpr uint8_t kPersistent = 1;
    static constexpr uint8_t kReadOnly = 2;
    SCRIPT_VALUE value;
    char name[kGlobalNameSize] = {};
    uint8_t flags = 0;
};

class SCRIPT {
public:
    using PRINT_CALLBACK = std::function<void(const char* text)>;
    using DUMP_CALLBACK = std::function<void(SCRIPT* program, VM_THREAD* thread)>;

    virtual ~SCRIPT();

    virtual bool Load(const uint8_t* data, uint32_t size) = 0;
    virtual bool Prepare() = 0;
    virtual bool Run(VM_THREAD* thread) = 0;
    virtual bool CallFunctionResult(VM_THREAD* thread, const SCRIPT_VALUE& function,
                                    SCRIPT_VALUE* result, bool pushSelf) = 0;
    virtual bool CallFunction(VM_THREAD* thread, const SCRIPT_VALUE& function, bool pushSelf) = 0;

    FUNCTION* FindFunction(const char* name);
    FUNCTION* GetFunction(uint32_t index) const;
    uint32_t GetFunctionCount() const { return uint32_t(functions.size()); }
    void DeleteFunctions();
    void Print(const char* text) const;
    void SetSourcePath(const char* path);

    // The process-wide reaction to a failed run: 0 asks ("Do you want to
    // get states ?"), 1 dumps, 2 (the default) does nothing.
    static void SetWhatOnError(int32_t mode);
    static int32_t GetWhatOnError();
    void ReactToError(VM_THREAD* thread);

    char sourcePath[260] = {};
    PROCESS_ID* process = nullptr;
    NATIVE_OBJECT* owner = nullptr;
    PRINT_CALLBACK printCallback;
    DUMP_CALLBACK stateDumpCallback;
    NATIVE_FUNCTION_ARRAY natives;
    std::vector<std::unique_ptr<STRING>> strings;
    std::vector<CLASS_RECORD> classes;
    std::vector<std::unique_ptr<FUNCTION>> functions;

private:
    std::vector<FUNCTION*> m_nameIndex;
};

class COMPILED : public SCRIPT {
public:
    explicit COMPILED(bool withClasses);
    ~COMPILED() override;

    // Reads and verifies the data after the magic; false (with the reason
    // in GetLoadError and on the program output) leaves no code, so the
    // program can never run.
    bool Load(const uint8_t* data, uint32_t size) override;
    bool Prepare() override;
    bool Run(VM_THREAD* thread) override;
    bool CallFunctionResult(VM_THREAD* thread, const SCRIPT_VALUE& function, SCRIPT_VALUE* result,
                            bool pushSelf) override;
    bool CallFunction(VM_THREAD* thread, const SCRIPT_VALUE& function, bool pushSelf) override;

    const std::string& GetLoadError() const { return m_loadError; }
    VM* GetVM() const { return m_vm.get(); }

    uint32_t globalCount = 0;
    std::unique_ptr<GLOBAL[]> globals;
    uint8_t hasClasses = 0;
    std::vector<uint8_t> code;

private:
    static void Unwind(VM_THREAD* thread, int32_t frames, int32_t depth);
    bool Call(VM_THREAD* thread, const SCRIPT_VALUE& function, SCRIPT_VALUE* result, bool pushSelf);
    std::unique_ptr<VM> m_vm;
    std::string m_loadError;
    std::vector<uint8_t> m_padded;  // the code and kCodePadding zeros, read by the VM
};

// A program made from the bytes of a script file: "_VMV" and "1VMV" make a
// COMPILED program from the bytes after the magic. Null when the data is
// not a compiled program that loads: a corrupt program is never run.
// (Source programs are made by the language front end.)
SCRIPT* CreateScriptFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process);

// The value links of programs and functions (function names, owners,
// local names, calls); the script system's users install them.
const SCRIPT_VALUE_LINKS& GetProgramValueLinks();
