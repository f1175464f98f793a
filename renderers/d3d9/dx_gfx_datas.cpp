// The device object's device-sized data (back-buffer and depth surfaces,
// the quad index buffer, sampler and render states), the shared depth
// surface of render targets, the default render state, the resource list
// and the device check that resets the device with every resource twin.
#include <algorithm>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_resource.h"

namespace {

// The quad index buffer: 16383 quads of two triangles, enough for every
// vertex a 16-bit index reaches.
constexpr int32_t kQuads = 16383;
// Three bytes short of nothing is left to chance here: 16383 quads times 6 indices times 2 bytes
// is 196596, which the assertion below pins as 0x2FFF4.
constexpr UINT kQuadIndexBytes = UINT(kQuads) * 6 * sizeof(uint16_t);
static_assert(kQuadIndexBytes == 0x2FFF4, "six 16-bit indices per quad");

constexpr DWORD kSamplers = 8;
constexpr DWORD kLights = 8;

} // namespace

// Runs from Init and again after each successful device reset. It returns at the first failure and
// leaves what was already made in the members; each failed creation nulls its pointer, so
// ReleaseDatas can tell what there is to release.
qzEcode qzcDxGfx::InitDatas()
{
    // GetRenderTarget adds a reference to the surface it hands out. ReleaseDatas has to give it
    // back before Reset, which fails while back-buffer references are still held.
    if (!m_device || FAILED(m_device->GetRenderTarget(0, &m_backBuffer))) {
        m_backBuffer = nullptr;
        return qzNO_RENDERER;
    }
    const UINT width = m_present.BackBufferWidth;
    const UINT height = m_present.BackBufferHeight;
    if (FAILED(m_device->CreateDepthStencilSurface(width, height, m_depthFormat, m_present.MultiSampleType,
                                                   m_present.MultiSampleQuality, FALSE, &m_mainDepth, nullptr))) {
        m_mainDepth = nullptr;
        return qzNO_RENDERER;
    }
    // The shared surface starts as an alias of the main one and takes no reference of its own, so
    // code releasing it must first compare the two pointers. The main surface has to exist before
    // this step.
    if (!m_sharedDepth) {
        m_sharedDepth = m_mainDepth;
        m_sharedDepthWidth = int32_t(width);
        m_sharedDepthHeight = int32_t(height);
    }
    // A managed buffer would survive a reset, but ReleaseDatas drops it with the rest, so it is
    // made and filled again here each time.
    if (FAILED(m_device->CreateIndexBuffer(kQuadIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                           &m_quadIndices, nullptr))) {
        m_quadIndices = nullptr;
        return qzNO_RENDERER;
    }
    if (!FillQuadIndices())
        return qzNO_RENDERER;

    // Minification and magnification are decided separately, since an adapter may offer
    // anisotropic filtering for only one of them; the other falls back to linear.
    const bool anisotropic = (m_settings.flags & qzGFX_ANISOTROPIC) != 0;
    if (anisotropic) {
        m_minFilter = (m_caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
        m_magFilter = (m_caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    } else {
        m_minFilter = m_magFilter = D3DTEXF_LINEAR;
    }
    for (DWORD sampler = 0; sampler < kSamplers; ++sampler) {
        m_device->SetSamplerState(sampler, D3DSAMP_MINFILTER, m_minFilter);
        m_device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, m_magFilter);
        // The setting is raised to at least 0 before the unsigned conversion, then capped by the
        // adapter: a setting of 16 with a cap of 8 gives 8, and -1 gives 0.
        if (anisotropic)
            m_device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY,
                                      std::min(m_caps.MaxAnisotropy, DWORD(std::max(m_settings.anisotropy, 0))));
        m_device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        m_device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        m_device->SetTexture(sampler, nullptr);
    }
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetDefaultStates();

    qzLogPrint("qzcDxGfx::Init -> %dx%dx32/%s - %d samples\n", int(width), int(height),
               GetDepthFormatName(m_depthFormat), int(m_present.MultiSampleType));
    // The shift by 20 turns bytes into megabytes.
    qzLogPrint("qzcDxGfx::Init -> %dMB\n", int(m_device->GetAvailableTextureMem() >> 20));
    return qzOK;
}

bool qzcDxGfx::FillQuadIndices()
{
    void* data = nullptr;
    if (FAILED(m_quadIndices->Lock(0, kQuadIndexBytes, &data, 0)))
        return false;
    auto* indices = static_cast<uint16_t*>(data);
    // Quad n uses vertices 4n to 4n+3, its two triangles sharing the edge between the second and
    // third. Quad 1 gives 4, 5, 6 and 6, 5, 7. The last quad, 16382, starts at 65528 and ends at
    // 65531, so the 16-bit casts lose nothing.
    for (int32_t quad = 0; quad < kQuads; ++quad) {
        const auto base = uint16_t(quad * 4);
        uint16_t* six = indices + quad * 6;
        six[0] = base;
        six[1] = uint16_t(base + 1);
        six[2] = uint16_t(base + 2);
        six[3] = uint16_t(base + 2);
        six[4] = uint16_t(base + 1);
        six[5] = uint16_t(base + 3);
    }
    return SUCCEEDED(m_quadIndices->Unlock());
}

// Every pointer is tested and then nulled, so this works after a partly failed InitDatas and may
// be called twice, as can happen when the destructor follows a failed reset.
void qzcDxGfx::ReleaseDatas()
{
    if (m_quadIndices)
        m_quadIndices->Release();
    m_quadIndices = nullptr;
    if (m_backBuffer)
        m_backBuffer->Release();
    m_backBuffer = nullptr;
    // Only a separate surface has its own reference; releasing the alias here as well would
    // release the main surface twice.
    if (m_sharedDepth && m_sharedDepth != m_mainDepth) {
        m_sharedDepth->Release();
        m_sharedDepthWidth = 0;
        m_sharedDepthHeight = 0;
    }
    m_sharedDepth = nullptr;
    if (m_mainDepth)
        m_mainDepth->Release();
    m_mainDepth = nullptr;
}

qzEcode qzcDxGfx::ResizeDepthStencil(qzcBaseTexture* target)
{
    // A null target counts as size 0, leaving the back buffer's size as the minimum.
    const int32_t wantedWidth = std::max(int32_t(m_present.BackBufferWidth), target ? target->GetWidth(0) : 0);
    const int32_t wantedHeight = std::max(int32_t(m_present.BackBufferHeight), target ? target->GetHeight(0) : 0);
    // Under multisampling the main depth surface is multisampled too and cannot be paired with a
    // single-sampled render texture, so it is replaced even when it is large enough.
    const bool separate = m_settings.multisample != 0 && m_sharedDepth == m_mainDepth;
    if (wantedWidth <= m_sharedDepthWidth && wantedHeight <= m_sharedDepthHeight && !separate)
        return qzOK;
    // Grown in both sides at once: a target made earlier keeps a depth
    // surface at least as large as itself.
    const int32_t width = std::max(wantedWidth, m_sharedDepthWidth);
    // With a 1024x768 back buffer, a 2048x512 target gives 2048x768; a later 512x2048 target then
    // gives 2048x2048.
    const int32_t height = std::max(wantedHeight, m_sharedDepthHeight);
    if (m_sharedDepth && m_sharedDepth != m_mainDepth)
        m_sharedDepth->Release();
    m_sharedDepth = nullptr;
    if (FAILED(m_device->CreateDepthStencilSurface(UINT(width), UINT(height), m_depthFormat, D3DMULTISAMPLE_NONE, 0,
                                                   FALSE, &m_sharedDepth, nullptr))) {
        m_sharedDepth = nullptr;
        m_sharedDepthWidth = m_sharedDepthHeight = 0;
        return qzNO_RENDERER;
    }
    m_sharedDepthWidth = width;
    m_sharedDepthHeight = height;
    return qzOK;
}

void qzcDxGfx::SetDefaultStates()
{
    m_device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    m_device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    // Reference 0 with greater-or-equal passes every pixel, so a drawer that enables the alpha
    // test rejects nothing until it sets its own reference.
    m_device->SetRenderState(D3DRS_ALPHAREF, 0);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    for (DWORD light = 0; light < kLights; ++light)
        m_device->LightEnable(light, FALSE);
}

qzEcode qzcDxGfx::CheckDatas()
{
    if (!m_device)
        return qzFAIL;
    const HRESULT level = m_device->TestCooperativeLevel();
    // A pending request goes straight to the reset, whatever the cooperative level says.
    if (!m_dataReset && !m_fullReset) {
        if (level == D3DERR_DEVICELOST)
            return qzDEVICE_LOST;
        if (level == D3D_OK)
            return qzOK;
        if (level != D3DERR_DEVICENOTRESET) {
            qzLogError("qzcDxGfx::CheckDatas -> Device Error\n");
            return qzFAIL;
        }
    }
    qzLogWarning("qzcDxGfx::CheckDatas -> Resetting gfx\n");
    // (A twin may join or leave the list while it is walked: its places
    // stay until the walk ends.)
    struct WALK {
        int32_t& walks;
        explicit WALK(int32_t& count) : walks(++count) {}
        ~WALK() { --walks; }
    } walk(m_resourceWalks);
    // Reset fails while default-pool resources exist, so the twins let go of theirs first and the
    // device data follows.
    for (int32_t i = 0; i < m_resources.size(); ++i)
        if (qzcDxResource* twin = m_resources[i])
            twin->ReleaseResource();
    ReleaseDatas();
    if (m_fullReset)
        SelectMultisample();
    m_present.Flags = 0;
    // A refused reset leaves the requests standing: the next frame tries
    // again.
    if (FAILED(m_device->Reset(&m_present)))
        return qzFAIL;
    const qzEcode rebuilt = InitDatas();
    if (rebuilt != qzOK)
        return rebuilt;
    // The size is read anew at each step, so a twin that joins during the walk is reached too.
    for (int32_t i = 0; i < m_resources.size(); ++i) {
        qzcDxResource* twin = m_resources[i];
        const qzEcode remade = twin ? twin->InitResource() : qzOK;
        if (remade != qzOK)
            return remade;
    }
    m_dataReset = m_fullReset = 0;
    // Here this code reports a completed reset, not a failure.
    return qzNO_RENDERER;
}

void qzcDxGfx::AddResource(qzcDxResource* twin)
{
    if (twin->m_resourceSlot >= 0)
        return;
    twin->m_resourceSlot = m_resources.size();
    m_resources.add(twin);
}

void qzcDxGfx::RemoveResource(qzcDxResource* twin)
{
    const int32_t at = twin->m_resourceSlot;
    if (at < 0)
        return;
    m_resources[at] = nullptr;
    twin->m_resourceSlot = -1;
    // With ten places, five holes are left alone and the sixth triggers compaction, which keeps
    // the average cost of leaving constant.
    if (++m_resourceHoles > m_resources.size() / 2 && m_resourceWalks == 0)
        CompactResources();
}

const qztArray<qzcDxResource*>& qzcDxGfx::GetResources() const
{
    if (m_resourceHoles > 0 && m_resourceWalks == 0)
        CompactResources();
    return m_resources;
}

void qzcDxGfx::CompactResources() const
{
    int32_t kept = 0;
    // Twins only move towards the front, so none is overwritten before it is read, and their order
    // stays. A, null, B becomes A, B, with B's slot changing from 2 to 1.
    for (int32_t i = 0; i < m_resources.size(); ++i)
        if (qzcDxResource* twin = m_resources[i]) {
            m_resources[kept] = twin;
            twin->m_resourceSlot = kept++;
        }
    m_resources.removeAt(kept, m_resources.size() - kept);
    m_resourceHoles = 0;
}
