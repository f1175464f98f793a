// The terrain's object side: its grid of tiles, its class record and
// descriptor, and its membership of physics worlds (see terrain.h).
#include "runtime/physics/terrain.h"

#include <algorithm>
#include <new>

#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/physic.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/waiting_class.h"

namespace {

const ITEM_TYPE kNoFields[] = {{TYPE_NONE, ""}};
NATIVE_FUNCTION* g_terrainDescriptor = nullptr;

} // namespace

CLASS_REGISTRATION TerrainRegistration = {ConstructInPlace<TERRAIN>, "TERRAIN", TERRAIN::Create};

TERRAIN::~TERRAIN()
{
    // This must come before the array is deleted, because it walks m_worlds to take the terrain
    // off each world's list.
    LeaveAllWorlds();
    delete[] m_worlds;
    FreeTiles();
    OnChange().Clear();
}

NATIVE_OBJECT* TERRAIN::Create() { return NewInArena<TERRAIN>(); }

CLASS_REGISTRATION* TERRAIN::Registration() { return &TerrainRegistration; }

NATIVE_FUNCTION& TerrainDescriptor()
{
    return value_natives::StaticDescriptor(g_terrainDescriptor, TerrainNatives, kNoFields, TERRAIN::kClassName, TERRAIN::Create);
}

NATIVE_FUNCTION& TERRAIN::Descriptor() { return TerrainDescriptor(); }

void AppendTerrainDescriptors(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&TerrainDescriptor());
    // The interface has no rows and no instances of its own.
    natives.push_back(&WaitingClassDescriptor("MeshShape"));
}

void TERRAIN::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { AppendTerrainDescriptors(natives); }

qzsSphere TERRAIN::GetBoundingSphere() const
{
    // Without a grid there is no tile to bound.
    const float radius = m_countU > 0 ? std::max(TileSizeU(), TileSizeV()) : 0.0f;
    // The sphere sits at the origin, not at posX and posY, and spans one tile rather than the
    // grid: tiles of 10 by 6 give radius 10.
    return qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), radius);
}

void TERRAIN::FreeTiles()
{
    delete[] m_tiles;
    m_tiles = nullptr;
    // The counts drop with the pointer, so HasTile refuses every index while there is no grid; nbU
    // and nbV keep their values.
    m_countU = m_countV = 0;
}

bool TERRAIN::SetTileCounts(int32_t u, int32_t v)
{
    // The product is taken in 64 bits: 65,536 x 65,536 would overflow 32 bits and could slip past
    // the limit.
    if (u < 1 || v < 1 || int64_t(u) * v > kMaxTiles)
        return false;
    // The new array is obtained before AdoptTiles frees the old one, so a refused allocation
    // leaves the current grid intact.
    auto* tiles = new (std::nothrow) TERRAIN_TILE[size_t(u) * size_t(v)];
    if (!tiles)
        return false;
    for (int32_t i = 0; i < u * v; ++i) {
        std::fill(std::begin(tiles[i].samples), std::end(tiles[i].samples), int16_t(0));
        tiles[i].marks = TERRAIN_TILE::kRefillMesh | TERRAIN_TILE::kRelight;
    }
    AdoptTiles(tiles, u, v);
    return true;
}

// Ownership passes to the terrain. The array must come from new[], hold u x v tiles and not be the
// current one, which is freed first.
void TERRAIN::AdoptTiles(TERRAIN_TILE* tiles, int32_t u, int32_t v)
{
    FreeTiles();
    m_tiles = tiles;
    m_countU = u;
    m_countV = v;
    nbU = float(u);
    nbV = float(v);
}

// ---- physics worlds

bool TERRAIN::JoinWorld(PHYSIC* world)
{
    if (!world)
        return false;
    if (std::find(m_worlds, m_worlds + m_worldCount, world) == m_worlds + m_worldCount) {
        if (m_worldCount == m_worldCapacity) {
            // Capacity grows 4, 8, 16 and so on. A refused allocation returns before AddTerrain,
            // so neither side lists the other.
            const int capacity = std::max(4, 2 * m_worldCapacity);
            auto* grown = new (std::nothrow) PHYSIC*[size_t(capacity)];
            if (!grown)
                return false;
            std::copy(m_worlds, m_worlds + m_worldCount, grown);
            delete[] m_worlds;
            m_worlds = grown;
            m_worldCapacity = capacity;
        }
        m_worlds[m_worldCount++] = world;
    }
    world->AddTerrain(this);
    m_listedAs = this;
    return true;
}

void TERRAIN::ForgetWorld(PHYSIC* world)
{
    // The remaining worlds keep their order and the capacity stays; a world that is not listed
    // changes nothing.
    PHYSIC** end = std::remove(m_worlds, m_worlds + m_worldCount, world);
    m_worldCount = int(end - m_worlds);
}

void TERRAIN::LeaveWorld(PHYSIC* world)
{
    if (!world)
        return;
    world->RemoveTerrain(this);
    ForgetWorld(world);
}

void TERRAIN::LeaveAllWorlds()
{
    for (int i = 0; i < m_worldCount; ++i)
        m_worlds[i]->RemoveTerrain(m_listedAs ? m_listedAs : this);
    m_worldCount = 0;
    m_listedAs = nullptr;
}

void TERRAIN::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    // The worlds list the terrain under the address it had when it joined
    // (the field moved with the terrain's bytes).
    if (m_worldCount > 0 && m_listedAs != this) {
        // The old address serves only as the key to remove and is never dereferenced here.
        // m_listedAs changes after the loop because every world still needs that key.
        for (int i = 0; i < m_worldCount; ++i) {
            m_worlds[i]->RemoveTerrain(m_listedAs);
            m_worlds[i]->AddTerrain(this);
        }
        m_listedAs = this;
    }
}

void ForgetTerrains(PHYSIC* world, const std::vector<TERRAIN*>& terrains)
{
    // ForgetWorld edits only the terrain's own array, so the vector stays unchanged while it is
    // walked.
    for (TERRAIN* terrain : terrains)
        terrain->ForgetWorld(world);
}
