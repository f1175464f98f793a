// The displays of paths and timelines through the test renderer's dynamic
// mesh twin: the vertices and indices each fill writes against positions
// worked out here from the rules, the drawn triangles, the opacity, and
// a fill only after an edit.
#include <gtest/gtest.h>

#include <vector>

#include "tests/runtime/navigation/item_objects_fixture.h"

namespace {

class ItemFillTest : public ItemObjectsTest {
protected:
    // The engine's call of the fill, as a renderer twin makes it.
    static bool EngineFill(qzcObject* object)
    {
        auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
        // A mesh without a callback answers false, just like a fill with nothing to draw, so the
        // tests assert true before they read the twin.
        return mesh->GetCallback() && mesh->GetCallback()(object);
    }
};

// Three floats per point in the order x, y, z, the layout of the twin's arrays: two points give
// six floats.
std::vector<float> Flat(const std::vector<qzsPoint3f>& points)
{
    std::vector<float> out;
    for (const qzsPoint3f& p : points)
        out.insert(out.end(), {p.x, p.y, p.z});
    return out;
}

TEST_F(ItemFillTest, APathsRibbonIsTwoVerticesPerCorner)
{
    StartRenderer();
    const std::vector<std::vector<qzsPoint3f>> cases = {
        {{0, 0, 0}, {100, 0, 0}},
        {{0, 0, 0}, {100, 0, 0}, {100, 300, 50}},
        {{10, 20, 30}, {40, 50, 60}, {-70, 80, 0}, {0, 0, -100}, {5, 5, 5}},
    };
    for (const auto& corners : cases) {
        const size_t n = corners.size();
        const size_t slot = MakePath(corners);
        At<PATH>(slot).SetHidden(false);
        qzcObject* object = At<PATH>(slot).display.Object();
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(EngineFill(object));
        TestMeshTwin* twin = TwinOf(At<PATH>(slot).display.Mesh());
        // 2i and 2i + 1: the corner 100 below and 100 above.
        std::vector<qzsPoint3f> ribbon;
        for (const qzsPoint3f& p : corners) {
            ribbon.push_back(qzsPoint3f(p.x, p.y, p.z - 100.0f));
            ribbon.push_back(qzsPoint3f(p.x, p.y, p.z + 100.0f));
        }
        EXPECT_EQ(twin->positions, Flat(ribbon)) << n;
        // One normal per vertex, 2n in all, and each is -y whichever way its segment runs.
        EXPECT_EQ(twin->normals, Flat(std::vector<qzsPoint3f>(2 * n, qzsPoint3f(0, -1, 0)))) << n;
        std::vector<uint16_t> indices;
        // Segment i joins corners i and i + 1 with two triangles: segment 0 gives 0 1 2 and 3 1 2,
        // segment 1 gives 2 3 4 and 5 3 4. Adding 1 on the left keeps the test right for an n of
        // 0, where the unsigned n - 1 would wrap.
        for (uint16_t i = 0; size_t(i) + 1 < n; ++i)
            indices.insert(indices.end(), {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 2),
                                           uint16_t(2 * i + 3), uint16_t(2 * i + 1), uint16_t(2 * i + 2)});
        EXPECT_EQ(twin->indices, indices) << n;
        EXPECT_EQ(At<PATH>(slot).display.Mesh()->GetFaceCount(), int32_t(2 * n - 2));
        EXPECT_FLOAT_EQ(At<PATH>(slot).display.Material()->GetOpacity(), 0.1f);  // not selected
        // Nothing changed: the next fill writes nothing.
        const int32_t locks = twin->locks;
        // The callback answers true even when it has nothing new to write, so only the lock count
        // tells a skipped fill from a real one.
        ASSERT_TRUE(EngineFill(object));
        EXPECT_EQ(twin->locks, locks);
        // Selected: refilled, opaque.
        At<PATH>(slot).SetSelected(true);
        ASSERT_TRUE(EngineFill(object));
        EXPECT_EQ(twin->locks, locks + 1);
        EXPECT_FLOAT_EQ(At<PATH>(slot).display.Material()->GetOpacity(), 1.0f);
    }
    // One corner: nothing drawn.
    const size_t single = MakePath({{1, 2, 3}});
    At<PATH>(single).SetHidden(false);
    // One corner makes no segment, so the fill answers false and the mesh is left with no faces.
    EXPECT_FALSE(EngineFill(At<PATH>(single).display.Object()));
    EXPECT_EQ(At<PATH>(single).display.Mesh()->GetFaceCount(), 0);
    // The bounds: the middle of the corners' box, the box's diagonal.
    const qzsSphere& bounds = At<PATH>(single).display.Mesh()->GetBoundingSphere();
    EXPECT_EQ(bounds.center, qzsPoint3f(1, 2, 3));
}

TEST_F(ItemFillTest, ATimelineDrawsItsRailAndWhileSelectedItsWedges)
{
    StartRenderer();
    // Both paths are straight and 200 long, the camera's along y and the target's along z, so a
    // path time t lies 200 t from the first corner.
    const size_t camera = Hold(PATH::Create());
    for (const qzsPoint3f& c : {qzsPoint3f(0, 100, 0), qzsPoint3f(0, 300, 0)})
        At<PATH>(camera).AddPoint(PLACEMENT_POINT::Create(c));
    const size_t target = Hold(PATH::Create());
    for (const qzsPoint3f& c : {qzsPoint3f(50, 0, 200), qzsPoint3f(50, 0, 400)})
        At<PATH>(target).AddPoint(PLACEMENT_POINT::Create(c));
    const size_t slot = Hold(TIMELINE::Create());
    const qzsPoint3f a(0, 0, 0), b(200, 0, 0);
    At<TIMELINE>(slot).SetSegment(a, b);
    At<TIMELINE>(slot).SetHidden(false);
    ASSERT_NE(At<TIMELINE>(slot).display.Object(), nullptr);
    const qzsPoint3f up(0, 0, 100), little(0, 0, 10);
    const std::vector<qzsPoint3f> rail = {a - up, a + up, b - up, b + up};
    const struct {
        bool cameraPath, targetPath, selected;
        int32_t wedges;
    } cases[] = {
        {false, false, false, 0}, {true, true, false, 0}, {true, false, true, 1},
        {false, true, true, 1},   {true, true, true, 2},
    };
    // One timeline serves all the cases, so each pass sets paths, times and selection afresh. The
    // third and fourth cases are both selected but differ in their path, so the wedge has to
    // follow the path and not just a change of selection.
    for (const auto& c : cases) {
        TIMELINE& timeline = At<TIMELINE>(slot);
        timeline.cameraPath = c.cameraPath ? &At<PATH>(camera) : nullptr;
        timeline.targetPath = c.targetPath ? &At<PATH>(target) : nullptr;
        timeline.pathTimes[0] = 0.0f, timeline.pathTimes[1] = 0.5f;
        timeline.targetPathTimes[0] = 1.0f, timeline.targetPathTimes[1] = 0.25f;
        timeline.SetSelected(c.selected);
        ASSERT_TRUE(EngineFill(timeline.display.Object()));
        TestMeshTwin* twin = TwinOf(timeline.display.Mesh());
        // The buffers have the size of the fullest case whatever is shown: 4 rail vertices and 6
        // for each of two wedges make 16, and 6 indices for each of the three parts make 18.
        ASSERT_EQ(twin->positions.size(), 16u * 3u);
        ASSERT_EQ(twin->indices.size(), 18u);
        std::vector<qzsPoint3f> expected = rail;
        std::vector<uint16_t> indices = {0, 1, 2, 3, 1, 2};
        // Each wedge: the rail's ends 10 below and above and the path's
        // positions at its two times.
        const auto wedge = [&](qzsPoint3f first, qzsPoint3f second) {
            // Taken before the insert, so it is the wedge's first vertex: 4 for the first wedge,
            // 10 for the second. A target wedge without a camera wedge also starts at 4.
            const uint16_t k = uint16_t(expected.size());
            expected.insert(expected.end(), {a - little, a + little, first, b - little, b + little, second});
            indices.insert(indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 3), uint16_t(k + 4),
                                           uint16_t(k + 5)});
        };
        if (c.selected && c.cameraPath)
            wedge(qzsPoint3f(0, 100, 0), qzsPoint3f(0, 200, 0));
        // The target's times run backwards: 1 is the path's end at z 400, and 0.25 is 50 along
        // from z 200.
        if (c.selected && c.targetPath)
            wedge(qzsPoint3f(50, 0, 400), qzsPoint3f(50, 0, 250));
        const std::vector<float> flat = Flat(expected);
        for (size_t i = 0; i < flat.size(); ++i)
            EXPECT_NEAR(twin->positions[i], flat[i], 1e-3) << i;
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(twin->indices[i], indices[i]) << i;
        // The rail's texture coordinates, then the wedges'.
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_FLOAT_EQ(twin->texCoords[2 * k], k < 4 ? 0.2f : 0.7f) << k;
        // The face count is what limits the drawing to the parts in use: 2, 4 or 6 triangles out
        // of the same 18 indices.
        EXPECT_EQ(timeline.display.Mesh()->GetFaceCount(), 2 + 2 * c.wedges);
        EXPECT_FLOAT_EQ(timeline.display.Material()->GetOpacity(), c.selected ? 1.0f : 0.1f);
    }
    // The rail's bounds: its middle, half its length.
    const qzsSphere& bounds = At<TIMELINE>(slot).display.Mesh()->GetBoundingSphere();
    EXPECT_EQ(bounds.center, qzsPoint3f(100, 0, 0));
    // Neither the rail's 100 above and below nor the wedges of the last case count: a sphere round
    // the rail's corners would need a radius of about 141.
    EXPECT_FLOAT_EQ(bounds.radius, 100.0f);
    // The paths were put straight into the fields, so they are taken out by hand before the
    // fixture lets go of what it holds.
    At<TIMELINE>(slot).cameraPath = nullptr;
    At<TIMELINE>(slot).targetPath = nullptr;
}

} // namespace
