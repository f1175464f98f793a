// The background texture twin: its upload and the depth it writes under the
// background picture (see dx_texture_background.h).
#include "renderers/d3d9/dx_texture_background.h"

#include <cstring>

#include "renderers/d3d9/dx_gfx.h"

QZ_DEFINE_CLASS(qzcDxTextureBackground, DxTextureBackground, 0x2000004, {0x2000002})

namespace {

// Four floats of 4 bytes, the layout D3DFVF_XYZRHW names. BuildPoints writes four floats per
// point, so the two must change together.
constexpr UINT kPointStride = 16;  // x, y, z, rhw

bool CanStretch(const qzcDxGfx* gfx) { return gfx->GetCaps().DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES; }

} // namespace

qzcDxTextureBackground::~qzcDxTextureBackground()
{
    ReleaseDepthSurface();
    ReleaseRowBuffers();
}

qzEcode qzcDxTextureBackground::InitGfx(void* owner)
{
    if (m_texture)
        return qzOK;
    const qzEcode uploaded = qzcDxTexture::InitGfx(owner);
    if (uploaded != qzOK)
        return uploaded;
    // Only the stretching way joins the resource list, because the row buffers are managed. From
    // here on m_width and m_height are no longer the picture's size but the viewport size the
    // stored depth was built for; 0 stands for none and makes ApplyStencil build it.
    if (qzcDxGfx* gfx = qzGetDxGfx())
        if (CanStretch(gfx))
            qzcDxResource::InitGfx(owner);
    // The depth is written at the first ApplyStencil.
    m_width = m_height = 0;
    return qzOK;
}

void qzcDxTextureBackground::ReleaseGfx(void* owner)
{
    ReleaseTexture();
    ReleaseDepthSurface();
    ReleaseRowBuffers();
    m_width = m_height = 0;
    qzcDxResource::ReleaseGfx(owner);
}

// A device reset fails while a default-pool surface is still held. The managed texture and row
// buffers can stay.
void qzcDxTextureBackground::ReleaseResource()
{
    ReleaseDepthSurface();
    m_width = m_height = 0;
}

// Perspective depth, f * (distance - near) / distance. With near 1 and far 5, f is 1.25 and
// distance 2 gives (2.5 - 1.25) / 2 = 0.625. With a near plane of 0 or more, the first return also
// keeps a zero distance out of the division.
float qzcDxTextureBackground::DepthOf(float distance, float nearPlane, float farPlane)
{
    if (distance <= nearPlane)
        return 0.0f;
    if (distance >= farPlane)
        return 1.0f;
    const float f = farPlane / (farPlane - nearPlane);
    return (distance * f - f * nearPlane) / distance;
}

bool qzcDxTextureBackground::BuildPoints(qzcBitmap* depth, const D3DVIEWPORT9& viewport)
{
    m_points.clear();
    const int32_t sourceWidth = depth->GetWidth();
    const int32_t sourceHeight = depth->GetHeight();
    // Raw floats only, and as many as the size says: asked for its pixels,
    // a bitmap holding fewer would be grown with undefined bytes.
    if (sourceWidth <= 0 || sourceHeight <= 0 || m_width <= 0 || m_height <= 0 ||
        (depth->GetFlags() & qzBITMAP_ENCODED) || int64_t(depth->GetSize()) < int64_t(sourceWidth) * sourceHeight * 4)
        return false;
    const uint8_t* bits = depth->GetBits(0);
    if (!bits)
        return false;
    // A bitmap of another size than the viewport is sampled at the nearest
    // pixel: the depth of pixel (x, y) is that of (x * w / vw, y * h / vh).
    m_points.resize(size_t(m_width) * size_t(m_height) * 4);
    float* point = m_points.data();
    for (int32_t y = 0; y < m_height; ++y) {
        // Rounding down keeps the index inside the source: with 480 source rows and 600 viewport
        // rows, y = 599 gives 479.2, so row 479, the last one.
        const int64_t sy = int64_t(y) * sourceHeight / m_height;
        for (int32_t x = 0; x < m_width; ++x, point += 4) {
            const int64_t sx = int64_t(x) * sourceWidth / m_width;
            float distance = 0.0f;
            std::memcpy(&distance, bits + (sy * sourceWidth + sx) * 4, 4);
            // Pre-transformed points are given in render-target pixels and skip the viewport
            // transform, so the corner has to be added here.
            point[0] = float(int64_t(viewport.X) + x);
            point[1] = float(int64_t(viewport.Y) + y);
            point[2] = DepthOf(distance, m_near, m_far);
            point[3] = 1.0f;
        }
    }
    return true;
}

bool qzcDxTextureBackground::MakeRowBuffers(IDirect3DDevice9* device)
{
    ReleaseRowBuffers();
    const UINT bytes = UINT(m_width) * kPointStride;
    for (int32_t y = 0; y < m_height; ++y) {
        IDirect3DVertexBuffer9* row = nullptr;
        void* data = nullptr;
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW, D3DPOOL_MANAGED, &row,
                                              nullptr)))
            return false;
        // Stored before the lock, so that after a failed Lock the buffer is in m_rows, where the
        // caller's ReleaseRowBuffers finds it.
        m_rows.push_back(row);
        if (FAILED(row->Lock(0, bytes, &data, 0)))
            return false;
        std::memcpy(data, m_points.data() + size_t(y) * size_t(m_width) * 4, bytes);
        row->Unlock();
    }
    return true;
}

void qzcDxTextureBackground::DrawPoints(IDirect3DDevice9* device, bool fromBuffers)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    gfx->SetDefaultStates();
    // With the test always passing, a point replaces whatever depth is there. The depth test still
    // has to be enabled, because Direct3D 9 writes no depth while D3DRS_ZENABLE is off.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Pre-transformed points through the fixed pipeline, writing depth only.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW);
    DWORD colorWrites = 0xF;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &colorWrites);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    if (fromBuffers) {
        for (IDirect3DVertexBuffer9* row : m_rows) {
            device->SetStreamSource(0, row, 0, kPointStride);
            device->DrawPrimitive(D3DPT_POINTLIST, 0, UINT(m_width));
        }
        // Unbinds the last row, which the device would otherwise keep referenced after
        // ReleaseRowBuffers.
        device->SetStreamSource(0, nullptr, 0, 0);
    } else {
        for (int32_t y = 0; y < m_height; ++y)
            device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(m_width), m_points.data() + size_t(y) * size_t(m_width) * 4,
                                    kPointStride);
    }
    device->SetRenderState(D3DRS_COLORWRITEENABLE, colorWrites);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    gfx->SetDefaultStates();
}

void qzcDxTextureBackground::ApplyStencil(qzcTextureBackground* texture, qzcCamera* camera)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device || !texture || !camera)
        return;
    // The counted pointer keeps the bitmap alive while BuildPoints reads its pixels.
    qztPtr<qzcBaseBitmap> held = texture->GetZBuffer();
    qzcBitmap* depth = held && qzIsKindOf(held->Class(), qzCLASS_Bitmap) ? static_cast<qzcBitmap*>(held.get()) : nullptr;
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    // Compared before the members take the new planes. DepthOf depends on both, so a change of
    // either makes the stored depth stale.
    bool changed = camera->GetClipNear() != m_near || camera->GetClipFar() != m_far;
    m_near = camera->GetClipNear();
    m_far = camera->GetClipFar();
    if (int32_t(viewport.Width) != m_width || int32_t(viewport.Height) != m_height) {
        m_width = int32_t(viewport.Width);
        m_height = int32_t(viewport.Height);
        changed = true;
    }
    const bool stretch = CanStretch(gfx);
    IDirect3DSurface9* target = nullptr;
    // The call adds a reference to the target, given back near the end. Without a private surface
    // there is nothing to compare, and the check after this block asks for a rebuild.
    if (stretch && SUCCEEDED(device->GetDepthStencilSurface(&target)) && target && m_depth) {
        // The private surface must match the surface it is copied into
        // (another target, or one made with samples).
        D3DSURFACE_DESC want{};
        D3DSURFACE_DESC have{};
        target->GetDesc(&want);
        m_depth->GetDesc(&have);
        changed |= want.Width != have.Width || want.Height != have.Height || want.Format != have.Format ||
                   want.MultiSampleType != have.MultiSampleType;
    }
    if (stretch && !m_depth)
        changed = true;
    // The depth bitmap is read only when something changed. If that fails, the size must go back
    // to 0: m_near and m_far already hold the new planes and would show no difference at the next
    // call.
    const bool ready = !changed || (depth && BuildPoints(depth, viewport));
    if (!ready) {
        // Nothing to write: the next call tries again.
        m_width = m_height = 0;
    } else if (stretch && target) {
        // Direct3D 9 does not allow StretchRect on depth surfaces inside a scene, so the caller's
        // scene is ended here and begun again below, also when creating the surface fails.
        device->EndScene();
        bool drawn = true;
        if (changed) {
            ReleaseDepthSurface();
            D3DSURFACE_DESC desc{};
            target->GetDesc(&desc);
            // The discard argument is FALSE because the contents must outlast the surface being
            // unbound: they are drawn once and copied on later frames.
            if (FAILED(device->CreateDepthStencilSurface(desc.Width, desc.Height, desc.Format, desc.MultiSampleType,
                                                         desc.MultiSampleQuality, FALSE, &m_depth, nullptr))) {
                m_depth = nullptr;
                m_width = m_height = 0;
                qzLogError("qzcDxTextureBackground::ApplyStencil -> Can't create depth stencil surface\n");
                drawn = false;
            } else {
                device->SetDepthStencilSurface(m_depth);
                device->BeginScene();
                DrawPoints(device, false);
                device->EndScene();
                device->SetDepthStencilSurface(target);
            }
        }
        // A frame without changes does only this copy. Depth surfaces can be copied only whole and
        // unfiltered.
        if (drawn && FAILED(device->StretchRect(m_depth, nullptr, target, nullptr, D3DTEXF_NONE)))
            qzLogError("qzcDxTextureBackground::ApplyStencil -> Can't StretchRect\n");
        device->BeginScene();
    } else if (!stretch) {
        // Without changes the rows already held are drawn again. A failure part way drops the rows
        // made so far, and size 0 makes the next call start over.
        if (changed && !MakeRowBuffers(device)) {
            ReleaseRowBuffers();
            m_width = m_height = 0;
        } else {
            DrawPoints(device, true);
        }
    }
    if (target)
        target->Release();
    // A release that ends the depth bitmap passes the hand-over at once.
    qzDxOpeningScope opening;
    held = nullptr;
}

void qzcDxTextureBackground::ReleaseDepthSurface()
{
    if (m_depth)
        m_depth->Release();
    m_depth = nullptr;
}

void qzcDxTextureBackground::ReleaseRowBuffers()
{
    for (IDirect3DVertexBuffer9* row : m_rows)
        row->Release();
    m_rows.clear();
}
