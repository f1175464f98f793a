// The grouping of a run of opaque draws (see dx_draw_groups.h): a counting
// sort by group, groups numbered in the order of their first draw.
#include "renderers/d3d9/dx_draw_groups.h"

bool qzcDxDrawGroups::DepthDecides(IDirect3DDevice9* device)
{
    DWORD depth = 0, compare = 0, stencil = 0;
    if (!device || FAILED(device->GetRenderState(D3DRS_ZENABLE, &depth)) ||
        FAILED(device->GetRenderState(D3DRS_ZFUNC, &compare)) ||
        FAILED(device->GetRenderState(D3DRS_STENCILENABLE, &stencil)))
        return false;
    const bool ordering = compare == D3DCMP_LESS || compare == D3DCMP_LESSEQUAL || compare == D3DCMP_GREATER ||
                          compare == D3DCMP_GREATEREQUAL;
    if (depth != D3DZB_TRUE || !ordering || stencil)
        return false;
    // Without a depth surface the test passes everything.
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&surface)) || !surface)
        return false;
    surface->Release();
    return true;
}

void qzcDxDrawGroups::Order(const std::vector<const void*>& keys)
{
    m_groups.clear();
    m_groupOf.resize(keys.size());
    m_starts.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        // try_emplace makes no node for a group already met (emplace would
        // make one and free it again, once for every draw).
        const auto found = m_groups.try_emplace(keys[i], uint32_t(m_starts.size()));
        if (found.second)
            m_starts.push_back(0);
        m_groupOf[i] = found.first->second;
        ++m_starts[found.first->second];
    }
    // Counts into the first place of each group.
    uint32_t next = 0;
    for (uint32_t& start : m_starts) {
        const uint32_t count = start;
        start = next;
        next += count;
    }
    m_places.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        m_places[i] = m_starts[m_groupOf[i]]++;
}
