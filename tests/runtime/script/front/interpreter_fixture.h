// The fixture of the direct-interpreter tests: a full interpreter (and, on
// demand, a data-mode one) whose messages are collected in `output`, with
// a native class "Test" bound to an arena object and an unbound class
// "Loose" whose natives must never run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/front/interpreter.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/script/script_fixture.h"

class InterpreterTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Execute on the interpreter; the value lands in `value`, the messages
    // of this call alone in `output`.
    int32_t Run(const std::string& text);
    int32_t Run(INTERPRETER& interpreter, const std::string& text);
    std::unique_ptr<INTERPRETER> MakeInterpreter(INTERPRETER::MODE mode, VM_THREAD* thread = nullptr);

    std::unique_ptr<INTERPRETER> interpreter;
    FIRST_REFERENCE_DATA value;
    std::string output;
    std::unique_ptr<NATIVE_FUNCTION> bound;
    std::unique_ptr<NATIVE_FUNCTION> loose;
    HOLDER* boundObject = nullptr;
};

// What the test natives saw on their last call.
struct NATIVE_CALLS {
    int count = 0;
    VM_THREAD* thread = nullptr;
    NATIVE_OBJECT* self = nullptr;
    int looseCalls = 0;
};
extern NATIVE_CALLS g_nativeCalls;

// A list value's items as integers (floats truncated), for comparisons.
std::vector<int32_t> Integers(const SCRIPT_VALUE& list);
std::string Text(const SCRIPT_VALUE& text);
