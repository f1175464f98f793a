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
// What always holds:
// - the lists keep the order of their adds; a body or zone is held once, a
//   terrain likewise; bodies, zones and terrains stay their owners' (who
//   take them out before they go), static grids are the world's own;
// - a contact record is replaced only by an earlier contact or, at time 0,
//   a deeper overlap, by static meshes, trees, faces, terrains and zones
//   alike: a body carried to touch a terrain or a zone exactly (time 0,
//   depth 0) is stopped there as on a static mesh, not moved through it;
// - the contact response changes positions and displacements only, never a
//   velocity: a body resting on a floor keeps gaining downward velocity from
//   gravity while its new speed reports the motion it made;
// - a step with dt <= 0 (or not a number) changes nothing;
// - main thread only; nothing is locked.
#pragma once

#include <memory>
#include <vector>

#include "runtime/physics/aabb.h"
#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic.h"

class PHYSIC_ZANT : public PHYSIC {
public:
    // A step that still finds contacts after this many sub-steps ends there:
    // it bounds a frame's work while bodies stay in contact.
    static constexpr int kMaxSubSteps = 1000;
    // The edge of a static grid's cells.
    static constexpr float kGridCellEdge = 1000.0f;
    // How far a static mesh's ground query reaches down.
    static constexpr float kGroundReach = 100000.0f;

    PHYSIC_ZANT() = default;
    ~PHYSIC_ZANT() override;
    PHYSIC_ZANT(const PHYSIC_ZANT&) = delete;
    PHYSIC_ZANT& operator=(const PHYSIC_ZANT&) = delete;

    void RemoveZone(ZONE* zone) override;
    void RemoveTerrain(TERRAIN* terrain) override;
    void RemoveObject(PHYSIC_OBJECT* body) override;
    float GetStaticTop() override;
    float GetStaticTopMin() override;
    PHYSIC_OBJECT* CreateObject() override;
    void DestroyObject(PHYSIC_OBJECT* body) override;
    void AddZone(ZONE* zone) override;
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
    // terrains and the colliding zones.
    virtual bool SweepObjectWorld(PHYSIC_OBJECT* body, const float displacement[3], float timeSoFar, PHYSIC_HIT* hit);

    // The triangles as a new static collision mesh (nothing when there are
    // none or the grid is refused).
    void AddStaticTriangles(std::unique_ptr<STATIC_TRIANGLE_LIST> list);
    // Centimetres per second squared; (0, 0, -981) at first.
    void SetGravity(const qzsPoint3f& gravity) { m_gravity = gravity; }
    const qzsPoint3f& GetGravity() const { return m_gravity; }
    const std::vector<PHYSIC_OBJECT*>& GetObjects() const { return m_bodies; }
    const std::vector<ZONE*>& GetZones() const { return m_zones; }
    const std::vector<TERRAIN*>& GetTerrains() const { return m_terrains; }
    size_t GetStaticMeshCount() const { return m_staticMeshes.size(); }
    const COLLISION_GRID& GetStaticMesh(size_t index) const { return *m_staticMeshes[index]; }
    // Sub-steps the last step ran.
    int GetLastSubSteps() const { return m_lastSubSteps; }

private:
    // A body's box and the box it sweeps in a sub-step.
    struct MOTION {
        AABB box;
        qzsPoint3f displacement{0.0f, 0.0f, 0.0f};
        qzsPoint3f low{0.0f, 0.0f, 0.0f};
        qzsPoint3f high{0.0f, 0.0f, 0.0f};
        bool active = false;
    };
    // The swept boxes are widened by this part of their size, so that
    // rounding never lets them part where the moving-box test would meet.
    static constexpr float kSweptBoxSlack = 1e-4f;

    // The greatest (or smallest) maximum z of the static grids, 0 with none.
    float StaticTop(bool greatest) const;

    qzsPoint3f m_gravity{0.0f, 0.0f, -981.0f};
    std::vector<PHYSIC_OBJECT*> m_bodies;
    std::vector<std::unique_ptr<COLLISION_GRID>> m_staticMeshes;
    std::vector<ZONE*> m_zones;
    std::vector<TERRAIN*> m_terrains;
    int m_lastSubSteps = 0;
    std::vector<MOTION> m_motions;
};
