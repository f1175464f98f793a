// qzcMaterialShader (class 74): a material drawn by a shader description,
// with its own parameter values and textures. The colour and addressing
// accessors of qzcMaterial stay neutral here (warning, zero answer); only
// the texture count answers for the texture array. The members below
// change fields only: they do not stamp the change.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/point.h"
#include "engine/foundation/ptr_array.h"
#include "engine/scene/materials/material.h"
#include "engine/scene/materials/shader.h"
#include "engine/scene/textures/texture.h"

class HALVEK_API qzcMaterialShader : public qzcMaterial {
    QZ_CLASS(qzcMaterialShader)
public:
    ~qzcMaterialShader() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetTextureCount() const override { return m_textures.size(); }

    void SetShader(qzcShader* shader) { m_shader = shader; }
    qzcShader* GetShader() const { return m_shader; }
    void AddParam(const qzsPoint4f& param) { m_params.add(param); }
    qztArray<qzsPoint4f>& GetParams() { return m_params; }
    void AddTexture(qzcTexture* texture) { m_textures.add(texture); }
    // The texture members of this kind; the accessors of qzcMaterial with
    // the other argument order stay the neutral ones.
    using qzcMaterial::GetTexture;
    using qzcMaterial::SetTexture;
    // An index outside the array changes nothing.
    void SetTexture(int32_t index, qzcTexture* texture);
    // Null for an index outside the array.
    qzcTexture* GetTexture(int32_t index);

protected:
    qzcMaterialShader() = default;

private:
    qztPtr<qzcShader> m_shader;
    qztArray<qzsPoint4f> m_params;
    qztPtrArray<qzcTexture> m_textures;
};
