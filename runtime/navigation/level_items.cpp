// The level items' collector walks, save records and moves (see
// level_items.h). Records, after the hierarchy part ('SUPE'):
//   PLACEMENT_POINT: 'DAT_', the user value, x, y, z, heading (f32), the
//   spawn flag (one byte); 'END_'.
//   PATH: 'DAT_', u32 point count, one object reference per point, the
//   length (f32), the selected index (u32); 'END_'.
//   TIMELINE: 'DAT_', twelve f32 (segment start and end, path times, target
//   path times, field-of-view range), the camera path and the target path
//   (object references; a bare 'END_' for none), four flag bytes (segment set, player is target,
//   linear, field of view active); 'END_'.
//   ZONE: 'DAT_', u32 point count and the points (3 f32 each), the user id
//   (u32), the user value, the entry list, the exit, frame and
//   for-each values, seven flag bytes (active, all faces, flip faces,
//   material, collide, dirty, open), the depth (f32), the found and inside
//   lists (u32 count, process references), the child zones (u32 count,
//   object references), the doors (u32 count; each its point and second
//   point, open and reserved bytes, 'YCHI' and the target zone or 'NCHI',
//   'YMOT' and the owner zone or 'NMOT', the face index (i32), the face
//   centre and the has-face byte); 'END_'.
// A load reads tags until 'END_' and answers null on any other tag, a
// failed read or a reference that does not resolve to what it must be.
#include "runtime/navigation/level_items.h"

#include <new>

#include "runtime/base/files/io.h"
#include "runtime/base/files/io_values.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/physic.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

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

// A count of saved entries: false on a failed read, and with the refusal
// when it is above the limit.
bool ReadCount(IO& io, uint32_t limit, const char* refusal, uint32_t& count)
{
    if (!io.ReadULong(count))
        return false;
    return count <= limit || RefuseItemRecord(refusal);
}

template <class T>
T* LoadTyped(IO& io, VM_THREAD* thread)
{
    return dynamic_cast<T*>(LoadObject(&io, thread));
}

// At most this many points, entities, child zones or doors are read for
// one zone.
constexpr uint32_t kMaxSavedZoneEntries = 1u << 16;

// A door's zones: 'Y...' and the reference, or 'N...' for none.
constexpr uint32_t kTagDoorTarget = MakeTag('Y', 'C', 'H', 'I');
constexpr uint32_t kTagNoDoorTarget = MakeTag('N', 'C', 'H', 'I');
constexpr uint32_t kTagDoorOwner = MakeTag('Y', 'M', 'O', 'T');
constexpr uint32_t kTagNoDoorOwner = MakeTag('N', 'M', 'O', 'T');

bool WritePoint(IO& io, const qzsPoint3f& p) { return io.WriteFloat(p.x) && io.WriteFloat(p.y) && io.WriteFloat(p.z); }

bool ReadPoint(IO& io, qzsPoint3f& p) { return io.ReadFloat(p.x) && io.ReadFloat(p.y) && io.ReadFloat(p.z); }

bool WriteOptionalZone(IO& io, ZONE* zone, uint32_t present, FIRST_REFERENCE_LIST* saved)
{
    if (!zone)
        return io.WriteULong(present == kTagDoorTarget ? kTagNoDoorTarget : kTagNoDoorOwner);
    return io.WriteULong(present) && SaveObject(zone, &io, saved);
}

// The zone is written into `out` as soon as it is read (`out` lies in a
// door the loading zone lists, so a later collection rebases it).
bool ReadOptionalZone(IO& io, VM_THREAD* thread, uint32_t present, ZONE*& out)
{
    uint32_t tag;
    if (!io.ReadULong(tag))
        return false;
    if (tag == (present == kTagDoorTarget ? kTagNoDoorTarget : kTagNoDoorOwner)) {
        out = nullptr;
        return true;
    }
    if (tag != present)
        return RefuseItemTag(tag);
    out = LoadTyped<ZONE>(io, thread);
    return out ? true : RefuseItemRecord("a door's zone is not a zone");
}

// A timeline's path: its object reference, or for none the bare 'END_'
// that an object reference reads as null.
bool WriteOptionalPath(IO& io, PATH* path, FIRST_REFERENCE_LIST* saved)
{
    return path ? SaveObject(path, &io, saved) : io.WriteULong(kTagEnd);
}

// None for a bare 'END_'; any other reference must resolve to a path.
// `out` is a local: the load may move the timeline that will hold it.
bool ReadOptionalPath(IO& io, VM_THREAD* thread, PATH*& out)
{
    uint32_t tag;
    if (!io.ReadULong(tag))
        return false;
    out = nullptr;
    if (tag == kTagEnd)
        return true;
    if (!io.Skip(-4))
        return false;
    out = LoadTyped<PATH>(io, thread);
    return out ? true : RefuseItemRecord("a path of a timeline is not a path");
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
    display.Moved(this);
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
        if (!ReadCount(io, kMaxSavedPathPoints, "a path of more than 65536 points", count))
            return false;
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
    TranslatePoints(v);
    TranslateChildren(v);
}

void PATH::Rotate(const qzsPoint3f& pivot, float yaw, float pitch)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetPosition(RotateAbout(points[i]->position, pivot, yaw, pitch));
    displayDirty = 1;  // the ribbon turns with its corners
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
    display.Moved(this);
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
    bool good = io.WriteULong(kTagSuperPart) && HIERARCHY::Save(io, saved) && io.WriteULong(kTagData);
    const float ordered[12] = {segmentStart.x, segmentStart.y, segmentStart.z, segmentEnd.x,
                               segmentEnd.y,   segmentEnd.z,   pathTimes[0],   pathTimes[1],
                               targetPathTimes[0], targetPathTimes[1], fovRange[0], fovRange[1]};
    good = good && WriteFloats(io, ordered, 12);
    good = good && WriteOptionalPath(io, cameraPath, saved) && WriteOptionalPath(io, targetPath, saved);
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
        // Each path is held by the timeline (its root) as soon as it is read.
        PATH* path;
        if (!ReadOptionalPath(io, thread, path))
            return false;
        self->cameraPath = path;
        if (!ReadOptionalPath(io, thread, path))
            return false;
        self->targetPath = path;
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
    for (int32_t i = 0; i < doors.size(); ++i) {
        if (doors[i]->owner)
            doors[i]->owner->Mark();
        if (doors[i]->target)
            doors[i]->target->Mark();
    }
    // Child zones are kept alive too: the zone holds them by plain pointer.
    for (int32_t i = 0; i < childZones.size(); ++i)
        childZones[i]->Mark();
}

void ZONE::Relocate(const RELOCATION_TABLE& table)
{
    HIERARCHY::Relocate(table);
    userData.Relocate(table);
    onEnteredList.Relocate(table);
    onExit.Relocate(table);
    onFrame.Relocate(table);
    forEachEntityIn.Relocate(table);
    for (int32_t i = 0; i < childZones.size(); ++i)
        childZones[i] = table.Rebase(childZones[i]);
    for (int32_t i = 0; i < doors.size(); ++i) {
        doors[i]->owner = table.Rebase(doors[i]->owner);
        doors[i]->target = table.Rebase(doors[i]->target);
    }
    display.Moved(this);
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

void ZONE::ForgetWorld(PHYSIC* ended)
{
    if (world == ended) {
        world = nullptr;
        listedAs = nullptr;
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
    foundList.remove(process);
    insideList.remove(process);
}

bool ZONE::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuperPart) && HIERARCHY::Save(io, saved) && io.WriteULong(kTagData);
    good = good && io.WriteULong(uint32_t(points.size()));
    for (int32_t i = 0; i < points.size() && good; ++i)
        good = WritePoint(io, points[i]);
    good = good && io.WriteULong(userId) && userData.Save(io, saved) && onEnteredList.Save(io, saved) &&
           onExit.Save(io, saved) && onFrame.Save(io, saved) && forEachEntityIn.Save(io, saved);
    for (uint8_t flag : {active, collideAllFaces, flipFaces, material, collide, dirty, open})
        good = good && io.WriteBool(flag != 0);
    good = good && io.WriteFloat(depth);
    for (const qztArray<PROCESS_ID*>* list : {&foundList, &insideList}) {
        good = good && io.WriteULong(uint32_t(list->size()));
        for (int32_t i = 0; i < list->size() && good; ++i)
            good = SaveProcessID((*list)[i], &io, saved);
    }
    good = good && io.WriteULong(uint32_t(childZones.size()));
    for (int32_t i = 0; i < childZones.size() && good; ++i)
        good = SaveObject(childZones[i], &io, saved);
    good = good && io.WriteULong(uint32_t(doors.size()));
    for (int32_t i = 0; i < doors.size() && good; ++i) {
        const DOOR& door = *doors[i];
        good = WritePoint(io, door.point) && WritePoint(io, door.secondPoint) && io.WriteBool(door.open != 0) &&
               io.WriteBool(door.reserved != 0) && WriteOptionalZone(io, door.target, kTagDoorTarget, saved) &&
               WriteOptionalZone(io, door.owner, kTagDoorOwner, saved) && io.WriteULong(uint32_t(door.faceIndex)) &&
               WritePoint(io, door.faceCentre) && io.WriteBool(door.hasFace != 0);
    }
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* ZONE::Load(IO& io, VM_THREAD* thread)
{
    bool storedCollide = false;
    NATIVE_OBJECT* loaded = LoadItem(this, io, thread, [&](ZONE*& self) {
        return LoadData(io, thread, self, storedCollide);
    });
    auto* zone = static_cast<ZONE*>(loaded);
    if (!zone)
        return nullptr;
    if (zone->points.size() >= 3)
        zone->Rebuild();
    // A zone that collided when it was saved collides again in its scene.
    PHYSIC* into = zone->scene ? zone->scene->GetPhysic() : nullptr;
    if (storedCollide && into) {
        zone->JoinWorld(into);
        zone->collide = 1;
    }
    return zone;
}

bool ZONE::LoadData(IO& io, VM_THREAD* thread, ZONE*& self, bool& storedCollide)
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedZoneEntries, "a zone of more than 65536 points", count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        qzsPoint3f p;
        if (!ReadPoint(io, p))
            return false;
        self->points.add(p);
    }
    if (!io.ReadULong(self->userId))
        return false;
    // Each value is handed to the zone as soon as it is read: the zone is a
    // root that the collector rebases, a local is not.
    SCRIPT_VALUE value;
    if (!value.Load(io, thread))
        return false;
    self->userData.Clear();
    self->userData.MoveFrom(value);
    LIST entered;
    if (!entered.Load(io, thread))
        return false;
    self->onEnteredList.Clear();
    self->onEnteredList.CopyFrom(entered);
    entered.Clear();
    for (SCRIPT_VALUE ZONE::*slot : {&ZONE::onExit, &ZONE::onFrame, &ZONE::forEachEntityIn}) {
        if (!value.Load(io, thread))
            return false;
        (self->*slot).Clear();
        (self->*slot).MoveFrom(value);
    }
    bool flags[7];
    for (bool& flag : flags)
        if (!io.ReadBool(flag))
            return false;
    self->active = flags[0];
    self->displayDirty = 1;
    self->collideAllFaces = flags[1];
    self->flipFaces = flags[2];
    self->material = flags[3];
    storedCollide = flags[4];
    self->dirty = 1;
    self->open = flags[6];
    self->SetHidden(self->hidden != 0);
    if (!io.ReadFloat(self->depth))
        return false;
    if (!(self->depth >= kMinDepth))
        return RefuseItemRecord("a zone's depth below 0.1");
    for (qztArray<PROCESS_ID*> ZONE::*list : {&ZONE::foundList, &ZONE::insideList}) {
        if (!ReadCount(io, kMaxSavedZoneEntries, "a zone listing more than 65536 entities", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            PROCESS_ID* process = LoadProcessID(&io, thread);
            if (!process)
                return RefuseItemRecord("an entity of a zone is not a process");
            (self->*list).add(process);
        }
    }
    if (!ReadCount(io, kMaxSavedZoneEntries, "a zone of more than 65536 child zones", count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ZONE* child = LoadTyped<ZONE>(io, thread);
        if (!child)
            return RefuseItemRecord("a child zone is not a zone");
        self->childZones.add(child);
    }
    if (!ReadCount(io, kMaxSavedZoneEntries, "a zone of more than 65536 doors", count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!LoadDoor(io, thread, self))
            return false;
    return true;
}

bool ZONE::LoadDoor(IO& io, VM_THREAD* thread, ZONE*& self)
{
    // Listed first, so that the collector rebases its zones while the rest
    // of the door loads.
    auto* door = new (std::nothrow) DOOR();
    if (!door)
        return false;
    if (self->doors.add(door) < 0) {
        delete door;
        return false;
    }
    bool open, reserved, hasFace;
    uint32_t faceIndex;
    if (!ReadPoint(io, door->point) || !ReadPoint(io, door->secondPoint) || !io.ReadBool(open) ||
        !io.ReadBool(reserved))
        return false;
    door->open = open, door->reserved = reserved;
    if (!ReadOptionalZone(io, thread, kTagDoorTarget, door->target) ||
        !ReadOptionalZone(io, thread, kTagDoorOwner, door->owner))
        return false;
    if (!io.ReadULong(faceIndex) || !ReadPoint(io, door->faceCentre) || !io.ReadBool(hasFace))
        return false;
    door->faceIndex = int32_t(faceIndex);
    door->hasFace = hasFace;
    return true;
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
