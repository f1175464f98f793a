// Object and skin twins queueing themselves into a sector's buckets:
// culling by flag and frustum, the queued bit, the statistics, a skin's
// skinning matrices (worked out here on points), and the curved queueing of
// Torvalo scenes with its horizon (geometry in double precision here).
#include <cmath>

#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/fixed/sector_fixture.h"

namespace {

class ObjectQueueTest : public SectorTest {
protected:
    void SetUp() override
    {
        SectorTest::SetUp();
        sector = NewSector();
        sector->Update(1);
        sector->Synchronize();
        twin = SectorTwin(sector);
    }
    // The object twin, synchronised from its node.
    static qzcDxnsObject* Synced(qzcObject* object)
    {
        object->Update(1);
        qzcDxnsObject* twin = qzDxnsObjectOf(object);
        twin->Synchronize(object);
        return twin;
    }
    // What the sector would draw now, then the buckets emptied (by a draw
    // of the spy's items).
    std::vector<const qzsDxnsRender*> Drain()
    {
        std::vector<const qzsDxnsRender*> queued;
        for (int32_t b = 0; b < qzDXNS_BUCKET_COUNT; ++b)
            for (const qzsDxnsRender* item : Bucket(twin, b))
                queued.push_back(item);
        twin->DrawQueuedObjects();
        return queued;
    }

    qzcSector* sector = nullptr;
    qzcDxnsSector* twin = nullptr;
};

TEST_F(ObjectQueueTest, VisibleObjectAppendsItsItemsAndCountsOnce)
{
    qzcObject* object = NewObjectAt(nullptr, qzsPoint3f(-5, 0, 0));
    const std::vector<qzsDxnsRender*> items = SpyItems(object, {14, 2, 14});
    qzcDxnsObject* objectTwin = Synced(object);
    const qzsGfxStat before = Stat();

    objectTwin->Queue(twin, SeeLeftOfZero());
    EXPECT_EQ(objectTwin->GetFlags() & 2u, 2u);
    EXPECT_EQ(Stat().objects - before.objects, 1u);
    EXPECT_EQ(Stat().skins, before.skins);
    EXPECT_EQ(Drain(), (std::vector<const qzsDxnsRender*>{items[1], items[0], items[2]}));

    // Beyond the frustum: nothing appended, the bit cleared, not counted.
    object->SetXformTM(At(5, 0, 0));
    Synced(object);
    objectTwin->Queue(twin, SeeLeftOfZero());
    EXPECT_EQ(objectTwin->GetFlags() & 2u, 0u);
    EXPECT_TRUE(AllBucketsEmpty(twin));
    EXPECT_EQ(Stat().objects - before.objects, 1u);
}

TEST_F(ObjectQueueTest, DisabledObjectIsNeverQueued)
{
    qzcObject* object = NewObjectAt(nullptr, qzsPoint3f(0, 0, 0));
    SpyItems(object, {1});
    qzcDxnsObject* objectTwin = Synced(object);
    objectTwin->Queue(twin, SeeAll());
    ASSERT_EQ(objectTwin->GetFlags() & 2u, 2u);
    Drain();
    object->EnableVisibility(0);
    Synced(object);
    objectTwin->Queue(twin, SeeAll());
    EXPECT_EQ(objectTwin->GetFlags() & 2u, 0u);
    EXPECT_TRUE(AllBucketsEmpty(twin));
}

TEST_F(ObjectQueueTest, SkinWithAPlainMeshKeepsItsMatricesUnsetAndStillQueues)
{
    qzcObject* skin = NewObjectAt(nullptr, qzsPoint3f(0, 0, 0), 1.0f, qzCLASS_Skin);
    auto* bone = New<qzcNode>(6);
    static_cast<qzcSkin*>(skin)->AddBone(bone);
    const std::vector<qzsDxnsRender*> items = SpyItems(skin, {5});
    auto* skinTwin = qzDxnsSkinOf(Synced(skin));
    ASSERT_NE(skinTwin, nullptr);
    const qzsGfxStat before = Stat();

    skinTwin->Queue(twin, SeeAll());
    EXPECT_TRUE(skinTwin->GetSkinningMatrices().empty());
    EXPECT_EQ(skinTwin->GetFlags() & 2u, 2u);
    EXPECT_EQ(Stat().skins - before.skins, 1u);
    EXPECT_EQ(Stat().objects, before.objects);
    EXPECT_EQ(Drain(), (std::vector<const qzsDxnsRender*>{items[0]}));
}

TEST_F(ObjectQueueTest, SkinQueuedComputesBindThenBoneForEachBone)
{
    auto* mesh = New<qzcMeshSkin>(76);
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 1.0f});
    // Bind: a quarter turn about z (x -> y); bone: a move of (5, 0, 0).
    qzsMatrix3x4 bind(1.0f);
    bind.setRow(0, qzsPoint3f(0.0f, 1.0f, 0.0f));
    bind.setRow(1, qzsPoint3f(-1.0f, 0.0f, 0.0f));
    mesh->GetLocalTM().add(bind);
    auto* skin = New<qzcSkin>(qzCLASS_Skin);
    skin->SetMesh(mesh);
    skin->EnableVisibility(1);
    auto* bone = New<qzcNode>(6);
    bone->SetNodeTM(At(5.0f, 0.0f, 0.0f));
    skin->AddBone(bone);
    auto* skinTwin = qzDxnsSkinOf(Synced(skin));
    skinTwin->Queue(twin, SeeAll());
    ASSERT_EQ(skinTwin->GetSkinningMatrices().size(), 1u);
    // The point (1, 0, 0) is turned first, to (0, 1, 0), then moved:
    // (5, 1, 0). Moved first it would land on (0, 6, 0).
    const qzsPoint3f placed = qzsPoint3f(1.0f, 0.0f, 0.0f) * skinTwin->GetSkinningMatrices()[0];
    EXPECT_NEAR(placed.x, 5.0, 1e-5);
    EXPECT_NEAR(placed.y, 1.0, 1e-5);
    EXPECT_NEAR(placed.z, 0.0, 1e-5);
    Drain();
}

TEST_F(ObjectQueueTest, CurvePointLaysTheFlatWorldOnThePlanet)
{
    const qzsSphere planet{qzsPoint3f(10.0f, 20.0f, -1000.0f), 1000.0f};
    // Straight above the centre: at distance R (+ height) along z.
    const qzsPoint3f top = qzDxnsCurvePoint(planet, qzsPoint3f(10.0f, 20.0f, 0.0f));
    EXPECT_NEAR(top.x, 10.0, 1e-3);
    EXPECT_NEAR(top.y, 20.0, 1e-3);
    EXPECT_NEAR(top.z, 0.0, 1e-3);
    // Elsewhere: centre + normalize(x - cx, y - cy, -cz) x (R + z).
    const double x = 310.0, y = -180.0, z = 7.0;
    const double dx = x - 10.0, dy = y - 20.0, dz = 1000.0;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const qzsPoint3f curved = qzDxnsCurvePoint(planet, qzsPoint3f(float(x), float(y), float(z)));
    EXPECT_NEAR(curved.x, 10.0 + dx / length * (1000.0 + z), 1e-2);
    EXPECT_NEAR(curved.y, 20.0 + dy / length * (1000.0 + z), 1e-2);
    EXPECT_NEAR(curved.z, -1000.0 + dz / length * (1000.0 + z), 1e-2);
}

TEST_F(ObjectQueueTest, CurvedQueueDropsObjectsBeyondTheHorizonButNotSkins)
{
    // (R - 10800) / R = 0.1 for R = 12000.
    const qzsSphere camera{qzsPoint3f(0.0f, 0.0f, -12000.0f), 12000.0f};
    qzcObject* near = NewObjectAt(nullptr, qzsPoint3f(0, 0, 0));
    qzcObject* far = NewObjectAt(nullptr, qzsPoint3f(20000, 0, -11900));  // n.z about 0.005
    qzcObject* farSkin = NewObjectAt(nullptr, qzsPoint3f(20000, 0, -11900), 1.0f, qzCLASS_Skin);
    const std::vector<qzsDxnsRender*> nearItems = SpyItems(near, {3});
    SpyItems(far, {3});
    const std::vector<qzsDxnsRender*> skinItems = SpyItems(farSkin, {3});
    const qzsGfxStat before = Stat();
    for (qzcObject* object : {near, far, farSkin}) {
        qzcDxnsObject* objectTwin = Synced(object);
        objectTwin->lightEnabled[0] = 7;  // no light choice here
        objectTwin->QueueCurved(twin, SeeAll(), camera);
        EXPECT_EQ(objectTwin->lightEnabled[0], 7);
    }
    EXPECT_EQ(qzDxnsObjectOf(near)->GetFlags() & 2u, 2u);
    EXPECT_EQ(qzDxnsObjectOf(far)->GetFlags() & 2u, 0u);
    EXPECT_EQ(qzDxnsObjectOf(farSkin)->GetFlags() & 2u, 2u);
    EXPECT_EQ(Stat().objects - before.objects, 1u);
    EXPECT_EQ(Stat().skins - before.skins, 1u);
    EXPECT_EQ(Drain(), (std::vector<const qzsDxnsRender*>{nearItems[0], skinItems[0]}));

    // The curved sphere is what the frustum judges: lying left of x = 0 on
    // the flat world but bent to the right of it by the planet, it is out.
    const qzsSphere tilted{qzsPoint3f(1000.0f, 0.0f, -12000.0f), 12000.0f};
    const double dx = -2.0 - 1000.0;
    const double bentX = 1000.0 + dx / std::sqrt(dx * dx + 12000.0 * 12000.0) * 12000.0;
    ASSERT_GT(bentX, 1.0);  // about 1.5: beyond x = 0 by more than the radius
    qzcObject* bent = NewObjectAt(nullptr, qzsPoint3f(-2, 0, 0), 1.0f);
    SpyItems(bent, {3});
    qzcDxnsObject* bentTwin = Synced(bent);
    ASSERT_NEAR(bentTwin->GetSphere().radius, 1.0, 1e-5);
    bentTwin->QueueCurved(twin, SeeLeftOfZero(), tilted);
    EXPECT_EQ(bentTwin->GetFlags() & 2u, 0u);
    EXPECT_TRUE(AllBucketsEmpty(twin));
}

} // namespace
