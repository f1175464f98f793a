// qzcDxsSkin: the shader renderer's twin of an engine skin. Besides the
// object twin's work it keeps the bone palette that the skinned mesh twins
// load into the vertex shaders' gWorld registers: per bone of the skin,
// the mesh's bind matrix of that bone then the bone's world matrix, as the
// three float4 rows the shaders read. A visible skin counts as a skin in
// the statistics, and casts shadows into the caster list of its mesh's
// bones per vertex.
//
// What always holds: the palette holds one entry per bone of the skin (a
// missing bone node stands as the identity, a bone past the mesh's bind
// matrices keeps its own matrix) and is refreshed at every Synchronize,
// on the engine thread in the hand-over; the mesh twins read it on the
// drawing thread. Only meshes of exactly the skinned classes 29 and 51
// refresh it.
#pragma once

#include <vector>

#include "renderers/shader/dxs_object.h"

class qzcDxsSkin : public qzcDxsObject {
    QZ_CLASS(qzcDxsSkin)
public:
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Synchronize(void* owner) override;
    void QueueDrawItems(qzcDxsSector* sector, const qzsFrustum& frustum) override;
    void AddShadowCaster(qzcDxsObject** heads, const qzsFrustum& frustum) override;

    // Bone i's three rows at GetPalette() + 12 i.
    const float* GetPalette() const { return m_palette.data(); }
    int32_t GetPaletteCount() const { return int32_t(m_palette.size() / 12); }
    // The bones per vertex of the skin's mesh (1-4), 0 for another mesh.
    int32_t GetBonesPerVertex() const;

protected:
    qzcDxsSkin() = default;
    void RefreshPalette(const qzcSkin* skin);

    std::vector<float> m_palette;
};

// The skin twin of an object twin, null when it is not one.
qzcDxsSkin* qzDxsSkinOf(qzcDxsObject* twin);
