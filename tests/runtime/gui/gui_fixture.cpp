// The interfaces' test fixture.
#include "tests/runtime/gui/gui_fixture.h"

#include <cstring>

#include "runtime/gui/gui_natives.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

const NATIVE_ROW* Row(const NATIVE_ROW* table, const char* name)
{
    for (const NATIVE_ROW* row = table; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
}

} // namespace

std::string TgaPicture(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(w & 0xFF), file[13] = char(w >> 8);
    file[14] = char(h & 0xFF), file[15] = char(h >> 8);
    file[16] = 32;
    file[17] = 8;
    for (uint32_t i = 0; i < w * h; ++i)
        file += std::string{char(b), char(g), char(r), char(a)};
    return file;
}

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
    if (!CallGui("_CreatePanel"))
        return nullptr;
    return gui->GetPanel(uint32_t(MainVMThread->result.GetInteger()));
}

std::string GuiTest::LastOutput() const
{
    const std::vector<std::string> out = Output();
    return out.empty() ? std::string() : out.back();
}
