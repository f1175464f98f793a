// A whole scene shown in a panel: the scene's engine scene drawn by a scene
// frame over the panel's rectangle, the scene run by the panel's update
// (UpdatePanel in panel.cpp), and the "Panel" row that chooses it.
//
// What always holds: the shown scene is reached through its process, which
// the panel forgets (with the scene frame) when the process dies, so a
// scene that is gone is never run.
#include <cmath>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/scene_host.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Takes the scene frame out of the owner's interface scene and then lets go of it. panelScene and
// sceneInPanel are left as they were, so the camera helpers below still reach the scene through
// panelScene after its frame is gone.
void DropSceneFrame(PANEL& panel, ABSTRACT_SCENE* owner)
{
    // The removal needs the frame's pointer, so it has to come before the reset below. Without an
    // owner or an interface scene there is nothing to remove the frame from, and only the panel's
    // reference is dropped.
    if (panel.sceneFrame && owner && owner->GetInterfaceScene())
        owner->GetInterfaceScene()->RemoveFrame(panel.sceneFrame.get());
    panel.sceneFrame = nullptr;
}

} // namespace

// Answers null for no process, for one that has ended, and for one whose owner is not a scene, so
// callers need a single null test. Save relies on this to decide whether a scene reference is
// written.
ABSTRACT_SCENE* PANEL::GetSceneInPanel() const
{
    if (!sceneInPanel || sceneInPanel->HasEnded())
        return nullptr;
    return dynamic_cast<ABSTRACT_SCENE*>(sceneInPanel->GetOwner());
}

// Replaces the scene drawn in the panel; `owner` is the scene whose interface holds the old frame.
// Both the script native and the loading of a save come through here. Nothing here adds the new
// frame to the owner's interface scene.
void PANEL::SetSceneInPanel(ABSTRACT_SCENE* shown, ABSTRACT_SCENE* owner)
{
    // Forgets the old process before anything can return early, so a new scene without an engine
    // scene does not leave the previous one recorded. A null `shown` keeps the recorded process
    // and only loses the frame.
    if (shown)
        sceneInPanel = nullptr;
    DropSceneFrame(*this, owner);
    if (!shown || !shown->GetEngineScene())
        return;
    panelScene = shown->GetEngineScene();
    // Flags and ambient are set on the shown scene's engine scene itself, and dropping the frame
    // does not put the earlier values back.
    panelScene->SetFlags(qzFlags(PANEL::kPanelSceneFlags));
    panelScene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    sceneFrame = static_cast<qzcFrameScene*>(qzCreate(qzCLASS_FrameScene));
    if (sceneFrame)
        sceneFrame->SetScene(panelScene.get());
    // Has to follow the creation of the frame, so that the layout finds it.
    ApplyLayout();
    sceneInPanel = shown->GetProcess();
}

namespace gui_natives {

// Script call that chooses the scene by name. Only an argument that is neither empty nor text
// fails the call; a name that finds no scene is reported and still counts as success.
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
    SCENE_HOST* host = GetSceneHost();
    ABSTRACT_SCENE* shown = host ? host->FindScene(*name) : nullptr;
    // No return here: the null goes on to SetSceneInPanel, which drops the old frame and stops, so
    // a wrong name leaves the panel without a scene frame.
    if (!shown)
        DebugPrint("Scene doesn't exist...\n");
    panel.SetSceneInPanel(shown, owner);
    return true;
}

} // namespace gui_natives

// ---- helpers on the scene drawn in the panel

namespace gui_natives {

namespace {

// The panel scene's first camera, or null after the message.
qzcCamera* PanelCamera(PANEL& panel)
{
    // The count is tested before GetCamera(0), so a scene without cameras gives null and the same
    // message as a panel without a scene.
    qzcCamera* camera = panel.panelScene && panel.panelScene->GetCameraCount() > 0 ? panel.panelScene->GetCamera(0)
                                                                                  : nullptr;
    if (!camera)
        DebugPrint("ERRR : Panel doesn't have a scene!!!!\n");
    return camera;
}

} // namespace

// Aims the panel scene's first camera along the y axis at the given point. The direction of view
// is fixed; the arguments only shift it.
bool SetCameraPos(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x, y, z;
    if (!Number(arguments[0], x) || !Number(arguments[1], y) || !Number(arguments[2], z))
        return false;
    qzcCamera* camera = PanelCamera(*Self(self));
    if (!camera)
        return false;
    qzsMatrix3x4 look;
    // The two points differ only in y, by 100 units: for (10, 20, 5) they are (10, -80, 5) and
    // (10, 20, 5). They can therefore never coincide at ordinary coordinates, and the line between
    // them is never parallel to the Z axis given as the third argument.
    look.lookat(qzsPoint3f(x, y - 100.0f, z), qzsPoint3f(x, y, z), qzAXIS_Z);
    camera->SetXformTM(look);
    // Comes after SetXformTM so that the update works with the new matrix.
    camera->Update(0);
    return true;
}

// Turns a place on the panel's picture into a point of the panel scene, `distance` away from the
// camera along the ray through that place. u and v are fractions of the picture with 0.5 at its
// centre, and the result is a list of x, y and z.
bool GetPositionFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float u, v, distance;
    if (!Number(arguments[0], u) || !Number(arguments[1], v) || !Number(arguments[2], distance))
        return false;
    qzcCamera* camera = PanelCamera(*Self(self));
    if (!camera)
        return false;
    // Half the picture's width at depth 1. The field of view is taken as horizontal and in
    // radians, which is why the vertical part below is divided by the aspect ratio.
    const float t = std::tan(0.5f * camera->GetFov());
    // The camera looks down its negative z axis, and v grows downwards, hence the minus on y. With
    // a field of view of 90 degrees t is 1; with aspect ratio 2, u = 1 and v = 0 this gives (1,
    // 0.5, -1).
    qzsPoint3f direction(2.0f * t * (u - 0.5f), -2.0f * (t / camera->GetAspectRatio()) * (v - 0.5f), -1.0f);
    // Never zero, since z is -1 and the length is therefore at least 1. The example (1, 0.5, -1)
    // has length 1.5.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Normalising first makes `distance` a length along the ray and not a depth: with distance 3
    // the example becomes (2, 1, -2), whose length is 3. At the centre it would be (0, 0, -3).
    direction = qzsPoint3f(direction.x / length * distance, direction.y / length * distance,
                           direction.z / length * distance);
    // From the camera's space into the scene's, by the camera's node matrix.
    const qzsPoint3f at = direction * camera->GetNodeTM();
    LIST& list = core_natives::NewResultList(thread);
    // AddSlot answers the index of the slot it appends, so the values stand in the list in the
    // order x, y, z.
    for (float value : {at.x, at.y, at.z})
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

// Adds a picture frame with a texture of the given name to the scene drawn in the panel. The call
// fails before creating anything if the argument is not text, the panel has no panelScene or there
// is no graphics handle. Each successful call adds one more frame; the panel keeps no reference by
// which to find it again.
bool AddCalc(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    const STRING* text = core_natives::TextArgument(arguments[0]);
    qzcGfx* gfx = qzGetGfxHandle();
    if (!text || !panel.panelScene || !gfx)
        return false;
    char name[256];
    text->ToAnsi(name, sizeof name);
    qztPtr<qzcTexture> made(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcFramePicture> frame(static_cast<qzcFramePicture*>(qzCreate(qzCLASS_FramePicture)));
    if (!made || !frame)
        return false;
    // The texture gets its name before AddTexture receives it. The frame then uses the texture
    // AddTexture answers, not `made` directly.
    made->SetName(name);
    frame->SetTexture(gfx->AddTexture(made.get()));
    // A unit box at the origin, with a crop from 0 to 1 that covers the whole texture.
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    frame->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    frame->InitGfx(1, nullptr);
    panel.panelScene->AddFrame(frame.get());
    return true;
}

} // namespace gui_natives
