// Ray casts of the node modifier, through the level's own modifier (its
// registry of named nodes, loaded from a level file) and through a
// template instance, compared with a brute-force intersection written
// here: every triangle of every visible mesh object moved to the world by
// the transforms the test chose (GLM, double precision), the segment's
// points origin + t x direction, t in [0, 1], front faces only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/level/node_modifier_fixture.h"

namespace {

// One placed mesh object of the test's world.
struct PLACED {
    const char* name;
    const char* entry;  // the registered node that answers for it
    float radius;
    glm::dvec3 axis;
    double degrees;
    glm::dvec3 position;
    bool visible;
};

// The level file: a "tower" holding two spheres stacked along z, a lone
// "rock" turned about a slanted axis, and a hidden "ghost" in front of it.
const PLACED kWorld[] = {
    {"lower", "lower", 10.0f, {0, 0, 1}, 30.0, {0, 0, 0}, true},
    {"upper", "upper", 8.0f, {1, 0, 0}, 45.0, {0, 0, 17}, true},
    {"rock", "rock", 6.0f, {1, 1, 0}, 70.0, {40, 0, 5}, true},
    {"ghost", "ghost", 6.0f, {0, 0, 1}, 0.0, {25, 0, 5}, false},
};

glm::dmat4 Transform(const PLACED& p)
{
    glm::dmat4 m = glm::translate(glm::dmat4(1.0), p.position);
    if (p.degrees != 0.0)
        m = glm::rotate(m, glm::radians(p.degrees), glm::normalize(p.axis));
    return m;
}

// The engine's row-vector matrix of the same transform: row r is the
// image of basis vector r, row 3 the position.
qzsMatrix3x4 EngineMatrix(const glm::dmat4& m)
{
    qzsMatrix3x4 out;
    out.setIdentity();
    for (int r = 0; r < 4; ++r)
        out.setRow(r, qzsPoint3f(float(m[r][0]), float(m[r][1]), float(m[r][2])));
    return out;
}

struct HIT {
    std::string entry;
    double t = 1.0;
};

// The nearest front-face hit of the segment over every visible object.
HIT BruteForce(qzcMeshStream* const* meshes, const glm::dvec3& o, const glm::dvec3& d)
{
    HIT best;
    best.t = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < sizeof kWorld / sizeof kWorld[0]; ++i) {
        if (!kWorld[i].visible)
            continue;
        const glm::dmat4 m = Transform(kWorld[i]);
        qzcMeshStream* mesh = meshes[i];
        for (int32_t k = 0; k + 2 < mesh->GetIndexCount(); k += 3) {
            glm::dvec3 p[3];
            for (int c = 0; c < 3; ++c) {
                const qzsPoint3f& v = mesh->GetVertices()[mesh->GetIndices()[k + c]];
                p[c] = glm::dvec3(m * glm::dvec4(v.x, v.y, v.z, 1.0));
            }
            const glm::dvec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
            const glm::dvec3 n = glm::cross(e1, e2);
            if (glm::dot(n, o - p[0]) < 0.0)
                continue;  // the origin behind the face
            // Moller-Trumbore.
            const glm::dvec3 h = glm::cross(d, e2);
            const double det = glm::dot(e1, h);
            if (std::fabs(det) < 1e-12)
                continue;
            const glm::dvec3 s = o - p[0];
            const double u = glm::dot(s, h) / det;
            const glm::dvec3 q = glm::cross(s, e1);
            const double v = glm::dot(d, q) / det;
            const double t = glm::dot(e2, q) / det;
            if (u < 0.0 || v < 0.0 || u + v > 1.0 || t < 0.0 || t > 1.0)
                continue;
            if (t < best.t) {
                best.t = t;
                best.entry = kWorld[i].entry;
            }
        }
    }
    if (best.entry.empty())
        best.t = 1.0;
    return best;
}

struct RAY {
    glm::dvec3 origin;
    glm::dvec3 direction;
};

// Rays through the stacked spheres from below, above and the side, along
// the row of ghost and rock, slanted ones, rays that stop short and that
// miss, and one starting inside a sphere (its inside faces are back faces).
const RAY kRays[] = {
    {{0.3, 0.2, -50}, {0, 0, 100}},     {{0.4, -0.3, 60}, {0, 0, -100}},  {{-40, 1.5, 2}, {80, 0, 0}},
    {{-40, 1, 19}, {80, -2, -1}},       {{0, 0.5, 5.2}, {80, 0, 0}},      {{-5, -3, 40}, {50, 4, -40}},
    {{0, -30, 14}, {1, 60, 0.5}},       {{-40, 0, -30}, {100, 0, 60}},    {{0.2, 0.1, -50}, {0, 0, 30}},
    {{-40, 30, 0}, {80, 0, 0}},         {{0.1, 0.2, 0.3}, {30, 0, 0}},    {{41, 2, 40}, {-2, -3, -60}},
    {{-20, -20, -20}, {60, 60, 60}},    {{3, 4, -30}, {1, 1, 80}},
};

class NodeModifierRayCastTest : public NodeModifierTest {
protected:
    // Saves the world as the level file "world.qz" and loads it.
    void LoadWorld()
    {
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* tower = AddNode(file, "tower");
        for (size_t i = 0; i < sizeof kWorld / sizeof kWorld[0]; ++i) {
            meshes[i] = NewSphereMesh(kWorld[i].radius, 6, 10);
            qzcNode* parent = i < 2 ? tower : static_cast<qzcNode*>(file.get());
            qzcObject* object = AddMeshObject(parent, kWorld[i].name, meshes[i], EngineMatrix(Transform(kWorld[i])));
            object->SetFlag(qzNODE_VISIBLE, kWorld[i].visible ? 1 : 0);
        }
        SaveLevelFile("world.qz", file);
        LEVEL_ARGS args;
        args.Text(0, "world.qz");
        ASSERT_TRUE(CallLevel(level, "_SetMesh", args.values)) << RawOutput();
        scene->GetEngineScene()->Update(1);
        // The meshes the level holds now (the loaded copies).
        for (size_t i = 0; i < sizeof kWorld / sizeof kWorld[0]; ++i) {
            qzcNode* node = level->FindMesh(kWorld[i].name);
            ASSERT_NE(node, nullptr) << kWorld[i].name;
            loaded[i] = static_cast<qzcMeshStream*>(static_cast<qzcObject*>(node)->GetMesh());
            ASSERT_NE(loaded[i], nullptr);
            ASSERT_EQ(loaded[i]->GetIndexCount(), meshes[i]->GetIndexCount());
        }
    }
    // The row's answer: [entry, t], or nothing ("", 1).
    HIT Cast(NODE_MODIFIER* modifier, const RAY& ray)
    {
        Point(0, float(ray.origin.x), float(ray.origin.y), float(ray.origin.z));
        Point(1, float(ray.direction.x), float(ray.direction.y), float(ray.direction.z));
        MainVMThread->result.Clear();
        EXPECT_TRUE(Row(modifier, "_RayCast"));
        HIT hit;
        const std::vector<std::string> items = ResultItems();
        if (items.empty()) {
            EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE));
            return hit;
        }
        EXPECT_EQ(items.size(), 2u);
        hit.entry = items[0];
        hit.t = std::stod(items[1]);
        return hit;
    }

    qzcMeshStream* meshes[4] = {};
    qzcMeshStream* loaded[4] = {};
};

TEST_F(NodeModifierRayCastTest, TheLevelsRayCastAnswersTheNearestFrontFaceAsTheBruteForceDoes)
{
    LoadWorld();
    int hits = 0;
    for (const RAY& ray : kRays) {
        const HIT want = BruteForce(loaded, ray.origin, ray.direction);
        const HIT got = Cast(Modifier(), ray);
        SCOPED_TRACE(testing::Message() << "ray from (" << ray.origin.x << ", " << ray.origin.y << ", "
                                        << ray.origin.z << ")");
        EXPECT_EQ(got.entry, want.entry);
        EXPECT_NEAR(got.t, want.t, 1e-4);
        hits += !want.entry.empty();
    }
    // The table covers hits on every visible object and misses.
    EXPECT_GE(hits, 8);
    EXPECT_LT(hits, int(sizeof kRays / sizeof kRays[0]));
}

TEST_F(NodeModifierRayCastTest, AHiddenObjectIsNotHitAndTheRayGoesOnToTheNextOne)
{
    LoadWorld();
    // From beside "lower" through where "ghost" stands.
    const HIT got = Cast(Modifier(), {{12, 0.5, 5.2}, {40, 0, 0}});
    EXPECT_EQ(got.entry, "rock");
    EXPECT_NEAR(got.t, BruteForce(loaded, {12, 0.5, 5.2}, {40, 0, 0}).t, 1e-4);
    level->FindMesh("ghost")->SetFlag(qzNODE_VISIBLE, 1);
    EXPECT_EQ(Cast(Modifier(), {{12, 0.5, 5.2}, {40, 0, 0}}).entry, "ghost");
}

// An instance of a template answers with its own name: the hit node lies
// below the listed instance.
TEST_F(NodeModifierRayCastTest, AnInstanceAnswersWithTheListedNodeHoldingTheHitObject)
{
    const std::string folder = std::string(GetDataRoot()) + "/EXTDataMeshes";
    std::filesystem::create_directories(folder);
    {
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* group = AddNode(file, "group");
        qztPtr<qzcMeshStream> mesh(NewSphereMesh(5.0f, 6, 10));
        qzsMatrix3x4 at;
        at.setIdentity();
        at.setPosition(qzsPoint3f(0, 0, 10));
        AddMeshObject(group, "ball", mesh, at);
        ASSERT_EQ(qzSave((folder + "/ball.qz").c_str(), file, 3), qzOK);
    }
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(NODE_MODIFIER::Create());
    auto modifier = [&held] { return static_cast<NODE_MODIFIER*>(held.value.GetObject()); };
    Text(0, "ball.qz");
    Text(1, "template");
    ASSERT_TRUE(Row(modifier(), "_LoadAScene")) << RawOutput();
    Text(0, "template");
    Text(1, "copy");
    ASSERT_TRUE(Row(modifier(), "_NewInstance"));
    ASSERT_EQ(modifier()->Nodes().size(), 1);
    qzcNode* copy = modifier()->Nodes()[0];
    copy->Update(1);
    ASSERT_NE(copy->Find("ball"), nullptr);
    const HIT hit = Cast(modifier(), {{0, 0.25, -20}, {0, 0, 40}});
    EXPECT_EQ(hit.entry, "copy");
    // The ball's lowest point at z = 5 of a segment from -20 to 20; the
    // mesh's facets lie a little inside the true sphere.
    EXPECT_GT(hit.t, 25.0 / 40.0);
    EXPECT_LT(hit.t, 25.5 / 40.0);
    ClearArguments();
}

} // namespace
