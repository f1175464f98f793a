// PATHWAY ("Pathway"): a level's waypoint network. Waypoints are points
// joined by directed edges; the network is edited by the level's natives,
// kept in pathway files under "/EXTDataLevel/", grown over the level's
// static geometry, simplified, and precalculated into a next-hop table
// through which characters are routed.
//
// What always holds:
// - at most kMaxWaypoints waypoints; every edge end and every link-list
//   entry names a waypoint; no edge runs from a waypoint to itself and no
//   pair is listed twice once AddEdge or CleanEdges has run;
// - each edge (a, b) is b once in a's successors and a once in b's
//   predecessors;
// - the pathway is locked while the next-hop table exists; a table entry
//   is a waypoint index or kNoRoute once precalculation ends (a loaded
//   table is checked to be so);
// - the pathway lives in the script object arena and is moved by copying
//   its bytes: its arrays and table live in engine memory outside it;
// - main thread only; the progress renders of the editing tools draw the
//   active scene synchronously in the middle of the work.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/navigation/hierarchy.h"

class IO;
class PATH;
class PATHWAY_PROGRESS;
class PHYSIC;

struct WAYPOINT {
    qzsPoint3f position{0.0f, 0.0f, 0.0f};
    // "from" of every edge ending here, in link order.
    qztArray<uint16_t> predecessors;
    // "to" of every edge starting here, in the same order.
    qztArray<uint16_t> successors;
    // Set by simplification on the waypoints it keeps; saved in the file.
    uint8_t keep = 0;
    // Transient mark of the walks of precalculation and pruning.
    uint8_t visit = 0;
};

template <>
struct qzIsOwning<WAYPOINT> : std::true_type {};

struct PATHWAY_EDGE {
    uint16_t from = 0;
    uint16_t to = 0;
};

class PATHWAY final : public HIERARCHY {
public:
    static constexpr const char* kClassName = "Pathway";
    static constexpr uint32_t kArenaSize = 164;
    // 32,767 and not 32,768: indices stay positive as signed 16-bit
    // numbers, which the file's count and the table's tentative hops need.
    static constexpr int32_t kMaxWaypoints = 32767;
    // A full network's AddWaypoint, and a table entry without a route.
    static constexpr uint16_t kNoRoute = 0xFFFF;
    static constexpr uint32_t kTagWaypoints = 0x4E4F4950u;  // "PION"
    static constexpr uint32_t kTagEdges = 0x45444745u;      // "EGDE"
    static constexpr uint32_t kTagTable = 0x50415448u;      // "HTAP"
    static constexpr const char* kLockedMessage = "Pathway is locked : you precalculated all paths";
    static constexpr const char* kFolder = "/EXTDataLevel/";
    // Longest file name under the folder.
    static constexpr size_t kMaxFileName = 260;

    // Empty network, no table, selection -1; the axes from the down vector.
    PATHWAY(const qzsPoint3f& origin, const qzsPoint3f& down, float step, float radius);
    // The pathway a saved object graph names: empty lists, a down vector of
    // (0, 0, -981) with its axes, no step or radius.
    PATHWAY();
    ~PATHWAY() override;

    // `_CreatePathway`'s pathway (the fourth number is not used), and the
    // class record's; null when the arena is full.
    static PATHWAY* Create(const qzsPoint3f& origin, const qzsPoint3f& down, float step, float radius,
                           float unused);
    static NATIVE_OBJECT* Create();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // Reads a pathway file (pathway_file.cpp): this pathway, or null when
    // the file is refused (the network then stays as it was) with a line
    // naming the source ("a saved pathway" inside an object graph).
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    NATIVE_OBJECT* LoadFrom(IO& io, const std::string& source);
    // An object graph holds a pathway as the pathway file Load reads, with
    // a closing word other than "HTAP" when there is no table, so that the
    // record ends where the graph's next one begins.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // A network neither moves nor turns, and has no pivot.
    void Translate(const qzsPoint3f&) override {}
    void Rotate(const qzsPoint3f&, float, float) override {}
    bool GetPivot(qzsPoint3f&) override { return false; }

    // Frees every link list, the waypoints, the edges and the table; the
    // selection stays.
    void Clear();
    // Frees the table (the level's `_UnlockPathway` knows it as
    // DiscardRoutes).
    void Unlock();
    void DiscardRoutes() { Unlock(); }
    bool IsLocked() const { return table != nullptr; }
    // For the level's editing natives: prints the lock message and answers
    // true while the pathway is locked.
    bool RefuseWhileLocked() const;

    // ---- Waypoints (pathway_edit.cpp)
    // The new index, or kNoRoute when the network is full.
    uint16_t AddWaypoint(const qzsPoint3f& position);
    void AppendWaypoint(PHYSIC* world, const qzsPoint3f& position);
    // The lowest index strictly nearer than the distance; -1 when none.
    int16_t FindNearWaypoint(const qzsPoint3f& point, float distance) const;
    // The waypoint whose sphere the line origin + t direction meets first
    // below t = 1 (a tie goes to the lower index); -1 when none.
    int16_t PickWaypoint(const qzsPoint3f& origin, const qzsPoint3f& direction) const;
    void MoveSelectedWaypoint(PHYSIC* world, const qzsPoint3f& position);
    // Answers i - 1.
    int32_t DeleteWaypoint(int32_t i);
    void DeleteSelectedWaypoint();
    // Every occurrence of a in the edges and link lists becomes b.
    void RenumberWaypoint(uint16_t a, uint16_t b);

    // ---- Edges (pathway_edit.cpp)
    void AddEdge(uint16_t a, uint16_t b);
    int32_t FindEdge(uint16_t a, uint16_t b) const;
    // -1 for -1; else index - 1, or 0 for index 0.
    int32_t RemoveEdge(int32_t index);
    void LinkSelected(int32_t i);
    void UnlinkSelected(int32_t i);
    // Drops self edges and later duplicates, then rebuilds the link lists
    // from the edge list.
    void CleanEdges();

    // ---- Files (pathway_file.cpp)
    bool Write(IO& io) const;
    // data root + kFolder + name, for the level's `_SavePathway` and
    // `_LoadPathway`: a name leaving the data folder is refused with a
    // message naming the native; false when the file does not open (or, for
    // a load, is refused). A file that does not open for reading is named
    // in a message.
    bool SaveFile(const std::string& name, const char* native) const;
    bool LoadFile(const std::string& name, const char* native);

    // ---- Routes (pathway_route.cpp)
    // Fills the next-hop table with the least-cost routes, one search
    // towards each waypoint, which locks the pathway; a table that cannot
    // be allocated leaves it unlocked, with a message.
    void PrecalcRoutes();
    // The depth-first search of one pair from a towards b, through the
    // table's tentative and settled hops: true when a route costing less
    // than `best` was found (best then holds its cost).
    bool SearchRoute(uint16_t a, uint16_t b, float cost, float& best);
    // The route from start to end written into the path as new placement
    // points; cast checks the entry and exit waypoints with ray casts.
    bool FindRoute(PATH* path, PHYSIC* world, const qzsPoint3f& start, const qzsPoint3f& end, bool cast);
    bool FindRouteNoCast(PATH* path, PHYSIC* world, const qzsPoint3f& start, const qzsPoint3f& end)
    {
        return FindRoute(path, world, start, end, false);
    }
    uint16_t NextHop(int32_t from, int32_t to) const { return table[size_t(from) * size_t(waypoints.size()) + to]; }

    // ---- Generation and simplification (pathway_generate.cpp)
    void Generate(PHYSIC* world);
    void GrowStep(PHYSIC* world, int32_t from, const qzsPoint3f& offset);
    void Simplify(PHYSIC* world);
    void ProjectAndMerge(PHYSIC* world);
    int16_t ChooseSeed() const;
    void Prune(PHYSIC* world, int32_t index);

    qztArray<WAYPOINT> waypoints;
    qztArray<PATHWAY_EDGE> edges;
    // count x count entries, row-major; null while unlocked.
    uint16_t* table = nullptr;
    qzsPoint3f down{0.0f, 0.0f, -981.0f};
    qzsPoint3f axes[3];
    qzsPoint3f origin{0.0f, 0.0f, 0.0f};
    float step = 0.0f;
    float radius = 0.0f;
    int32_t selection = -1;
    // Set by CleanEdges and cleared by every change of the edges or of the
    // order of a link list, so that a CleanEdges with nothing to do (the
    // pruning passes that change nothing) costs nothing.
    uint8_t edgesClean = 0;

private:
    // Prune's passes over one waypoint's successors, until one changes
    // nothing.
    void PrunePasses(PHYSIC* world, int32_t i, PATHWAY_PROGRESS& progress);
    // ProjectAndMerge's merging of every waypoint into the first one kept
    // before it that is nearer than the distance, through a grid of cells;
    // false, with nothing changed, when the distance or the positions are
    // outside what the grid holds (the merge is then done one waypoint at
    // a time).
    bool MergeNearWaypoints(float distance);
    // i takes over j's links: j's successors become i's, those leading
    // back into j lead into i, and the edge from i to j goes.
    void Bypass(uint16_t i, uint16_t j);
    // The axes from the down vector (`BuildBasis`; a zero vector leaves
    // them zero).
    void BuildAxes();
    // Removes the first `value` of the list.
    static void RemoveFirst(qztArray<uint16_t>& list, uint16_t value);
    // Empties every link list and lists every edge again, in edge order.
    void RebuildLinks();
    bool IsWaypoint(int32_t i) const { return i >= 0 && i < waypoints.size(); }
    // FindRoute's corners from the projection of the start to the end
    // along the table from entry to exit; false where the table has no
    // route (or walks longer than the count).
    bool WalkRoute(const qzsPoint3f& start, const qzsPoint3f& end, uint16_t entry, uint16_t exit,
                   std::vector<qzsPoint3f>& corners) const;
    // The corners as new placement points appended to the path; each new
    // point may move the path, and the caller's pointer follows it.
    static void AppendRoute(PATH*& path, const std::vector<qzsPoint3f>& corners);
};

// The pathway's class record (place 21 of the class registry) and its
// descriptor with the empty "Pathway" table.
extern CLASS_REGISTRATION PathwayRegistration;
NATIVE_FUNCTION& PathwayDescriptor();
void ReleasePathwayDescriptor();

// The progress display of the editing tools: one red segment, a cross, and
// a render of the active scene (nothing without a game engine).
void PathwayDrawLeg(const qzsPoint3f& a, const qzsPoint3f& b);
void PathwayDrawCross(const qzsPoint3f& at, float size);
void PathwayShowProgress();

// The pace of that display during one run of a tool. A draw is due once
// kInterval of wall time has passed since the end of the last draw (since
// the start for the first), so however slow a render is the work keeps
// most of the time; and only when a render will show it, since without one
// the debug lines are never cleared.
class PATHWAY_PROGRESS {
public:
    bool Due();
    // Renders the active scene, which clears the debug lines; the interval
    // counts from the end of this render.
    void Show();

private:
    static constexpr std::chrono::milliseconds kInterval{100};
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};
