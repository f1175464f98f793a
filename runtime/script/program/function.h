// FUNCTION: one function or method of a program, as the byte code and the
// compiled-program format describe it, with its call profile.
//
// What always holds: the name is NUL-terminated within its 128 bytes; code
// start and end are all ones until the function is compiled or loaded; a
// function is owned by its program's function table (or its class's method
// table) and deleted with it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/vm/profiler.h"

class IO;
class SCRIPT;
class PROCESS_ID;
class VM_THREAD;
struct SCRIPT_VALUE;

class FUNCTION {
public:
    static constexpr uint32_t kNoCode = 0xFFFFFFFFu;
    static constexpr uint16_t kNoIndex = 0xFFFF;
    static constexpr uint32_t kNameSize = 128;

    struct LOCAL_NAME {
        uint32_t slot;
        STRING name;
    };

    FUNCTION();

    const char* GetName() const { return name; }
    void SetName(const char* text);
    void SetResultClassName(const char* text);
    SCRIPT* GetScript() const { return script; }

    // The saved description: name, result type, code start, code end,
    // index, parameter count. Each answers the AND of its reads or writes.
    bool Load(IO& io);
    bool Save(IO& io) const;

    void SetDeclared(bool declared);
    void AddLocalName(const STRING& text, uint32_t slot);
    const char* GetLocalName(uint32_t slot) const;

    // Around every call of the function: counts the call and adds its time.
    __attribute__((always_inline)) void BeginProfile() { profiler.Start(); }
    __attribute__((always_inline)) void EndProfile() { profiler.Stop(); }
    uint32_t GetCallCount() const { return profiler.calls; }

    void CopyFrom(const FUNCTION& other);

    // Runs the function through its program (SCRIPT::CallFunctionResult);
    // false when it belongs to no program.
    static bool Call(FUNCTION* function, VM_THREAD* thread, const SCRIPT_VALUE& value,
                     SCRIPT_VALUE* result, bool pushSelf);

    std::vector<LOCAL_NAME> localNames;
    PROCESS_ID* owner = nullptr;
    // The program that holds the function: its owner process's program,
    // kept here directly so a function can be called before process
    // handles bind programs to processes.
    SCRIPT* script = nullptr;
    uint8_t resultType;
    char resultClassName[kNameSize] = {};
    char name[kNameSize] = {};
    uint32_t codeStart = kNoCode;
    uint32_t codeEnd = kNoCode;
    uint16_t index = kNoIndex;
    uint8_t parameterCount = 0xFF;
    char sourcePath[260] = {};
    uint8_t declared = 0;
    PROFILER profiler{this};

private:
    char m_localNameBuffer[256] = {};
};
