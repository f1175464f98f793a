// qzcShader (class 73): the description of a shader that a
// qzcMaterialShader draws with: vertex declarations, sampler records and
// parameter records. The engine stores, loads, saves and copies them and
// hands them to the renderer twin; only the first word of a sampler or a
// parameter (its key) means anything here.
//
// What must always hold: AddSampler and AddParam never add a second record
// of a key they find; files are loaded as they are, so the first record of
// a key is the one replaced.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"

struct qzsVertexDeclaration {
    uint32_t words[2];
};
struct qzsShaderSampler {
    uint32_t words[8];  // words[0] is the key
};
struct qzsShaderParam {
    uint32_t words[4];  // words[0] is the key
};
static_assert(sizeof(qzsVertexDeclaration) == 8, "stored as 8 bytes");
static_assert(sizeof(qzsShaderSampler) == 32, "stored as 32 bytes");
static_assert(sizeof(qzsShaderParam) == 16, "stored as 16 bytes");

class HALVEK_API qzcShader : public qzcNamable {
    QZ_CLASS(qzcShader)
public:
    ~qzcShader() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    void AddVertexDeclaration(const qzsVertexDeclaration& declaration) { m_declarations.add(declaration); }
    const qzsVertexDeclaration& GetVertexDeclaration(int32_t i) const { return m_declarations[i]; }
    int32_t GetVertexDeclarationCount() const { return m_declarations.size(); }
    // Replaces the first sampler of the same key, else appends.
    void AddSampler(const qzsShaderSampler& sampler);
    const qzsShaderSampler& GetSampler(int32_t i) const { return m_samplers[i]; }
    int32_t GetSamplerCount() const { return m_samplers.size(); }
    // Replaces the first parameter of the same key, else appends.
    void AddParam(const qzsShaderParam& param);
    const qzsShaderParam& GetParam(int32_t i) const { return m_params[i]; }
    int32_t GetParamCount() const { return m_params.size(); }

    // Neither saved nor copied.
    qzFlags& GetFlags() { return m_flags; }
    qzcRenderable* GetRender() const { return m_render; }

protected:
    qzcShader() = default;
    qzcShader(const qzcShader&) = delete;
    qzcShader& operator=(const qzcShader&) = delete;

private:
    qztPtr<qzcRenderable> m_render;
    qzFlags m_flags;
    qztArray<qzsVertexDeclaration> m_declarations;
    qztArray<qzsShaderSampler> m_samplers;
    qztArray<qzsShaderParam> m_params;
};
