// The static collision grid against a brute-force scan of the same
// triangles with the same primitives: rays, sphere sweeps, contact lists and
// bodies over height fields, boxes and stairs; rays and sweeps along edges,
// from on the mesh and over triangles across many cells, ties broken in the
// walk's order; zero-area and non-finite
// triangles, triangles over many cells, meshes past 16-bit counts, the
// query stamp's wrap, the cell budget (coarser cells past it), a body's sweeps
// through the triangles kept near it, and the
// engine meshes' triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/shape.h"
#include "tests/runtime/physics/script_list_text.h"
#include "tests/support/capture_log.h"

namespace {

using TRIANGLES = std::vector<STATIC_TRIANGLE>;

void Add(TRIANGLES& out, const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c)
{
    STATIC_TRIANGLE t;
    t.corners[0] = a, t.corners[1] = b, t.corners[2] = c;
    t.id = int32_t(out.size());  // ids past 65535 on large meshes
    out.push_back(t);
}

// A height field of side x side quads (two triangles each), facing up.
TRIANGLES HeightField(int side, float spacing, std::mt19937& random)
{
    std::uniform_real_distribution<float> height(-150.0f, 150.0f);
    std::vector<float> h((side + 1) * (side + 1));
    for (float& value : h)
        value = height(random);
    const auto at = [&](int x, int y) {
        return qzsPoint3f(float(x) * spacing, float(y) * spacing, h[size_t(y * (side + 1) + x)]);
    };
    TRIANGLES out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Add(out, at(x, y), at(x + 1, y), at(x + 1, y + 1));
            Add(out, at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    return out;
}

// Closed boxes facing out, scattered.
TRIANGLES Boxes(int count, std::mt19937& random)
{
    std::uniform_real_distribution<float> place(0.0f, 20000.0f), size(20.0f, 600.0f);
    TRIANGLES out;
    for (int n = 0; n < count; ++n) {
        const qzsPoint3f lo(place(random), place(random), place(random) * 0.2f);
        const qzsPoint3f hi = lo + qzsPoint3f(size(random), size(random), size(random));
        const auto corner = [&](int i) {
            return qzsPoint3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        };
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            Add(out, corner(f[0]), corner(f[1]), corner(f[2]));
            Add(out, corner(f[0]), corner(f[2]), corner(f[3]));
        }
    }
    return out;
}

// A staircase of steps 30 high and 40 deep, each step's tread and riser
// cut into strips.
TRIANGLES Stairs(int steps, int strips)
{
    TRIANGLES out;
    const float width = 400.0f / float(strips);
    for (int s = 0; s < steps; ++s) {
        const float x0 = 40.0f * float(s), x1 = x0 + 40.0f, z0 = 30.0f * float(s), z1 = z0 + 30.0f;
        for (int w = 0; w < strips; ++w) {
            const float y0 = width * float(w), y1 = y0 + width;
            Add(out, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1});  // tread, up
            Add(out, {x0, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
            Add(out, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1});  // riser, facing -x
            Add(out, {x0, y0, z0}, {x0, y1, z1}, {x0, y0, z1});
        }
    }
    return out;
}

bool Usable(const STATIC_TRIANGLE& t, COLLISION_TRIANGLE& out)
{
    out.Set(t.corners[0], t.corners[1], t.corners[2]);
    return out.normal.norm() > 1e-12f;
}

// --- The brute-force scans ---

bool ScanRay(const TRIANGLES& all, const qzsPoint3f& origin, const qzsPoint3f& segment, PHYSIC_HIT& record)
{
    bool found = false;
    for (const STATIC_TRIANGLE& s : all) {
        COLLISION_TRIANGLE t;
        if (!Usable(s, t))
            continue;
        float at;
        if (!IntersectSegmentPlaneFront(origin, segment, qzsPlane(t.normal, -(t.normal * t.corners[0])), at) ||
            !(at < record.timeOfImpact) || !PointInTriangle(t, origin + segment * at))
            continue;
        record.timeOfImpact = at, record.id = s.id, record.point = origin + segment * at, record.normal = t.normal;
        found = true;
    }
    return found;
}

// Also the ids of every triangle met at that same distance: edges and
// corners shared by several triangles meet the sphere at one time.
bool ScanSphere(const TRIANGLES& all, const qzsSphere& sphere, const qzsPoint3f& v, float& distance,
                std::vector<int32_t>& ids)
{
    bool lowered = false;
    for (const STATIC_TRIANGLE& s : all) {
        COLLISION_TRIANGLE t;
        PHYSIC_HIT record;
        if (!Usable(s, t) || !SweepSphereTriangle(t, sphere, v, record))
            continue;
        const float travel = v.norm() * record.timeOfImpact;
        if (travel < distance) {
            distance = travel, lowered = true;
            ids.clear();
        }
        if (lowered && travel == distance)
            ids.push_back(s.id);
    }
    return lowered;
}

std::vector<float> ScanContacts(const TRIANGLES& all, const qzsSphere& sphere, const qzsPoint3f& v)
{
    const qzsPoint3f inverse(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
    std::vector<float> out;
    for (const STATIC_TRIANGLE& s : all) {
        COLLISION_TRIANGLE t;
        PHYSIC_HIT record;
        float at;
        if (Usable(s, t) && SweepBoxCube(AabbOfTriangle(t), sphere.center, sphere.radius, inverse, at) &&
            SweepSphereTriangle(t, sphere, v, record))
            out.push_back(v.norm() * record.timeOfImpact);
    }
    return out;
}

bool ScanBody(const TRIANGLES& all, PHYSIC_OBJECT& body, const float v[3], PHYSIC_HIT& record)
{
    bool found = false;
    for (const STATIC_TRIANGLE& s : all) {
        COLLISION_TRIANGLE t;
        PHYSIC_HIT candidate;
        if (Usable(s, t) && body.SweepTriangle(&t, v, &candidate) && ReplacesContact(candidate, record)) {
            record = candidate;
            found = true;
        }
    }
    return found;
}

// --- The walk's order, by which ties are broken ---

// The cells of the box of a and b (each clamped to the grid) that
// reached(centre, half) accepts, in the grid's order: i, then j, then k.
template <typename REACHED>
std::vector<size_t> CellsInOrder(const COLLISION_GRID& grid, const qzsPoint3f& a, const qzsPoint3f& b,
                                 REACHED reached)
{
    int32_t lo[3], hi[3];
    grid.CellOf(a, lo[0], lo[1], lo[2]);
    grid.CellOf(b, hi[0], hi[1], hi[2]);
    const float edge = grid.GetCellEdge(), half = edge * 0.5f;
    std::vector<size_t> out;
    for (int32_t i = std::min(lo[0], hi[0]); i <= std::max(lo[0], hi[0]); ++i)
        for (int32_t j = std::min(lo[1], hi[1]); j <= std::max(lo[1], hi[1]); ++j)
            for (int32_t k = std::min(lo[2], hi[2]); k <= std::max(lo[2], hi[2]); ++k) {
                const qzsPoint3f centre(grid.GetMin().x + half + float(i) * edge,
                                        grid.GetMin().y + half + float(j) * edge,
                                        grid.GetMin().z + half + float(k) * edge);
                if (reached(centre, half))
                    out.push_back(size_t((int64_t(i) * grid.GetCellCount(1) + j) * grid.GetCellCount(2) + k));
            }
    return out;
}

// Each triangle's place in the walk of those cells: its first reference
// there (UINT64_MAX for a triangle the walk never meets).
std::vector<uint64_t> WalkPlaces(const COLLISION_GRID& grid, const std::vector<size_t>& cells)
{
    std::vector<uint64_t> place(grid.GetTriangles()->triangles.size(), UINT64_MAX);
    uint64_t at = 0;
    for (const size_t cell : cells) {
        const COLLISION_GRID::CELL& c = grid.GetCells()[cell];
        for (uint32_t r = c.first; r < c.first + c.count; ++r, ++at)
            place[grid.GetReferences()[r]] = std::min(place[grid.GetReferences()[r]], at);
    }
    return place;
}

std::vector<uint64_t> RayPlaces(const COLLISION_GRID& grid, const qzsPoint3f& origin, const qzsPoint3f& segment)
{
    const qzsPoint3f inverse(1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z);
    return WalkPlaces(grid, CellsInOrder(grid, origin, origin + segment, [&](const qzsPoint3f& centre, float half) {
                          float t;
                          return SweepCubeCube(centre, half + COLLISION_GRID::kRayCellMargin, origin, 1.0f, inverse, t);
                      }));
}

std::vector<uint64_t> SweepPlaces(const COLLISION_GRID& grid, const qzsSphere& sphere, const qzsPoint3f& v)
{
    const qzsPoint3f inverse(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
    float t;
    if (!SweepBoxCube(grid, sphere.center, sphere.radius, inverse, t))
        return WalkPlaces(grid, {});
    const AABB swept = AabbEnclosingSpheres(sphere.center, sphere.radius, sphere.center + v, sphere.radius);
    return WalkPlaces(grid, CellsInOrder(grid, swept.centre - swept.half, swept.centre + swept.half,
                                         [&](const qzsPoint3f& centre, float half) {
                                             return SweepCubeCube(centre, half, sphere.center, sphere.radius,
                                                                  inverse, t);
                                         }));
}

// The scans with the walk's tie rule: of the triangles met first, the one
// the walk meets first; ties counts the queries where several were.
bool ScanRayInWalkOrder(const TRIANGLES& all, const std::vector<uint64_t>& place, const qzsPoint3f& origin,
                        const qzsPoint3f& segment, PHYSIC_HIT& record, int& ties)
{
    bool found = false, tied = false;
    for (size_t n = 0; n < all.size(); ++n) {
        COLLISION_TRIANGLE t;
        float at;
        if (!Usable(all[n], t) ||
            !IntersectSegmentPlaneFront(origin, segment, qzsPlane(t.normal, -(t.normal * t.corners[0])), at) ||
            !(at <= record.timeOfImpact) || !PointInTriangle(t, origin + segment * at))
            continue;
        const bool tie = found && at == record.timeOfImpact;
        tied = tie || (tied && at == record.timeOfImpact);
        if (tie ? place[n] >= place[size_t(record.id)] : !(at < record.timeOfImpact))
            continue;
        record.timeOfImpact = at, record.id = all[n].id, record.point = origin + segment * at, record.normal = t.normal;
        found = true;
    }
    ties += tied;
    return found;
}

bool ScanSphereInWalkOrder(const TRIANGLES& all, const std::vector<uint64_t>& place, const qzsSphere& sphere,
                           const qzsPoint3f& v, float& distance, int32_t& id, int& ties)
{
    bool lowered = false, tied = false;
    for (size_t n = 0; n < all.size(); ++n) {
        COLLISION_TRIANGLE t;
        PHYSIC_HIT record;
        if (!Usable(all[n], t) || !SweepSphereTriangle(t, sphere, v, record))
            continue;
        const float travel = v.norm() * record.timeOfImpact;
        const bool tie = lowered && travel == distance;
        tied = tie || (tied && travel == distance);
        if (tie ? place[n] >= place[size_t(id)] : !(travel < distance))
            continue;
        distance = travel, id = all[n].id, lowered = true;
    }
    ties += tied;
    return lowered;
}

// The contact list in the walk's order, and the id of the last.
std::vector<float> ScanContactsInWalkOrder(const TRIANGLES& all, const std::vector<uint64_t>& place,
                                           const qzsSphere& sphere, const qzsPoint3f& v, int32_t& id)
{
    const qzsPoint3f inverse(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
    std::vector<std::pair<uint64_t, size_t>> met;
    std::vector<float> travel(all.size());
    for (size_t n = 0; n < all.size(); ++n) {
        COLLISION_TRIANGLE t;
        PHYSIC_HIT record;
        float at;
        if (Usable(all[n], t) && SweepBoxCube(AabbOfTriangle(t), sphere.center, sphere.radius, inverse, at) &&
            SweepSphereTriangle(t, sphere, v, record)) {
            met.emplace_back(place[n], n);
            travel[n] = v.norm() * record.timeOfImpact;
        }
    }
    std::sort(met.begin(), met.end());
    std::vector<float> out;
    for (const auto& m : met) {
        out.push_back(travel[m.second]);
        id = all[m.second].id;
    }
    return out;
}

qzsPoint3f Random(std::mt19937& random, const qzsPoint3f& lo, const qzsPoint3f& hi)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    return qzsPoint3f(lo.x + (hi.x - lo.x) * u(random), lo.y + (hi.y - lo.y) * u(random),
                      lo.z + (hi.z - lo.z) * u(random));
}

// A body with one sphere of the radius as its shape.
std::unique_ptr<PHYSIC_OBJECT_ZANT> Ball(float radius)
{
    auto body = std::make_unique<PHYSIC_OBJECT_ZANT>(nullptr);
    body->SetShape(0);
    body->GetShape()->SetFromList(*script_list_text::Parse("[ [0 0 0] " + std::to_string(radius) + " ]"));
    return body;
}

struct MESH_CASE {
    const char* what;
    TRIANGLES triangles;
    int queries;
};

// Counts the triangles a body is swept against.
class COUNTING_BODY : public PHYSIC_OBJECT_ZANT {
public:
    COUNTING_BODY() : PHYSIC_OBJECT_ZANT(nullptr) {}
    bool SweepTriangle(const COLLISION_TRIANGLE* triangle, const float displacement[3], PHYSIC_HIT* hit) override
    {
        ++seen[{triangle->corners[1].x, triangle->corners[1].y, triangle->corners[1].z}];
        return PHYSIC_OBJECT_ZANT::SweepTriangle(triangle, displacement, hit);
    }
    std::map<std::tuple<float, float, float>, int> seen;
};

} // namespace

TEST(CollisionGridTest, QueriesFindTheSameFirstContactAsABruteForceScan)
{
    std::mt19937 random(31);
    std::vector<MESH_CASE> meshes;
    meshes.push_back({"height field 1k", HeightField(23, 300.0f, random), 200});
    meshes.push_back({"boxes 12k", Boxes(1000, random), 100});
    meshes.push_back({"stairs 10k", Stairs(50, 50), 100});
    meshes.push_back({"height field 200k", HeightField(317, 80.0f, random), 12});
    for (const MESH_CASE& mesh : meshes) {
        COLLISION_GRID grid;
        ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(mesh.triangles))) << mesh.what;
        const qzsPoint3f lo = grid.GetMin() + 800.0f, hi = grid.GetMax() - 800.0f;
        int rays = 0, sweeps = 0, bodies = 0, contacts = 0;
        for (int n = 0; n < mesh.queries; ++n) {
            // A ray from above down through the mesh, and one at random.
            for (const bool downward : {true, false}) {
                qzsPoint3f origin = Random(random, lo, hi);
                qzsPoint3f end = Random(random, lo, hi);
                if (downward)
                    origin.z = hi.z, end.z = lo.z;
                PHYSIC_HIT expected, got;
                const bool hit = ScanRay(mesh.triangles, origin, end - origin, expected);
                ASSERT_EQ(grid.RayCast(origin, end - origin, got), hit) << mesh.what << " ray " << n;
                if (hit) {
                    EXPECT_EQ(got.timeOfImpact, expected.timeOfImpact) << mesh.what;
                    EXPECT_EQ(got.id, expected.id) << mesh.what;
                    EXPECT_EQ(got.point, expected.point) << mesh.what;
                    ++rays;
                }
            }
            for (const float radius : {1.0f, 5.0f, 50.0f}) {
                const qzsPoint3f start = Random(random, lo, hi);
                const qzsPoint3f v = Random(random, lo, hi) - start;
                const qzsSphere sphere(start, radius);
                float expectedDistance = v.norm(), gotDistance = v.norm();
                int32_t gotId = -7;
                std::vector<int32_t> expectedIds;
                const bool lowered = ScanSphere(mesh.triangles, sphere, v, expectedDistance, expectedIds);
                ASSERT_EQ(grid.SweepSphere(sphere, v, gotDistance, gotId), lowered) << mesh.what << " sweep " << n;
                EXPECT_EQ(gotDistance, expectedDistance) << mesh.what;
                if (lowered)
                    EXPECT_NE(std::find(expectedIds.begin(), expectedIds.end(), gotId), expectedIds.end())
                        << mesh.what << " id " << gotId;
                else
                    EXPECT_EQ(gotId, -7) << mesh.what;
                sweeps += lowered;

                std::vector<float> expectedList = ScanContacts(mesh.triangles, sphere, v), gotList;
                int32_t lastId = -7;
                ASSERT_EQ(grid.CollectContacts(sphere, v, gotList, lastId), !expectedList.empty()) << mesh.what;
                std::sort(expectedList.begin(), expectedList.end());
                std::sort(gotList.begin(), gotList.end());
                EXPECT_EQ(gotList, expectedList) << mesh.what;
                contacts += !gotList.empty();

                // A body starting clear of the mesh.
                auto body = Ball(radius);
                body->SetPosition(&start);
                const float move[3] = {v.x, v.y, v.z};
                PHYSIC_HIT clear;
                if (ScanContacts(mesh.triangles, sphere, qzsPoint3f(0.0f, 0.0f, 1e-3f)).size() > 0 ||
                    ScanBody(mesh.triangles, *body, std::array<float, 3>{0.0f, 0.0f, 0.0f}.data(), clear))
                    continue;
                PHYSIC_HIT expected, got;
                const bool hit = ScanBody(mesh.triangles, *body, move, expected);
                ASSERT_EQ(grid.SweepBody(body.get(), move, got), hit) << mesh.what << " body " << n;
                if (hit) {
                    EXPECT_EQ(got.timeOfImpact, expected.timeOfImpact) << mesh.what;
                    EXPECT_EQ(got.point, expected.point) << mesh.what;
                    EXPECT_EQ(got.normal, expected.normal) << mesh.what;
                    EXPECT_EQ(got.id, -1);
                    ++bodies;
                }
            }
        }
        EXPECT_GT(rays, mesh.queries / 4) << mesh.what;
        EXPECT_GT(sweeps, mesh.queries / 4) << mesh.what;
        EXPECT_GT(contacts, mesh.queries / 4) << mesh.what;
        EXPECT_GT(bodies, mesh.queries / 8) << mesh.what;
    }
}

// Triangles across many cells, walls with vertical edges at every angle and
// along an axis, slivers, copies of triangles and a floor of tiles sharing
// their edges and corners: ids are the triangles' indices.
TRIANGLES SpanningMesh(std::mt19937& random)
{
    std::uniform_real_distribution<float> place(0.0f, 8000.0f), unit(-1.0f, 1.0f), one(0.0f, 1.0f);
    TRIANGLES out;
    for (int n = 0; n < 40; ++n) {
        const qzsPoint3f a(place(random), place(random), 500.0f * unit(random));
        Add(out, a, a + qzsPoint3f(4000.0f * unit(random), 4000.0f * unit(random), 800.0f * unit(random)),
            a + qzsPoint3f(4000.0f * unit(random), 4000.0f * unit(random), 800.0f * unit(random)));
    }
    for (int n = 0; n < 200; ++n) {
        const float angle = 6.3f * one(random), length = 50.0f + 3000.0f * one(random);
        const float z = 300.0f * unit(random), height = 50.0f + 550.0f * one(random);
        const qzsPoint3f p(place(random), place(random), z);
        const qzsPoint3f q(p.x + length * std::cos(angle), p.y + length * std::sin(angle), z);
        const qzsPoint3f up(0.0f, 0.0f, height);
        Add(out, p, q, q + up);
        Add(out, p, q + up, p + up);
    }
    for (int n = 0; n < 100; ++n) {
        const qzsPoint3f a(place(random), place(random), 300.0f * unit(random));
        const qzsPoint3f d(2000.0f * unit(random), 2000.0f * unit(random), 100.0f * unit(random));
        Add(out, a, a + d, a + d * 0.5f + qzsPoint3f(unit(random), unit(random), unit(random)) * 0.01f);
    }
    for (int x = 0; x < 40; ++x)
        for (int s = 0; s < 4; ++s) {
            const float wall = 200.0f * float(x), z = -200.0f + 100.0f * float(s);
            Add(out, {wall, 0.0f, z}, {wall, 8000.0f, z}, {wall, 8000.0f, z + 100.0f});
            Add(out, {wall, 0.0f, z}, {wall, 8000.0f, z + 100.0f}, {wall, 0.0f, z + 100.0f});
        }
    for (int n = 0; n < 100; ++n) {
        STATIC_TRIANGLE copy = out[size_t(random() % out.size())];
        copy.id = int32_t(out.size());
        out.push_back(copy);
    }
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y) {
            const float x0 = 200.0f * float(x), y0 = 200.0f * float(y), x1 = x0 + 200.0f, y1 = y0 + 200.0f;
            Add(out, {x0, y0, -200.0f}, {x1, y0, -200.0f}, {x1, y1, -200.0f});
            Add(out, {x0, y0, -200.0f}, {x1, y1, -200.0f}, {x0, y1, -200.0f});
        }
    return out;
}

// A crowded cell reads only the triangles a query can reach: its answer is
// still the scan's nearest hit, and on a tie the triangle the walk of every
// reference of its cells meets first, for rays and sweeps from anywhere, from
// on the mesh, straight down, along an axis and along the mesh's edges,
// where the edge test of a sweep is least precise.
TEST(CollisionGridTest, RaysAndSweepsMeetTheNearestTriangleFirstInTheWalksOrder)
{
    std::mt19937 random(33);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), one(0.0f, 1.0f);
    std::vector<MESH_CASE> meshes;
    meshes.push_back({"height field 7k", HeightField(60, 80.0f, random), 400});
    meshes.push_back({"spanning 4k", SpanningMesh(random), 600});
    for (const MESH_CASE& mesh : meshes) {
        COLLISION_GRID grid;
        ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(mesh.triangles))) << mesh.what;
        const qzsPoint3f lo = grid.GetMin() + 500.0f, hi = grid.GetMax() - 500.0f;
        int rays = 0, sweeps = 0, rayTies = 0, sweepTies = 0;
        for (int n = 0; n < mesh.queries; ++n) {
            const STATIC_TRIANGLE& near = mesh.triangles[size_t(random() % mesh.triangles.size())];
            const qzsPoint3f* c = near.corners;
            const float a = 0.5f * one(random), b = 0.5f * one(random);
            const qzsPoint3f on = c[0] + (c[1] - c[0]) * a + (c[2] - c[0]) * b;
            const qzsPoint3f jitter = qzsPoint3f(unit(random), unit(random), unit(random));
            const float length = std::pow(10.0f, -3.0f + 6.5f * one(random));
            qzsPoint3f origin, move;
            switch (n % 7) {
            case 0:  // anywhere, any way
                origin = Random(random, lo, hi), move = jitter * length;
                break;
            case 1:  // straight down onto the mesh
                origin = on + qzsPoint3f(0.0f, 0.0f, 400.0f * one(random));
                move = qzsPoint3f(0.0f, 0.0f, -3000.0f * one(random) - 1e-3f);
                break;
            case 2:  // along an axis near the mesh
                origin = on + jitter * 20.0f, move = qzsPoint3f(0.0f, 0.0f, 0.0f);
                move[int(random() % 3)] = 3000.0f * unit(random);
                break;
            case 3:  // from on the mesh
                origin = on, move = jitter * length;
                break;
            case 4:  // along an edge, from near a corner
                origin = c[random() % 3] + jitter * 5.0f, move = (c[1] - c[0]) * (2.0f * unit(random));
                break;
            case 5:  // straight down onto a corner of the floor's tiles
                origin = qzsPoint3f(200.0f * float(random() % 40), 200.0f * float(random() % 40), 300.0f);
                move = qzsPoint3f(0.0f, 0.0f, -1000.0f);
                break;
            default:  // nearly along an edge
                origin = on + jitter, move = (c[2] - c[1]) * (1.5f * unit(random)) + jitter * 1e-5f;
                break;
            }

            PHYSIC_HIT expected, got;
            const bool hit =
                ScanRayInWalkOrder(mesh.triangles, RayPlaces(grid, origin, move), origin, move, expected, rayTies);
            ASSERT_EQ(grid.RayCast(origin, move, got), hit) << mesh.what << " ray " << n;
            if (hit) {
                EXPECT_EQ(got.timeOfImpact, expected.timeOfImpact) << mesh.what << " ray " << n;
                EXPECT_EQ(got.id, expected.id) << mesh.what << " ray " << n;
                EXPECT_EQ(got.point, expected.point) << mesh.what << " ray " << n;
                EXPECT_EQ(got.normal, expected.normal) << mesh.what << " ray " << n;
                ++rays;
            }

            const float radii[4] = {0.0f, 0.5f, 5.0f, 60.0f};
            const qzsSphere sphere(origin, radii[random() % 4]);
            const std::vector<uint64_t> places = SweepPlaces(grid, sphere, move);
            float expectedDistance = move.norm(), gotDistance = move.norm();
            int32_t expectedId = -7, gotId = -7;
            const bool lowered = ScanSphereInWalkOrder(mesh.triangles, places, sphere, move, expectedDistance,
                                                       expectedId, sweepTies);
            ASSERT_EQ(grid.SweepSphere(sphere, move, gotDistance, gotId), lowered) << mesh.what << " sweep " << n;
            EXPECT_EQ(gotDistance, expectedDistance) << mesh.what << " sweep " << n;
            EXPECT_EQ(gotId, expectedId) << mesh.what << " sweep " << n;
            sweeps += lowered;

            int32_t expectedLast = -7, gotLast = -7;
            const std::vector<float> expectedList =
                ScanContactsInWalkOrder(mesh.triangles, places, sphere, move, expectedLast);
            std::vector<float> gotList;
            ASSERT_EQ(grid.CollectContacts(sphere, move, gotList, gotLast), !expectedList.empty()) << mesh.what;
            EXPECT_EQ(gotList, expectedList) << mesh.what << " contacts " << n;
            EXPECT_EQ(gotLast, expectedLast) << mesh.what << " contacts " << n;
        }
        EXPECT_GT(rays, mesh.queries / 3) << mesh.what;
        EXPECT_GT(sweeps, mesh.queries / 3) << mesh.what;
        if (mesh.what == std::string("spanning 4k")) {
            EXPECT_GT(rayTies, 0) << mesh.what;
            EXPECT_GT(sweepTies, 0) << mesh.what;
        }
    }
}

TEST(CollisionGridTest, ZeroAreaAndNonFiniteTrianglesAreNeverReferenced)
{
    TRIANGLES triangles;
    Add(triangles, {0, 0, 0}, {3000, 0, 0}, {0, 3000, 0});
    Add(triangles, {0, 0, 10}, {3000, 0, 10}, {1500, 0, 10});  // a line
    Add(triangles, {5, 5, 5}, {5, 5, 5}, {5, 5, 5});           // a point
    Add(triangles, {0.0f, 0.0f, 20.0f}, {NAN, 0.0f, 20.0f}, {0.0f, 3000.0f, 20.0f});
    Add(triangles, {0.0f, 0.0f, 30.0f}, {INFINITY, 0.0f, 30.0f}, {0.0f, 3000.0f, 30.0f});
    COLLISION_GRID grid;
    ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles)));
    ASSERT_FALSE(grid.GetReferences().empty());
    for (uint32_t reference : grid.GetReferences())
        EXPECT_EQ(reference, 0u);
    // 3000 + 2 x 1000 wide: 6 cells on x and y, 3 on z (2010 / 1000 + 1).
    EXPECT_EQ(grid.GetCellCount(0), 6);
    EXPECT_EQ(grid.GetCellCount(2), 3);
    EXPECT_EQ(grid.GetCells().size(), 6u * 6u * 3u);
}

TEST(CollisionGridTest, ATriangleOverManyCellsIsTestedOncePerQuery)
{
    TRIANGLES triangles;
    Add(triangles, {0, 0, 0}, {20000, 0, 0}, {0, 20000, 0});
    Add(triangles, {0, 0, 0}, {0, 20000, 0}, {-20000, 0, 0});
    COLLISION_GRID grid;
    ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles)));
    EXPECT_GT(grid.GetReferences().size(), 300u);
    COUNTING_BODY body;
    body.SetShape(0);
    body.GetShape()->SetFromList(*script_list_text::Parse("[ [0 0 0] 400 ]"));
    const qzsPoint3f start(-3000.0f, 3000.0f, 5000.0f);
    body.SetPosition(&start);
    const float move[3] = {6000.0f, 3000.0f, -8000.0f};
    PHYSIC_HIT hit;
    EXPECT_TRUE(grid.SweepBody(&body, move, hit));
    ASSERT_EQ(body.seen.size(), 2u);
    for (const auto& entry : body.seen)
        EXPECT_EQ(entry.second, 1);
}

TEST(CollisionGridTest, LargeMeshesAndManyQueriesKeepTheirAnswers)
{
    std::mt19937 random(32);
    // 2 x 190 x 190 = 72200 triangles, past 65536, with references past it.
    const TRIANGLES field = HeightField(190, 50.0f, random);
    COLLISION_GRID grid;
    ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(field)));
    EXPECT_GT(grid.GetReferences().size(), 65536u);
    // The last triangle's id is past 16 bits.
    const STATIC_TRIANGLE& last = field.back();
    const qzsPoint3f inside = (last.corners[0] + last.corners[1] + last.corners[2]) * (1.0f / 3.0f);
    const qzsPoint3f origin = inside + qzsPoint3f(0.0f, 0.0f, 500.0f), down(0.0f, 0.0f, -1000.0f);
    PHYSIC_HIT expected;
    ASSERT_TRUE(ScanRay(field, origin, down, expected));
    EXPECT_EQ(expected.id, int32_t(field.size()) - 1);
    // Past the wrap of the 16-bit query stamp, every answer stays the same.
    for (int n = 0; n < 70000; ++n) {
        PHYSIC_HIT got;
        ASSERT_TRUE(grid.RayCast(origin, down, got)) << n;
        ASSERT_EQ(got.id, expected.id) << n;
        ASSERT_EQ(got.timeOfImpact, expected.timeOfImpact) << n;
    }
    // The stamp skips 0 when it wraps.
    EXPECT_EQ(grid.GetQueryStamp(), 70000 - 65535);
}

// A stray far triangle asks for more cells than the budget holds: the grid
// is served with coarser cells, and every query still meets both
// triangles as a scan of them does.
TEST(CollisionGridTest, AGridPastTheCellBudgetGetsCoarserCellsAndStillCollides)
{
    TRIANGLES triangles;
    Add(triangles, {-500, -500, 0}, {500, -500, 0}, {0, 500, 0});
    Add(triangles, {1e8f, 1e8f, 0.0f}, {1e8f + 512, 1e8f, 0.0f}, {1e8f, 1e8f + 512, 0.0f});  // 10^5 cells away
    COLLISION_GRID grid;
    ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(triangles)));
    const uint64_t cells = uint64_t(grid.GetCellCount(0)) * uint64_t(grid.GetCellCount(1)) *
                           uint64_t(grid.GetCellCount(2));
    EXPECT_EQ(grid.GetCells().size(), cells);
    EXPECT_LE(cells, COLLISION_GRID::kMaxCells);
    for (const qzsPoint3f& above : {qzsPoint3f(0, 0, 100), qzsPoint3f(1e8f + 64, 1e8f + 64, 100.0f)}) {
        const qzsPoint3f down(0, 0, -200);
        PHYSIC_HIT expected, got;
        ASSERT_TRUE(ScanRay(triangles, above, down, expected));
        ASSERT_TRUE(grid.RayCast(above, down, got)) << above.x;
        EXPECT_EQ(got.id, expected.id);
        EXPECT_EQ(got.timeOfImpact, expected.timeOfImpact);

        const qzsSphere sphere(above, 10.0f);
        float expectedDistance = 200.0f, gotDistance = 200.0f;
        std::vector<int32_t> ids;
        int32_t id = -1;
        ASSERT_TRUE(ScanSphere(triangles, sphere, down, expectedDistance, ids));
        ASSERT_TRUE(grid.SweepSphere(sphere, down, gotDistance, id)) << above.x;
        EXPECT_EQ(gotDistance, expectedDistance);

        auto body = Ball(10.0f);
        body->SetPosition(&above);
        const float move[3] = {down.x, down.y, down.z};
        PHYSIC_HIT expectedBody, gotBody;
        ASSERT_TRUE(ScanBody(triangles, *body, move, expectedBody));
        ASSERT_TRUE(grid.SweepBody(body.get(), move, gotBody)) << above.x;
        EXPECT_EQ(gotBody.timeOfImpact, expectedBody.timeOfImpact);
        EXPECT_EQ(gotBody.point, expectedBody.point);
    }
}

TEST(CollisionGridTest, AGridWithoutFiniteBoundsIsRefused)
{
    COLLISION_GRID grid;
    PHYSIC_HIT hit;
    auto bad = StaticTrianglesOf({});
    bad->triangles.resize(1);
    bad->min = qzsPoint3f(0.0f), bad->max = qzsPoint3f(NAN, 0.0f, 0.0f);
    EXPECT_FALSE(BuildCollisionGrid(grid, 1000.0f, std::move(bad)));
    // Bounds whose span is beyond single precision: too wide for any cell.
    auto wide = StaticTrianglesOf({});
    wide->triangles.resize(1);
    wide->min = qzsPoint3f(-3e38f), wide->max = qzsPoint3f(3e38f);
    EXPECT_FALSE(BuildCollisionGrid(grid, 1000.0f, std::move(wide)));
    EXPECT_TRUE(grid.GetCells().empty());
    // No list or no triangles: no cells, every query false.
    EXPECT_TRUE(BuildCollisionGrid(grid, 1000.0f, nullptr));
    EXPECT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf({})));
    EXPECT_FALSE(grid.RayCast({0, 0, 100}, {0, 0, -200}, hit));
}

// The engine meshes need the engine's class registry.
using CollisionGridMeshTest = EngineTest;

TEST_F(CollisionGridMeshTest, EngineMeshTrianglesAndTheFlipFlag)
{
    qzsMatrix3x4 shift(1.0f);
    shift.o() = qzsPoint3f(10.0f, 20.0f, 30.0f);
    // A stream mesh of two submeshes: ids are submesh indices, corners are
    // relative to each submesh's first vertex.
    qztPtr<qzcMeshStream> stream(static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream)));
    stream->AllocVertices(6);
    const qzsPoint3f corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {2, 0, 5}, {0, 2, 5}};
    for (int i = 0; i < 6; ++i)
        stream->GetVertices()[i] = corners[i];
    stream->AllocIndices(9);
    const uint16_t indices[9] = {0, 1, 2, 0, 1, 2, 0, 1, 7};  // the last triangle points outside
    for (int i = 0; i < 9; ++i)
        stream->GetIndices()[i] = indices[i];
    stream->AllocSubMeshes(2);
    stream->GetSubMeshesInfo()[0] = {0, 0, 1, 0, 3, 0, 0, 0};
    stream->GetSubMeshesInfo()[1] = {0, 3, 2, 36, 3, 0, 0, 0};
    for (const bool flip : {false, true}) {
        STATIC_TRIANGLE_LIST list;
        FillStaticTriangles(list, stream.get(), shift, flip);
        ASSERT_EQ(list.triangles.size(), 2u) << flip;
        EXPECT_EQ(list.triangles[0].id, 0);
        EXPECT_EQ(list.triangles[1].id, 1);
        COLLISION_TRIANGLE t;
        t.Set(list.triangles[1].corners[0], list.triangles[1].corners[1], list.triangles[1].corners[2]);
        EXPECT_EQ(t.normal.z, flip ? -1.0f : 1.0f);
        EXPECT_EQ(list.triangles[1].corners[flip ? 2 : 0], qzsPoint3f(10.0f, 20.0f, 35.0f));
        EXPECT_EQ(list.min, qzsPoint3f(-990.0f, -980.0f, -970.0f));
        EXPECT_EQ(list.max, qzsPoint3f(1012.0f, 1022.0f, 1035.0f));
    }
    // Any other mesh: positions three at a time, id 0, the flag ignored.
    qztPtr<qzcMeshEx> positions(static_cast<qzcMeshEx*>(qzCreate(qzCLASS_MeshEx)));
    positions->AllocVertices(4);
    for (int i = 0; i < 3; ++i)
        positions->GetVertices()[i] = corners[i];
    STATIC_TRIANGLE_LIST list;
    FillStaticTriangles(list, positions.get(), shift, true);
    ASSERT_EQ(list.triangles.size(), 1u);
    EXPECT_EQ(list.triangles[0].id, 0);
    EXPECT_EQ(list.triangles[0].corners[0], qzsPoint3f(10.0f, 20.0f, 30.0f));
    FillStaticTriangles(list, nullptr, shift, false);
    EXPECT_TRUE(list.triangles.empty());
}

// A body's repeated sweeps through the triangles kept near it answer as the
// grid's own walk, to the bit and ties included: bodies resting on a floor
// of tiles at a cell boundary with a fall of a centimetre a frame, bodies
// sliding over a height field, and bodies crossing walls, slivers and copies
// of triangles over several cells, each swept again and again as it moves a
// little, turns, or is set down somewhere else.
TEST(CollisionGridTest, SweepsWithTheTrianglesKeptNearABodyAnswerAsTheGridsWalk)
{
    std::mt19937 random(57);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), one(0.0f, 1.0f);
    struct CASE {
        const char* what;
        TRIANGLES triangles;
        float restZ;  // NaN: bodies start anywhere
    };
    std::vector<CASE> cases;
    cases.push_back({"tiles at a cell boundary", SpanningMesh(random), -200.0f});
    cases.push_back({"spanning mesh", SpanningMesh(random), std::nanf("")});
    cases.push_back({"height field", HeightField(23, 300.0f, random), std::nanf("")});
    int hits = 0, rebuilt = 0;
    for (const CASE& c : cases) {
        COLLISION_GRID grid;
        ASSERT_TRUE(BuildCollisionGrid(grid, 1000.0f, StaticTrianglesOf(c.triangles))) << c.what;
        const qzsPoint3f lo = grid.GetMin() + 1200.0f, hi = grid.GetMax() - 1200.0f;
        COLLISION_GRID::NEARBY nearby;
        for (int n = 0; n < 150; ++n) {
            const float radius = n % 3 == 0 ? 30.0f : 10.0f;
            auto body = Ball(radius);
            qzsPoint3f at = Random(random, lo, hi);
            qzsPoint3f move(unit(random) * 40.0f, unit(random) * 40.0f, unit(random) * 40.0f);
            if (!std::isnan(c.restZ)) {
                // Resting 0.01 above the tiles (their cells' boundary lies
                // near), or just into them, falling a centimetre.
                at.z = c.restZ + radius + (n % 4 == 0 ? -0.05f : 0.01f);
                move = qzsPoint3f(unit(random) * 2.0f, unit(random) * 2.0f, -1.09f);
            }
            for (int step = 0; step < 12; ++step) {
                SCOPED_TRACE(std::string(c.what) + " body " + std::to_string(n) + " step " + std::to_string(step));
                body->SetPosition(&at);
                const float d[3] = {move.x, move.y, move.z};
                PHYSIC_HIT expected, got;
                const bool hit = grid.SweepBody(body.get(), d, expected);
                const COLLISION_GRID* keptBefore = nearby.grid;
                const qzsPoint3f lowBefore = nearby.low;
                ASSERT_EQ(grid.SweepBodyNear(body.get(), d, got, nearby), hit);
                rebuilt += keptBefore != nearby.grid || !(lowBefore == nearby.low);
                ASSERT_EQ(got.timeOfImpact, expected.timeOfImpact);
                ASSERT_EQ(got.depth, expected.depth);
                ASSERT_EQ(got.startedInContact, expected.startedInContact);
                ASSERT_EQ(got.normal, expected.normal);
                ASSERT_EQ(got.point, expected.point);
                hits += hit;
                // On a little along the motion, the rest of it left; now and
                // then a turn, or a slide along the contact.
                const float fraction = step % 3 == 0 ? 1e-4f : 0.05f + 0.3f * one(random);
                at = at + move * fraction;
                move = move * (1.0f - fraction);
                if (step % 5 == 4)
                    move = qzsPoint3f(move.y, -move.x, move.z);
                if (hit && step % 2 == 1) {
                    const qzsPoint3f m = expected.normal;
                    move = move - m * ((move * m) / std::max(m * m, 1e-12f));
                }
            }
        }
    }
    // The scenes exercised what they are for.
    EXPECT_GT(hits, 500);
    EXPECT_GT(rebuilt, 100);
}
