// Interactive objects in panels: an object's current bitmap with its
// bitmap rectangle as the panel picture's texture and crop, and an object
// itself shown in a panel scene of its own (its node moved there, drawn by
// a scene frame over the panel's rectangle through a fixed camera), with
// the rows that choose them (see gui_natives.h).
//
// What always holds: objects are found by their process in the
// interface's owner scene, and only a playable scene is searched; the
// shown object is reached through its process, which the panel forgets
// when it dies; nothing changes when a row fails.
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/object.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The camera of a panel scene made for an object.
constexpr float kObjectCameraFar = 100000.0f;
constexpr float kObjectCameraFov = 0.7853975f;

OBJECT* FindObjectIn(SCENE* scene, PROCESS_ID* process)
{
    return scene ? dynamic_cast<OBJECT*>(scene->FindObject(process)) : nullptr;
}

// The playable owner scene of the panel's interface, or null.
SCENE* PlayableOwner(const PANEL& panel) { return panel.gui ? dynamic_cast<SCENE*>(panel.gui->owner) : nullptr; }

// The object of the process argument in the panel's playable owner scene;
// null for a wrong type or no such scene, and after the message when the
// scene has no such object.
OBJECT* ObjectArgument(const PANEL& panel, const SCRIPT_VALUE& value, const char* missing)
{
    SCENE* scene = PlayableOwner(panel);
    if (value.type != TYPE_PROCESSID || !scene)
        return nullptr;
    OBJECT* object = FindObjectIn(scene, value.GetProcessID());
    if (!object)
        DebugPrint(missing);
    return object;
}

} // namespace

void PANEL::SetObjectInPanel(OBJECT* object, ABSTRACT_SCENE* owner)
{
    auto* scene = dynamic_cast<SCENE*>(owner);
    if (!scene)
        return;
    if (objectInPanel)
        if (OBJECT* shown = FindObjectIn(scene, objectInPanel))
            UnlinkNode(shown->node.get());
    objectInPanel = nullptr;
    if (sceneFrame && scene->GetInterfaceScene())
        scene->GetInterfaceScene()->RemoveFrame(sceneFrame.get());
    sceneFrame = nullptr;
    if (!object)
        return;
    panelScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    sceneFrame = static_cast<qzcFrameScene*>(qzCreate(qzCLASS_FrameScene));
    if (!panelScene || !camera || !sceneFrame) {
        sceneFrame = nullptr;
        return;
    }
    panelScene->SetFlags(qzFlags(kPanelSceneFlags));
    panelScene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    camera->SetClipFar(kObjectCameraFar);
    camera->SetFov(kObjectCameraFov);
    qzsMatrix3x4 look;
    look.lookat(qzsPoint3f(0.0f, -100.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzAXIS_Z);
    camera->SetXformTM(look);
    panelScene->SetCamera(camera.get());
    sceneFrame->SetScene(panelScene.get());
    // An object and a scene exclude each other.
    sceneInPanel = nullptr;
    objectInPanel = object->GetProcess();
    if (object->node) {
        object->node->Unlink();
        object->node->Link(panelScene.get());
    }
    if (scene->GetInterfaceScene())
        scene->GetInterfaceScene()->AddFrame(sceneFrame.get());
    ApplyLayout();
}

qzcNode* PANEL::ShownObjectNode() const
{
    OBJECT* shown = objectInPanel ? FindObjectIn(PlayableOwner(*this), objectInPanel) : nullptr;
    return shown ? shown->node.get() : nullptr;
}

void PANEL::ShowObjectOf(PROCESS_ID* process, ABSTRACT_SCENE* scene)
{
    SetObjectInPanel(process ? dynamic_cast<OBJECT*>(process->GetOwner()) : nullptr, scene);
}

namespace gui_natives {

bool SetObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    OBJECT* object = ObjectArgument(panel, arguments[0], "ERRR : Object doesn't exist!!!!\n");
    if (!object)
        return false;
    panel.SetObjectInPanel(object, panel.gui->owner);
    return true;
}

bool RemoveObject(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    if (panel.gui)
        panel.SetObjectInPanel(nullptr, panel.gui->owner);
    return true;
}

bool GetObject(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    if (PROCESS_ID* process = Self(self)->objectInPanel)
        thread->result.SetProcessID(process);
    return true;
}

bool SetBitmapFromObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    OBJECT* object = ObjectArgument(panel, arguments[0], "ERR : Object doesn't exist!!!!!\n");
    if (!object)
        return false;
    const int32_t current = object->currentBitmap;
    if (current < 0 || current >= object->bitmaps.size()) {
        DebugPrint(core_natives::Latin1Of(object->GetName()).c_str());
        DebugPrint("->  ERR : Object doesn't have a bitmap!!!!!\n");
        return false;
    }
    if (!panel.picture)
        return false;
    panel.picture->SetTexture(object->bitmaps[current]);
    panel.picture->SetCrop(qzsRect(object->crop[0], object->crop[1], object->crop[2], object->crop[3]));
    return true;
}

} // namespace gui_natives
