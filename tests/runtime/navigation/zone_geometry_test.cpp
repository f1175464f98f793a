// A zone's geometry against an oracle of its own in double precision: the
// prism's planes made here from the zone's points and depth, containment
// with its 0.01 slack, and the first time a segment or a moving sphere is
// inside, found by dense sampling, through random convex prisms of either
// winding; the plane counts, the insertion places of new points, the
// faces built for the physics world, and the path finder's push of a
// sphere out of the volume and way round it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "tests/runtime/navigation/navigation_points.h"
#include "tests/runtime/physics/double_geometry.h"
#include "tests/support/capture_log.h"

namespace {

using reference::Cross;
using reference::D3;
using reference::Dot;
using reference::Unit;

constexpr double kSlack = 0.01;

struct PLANE {
    D3 n;
    double d;
};

PLANE Through(const D3& a, const D3& b, const D3& c)
{
    const D3 n = Unit(Cross(b - a, c - a));
    return {n, -Dot(n, a)};
}

// The prism's planes, made as the zone's description says.
std::vector<PLANE> OraclePlanes(const std::vector<qzsPoint3f>& points, double depth)
{
    std::vector<D3> p;
    for (const qzsPoint3f& q : points)
        p.emplace_back(q);
    const size_t n = p.size();
    const D3 normal = Unit(Cross(p[1] - p[0], p[2] - p[0]));
    const D3 off = normal * depth;
    std::vector<PLANE> planes = {Through(p[0], p[1], p[2]), Through(p[2] + off, p[1] + off, p[0] + off)};
    for (size_t k = 0; k < n; ++k) {
        const size_t j = (k + 1) % n;
        planes.push_back(Through(p[j], p[k], p[j] + off));
    }
    return planes;
}

// The least distance of the sphere's reach to a plane: inside when it is
// above -0.01.
double Reach(const std::vector<PLANE>& planes, const D3& centre, double radius)
{
    double least = INFINITY;
    for (const PLANE& plane : planes)
        least = std::min(least, Dot(plane.n, centre) + plane.d + radius);
    return least;
}

// The first sampled time at which the moving sphere has crossed into every
// plane, -1 for none; `clear` tells whether it goes well in or stays well out, so that
// grazing a face or an edge is left undecided.
double FirstInside(const std::vector<PLANE>& planes, const D3& origin, const D3& delta, double radius, bool& clear)
{
    constexpr int kSamples = 20000;
    double first = -1.0, deepest = -INFINITY;
    for (int i = 0; i <= kSamples; ++i) {
        const double s = double(i) / kSamples;
        const double reach = Reach(planes, origin + delta * s, radius);
        deepest = std::max(deepest, reach);
        // The entry is where the planes are crossed, the slack apart.
        if (first < 0.0 && reach >= 0.0)
            first = s;
    }
    clear = deepest > 1.0 || deepest < -1.0;
    return first;
}

class ZoneGeometryTest : public EngineTest {
protected:
    void TearDown() override
    {
        for (ZONE* zone : zones) {
            zone->~ZONE();
            ::operator delete(zone);
        }
        zones.clear();
        EngineTest::TearDown();
    }
    // A zone holding the points as given (no insertion rule), rebuilt.
    ZONE* MakeZone(const std::vector<qzsPoint3f>& points, float depth)
    {
        ZONE* zone = new (::operator new(sizeof(ZONE))) ZONE();
        for (const qzsPoint3f& p : points)
            zone->points.add(p);
        zone->depth = depth;
        zone->Rebuild();
        zones.push_back(zone);
        return zone;
    }
    // A convex polygon on a circle in a random plane, in random winding.
    std::vector<qzsPoint3f> RandomPolygon(std::mt19937& random)
    {
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const int count = 3 + int(random() % 6);
        D3 axis = Unit(D3(unit(random), unit(random), unit(random)));
        D3 u = Unit(Cross(axis, std::fabs(axis.x) < 0.9 ? D3(1, 0, 0) : D3(0, 1, 0)));
        D3 w = Cross(axis, u);
        const D3 centre(unit(random) * 200, unit(random) * 200, unit(random) * 200);
        const double radius = 30 + 70 * (unit(random) + 1);
        std::vector<double> angles;
        for (int i = 0; i < count; ++i)
            angles.push_back((double(i) + 0.3 * unit(random)) * 2.0 * 3.14159265358979 / count);
        std::vector<qzsPoint3f> points;
        for (double a : angles)
            points.push_back(reference::ToFloat(centre + u * (radius * std::cos(a)) + w * (radius * std::sin(a))));
        if (random() % 2)
            std::reverse(points.begin(), points.end());
        return points;
    }

    std::vector<ZONE*> zones;
};

} // namespace

TEST_F(ZoneGeometryTest, ContainmentKeepsItsSlackOfOneHundredth)
{
    ZONE* zone = MakeZone({P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)}, 50);
    EXPECT_EQ(zone->planes.size(), 6);
    struct CASE {
        qzsPoint3f point;
        bool inside;
    };
    const CASE cases[] = {
        {P(50, 50, 25), true},      {P(0, 50, 25), true},      {P(-0.009, 50, 25), true},
        {P(-0.01, 50, 25), false},  {P(-0.02, 50, 25), false}, {P(50, 50, -0.009), true},
        {P(50, 50, -0.01), false},  {P(50, 50, 50.009), true}, {P(50, 100.02, 25), false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(zone->IsInside(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_TRUE(zone->IsSphereInside(qzsPoint3f(-5.0f, 50.0f, 25.0f), 5.0f));
    EXPECT_FALSE(zone->IsSphereInside(qzsPoint3f(-5.0f, 50.0f, 25.0f), 4.99f));

    // Two points bound nothing: nothing is inside, nothing is built.
    ZONE* line = MakeZone({P(0, 0, 0), P(100, 0, 0)}, 50);
    EXPECT_EQ(line->planes.size(), 0);
    EXPECT_FALSE(line->IsInside(qzsPoint3f(50.0f, 0.0f, 0.0f)));
    FACE_LIST faces;
    line->BuildFaces(faces);
    EXPECT_TRUE(faces.faces.empty());
    // Three points: five planes.
    EXPECT_EQ(MakeZone({P(0, 0, 0), P(100, 0, 0), P(0, 100, 0)}, 50)->planes.size(), 5);
}

TEST_F(ZoneGeometryTest, SegmentsAndSpheresMeetRandomPrismsWhereTheOracleSays)
{
    std::mt19937 random(8121);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int checked = 0, hits = 0;
    for (int prism = 0; prism < 60; ++prism) {
        const std::vector<qzsPoint3f> points = RandomPolygon(random);
        const float depth = float(10 + 90 * (unit(random) + 1) / 2);
        ZONE* zone = MakeZone(points, depth);
        const std::vector<PLANE> planes = OraclePlanes(points, depth);
        ASSERT_EQ(size_t(zone->planes.size()), planes.size());
        qzsPoint3f centreF;
        ASSERT_TRUE(zone->GetVolumeCentre(centreF));
        const D3 centre(centreF);
        for (int segment = 0; segment < 20; ++segment) {
            const D3 origin = centre + D3(unit(random), unit(random), unit(random)) * 400;
            // Half aim at a point of the volume (a mix of its corners), half
            // anywhere near it.
            D3 target = centre + D3(unit(random), unit(random), unit(random)) * 150;
            if (segment % 4 < 2) {
                D3 sum(0, 0, 0);
                double weights = 0.0;
                for (const qzsPoint3f& p : points)
                    for (double along : {0.0, double(depth)}) {
                        const double weight = unit(random) + 1.0;
                        sum = sum + (D3(p) + D3(zone->normal) * along) * weight;
                        weights += weight;
                    }
                target = sum * (1.0 / weights);
            }
            const D3 delta = (target - origin) * (1.0 + (unit(random) + 1));
            const double radius = segment % 2 ? 0.0 : 5 + 10 * (unit(random) + 1);
            bool clear;
            const double first = FirstInside(planes, origin, delta, radius, clear);
            if (!clear)
                continue;
            ++checked;
            const qzsPoint3f o = reference::ToFloat(origin), v = reference::ToFloat(delta);
            if (radius == 0.0) {
                float t = -1.0f;
                const bool hit = zone->IntersectSegment(o, v, t);
                ASSERT_EQ(hit, first >= 0.0) << prism << " " << segment;
                if (hit) {
                    EXPECT_NEAR(t, first, 2e-4) << prism << " " << segment;
                }
                float clipped = -1.0f;
                if (Reach(planes, origin, 0.0) <= -kSlack) {
                    ASSERT_EQ(zone->ClipSegment(o, v, clipped), hit);
                    if (hit) {
                        EXPECT_EQ(clipped, t);
                    }
                }
            } else {
                float enter = -1.0f, exit = -1.0f;
                const bool hit = zone->SweepSphere(qzsSphere(o, float(radius)), v, enter, exit);
                ASSERT_EQ(hit, first >= 0.0) << prism << " " << segment;
                if (hit) {
                    EXPECT_NEAR(enter, first, 2e-4) << prism << " " << segment;
                    EXPECT_GE(exit, enter);
                }
            }
            hits += first >= 0.0;
        }
    }
    // Enough cases of both kinds were decided.
    EXPECT_GT(checked, 600);
    EXPECT_GT(hits, 150);
    EXPECT_LT(hits, checked - 150);
}

TEST_F(ZoneGeometryTest, ASegmentStartingInsideAnswersZeroAndClippingSkipsThatTest)
{
    ZONE* zone = MakeZone({P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)}, 50);
    const qzsPoint3f inside(50.0f, 50.0f, 25.0f), out(0.0f, 0.0f, 100.0f);
    float t = -1.0f;
    ASSERT_TRUE(zone->IntersectSegment(inside, out, t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_FALSE(zone->ClipSegment(inside, out, t));
    // Down through both end faces: the entry time; ending inside: the
    // latest entry.
    ASSERT_TRUE(zone->IntersectSegment(qzsPoint3f(50.0f, 50.0f, 100.0f), qzsPoint3f(0.0f, 0.0f, -200.0f), t));
    EXPECT_FLOAT_EQ(t, 0.25f);
    ASSERT_TRUE(zone->IntersectSegment(qzsPoint3f(50.0f, 50.0f, 100.0f), qzsPoint3f(0.0f, 0.0f, -80.0f), t));
    EXPECT_FLOAT_EQ(t, 50.0f / 80.0f);
}

TEST_F(ZoneGeometryTest, NewPointsGoWhereThePolygonStaysConvexAndFlat)
{
    struct CASE {
        std::vector<qzsPoint3f> points;
        qzsPoint3f candidate;
        int32_t index;
    };
    const std::vector<qzsPoint3f> square = {P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)};
    const CASE cases[] = {
        {{}, P(5, 5, 5), 0},
        {{P(0, 0, 0)}, P(0.05, 0, 0), -1},  // closer than 0.1
        {{P(0, 0, 0)}, P(0.2, 0, 0), 1},
        {{P(0, 0, 0), P(100, 0, 0)}, P(100.05, 0, 0), -1},  // closer than 0.1 to the last
        {{P(0, 0, 0), P(100, 0, 0)}, P(200, 0.1, 0), -1},   // in line
        {{P(0, 0, 0), P(100, 0, 0)}, P(100, 100, 0), 2},
        {{P(0, 0, 0), P(100, 0, 0), P(100, 100, 0)}, P(0, 100, 0.002), -1},  // off the plane
        {{P(0, 0, 0), P(100, 0, 0), P(100, 100, 0)}, P(0, 100, 0), 3},       // after the last
        {square, P(50, -20, 0), 1},   // beyond the edge 0 -> 1
        {square, P(120, 50, 0), 2},   // beyond the edge 1 -> 2
        {square, P(50, 120, 0), 3},   // beyond the edge 2 -> 3
        {square, P(-20, 50, 0), 4},   // beyond the closing edge: appended
        {square, P(50, 50, 0), -1},   // inside
    };
    for (const CASE& c : cases) {
        ZONE* zone = MakeZone(c.points, 10);
        EXPECT_EQ(zone->FindInsertIndex(c.candidate), c.index)
            << c.points.size() << ": " << c.candidate.x << " " << c.candidate.y << " " << c.candidate.z;
    }
    // Added one by one, a square in either winding keeps its order.
    for (const bool reversed : {false, true}) {
        ZONE* zone = MakeZone({}, 10);
        std::vector<qzsPoint3f> order = square;
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (const qzsPoint3f& p : order)
            EXPECT_TRUE(zone->AddPoint(p));
        ASSERT_EQ(zone->points.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(zone->points[i], order[size_t(i)]);
        EXPECT_EQ(zone->normal, qzsPoint3f(0.0f, 0.0f, reversed ? -1.0f : 1.0f));
    }
}

TEST_F(ZoneGeometryTest, FacesAreWoundByTheFlipFlagAndFollowEveryChange)
{
    ZONE* zone = MakeZone({P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)}, 50);
    // The normal of a face from its first three points.
    const auto normalOf = [](const FACE& face) {
        return Unit(Cross(D3(face.points[1]) - D3(face.points[0]), D3(face.points[2]) - D3(face.points[0])));
    };
    for (const bool flip : {false, true}) {
        zone->flipFaces = flip ? 1 : 0;
        zone->dirty = 1;
        FACE_LIST faces;
        zone->BuildFaces(faces);
        ASSERT_EQ(faces.faces.size(), 6u);
        EXPECT_EQ(zone->dirty, 0);
        // Clear: every face looks out of the volume; set: into it.
        const double sign = flip ? -1.0 : 1.0;
        EXPECT_NEAR(normalOf(faces.faces[0]).z, -sign, 1e-9);
        EXPECT_NEAR(normalOf(faces.faces[1]).z, sign, 1e-9);
        EXPECT_EQ(faces.faces[1].points[0].z, 50.0f);
        EXPECT_NEAR(normalOf(faces.faces[2]).y, -sign, 1e-9);  // the edge along y = 0
        EXPECT_NEAR(normalOf(faces.faces[5]).x, -sign, 1e-9);  // the closing edge along x = 0
    }
    // The cache answers while nothing changed; a new depth rebuilds it.
    FACE_LIST cached;
    zone->BuildFaces(cached);
    EXPECT_EQ(cached.faces.size(), 6u);
    zone->SetDepth(20);
    FACE_LIST deeper;
    zone->BuildFaces(deeper);
    EXPECT_EQ(deeper.faces[1].points[0].z, 20.0f);
    zone->TranslatePoints(qzsPoint3f(0.0f, 0.0f, 5.0f));
    FACE_LIST moved;
    zone->BuildFaces(moved);
    EXPECT_EQ(moved.faces[0].points[0].z, 5.0f);
}

TEST(ExtendBoundsTest, TheBoxGrowsOnEachAxisToHoldThePoint)
{
    qzsPoint3f low(0.0f, 0.0f, 0.0f), high(1.0f, 1.0f, 1.0f);
    ExtendBounds(P(2, -3, 0.5), low, high);
    EXPECT_EQ(low, P(0, -3, 0));
    EXPECT_EQ(high, P(2, 1, 1));
    // An empty box (min above max) takes the first point on both sides.
    qzsPoint3f emptyLow(1e6f, 1e6f, 1e6f), emptyHigh(-1e6f, -1e6f, -1e6f);
    ExtendBounds(P(4, 5, 6), emptyLow, emptyHigh);
    EXPECT_EQ(emptyLow, P(4, 5, 6));
    EXPECT_EQ(emptyHigh, P(4, 5, 6));
}

// The sphere leaves through the nearest wall ahead of it, seen from the
// volume's centre on the plane; radius + 1 beyond that wall. A sphere at
// the centre has no wall ahead and stays.
TEST_F(ZoneGeometryTest, PushOutsideLeavesThroughTheNearestWallAhead)
{
    // [0, 100]^2 on the ground, 50 deep: the volume's centre (50 50 25).
    ZONE* zone = MakeZone({P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)}, 50);
    qzsPlane level;
    level.create(P(0, 0, 25), P(1, 0, 25), P(0, 1, 25));
    struct CASE {
        D3 centre;
        float radius;
        D3 expected;
    };
    const CASE cases[] = {
        // Along +x: the wall x = 100, then 6 beyond it.
        {{60, 50, 25}, 5, {106, 50, 25}},
        // Along -y from the centre: the wall y = 0, 3 beyond it.
        {{50, 20, 25}, 2, {50, -3, 25}},
        // Diagonally: the corner's two walls at the same s; the first in
        // the list (y = 0) wins.
        {{70, 30, 25}, 1, {100, -2, 25}},
        // Rising as it goes: the far end (z = 50) is met first, at s = 5 / 3
        // along (10 0 15), and the sphere ends 6 above it.
        {{60, 50, 40}, 5, {50 + 50.0 / 3, 50, 56}},
        // At the centre: nothing ahead.
        {{50, 50, 25}, 5, {50, 50, 25}},
    };
    for (const CASE& c : cases) {
        qzsPoint3f out;
        zone->PushOutside(qzsSphere(reference::ToFloat(c.centre), c.radius), level, out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-3) << c.centre.x << " " << c.centre.y;
        EXPECT_NEAR(out.y, c.expected.y, 1e-3) << c.centre.x << " " << c.centre.y;
        EXPECT_NEAR(out.z, c.expected.z, 1e-3) << c.centre.x << " " << c.centre.y;
    }
}

// Across the square from -x to +x at mid height, cut by the upright plane
// through the segment (front: y < 50): only the two upright edges in front,
// at (0 0) and (100 0), come near the level plane; each gives its corner at
// the level pushed 15 away from the centre; the way turns to the one more
// ahead first, then to the other, then the end.
TEST_F(ZoneGeometryTest, BuildDetourGoesRoundTheFrontCorners)
{
    ZONE* zone = MakeZone({P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)}, 50);
    const qzsPoint3f start = P(-50, 50, 25), end = P(150, 50, 25);
    qzsPlane cut;
    cut.create(start, end, start + P(0, 0, 1));
    ASSERT_NEAR(cut.normal.y, -1.0f, 1e-6) << "front: y below 50";
    const D3 centre(50, 50, 25);
    const auto pushed = [&](const D3& corner) { return corner + Unit(corner - centre) * 15.0; };
    const std::vector<D3> expected = {D3(start), pushed(D3(0, 0, 25)), pushed(D3(100, 0, 25)), D3(end)};
    std::vector<qzsPoint3f> out;
    zone->BuildDetour(cut, start, end, 5.0f, out);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-3) << i;
        EXPECT_NEAR(out[i].z, expected[i].z, 1e-3) << i;
    }
    // A cut that leaves every corner behind gives the start and the end
    // alone.
    qzsPlane behind;
    behind.create(P(0, 200, 0), P(1, 200, 0), P(0, 200, 1));
    if (behind.distance(P(50, 50, 25)) > 0)
        behind.create(P(1, 200, 0), P(0, 200, 0), P(0, 200, 1));
    out.clear();
    zone->BuildDetour(behind, start, end, 5.0f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front(), start);
    EXPECT_EQ(out.back(), end);
}
