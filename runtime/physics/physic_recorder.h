// PHYSIC_RECORDER: the world a scene gets for the back end "Zant" while the
// built-in world (bodies under gravity, static collision grids, sweeps and
// ray casts) is not part of the program. It keeps what it is handed, in
// order, so that the hand-over from scenes and levels can be seen: the
// static meshes (the engine mesh held by a counted reference, the matrix
// copied), the zones, terrains and bodies (built-in bodies, which it
// makes), and every step. It moves nothing and hits nothing: queries answer
// false and leave their records as prepared.
//
// What always holds: a static mesh is held from its hand-over until the
// next SetStaticMesh or the world's end; bodies the world created are
// deleted by DestroyObject only (their creator owns them).
#pragma once

#include <vector>

#include "runtime/physics/physic.h"

class PHYSIC_RECORDER : public PHYSIC {
public:
    struct STATIC_MESH {
        qztPtr<qzcBaseMesh> mesh;
        qzsMatrix3x4 matrix{1.0f};
        bool flip = false;
    };

    PHYSIC_RECORDER() = default;
    ~PHYSIC_RECORDER() override;

    void RemoveZone(PHYSIC_ZONE* zone) override;
    void RemoveTerrain(TERRAIN* terrain) override;
    void RemoveObject(PHYSIC_OBJECT* body) override;
    float GetStaticTop() override { return 0.0f; }
    float GetStaticTopMin() override { return 0.0f; }
    // A built-in body bound to this world (null when memory runs out).
    PHYSIC_OBJECT* CreateObject() override;
    void DestroyObject(PHYSIC_OBJECT* body) override;
    void AddZone(PHYSIC_ZONE* zone) override;
    void AddTerrain(TERRAIN* terrain) override;
    void AddObject(PHYSIC_OBJECT* body) override;
    void SetStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) override;
    void AddStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip) override;
    bool QuerySphere(const float[4], const qzsPoint3f*, LIST*) override { return false; }
    bool SweepSphere(const float sphere[4], const qzsPoint3f* displacement, float* distance, bool withZones) override;
    void Step(float seconds) override;
    bool GetGroundHeight(PHYSIC_OBJECT*, const float*, float*) override { return false; }
    bool RayCast(const qzsPoint3f*, const qzsPoint3f*, PHYSIC_HIT*, uint32_t) override { return false; }
    bool IsInsideStatic(const qzsPoint3f&) override { return false; }
    void Refresh() override {}
    void Reserved(void*) override {}
    void AdvanceBodies(float) override {}
    void SetCallbacks(PHYSIC_DRAW_LINES, PHYSIC_DRAW_BOX, PHYSIC_LIST_TO_POINT) override {}

    const std::vector<STATIC_MESH>& GetStaticMeshes() const { return m_staticMeshes; }
    // How many times SetStaticMesh ran (a clear counts).
    uint32_t GetStaticMeshSets() const { return m_staticMeshSets; }
    const std::vector<PHYSIC_ZONE*>& GetZones() const { return m_zones; }
    const std::vector<TERRAIN*>& GetTerrains() const { return m_terrains; }
    const std::vector<PHYSIC_OBJECT*>& GetObjects() const { return m_objects; }
    uint32_t GetStepCount() const { return m_steps; }
    float GetLastStep() const { return m_lastStep; }

private:
    std::vector<STATIC_MESH> m_staticMeshes;
    std::vector<PHYSIC_ZONE*> m_zones;
    std::vector<TERRAIN*> m_terrains;
    std::vector<PHYSIC_OBJECT*> m_objects;
    uint32_t m_staticMeshSets = 0;
    uint32_t m_steps = 0;
    float m_lastStep = 0.0f;
};
