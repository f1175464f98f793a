// The fixed-function material twins: state records and buckets, lighting
// materials, texture-stage programmes and texture bindings per material
// kind (see dxns_material.h).
#include "renderers/fixed/dxns_material.h"

#include <cmath>

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/fixed/dxns_gfx.h"

// Translates engine materials into fixed-function state. BuildStates fills a state record and the
// lighting material and picks a bucket; SetStages programmes the texture stages from a table;
// SetTextures binds the textures and chooses the coordinate set a stage reads. The last two must
// agree on which stage holds which texture, so a change to a stage table needs the matching change
// in SetTextures. Without a renderer the stage and texture calls do nothing.
QZ_DEFINE_ABSTRACT_CLASS(qzcDxnsMaterial, DxnsMaterial, 0x200001F, {0x2000009})
QZ_DEFINE_CLASS(qzcDxnsMaterialStandard, DxnsMaterialStandard, 0x2000020, {0x200001F})
QZ_DEFINE_CLASS(qzcDxnsMaterialADST1, DxnsMaterialADST1, 0x2000021, {0x200001F})
QZ_DEFINE_CLASS(qzcDxnsMaterialADST1Lm, DxnsMaterialADST1Lm, 0x2000022, {0x2000021})
QZ_DEFINE_CLASS(qzcDxnsMaterialADSEnv, DxnsMaterialADSEnv, 0x2000023, {0x2000021})
QZ_DEFINE_CLASS(qzcDxnsMaterialADST2, DxnsMaterialADST2, 0x2000024, {0x2000021})
QZ_DEFINE_CLASS(qzcDxnsMaterialADST2Lm, DxnsMaterialADST2Lm, 0x2000025, {0x2000024})
QZ_DEFINE_CLASS(qzcDxnsMaterialADSNT1, DxnsMaterialADSNT1, 0x2000026, {0x200001F})
QZ_DEFINE_CLASS(qzcDxnsMaterialADSNT1Lm, DxnsMaterialADSNT1Lm, 0x2000027, {0x2000026})
QZ_DEFINE_CLASS(qzcDxnsMaterialShader, DxnsMaterialShader, 0x2000028, {0x200001F})

namespace {

// One stage of a programme: colour operation and arguments, then alpha;
// an argument of kNone is left as it is.
constexpr DWORD kNone = 0xFFFFFFFFu;
struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

constexpr DWORD TEX = D3DTA_TEXTURE;
constexpr DWORD CUR = D3DTA_CURRENT;
constexpr DWORD DIF = D3DTA_DIFFUSE;
constexpr DWORD SPE = D3DTA_SPECULAR;

constexpr Stage kModulate = {D3DTOP_MODULATE, TEX, CUR, D3DTOP_MODULATE, TEX, CUR};
constexpr Stage kSelectTexture = {D3DTOP_SELECTARG1, TEX, kNone, D3DTOP_SELECTARG1, TEX, kNone};
// Selects argument 2 and so ignores the texture. On stage 0 the current colour is the diffuse one,
// which lets a normal map be bound there without altering the lighting.
constexpr Stage kPassCurrent = {D3DTOP_SELECTARG2, TEX, CUR, D3DTOP_SELECTARG2, TEX, CUR};
constexpr Stage kModulateDiffuse = {D3DTOP_MODULATE, DIF, CUR, D3DTOP_MODULATE, DIF, CUR};
// Computes current + current alpha * specular and keeps the alpha: current 0.5 with alpha 0.25 and
// specular 0.8 gives 0.5 + 0.25 * 0.8 = 0.7.
constexpr Stage kAddSpecular = {D3DTOP_MODULATEALPHA_ADDCOLOR, CUR, SPE, D3DTOP_SELECTARG2, TEX, CUR};
// Lays the stage's texture over the current colour by the texture's own alpha: at 0.25, a quarter
// of the texture and three quarters of what was there. The resulting alpha is the diffuse one, so
// the blend weight does not leak into the material's opacity.
constexpr Stage kBlendSecond = {D3DTOP_BLENDTEXTUREALPHA, TEX, CUR, D3DTOP_SELECTARG1, DIF, kNone};
constexpr Stage kModulateDiffuseAlpha = {D3DTOP_MODULATE, DIF, CUR, D3DTOP_SELECTARG1, DIF, kNone};
constexpr Stage kAddSpecularDiffuseAlpha = {D3DTOP_MODULATEALPHA_ADDCOLOR, CUR, SPE, D3DTOP_SELECTARG2, TEX, DIF};

// Stage 0 multiplies the texture by the current colour, which is the diffuse colour on the first
// stage; stage 1 adds the specular.
const Stage kSingle[] = {kModulate, kAddSpecular};
// Stage 0 selects the texture and drops the lighting, so the second texture blends with an unlit
// colour; stage 2 multiplies the diffuse colour in afterwards.
const Stage kTwo[] = {kSelectTexture, kBlendSecond, kModulateDiffuseAlpha, kAddSpecularDiffuseAlpha};
const Stage kLightMap[] = {kSelectTexture, kModulate, kModulateDiffuse, kAddSpecular};
const Stage kTwoLightMap[] = {kSelectTexture, kBlendSecond, kModulate, kModulateDiffuseAlpha, kAddSpecularDiffuseAlpha};
const Stage kNormal[] = {kPassCurrent, kModulate, kAddSpecular};
// Stage 1 selects the texture and so drops the diffuse colour that stage 0 passed on; stage 3
// multiplies it back in after the light map of stage 2.
const Stage kNormalLightMap[] = {kPassCurrent, kSelectTexture, kModulate, kModulateDiffuse, kAddSpecular};
// One stage longer than kNormalLightMap: stage 2 only passes the colour through, and the light map
// is multiplied in on stage 3.
const Stage kNormalLightMapWhite[] = {kPassCurrent, kSelectTexture, kPassCurrent, kModulate, kModulateDiffuse,
                                      kAddSpecular};

IDirect3DDevice9* Device()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    return gfx ? gfx->GetDevice() : nullptr;
}

// N comes from the table, and the stage after the last is disabled to end the cascade whatever an
// earlier programme left there: kSingle sets stages 0 and 1 and disables 2. The longest table has
// six stages, within the eight of Direct3D 9.
template <size_t N>
void RunProgramme(const Stage (&stages)[N])
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    qzDxSetVertexTexCoords(device);
    for (DWORD i = 0; i < N; ++i) {
        const Stage& stage = stages[i];
        device->SetTextureStageState(i, D3DTSS_COLOROP, stage.colorOp);
        device->SetTextureStageState(i, D3DTSS_COLORARG1, stage.colorArg1);
        if (stage.colorArg2 != kNone)
            device->SetTextureStageState(i, D3DTSS_COLORARG2, stage.colorArg2);
        device->SetTextureStageState(i, D3DTSS_ALPHAOP, stage.alphaOp);
        device->SetTextureStageState(i, D3DTSS_ALPHAARG1, stage.alphaArg1);
        if (stage.alphaArg2 != kNone)
            device->SetTextureStageState(i, D3DTSS_ALPHAARG2, stage.alphaArg2);
    }
    device->SetTextureStageState(DWORD(N), D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(DWORD(N), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

D3DCOLORVALUE Value(float r, float g, float b, float a) { return D3DCOLORVALUE{r, g, b, a}; }

// The coordinate set of a layout row's first texture pair and how many
// pairs it has. The tangent streams (types 3, 5, 6) carry the tangent as
// their first set, in the normal stream; the pairs follow it in the data
// stream.
void RowPairs(int32_t row, DWORD* first, DWORD* pairs)
{
    *first = *pairs = 0;
    const qzsStreamDeclaration* layout =
        row >= 0 && row < qzSTREAM_TYPE_COUNT ? qzcGfx::GetStreamDeclaration(qzStreamType(row)) : nullptr;
    if (!layout)
        return;
    int stream = 1;  // the normal stream, then the data stream
    for (int i = 0; i < 8 && stream <= 2; ++i) {
        // A negative type ends one stream's list and moves on to the next; the walk stops after
        // the data stream or after 8 entries.
        if (layout->type[i] < 0) {
            ++stream;
            continue;
        }
        const int32_t set = layout->usage[i] - qzUSAGE_TEXCOORD0;
        if (set < 0 || set > 7)
            continue;
        // A set found in the normal stream is the tangent, so the pairs begin one past it: a
        // tangent in set 0 and two sets in the data stream give first 1 and pairs 2. Without a
        // tangent, first stays 0.
        if (stream == 1)
            *first = DWORD(set + 1);
        else
            *pairs += 1;
    }
}

} // namespace

// Records and lighting materials.

int32_t qzcDxnsMaterial::BuildStates(int32_t row, qzsDxnsStateRecord* record, int32_t mirrored)
{
    const auto* material = static_cast<const qzcMaterial*>(GetOwner());
    // Without an owner or a record only a bucket is answered, and m_material keeps its old
    // content.
    if (!material || !record)
        return LitBucket(row);
    const qzFlags flags = material->GetFlags();
    // A mirroring transform reverses the winding on screen, so the culled side is swapped with it.
    if (flags.isEnable(qzMATERIAL_TWO_SIDED))
        record->cull = D3DCULL_NONE;
    else
        record->cull = mirrored ? D3DCULL_CCW : D3DCULL_CW;
    record->alphaBlend = flags.isEnable(qzMATERIAL_TRANSPARENT);
    record->sourceBlend = uint32_t(material->GetSourceBlendMode());
    record->destBlend = uint32_t(material->GetTargetBlendMode());
    record->blendOp = uint32_t(material->GetBlendingOperator());
    record->alphaTest = flags.isEnable(qzMATERIAL_PUNCH_THROUGH);
    const float bias = material->GetPunchThroughBias();
    // Clamped, scaled and truncated to 0..255: 0.5 gives 127.5 and so 127, 1.5 gives 255, and
    // zero, a negative value or NaN gives 0.
    record->alphaRef = bias > 0.0f ? uint32_t(std::trunc(std::fmin(bias, 1.0f) * 255.0f)) : 0u;
    record->zWrite = !flags.isEnable(qzMATERIAL_NO_ZWRITE);
    record->Pack();

    const qzsColor32& ambient = material->GetAmbient();
    const qzsColor32& diffuse = material->GetDiffuse();
    const qzsColor32& specular = material->GetSpecular();
    m_material = D3DMATERIAL9{};
    const bool unlit = flags.isEnable(qzMATERIAL_UNLIT);
    // An unlit material moves its diffuse colour to ambient and leaves the diffuse RGB black, so
    // the hardware lights add nothing to it. The alpha stays in Diffuse, where fixed-function
    // lighting takes the vertex alpha from.
    if (unlit) {
        m_material.Ambient = Value(diffuse.r, diffuse.g, diffuse.b, 1.0f);
        m_material.Diffuse = Value(0.0f, 0.0f, 0.0f, diffuse.a);
    } else {
        m_material.Ambient = Value(ambient.r, ambient.g, ambient.b, 1.0f);
        m_material.Diffuse = Value(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
        // The alpha channels carry other values here: ambient.a scales the specular colour (0.8 at
        // 0.5 gives 0.4) and specular.a is the exponent.
        m_material.Specular = Value(specular.r * ambient.a, specular.g * ambient.a, specular.b * ambient.a, 1.0f);
        m_material.Power = specular.a;
    }
    // Tested after the material is filled, because transparency changes only the bucket: it
    // overrides both the lit and the unlit one.
    if (flags.isEnable(qzMATERIAL_TRANSPARENT))
        return qzDXNS_BUCKET_BLENDED;
    return unlit ? UnlitBucket(row) : LitBucket(row);
}

int32_t qzcDxnsMaterialShader::BuildStates(int32_t, qzsDxnsStateRecord* record, int32_t)
{
    if (record) {
        record->cull = D3DCULL_NONE;
        record->alphaBlend = 0;
        record->sourceBlend = D3DBLEND_ONE;
        record->destBlend = D3DBLEND_ZERO;
        record->blendOp = D3DBLENDOP_ADD;
        // With the test off the reference is not used, so alphaRef keeps whatever the record held.
        record->alphaTest = 0;
        record->zWrite = 1;
        record->Pack();
    }
    m_material = D3DMATERIAL9{};
    m_material.Diffuse = Value(1.0f, 1.0f, 1.0f, 1.0f);
    m_material.Ambient = Value(1.0f, 1.0f, 1.0f, 1.0f);
    return 10;
}

// Buckets.

int32_t qzcDxnsMaterialStandard::UnlitBucket(int32_t) const { return 0; }
// Each lit bucket is the same family's unlit bucket plus ten, as in 0 and 10 or 9 and 19.
int32_t qzcDxnsMaterialStandard::LitBucket(int32_t) const { return 10; }
int32_t qzcDxnsMaterialADST1::UnlitBucket(int32_t) const { return 1; }
int32_t qzcDxnsMaterialADST1::LitBucket(int32_t) const { return 11; }
int32_t qzcDxnsMaterialADSEnv::UnlitBucket(int32_t) const { return 2; }
int32_t qzcDxnsMaterialADSEnv::LitBucket(int32_t) const { return 12; }
int32_t qzcDxnsMaterialADST2::UnlitBucket(int32_t) const { return 3; }
int32_t qzcDxnsMaterialADST2::LitBucket(int32_t) const { return 13; }
int32_t qzcDxnsMaterialADSNT1::UnlitBucket(int32_t) const { return 4; }
int32_t qzcDxnsMaterialADSNT1::LitBucket(int32_t) const { return 14; }
int32_t qzcDxnsMaterialADST1Lm::UnlitBucket(int32_t) const { return 5; }
int32_t qzcDxnsMaterialADST1Lm::LitBucket(int32_t) const { return 15; }
int32_t qzcDxnsMaterialADST2Lm::UnlitBucket(int32_t) const { return 7; }
int32_t qzcDxnsMaterialADST2Lm::LitBucket(int32_t) const { return 17; }
// Row 5 has buckets of its own because SetTextures puts its light map on a different stage from
// that of the other rows.
int32_t qzcDxnsMaterialADSNT1Lm::UnlitBucket(int32_t row) const { return row == 5 ? 8 : 9; }
int32_t qzcDxnsMaterialADSNT1Lm::LitBucket(int32_t row) const { return row == 5 ? 18 : 19; }

// Texture-stage programmes.

void qzcDxnsMaterial::SetStages(int32_t) { RunProgramme(kSingle); }
void qzcDxnsMaterialStandard::SetStages(int32_t) { RunProgramme(kSingle); }
void qzcDxnsMaterialADST1::SetStages(int32_t) { RunProgramme(kSingle); }
void qzcDxnsMaterialShader::SetStages(int32_t) { RunProgramme(kSingle); }

void qzcDxnsMaterialADSEnv::SetStages(int32_t)
{
    RunProgramme(kSingle);
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    // Set after RunProgramme, so that generated sphere-map coordinates replace the vertex ones on
    // stage 0. COUNT2 makes the texture matrix below apply to u and v.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DMATRIX flip{};
    flip.m[0][0] = 1.0f;
    // Negates v: 0.25 becomes -0.25, which wrap addressing samples as 0.75.
    flip.m[1][1] = -1.0f;
    flip.m[2][2] = 1.0f;
    flip.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &flip);
}

void qzcDxnsMaterialADST2::SetStages(int32_t) { RunProgramme(kTwo); }
void qzcDxnsMaterialADST1Lm::SetStages(int32_t) { RunProgramme(kLightMap); }
void qzcDxnsMaterialADST2Lm::SetStages(int32_t) { RunProgramme(kTwoLightMap); }
void qzcDxnsMaterialADSNT1::SetStages(int32_t) { RunProgramme(kNormal); }

// Bucket 8, the unlit one of row 5, expects the light map on stage 2, where SetTextures binds it
// for row 5; the longer programme expects it on stage 3.
void qzcDxnsMaterialADSNT1Lm::SetStages(int32_t bucket)
{
    if (bucket == 8)
        RunProgramme(kNormalLightMap);
    else
        RunProgramme(kNormalLightMapWhite);
}

// Textures.

void qzcDxnsMaterial::BindSlot(DWORD stage, int32_t slot, bool addressing)
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    // A slot without a twin binds null, so the stage does not keep the texture of the material
    // drawn before.
    qzcDxTexture* twin = GetTextureTwin(slot);
    device->SetTexture(stage, twin ? twin->GetTexture() : nullptr);
    const auto* material = static_cast<const qzcMaterial*>(GetOwner());
    if (addressing && material) {
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, DWORD(material->GetTextureAddressU(slot)));
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, DWORD(material->GetTextureAddressV(slot)));
    }
}

void qzcDxnsMaterial::ReadPairs(int32_t row, DWORD stages)
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    DWORD first = 0, pairs = 0;
    RowPairs(row, &first, &pairs);
    // Stage n reads pair n, and stages beyond the last pair reuse it: first 1 and pairs 2 give
    // sets 1, 2, 2 for three stages. With no pairs the index is simply the stage number.
    for (DWORD n = 0; n < stages; ++n)
        device->SetTextureStageState(n, D3DTSS_TEXCOORDINDEX, pairs == 0 ? n : first + (n < pairs ? n : pairs - 1));
}

void qzcDxnsMaterial::ReadSets(DWORD stages)
{
    if (IDirect3DDevice9* device = Device())
        for (DWORD n = 0; n < stages; ++n)
            device->SetTextureStageState(n, D3DTSS_TEXCOORDINDEX, n);
}

void qzcDxnsMaterial::SetTextures(int32_t) {}

void qzcDxnsMaterialADST1::SetTextures(int32_t row)
{
    BindSlot(0, 0, true);
    ReadPairs(row, 1);
}

// Stage 0 reads the sphere map its programme set.
void qzcDxnsMaterialADSEnv::SetTextures(int32_t) { BindSlot(0, 0, true); }

void qzcDxnsMaterialADST2::SetTextures(int32_t row)
{
    BindSlot(0, 0, true);
    BindSlot(1, 1, true);
    ReadPairs(row, 2);
}

void qzcDxnsMaterialADST1Lm::SetTextures(int32_t row)
{
    BindSlot(0, 0, true);
    BindSlot(1, 1, true);
    ReadPairs(row, 2);
}

// Slot 2 is the light map, on the stage where kTwoLightMap multiplies. A layout with only two
// pairs makes stage 2 share the coordinates of stage 1.
void qzcDxnsMaterialADST2Lm::SetTextures(int32_t row)
{
    BindSlot(0, 0, true);
    BindSlot(1, 1, true);
    BindSlot(2, 2, true);
    ReadPairs(row, 3);
}

// The normal-map families' stage n reads set n: their stage 0 (the normal
// map) passes the colour through, and on a tangent stream set n is the
// pair n - 1, the texture's and then the light map's.
void qzcDxnsMaterialADSNT1::SetTextures(int32_t)
{
    // The normal map's address modes are left alone, since stage 0 does not use the sampled
    // colour.
    BindSlot(0, 0, false);
    BindSlot(1, 1, true);
    ReadSets(2);
}

void qzcDxnsMaterialADSNT1Lm::SetTextures(int32_t row)
{
    BindSlot(0, 0, false);
    BindSlot(1, 1, true);
    ReadSets(4);
    if (row == 5) {
        BindSlot(2, 2, true);
        return;
    }
    IDirect3DDevice9* device = Device();
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    qzcTexture* white = gfx ? gfx->GetWhiteTexture() : nullptr;
    auto* whiteTwin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
    // Stage 2 ignores its texture in the longer programme, so white is a neutral filler there, and
    // slot 2 moves up to stage 3, which reads set 3.
    if (device)
        device->SetTexture(2, whiteTwin ? whiteTwin->GetTexture() : nullptr);
    BindSlot(3, 2, true);
}

void qzcDxnsMaterialStandard::SetTextures(int32_t row)
{
    IDirect3DDevice9* device = Device();
    auto* material = static_cast<qzcMaterialStandard*>(GetOwner());
    if (!device || !material)
        return;
    ReadPairs(row, 1);
    const qztArray<qzsMapInfoV2>& maps = material->GetMapInfo();
    // Only the first entry of kind 1 is used, with its own address modes rather than the
    // material's; a list without one falls through to unbinding stage 0.
    for (int32_t i = 0; i < maps.size(); ++i) {
        if (maps[i].kind != 1)
            continue;
        qzcDxTexture* twin = GetTextureTwin(i);
        // The entry's index is also the texture slot, so it is checked against the texture count
        // before GetTexture is asked for it.
        if (!twin || i >= material->GetTextureCount() || !material->GetTexture(i)) {
            device->SetTexture(0, nullptr);
        } else {
            device->SetTexture(0, twin->GetTexture());
        }
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, DWORD(maps[i].addressU));
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, DWORD(maps[i].addressV));
        return;
    }
    device->SetTexture(0, nullptr);
}

void qzcDxnsMaterialShader::SetTextures(int32_t)
{
    // Unbound so that a texture left by an earlier material is not sampled by kSingle.
    if (IDirect3DDevice9* device = Device())
        device->SetTexture(0, nullptr);
}
