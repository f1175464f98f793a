// The fixture of the waypoint network tests: pathways made in the script
// object arena and held by slot (read again after anything that allocates),
// a built-in physics world with static geometry made of the test's own
// triangles, and the network read back as plain lists.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic_zant.h"
#include "tests/runtime/level/objects/objects_fixture.h"

using EDGE_LIST = std::vector<std::pair<int, int>>;

// What the action writes to the standard error stream.
inline std::string OutputOf(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

class PathwayTest : public ObjectsTest {
protected:
    void TearDown() override
    {
        ObjectsTest::TearDown();
        ReleaseLevelItemClasses();
    }

    // A held pathway over the ground: down (0, 0, -981) unless given.
    size_t NewPathway(float step = 100.0f, float radius = 20.0f, const qzsPoint3f& origin = {0.0f, 0.0f, 0.0f},
                      const qzsPoint3f& down = {0.0f, 0.0f, -981.0f})
    {
        return Hold(PATHWAY::Create(origin, down, step, radius, 0.0f));
    }
    PATHWAY& Net(size_t slot) { return At<PATHWAY>(slot); }

    // The waypoints at the points and the edges, added in order.
    static void Build(PATHWAY& net, const std::vector<qzsPoint3f>& points, const EDGE_LIST& links)
    {
        for (const qzsPoint3f& p : points)
            net.AddWaypoint(p);
        for (const auto& link : links)
            net.AddEdge(uint16_t(link.first), uint16_t(link.second));
    }
    static EDGE_LIST Edges(const PATHWAY& net)
    {
        EDGE_LIST out;
        for (const PATHWAY_EDGE& e : net.edges)
            out.emplace_back(e.from, e.to);
        return out;
    }
    static std::vector<int> List(const qztArray<uint16_t>& list) { return std::vector<int>(list.begin(), list.end()); }

    // Static geometry: a triangle faces the side from which its corners
    // run counter-clockwise; a two-sided quad stops rays and spheres from
    // both sides.
    void AddTriangles(const std::vector<std::array<qzsPoint3f, 3>>& triangles)
    {
        std::vector<STATIC_TRIANGLE> list;
        for (const auto& t : triangles) {
            STATIC_TRIANGLE s;
            s.corners[0] = t[0], s.corners[1] = t[1], s.corners[2] = t[2];
            list.push_back(s);
        }
        world.AddStaticTriangles(StaticTrianglesOf(std::move(list)));
    }
    void AddQuad(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, const qzsPoint3f& d, bool twoSided)
    {
        std::vector<std::array<qzsPoint3f, 3>> triangles = {{a, b, c}, {a, c, d}};
        if (twoSided)
            triangles.insert(triangles.end(), {{a, c, b}, {a, d, c}});
        AddTriangles(triangles);
    }
    // A floor facing up over [-half, half] squared at height z.
    void AddFloor(float half, float z = 0.0f)
    {
        AddQuad({-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}, false);
    }
    // A vertical wall, two-sided, from (x0, y0) to (x1, y1), z from 0 to
    // the height.
    void AddWall(float x0, float y0, float x1, float y1, float height)
    {
        AddQuad({x0, y0, 0.0f}, {x1, y1, 0.0f}, {x1, y1, height}, {x0, y0, height}, true);
    }

    PHYSIC_ZANT world;
};

// Reference geometry in double precision.
struct R3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
inline R3 Of(const qzsPoint3f& p) { return {p.x, p.y, p.z}; }
inline double Dist(const R3& a, const R3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
