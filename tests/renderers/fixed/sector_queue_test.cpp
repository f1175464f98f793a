// The sector twin's gathering, hardware lights and render queue: what a
// sector collects below it, the eight hardware lights it programs (worked
// out here from the lights' frames, colours and ranges), and the order in
// which the 21 buckets are drawn, recorded by a drawing twin that draws
// nothing.
#include <algorithm>
#include <cmath>

#include "renderers/d3d9/dx_pastille.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/fixed/sector_fixture.h"

namespace {

// Copies a twin's pointer list into a vector so that EXPECT_EQ compares both the members and their
// order. The copy is the vector's own, so a later Synchronize cannot change what is being
// compared; an empty list gives an empty vector.
template <class T>
std::vector<T*> ListOf(const qztPtrArray<T>& list)
{
    return std::vector<T*>(list.data(), list.data() + list.size());
}

// Adds lights and the frame step to the sector fixture. A test builds a node tree, synchronises it
// so that the twin gathers lights, objects and materials, then calls RenderSector and reads what
// the spy recorded, the statistics and the device's lights. Changes to nodes are made before the
// synchronising step, because the lists the twin draws from are filled there.
class SectorQueueTest : public SectorTest {
protected:
    // A light below the parent, its z axis `z` at a position, white unless
    // told; attenuated with that end of range when end > 0.
    qzcLight* NewLight(qzcNode* parent, uint32_t classId, qzsPoint3f position, float end = 0.0f,
                       qzsPoint3f z = qzsPoint3f(0.0f, 0.0f, 1.0f), bool enabled = true)
    {
        // The object is made from the class id and handled through the base type, so one helper
        // serves directional, omni and spot lights.
        auto* light = New<qzcLight>(classId);
        light->SetXformTM(LightFrame(z, position));
        uint32_t flags = enabled ? 0x1u : 0u;
        // A positive end is for omni and spot lights; directional lights must keep 0, because the
        // cast below needs an object that really has attenuation. With end = 10 the range becomes
        // 5 to 10 and the flags 0x5: bit 0 enabled, bit 2 attenuated.
        if (end > 0.0f) {
            flags |= 0x4u;
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(end / 2.0f, end));
        }
        light->SetFlags(qzFlags(flags));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(parent);
        return light;
    }
    // The engine's frame step for the sector: transforms, then every twin
    // below it synchronised.
    static void Synchronize(qzcSector* sector)
    {
        // Transforms come first, so that the twins are synchronised from this frame's world
        // positions rather than stale ones.
        sector->Update(1);
        sector->Synchronize();
    }
};

// Builds a tree with a nested sector, a disabled sector, a disabled light and a material shared by
// two objects, then calls the twin's Synchronize directly and repeatedly. Each call has to rebuild
// the lists: the second must give the same result without doubling anything, and the last must
// notice an unlinked object.
TEST_F(SectorQueueTest, SynchronizeSortsWhatLiesBelowTheSector)
{
    qzcSector* sector = NewSector();
    sector->SetAmbient(qzsColor32(0.25f, 0.5f, 0.75f));
    sector->SetXformTM(At(1.0f, 2.0f, 3.0f));
    qzcLight* on = NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0));
    NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(0, 0, 0), 0.0f, qzsPoint3f(0, 0, 1),
             false);  // disabled: never collected
    auto* m1 = New<qzcMaterial>(50);
    auto* m2 = New<qzcMaterial>(50);
    qzcObject* a = NewObjectAt(sector, qzsPoint3f(0, 0, 0));
    a->GetMaterials().add(m1);
    a->GetMaterials().add(m2);
    auto* pastille = New<qzcPastille>(71);
    pastille->Link(sector);
    auto* emitter = New<qzcParticleEmitter>(82);
    emitter->Link(sector);
    qzcSector* inner = NewSector();
    inner->Link(sector);
    qzcObject* b = NewObjectAt(inner, qzsPoint3f(5, 0, 0));
    b->GetMaterials().add(m1);  // already gathered through a
    qzcLight* spot = NewLight(inner, qzCLASS_LightSpot, qzsPoint3f(0, 0, 0));
    qzcSector* closed = NewSector();
    closed->EnableVisibility(0);
    closed->Link(sector);
    NewObjectAt(closed, qzsPoint3f(9, 0, 0));  // below a disabled sector: not collected
    NewLight(closed, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0));
    sector->Update(1);

    qzcDxnsSector* twin = SectorTwin(sector);
    ASSERT_NE(twin, nullptr);
    ASSERT_STREQ(twin->Class()->name, "DxnsSector");
    twin->Synchronize(sector);
    EXPECT_EQ(ListOf(twin->GetLights()), (std::vector<qzcLight*>{on, spot}));
    EXPECT_EQ(ListOf(twin->GetObjects()), (std::vector<qzcObject*>{a, b}));
    // m1 hangs on both a and b but is listed once, at the place where a first brought it in.
    // Whatever marks a material as already met must not outlast the call, or the second
    // Synchronize would leave the list short.
    EXPECT_EQ(ListOf(twin->GetMaterials()), (std::vector<qzcMaterial*>{m1, m2}));
    // The next hand-over meets every material anew.
    twin->Synchronize(sector);
    EXPECT_EQ(ListOf(twin->GetMaterials()), (std::vector<qzcMaterial*>{m1, m2}));
    EXPECT_EQ(ListOf(twin->GetObjects()), (std::vector<qzcObject*>{a, b}));
    EXPECT_EQ(ListOf(twin->GetPastilles()), (std::vector<qzcPastille*>{pastille}));
    EXPECT_EQ(ListOf(twin->GetEmitters()), (std::vector<qzcParticleEmitter*>{emitter}));
    // The disabled sector itself is still listed; it is what lies below it that stays out, as the
    // light and object lists show.
    EXPECT_EQ(ListOf(twin->GetSectors()), (std::vector<qzcSector*>{inner, closed}));
    EXPECT_EQ(twin->GetFlags() & 1u, 1u);
    EXPECT_FLOAT_EQ(twin->GetWorld().m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(twin->GetWorld().m[3][2], 3.0f);
    EXPECT_FLOAT_EQ(twin->GetWorld().m[3][3], 1.0f);
    // 0.25, 0.5, 0.75 as bytes (x 255, rounded by the engine's packing).
    const D3DCOLOR ambient = twin->GetAmbientColor();
    // Three different channel values reveal a swapped channel. The tolerance of 1 is for rounding:
    // 0.5 x 255 is 127.5, which may be packed as 127 or 128.
    EXPECT_NEAR(int((ambient >> 16) & 0xFF), 64, 1);
    EXPECT_NEAR(int((ambient >> 8) & 0xFF), 128, 1);
    EXPECT_NEAR(int(ambient & 0xFF), 191, 1);

    // Gathered again from scratch: a removed object leaves the lists.
    b->Unlink();
    // The spot light is linked to the inner sector, not to b, so unlinking b shortens the object
    // list and leaves the lights as they were.
    twin->Synchronize(sector);
    EXPECT_EQ(ListOf(twin->GetObjects()), (std::vector<qzcObject*>{a}));
    EXPECT_EQ(ListOf(twin->GetLights()), (std::vector<qzcLight*>{on, spot}));
}

// Items are added in an order that differs from the drawing order, so the expected sequence can
// come only from sorting by bucket first and by queueing order within a bucket. The spy reads the
// enabled lights during each draw, which is the moment when they matter.
TEST_F(SectorQueueTest, BucketsDrawUnlitThenLitThenBlendedInQueueingOrderWithEachObjectsLights)
{
    qzcSector* sector = NewSector();
    qzcObject* o1 = NewObjectAt(sector, qzsPoint3f(0, 0, 0));
    qzcObject* o2 = NewObjectAt(sector, qzsPoint3f(1000, 0, 0));
    qzcObject* o3 = NewObjectAt(sector, qzsPoint3f(2000, 0, 0));
    // Light 0 reaches o1 only, light 1 o2 only (range 10 against 1000 apart).
    NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(0, 0, 0), 10.0f);
    NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(1000, 0, 0), 10.0f);
    // Indices follow this list, not the drawing order: i1[0] is the item of bucket 12 and i1[1]
    // that of bucket 1, so i1[1] is drawn first.
    const std::vector<qzsDxnsRender*> i1 = SpyItems(o1, {12, 1});
    const std::vector<qzsDxnsRender*> i2 = SpyItems(o2, {20, 1, 12});
    const std::vector<qzsDxnsRender*> i3 = SpyItems(o3, {0, 15});
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    const uint32_t objectsBefore = Stat().objects;

    twin->RenderSector(SeeAll());
    struct Expected {
        const qzsDxnsRender* item;
        uint32_t lights;
    };
    // The lights are bit masks: 1u is hardware light 0, 2u is light 1. In bucket 12 the mask has
    // to change from 1 to 2 between two neighbouring draws, so light 0 must be switched off again
    // before o2's item is drawn.
    const Expected expected[] = {
        {i3[0], 0u},                                 // bucket 0, unlit: no light
        {i1[1], 0u},  {i2[1], 0u},                   // bucket 1, in queueing order
        {i1[0], 1u},  {i2[2], 2u},                   // bucket 12, lit: each object's lights
        {i3[1], 0u},                                 // bucket 15: reached by neither
        {i2[0], 0u},                                 // bucket 20, blended: lights off
    };
    ASSERT_EQ(spy->draws.size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(spy->draws[k].item, expected[k].item) << "draw " << k;
        EXPECT_EQ(spy->draws[k].lights, expected[k].lights) << "draw " << k;
    }
    EXPECT_TRUE(AllBucketsEmpty(twin));
    // Objects are counted, not items: seven draws come from three objects.
    EXPECT_EQ(Stat().objects - objectsBefore, 3u);
    for (qzcObject* object : {o1, o2, o3})
        EXPECT_EQ(qzDxnsObjectOf(object)->GetFlags() & 2u, 2u);

    // A second camera queues anew: only o1 lies left of x = 0 + its radius.
    spy->draws.clear();
    // Nothing is synchronised in between, so the items must survive the first camera while the
    // queued bits must not. o1 has its centre at x = 0 and radius 1, so it reaches across the
    // plane and stays visible; o2 at 1000 and o3 at 2000 are culled and must lose the bit they got
    // from the first camera.
    twin->RenderSector(SeeLeftOfZero());
    ASSERT_EQ(spy->draws.size(), 2u);
    EXPECT_EQ(spy->draws[0].item, i1[1]);
    EXPECT_EQ(spy->draws[1].item, i1[0]);
    EXPECT_EQ(qzDxnsObjectOf(o1)->GetFlags() & 2u, 2u);
    EXPECT_EQ(qzDxnsObjectOf(o2)->GetFlags() & 2u, 0u);
    EXPECT_EQ(qzDxnsObjectOf(o3)->GetFlags() & 2u, 0u);
    EXPECT_TRUE(AllBucketsEmpty(twin));
}

TEST_F(SectorQueueTest, AppendKeepsOrderPerBucketUntilDrawn)
{
    qzcSector* sector = NewSector();
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    qzsDxnsRender items[4];
    const int32_t buckets[4] = {7, 20, 7, 21};  // 21 is no bucket: not queued
    for (int k = 0; k < 4; ++k) {
        items[k].bucket = buckets[k];
        twin->Append(&items[k]);
    }
    EXPECT_EQ(Bucket(twin, 7), (std::vector<const qzsDxnsRender*>{&items[0], &items[2]}));
    EXPECT_EQ(Bucket(twin, 20), (std::vector<const qzsDxnsRender*>{&items[1]}));
    // Besides the two filled buckets all others must be empty, so the item marked 21 has not
    // slipped into a valid bucket either.
    for (int32_t b = 0; b < qzDXNS_BUCKET_COUNT; ++b)
        EXPECT_EQ(twin->IsBucketEmpty(b), b != 7 && b != 20) << b;
    // Indices just past either end of the range 0 to 20 give an empty list instead of reading
    // outside the buckets.
    EXPECT_TRUE(twin->GetBucket(21).empty());
    EXPECT_TRUE(twin->GetBucket(-1).empty());
}

TEST_F(SectorQueueTest, NineLightsProgramTheFirstEightAndDropTheNinth)
{
    qzcSector* sector = NewSector();
    const qzsPoint3f up(0.0f, 0.0f, 1.0f);
    const qzsPoint3f north(0.0f, 1.0f, 0.0f);
    // A braced list is evaluated from left to right, so the lights are linked in array order. The
    // checks below rely on this: lights[i] is expected in hardware light i, and lights[8] is the
    // one left over.
    qzcLight* lights[9] = {
        NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0), 0.0f, north),
        NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(1, 2, 3)),
        NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(4, 5, 6), 500.0f),
        NewLight(sector, qzCLASS_LightSpot, qzsPoint3f(7, 8, 9), 0.0f, north),
        NewLight(sector, qzCLASS_LightSpot, qzsPoint3f(-1, -2, -3), 200.0f, up),
        NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0)),
        NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0)),
        NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0)),
        NewLight(sector, qzCLASS_LightOmni, qzsPoint3f(0, 0, 0)),
    };
    lights[0]->SetColor(qzsColor32(1.0f, 0.5f, 0.25f, 1.0f));
    static_cast<qzcLightSpot*>(lights[3])->SetSpot(qzsRange(0.3f, 0.6f));
    static_cast<qzcLightSpot*>(lights[4])->SetSpot(qzsRange(0.2f, 0.4f));
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    // Gathering keeps all nine lights; the cut to eight happens in RenderSector, as the second
    // count shows.
    ASSERT_EQ(twin->GetLightCount(), 9);
    const qzsGfxStat before = Stat();

    twin->RenderSector(SeeAll());
    ASSERT_EQ(twin->GetLightCount(), 8);
    EXPECT_EQ(std::count(twin->GetLights().data(), twin->GetLights().data() + 8, lights[8]), 0);
    // Directional lights are numbers 0, 5, 6 and 7; each other kind occurs once among the first
    // eight. The ninth is an omni without attenuation, so counting it would raise the next figure
    // to 2.
    EXPECT_EQ(Stat().directionalLights - before.directionalLights, 4u);
    EXPECT_EQ(Stat().omniLights - before.omniLights, 1u);
    EXPECT_EQ(Stat().omniLightsAttenuated - before.omniLightsAttenuated, 1u);
    EXPECT_EQ(Stat().spotLights - before.spotLights, 1u);
    EXPECT_EQ(Stat().spotLightsAttenuated - before.spotLightsAttenuated, 1u);

    D3DLIGHT9 got[8];
    for (DWORD i = 0; i < 8; ++i)
        ASSERT_EQ(device->GetLight(i, &got[i]), D3D_OK) << i;
    auto expectVector = [](const D3DVECTOR& v, float x, float y, float z) {
        EXPECT_NEAR(v.x, x, 1e-6);
        EXPECT_NEAR(v.y, y, 1e-6);
        EXPECT_NEAR(v.z, z, 1e-6);
    };
    // Directional: pointing against the light's z axis; colour as diffuse
    // and specular, no ambient.
    EXPECT_EQ(got[0].Type, D3DLIGHT_DIRECTIONAL);
    expectVector(got[0].Direction, 0, -1, 0);
    EXPECT_FLOAT_EQ(got[0].Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(got[0].Specular.b, 0.25f);
    EXPECT_FLOAT_EQ(got[0].Ambient.r + got[0].Ambient.g + got[0].Ambient.b + got[0].Ambient.a, 0.0f);
    // Omni without attenuation: constant attenuation, endless range.
    EXPECT_EQ(got[1].Type, D3DLIGHT_POINT);
    expectVector(got[1].Position, 1, 2, 3);
    EXPECT_EQ(got[1].Attenuation0, 1.0f);
    EXPECT_EQ(got[1].Attenuation1, 0.0f);
    EXPECT_EQ(got[1].Range, 1e10f);
    // Omni of range 500: attenuation (0, 10 / 500, 0), range 500.
    EXPECT_EQ(got[2].Type, D3DLIGHT_POINT);
    expectVector(got[2].Position, 4, 5, 6);
    EXPECT_EQ(got[2].Attenuation0, 0.0f);
    // Direct3D divides the light by Attenuation0 + Attenuation1 x distance + Attenuation2 x
    // distance squared. With 0.02 the divisor is 1 at distance 50 and 10 at the full range of 500,
    // where a tenth of the strength is left.
    EXPECT_FLOAT_EQ(got[2].Attenuation1, 0.02f);
    EXPECT_EQ(got[2].Attenuation2, 0.0f);
    EXPECT_EQ(got[2].Range, 500.0f);
    // Spots: cone angles, falloff 1.
    EXPECT_EQ(got[3].Type, D3DLIGHT_SPOT);
    expectVector(got[3].Position, 7, 8, 9);
    expectVector(got[3].Direction, 0, -1, 0);
    // The start of the spot range becomes the inner cone angle Theta and its end the outer angle
    // Phi.
    EXPECT_FLOAT_EQ(got[3].Theta, 0.3f);
    EXPECT_FLOAT_EQ(got[3].Phi, 0.6f);
    EXPECT_EQ(got[3].Falloff, 1.0f);
    EXPECT_EQ(got[3].Range, 1e10f);
    EXPECT_EQ(got[4].Type, D3DLIGHT_SPOT);
    expectVector(got[4].Direction, 0, 0, -1);
    EXPECT_FLOAT_EQ(got[4].Attenuation1, 10.0f / 200.0f);
    EXPECT_EQ(got[4].Range, 200.0f);
    EXPECT_FLOAT_EQ(got[4].Phi, 0.4f);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(got[i].Type, D3DLIGHT_DIRECTIONAL) << i;
    // Programmed, not enabled: the buckets enable them per object.
    for (DWORD i = 0; i < 8; ++i) {
        // Starts as TRUE so that a call that writes nothing fails the check.
        BOOL on = TRUE;
        device->GetLightEnable(i, &on);
        EXPECT_FALSE(on) << i;
    }
}

TEST_F(SectorQueueTest, DisabledSectorDrawsNothingNotEvenItsPastilles)
{
    qzcSector* sector = NewSector();
    qzcObject* object = NewObjectAt(sector, qzsPoint3f(0, 0, 0));
    SpyItems(object, {1, 12});
    NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0));
    auto* pastille = New<qzcPastille>(71);
    pastille->EnableVisibility(1);
    pastille->Link(sector);
    sector->EnableVisibility(0);
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    const qzsGfxStat before = Stat();

    // The object and the pastille are both enabled themselves, so it is the sector's own state
    // that must stop queueing, light programming and the pastille's view test.
    twin->RenderSector(SeeAll());
    EXPECT_TRUE(spy->draws.empty());
    EXPECT_EQ(qzDxnsObjectOf(object)->GetFlags() & 2u, 0u);
    EXPECT_EQ(Stat().objects, before.objects);
    EXPECT_EQ(Stat().directionalLights, before.directionalLights);
    const qzcDxPastille* pastilleTwin = qzDxPastilleOf(pastille);
    ASSERT_NE(pastilleTwin, nullptr);
    EXPECT_FALSE(pastilleTwin->IsInView());
    EXPECT_TRUE(AllBucketsEmpty(twin));

    // Enabled, the same sector queues, culls and draws.
    sector->EnableVisibility(1);
    Synchronize(sector);
    twin->RenderSector(SeeAll());
    EXPECT_EQ(spy->draws.size(), 2u);
    EXPECT_TRUE(pastilleTwin->IsInView());
}

TEST_F(SectorQueueTest, DisabledObjectIsNotQueuedAndItsQueuedBitClears)
{
    qzcSector* sector = NewSector();
    qzcObject* object = NewObjectAt(sector, qzsPoint3f(0, 0, 0));
    SpyItems(object, {3});
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    twin->RenderSector(SeeAll());
    ASSERT_EQ(qzDxnsObjectOf(object)->GetFlags() & 2u, 2u);
    ASSERT_EQ(spy->draws.size(), 1u);

    object->EnableVisibility(0);
    Synchronize(sector);
    twin->RenderSector(SeeAll());
    EXPECT_EQ(qzDxnsObjectOf(object)->GetFlags() & 2u, 0u);
    // The spy is not cleared between the two renders, so a total that stays at 1 means the second
    // one drew nothing.
    EXPECT_EQ(spy->draws.size(), 1u);
}

// Runs the same helpers with the renderer started for software lighting. Tests of the base fixture
// are not repeated here, since TEST_F binds each test to the one fixture it names.
class SectorCpuLitTest : public SectorQueueTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_SOFTWARE_LIGHTING; }
};

TEST_F(SectorCpuLitTest, EveryBucketDrawsOnTheCpuPathWithTheSectorAmbient)
{
    ASSERT_TRUE(gfx->IsCpuLighting());
    qzcSector* sector = NewSector();
    sector->SetAmbient(qzsColor32(0.0f, 1.0f, 0.0f));
    qzcObject* o1 = NewObjectAt(sector, qzsPoint3f(0, 0, 0));
    qzcObject* o2 = NewObjectAt(sector, qzsPoint3f(3, 0, 0));
    NewLight(sector, qzCLASS_LightDirectional, qzsPoint3f(0, 0, 0));
    const std::vector<qzsDxnsRender*> i1 = SpyItems(o1, {20, 11});
    const std::vector<qzsDxnsRender*> i2 = SpyItems(o2, {2, 11});
    Synchronize(sector);
    qzcDxnsSector* twin = SectorTwin(sector);
    const qzsGfxStat before = Stat();

    twin->RenderSector(SeeAll());
    EXPECT_TRUE(spy->draws.empty());
    // Bucket order 2, 11, 11, 20; within bucket 11 o1's item precedes o2's because o1 was linked
    // first.
    EXPECT_EQ(spy->cpuDraws, (std::vector<const qzsDxnsRender*>{i2[0], i1[1], i2[1], i1[0]}));
    // The mask drops alpha, so just the pure green ambient set on the sector is compared.
    EXPECT_EQ(spy->lastAmbient & 0x00FFFFFFu, 0x0000FF00u);
    // No hardware light is programmed or counted; each object still has
    // its light records (the directional light reaches both).
    EXPECT_EQ(Stat().directionalLights, before.directionalLights);
    EXPECT_EQ(qzDxnsObjectOf(o1)->GetLightRecords().size(), 1u);
    EXPECT_EQ(qzDxnsObjectOf(o2)->GetLightRecords().size(), 1u);
    // Starts as 1, so the 0 expected below must really have been read from the device.
    DWORD colorVertex = 1;
    device->GetRenderState(D3DRS_COLORVERTEX, &colorVertex);
    EXPECT_EQ(colorVertex, 0u);
    EXPECT_TRUE(AllBucketsEmpty(twin));
}

} // namespace
