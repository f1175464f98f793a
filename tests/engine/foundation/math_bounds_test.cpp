// Bounding volumes: planes (construction, distances, line intersection,
// transport by a transform), rectangles and boxes under their growth rule,
// spheres from points and spheres, frustum visibility on and across every
// plane and against GLM's clip volumes, and the screen rectangle of a sphere.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/foundation/bounds.h"
#include "tests/engine/foundation/math_oracle.h"

namespace {

// Compares planes, boxes, rectangles, spheres and frustums with exact hand-worked results, and
// with GLM or a closed formula on random input. The plane tests fix the convention that the
// frustum tests build on: distance is normal * point + d, positive on the side the normal points
// to. Frustum normals point outward, so a sphere is culled as soon as its distance to one plane
// reaches its radius. Tolerances are zero where the arithmetic is exact and grow with the size of
// the coordinates and the number of rounded steps.
void ExpectPlaneNear(const qzsPlane& p, float a, float b, float c, float d, float tolerance)
{
    EXPECT_NEAR(p.normal.x, a, tolerance);
    EXPECT_NEAR(p.normal.y, b, tolerance);
    EXPECT_NEAR(p.normal.z, c, tolerance);
    EXPECT_NEAR(p.d, d, tolerance);
}

// Rotation and translation without scale. Distances survive such a transform, which the checks on
// moved planes rely on when they expect a unit normal and an unchanged distance.
qzsMatrix3x4 RigidCamera(MathRandom& random)
{
    qzsMatrix3x4 m;
    m.setRotation(random.UnitQuat());
    m.o() = random.Point(200.0f);
    return m;
}

TEST(MathPlane, ConstructionAndDistances)
{
    qzsPlane p;
    p.create(qzsPoint3f(0, 0, 0), qzsPoint3f(1, 0, 0), qzsPoint3f(0, 1, 0));
    ExpectPlaneNear(p, 0, 0, 1, 0, 0.0f);
    EXPECT_EQ(p.distance(qzsPoint3f(0, 0, 5)), 5.0f);
    // Reverses the plane's orientation, so the same point now lies 5 on the negative side.
    p.flip();
    EXPECT_EQ(p.distance(qzsPoint3f(0, 0, 5)), -5.0f);

    // With a point and a normal, d = -(normal * point) = -(2 * 5) = -10. The normal has length 2,
    // so distances to this plane come out doubled.
    p.create(qzsPoint3f(0, 0, 5), qzsPoint3f(0, 0, 2));  // the normal is kept as given
    ExpectPlaneNear(p, 0, 0, 2, -10, 0.0f);
    // Moves the plane through the given point and keeps the normal: d = -(2 * 1) = -2.
    p.setDistance(qzsPoint3f(1, 1, 1));
    EXPECT_EQ(p.d, -2.0f);

    MathRandom random(41);
    for (int n = 0; n < 30; ++n) {
        const qzsPoint3f a = random.Point(50), b = random.Point(50), c = random.Point(50);
        p.create(a, b, c);
        // The order b - a, then c - a decides the sign of the normal; swapping the two would turn
        // the expected plane over.
        const glm::vec3 normal = glm::normalize(glm::cross(ToGlm(b - a), ToGlm(c - a)));
        ExpectPlaneNear(p, normal.x, normal.y, normal.z, -glm::dot(normal, ToGlm(a)), 1e-4f);
        EXPECT_NEAR(p.distance(b), 0.0f, 1e-3f);
        EXPECT_NEAR(p.distance(c), 0.0f, 1e-3f);
        // The counter-clockwise side is positive.
        EXPECT_GT(p.distance(a + ToPoint(normal)), 0.0f);
    }
}

TEST(MathPlane, ComparisonsUseTheirTolerance)
{
    const qzsPlane a(0.0f, 0.0f, 1.0f, 5.0f);
    // All cases use a tolerance of 0.1: a difference of 0.05 passes and 0.2 fails, separately for
    // the normal and for d. The last case is the same set of points seen from the other side, and
    // it must count as different in both.
    const struct {
        qzsPlane b;
        int vector, distance;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 5.0f}, 1, 1},
        {{0.05f, 0.0f, 1.0f, 5.05f}, 1, 1},
        {{0.2f, 0.0f, 1.0f, 5.0f}, 0, 1},
        {{0.0f, 0.0f, 1.0f, 5.2f}, 1, 0},
        {{0.0f, 0.0f, -1.0f, -5.0f}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.compareVector(c.b, 0.1f), c.vector);
        EXPECT_EQ(a.compareDistance(c.b, 0.1f), c.distance);
        EXPECT_EQ(a.compare(c.b, 0.1f), c.vector && c.distance);
    }
    // The int32_t casts pick the integer constructor, whose fourth value becomes d.
    EXPECT_EQ(qzsPlane(int32_t(1), int32_t(2), int32_t(3), int32_t(4)).d, 4.0f);
    const float raw[4] = {1, 2, 3, 4};
    EXPECT_EQ(qzsPlane(raw).normal, qzsPoint3f(1, 2, 3));
}

TEST(MathPlane, LineIntersectionUsesTheInfiniteLine)
{
    const qzsPlane floor(0.0f, 0.0f, 1.0f, 0.0f);
    // The nines mark the output, so a call that writes nothing can be told from one that writes
    // zeros.
    qzsPoint3f out(9, 9, 9);
    // The plane is met at s = -1 / 2, before the first point, so a test limited to the segment
    // would miss it.
    EXPECT_EQ(floor.intersectLine(qzsPoint3f(0, 0, 1), qzsPoint3f(0, 0, 3), out), 1);
    EXPECT_EQ(out, qzsPoint3f(0, 0, 0));  // both points lie above: still found
    out.set(9.0f, 9.0f, 9.0f);
    // The direction (5, 3, 0) is at right angles to the normal, so there is no single crossing
    // point: the call answers 0 and leaves the output alone.
    EXPECT_EQ(floor.intersectLine(qzsPoint3f(0, 0, 1), qzsPoint3f(5, 3, 1), out), 0);
    EXPECT_EQ(out, qzsPoint3f(9, 9, 9));

    MathRandom random(42);
    for (int n = 0; n < 30; ++n) {
        qzsPlane p;
        p.create(random.Point(50), random.Point(50), random.Point(50));
        const qzsPoint3f a = random.Point(50), b = random.Point(50);
        ASSERT_EQ(p.intersectLine(a, b, out), 1);
        // The closed form a + (b - a) * s with s = -dist(a) / (n . (b - a)).
        const float s = -p.distance(a) / (p.normal * (b - a));
        // The tolerance is wide because dividing by a small n . (b - a) magnifies rounding when
        // the line runs nearly along the plane.
        ExpectPointNear(out, ToGlm(a + (b - a) * s), 2e-2f);
        EXPECT_NEAR(p.distance(out), 0.0f, 2e-2f);
    }
}

TEST(MathPlane, TransformCarriesThePlaneAndItsOrientation)
{
    const qzsPlane p(0.0f, 0.0f, 1.0f, 5.0f);
    ExpectPlaneNear(p * qzMatrix3x4Identity(), 0, 0, 1, 5, 0.0f);
    qzsMatrix3x4 up(1.0f);
    up.o().set(0.0f, 0.0f, 2.0f);
    // Normal +z with d = 5 is the plane z = -5. Raised by 2 it becomes z = -3, so d = 3.
    ExpectPlaneNear(p * up, 0, 0, 1, 3, 1e-6f);

    MathRandom random(43);
    for (int n = 0; n < 30; ++n) {
        qzsPlane plane;
        const qzsPoint3f a = random.Point(50), b = random.Point(50), c = random.Point(50);
        plane.create(a, b, c);
        // create gives a unit normal, so this point lies 10 in front of the plane. It reveals a
        // flipped orientation, which the three points on the plane cannot.
        const qzsPoint3f above = a + plane.normal * 10.0f;
        const qzsMatrix3x4 m = RigidCamera(random);
        qzsPlane moved = plane;
        moved *= m;
        const glm::mat4 g = ToGlm(m);
        for (const qzsPoint3f& q : {a, b, c})
            EXPECT_NEAR(moved.distance(ToPoint(glm::vec3(g * glm::vec4(ToGlm(q), 1.0f)))), 0.0f, 2e-2f);
        // The point is moved by GLM and the plane by the engine, so +10 comes out only if both
        // agree on the transform and the side is kept.
        EXPECT_NEAR(moved.distance(ToPoint(glm::vec3(g * glm::vec4(ToGlm(above), 1.0f)))), 10.0f, 2e-2f);
        EXPECT_NEAR(moved.normal.norm(), 1.0f, 1e-6f);
    }
}

TEST(MathBox, ListsAndGrowthKeepMinimumAndMaximum)
{
    const qzsPoint3f points[] = {{1, 5, 0}, {3, 2, 0}, {2, 9, -1}};
    qzsAABB box;
    box.set(points, 3);
    EXPECT_EQ(box.getMin(), qzsPoint3f(1, 2, -1));
    EXPECT_EQ(box.getMax(), qzsPoint3f(3, 9, 0));
    EXPECT_EQ(box.width(), 2.0f);
    EXPECT_EQ(box.height(), 7.0f);
    EXPECT_EQ(box.depth(), 1.0f);
    // Halfway between the corners: (1 + 3) / 2 = 2, (2 + 9) / 2 = 5.5 and (-1 + 0) / 2 = -0.5.
    EXPECT_EQ(box.center(), qzsPoint3f(2.0f, 5.5f, -0.5f));
    // x() gives write access to the minimum corner, so the assignment shows up in x0.
    box.x() = -4.0f;
    EXPECT_EQ(box.x0, -4.0f);

    MathRandom random(44);
    qzsPoint3f cloud[40];
    for (qzsPoint3f& p : cloud)
        p = random.Point(100);
    glm::vec3 low = ToGlm(cloud[0]), high = low;
    for (const qzsPoint3f& p : cloud) {
        low = glm::min(low, ToGlm(p));
        high = glm::max(high, ToGlm(p));
    }
    box.set(cloud, 40);
    // Minimum and maximum pick input values without any arithmetic, so the match must be exact.
    ExpectPointNear(box.getMin(), low, 0.0f);
    ExpectPointNear(box.getMax(), high, 0.0f);
    // The same from boxes of ten points each, and point by point.
    qzsAABB parts[4];
    for (int i = 0; i < 4; ++i)
        parts[i].set(cloud + 10 * i, 10);
    qzsAABB merged;
    merged.set(parts, 4);
    ExpectPointNear(merged.getMin(), low, 0.0f);
    ExpectPointNear(merged.getMax(), high, 0.0f);
    // Starts as a box of zero size on a cloud point. Starting from the origin instead could leave
    // the origin inside the result although no point lies there.
    qzsAABB grown(cloud[0], cloud[0]);
    for (const qzsPoint3f& p : cloud)
        grown.grow(p);
    ExpectPointNear(grown.getMax(), high, 0.0f);
    grown.set(cloud[0], cloud[0]);
    grown.grow(parts[3]);
    EXPECT_LE(grown.x0, parts[3].x0);

    qzsPoint2f flat[40];
    for (int i = 0; i < 40; ++i)
        flat[i].set(cloud[i].x, cloud[i].y);
    qzsRect rect;
    rect.set(flat, 40);
    EXPECT_EQ(rect.x0, low.x);
    EXPECT_EQ(rect.y1, high.y);
    qzsRect halves[2];
    halves[0].set(flat, 20);
    halves[1].set(flat + 20, 20);
    qzsRect both;
    both.set(halves, 2);
    // Merging the two halves must give the same bytes as one pass over all forty points.
    EXPECT_EQ(std::memcmp(&both, &rect, sizeof(rect)), 0);
    EXPECT_EQ(rect.width(), high.x - low.x);
    EXPECT_EQ(rect.height(), high.y - low.y);
    EXPECT_EQ(qzsRange(2.0f, 7.5f).length(), 5.5f);
}

TEST(MathSphere, FromPointsTakesTheMeanAndTheFarthestPoint)
{
    const qzsPoint3f triangle[] = {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}};
    qzsSphere s;
    s.set(triangle, 3);
    // The mean is ((0 + 2 + 1) / 3, (0 + 0 + 3) / 3) = (1, 1). The corners lie sqrt(2), sqrt(2)
    // and 2 away from it, so the radius is 2.
    ExpectPointNear(s.center, 1.0f, 1.0f, 0.0f, 1e-6f);
    EXPECT_NEAR(s.radius, 2.0f, 1e-6f);

    MathRandom random(45);
    qzsPoint3f cloud[25];
    // Summed in double precision, so that the reference adds no noticeable rounding of its own.
    glm::dvec3 sum(0.0);
    for (qzsPoint3f& p : cloud) {
        p = random.Point(30);
        sum += glm::dvec3(p.x, p.y, p.z);
    }
    const glm::dvec3 mean = sum / 25.0;
    double farthest = 0.0;
    for (const qzsPoint3f& p : cloud)
        farthest = std::max(farthest, glm::distance(mean, glm::dvec3(p.x, p.y, p.z)));
    s.set(cloud, 25);
    ExpectPointNear(s.center, glm::vec3(mean), 1e-4f);
    EXPECT_NEAR(s.radius, farthest, 1e-4);
}

TEST(MathSphere, GrowingCoversBothSpheres)
{
    const qzsSphere unit(qzsPoint3f(0, 0, 0), 1.0f);
    // In the merged case the spheres cover x from -1 to 4 together, which gives centre 1.5 and
    // radius 2.5. In the last case 0.2 + 0.5 = 0.7 stays within radius 1, so nothing may change.
    const struct {
        qzsSphere other;
        qzsSphere expected;
    } cases[] = {
        {{{1.0f, 0.0f, 0.0f}, 5.0f}, {{1.0f, 0.0f, 0.0f}, 5.0f}},  // the other holds this one
        {{{3.0f, 0.0f, 0.0f}, 1.0f}, {{1.5f, 0.0f, 0.0f}, 2.5f}},  // merged along the centres
        {{{0.0f, 0.0f, 0.0f}, 2.0f}, {{0.0f, 0.0f, 0.0f}, 2.0f}},  // concentric
        {{{0.2f, 0.0f, 0.0f}, 0.5f}, {{0.0f, 0.0f, 0.0f}, 1.0f}},  // already inside
    };
    for (const auto& c : cases) {
        qzsSphere s = unit;
        s.grow(c.other);
        ExpectPointNear(s.center, ToGlm(c.expected.center), 1e-6f);
        EXPECT_NEAR(s.radius, c.expected.radius, 1e-6f);
    }

    MathRandom random(46);
    qzsSphere spheres[12];
    for (qzsSphere& sphere : spheres)
        sphere.set(random.Point(50), random.Uniform(0.5f, 20.0f));
    qzsSphere all;
    all.set(spheres, 12);
    // A sphere is covered when its centre distance plus its radius fits in the big radius. The
    // slack, part relative and part absolute, allows for rounding over the successive merges.
    for (const qzsSphere& sphere : spheres)
        EXPECT_LE(all.center.distance(sphere.center) + sphere.radius, all.radius * 1.00001f + 1e-4f);

    qzsSphere s = unit;
    // The unit sphere starts at x = -1 and the point lies at x = 3, so the new sphere has centre 1
    // and radius 2.
    s.grow(qzsPoint3f(3, 0, 0));
    ExpectPointNear(s.center, 1.0f, 0.0f, 0.0f, 1e-6f);
    EXPECT_NEAR(s.radius, 2.0f, 1e-6f);
    s.grow(qzsPoint3f(1, 1, 0));  // inside: nothing changes
    EXPECT_NEAR(s.radius, 2.0f, 1e-6f);
    s.setZero();
    EXPECT_EQ(s.radius, 0.0f);
    EXPECT_EQ(s.center, qzsPoint3f(0, 0, 0));
}

// One sphere and the exact answer expected from isVisible, 1 for kept and 0 for culled. A radius
// of 0 tests a bare point, which is culled even when it lies exactly on a plane.
struct VisibilityCase {
    qzsPoint3f centre;
    float radius;
    int visible;
};

TEST(MathFrustum, PerspectivePlanesOnAndAcross)
{
    qzsFrustum f;
    // An identity camera at the origin looks along -z. With a full angle of 90 degrees and aspect
    // 1, the half width and half height equal the depth.
    f.create(kPiFloat / 2, 1.0f, 10.0f, 1000.0f, qzMatrix3x4Identity());
    // Pairs of radii bracket the distance to a plane. A centre at z = -8 lies 2 outside the near
    // plane, so radius 2 is culled and 2.5 is kept. For x = -30, z = -20 the distance to the
    // slanted side is (30 - 20) / sqrt(2) = 7.07, between 7.0 and 7.2.
    const VisibilityCase cases[] = {
        {{0.0f, 0.0f, -20.0f}, 0.0f, 1},
        {{0.0f, 0.0f, 20.0f}, 0.0f, 0},
        {{0.0f, 0.0f, -5.0f}, 0.0f, 0},
        // near plane z = -10: touching from outside is culled, across is kept
        {{0.0f, 0.0f, -8.0f}, 2.0f, 0},
        {{0.0f, 0.0f, -8.0f}, 2.5f, 1},
        {{0.0f, 0.0f, -10.0f}, 1.0f, 1},
        {{0.0f, 0.0f, -10.0f}, 0.0f, 0},
        // far plane z = -1000
        {{0.0f, 0.0f, -1005.0f}, 5.0f, 0},
        {{0.0f, 0.0f, -1005.0f}, 6.0f, 1},
        {{0.0f, 0.0f, -999.0f}, 0.0f, 1},
        // side planes at 45 degrees: |x| = -z, |y| = -z
        {{19.0f, 0.0f, -20.0f}, 0.0f, 1},
        {{21.0f, 0.0f, -20.0f}, 0.0f, 0},
        {{-21.0f, 0.0f, -20.0f}, 0.0f, 0},
        {{-30.0f, 0.0f, -20.0f}, 7.0f, 0},  // 7.07 outside plane 2
        {{-30.0f, 0.0f, -20.0f}, 7.2f, 1},
        {{0.0f, 21.0f, -20.0f}, 0.0f, 0},
        {{0.0f, -21.0f, -20.0f}, 0.0f, 0},
        {{0.0f, -19.0f, -20.0f}, 0.0f, 1},
    };
    for (const VisibilityCase& c : cases)
        EXPECT_EQ(f.isVisible(qzsSphere(c.centre, c.radius)), c.visible)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius;

    // Aspect 2: the vertical half-angle is atan(tan(45 degrees) / 2).
    f.create(kPiFloat / 2, 2.0f, 10.0f, 1000.0f, qzMatrix3x4Identity());
    // At depth 20 the half height is 20 * 1 / 2 = 10, so 9.9 is inside and 10.1 outside, while the
    // half width stays 20.
    EXPECT_EQ(f.isVisible(qzsSphere(qzsPoint3f(0.0f, 9.9f, -20.0f), 0.0f)), 1);
    EXPECT_EQ(f.isVisible(qzsSphere(qzsPoint3f(0.0f, 10.1f, -20.0f), 0.0f)), 0);
    EXPECT_EQ(f.isVisible(qzsSphere(qzsPoint3f(19.9f, 0.0f, -20.0f), 0.0f)), 1);

    // A sphere at exactly its radius outside a plane is culled.
    for (int i = 0; i < 6; ++i) {
        const qzsPlane& plane = f.planes[i];
        const qzsPoint3f outside = plane.normal * (3.0f - plane.d);  // distance 3 for a unit normal
        // Measured again instead of using 3, because rounding may shift the value slightly and the
        // check needs radius and distance to be exactly equal.
        const float distance = plane.distance(outside);
        EXPECT_EQ(f.isVisible(qzsSphere(outside, distance)), 0) << i;
    }
    qzsFrustum zero;
    for (qzsPlane& plane : zero.planes)
        plane.set(0.0f, 0.0f, 0.0f, 0.0f);
    // Against zero planes the distance is 0 wherever the sphere is, which stays below any positive
    // radius, so even a far sphere is kept.
    EXPECT_EQ(zero.isVisible(qzsSphere(qzsPoint3f(1e6f, 0.0f, 0.0f), 0.1f)), 1);
    qzsFrustum copy(f);
    EXPECT_EQ(std::memcmp(&copy, &f, sizeof(f)), 0);
}

TEST(MathFrustum, OrthographicPlanesOnAndAcross)
{
    qzsFrustum f;
    f.createOrtho(20.0f, 2.0f, 1.0f, 100.0f, qzMatrix3x4Identity());  // x in [-10, 10], y in [-5, 5]
    // The distance is x - 10: zero on the boundary and positive beyond it, which shows that the
    // normal points out of the volume.
    ExpectPlaneNear(f.planes[2], 1, 0, 0, -10, 0.0f);  // bounds +x
    ExpectPlaneNear(f.planes[3], -1, 0, 0, -10, 0.0f);
    // Without perspective the side limits are the same at any depth. A centre at x = -10.5 lies
    // 0.5 outside, so radius 0.5 is culled and 0.6 is kept.
    const VisibilityCase cases[] = {
        {{9.9f, 0.0f, -50.0f}, 0.0f, 1},
        {{10.0f, 0.0f, -50.0f}, 0.0f, 0},
        {{-10.5f, 0.0f, -50.0f}, 0.5f, 0},
        {{-10.5f, 0.0f, -50.0f}, 0.6f, 1},
        {{0.0f, 5.5f, -50.0f}, 0.4f, 0},
        {{0.0f, -4.9f, -50.0f}, 0.0f, 1},
        {{0.0f, 0.0f, -0.5f}, 0.0f, 0},
        {{0.0f, 0.0f, -100.5f}, 0.6f, 1},
        {{0.0f, 0.0f, -101.0f}, 0.5f, 0},
    };
    for (const VisibilityCase& c : cases)
        EXPECT_EQ(f.isVisible(qzsSphere(c.centre, c.radius)), c.visible)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius;
}

// Points against GLM's right-handed clip volumes (the camera looks along
// its -z, as ours along -k), with the camera anywhere.
TEST(MathFrustum, PointVisibilityMatchesGlmClipVolumes)
{
    MathRandom random(47);
    int checked = 0;
    for (int n = 0; n < 20; ++n) {
        const qzsMatrix3x4 camera = RigidCamera(random);
        const float fov = random.Uniform(0.5f, 2.2f), aspect = random.Uniform(0.6f, 2.0f);
        const float nearZ = random.Uniform(1.0f, 10.0f), farZ = random.Uniform(200.0f, 800.0f);
        const float width = random.Uniform(50.0f, 200.0f);
        // The engine takes the horizontal angle and GLM the vertical one, so the half-angle
        // tangent is divided by the aspect before the call.
        const float fovy = 2.0f * std::atan(std::tan(fov / 2) / aspect);
        const glm::mat4 clips[2] = {
            glm::perspectiveRH_ZO(fovy, aspect, nearZ, farZ),
            glm::orthoRH_ZO(-width / 2, width / 2, -width / 2 / aspect, width / 2 / aspect, nearZ, farZ)};
        qzsFrustum frustums[2];
        frustums[0].create(fov, aspect, nearZ, farZ, camera);
        frustums[1].createOrtho(width, aspect, nearZ, farZ, camera);
        const glm::mat4 toWorld = ToGlm(camera);
        for (int kind = 0; kind < 2; ++kind) {
            for (int k = 0; k < 100; ++k) {
                // The depth range runs from behind the eye to beyond the largest far distance of
                // 800, so points fall outside both ends as well as the sides.
                const glm::vec3 view(random.Uniform(-150, 150), random.Uniform(-150, 150), random.Uniform(-900, 10));
                const glm::vec4 clip = clips[kind] * glm::vec4(view, 1.0f);
                // Margins of the clip tests, scaled to w; skip points on an edge.
                const float margin = std::min({clip.w - clip.x, clip.w + clip.x, clip.w - clip.y, clip.w + clip.y,
                                               clip.z, clip.w - clip.z});
                // Close to an edge the two calculations may round to different sides. Behind the
                // eye w is negative, and since w - x and w + x add up to 2w, one of them is
                // negative too and the point counts as outside.
                if (std::fabs(margin) < 1e-3f * std::fabs(clip.w))
                    continue;
                // The clip test works in view space and the frustum in world space, so the camera
                // transform carries the point across.
                const qzsPoint3f world = ToPoint(glm::vec3(toWorld * glm::vec4(view, 1.0f)));
                EXPECT_EQ(frustums[kind].isVisible(qzsSphere(world, 0.0f)), margin > 0 ? 1 : 0)
                    << "kind " << kind << " view " << view.x << ", " << view.y << ", " << view.z;
                ++checked;
            }
        }
    }
    // Up to 20 * 2 * 100 = 4000 points are tried; this makes sure the skipped ones did not empty
    // the test.
    EXPECT_GT(checked, 3000);
}

TEST(MathSphere, ScreenRectangleOfASphere)
{
    qzsMatrix4x4 p;
    p.setPerspective(kPiFloat / 2, 1.0f, 100.0f, 1.0f);  // x' = x/z, y' = y/z
    // In these cases no tangent rectangle exists, and the answer is the whole unit square. The
    // third centre is sqrt(3) = 1.73 from the eye, well within its radius of 5.
    const qzsSphere cases[] = {{{0, 0, -10}, 1.0f}, {{0, 0, 0}, 1.0f}, {{1, 1, 1}, 5.0f}};
    for (const qzsSphere& s : cases) {
        const qzsRect r = s.project(p, 1.0f);  // behind the eye, or the eye inside
        EXPECT_EQ(r.x0, 0.0f);
        EXPECT_EQ(r.y0, 0.0f);
        EXPECT_EQ(r.x1, 1.0f);
        EXPECT_EQ(r.y1, 1.0f);
    }
    // Tangents from the eye: the edges are tan(centre angle -/+ half angle).
    const struct {
        float offset, depth, radius;
    } spheres[] = {{0.0f, 10.0f, 1.0f}, {5.0f, 10.0f, 1.0f}, {-3.0f, 20.0f, 2.0f}};
    for (const auto& c : spheres) {
        // Offset 5, depth 10, radius 1 gives tangents of about 0.393 and 0.618, so x runs from
        // about 0.696 to 0.809. The interval is not centred on the projected centre at 0.75.
        const double centre = std::atan2(double(c.offset), double(c.depth));
        const double half = std::asin(c.radius / std::hypot(double(c.offset), double(c.depth)));
        const double low = std::tan(centre - half), high = std::tan(centre + half);
        const qzsRect across = qzsSphere(qzsPoint3f(c.offset, 0.0f, c.depth), c.radius).project(p, 1.0f);
        // Tangents from -1 to 1 map to screen positions 0 to 1, hence the 0.5 + 0.5 * t.
        EXPECT_NEAR(across.x0, 0.5 + 0.5 * low, 1e-5);
        EXPECT_NEAR(across.x1, 0.5 + 0.5 * high, 1e-5);
        // Each axis looks at the sphere in its own plane with z: seen from
        // (y, z) = (0, depth) the vertical half angle is asin(r / depth).
        const double vertical = std::tan(std::asin(c.radius / double(c.depth)));
        EXPECT_NEAR(across.y0, 0.5 - 0.5 * vertical, 1e-5);
        EXPECT_NEAR(across.y1, 0.5 + 0.5 * vertical, 1e-5);
        const qzsRect upDown = qzsSphere(qzsPoint3f(0.0f, c.offset, c.depth), c.radius).project(p, 1.0f);
        // The flipped axis also swaps the edges: the larger tangent gives the smaller y.
        EXPECT_NEAR(upDown.y0, 0.5 - 0.5 * high, 1e-5);  // y runs downward
        EXPECT_NEAR(upDown.y1, 0.5 - 0.5 * low, 1e-5);
    }
    // A sphere wider than the view is clamped to the unit square.
    const qzsRect wide = qzsSphere(qzsPoint3f(0.0f, 0.0f, 2.0f), 1.9f).project(p, 1.0f);
    // Unclamped, the tangent 1.9 / sqrt(4 - 3.61) = 3.04 would put the edges at about -1.02 and
    // 2.02.
    EXPECT_EQ(wide.x0, 0.0f);
    EXPECT_EQ(wide.x1, 1.0f);
}

} // namespace
