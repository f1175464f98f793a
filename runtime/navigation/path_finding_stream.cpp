// The path finder's save record (see path_finding.h):
//   'DAT_', i32 zone count and one object reference per zone, i32 face
//   count and per face its i32 point count and points (3 f32 each), the
//   door distance, the heading (3 f32), heading value B, heading value A,
//   ground zero and stage max length (f32), seven flag bytes (reserved,
//   projection, project to static, project to ground zero, door
//   optimisation, child optimisation, resolve collision), delta (f32) and
//   the door-pass byte; 'LEVE' and the level's process reference when the
//   finder has a level; 'END_'.
// Doors and child zones travel with their zones; the search lists, the
// route and the end doors are not saved.
//
// What always holds: a load refuses, with a message, any other tag, a zone
// reference that is not a zone, counts past the limits, and a 'LEVE'
// process whose owner is not a level (its class registration decides, not
// its class name); the fields read before a refusal keep their values.
#include "runtime/base/files/io.h"
#include "runtime/base/files/io_values.h"
#include "runtime/navigation/displayable.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/navigation/path_finding_level.h"
#include "runtime/physics/physic.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr uint32_t kTagLevel = MakeTag('L', 'E', 'V', 'E');
// At most this many zones, faces and points of one face are read.
constexpr uint32_t kMaxSavedZones = 1u << 16;
constexpr uint32_t kMaxSavedFaces = 1u << 18;
constexpr uint32_t kMaxFacePoints = 1u << 10;

bool ReadCount(IO& io, uint32_t limit, const char* refusal, uint32_t& count)
{
    if (!io.ReadULong(count))
        return false;
    return count <= limit || RefuseItemRecord(refusal);
}

} // namespace

bool PATH_FINDING::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData) && io.WriteULong(uint32_t(zones.size()));
    for (int32_t i = 0; i < zones.size() && good; ++i)
        good = SaveObject(zones[i], &io, saved);
    good = good && io.WriteULong(uint32_t(doorFaces.faces.size()));
    for (size_t i = 0; i < doorFaces.faces.size() && good; ++i) {
        const FACE& face = doorFaces.faces[i];
        good = io.WriteULong(uint32_t(face.points.size()));
        for (const qzsPoint3f& p : face.points)
            good = good && io.WriteFloat(p.x) && io.WriteFloat(p.y) && io.WriteFloat(p.z);
    }
    for (float value : {doorDistance, heading.x, heading.y, heading.z, headingB, headingA, groundZero, stageMaxLength})
        good = good && io.WriteFloat(value);
    for (uint8_t flag : {reserved, projection, projectToStatic, projectToGroundZero, doorOptimisation,
                         childOptimisation, resolveCollision})
        good = good && io.WriteBool(flag != 0);
    good = good && io.WriteFloat(delta) && io.WriteBool(doorPass != 0);
    if (level)
        good = good && io.WriteULong(kTagLevel) && SaveProcessID(level->GetLevelProcess(), &io, saved);
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* PATH_FINDING::Load(IO& io, VM_THREAD* thread)
{
    PATH_FINDING* self = this;
    LOCAL_ROOT root(thread, &self);
    const auto data = [&]() {
        uint32_t count;
        if (!ReadCount(io, kMaxSavedZones, "a path finder of more than 65536 zones", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            auto* zone = dynamic_cast<ZONE*>(LoadObject(&io, thread));
            if (!zone)
                return RefuseItemRecord("a zone of a path finder is not a zone");
            self->zones.add(zone);
        }
        if (!ReadCount(io, kMaxSavedFaces, "a path finder of more than 262144 door faces", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t points;
            if (!ReadCount(io, kMaxFacePoints, "a door face of more than 1024 points", points))
                return false;
            FACE face;
            for (uint32_t k = 0; k < points; ++k) {
                qzsPoint3f p;
                if (!io.ReadFloat(p.x) || !io.ReadFloat(p.y) || !io.ReadFloat(p.z))
                    return false;
                face.points.push_back(p);
            }
            self->doorFaces.faces.push_back(face);
        }
        self->SetDoorFaceNormals();
        for (float* value : {&self->doorDistance, &self->heading.x, &self->heading.y, &self->heading.z,
                             &self->headingB, &self->headingA, &self->groundZero, &self->stageMaxLength})
            if (!io.ReadFloat(*value))
                return false;
        for (uint8_t* flag : {&self->reserved, &self->projection, &self->projectToStatic, &self->projectToGroundZero,
                              &self->doorOptimisation, &self->childOptimisation, &self->resolveCollision})
            if (!ReadFlag(io, *flag))
                return false;
        return io.ReadFloat(self->delta) && ReadFlag(io, self->doorPass);
    };
    const bool good = ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagData)
            return data();
        if (tag != kTagLevel)
            return RefuseItemTag(tag);
        PROCESS_ID* process = LoadProcessID(&io, thread);
        NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
        // Only the level answers PATH_FINDING_LEVEL.
        auto* level = owner ? dynamic_cast<PATH_FINDING_LEVEL*>(owner) : nullptr;
        if (!level)
            return RefuseItemRecord("the level of a path finder is not a level");
        self->level = level;
        NAVIGATION_SCENE* scene = self->level->GetNavigationScene();
        self->physic = scene ? scene->GetPhysic() : nullptr;
        return true;
    });
    return good ? self : nullptr;
}
