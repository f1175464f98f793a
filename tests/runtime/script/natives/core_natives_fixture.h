// The fixture of the core-native tests: a scripted object whose script is
// compiled from a source text (so natives run with a real owner, program
// and print callback), argument arrays built by code, and reads of the
// calling thread's result.
#pragma once

#include <string>
#include <vector>

#include "runtime/script/natives/core_natives.h"
#include "tests/runtime/script/objects/scriptable_fixture.h"

// The arguments of one direct native call.
struct ARGS {
    mutable SCRIPT_VALUE v[4];  // natives take their arguments writable
    int n = 0;

    ARGS& T(const char* utf8);
    ARGS& U(const std::u16string& units);
    ARGS& I(int32_t value);
    ARGS& F(float value);
    ARGS& B(bool value);
    ARGS& Ints(const std::vector<int32_t>& items);
    ARGS& Floats(const std::vector<float>& items);
    ARGS& Copy(const SCRIPT_VALUE& value);
};

class CoreNativesTest : public ScriptableTest {
protected:
    void SetUp() override;

    // Calls the native on the object with the main thread.
    bool Call(NATIVE_FN native, const ARGS& arguments);
    // Calls it and expects it to fail with the result left as it was.
    void ExpectFails(NATIVE_FN native, const ARGS& arguments, const char* what);

    SCRIPT_VALUE& Result() { return Main().result; }
    // The result as UTF-8 text ("<not a text>" otherwise).
    std::string ResultText();
    std::u16string ResultUnits();
    std::vector<int32_t> ResultIntegers();
    // A list result of texts (items of another type print as "?").
    std::vector<std::string> TextsOf(const SCRIPT_VALUE& list);

    TEST_SCRIPTABLE* object = nullptr;
};
