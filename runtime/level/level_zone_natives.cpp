// The "Level" natives of the level's zones (see level_item_natives.h).
// The rows that act on one zone the way the zone's own table does hand the
// zone to that table's native, with the arguments after the name.
//
// What always holds: see level_natives.h. Messages go through DebugPrint.
#include "runtime/level/level_item_natives.h"

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/zone_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace level_natives {

namespace {

// The rows that go through OnZone with a message share this text with GetZoneAt and TranslateZone.
// The lookups made inside the level print their own, different message.
constexpr const char* kZoneDoesNotExist = "Zone doesn't exist\n";

using ZONE_ROW = bool (*)(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*);

// The zone the first argument names; null (after the message, when there
// is one) for a wrong type or a name that finds no zone.
ZONE* ZoneArgument(NATIVE_OBJECT* self, const SCRIPT_VALUE& value, const char* missing)
{
    // A value that is not text ends here, before `missing` could be printed, so only a failed
    // lookup prints it.
    const STRING* name = TextArgument(value);
    if (!name)
        return nullptr;
    // FindZone folds the letters a to z, so "door" and "DOOR" name the same zone.
    ZONE* zone = LevelOf(self)->FindZone(*name);
    if (!zone && missing)
        DebugPrint(missing);
    return zone;
}

// The zone's own row with the arguments after the name.
bool OnZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, const char* missing, ZONE_ROW row)
{
    // `missing` may be null: the row then fails on an unknown zone without a message.
    ZONE* zone = ZoneArgument(self, arguments[0], missing);
    if (!zone)
        return false;
    // The mark is set on the zone, not on the level, and stays in scope until the row has
    // returned.
    NATIVE_CALL_MARK mark(*zone);
    // The row sees the zone as its object and its own arguments from index 0. For
    // SetZoneUserData(name, value) the value, arguments[1] here, is arguments[0] there.
    return row(arguments + 1, thread, zone);
}

// A name and a point of three numbers.
bool NamedPoint(const SCRIPT_VALUE* arguments, const STRING*& name, qzsPoint3f& point)
{
    // The name is assigned before anything can fail, so a caller's uninitialised pointer is set in
    // every case. The point is meant to be read only after a true result; its numbers are
    // arguments 1 to 3.
    name = TextArgument(arguments[0]);
    return name && ThreeNumbers(arguments + 1, point);
}

} // namespace

bool NewZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // The level returns nothing here: a name already taken prints a warning and adds no zone, yet
    // the row succeeds. It fails only for a name that is not text.
    LevelOf(self)->NewZone(*name);
    return true;
}

bool AddZonePoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name;
    qzsPoint3f point;
    // True means the zone was found. A point the polygon refuses is dropped and still gives true.
    return NamedPoint(arguments, name, point) && LevelOf(self)->AddZonePoint(*name, point);
}

bool RemoveZonePoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name;
    qzsPoint3f point;
    // As with adding, the result tells whether the zone was found, not whether a point was taken
    // away.
    return NamedPoint(arguments, name, point) && LevelOf(self)->RemoveZonePoint(*name, point);
}

bool DeleteZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    // Deletion compares names exactly, unlike the other rows: "door" does not delete a zone called
    // "Door", though the lookups would find it.
    return name && LevelOf(self)->DeleteZone(*name);
}

bool SetZoneDepth(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float depth = 0.0f;
    // The level is called only after both arguments convert, so a bad depth leaves the zone as it
    // was.
    return name && GetFloat(arguments[1], depth) && LevelOf(self)->SetZoneDepth(*name, depth);
}

bool SetZoneUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::SetUserData);
}

bool GetZoneUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::GetUserData);
}

bool GetZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    // The level has the zone print its points. Nothing is put into the thread's result, only the
    // success is returned.
    return name && LevelOf(self)->SendZoneToEditor(*name);
}

bool GetZoneCenter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::GetCenter);
}

bool GetZoneBarycenter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::GetBarycenter);
}

bool GetZoneCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The count bounds GetZoneAt, whose indices run from 0 to one less than this number.
    SetResultInteger(thread, int32_t(LevelOf(self)->zones.size()));
    return true;
}

bool GetZoneAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index = 0;
    if (!GetInteger(arguments[0], index))
        return false;
    const std::vector<ZONE*>& zones = LevelOf(self)->zones;
    // With three zones, 2 is the last good index; 3 and -1 print the message and fail. The index
    // is a place in creation order, and deleting a zone moves the later ones down by one, so a
    // script must not keep an index across a deletion.
    if (index < 0 || size_t(index) >= zones.size()) {
        DebugPrint(kZoneDoesNotExist);
        return false;
    }
    NewResultText(thread) = zones[size_t(index)]->name;
    return true;
}

bool RotateZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float yaw = 0.0f, pitch = 0.0f;
    // The turn is made about the zone's own centre. A zone without a centre is left unturned and
    // the row still succeeds.
    return name && GetFloat(arguments[1], yaw) && GetFloat(arguments[2], pitch) &&
           LevelOf(self)->RotateZone(*name, yaw, pitch);
}

bool CameraOnZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    bool side = false;
    // With `side` false the camera goes 100 units above the centre in z; with true it is moved by
    // 100 in y and by half the zone's depth along its plane's normal. A zone without points leaves
    // the camera alone and still gives true.
    return name && GetBoolean(arguments[1], side) && LevelOf(self)->CameraOnZone(*name, side);
}

bool RemoveAllZonePoints(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, "Zone doesn't exist...\n", zone_natives::RemoveAllPoints);
}

bool ZoneActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    bool on = false;
    // The flag decides whether CollectZoneEntities tests the zone at all: bodies are not marked
    // inside an inactive one.
    return name && GetBoolean(arguments[1], on) && LevelOf(self)->SetZoneActive(*name, on);
}

// The event setters: a missing zone fails without a message, a function
// that does not take one parameter with the zone table's message.
bool SetZoneOnEntered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::SetOnEntered);
}

bool AddZoneOnEntered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::AddOnEntered);
}

bool SetZoneOnFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::SetOnFrame);
}

bool SetZoneOnExit(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::SetOnExit);
}

bool SetZoneForEachEntityIn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::SetForEachEntityIn);
}

bool IsZoneActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // A missing zone fails without a message here, so a script can't tell it by the output;
    // IsZoneMaterial does print one.
    return OnZone(arguments, thread, self, nullptr, zone_natives::IsActive);
}

bool IsZoneMaterial(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::IsMaterial);
}

bool ZoneMaterial(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, kZoneDoesNotExist, zone_natives::Material);
}

bool ZoneCollide(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::Collide);
}

bool IsZoneCollide(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return OnZone(arguments, thread, self, nullptr, zone_natives::IsCollide);
}

bool GetCurrentZone(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const LEVEL* level = LevelOf(self);
    thread->result.Clear();
    const int32_t current = level->currentZone;
    // When the running zone is deleted, the level steps currentZone back by one and sets
    // currentZoneGone. With zones A, B, C and B running at 1, deleting B leaves 0, which is A, so
    // without the flag the wrong name would be returned.
    if (level->currentZoneGone || current < 0 || size_t(current) >= level->zones.size())
        thread->result.Reset(TYPE_NIL);
    else
        NewResultText(thread) = level->zones[size_t(current)]->name;
    // Having no current zone is an answer, nil, and not a failure.
    return true;
}

bool GetZones(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ResultNamesWithPrefix(arguments[0], thread, LevelOf(self)->zones);
}

bool TranslateZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name;
    qzsPoint3f by;
    // The point is an offset here, not a place. It is read before the lookup, so a bad number
    // fails without the message about a missing zone.
    if (!NamedPoint(arguments, name, by))
        return false;
    ZONE* zone = LevelOf(self)->FindZone(*name);
    if (!zone) {
        DebugPrint(kZoneDoesNotExist);
        return false;
    }
    zone->Translate(by);
    return true;
}

bool ZoneCollideAllFaces(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    bool allFaces = false, flip = false;
    return name && GetBoolean(arguments[1], allFaces) && GetBoolean(arguments[2], flip) &&
           LevelOf(self)->SetZoneCollideAllFaces(*name, allFaces, flip);
}

bool GetZoneObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // A wrong type and an unknown name both arrive at ResultItem as null, so it can't tell them
    // apart.
    return ResultItem(thread, ZoneArgument(self, arguments[0], nullptr));
}

} // namespace level_natives
