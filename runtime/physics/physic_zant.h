// PHYSIC_ZANT: the built-in physics world, the one every scene uses. Once
// per frame its Step moves every active body by its velocity (gravity
// added), stops it at the first contact with another body, a static
// collision mesh or a colliding zone, pushes it out and lets it slide along
// the contact, sub-step after sub-step, until the frame's motion is used up
// or kMaxSubSteps have run; then it records for every body the velocity
// the step actually achieved (its new speed). It also answers ray casts,
// sphere sweeps, contact lists and the height range of its static meshes
// (physic_zant_queries.cpp), and turns engine meshes into static collision
// grids.
//
// Two steps give the same contacts in the same order: the exhaustive one
// tests every pair and every body against the world again in each sub-step;
// the scheduled one (contact_schedule.cpp, the default) keeps each test's
// earliest contact and redoes only the tests of the bodies a contact
// changed. A body stays where its last contact left it until its next one
// (CarryTo), so that a test's answer changes only with its own bodies. The
// exhaustive one stays for the tests that compare the two
// (SetExhaustiveStep).
//
// What always holds:
// - the lists keep the order of their adds; a body or zone is held once, a
//   terrain likewise; bodies, zones and terrains stay their owners' (who
//   take them out before they go), static grids are the world's own;
// - a contact record is replaced only by an earlier contact or, at time 0,
//   a deeper overlap, by static meshes, trees, faces, terrains and zones
//   alike: a body carried to touch a terrain or a zone exactly (time 0,
//   depth 0) is stopped there as on a static mesh, not moved through it;
// - an overlapping pair is parted whole (half each, along the normal of the
//   contact), so that a push never leaves it overlapping to be pushed again;
//   a contact later in the step steps both bodies back by the same 0.01;
// - the contact response changes positions and displacements, and of the
//   velocity only the part into a contact that holds the body up against
//   gravity: a body resting on a floor or on another body gains no speed
//   into it, and falls from rest when its support goes;
// - a body whose motion meets no other body makes it whatever the others
//   do: the sub-step cap grows with the bodies, and at the cap such bodies
//   finish their motion against the world alone;
// - a step with dt <= 0 (or not a number) changes nothing;
// - main thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/physics/aabb.h"
#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic.h"

class CONTACT_SCHEDULE;

class PHYSIC_ZANT : public PHYSIC {
public:
    // A step that still finds contacts after kMaxSubSteps sub-steps, and
    // kSubStepsPerBody more for each active body, ends there: it bounds a
    // frame's work while bodies stay in contact, and grows with the bodies
    // so that a crowd at rest (a contact or two each a frame) never reaches
    // it. At the cap every body whose remaining motion meets no other body
    // makes it, against the world alone; the others stay where the cap
    // found them.
    static constexpr int kMaxSubSteps = 1000;
    static constexpr int kSubStepsPerBody = 16;
    // The edge of a static grid's cells.
    static constexpr float kGridCellEdge = 1000.0f;
    // How far a static mesh's ground query reaches down.
    static constexpr float kGroundReach = 100000.0f;

    PHYSIC_ZANT();
    ~PHYSIC_ZANT() override;
    PHYSIC_ZANT(const PHYSIC_ZANT&) = delete;
    PHYSIC_ZANT& operator=(const PHYSIC_ZANT&) = delete;

    void RemoveZone(PHYSIC_ZONE* zone) override;
    void RemoveTerrain(TERRAIN* terrain) override;
    void RemoveObject(PHYSIC_OBJECT* body) override;
    float GetStaticTop() override;
    float GetStaticTopMin() override;
    PHYSIC_OBJECT* CreateObject() override;
    void DestroyObject(PHYSIC_OBJECT* body) override;
    void AddZone(PHYSIC_ZONE* zone) override;
    void AddTerrain(TERRAIN* terrain) override;
    void AddObject(PHYSIC_OBJECT* body) override;
    void SetStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) override;
    void AddStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) override;
    bool QuerySphere(const float sphere[4], const qzsPoint3f* displacement, LIST* distances) override;
    bool SweepSphere(const float sphere[4], const qzsPoint3f* displacement, float* distance,
                     bool withZones) override;
    void Step(float seconds) override;
    bool GetGroundHeight(PHYSIC_OBJECT* body, const float* radius, float* distance) override;
    bool RayCast(const qzsPoint3f* origin, const qzsPoint3f* segment, PHYSIC_HIT* hit, uint32_t unused) override;
    bool IsInsideStatic(const qzsPoint3f& point) override;
    void Refresh() override {}
    void Reserved(void*) override {}
    void AdvanceBodies(float fraction) override;
    // Kept for the process; the world itself draws nothing.
    void SetCallbacks(PHYSIC_DRAW_LINES lines, PHYSIC_DRAW_BOX box, PHYSIC_LIST_TO_POINT listToPoint) override;

    // The earliest contact of the sub-step among every active body (against
    // the other active bodies and the world) goes into the record.
    virtual bool FindFirstContact(PHYSIC_HIT* hit, float timeSoFar);
    // Pushes the bodies of the contact apart and slides them along it.
    virtual void ResolveContact(PHYSIC_HIT* hit, float remainingTime);
    // The body moving by the displacement against the static meshes, the
    // terrains and the colliding zones: SweepStaticMeshes, then
    // SweepSurfaces.
    virtual bool SweepObjectWorld(PHYSIC_OBJECT* body, const float displacement[3], float timeSoFar, PHYSIC_HIT* hit);
    // The static meshes' part: once the record holds a contact at time 0 a
    // grid adds nothing (its cells are skipped unless met before it).
    // With nearby (one per static mesh, kept by the caller while the meshes
    // stay), each grid tests the triangles kept there (the same answer).
    bool SweepStaticMeshes(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT* hit,
                           COLLISION_GRID::NEARBY* nearby = nullptr);
    // The terrains' and the colliding zones' part.
    bool SweepSurfaces(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT* hit);

    // A body's box, its displacement and the box it sweeps in a sub-step,
    // widened by kSweptBoxSlack of their size, so that rounding never lets
    // them part where the moving-box test would meet.
    struct MOTION {
        AABB box;
        qzsPoint3f displacement{0.0f, 0.0f, 0.0f};
        qzsPoint3f low{0.0f, 0.0f, 0.0f};
        qzsPoint3f high{0.0f, 0.0f, 0.0f};
        bool active = false;
    };
    static constexpr float kSweptBoxSlack = 1e-4f;
    static MOTION MotionOf(PHYSIC_OBJECT* body);
    // Whether the pair of active bodies needs the sweep of a by b: their
    // swept boxes meet and so do their moving boxes.
    static bool MayMeet(const MOTION& a, const MOTION& b);
    // The first body's sweep against the second, into the record, with the
    // bodies named in it when it was replaced.
    static bool SweepPair(PHYSIC_OBJECT* a, PHYSIC_OBJECT* b, PHYSIC_HIT* hit);

    // One body's part of AdvanceBodies, for each fraction in turn.
    static void AdvanceBody(PHYSIC_OBJECT* body, const float* fractions, size_t count);

    // Whether Step runs the exhaustive step (false at first).
    void SetExhaustiveStep(bool on) { m_exhaustive = on; }
    // When set, every contact a step resolves is appended to the list, as
    // resolved (null: none kept).
    void SetContactTrace(std::vector<PHYSIC_HIT>* trace) { m_trace = trace; }
    std::vector<PHYSIC_HIT>* GetContactTrace() const { return m_trace; }

    // The triangles as a new static collision mesh (nothing when there are
    // none or the grid is refused).
    void AddStaticTriangles(std::unique_ptr<STATIC_TRIANGLE_LIST> list);
    // Centimetres per second squared; (0, 0, -981) at first.
    void SetGravity(const qzsPoint3f& gravity) { m_gravity = gravity; }
    const qzsPoint3f& GetGravity() const { return m_gravity; }
    const std::vector<PHYSIC_OBJECT*>& GetObjects() const { return m_bodies; }
    const std::vector<PHYSIC_ZONE*>& GetZones() const { return m_zones; }
    const std::vector<TERRAIN*>& GetTerrains() const { return m_terrains; }
    size_t GetStaticMeshCount() const { return m_staticMeshes.size(); }
    const COLLISION_GRID& GetStaticMesh(size_t index) const { return *m_staticMeshes[index]; }
    // Sub-steps the last step ran.
    int GetLastSubSteps() const { return m_lastSubSteps; }
    // The most sub-steps the last step could run.
    int GetSubStepCap() const { return m_subStepCap; }

private:
    friend class CONTACT_SCHEDULE;

    // The sub-steps of the exhaustive step.
    void RunExhaustiveSubSteps(float seconds);
    // At the cap: the bodies whose remaining motion meets no other body
    // make it against the world alone; the others lose it.
    void FinishAtCap();

    // Within a step each body stands where it was at its own frame time
    // (0 at the step's start, 1 at its end): the time of its last contact.
    // Only a contact of its own carries it forward (CarryTo, in one move
    // along its displacement), so every answer about a body is a function
    // of the states of the bodies it names, which only their own contacts
    // change: both steps compute the same answer from the same states, and
    // the schedule keeps an answer until one of its bodies meets something.
    static double FrameTime(double since, float timeOfImpact) { return since + double(timeOfImpact) * (1.0 - since); }
    void CarryTo(size_t body, double time);
    // The first body's sweep against the second, both brought to the later
    // of their frame times (the other one only for the sweep, then put
    // back), into a fresh record; "from" gets that time.
    bool SweepPairFrom(size_t a, size_t b, PHYSIC_HIT* hit, double* from);

    // The greatest (or smallest) maximum z of the static grids, 0 with none.
    float StaticTop(bool greatest) const;

    qzsPoint3f m_gravity{0.0f, 0.0f, -981.0f};
    std::vector<PHYSIC_OBJECT*> m_bodies;
    std::vector<std::unique_ptr<COLLISION_GRID>> m_staticMeshes;
    std::vector<PHYSIC_ZONE*> m_zones;
    std::vector<TERRAIN*> m_terrains;
    int m_lastSubSteps = 0;
    int m_subStepCap = kMaxSubSteps;
    bool m_exhaustive = false;
    std::vector<PHYSIC_HIT>* m_trace = nullptr;
    std::vector<MOTION> m_motions;
    // Each body's frame time (see CarryTo).
    std::vector<double> m_since;
    std::vector<COLLISION_TRIANGLE> m_terrainTriangles;
    std::unique_ptr<CONTACT_SCHEDULE> m_schedule;
};
