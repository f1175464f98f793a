// The level items' collector walks, save records and moves (see
// level_items.h). Records, after the hierarchy part ('SUPE'):
//   PLACEMENT_POINT: 'DAT_', the user value, x, y, z, heading (f32), the
//   spawn flag (one byte); 'END_'.
//   PATH: 'DAT_', u32 point count, one object reference per point, the
//   length (f32), the selected index (u32); 'END_'.
//   TIMELINE: 'DAT_', twelve f32 (segment start and end, path times, target
//   path times, field-of-view range), the camera path and the target path
//   (object references), four flag bytes (segment set, player is target,
//   linear, field of view active); 'END_'.
// A load reads tags until 'END_' and answers null on any other tag, a
// failed read or a reference that does not resolve to what it must be.
#include "runtime/navigation/level_items.h"

#include "runtime/physics/physic.h"

#include "runtime/app/io.h"
#include "runtime/game/engine/debug_output.h"
#include "runtime/physics/physic.h"
#include "runtime/script/process_id.h"
#include "runtime/script/relocation_table.h"
#include "runtime/script/vm_thread.h"

namespace {

// At most this many points are read for one path (a save of a path with
// more is refused rather than allocated blindly).
constexpr uint32_t kMaxSavedPathPoints = 1u << 16;

// Reads tags until 'END_': 'SUPE' the hierarchy part of the item, 'DAT_'
// the item's own fields (through `data`, which reads the item again from
// the root). The item, or null.
template <class ITEM, class DATA>
NATIVE_OBJECT* LoadItem(ITEM* item, IO& io, VM_THREAD* thread, DATA&& data)
{
    LOCAL_ROOT root(thread, &item);
    const bool good = ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagSuperPart)
            return item->HIERARCHY::Load(io, thread) != nullptr;
        if (tag != kTagData)
            return RefuseItemTag(tag);
        return data(item);
    });
    return good ? item : nullptr;
}

template <class T>
T* LoadTyped(IO& io, VM_THREAD* thread)
{
    return dynamic_cast<T*>(LoadObject(&io, thread));
}

bool WriteFloats(IO& io, const float* values, int count)
{
    bool good = true;
    for (int i = 0; i < count; ++i)
        good = io.WriteFloat(values[i]) && good;
    return good;
}

bool ReadFloats(IO& io, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!io.ReadFloat(values[i]))
            return false;
    return true;
}

} // namespace

// ---- PLACEMENT_POINT

void PLACEMENT_POINT::Mark()
{
    if (IsMarked())
        return;
    HIERARCHY::Mark();
    userData.Mark();
}

void PLACEMENT_POINT::Relocate(const RELOCATION_TABLE& table)
{
    HIERARCHY::Relocate(table);
    userData.Relocate(table);
}

void PLACEMENT_POINT::DropProcess(PROCESS_ID* process)
{
    HIERARCHY::DropProcess(process);
    userData.DropProcess(process);
}

bool PLACEMENT_POINT::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuperPart) && HIERARCHY::Save(io, saved) && io.WriteULong(kTagData);
    good = good && userData.Save(io, saved);
    const float values[4] = {position.x, position.y, position.z, heading};
    good = good && WriteFloats(io, values, 4) && io.WriteBool(spawn != 0);
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* PLACEMENT_POINT::Load(IO& io, VM_THREAD* thread)
{
    return LoadItem(this, io, thread, [&](PLACEMENT_POINT*& self) {
        SCRIPT_VALUE value;
        if (!value.Load(io, thread))
            return false;
        float values[4];
        bool isSpawn;
        if (!ReadFloats(io, values, 4) || !io.ReadBool(isSpawn)) {
            value.Clear();
            return false;
        }
        self->userData.MoveFrom(value);  // no allocation since the value was read
        self->position = qzsPoint3f(values[0], values[1], values[2]);
        self->heading = values[3];
        self->spawn = isSpawn;
        return true;
    });
}

void PLACEMENT_POINT::Translate(const qzsPoint3f& v)
{
    SetPosition(position + v);
    TranslateChildren(v);
}

void PLACEMENT_POINT::Rotate(const qzsPoint3f& pivot, float yaw, float pitch)
{
    SetPosition(RotateAbout(position, pivot, yaw, pitch));
    RotateChildren(pivot, yaw, pitch);
}

bool PLACEMENT_POINT::GetPivot(qzsPoint3f& out)
{
    out = position;
    return true;
}

// ---- PATH

void PATH::Mark()
{
    if (IsMarked())
        return;
    HIERARCHY::Mark();
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->Mark();
}

void PATH::Relocate(const RELOCATION_TABLE& table)
{
    HIERARCHY::Relocate(table);
    for (int32_t i = 0; i < points.size(); ++i)
        points[i] = table.Rebase(points[i]);
}

void PATH::DropProcess(PROCESS_ID* process)
{
    HIERARCHY::DropProcess(process);
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->DropProcess(process);
}

bool PATH::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuperPart) && HIERARCHY::Save(io, saved) && io.WriteULong(kTagData);
    good = good && io.WriteULong(uint32_t(points.size()));
    for (int32_t i = 0; i < points.size() && good; ++i)
        good = SaveObject(points[i], &io, saved);
    good = good && io.WriteFloat(length) && io.WriteULong(uint32_t(selectedIndex));
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* PATH::Load(IO& io, VM_THREAD* thread)
{
    return LoadItem(this, io, thread, [&](PATH*& self) {
        uint32_t count;
        if (!io.ReadULong(count))
            return false;
        if (count > kMaxSavedPathPoints)
            return RefuseItemRecord("a path of more than 65536 points");
        for (uint32_t i = 0; i < count; ++i) {
            // Each point loaded is held by the path (its root) at once.
            PLACEMENT_POINT* point = LoadTyped<PLACEMENT_POINT>(io, thread);
            if (!point)
                return RefuseItemRecord("a point of a path is not a placement point");
            if (self->points.add(point) < 0)
                return false;
        }
        uint32_t selected;
        if (!io.ReadFloat(self->length) || !io.ReadULong(selected))
            return false;
        self->selectedIndex = int32_t(selected);
        return true;
    });
}

void PATH::Translate(const qzsPoint3f& v)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetPosition(points[i]->position + v);
    TranslateChildren(v);
}

void PATH::Rotate(const qzsPoint3f& pivot, float yaw, float pitch)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetPosition(RotateAbout(points[i]->position, pivot, yaw, pitch));
    RotateChildren(pivot, yaw, pitch);
}

bool PATH::GetPivot(qzsPoint3f& out)
{
    if (points.size() == 0)
        return false;
    out = points[0]->position;
    return true;
}

// ---- TIMELINE

void TIMELINE::Mark()
{
    if (IsMarked())
        return;
    HIERARCHY::Mark();
    if (cameraPath)
        cameraPath->Mark();
    if (targetPath)
        targetPath->Mark();
}

void TIMELINE::Relocate(const RELOCATION_TABLE& table)
{
    HIERARCHY::Relocate(table);
    cameraPath = table.Rebase(cameraPath);
    targetPath = table.Rebase(targetPath);
}

void TIMELINE::DropProcess(PROCESS_ID* process)
{
    if (IsInWalk())
        return;
    BeginWalk();
    NATIVE_OBJECT::DropProcess(process);
    EndWalk();
}

bool TIMELINE::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    if (!cameraPath || !targetPath) {
        // The record holds both paths as references; none cannot be written.
        DebugPrint("A timeline without its two paths cannot be saved\n");
        return false;
    }
    bool good = io.WriteULong(kTagSuperPart) && HIERARCHY::Save(io, saved) && io.WriteULong(kTagData);
    const float ordered[12] = {segmentStart.x, segmentStart.y, segmentStart.z, segmentEnd.x,
                               segmentEnd.y,   segmentEnd.z,   pathTimes[0],   pathTimes[1],
                               targetPathTimes[0], targetPathTimes[1], fovRange[0], fovRange[1]};
    good = good && WriteFloats(io, ordered, 12);
    good = good && SaveObject(cameraPath, &io, saved) && SaveObject(targetPath, &io, saved);
    good = good && io.WriteBool(segmentSet != 0) && io.WriteBool(playerIsTarget != 0);
    good = good && io.WriteBool(linear != 0) && io.WriteBool(fovActive != 0);
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* TIMELINE::Load(IO& io, VM_THREAD* thread)
{
    return LoadItem(this, io, thread, [&](TIMELINE*& self) {
        float v[12];
        if (!ReadFloats(io, v, 12))
            return false;
        PATH* camera = LoadTyped<PATH>(io, thread);
        if (!camera)
            return RefuseItemRecord("a path of a timeline is not a path");
        self->cameraPath = camera;  // held by the timeline from here on
        PATH* target = LoadTyped<PATH>(io, thread);
        if (!target)
            return RefuseItemRecord("a path of a timeline is not a path");
        self->targetPath = target;
        bool flags[4];
        for (bool& flag : flags)
            if (!io.ReadBool(flag))
                return false;
        self->segmentStart = qzsPoint3f(v[0], v[1], v[2]);
        self->segmentEnd = qzsPoint3f(v[3], v[4], v[5]);
        self->pathTimes[0] = v[6], self->pathTimes[1] = v[7];
        self->targetPathTimes[0] = v[8], self->targetPathTimes[1] = v[9];
        self->fovRange[0] = v[10], self->fovRange[1] = v[11];
        self->segmentSet = flags[0], self->playerIsTarget = flags[1];
        self->linear = flags[2], self->fovActive = flags[3];
        return true;
    });
}

// ---- ZONE

void ZONE::Mark()
{
    if (IsMarked())
        return;
    HIERARCHY::Mark();
    userData.Mark();
    onEnteredList.Mark();
    onExit.Mark();
    onFrame.Mark();
    forEachEntityIn.Mark();
}

void ZONE::Relocate(const RELOCATION_TABLE& table)
{
    HIERARCHY::Relocate(table);
    userData.Relocate(table);
    onEnteredList.Relocate(table);
    onExit.Relocate(table);
    onFrame.Relocate(table);
    forEachEntityIn.Relocate(table);
    // The world lists the zone under the address it had when it joined (the
    // field moved with the zone's bytes).
    if (world && listedAs != this) {
        world->RemoveZone(listedAs);
        world->AddZone(this);
        listedAs = this;
    }
}

bool ZONE::JoinWorld(PHYSIC* into)
{
    if (!into)
        return false;
    if (world != into)
        LeaveWorld();
    into->AddZone(this);
    world = into;
    listedAs = this;
    return true;
}

void ZONE::LeaveWorld()
{
    if (world)
        world->RemoveZone(this);
    world = nullptr;
    listedAs = nullptr;
}

void ForgetZones(PHYSIC* world, const std::vector<ZONE*>& zones)
{
    for (ZONE* zone : zones)
        if (zone->world == world) {
            zone->world = nullptr;
            zone->listedAs = nullptr;
        }
}

void ZONE::DropProcess(PROCESS_ID* process)
{
    HIERARCHY::DropProcess(process);
    userData.DropProcess(process);
    onEnteredList.DropProcess(process);
    onExit.DropProcess(process);
    onFrame.DropProcess(process);
    forEachEntityIn.DropProcess(process);
}

bool ZONE::Save(IO&, FIRST_REFERENCE_LIST*)
{
    DebugPrint("A zone cannot be saved by this program yet\n");
    return false;
}

void ZONE::Translate(const qzsPoint3f& v)
{
    TranslatePoints(v);
    TranslateChildren(v);
}

void ZONE::Rotate(const qzsPoint3f& pivot, float yaw, float pitch)
{
    RotatePoints(pivot, yaw, pitch);
    if (points.size() >= 3)
        RotateChildren(pivot, yaw, pitch);
}

// ---- PATH_FINDING

void PATH_FINDING::Mark()
{
    if (!MarkSelf())
        return;
    for (int32_t i = 0; i < zones.size(); ++i)
        zones[i]->Mark();
}

void PATH_FINDING::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (int32_t i = 0; i < zones.size(); ++i)
        zones[i] = table.Rebase(zones[i]);
}

bool PATH_FINDING::Save(IO&, FIRST_REFERENCE_LIST*)
{
    DebugPrint("A path finder cannot be saved by this program yet\n");
    return false;
}

void PATH_FINDING::Clear() { zones.clear(); }

void PATH_FINDING::ClearZoneLinks() {}
