// The scripted object of the plug-in and profiler tests and its fixture.
#include "plugin_profiler_fixture.h"

#include <algorithm>

#include "runtime/script/front/compiler.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"

namespace {

// SetUp points this at the fixture's output and TearDown clears it, since a native row holds a
// plain function that cannot carry the test with it. While it is null the native prints nothing
// and still succeeds.
std::string* g_output = nullptr;

bool ShowPrint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    if (g_output) {
        // The string from ToString is owned here and deleted below. A null one adds no text, but
        // the line feed still follows.
        if (STRING* printed = arguments[0].ToString()) {
            *g_output += printed->ToUtf8().get();
            delete printed;
        }
        *g_output += "\n";
    }
    thread->result.Clear();
    return true;
}

const NATIVE_ROW kShowRows[] = {
    {"_Print", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, ShowPrint, "Test. Prints.", ""},
    NATIVE_ROW_END,
};

}  // namespace

void TEST_OBJECT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // The base natives go in first, so the extra class comes after them and does not shift their
    // places.
    SCRIPTABLE::RegisterNatives(natives);
    natives.push_back(m_show);
}

SCRIPT* TEST_OBJECT::LoadScript(const STRING&)
{
    SCRIPT* script =
        CreateScriptFromData(reinterpret_cast<const uint8_t*>(m_source.data()), uint32_t(m_source.size()), nullptr);
    if (!script)
        return nullptr;
    std::string* output = m_output;
    // The lambda holds the output pointer and not this object, so printing depends only on the
    // fixture's string staying alive.
    script->printCallback = [output](const char* text) { *output += text; };
    return script;
}

void ScriptedObjectTest::SetUp()
{
    ScriptTest::SetUp();
    SetUpForPrograms();
    m_show = std::make_unique<NATIVE_FUNCTION>(kShowRows, nullptr, "Show", nullptr, 0);
    // Bound, so that scripts call "_Print" without naming an object; a
    // program deletes the bound descriptors of its list, so TearDown takes
    // this one out of every list first.
    m_show->self = NewInArena<HOLDER>();
    g_output = &output;
}

TEST_OBJECT* ScriptedObjectTest::Make(const std::string& source, const char* name)
{
    auto* made = new TEST_OBJECT(source, &output, m_show.get());
    made->m_name = STRING(name);
    // On failure the new object is deleted at once and `object` keeps its earlier value.
    if (!made->AttachScript()) {
        delete made;
        return nullptr;
    }
    object = made;
    return made;
}

bool ScriptedObjectTest::Run(const std::string& source, const char* name)
{
    if (!Make(source, name))
        return false;
    SCRIPT* script = object->GetProcess()->program;
    return script->Prepare() && script->Run(&Main());
}

void ScriptedObjectTest::TearDown()
{
    // This must come before the objects are flushed and before m_show is reset, or the descriptor
    // would be deleted twice.
    for (PROCESS_ID* process : ProcessList()) {
        if (process->program) {
            NATIVE_FUNCTION_ARRAY& natives = process->program->natives;
            natives.erase(std::remove(natives.begin(), natives.end(), m_show.get()), natives.end());
        }
    }
    if (object)
        object->DeleteLater();
    // DeleteLater leaves the destruction to this flush. It has to happen while m_show still
    // exists, because the object holds a raw pointer to it.
    FlushDeletedObjects();
    object = nullptr;
    m_show.reset();
    g_output = nullptr;
    PROFILER::SetCounter(nullptr, nullptr);
    ScriptTest::TearDown();
}
