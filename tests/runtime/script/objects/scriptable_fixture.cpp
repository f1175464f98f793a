// The scriptable-object frame harness.
#include "tests/runtime/script/objects/scriptable_fixture.h"

#include <algorithm>
#include <vector>

#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"

// Runs one scripted object at a time through frames with a chosen frame time and reads back its
// globals. Start and the registration's factory both put their objects in the file-wide list
// `g_live`, the destructor takes them out, and TearDown deletes the remainder. Tests may therefore
// delete an object themselves at any point. `destroyed` and `output` are static and are reset by
// SetUp.
int TEST_SCRIPTABLE::destroyed = 0;
std::string ScriptableTest::output;

namespace {

// The constructor does not add to this list, so code that creates an object must do it, as the
// factory and Start do.
std::vector<TEST_SCRIPTABLE*> g_live;

CLASS_REGISTRATION g_testRegistration = {nullptr, "TEST_SCRIPTABLE", [] {
                                             auto* object = new TEST_SCRIPTABLE();
                                             g_live.push_back(object);
                                             return static_cast<NATIVE_OBJECT*>(object);
                                         }};

} // namespace

TEST_SCRIPTABLE::TEST_SCRIPTABLE() : SOURCE_SCRIPTABLE(ScriptableTest::output) {}

TEST_SCRIPTABLE::~TEST_SCRIPTABLE()
{
    ++destroyed;
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
}

CLASS_REGISTRATION* TEST_SCRIPTABLE::GetClassRegistration() const { return &g_testRegistration; }


void ScriptableTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    // Registration makes the factory above available for this class; its objects join `g_live` and
    // are cleaned up like those from Start.
    RegisterClass(&g_testRegistration);
    SetScheduleMode(1);
    SetGlobalFrameTime(0.1f);
    TEST_SCRIPTABLE::destroyed = 0;
    output.clear();
}

void ScriptableTest::TearDown()
{
    FlushDeletedObjects();
    // Each destructor erases its own entry, so the loop rereads the back of the list instead of
    // holding an iterator, and it ends when the list is empty.
    while (!g_live.empty())
        delete g_live.back();  // leaves the list itself
    FlushDeletedObjects();
    ReleaseProcessList();
    ReleaseScriptableDescriptors();
    SetScheduleMode(1);
    ScriptTest::TearDown();
}

TEST_SCRIPTABLE* ScriptableTest::Start(const std::string& source)
{
    auto* object = new TEST_SCRIPTABLE();
    g_live.push_back(object);
    // The source must be in place before AttachScript, which compiles it. The object is already in
    // `g_live`, so a failed start is still cleaned up.
    object->source = source;
    SCRIPT* script = object->AttachScript();
    if (!script || !script->Prepare() || !script->Run(&Main()))
        return nullptr;
    return object;
}

SCRIPT_VALUE* ScriptableTest::Global(SCRIPTABLE* object, const char* name) { return ScriptGlobal(object, name); }

// Gives -999 both for a missing global and for one that is not an integer, so a float global reads
// as -999 too.
int32_t ScriptableTest::GlobalInteger(SCRIPTABLE* object, const char* name)
{
    SCRIPT_VALUE* value = Global(object, name);
    return value && value->IsInteger() ? value->GetInteger() : -999;
}

std::string ScriptableTest::GlobalText(SCRIPTABLE* object, const char* name)
{
    SCRIPT_VALUE* value = Global(object, name);
    return value ? Utf8(value->ToString()) : "<no global>";
}

void ScriptableTest::Frames(SCRIPTABLE* object, int count, float frameTime)
{
    // The frame time is global and stays set after the call, so later direct UpdateFrame calls use
    // it as well.
    SetGlobalFrameTime(frameTime);
    for (int i = 0; i < count; ++i)
        object->UpdateFrame();
}

// A missing script or function gives false just as a failing call does.
bool ScriptableTest::Call(SCRIPTABLE* object, const char* function)
{
    FUNCTION* found = object->GetScript() ? object->GetScript()->FindFunction(function) : nullptr;
    if (!found)
        return false;
    SCRIPT_VALUE value;
    value.SetFunction(nullptr, found);
    return CallScriptFunction(value, nullptr, nullptr);
}
