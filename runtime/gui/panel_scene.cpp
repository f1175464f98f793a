// A whole scene shown in a panel: the scene's engine scene drawn by a scene
// frame over the panel's rectangle, the scene run by the panel's update
// (UpdatePanel in panel.cpp), and the "Panel" row that chooses it.
//
// What always holds: the shown scene is reached through its process, which
// the panel forgets (with the scene frame) when the process dies, so a
// scene that is gone is never run.
#include <string>

#include "runtime/game/engine/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/core_natives_support.h"
#include "runtime/script/process_id.h"

namespace {

// Scene flags of a scene drawn in a panel: 1, 4, 32, 64 and 128.
constexpr uint32_t kPanelSceneFlags = 1 | 4 | 32 | 64 | 128;

void DropSceneFrame(PANEL& panel, ABSTRACT_SCENE* owner)
{
    if (panel.sceneFrame && owner && owner->GetInterfaceScene())
        owner->GetInterfaceScene()->RemoveFrame(panel.sceneFrame.get());
    panel.sceneFrame = nullptr;
}

} // namespace

ABSTRACT_SCENE* PANEL::GetSceneInPanel() const
{
    if (!sceneInPanel || sceneInPanel->HasEnded())
        return nullptr;
    return dynamic_cast<ABSTRACT_SCENE*>(sceneInPanel->GetOwner());
}

void PANEL::SetSceneInPanel(ABSTRACT_SCENE* shown, ABSTRACT_SCENE* owner)
{
    if (shown)
        sceneInPanel = nullptr;
    DropSceneFrame(*this, owner);
    if (!shown || !shown->GetEngineScene())
        return;
    panelScene = shown->GetEngineScene();
    panelScene->SetFlags(qzFlags(kPanelSceneFlags));
    panelScene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    sceneFrame = static_cast<qzcFrameScene*>(qzCreate(qzCLASS_FrameScene));
    if (sceneFrame)
        sceneFrame->SetScene(panelScene.get());
    ApplyLayout();
    sceneInPanel = shown->GetProcess();
}

namespace gui_natives {

bool SetScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    ABSTRACT_SCENE* owner = panel.gui ? panel.gui->owner : nullptr;
    const SCRIPT_VALUE& value = arguments[0];
    if (value.type == TYPE_NONE || value.type == TYPE_NIL) {
        DropSceneFrame(panel, owner);
        return true;
    }
    const STRING* name = core_natives::TextArgument(value);
    if (!name)
        return false;
    GAME_ENGINE* engine = GetExistingGameEngine();
    ABSTRACT_SCENE* shown = engine ? engine->FindScene(*name) : nullptr;
    if (!shown)
        DebugPrint("Scene doesn't exist...\n");
    panel.SetSceneInPanel(shown, owner);
    return true;
}

} // namespace gui_natives
