// The editing of waypoint networks by tables of cases: edges added (self
// edges and duplicates), removed and cleaned, waypoints deleted, renumbered,
// moved, found and picked (ties to the lower index), the selection, the
// lock message, the axes of any down vector, and the class's place in the
// registry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "runtime/script/objects/class_registration.h"
#include "tests/runtime/navigation/pathway_fixture.h"

namespace {

using PathwayEditTest = PathwayTest;

} // namespace

// A pair here has a direction: (0, 1) and (1, 0) are two edges and may stand side by side, while a
// repeat of either is dropped. Refused edges leave the others in the order they were added.
TEST_F(PathwayEditTest, AddEdgeKeepsOneEdgePerPairAndNoSelfEdges)
{
    struct CASE {
        EDGE_LIST adds;
        EDGE_LIST edges;
    };
    // In the fourth row (1, 1) is a self edge and the second (2, 1) a repeat, so five adds leave
    // three edges.
    const CASE cases[] = {
        {{{0, 0}}, {}},
        {{{0, 1}, {0, 1}}, {{0, 1}}},
        {{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        {{{2, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 0}}, {{2, 1}, {0, 2}, {2, 0}}},
        {{{0, 3}, {3, 0}}, {}},  // no waypoint 3
    };
    for (const CASE& c : cases) {
        PATHWAY& net = Net(NewPathway());
        Build(net, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, c.adds);
        EXPECT_EQ(Edges(net), c.edges);
        // Each edge once in its ends' lists, in the order linked.
        for (int w = 0; w < 3; ++w) {
            // The expected lists are derived from the edge table, so both views of the network
            // must agree. With edges (2, 1), (0, 2), (2, 0), waypoint 2 has successors {1, 0} and
            // predecessors {0}.
            std::vector<int> successors, predecessors;
            for (const auto& e : c.edges) {
                if (e.first == w)
                    successors.push_back(e.second);
                if (e.second == w)
                    predecessors.push_back(e.first);
            }
            EXPECT_EQ(List(net.waypoints[w].successors), successors);
            EXPECT_EQ(List(net.waypoints[w].predecessors), predecessors);
        }
    }
}

// The answer is the removed index less one, except that removing index 0 while edges remain
// answers 0; -1 stands for nothing removed. Later edges move down a place, so an index taken
// before a removal may name another edge after it.
TEST_F(PathwayEditTest, RemoveEdgeAnswersThePlaceBeforeAndUnlinksTheFirstOccurrence)
{
    PATHWAY& net = Net(NewPathway());
    Build(net, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
          {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 0}, {2, 1}, {3, 2}});
    EXPECT_EQ(net.RemoveEdge(-1), -1);
    EXPECT_EQ(net.edges.size(), 7);
    EXPECT_EQ(net.RemoveEdge(5), 4);  // (2, 1)
    EXPECT_EQ(net.RemoveEdge(0), 0);  // (0, 1)
    // Seven edges less (2, 1) and (0, 1) leave five in their old order, and the ends' lists lose
    // the same links.
    EXPECT_EQ(Edges(net), (EDGE_LIST{{1, 2}, {2, 3}, {3, 0}, {1, 0}, {3, 2}}));
    EXPECT_EQ(List(net.waypoints[0].successors), std::vector<int>{});
    EXPECT_EQ(List(net.waypoints[1].predecessors), std::vector<int>{});
    EXPECT_EQ(List(net.waypoints[2].successors), std::vector<int>{3});
    EXPECT_EQ(List(net.waypoints[0].predecessors), (std::vector<int>{3, 1}));
    // The result of the lookup goes straight into the removal, so a pair without an edge has to
    // end in -1 and leave the list alone.
    EXPECT_EQ(net.RemoveEdge(net.FindEdge(1, 3)), -1);  // no such edge
    EXPECT_EQ(net.FindEdge(3, 2), 4);
}

// Edges touching the deleted waypoint go, and ends above it drop by one so that they still name
// the same points.
TEST_F(PathwayEditTest, DeletingAWaypointRenumbersTheEdgesAfterIt)
{
    struct CASE {
        int deleted;
        EDGE_LIST before, after;
    };
    // Second row: deleting 1 removes (0, 1) and (1, 2); old waypoint 2 becomes 1, turning (2, 0)
    // into (1, 0) and (0, 2) into (0, 1).
    const CASE cases[] = {
        {0, {{1, 2}, {2, 1}}, {{0, 1}, {1, 0}}},
        {1, {{0, 1}, {1, 2}, {2, 0}, {0, 2}}, {{1, 0}, {0, 1}}},
        {2, {{0, 2}, {1, 0}}, {{1, 0}}},
    };
    for (const CASE& c : cases) {
        PATHWAY& net = Net(NewPathway());
        Build(net, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, c.before);
        // Unlike RemoveEdge, deleting index 0 answers -1 even though two waypoints remain.
        EXPECT_EQ(net.DeleteWaypoint(c.deleted), c.deleted - 1);
        EXPECT_EQ(net.waypoints.size(), 2);
        EXPECT_EQ(Edges(net), c.after);
        for (const auto& e : c.after) {
            EXPECT_NE(net.waypoints[e.first].successors.find(uint16_t(e.second)), -1);
            EXPECT_NE(net.waypoints[e.second].predecessors.find(uint16_t(e.first)), -1);
        }
    }
}

// Renumbering rewrites the ends of edges and the entries in neighbour lists, but leaves each list
// with its waypoint and merges nothing. Edges and lists can therefore disagree until CleanEdges
// has run.
TEST_F(PathwayEditTest, RenumberAndCleanEdges)
{
    PATHWAY& net = Net(NewPathway());
    Build(net, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1}, {3, 1}, {1, 3}, {2, 3}, {3, 0}, {1, 0}});
    net.RenumberWaypoint(3, 0);
    // Renaming 3 to 0 makes (3, 1) a second (0, 1), (1, 3) a second (1, 0), and (3, 0) the self
    // edge (0, 0).
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {0, 1}, {1, 0}, {2, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(List(net.waypoints[1].successors), (std::vector<int>{0, 0}));
    EXPECT_EQ(List(net.waypoints[0].successors), (std::vector<int>{1}));
    // Waypoint 3 keeps its own successors although no edge starts there any more; the cleaning
    // below empties them.
    EXPECT_EQ(List(net.waypoints[3].successors), (std::vector<int>{1, 0}));
    // Self edges go, the first of each pair stays; lists follow the edges.
    net.CleanEdges();
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {1, 0}, {2, 0}}));
    EXPECT_EQ(List(net.waypoints[0].successors), (std::vector<int>{1}));
    EXPECT_EQ(List(net.waypoints[0].predecessors), (std::vector<int>{1, 2}));
    EXPECT_EQ(List(net.waypoints[3].successors), std::vector<int>{});
    EXPECT_EQ(List(net.waypoints[3].predecessors), std::vector<int>{});
}

TEST_F(PathwayEditTest, FindAndPickWaypoints)
{
    PATHWAY& net = Net(NewPathway(100.0f, 10.0f));
    Build(net, {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {});
    // Waypoints 1 and 2 share a place, both at distance 1, so the tie goes to the lower index.
    EXPECT_EQ(net.FindNearWaypoint({49, 0, 0}, 2.0f), 1);
    EXPECT_EQ(net.FindNearWaypoint({48, 0, 0}, 2.0f), -1);  // strictly nearer only
    // A point exactly on waypoint 0 is still not found, since a distance of 0 is not below a limit
    // of 0.
    EXPECT_EQ(net.FindNearWaypoint({0, 0, 0}, 0.0f), -1);
    struct CASE {
        qzsPoint3f origin, direction;
        int picked;
    };
    // The direction is not normalised: its length is the reach, covered as t goes from 0 to 1. The
    // smallest t wins, negative ones included. In the third row the centres lie at t = -75/200,
    // -25/200 (twice) and 25/200, so waypoint 0 is picked.
    const CASE cases[] = {
        {{-20, 0, 0}, {200, 0, 0}, 0},    // the first sphere along the line
        {{50, -30, 0}, {0, 200, 0}, 1},   // 1 and 2 met at the same t: the lower index
        {{75, 0, 0}, {200, 0, 0}, 0},     // behind the origin counts: 0 lies farthest back
        {{-20, 0, 0}, {5, 0, 0}, -1},     // the sphere only beyond t = 1
        {{-20, 50, 0}, {200, 0, 0}, -1},  // passes them all
        {{100, -30, 0}, {0, 60, 0}, 3},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(net.PickWaypoint(c.origin, c.direction), c.picked) << c.origin.x << " " << c.origin.y;
}

// The steps build on one another: each starts from the edges and the selection the previous one
// left.
TEST_F(PathwayEditTest, TheSelectionDrivesDeleteMoveLinkAndUnlink)
{
    PATHWAY& net = Net(NewPathway());
    Build(net, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1}, {1, 2}, {2, 1}, {2, 0}});
    net.LinkSelected(0);  // no selection: nothing
    EXPECT_EQ(net.edges.size(), 4);
    net.selection = 0;
    net.LinkSelected(2);
    // There is no waypoint 7, so this adds no edge.
    net.LinkSelected(7);
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {1, 2}, {2, 1}, {2, 0}, {0, 2}}));
    net.UnlinkSelected(2);  // only selection -> 2
    // The second call finds no edge from 0 to 2 left, and the opposite edge (2, 0) survives both.
    net.UnlinkSelected(2);
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}, {1, 2}, {2, 1}, {2, 0}}));
    net.selection = 1;
    net.waypoints[1].keep = 1;
    // Moving a waypoint cuts its edges in both directions and clears its keep mark; of the four
    // edges, (2, 0) is the one that does not touch waypoint 1.
    net.MoveSelectedWaypoint(nullptr, {5, 5, 5});
    EXPECT_EQ(Edges(net), (EDGE_LIST{{2, 0}}));
    EXPECT_EQ(net.waypoints[1].position, qzsPoint3f(5, 5, 5));
    EXPECT_EQ(net.waypoints[1].keep, 0);
    EXPECT_EQ(net.waypoints[1].successors.size() + net.waypoints[1].predecessors.size(), 0);
    // The last waypoint deleted while selected: the new last is selected.
    net.selection = 2;
    net.DeleteSelectedWaypoint();
    EXPECT_EQ(net.selection, 1);
    EXPECT_EQ(Edges(net), EDGE_LIST{});
    net.selection = 0;
    net.DeleteSelectedWaypoint();
    // The selection stays at 0 because the next waypoint has moved into that place; once none is
    // left it becomes -1, and further deletes and moves do nothing.
    EXPECT_EQ(net.selection, 0);
    net.DeleteSelectedWaypoint();
    EXPECT_EQ(net.selection, -1);
    EXPECT_EQ(net.waypoints.size(), 0);
    net.DeleteSelectedWaypoint();
    net.MoveSelectedWaypoint(nullptr, {1, 1, 1});
    EXPECT_EQ(net.waypoints.size(), 0);
}

TEST_F(PathwayEditTest, AFullNetworkTakesNoMoreWaypoints)
{
    PATHWAY& net = Net(NewPathway());
    for (int i = 0; i < PATHWAY::kMaxWaypoints; ++i)
        ASSERT_EQ(net.AddWaypoint(qzsPoint3f(float(i), 0.0f, 0.0f)), i);
    // At the limit AddWaypoint answers kNoRoute in place of an index, and AppendWaypoint adds
    // nothing either.
    EXPECT_EQ(net.AddWaypoint({0, 1, 0}), PATHWAY::kNoRoute);
    net.AppendWaypoint(nullptr, {0, 2, 0});
    EXPECT_EQ(net.waypoints.size(), 32767);
}

TEST_F(PathwayEditTest, ALockedPathwayRefusesWithItsMessage)
{
    PATHWAY& net = Net(NewPathway());
    Build(net, {{0, 0, 0}, {100, 0, 0}}, {{0, 1}});
    // While unlocked the check answers false and prints nothing; PrecalcRoutes is what sets the
    // lock.
    EXPECT_EQ(OutputOf([&] { EXPECT_FALSE(net.RefuseWhileLocked()); }), "");
    net.PrecalcRoutes();
    ASSERT_TRUE(net.IsLocked());
    EXPECT_NE(OutputOf([&] { EXPECT_TRUE(net.RefuseWhileLocked()); })
                  .find("DEBUG \\*Pathway is locked : you precalculated all paths*\\"),
              std::string::npos);
    net.Unlock();
    EXPECT_FALSE(net.IsLocked());
    // Unlocking gives up the lock but keeps the edges.
    EXPECT_EQ(Edges(net), (EDGE_LIST{{0, 1}}));
}

// The first axis is the down vector scaled to length 1, so (0, -3, 0) gives (0, -1, 0). The
// vectors along x, y and z as well as the oblique ones must each yield two further perpendicular
// unit axes.
TEST_F(PathwayEditTest, TheAxesAreAnOrthonormalBasisForEveryDownVector)
{
    const qzsPoint3f downs[] = {{0, 0, -981}, {-1, 0, 0}, {0, -3, 0}, {2, 0, 0}, {1.0f, -2.0f, 0.5f}, {-5, 0, -5}};
    for (const qzsPoint3f& down : downs) {
        const PATHWAY& net = Net(NewPathway(100.0f, 20.0f, qzsPoint3f(0.0f, 0.0f, 0.0f), down));
        const double length = Dist(Of(down), {});
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // Nine dot products, taken in double to keep rounding low: 1 for an axis with
                // itself, 0 for two different ones.
                const double dot = double(net.axes[a].x) * net.axes[b].x + double(net.axes[a].y) * net.axes[b].y +
                                   double(net.axes[a].z) * net.axes[b].z;
                EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << down.x << " " << down.y << " " << down.z;
            }
        }
        EXPECT_NEAR(net.axes[0].x, down.x / length, 1e-6);
        EXPECT_NEAR(net.axes[0].y, down.y / length, 1e-6);
        EXPECT_NEAR(net.axes[0].z, down.z / length, 1e-6);
    }
}

TEST_F(PathwayEditTest, PlaceTwentyOneOfTheRegistryMakesPathways)
{
    ASSERT_GT(GetClassRegistrationCount(), 20u);
    // Places count from 0, so index 20 is the twenty-first record and the count must exceed 20.
    const CLASS_REGISTRATION* record = GetClassRegistrationAt(20);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "PATHWAY");
    ASSERT_NE(record->create, nullptr);
    NATIVE_OBJECT* made = record->create();
    ASSERT_NE(made, nullptr);
    const PATHWAY& net = Net(Hold(made));
    // The registry's name is in capitals while the object and its descriptor answer "Pathway"; the
    // two spellings are not interchangeable.
    EXPECT_STREQ(net.GetClassName(), "Pathway");
    EXPECT_EQ(net.waypoints.size(), 0);
    EXPECT_EQ(net.edges.size(), 0);
    EXPECT_FALSE(net.IsLocked());
    EXPECT_STREQ(PathwayDescriptor().name, "Pathway");
    EXPECT_EQ(PathwayDescriptor().GetRow(0), nullptr);  // an empty table
}
