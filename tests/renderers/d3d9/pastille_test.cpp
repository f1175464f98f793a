// The pastille twin shared by both renderers, registered here under a test
// class as each renderer registers it under its own: the placement copied
// every frame without a change bit, the in-view bit that a hidden pastille
// never gets, and the twin found from its engine pastille.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_pastille.h"
#include "tests/renderers/d3d9/dx_fixture.h"

class TestPastille final : public qzcDxPastille {
    QZ_CLASS(TestPastille)
};
QZ_DEFINE_CLASS(TestPastille, TestPastille, 0xFF000711u, {qzDX_RESOURCE_ID})

namespace {

constexpr uint32_t kPastilleClass = 71;
constexpr double kPi = 3.14159265358979323846;

class PastilleTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(TestPastille::StaticClass()), qzOK);
        gfx = MakeDevice(SmallSettings());
        ASSERT_NE(gfx, nullptr);
    }
    void TearDown() override
    {
        for (qzcReference* object : held)
            object->Release();
        held.clear();
        qzUnregisterUserClass(TestPastille::StaticClass());
        DxTest::TearDown();
    }
    qzcPastille* NewPastille(qzsClassInfo* twin = TestPastille::StaticClass())
    {
        qzcRenderable::StaticClass()->overrideLink = twin;
        auto* pastille = static_cast<qzcPastille*>(qzCreate(kPastilleClass));
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        EXPECT_NE(pastille, nullptr);
        pastille->AddRef();
        held.push_back(pastille);
        return pastille;
    }
    // Places the pastille at p (turned by angle about z) and brings its
    // sphere along, as the frame's update does.
    static void Place(qzcPastille* pastille, qzsPoint3f p, double angle = 0.0)
    {
        qzsMatrix3x4 local(1.0f);
        local.i() = qzsPoint3f(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
        local.j() = qzsPoint3f(float(-std::sin(angle)), float(std::cos(angle)), 0.0f);
        local.o() = p;
        pastille->SetXformTM(local);
        pastille->Update(1);
    }
    // The volume of a camera at the origin looking along +y.
    static qzsFrustum Volume()
    {
        qzsMatrix3x4 camera(1.0f);
        camera.i() = qzsPoint3f(1.0f, 0.0f, 0.0f);
        camera.j() = qzsPoint3f(0.0f, 0.0f, 1.0f);
        camera.k() = qzsPoint3f(0.0f, -1.0f, 0.0f);
        qzsFrustum frustum;
        frustum.create(float(kPi / 2.0), 1.0f, 1.0f, 1000.0f, camera);
        return frustum;
    }

    TestDxGfx* gfx = nullptr;
    std::vector<qzcReference*> held;
};

TEST_F(PastilleTest, ThePlacementIsCopiedEveryFrame)
{
    qzcPastille* pastille = NewPastille();
    auto* twin = qzDxPastilleOf(pastille);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(static_cast<qzcRenderable*>(twin), pastille->GetRender());
    EXPECT_EQ(twin->Class(), TestPastille::StaticClass());
    EXPECT_TRUE(qzIsKindOf(twin->Class(), qzDX_RESOURCE_ID));

    qzcTexture* texture = NewCheckerTexture();
    held.push_back(texture);
    ASSERT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
    pastille->SetTexture(texture);
    pastille->SetRadius(12.5f);
    pastille->SetLength(40.0f);
    Place(pastille, qzsPoint3f(3.0f, 4.0f, 5.0f), kPi / 6.0);
    pastille->Synchronize();

    const D3DMATRIX& world = twin->GetWorld();
    const float expected[4][4] = {
        {float(std::cos(kPi / 6.0)), float(std::sin(kPi / 6.0)), 0.0f, 0.0f},
        {float(-std::sin(kPi / 6.0)), float(std::cos(kPi / 6.0)), 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {3.0f, 4.0f, 5.0f, 1.0f},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(world.m[r][c], expected[r][c], 1e-6) << r << "," << c;
    EXPECT_EQ(twin->GetPosition().x, 3.0f);
    EXPECT_EQ(twin->GetPosition().y, 4.0f);
    EXPECT_EQ(twin->GetPosition().z, 5.0f);
    EXPECT_EQ(twin->GetRadius(), 12.5f);
    EXPECT_EQ(twin->GetLength(), 40.0f);
    EXPECT_EQ(twin->GetSphere().center.x, 3.0f);
    EXPECT_EQ(twin->GetSphere().radius, 12.5f);
    EXPECT_EQ(static_cast<qzcRenderable*>(twin->GetTextureTwin()), texture->GetRender());

    // No change bit: moving and resizing show at the very next copy.
    Place(pastille, qzsPoint3f(-7.0f, 0.5f, 2.0f));
    pastille->SetRadius(3.0f);
    pastille->Synchronize();
    EXPECT_EQ(twin->GetPosition().x, -7.0f);
    EXPECT_EQ(twin->GetPosition().y, 0.5f);
    EXPECT_EQ(twin->GetPosition().z, 2.0f);
    EXPECT_EQ(twin->GetRadius(), 3.0f);
    EXPECT_NEAR(twin->GetWorld().m[0][0], 1.0f, 1e-6);
    pastille->SetTexture(nullptr);
    pastille->Synchronize();
    EXPECT_EQ(twin->GetTextureTwin(), nullptr);
}

TEST_F(PastilleTest, AHiddenPastilleIsNeverInView)
{
    qzcPastille* pastille = NewPastille();
    auto* twin = qzDxPastilleOf(pastille);
    ASSERT_NE(twin, nullptr);
    pastille->SetRadius(1.0f);
    const qzsFrustum volume = Volume();
    const struct {
        bool visible;
        qzsPoint3f at;
        bool inView;
    } rows[] = {
        {true, qzsPoint3f(0.0f, 50.0f, 0.0f), true},
        {true, qzsPoint3f(0.0f, -50.0f, 0.0f), false},  // behind the camera
        {false, qzsPoint3f(0.0f, 50.0f, 0.0f), false},
        {false, qzsPoint3f(0.0f, -50.0f, 0.0f), false},
    };
    for (const auto& row : rows) {
        Place(pastille, row.at);
        const uint32_t flags = pastille->GetFlags().word();
        // The node's own bit 1 is not the in-view bit.
        pastille->SetFlags(qzFlags((row.visible ? flags | 0x1u : flags & ~0x1u) | 0x2u));
        pastille->Synchronize();
        EXPECT_FALSE(twin->IsInView());
        twin->Cull(&volume);
        EXPECT_EQ(bool(twin->IsInView()), row.inView) << row.visible << " " << row.at.y;
        twin->Cull(nullptr);
        EXPECT_EQ(bool(twin->IsInView()), row.visible);
        twin->SetInView(true);
        EXPECT_EQ(bool(twin->IsInView()), row.visible);
        twin->SetInView(false);
        EXPECT_FALSE(twin->IsInView());
    }
}

TEST_F(PastilleTest, OnlyTwinsOfThisKindAreFound)
{
    EXPECT_EQ(qzDxPastilleOf(nullptr), nullptr);
    // The device's own plain twin is no pastille twin.
    qzcPastille* plain = NewPastille(nullptr);
    ASSERT_NE(plain->GetRender(), nullptr);
    EXPECT_EQ(qzDxPastilleOf(plain), nullptr);
}

} // namespace
