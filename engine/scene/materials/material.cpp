// qzcMaterial: blend state, flags, the change stamp, the twin hooks, the
// chunks and copy every kind shares, and the neutral answers of the
// accessors for fields the base does not have.
#include "engine/scene/materials/material.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/renderer_twin.h"

// Holds the blend state and flags that material kinds share, and forwards opening, release and
// synchronizing to a renderer twin. Each setter stores its value and calls Dirty, which advances
// the change count and notes the renderer's frame; loading and copying write the fields directly
// and leave that stamp alone. Accessors for colours, textures and similar fields only log a
// warning and give a neutral value, since this class stores none of them.
QZ_DEFINE_CLASS(qzcMaterial, Material, 14, {2})

namespace {

constexpr uint32_t kOperatorChunk = qzFourCC("blop");
constexpr uint32_t kSourceChunk = qzFourCC("srcb");
constexpr uint32_t kMaterialTargetChunk = qzFourCC("dstb");
constexpr uint32_t kBiasChunk = qzFourCC("ptbi");

// The answer of the colour getters of a kind without colours.
const qzsColor32 kNoColor(0.0f, 0.0f, 0.0f, 0.0f);

// Reads one 32-bit blend value; out of range, the default with a warning.
// The chunk counts as read either way.
qzEcode ReadBlendValue(qzcStorage* storage, int32_t low, int32_t high, int32_t fallback, const char* warning,
                       int32_t& value)
{
    // Read into a local first, so the caller's value is untouched when the read fails.
    int32_t read = 0;
    const qzEcode result = storage->Read(&read, sizeof(read));
    if (result != qzOK)
        return result;
    // Both ends are allowed. For a range of 1 to 15, a stored 0 or 16 is replaced by the fallback,
    // and the answer is still qzOK so that loading goes on.
    if (read < low || read > high) {
        qzLogWarning("%s", warning);
        read = fallback;
    }
    value = read;
    return qzOK;
}

} // namespace

qzcMaterial::~qzcMaterial() { m_render = nullptr; }

void qzcMaterial::_private_create_() { m_render = qzMakeTwin(this); }

// Without a twin, opening counts as a success, and ReleaseGfxRT and Synchronize do nothing.
qzEcode qzcMaterial::InitGfxRT(uint32_t, void*) { return m_render ? m_render->InitGfx(this) : qzOK; }

void qzcMaterial::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(this);
}

void qzcMaterial::Synchronize()
{
    if (m_render)
        m_render->Synchronize(this);
}

void qzcMaterial::Dirty()
{
    // Counts calls, not differences: setting a field to the value it already has still advances
    // the count.
    ++m_changes;
    // Without a renderer there is no frame number to take, so m_frame keeps its last value while
    // the count still moves.
    if (const qzcGfx* gfx = qzGetGfxHandle())
        m_frame = gfx->GetFrame();
}

// ------------------------------------------------------------ flags and blend state

void qzcMaterial::EnableTwoSided(int32_t on)
{
    m_flags.set(qzMATERIAL_TWO_SIDED, on);
    Dirty();
}

void qzcMaterial::EnableTransparency(int32_t on)
{
    m_flags.set(qzMATERIAL_TRANSPARENT, on);
    Dirty();
}

void qzcMaterial::EnablePunchThrough(int32_t on)
{
    m_flags.set(qzMATERIAL_PUNCH_THROUGH, on);
    Dirty();
}

void qzcMaterial::SetBlendingOperator(qzBlendingOperator op)
{
    // Stored as given; the range check in LoadChunk applies to values read from a file.
    m_operator = op;
    Dirty();
}

void qzcMaterial::SetSourceBlendMode(qzBlending mode)
{
    m_source = mode;
    Dirty();
}

void qzcMaterial::SetTargetBlendMode(qzBlending mode)
{
    m_target = mode;
    Dirty();
}

void qzcMaterial::SetPunchThroughBias(float bias)
{
    m_bias = bias;
    Dirty();
}

// ------------------------------------------------------------ accessors of the kinds

qzMaterialType qzcMaterial::GetType() const { return qzMATERIAL_BASE; }

const qzsColor32& qzcMaterial::GetAmbient() const
{
    // The getter returns a reference, so the neutral colour has to be an object that outlives the
    // call, which kNoColor does.
    qzLogWarning("qzcMaterial::GetAmbient -> no ambient field\n");
    return kNoColor;
}

void qzcMaterial::SetAmbient(const qzsColor32&) { qzLogWarning("qzcMaterial::SetAmbient -> no ambient field\n"); }

const qzsColor32& qzcMaterial::GetDiffuse() const
{
    qzLogWarning("qzcMaterial::GetDiffuse -> no diffuse field\n");
    return kNoColor;
}

void qzcMaterial::SetDiffuse(const qzsColor32&) { qzLogWarning("qzcMaterial::SetDiffuse -> no diffuse field\n"); }

const qzsColor32& qzcMaterial::GetSpecular() const
{
    qzLogWarning("qzcMaterial::GetSpecular -> no specular field\n");
    return kNoColor;
}

void qzcMaterial::SetSpecular(const qzsColor32&) { qzLogWarning("qzcMaterial::SetSpecular -> no specular field\n"); }

float qzcMaterial::GetGlossiness() const
{
    qzLogWarning("qzcMaterial::GetGlossiness -> no glossiness field\n");
    return 0.0f;
}

void qzcMaterial::SetGlossiness(float) { qzLogWarning("qzcMaterial::SetGlossiness -> no glossiness field\n"); }

float qzcMaterial::GetSpecularLevel() const
{
    qzLogWarning("qzcMaterial::GetSpecularLevel -> no speccular level field\n");
    return 0.0f;
}

void qzcMaterial::SetSpecularLevel(float)
{
    qzLogWarning("qzcMaterial::SetSpecularLevel -> no speccular level field\n");
}

float qzcMaterial::GetOpacity() const
{
    // The 0 stands for a missing field, yet it looks the same as a fully transparent material;
    // only the log tells them apart.
    qzLogWarning("qzcMaterial::GetOpacity -> no opacity field\n");
    return 0.0f;
}

void qzcMaterial::SetOpacity(float) { qzLogWarning("qzcMaterial::SetOpacity -> no opacity field\n"); }

// Answers without a warning, so a loop over the texture count simply runs zero times and never
// reaches GetTexture.
int32_t qzcMaterial::GetTextureCount() const { return 0; }

void qzcMaterial::SetTexture(qzcBaseTexture*, int32_t) { qzLogWarning("qzcMaterial::SetTexture -> no texture field\n"); }

qzcBaseTexture* qzcMaterial::GetTexture(int32_t) const
{
    qzLogWarning("qzcMaterial::GetTexture -> no texture field\n");
    return nullptr;
}

void qzcMaterial::SetTextureAddressU(qzTexAddr, int32_t)
{
    qzLogWarning("qzcMaterial::SetTextureAddressU -> no texture address field\n");
}

qzTexAddr qzcMaterial::GetTextureAddressU(int32_t) const
{
    qzLogWarning("qzcMaterial::GetTextureAddressU -> no texture address field\n");
    // A usable address mode rather than an error value, so callers need no special case for it.
    return qzTEXADDR_WRAP;
}

void qzcMaterial::SetTextureAddressV(qzTexAddr, int32_t)
{
    qzLogWarning("qzcMaterial::SetTextureAddressV -> no texture address field\n");
}

qzTexAddr qzcMaterial::GetTextureAddressV(int32_t) const
{
    qzLogWarning("qzcMaterial::GetTextureAddressV -> no texture address field\n");
    return qzTEXADDR_WRAP;
}

// ------------------------------------------------------------ chunks and copy

void qzcMaterial::SaveChunk(qzcStorage* storage)
{
    qzcNamable::SaveChunk(storage);
    const uint32_t flags = m_flags.word();
    // The enums are copied into int32_t first, so each chunk is 4 bytes whatever size the enum
    // types have.
    const int32_t op = m_operator;
    const int32_t source = m_source;
    const int32_t target = m_target;
    storage->Write(&flags, sizeof(flags), kFlagChunk);
    storage->Write(&op, sizeof(op), kOperatorChunk);
    storage->Write(&source, sizeof(source), kSourceChunk);
    storage->Write(&target, sizeof(target), kMaterialTargetChunk);
    storage->Write(&m_bias, sizeof(m_bias), kBiasChunk);
}

qzEcode qzcMaterial::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    int32_t value = 0;
    qzEcode result = qzOK;
    switch (chunk.id) {
    case kFlagChunk: {
        uint32_t word = 0;
        result = storage->Read(&word, sizeof(word));
        // Replaces the whole flag word, and only after a good read, so a failed one leaves the
        // flags as they were.
        if (result == qzOK)
            m_flags = qzFlags(word);
        return result;
    }
    case kBiasChunk:
        // Any float is taken; the bias has no range or fallback, unlike the three blend values.
        return storage->Read(&m_bias, sizeof(m_bias));
    case kOperatorChunk:
        // A stored 7 is outside 1 to 5, so the material gets qzBLENDOP_ADD and a warning instead
        // of an enum value that does not exist here.
        result = ReadBlendValue(storage, 1, 5, qzBLENDOP_ADD, "qzcMaterial::LoadChunk -> wrong blop\n", value);
        if (result == qzOK)
            m_operator = qzBlendingOperator(value);
        return result;
    case kSourceChunk:
        result = ReadBlendValue(storage, 1, 15, qzBLEND_SRCALPHA, "qzcMaterial::LoadChunk -> wrong srcb\n", value);
        if (result == qzOK)
            m_source = qzBlending(value);
        return result;
    case kMaterialTargetChunk:
        // If both blend modes fall back, with the add operator they give ordinary alpha blending:
        // at alpha 0.25 the result is a quarter of the new colour plus three quarters of what is
        // already there.
        result = ReadBlendValue(storage, 1, 15, qzBLEND_INVSRCALPHA, "qzcMaterial::LoadChunk -> wrong dstb\n", value);
        if (result == qzOK)
            m_target = qzBlending(value);
        return result;
    default:
        // Ids not handled above belong to the base class, which also gives the answer for unknown
        // ones.
        return qzcNamable::LoadChunk(chunk, storage);
    }
}

qzEcode qzcMaterial::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    // Returning here leaves the blend state of this material unchanged when the base copy fails.
    if (result != qzOK)
        return result;
    const qzcMaterial* from = static_cast<qzcMaterial*>(source);
    // Fields are assigned without the setters, so the change count does not move. The count, the
    // frame stamp and the twin are not taken from the source here; the twin in particular belongs
    // to the object it was made for.
    m_flags = from->m_flags;
    m_operator = from->m_operator;
    m_source = from->m_source;
    m_target = from->m_target;
    m_bias = from->m_bias;
    return qzOK;
}
