// The level items a level creates and scripts reach: PLACEMENT_POINT
// ("PlacementPoint", a named position and heading), PATH ("Path", a
// polyline over placement points), TIMELINE ("Timeline", a camera rail) and
// ZONE ("Zone", a volume with script events, and the DOOR records of the
// level's path finder, runtime/navigation/path_finding.h). This holds their
// fields, their collector walks, their save records and their moves; their
// construction, factories, class records and descriptors are the level's
// (runtime/level/level_item_classes.cpp).
//
// What always holds: every item lives in the script object arena (made by
// its factory or by a save load) and is moved by copying its bytes: its
// arrays and texts live outside it; the points of a path and the paths of a
// timeline are borrowed (marked, rebased, never deleted by their holder).
// Main thread only, with the script lock held; the display fills of zones,
// paths and timelines read their item on the drawing thread under the same
// lock (item_display.h).
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "runtime/navigation/hierarchy.h"
#include "runtime/navigation/item_display.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic_zone.h"
#include "runtime/script/values/list.h"

class PHYSIC;
class SCRIPTABLE;

class PLACEMENT_POINT final : public HIERARCHY {
public:
    static constexpr const char* kClassName = "PlacementPoint";
    static constexpr uint32_t kArenaSize = 96;

    // Position and heading left for a loader to fill.
    PLACEMENT_POINT();
    explicit PLACEMENT_POINT(const qzsPoint3f& at);
    ~PLACEMENT_POINT() override;

    static NATIVE_OBJECT* Create();
    static PLACEMENT_POINT* Create(const qzsPoint3f& at);

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    void Translate(const qzsPoint3f& v) override;
    void Rotate(const qzsPoint3f& pivot, float yaw, float pitch) override;
    bool GetPivot(qzsPoint3f& out) override;

    // The node's translation follows; its rotation stays.
    void SetPosition(const qzsPoint3f& p);
    // The node's rotation becomes a turn about z by the degrees (with
    // 3.14159 for pi); its translation stays.
    void SetAngle(float degrees);

    // The gizmo (placement_point_display.cpp): the shared scene "XYZ.qzs"
    // copied under the node on the first showing (tried again at every
    // showing while it cannot be loaded); its nodes "Cylinder01" to
    // "Cylinder06" carry the selection in their flag bit 0.
    void SetHidden(bool on) override;
    // Stores the flag, then shows or hides again to refresh the highlight.
    bool SetSelected(bool on) override;
    static constexpr const char* kGizmoFile = "XYZ.qzs";

    SCRIPT_VALUE userData;
    qzsPoint3f position{0.0f, 0.0f, 0.0f};
    float heading = 0.0f;
    uint8_t spawn = 0;
};

class PATH final : public HIERARCHY {
public:
    static constexpr const char* kClassName = "Path";
    static constexpr uint32_t kArenaSize = 100;

    PATH();
    ~PATH() override;
    static NATIVE_OBJECT* Create();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // Every point moves (through its position), then every child.
    void Translate(const qzsPoint3f& v) override;
    void Rotate(const qzsPoint3f& pivot, float yaw, float pitch) override;
    // The first point's position; false without points.
    bool GetPivot(qzsPoint3f& out) override;

    // Sampling by the fraction t of the length (path_geometry.cpp); false
    // (or 0) without points. t is clamped to [0, 1].
    bool GetPositionAt(float t, qzsPoint3f& out) const;
    // The position moved by o0 along d x (1, 0, 0) and o1 along
    // d x (0, 0, 1), d the direction of the segment reached; segments of
    // coinciding points are skipped.
    bool GetOffsetPositionAt(qzsPoint3f& out, float t, const float offsets[2]) const;
    bool GetSegmentAt(float t, int32_t& index) const;
    // The fraction of the length of the path's point nearest q.
    float GetNearestParam(const qzsPoint3f& q) const;

    // Editing: every edit but TranslatePoints refreshes the length and the
    // display; a selection outside the points is ignored.
    void AddPoint(PLACEMENT_POINT* point);
    void DeleteSelectedPoint();
    void MoveSelectedPoint(const qzsPoint3f& p);
    void SelectPoint(int32_t index);
    void ClearPoints();
    void CopyPoints(const PATH& other);
    void TranslatePoints(const qzsPoint3f& v);
    // The length, the display's bounds, and which point shows: only the
    // selected point of a selected, shown path.
    void Recompute();

    // The display (path_display.cpp): a vertical ribbon 200 high along the
    // points, made on the first showing with a renderer.
    void SetHidden(bool on) override;
    bool SetSelected(bool on) override;
    static bool FillDisplayMesh(qzcObject* object);
    static bool FillDisplay(PATH& path, qzcMeshDynamic& mesh);

    qztArray<PLACEMENT_POINT*> points;
    float length = 0.0f;
    int32_t selectedIndex = -1;
    uint8_t displayDirty = 0;
    ITEM_DISPLAY display;

private:
    // The selected point shown as the path's selection and visibility say.
    void ShowSelectedPoint(bool withSelection);
};

class TIMELINE final : public HIERARCHY {
public:
    static constexpr const char* kClassName = "Timeline";
    static constexpr uint32_t kArenaSize = 140;

    TIMELINE();
    ~TIMELINE() override;
    static NATIVE_OBJECT* Create();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    // Only the object's own on-change value (the paths are not visited).
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // A timeline neither moves nor turns, and has no pivot.
    void Translate(const qzsPoint3f&) override {}
    void Rotate(const qzsPoint3f&, float, float) override {}
    bool GetPivot(qzsPoint3f&) override { return false; }

    // Holds the animation scene counted (none clears it).
    void SetAnimation(qzcScene* animation);

    // Places a camera for the watched point q (timeline_evaluate.cpp): the
    // camera position c, the target g (unless the player is the target)
    // and the field of view v (when active). False when the path needed
    // is missing; an animation alone answers true.
    bool Evaluate(const qzsPoint3f& q, qzsPoint3f& c, qzsPoint3f& g, float& v);
    // t of q projected onto the rail, clamped to [0, 1] (0 for a rail of
    // no length), eased unless linear.
    float ParamOf(const qzsPoint3f& q) const;
    // Stores the rail, refreshes the display's bounds, marks it stale.
    void SetSegment(const qzsPoint3f& a, const qzsPoint3f& b);
    // The setters of the level's timeline rows: each stores its values,
    // the two time setters then set the rail again with its stored ends.
    void SetTimes(float first, float second);
    void SetTargetTimes(float first, float second);
    // The flag and the two half angles (radians) of the field of view.
    void SetFov(bool active, float begin, float end);

    // The display (timeline_display.cpp): the rail and, while selected, the
    // wedges to the positions each path gives at the rail's ends.
    void SetHidden(bool on) override;
    bool SetSelected(bool on) override;
    static bool FillDisplayMesh(qzcObject* object);
    static bool FillDisplay(TIMELINE& timeline, qzcMeshDynamic& mesh);

    uint8_t displayDirty = 1;
    ITEM_DISPLAY display;
    qzsPoint3f segmentStart{0.0f, 0.0f, 0.0f};
    qzsPoint3f segmentEnd{0.0f, 0.0f, 0.0f};
    float pathTimes[2] = {0.0f, 1.0f};
    float targetPathTimes[2] = {0.0f, 1.0f};
    float fovRange[2] = {0.0f, 0.0f};
    PATH* cameraPath = nullptr;
    PATH* targetPath = nullptr;
    qztPtr<qzcScene> animation;
    uint8_t segmentSet = 0;
    uint8_t playerIsTarget = 1;
    uint8_t linear = 1;
    uint8_t fovActive = 0;
};

class ZONE;

// A door of the path finder between two zones, also saved inside the zone
// that lists it.
struct DOOR {
    // Where a route crosses the door.
    qzsPoint3f point{0.0f, 0.0f, 0.0f};
    ZONE* owner = nullptr;   // the zone whose list holds the door
    ZONE* target = nullptr;  // the zone the door leads into
    int32_t faceIndex = -1;  // in the path finder's door faces; -1: none
    qzsPoint3f faceCentre{0.0f, 0.0f, 0.0f};
    uint8_t open = 1;
    qzsPoint3f secondPoint{0.0f, 0.0f, 0.0f};
    uint8_t reserved = 0;
    uint8_t hasFace = 0;
};

class ZONE final : public HIERARCHY, public PHYSIC_ZONE {
public:
    static constexpr const char* kClassName = "Zone";
    static constexpr uint32_t kArenaSize = 220;

    ZONE();
    ~ZONE() override;
    static NATIVE_OBJECT* Create();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    // 'SUPE' and the hierarchy part, 'DAT_' and the zone's fields with its
    // lists, child zones and doors, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // The record above; every reference must resolve. A zone stored as
    // colliding goes back into its scene's world.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // The points move (kept flat), then every child.
    void Translate(const qzsPoint3f& v) override;
    // The points turn about the pivot (kept flat); the children turn only
    // when the zone has at least three points.
    void Rotate(const qzsPoint3f& pivot, float yaw, float pitch) override;
    // The volume's centre; false without points.
    bool GetPivot(qzsPoint3f& out) override { return GetVolumeCentre(out); }
    // Every field the zone saves but its points, labelled, each word
    // followed by a space (zone_display.cpp).
    void Describe(STRING& out) override;

    // The display (zone_display.cpp). Shown with a renderer: made the
    // first time, linked under the node; hidden: unlinked.
    void SetHidden(bool on) override;
    // The selected zone is drawn opaque: the display is refilled.
    bool SetSelected(bool on) override;
    // The engine's fill callback of the display mesh.
    static bool FillDisplayMesh(qzcObject* object);
    // "%f %f %f " for every point, then "DEPTH %f"; PrintPoints sends it to
    // an attached editor as a result.
    std::string PointsText() const;
    void PrintPoints() const;

    // Events (zone_events.cpp). MarkInside records the owner's script
    // process as found this frame; UpdateEvents turns what was found into
    // exit, entry and frame calls on MainVMThread (each function runs to
    // its end) and empties the found list. The zone may move or be
    // deleted by the functions it calls: UpdateEvents reads it through a
    // root after every call.
    void MarkInside(SCRIPTABLE* owner);
    void UpdateEvents();

    // Geometry (zone_geometry.cpp). The volume is every point p with
    // n . p + d > -0.01 for each of `planes`.
    static constexpr float kMinDepth = 0.1f;
    // The average of the points; false without points.
    bool GetCentre(qzsPoint3f& out) const;
    // The centre moved half the depth along the normal.
    bool GetVolumeCentre(qzsPoint3f& out) const;
    // The plane of the first three points; false with fewer.
    bool GetPlane(qzsPlane& out) const;
    bool IsInside(const qzsPoint3f& point) const;
    bool IsSphereInside(const qzsPoint3f& centre, float radius) const;
    // The segment origin + s delta, s in [0, 1]: t = 0 when the origin is
    // inside, else the time it enters the volume.
    bool IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& delta, float& t) const override;
    // IntersectSegment without its first test of the origin.
    bool ClipSegment(const qzsPoint3f& origin, const qzsPoint3f& delta, float& t) const;
    bool SweepSphere(const qzsSphere& sphere, const qzsPoint3f& delta, float& tEnter, float& tExit) const;
    // Where a new point goes to keep the polygon convex and flat (the count
    // to append), -1 to refuse it.
    int32_t FindInsertIndex(const qzsPoint3f& q) const;
    bool AddPoint(const qzsPoint3f& q);
    // The first point equal to q in all three coordinates.
    bool RemovePoint(const qzsPoint3f& q);
    void ClearPoints();
    // The points alone, children untouched.
    void RotatePoints(const qzsPoint3f& pivot, float yaw, float pitch);
    void TranslatePoints(const qzsPoint3f& v);
    // Never below kMinDepth (nor a value that is not a number).
    void SetDepth(float value);
    // The two all-faces flags; faces wound the other way are built anew.
    void SetCollideAllFaces(bool allFaces, bool flip);
    // The planes and the normal from the points and the depth.
    void Rebuild();
    // The zone's polygon, its points and normal, as one face.
    FACE PolygonFace() const override;
    // The polygon, the far end and a side per edge, wound by `flipFaces`;
    // the cached faces while nothing changed.
    void BuildFaces(FACE_LIST& out) override;
    // The path finder's helpers (zone_detour.cpp). PushOutside: the sphere
    // moved from the volume's centre (projected onto the plane) outwards
    // through the nearest wall ahead, radius + 1 beyond it; unmoved when no
    // wall lies ahead.
    void PushOutside(const qzsSphere& sphere, const qzsPlane& plane, qzsPoint3f& out) const;
    // Appends the start, the points of a way round the prism in front of
    // the cutting plane (at radius + 10 from the volume's centre), the end.
    void BuildDetour(const qzsPlane& cut, const qzsPoint3f& start, const qzsPoint3f& end, float radius,
                     std::vector<qzsPoint3f>& out) const;

    uint32_t userId = 0xFFFFFFFFu;
    SCRIPT_VALUE userData;
    LIST onEnteredList;
    SCRIPT_VALUE onExit;
    SCRIPT_VALUE onFrame;
    SCRIPT_VALUE forEachEntityIn;
    uint8_t active = 0;
    uint8_t collideAllFaces = 0;
    uint8_t flipFaces = 0;
    uint8_t material = 0;
    uint8_t collide = 0;
    uint8_t dirty = 1;
    qztArray<qzsPoint3f> points;
    qzsPoint3f normal{0.0f, 0.0f, 0.0f};
    uint8_t open = 1;
    float depth = kMinDepth;
    uint8_t displayDirty = 1;
    qztArray<qzsPlane> planes;
    FACE_LIST faceCache;
    // The path finder's doors from this zone, owned: the zone deletes them
    // with itself, the path finder when it unlinks its zones.
    qztArray<DOOR*> doors;
    // The characters found inside the zone this frame and last frame.
    qztArray<PROCESS_ID*> foundList;
    qztArray<PROCESS_ID*> insideList;
    // Zones the path finder routes around inside this one.
    qztArray<ZONE*> childZones;
    ITEM_DISPLAY display;

    // The physics world the zone collides in (`Collide`'s membership): it
    // is taken out when the zone goes or leaves, and follows the zone when
    // the collector moves it. A world that ends first forgets its zones.
    bool JoinWorld(PHYSIC* into);
    void LeaveWorld();
    // PHYSIC_ZONE: the world's view of the zone.
    bool CollidesAllFaces() const override { return collideAllFaces != 0; }
    uint32_t GetUserId() const override { return userId; }
    void ForgetWorld(PHYSIC* ended) override;
    PHYSIC* world = nullptr;
    // The address under which the world lists the zone.
    ZONE* listedAs = nullptr;

private:
    // The fields after 'DAT_', read into the zone as `self` finds it after
    // every collection; `storedCollide` is the record's collide byte.
    static bool LoadData(IO& io, VM_THREAD* thread, ZONE*& self, bool& storedCollide);
    static bool LoadDoor(IO& io, VM_THREAD* thread, ZONE*& self);
    // The points pressed onto the plane of the first three, then Rebuild;
    // the faces and display are stale.
    void Flatten();
    // One edge's detour point, when the edge (cut at the cutting plane)
    // comes within the radius of the plane across.
    static void AddDetourCandidate(const qzsPlane& cut, const qzsPlane& across, const qzsPoint3f& m, float radius,
                                   qzsPoint3f from, qzsPoint3f to, std::vector<qzsPoint3f>& candidates);
    // The display mesh's bounds from the prism's corners.
    void UpdateDisplayBounds();
    // Writes the prism into the locked mesh while `displayDirty` is set;
    // false, nothing drawn, below three points.
    static bool FillDisplay(ZONE& zone, qzcMeshDynamic& mesh);
};
