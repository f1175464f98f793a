// PHYSIC_RECORDER: the hand-over record of a scene's world.
#include "runtime/physics/physic_recorder.h"

#include <algorithm>
#include <new>

#include "runtime/physics/physic_zone.h"
#include "runtime/physics/physic_lists.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/terrain.h"

using physic_lists::AddOnce;
using physic_lists::RemoveAll;

// The lists hold plain pointers, so no zone, terrain or body is deleted here. Bodies from
// CreateObject carry a pointer to this world and remain their creator's to destroy.
PHYSIC_RECORDER::~PHYSIC_RECORDER()
{
    ForgetZones(this, m_zones);
    ForgetTerrains(this, m_terrains);
}

void PHYSIC_RECORDER::RemoveZone(PHYSIC_ZONE* zone) { RemoveAll(m_zones, zone); }
void PHYSIC_RECORDER::RemoveTerrain(TERRAIN* terrain) { RemoveAll(m_terrains, terrain); }
void PHYSIC_RECORDER::RemoveObject(PHYSIC_OBJECT* body) { RemoveAll(m_objects, body); }
void PHYSIC_RECORDER::AddZone(PHYSIC_ZONE* zone) { AddOnce(m_zones, zone); }
void PHYSIC_RECORDER::AddTerrain(TERRAIN* terrain) { AddOnce(m_terrains, terrain); }
void PHYSIC_RECORDER::AddObject(PHYSIC_OBJECT* body) { AddOnce(m_objects, body); }

// The new body is not listed until AddObject is called with it.
PHYSIC_OBJECT* PHYSIC_RECORDER::CreateObject() { return new (std::nothrow) PHYSIC_OBJECT_ZANT(this); }

void PHYSIC_RECORDER::DestroyObject(PHYSIC_OBJECT* body)
{
    // Unlisting comes first, so that GetObjects never shows a deleted body.
    RemoveObject(body);
    delete body;
}

void PHYSIC_RECORDER::SetStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip)
{
    ++m_staticMeshSets;
    m_staticMeshes.clear();
    // A null mesh just empties the list; otherwise the list ends with exactly this one entry.
    if (mesh)
        AddStaticMesh(mesh, matrix, flip);
}

// Unlike zones and bodies, a mesh handed over twice is kept twice, since each entry has its own
// matrix and flip.
void PHYSIC_RECORDER::AddStaticMesh(qzcBaseMesh* mesh, const qzsMatrix3x4* matrix, bool flip)
{
    if (!mesh)
        return;
    STATIC_MESH entry;
    entry.mesh = mesh;
    // Without a matrix the entry keeps its default one.
    if (matrix)
        entry.matrix = *matrix;
    entry.flip = flip;
    m_staticMeshes.push_back(std::move(entry));
}

// A displacement of (3, 4, 0) gives a distance of 5. The sphere and the zone flag play no part,
// and without a displacement the distance is left as it was.
bool PHYSIC_RECORDER::SweepSphere(const float[4], const qzsPoint3f* displacement, float* distance, bool)
{
    // Nothing is touched: the centre travels the whole displacement.
    if (distance && displacement)
        *distance = displacement->norm();
    return false;
}

void PHYSIC_RECORDER::Step(float seconds)
{
    // Each call counts, even with a time of zero or less.
    ++m_steps;
    m_lastStep = seconds;
}
