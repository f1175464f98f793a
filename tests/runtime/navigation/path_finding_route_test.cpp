// The path finder's routes over box zones, against what the rules give
// when worked out by hand: a straight corridor crossed on its axis, an
// L-corridor bent at its inner corner (and, with the clearance delta, the
// corner moved as the bend rule says), a child zone passed at the
// clearance and no shorter than the shortest way round it (a visibility
// graph searched here), the door face of two nested boxes in either
// winding, the request's edge cases, the removal of a zone by table, the
// nesting bound of the detours and projection without a physics world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/navigation/path_finding.h"
#include "tests/runtime/navigation/navigation_points.h"
#include "tests/support/capture_log.h"

namespace {

double Length(const std::vector<qzsPoint3f>& points)
{
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double dx = double(points[i].x) - points[i - 1].x, dy = double(points[i].y) - points[i - 1].y,
                     dz = double(points[i].z) - points[i - 1].z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return length;
}

struct BOX {
    double x0, x1, y0, y1, z0, z1;
};

class PathFindingRouteTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // No physics world: projection would only apply ground zero, which
        // is off; the routes here are the search's and the smoothing's.
        finder.projection = 0;
    }
    void TearDown() override
    {
        finder.Clear();
        for (ZONE* zone : made) {
            zone->~ZONE();
            ::operator delete(zone);
        }
        made.clear();
        EngineTest::TearDown();
    }
    // A box as a zone: its floor wound counter-clockwise seen from above
    // and raised by its height, or (the other winding) its top wound
    // clockwise and lowered.
    ZONE* Box(const char* name, const BOX& b, bool upward = true)
    {
        ZONE* zone = new (::operator new(sizeof(ZONE))) ZONE();
        zone->name.AppendUtf8(name);
        const std::vector<qzsPoint3f> floor = {P(b.x0, b.y0, b.z0), P(b.x1, b.y0, b.z0), P(b.x1, b.y1, b.z0),
                                               P(b.x0, b.y1, b.z0)};
        if (upward) {
            for (const qzsPoint3f& p : floor)
                zone->points.add(p);
        } else {
            for (auto p = floor.rbegin(); p != floor.rend(); ++p)
                zone->points.add(P(p->x, p->y, b.z1));
        }
        zone->depth = float(b.z1 - b.z0);
        zone->Rebuild();
        made.push_back(zone);
        return zone;
    }
    void Add(std::initializer_list<ZONE*> zones)
    {
        for (ZONE* zone : zones)
            finder.AddZone(zone);
    }
    std::vector<std::string> DoorTargets(const ZONE* zone) const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < zone->doors.size(); ++i)
            names.push_back(zone->doors[i]->target->name.ToUtf8().get());
        return names;
    }

    PATH_FINDING finder;
    std::vector<ZONE*> made;
};

TEST_F(PathFindingRouteTest, AStraightCorridorIsCrossedOnItsAxis)
{
    Add({Box("a", {0, 100, 0, 100, 0, 100}), Box("b", {90, 200, -10, 110, -10, 110}),
         Box("c", {190, 300, -20, 120, -20, 120})});
    finder.PrecalcZones();
    std::vector<qzsPoint3f> out;
    ASSERT_TRUE(finder.FindPath(out, P(10, 50, 50), P(290, 50, 50)));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(Length(out), 280.0);
    for (const qzsPoint3f& p : out) {
        EXPECT_EQ(p.y, 50.0f);
        EXPECT_EQ(p.z, 50.0f);
    }
    EXPECT_NEAR(out[1].x, 90.0f, 1e-4);
    EXPECT_NEAR(out[2].x, 190.0f, 1e-4);
}

TEST_F(PathFindingRouteTest, AnLCorridorBendsAtItsInnerCorner)
{
    Add({Box("long", {0, 300, 0, 100, 0, 100}), Box("turn", {200, 310, -10, 300, -10, 110})});
    finder.PrecalcZones();
    const qzsPoint3f start = P(20, 50, 50), goal = P(250, 280, 50);
    // Without clearance the door point is the face's corner nearest the
    // way from the start to the goal.
    finder.delta = 0.0f;
    std::vector<qzsPoint3f> out;
    ASSERT_TRUE(finder.FindPath(out, start, goal));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[1].x, 200.0f, 1e-3);
    EXPECT_NEAR(out[1].y, 100.0f, 1e-3);
    EXPECT_NEAR(out[1].z, 50.0f, 1e-3);
    EXPECT_NEAR(Length(out), 2.0 * std::sqrt(180.0 * 180.0 + 50.0 * 50.0), 1e-3);
    EXPECT_NEAR(Length(out), 373.63, 0.005);

    // With the default clearance (20) the door point leaves the corner
    // along the bend: u, v the unit ways to the two neighbours, the point
    // moves by -(u + v) (1 + u . v) x 20.
    finder.delta = 20.0f;
    ASSERT_TRUE(finder.FindPath(out, start, goal));
    ASSERT_EQ(out.size(), 3u);
    const double corner[3] = {200, 100, 50};
    double u[3] = {250 - corner[0], 280 - corner[1], 0}, v[3] = {20 - corner[0], 50 - corner[1], 0};
    const double lu = std::hypot(u[0], u[1]), lv = std::hypot(v[0], v[1]);
    double dot = 0;
    for (int k = 0; k < 3; ++k) {
        u[k] /= lu, v[k] /= lv;
        dot += u[k] * v[k];
    }
    const double weight = std::min(std::max(1.0 + dot, 0.0), 1.0);
    const double expected[3] = {corner[0] - (u[0] + v[0]) * weight * 20, corner[1] - (u[1] + v[1]) * weight * 20,
                                corner[2]};
    EXPECT_NEAR(out[1].x, expected[0], 1e-3);
    EXPECT_NEAR(out[1].y, expected[1], 1e-3);
    EXPECT_NEAR(out[1].z, expected[2], 1e-3);
    // The golden bend: (206.7394, 93.2606, 50).
    EXPECT_NEAR(out[1].x, 206.7394f, 1e-3);
    EXPECT_NEAR(out[1].y, 93.2606f, 1e-3);
}

// The shortest way from s to g round a convex obstacle: Dijkstra over the
// visibility graph of the two ends and the obstacle's corners.
double ShortestAround(const std::vector<std::pair<double, double>>& hull, std::pair<double, double> s,
                      std::pair<double, double> g)
{
    std::vector<std::pair<double, double>> nodes = {s, g};
    nodes.insert(nodes.end(), hull.begin(), hull.end());
    const auto strictlyInside = [&](double x, double y) {
        for (size_t i = 0; i < hull.size(); ++i) {
            const auto& a = hull[i];
            const auto& b = hull[(i + 1) % hull.size()];
            if ((b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first) <= 1e-6)
                return false;
        }
        return true;
    };
    const auto visible = [&](size_t i, size_t j) {
        for (int k = 1; k < 400; ++k) {
            const double t = k / 400.0;
            if (strictlyInside(nodes[i].first + (nodes[j].first - nodes[i].first) * t,
                               nodes[i].second + (nodes[j].second - nodes[i].second) * t))
                return false;
        }
        return true;
    };
    std::vector<double> best(nodes.size(), INFINITY);
    std::vector<bool> done(nodes.size(), false);
    best[0] = 0;
    for (;;) {
        size_t at = nodes.size();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!done[i] && (at == nodes.size() || best[i] < best[at]))
                at = i;
        if (at == nodes.size() || std::isinf(best[at]))
            break;
        done[at] = true;
        for (size_t j = 0; j < nodes.size(); ++j)
            if (!done[j] && visible(at, j))
                best[j] = std::min(best[j], best[at] + std::hypot(nodes[j].first - nodes[at].first,
                                                                  nodes[j].second - nodes[at].second));
    }
    return best[1];
}

double DistanceToRectangle(double x, double y, double x0, double x1, double y0, double y1)
{
    const double dx = std::max({x0 - x, 0.0, x - x1}), dy = std::max({y0 - y, 0.0, y - y1});
    return std::hypot(dx, dy);
}

TEST_F(PathFindingRouteTest, AChildZoneIsPassedAtTheClearanceAndNoShorterThanTheWayRoundIt)
{
    // A square pillar: the detour's corners lie 30 from the pillar's
    // corners along their diagonals, so its sides keep 30 / sqrt 2.
    ZONE* room = Box("room", {0, 400, 0, 200, 0, 100});
    ZONE* pillar = Box("pillar", {160, 240, 60, 140, -10, 110});
    Add({room});
    finder.AddChildZone(room, pillar);
    const qzsPoint3f start = P(50, 100, 50), goal = P(350, 100, 50);
    std::vector<qzsPoint3f> out;
    ASSERT_TRUE(finder.FindPath(out, start, goal));
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), start);
    EXPECT_EQ(out.back(), goal);
    const double delta = finder.delta;
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].z, 50.0f, 1e-3);
        EXPECT_TRUE(room->IsInside(out[i])) << i;
        for (int k = 0; k <= 200; ++k) {
            const double t = k / 200.0;
            const double x = out[i - 1].x + (out[i].x - out[i - 1].x) * t;
            const double y = out[i - 1].y + (out[i].y - out[i - 1].y) * t;
            ASSERT_GE(DistanceToRectangle(x, y, 160, 240, 60, 140), delta - 0.01) << "segment " << i << " at " << t;
        }
    }
    // The obstacle grown by the clearance, its corners rounded by points on
    // their arcs (a polygon inside the grown shape, so the way round it is
    // no longer than the true shortest one).
    std::vector<std::pair<double, double>> hull;
    const double corners[4][3] = {{240, 60, -90}, {240, 140, 0}, {160, 140, 90}, {160, 60, 180}};
    for (const auto& c : corners)
        for (int k = 0; k <= 8; ++k) {
            const double a = (c[2] + 90.0 * k / 8) * 3.14159265358979 / 180.0;
            hull.emplace_back(c[0] + delta * std::cos(a), c[1] + delta * std::sin(a));
        }
    const double shortest = ShortestAround(hull, {50, 100}, {350, 100});
    EXPECT_GT(shortest, 300.0);
    EXPECT_GE(Length(out), shortest - 1e-3);
}

TEST_F(PathFindingRouteTest, AStartOutsideEveryZoneAnswersFalse)
{
    Add({Box("a", {0, 100, 0, 100, 0, 100}), Box("b", {90, 200, -10, 110, -10, 110})});
    finder.PrecalcZones();
    std::vector<qzsPoint3f> out = {P(1, 2, 3)};
    EXPECT_FALSE(finder.FindPath(out, P(-50, 50, 50), P(150, 50, 50)));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(finder.startZone, nullptr);
}

TEST_F(PathFindingRouteTest, TheDoorFaceOfNestedBoxesIsTheRectangleWorkedOutByHand)
{
    // The corners where the inner box's edges along x cross the outer
    // box's wall x = 90: the square y, z in [0, 100] at x = 90.
    const std::set<std::vector<float>> square = {{90, 0, 0}, {90, 100, 0}, {90, 100, 100}, {90, 0, 100}};
    for (bool upwardA : {true, false})
        for (bool upwardB : {true, false})
            for (uint8_t flip : {0, 1}) {
                PATH_FINDING local;
                ZONE* a = Box("a", {0, 100, 0, 100, 0, 100}, upwardA);
                ZONE* b = Box("b", {90, 200, -10, 110, -10, 110}, upwardB);
                a->flipFaces = b->flipFaces = flip;
                a->dirty = b->dirty = 1;
                qzsPoint3f centre;
                ASSERT_TRUE(local.BuildDoorFace(a, b, centre)) << upwardA << upwardB << int(flip);
                ASSERT_EQ(local.doorFaces.faces.size(), 1u);
                const std::vector<qzsPoint3f>& corners = local.doorFaces.faces[0].points;
                ASSERT_EQ(corners.size(), 4u);
                std::set<std::vector<float>> got;
                for (const qzsPoint3f& p : corners)
                    got.insert({p.x, p.y, p.z});
                EXPECT_EQ(got, square);
                // In order round the square: every side is 100 long.
                for (size_t i = 0; i < 4; ++i)
                    EXPECT_FLOAT_EQ((corners[(i + 1) % 4] - corners[i]).norm(), 100.0f);
                EXPECT_EQ(centre, P(90, 50, 50));
                // The outer box's edges cross none of the inner box's faces.
                EXPECT_FALSE(local.BuildDoorFace(b, a, centre));
            }
}

TEST_F(PathFindingRouteTest, RequestEdgeCases)
{
    ZONE* a = Box("a", {0, 100, 0, 100, 0, 100});
    ZONE* b = Box("b", {90, 200, -10, 110, -10, 110});
    ZONE* c = Box("c", {190, 300, -20, 120, -20, 120});
    Add({a, b, c});
    finder.PrecalcZones();
    std::vector<qzsPoint3f> out;

    // One zone, no child zones: the two points.
    ASSERT_TRUE(finder.FindPath(out, P(10, 10, 10), P(80, 80, 80)));
    EXPECT_EQ(out, (std::vector<qzsPoint3f>{P(10, 10, 10), P(80, 80, 80)}));

    // A to C through B: the goal, the door from B into C, the door from A
    // into B and the start.
    ASSERT_TRUE(finder.FindPath(out, P(10, 50, 50), P(290, 50, 50)));
    ASSERT_EQ(finder.route.size(), 4u);
    EXPECT_EQ(finder.route[0].goal, 1);
    EXPECT_EQ(finder.route[1].door->owner, b);
    EXPECT_EQ(finder.route[1].door->target, c);
    EXPECT_EQ(finder.route[2].door->owner, a);
    EXPECT_EQ(finder.route[2].door->target, b);
    EXPECT_EQ(finder.route[3].start, 1);
    // A start in the overlap of A and B drops the door from A into B.
    ASSERT_TRUE(finder.FindPath(out, P(95, 50, 50), P(290, 50, 50)));
    ASSERT_EQ(finder.route.size(), 3u);
    EXPECT_EQ(finder.route[1].door->target, c);

    // Closing every door of the start zone gives the start twice, and no
    // route is no success.
    STRING nameA("a"), nameB("b");
    finder.SetDoorsOpen(nameA, nameB, false);
    EXPECT_FALSE(finder.FindPath(out, P(10, 50, 50), P(290, 50, 50)));
    EXPECT_EQ(out, (std::vector<qzsPoint3f>{P(10, 50, 50), P(10, 50, 50)}));
    finder.SetDoorsOpen(nameA, nameB, true);

    // The precalculation run again doubles every zone's doors.
    EXPECT_EQ(a->doors.size() + b->doors.size() + c->doors.size(), 4);
    finder.PrecalcZones();
    EXPECT_EQ(a->doors.size() + b->doors.size() + c->doors.size(), 8);
    EXPECT_EQ(finder.doorFaces.faces.size(), 4u);

    // The nearest zone: the start moves 1.2 times its distance to where the
    // line to the zone's centre enters it.
    qzsPoint3f outside = P(-50, 50, 50);
    EXPECT_EQ(finder.FindNearestZone(outside), a);
    EXPECT_NEAR(outside.x, -50 + 1.2f * 50, 1e-3);
    EXPECT_NEAR(outside.y, 50.0f, 1e-3);
    ASSERT_TRUE(finder.FindPathNearestZone(out, P(-50, 50, 50), P(290, 50, 50)));
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.front().x, 10.0f, 1e-3);
}

TEST_F(PathFindingRouteTest, RemovingAZoneTakesItsDoorsAndTheDoorsIntoIt)
{
    const struct {
        const char* removed;
        std::map<std::string, std::vector<std::string>> doors;  // what stays
    } cases[] = {
        {"a", {{"b", {"c"}}, {"c", {"b"}}}},
        {"b", {{"a", {}}, {"c", {}}}},
        {"c", {{"a", {"b"}}, {"b", {"a"}}}},
    };
    for (const auto& c : cases) {
        PATH_FINDING local;
        local.projection = 0;
        std::map<std::string, ZONE*> zones = {{"a", Box("a", {0, 100, 0, 100, 0, 100})},
                                              {"b", Box("b", {90, 200, -10, 110, -10, 110})},
                                              {"c", Box("c", {190, 300, -20, 120, -20, 120})}};
        for (const char* name : {"a", "b", "c"})
            local.AddZone(zones[name]);
        local.PrecalcZones();
        local.RemoveZone(zones[c.removed]);
        EXPECT_EQ(local.zones.size(), 2) << c.removed;
        EXPECT_TRUE(zones[c.removed]->doors.size() == 0) << c.removed;
        for (const auto& stays : c.doors) {
            EXPECT_EQ(local.zones.find(zones[stays.first]) >= 0, true) << c.removed;
            EXPECT_EQ(DoorTargets(zones[stays.first]), stays.second) << c.removed << " " << stays.first;
        }
        local.Clear();
    }
}

TEST_F(PathFindingRouteTest, AFinderOfOneZoneIgnoresOpeningsAndTakesTheZoneTwice)
{
    ZONE* a = Box("a", {0, 100, 0, 100, 0, 100});
    ZONE* outside = Box("outside", {500, 600, 0, 100, 0, 100});
    finder.AddZone(a);
    finder.SetZoneOpen(STRING("a"), false);
    EXPECT_EQ(a->open, 1);
    finder.AddZone(a);
    EXPECT_EQ(finder.zones.size(), 2);
    // From two zones on, a zone of a known name is not added again.
    finder.AddZone(a);
    EXPECT_EQ(finder.zones.size(), 2);
    // A child for a zone the finder does not hold adds nothing.
    finder.AddChildZone(outside, a);
    EXPECT_EQ(outside->childZones.size(), 0);
    EXPECT_EQ(a->childZones.size(), 0);
}

TEST_F(PathFindingRouteTest, DetoursNestNoDeeperThanTheZoneHasChildZones)
{
    ZONE* room = Box("room", {0, 400, 0, 200, 0, 100});
    ZONE* pillar = Box("pillar", {150, 250, 60, 140, -10, 110});
    finder.AddZone(room);
    finder.AddChildZone(room, pillar);
    std::vector<TAGGED_POINT> stretch = {{room, P(50, 100, 50)}, {room, P(350, 100, 50)}};
    EXPECT_EQ(finder.AvoidChildZones(room, pillar, stretch, 0, 2), kAvoidLeavesZone);
    EXPECT_EQ(stretch.size(), 2u);
    EXPECT_EQ(finder.AvoidChildZones(room, pillar, stretch, -1, 1), kAvoidDone);
    EXPECT_GT(stretch.size(), 2u);
}

TEST_F(PathFindingRouteTest, ProjectionWithoutAPhysicsWorldKeepsTheHeightButGroundZeroApplies)
{
    finder.projection = 1;
    finder.projectToStatic = 1;
    qzsPoint3f p = P(10, 20, 30);
    finder.Project(p);
    EXPECT_EQ(p, P(10, 20, 30));
    finder.projectToGroundZero = 1;
    finder.groundZero = -7.0f;
    finder.Project(p);
    EXPECT_EQ(p, P(10, 20, -7));
}

TEST_F(PathFindingRouteTest, EdgeLinesAndBendsFollowTheirRules)
{
    FACE square;
    square.points = {P(0, 0, 0), P(100, 0, 0), P(100, 100, 0), P(0, 100, 0)};
    qzsPoint3f v;
    EXPECT_FLOAT_EQ(NearestEdgeLine(square, P(30, 5, 0), v), 5.0f);
    EXPECT_EQ(v, P(0, -5, 0));
    EXPECT_FLOAT_EQ(FarthestEdgeLine(square, P(30, 5, 0), v), 95.0f);
    EXPECT_EQ(v, P(0, 95, 0));
    FACE none;
    EXPECT_EQ(NearestEdgeLine(none, P(1, 2, 3), v), PATH_FINDING::kFar);
    EXPECT_EQ(FarthestEdgeLine(none, P(1, 2, 3), v), 0.0f);
    // Straight: no bend; a right angle: (u + v) with weight 1.
    EXPECT_EQ(BendDirection(P(0, 0, 0), P(-10, 0, 0), P(10, 0, 0), 0.0f), P(0, 0, 0));
    EXPECT_EQ(BendDirection(P(0, 0, 0), P(10, 0, 0), P(0, 10, 0), 0.0f), P(1, 1, 0));
    EXPECT_EQ(BendDirection(P(0, 0, 0), P(10, 0, 0), P(0, 10, 0), 0.5f), P(0.5, 0.5, 0));
    // The door optimisation keeps a crossing 20 from its face's edges.
    PATH_FINDING local;
    local.projection = 0;
    local.doorOptimisation = 1;
    square.normal = P(0, 0, 1);
    for (const auto& c : {std::make_pair(5.0f, 20.0f), std::make_pair(20.0f, 20.0f), std::make_pair(50.0f, 50.0f)}) {
        DOOR door, before, after;
        before.point = P(c.first, 50, 10);
        after.point = P(c.first, 50, -10);
        door.point = P(50, 50, 0);
        SEARCH_RECORD r, b, a;
        r.door = &door, b.door = &before, a.door = &after;
        ASSERT_TRUE(local.PlaceDoorPoint(square, r, b, a));
        EXPECT_NEAR(door.point.x, c.second, 1e-4) << c.first;
    }
}

} // namespace
