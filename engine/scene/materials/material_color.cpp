// qzcColorMaterial: colour accessors and the colour chunks.
#include "engine/scene/materials/material_color.h"

#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

namespace {

// The ambient id is not defined here but comes from the shared chunk ids.
constexpr uint32_t kDiffuseChunk = qzFourCC("diff");
constexpr uint32_t kSpecularChunk = qzFourCC("spec");

// Colours are written and read as raw memory, so a change in the size of the struct would change
// the file format.
static_assert(sizeof(qzsColor32) == 16, "a colour chunk is four floats");

} // namespace

void qzcColorMaterial::SetAmbient(const qzsColor32& color)
{
    // Three components are passed, so a specular level of 2 stays 2 whatever alpha the given
    // colour has.
    m_ambient.set(color.r, color.g, color.b);
    Dirty();
}

void qzcColorMaterial::SetDiffuse(const qzsColor32& color)
{
    // Order matters to callers: SetOpacity(0.5) followed by a colour with alpha 1 leaves the
    // opacity at 1.
    m_diffuse = color;
    Dirty();
}

void qzcColorMaterial::SetSpecular(const qzsColor32& color)
{
    m_specular.set(color.r, color.g, color.b);
    Dirty();
}

void qzcColorMaterial::SetGlossiness(float value)
{
    m_specular.a = value;
    Dirty();
}

void qzcColorMaterial::SetSpecularLevel(float value)
{
    m_ambient.a = value;
    Dirty();
}

void qzcColorMaterial::SetOpacity(float value)
{
    // Changes the number only; the transparent flag of the material stays as it is.
    m_diffuse.a = value;
    Dirty();
}

void qzcColorMaterial::SaveChunk(qzcStorage* storage)
{
    qzcMaterial::SaveChunk(storage);
    // The whole colour is written, so specular level, opacity and glossiness travel as fourth
    // components and need no chunks of their own.
    storage->Write(&m_ambient, sizeof(m_ambient), kAmbientChunk);
    storage->Write(&m_diffuse, sizeof(m_diffuse), kDiffuseChunk);
    storage->Write(&m_specular, sizeof(m_specular), kSpecularChunk);
}

qzEcode qzcColorMaterial::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kAmbientChunk:
        // Reads straight into the field, so a later chunk with the same id replaces the earlier
        // values.
        return storage->Read(&m_ambient, sizeof(m_ambient));
    case kDiffuseChunk:
        return storage->Read(&m_diffuse, sizeof(m_diffuse));
    case kSpecularChunk:
        return storage->Read(&m_specular, sizeof(m_specular));
    default:
        return qzcMaterial::LoadChunk(chunk, storage);
    }
}

qzEcode qzcColorMaterial::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMaterial::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcColorMaterial* from = static_cast<qzcColorMaterial*>(source);
    // Whole colours are assigned, which carries the three scalars along; the setters, and their
    // stamps, are not used.
    m_ambient = from->m_ambient;
    m_diffuse = from->m_diffuse;
    m_specular = from->m_specular;
    return qzOK;
}
