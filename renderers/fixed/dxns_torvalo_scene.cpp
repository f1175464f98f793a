// The fixed-function Torvalo scene twin: one BeginScene for all cameras,
// the sector, its lights and its lines bent onto a Torvalo camera's planet
// (see dxns_torvalo_scene.h).
#include "renderers/fixed/dxns_torvalo_scene.h"

#include <algorithm>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_lines.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_torvalo_camera.h"

// Renders a scene through its cameras, bending objects, lights and lines onto the planet sphere
// when the camera is a Torvalo one. Render chooses the flat or curved path for each camera; the
// curved path sets the lights, queues the objects into buckets, then has each item's mesh write
// its bent vertices into this scene's dynamic buffers. DrawCurvedLines uses the large buffer in
// the same way, reached through qzDxnsDrawCurvedLines. The buffers live in device memory that a
// reset loses, so the class registers as a graphics resource to have them released and made again.
QZ_DEFINE_CLASS(qzcDxnsTorvaloScene, DxnsTorvaloScene, 0x2000014, {0x200000D})

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    return identity;
}

// Treats the point as a row vector, so the translation is read from row 3.
qzsPoint3f Transform(const D3DMATRIX& m, const float p[3])
{
    return qzsPoint3f(p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0],
                      p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1],
                      p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2]);
}

} // namespace

qzcDxnsTorvaloScene::~qzcDxnsTorvaloScene() { ReleaseBuffers(); }

qzEcode qzcDxnsTorvaloScene::InitGfx(void* owner)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx)
        return qzNO_RENDERER;
    // Registration lets the renderer call ReleaseResource and InitResource later on, not just at
    // this first creation.
    gfx->AddResource(this);
    (void)owner;
    return InitResource();
}

void qzcDxnsTorvaloScene::ReleaseGfx(void*)
{
    ReleaseBuffers();
    if (qzcDxnsGfx* gfx = qzGetDxnsGfx())
        gfx->RemoveResource(this);
}

qzEcode qzcDxnsTorvaloScene::InitResource()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx)
        return qzNO_RENDERER;
    for (int i = 0; i < 4; ++i) {
        // Buffers that already exist are kept, so calling this again creates only the missing ones
        // and leaks none.
        if (m_buffers[i])
            continue;
        // The four buffers form two pairs: 0 and 2 are small, for positions, 1 and 3 are large,
        // for normals or line vertices.
        const UINT bytes = i % 2 == 0 ? kSmallBufferBytes : kLargeBufferBytes;
        // Locking with D3DLOCK_DISCARD, as the curved drawing does, is allowed only on buffers
        // made with D3DUSAGE_DYNAMIC. Direct3D 9 accepts that usage in the default pool but not in
        // the managed one.
        if (gfx->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_buffers[i]) !=
            qzOK) {
            qzLogError("qzcDxnsTorvaloScene::InitGfx -> can't create vertex buffer\n");
            return qzNO_RENDERER;
        }
    }
    return qzOK;
}

void qzcDxnsTorvaloScene::ReleaseResource() { ReleaseBuffers(); }

void qzcDxnsTorvaloScene::ReleaseBuffers()
{
    for (IDirect3DVertexBuffer9*& buffer : m_buffers) {
        if (buffer)
            buffer->Release();
        // Clearing the pointer makes a second call harmless, as when the destructor runs after
        // ReleaseGfx, and tells InitResource to create the buffer anew.
        buffer = nullptr;
    }
}

void qzcDxnsTorvaloScene::Render(void*)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!gfx || !gfx->GetDevice())
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    BeginTarget(gfx);
    m_lists.DrawThroughCamerasInOneScene(
        gfx, [this](qzcCamera* camera, qzsFrustum* frustum) { return BeginCamera(camera, frustum); },
        [&](qzcCamera* camera, const qzsFrustum& frustum) {
            device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
            DrawBackground();
            if (gfx->GetSettings().flags & qzGFX_ANTIALIAS)
                device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
            // The choice is made per camera, so flat and curved views can share one frame.
            if (qzcDxnsTorvaloCamera* torvalo = qzDxnsTorvaloCameraOf(camera))
                RenderTorvaloSector(frustum, torvalo->GetPlanet());
            else
                RenderSector(frustum);
            qzDxnsFlushLines(static_cast<qzcScene*>(GetOwner()));
            DrawForeground();
        });
}

// Fills the device's light slots from the sector's lights, at most kMaxLights of them. Directional
// lights have no position to bend and are set as they come. RenderTorvaloSector calls this before
// it saves the enable flags, so those flags describe the curved lights.
void qzcDxnsTorvaloScene::SetCurvedLights(const qzsSphere& planet)
{
    IDirect3DDevice9* device = qzGetDxnsGfx()->GetDevice();
    const int32_t count = std::min(m_lights.size(), kMaxLights);
    for (int32_t i = 0; i < count; ++i) {
        D3DLIGHT9 record;
        if (!qzDxnsFillLight(m_lights[i], &record))
            continue;
        // Lights with a position sit on the bent world, as the objects do.
        if (record.Type != D3DLIGHT_DIRECTIONAL) {
            const qzsPoint3f curved = qzDxnsCurvePoint(
                planet, qzsPoint3f(record.Position.x, record.Position.y, record.Position.z));
            record.Position = D3DVECTOR{curved.x, curved.y, curved.z};
        }
        device->SetLight(DWORD(i), &record);
        device->LightEnable(DWORD(i), TRUE);
    }
    // Slots past the sector's own lights may still be on from an earlier draw and would light this
    // sector too.
    for (int32_t i = count; i < kMaxLights; ++i)
        device->LightEnable(DWORD(i), FALSE);
}

// Queues the sector's objects for this planet, then draws the buckets in ascending order. A
// disabled sector returns before any light or state is touched. The buckets are emptied at the
// end, so nothing queued for one camera is drawn again for the next.
void qzcDxnsTorvaloScene::RenderTorvaloSector(const qzsFrustum& frustum, const qzsSphere& planet)
{
    if (!(m_flags & kEnabled))
        return;
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    SetCurvedLights(planet);
    for (int32_t i = 0; i < m_objects.size(); ++i) {
        qzcObject* object = m_objects[i];
        if (qzcDxnsObject* twin = qzDxnsObjectOf(object)) {
            // The extra reference keeps the twin alive until QueueCurved has returned.
            twin->AddRef();
            twin->QueueCurved(this, frustum, planet);
            twin->Release();
        }
    }

    if (gfx->IsWireframeEnable())
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The flags and the ambient colour are read back now because the unlit buckets below overwrite
    // both.
    BOOL enabled[kMaxLights] = {};
    for (int32_t i = 0; i < kMaxLights; ++i)
        device->GetLightEnable(DWORD(i), &enabled[i]);
    DWORD ambient = 0;
    device->GetRenderState(D3DRS_AMBIENT, &ambient);
    // Unlit items are lit by the white ambient alone, as the sector draws
    // them.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Forces the cached record and the device to the defaults, so the first item does not rely on
    // states left by earlier drawing.
    const qzsDxnsStateRecord defaults;
    gfx->ForceStateRecord(&defaults);
    const D3DMATRIX identity = Identity();
    for (int32_t bucket = 0; bucket < kCurvedBuckets; ++bucket) {
        // Buckets 0 and 2 switch to white ambient without lights, and 1 and 3 inherit that. The
        // saved lighting returns after 1 and after 3, so bucket 2 has to switch it off again, and
        // a bucket past 3 is drawn with the sector's lights.
        if (bucket == 0 || bucket == 2) {
            for (int32_t i = 0; i < kMaxLights; ++i)
                device->LightEnable(DWORD(i), FALSE);
            device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        }
        // DrawCurved writes vertices already in world space; another world matrix would move them
        // twice.
        device->SetTransform(D3DTS_WORLD, &identity);
        for (qzsDxnsRender* item : GetBucket(bucket)) {
            if (item->mesh)
                item->mesh->DrawCurved(planet, GetSmallBuffer(), GetLargeBuffer(), item);
            FlipPair();
        }
        if (bucket == 1 || bucket == 3) {
            for (int32_t i = 0; i < kMaxLights; ++i)
                device->LightEnable(DWORD(i), enabled[i]);
            device->SetRenderState(D3DRS_AMBIENT, ambient);
        }
    }
    EmptyBuckets();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// Bends the end points of each queued line twin and draws the twin with one call. Only the ends
// are curved, so a long segment stays a straight chord. Entries that are not line twins, are empty
// or cannot lock the buffer are skipped.
void qzcDxnsTorvaloScene::DrawCurvedLines(const qzsSphere& planet)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qztPtrArray<qzcRenderable>& lines = gfx->GetLines();
    const D3DMATRIX identity = Identity();
    for (int32_t i = 0; i < lines.size(); ++i) {
        if (!lines[i] || !qzIsKindOf(lines[i]->Class(), qzcDxnsLines::StaticClass()->id))
            continue;
        const auto* twin = static_cast<const qzcDxnsLines*>(lines[i]);
        IDirect3DVertexBuffer9* buffer = GetLargeBuffer();
        // A segment takes 32 bytes, two vertices of 12 bytes position and 4 bytes colour. Segments
        // that do not fit in the large buffer are left out.
        const auto count = UINT(std::min<size_t>(twin->GetSegments().size(), kLargeBufferBytes / 32));
        if (count == 0 || !buffer)
            continue;
        void* data = nullptr;
        if (FAILED(buffer->Lock(0, count * 32, &data, D3DLOCK_DISCARD)))
            continue;
        auto* out = static_cast<uint8_t*>(data);
        for (UINT s = 0; s < count; ++s) {
            const qzcDxnsLines::Segment& segment = twin->GetSegments()[s];
            const qzsPoint3f from = qzDxnsCurvePoint(planet, Transform(twin->GetWorld(), segment.from));
            const qzsPoint3f to = qzDxnsCurvePoint(planet, Transform(twin->GetWorld(), segment.to));
            const float ends[2][3] = {{from.x, from.y, from.z}, {to.x, to.y, to.z}};
            for (const auto& end : ends) {
                std::memcpy(out, end, 12);
                std::memcpy(out + 12, &segment.color, 4);
                out += 16;
            }
        }
        buffer->Unlock();
        device->SetTransform(D3DTS_WORLD, &identity);
        qzDxnsSetLineStates(device);
        device->SetStreamSource(0, buffer, 0, qzcDxLineBuffer::kVertexBytes);
        // The last argument counts lines, not vertices: 100 segments fill 3200 bytes, hold 200
        // vertices and are drawn with 100.
        device->DrawPrimitive(D3DPT_LINELIST, 0, count);
        // Depth writing and testing are switched back on after each twin, so later drawing does
        // not inherit the line states.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        FlipPair();
    }
}

// Returns false, having drawn nothing, unless the current camera has a Torvalo twin and the
// scene's twin is a Torvalo scene. True means the curved path was taken, even when there were no
// lines to draw.
bool qzDxnsDrawCurvedLines(qzcScene* scene)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    qzcDxnsTorvaloCamera* camera = gfx ? qzDxnsTorvaloCameraOf(gfx->GetCamera()) : nullptr;
    qzcRenderable* twin = scene ? scene->GetRender() : nullptr;
    if (!camera || !twin || !qzIsKindOf(twin->Class(), qzDXNS_TORVALO_SCENE_ID))
        return false;
    static_cast<qzcDxnsTorvaloScene*>(twin)->DrawCurvedLines(camera->GetPlanet());
    return true;
}
