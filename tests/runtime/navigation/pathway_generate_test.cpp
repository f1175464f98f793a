// Growing and simplifying waypoint networks in a built-in world of the
// test's own triangles: generation over a floor with a box (waypoints at
// the step's spacing, none in the box, edges exactly where the test's own
// geometry finds the way free), nothing grown far from every static mesh,
// merging within half the radius, a simplification whose result is
// worked out by hand, and generated grids round boxes (one of more than a
// thousand waypoints) that simplifying leaves one network linked both
// ways, its edges clear of the boxes and every waypoint left out in sight
// of a kept one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <tuple>

#include "tests/runtime/navigation/pathway_fixture.h"

namespace {

using KEY = std::tuple<long, long, long>;

KEY Key(double x, double y, double z) { return KEY{std::lround(x), std::lround(y), std::lround(z)}; }
KEY Key(const qzsPoint3f& p) { return Key(p.x, p.y, p.z); }

class PathwayGenerateTest : public PathwayTest {
protected:
    // The box [150, 350] x [150, 350] x [0, 100] on a floor of half size 520.
    void FloorAndBox()
    {
        AddFloor(520.0f);
        AddWall(150, 150, 350, 150, 100);
        AddWall(350, 150, 350, 350, 100);
        AddWall(350, 350, 150, 350, 100);
        AddWall(150, 350, 150, 150, 100);
        AddQuad({150, 150, 100}, {350, 150, 100}, {350, 350, 100}, {150, 350, 100}, false);
    }

    // The distance from the segment a-b to the box, by dense sampling.
    static double DistanceToBox(const R3& a, const R3& b)
    {
        double nearest = 1e30;
        for (int k = 0; k <= 2000; ++k) {
            const double t = k / 2000.0;
            const R3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            const double dx = std::max({150.0 - p.x, 0.0, p.x - 350.0});
            const double dy = std::max({150.0 - p.y, 0.0, p.y - 350.0});
            const double dz = std::max({0.0 - p.z, 0.0, p.z - 100.0});
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        return nearest;
    }
};

} // namespace

TEST_F(PathwayGenerateTest, GrowthOverAFloorWithABox)
{
    FloorAndBox();
    const float step = 100.0f, radius = 20.0f;
    // Waypoints at most 50 below the plane grow; those grown upwards do not.
    const size_t slot = NewPathway(step, radius, qzsPoint3f(0.0f, 0.0f, 50.0f));
    Net(slot).AddWaypoint({0, 0, 30});
    Net(slot).Generate(&world);
    const PATHWAY& net = Net(slot);

    // The oracle: a breadth-first walk of the lattice at height 30 from the
    // seed; a step is taken where the floor lies under the new point (its
    // sphere of radius + 1 overlaps the floor square) and the sphere's way
    // keeps more than the radius from the box. Every point of the walk
    // also links to the point one step above it.
    std::set<KEY> points;
    std::set<std::pair<KEY, KEY>> links;
    std::queue<std::pair<long, long>> queue;
    std::set<std::pair<long, long>> seen{{0, 0}};
    queue.push({0, 0});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop();
        points.insert(Key(x, y, 30));
        points.insert(Key(x, y, 130));
        links.insert({Key(x, y, 30), Key(x, y, 130)});
        const long moves[4][2] = {{100, 0}, {-100, 0}, {0, 100}, {0, -100}};
        for (const auto& m : moves) {
            const long nx = x + m[0], ny = y + m[1];
            const bool ground = std::abs(nx) <= 520 + 21 && std::abs(ny) <= 520 + 21;
            const bool free = DistanceToBox({double(x), double(y), 30}, {double(nx), double(ny), 30}) > radius;
            if (!ground || !free)
                continue;
            links.insert({Key(x, y, 30), Key(nx, ny, 30)});
            if (seen.insert({nx, ny}).second)
                queue.push({nx, ny});
        }
    }
    ASSERT_EQ(points.size(), 2u * (121 - 4));

    std::set<KEY> got;
    for (const WAYPOINT& w : net.waypoints) {
        EXPECT_TRUE(got.insert(Key(w.position)).second);
        // At the spacing of the step from the seed, never inside the box.
        // (the unit axes come from normalising, so within rounding)
        EXPECT_NEAR(w.position.x / step, std::round(w.position.x / step), 1e-4);
        EXPECT_NEAR(w.position.y / step, std::round(w.position.y / step), 1e-4);
        EXPECT_NEAR((w.position.z - 30.0f) / step, std::round((w.position.z - 30.0f) / step), 1e-4);
        const bool inBox = w.position.x > 150 && w.position.x < 350 && w.position.y > 150 && w.position.y < 350 &&
                           w.position.z < 100;
        EXPECT_FALSE(inBox) << w.position.x << " " << w.position.y;
    }
    EXPECT_EQ(got, points);
    std::set<std::pair<KEY, KEY>> gotLinks;
    for (const PATHWAY_EDGE& e : net.edges)
        gotLinks.insert({Key(net.waypoints[e.from].position), Key(net.waypoints[e.to].position)});
    EXPECT_EQ(gotLinks.size(), size_t(net.edges.size()));
    EXPECT_EQ(gotLinks, links);
}

TEST_F(PathwayGenerateTest, NothingGrowsFarFromEveryStaticMesh)
{
    FloorAndBox();
    const size_t slot = NewPathway(100.0f, 20.0f, qzsPoint3f(0.0f, 0.0f, 5050.0f));
    Net(slot).AddWaypoint({5000, 5000, 5030});  // beyond every grid box
    Net(slot).Generate(&world);
    EXPECT_EQ(Net(slot).waypoints.size(), 1);
    EXPECT_EQ(Net(slot).edges.size(), 0);
}

TEST_F(PathwayGenerateTest, WaypointsDropToTheGroundAndMergeWithinHalfTheRadius)
{
    AddFloor(1000.0f);
    const size_t slot = NewPathway(100.0f, 20.0f);
    Build(Net(slot), {{0, 0, 50}, {9.9f, 0.0f, 50.0f}, {0.0f, 10.1f, 50.0f}, {300, 0, 50}, {305, 0, 50}},
          {{1, 3}, {3, 1}, {4, 0}, {2, 4}, {0, 1}});
    Net(slot).ProjectAndMerge(&world);
    const PATHWAY& net = Net(slot);
    // Swept onto the floor (centre at the radius), then up by the radius
    // again; 1 joins 0 and 4 joins 3, their edges follow, 0 -> 1 becomes a
    // self edge and goes, 3 -> 0 twice stays once.
    const std::vector<R3> expected = {{0, 0, 40}, {0, 10.1, 40}, {300, 0, 40}};
    ASSERT_EQ(net.waypoints.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(Dist(Of(net.waypoints[i].position), expected[size_t(i)]), 1e-3) << i;
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 2}, {2, 0}, {1, 2}}));
    EXPECT_EQ(List(net.waypoints[2].successors), std::vector<int>{0});
    EXPECT_EQ(List(net.waypoints[2].predecessors), (std::vector<int>{0, 1}));
}

TEST_F(PathwayGenerateTest, ASimplificationWorkedOutByHand)
{
    // 0 - 1 - 2 - 3 linked both ways round a corner, a wall hiding 3 from
    // 1, and 4 on top of 0 linked both ways with it.
    AddFloor(1000.0f);
    const float h = 14.1421356f;
    AddWall(150 - h, 50 + h, 150 + h, 50 - h, 100);
    const size_t slot = NewPathway(100.0f, 20.0f);
    Build(Net(slot), {{0, 0, 50}, {100, 0, 50}, {200, 0, 50}, {200, 100, 50}, {0, 6, 50}},
          {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {0, 4}, {4, 0}});
    Net(slot).waypoints[3].keep = 1;  // marks from before are cleared
    Net(slot).Simplify(&world);
    const PATHWAY& net = Net(slot);
    // 4 merges into 0 (their edges become self edges). The seed is 1 (four
    // links, the first of two). Its pass: 0's only successor is 1 itself,
    // so 0 loses its edges; 2 sees 3 only through the wall, so 2 is kept.
    // Then 2's pass: 3's only successor is 2, so 3 loses its edges. Only 1
    // and 2 are kept.
    ASSERT_EQ(net.waypoints.size(), 2);
    EXPECT_LT(Dist(Of(net.waypoints[0].position), {100, 0, 40}), 1e-3);
    EXPECT_LT(Dist(Of(net.waypoints[1].position), {200, 0, 40}), 1e-3);
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {1, 0}}));
    EXPECT_EQ(net.waypoints[0].keep, 1);
    EXPECT_EQ(net.waypoints[1].keep, 1);
    EXPECT_EQ(net.ChooseSeed(), -1);  // nothing without a keep mark is left
}

TEST_F(PathwayGenerateTest, WithoutLinksThereIsNoSeed)
{
    AddFloor(1000.0f);
    const size_t slot = NewPathway(100.0f, 20.0f);
    Build(Net(slot), {{0, 0, 50}, {500, 0, 50}}, {});
    EXPECT_EQ(Net(slot).ChooseSeed(), -1);
    Net(slot).Simplify(&world);
    EXPECT_EQ(Net(slot).waypoints.size(), 0);  // no successors: deleted
}

namespace {

// A box {x0, x1, y0, y1, z0, z1} standing on the floor.
struct BOX3 {
    double x0, x1, y0, y1, z0, z1;
};

double DistanceToBox3(const R3& p, const BOX3& b)
{
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
    const double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    const double dz = std::max({b.z0 - p.z, 0.0, p.z - b.z1});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distance from the segment a-b to the nearest box: the distance to a
// convex box is convex along the segment, so a ternary search finds it.
double SegmentDistanceToBoxes(const R3& a, const R3& b, const std::vector<BOX3>& boxes)
{
    double nearest = 1e30;
    for (const BOX3& box : boxes) {
        const auto at = [&](double t) {
            return DistanceToBox3({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}, box);
        };
        double lo = 0.0, hi = 1.0;
        for (int k = 0; k < 200; ++k) {
            const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
            (at(m1) < at(m2) ? hi : lo) = (at(m1) < at(m2) ? m2 : m1);
        }
        nearest = std::min({nearest, at(lo), at(0.0), at(1.0)});
    }
    return nearest;
}

// The waypoints reached from waypoint 0 along the edges, forwards or
// backwards.
std::vector<bool> Reached(const PATHWAY& net, bool forwards)
{
    std::vector<bool> seen(size_t(net.waypoints.size()), false);
    if (seen.empty())
        return seen;
    std::queue<int> queue;
    queue.push(0);
    seen[0] = true;
    while (!queue.empty()) {
        const int w = queue.front();
        queue.pop();
        const auto& next = forwards ? net.waypoints[w].successors : net.waypoints[w].predecessors;
        for (uint16_t n : next)
            if (!seen[n]) {
                seen[n] = true;
                queue.push(n);
            }
    }
    return seen;
}

class PathwaySimplifyTest : public PathwayTest {
protected:
    // Boxes on a floor of the half size, as static geometry: four two-sided
    // walls and a top each.
    void Build(float half, const std::vector<BOX3>& boxes)
    {
        AddFloor(half);
        for (const BOX3& b : boxes) {
            const float x0 = float(b.x0), x1 = float(b.x1), y0 = float(b.y0), y1 = float(b.y1), h = float(b.z1);
            AddWall(x0, y0, x1, y0, h);
            AddWall(x1, y0, x1, y1, h);
            AddWall(x1, y1, x0, y1, h);
            AddWall(x0, y1, x0, y0, h);
            AddQuad({x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}, false);
        }
        this->boxes = boxes;
    }
    // A network grown from (0, 0, 30) under a bound at 50.
    size_t Grown()
    {
        const size_t slot = NewPathway(100.0f, 20.0f, qzsPoint3f(0.0f, 0.0f, 50.0f));
        Net(slot).AddWaypoint({0, 0, 30});
        Net(slot).Generate(&world);
        return slot;
    }
    // Simplifies a grown network and checks what simplifying must keep,
    // against the network as it stands before the pruning (grown, projected,
    // merged, its dead ends gone) and the boxes: the kept waypoints are
    // fewer, more than one, and linked both ways into one network (so a
    // route runs between any two of them); every edge keeps the edge
    // sphere (radius 1) clear of the boxes; every waypoint left out lies in
    // sight of a kept one.
    void ExpectSimplifiedNetworkHolds()
    {
        const size_t before = Grown();
        Net(before).ProjectAndMerge(&world);
        for (int32_t i = 0; i < Net(before).waypoints.size();)
            if (Net(before).waypoints[i].successors.size() == 0)
                Net(before).DeleteWaypoint(i);
            else
                ++i;
        const size_t slot = Grown();
        const int32_t grown = Net(slot).waypoints.size();
        Net(slot).Simplify(&world);
        const PATHWAY& pre = Net(before);
        const PATHWAY& net = Net(slot);
        RecordProperty("grown", grown);
        RecordProperty("merged", pre.waypoints.size());
        RecordProperty("kept", net.waypoints.size());
        ASSERT_GT(pre.waypoints.size(), 1);
        EXPECT_GT(net.waypoints.size(), 1);
        EXPECT_LT(net.waypoints.size(), pre.waypoints.size());

        for (bool forwards : {true, false}) {
            const std::vector<bool> seen = Reached(net, forwards);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), true), net.waypoints.size())
                << (forwards ? "from" : "to") << " waypoint 0";
        }
        for (const PATHWAY_EDGE& e : net.edges)
            EXPECT_GT(SegmentDistanceToBoxes(Of(net.waypoints[e.from].position), Of(net.waypoints[e.to].position),
                                             boxes),
                      1.0 - 1e-3)
                << e.from << " -> " << e.to;
        for (const WAYPOINT& w : pre.waypoints) {
            bool seen = false;
            for (int32_t k = 0; k < net.waypoints.size() && !seen; ++k)
                seen = SegmentDistanceToBoxes(Of(w.position), Of(net.waypoints[k].position), boxes) > 1.0 - 1e-3;
            EXPECT_TRUE(seen) << w.position.x << " " << w.position.y;
        }
    }
    std::vector<BOX3> boxes;
};

} // namespace

// A grid around two boxes.
TEST_F(PathwaySimplifyTest, AGeneratedGridStaysOneNetworkLinkedBothWays)
{
    Build(520.0f, {{150, 350, 150, 350, 0, 100}, {-350, -150, -250, 250, 0, 100}});
    ExpectSimplifiedNetworkHolds();
}

// A large grid (more than a thousand waypoints grown) round six boxes.
TEST_F(PathwaySimplifyTest, ALargeGeneratedNetworkStaysOneNetworkLinkedBothWays)
{
    Build(1720.0f, {{150, 350, 150, 350, 0, 100},
                    {-350, -150, -250, 250, 0, 100},
                    {650, 1250, -1050, -850, 0, 100},
                    {-1250, -1050, 650, 1450, 0, 100},
                    {850, 1050, 650, 850, 0, 100},
                    {-1250, -650, -1250, -1050, 0, 100}});
    ExpectSimplifiedNetworkHolds();
}

namespace {

// A network of clusters: points scattered round a few centres (many
// within half the radius of one another), random links and self-ends
// after merging, and the oddities the merge must keep as the one-by-one
// loop does (a point not a number, an infinite one).
void BuildClusters(PATHWAY& net, std::mt19937& random, int count, float spread, bool odd)
{
    std::uniform_int_distribution<int> centre(0, 7);
    std::uniform_real_distribution<float> off(-spread, spread);
    for (int i = 0; i < count; ++i) {
        const float cx = float(centre(random)) * 100.0f, cy = float(centre(random) % 3) * 100.0f;
        net.AddWaypoint({cx + off(random), cy + off(random), off(random) * 0.2f});
    }
    if (odd) {
        net.waypoints[3].position.x = std::nanf("");
        net.waypoints[5].position.y = std::numeric_limits<float>::infinity();
    }
    std::uniform_int_distribution<int> pick(0, count - 1);
    for (int e = 0; e < count * 3; ++e)
        net.AddEdge(uint16_t(pick(random)), uint16_t(pick(random)));
}

} // namespace

// The merge of ProjectAndMerge against the loop it stands for, made of the
// pathway's own public steps: from index 0 on, FindNearWaypoint within
// half the radius; a waypoint that finds another is renumbered into it and
// deleted. Nothing is projected (no static geometry under the waypoints)
// and no edge is blocked, so the two must leave the very same waypoints,
// edges and link lists.
TEST_F(PathwayGenerateTest, MergingLeavesWhatMergingOneByOneLeaves)
{
    std::mt19937 random(1120);
    struct CASE {
        float radius;
        float spread;
        bool odd;
    };
    for (const CASE& c : {CASE{20.0f, 12.0f, false}, CASE{20.0f, 30.0f, false}, CASE{7.0f, 30.0f, true},
                          CASE{0.0f, 10.0f, false}, CASE{3e30f, 10.0f, false}, CASE{20.0f, 12.0f, true}}) {
        SCOPED_TRACE(c.radius);
        const size_t merged = NewPathway(100.0f, c.radius);
        const size_t oneByOne = NewPathway(100.0f, c.radius);
        std::mt19937 copy = random;
        BuildClusters(Net(merged), random, 400, c.spread, c.odd);
        BuildClusters(Net(oneByOne), copy, 400, c.spread, c.odd);

        Net(merged).ProjectAndMerge(&world);
        PATHWAY& net = Net(oneByOne);
        for (int32_t i = 0; i < net.waypoints.size();) {
            const int16_t near = net.FindNearWaypoint(net.waypoints[i].position, c.radius * 0.5f);
            if (near == -1 || near == i) {
                ++i;
                continue;
            }
            net.RenumberWaypoint(uint16_t(i), uint16_t(near));
            net.DeleteWaypoint(i);
        }
        net.CleanEdges();

        const PATHWAY& got = Net(merged);
        ASSERT_EQ(got.waypoints.size(), net.waypoints.size());
        if (c.radius == 20.0f && c.spread == 12.0f) {
            EXPECT_LT(got.waypoints.size(), 200);  // the case merges much
        }
        for (int32_t i = 0; i < net.waypoints.size(); ++i) {
            const qzsPoint3f& a = got.waypoints[i].position;
            const qzsPoint3f& b = net.waypoints[i].position;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "waypoint " << i;
            EXPECT_EQ(List(got.waypoints[i].successors), List(net.waypoints[i].successors)) << "waypoint " << i;
            EXPECT_EQ(List(got.waypoints[i].predecessors), List(net.waypoints[i].predecessors)) << "waypoint " << i;
        }
        EXPECT_EQ(Edges(got), Edges(net));
    }
}
