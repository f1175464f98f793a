// The light twin's copy of its node and the lines twin: segments copied
// when the engine marks them changed, the buffer grown to the segment
// count and kept, the device's lines list, and lines drawn over solid
// geometry with the depth test off.
#include <cmath>
#include <cstring>
#include <vector>

#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_lines.h"
#include "tests/renderers/fixed/fixed_fixture.h"

namespace {

class FixedLinesTest : public StartedFixedTest {
protected:
    qzcLines* NewLines()
    {
        auto* lines = New<qzcLines>(qzCLASS_Lines);
        lines->EnableVisibility(1);
        EXPECT_EQ(lines->InitGfxRT(0, nullptr), qzOK);
        return lines;
    }
    static qzcDxnsLines* Twin(qzcLines* lines) { return static_cast<qzcDxnsLines*>(lines->GetRender()); }
};

TEST_F(FixedLinesTest, LightTwinCopiesMatrixAndFlags)
{
    for (uint32_t engine : {32u, 33u, 34u}) {
        auto* light = New<qzcNode>(engine);
        qzsMatrix3x4 world(1.0f);
        world.m[3][0] = 4.0f;
        world.m[3][1] = -2.0f;
        world.m[3][2] = 9.0f;
        world.m[2][2] = -1.0f;
        light->SetNodeTM(world);
        light->SetFlags(qzFlags(0x4 | 0x1));
        auto* twin = static_cast<qzcDxnsLight*>(light->GetRender());
        ASSERT_NE(twin, nullptr) << engine;
        twin->Synchronize(light);
        EXPECT_EQ(twin->GetFlags(), 0x5u);
        EXPECT_EQ(twin->GetPosition().x, 4.0f);
        EXPECT_EQ(twin->GetPosition().z, 9.0f);
        EXPECT_EQ(twin->GetZAxis().z, -1.0f);
        EXPECT_EQ(twin->GetWorld().m[3][3], 1.0f);
        EXPECT_EQ(twin->GetWorld().m[0][3], 0.0f);
    }
}

TEST_F(FixedLinesTest, SegmentsAreCopiedOnceChangedAndTheBufferOnlyGrows)
{
    qzcLines* lines = NewLines();
    qzcDxnsLines* twin = Twin(lines);
    ASSERT_NE(twin, nullptr);
    void* first = lines->AddLine(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 2.0f, 3.0f), qzsColor8(0xFF112233u));
    lines->AddLine(qzsPoint3f(4.0f, 5.0f, 6.0f), qzsPoint3f(7.0f, 8.0f, 9.0f), qzsColor8(0xFF445566u));
    ASSERT_TRUE(lines->GetFlags().isEnable(qzcDxnsLines::kChanged));
    twin->Synchronize(lines);
    EXPECT_FALSE(lines->GetFlags().isEnable(qzcDxnsLines::kChanged));
    ASSERT_EQ(twin->GetSegments().size(), 2u);
    EXPECT_EQ(twin->GetSegments()[0].to[2], 3.0f);
    EXPECT_EQ(twin->GetSegments()[1].color, 0xFF445566u);
    twin->Queue(nullptr);
    EXPECT_EQ(twin->GetCapacity(), 2);
    EXPECT_EQ(gfx->GetLines().size(), 1);
    EXPECT_TRUE(twin->GetFlags() & qzcDxnsObject::kQueued);
    gfx->ClearLines();

    lines->AddLine(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f), qzsColor8(0xFFFFFFFFu));
    twin->Synchronize(lines);
    twin->Queue(nullptr);
    EXPECT_EQ(twin->GetCapacity(), 3);  // exactly the new count
    gfx->ClearLines();
    lines->RemoveLines(first);
    twin->Synchronize(lines);
    twin->Queue(nullptr);
    EXPECT_EQ(twin->GetSegments().size(), 2u);
    EXPECT_EQ(twin->GetCapacity(), 3);  // kept
    gfx->ClearLines();
    // Without the changed flag nothing is copied again.
    twin->Synchronize(lines);
    EXPECT_EQ(twin->GetSegments().size(), 2u);

    // A hidden lines object leaves the list alone and clears its bit.
    lines->EnableVisibility(0);
    twin->Synchronize(lines);
    twin->Queue(nullptr);
    EXPECT_EQ(gfx->GetLines().size(), 0);
    EXPECT_FALSE(twin->GetFlags() & qzcDxnsObject::kQueued);
}

TEST_F(FixedLinesTest, LinesDrawOverEverythingAndTheListEmpties)
{
    qzcLines* lines = NewLines();
    qzcLines* empty = NewLines();
    // A horizontal segment across the picture at y = 0 (row 24) and z = 0.9.
    lines->AddLine(qzsPoint3f(-0.95f, 0.0f, 0.9f), qzsPoint3f(0.95f, 0.0f, 0.9f), qzsColor8(0xFF00FF00u));
    for (qzcLines* object : {lines, empty}) {
        Twin(object)->Synchronize(object);
        Twin(object)->Queue(nullptr);
    }
    EXPECT_EQ(gfx->GetLines().size(), 2);  // the empty one is queued too
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth 0.1 everywhere: anything tested at 0.9 would be hidden.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.1f, 0);
    device->BeginScene();
    qzDxnsFlushLines(nullptr);
    device->EndScene();
    EXPECT_EQ(gfx->GetLines().size(), 0);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int x = 8; x < 56; x += 8) {
        const bool lit = pixels[size_t(23) * kWidth + size_t(x)] == 0xFF00FF00u ||
                         pixels[size_t(24) * kWidth + size_t(x)] == 0xFF00FF00u;
        EXPECT_TRUE(lit) << x;
    }
    int green = 0;
    for (uint32_t pixel : pixels)
        green += pixel == 0xFF00FF00u;
    EXPECT_LE(green, kWidth * 2);  // one line, nothing else
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);  // the depth test is on again
}

// Under a curved-world camera a lines object is culled where the planet
// puts its bounding sphere: flat, a sphere at x = -1 lies left of x = 0
// (in view); bent around a planet of radius 10 centred at (cx, 0, -10) it
// lands at cx + (-1 - cx) / |(-1 - cx, 0, 10)| x 10, worked out here.
TEST_F(FixedLinesTest, CurvedQueueingCullsTheSphereWhereThePlanetPutsIt)
{
    qzcLines* lines = NewLines();
    lines->AddLine(qzsPoint3f(-1.1f, 0.0f, 0.0f), qzsPoint3f(-0.9f, 0.0f, 0.0f), qzsColor8(0xFFFFFFFFu));
    lines->Update(1);
    qzcDxnsLines* twin = Twin(lines);
    twin->Synchronize(lines);
    const qzsSphere flat = twin->GetSphere();
    ASSERT_NEAR(flat.center.x, -1.0f, 1e-5f);
    ASSERT_LT(flat.radius, 0.5f);
    qzsFrustum leftOfZero;  // spheres whose centre lies a radius right of x = 0 are out
    for (qzsPlane& plane : leftOfZero.planes) {
        plane.normal = qzsPoint3f(0.0f, 0.0f, 0.0f);
        plane.d = -1e30f;
    }
    leftOfZero.planes[0].normal = qzsPoint3f(1.0f, 0.0f, 0.0f);
    leftOfZero.planes[0].d = 0.0f;
    for (float cx : {20.0f, -20.0f}) {
        const double dx = -1.0 - cx;
        const double bentX = cx + dx / std::sqrt(dx * dx + 100.0) * 10.0;
        ASSERT_GT(std::fabs(bentX), 1.0);  // well clear of the plane either way
        const bool inView = bentX < 0.0;
        twin->QueueCurved(nullptr, leftOfZero, qzsSphere{qzsPoint3f(cx, 0.0f, -10.0f), 10.0f});
        EXPECT_EQ((twin->GetFlags() & qzcDxnsObject::kQueued) != 0, inView) << cx << ": bent to " << bentX;
        EXPECT_EQ(gfx->GetLines().size(), inView ? 1 : 0) << cx;
        gfx->ClearLines();
    }
}

} // namespace
