// The "Scene" natives of picking and projection (see scene_natives.h): a
// screen point becomes the ray through the viewport holding it, swept as a
// sphere or cast as a segment through the scene's physics world and tested
// against the boxes of interactive objects and characters; `_GetUV` finds
// the textured point of a named node under it; two rows take world points
// back to the screen of a camera of the engine scene; two draw one-frame
// debug shapes.
//
// What always holds: every picking row takes its ray from
// SCENE::ScreenPointToRay, and a point in no viewport is never an error;
// only `_RayCast` changes the scene (its last ray-cast base and point, when
// the point lies in a viewport) and the physics world's record of its last
// hit; a viewport index names a camera of the engine scene's list, from 0
// to the count less one; every Point2 or Point3 answered is a new object.
// Main thread only.
#include <cmath>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/objects/object.h"
#include "runtime/navigation/level_items.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/scene/texture_pick.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

using core_natives::NewResultList;

// The length of the ray of `_RayCast` without a level to shorten it.
constexpr float kRayCastReach = 10000.0f;
// The sphere swept by `_GetPoint3DFrom2D` and `_RayCastObject`.
constexpr float kPickRadius = 1.0f;

bool TwoNumbers(const SCRIPT_VALUE* arguments, float& x, float& y)
{
    if (!arguments[0].IsNumber() || !arguments[1].IsNumber())
        return false;
    x = arguments[0].AsFloat();
    y = arguments[1].AsFloat();
    return true;
}

template <class VALUE>
VALUE* ObjectOf(const SCRIPT_VALUE& value)
{
    return value.type == TYPE_OBJECT ? dynamic_cast<VALUE*>(value.GetObject()) : nullptr;
}

void AppendPoint(LIST& list, const qzsPoint3f& point)
{
    for (int k = 0; k < 3; ++k) {
        SCRIPT_VALUE item;
        item.SetFloat(point[k]);
        list.AddLast(item);
    }
}

void AnswerPoint(VM_THREAD* thread, const float point[3]) { AppendPoint(NewResultList(thread), qzsPoint3f(point)); }

// The sphere of the radius swept from the origin by the displacement: the
// centre where it stops is appended to the (already emptied) result.
void SweepInto(SCENE* scene, VM_THREAD* thread, const qzsPoint3f& origin, const qzsPoint3f& displacement, float radius,
               bool withZones)
{
    PHYSIC* physic = scene->GetPhysic();
    const float sphere[4] = {origin.x, origin.y, origin.z, radius};
    float distance = displacement.norm();
    if (!physic || !physic->SweepSphere(sphere, &displacement, &distance, withZones))
        return;
    qzsPoint3f unit = displacement;
    unit.normalize();
    AppendPoint(*thread->result.GetList(), origin + unit * distance);
}

// `_GetPoint3DFrom2D` and `_GetSphereFrom2D`.
bool SweepFromScreen(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, float radius, bool withZones)
{
    float x, y;
    if (!TwoNumbers(arguments, x, y))
        return false;
    NewResultList(thread);
    qzsPoint3f origin, direction;
    if (SceneOf(self)->ScreenPointToRay(x, y, origin, direction))
        SweepInto(SceneOf(self), thread, origin, direction, radius, withZones);
    return true;
}

// The camera of the engine scene at the viewport argument, or null.
qzcCamera* ViewportCamera(SCENE* scene, const SCRIPT_VALUE& value)
{
    int32_t index;
    qzcScene* engineScene = scene->GetEngineScene();
    if (!GetNumberArgument(value, index) || !engineScene || index < 0 || index >= engineScene->GetCameraCount())
        return nullptr;
    return engineScene->GetCamera(index);
}

} // namespace

// The level answers the editor with the point under (x, y); without a
// level, "NONE" goes to the editor link.
bool GetPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x, y;
    if (!TwoNumbers(arguments, x, y))
        return false;
    if (auto* level = dynamic_cast<LEVEL*>(SceneOf(self)->GetLevel()))
        level->SendPickedPointToEditor(x, y);
    else if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
        link->SendResult("NONE");
    return true;
}

bool GetPoint3DFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SweepFromScreen(arguments, thread, self, kPickRadius, false);
}

bool GetSphereFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[2].IsNumber())
        return false;
    return SweepFromScreen(arguments, thread, self, arguments[2].AsFloat(), true);
}

bool RaySphere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || arguments[1].type != TYPE_LIST || !arguments[2].IsNumber())
        return false;
    NewResultList(thread);
    float from[3], delta[3];
    if (!ListToPoint3(arguments[0], from, 0) || !ListToPoint3(arguments[1], delta, 0))
        return false;
    SweepInto(SceneOf(self), thread, qzsPoint3f(from), qzsPoint3f(delta), arguments[2].AsFloat(), true);
    return true;
}

bool RayCastObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float x, y;
    if (!TwoNumbers(arguments, x, y))
        return false;
    thread->result.Clear();
    SCENE* scene = SceneOf(self);
    qzsPoint3f origin, direction;
    if (!scene->ScreenPointToRay(x, y, origin, direction))
        return true;
    // The sweep's answer is not looked at: the distance it leaves (the
    // whole ray when it met nothing) bounds the boxes' test.
    const float sphere[4] = {origin.x, origin.y, origin.z, kPickRadius};
    float distance = direction.norm();
    if (PHYSIC* physic = scene->GetPhysic())
        physic->SweepSphere(sphere, &direction, &distance, true);
    qzsPoint3f segment = direction;
    segment.normalize();
    segment *= distance;
    PROCESS_ID* hit = nullptr;
    float t;
    for (SCENE_OBJECT* member : scene->objects) {
        auto* object = dynamic_cast<OBJECT*>(member);
        if (object && object->IntersectSegment(origin, segment, t))
            hit = object->GetProcess();
    }
    if (hit)
        SetResultProcess(thread, hit);
    return true;
}

bool RayCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float x, y;
    if (!TwoNumbers(arguments, x, y))
        return false;
    thread->result.Clear();
    thread->result.Reset(TYPE_NIL);
    SCENE* scene = SceneOf(self);
    qzsPoint3f origin, direction;
    if (!scene->ScreenPointToRay(x, y, origin, direction))
        return true;
    qzsPoint3f unit = direction;
    unit.normalize();
    float distance = kRayCastReach;
    PROCESS_ID* hit = nullptr;
    qzsPoint3f point;
    auto* level = dynamic_cast<LEVEL*>(scene->GetLevel());
    PHYSIC* physic = scene->GetPhysic();
    if (level && physic) {
        PHYSIC_HIT record;
        if (physic->RayCast(&origin, &direction, &record, 1)) {
            hit = level->GetProcess();
            direction *= record.timeOfImpact;
            distance = direction.norm();
        }
        float zoneDistance = distance;
        if (ZONE* zone = level->RayCastZones(origin, direction, zoneDistance)) {
            // Recorded as the world's own sweeps record a zone, so that what
            // the last query hit names the zone.
            physic->lastHitId = int32_t(zone->userId);
            physic->lastHitStaticMesh = -1;
            distance = zoneDistance;
            direction = unit * distance;
        }
        point = origin + direction;
    } else {
        point = qzsPoint3f(scene->lastRayPoint);
    }
    const qzsPoint3f segment = unit * distance;
    float t;
    for (SCENE_OBJECT* member : scene->objects) {
        auto* object = dynamic_cast<OBJECT*>(member);
        if (object && object->IntersectSegment(origin, segment, t)) {
            hit = object->GetProcess();
            object->GetPosition(point);
        }
    }
    for (SCENE_CHARACTER* member : scene->characters) {
        auto* character = dynamic_cast<PLAYER*>(member);
        if (character && character->IsPhysicActive() && character->IntersectSegment(origin, segment, t)) {
            hit = character->GetProcess();
            character->GetPosition(point);
        }
    }
    for (int k = 0; k < 3; ++k) {
        scene->lastRayBase[k] = origin[k];
        scene->lastRayPoint[k] = point[k];
    }
    if (hit)
        SetResultProcess(thread, hit);
    return true;
}

bool GetLastRayCastPoint(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    AnswerPoint(thread, SceneOf(self)->lastRayPoint);
    return true;
}

bool GetLastRayCastBase(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    AnswerPoint(thread, SceneOf(self)->lastRayBase);
    return true;
}

bool Point2DToRay(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const POINT_2* screen = ObjectOf<POINT_2>(arguments[0]);
    if (!screen)
        return false;
    qzsPoint3f origin(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
    if (!SceneOf(self)->ScreenPointToRay(screen->Get().x, screen->Get().y, origin, direction))
        origin = direction = qzsPoint3f(0.0f, 0.0f, 0.0f);
    // The first point waits in the result, where the collector moves it,
    // while the second is made.
    thread->result.Clear();
    POINT_3* first = POINT_3::New(origin);
    if (!first)
        return false;
    thread->result.SetObject(first);
    POINT_3* second = POINT_3::New(direction);
    if (!second)
        return false;
    first = static_cast<POINT_3*>(thread->result.GetObject());
    // Nothing allocates in the arena from here on.
    thread->result.Clear();
    thread->result.Reset(TYPE_LIST);
    for (POINT_3* made : {first, second}) {
        SCRIPT_VALUE item;
        item.SetObject(made);
        thread->result.GetList()->AddLast(item);
    }
    return true;
}

bool GetPoint2DFrom3D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const POINT_3* world = ObjectOf<POINT_3>(arguments[0]);
    qzcCamera* camera = world ? ViewportCamera(SceneOf(self), arguments[1]) : nullptr;
    if (!camera)
        return false;
    thread->result.Clear();
    const qzsMatrix3x4& placed = camera->GetObjectTM();
    const qzsMatrix3x3 turn = static_cast<const qzsMatrix3x3&>(placed).getInverse();
    const qzsPoint3f local = (world->Get() - placed.getPosition()) * turn;
    const float depth = -local.z;
    if (depth < camera->GetClipNear() || depth > camera->GetClipFar())
        return true;
    const float span = 2.0f * std::tan(camera->GetFov() / 2.0f);
    const qzsPoint2f screen(local.x / (depth * span) + 0.5f,
                            0.5f - local.y / (depth * span / camera->GetAspectRatio()));
    POINT_2* made = POINT_2::New(screen);
    if (!made)
        return false;
    thread->result.SetObject(made);
    return true;
}

bool ToScreenCoordinates(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    for (int k = 0; k < 4; ++k)
        if (!arguments[k].IsNumber())
            return false;
    qzcCamera* camera = ViewportCamera(SceneOf(self), arguments[0]);
    if (!camera) {
        DebugPrint("Viewport doesn't exist\n");
        return false;
    }
    qzsMatrix4x4 view;
    view.set(camera->GetObjectTM().getInverse());
    for (int r = 0; r < 4; ++r)
        view.m[r][2] = -view.m[r][2];
    qzsMatrix4x4 projection;
    projection.setPerspective(camera->GetFov(), camera->GetClipNear(), camera->GetClipFar(),
                              camera->GetAspectRatio());
    const qzsMatrix4x4 both = view * projection;
    const float p[4] = {arguments[1].AsFloat(), arguments[2].AsFloat(), arguments[3].AsFloat(), 1.0f};
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = p[0] * both.m[0][c] + p[1] * both.m[1][c] + p[2] * both.m[2][c] + p[3] * both.m[3][c];
    LIST& list = NewResultList(thread);
    const float screen[2] = {clip[0] / clip[3] * 0.5f + 0.5f, 0.5f - clip[1] / clip[3] * 0.5f};
    for (float value : screen) {
        SCRIPT_VALUE item;
        item.SetFloat(value);
        list.AddLast(item);
    }
    return true;
}

bool GetUV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    if (!name || !arguments[1].IsNumber() || !arguments[2].IsNumber() || arguments[3].type != TYPE_BOOLEAN)
        return false;
    SCENE* scene = SceneOf(self);
    qzsPoint3f origin, direction;
    if (!TexturePickRay(*scene, arguments[1].AsFloat(), arguments[2].AsFloat(), origin, direction))
        return AnswerTexturePick(thread, TEXTURE_PICK::kNothing, TEXTURE_PICK_HIT());
    const std::string latin1 = core_natives::Latin1Of(*name).substr(0, 255);
    qzcNode* node = scene->GetEngineScene() ? scene->GetEngineScene()->Find(latin1.c_str()) : nullptr;
    if (!node) {
        NewResultList(thread);
        DebugPrint("Errr : Node doesn't exist\n");
        DebugPrint(latin1.c_str());
        DebugPrint("\n");
        return false;
    }
    TEXTURE_PICK_HIT hit;
    const TEXTURE_PICK answer = PickTexturePoint(*scene, node, origin, direction, arguments[3].GetBoolean() != 0,
                                                 PICK_OCCLUDERS::kCharactersAndObjects, hit);
    return AnswerTexturePick(thread, answer, hit);
}

bool DisplayLine(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    const POINT_3* from = ObjectOf<POINT_3>(arguments[0]);
    const POINT_3* to = ObjectOf<POINT_3>(arguments[1]);
    if (!from || !to)
        return false;
    const qzsPoint3f line[2] = {from->Get(), to->Get()};
    DebugDrawLines(line, 1, qzsColor32(1.0f, 1.0f, 0.0f, 1.0f));
    return true;
}

bool DisplaySphere(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    const POINT_3* centre = ObjectOf<POINT_3>(arguments[0]);
    if (!centre || !arguments[1].IsNumber())
        return false;
    DebugDrawSphere(qzsSphere(centre->Get(), arguments[1].AsFloat()), qzsColor32(0.0f, 0.0f, 1.0f, 1.0f));
    return true;
}

} // namespace scene_natives
