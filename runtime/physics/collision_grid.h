// The static collision mesh of the built-in world: the triangle soup of an
// engine mesh in world space (STATIC_TRIANGLE_LIST), sorted into a uniform
// grid of cubic cells (COLLISION_GRID, the grid form of the box class AABB,
// whose box part holds the grid's bounds). Every query against static
// geometry walks only the cells its motion can reach and tests each
// triangle at most once.
//
// What always holds:
// - cell (i, j, k) is cells[(i * ny + j) * nz + k]; a cell's references are
//   references[first .. first + count); triangle indices, reference
//   positions and counts are 32-bit, cell counts are worked out in 64 bits;
// - a grid holds at most kMaxCells cells: a mesh whose box (enlarged by
//   1000 on every side) would need more at the cell edge asked for gets
//   cells of twice, four times... that edge, until it needs at most
//   kCoarsenedCells, and collides as any other; a mesh with non-finite
//   bounds, or too wide for any edge, is refused with a message; triangles
//   with a non-finite corner and triangles of zero area are never
//   referenced;
// - each reference also holds its triangle's reach, a box outside which no
//   ray or sphere sweep can be found meeting it, rounding included
//   (collision_grid.cpp says why);
// - a cell holding more than kBinnedCell references also sorts them into
//   kBins x kBins bins across its x and y, twice: by their triangle's box
//   and by their reach (a reference goes to every bin its box meets), each
//   bin's references ascending. A body's sweep reads only the box bins its
//   swept box meets, rays and sphere sweeps only the reach bins their own
//   box meets (a box over many bins reads the whole cell), in the cell's
//   order, and each skips no triangle it could meet: every query answers as
//   testing every reference of its cells would, ties included;
// - each triangle carries a 16-bit visit stamp: a query increments the
//   grid's stamp (clearing every triangle's on the wrap to 0) and tests
//   only triangles not yet stamped with it, so queries allocate nothing;
// - a grid owns its triangle list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/physics/collision_primitives.h"

struct STATIC_TRIANGLE {
    qzsPoint3f corners[3];
    // The index of the triangle's submesh in its mesh.
    int32_t id = 0;
};

class STATIC_TRIANGLE_LIST {
public:
    std::vector<STATIC_TRIANGLE> triangles;
    // The mesh's box enlarged by 1000 on every side.
    qzsPoint3f min{1e6f, 1e6f, 1e6f};
    qzsPoint3f max{-1e6f, -1e6f, -1e6f};
};

// A list of the triangles whose box is that of their finite corners,
// enlarged by 1000 on every side.
std::unique_ptr<STATIC_TRIANGLE_LIST> StaticTrianglesOf(std::vector<STATIC_TRIANGLE> triangles);

// The triangles of an engine mesh moved by the matrix: a vertex-stream
// mesh by its submeshes and 16-bit indices (first and third corners
// exchanged with the flip flag, the id its submesh's index), any other
// mesh as positions taken three at a time (id 0, no flip). Indices and
// submeshes that point outside the mesh's arrays are skipped.
void FillStaticTriangles(STATIC_TRIANGLE_LIST& list, qzcBaseMesh* mesh, const qzsMatrix3x4& matrix, bool flip);

class COLLISION_GRID : public AABB {
public:
    // 2^24 cells of 8 bytes: 128 MiB of cell records at most. At the cell
    // edge of 1000 this is a mesh about 4 km on a side in every direction,
    // far beyond any level; a stray far vertex asks for more.
    static constexpr uint64_t kMaxCells = uint64_t(1) << 24;
    // The budget of a grid whose cells had to grow: 8 MiB of cell records.
    static constexpr uint64_t kCoarsenedCells = uint64_t(1) << 20;
    // Ray casts examine cells enlarged by this much.
    static constexpr float kRayCellMargin = 100.0f;

    struct CELL {
        uint32_t count = 0;
        uint32_t first = 0;
    };

    // Takes the list and builds the cells (a null or empty list gives a
    // grid without cells), coarser than asked when the mesh is too wide;
    // false, with a message, when its bounds are not finite or too wide
    // for any cell edge.
    bool Build(float cellEdge, std::unique_ptr<STATIC_TRIANGLE_LIST> list);

    // The cell of a point, clamped to the grid.
    void CellOf(const qzsPoint3f& point, int32_t& i, int32_t& j, int32_t& k) const;

    // The body moving by the displacement (its world sphere finds the
    // cells): the earliest contact replaces the record.
    bool SweepBody(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT& record);
    // The triangles near a body, kept for its repeated sweeps: for each
    // cell of the block [first, last] (in the order SweepBody walks cells),
    // those of its triangles whose box meets the box [low, high], in the
    // cell's order; cell c's are triangles[starts[c] .. starts[c + 1]).
    struct NEARBY {
        const COLLISION_GRID* grid = nullptr;
        int32_t first[3] = {0, 0, 0}, last[3] = {-1, -1, -1};
        qzsPoint3f low{0.0f, 0.0f, 0.0f}, high{0.0f, 0.0f, 0.0f};
        std::vector<uint32_t> starts;
        std::vector<uint32_t> triangles;
    };
    // How far past the box a body's sphere sweeps its nearby triangles are
    // gathered: room for the body's next sub-steps.
    static constexpr float kNearbyMargin = 4.0f;
    // A sweep over more cells than this is not kept.
    static constexpr int64_t kNearbyCells = 8;
    // SweepBody, the same answer, ties included: it walks the same cells in
    // the same order, each with the triangles kept in nearby (gathered again
    // when the sweep leaves their box), as SweepBody tests that cell's.
    // Meant for a grid that does not change while nearby is kept.
    bool SweepBodyNear(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT& record, NEARBY& nearby);
    // How far the sphere's centre travels along v before the first contact:
    // distance is lowered to it and id set to the triangle's id.
    bool SweepSphere(const qzsSphere& sphere, const qzsPoint3f& v, float& distance, int32_t& id);
    // The travel to every triangle the moving sphere touches is appended.
    bool CollectContacts(const qzsSphere& sphere, const qzsPoint3f& v, std::vector<float>& distances, int32_t& id);
    // The segment against the triangles' fronts: the nearest hit.
    bool RayCast(const qzsPoint3f& origin, const qzsPoint3f& segment, PHYSIC_HIT& record);

    const qzsPoint3f& GetMin() const { return m_min; }
    const qzsPoint3f& GetMax() const { return m_max; }
    int32_t GetCellCount(int axis) const { return m_counts[axis]; }
    float GetCellEdge() const { return 2.0f * m_halfCell; }
    const std::vector<CELL>& GetCells() const { return m_cells; }
    const std::vector<uint32_t>& GetReferences() const { return m_references; }
    const STATIC_TRIANGLE_LIST* GetTriangles() const { return m_triangles.get(); }
    uint16_t GetQueryStamp() const { return m_queryStamp; }

private:
    struct RANGE {
        int32_t low[3];
        int32_t high[3];
    };

    // The cell counts at that edge (into m_counts) and their product;
    // above kMaxCells as soon as it exceeds it.
    uint64_t CellTotal(float cellEdge);
    bool StartQuery();
    // The cells the moving sphere may reach; false when it misses the grid.
    bool SphereRange(const qzsSphere& sphere, const qzsPoint3f& v, const qzsPoint3f& inverse, RANGE& range) const;
    qzsPoint3f CellCentre(int32_t i, int32_t j, int32_t k) const;
    size_t CellIndex(int32_t i, int32_t j, int32_t k) const;
    // Whether the triangle is still to be tested in this query; stamps it.
    bool Visit(uint32_t triangle);
    const COLLISION_TRIANGLE& TriangleAt(uint32_t triangle) const;
    // Starts a query and hands each triangle of the cells the moving sphere
    // sweeps through to visit(triangle index), once per query; false when
    // the query cannot start or the sphere misses the grid.
    template <typename VISIT>
    bool ForEachSweptTriangle(const qzsSphere& sphere, const qzsPoint3f& v, VISIT visit);

    qzsPoint3f m_min{0.0f, 0.0f, 0.0f};
    qzsPoint3f m_max{0.0f, 0.0f, 0.0f};
    int32_t m_counts[3] = {0, 0, 0};
    float m_halfCell = 0.0f;
    std::vector<CELL> m_cells;
    std::vector<uint32_t> m_references;
    std::vector<uint16_t> m_stamps;
    // Each triangle with its edges and normal, and its box, made once by
    // the build.
    struct BOX {
        qzsPoint3f low, high;
    };
    std::vector<COLLISION_TRIANGLE> m_collision;
    std::vector<BOX> m_boxes;
    uint16_t m_queryStamp = 0;
    std::unique_ptr<STATIC_TRIANGLE_LIST> m_triangles;

    // The box, by corners, of a triangle's reach or of a query.
    struct REACH {
        float low[3];
        float high[3];
    };
    // The triangles' reach, one per reference.
    void BuildReaches();
    bool OutOfReach(uint32_t reference, const REACH& query);
    std::vector<REACH> m_reaches;

    static constexpr uint32_t kBinnedCell = 32;
    static constexpr int32_t kBins = 8;
    // The bins of the cells: for a binned cell, starts[cellBins[cell] + b]
    // .. [.. + b + 1] are the positions in references of bin b's references
    // (kBins * kBins + 1 starts); kNoBins for the others.
    static constexpr uint32_t kNoBins = UINT32_MAX;
    struct BINS {
        std::vector<uint32_t> cellBins;
        std::vector<uint32_t> starts;
        std::vector<uint32_t> references;
    };
    // The bins of a binned cell that a box across x and y meets.
    struct BIN_RANGE {
        uint32_t first;
        int32_t x0, x1, y0, y1;
    };
    // Bins by the extent across x and y that extent(reference, low, high)
    // gives each reference.
    template <typename EXTENT>
    void BuildBins(BINS& out, EXTENT extent);
    BIN_RANGE BinsMet(const BINS& bins, size_t cell, int32_t i, int32_t j, const float low[2],
                      const float high[2]) const;
    // The references of those bins, ascending, into m_gathered.
    void GatherReferences(const BINS& bins, const BIN_RANGE& range);
    // Hands visit(reference) the cell's references whose extent in the bins
    // may meet the box [low, high] across x and y, in the cell's order; a
    // box over more than kGatheredBins bins gets them all (gathering and
    // sorting would cost more than the tests it saves).
    static constexpr int32_t kGatheredBins = 4;
    template <typename VISIT>
    void ForEachReference(const BINS& bins, size_t cell, int32_t i, int32_t j, const float low[2], const float high[2],
                          VISIT visit);
    // ForEachReference by the reach bins, or every reference of the cell
    // without a query box.
    template <typename VISIT>
    void ForEachReachable(size_t cell, int32_t i, int32_t j, const REACH* query, VISIT visit);
    // By the triangles' boxes (a body's sweep) and by their reach (rays and
    // sphere sweeps).
    BINS m_boxBins;
    BINS m_reachBins;
    // Per cell with reach bins, the largest share of each axis in the unit
    // directions of its triangles' edges: a motion whose direction holds
    // more of an axis runs along none of them.
    void BuildEdgeShares();
    bool NoEdgeAlong(size_t cell, const qzsPoint3f& unit) const;
    std::vector<qzsPoint3f> m_edgeShares;
    std::vector<uint32_t> m_gathered;
};

// BuildCollisionGrid: the grid takes the list and builds its cells.
bool BuildCollisionGrid(COLLISION_GRID& grid, float cellEdge, std::unique_ptr<STATIC_TRIANGLE_LIST> list);
