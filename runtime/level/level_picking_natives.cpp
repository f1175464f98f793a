// The "Level" natives of picking and character input (see level_natives.h):
// what the owning scene's physics world hit last (a zone's user value or
// name, a level material's name), the texture coordinates of a level mesh
// under a screen point, and a character's pad value.
//
// What always holds: the rows read the physics world's record of its last
// hit and never change it; a zone is found by its hit id, and an id naming
// no zone any more answers nil; `_GetUV` takes its ray from the owning
// scene's viewports like every picking row. Main thread only.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_natives.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"
#include "runtime/level/mesh_pick.h"
#include "runtime/script/vm/vm_thread.h"

namespace level_natives {

using core_natives::NewResultList;
using core_natives::TextArgument;

namespace {

// The owning scene's physics world when it remembers a hit, else null.
PHYSIC* WorldWithHit(LEVEL* level)
{
    PHYSIC* physic = level->GetScene() ? level->GetScene()->GetPhysic() : nullptr;
    return physic && physic->lastHitId != -1 ? physic : nullptr;
}

bool IsZoneHit(const PHYSIC& physic) { return (uint32_t(physic.lastHitId) & LEVEL::kZoneHitBit) != 0; }

} // namespace

bool GetIntersectUserID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    SCRIPT_VALUE& result = thread->result;
    result.Clear();
    result.Reset(TYPE_NIL);
    PHYSIC* physic = WorldWithHit(level);
    if (!physic)
        return true;
    if (IsZoneHit(*physic)) {
        if (ZONE* zone = level->FindZoneByHitId(uint32_t(physic->lastHitId))) {
            result.Clear();
            result.Assign(zone->userData);
        }
        return true;
    }
    if (qzcMaterial* material = level->LastHitMaterial()) {
        result.Clear();
        result.Reset(TYPE_STRING);
        result.GetString()->AppendUtf8(material->GetName());
    }
    return true;
}

bool GetIntersectZone(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    SCRIPT_VALUE& result = thread->result;
    result.Clear();
    PHYSIC* physic = WorldWithHit(level);
    if (physic && !IsZoneHit(*physic))
        return true;  // a mesh hit: no result
    ZONE* zone = physic ? level->FindZoneByHitId(uint32_t(physic->lastHitId)) : nullptr;
    if (zone)
        result.SetStringCopy(&zone->name);
    else
        result.Reset(TYPE_NIL);
    return true;
}

bool GetUV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float x, y;
    bool couldBeHidden;
    if (!name || !GetFloat(arguments[1], x) || !GetFloat(arguments[2], y) || !GetBoolean(arguments[3], couldBeHidden))
        return false;
    LEVEL* level = LevelOf(self);
    LEVEL_SCENE* scene = SceneOf(level);
    if (!scene)
        return false;
    qzsPoint3f origin, direction;
    if (!TexturePickRay(*scene, x, y, origin, direction))
        return AnswerTexturePick(thread, TEXTURE_PICK::kNothing, TEXTURE_PICK_HIT());
    qzcNode* node = level->FindMesh(*name);
    if (!node) {
        NewResultList(thread);
        DebugPrint("Errr : Node doesn't exist\n");
        DebugPrint(core_natives::Latin1Of(*name).c_str());
        return false;
    }
    TEXTURE_PICK_HIT hit;
    const TEXTURE_PICK answer =
        scene->PickTexture(node, origin, direction, couldBeHidden, PICK_OCCLUDERS::kCharacters, hit);
    return AnswerTexturePick(thread, answer, hit);
}

bool GetPlayerControlValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerPlayerControlValue(SceneOf(LevelOf(self)), arguments, thread);
}

} // namespace level_natives
