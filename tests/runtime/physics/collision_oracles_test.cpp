// The collision primitives on random cases away from touching, against
// references worked out in double precision here: the segment against a
// box by slabs, the triangle against a box by clipping, two triangles by
// the line where their planes meet, sphere sweeps by bisection of the
// distance.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/physics/collision_primitives.h"
#include "tests/runtime/physics/double_geometry.h"

using reference::D3;

namespace {

// The engine is seeded once per test, so its raw sequence repeats on every run. The standard fixes
// the output of mt19937 but not the mapping of uniform_real_distribution, so "case n" in a failure
// message may be a different case with another standard library.
class RANDOM {
public:
    explicit RANDOM(uint32_t seed) : m_engine(seed) {}
    double Between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_engine); }
    // Draws from a cube, so a point can lie up to reach * sqrt(3) from the origin. The three calls
    // are constructor arguments in parentheses, whose order of evaluation C++ leaves open.
    D3 Point(double reach) { return D3(Between(-reach, reach), Between(-reach, reach), Between(-reach, reach)); }

private:
    std::mt19937 m_engine;
};

// Exactly representable in float, so the reference and the code see the
// same numbers.
D3 Snapped(const D3& p) { return D3(float(p.x), float(p.y), float(p.z)); }

// Callers pass corners that went through Snapped, so the narrowing to float loses nothing.
COLLISION_TRIANGLE MakeTriangle(const D3& a, const D3& b, const D3& c)
{
    COLLISION_TRIANGLE t;
    t.Set(reference::ToFloat(a), reference::ToFloat(b), reference::ToFloat(c));
    return t;
}

// Entry and exit times of the line through the segment by slabs.
bool SlabTimes(const D3& min, const D3& max, const D3& origin, const D3& segment, double& enter, double& leave)
{
    // The interval starts wider than the times met here, so the first axis replaces both ends and
    // the later axes can only narrow it.
    enter = -1e300, leave = 1e300;
    for (int axis = 0; axis < 3; ++axis) {
        // Nothing here guards against a zero component; the caller drops segments with a component
        // of 0.05 or less before it uses the result. With a slab of -1 to 1, origin -3 and segment
        // 4, the times are 0.5 and 1.
        double a = (min[axis] - origin[axis]) / segment[axis], b = (max[axis] - origin[axis]) / segment[axis];
        // A negative component reaches the max face first, so the two times come out reversed.
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a), leave = std::min(leave, b);
    }
    // The times belong to the unbounded line. Whether they fall within the segment, 0 to 1, is
    // left to the caller.
    return enter <= leave;
}

// The triangle clipped by the box's six half-spaces grown by margin;
// whether anything remains.
bool ClippedTriangleRemains(const D3 corners[3], const D3& min, const D3& max, double margin)
{
    // Each half-space cuts the polygon left by the one before it, starting from the triangle
    // itself.
    std::vector<D3> polygon(corners, corners + 3);
    for (int axis = 0; axis < 3; ++axis)
        for (int sense = 0; sense < 2; ++sense) {
            // Keep the points with sign * (p - bound) <= 0.
            const double bound = sense ? max[axis] + margin : min[axis] - margin;
            // The sign turns both bounds into one test: for the min face, p >= bound becomes -(p -
            // bound) <= 0.
            const double sign = sense ? 1.0 : -1.0;
            std::vector<D3> kept;
            for (size_t i = 0; i < polygon.size(); ++i) {
                const D3& p = polygon[i];
                // The index wraps, so the edge from the last corner back to the first is cut too.
                const D3& q = polygon[(i + 1) % polygon.size()];
                const double dp = sign * (p[axis] - bound), dq = sign * (q[axis] - bound);
                if (dp <= 0.0)
                    kept.push_back(p);
                // Both signs must be strict. A corner exactly on the bound is already kept by the
                // test above and would otherwise be added twice. With dp = 1 and dq = -3 the new
                // point lies 1/4 of the way from p to q.
                if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0))
                    kept.push_back(p + (q - p) * (dp / (dp - dq)));
            }
            polygon.swap(kept);
            if (polygon.empty())
                return false;
        }
    // A remainder of no area, such as one corner resting on a face, still counts, because points
    // on the bound are kept.
    return true;
}

// Where the edges of triangle t cross the plane (n, d), as an interval of
// positions along the direction; false when no edge crosses it.
bool PlaneCrossing(const D3 t[3], const D3& n, double d, const D3& along, double ends[2], D3 points[2])
{
    int found = 0;
    // Going round three corners, the side changes either twice or not at all, so two crossings are
    // enough.
    for (int i = 0; i < 3 && found < 2; ++i) {
        const D3& a = t[i];
        const D3& b = t[(i + 1) % 3];
        const double da = Dot(n, a) + d, db = Dot(n, b) + d;
        // A corner exactly on the plane counts as being on the positive side, so the two edges
        // that share it are judged alike and the number of crossings stays even.
        if ((da < 0.0) == (db < 0.0))
            continue;
        // The signs differ here, so da - db cannot be zero. With da = -1 and db = 3 the fraction
        // is -1 / -4 = 0.25.
        points[found] = a + (b - a) * (da / (da - db));
        ends[found] = Dot(points[found], along);
        ++found;
    }
    if (found < 2)
        return false;
    // The points are swapped along with the positions, so points[i] stays the point at ends[i];
    // the caller picks its expected segment ends by that pairing.
    if (ends[0] > ends[1]) {
        std::swap(ends[0], ends[1]);
        std::swap(points[0], points[1]);
    }
    return true;
}

double Distance(const D3& a, const D3& b) { return reference::Length(a - b); }

} // namespace

TEST(CollisionOraclesTest, TheSegmentAgainstABoxAgreesWithSlabs)
{
    RANDOM random(11);
    int hits = 0, misses = 0;
    for (int n = 0; n < 4000; ++n) {
        const D3 centre = Snapped(random.Point(5.0));
        const D3 half = Snapped(D3(random.Between(0.5, 3), random.Between(0.5, 3), random.Between(0.5, 3)));
        const D3 origin = Snapped(random.Point(12.0));
        // Aims at a point within 4 of the centre on each axis, then scales the way there. Factors
        // below 1 tend to stop short of the box and factors above 1 to run past it, which gives
        // both hits and misses.
        const D3 segment = Snapped((centre + random.Point(4.0) - origin) * random.Between(0.3, 2.0));
        bool usable = true;
        for (int axis = 0; axis < 3; ++axis)
            usable &= std::fabs(segment[axis]) > 0.05;
        const D3 min = centre - half, max = centre + half;
        // From inside, the slab entry time is not positive and would be expected as a miss, while
        // IntersectSegmentAabb answers such an origin with t = 0. These cases are left out here.
        bool originInside = true;
        for (int axis = 0; axis < 3; ++axis)
            originInside &= origin[axis] >= min[axis] && origin[axis] <= max[axis];
        if (!usable || originInside)
            continue;
        double enter, leave;
        const bool line = SlabTimes(min, max, origin, segment, enter, leave);
        // Away from touching: no time near an end of the segment or of the
        // other slab, no grazing pass.
        if (line && (std::fabs(leave - enter) < 1e-3 || std::fabs(enter) < 1e-3 || std::fabs(enter - 1.0) < 1e-3 ||
                     std::fabs(leave) < 1e-3 || std::fabs(leave - 1.0) < 1e-3))
            continue;
        // The exit time needs no test of its own: it is never before the entry, so an entry within
        // 0 to 1 is enough.
        const bool expected = line && enter >= 0.0 && enter <= 1.0;
        const AABB box(reference::ToFloat(centre), reference::ToFloat(half));
        // Starts outside 0 to 1, so a hit that left t unwritten would fail the comparison below.
        float t = -5.0f;
        const bool got =
            IntersectSegmentAabb(box, reference::ToFloat(origin), reference::ToFloat(segment), t);
        ASSERT_EQ(got, expected) << "case " << n;
        if (expected) {
            EXPECT_NEAR(t, enter, 1e-4) << "case " << n;
            ++hits;
        } else {
            ++misses;
        }
    }
    // Guards against the filters above dropping so many cases that the test passes having checked
    // almost nothing.
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}

TEST(CollisionOraclesTest, TheTriangleAgainstABoxAgreesWithClipping)
{
    RANDOM random(12);
    int overlaps = 0, apart = 0;
    for (int n = 0; n < 10000; ++n) {
        const D3 centre = Snapped(random.Point(2.0));
        const D3 half = Snapped(D3(random.Between(0.3, 2), random.Between(0.3, 2), random.Between(0.3, 2)));
        const D3 base = random.Point(5.0);
        const D3 corners[3] = {Snapped(base + random.Point(3.0)), Snapped(base + random.Point(3.0)),
                               Snapped(base + random.Point(3.0))};
        // The cross product's length is twice the area, so triangles with an area below 0.05 are
        // dropped as near-degenerate.
        if (reference::Length(reference::Cross(corners[1] - corners[0], corners[2] - corners[0])) < 0.1)
            continue;
        const D3 min = centre - half, max = centre + half;
        // If the answer is the same for a box 1e-3 larger and one 1e-3 smaller, float rounding
        // should not change it. The half sizes are at least about 0.3, so shrinking cannot turn
        // the box inside out.
        const bool grown = ClippedTriangleRemains(corners, min, max, 1e-3);
        const bool shrunk = ClippedTriangleRemains(corners, min, max, -1e-3);
        if (grown != shrunk)
            continue;  // touching
        const COLLISION_TRIANGLE triangle = MakeTriangle(corners[0], corners[1], corners[2]);
        const AABB box(reference::ToFloat(centre), reference::ToFloat(half));
        ASSERT_EQ(TriangleBoxOverlap(triangle, box), grown) << "case " << n;
        (grown ? overlaps : apart) += 1;
    }
    EXPECT_GT(overlaps, 500);
    EXPECT_GT(apart, 500);
}

TEST(CollisionOraclesTest, TwoTrianglesMeetAlongThePlanesLine)
{
    RANDOM random(13);
    int meeting = 0, apart = 0;
    for (int n = 0; n < 6000; ++n) {
        D3 v[3], u[3];
        for (D3& p : v)
            p = Snapped(random.Point(4.0));
        const D3 shift = random.Point(2.0);
        for (D3& p : u)
            p = Snapped(random.Point(4.0) + shift);
        const D3 nv = reference::Cross(v[1] - v[0], v[2] - v[0]), nu = reference::Cross(u[1] - u[0], u[2] - u[0]);
        if (reference::Length(nv) < 1.0 || reference::Length(nu) < 1.0)
            continue;
        const D3 unitV = reference::Unit(nv), unitU = reference::Unit(nu);
        // The planes are written as n . p + d = 0 with unit normals, so n . p + d is a signed
        // distance in the tests below.
        const double dv = -Dot(unitV, v[0]), du = -Dot(unitU, u[0]);
        bool nearPlane = false;
        // Keeps each corner at least 0.05 from the other triangle's plane, which rules out
        // coplanar pairs and corners lying on the plane.
        for (int i = 0; i < 3; ++i)
            nearPlane |= std::fabs(Dot(unitV, u[i]) + dv) < 0.05 || std::fabs(Dot(unitU, v[i]) + du) < 0.05;
        // Its length is the sine of the angle between the planes. Below 0.1, under about 6
        // degrees, small errors in the normals would move the common line too far.
        const D3 line = reference::Cross(unitV, unitU);
        if (nearPlane || reference::Length(line) < 0.1)
            continue;
        const D3 along = reference::Unit(line);
        double endsV[2], endsU[2];
        D3 pointsV[2], pointsU[2];
        // Each triangle is cut by the other one's plane. Both results are measured along the same
        // direction, so the two intervals can be compared.
        const bool crossV = PlaneCrossing(v, unitU, du, along, endsV, pointsV);
        const bool crossU = PlaneCrossing(u, unitV, dv, along, endsU, pointsU);
        // Two intervals meet when each ends no earlier than the other starts: [0, 2] and [1, 3]
        // pass because 2 >= 1 and 3 >= 0. The && also keeps the ends from being read when
        // PlaneCrossing did not fill them.
        bool expected = crossV && crossU && endsV[1] >= endsU[0] && endsU[1] >= endsV[0];
        if (crossV && crossU &&
            (std::fabs(endsV[1] - endsU[0]) < 0.05 || std::fabs(endsU[1] - endsV[0]) < 0.05 ||
             std::fabs(endsV[0] - endsU[0]) < 0.05 || std::fabs(endsV[1] - endsU[1]) < 0.05))
            continue;  // touching, or ends too close to tell which bounds the overlap
        float fv[3][3], fu[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                fv[i][k] = float(v[i][k]), fu[i][k] = float(u[i][k]);
        int coplanar = 0;
        float out1[3] = {}, out2[3] = {};
        ASSERT_EQ(TriTriIntersectSegment(fv[0], fv[1], fv[2], fu[0], fu[1], fu[2], &coplanar, out1, out2),
                  expected ? 1 : 0)
            << "case " << n;
        EXPECT_EQ(coplanar, 0);
        if (!expected) {
            ++apart;
            continue;
        }
        ++meeting;
        // The common segment runs from the later of the two starts to the earlier of the two ends.
        const D3 from = endsV[0] > endsU[0] ? pointsV[0] : pointsU[0];
        const D3 to = endsV[1] < endsU[1] ? pointsV[1] : pointsU[1];
        const D3 got1(out1[0], out1[1], out1[2]), got2(out2[0], out2[1], out2[2]);
        // The test does not rely on which end comes back in out1, so it tries both pairings and
        // judges the better one.
        const double direct = std::max(Distance(got1, from), Distance(got2, to));
        const double crossed = std::max(Distance(got1, to), Distance(got2, from));
        EXPECT_LT(std::min(direct, crossed), 1e-3) << "case " << n;
    }
    EXPECT_GT(meeting, 300);
    EXPECT_GT(apart, 300);
}

TEST(CollisionOraclesTest, ASphereSweptAtATriangleStopsAtTheFirstContactFoundByBisection)
{
    RANDOM random(14);
    int hits = 0, misses = 0, edgeHits = 0;
    for (int n = 0; n < 5000; ++n) {
        const D3 a = Snapped(random.Point(10.0)), b = Snapped(random.Point(10.0)), c = Snapped(random.Point(10.0));
        const D3 normal = reference::Cross(b - a, c - a);
        if (reference::Length(normal) < 5.0)
            continue;
        const D3 unit = reference::Unit(normal);
        // Rounded to float first, so the reference uses the same radius as the sphere built below.
        const double r = float(random.Between(0.5, 4.0));
        // Start in front of the face, beyond the radius, moving towards it.
        const D3 start = Snapped((a + b + c) * (1.0 / 3.0) + unit * random.Between(r + 0.5, r + 15.0) +
                                 random.Point(10.0));
        const double height = Dot(unit, start - a);
        const D3 v = Snapped(random.Point(25.0));
        // Only spheres that start clear of the face on its front side and move towards it are
        // kept, since SweepSphereTriangle reports no sweep contact for motion away from the front.
        if (height <= r + 0.1 || Dot(unit, v) >= -0.5)
            continue;
        // Positive while the sphere is clear of the triangle, zero at contact and negative in
        // overlap.
        const auto gap = [&](double t) {
            const D3 centre = start + v * t;
            return Distance(centre, reference::ClosestOnTriangle(centre, a, b, c)) - r;
        };
        double t = 0.0, smallest = 0.0;
        const bool expected = reference::FirstContact(gap, t, smallest);
        const double margin = 0.02 * r;
        // A hit must come before 0.98 and be at least 2% of the radius deep 0.02 later; a miss
        // must stay at least that far clear. With r = 2 the margin is 0.04.
        if (expected ? (t > 0.98 || gap(std::min(1.0, t + 0.02)) > -margin) : smallest < margin)
            continue;
        const COLLISION_TRIANGLE triangle = MakeTriangle(a, b, c);
        const qzsSphere sphere(reference::ToFloat(start), float(r));
        // A fresh record for each case, because a contact already held in it can make a sweep
        // refuse a later one.
        PHYSIC_HIT record;
        ASSERT_EQ(SweepSphereTriangle(triangle, sphere, reference::ToFloat(v), record), expected) << "case " << n;
        if (!expected) {
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_NEAR(record.timeOfImpact, t, 1e-4) << "case " << n;
        const D3 centre = start + v * t;
        const D3 contact = reference::ClosestOnTriangle(centre, a, b, c);
        // An error in the time moves the centre by that error times the speed, so the tolerance
        // grows with |v|.
        EXPECT_LT(Distance(D3(record.point), contact), 2e-3 * (1.0 + reference::Length(v))) << "case " << n;
        const D3 toward = reference::Unit(centre - contact);
        EXPECT_GT(Dot(D3(record.normal), toward), 0.999) << "case " << n;
        // A direction more than about 2.6 degrees off the face normal means the contact is on an
        // edge or a corner. The count below makes sure such cases are really met.
        edgeHits += Dot(toward, unit) < 0.999;
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 200);
    EXPECT_GT(edgeHits, 50);
}

TEST(CollisionOraclesTest, TwoMovingSpheresMeetAtTheContactFoundByBisection)
{
    RANDOM random(15);
    int hits = 0, misses = 0;
    for (int n = 0; n < 3000; ++n) {
        const D3 ca = Snapped(random.Point(20.0)), cb = Snapped(random.Point(20.0));
        const D3 va = Snapped(random.Point(30.0));
        // Only the relative velocity decides a meeting, so B gets A's velocity plus a push roughly
        // towards A.
        const D3 vb = Snapped(va + (ca - cb + random.Point(8.0)) * random.Between(0.3, 2.0));
        const double ra = float(random.Between(0.5, 5.0)), rb = float(random.Between(0.5, 5.0));
        if (Distance(ca, cb) < ra + rb + 0.1)
            continue;
        // Only the sum of the radii matters for the time of contact; ra alone is needed later to
        // place the contact point.
        const auto gap = [&](double t) { return Distance(ca + va * t, cb + vb * t) - (ra + rb); };
        double t = 0.0, smallest = 0.0;
        const bool expected = reference::FirstContact(gap, t, smallest);
        const double margin = 0.02;
        if (expected ? (t > 0.98 || gap(std::min(1.0, t + 0.02)) > -margin) : smallest < margin)
            continue;
        PHYSIC_HIT record;
        ASSERT_EQ(SweepSphereSphere(qzsSphere(reference::ToFloat(ca), float(ra)), reference::ToFloat(va),
                                    qzsSphere(reference::ToFloat(cb), float(rb)), reference::ToFloat(vb), record),
                  expected)
            << "case " << n;
        if (!expected) {
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_NEAR(record.timeOfImpact, t, 1e-4) << "case " << n;
        const D3 atA = ca + va * t, atB = cb + vb * t;
        // Points from B towards A, so the contact on A's surface lies at A's centre minus ra times
        // this.
        const D3 normal = reference::Unit(atA - atB);
        EXPECT_GT(Dot(D3(record.normal), normal), 0.9999) << "case " << n;
        EXPECT_LT(Distance(D3(record.point), atA - normal * ra), 1e-3 * (1.0 + ra)) << "case " << n;
        // The filter above keeps the spheres at least 0.1 apart at the start, so no contact may be
        // marked as an initial overlap.
        EXPECT_EQ(record.startedInContact, 0);
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 200);
}
