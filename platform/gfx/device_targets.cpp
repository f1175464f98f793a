// The device's resources and the calls that move pixels: resource
// creation, copies between surfaces (UpdateSurface, UpdateTexture,
// GetRenderTargetData, StretchRect, ColorFill), render targets, scenes and
// clears limited to the viewport.
#include <algorithm>
#include <cstring>

#include "platform/gfx/conventions.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/report.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/state_block.h"

namespace gfx {

// Resource creation.

bool Device::RefusesFormat(D3DFORMAT format) const
{
    // A linear search of the device's refusal list. A format found there makes the texture and
    // render target creators report exhausted video memory before any resource is built.
    return std::find(m_refusals.formats.begin(), m_refusals.formats.end(), format) != m_refusals.formats.end();
}

// The counter has three meanings: 0 refuses nothing, a positive value refuses that many requests,
// and a negative value refuses every request because it is not counted down. With 2, the first two
// calls return true and leave 1 and then 0, and the third returns false. Vertex and index buffers
// pass separate counters.
bool Device::RefusesBuffer(int* count)
{
    if (*count == 0)
        return false;
    if (*count > 0)
        --*count;
    return true;
}

// The creators share one pattern: reject a null output pointer, clear the output so that a failure
// leaves the caller with null, test for refusal, then let the resource class build the object. The
// trailing shared handle is ignored.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*)
{
    DeviceCall call(this, "CreateTexture");
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (RefusesFormat(format))
        return D3DERR_OUTOFVIDEOMEMORY;
    // Create takes a pointer to the concrete class, so the result passes through a local and is
    // converted to the interface pointer on assignment. The local starts null and stays so unless
    // Create sets it.
    Texture* made = nullptr;
    const HRESULT result = Texture::Create(this, width, height, levels, usage, format, pool, &made);
    *texture = made;
    return result;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE*)
{
    DeviceCall call(this, "CreateCubeTexture");
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Cube textures consult the same format list as flat ones, so refusing a format affects both
    // kinds.
    if (RefusesFormat(format))
        return D3DERR_OUTOFVIDEOMEMORY;
    CubeTexture* made = nullptr;
    const HRESULT result = CubeTexture::Create(this, edge, levels, usage, format, pool, &made);
    *texture = made;
    return result;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*)
{
    DeviceCall call(this, "CreateVertexBuffer");
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Passing the counter's address lets the test use up one refusal. A call with a null output
    // pointer has already returned and so does not consume one.
    if (RefusesBuffer(&m_refusals.vertexBuffers))
        return D3DERR_OUTOFVIDEOMEMORY;
    VertexBuffer* made = nullptr;
    const HRESULT result = VertexBuffer::Create(this, length, usage, fvf, pool, &made);
    *buffer = made;
    return result;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    DeviceCall call(this, "CreateIndexBuffer");
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // This counter is separate from the vertex buffer one, so refusing index buffers leaves vertex
    // buffer creation alone.
    if (RefusesBuffer(&m_refusals.indexBuffers))
        return D3DERR_OUTOFVIDEOMEMORY;
    IndexBuffer* made = nullptr;
    const HRESULT result = IndexBuffer::Create(this, length, usage, format, pool, &made);
    *buffer = made;
    return result;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                                   BOOL lockable, IDirect3DSurface9** surface, HANDLE*)
{
    DeviceCall call(this, "CreateRenderTarget");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The format test is needed beside the sample test, because SampleCount accepts 0 or 1 samples
    // for any format, even an unknown one. An unsupported request gives D3DERR_NOTAVAILABLE, which
    // is decided before the refusal list can answer with D3DERR_OUTOFVIDEOMEMORY.
    if (!m_direct3d->RenderTargetFormat(format) || !m_direct3d->SampleCount(format, UINT(samples)))
        return D3DERR_NOTAVAILABLE;
    if (RefusesFormat(format))
        return D3DERR_OUTOFVIDEOMEMORY;
    Surface* made = nullptr;
    // The enum values from D3DMULTISAMPLE_2_SAMPLES up equal their sample counts, so 4 passes
    // through as 4. The two lower values, none (0) and nonmaskable (1), both become 0, a surface
    // without multisampling.
    const HRESULT result = Surface::CreateRenderTarget(this, width, height, format,
                                                       samples >= D3DMULTISAMPLE_2_SAMPLES ? UINT(samples) : 0,
                                                       lockable != FALSE, &made);
    *surface = made;
    return result;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                                          BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    DeviceCall call(this, "CreateDepthStencilSurface");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // As with render targets, the format needs a check of its own, since SampleCount lets 0 and 1
    // through without looking at the format.
    if (!m_direct3d->DepthFormat(format) || !m_direct3d->SampleCount(format, UINT(samples)))
        return D3DERR_NOTAVAILABLE;
    Surface* made = nullptr;
    // The sample type is turned into a count as in CreateRenderTarget: values below 2 become 0.
    // The unnamed BOOL, the discard flag, has no effect here.
    const HRESULT result = Surface::CreateDepthStencil(
        this, width, height, format, samples >= D3DMULTISAMPLE_2_SAMPLES ? UINT(samples) : 0, &made);
    *surface = made;
    return result;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*)
{
    DeviceCall call(this, "CreateOffscreenPlainSurface");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Surface* made = nullptr;
    const HRESULT result = Surface::CreateOffscreen(this, width, height, format, pool, &made);
    *surface = made;
    return result;
}

// Turns an interface pointer from the caller into this device's own surface type. Null, an object
// of another class and a surface owned by another device all give null, so callers need a single
// test to reject the three cases. No reference is added.
Surface* Device::AsSurface(IDirect3DSurface9* surface) const
{
    Surface* gfxSurface = surface ? dynamic_cast<Surface*>(surface) : nullptr;
    return gfxSurface && gfxSurface->OwnerDevice() == this ? gfxSurface : nullptr;
}

// Copies between surfaces.

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const POINT* destPoint)
{
    DeviceCall call(this, "UpdateSurface");
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(destination);
    // The copy goes from system memory into a texture level, and the formats must match because
    // the bytes are moved without conversion.
    if (!from || !to || from->SurfaceKind() != Surface::Kind::Offscreen || from->Pool() != D3DPOOL_SYSTEMMEM ||
        to->SurfaceKind() != Surface::Kind::TextureLevel || from->Format() != to->Format())
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, LONG(from->Width()), LONG(from->Height())};
    // The source rectangle is clipped to the surface, so reads stay within its memory. On a 64 by
    // 64 source, a rectangle from (32, 32) to (128, 128) shrinks to 32 by 32 pixels.
    const RECT region = sourceRect ? Intersect(*sourceRect, whole) : whole;
    const POINT at = destPoint ? *destPoint : POINT{0, 0};
    const FormatInfo& info = *from->Info();
    // The destination is checked rather than clipped: the copied size plus the offset must fit. A
    // region 32 wide placed at x = 40 needs 72 columns and is refused by a level 64 wide.
    // Compressed formats are refused because the copy below addresses single pixels, which block
    // formats do not have.
    if (info.compressed || region.right - region.left + at.x > LONG(to->Width()) ||
        region.bottom - region.top + at.y > LONG(to->Height()))
        return D3DERR_INVALIDCALL;
    // The whole level is locked, so pBits points at its first pixel and the destination offset has
    // to be added by hand in the loop.
    D3DLOCKED_RECT locked;
    if (FAILED(to->LockRect(&locked, nullptr, 0)))
        return D3DERR_INVALIDCALL;
    const uint32_t pixel = info.bytes;
    // Rows are copied one at a time because the two pitches can differ. Source row y lands in
    // destination row y - region.top + at.y; with top 32 and at.y 10, row 33 goes to row 11.
    for (LONG y = region.top; y < region.bottom; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y - region.top + at.y) * size_t(locked.Pitch) +
                        size_t(at.x) * pixel,
                    from->Memory() + size_t(y) * from->Pitch() + size_t(region.left) * pixel,
                    size_t(region.right - region.left) * pixel);
    // Each successful lock must be paired with this call; no return lies between the two.
    to->UnlockRect();
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    DeviceCall call(this, "UpdateTexture");
    // The cast admits flat textures and turns a cube texture into null, which the test below
    // rejects.
    Texture* from = source ? dynamic_cast<Texture*>(source) : nullptr;
    Texture* to = destination ? dynamic_cast<Texture*>(destination) : nullptr;
    // Source and destination must agree in format and in the size of level 0. Every further level
    // then has equal dimensions on both sides, so one buffer size serves both the read and the
    // write.
    if (!from || !to || from->Levels().Pool() != D3DPOOL_SYSTEMMEM || to->Levels().Pool() != D3DPOOL_DEFAULT ||
        from->Levels().Format() != to->Levels().Format() || from->Levels().Width(0) != to->Levels().Width(0) ||
        from->Levels().Height(0) != to->Levels().Height(0))
        return D3DERR_INVALIDCALL;
    // The chains may differ in length, and the shorter one sets the limit. With 9 levels in the
    // source and 1 in the destination, the largest level alone is copied.
    const UINT levels = std::min(from->Levels().Levels(), to->Levels().Levels());
    // One buffer serves all levels. Levels shrink down the chain, so the first resize claims the
    // largest size and later ones reuse that storage.
    std::vector<uint8_t> data;
    for (UINT level = 0; level < levels; ++level) {
        data.resize(LevelBytes(*from->Levels().Info(), from->Levels().Width(level), from->Levels().Height(level)));
        from->Levels().ReadLevel(0, level, data.data());
        to->Levels().WriteLevel(0, level, data.data());
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    DeviceCall call(this, "GetRenderTargetData");
    Surface* from = AsSurface(renderTarget);
    Surface* to = AsSurface(destination);
    // The pixels are written straight into the destination's memory with no scaling or conversion,
    // so size and format must match exactly. Multisampled sources are refused: glReadPixels cannot
    // read them, and they must go through StretchRect first.
    if (!from || !to || !from->IsColor() || from->Samples() > 1 || to->SurfaceKind() != Surface::Kind::Offscreen ||
        to->Pool() != D3DPOOL_SYSTEMMEM || from->Width() != to->Width() || from->Height() != to->Height() ||
        from->Format() != to->Format() || from->SurfaceKind() == Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    const FormatInfo& info = *from->Info();
    if (info.compressed)
        return D3DERR_INVALIDCALL;
    // The scratch framebuffer takes a slot, a colour attachment and a depth attachment; an empty
    // Attachment leaves that part out.
    const GLuint read = ScratchFramebuffer(0, from->AsAttachment(), Attachment());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    // Rows are not flipped: GL row 0 becomes the first row in memory. The call returns once the
    // pixels have arrived, so it waits for GL work still queued on this surface.
    glReadPixels(0, 0, GLsizei(from->Width()), GLsizei(from->Height()), info.dataFormat, info.dataType, to->Memory());
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    DeviceCall call(this, "StretchRect");
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(destination);
    // Both ends must be GL objects, since the copy is a framebuffer blit; offscreen surfaces live
    // in memory and are refused. A surface cannot be copied onto itself.
    if (!from || !to || from == to || from->SurfaceKind() == Surface::Kind::Offscreen ||
        to->SurfaceKind() == Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    // A blit moves colour to colour or depth to depth, so a mixed pair is refused before the two
    // paths separate.
    if (from->IsColor() != to->IsColor())
        return D3DERR_INVALIDCALL;
    const RECT fromWhole{0, 0, LONG(from->Width()), LONG(from->Height())};
    const RECT toWhole{0, 0, LONG(to->Width()), LONG(to->Height())};
    const RECT fromRect = sourceRect ? Intersect(*sourceRect, fromWhole) : fromWhole;
    const RECT toRect = destRect ? Intersect(*destRect, toWhole) : toWhole;
    OpenWriteMasks();
    if (!from->IsColor()) {
        // Depth copies: whole surfaces of one size, outside a scene.
        if (m_inScene || sourceRect || destRect || from->Width() != to->Width() || from->Height() != to->Height() ||
            from->Format() != to->Format())
            return D3DERR_INVALIDCALL;
        // Slot 0 holds the source and slot 1 the destination, so building the second framebuffer
        // does not replace the first.
        const GLuint read = ScratchFramebuffer(0, Attachment(), from->AsAttachment());
        const GLuint draw = ScratchFramebuffer(1, Attachment(), to->AsAttachment());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        // Stencil is copied along with depth when both surfaces have it. GL accepts no filter but
        // GL_NEAREST for either of them.
        const GLbitfield mask = GL_DEPTH_BUFFER_BIT | (from->HasStencil() && to->HasStencil() ? GL_STENCIL_BUFFER_BIT : 0);
        glBlitFramebuffer(0, 0, GLint(from->Width()), GLint(from->Height()), 0, 0, GLint(to->Width()),
                          GLint(to->Height()), mask, GL_NEAREST);
        // The copy opened the write masks and bound scratch framebuffers, so the device's own
        // state is marked for setting again.
        m_dirty |= kDirtyMasks;
        return D3D_OK;
    }
    // Colour can be copied out of a multisampled surface but not into one.
    if (to->Samples() > 1)
        return D3DERR_INVALIDCALL;
    // Compares the clipped rectangles, not those the caller passed. The result decides both
    // whether a multisampled source needs a separate resolve and whether filtering has any work to
    // do.
    const bool sameSize = fromRect.right - fromRect.left == toRect.right - toRect.left &&
                          fromRect.bottom - fromRect.top == toRect.bottom - toRect.top;
    // A multisampled source resolves first where GL cannot stretch it.
    const Attachment picture = from->Samples() > 1 && !sameSize ? from->Resolved() : from->AsAttachment();
    // For a multisampled source of 100 by 50, copying to 100 by 50 lets the blit resolve the
    // samples itself, while copying to 50 by 25 reads the already resolved picture.
    const GLuint read = ScratchFramebuffer(0, picture, Attachment());
    const GLuint draw = ScratchFramebuffer(1, to->AsAttachment(), Attachment());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    // Linear filtering is used when the caller asks for it and the size changes. At equal size
    // each pixel maps to one pixel, so GL_NEAREST gives an exact copy.
    glBlitFramebuffer(fromRect.left, fromRect.top, fromRect.right, fromRect.bottom, toRect.left, toRect.top,
                      toRect.right, toRect.bottom, GL_COLOR_BUFFER_BIT,
                      filter == D3DTEXF_LINEAR && !sameSize ? GL_LINEAR : GL_NEAREST);
    m_dirty |= kDirtyMasks;
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    DeviceCall call(this, "ColorFill");
    Surface* target = AsSurface(surface);
    if (!target || !target->IsColor())
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, LONG(target->Width()), LONG(target->Height())};
    const RECT region = rect ? Intersect(*rect, whole) : whole;
    // An offscreen surface is filled by the CPU in its own memory. A D3DCOLOR has the same 32-bit
    // layout as the two accepted formats, so its four bytes are copied unchanged; any other format
    // would need converting and is refused.
    if (target->SurfaceKind() == Surface::Kind::Offscreen) {
        if (target->Format() != D3DFMT_A8R8G8B8 && target->Format() != D3DFMT_X8R8G8B8)
            return D3DERR_INVALIDCALL;
        for (LONG y = region.top; y < region.bottom; ++y)
            for (LONG x = region.left; x < region.right; ++x)
                std::memcpy(target->Memory() + size_t(y) * target->Pitch() + size_t(x) * 4, &color, 4);
        return D3D_OK;
    }
    OpenWriteMasks();
    ScratchFramebuffer(1, target->AsAttachment(), Attachment());
    // glClearBufferfv has no rectangle argument and obeys the scissor test, so the scissor box is
    // what limits the fill to the region.
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.left, region.top, region.right - region.left, region.bottom - region.top);
    float rgba[4];
    conventions::ColorToFloats(color, rgba);
    glClearBufferfv(GL_COLOR, 0, rgba);
    m_dirty |= kDirtyMasks;
    return D3D_OK;
}

// Targets and scenes.

HRESULT Device::SetRenderTargetNow(DWORD index, IDirect3DSurface9* surface)
{
    // One render target is supported, as NumSimultaneousRTs in the caps says. Clearing a higher
    // slot with null succeeds, since it is empty anyway; putting a surface there fails.
    if (index != 0)
        return surface ? D3DERR_INVALIDCALL : D3D_OK;
    Surface* target = AsSurface(surface);
    if (!target || !target->IsColor() || target->SurfaceKind() == Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    // A texture level can be drawn to when its texture was created with the render target usage,
    // so the usage is read back from the description.
    if (target->SurfaceKind() == Surface::Kind::TextureLevel) {
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        if (!(desc.Usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
    }
    // Checks are finished by this point, so a refused call leaves the old target, viewport and
    // scissor rectangle as they were.
    m_renderTarget.Set(target);
    // A new target gets a viewport and scissor rectangle of its own size.
    m_state.viewport = D3DVIEWPORT9{0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    m_state.scissor = RECT{0, 0, LONG(target->Width()), LONG(target->Height())};
    // The target, viewport and scissor rectangle changed together, so their flags are raised
    // together; GL is not touched until the flags are acted on.
    m_dirty |= kDirtyFramebuffer | kDirtyViewport | kDirtyScissor | kDirtyFrameBlock;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    DeviceCall call(this, "SetRenderTarget");
    // The work sits in SetRenderTargetNow, which opens no DeviceCall of its own.
    return SetRenderTargetNow(index, surface);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    DeviceCall call(this, "GetRenderTarget");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The two failures differ: slot 0 without a target is an invalid call, while any higher slot
    // reports that nothing was found.
    if (index != 0 || !m_renderTarget.Get())
        return index == 0 ? D3DERR_INVALIDCALL : D3DERR_NOTFOUND;
    // The caller receives a reference of its own and must release it.
    m_renderTarget.Get()->AddRef();
    *surface = m_renderTarget.Get();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    DeviceCall call(this, "SetDepthStencilSurface");
    Surface* depth = AsSurface(surface);
    // Null is allowed and detaches the depth buffer. A surface that AsSurface turned into null is
    // an error instead, so the original pointer is tested as well as the converted one.
    if (surface && (!depth || depth->IsColor()))
        return D3DERR_INVALIDCALL;
    m_depthStencil.Set(depth);
    m_dirty |= kDirtyFramebuffer | kDirtyDepthBias;  // the bias counts steps of this buffer
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    DeviceCall call(this, "GetDepthStencilSurface");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = m_depthStencil.Get();
    // The output already holds null here, so the caller sees both the error and an empty pointer.
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    DeviceCall call(this, "BeginScene");
    // Scenes do not nest. The flag issues no GL work; in the calls here it pairs BeginScene with
    // EndScene and blocks depth copies in StretchRect.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    DeviceCall call(this, "EndScene");
    // Ending a scene that was not begun is an error and leaves the flag unchanged.
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// Clears cover the viewport, each given rectangle within it, and the
// scissor rectangle while the scissor test is on; no write mask limits
// them.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    DeviceCall call(this, "Clear");
    // A count without rectangles is invalid, and so is a call that names nothing to clear.
    if ((count && !rects) || !flags)
        return D3DERR_INVALIDCALL;
    Surface* depth = m_depthStencil.Get();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return D3DERR_INVALIDCALL;
    // The previous test has returned if depth is null with this flag set, so the pointer can be
    // used here; the order of the two tests matters.
    if ((flags & D3DCLEAR_STENCIL) && !depth->HasStencil())
        return D3DERR_INVALIDCALL;
    // A lost device reports success without drawing. This comes after the argument checks, so bad
    // arguments fail in either state.
    if (Lost())
        return D3D_OK;
    // The framebuffer is bound before anything is cleared, because the glClearBuffer calls act on
    // the current draw framebuffer.
    BindDrawFramebuffer();
    OpenWriteMasks();
    glEnable(GL_SCISSOR_TEST);
    const D3DVIEWPORT9& viewport = m_state.viewport;
    // Turns position and size into edges: a viewport at (100, 50) of 200 by 100 becomes the
    // rectangle from (100, 50) to (300, 150).
    RECT region{LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                LONG(viewport.Y + viewport.Height)};
    if (m_state.renderStates[D3DRS_SCISSORTESTENABLE])
        region = Intersect(region, m_state.scissor);
    float rgba[4];
    conventions::ColorToFloats(color, rgba);
    // With no rectangles the loop still runs once and clears the whole region.
    const DWORD rectCount = count ? count : 1;
    for (DWORD i = 0; i < rectCount; ++i) {
        RECT area = region;
        if (count)
            area = Intersect(region, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
        // An empty intersection must be skipped. glScissor rejects a negative size and keeps the
        // previous box, so the clear would then land in the wrong area.
        if (area.right <= area.left || area.bottom <= area.top)
            continue;
        // With the region from (100, 50) to (300, 150) and a rectangle from (0, 0) to (150, 100),
        // the box starts at (100, 50) and measures 50 by 50.
        glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
        if (flags & D3DCLEAR_TARGET)
            glClearBufferfv(GL_COLOR, 0, rgba);
        // When both are wanted, one call clears depth and stencil together; the branches below
        // handle either one alone.
        if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
            glClearBufferfi(GL_DEPTH_STENCIL, 0, z, GLint(stencil));
        else if (flags & D3DCLEAR_ZBUFFER)
            glClearBufferfv(GL_DEPTH, 0, &z);
        else if (flags & D3DCLEAR_STENCIL) {
            const GLint value = GLint(stencil);
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
    }
    // The masks and scissor test were changed and must be set again. The framebuffer flag is left
    // out because the device's own framebuffer is the one bound here, unlike in the copies that
    // bind scratch ones.
    m_dirty |= kDirtyMasks & ~kDirtyFramebuffer;
    return D3D_OK;
}

} // namespace gfx
