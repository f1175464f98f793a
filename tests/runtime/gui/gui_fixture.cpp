// The interfaces' test fixture.
#include "tests/runtime/gui/gui_fixture.h"

#include <cstring>

#include "runtime/gui/gui_natives.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The search stops at the row whose name is null, so a table must end with one; an unknown name
// records a test failure and gives null, which the callers turn into false.
const NATIVE_ROW* Row(const NATIVE_ROW* table, const char* name)
{
    for (const NATIVE_ROW* row = table; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
}

} // namespace

void GuiTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_TRUE(StartRenderer());
    scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    gui = new G_U_I(scene);
    scene->interfaces.push_back(gui);
}

bool GuiTest::CallGui(const char* name, SCRIPT_VALUE* arguments)
{
    SCRIPT_VALUE none[4];
    const NATIVE_ROW* row = Row(GuiNatives, name);
    if (!row)
        return false;
    // The mark stays in scope until the row's function has returned.
    NATIVE_CALL_MARK mark(*gui);
    const bool done = row->function(arguments ? arguments : none, MainVMThread, gui);
    return done;
}

bool GuiTest::CallPanel(PANEL* panel, const char* name, SCRIPT_VALUE* arguments)
{
    SCRIPT_VALUE none[4];
    const NATIVE_ROW* row = Row(PanelNatives, name);
    if (!row)
        return false;
    NATIVE_CALL_MARK mark(*panel);
    return row->function(arguments ? arguments : none, MainVMThread, panel);
}

PANEL* GuiTest::NewPanel()
{
    // The row leaves the new panel's index in the main thread's result, so it is read before
    // another call can replace it. Later allocations may move panels, so fetch the pointer again
    // after them.
    if (!CallGui("_CreatePanel"))
        return nullptr;
    return gui->GetPanel(uint32_t(MainVMThread->result.GetInteger()));
}

std::string GuiTest::LastOutput() const
{
    const std::vector<std::string> out = Output();
    return out.empty() ? std::string() : out.back();
}

OBJECT* GuiTest::NewObject()
{
    WriteScript("O.logo", "set here 1\n");
    SCENE_ARGS made;
    made.Text(0, "O.logo");
    // The count taken before the call tells a new object from an older one at the back of the
    // list: if it has not grown, null is returned.
    const size_t count = scene->objects.size();
    EXPECT_TRUE(CallScene(scene, "_CreateObject", made.values)) << RawOutput();
    if (scene->objects.size() == count)
        return nullptr;
    auto* object = static_cast<OBJECT*>(scene->objects.back());
    EXPECT_NE(object->node.get(), nullptr);
    return object->node ? object : nullptr;
}
