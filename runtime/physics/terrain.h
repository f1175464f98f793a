// TERRAIN: the script class "Terrain", a rectangular grid of height-map
// tiles that scripts shape with brushes (terrain_brushes.cpp), draw through
// dynamic meshes (terrain_mesh_fill.cpp), keep in terrain files
// (terrain_file.cpp), hand to scenes' physics worlds as collision geometry
// (terrain_collision.cpp) and light with light maps (terrain_light_maps.cpp).
//
// Three mappings from samples to the world stand side by side, by design:
// - brushes: a world x maps to tile u = trunc(g) and column
//   c = trunc((g - u) x 32), g = (x - posX) / sizeU x nbU + 0.5 (32 columns
//   per tile, column 16 at the tile centre);
// - collision and light maps: sample (c, r) of tile (u, v) lies at
//   posX + u tileU + (c - 16) cellX, posY + v tileV + (r - 16) cellY, with
//   the raw sample as height (31 intervals per tile);
// - the drawn mesh: vertex (i, j) at -(tileU + cellX) / 2 + i cellX from the
//   drawn object, its height scaled by the height scale.
// So painted, colliding and drawn positions differ by a fraction of a cell.
//
// What always holds:
// - `tiles` holds exactly trunc(nbU) x trunc(nbV) records (none: null and
//   both counts 0), row-major by tile; a failed resize or load keeps the
//   grid it had;
// - after every edit the shared border samples of neighbouring tiles are
//   equal (StitchBorders);
// - a sample is a hole when bit 15 is set; bits 0 to 14 are its height;
// - the terrain lives in the script arena and is moved by copying its
//   bytes: it holds plain pointers only (tiles and the list of the worlds
//   it joined, both its own);
//   the worlds list it under `listedAs`, which Relocate brings up to date,
//   and it leaves every world it joined when it dies; a world that ends
//   first forgets it (ForgetTerrains);
// - main thread (natives, physics) or the fill thread under the script
//   lock (Apply); nothing is locked here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class AABB;
class COLLISION_TRIANGLE;
class PHYSIC;
class DYNAMIC_MESH_FILL;

// The interface of script objects that fill a dynamic mesh from inside its
// fill function.
class MESH_SHAPE : public NATIVE_OBJECT {
public:
    virtual bool Apply(DYNAMIC_MESH_FILL* mesh) = 0;
    virtual int32_t GetNbVertices() const = 0;
    virtual int32_t GetNbIndices() const = 0;
    virtual qzsSphere GetBoundingSphere() const = 0;
};

struct TERRAIN_TILE {
    static constexpr int kSide = 32;
    static constexpr uint32_t kRefillMesh = 1;
    static constexpr uint32_t kRelight = 2;

    int16_t samples[kSide * kSide];  // row-major: [r * 32 + c]
    uint32_t marks;

    int16_t& At(int c, int r) { return samples[r * kSide + c]; }
    int16_t At(int c, int r) const { return samples[r * kSide + c]; }
};

// A sample's hole bit and height bits.
constexpr uint16_t kTerrainHoleBit = 0x8000;
inline bool IsTerrainHole(int16_t sample) { return sample < 0; }

class TERRAIN final : public MESH_SHAPE {
public:
    static constexpr const char* kClassName = "Terrain";
    static constexpr uint32_t kArenaSize = 64;
    static constexpr int32_t kVertices = 1024;
    // 31 x 31 cells, two triangles each, three indices each.
    static constexpr int32_t kIndices = 5766;
    // A grid larger than this many tiles is refused: 65,536 tiles hold
    // 134 MB of samples.
    static constexpr int64_t kMaxTiles = 65536;

    TERRAIN() = default;
    ~TERRAIN() override;
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    void Relocate(const RELOCATION_TABLE& table) override;
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    // Terrains persist only as terrain files.
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }

    // MESH_SHAPE
    bool Apply(DYNAMIC_MESH_FILL* mesh) override;
    int32_t GetNbVertices() const override { return kVertices; }
    int32_t GetNbIndices() const override { return kIndices; }
    qzsSphere GetBoundingSphere() const override;

    // The grid (terrain.cpp). SetTileCounts frees the tiles and makes u x v
    // new ones (samples 0, marks 3); false, the grid kept, for counts below
    // 1, above kMaxTiles tiles, or memory refused.
    bool SetTileCounts(int32_t u, int32_t v);
    int32_t TileCountU() const { return m_countU; }
    int32_t TileCountV() const { return m_countV; }
    TERRAIN_TILE* Tile(int32_t u, int32_t v) { return &m_tiles[v * m_countU + u]; }
    const TERRAIN_TILE* Tile(int32_t u, int32_t v) const { return &m_tiles[v * m_countU + u]; }
    bool HasTile(int32_t u, int32_t v) const { return u >= 0 && v >= 0 && u < m_countU && v < m_countV; }
    float TileSizeU() const { return sizeU / nbU; }
    float TileSizeV() const { return sizeV / nbV; }
    float CellX() const { return sizeU / (nbU * 31.0f); }
    float CellY() const { return sizeV / (nbV * 31.0f); }
    // Takes the tiles of another grid whole (the load's last step).
    void AdoptTiles(TERRAIN_TILE* tiles, int32_t u, int32_t v);

    // Brushes (terrain_brushes.cpp); centre and size are the x and y of
    // Point3 values.
    void Elevate(const qzsPoint2f& centre, const qzsPoint2f& size, float strength);
    void Erode(const qzsPoint2f& centre, const qzsPoint2f& size, float strength);
    // False, nothing edited, for an amplitude of 0 or below.
    bool Randomize(const qzsPoint2f& centre, const qzsPoint2f& size, int32_t amplitude);
    void SetHole(const qzsPoint2f& centre, float diameter, bool make);
    void StitchBorders();

    // Collision (terrain_collision.cpp).
    void CollectTriangles(const AABB& box, std::vector<COLLISION_TRIANGLE>& list) const;
    bool SweepSphere(const qzsSphere& sphere, const qzsPoint3f& displacement, float& distance) const;
    bool RayCast(const qzsPoint3f& origin, const qzsPoint3f& ray, float& t) const;
    bool RayCastThroughHoles(const qzsPoint3f& origin, const qzsPoint3f& ray, float& t) const;

    // Light maps (terrain_light_maps.cpp): false, with a message, for a
    // size that is not whole and positive or above 65,535 a side, or a
    // buffer refused; files that cannot be written are named too.
    bool CalcLightMaps(const qzsPoint3f& light, const std::string& name, const qzsPoint2f& size);

    // Terrain files (terrain_file.cpp). Failures name the file and why.
    bool SaveFile(const std::string& name) const;
    bool LoadFile(const std::string& name);

    // Physics worlds, one per scene, as many as it is given: joins (no
    // duplicate; false, joining nothing, when memory for the list is
    // refused) or leaves.
    bool JoinWorld(PHYSIC* world);
    void LeaveWorld(PHYSIC* world);
    void LeaveAllWorlds();
    // A world that ends forgets the terrain without calling it back.
    void ForgetWorld(PHYSIC* world);
    int WorldCount() const { return m_worldCount; }

    float nbU = 0.0f, nbV = 0.0f;
    float posX = 0.0f, posY = 0.0f;
    float sizeU = 0.0f, sizeV = 0.0f;
    float heightScale = 1.0f;
    uint8_t changed = 1;

private:
    void FreeTiles();

    TERRAIN_TILE* m_tiles = nullptr;
    int32_t m_countU = 0, m_countV = 0;
    // The worlds joined: an array of m_worldCapacity, owned.
    PHYSIC** m_worlds = nullptr;
    int m_worldCount = 0;
    int m_worldCapacity = 0;
    // The address the worlds list the terrain under.
    TERRAIN* m_listedAs = nullptr;
};

extern CLASS_REGISTRATION TerrainRegistration;
// The "Terrain" table (16 rows).
extern const NATIVE_ROW TerrainNatives[];
// The terrain's descriptor, registered with it and with "DynamicMesh"
// (released with the value classes' descriptors); "MeshShape", the
// interface's place, comes after it.
NATIVE_FUNCTION& TerrainDescriptor();
void AppendTerrainDescriptors(NATIVE_FUNCTION_ARRAY& natives);
// A world that ends while it lists terrains: they forget it.
void ForgetTerrains(PHYSIC* world, const std::vector<TERRAIN*>& terrains);
