// The fixed-function material twins: bucket choice, state records and
// lighting materials per material kind and flags, texture-stage programmes
// read back from the device, and texture bindings with their addressing.
#include <string>
#include <vector>

#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"
#include "tests/renderers/fixed/fixed_fixture.h"

namespace {

// Expected bucket numbers for one engine class number. In the table the lit bucket is the unlit
// one plus 10, except for kind 74, which stays in bucket 10 either way.
struct Kind {
    uint32_t engine;
    const char* twin;
    int32_t unlit;
    int32_t lit;
};
// The buckets of each engine material kind (row 0; ADSNT1Lm on row 5 too).
const Kind kKinds[] = {
    {21, "DxnsMaterialStandard", 0, 10}, {50, "DxnsMaterialADST1", 1, 11},
    {52, "DxnsMaterialADSEnv", 2, 12},   {61, "DxnsMaterialADSEnv", 2, 12},
    {57, "DxnsMaterialADST2", 3, 13},    {58, "DxnsMaterialADSNT1", 4, 14},
    {60, "DxnsMaterialADST1Lm", 5, 15},  {62, "DxnsMaterialADST2Lm", 7, 17},
    {63, "DxnsMaterialADSNT1Lm", 9, 19}, {74, "DxnsMaterialShader", 10, 10},
};

// Creates materials and textures through the engine and reads the results back from the device, so
// the tests check what the twins really set and not what they intended.
class FixedMaterialTest : public StartedFixedTest {
protected:
    // Returns the engine material, which a test edits, with its render twin, which the test then
    // asks for states, stages or textures. The cast to the twin is unchecked, so the number passed
    // must be that of a material class.
    std::pair<qzcMaterial*, qzcDxnsMaterial*> NewMaterial(uint32_t engine)
    {
        auto* material = New<qzcMaterial>(engine);
        return {material, static_cast<qzcDxnsMaterial*>(material->GetRender())};
    }
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
    {
        // Starts at 0 because the result code of the read is not looked at; the same holds for the
        // sampler helper below.
        DWORD value = 0;
        device->GetTextureStageState(stage, type, &value);
        return value;
    }
    DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0;
        device->GetSamplerState(sampler, type, &value);
        return value;
    }
    IDirect3DBaseTexture9* Bound(DWORD stage)
    {
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        // GetTexture adds a reference to what it returns. It is dropped at once, so the pointer is
        // only good for comparing while the stage still keeps the texture bound. An empty stage
        // gives null.
        if (texture)
            texture->Release();
        return texture;
    }
    // Makes a 2x2 texture with a single mip level and opaque mid-grey pixels. All textures made
    // here look alike, so the tests tell them apart by device pointer and never by colour.
    qzcTexture* NewTexture(const char* name)
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        const uint32_t pixels[4] = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(bitmap);
        texture->SetName(name);
        return texture;
    }
    // The device texture behind an engine texture, in the form that Bound returns, so the two can
    // be compared directly.
    static IDirect3DBaseTexture9* TextureOf(qzcBaseTexture* texture)
    {
        return static_cast<qzcDxTexture*>(texture->GetRender())->GetTexture();
    }
};

// BuildStates both fills the record and returns the bucket. Only the returned bucket matters here;
// the record's contents are checked in the next test.
TEST_F(FixedMaterialTest, BucketsPerKindAndFlags)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.twin);
        auto [material, twin] = NewMaterial(kind.engine);
        ASSERT_NE(twin, nullptr);
        EXPECT_STREQ(twin->Class()->name, kind.twin);
        qzsDxnsStateRecord record;
        material->SetFlags(qzFlags(0));
        EXPECT_EQ(twin->BuildStates(0, &record, 0), kind.lit);
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
        EXPECT_EQ(twin->BuildStates(0, &record, 0), kind.unlit);
        // Blended wins over unlit (the shader material never blends).
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT));
        EXPECT_EQ(twin->BuildStates(0, &record, 0), kind.engine == 74 ? 10 : 20);
    }
    auto [material, twin] = NewMaterial(63);
    qzsDxnsStateRecord record;
    // On row 5 this kind sits one bucket lower than on row 0: 18 instead of 19 when lit, 8 instead
    // of 9 when unlit. No flags are set before this first call, so it also relies on a new
    // material being lit and not blended.
    EXPECT_EQ(twin->BuildStates(5, &record, 0), 18);
    material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    EXPECT_EQ(twin->BuildStates(5, &record, 0), 8);
}

TEST_F(FixedMaterialTest, StateRecordsFollowTheMaterial)
{
    struct Row {
        uint32_t flags;
        // Non-zero asks for the opposite winding to be culled, as a mirroring transform turns
        // triangles around. A two-sided material overrides it, as the third row shows.
        int32_t mirrored;
        // Scaled by 255 with the fraction dropped to give the alpha reference: 0.25 gives 63.75
        // and so 63, 0.5 gives 127.5 and so 127, and 1.0 gives 255. The reference is filled in
        // even where the alpha test is off.
        float bias;
        uint32_t cull, blend, test, ref, zWrite;
    };
    const Row rows[] = {
        {0, 0, 0.25f, D3DCULL_CW, 0, 0, 63, 1},
        {0, 1, 0.25f, D3DCULL_CCW, 0, 0, 63, 1},
        {qzMATERIAL_TWO_SIDED, 1, 0.25f, D3DCULL_NONE, 0, 0, 63, 1},
        {qzMATERIAL_TRANSPARENT | qzMATERIAL_PUNCH_THROUGH, 0, 0.5f, D3DCULL_CW, 1, 1, 127, 1},
        {qzMATERIAL_NO_ZWRITE, 0, 1.0f, D3DCULL_CW, 0, 0, 255, 0},
    };
    auto [material, twin] = NewMaterial(50);
    // These differ from plain opaque blending so that the record must have copied them. They are
    // set once for all rows and are expected in the record even where blending is off.
    material->SetSourceBlendMode(qzBLEND_ONE);
    material->SetTargetBlendMode(qzBLEND_INVSRCCOLOR);
    material->SetBlendingOperator(qzBLENDOP_SUBTRACT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        material->SetFlags(qzFlags(row.flags));
        material->SetPunchThroughBias(row.bias);
        qzsDxnsStateRecord record;
        twin->BuildStates(0, &record, row.mirrored);
        EXPECT_EQ(record.cull, row.cull);
        EXPECT_EQ(record.alphaBlend, row.blend);
        EXPECT_EQ(record.sourceBlend, uint32_t(D3DBLEND_ONE));
        EXPECT_EQ(record.destBlend, uint32_t(D3DBLEND_INVSRCCOLOR));
        EXPECT_EQ(record.blendOp, uint32_t(D3DBLENDOP_SUBTRACT));
        EXPECT_EQ(record.alphaTest, row.test);
        EXPECT_EQ(record.alphaRef, row.ref);
        EXPECT_EQ(record.zWrite, row.zWrite);
        // The key packs the whole record into 24 bits: cull in bits 0-1, blend 2, source 3-6,
        // destination 7-10, operator 11-13, alpha test 14, reference 15-22, depth write 23. The
        // literals 2, 4 and 2 are the D3D values of the blend modes set above. The first row gives
        // 2 + 16 + 512 + 4096 + (63 << 15) + (1 << 23) = 0x9F9212. A field that is moved or
        // widened must be changed here too.
        EXPECT_EQ(record.key, row.cull | row.blend << 2 | 2u << 3 | 4u << 7 | 2u << 11 | row.test << 14 |
                                  row.ref << 15 | row.zWrite << 23);
    }
    // The shader material: no culling, no blending, depth written.
    auto [shader, shaderTwin] = NewMaterial(74);
    // These flags would change blending, alpha test and depth write on other kinds. Together with
    // the mirrored argument below, they show that the shader material's record ignores them.
    shader->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT | qzMATERIAL_PUNCH_THROUGH | qzMATERIAL_NO_ZWRITE));
    qzsDxnsStateRecord record;
    EXPECT_EQ(shaderTwin->BuildStates(0, &record, 1), 10);
    EXPECT_EQ(record.cull, uint32_t(D3DCULL_NONE));
    EXPECT_EQ(record.alphaBlend, 0u);
    EXPECT_EQ(record.sourceBlend, uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(record.destBlend, uint32_t(D3DBLEND_ZERO));
    EXPECT_EQ(record.alphaTest, 0u);
    EXPECT_EQ(record.zWrite, 1u);
    // The shader twin's lighting material is expected to be white although no colour was set on
    // the engine material.
    EXPECT_EQ(shaderTwin->GetMaterial().Diffuse.g, 1.0f);
    EXPECT_EQ(shaderTwin->GetMaterial().Ambient.b, 1.0f);
}

TEST_F(FixedMaterialTest, LightingMaterialUnlitAndLit)
{
    auto [material, twin] = NewMaterial(21);
    material->SetAmbient(qzsColor32(0.1f, 0.2f, 0.3f, 0.5f));
    material->SetDiffuse(qzsColor32(0.4f, 0.5f, 0.6f, 0.7f));
    material->SetSpecular(qzsColor32(0.8f, 0.6f, 0.4f));
    // The ambient alpha is the specular level, the specular alpha the
    // glossiness.
    material->SetSpecularLevel(0.5f);
    material->SetGlossiness(12.0f);
    material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    qzsDxnsStateRecord record;
    twin->BuildStates(0, &record, 0);
    // Unlit, the diffuse colour moves to the ambient slot and the diffuse and specular colours go
    // black, so directional and point lights add nothing. Diffuse alpha keeps the opacity, 0.7,
    // because fixed-function lighting takes the vertex alpha from there.
    const D3DMATERIAL9& unlit = twin->GetMaterial();
    EXPECT_FLOAT_EQ(unlit.Ambient.r, 0.4f);
    EXPECT_FLOAT_EQ(unlit.Ambient.g, 0.5f);
    EXPECT_FLOAT_EQ(unlit.Ambient.b, 0.6f);
    EXPECT_FLOAT_EQ(unlit.Ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(unlit.Diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(unlit.Diffuse.a, 0.7f);
    EXPECT_FLOAT_EQ(unlit.Specular.r, 0.0f);
    EXPECT_FLOAT_EQ(unlit.Power, 0.0f);

    material->SetFlags(qzFlags(0));
    twin->BuildStates(0, &record, 0);
    // Lit, each colour goes to its own slot. The specular level scales the specular colour, 0.8 x
    // 0.5 = 0.4 in red and 0.4 x 0.5 = 0.2 in blue, and does not show up in the ambient or
    // specular alpha, which stay 1.
    const D3DMATERIAL9& lit = twin->GetMaterial();
    EXPECT_FLOAT_EQ(lit.Ambient.r, 0.1f);
    EXPECT_FLOAT_EQ(lit.Ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(lit.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(lit.Diffuse.a, 0.7f);
    EXPECT_FLOAT_EQ(lit.Specular.r, 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(lit.Specular.b, 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(lit.Specular.a, 1.0f);
    EXPECT_FLOAT_EQ(lit.Power, 12.0f);
    EXPECT_FLOAT_EQ(lit.Emissive.r, 0.0f);
    // Ambient alpha 0: black specular.
    material->SetSpecularLevel(0.0f);
    twin->BuildStates(0, &record, 0);
    EXPECT_FLOAT_EQ(twin->GetMaterial().Specular.r, 0.0f);
    EXPECT_FLOAT_EQ(twin->GetMaterial().Specular.g, 0.0f);
}

// One stage: colour op, arg1, arg2 (0: not looked at), alpha op, arg1, arg2.
struct StageRow {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};
// Short names that let the rows below read as a table. At stage 0 the current colour is the vertex
// diffuse colour, so a row using C there works on the lit vertex.
constexpr DWORD T = D3DTA_TEXTURE, C = D3DTA_CURRENT, D = D3DTA_DIFFUSE, S = D3DTA_SPECULAR;
const StageRow kMod = {D3DTOP_MODULATE, T, C, D3DTOP_MODULATE, T, C};
const StageRow kSel1 = {D3DTOP_SELECTARG1, T, 0, D3DTOP_SELECTARG1, T, 0};
// Passes the current colour and alpha on unchanged, so the texture bound to that stage adds
// nothing to the picture.
const StageRow kSel2 = {D3DTOP_SELECTARG2, T, C, D3DTOP_SELECTARG2, T, C};
const StageRow kModDiff = {D3DTOP_MODULATE, D, C, D3DTOP_MODULATE, D, C};
// Adds the specular colour scaled by the current alpha, current + alpha x specular, and leaves the
// alpha as it was. A gloss value in the texture's alpha can thus dim the highlight.
const StageRow kSpec = {D3DTOP_MODULATEALPHA_ADDCOLOR, C, S, D3DTOP_SELECTARG2, T, C};
// Lays the texture over the current colour by the texture's own alpha. With texture 0.8, alpha
// 0.25 and current 0.4 the result is 0.2 + 0.3 = 0.5. The alpha passed on is the vertex's, since
// the texture's has been used up as the blend weight.
const StageRow kBlend = {D3DTOP_BLENDTEXTUREALPHA, T, C, D3DTOP_SELECTARG1, D, 0};
// Takes the diffuse alpha instead of multiplying by it, because the blend stage before it has
// already put that alpha in place. Multiplying again would turn an opacity of 0.5 into 0.25.
const StageRow kModDiffA = {D3DTOP_MODULATE, D, C, D3DTOP_SELECTARG1, D, 0};
const StageRow kSpecD = {D3DTOP_MODULATEALPHA_ADDCOLOR, C, S, D3DTOP_SELECTARG2, T, D};

// What SetStages must leave on the device for one bucket, listed from stage 0 upward with no gaps.
struct Programme {
    uint32_t engine;
    int32_t bucket;
    std::vector<StageRow> stages;
};

TEST_F(FixedMaterialTest, StageProgrammesPerKind)
{
    // Kind 63 appears twice because its stage count depends on the bucket. Bucket 19 has one more
    // pass-through at stage 2, which moves the later stages up by one; the texture test below
    // finds the light map moved from stage 2 to stage 3 in the same way.
    const Programme programmes[] = {
        {21, 10, {kMod, kSpec}},
        {50, 11, {kMod, kSpec}},
        {74, 10, {kMod, kSpec}},
        {57, 13, {kSel1, kBlend, kModDiffA, kSpecD}},
        {60, 15, {kSel1, kMod, kModDiff, kSpec}},
        {62, 17, {kSel1, kBlend, kMod, kModDiffA, kSpecD}},
        {58, 14, {kSel2, kMod, kSpec}},
        {63, 8, {kSel2, kSel1, kMod, kModDiff, kSpec}},
        {63, 19, {kSel2, kSel1, kSel2, kMod, kModDiff, kSpec}},
    };
    for (const Programme& programme : programmes) {
        SCOPED_TRACE(testing::Message() << programme.engine << " bucket " << programme.bucket);
        // Start from another programme so that every stage is written.
        for (DWORD stage = 0; stage < 8; ++stage) {
            device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
            device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_ADD);
        }
        // Coordinate settings that none of these programmes use, as if left by another material.
        // SetStages must put stage 0 back to plain coordinates from set 0 with no texture
        // transform.
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 3);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        auto [material, twin] = NewMaterial(programme.engine);
        twin->SetStages(programme.bucket);
        EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), 0u);
        EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
        for (size_t i = 0; i < programme.stages.size(); ++i) {
            const StageRow& row = programme.stages[i];
            const auto stage = DWORD(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(Stage(stage, D3DTSS_COLOROP), row.colorOp);
            EXPECT_EQ(Stage(stage, D3DTSS_COLORARG1), row.colorArg1);
            if (row.colorArg2) {
                EXPECT_EQ(Stage(stage, D3DTSS_COLORARG2), row.colorArg2);
            }
            EXPECT_EQ(Stage(stage, D3DTSS_ALPHAOP), row.alphaOp);
            EXPECT_EQ(Stage(stage, D3DTSS_ALPHAARG1), row.alphaArg1);
            if (row.alphaArg2) {
                EXPECT_EQ(Stage(stage, D3DTSS_ALPHAARG2), row.alphaArg2);
            }
        }
        // The device stops at the first stage whose colour operation is disabled, so only the
        // stage right after the last one needs checking. The add operations left in higher stages
        // have no effect.
        EXPECT_EQ(Stage(DWORD(programme.stages.size()), D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    }
}

TEST_F(FixedMaterialTest, EnvironmentMapUsesSphereCoordinatesWithVFlipped)
{
    auto [material, twin] = NewMaterial(52);
    twin->SetStages(12);
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), DWORD(D3DTSS_TCI_SPHEREMAP));
    EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
    D3DMATRIX matrix{};
    // Expects the identity with the second diagonal entry negated, so v becomes -v. Under wrap
    // addressing that is a vertical flip: 0.25 becomes -0.25, which samples the same place as
    // 0.75.
    device->GetTransform(D3DTS_TEXTURE0, &matrix);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(matrix.m[r][c], r != c ? 0.0f : (r == 1 ? -1.0f : 1.0f)) << r << c;
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
}

TEST_F(FixedMaterialTest, TexturesAndAddressingPerKind)
{
    qzcTexture* first = NewTexture("first");
    qzcTexture* second = NewTexture("second");
    qzcTexture* third = NewTexture("third");
    // Makes a material with up to three textures and returns its twin, ready for SetTextures. Each
    // slot gets its own addressing pair, offset by the slot number, so a sampler that received
    // another slot's modes is noticed.
    auto bind = [&](uint32_t engine) {
        auto [material, twin] = NewMaterial(engine);
        qzcTexture* textures[3] = {first, second, third};
        for (int32_t i = 0; i < material->GetTextureCount() && i < 3; ++i) {
            material->SetTexture(textures[i], i);
            material->SetTextureAddressU(qzTexAddr(qzTEXADDR_MIRROR + i), i);
            material->SetTextureAddressV(qzTexAddr(qzTEXADDR_CLAMP + i), i);
        }
        EXPECT_EQ(material->InitGfxRT(0, nullptr), qzOK);
        // Clearing comes after InitGfxRT so that whatever is found later was put there by
        // SetTextures. No slot is given wrap for U or V, so a sampler still on wrap was left
        // alone.
        for (DWORD stage = 0; stage < 4; ++stage) {
            device->SetTexture(stage, nullptr);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        return twin;
    };
    {
        SCOPED_TRACE("ADST2Lm");
        bind(62)->SetTextures(0);
        for (DWORD stage = 0; stage < 3; ++stage) {
            EXPECT_EQ(Bound(stage), TextureOf(std::vector<qzcTexture*>{first, second, third}[stage]));
            EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSU), DWORD(qzTEXADDR_MIRROR + stage));
            EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSV), DWORD(qzTEXADDR_CLAMP + stage));
        }
    }
    {
        SCOPED_TRACE("ADSNT1: the normal map's sampler keeps its addressing");
        bind(58)->SetTextures(0);
        EXPECT_EQ(Bound(0), TextureOf(first));
        EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
        EXPECT_EQ(Bound(1), TextureOf(second));
        EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), DWORD(qzTEXADDR_MIRROR + 1));
    }
    {
        SCOPED_TRACE("ADSNT1Lm off row 5: white on stage 2, the light map on 3");
        bind(63)->SetTextures(0);
        EXPECT_EQ(Bound(2), TextureOf(gfx->GetWhiteTexture()));
        EXPECT_EQ(Bound(3), TextureOf(third));
        // The addressing follows the texture's slot and not the stage: the light map is slot 2, so
        // stage 3 is expected to have the modes offset by 2.
        EXPECT_EQ(Sampler(3, D3DSAMP_ADDRESSU), DWORD(qzTEXADDR_MIRROR + 2));
        EXPECT_EQ(Sampler(3, D3DSAMP_ADDRESSV), DWORD(qzTEXADDR_CLAMP + 2));
    }
    {
        SCOPED_TRACE("ADSNT1Lm on row 5");
        bind(63)->SetTextures(5);
        EXPECT_EQ(Bound(2), TextureOf(third));
        EXPECT_EQ(Bound(3), nullptr);
    }
    {
        SCOPED_TRACE("shader: no texture");
        // Binds something first, so that finding null afterwards proves SetTextures cleared the
        // stage and not merely that it was empty.
        device->SetTexture(0, TextureOf(first));
        auto [material, twin] = NewMaterial(74);
        twin->SetTextures(0);
        EXPECT_EQ(Bound(0), nullptr);
    }
}

TEST_F(FixedMaterialTest, StandardMaterialBindsItsFirstDiffuseMap)
{
    auto [engine, twin] = NewMaterial(21);
    auto* material = static_cast<qzcMaterialStandard*>(engine);
    qzcTexture* bump = NewTexture("bump");
    qzcTexture* diffuse = NewTexture("diffuse");
    material->GetTextures().add(bump);
    material->GetTextures().add(diffuse);
    // Map info entries run parallel to the texture list. Entry 0 belongs to the bump texture and
    // entry 1, of kind 1, to the diffuse one, so the twin has to search by kind and not simply
    // take the first texture.
    material->GetMapInfo().add(qzsMapInfoV2{3, 0, qzTEXADDR_WRAP, qzTEXADDR_WRAP});
    material->GetMapInfo().add(qzsMapInfoV2{1, 0, qzTEXADDR_MIRRORONCE, qzTEXADDR_BORDER});
    material->DirtyTexture(1);
    material->Synchronize();
    twin->SetTextures(0);
    EXPECT_EQ(Bound(0), TextureOf(diffuse));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_MIRRORONCE));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_BORDER));
    // Without a diffuse map stage 0 has no texture.
    material->GetMapInfo()[1].kind = 2;
    // The kind was changed without marking or synchronising the material again, so SetTextures
    // must look at the map info on each call. The diffuse texture is still bound from the call
    // before and has to be removed.
    twin->SetTextures(0);
    EXPECT_EQ(Bound(0), nullptr);
}

} // namespace
