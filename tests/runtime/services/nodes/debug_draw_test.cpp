// Debug shapes drawn during a frame of the game engine: they land in the
// active scene's debug lines, are there when the scene is rendered, and
// are gone at the end of the frame; without an active scene nothing is
// drawn. Counts, corners, colours and sphere centres are worked out here
// from what each shape is (GLM for the transformed sphere tree).
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "engine/scene/nodes/lines.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/physics/aabb.h"
#include "runtime/physics/debug_draw_shapes.h"
#include "runtime/physics/sphere_tree.h"
#include "tests/engine/foundation/math_oracle.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/test_renderer.h"

namespace {

struct SEGMENT {
    qzsPoint3f from, to;
    qzsColor8 colour;
};
using ENTRIES = std::vector<std::vector<SEGMENT>>;

ENTRIES Snapshot(const qzcLines& lines)
{
    ENTRIES entries;
    for (const qzsLineEntry* entry = lines.GetLineList().first; entry; entry = entry->next) {
        entries.emplace_back();
        for (const qzsLineVertex& s : entry->segments)
            entries.back().push_back({s.from, s.to, s.color});
    }
    return entries;
}

void ExpectColour(const qzsColor8& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// Unordered end points, so that a segment compares whichever way it runs.
std::pair<std::vector<float>, std::vector<float>> Ends(const qzsPoint3f& a, const qzsPoint3f& b)
{
    std::vector<float> p{a.x, a.y, a.z}, q{b.x, b.y, b.z};
    return p < q ? std::make_pair(p, q) : std::make_pair(q, p);
}

// The mean of every end point (a wire sphere's centre) and the largest
// distance of an end point from it (its radius).
void ExpectSphere(const std::vector<SEGMENT>& entry, const glm::vec3& centre, float radius)
{
    ASSERT_EQ(entry.size(), size_t(qzcLines::kSphereSegments));
    glm::dvec3 sum(0.0);
    for (const SEGMENT& s : entry)
        sum += glm::dvec3(s.from.x, s.from.y, s.from.z) + glm::dvec3(s.to.x, s.to.y, s.to.z);
    const glm::dvec3 mean = sum / double(2 * entry.size());
    EXPECT_NEAR(mean.x, centre.x, 1e-4);
    EXPECT_NEAR(mean.y, centre.y, 1e-4);
    EXPECT_NEAR(mean.z, centre.z, 1e-4);
    for (const SEGMENT& s : entry)
        EXPECT_NEAR(glm::distance(ToGlm(s.from), centre), radius, 1e-4f);
}

class DebugDrawTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        // Frames run while the engine's own process lives.
        ASSERT_TRUE(RunMain("set ready 1\n"));
        ASSERT_TRUE(StartRenderer());
        scene = TEST_SCENE::Create(Engine(), "S", nullptr);
        ASSERT_NE(scene, nullptr);
        // What the scene's lines hold when it is rendered.
        test_renderer::SetTrace([this](const std::string& line) {
            if (line == "render S")
                atRender = Snapshot(*scene->GetDebugLines());
        });
    }
    void TearDown() override
    {
        test_renderer::SetTrace(nullptr);
        GameEngineTest::TearDown();
    }

    // One frame in which the active scene's update draws.
    void DrawInOneFrame(std::function<void()> draw)
    {
        Engine().activeScene = scene;
        scene->onUpdate = [draw](TEST_SCENE&, int) { draw(); };
        atRender.clear();
        Pass();
        scene->onUpdate = nullptr;
    }

    TEST_SCENE* scene = nullptr;
    ENTRIES atRender;
};

TEST_F(DebugDrawTest, ShapesLiveForTheFrameInWhichTheyAreDrawn)
{
    DrawInOneFrame([] {
        DebugDrawCross(qzsPoint3f(1.0f, 2.0f, 3.0f), 0.5f);
        DebugDrawAxes(qzMatrix3x4Identity(), 2.0f);
    });
    // One entry for the cross, one for each axis, all seen by the render.
    ASSERT_EQ(atRender.size(), 4u);
    EXPECT_EQ(atRender[0].size(), 3u);
    EXPECT_EQ(scene->GetDebugLines()->GetLineList().count, 0);
    // The next frame starts empty and draws nothing of its own.
    DrawInOneFrame([] {});
    EXPECT_TRUE(atRender.empty());
}

TEST_F(DebugDrawTest, WithoutAnActiveSceneNothingIsDrawn)
{
    // Listed but not active: its lines stay empty, and so does everything.
    Engine().activeScene = nullptr;
    DebugDrawCross(qzsPoint3f(0.0f, 0.0f, 0.0f), 1.0f);
    DebugDrawBox(AABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
    DebugDrawSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), 1.0f), qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    DebugDrawAxes(qzMatrix3x4Identity(), 1.0f);
    EXPECT_EQ(scene->GetDebugLines()->GetLineList().count, 0);
}

TEST_F(DebugDrawTest, ACrossIsThreeGreenAxisSegmentsThroughThePoint)
{
    const qzsPoint3f p(1.0f, -2.0f, 3.5f);
    DrawInOneFrame([p] { DebugDrawCross(p, 0.25f); });
    ASSERT_EQ(atRender.size(), 1u);
    ASSERT_EQ(atRender[0].size(), 3u);
    std::set<int> axes;
    for (const SEGMENT& s : atRender[0]) {
        ExpectPointNear(s.from + s.to, ToGlm(p) * 2.0f, 1e-6f);  // centred on the point
        const qzsPoint3f d = s.to - s.from;
        const float lengths[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
        const int axis = int(std::max_element(lengths, lengths + 3) - lengths);
        EXPECT_FLOAT_EQ(lengths[axis], 0.5f);
        EXPECT_EQ(lengths[(axis + 1) % 3] + lengths[(axis + 2) % 3], 0.0f);
        axes.insert(axis);
        ExpectColour(s.colour, 0, 255, 0, 0);
    }
    EXPECT_EQ(axes.size(), 3u);
}

TEST_F(DebugDrawTest, ABoxIsItsTwelveEdgesOnce)
{
    struct CASE {
        qzsPoint3f centre, half;
    };
    for (const CASE& box : {CASE{{1.0f, 2.0f, 3.0f}, {0.5f, 1.0f, 2.0f}}, CASE{{4.0f, 4.0f, 4.0f}, {0.0f, 0.0f, 0.0f}}}) {
        DrawInOneFrame([box] { DebugDrawBox(AABB(box.centre, box.half)); });
        ASSERT_EQ(atRender.size(), 1u);
        ASSERT_EQ(atRender[0].size(), 12u);
        // The edges: pairs of corners that differ on one axis.
        std::multiset<std::pair<std::vector<float>, std::vector<float>>> expected, drawn;
        std::vector<qzsPoint3f> corners;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f})
                    corners.push_back(box.centre + qzsPoint3f(sx * box.half.x, sy * box.half.y, sz * box.half.z));
        for (int a = 0; a < 8; ++a)
            for (int b = a + 1; b < 8; ++b) {
                const int differ = ((a ^ b) & 1 ? 1 : 0) + ((a ^ b) & 2 ? 1 : 0) + ((a ^ b) & 4 ? 1 : 0);
                if (differ == 1)
                    expected.insert(Ends(corners[a], corners[b]));
            }
        ASSERT_EQ(expected.size(), 12u);
        for (const SEGMENT& s : atRender[0]) {
            drawn.insert(Ends(s.from, s.to));
            ExpectColour(s.colour, 0, 255, 0, 0);
        }
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(DebugDrawTest, LinesAndPolylinesTakeTheirPointsInPairsAndLoops)
{
    const qzsPoint3f pairs[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}};
    const qzsPoint3f loop[3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    const qzsPoint3f single[1] = {{5, 5, 5}};
    DrawInOneFrame([&] {
        DebugDrawLines(pairs, 2, qzsColor32(1.0f, 0.5f, 0.0f, 1.0f));
        DebugDrawPolyline(loop, 3);
        DebugDrawPolyline(single, 1);
        DebugDrawPolyline(loop, 0);
    });
    ASSERT_EQ(atRender.size(), 3u);
    ASSERT_EQ(atRender[0].size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Ends(atRender[0][k].from, atRender[0][k].to), Ends(pairs[2 * k], pairs[2 * k + 1]));
        ExpectColour(atRender[0][k].colour, 255, 127, 0, 255);  // 0.5 x 255 truncated
    }
    ASSERT_EQ(atRender[1].size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Ends(atRender[1][k].from, atRender[1][k].to), Ends(loop[k], loop[(k + 1) % 3]));
        ExpectColour(atRender[1][k].colour, 0, 255, 0, 0);
    }
    ASSERT_EQ(atRender[2].size(), 1u);
    EXPECT_EQ(Ends(atRender[2][0].from, atRender[2][0].to), Ends(single[0], single[0]));
}

TEST_F(DebugDrawTest, SpheresAndSphereTreesAreWireSpheresInTheirColour)
{
    // A tree: root and two children, the first with a child of its own;
    // each centre is relative to its parent's.
    SPHERE_TREE root;
    root.centre.set(0.0f, 0.0f, 1.0f);
    root.radius = 2.0f;
    root.children.resize(2);
    root.children[0].centre.set(1.0f, 0.0f, 0.0f);
    root.children[0].radius = 1.0f;
    root.children[0].children.resize(1);
    root.children[0].children[0].centre.set(0.0f, 1.0f, 0.0f);
    root.children[0].children[0].radius = 0.5f;
    root.children[1].centre.set(-1.0f, 0.0f, 0.0f);
    root.children[1].radius = 1.5f;
    qzsMatrix3x4 body(1.0f);
    body.setRotationZ(float(M_PI / 2.0));
    body.o().set(0.0f, 0.0f, 5.0f);
    const qzsPoint3f offset(10.0f, 0.0f, 0.0f);

    DrawInOneFrame([&] {
        DebugDrawSphere(qzsSphere(qzsPoint3f(1.0f, 2.0f, 3.0f), 4.0f), qzsColor32(0.5f, 0.25f, 1.0f, 1.0f));
        DebugDrawSphereTree(root, offset, body);
    });
    ASSERT_EQ(atRender.size(), 5u);
    ExpectSphere(atRender[0], glm::vec3(1.0f, 2.0f, 3.0f), 4.0f);
    for (const SEGMENT& s : atRender[0])
        ExpectColour(s.colour, 127, 63, 255, 255);

    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 5.0f)) *
                        glm::rotate(glm::mat4(1.0f), float(M_PI / 2.0), glm::vec3(0.0f, 0.0f, 1.0f));
    const auto world = [&](float x, float y, float z) { return glm::vec3(m * glm::vec4(x, y, z, 1.0f)); };
    // Node before children: root, first child, its child, second child.
    ExpectSphere(atRender[1], world(10.0f, 0.0f, 1.0f), 2.0f);
    ExpectSphere(atRender[2], world(11.0f, 0.0f, 1.0f), 1.0f);
    ExpectSphere(atRender[3], world(11.0f, 1.0f, 1.0f), 0.5f);
    ExpectSphere(atRender[4], world(9.0f, 0.0f, 1.0f), 1.5f);
    for (size_t e = 1; e < 5; ++e)
        for (const SEGMENT& s : atRender[e])
            ExpectColour(s.colour, 255, 255, 255, 255);
}

TEST_F(DebugDrawTest, AxesRunFromTheOriginAlongEachRow)
{
    qzsMatrix3x4 frame(1.0f);
    frame.setRotationX(float(M_PI / 2.0));
    frame.o().set(1.0f, 2.0f, 3.0f);
    DrawInOneFrame([frame] { DebugDrawAxes(frame, 3.0f); });
    ASSERT_EQ(atRender.size(), 3u);
    const glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                        glm::rotate(glm::mat4(1.0f), float(M_PI / 2.0), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 axes[3] = {glm::vec3(3, 0, 0), glm::vec3(0, 3, 0), glm::vec3(0, 0, 3)};
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(atRender[axis].size(), 1u);
        ExpectPointNear(atRender[axis][0].from, glm::vec3(1.0f, 2.0f, 3.0f), 0.0f);
        ExpectPointNear(atRender[axis][0].to, glm::vec3(g * glm::vec4(axes[axis], 1.0f)), 1e-5f);
        ExpectColour(atRender[axis][0].colour, axis == 0 ? 255 : 0, axis == 1 ? 255 : 0, axis == 2 ? 255 : 0, 255);
    }
}

} // namespace
