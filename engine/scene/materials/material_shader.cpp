// qzcMaterialShader: its textures, chunks and copy.
#include "engine/scene/materials/material_shader.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/materials/material_texture_list.h"

// A material that holds a shader description, a list of four-float parameters and a list of
// textures, and saves, loads and copies them after the common material state. Loading goes by
// chunk id, and the shader and a filled texture list are accepted only once. Textures are
// addressed by position, so saving and copying keep their order.
QZ_DEFINE_CLASS(qzcMaterialShader, MaterialShader, 74, {14})

namespace {

constexpr uint32_t kShaderChunk = qzFourCC("shdr");

constexpr const char* kMaterialShaderWhere = "qzcMaterialShader::LoadChunk";

} // namespace

qzcMaterialShader::~qzcMaterialShader()
{
    m_textures.free();
    m_params.free();
    m_shader = nullptr;
}

void qzcMaterialShader::SetTexture(int32_t index, qzcTexture* texture)
{
    // The list never grows here: with two textures, index 2 is ignored, and AddTexture is the way
    // to append.
    if (index >= 0 && index < m_textures.size())
        m_textures.set(index, texture);
}

qzcTexture* qzcMaterialShader::GetTexture(int32_t index)
{
    return index >= 0 && index < m_textures.size() ? m_textures[index] : nullptr;
}

void qzcMaterialShader::SaveChunk(qzcStorage* storage)
{
    qzcMaterial::SaveChunk(storage);
    storage->Write(m_shader, kShaderChunk);
    m_params.save(storage, kParamChunk);
    m_textures.save(storage, kTextureChunk);
}

qzEcode qzcMaterialShader::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kShaderChunk:
        // As with the texture slots of the ADS kinds, a second reference would release the first
        // while it is still in use by the load, so it is refused.
        if (m_shader)
            return qzRepeatedChunk(chunk, kMaterialShaderWhere);
        m_shader = static_cast<qzcShader*>(qzLoadKindRef(storage, qzCLASS_Shader, kMaterialShaderWhere));
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    case kParamChunk:
        // No test for a repeat is needed to protect references, since the parameters are plain
        // values.
        return m_params.load(storage, chunk.size);
    case kTextureChunk:
        // The test goes by the number of entries, so an earlier chunk that left the list empty
        // does not count as a first one.
        if (m_textures.size())
            return qzRepeatedChunk(chunk, kMaterialShaderWhere);
        return qzLoadTextureSlots(storage, chunk.size, qzCLASS_Texture, kMaterialShaderWhere, m_textures);
    default:
        return qzcMaterial::LoadChunk(chunk, storage);
    }
}

qzEcode qzcMaterialShader::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMaterial::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMaterialShader* from = static_cast<qzcMaterialShader*>(source);
    // Parameters are copied by value, whereas the shader and the textures go through the clonage's
    // Clone.
    m_params = from->m_params;
    m_shader = static_cast<qzcShader*>(clonage->Clone(from->m_shader));
    // Emptied first, so that the copy ends with one entry for each of the source's, in the same
    // order and under the same index.
    m_textures.clear();
    for (int32_t i = 0; i < from->m_textures.size(); ++i)
        m_textures.add(static_cast<qzcTexture*>(clonage->Clone(from->m_textures[i])));
    return qzOK;
}
