// The picture, background and background-with-frames twins shared by both
// renderers, and the 2D frame drawing steps every frame twin shares (see
// dx_frame_picture.h).
#include "renderers/d3d9/dx_frame_picture.h"

#include <cmath>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_texture.h"
#include "renderers/d3d9/dx_texture_background.h"
#include "renderers/d3d9/dx_sdk.h"

namespace {

// Width and height of level 0 of a device texture (0, 0 for other kinds).
void LevelSize(IDirect3DBaseTexture9* texture, float* width, float* height)
{
    *width = *height = 0.0f;
    // The cast below is valid only for plain 2D textures. A size of 0 x 0 makes a clipped frame's
    // quad collapse onto its anchor point.
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return;
    D3DSURFACE_DESC desc{};
    if (FAILED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)))
        return;
    *width = float(desc.Width);
    *height = float(desc.Height);
}

// The projected depth of a distance for a camera's planes.
float ProjectedDepth(float distance, float nearPlane, float farPlane)
{
    // Both divisors are checked first: the distance itself and the gap between the planes. The
    // near plane maps to 0 and the far plane to 1; with planes 1 and 100, a distance of 2 already
    // gives about 0.505.
    if (distance == 0.0f || farPlane == nearPlane)
        return 0.0f;
    return (farPlane / (farPlane - nearPlane)) * (distance - nearPlane) / distance;
}

} // namespace

qzcDxTexture* qzDxTextureTwin(const qzcBaseTexture* texture)
{
    qzcRenderable* twin = texture ? texture->GetRender() : nullptr;
    // The class is checked before the cast, so a texture whose twin is of another kind is treated
    // like one without a twin.
    if (!twin || !qzIsKindOf(twin->Class(), qzDX_TEXTURE_ID))
        return nullptr;
    return static_cast<qzcDxTexture*>(twin);
}

IDirect3DBaseTexture9* qzDxFrameTexture(const qzcBaseTexture* texture)
{
    qzcDxTexture* twin = qzDxTextureTwin(texture);
    return twin ? twin->GetTexture() : nullptr;
}

void qzDxSetTextureTimesDiffuse(IDirect3DDevice9* device)
{
    // Colour and alpha are each the texel times the vertex colour, so 0.5 times 0.5 gives 0.25.
    // Disabling stage 1 ends the chain there, whatever an earlier draw left in the later stages.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void qzDxSetVertexTexCoords(IDirect3DDevice9* device)
{
    // A texture transform left on by an earlier draw would otherwise move the coordinates stored
    // in the vertices.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void qzDxSetFrameGeometryState(IDirect3DDevice9* device)
{
    // Without shaders the device runs its fixed pipeline, which is what makes the texture stage
    // states take effect.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(qzDX_FRAME_FVF);
    // Bounds that run right to left reverse the quad's winding, and culling could then drop it.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void qzDxEndFrameState(IDirect3DDevice9* device)
{
    // This restores the depth test, depth writes and wrapped addressing. Culling, lighting,
    // blending and the vertex format stay as the frames left them, so the next drawing must set
    // its own.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void qzDxSetFrameState(IDirect3DDevice9* device)
{
    qzDxSetFrameGeometryState(device);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    qzDxSetTextureTimesDiffuse(device);
    // Clamping keeps linear filtering at the picture's border from mixing in texels of the
    // opposite edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void qzDxBeginFrameSampling(IDirect3DDevice9* device, uint32_t flags)
{
    if (flags & qzFRAME_TRANSPARENT) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // The additive flag counts only together with the transparent one. Additive frames add
        // their full colour and ignore alpha; otherwise an alpha of 0.25 mixes a quarter of the
        // frame with three quarters of what is behind it.
        const bool additive = (flags & qzFRAME_ADDITIVE) != 0;
        device->SetRenderState(D3DRS_SRCBLEND, additive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    // Point sampling stays on the device until qzDxEndFrameSampling is called with the same flags.
    if (!(flags & qzFRAME_FILTERING)) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
}

void qzDxEndFrameSampling(IDirect3DDevice9* device, uint32_t flags)
{
    // A filtered frame changed no sampler state at the start, so there is nothing to put back.
    if (flags & qzFRAME_FILTERING)
        return;
    const qzcDxGfx* gfx = qzGetDxGfx();
    device->SetSamplerState(0, D3DSAMP_MINFILTER, gfx ? gfx->GetMinFilter() : D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, gfx ? gfx->GetMagFilter() : D3DTEXF_LINEAR);
}

// The rotation's x and y place the pivot as fractions of the rectangle, and z is the angle in
// radians. For pixels from 100 to 300, an x of 0.5 puts the pivot at 200.
qzsDxFrameRotation::qzsDxFrameRotation(const qzsRect& pixels, const qzsPoint3f& rotation)
    : cx(pixels.x0 + rotation.x * (pixels.x1 - pixels.x0)), cy(pixels.y0 + rotation.y * (pixels.y1 - pixels.y0)),
      cosine(std::cos(rotation.z)), sine(std::sin(rotation.z))
{
}

void qzsDxFrameRotation::Apply(float* x, float* y) const
{
    // Both offsets are taken before either coordinate is written, because the new y also needs the
    // old x. As y grows downwards, a quarter turn moves a point 10 right of the pivot to 10 below
    // it.
    const float dx = *x - cx, dy = *y - cy;
    *x = cx + cosine * dx - sine * dy;
    *y = cy + sine * dx + cosine * dy;
}

qzsRect qzDxFramePixels(const qzsRect& viewport, const qzsAABB& bounds)
{
    // Bounds are fractions of the viewport and are not clamped: 0.25 to 0.75 of a viewport from 0
    // to 800 gives 200 to 600.
    const float width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    return qzsRect(viewport.x0 + width * bounds.x0, viewport.y0 + height * bounds.y0, viewport.x0 + width * bounds.x1,
                   viewport.y0 + height * bounds.y1);
}

void qzcDxFramePicture::Synchronize(void* owner)
{
    // For a null owner the base returns early as well, so the twin keeps its last copies.
    qzcDxFrame::Synchronize(owner);
    const auto* frame = static_cast<const qzcFramePicture*>(owner);
    if (!frame)
        return;
    m_texture = frame->GetTexture();
    m_scale = frame->GetScale();
    const qzsRect& crop = frame->GetCrop();
    const qzcDxTexture* twin = qzDxTextureTwin(m_texture);
    // The crop is scaled by the twin's factors: a crop from 0 to 1 with a scale of 0.75 samples 0
    // to 0.75. The result is stored, so a later change of the factors shows after the next
    // hand-over.
    const float uScale = twin ? twin->GetUScale() : 1.0f;
    const float vScale = twin ? twin->GetVScale() : 1.0f;
    m_textureRect = qzsRect(crop.x0 * uScale, crop.y0 * vScale, crop.x1 * uScale, crop.y1 * vScale);
}

void qzcDxFramePicture::Render(void* owner) { DrawPicture(static_cast<qzcFramePicture*>(owner)); }

void qzcDxFramePicture::DrawPicture(qzcFramePicture* frame)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!frame || !device)
        return;
    const uint32_t flags = m_flags;

    IDirect3DBaseTexture9* texture = qzDxFrameTexture(m_texture);
    // White times the vertex colour leaves the frame's plain colour.
    if (!texture && m_whiteFallback)
        texture = qzDxFrameTexture(gfx->GetWhiteTexture());
    device->SetTexture(0, texture);
    qzDxBeginFrameSampling(device, flags);

    qzsColor8 color;
    color.set(m_color.r, m_color.g, m_color.b, m_color.a);

    float z = 0.5f;
    const qzcCamera* camera = gfx->GetCamera();
    // The depth needs the camera's planes, so without a camera the frame is drawn like one without
    // the depth flag.
    const bool depth = (flags & qzDX_FRAME_DEPTH) && camera;
    if (depth) {
        z = ProjectedDepth(m_bounds.z0, camera->GetClipNear(), camera->GetClipFar());
        // The device writes no depth while the depth test is off, so the test is turned on with a
        // comparison that passes each pixel. The frame thus covers what is there and leaves its
        // own depth behind.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    }

    const qzsRect& viewport = gfx->GetViewport();
    qzsRect pixels = qzDxFramePixels(viewport, m_bounds);
    if (flags & qzFRAME_CLIP) {
        float textureWidth = 0.0f, textureHeight = 0.0f;
        LevelSize(texture, &textureWidth, &textureHeight);
        // A clipped frame takes its size from the texture, and its bounds give just the anchor x0,
        // y0. A texture 256 wide, cropped to half and scaled by 2, is 256 pixels wide.
        const float w = textureWidth * (m_textureRect.x1 - m_textureRect.x0) * m_scale.x;
        const float h = textureHeight * (m_textureRect.y1 - m_textureRect.y0) * m_scale.y;
        const float ax = pixels.x0, ay = pixels.y0;
        // With an anchor at 100 and a width of 40, the quad spans 100 to 140 for no bits, 60 to
        // 100 for right, and 80 to 120 for the rest.
        switch (flags & qzFRAME_ALIGN_X) {
        case 0: pixels.x0 = ax; pixels.x1 = ax + w; break;
        case qzFRAME_ALIGN_RIGHT: pixels.x0 = ax - w; pixels.x1 = ax; break;
        default: pixels.x0 = ax - w / 2.0f; pixels.x1 = ax + w / 2.0f; break;
        }
        switch (flags & qzFRAME_ALIGN_Y) {
        case qzFRAME_ALIGN_TOP: pixels.y0 = ay; pixels.y1 = ay + h; break;
        case qzFRAME_ALIGN_BOTTOM: pixels.y0 = ay - h; pixels.y1 = ay; break;
        default: pixels.y0 = ay - h / 2.0f; pixels.y1 = ay + h / 2.0f; break;
        }
    }

    const qzsRect& uv = m_textureRect;
    // The corners run top left, top right, bottom left, bottom right: the strip's two triangles
    // share the middle two.
    qzsDxFrameVertex quad[4] = {
        {pixels.x0, pixels.y0, z, 1.0f, D3DCOLOR(uint32_t(color)), uv.x0, uv.y0},
        {pixels.x1, pixels.y0, z, 1.0f, D3DCOLOR(uint32_t(color)), uv.x1, uv.y0},
        {pixels.x0, pixels.y1, z, 1.0f, D3DCOLOR(uint32_t(color)), uv.x0, uv.y1},
        {pixels.x1, pixels.y1, z, 1.0f, D3DCOLOR(uint32_t(color)), uv.x1, uv.y1},
    };
    // The pivot comes from the final rectangle, so it has to be computed after the alignment
    // above.
    const qzsDxFrameRotation rotation(pixels, m_rotation);
    for (qzsDxFrameVertex& vertex : quad) {
        rotation.Apply(&vertex.x, &vertex.y);
        // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels
        // up with pixels. It follows the rotation, as it belongs to the screen and must not turn
        // with the quad.
        vertex.x -= 0.5f;
        vertex.y -= 0.5f;
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(qzsDxFrameVertex));

    qzDxEndFrameSampling(device, flags);
    if (depth) {
        // The following frames expect the depth test and writes off. The comparison is restored
        // here because qzDxEndFrameState does not set it.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
}

void qzcDxFrameBackground::Render(void* owner)
{
    auto* frame = static_cast<qzcFramePicture*>(owner);
    DrawPicture(frame);
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcBaseTexture* texture = frame ? GetDrawnTexture() : nullptr;
    qzcRenderable* twin = texture ? texture->GetRender() : nullptr;
    qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    // The cast below relies on this class check; a frame with an ordinary texture is finished once
    // its picture is drawn.
    if (!twin || !camera || !qzIsKindOf(twin->Class(), qzDX_TEXTURE_BACKGROUND_ID))
        return;
    static_cast<qzcDxTextureBackground*>(twin)->ApplyStencil(static_cast<qzcTextureBackground*>(texture), camera);
    // Writing the depth may leave the device in its default states: the
    // frames after this one draw in the 2D frame state again.
    qzDxSetFrameState(gfx->GetDevice());
}

void qzcDxFrameBackgroundFrames::Synchronize(void* owner)
{
    qzcDxFramePicture::Synchronize(owner);
    const auto* frame = static_cast<const qzcFrameBackgroundFrames*>(owner);
    if (!frame)
        return;
    // The children are copied in the same hand-over, since Render later draws them from their own
    // twins. Empty slots are skipped.
    for (int32_t i = 0; i < frame->GetFrameCount(); ++i)
        if (qzcFramePicture* child = frame->GetFrame(i))
            child->Synchronize();
}

void qzcDxFrameBackgroundFrames::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameBackgroundFrames*>(owner);
    DrawPicture(frame);
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!frame || !device)
        return;
    // All four channels are assumed should the state not be readable, so the restore at the end
    // still turns colour writes on.
    DWORD colorWrites = 0xF;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &colorWrites);
    // The children leave no colour. Those with the depth flag still write depth, and the alpha
    // test drops rejected pixels from that too, so the depth follows the picture's shape rather
    // than its whole quad.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x7F);
    for (int32_t i = 0; i < frame->GetFrameCount(); ++i)
        if (qzcFramePicture* child = frame->GetFrame(i))
            child->Render();
    // The alpha test goes back to off, as qzDxSetFrameGeometryState set it, or later frames would
    // lose pixels to it.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, colorWrites);
}
