// The interfaces' test fixture: the playable scene's fixture with the test
// renderer started (panels make their frames only while a renderer exists)
// and one scene holding one interface without script; rows of both native
// tables are called by name as the machine calls them.
#pragma once

#include <string>

#include "runtime/level/objects/object.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/tga_picture.h"

class GuiTest : public SceneTest {
protected:
    void SetUp() override;

    // A "G_U_I" row on the interface, or a "Panel" row on the panel.
    bool CallGui(const char* row, SCRIPT_VALUE* arguments = nullptr);
    bool CallPanel(PANEL* panel, const char* row, SCRIPT_VALUE* arguments = nullptr);
    // _CreatePanel, then the new panel.
    PANEL* NewPanel();
    // The last line of the program's output.
    std::string LastOutput() const;
    // A new interactive object of the scene with a node, running a script
    // that does nothing; null (after a failure) when none is made.
    OBJECT* NewObject();

    SCENE* scene = nullptr;
    G_U_I* gui = nullptr;
};
