// The frame harness of the scriptable-object tests: a SCRIPTABLE whose
// script is a source text compiled on attachment, a manual frame time (no
// renderer, no game engine), and reads of the script's globals.
#pragma once

#include <string>

#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/script/objects/source_scriptable.h"
#include "tests/runtime/script/script_fixture.h"

class TEST_SCRIPTABLE : public SOURCE_SCRIPTABLE {
public:
    static int destroyed;

    TEST_SCRIPTABLE();
    ~TEST_SCRIPTABLE() override;
    const char* GetClassName() const override { return "TestScriptable"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
};

class ScriptableTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object running the source to the end of its top level; null
    // (with the reason in `output`) when it does not compile or run.
    TEST_SCRIPTABLE* Start(const std::string& source);
    // The global of that name of the object's program, or null.
    SCRIPT_VALUE* Global(SCRIPTABLE* object, const char* name);
    int32_t GlobalInteger(SCRIPTABLE* object, const char* name);
    // The printed form of a global (a list prints its items one after another).
    std::string GlobalText(SCRIPTABLE* object, const char* name);
    // Runs `count` frames of the object at the given frame time.
    void Frames(SCRIPTABLE* object, int count, float frameTime = 0.1f);
    // Calls the script function of that name with no argument.
    bool Call(SCRIPTABLE* object, const char* function);

public:
    // What the programs printed (compile messages, run errors, warnings).
    static std::string output;
};
