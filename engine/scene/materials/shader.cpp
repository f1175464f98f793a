// qzcShader: keyed records, twin hooks, chunks and copy.
#include "engine/scene/materials/shader.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/renderer_twin.h"

// Holds a shader's declaration, sampler and parameter records and passes graphics setup and
// release on to a renderer twin. The twin comes from _private_create_, so the two graphics hooks
// have something to call only after that step. Samplers and parameters are added by key, while
// loading and copying take the arrays over without looking at keys.
QZ_DEFINE_CLASS(qzcShader, Shader, 73, {2})

namespace {

constexpr uint32_t kDeclarationChunk = qzFourCC("vd  ");
constexpr uint32_t kSamplerChunk = qzFourCC("smpl");

// Replaces the first record whose key equals the new one's, else appends.
template <class T>
void AddKeyed(qztArray<T>& records, const T& record)
{
    // With keys 5, 7, 5 loaded from a file, adding key 5 overwrites the first record and leaves
    // the third alone. A replacement keeps count and order, so the indices used with GetSampler
    // and GetParam still fit.
    for (T& existing : records)
        if (existing.words[0] == record.words[0]) {
            existing = record;
            return;
        }
    records.add(record);
}

} // namespace

qzcShader::~qzcShader()
{
    // The twin is let go before the arrays are freed, while the shader's records still exist.
    m_render = nullptr;
    m_declarations.free();
    m_samplers.free();
    m_params.free();
}

void qzcShader::_private_create_() { m_render = qzMakeTwin(this); }

// The twin receives the shader itself, not the context; having no twin counts as success.
qzEcode qzcShader::InitGfxRT(uint32_t, void*) { return m_render ? m_render->InitGfx(this) : qzOK; }

void qzcShader::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(this);
}

void qzcShader::AddSampler(const qzsShaderSampler& sampler) { AddKeyed(m_samplers, sampler); }

void qzcShader::AddParam(const qzsShaderParam& param) { AddKeyed(m_params, param); }

void qzcShader::SaveChunk(qzcStorage* storage)
{
    qzcNamable::SaveChunk(storage);
    m_declarations.save(storage, kDeclarationChunk);
    m_samplers.save(storage, kSamplerChunk);
    m_params.save(storage, kParamChunk);
}

qzEcode qzcShader::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kDeclarationChunk:
        return m_declarations.load(storage, chunk.size);
    case kSamplerChunk:
        return m_samplers.load(storage, chunk.size);
    case kParamChunk:
        return m_params.load(storage, chunk.size);
    default:
        return qzcNamable::LoadChunk(chunk, storage);
    }
}

qzEcode qzcShader::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // The twin is not taken from the source: the copy keeps whatever its own _private_create_ gave
    // it.
    const qzcShader* from = static_cast<qzcShader*>(source);
    m_declarations = from->m_declarations;
    m_samplers = from->m_samplers;
    m_params = from->m_params;
    return qzOK;
}
