// A zone's display through the test renderer's dynamic mesh twin: the
// prism the fill writes for zones of 3 to 6 points (positions, texture
// coordinates, indices and the drawn count worked out here from the
// rules), the fill writing only after an edit, the material's opacity and
// colour, the bounds, hiding and showing again, the two bordered textures,
// the mesh's user pointer after collections, the fill giving up while the
// lock's holder waits for the drawing thread, and fills on a drawing
// thread while the main thread edits the zone. Also the zone's description
// and the text of its points.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/script_lock.h"
#include "tests/runtime/level/objects/objects_fixture.h"

namespace {

struct D3 {
    double x, y, z;
};

D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 Unit(D3 a)
{
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / length, a.y / length, a.z / length};
}

// Convex polygons, counter-clockwise about their normal, and a depth.
struct CASE {
    const char* name;
    std::vector<D3> points;
    float depth;
};

const CASE kCases[] = {
    {"triangle", {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, 50.0f},
    {"square", {{0, 0, 10}, {100, 0, 10}, {100, 100, 10}, {0, 100, 10}}, 0.1f},
    {"upright pentagon", {{0, 0, 0}, {100, 0, 0}, {130, 0, 80}, {50, 0, 140}, {-30, 0, 80}}, 25.0f},
    {"hexagon", {{100, 0, 5}, {50, 87, 5}, {-50, 87, 5}, {-100, 0, 5}, {-50, -87, 5}, {50, -87, 5}}, 300.0f},
};

// What the fill writes, from the rules: vertices 2k and 2k + 1 are p_k and
// p_k + normal x depth with u = 1 for even k and 0 for odd, v 0 and 1;
// vertices 2n and 2n + 1 repeat p_0; each side quad two triangles, each end
// cap a fan.
struct PRISM {
    std::vector<double> positions, texCoords;
    std::vector<int> indices;
    int faces;
};

PRISM ExpectedPrism(const CASE& c)
{
    const size_t n = c.points.size();
    const D3 normal = Unit(Cross(Sub(c.points[1], c.points[0]), Sub(c.points[2], c.points[0])));
    PRISM out;
    for (size_t k = 0; k <= n; ++k) {
        const D3 p = c.points[k % n];
        const double u = k % 2 == 0 ? 1.0 : 0.0;
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
        out.positions.insert(out.positions.end(),
                             {p.x + normal.x * c.depth, p.y + normal.y * c.depth, p.z + normal.z * c.depth});
        out.texCoords.insert(out.texCoords.end(), {u, 0.0, u, 1.0});
    }
    for (int k = 0; k < int(n); ++k)
        out.indices.insert(out.indices.end(), {2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 1, 2 * k + 3, 2 * k + 2});
    for (int k = 1; k <= int(n) - 2; ++k)
        out.indices.insert(out.indices.end(), {2 * k, 2 * k + 2, 0, 2 * k + 3, 2 * k + 1, 1});
    out.faces = 4 * int(n) - 4;
    return out;
}

class ZoneDisplayTest : public ObjectsTest {
protected:
    void TearDown() override
    {
        ObjectsTest::TearDown();
        ReleaseLevelItemClasses();
    }
    // A held zone of the case's points and depth.
    size_t MakeZone(const CASE& c)
    {
        const size_t slot = Hold(ZONE::Create());
        ZONE& zone = Zone(slot);
        for (const D3& p : c.points)
            EXPECT_TRUE(zone.AddPoint(qzsPoint3f(float(p.x), float(p.y), float(p.z)))) << c.name;
        zone.SetDepth(c.depth);
        return slot;
    }
    ZONE& Zone(size_t slot) { return At<ZONE>(slot); }
    qzcMeshDynamic* MeshOf(size_t slot) { return Zone(slot).display.Mesh(); }
    // The engine's call of the fill, as a renderer twin makes it.
    static bool EngineFill(qzcObject* object)
    {
        auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
        return mesh->GetCallback() && mesh->GetCallback()(object);
    }
    bool Fill(size_t slot) { return EngineFill(Zone(slot).display.Object()); }
};

TEST_F(ZoneDisplayTest, TheFillWritesThePrismOfEveryZone)
{
    StartRenderer();
    for (const CASE& c : kCases) {
        const size_t slot = MakeZone(c);
        Zone(slot).SetHidden(false);
        ASSERT_NE(MeshOf(slot), nullptr) << c.name;
        EXPECT_EQ(MeshOf(slot)->GetUserData(), &Zone(slot));
        ASSERT_TRUE(Fill(slot)) << c.name;
        const PRISM expected = ExpectedPrism(c);
        TestMeshTwin* twin = TwinOf(MeshOf(slot));
        ASSERT_EQ(twin->positions.size(), expected.positions.size()) << c.name;
        for (size_t i = 0; i < expected.positions.size(); ++i)
            EXPECT_NEAR(twin->positions[i], expected.positions[i], 1e-3) << c.name << " " << i;
        ASSERT_EQ(twin->texCoords.size(), expected.texCoords.size()) << c.name;
        for (size_t i = 0; i < expected.texCoords.size(); ++i)
            EXPECT_EQ(twin->texCoords[i], expected.texCoords[i]) << c.name << " " << i;
        // Room for 12n - 6 indices; the drawn ones come first.
        const size_t n = c.points.size();
        ASSERT_EQ(twin->indices.size(), 12 * n - 6) << c.name;
        for (size_t i = 0; i < expected.indices.size(); ++i)
            EXPECT_EQ(twin->indices[i], expected.indices[i]) << c.name << " " << i;
        EXPECT_EQ(MeshOf(slot)->GetFirstIndex(), 0);
        EXPECT_EQ(MeshOf(slot)->GetFaceCount(), expected.faces) << c.name;
        EXPECT_EQ(size_t(expected.faces) * 3, expected.indices.size());
        EXPECT_EQ(Zone(slot).displayDirty, 0);
    }
}

// The bounding sphere: centre the middle of the corners' box, radius its
// whole diagonal.
TEST_F(ZoneDisplayTest, TheMeshBoundsAreTheCornersBox)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    const qzsSphere& sphere = MeshOf(slot)->GetBoundingSphere();
    // Triangle (0 0 0) (100 0 0) (0 100 0) raised by 50 along +z.
    EXPECT_NEAR(sphere.center.x, 50.0f, 1e-4);
    EXPECT_NEAR(sphere.center.y, 50.0f, 1e-4);
    EXPECT_NEAR(sphere.center.z, 25.0f, 1e-4);
    EXPECT_NEAR(sphere.radius, std::sqrt(100.0 * 100.0 * 2 + 50.0 * 50.0), 1e-3);
    Zone(slot).SetDepth(10.0f);
    EXPECT_NEAR(MeshOf(slot)->GetBoundingSphere().radius, std::sqrt(100.0 * 100.0 * 2 + 10.0 * 10.0), 1e-3);
}

// The twin's buffers are written again only after an edit; each kind of
// edit marks the display.
TEST_F(ZoneDisplayTest, TheFillWritesOnlyAfterAnEdit)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[1]);
    Zone(slot).SetHidden(false);
    TestMeshTwin* twin = TwinOf(MeshOf(slot));
    ASSERT_TRUE(Fill(slot));
    ASSERT_EQ(twin->locks, 1);
    EXPECT_TRUE(Fill(slot));
    EXPECT_EQ(twin->locks, 1) << "nothing changed";
    int locks = 1;
    const std::vector<std::pair<const char*, void (*)(ZONE&)>> edits = {
        {"depth", [](ZONE& z) { z.SetDepth(20.0f); }},
        {"point", [](ZONE& z) { z.AddPoint(qzsPoint3f(50.0f, -50.0f, 10.0f)); }},
        {"removed point", [](ZONE& z) { z.RemovePoint(qzsPoint3f(50.0f, -50.0f, 10.0f)); }},
        {"move", [](ZONE& z) { z.TranslatePoints(qzsPoint3f(1.0f, 2.0f, 3.0f)); }},
        {"selection", [](ZONE& z) { z.SetSelected(true); }},
    };
    for (const auto& edit : edits) {
        edit.second(Zone(slot));
        EXPECT_TRUE(Fill(slot)) << edit.first;
        EXPECT_EQ(twin->locks, ++locks) << edit.first;
    }
    // Moved by (1 2 3): the first corner.
    EXPECT_FLOAT_EQ(twin->positions[0], 1.0f);
    EXPECT_FLOAT_EQ(twin->positions[1], 2.0f);
    EXPECT_FLOAT_EQ(twin->positions[2], 13.0f);
}

TEST_F(ZoneDisplayTest, BelowThreePointsNothingIsDrawn)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[1]);
    Zone(slot).SetHidden(false);
    ASSERT_TRUE(Fill(slot));
    ASSERT_GT(MeshOf(slot)->GetFaceCount(), 0);
    Zone(slot).ClearPoints();
    Zone(slot).AddPoint(qzsPoint3f(0.0f, 0.0f, 0.0f));
    Zone(slot).AddPoint(qzsPoint3f(10.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Fill(slot));
    EXPECT_EQ(MeshOf(slot)->GetFaceCount(), 0);
    EXPECT_EQ(TwinOf(MeshOf(slot))->locks, 1);
}

// Opacity 0.1 as made, 0.5 drawn, 1 selected; an inactive zone closed to
// the path finder is yellow, any other has the material's own colour.
TEST_F(ZoneDisplayTest, TheMaterialFollowsSelectionActivityAndOpenness)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    qzcMaterial* material = Zone(slot).display.Material();
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->GetOpacity(), 0.1f);
    EXPECT_TRUE(material->IsTwoSided());
    EXPECT_FALSE(material->IsLit());
    EXPECT_TRUE(material->IsTransparent());
    EXPECT_TRUE(material->IsZWritten());
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_STREQ(material->GetTexture(0)->GetName(), "ZONE_DEFAULT_TEXTURE0");
    const qzsColor32 made = material->GetAmbient();

    struct STEP {
        bool selected, active, open;
        float opacity;
        bool yellow;
    };
    const STEP steps[] = {
        {false, false, true, 0.5f, false}, {true, false, true, 1.0f, false}, {true, false, false, 1.0f, true},
        {false, true, false, 0.5f, false}, {false, false, false, 0.5f, true}, {false, false, true, 0.5f, false},
    };
    for (const STEP& step : steps) {
        ZONE& zone = Zone(slot);
        zone.SetSelected(step.selected);
        zone.active = step.active;
        zone.open = step.open;
        zone.displayDirty = 1;
        ASSERT_TRUE(Fill(slot));
        EXPECT_FLOAT_EQ(material->GetOpacity(), step.opacity) << step.selected;
        const qzsColor32 ambient = material->GetAmbient();
        const qzsColor32 expected = step.yellow ? qzsColor32(1.0f, 1.0f, 0.0f, 0.0f) : made;
        EXPECT_EQ(ambient.r, expected.r) << step.active << step.open;
        EXPECT_EQ(ambient.g, expected.g) << step.active << step.open;
        EXPECT_EQ(ambient.b, expected.b) << step.active << step.open;
        EXPECT_STREQ(material->GetTexture(0)->GetName(), "ZONE_DEFAULT_TEXTURE0");
    }
}

// Both textures: 256 x 256, the outer texels in the border colour.
TEST_F(ZoneDisplayTest, TheTwoTexturesAreBorderedSquares)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    struct TEXTURE {
        const char* name;
        uint8_t border[4], inside[4];
    };
    const TEXTURE textures[] = {
        {"ZONE_DEFAULT_TEXTURE0", {0x7F, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ZONE_DEFAULT_TEXTURE1", {0x7F, 0x7F, 0xFF, 0xFF}, {0x7F, 0x7F, 0x7F, 0xFF}},
    };
    for (const TEXTURE& t : textures) {
        auto* texture = static_cast<qzcTexture*>(gfx->FindTexture(t.name));
        ASSERT_NE(texture, nullptr) << t.name;
        auto* bitmap = static_cast<qzcBitmap*>(texture->GetBitmap());
        ASSERT_NE(bitmap, nullptr) << t.name;
        ASSERT_EQ(bitmap->GetWidth(), 256);
        ASSERT_EQ(bitmap->GetHeight(), 256);
        EXPECT_EQ(bitmap->GetFormat(), qzFMT_A8R8G8B8);
        const uint8_t* bits = bitmap->GetBits(0);
        const int probes[][2] = {{0, 0}, {255, 0}, {0, 128}, {255, 255}, {1, 1}, {128, 128}, {254, 254}, {1, 254}};
        for (const auto& at : probes) {
            const bool edge = at[0] == 0 || at[1] == 0 || at[0] == 255 || at[1] == 255;
            const uint8_t* texel = bits + (size_t(at[1]) * 256 + size_t(at[0])) * 4;
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(texel[b], edge ? t.border[b] : t.inside[b]) << t.name << " " << at[0] << "," << at[1];
        }
    }
    // A second zone shares them.
    const size_t other = MakeZone(kCases[1]);
    Zone(other).SetHidden(false);
    EXPECT_EQ(Zone(other).display.Material()->GetTexture(0), Zone(slot).display.Material()->GetTexture(0));
}

// Hidden, the object leaves the node; shown again, the same one returns.
TEST_F(ZoneDisplayTest, HidingUnlinksAndShowingRelinksTheSameObject)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    qzcObject* object = Zone(slot).display.Object();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetParent(), Zone(slot).GetNode());
    Zone(slot).SetHidden(true);
    EXPECT_EQ(object->GetParent(), nullptr);
    Zone(slot).SetHidden(false);
    EXPECT_EQ(Zone(slot).display.Object(), object);
    EXPECT_EQ(object->GetParent(), Zone(slot).GetNode());
}

// Without a renderer there is no display.
TEST_F(ZoneDisplayTest, WithoutARendererNothingIsMade)
{
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    EXPECT_FALSE(Zone(slot).display.IsMade());
}

// Collections move the zone: the mesh names it again, and a fill still
// reads it.
TEST_F(ZoneDisplayTest, TheMeshFollowsTheZoneThroughCollections)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[2]);
    Zone(slot).SetHidden(false);
    qzcMeshDynamic* mesh = MeshOf(slot);
    for (int i = 0; i < 3; ++i) {
        Hold(ZONE::Create());  // garbage before the zone moves it down
        GetMemoryManager()->Collect();
        EXPECT_EQ(mesh->GetUserData(), &Zone(slot)) << i;
    }
    Zone(slot).displayDirty = 1;
    EXPECT_TRUE(Fill(slot));
    EXPECT_EQ(mesh->GetFaceCount(), 4 * 5 - 4);
}

// Gone, the zone takes its fill off the engine mesh, which may outlive it.
TEST_F(ZoneDisplayTest, AnEngineMeshOutlivingItsZoneNoLongerFills)
{
    StartRenderer();
    qztPtr<qzcMeshDynamic> kept;
    {
        const size_t slot = MakeZone(kCases[0]);
        Zone(slot).SetHidden(false);
        kept = MeshOf(slot);
        DropHeld();
    }
    GetMemoryManager()->Collect();
    EXPECT_EQ(kept->GetCallback(), nullptr);
    EXPECT_EQ(kept->GetUserData(), nullptr);
}

// The lock's holder waits for the drawing thread: the fill there gives up
// its frame instead of waiting for the lock.
TEST_F(ZoneDisplayTest, AFillGivesUpWhileTheHolderWaitsForTheDrawingThread)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[0]);
    Zone(slot).SetHidden(false);
    qzcObject* object = Zone(slot).display.Object();
    std::atomic<int> answer{-1};
    {
        SCRIPT_LOCKED locked;
        DRAWING_WAIT waiting;
        std::thread drawing([&] { answer = EngineFill(object) ? 1 : 0; });
        drawing.join();
    }
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(TwinOf(MeshOf(slot))->locks, 0);
    EXPECT_EQ(Zone(slot).displayDirty, 1);
    std::thread drawing([&] { answer = EngineFill(object) ? 1 : 0; });
    drawing.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(TwinOf(MeshOf(slot))->locks, 1);
}

// Fills on a drawing thread while the main thread, under the lock as a
// frame's scripts are, moves the zone, changes its depth and its points:
// every fill sees a whole zone (a prism whose far end lies at the depth).
TEST_F(ZoneDisplayTest, FillsOnTheDrawingThreadSeeWholeEdits)
{
    StartRenderer();
    const size_t slot = MakeZone(kCases[1]);
    Zone(slot).SetDepth(1.0f);  // 1 + x / 100 of the first corner, at x 0
    Zone(slot).SetHidden(false);
    qzcObject* object = Zone(slot).display.Object();
    TestMeshTwin* twin = TwinOf(MeshOf(slot));
    std::atomic<bool> done{false};
    std::atomic<int> fills{0}, torn{0};
    // Only this thread touches the twin's buffers (the fill locks them).
    std::thread drawing([&] {
        while (!done.load()) {
            if (!EngineFill(object))
                continue;
            ++fills;
            // Vertices 0 and 1: a corner and the same corner raised along
            // +z by the depth, which the main thread sets from the corner.
            const float depth = twin->positions[5] - twin->positions[2];
            if (std::fabs(depth - (1.0f + twin->positions[0] / 100.0f)) > 1e-2f)
                ++torn;
        }
    });
    // At least 200 edits and 20 fills between them.
    for (int i = 0; (i < 200 || fills.load() < 20) && i < 1000000; ++i) {
        {
            SCRIPT_LOCKED locked;
            ZONE& zone = Zone(slot);
            zone.TranslatePoints(qzsPoint3f(i % 2 == 0 ? 100.0f : -100.0f, 0.0f, 0.0f));
            // A fill between the two edits would see the old depth with the
            // moved corner.
            zone.SetDepth(1.0f + zone.points[0].x / 100.0f);
        }
        std::this_thread::yield();
    }
    done = true;
    drawing.join();
    EXPECT_GT(fills.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(ZoneDisplayTest, TheDescriptionLabelsEveryField)
{
    const size_t slot = MakeZone(kCases[0]);
    ZONE& zone = Zone(slot);
    zone.active = 1;
    zone.open = 0;
    STRING out;
    zone.Describe(out);
    const std::string text = out.ToUtf8().get();
    const std::string expected_start = "UserID NUMERIC 4294967295 UserData ";
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start) << text;
    for (const char* part : {"OnEnteredList LIST [ ", "OnExit ", "OnFrame ", "ForEachEntityIn ",
                             "Active BOOLEAN true CollideAllFaces BOOLEAN false FlipFaces BOOLEAN false "
                             "Material BOOLEAN false Collide BOOLEAN false Dirty BOOLEAN true "
                             "Open BOOLEAN false Depth NUMERIC 50.000000 "})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    const std::string tail = "Depth NUMERIC 50.000000 ";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(ZoneDisplayTest, ThePointsTextEndsWithTheDepth)
{
    const size_t slot = MakeZone(kCases[0]);
    EXPECT_EQ(Zone(slot).PointsText(),
              "0.000000 0.000000 0.000000 100.000000 0.000000 0.000000 0.000000 100.000000 0.000000 DEPTH 50.000000");
    Zone(slot).ClearPoints();
    EXPECT_EQ(Zone(slot).PointsText(), "DEPTH 50.000000");
}

} // namespace
