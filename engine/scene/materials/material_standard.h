// qzcMaterialStandard (class 21): colours, map infos and a texture array.
// Map info i describes texture i: two words only the renderers read (kept
// unchanged) and the texture's two address modes. The two arrays are sized
// by their owners and files independently; an index outside either array
// reads as nothing (null texture, address mode wrap) and changes nothing.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/ptr_array.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/materials/material_color.h"

struct qzsMapInfoV2 {
    uint32_t kind;     // the renderer's
    uint32_t channel;  // the renderer's
    qzTexAddr addressU;
    qzTexAddr addressV;
};
static_assert(sizeof(qzsMapInfoV2) == 16, "stored as four words");

class HALVEK_API qzcMaterialStandard : public qzcColorMaterial {
    QZ_CLASS(qzcMaterialStandard)
public:
    ~qzcMaterialStandard() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetTextureCount() const override { return m_textures.size(); }
    // Replaces element index (counted) and stamps; texture dirty unchanged.
    void SetTexture(qzcBaseTexture* texture, int32_t index) override;
    qzcBaseTexture* GetTexture(int32_t index) const override;
    // The address modes of map info index; these do not stamp.
    void SetTextureAddressU(qzTexAddr mode, int32_t index) override;
    qzTexAddr GetTextureAddressU(int32_t index) const override;
    void SetTextureAddressV(qzTexAddr mode, int32_t index) override;
    qzTexAddr GetTextureAddressV(int32_t index) const override;

    qztArray<qzsMapInfoV2>& GetMapInfo() { return m_mapInfo; }
    qztPtrArray<qzcBaseTexture>& GetTextures() { return m_textures; }

protected:
    qzcMaterialStandard() = default;

private:
    qzEcode LoadOldMapInfo(qzcStorage* storage, uint32_t size);

    qztArray<qzsMapInfoV2> m_mapInfo;
    qztPtrArray<qzcBaseTexture> m_textures;
};
