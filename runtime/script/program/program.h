// Script programs (program/): programs and their compiled form, functions, instructions, script classes, plug-ins.
//
// SCRIPT: one loaded program (its functions, string constants, script
// classes, globals, native classes and code) and COMPILED, the program read
// from the compiled form; CreateScriptFromData picks the kind by magic.
//
// What always holds: a COMPILED program that loaded is verified (see
// program_verifier.h) and only a verified program gets a VM; every FUNCTION in
// the tables belongs to this program (FUNCTION::script) once prepared; the
// VM shares the tables, it never copies them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/program/program_format.h"
#include "runtime/script/values/script_value.h"

class IO;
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
    using SHOW_SOURCE_CALLBACK = std::function<void(const char* scriptName, uint32_t first, uint32_t last)>;
    using BREAKPOINT_CALLBACK = std::function<void(SCRIPT* program, VM_THREAD* thread)>;

    virtual ~SCRIPT();

    // The operations every kind of program offers; a front end that
    // compiles source fills those the base leaves empty.
    virtual bool SaveCompiledProgram(IO& io, bool strip) { return false; }
    virtual bool Prepare() = 0;
    virtual bool CallFunctionResult(VM_THREAD* thread, const SCRIPT_VALUE& function,
                                    SCRIPT_VALUE* result, bool pushSelf) = 0;
    virtual bool CallFunction(VM_THREAD* thread, const SCRIPT_VALUE& function, bool pushSelf) = 0;
    virtual bool Run(VM_THREAD* thread) = 0;
    // The owner's class registration name and data; programs with a VM add
    // their globals (SaveGlobals / LoadGlobals of the VM).
    virtual bool SaveOwner(IO& io, FIRST_REFERENCE_LIST* saved);
    virtual bool LoadOwner(IO& io, VM_THREAD* thread);
    virtual bool Load(const uint8_t* data, uint32_t size) = 0;
    virtual bool Step(int32_t mode, VM_THREAD* thread) { return false; }
    virtual bool RunFile(const char* path, VM_THREAD* thread) { return false; }
    virtual void DumpGlobals(STRING& out) {}
    // Shows, through the show-source callback, the source of the statement
    // that holds a code offset (programs compiled from source).
    virtual void ShowCodeSource(uint32_t codeOffset) {}
    // The source file and 1-based line of the statement that holds a code
    // offset (programs compiled from source); false when not known.
    virtual bool FindCodeLine(uint32_t codeOffset, std::string& path, uint32_t& line) const { return false; }
    // The innermost function whose code holds the offset, or null (code
    // outside every function).
    FUNCTION* FindFunctionAt(uint32_t codeOffset) const;
    // Compiles a function at run time into this program; out becomes a
    // FUNCTION value of it.
    virtual bool CompileLambda(const char* text, SCRIPT_VALUE* out) { return false; }
    virtual void Reload() {}

    // The VM of a prepared program (null before Prepare).
    virtual VM* GetVM() const { return nullptr; }
    // Whether the program's code fits the native tables its owner
    // registered (the native classes, by position) and keeps its stack
    // balanced on every path (program_verifier.h); false with the reason
    // in `error`. Programs compiled here from source always do.
    virtual bool VerifyCalls(std::string& error) const { return true; }

    FUNCTION* FindFunction(const char* name);
    FUNCTION* GetFunction(uint32_t index) const;
    // The script class of exactly that name, or null.
    SCRIPT_CLASS* FindClass(const char* name) const;
    uint32_t GetFunctionCount() const { return uint32_t(functions.size()); }
    void DeleteFunctions();
    void Print(const char* text) const;
    void SetSourcePath(const char* path);
    void SetSourceFolder(const char* folder);
    void SetEventEmitter(PROCESS_ID* emitter) { eventEmitter = emitter; }
    void ClearEventEmitter() { eventEmitter = nullptr; }

    // The process-wide reaction to a failed run: 0 asks ("Do you want to
    // get states ?"), 1 dumps, 2 (the default) does nothing.
    static void SetWhatOnError(int32_t mode);
    static int32_t GetWhatOnError();
    void ReactToError(VM_THREAD* thread);
    // The process-wide load-progress hook (the game engine installs one):
    // a compiled program reports 0, 20, 40, 60 and 80 while it reads and
    // 100 when it is prepared; a compiler the share of its text read.
    using LOAD_PROGRESS_HOOK = void (*)(float percent);
    static void SetLoadProgressHook(LOAD_PROGRESS_HOOK hook);
    static LOAD_PROGRESS_HOOK GetLoadProgressHook();
    // Calls the hook when one is installed.
    static void ReportLoadProgress(float percent);
    // The dump of a failed run: the thread's call stack on the program
    // output, then, with a state-dump callback, the source of the failed
    // instruction and the callback.
    void DumpState(VM_THREAD* thread);

    char sourceFolder[260] = {};
    char sourcePath[260] = {};
    PROCESS_ID* process = nullptr;
    PROCESS_ID* eventEmitter = nullptr;
    NATIVE_OBJECT* owner = nullptr;
    PRINT_CALLBACK printCallback;
    // While set, what Print writes is appended here too (a compile keeps
    // what it said for the box that reports its error).
    std::string* printCopy = nullptr;
    SHOW_SOURCE_CALLBACK showSourceCallback;
    DUMP_CALLBACK stateDumpCallback;
    // Called when the program's code stops at a breakpoint (the editor link
    // installs it in the programs it loads from files).
    BREAKPOINT_CALLBACK breakpointCallback;
    NATIVE_FUNCTION_ARRAY natives;
    std::vector<std::unique_ptr<STRING>> strings;
    std::vector<std::unique_ptr<SCRIPT_CLASS>> classes;
    std::vector<std::unique_ptr<FUNCTION>> functions;

protected:
    // Drops the name index (functions were added or moved).
    void DropNameIndex() { m_nameIndex.clear(); }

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
    bool SaveOwner(IO& io, FIRST_REFERENCE_LIST* saved) override;
    bool LoadOwner(IO& io, VM_THREAD* thread) override;
    // Through the lambda compiler the front end installs; false without.
    bool CompileLambda(const char* text, SCRIPT_VALUE* out) override;
    // Re-reads the compiled file at the source path and merges it into the
    // program (see program_reload.cpp); a file that does not load leaves
    // the program as it was. Never called while the program runs.
    void Reload() override;

    const std::string& GetLoadError() const { return m_loadError; }
    VM* GetVM() const override { return m_vm.get(); }
    bool VerifyCalls(std::string& error) const override;

    uint32_t globalCount = 0;
    std::unique_ptr<GLOBAL[]> globals;
    uint8_t hasClasses = 0;
    std::vector<uint8_t> code;

private:
    // Re-reads the code into the padded buffer the VM runs from.
    void PadCode();
    static void Unwind(VM_THREAD* thread, int32_t frames, int32_t depth);
    bool Call(VM_THREAD* thread, const SCRIPT_VALUE& function, SCRIPT_VALUE* result, bool pushSelf);
    std::unique_ptr<VM> m_vm;
    std::string m_loadError;
    std::vector<uint8_t> m_padded;  // the code and kCodePadding zeros, read by the VM
    // Strings of earlier loads that a reload dropped from the table: values
    // may still refer to them, so they live as long as the program.
    std::vector<std::unique_ptr<STRING>> m_retiredStrings;
};

// The front end's compiler of lambdas into a running program: appends the
// byte code of the function(s) the text declares to `code` and writes into
// `description` the u32 count of new string constants, each in its saved
// form, then the u32 count of new functions, each in its saved form (the
// last one is the lambda). False on a compile error.
using LAMBDA_COMPILER = bool (*)(SCRIPT& program, const char* text, std::vector<uint8_t>& code, IO& description);
void SetLambdaCompiler(LAMBDA_COMPILER compiler);

// A program made from the bytes of a script file: "_VMV" and "1VMV" make a
// COMPILED program from the bytes after the magic. Null when the data is
// not a compiled program that loads: a corrupt program is never run, and
// `error`, when given, gets the reason (the caller names the file).
// (Source programs are made by the language front end.)
SCRIPT* CreateScriptFromData(const uint8_t* data, uint32_t size, PROCESS_ID* process,
                             std::string* error = nullptr);

// The value links of programs and functions (function names, owners,
// local names, calls); the script system's users install them.
const SCRIPT_VALUE_LINKS& GetProgramValueLinks();
