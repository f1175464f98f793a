// The level items' construction and destruction, their factories in the
// script object arena, their class records and descriptors, and the moves
// of a placement point's node (see level_item_classes.h and
// runtime/navigation/level_items.h).
#include "runtime/navigation/level_item_classes.h"

#include <new>

#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/navigation/placement_point_gizmo.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// Pi as the placement point's heading uses it.
constexpr float kHeadingPi = 3.14159f;

// Holds the descriptors themselves; the pointers below are only lookup slots, so nothing here
// deletes through them.
DESCRIPTOR_SLOTS g_levelItemDescriptors;
NATIVE_FUNCTION* g_zone = nullptr;
NATIVE_FUNCTION* g_path = nullptr;
NATIVE_FUNCTION* g_placementPoint = nullptr;
NATIVE_FUNCTION* g_timeline = nullptr;
NATIVE_FUNCTION* g_pathFinding = nullptr;

// Takes the slot by reference so that the descriptor made on the first call can be stored in the
// file-level pointer and found there by later calls.
NATIVE_FUNCTION& ItemDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const char* name,
                                NATIVE_OBJECT* (*create)())
{
    return g_levelItemDescriptors.Descriptor(slot, table, nullptr, name, create);
}

} // namespace

CLASS_REGISTRATION PathRegistration = {ConstructInPlace<PATH>, "PATH", PATH::Create};
CLASS_REGISTRATION PlacementPointRegistration = {ConstructInPlace<PLACEMENT_POINT>, "PLACEMENT_POINT",
                                                 [] { return PLACEMENT_POINT::Create(); }};
CLASS_REGISTRATION TimelineRegistration = {ConstructInPlace<TIMELINE>, "TIMELINE", TIMELINE::Create};
CLASS_REGISTRATION ZoneRegistration = {ConstructInPlace<ZONE>, "ZONE", ZONE::Create};
// A save re-creates a path finder through its record (its level is the one
// its 'LEVE' tag names).
CLASS_REGISTRATION PathFindingRegistration = {ConstructInPlace<PATH_FINDING>, "PATH_FINDING",
                                              PATH_FINDING::Create};

NATIVE_FUNCTION& ZoneDescriptor() { return ItemDescriptor(g_zone, ZoneNatives, ZONE::kClassName, ZONE::Create); }
NATIVE_FUNCTION& PathDescriptor() { return ItemDescriptor(g_path, PathNatives, PATH::kClassName, PATH::Create); }
NATIVE_FUNCTION& PlacementPointDescriptor()
{
    // Create has two overloads here. The lambda picks the one without arguments and, capturing
    // nothing, converts to the plain function pointer the helper expects.
    return ItemDescriptor(g_placementPoint, PlacementPointNatives, PLACEMENT_POINT::kClassName,
                           [] { return PLACEMENT_POINT::Create(); });
}
NATIVE_FUNCTION& TimelineDescriptor()
{
    return ItemDescriptor(g_timeline, TimelineNatives, TIMELINE::kClassName, TIMELINE::Create);
}

NATIVE_FUNCTION& PathFindingDescriptor()
{
    return ItemDescriptor(g_pathFinding, PathFindingNatives, PATH_FINDING::kClassName, PATH_FINDING::Create);
}

// The array receives pointers to the shared descriptors and no ownership, so it must not be used
// once ReleaseLevelItemClasses has run.
void AppendLevelItemDescriptors(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&ZoneDescriptor());
    natives.push_back(&PathDescriptor());
    natives.push_back(&PlacementPointDescriptor());
    natives.push_back(&TimelineDescriptor());
}

void ReleaseLevelItemClasses()
{
    // References returned earlier by the five descriptor functions dangle from here on.
    g_levelItemDescriptors.Release();
    ReleaseDisplayableRegistry();
    ReleasePlacementPointGizmo();
}

// ---- PLACEMENT_POINT

PLACEMENT_POINT::PLACEMENT_POINT() = default;

PLACEMENT_POINT::PLACEMENT_POINT(const qzsPoint3f& at) : position(at) {}

PLACEMENT_POINT::~PLACEMENT_POINT() { userData.Clear(); }

NATIVE_OBJECT* PLACEMENT_POINT::Create() { return NewInArena<PLACEMENT_POINT>(); }

// The position is written straight to the field rather than through SetPosition, so no node is
// touched. Answers null when the arena gives no object.
PLACEMENT_POINT* PLACEMENT_POINT::Create(const qzsPoint3f& at)
{
    PLACEMENT_POINT* point = NewInArena<PLACEMENT_POINT>();
    if (point)
        point->position = at;
    return point;
}

void PLACEMENT_POINT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PlacementPointDescriptor()); }
CLASS_REGISTRATION* PLACEMENT_POINT::GetClassRegistration() const { return &PlacementPointRegistration; }

// The field is set before the node test, so a point without a node still moves. Children stay
// where they are: Translate and Rotate move them separately after calling this.
void PLACEMENT_POINT::SetPosition(const qzsPoint3f& p)
{
    position = p;
    if (!node)
        return;
    // Starts from the node's present matrix so that replacing the position keeps its rotation.
    qzsMatrix3x4 local = node->GetXformTM();
    local.setPosition(p);
    node->SetXformTM(local);
}

// The heading is kept in degrees exactly as given, without wrapping: 450 stays 450. It is an
// absolute angle, not a turn added to the last one.
void PLACEMENT_POINT::SetAngle(float degrees)
{
    heading = degrees;
    if (!node)
        return;
    qzsMatrix3x4 local = node->GetXformTM();
    qzsMatrix3x3 turn;
    // The matrix wants radians: 90 degrees gives 90 * 3.14159 / 180, about 1.5708.
    turn.setRotationZ(degrees * kHeadingPi / 180.0f);
    local.set(turn);
    node->SetXformTM(local);
}

// ---- PATH

PATH::PATH() = default;

// Frees only the array. The points are arena objects of their own, which the path merely keeps
// alive through Mark.
PATH::~PATH() { points.free(); }

NATIVE_OBJECT* PATH::Create() { return NewInArena<PATH>(); }
void PATH::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PathDescriptor()); }
CLASS_REGISTRATION* PATH::GetClassRegistration() const { return &PathRegistration; }

// ---- TIMELINE

TIMELINE::TIMELINE() = default;

TIMELINE::~TIMELINE() { animation = nullptr; }

NATIVE_OBJECT* TIMELINE::Create() { return NewInArena<TIMELINE>(); }
void TIMELINE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&TimelineDescriptor()); }
CLASS_REGISTRATION* TIMELINE::GetClassRegistration() const { return &TimelineRegistration; }

void TIMELINE::SetAnimation(qzcScene* scene) { animation = scene; }

// ---- ZONE

ZONE::ZONE() = default;

ZONE::~ZONE()
{
    // Comes first because the world lists the zone by address and would otherwise keep a pointer
    // to a destroyed zone. Does nothing for a zone in no world.
    LeaveWorld();
    planes.free();
    faceCache.Free();
    points.free();
    // Doors come from plain new, as in LoadDoor, and belong to the zone. They must be deleted
    // before the array holding their pointers is freed; the owner and target zones they name are
    // left alone.
    for (int32_t i = 0; i < doors.size(); ++i)
        delete doors[i];
    doors.free();
    // These three lists only refer to processes and zones, so their storage goes and the entries
    // live on.
    foundList.free();
    insideList.free();
    childZones.free();
    userData.Clear();
    onEnteredList.Clear();
    onExit.Clear();
    onFrame.Clear();
    forEachEntityIn.Clear();
}

NATIVE_OBJECT* ZONE::Create() { return NewInArena<ZONE>(); }
void ZONE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&ZoneDescriptor()); }
CLASS_REGISTRATION* ZONE::GetClassRegistration() const { return &ZoneRegistration; }
