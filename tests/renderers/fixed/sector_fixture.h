// Helpers of the sector and queueing tests: frustums that see everything or
// nothing left of a plane, a drawing twin that records what the sector asks
// it to draw (with the hardware lights enabled at that moment), and engine
// nodes placed and linked below a sector.
#pragma once

#include <vector>

#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_sector.h"
#include "tests/renderers/fixed/fixed_fixture.h"
#include "tests/renderers/fixed/light_frame.h"

// Every plane lies far behind every point: all spheres are inside.
inline qzsFrustum SeeAll()
{
    qzsFrustum frustum;
    for (qzsPlane& plane : frustum.planes) {
        plane.normal = qzsPoint3f(0.0f, 0.0f, 0.0f);
        plane.d = -1e30f;
    }
    return frustum;
}

// Spheres whose centre lies at least their radius beyond x = 0 are
// outside; all others inside.
inline qzsFrustum SeeLeftOfZero()
{
    qzsFrustum frustum = SeeAll();
    frustum.planes[0].normal = qzsPoint3f(1.0f, 0.0f, 0.0f);
    frustum.planes[0].d = 0.0f;
    return frustum;
}

// A drawing twin that draws nothing and records each draw: the item, and
// which of the hardware lights 0-7 were enabled.
class SpyMesh : public qzcDxnsBaseMesh {
public:
    struct Drawn {
        const qzsDxnsRender* item;
        uint32_t lights;  // bit i: light i enabled
    };

    void Draw(qzsDxnsRender* item) override
    {
        uint32_t lights = 0;
        if (qzcDxnsGfx* gfx = qzGetDxnsGfx())
            for (DWORD i = 0; i < 8; ++i) {
                BOOL on = FALSE;
                gfx->GetDevice()->GetLightEnable(i, &on);
                lights |= on ? 1u << i : 0u;
            }
        draws.push_back(Drawn{item, lights});
    }
    void DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient) override
    {
        cpuDraws.push_back(item);
        lastAmbient = ambient;
    }

    std::vector<Drawn> draws;
    std::vector<const qzsDxnsRender*> cpuDraws;
    D3DCOLOR lastAmbient = 0;
};

class SectorTest : public StartedFixedTest {
protected:
    void SetUp() override
    {
        StartedFixedTest::SetUp();
        // Held first, released last: after the objects whose items name it.
        spy = Hold(new SpyMesh());
    }
    qzcSector* NewSector()
    {
        auto* sector = New<qzcSector>(7);
        sector->EnableVisibility(1);
        return sector;
    }
    static qzcDxnsSector* SectorTwin(qzcSector* sector)
    {
        qzcRenderable* twin = sector->GetRender();
        return twin && qzIsKindOf(twin->Class(), 0x200000Cu) ? static_cast<qzcDxnsSector*>(twin) : nullptr;
    }
    // An enabled object of that class below the parent, its world sphere
    // of that radius centred at the position (through a mesh bounded by a
    // sphere at its origin, its radius divided by the engine's conservative
    // scale bound of the node's matrix).
    qzcObject* NewObjectAt(qzcNode* parent, qzsPoint3f position, float radius = 1.0f, uint32_t classId = 12)
    {
        auto* mesh = New<qzcMesh>(75);
        const qzsMatrix3x4 world = At(position.x, position.y, position.z);
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), radius / world.maxScale()});
        auto* object = New<qzcObject>(classId);
        object->SetMesh(mesh);
        object->EnableVisibility(1);
        object->SetXformTM(At(position.x, position.y, position.z));
        if (parent)
            object->Link(parent);
        object->Update(1);
        return object;
    }
    // Items of the spy in these buckets, in this order, owned by the twin.
    std::vector<qzsDxnsRender*> SpyItems(qzcObject* object, std::vector<int32_t> buckets)
    {
        std::vector<qzsDxnsRender*> items;
        for (int32_t bucket : buckets) {
            qzsDxnsRender* item = qzDxnsObjectOf(object)->AddItem(spy);
            item->bucket = bucket;
            items.push_back(item);
        }
        return items;
    }
    // The items of a bucket, first to last.
    static std::vector<const qzsDxnsRender*> Bucket(const qzcDxnsSector* twin, int32_t bucket)
    {
        const std::vector<qzsDxnsRender*>& items = twin->GetBucket(bucket);
        return std::vector<const qzsDxnsRender*>(items.begin(), items.end());
    }
    static bool AllBucketsEmpty(const qzcDxnsSector* twin)
    {
        for (int32_t i = 0; i < qzDXNS_BUCKET_COUNT; ++i)
            if (!twin->IsBucketEmpty(i))
                return false;
        return true;
    }
    qzsGfxStat& Stat() { return *gfx->GetStat(); }

    SpyMesh* spy = nullptr;
};
