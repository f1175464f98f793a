// The self-illumination, alpha and lines passes (see dxs_render_pass.h).
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_lines.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_render_pass.h"
#include "renderers/shader/dxs_shader_tables.h"

// Self-illumination pass.

int qzcDxsSelfIllumPass::ListOf(const qzsDxsDrawItem& item)
{
    if (item.blendClass != qzcDxsMaterial::kSelfIlluminated || item.e > 4 || item.a > 6)
        return -1;
    // A tangent stream's texture pairs are those of a - 3.
    const int a = item.a >= 4 ? int(item.a) - 3 : int(item.a);
    const int g = item.e == 4 ? 0 : int(item.e);
    return (qzDxsSelfIllumVertexIndex(a, int(item.c))) * 4 + g;
}

void qzcDxsSelfIllumPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    const int list = ListOf(*item);
    if (list >= 0 && size_t(list) < m_heads.size())
        PushFront(size_t(list), item);
}

void qzcDxsSelfIllumPass::Render(qzcDxsSector*, const qzsFrustum&)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_SELF_ILLUM);
    m_lastVertex = m_lastPixel = -1;
    std::vector<qzsDxsDrawItem*> items;
    for (size_t list = 0; list < m_heads.size(); ++list) {
        if (!m_heads[list])
            continue;
        TakeList(list, false, items);
        if (!set.IsLoaded())
            continue;
        SetShaders(gfx->GetDevice(), set, int(list / 4), int(list % 4));
        for (qzsDxsDrawItem* item : items)
            item->mesh->Draw(item);
    }
}

// Alpha pass.

size_t qzcDxsAlphaPass::ListOf(const qzsDxsDrawItem& item)
{
    return size_t(qzDxsAlphaVertexIndex(int(item.a), int(item.c))) * 10 + item.e;
}

void qzcDxsAlphaPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    if (item->blendClass != qzcDxsMaterial::kAlpha)
        return;
    const size_t list = ListOf(*item);
    if (list < m_heads.size())
        PushFront(list, item);
}

void qzcDxsAlphaPass::Render(qzcDxsSector* sector, const qzsFrustum&)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcDxsShaderSet& set = gfx->GetShaderSet(qzDXS_TABLE_ALPHA);
    for (DWORD stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    m_lastVertex = m_lastPixel = -1;
    std::vector<qzsDxsDrawItem*> items;
    for (size_t list = 0; list < m_heads.size(); ++list) {
        if (!m_heads[list])
            continue;
        TakeList(list, true, items);
        if (!set.IsLoaded())
            continue;
        const int v = int(list / 10);
        SetShaders(device, set, v, int(list % 10));
        for (qzsDxsDrawItem* item : items) {
            qzDxsLoadAlphaLights(sector, item, set.Constants(v));
            item->mesh->Draw(item);
        }
    }
}

// Lines pass.

void qzcDxsLinesPass::Render(qzcDxsSector*, const qzsFrustum&)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || gfx->GetLines().size() == 0)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    D3DVIEWPORT9 viewport{};
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    device->GetViewport(&viewport);
    device->EndScene();
    device->SetRenderTarget(0, gfx->GetBackBufferSurface());
    gfx->ApplyViewport(gfx->GetViewport());
    device->BeginScene();
    device->SetPixelShader(nullptr);
    device->SetVertexShader(gfx->GetColoredShader());
    qzDxsDrawQueuedLines();
    // The camera's target, depth surface and viewport again.
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    device->SetViewport(&viewport);
    if (target)
        target->Release();
    if (depth)
        depth->Release();
}
