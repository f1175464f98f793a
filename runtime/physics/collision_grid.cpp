// The static collision grid: its build from a triangle list and its four
// queries (a body, a sphere sweep, the contacts of a moving sphere, a ray).
#include "runtime/physics/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "runtime/game/engine/debug_output.h"

namespace {

// A triangle lying within this distance of a cell belongs to it.
constexpr float kCellMargin = 0.1f;
// Ray casts examine cells enlarged by this much.
constexpr float kRayCellMargin = 100.0f;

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
        list.min[axis] = std::fmin(list.min[axis], p[axis]);
        list.max[axis] = std::fmax(list.max[axis], p[axis]);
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
    BuildBins();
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

void COLLISION_GRID::BuildBins()
{
    m_cellBins.assign(m_cells.size(), kNoBins);
    m_binStarts.clear();
    m_binReferences.clear();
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
                    const BOX& box = m_boxes[m_references[r]];
                    const int32_t x0 = BinOf(box.low.x, from.x, binEdge, kBins);
                    const int32_t x1 = BinOf(box.high.x, from.x, binEdge, kBins);
                    const int32_t y0 = BinOf(box.low.y, from.y, binEdge, kBins);
                    const int32_t y1 = BinOf(box.high.y, from.y, binEdge, kBins);
                    for (int32_t x = x0; x <= x1; ++x)
                        for (int32_t y = y0; y <= y1; ++y)
                            bins[size_t(x * kBins + y)].push_back(r);
                }
                m_cellBins[index] = uint32_t(m_binStarts.size());
                for (const auto& bin : bins) {
                    m_binStarts.push_back(uint32_t(m_binReferences.size()));
                    m_binReferences.insert(m_binReferences.end(), bin.begin(), bin.end());
                }
                m_binStarts.push_back(uint32_t(m_binReferences.size()));
            }
}

void COLLISION_GRID::GatherReferences(size_t cell, int32_t i, int32_t j, const qzsPoint3f& low,
                                      const qzsPoint3f& high)
{
    m_gathered.clear();
    const CELL& record = m_cells[cell];
    const uint32_t bins = m_cellBins[cell];
    if (bins == kNoBins) {
        for (uint32_t r = record.first; r < record.first + record.count; ++r)
            m_gathered.push_back(r);
        return;
    }
    // The same corner and bin edge as the build's.
    const float binEdge = 2.0f * m_halfCell / float(kBins);
    const qzsPoint3f from = CellCentre(i, j, 0) - m_halfCell;
    const int32_t x0 = BinOf(low.x, from.x, binEdge, kBins), x1 = BinOf(high.x, from.x, binEdge, kBins);
    const int32_t y0 = BinOf(low.y, from.y, binEdge, kBins), y1 = BinOf(high.y, from.y, binEdge, kBins);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            const uint32_t b = bins + uint32_t(x * kBins + y);
            m_gathered.insert(m_gathered.end(), m_binReferences.begin() + m_binStarts[b],
                              m_binReferences.begin() + m_binStarts[b + 1]);
        }
    if (x0 != x1 || y0 != y1) {
        std::sort(m_gathered.begin(), m_gathered.end());
        m_gathered.erase(std::unique(m_gathered.begin(), m_gathered.end()), m_gathered.end());
    }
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

const COLLISION_GRID::CELL& COLLISION_GRID::Cell(int32_t i, int32_t j, int32_t k) const
{
    return m_cells[size_t((int64_t(i) * m_counts[1] + j) * m_counts[2] + k)];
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
                GatherReferences(size_t((int64_t(i) * m_counts[1] + j) * m_counts[2] + k), i, j, sweptLow,
                                 sweptHigh);
                PHYSIC_HIT candidate;
                for (uint32_t r : m_gathered) {
                    const uint32_t triangle = m_references[r];
                    if (!Visit(triangle) || apart(triangle))
                        continue;
                    const COLLISION_TRIANGLE& collision = TriangleAt(triangle);
                    if (body->SweepTriangle(&collision, displacement, &candidate) &&
                        ReplacesContact(candidate, record)) {
                        record = candidate;
                        found = true;
                    }
                }
            }
    return found;
}

template <typename VISIT>
bool COLLISION_GRID::ForEachSweptTriangle(const qzsSphere& sphere, const qzsPoint3f& v, VISIT visit)
{
    if (!StartQuery())
        return false;
    const qzsPoint3f inverse = Inverse(v);
    RANGE range;
    if (!SphereRange(sphere, v, inverse, range))
        return false;
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell, sphere.center, sphere.radius, inverse, t))
                    continue;
                const CELL& cell = Cell(i, j, k);
                for (uint32_t r = cell.first; r < cell.first + cell.count; ++r) {
                    const uint32_t triangle = m_references[r];
                    if (Visit(triangle))
                        visit(triangle, inverse);
                }
            }
    return true;
}

bool COLLISION_GRID::SweepSphere(const qzsSphere& sphere, const qzsPoint3f& v, float& distance, int32_t& id)
{
    const float length = v.norm();
    bool lowered = false;
    ForEachSweptTriangle(sphere, v, [&](uint32_t triangle, const qzsPoint3f&) {
        PHYSIC_HIT record;
        if (!SweepSphereTriangle(TriangleAt(triangle), sphere, v, record))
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
        const COLLISION_TRIANGLE& collision = TriangleAt(triangle);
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
    RANGE range;
    CellOf(origin, range.low[0], range.low[1], range.low[2]);
    CellOf(origin + segment, range.high[0], range.high[1], range.high[2]);
    for (int axis = 0; axis < 3; ++axis)
        if (range.low[axis] > range.high[axis])
            std::swap(range.low[axis], range.high[axis]);
    const qzsPoint3f inverse = Inverse(segment);
    bool found = false;
    for (int32_t i = range.low[0]; i <= range.high[0]; ++i)
        for (int32_t j = range.low[1]; j <= range.high[1]; ++j)
            for (int32_t k = range.low[2]; k <= range.high[2]; ++k) {
                float t;
                if (!SweepCubeCube(CellCentre(i, j, k), m_halfCell + kRayCellMargin, origin, 1.0f, inverse, t))
                    continue;
                const CELL& cell = Cell(i, j, k);
                for (uint32_t r = cell.first; r < cell.first + cell.count; ++r) {
                    const uint32_t triangle = m_references[r];
                    if (!Visit(triangle))
                        continue;
                    const COLLISION_TRIANGLE& collision = TriangleAt(triangle);
                    const qzsPlane plane(collision.normal, -(collision.normal * collision.corners[0]));
                    if (!IntersectSegmentPlaneFront(origin, segment, plane, t) || !(t < record.timeOfImpact))
                        continue;
                    const qzsPoint3f point = origin + segment * t;
                    if (!PointInTriangle(collision, point))
                        continue;
                    record.timeOfImpact = t;
                    record.id = m_triangles->triangles[triangle].id;
                    record.normal = collision.normal;
                    record.point = point;
                    found = true;
                    if (t == 0.0f)
                        return true;
                }
            }
    return found;
}
