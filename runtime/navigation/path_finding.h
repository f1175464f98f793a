// PATH_FINDING ("PathFinding"): the level's zone-and-door path finder. It
// routes a point to a point over the zones scripts hand to it: zones that
// overlap are joined by pairs of doors on the face where their volumes
// overlap (the precalculation), child zones are obstacles a route goes
// round, and zones, doors and child zones open and close. A route request
// projects its ends on the ground, searches the doors greedily from the
// start zone to the goal zone (path_finding_search.cpp), slides each door's
// crossing point over its face (path_finding_doors.cpp), bends the stretch
// inside each zone round its open child zones (path_finding_output.cpp) and
// answers the points, start first.
//
// What always holds: a zone owns the DOOR records its `doors` list holds
// (the zone deletes them with itself); the finder deletes them only through
// ClearZoneLinks and RemoveZone, and RemoveZone also deletes the doors of
// the finder's other zones that lead into the removed zone, so no door
// names a zone that left the finder. The route owns the door copies its
// records point to; the start and goal doors are the finder's own. The
// search promises no shortest route: it takes the open door nearest the
// goal. Main thread only (natives, the level's update and the collector);
// no lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/navigation/level_items.h"

class PATH_FINDING_LEVEL;
class PHYSIC;
class STRING;

// One record of the search's open and closed lists and of the route.
struct SEARCH_RECORD {
    uint8_t start = 0;
    uint8_t goal = 0;
    ZONE* zone = nullptr;  // the zone whose doors the door was taken from
    DOOR* door = nullptr;  // in the route, a copy the route owns
    int32_t parent = 0;    // index in the closed list
    float cost = 0.0f;
};

// A point of a zone stretch, tagged with the zone (or child zone) it was
// made for.
struct TAGGED_POINT {
    ZONE* zone = nullptr;
    qzsPoint3f point{0.0f, 0.0f, 0.0f};
};

// What AvoidChildZones answers.
enum AVOID_CODE : int32_t {
    kAvoidDone = 0,          // detour inserted, or nothing to insert
    kAvoidStartsInside = 1,  // the blocked segment starts touching the child
    kAvoidTouchesEnd = 2,    // the segment's end touches the child
    kAvoidClear = 3,         // nothing blocked, or fewer than two points
    kAvoidLeavesZone = 4,    // every way round leaves the zone (or too deep)
};

class PATH_FINDING final : public NATIVE_OBJECT {
public:
    static constexpr const char* kClassName = "PathFinding";
    static constexpr uint32_t kArenaSize = 100;
    // Constants of the search and the smoothing.
    static constexpr float kFar = 9999999.0f;
    static constexpr float kProbeRadius = 5.0f;
    static constexpr float kProbeDrop = 10000.0f;
    static constexpr float kApproach = 20.0f;
    static constexpr int32_t kResolvePasses = 10;

    // The defaults; two new doors for the ends of a request.
    PATH_FINDING();
    // The start and goal doors and the route go; the zones keep their
    // doors (they own them, and may already be gone).
    ~PATH_FINDING() override;
    static NATIVE_OBJECT* Create();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // The zones, the start and goal zones and the route's zones.
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    // The record (path_finding_stream.cpp): 'DAT_', the zones, the door
    // faces, the parameters, 'LEVE' and the level's process, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Lifetime (path_finding.cpp).
    // Lists, route, doors of the zones, faces and zones are emptied; child
    // zone lists stay.
    void Clear();
    // Every zone of the finder loses (and deletes) its doors.
    void ClearZoneLinks();
    void ClearRoute();

    // Zones. Names compare exactly.
    void AddZone(ZONE* zone);
    // Its child zones and doors go, and every door of another zone of the
    // finder that leads into it; then every entry of it. The level calls it
    // before it deletes a zone.
    void RemoveZone(ZONE* zone);
    void AddChildZone(ZONE* zone, ZONE* child);
    void SetZoneOpen(const STRING& name, bool open);
    void SetDoorsOpen(const STRING& name, const STRING& target, bool open);
    void SetChildZoneOpen(const STRING& name, const STRING& child, bool open);
    // The last zone holding the point, or none.
    ZONE* FindZoneAt(const qzsPoint3f& point) const;
    // The open zone whose entry point along the line to its centre is
    // nearest; the point moves 1.2 times that way (path_finding_search.cpp).
    ZONE* FindNearestZone(qzsPoint3f& point);
    void SetHeading(float degrees, float a, float b);

    // The door graph and the requests (path_finding_search.cpp).
    void PrecalcZones();
    // The unit normal of every door face, from its first three points: the
    // door test needs it, and saves do not hold it.
    void SetDoorFaceNormals();
    // The overlap of the two volumes as a face appended to the door faces,
    // and its centre; false when they give no face.
    bool BuildDoorFace(ZONE* a, ZONE* b, qzsPoint3f& centre);
    // The route's points, start first; `out` is emptied first.
    bool FindPath(std::vector<qzsPoint3f>& out, const qzsPoint3f& start, const qzsPoint3f& goal);
    bool FindPathNearestZone(std::vector<qzsPoint3f>& out, const qzsPoint3f& start, const qzsPoint3f& goal);

    // Smoothing (path_finding_doors.cpp, path_finding_output.cpp).
    void Project(qzsPoint3f& point);
    void DoorPass();
    // Places the record's door point for the way from `previous` to
    // `next`; false leaves it as the caller put it.
    bool PlaceDoorPoint(const FACE& face, SEARCH_RECORD& record, const SEARCH_RECORD& previous,
                        const SEARCH_RECORD& next);
    void ReplaceRouteDoors();
    void PushDoorsFromEdges();
    // The route's points, start first, round the child zones.
    void BuildOutput(std::vector<qzsPoint3f>& out);
    bool ResolveChildCollision(ZONE* zone, const qzsPlane& plane, qzsPoint3f& point);
    // Bends the tagged list round the child zone; `side` is -1 on the first
    // call, `depth` 1. Nesting stops at the zone's child zone count.
    int32_t AvoidChildZones(ZONE* zone, ZONE* child, std::vector<TAGGED_POINT>& list, int32_t side,
                            size_t depth);
    ZONE* FindNextObstacle(ZONE* zone, ZONE* child, std::vector<qzsPoint3f>& detour) const;
    // The door's face, or none (no face, or an index that names none).
    const FACE* FaceOf(const DOOR& door) const;

    // The developer display: F11 pressed toggles the zones' display, held
    // draws the door faces.
    void DrawDebug();

    qztArray<ZONE*> zones;
    ZONE* startZone = nullptr;
    ZONE* goalZone = nullptr;
    DOOR* startDoor = nullptr;
    DOOR* goalDoor = nullptr;
    FACE_LIST doorFaces;
    int32_t current = 0;
    std::vector<SEARCH_RECORD> open;
    std::vector<SEARCH_RECORD> closed;
    std::vector<SEARCH_RECORD> route;  // goal first
    float routeLength = 0.0f;
    float doorDistance = 20.0f;
    qzsPoint3f heading{0.0f, 1.0f, 0.0f};
    float headingB = 50.0f;
    float headingA = 0.0f;
    float groundZero = 0.0f;
    float stageMaxLength = 500.0f;
    uint8_t reserved = 0;
    uint8_t projection = 1;
    uint8_t projectToStatic = 1;
    uint8_t projectToGroundZero = 0;
    uint8_t doorOptimisation = 0;
    uint8_t childOptimisation = 0;
    uint8_t resolveCollision = 0;
    float delta = 20.0f;
    uint8_t doorPass = 1;
    PATH_FINDING_LEVEL* level = nullptr;
    PHYSIC* physic = nullptr;

private:
    // Calls the action on every zone of that name, from two zones on.
    template <class ACTION>
    void ForEachNamed(const STRING& name, ACTION action);
    // The search (path_finding_search.cpp).
    int32_t AddClosed(SEARCH_RECORD record);
    void ExpandZone(ZONE* zone);
    SEARCH_RECORD PickBestOpen() const;
    bool Search();
    void BuildRoute();
    void TrimRouteEnds();
    // The route of the start and goal inside one zone.
    void RouteInsideZone(const qzsPoint3f& start, const qzsPoint3f& goal);
    // A request's start: lists emptied, the ends projected into the end
    // doors. Its answers: the route found, smoothed and written; the route
    // inside the start zone, written.
    void BeginRequest(const qzsPoint3f& start, const qzsPoint3f& goal, std::vector<qzsPoint3f>& out);
    void AnswerRoute(std::vector<qzsPoint3f>& out);
    void AnswerInsideZone(std::vector<qzsPoint3f>& out);
    void DeleteRouteRecord(size_t index);
};

// Helpers of the finder, free for their tests.
// The unit vector (0, 1, 0) turned about z by the degrees.
qzsPoint3f HeadingToDirection(float degrees);
// Strictly inside the cube of half size m about the centre.
bool IsInBox(const qzsPoint3f& point, const qzsPoint3f& centre, float m);
// The average of the face's points; false (out unchanged) without points.
bool FaceCentroid(const FACE& face, qzsPoint3f& out);
// The distance of q to the nearest (farthest) line of the face's edges and
// the vector from q to its foot on it.
float NearestEdgeLine(const FACE& face, const qzsPoint3f& q, qzsPoint3f& toEdge);
float FarthestEdgeLine(const FACE& face, const qzsPoint3f& q, qzsPoint3f& toEdge);
// Points into the bend at a of the way b, a, c (zero when straight).
qzsPoint3f BendDirection(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, float weight);
// Cuts the detour before its first inner point outside the zone; false
// when it cut.
bool KeepInsideZone(const ZONE& zone, std::vector<qzsPoint3f>& detour);
// The length of the way through the route's door points.
float RouteLength(const std::vector<SEARCH_RECORD>& route);
