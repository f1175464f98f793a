// The built-in world's questions about its static geometry (ray casts,
// sphere sweeps, contact lists, point containment, the height range of the
// static meshes) and the making of its static collision grids from engine
// meshes. The answers combine the static grids, the terrains and the
// colliding zones and leave the last hit in the world's public fields.
#include <algorithm>
#include <vector>

#include "runtime/physics/physic_zone.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/values/list.h"

void PHYSIC_ZANT::SetStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip)
{
    m_staticMeshes.clear();
    AddStaticMesh(mesh, matrix, flip);
}

void PHYSIC_ZANT::AddStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip)
{
    if (!mesh)
        return;
    auto list = std::make_unique<STATIC_TRIANGLE_LIST>();
    FillStaticTriangles(*list, mesh, matrix ? *matrix : qzsMatrix3x4(1.0f), flip);
    AddStaticTriangles(std::move(list));
}

void PHYSIC_ZANT::AddStaticTriangles(std::unique_ptr<STATIC_TRIANGLE_LIST> list)
{
    if (!list || list->triangles.empty())
        return;
    auto grid = std::make_unique<COLLISION_GRID>();
    // A grid refused (too large, bounds not finite) gives the world nothing.
    if (BuildCollisionGrid(*grid, kGridCellEdge, std::move(list)))
        m_staticMeshes.push_back(std::move(grid));
}

float PHYSIC_ZANT::StaticTop(bool greatest) const
{
    if (m_staticMeshes.empty())
        return 0.0f;
    float top = m_staticMeshes.front()->GetMax().z;
    for (const auto& grid : m_staticMeshes)
        top = greatest ? std::max(top, grid->GetMax().z) : std::min(top, grid->GetMax().z);
    return top;
}

float PHYSIC_ZANT::GetStaticTop() { return StaticTop(true); }

float PHYSIC_ZANT::GetStaticTopMin() { return StaticTop(false); }

bool PHYSIC_ZANT::IsInsideStatic(const qzsPoint3f& point)
{
    for (const auto& grid : m_staticMeshes) {
        const qzsPoint3f& low = grid->GetMin();
        const qzsPoint3f& high = grid->GetMax();
        if (low.x <= point.x && point.x <= high.x && low.y <= point.y && point.y <= high.y && low.z <= point.z &&
            point.z <= high.z)
            return true;
    }
    return false;
}

bool PHYSIC_ZANT::RayCast(const qzsPoint3f* origin, const qzsPoint3f* segment, PHYSIC_HIT* hit, uint32_t)
{
    lastHitStaticMesh = -1;
    bool found = false;
    for (size_t i = 0; i < m_staticMeshes.size(); ++i)
        if (m_staticMeshes[i]->RayCast(*origin, *segment, *hit)) {
            lastHitId = hit->id;
            lastHitStaticMesh = int32_t(i);
            found = true;
        }
    // A zone hit names the last hit but never changes the record, which
    // keeps the nearest triangle.
    float best = hit->timeOfImpact;
    float t = 1.0f;
    for (PHYSIC_ZONE* zone : m_zones)
        if (zone->IntersectSegment(*origin, *segment, t)) {
            found = true;
            if (t < best) {
                best = t;
                lastHitId = int32_t(zone->GetUserId());
                lastHitStaticMesh = -1;
            }
        }
    return found;
}

bool PHYSIC_ZANT::SweepSphere(const float sphere[4], const qzsPoint3f* displacement, float* distance,
                              bool withZones)
{
    const qzsPoint3f v = *displacement;
    const qzsSphere moving(qzsPoint3f(sphere), sphere[3]);
    *distance = v.norm();
    // The last hit names what this sweep meets first, or nothing: a floor
    // left behind is not named again.
    lastHitId = -1;
    lastHitStaticMesh = -1;
    bool found = false;
    for (size_t i = 0; i < m_staticMeshes.size(); ++i) {
        int32_t id = -1;
        if (m_staticMeshes[i]->SweepSphere(moving, v, *distance, id)) {
            lastHitId = id;
            lastHitStaticMesh = int32_t(i);
            found = true;
        }
    }
    // A terrain met first names no last hit.
    for (TERRAIN* terrain : m_terrains) {
        float copy = *distance;
        if (terrain->SweepSphere(moving, v, copy)) {
            found = true;
            if (copy < *distance) {
                *distance = copy;
                lastHitId = -1;
                lastHitStaticMesh = -1;
            }
        }
    }
    if (!withZones)
        return found;
    const float length = v.norm();
    for (PHYSIC_ZONE* zone : m_zones) {
        PHYSIC_HIT record;
        if (!SweepSphereFace(zone->PolygonFace(), moving, v, record))
            continue;
        found = true;
        const float d = record.timeOfImpact * length;
        if (d < *distance) {
            lastHitId = int32_t(zone->GetUserId());
            *distance = d;
            lastHitStaticMesh = -1;
        }
    }
    return found;
}

bool PHYSIC_ZANT::GetGroundHeight(PHYSIC_OBJECT* body, const float* radius, float* distance)
{
    qzsPoint3f position;
    body->GetPosition(&position);
    const float sphere[4] = {position.x, position.y, position.z + *radius, *radius};
    const qzsPoint3f down(0.0f, 0.0f, -kGroundReach);
    return SweepSphere(sphere, &down, distance, true);
}

bool PHYSIC_ZANT::QuerySphere(const float sphere[4], const qzsPoint3f* displacement, LIST* distances)
{
    const qzsSphere moving(qzsPoint3f(sphere), sphere[3]);
    bool found = false;
    std::vector<float> travels;
    for (const auto& grid : m_staticMeshes) {
        int32_t id = -1;
        found |= grid->CollectContacts(moving, *displacement, travels, id);
    }
    if (distances)
        for (float travel : travels) {
            SCRIPT_VALUE value;
            value.InitFloat(travel);
            distances->AddLast(value);
        }
    return found;
}
