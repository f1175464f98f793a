// The fixture of the plug-in and profiler tests: a scripted object whose
// script is made from a source text, with one extra bound native class
// "Show" whose row "_Print" prints the printed form of its argument and a
// line feed. The script's print callback (where the plug-in messages and
// the path of a load go) and "_Print" write into one output, byte for byte.
#pragma once

#include <memory>
#include <string>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/script/script_fixture.h"

class TEST_OBJECT : public SCRIPTABLE {
public:
    TEST_OBJECT(std::string source, std::string* output, NATIVE_FUNCTION* show)
        : m_source(std::move(source)), m_output(output), m_show(show)
    {
    }
    const char* GetClassName() const override { return "TestObject"; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    SCRIPT* LoadScript(const STRING& name) override;

private:
    std::string m_source;
    std::string* m_output;
    NATIVE_FUNCTION* m_show;
};

class ScriptedObjectTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object named `name` with the script compiled from the source
    // attached (not run); null when it does not compile.
    TEST_OBJECT* Make(const std::string& source, const char* name = "Hero");
    // Makes and runs; false when the script fails.
    bool Run(const std::string& source, const char* name = "Hero");

    std::string output;
    TEST_OBJECT* object = nullptr;

private:
    std::unique_ptr<NATIVE_FUNCTION> m_show;
};
