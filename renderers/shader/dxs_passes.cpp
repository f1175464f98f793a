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
    // Tangent streams have vertex shaders of their own: their texture pairs
    // follow the tangent.
    const int g = item.e == 4 ? 0 : int(item.e);
    // There are four lists per vertex shader index, and the 4 given to DrawLists must match: index
    // 5 with g 2 gives list 22.
    return (qzDxsSelfIllumVertexIndex(int(item.a), int(item.c))) * 4 + g;
}

void qzcDxsSelfIllumPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    const int list = ListOf(*item);
    // The sign is tested before the cast, and the upper bound drops an item whose list does not
    // exist.
    if (list >= 0 && size_t(list) < m_heads.size())
        PushFront(size_t(list), item);
}

void qzcDxsSelfIllumPass::Render(qzcDxsSector* sector, const qzsFrustum&)
{
    // No light constants: the pixel shaders read the colour the material
    // set and the textures.
    DrawLists(sector, qzGetDxsGfx()->GetShaderSet(qzDXS_TABLE_SELF_ILLUM), 4, false, nullptr);
}

// Alpha pass.

size_t qzcDxsAlphaPass::ListOf(const qzsDxsDrawItem& item)
{
    // The row width is 10, the same number Render gives to DrawLists: index 3 with e 7 gives list
    // 37.
    return size_t(qzDxsAlphaVertexIndex(int(item.a), int(item.c))) * 10 + item.e;
}

void qzcDxsAlphaPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    // Items of other blend classes are turned away here, so the caller need not sort them first.
    if (item->blendClass != qzcDxsMaterial::kAlpha)
        return;
    const size_t list = ListOf(*item);
    if (list < m_heads.size())
        PushFront(list, item);
}

void qzcDxsAlphaPass::Render(qzcDxsSector* sector, const qzsFrustum&)
{
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    // Emptying the stages keeps textures of an earlier pass from staying bound when the first
    // alpha item is drawn.
    for (DWORD stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    DrawLists(sector, qzGetDxsGfx()->GetShaderSet(qzDXS_TABLE_ALPHA), 10, true, &qzDxsLoadAlphaLights);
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
    // Both getters add a reference to the surface they return, which the two Release calls at the
    // end give back. Without them the surfaces would leak and block a device reset.
    device->GetRenderTarget(0, &target);
    device->GetDepthStencilSurface(&depth);
    device->GetViewport(&viewport);
    // The scene is closed around the change of target, so the lines are drawn in a scene of their
    // own on the back buffer.
    device->EndScene();
    device->SetRenderTarget(0, gfx->GetBackBufferSurface());
    // SetRenderTarget resets the viewport to the whole target, so the viewport has to be applied
    // after it.
    gfx->ApplyViewport(gfx->GetViewport());
    device->BeginScene();
    device->SetPixelShader(nullptr);
    device->SetVertexShader(gfx->GetColoredShader());
    qzDxsDrawQueuedLines();
    // The camera's target, depth surface and viewport again.
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    // The viewport comes back last for the same reason: restoring the target has just overwritten
    // it.
    device->SetViewport(&viewport);
    if (target)
        target->Release();
    if (depth)
        depth->Release();
}
