// Scene-tree tools over small trees built by the test: node counts, bounds,
// unlinking objects, rebinding skins and the camera map. Expected values
// are worked out here from the objects' own spheres and the vertices.
#include <algorithm>
#include <cmath>

#include "engine/scene/nodes/light.h"
#include "engine/scene/meshes/mesh.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_stream.h"
#include "engine/scene/nodes/scene_tools.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using SceneToolsTest = SceneTest;

qzsMatrix3x4 Translation(float x, float y, float z) { return Transform(0.0f, 1.0f, x, y, z); }

// An object with a plain mesh whose local sphere is given.
qzcObject* SphereObject(qzcNode* parent, const char* name, qzsSphere local)
{
    qzcObject* object = Named<qzcObject>(parent, name);
    qztPtr<qzcMesh> mesh(New<qzcMesh>());
    mesh->SetBoundingSphere(local);
    object->SetMesh(mesh);
    return object;
}

void ExpectBox(const qzsAABB& box, const double (&expected)[6], const char* what)
{
    const float got[6] = {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4) << what << " component " << i;
}

TEST_F(SceneToolsTest, NodeCountSumsTheChildCountsBelowTheRoot)
{
    struct Case {
        const char* shape;  // one parent index per node after the root (0 = root)
        int32_t expected;
    };
    // Node n of a shape string (1-based after the root) hangs under the node
    // named by its digit.
    const Case cases[] = {
        {"", 0},
        {"00", 2},
        {"00111", 5},       // two children, the first with three
        {"0123", 4},        // a chain
        {"001122", 6},
    };
    for (const Case& c : cases) {
        qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
        std::vector<qzcNode*> nodes{root};
        for (const char* p = c.shape; *p; ++p)
            nodes.push_back(Named<qzcNode>(nodes[*p - '0'], "n"));
        EXPECT_EQ(qzGetNodeCount(root), c.expected) << c.shape;
        EXPECT_EQ(qzGetNodeCount(root), int32_t(nodes.size()) - 1) << c.shape;
    }
    EXPECT_EQ(qzGetNodeCount(nullptr), 0);
}

TEST_F(SceneToolsTest, BoxOfAPlainMeshIsTheBoxOfItsSphere)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcNode* arm = Named<qzcNode>(root, "arm");
    arm->SetXformTM(Translation(4.0f, -2.0f, 1.0f));
    qzcObject* object = SphereObject(arm, "ball", qzsSphere(qzsPoint3f(1.0f, 2.0f, 3.0f), 0.5f));
    root->Update(0);
    const qzsSphere s = object->GetBoundingSphere();
    const double c[3] = {s.center.x, s.center.y, s.center.z};
    EXPECT_NEAR(c[0], 5.0, 1e-5);
    const double r = s.radius;
    const double expected[6] = {c[0] - r, c[1] - r, c[2] - r, c[0] + r, c[1] + r, c[2] + r};
    qzsAABB box;
    EXPECT_EQ(qzGetBoundingBoxInTree(root, box), 0);
    ExpectBox(box, expected, "tree");
    qzsAABB single;
    EXPECT_EQ(qzGetBoundingBox(object, single), 0);
    ExpectBox(single, expected, "single");
}

TEST_F(SceneToolsTest, BoxOfExtendedAndStreamMeshesCoversTheirPlacedVertices)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    const qzsMatrix3x4 tmA = Transform(0.5f, 2.0f, 1.0f, 0.0f, -3.0f);
    const qzsMatrix3x4 tmB = Transform(-1.0f, 1.0f, 0.0f, 6.0f, 2.0f);
    qzcObject* a = Named<qzcObject>(root, "a");
    a->SetXformTM(tmA);
    qztPtr<qzcMeshEx> ex(New<qzcMeshEx>());
    const qzsPoint3f pointsA[3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 1}};
    ex->AllocVertices(3);
    for (int i = 0; i < 3; ++i)
        ex->GetVertex(i) = pointsA[i];
    ex->SetBoundingSphere(qzsSphere(qzsPoint3f(0.3f, 0.6f, 0.3f), 1.2f));
    a->SetMesh(ex);
    qzcNode* mid = Named<qzcNode>(a, "mid");
    qzcObject* b = Named<qzcObject>(mid, "b");
    b->SetXformTM(tmB);
    qztPtr<qzcMeshStream> stream(New<qzcMeshStream>());
    const qzsPoint3f pointsB[2] = {{-1, -1, 0}, {2, 0, 5}};
    stream->AllocVertices(2);
    for (int i = 0; i < 2; ++i)
        stream->GetVertices()[i] = pointsB[i];
    stream->SetBoundingSphere(qzsSphere(qzsPoint3f(0.5f, -0.5f, 2.5f), 3.0f));
    b->SetMesh(stream);
    root->Update(0);

    // The first object's sphere centre starts the box, then every placed
    // vertex grows it; mid is an identity node, so b's world is tmB x tmA.
    const Affine worldA = ToAffine(tmA);
    const Affine worldB = Multiply(ToAffine(tmB), worldA);
    std::vector<Point3d> points;
    const qzsPoint3f start = a->GetBoundingSphere().center;
    points.push_back({start.x, start.y, start.z});
    for (const qzsPoint3f& p : pointsA)
        points.push_back(Apply(worldA, p));
    for (const qzsPoint3f& p : pointsB)
        points.push_back(Apply(worldB, p));
    double expected[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    for (const Point3d& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            expected[k] = std::min(expected[k], v[k]);
            expected[3 + k] = std::max(expected[3 + k], v[k]);
        }
    }
    qzsAABB box;
    ASSERT_EQ(qzGetBoundingBoxInTree(root, box), 0);
    ExpectBox(box, expected, "tree");
}

TEST_F(SceneToolsTest, TreesWithoutObjectsAndNonObjectsAreRefused)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    Named<qzcCamera>(root, "eye");
    Named<qzcLight>(root, "lamp");
    qzsAABB box(qzsPoint3f(7, 7, 7), qzsPoint3f(8, 8, 8));
    EXPECT_EQ(qzGetBoundingBoxInTree(root, box), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzGetBoundingBoxInTree -> can't build box\n")));
    EXPECT_EQ(box.x0, 7.0f);
    EXPECT_EQ(box.z1, 8.0f);
    qzsSphere sphere(qzsPoint3f(1, 2, 3), 4.0f);
    EXPECT_EQ(qzGetBoundingSphereInTree(root, sphere), -1);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzGetBoundingSphereInTree -> can't build sphere\n")));
    EXPECT_EQ(sphere.radius, 4.0f);
    log.Clear();
    EXPECT_EQ(qzGetBoundingBox(nullptr, box), -1);
    EXPECT_EQ(qzGetBoundingBox(reinterpret_cast<qzcObject*>(root->GetChild(0)), box), -1);
    EXPECT_EQ(log.Count(LogLine::Error, ErrorLine("qzGetBoundingBox -> can't build box\n")), 2);
    EXPECT_EQ(box.x0, 7.0f);
}

TEST_F(SceneToolsTest, SphereEnclosesTheObjectSpheresInWalkOrder)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcObject* a = SphereObject(root, "a", qzsSphere(qzsPoint3f(0, 0, 0), 1.0f));
    qzcObject* b = SphereObject(root, "b", qzsSphere(qzsPoint3f(0, 0, 0), 2.0f));
    b->SetXformTM(Translation(10.0f, 0.0f, 0.0f));
    Named<qzcCamera>(root, "eye");
    root->Update(0);
    const qzsSphere sa = a->GetBoundingSphere(), sb = b->GetBoundingSphere();
    // Two spheres apart on the x axis: the enclosing one spans from the far
    // side of the first to the far side of the second.
    const double low = sa.center.x - sa.radius, high = sb.center.x + sb.radius;
    qzsSphere sphere;
    ASSERT_EQ(qzGetBoundingSphereInTree(root, sphere), 0);
    EXPECT_NEAR(sphere.center.x, (low + high) / 2.0, 1e-4);
    EXPECT_NEAR(sphere.center.y, 0.0, 1e-5);
    EXPECT_NEAR(sphere.radius, (high - low) / 2.0, 1e-4);

    qztPtr<qzcNode> alone(Named<qzcNode>(nullptr, "alone"));
    qzcObject* only = SphereObject(alone, "only", qzsSphere(qzsPoint3f(1, 2, 3), 2.0f));
    alone->Update(0);
    ASSERT_EQ(qzGetBoundingSphereInTree(alone, sphere), 0);
    EXPECT_EQ(sphere.center.z, only->GetBoundingSphere().center.z);
    EXPECT_EQ(sphere.radius, only->GetBoundingSphere().radius);
}

TEST_F(SceneToolsTest, UnlinkObjectsDetachesEveryObjectWithItsChildren)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qztPtr<qzcObject> a(Named<qzcObject>(root, "a"));
    qzcNode* keep = Named<qzcNode>(a, "keep");
    qztPtr<qzcObject> b(Named<qzcObject>(keep, "b"));
    qzcNode* plain = Named<qzcNode>(root, "plain");
    qztPtr<qzcObject> c(Named<qzcObject>(plain, "c"));
    log.Clear();
    qzUnlinkObjects(root);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(keep->GetParent(), a.get());      // a keeps its own child
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(root->GetChildCount(), 1);         // only "plain" is left
    EXPECT_EQ(plain->GetChildCount(), 0);
    const std::vector<std::string> expected{"qzUnlinkObjects -> \"a\"\n", "qzUnlinkObjects -> \"b\"\n",
                                            "qzUnlinkObjects -> \"c\"\n"};
    std::vector<std::string> printed;
    for (const LogLine& line : log.lines)
        if (line.kind == LogLine::Print)
            printed.push_back(line.text);
    EXPECT_EQ(printed, expected);
}

TEST_F(SceneToolsTest, CheckSkinsRebindsByNameAndStopsAtTheFirstFailure)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcNode* hip = Named<qzcNode>(root, "hip");
    qzcNode* knee = Named<qzcNode>(hip, "knee");
    qzcSkin* leg = Named<qzcSkin>(root, "leg");
    leg->AddBone(hip);
    leg->AddBone(knee);
    // A second skin bound to nodes of another tree with the same names.
    qztPtr<qzcNode> other(Named<qzcNode>(nullptr, "other"));
    qzcNode* otherKnee = Named<qzcNode>(other, "knee");
    qzcSkin* shin = Named<qzcSkin>(hip, "shin");
    shin->AddBone(otherKnee);
    EXPECT_EQ(qzCheckSkins(root), 0);
    EXPECT_EQ(leg->GetBone(0), hip);
    EXPECT_EQ(leg->GetBone(1), knee);
    EXPECT_EQ(shin->GetBone(0), knee);

    qzcNode* toe = Named<qzcNode>(other, "toe");
    shin->AddBone(toe);
    EXPECT_EQ(qzCheckSkins(root), -1);
    EXPECT_EQ(qzCheckSkins(nullptr), 0);
}

// A stream mesh of one declaration-0 submesh over the given vertices.
qzcMeshStream* StreamMesh(const std::vector<qzsPoint3f>& points, int32_t submeshes)
{
    qzcMeshStream* mesh = New<qzcMeshStream>();
    const int32_t n = int32_t(points.size());
    mesh->AllocVertices(n);
    for (int32_t i = 0; i < n; ++i)
        mesh->GetVertices()[i] = points[i];
    mesh->AllocDatas(8 * n);
    for (int32_t i = 0; i < 8 * n; ++i)
        mesh->GetDatas()[i] = 0;
    mesh->AllocSubMeshes(submeshes);
    const uint32_t per = uint32_t(n / submeshes);
    for (int32_t s = 0; s < submeshes; ++s)
        mesh->GetSubMeshesInfo()[s] = qzsSubmeshInfo{0, 0, 0, 12 * per * s, per, 0, 8 * per * s, 0};
    return mesh;
}

qzsPoint3f Coordinates(qzcMeshStream* mesh, int32_t vertex)
{
    float uv[2];
    std::memcpy(uv, mesh->GetDatas().data() + 8 * vertex, sizeof(uv));
    return qzsPoint3f(uv[0], uv[1], 0.0f);
}

TEST_F(SceneToolsTest, CameraMapProjectsVerticesThroughTheCamera)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcCamera* camera = Named<qzcCamera>(root, "eye");
    camera->SetXformTM(Translation(1.0f, 2.0f, 10.0f));  // looking along -z
    camera->SetFov(1.2f);
    camera->SetAspectRatio(2.0f);  // not used: the map is square
    qzcObject* object = Named<qzcObject>(root, "wall");
    object->SetXformTM(Translation(0.0f, 0.0f, -2.0f));
    const std::vector<qzsPoint3f> points{{1, 2, 2}, {3, 2, 0}, {1, -1, 4}, {-2, 5, -6}};
    qztPtr<qzcMeshStream> mesh(StreamMesh(points, 2));
    object->SetMesh(mesh);
    root->Update(0);
    ASSERT_EQ(qzBuildCameraMap(camera, object), 0);
    // In the camera's frame a world point lies at (x - 1, y - 2) across and
    // 10 - z ahead; the square projection scales across by 1/tan(fov/2).
    const double f = 1.0 / std::tan(0.6);
    for (int32_t i = 0; i < 4; ++i) {
        const double x = points[i].x - 1.0, y = points[i].y - 2.0, ahead = 10.0 - (points[i].z - 2.0);
        const qzsPoint3f uv = Coordinates(mesh, i);
        EXPECT_NEAR(uv.x, 0.5 + 0.5 * f * x / ahead, 1e-5) << i;
        EXPECT_NEAR(uv.y, 0.5 - 0.5 * f * y / ahead, 1e-5) << i;
    }
    // The first vertex sits on the camera's axis.
    EXPECT_NEAR(Coordinates(mesh, 0).x, 0.5f, 1e-6);
    EXPECT_NEAR(Coordinates(mesh, 0).y, 0.5f, 1e-6);
}

TEST_F(SceneToolsTest, CameraMapRefusesWhatItCannotMap)
{
    qztPtr<qzcNode> root(Named<qzcNode>(nullptr, "root"));
    qzcCamera* camera = Named<qzcCamera>(root, "eye");
    camera->SetXformTM(Translation(0.0f, 0.0f, 10.0f));
    const std::vector<qzsPoint3f> points{{0, 0, 0}, {1, 1, 0}};

    qzcObject* bare = Named<qzcObject>(root, "bare");
    qzcObject* plain = SphereObject(root, "plain", qzsSphere(qzsPoint3f(0, 0, 0), 1.0f));
    qzcSkin* skin = Named<qzcSkin>(root, "skin");
    qztPtr<qzcMeshStream> skinMesh(StreamMesh(points, 1));
    skin->SetMesh(skinMesh);
    qzcObject* bad = Named<qzcObject>(root, "bad");
    qztPtr<qzcMeshStream> badMesh(StreamMesh(points, 2));
    badMesh->GetSubMeshesInfo()[1].declaration = 3;
    bad->SetMesh(badMesh);
    qzcObject* past = Named<qzcObject>(root, "past");
    qztPtr<qzcMeshStream> pastMesh(StreamMesh(points, 1));
    pastMesh->GetSubMeshesInfo()[0].vertexCount = 3;  // one more than the arrays hold
    past->SetMesh(pastMesh);
    root->Update(0);
    log.Clear();

    EXPECT_EQ(qzBuildCameraMap(camera, nullptr), -1);
    EXPECT_EQ(qzBuildCameraMap(camera, bare), -1);
    EXPECT_EQ(qzBuildCameraMap(camera, plain), -1);
    EXPECT_EQ(qzBuildCameraMap(camera, skin), -1);
    EXPECT_EQ(qzBuildCameraMap(camera, past), -1);
    EXPECT_TRUE(log.lines.empty());
    // A submesh of another declaration stops the map; the ones before it
    // keep their new coordinates.
    EXPECT_EQ(qzBuildCameraMap(camera, bad), -1);
    EXPECT_NEAR(Coordinates(badMesh, 0).x, 0.5f, 1e-6);
    EXPECT_EQ(Coordinates(badMesh, 1).x, 0.0f);
}

} // namespace
