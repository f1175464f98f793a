// The texture coordinates under the cursor, through the "Scene" and the
// "Level" `_GetUV` rows alike: textured quads seen from above, with their
// coordinates worked out here from the quad's own affine map (a point's
// (u, v) on a parallelogram whose corners carry (0,0), (1,0), (1,1), (0,1)
// is its position along the two sides), for both splits of the quad into
// triangles, a turned and moved node, the half-open screen range, nodes of
// other kinds, and members of the scene in the way.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/scene/texture_pick.h"
#include "tests/runtime/scene/picking_fixture.h"

namespace {

constexpr float kHalf = 100.0f;

TEXTURED_QUAD Square(float half, float z, bool diagonal13)
{
    TEXTURED_QUAD quad;
    const float xy[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int c = 0; c < 4; ++c) {
        quad.corners[c] = P3(xy[c][0], xy[c][1], z);
        quad.uv[c] = qzsPoint2f(c == 1 || c == 2 ? 1.0f : 0.0f, c >= 2 ? 1.0f : 0.0f);
    }
    quad.diagonal13 = diagonal13;
    return quad;
}

class TexturePickTest : public PickingTest {
protected:
    // The screen point of a world point for camera 0 straight above the
    // origin: its offset over the depth, on a view 2 tan(fov / 2) wide.
    qzsPoint2f ScreenOf(const qzsPoint3f& p)
    {
        const double span = 2.0 * std::tan(double(Camera().GetFov()) / 2.0);
        const double depth = kCameraHeight - p.z;
        return qzsPoint2f(float(p.x / (depth * span) + 0.5),
                          float(0.5 - p.y / (depth * span / Camera().GetAspectRatio())));
    }
    // Calls the row of the table ("Scene" or "Level").
    bool GetUV(bool levelRow, const char* node, float x, float y, bool couldBeHidden)
    {
        SCENE_ARGS args;
        args.Text(0, node).Number(1, x).Number(2, y).Boolean(3, couldBeHidden);
        if (levelRow)
            return CallTableRow(LevelNatives, level, "_GetUV", args.values);
        return CallScene(scene, "_GetUV", args.values);
    }
    qzcObject* AddQuadNode(const char* name, const TEXTURED_QUAD& quad, const qzsMatrix3x4& world)
    {
        qzcObject* node = AddTexturedQuad(name, quad, world);
        level->registry.add(node);  // the level's rows find it too
        return node;
    }
};

} // namespace

TEST(TriangleTextureCoordinates, TheCornersAndTheCentroidGiveTheirPairs)
{
    const qzsPoint3f p[3] = {P3(1, 2, 3), P3(7, 3, 2), P3(2, 8, 5)};
    const qzsPoint2f w[3] = {qzsPoint2f(0.1f, 0.2f), qzsPoint2f(0.9f, 0.3f), qzsPoint2f(0.4f, 0.8f)};
    const qzsPoint3f normal = (p[1] - p[0]) ^ (p[2] - p[0]);
    qzsPoint2f out;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(TriangleTextureCoordinates(p, w, normal, p[k], out));
        EXPECT_NEAR(out.x, w[k].x, 1e-5);
        EXPECT_NEAR(out.y, w[k].y, 1e-5);
    }
    const qzsPoint3f centroid = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
    ASSERT_TRUE(TriangleTextureCoordinates(p, w, normal, centroid, out));
    EXPECT_NEAR(out.x, (w[0].x + w[1].x + w[2].x) / 3.0f, 1e-5);
    EXPECT_NEAR(out.y, (w[0].y + w[1].y + w[2].y) / 3.0f, 1e-5);
}

TEST_F(TexturePickTest, TheQuadsCoordinatesUnderTheCursorWhicheverTriangleIsHit)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> inside(-0.98f, 0.98f);
    for (const bool levelRow : {false, true})
        for (const bool diagonal13 : {false, true}) {
            SCOPED_TRACE(std::string(levelRow ? "Level" : "Scene") + (diagonal13 ? " 1-3" : " 0-2"));
            const std::string name = std::string("quad") + (levelRow ? "L" : "S") + (diagonal13 ? "1" : "0");
            // Turned about z and moved: the search runs in the node's space.
            qzsMatrix3x4 world(1.0f);
            world.setRotationZ(0.5f);
            world.setPosition(P3(20.0f, -10.0f, 0.0f));
            AddQuadNode(name.c_str(), Square(kHalf, 0.0f, diagonal13), world);
            // The centre, points near each corner, then points anywhere.
            std::vector<qzsPoint2f> local = {qzsPoint2f(0, 0),         qzsPoint2f(-0.999f, -0.999f),
                                             qzsPoint2f(0.999f, -0.999f), qzsPoint2f(0.999f, 0.999f),
                                             qzsPoint2f(-0.999f, 0.999f)};
            for (int k = 0; k < 20; ++k)
                local.emplace_back(inside(random), inside(random));
            for (const qzsPoint2f& l : local) {
                const qzsPoint3f at = P3(l.x * kHalf, l.y * kHalf, 0.0f) * world;
                const qzsPoint2f screen = ScreenOf(at);
                ASSERT_TRUE(GetUV(levelRow, name.c_str(), screen.x, screen.y, false));
                const std::vector<float> got = ResultFloats();
                ASSERT_EQ(got.size(), 4u) << l.x << " " << l.y;
                EXPECT_EQ(got[0], 1.0f);
                EXPECT_NEAR(got[1], (l.x + 1.0f) / 2.0f, 2e-3) << l.x << " " << l.y;
                EXPECT_NEAR(got[2], (l.y + 1.0f) / 2.0f, 2e-3) << l.x << " " << l.y;
                const qzsPoint3f point = ResultPoint3(3);
                EXPECT_NEAR(point.x, at.x, 0.2);
                EXPECT_NEAR(point.y, at.y, 0.2);
                EXPECT_NEAR(point.z, 0.0f, 1e-3);
            }
        }
}

TEST_F(TexturePickTest, TheScreenRangeIsHalfOpenAndOtherNodesAnswerFalseOrTrueAlone)
{
    // A quad wider than the view: every screen point lies over it.
    AddQuadNode("wide", Square(5000.0f, 0.0f, false), qzsMatrix3x4(1.0f));
    auto* plain = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    plain->SetName("plain");
    plain->SetMesh(static_cast<qzcBaseMesh*>(qzCreate(qzCLASS_Mesh)));
    scene->AttachNode(plain);
    level->registry.add(plain);
    auto* camera = static_cast<qzcNode*>(qzCreate(qzCLASS_Camera));
    camera->SetName("lens");
    scene->AttachNode(camera);
    level->registry.add(camera);
    struct CASE {
        const char* node;
        float x, y;
        size_t items;  // 1: [false] or [true]; 4: the coordinates
        float first;
    };
    const CASE cases[] = {
        {"wide", 0.0f, 0.5f, 4, 1.0f},  {"wide", 0.0f, 0.0f, 4, 1.0f},  {"wide", 1.0f, 0.5f, 1, 0.0f},
        {"wide", 0.5f, 1.0f, 1, 0.0f},  {"wide", -0.1f, 0.5f, 1, 0.0f}, {"plain", 0.5f, 0.5f, 1, 1.0f},
        {"lens", 0.5f, 0.5f, 1, 0.0f},
    };
    for (const bool levelRow : {false, true})
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(levelRow ? "Level " : "Scene ") + c.node + " " + std::to_string(c.x) + " " +
                         std::to_string(c.y));
            ASSERT_TRUE(GetUV(levelRow, c.node, c.x, c.y, false));
            const std::vector<float> got = ResultFloats();
            ASSERT_EQ(got.size(), c.items);
            EXPECT_EQ(got[0], c.first);
        }
    for (const bool levelRow : {false, true}) {
        const size_t before = Output().size();
        EXPECT_FALSE(GetUV(levelRow, "ghost", 0.5f, 0.5f, false));
        // The scene's row ends the name with a line break.
        std::vector<std::string> expected = {"Errr : Node doesn't exist", "ghost"};
        if (!levelRow)
            expected.push_back("");
        EXPECT_EQ(OutputSince(before), expected);
        EXPECT_EQ(MainVMThread->result.type, TYPE_LIST);
        EXPECT_TRUE(ResultFloats().empty());
    }
}

TEST_F(TexturePickTest, ACharacterOrAnotherMeshInTheWayHidesTheQuadWhenAsked)
{
    AddQuadNode("quad", Square(kHalf, 0.0f, false), qzsMatrix3x4(1.0f));
    PLAYER* character = AddCharacter(P3(0.0f, 0.0f, 300.0f));
    for (const bool levelRow : {false, true}) {
        ASSERT_TRUE(GetUV(levelRow, "quad", 0.5f, 0.5f, true));
        EXPECT_EQ(ResultFloats(), std::vector<float>{0.0f});
        ASSERT_TRUE(GetUV(levelRow, "quad", 0.5f, 0.5f, false));
        EXPECT_EQ(ResultFloats().size(), 4u);
    }
    // Without its physics the character is not in the way.
    character->isPhysicActive = 0;
    ASSERT_TRUE(GetUV(false, "quad", 0.5f, 0.5f, true));
    EXPECT_EQ(ResultFloats().size(), 4u);
    // A smaller textured quad above it hides it; one beside the ray does not.
    qzsMatrix3x4 aside(1.0f);
    aside.setPosition(P3(3000.0f, 0.0f, 0.0f));
    AddTexturedQuad("aside", Square(10.0f, 500.0f, false), aside);
    ASSERT_TRUE(GetUV(false, "quad", 0.5f, 0.5f, true));
    EXPECT_EQ(ResultFloats().size(), 4u);
    AddTexturedQuad("cover", Square(10.0f, 500.0f, false), qzsMatrix3x4(1.0f));
    for (const bool levelRow : {false, true}) {
        ASSERT_TRUE(GetUV(levelRow, "quad", 0.5f, 0.5f, true));
        EXPECT_EQ(ResultFloats(), std::vector<float>{0.0f});
        ASSERT_TRUE(GetUV(levelRow, "quad", 0.5f, 0.5f, false));
        EXPECT_EQ(ResultFloats().size(), 4u);
    }
}
