// The static collision grid: its build from a triangle list and its four
// queries (a body, a sphere sweep, the contacts of a moving sphere, a ray).
#include "runtime/physics/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/float_order.h"

namespace {

// A triangle lying within this distance of a cell belongs to it.
constexpr float kCellMargin = 0.1f;

bool IsFinite(const qzsPoint3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

qzsPoint3f Inverse(const qzsPoint3f& v) { return qzsPoint3f(1.0f / v.x, 1.0f / v.y, 1.0f / v.z); }

// A cell index from a coordinate's distance into the grid, clamped before
// it is converted (a far or non-finite point gives an end cell).
int32_t ClampedCell(float along, float cellEdge, int32_t count)
{
    const float at = along / cellEdge;
    if (!(at >= 1.0f))
        return 0;
    if (at >= float(count))
        return count - 1;
    return std::min(int32_t(at), count - 1);
}

// The cells on one axis whose box enlarged by the margin meets [low, high]
// (touching counts), as the build's axis passes compare them.
bool AxisCells(float low, float high, float gridMin, float half, float edge, int32_t count, int32_t& first,
               int32_t& last)
{
    const double from = std::floor((double(low) - gridMin - 2.0 * edge) / edge);
    const double to = std::floor((double(high) - gridMin + 2.0 * edge) / edge);
    first = int32_t(std::max(0.0, std::min(from, double(count - 1))));
    last = int32_t(std::max(0.0, std::min(to, double(count - 1))));
    const auto meets = [&](int32_t index) {
        const float centre = gridMin + half + float(index) * edge;
        return high >= centre - (half + kCellMargin) && low <= centre + (half + kCellMargin);
    };
    while (first <= last && !meets(first))
        ++first;
    while (last >= first && !meets(last))
        --last;
    return first <= last;
}

void Widen(STATIC_TRIANGLE_LIST& list, const qzsPoint3f& p)
{
    if (!IsFinite(p))
        return;
    for (int axis = 0; axis < 3; ++axis) {
        list.min[axis] = Smaller(list.min[axis], p[axis]);
        list.max[axis] = Larger(list.max[axis], p[axis]);
    }
}

void FillFromStream(STATIC_TRIANGLE_LIST& list, qzcMeshStream& mesh, const qzsMatrix3x4& matrix, bool flip)
{
    if (mesh.GetIndexCount() == 0)
        return;
    const qztArray<qzsPoint3f>& vertices = mesh.GetVertices();
    const qztArray<uint16_t>& indices = mesh.GetIndices();
    const qztArray<qzsSubmeshInfo>& submeshes = mesh.GetSubMeshesInfo();
    const uint64_t vertexCount = uint64_t(vertices.size()), indexCount = uint64_t(indices.size());
    for (int32_t s = 0; s < mesh.GetSubmeshCount(); ++s) {
        const qzsSubmeshInfo& info = submeshes[s];
        const uint64_t firstVertex = info.vertexOffset / 12;
        if (firstVertex + info.vertexCount > vertexCount)
            continue;  // a submesh outside the positions is skipped
        for (uint32_t v = 0; v < info.vertexCount; ++v)
            Widen(list, vertices[int32_t(firstVertex + v)] * matrix);
        for (uint32_t t = 0; t < info.triangleCount; ++t) {
            const uint64_t at = uint64_t(info.firstIndex) + 3 * uint64_t(t);
            if (at + 3 > indexCount)
                break;
            STATIC_TRIANGLE triangle;
            bool inside = true;
            for (int c = 0; c < 3; ++c) {
                const uint64_t vertex = firstVertex + indices[int32_t(at + c)];
                inside &= vertex < vertexCount;
                if (inside)
                    triangle.corners[c] = vertices[int32_t(vertex)] * matrix;
            }
            if (!inside)
                continue;
            if (flip)
                std::swap(triangle.corners[0], triangle.corners[2]);
            triangle.id = s;
            list.triangles.push_back(triangle);
        }
    }
}

void FillFromPositions(STATIC_TRIANGLE_LIST& list, qzcMeshEx& mesh, const qzsMatrix3x4& matrix)
{
    const qztArray<qzsPoint3f>& vertices = mesh.GetVertices();
    const int32_t count = mesh.GetVertexCount() / 3;
    for (int32_t t = 0; t < count; ++t) {
        STATIC_TRIANGLE triangle;
        for (int c = 0; c < 3; ++c) {
            triangle.corners[c] = vertices[3 * t + c] * matrix;
            Widen(list, triangle.corners[c]);
        }
        list.triangles.push_back(triangle);
    }
}

} // namespace

std::unique_ptr<STATIC_TRIANGLE_LIST> StaticTrianglesOf(std::vector<STATIC_TRIANGLE> triangles)
{
    auto list = std::make_unique<STATIC_TRIANGLE_LIST>();
    list->triangles = std::move(triangles);
    for (const STATIC_TRIANGLE& t : list->triangles)
        for (const qzsPoint3f& p : t.corners)
            Widen(*list, p);
    list->min -= 1000.0f;
    list->max += 1000.0f;
    return list;
}

void FillStaticTriangles(STATIC_TRIANGLE_LIST& list, qzcBaseMesh* mesh, const qzsMatrix3x4& matrix, bool flip)
{
    list.triangles.clear();
    list.min = qzsPoint3f(1e6f, 1e6f, 1e6f);
    list.max = qzsPoint3f(-1e6f, -1e6f, -1e6f);
    if (!mesh)
        return;
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshStream))
        FillFromStream(list, *static_cast<qzcMeshStream*>(mesh), matrix, flip);
    else if (qzIsKindOf(mesh->Class(), qzCLASS_MeshEx))
        FillFromPositions(list, *static_cast<qzcMeshEx*>(mesh), matrix);
    list.min -= 1000.0f;
    list.max += 1000.0f;
}

bool BuildCollisionGrid(COLLISION_GRID& grid, float cellEdge, std::unique_ptr<STATIC_TRIANGLE_LIST> list)
{
    return grid.Build(cellEdge, std::move(list));
}

bool COLLISION_GRID::Build(float cellEdge, std::unique_ptr<STATIC_TRIANGLE_LIST> list)
{
    m_cells.clear();
    m_references.clear();
    m_stamps.clear();
    m_collision.clear();
    m_boxes.clear();
    m_reaches.clear();
    m_boxBins = BINS();
    m_reachBins = BINS();
    m_edgeShares.clear();
    m_queryStamp = 0;
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    m_triangles = std::move(list);
    if (!m_triangles || m_triangles->triangles.empty())
        return true;

    m_min = m_triangles->min, m_max = m_triangles->max;
    *static_cast<AABB*>(this) = AabbFromCorners(m_min, m_max);
    if (!IsFinite(m_min) || !IsFinite(m_max) || !(cellEdge > 0.0f)) {
        DebugPrint("Static collision mesh refused: its bounds are not finite\n");
        return false;
    }
    // A mesh too wide for the budget at this edge is mostly empty space (a
    // stray far vertex): its cells grow until it fits a smaller budget.
    uint64_t total = CellTotal(cellEdge);
    if (total > kMaxCells)
        while (total > kCoarsenedCells && std::isfinite(cellEdge)) {
            cellEdge *= 2.0f;
            total = CellTotal(cellEdge);
        }
    if (total > kMaxCells) {
        m_counts[0] = m_counts[1] = m_counts[2] = 0;
        DebugPrint("Static collision mesh refused: its bounds are too wide for any grid\n");
        return false;
    }
    m_halfCell = cellEdge * 0.5f;

    // The triangles that can be referenced, in the order of their boxes'
    // lowest x (the build's candidate order).
    const std::vector<STATIC_TRIANGLE>& triangles = m_triangles->triangles;
    std::vector<COLLISION_TRIANGLE> collision(triangles.size());
    std::vector<AABB> boxes(triangles.size());
    std::vector<uint32_t> order;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const qzsPoint3f* c = triangles[t].corners;
        if (!IsFinite(c[0]) || !IsFinite(c[1]) || !IsFinite(c[2]))
            continue;
        collision[t].Set(c[0], c[1], c[2]);
        if (!(collision[t].normal.norm() > 1e-12f))
            continue;
        boxes[t] = AabbOfTriangle(collision[t]);
        order.push_back(uint32_t(t));
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return boxes[a].centre.x - boxes[a].half.x < boxes[b].centre.x - boxes[b].half.x;
    });

    // Every (cell, triangle) pair, in candidate order; then grouped by cell.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    const qzsPoint3f cellHalf(m_halfCell + kCellMargin);
    for (uint32_t t : order) {
        const qzsPoint3f low = boxes[t].centre - boxes[t].half, high = boxes[t].centre + boxes[t].half;
        int32_t first[3], last[3];
        bool any = true;
        for (int axis = 0; axis < 3 && any; ++axis)
            any = AxisCells(low[axis], high[axis], m_min[axis], m_halfCell, cellEdge, m_counts[axis], first[axis],
                            last[axis]);
        if (!any)
            continue;
        for (int32_t i = first[0]; i <= last[0]; ++i)
            for (int32_t j = first[1]; j <= last[1]; ++j)
                for (int32_t k = first[2]; k <= last[2]; ++k)
                    if (TriangleBoxOverlap(collision[t], AABB(CellCentre(i, j, k), cellHalf)))
                        pairs.emplace_back(uint32_t((int64_t(i) * m_counts[1] + j) * m_counts[2] + k), t);
    }
    if (pairs.size() > UINT32_MAX) {
        m_counts[0] = m_counts[1] = m_counts[2] = 0;
        DebugPrint("Static collision mesh refused: too many cell references\n");
        return false;
    }
    m_cells.assign(size_t(total), CELL());
    for (const auto& pair : pairs)
        ++m_cells[pair.first].count;
    uint32_t position = 0;
    for (CELL& cell : m_cells) {
        cell.first = position;
        position += cell.count;
    }
    m_references.resize(pairs.size());
    std::vector<uint32_t> filled(m_cells.size(), 0);
    for (const auto& pair : pairs)
        m_references[m_cells[pair.first].first + filled[pair.first]++] = pair.second;
    m_stamps.assign(triangles.size(), 0);
    m_boxes.resize(triangles.size());
    for (uint32_t t : order)
        m_boxes[t] = {boxes[t].centre - boxes[t].half, boxes[t].centre + boxes[t].half};
    m_collision = std::move(collision);
    BuildBins(m_boxBins, [&](uint32_t r, float low[2], float high[2]) {
        const BOX& box = m_boxes[m_references[r]];
        low[0] = box.low.x, low[1] = box.low.y, high[0] = box.high.x, high[1] = box.high.y;
    });
    BuildReaches();
    BuildBins(m_reachBins, [&](uint32_t r, float low[2], float high[2]) {
        const REACH& reach = m_reaches[r];
        low[0] = reach.low[0], low[1] = reach.low[1], high[0] = reach.high[0], high[1] = reach.high[1];
    });
    BuildEdgeShares();
    return true;
}

namespace {

// The bin of a coordinate within a cell starting at `from`, clamped.
int32_t BinOf(float at, float from, float binEdge, int32_t bins)
{
    const float along = (at - from) / binEdge;
    if (!(along >= 0.0f))
        return 0;
    if (!(along < float(bins)))
        return bins - 1;
    return std::min(int32_t(along), bins - 1);
}

} // namespace

template <typename EXTENT>
void COLLISION_GRID::BuildBins(BINS& out, EXTENT extent)
{
    out.cellBins.assign(m_cells.size(), kNoBins);
    out.starts.clear();
    out.references.clear();
    const float binEdge = 2.0f * m_halfCell / float(kBins);
    std::vector<std::vector<uint32_t>> bins(size_t(kBins * kBins));
    for (int32_t i = 0; i < m_counts[0]; ++i)
        for (int32_t j = 0; j < m_counts[1]; ++j)
            for (int32_t k = 0; k < m_counts[2]; ++k) {
                const size_t index = size_t((int64_t(i) * m_counts[1] + j) * m_counts[2] + k);
                const CELL& cell = m_cells[index];
                if (cell.count <= kBinnedCell)
                    continue;
                const qzsPoint3f from = CellCentre(i, j, k) - m_halfCell;
                for (auto& bin : bins)
                    bin.clear();
                for (uint32_t r = cell.first; r < cell.first + cell.count; ++r) {
                    float low[2], high[2];
                    extent(r, low, high);
                    const int32_t x0 = BinOf(low[0], from.x, binEdge, kBins);
                    const int32_t x1 = BinOf(high[0], from.x, binEdge, kBins);
                    const int32_t y0 = BinOf(low[1], from.y, binEdge, kBins);
                    const int32_t y1 = BinOf(high[1], from.y, binEdge, kBins);
                    for (int32_t x = x0; x <= x1; ++x)
                        for (int32_t y = y0; y <= y1; ++y)
                            bins[size_t(x * kBins + y)].push_back(r);
                }
                out.cellBins[index] = uint32_t(out.starts.size());
                for (const auto& bin : bins) {
                    out.starts.push_back(uint32_t(out.references.size()));
                    out.references.insert(out.references.end(), bin.begin(), bin.end());
                }
                out.starts.push_back(uint32_t(out.references.size()));
            }
}

COLLISION_GRID::BIN_RANGE COLLISION_GRID::BinsMet(const BINS& bins, size_t cell, int32_t i, int32_t j,
                                                  const float low[2], const float high[2]) const
{
    // The same corner and bin edge as the build's.
    const float binEdge = 2.0f * m_halfCell / float(kBins);
    const qzsPoint3f from = CellCentre(i, j, 0) - m_halfCell;
    BIN_RANGE range;
    range.first = bins.cellBins[cell];
    range.x0 = BinOf(low[0], from.x, binEdge, kBins), range.x1 = BinOf(high[0], from.x, binEdge, kBins);
    range.y0 = BinOf(low[1], from.y, binEdge, kBins), range.y1 = BinOf(high[1], from.y, binEdge, kBins);
    return range;
}

void COLLISION_GRID::GatherReferences(const BINS& bins, const BIN_RANGE& range)
{
    m_gathered.clear();
    for (int32_t x = range.x0; x <= range.x1; ++x)
        for (int32_t y = range.y0; y <= range.y1; ++y) {
            const uint32_t b = range.first + uint32_t(x * kBins + y);
            m_gathered.insert(m_gathered.end(), bins.references.begin() + bins.starts[b],
                              bins.references.begin() + bins.starts[b + 1]);
        }
    if (range.x0 != range.x1 || range.y0 != range.y1) {
        std::sort(m_gathered.begin(), m_gathered.end());
        m_gathered.erase(std::unique(m_gathered.begin(), m_gathered.end()), m_gathered.end());
    }
}

template <typename VISIT>
void COLLISION_GRID::ForEachReference(const BINS& bins, size_t cell, int32_t i, int32_t j, const float low[2],
                                      const float high[2], VISIT visit)
{
    const CELL& record = m_cells[cell];
    const auto whole = [&] {
        for (uint32_t r = record.first; r < record.first + record.count; ++r)
            visit(r);
    };
    if (bins.cellBins[cell] == kNoBins) {
        whole();
        return;
    }
    const BIN_RANGE range = BinsMet(bins, cell, i, j, low, high);
    if ((range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1) > kGatheredBins) {
        whole();
        return;
    }
    if (range.x0 == range.x1 && range.y0 == range.y1) {
        // One bin: its references are already in the cell's order.
        const uint32_t b = range.first + uint32_t(range.x0 * kBins + range.y0);
        for (uint32_t at = bins.starts[b]; at < bins.starts[b + 1]; ++at)
            visit(bins.references[at]);
        return;
    }
    GatherReferences(bins, range);
    for (uint32_t r : m_gathered)
        visit(r);
}

uint64_t COLLISION_GRID::CellTotal(float cellEdge)
{
    uint64_t total = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const float span = (m_max[axis] - m_min[axis]) / cellEdge;
        if (!(span >= 0.0f) || !(span < float(kMaxCells)))
            return kMaxCells + 1;
        m_counts[axis] = int32_t(span) + 1;
        total *= uint64_t(m_counts[axis]);
        if (total > kMaxCells)
            return total;
    }
    return total;
}

void COLLISION_GRID::CellOf(const qzsPoint3f& point, int32_t& i, int32_t& j, int32_t& k) const
{
    const float edge = 2.0f * m_halfCell;
    i = ClampedCell(point.x - m_min.x, edge, m_counts[0]);
    j = ClampedCell(point.y - m_min.y, edge, m_counts[1]);
    k = ClampedCell(point.z - m_min.z, edge, m_counts[2]);
}

qzsPoint3f COLLISION_GRID::CellCentre(int32_t i, int32_t j, int32_t k) const
{
    const float edge = 2.0f * m_halfCell;
    return qzsPoint3f(m_min.x + m_halfCell + float(i) * edge, m_min.y + m_halfCell + float(j) * edge,
                      m_min.z + m_halfCell + float(k) * edge);
}

size_t COLLISION_GRID::CellIndex(int32_t i, int32_t j, int32_t k) const
{
    return size_t((int64_t(i) * m_counts[1] + j) * m_counts[2] + k);
}

bool COLLISION_GRID::StartQuery()
{
    if (!m_triangles || m_cells.empty())
        return false;
    if (++m_queryStamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        ++m_queryStamp;
    }
    return true;
}

bool COLLISION_GRID::Visit(uint32_t triangle)
{
    if (m_stamps[triangle] == m_queryStamp)
        return false;
    m_stamps[triangle] = m_queryStamp;
    return true;
}

const COLLISION_TRIANGLE& COLLISION_GRID::TriangleAt(uint32_t triangle) const { return m_collision[triangle]; }

bool COLLISION_GRID::SphereRange(const qzsSphere& sphere, const qzsPoint3f& v, const qzsPoint3f& inverse,
                                 RANGE& range) const
{
    float t;
    if (!SweepBoxCube(*this, sphere.center, sphere.radius, inverse, t))
        return false;
    const AABB swept = AabbEnclosingSpheres(sphere.center, sphere.radius, sphere.center + v, sphere.radius);
    CellOf(swept.centre - swept.half, range.low[0], range.low[1], range.low[2]);
    CellOf(swept.centre + swept.half, range.high[0], range.high[1], range.high[2]);
    return true;
}

bool COLLISION_GRID::SweepBody(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT& record)
{
    if (!StartQuery())
        return false;
    float world[4];
    body->GetWorldSphere(world);
    const qzsSphere sphere(qzsPoint3f(world), world[3]);
    const qzsPoint3f v(displacement), inverse = Inverse(v);
    RANGE range;
    if (!SphereRange(sphere, v, inverse, range))
        return false;
    // The box the body's sphere sweeps, widened against rounding: a
    // triangle whose box lies apart from it cannot be touched.
    qzsPoint3f sweptLow, sweptHigh;
    SweptSphereBounds(sphere, v, sweptLow, sweptHigh);
    const auto apart = [&](uint32_t triangle) {
        return BoundsApart(m_boxes[triangle].low, m_boxes[triangle].high, sweptLow, sweptHigh);
    };
    const float low[2] = {sweptLow.x, sweptLow.y}, high[2] = {sweptHigh.x, sweptHigh.y};
    bool found = false;
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell, sphere.center, sphere.radius, inverse, t) ||
                    !(t < record.timeOfImpact))
                    continue;
                // A triangle apart from the swept box is apart in every cell
                // of the query: the bins may leave it out.
                PHYSIC_HIT candidate;
                ForEachReference(m_boxBins, CellIndex(i, j, k), i, j, low, high, [&](uint32_t r) {
                                     const uint32_t triangle = m_references[r];
                                     if (!Visit(triangle) || apart(triangle))
                                         return;
                                     const COLLISION_TRIANGLE& collision = TriangleAt(triangle);
                                     if (body->SweepTriangle(&collision, displacement, &candidate) &&
                                         ReplacesContact(candidate, record)) {
                                         record = candidate;
                                         found = true;
                                     }
                                 });
            }
    return found;
}

bool COLLISION_GRID::SweepBodyNear(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT& record,
                                   NEARBY& nearby)
{
    if (!m_triangles || m_cells.empty())
        return false;
    float world[4];
    body->GetWorldSphere(world);
    const qzsSphere sphere(qzsPoint3f(world), world[3]);
    const qzsPoint3f v(displacement), inverse = Inverse(v);
    RANGE range;
    if (!SphereRange(sphere, v, inverse, range))
        return false;
    qzsPoint3f sweptLow, sweptHigh;
    SweptSphereBounds(sphere, v, sweptLow, sweptHigh);
    bool kept = nearby.grid == this;
    for (int axis = 0; axis < 3 && kept; ++axis)
        kept = sweptLow[axis] >= nearby.low[axis] && sweptHigh[axis] <= nearby.high[axis] &&
               range.low[axis] >= nearby.first[axis] && range.high[axis] <= nearby.last[axis];
    if (!kept) {
        nearby.grid = nullptr;
        nearby.low = sweptLow - kNearbyMargin;
        nearby.high = sweptHigh + kNearbyMargin;
        CellOf(nearby.low, nearby.first[0], nearby.first[1], nearby.first[2]);
        CellOf(nearby.high, nearby.last[0], nearby.last[1], nearby.last[2]);
        int64_t cells = 1;
        for (int axis = 0; axis < 3; ++axis)
            cells *= int64_t(nearby.last[axis]) - nearby.first[axis] + 1;
        bool covers = cells <= kNearbyCells;
        for (int axis = 0; axis < 3 && covers; ++axis)
            covers = range.low[axis] >= nearby.first[axis] && range.high[axis] <= nearby.last[axis];
        if (!covers)
            return SweepBody(body, displacement, record);
        nearby.starts.clear();
        nearby.triangles.clear();
        const float low[2] = {nearby.low.x, nearby.low.y}, high[2] = {nearby.high.x, nearby.high.y};
        for (int32_t i = nearby.first[0]; i <= nearby.last[0]; ++i)
            for (int32_t j = nearby.first[1]; j <= nearby.last[1]; ++j)
                for (int32_t k = nearby.first[2]; k <= nearby.last[2]; ++k) {
                    nearby.starts.push_back(uint32_t(nearby.triangles.size()));
                    ForEachReference(m_boxBins, CellIndex(i, j, k), i, j, low, high, [&](uint32_t r) {
                        const uint32_t triangle = m_references[r];
                        if (!BoundsApart(m_boxes[triangle].low, m_boxes[triangle].high, nearby.low, nearby.high))
                            nearby.triangles.push_back(triangle);
                    });
                }
        nearby.starts.push_back(uint32_t(nearby.triangles.size()));
        nearby.grid = this;
    }
    if (!StartQuery())
        return false;
    // SweepBody's walk: a triangle kept is one of the cell's that may meet
    // the swept box (which lies in the kept box), in the cell's order; the
    // others are apart from the swept box and SweepBody passes them by.
    const int32_t spanJ = nearby.last[1] - nearby.first[1] + 1, spanK = nearby.last[2] - nearby.first[2] + 1;
    bool found = false;
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell, sphere.center, sphere.radius, inverse, t) ||
                    !(t < record.timeOfImpact))
                    continue;
                const size_t cell = size_t(((i - nearby.first[0]) * spanJ + (j - nearby.first[1])) * spanK +
                                           (k - nearby.first[2]));
                PHYSIC_HIT candidate;
                for (uint32_t at = nearby.starts[cell]; at < nearby.starts[cell + 1]; ++at) {
                    const uint32_t triangle = nearby.triangles[at];
                    if (!Visit(triangle) ||
                        BoundsApart(m_boxes[triangle].low, m_boxes[triangle].high, sweptLow, sweptHigh))
                        continue;
                    if (body->SweepTriangle(&TriangleAt(triangle), displacement, &candidate) &&
                        ReplacesContact(candidate, record)) {
                        record = candidate;
                        found = true;
                    }
                }
            }
    return found;
}

// --- The reach of the triangles, and the walks of rays and sphere sweeps ---
//
// A triangle's reach is a box holding every point at which the shared
// primitives can find the triangle met, their rounding included, so that a
// query whose own box lies apart from it cannot meet it and may leave it
// untested: the grid's answers (hit, distance, id, and the first triangle in
// the walk's order on a tie) are those of testing every triangle of the
// cells.
//
// What always holds:
// - PointInTriangle tests a point in the coordinate plane that drops the
//   normal's largest axis. Its three single-precision edge products err by
//   at most kProductError L (L + D), L the triangle's extent in that plane
//   and D the distance of the point from its box there, and their exact
//   values sum to twice the projected area A whatever the point; a point it
//   accepts therefore lies within D <= k L / (1 - k), k = 12 kProductError
//   L^2 / |2A|, of the box. The reach widens the box by twice that (and by
//   kPositionSlack of its coordinates) on the two kept axes and leaves the
//   dropped axis open. A sliver (k above kSliver) reaches everywhere.
// - a ray meets a triangle at origin + segment t, t in [0, 1], a point
//   PointInTriangle accepted; each step of that sum rounds monotonically,
//   so the point lies in the box of origin and origin + segment exactly.
// - a sphere sweep meets a triangle where the sphere overlaps it (its foot
//   on the plane accepted by PointInTriangle, a corner or an edge point
//   within the radius), where it crosses the plane (the crossing accepted
//   by PointInTriangle), or at a corner or an edge point it passes within
//   the radius of at a time in [0, 1]. The single-precision corner
//   quadratic may let a corner as far as kQuadraticReach (|v| + 2 r)
//   beyond the radius count, every other step errs by far less than
//   kPositionSlack of the coordinates. The double-precision edge quadratic
//   is that close only while its leading coefficient |e x v|^2 does not
//   cancel: a triangle with an edge within kAlongEdge (sine squared) of the
//   motion is never skipped, and a sweep reads by the reach bins only the
//   cells whose edges' directions (their largest share of each axis) show
//   that none runs along the motion.
// - a query whose numbers are not all finite skips nothing.
namespace {

// A bound on the relative error of a 2D edge product in single precision
// (four roundings of 2^-24 each).
constexpr double kProductError = 1e-6;
// Past this k a triangle is too thin for the bound to be worth keeping.
constexpr double kSliver = 0.25;
// The corner quadratic's reach beyond the radius, per unit of |v| + 2 r.
constexpr float kQuadraticReach = 8e-3f;
// Absolute rounding, per unit of the coordinates involved.
constexpr float kPositionSlack = 1e-5f;
// The sine squared below which a motion runs along an edge.
constexpr float kAlongEdge = 1e-6f;
// A unit direction within that sine of an edge's differs from the edge's
// own by less than 1.001e-3 on every axis, rounding included.
constexpr float kAlongEdgeShare = 4e-3f;

float LargestMagnitude(const qzsPoint3f& p)
{
    return Larger(std::fabs(p.x), Larger(std::fabs(p.y), std::fabs(p.z)));
}

// The axis PointInTriangle drops for this normal, by its own comparisons.
int DroppedAxis(const qzsPoint3f& normal)
{
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    if (ax > ay && ax > az)
        return 0;
    if (ay > az)
        return 1;
    return 2;
}

// Whether the motion runs along one of the triangle's edges.
bool RunsAlongAnEdge(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& v, float vv)
{
    for (const qzsPoint3f& e : triangle.edges) {
        const qzsPoint3f across = e ^ v;
        if (!(across.norm2() > kAlongEdge * (e * e) * vv))
            return true;
    }
    return false;
}

// The reach of a usable triangle with its box.
void ReachOfTriangle(const COLLISION_TRIANGLE& triangle, const qzsPoint3f& low, const qzsPoint3f& high,
                     float reachLow[3], float reachHigh[3])
{
    constexpr float kOpen = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        reachLow[axis] = -kOpen;
        reachHigh[axis] = kOpen;
    }
    const int dropped = DroppedAxis(triangle.normal);
    const int u = dropped == 0 ? 1 : 0, v = dropped == 2 ? 1 : 2;
    const qzsPoint3f* c = triangle.corners;
    const double extent = std::fmax(high[u] - low[u], high[v] - low[v]);
    const double area2 = std::fabs((double(c[1][u]) - c[0][u]) * (double(c[2][v]) - c[0][v]) -
                                   (double(c[1][v]) - c[0][v]) * (double(c[2][u]) - c[0][u]));
    const double k = 12.0 * kProductError * extent * extent / area2;
    if (!(k <= kSliver))
        return;
    const float coordinates = Larger(LargestMagnitude(low), LargestMagnitude(high));
    const float widen = float(4.0 * k * extent) + kPositionSlack * (float(extent) + coordinates + 1.0f);
    for (const int axis : {u, v}) {
        reachLow[axis] = low[axis] - widen;
        reachHigh[axis] = high[axis] + widen;
    }
}

} // namespace

void COLLISION_GRID::BuildReaches()
{
    m_reaches.resize(m_references.size());
    for (size_t r = 0; r < m_references.size(); ++r) {
        const uint32_t t = m_references[r];
        ReachOfTriangle(m_collision[t], m_boxes[t].low, m_boxes[t].high, m_reaches[r].low, m_reaches[r].high);
    }
}

void COLLISION_GRID::BuildEdgeShares()
{
    m_edgeShares.clear();
    for (size_t index = 0; index < m_cells.size(); ++index) {
        if (m_reachBins.cellBins[index] == kNoBins)
            continue;
        // Squared shares until the end.
        double share[3] = {0.0, 0.0, 0.0};
        const CELL& cell = m_cells[index];
        for (uint32_t r = cell.first; r < cell.first + cell.count; ++r)
            for (const qzsPoint3f& e : m_collision[m_references[r]].edges) {
                const double x = double(e.x) * e.x, y = double(e.y) * e.y, z = double(e.z) * e.z;
                const double inverse = 1.0 / (x + y + z);
                share[0] = std::max(share[0], x * inverse);
                share[1] = std::max(share[1], y * inverse);
                share[2] = std::max(share[2], z * inverse);
            }
        m_edgeShares.emplace_back(float(std::sqrt(share[0])), float(std::sqrt(share[1])), float(std::sqrt(share[2])));
    }
}

bool COLLISION_GRID::NoEdgeAlong(size_t cell, const qzsPoint3f& unit) const
{
    const uint32_t bins = m_reachBins.cellBins[cell];
    if (bins == kNoBins)
        return false;
    const qzsPoint3f& share = m_edgeShares[bins / uint32_t(kBins * kBins + 1)];
    return std::fabs(unit.x) > share.x + kAlongEdgeShare || std::fabs(unit.y) > share.y + kAlongEdgeShare ||
           std::fabs(unit.z) > share.z + kAlongEdgeShare;
}

bool COLLISION_GRID::OutOfReach(uint32_t reference, const REACH& query)
{
    // Without branches: most references of a crowded cell are out of reach.
    const REACH& reach = m_reaches[reference];
    return (reach.high[0] < query.low[0]) | (reach.low[0] > query.high[0]) | (reach.high[1] < query.low[1]) |
           (reach.low[1] > query.high[1]) | (reach.high[2] < query.low[2]) | (reach.low[2] > query.high[2]);
}

template <typename VISIT>
void COLLISION_GRID::ForEachReachable(size_t cell, int32_t i, int32_t j, const REACH* query, VISIT visit)
{
    if (query) {
        const float low[2] = {query->low[0], query->low[1]}, high[2] = {query->high[0], query->high[1]};
        ForEachReference(m_reachBins, cell, i, j, low, high, visit);
        return;
    }
    const CELL& record = m_cells[cell];
    for (uint32_t r = record.first; r < record.first + record.count; ++r)
        visit(r);
}

template <typename VISIT>
bool COLLISION_GRID::ForEachSweptTriangle(const qzsSphere& sphere, const qzsPoint3f& v, VISIT visit)
{
    if (!StartQuery())
        return false;
    const qzsPoint3f inverse(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
    RANGE range;
    if (!SphereRange(sphere, v, inverse, range))
        return false;
    // The box every contact lies in; a motion too short for the quadratics'
    // bounds skips nothing.
    const float vv = v * v, r = sphere.radius;
    const bool skips = IsFinite(sphere.center) && IsFinite(v) && std::isfinite(r) && r >= 0.0f && vv >= 1e-24f;
    REACH query;
    qzsPoint3f unit(0.0f, 0.0f, 0.0f);
    if (skips) {
        unit = v * (1.0f / std::sqrt(vv));
        const float slack = kQuadraticReach * (std::sqrt(vv) + 2.0f * r) +
                            kPositionSlack * (LargestMagnitude(sphere.center) + LargestMagnitude(v) + r + 1.0f);
        for (int axis = 0; axis < 3; ++axis) {
            const float from = sphere.center[axis], to = from + v[axis];
            query.low[axis] = Smaller(from, to) - (r + slack);
            query.high[axis] = Larger(from, to) + (r + slack);
        }
    }
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell, sphere.center, sphere.radius, inverse, t))
                    continue;
                // A triangle out of reach whose edge the motion runs along
                // is tested all the same: only a cell without such an edge
                // may be read by its reach bins.
                const size_t cell = CellIndex(i, j, k);
                const bool byBins = skips && NoEdgeAlong(cell, unit);
                ForEachReachable(cell, i, j, byBins ? &query : nullptr, [&](uint32_t ref) {
                    const uint32_t triangle = m_references[ref];
                    if (skips && OutOfReach(ref, query) && (byBins || !RunsAlongAnEdge(m_collision[triangle], v, vv)))
                        return;
                    if (Visit(triangle))
                        visit(triangle, inverse);
                });
            }
    return true;
}

bool COLLISION_GRID::SweepSphere(const qzsSphere& sphere, const qzsPoint3f& v, float& distance, int32_t& id)
{
    const float length = v.norm();
    bool lowered = false;
    ForEachSweptTriangle(sphere, v, [&](uint32_t triangle, const qzsPoint3f&) {
        PHYSIC_HIT record;
        if (!SweepSphereTriangle(m_collision[triangle], sphere, v, record))
            return;
        const float travel = length * record.timeOfImpact;
        if (travel < distance) {
            distance = travel;
            id = m_triangles->triangles[triangle].id;
            lowered = true;
        }
    });
    return lowered;
}

bool COLLISION_GRID::CollectContacts(const qzsSphere& sphere, const qzsPoint3f& v, std::vector<float>& distances,
                                     int32_t& id)
{
    const float length = v.norm();
    bool any = false;
    ForEachSweptTriangle(sphere, v, [&](uint32_t triangle, const qzsPoint3f& inverse) {
        PHYSIC_HIT record;
        const COLLISION_TRIANGLE& collision = m_collision[triangle];
        float t;
        if (!SweepBoxCube(AabbOfTriangle(collision), sphere.center, sphere.radius, inverse, t) ||
            !SweepSphereTriangle(collision, sphere, v, record))
            return;
        distances.push_back(length * record.timeOfImpact);
        id = m_triangles->triangles[triangle].id;
        any = true;
    });
    return any;
}

bool COLLISION_GRID::RayCast(const qzsPoint3f& origin, const qzsPoint3f& segment, PHYSIC_HIT& record)
{
    if (!StartQuery())
        return false;
    const qzsPoint3f end = origin + segment;
    RANGE range;
    CellOf(origin, range.low[0], range.low[1], range.low[2]);
    CellOf(end, range.high[0], range.high[1], range.high[2]);
    for (int axis = 0; axis < 3; ++axis)
        if (range.low[axis] > range.high[axis])
            std::swap(range.low[axis], range.high[axis]);
    const qzsPoint3f inverse(1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z);
    // Every crossing point the ray can accept lies in this box.
    const bool skips = IsFinite(origin) && IsFinite(end);
    REACH query;
    for (int axis = 0; axis < 3; ++axis) {
        query.low[axis] = Smaller(origin[axis], end[axis]);
        query.high[axis] = Larger(origin[axis], end[axis]);
    }
    bool found = false;
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell + kRayCellMargin, origin, 1.0f, inverse, t))
                    continue;
                bool touching = false;
                ForEachReachable(CellIndex(i, j, k), i, j, skips ? &query : nullptr, [&](uint32_t ref) {
                    if (touching || (skips && OutOfReach(ref, query)))
                        return;
                    const uint32_t triangle = m_references[ref];
                    if (!Visit(triangle))
                        return;
                    const COLLISION_TRIANGLE& collision = m_collision[triangle];
                    const qzsPlane plane(collision.normal, -(collision.normal * collision.corners[0]));
                    float at;
                    if (!IntersectSegmentPlaneFront(origin, segment, plane, at) || !(at < record.timeOfImpact))
                        return;
                    const qzsPoint3f point = origin + segment * at;
                    if (!PointInTriangle(collision, point))
                        return;
                    record.timeOfImpact = at;
                    record.id = m_triangles->triangles[triangle].id;
                    record.normal = collision.normal;
                    record.point = point;
                    found = true;
                    touching = at == 0.0f;
                });
                // Nothing comes before a hit at the origin.
                if (touching)
                    return true;
            }
    return found;
}
