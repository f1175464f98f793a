// The "Scene" rows that handle a scene's interfaces (SCENE_INTERFACE) from the scene's
// side: move, stack, fade, test and remove an interface found by its
// process, hide or show all of them, freeze everything else, find the
// interface under a screen point and convert points between the screen and
// the interfaces' viewport (the viewport of the interface scene's camera,
// in screen fractions, y down). The cinematic table shares the depth and
// alpha rows.
//
// What always holds: every row checks its argument types first and fails
// without a message on a wrong one; an unknown process fails with the
// row's own message ("Interface doen't exist" or "Interface doesn't
// exist"); a "Point2" argument is one by its class registration, and its
// coordinates are read before the new point is made (the making may move
// arena objects). Main thread only.
#include "runtime/scene/scene_interface.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

constexpr const char* kNoInterface = "Interface doen't exist";
constexpr const char* kNoInterfaceSpelled = "Interface doesn't exist";

// The interface of the process argument, or null after the message (a
// wrong type prints nothing).
SCENE_INTERFACE* FoundInterface(NATIVE_OBJECT* self, const SCRIPT_VALUE& value, const char* message)
{
    if (value.type != TYPE_PROCESSID)
        return nullptr;
    SCENE_INTERFACE* gui = InterfaceOf(AbstractSceneOf(self), value);
    if (!gui)
        DebugPrint(message);
    return gui;
}

// The interface viewport; false when the interface scene has no camera.
bool InterfaceViewport(NATIVE_OBJECT* self, qzsRect& viewport)
{
    qzcCamera* camera = AbstractSceneOf(self)->GetInterfaceCamera();
    if (!camera)
        return false;
    viewport = camera->GetViewport();
    return true;
}

bool Numbers(const SCRIPT_VALUE* arguments, int count, float* out)
{
    for (int i = 0; i < count; ++i) {
        if (!arguments[i].IsNumber())
            return false;
        out[i] = arguments[i].AsFloat();
    }
    return true;
}

enum class DIRECTION { kToInterface, kToScreen };

// `_ScreenToInterfacePosition` and `_InterfaceToScreenPosition`. A viewport
// without width or height has no interface coordinates: refused.
bool ConvertPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, DIRECTION direction)
{
    const POINT_2* point = ValueObjectOf<POINT_2>(arguments[0]);
    qzsRect v;
    if (!point || !InterfaceViewport(self, v))
        return false;
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    if (w == 0.0f || h == 0.0f)
        return false;
    const qzsPoint2f p = point->Get();
    const qzsPoint2f converted = direction == DIRECTION::kToInterface
                                     ? qzsPoint2f((p.x - v.x0) / w, (p.y - v.y0) / h)
                                     : qzsPoint2f(v.x0 + w * p.x, v.y0 + h * p.y);
    thread->result.Clear();
    POINT_2* made = POINT_2::New(converted);
    if (!made)
        return false;
    thread->result.SetObject(made);
    return true;
}

} // namespace

SCENE_INTERFACE* InterfaceOf(ABSTRACT_SCENE* scene, const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_PROCESSID)
        return nullptr;
    return dynamic_cast<SCENE_INTERFACE*>(scene_lists::FindByProcess(scene->interfaces, value.GetProcessID()));
}

bool SetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float place[2];
    if (arguments[0].type != TYPE_PROCESSID || !Numbers(arguments + 1, 2, place))
        return false;
    SCENE_INTERFACE* gui = FoundInterface(self, arguments[0], kNoInterface);
    if (!gui)
        return false;
    gui->SetPosition(place[0], place[1]);
    thread->result.Clear();
    return true;
}

bool GetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCENE_INTERFACE* gui = FoundInterface(self, arguments[0], kNoInterface);
    if (!gui)
        return false;
    const float x = gui->GetX(), y = gui->GetY();
    LIST& list = core_natives::NewResultList(thread);
    for (float value : {x, y})
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

bool RemoveInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    if (!scene_lists::QueueFirst(AbstractSceneOf(self)->interfaces, arguments[0].GetProcessID())) {
        DebugPrint(kNoInterfaceSpelled);
        return false;
    }
    thread->result.Clear();
    return true;
}

bool IsInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    core_natives::SetResultBoolean(thread, InterfaceOf(AbstractSceneOf(self), arguments[0]) != nullptr);
    return true;
}

bool GetInterfaceProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCENE_INTERFACE* gui = FoundInterface(self, arguments[0], kNoInterfaceSpelled);
    if (!gui)
        return false;
    SetResultProcess(thread, gui->GetProcess());
    return true;
}

bool SetInterfaceZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float z;
    if (arguments[0].type != TYPE_PROCESSID || !Numbers(arguments + 1, 1, &z))
        return false;
    SCENE_INTERFACE* gui = FoundInterface(self, arguments[0], kNoInterface);
    if (!gui)
        return false;
    gui->SetZ(z);
    thread->result.Clear();
    return true;
}

bool SetInterfaceAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float alpha;
    if (arguments[0].type != TYPE_PROCESSID || !Numbers(arguments + 1, 1, &alpha))
        return false;
    SCENE_INTERFACE* gui = FoundInterface(self, arguments[0], kNoInterface);
    if (!gui)
        return false;
    gui->SetAlpha(alpha);
    thread->result.Clear();
    return true;
}

bool SetOnlyInterface(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    SceneOf(self)->SetFrozen(arguments[0].GetBoolean() != 0);
    return true;
}

bool HideAllInterfaces(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    ABSTRACT_SCENE* scene = AbstractSceneOf(self);
    qzcScene* engineScene = scene->GetEngineScene();
    qzcScene* interfaces = scene->GetInterfaceScene();
    if (!engineScene || !interfaces)
        return true;
    // A scene is listed once among the sub-scenes however often it is added.
    if (arguments[0].GetBoolean())
        engineScene->RemoveScene(interfaces);
    else
        engineScene->AddScene(interfaces);
    return true;
}

bool IsOnAPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float point[2];
    if (!Numbers(arguments, 2, point))
        return false;
    // The point as the script gives it, not turned into interface
    // coordinates (the same with the whole window as viewport).
    bool found = false;
    for (SCRIPTABLE* member : AbstractSceneOf(self)->interfaces) {
        auto* gui = dynamic_cast<SCENE_INTERFACE*>(member);
        float depth;
        if (gui && gui->PanelDepthAt(point[0], point[1], depth)) {
            found = true;
            break;
        }
    }
    core_natives::SetResultBoolean(thread, found);
    return true;
}

bool GetInterfaceAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float point[2];
    qzsRect v;
    if (!Numbers(arguments, 2, point) || !InterfaceViewport(self, v))
        return false;
    thread->result.Clear();
    const float x = point[0], y = point[1];
    if (x <= v.x0 || y <= v.y0 || x > v.x1 || y > v.y1) {
        core_natives::SetResultBoolean(thread, false);
        return true;
    }
    const float u = (x - v.x0) / (v.x1 - v.x0), w = (y - v.y0) / (v.y1 - v.y0);
    SCENE_INTERFACE* winner = nullptr;
    float best = 0.0f;
    for (SCRIPTABLE* member : AbstractSceneOf(self)->interfaces) {
        auto* gui = dynamic_cast<SCENE_INTERFACE*>(member);
        float z;
        if (!gui || !gui->PanelDepthAt(u, w, z))
            continue;
        // Ties keep the interface listed first.
        if (!winner || z > best) {
            winner = gui;
            best = z;
        }
    }
    if (winner)
        SetResultProcess(thread, winner->GetProcess());
    else
        core_natives::SetResultBoolean(thread, false);
    return true;
}

bool ScreenToInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ConvertPoint(arguments, thread, self, DIRECTION::kToInterface);
}

bool InterfaceToScreenPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ConvertPoint(arguments, thread, self, DIRECTION::kToScreen);
}

} // namespace scene_natives
