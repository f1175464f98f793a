// The terrain as a collision surface: the triangles under a box (the
// physics world's body sweeps), the sphere sweep (the world's sphere
// queries) and the ray casts, with holes respected or not.
//
// Cells: global sample coordinates S = (x - posX) / cellX + 16 number the
// samples of the whole grid (sample c of tile u at S = 31 u + c); the cell
// g spans S = g to g + 1 and is cell g mod 31 of tile g / 31. Its corners
// A = (c, r), B = (c + 1, r), C = (c, r + 1), D = (c + 1, r + 1) lie at
// posX + u tileU + (c - 16) cellX, posY + v tileV + (r - 16) cellY, at the
// raw sample height; its triangles are (A, B, C) and (B, D, C), facing up.
//
// What always holds: a box collects exactly the cells its x and y range
// touches (bounds included); a ray cast answers the earliest front-facing
// hit on the segment, found by walking the cells along the ray's line,
// column by column, and stopping after the first column holding a hit; every walk is clipped to the grid, so its work is bounded
// by the grid's size whatever the query.
#include <algorithm>
#include <cmath>

#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/terrain.h"

namespace {

constexpr int kCells = 31;
// Rays shorter than this answer no hit when holes are respected.
constexpr float kShortestRay = 0.1f;

// A cell's triangles; with `holes` the hole rules (none when B or C is a
// hole, (A, B, C) unless A is one, (B, D, C) unless D is one), otherwise
// every corner at its height bits.
int CellTriangles(const TERRAIN& terrain, int32_t gx, int32_t gy, bool holes, COLLISION_TRIANGLE out[2])
{
    const int32_t u = gx / kCells, v = gy / kCells, c = gx % kCells, r = gy % kCells;
    const TERRAIN_TILE& tile = *terrain.Tile(u, v);
    const float cellX = terrain.CellX(), cellY = terrain.CellY();
    const float baseX = terrain.posX + float(u) * terrain.TileSizeU();
    const float baseY = terrain.posY + float(v) * terrain.TileSizeV();
    int16_t h[4] = {tile.At(c, r), tile.At(c + 1, r), tile.At(c, r + 1), tile.At(c + 1, r + 1)};
    if (holes && (IsTerrainHole(h[1]) || IsTerrainHole(h[2])))
        return 0;
    const bool skipFirst = holes && IsTerrainHole(h[0]);
    const bool skipSecond = holes && IsTerrainHole(h[3]);
    for (int16_t& sample : h)
        sample = int16_t(uint16_t(sample) & ~kTerrainHoleBit);
    const auto corner = [&](int dc, int dr, int16_t height) {
        return qzsPoint3f(baseX + float(c + dc - 16) * cellX, baseY + float(r + dr - 16) * cellY, float(height));
    };
    const qzsPoint3f A = corner(0, 0, h[0]), B = corner(1, 0, h[1]), C = corner(0, 1, h[2]),
                     D = corner(1, 1, h[3]);
    int count = 0;
    if (!skipFirst)
        out[count++].Set(A, B, C);
    if (!skipSecond)
        out[count++].Set(B, D, C);
    return count;
}

// The usable cell edges, or false for a grid without tiles or of no size.
bool HasCells(const TERRAIN& terrain)
{
    const float cellX = terrain.CellX(), cellY = terrain.CellY();
    return terrain.TileCountU() > 0 && cellX > 0.0f && cellY > 0.0f && std::isfinite(cellX) &&
           std::isfinite(cellY);
}

// Global sample coordinate of a world x (axis 0) or y (axis 1).
double SampleCoordinate(const TERRAIN& terrain, int axis, float world)
{
    return axis == 0 ? (double(world) - terrain.posX) / terrain.CellX() + 16.0
                     : (double(world) - terrain.posY) / terrain.CellY() + 16.0;
}

// The cells whose span [g, g + 1] meets [low, high], clipped to the grid's
// `count` cells; false when none.
bool CellRange(double low, double high, int32_t count, int32_t& first, int32_t& last)
{
    if (!(low <= high))
        return false;
    const double from = std::fmax(0.0, std::ceil(low) - 1.0), to = std::fmin(double(count) - 1.0, std::floor(high));
    if (!(from <= to))
        return false;
    first = int32_t(from), last = int32_t(to);
    return true;
}

struct RAY_CONTEXT {
    const TERRAIN* terrain;
    qzsPoint3f origin, ray;
    bool holes;
    // The origin and the ray in sample coordinates (x, y).
    double sx, sy, dx, dy;
    bool hit = false;
    float t = 2.0f;
};

// Whether the part of the ray over the cell (widened a little) stays
// wholly above or below its corners' heights, so that no triangle of it
// can be met.
bool RayMissesCellHeights(const RAY_CONTEXT& context, int32_t gx, int32_t gy, const TERRAIN_TILE& tile, int c, int r)
{
    constexpr double kWiden = 0.01;
    double from = 0.0, to = 1.0;
    const auto slab = [&](double start, double delta, double low, double high) {
        if (delta == 0.0)
            return start >= low && start <= high;
        double a = (low - start) / delta, b = (high - start) / delta;
        if (a > b)
            std::swap(a, b);
        from = std::max(from, a), to = std::min(to, b);
        return from <= to;
    };
    if (!slab(context.sx, context.dx, gx - kWiden, gx + 1 + kWiden) ||
        !slab(context.sy, context.dy, gy - kWiden, gy + 1 + kWiden))
        return true;
    int lowest = 0x7FFF, highest = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = tile.At(c + (k & 1), r + (k >> 1)) & 0x7FFF;
        lowest = std::min(lowest, h), highest = std::max(highest, h);
    }
    const double z0 = context.origin.z + double(context.ray.z) * from, z1 = context.origin.z + double(context.ray.z) * to;
    return std::min(z0, z1) > highest + 1.0 || std::max(z0, z1) < lowest - 1.0;
}

// The earliest front-facing hit in the cell, kept when it is earlier than
// the context's.
void TestCellRay(RAY_CONTEXT& context, int32_t gx, int32_t gy)
{
    const TERRAIN& terrain = *context.terrain;
    if (gx < 0 || gy < 0 || gx >= terrain.TileCountU() * kCells || gy >= terrain.TileCountV() * kCells)
        return;
    if (RayMissesCellHeights(context, gx, gy, *terrain.Tile(gx / kCells, gy / kCells), gx % kCells, gy % kCells))
        return;
    COLLISION_TRIANGLE triangles[2];
    const int count = CellTriangles(terrain, gx, gy, context.holes, triangles);
    for (int i = 0; i < count; ++i) {
        const COLLISION_TRIANGLE& triangle = triangles[i];
        const qzsPlane plane(triangle.normal, -(triangle.normal * triangle.corners[0]));
        float s;
        if (!IntersectSegmentPlaneFront(context.origin, context.ray, plane, s) || !(s < context.t))
            continue;
        if (!PointInTriangle(triangle, context.origin + context.ray * s))
            continue;
        context.t = s;
        context.hit = true;
    }
}

// The cells along the line from (x0, y0) to (x1, y1) in sample
// coordinates, column by column along its major axis: in each column the
// cells the line crosses and one more on either side (a five-cell band at
// most). The walk stops after the first column holding a hit: later
// columns lie further along the ray. Columns the band cannot bring onto
// the grid are not walked.
void WalkGridLine(RAY_CONTEXT& context, double x0, double y0, double x1, double y1, int32_t countX,
                  int32_t countY)
{
    const bool xMajor = std::fabs(x1 - x0) >= std::fabs(y1 - y0);
    const double m0 = xMajor ? x0 : y0, m1 = xMajor ? x1 : y1;
    const double n0 = xMajor ? y0 : x0, n1 = xMajor ? y1 : x1;
    const double majorCount = xMajor ? countX : countY, minorCount = xMajor ? countY : countX;
    const double slope = m1 != m0 ? (n1 - n0) / (m1 - m0) : 0.0;
    const double lowM = std::fmin(m0, m1), highM = std::fmax(m0, m1);
    // A line within one column takes its neighbours too: a point on a
    // border may round into either side.
    const double margin = std::floor(m0) == std::floor(m1) ? 1.0 : 0.0;
    const double from = std::fmax(std::floor(lowM) - margin, -1.0);
    const double to = std::fmin(std::floor(highM) + margin, majorCount);
    if (!(from <= to))
        return;
    const bool rising = m1 >= m0;
    for (double k = 0; k <= to - from; ++k) {
        const double m = rising ? from + k : to - k;
        // The line's minor coordinates over the column's part of it.
        const double a = std::fmax(m, lowM), b = std::fmin(m + 1.0, highM);
        double na = n0 + (std::fmin(a, b) - m0) * slope, nb = n0 + (std::fmax(a, b) - m0) * slope;
        if (margin > 0.0)
            na = n0, nb = n1;
        const double first = std::fmax(std::floor(std::fmin(na, nb)) - 1.0, -1.0);
        const double last = std::fmin(std::floor(std::fmax(na, nb)) + 1.0, minorCount);
        for (double n = first; n <= last; ++n) {
            if (xMajor)
                TestCellRay(context, int32_t(m), int32_t(n));
            else
                TestCellRay(context, int32_t(n), int32_t(m));
        }
        if (context.hit && margin == 0.0)
            return;
    }
}

bool CastRay(const TERRAIN& terrain, const qzsPoint3f& origin, const qzsPoint3f& ray, float& t, bool holes)
{
    if (!HasCells(terrain))
        return false;
    const float length = ray.norm();
    if (!std::isfinite(length) || !(length > 0.0f))
        return false;
    const qzsPoint3f n = ray * (1.0f / length);
    const qzsPoint3f end = origin + ray;
    // The walk starts about two cells behind the origin.
    const double x0 = SampleCoordinate(terrain, 0, origin.x) - 2.0 * n.x;
    const double y0 = SampleCoordinate(terrain, 1, origin.y) - 2.0 * n.y;
    const double x1 = SampleCoordinate(terrain, 0, end.x), y1 = SampleCoordinate(terrain, 1, end.y);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    const double sx = SampleCoordinate(terrain, 0, origin.x), sy = SampleCoordinate(terrain, 1, origin.y);
    RAY_CONTEXT context{&terrain, origin, ray, holes, sx, sy, x1 - sx, y1 - sy};
    WalkGridLine(context, x0, y0, x1, y1, terrain.TileCountU() * kCells, terrain.TileCountV() * kCells);
    if (context.hit)
        t = context.t;
    return context.hit;
}

} // namespace

void TERRAIN::CollectTriangles(const AABB& box, std::vector<COLLISION_TRIANGLE>& list) const
{
    if (!HasCells(*this))
        return;
    const auto bounds = [&](int axis, double& low, double& high) {
        const float a = box.centre[axis] - box.half[axis], b = box.centre[axis] + box.half[axis];
        low = SampleCoordinate(*this, axis, std::fmin(a, b));
        high = SampleCoordinate(*this, axis, std::fmax(a, b));
    };
    double lowX, highX, lowY, highY;
    bounds(0, lowX, highX);
    bounds(1, lowY, highY);
    int32_t firstX, lastX, firstY, lastY;
    if (!CellRange(lowX, highX, m_countU * kCells, firstX, lastX) ||
        !CellRange(lowY, highY, m_countV * kCells, firstY, lastY))
        return;
    COLLISION_TRIANGLE triangles[2];
    for (int32_t gy = firstY; gy <= lastY; ++gy)
        for (int32_t gx = firstX; gx <= lastX; ++gx) {
            const int count = CellTriangles(*this, gx, gy, true, triangles);
            list.insert(list.end(), triangles, triangles + count);
        }
}

bool TERRAIN::SweepSphere(const qzsSphere& sphere, const qzsPoint3f& displacement, float& distance) const
{
    std::vector<COLLISION_TRIANGLE> triangles;
    CollectTriangles(AabbEnclosingSpheres(sphere.center, sphere.radius, sphere.center + displacement, sphere.radius),
                     triangles);
    const float length = displacement.norm();
    bool found = false;
    for (const COLLISION_TRIANGLE& triangle : triangles) {
        PHYSIC_HIT record;
        if (!SweepSphereTriangle(triangle, sphere, displacement, record))
            continue;
        found = true;
        const float d = length * record.timeOfImpact;
        if (d < distance)
            distance = d;
    }
    return found;
}

bool TERRAIN::RayCast(const qzsPoint3f& origin, const qzsPoint3f& ray, float& t) const
{
    if (ray.norm() < kShortestRay)
        return false;
    return CastRay(*this, origin, ray, t, true);
}

bool TERRAIN::RayCastThroughHoles(const qzsPoint3f& origin, const qzsPoint3f& ray, float& t) const
{
    return CastRay(*this, origin, ray, t, false);
}
