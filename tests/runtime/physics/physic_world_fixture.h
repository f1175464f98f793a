// The built-in world's test fixture: a world, bodies made of sphere trees
// given by their spheres, colliding zones, and static meshes made of quads handed to the
// world as a vertex-stream engine mesh (one submesh per quad, so a hit
// names its quad by the submesh index).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/physics/sphere_tree.h"
#include "tests/support/capture_log.h"

// Four corners counter-clockwise seen from the side the quad faces.
using QUAD = std::array<qzsPoint3f, 4>;

// The quads as one stream mesh, submesh i holding quad i.
inline qztPtr<qzcMeshStream> QuadStreamMesh(const std::vector<QUAD>& quads)
{
    qztPtr<qzcMeshStream> mesh(static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream)));
    const int32_t count = int32_t(quads.size());
    mesh->AllocVertices(4 * count);
    mesh->AllocIndices(6 * count);
    mesh->AllocSubMeshes(count);
    for (int32_t q = 0; q < count; ++q) {
        for (int c = 0; c < 4; ++c)
            mesh->GetVertices()[4 * q + c] = quads[size_t(q)][size_t(c)];
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            mesh->GetIndices()[6 * q + i] = indices[i];
        mesh->GetSubMeshesInfo()[q] = {0, uint32_t(6 * q), 2, uint32_t(48 * q), 4, 0, 0, 0};
    }
    return mesh;
}

class PhysicWorldTest : public EngineTest {
protected:
    static constexpr float kFrame = 1.0f / 30.0f;

    // A body of one sphere (centre relative to the body) at the position,
    // simulated.
    PHYSIC_OBJECT_ZANT* AddBody(const qzsPoint3f& at, float radius)
    {
        auto* body = static_cast<PHYSIC_OBJECT_ZANT*>(world.CreateObject());
        body->SetShape(0);
        auto* tree = static_cast<SPHERE_TREE*>(body->GetShape());
        tree->radius = radius;
        body->SetPosition(&at);
        world.AddObject(body);
        bodies.emplace_back(body);
        return body;
    }

    // A root sphere bounding leaves at the given offsets, all of one radius.
    PHYSIC_OBJECT_ZANT* AddTreeBody(const qzsPoint3f& at, float rootRadius, const std::vector<qzsPoint3f>& leaves,
                                    float leafRadius)
    {
        PHYSIC_OBJECT_ZANT* body = AddBody(at, rootRadius);
        auto* tree = static_cast<SPHERE_TREE*>(body->GetShape());
        for (const qzsPoint3f& offset : leaves) {
            tree->children.emplace_back();
            tree->children.back().centre = offset;
            tree->children.back().radius = leafRadius;
        }
        return body;
    }

    static qztPtr<qzcMeshStream> QuadMesh(const std::vector<QUAD>& quads) { return QuadStreamMesh(quads); }

    void AddStatic(const std::vector<QUAD>& quads)
    {
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh(quads);
        world.AddStaticMesh(mesh.get(), nullptr, false);
    }

    // A horizontal square facing up at height z.
    static QUAD Floor(float half, float z = 0.0f)
    {
        return {qzsPoint3f(-half, -half, z), qzsPoint3f(half, -half, z), qzsPoint3f(half, half, z),
                qzsPoint3f(-half, half, z)};
    }

    // A colliding zone over the square [-half, half]^2 at height z, its
    // depth up the normal.
    ZONE* AddZone(float half, float z, float depth, uint32_t id)
    {
        ZONE* zone = new (::operator new(sizeof(ZONE))) ZONE();
        for (const qzsPoint3f& p : Floor(half, z))
            EXPECT_TRUE(zone->AddPoint(p));
        zone->SetDepth(depth);
        zone->userId = id;
        zone->JoinWorld(&world);
        zones.push_back(zone);
        return zone;
    }

    static qzsPoint3f Position(PHYSIC_OBJECT* body)
    {
        qzsPoint3f p;
        body->GetPosition(&p);
        return p;
    }

    // Declared before the bodies: they are removed from it, then deleted.
    PHYSIC_ZANT world;
    std::vector<std::unique_ptr<PHYSIC_OBJECT_ZANT>> bodies;
    std::vector<ZONE*> zones;

    void TearDown() override
    {
        for (ZONE* zone : zones) {
            zone->LeaveWorld();
            zone->~ZONE();
            ::operator delete(zone);
        }
        zones.clear();
        for (auto& body : bodies)
            world.RemoveObject(body.get());
        bodies.clear();
        EngineTest::TearDown();
    }
};
