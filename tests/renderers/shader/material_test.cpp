// Material twins: the states, colour registers and blend class each kind
// answers by its flags, the normal-mapped kind refusing self-illumination
// on the engine thread, and the textures bound.
#include "renderers/shader/dxs_material.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace {

// Each helper reads back from the Direct3D device, so a check sees what reached the device and not
// what the twin believes it set.
class ShaderMaterialTest : public StartedShaderTest {
protected:
    // The twin is the material's own render object, reached by an unchecked downcast: the class id
    // must be one whose twin is a qzcDxsMaterial. A null twin stays null through the cast.
    std::pair<qzcMaterial*, qzcDxsMaterial*> NewMaterial(uint32_t engine)
    {
        auto* material = New<qzcMaterial>(engine);
        return {material, static_cast<qzcDxsMaterial*>(material->GetRender())};
    }
    DWORD State(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }
    std::array<float, 4> PixelRegister(UINT reg)
    {
        std::array<float, 4> value{};
        device->GetPixelShaderConstantF(reg, value.data(), 1);
        return value;
    }
    IDirect3DBaseTexture9* Bound(DWORD stage)
    {
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        // GetTexture adds a reference, which is given back at once. The returned pointer is for
        // comparing only; the caller owns nothing.
        if (texture)
            texture->Release();
        return texture;
    }
};

TEST_F(ShaderMaterialTest, FlagsGiveStatesRegistersAndBlendClass)
{
    // A marker that differs from the diffuse colour in every component: a register still holding
    // it after SetStates was not written.
    const std::array<float, 4> none{9, 9, 9, 9};
    const struct {
        uint32_t engine;
        uint32_t flags;
        int32_t blendClass;
        DWORD cull, blend, test, ref, zWrite;
        // True expects the diffuse colour in that pixel shader register, false expects the marker
        // untouched. The opaque unlit rows load c0, the transparent ones c1, the lit opaque ones
        // neither.
        bool c0, c1;
    } rows[] = {
        {50, qzMATERIAL_TRANSPARENT | qzMATERIAL_PUNCH_THROUGH, 2, D3DCULL_CW, TRUE, TRUE, 127, TRUE, false, true},
        {50, qzMATERIAL_UNLIT, 1, D3DCULL_CW, FALSE, FALSE, 0, TRUE, true, false},
        {52, qzMATERIAL_TWO_SIDED | qzMATERIAL_NO_ZWRITE, 0, D3DCULL_NONE, FALSE, FALSE, 0, FALSE, false, false},
        // Unlit and blended: an alpha item, whose c0 the alpha pass loads.
        {57, qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT, 2, D3DCULL_CW, TRUE, FALSE, 0, TRUE, false, true},
        {62, qzMATERIAL_UNLIT, 2, D3DCULL_CW, FALSE, FALSE, 0, TRUE, true, false},
        {62, 0, 0, D3DCULL_CW, FALSE, FALSE, 0, TRUE, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.engine << " flags " << row.flags);
        auto [material, twin] = NewMaterial(row.engine);
        ASSERT_NE(twin, nullptr);
        material->SetFlags(qzFlags(row.flags));
        material->SetDiffuse(qzsColor32(0.25f, 0.5f, 0.75f, 0.5f));
        // The row with punch-through expects this as a reference of 127: 0.5 × 255 is 127.5 and
        // the fraction is dropped.
        material->SetPunchThroughBias(0.5f);
        material->Synchronize();
        // Device state outlives a row, so the registers and the alpha reference are reset each
        // time. Otherwise the 127 of the first row would still stand in the second, which expects
        // 0.
        device->SetPixelShaderConstantF(0, none.data(), 1);
        device->SetPixelShaderConstantF(1, none.data(), 1);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        EXPECT_EQ(twin->SetStates(), row.blendClass);
        EXPECT_EQ(State(D3DRS_CULLMODE), row.cull);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), row.blend);
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), row.test);
        EXPECT_EQ(State(D3DRS_ALPHAREF), row.ref);
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), row.zWrite);
        // These components are exact in binary, so the registers can be compared without a
        // tolerance.
        const std::array<float, 4> diffuse{0.25f, 0.5f, 0.75f, 0.5f};
        EXPECT_EQ(PixelRegister(0), row.c0 ? diffuse : none);
        EXPECT_EQ(PixelRegister(1), row.c1 ? diffuse : none);
    }
}

TEST_F(ShaderMaterialTest, ABlendedMaterialSetsItsBlendStates)
{
    auto [material, twin] = NewMaterial(50);
    material->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT));
    // Direct3D values are cast to the engine's enums and must come back unchanged, which holds
    // only while both number their modes alike.
    material->SetSourceBlendMode(qzBlending(D3DBLEND_ONE));
    material->SetTargetBlendMode(qzBlending(D3DBLEND_INVSRCCOLOR));
    material->SetBlendingOperator(qzBlendingOperator(D3DBLENDOP_REVSUBTRACT));
    material->Synchronize();
    EXPECT_EQ(twin->SetStates(), 2);
    EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCCOLOR));
    EXPECT_EQ(State(D3DRS_BLENDOP), DWORD(D3DBLENDOP_REVSUBTRACT));
}

TEST_F(ShaderMaterialTest, TheNormalMappedKindRefusesSelfIlluminationOnce)
{
    auto [material, twin] = NewMaterial(58);
    material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    // Cleared here so that both counts below cover the two synchronisations and nothing earlier.
    log.Clear();
    material->Synchronize();
    // Mended on the engine thread: the engine material is lit from the
    // synchronisation on, and drawing writes nothing back.
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: SelfIllum with normalmap!!!\n"), 1);
    EXPECT_FALSE(material->GetFlags().isEnable(qzMATERIAL_UNLIT));
    EXPECT_EQ(twin->SetStates(), 0);
    // The first call removed the unlit flag, so this one finds nothing to refuse and the count
    // stays at 1.
    material->Synchronize();
    EXPECT_EQ(twin->SetStates(), 0);
    EXPECT_EQ(log.Count(LogLine::Warning, "Warning: SelfIllum with normalmap!!!\n"), 1);
}

TEST_F(ShaderMaterialTest, CullingFollowsEachMaterial)
{
    auto [twoSided, first] = NewMaterial(50);
    auto [oneSided, second] = NewMaterial(50);
    twoSided->SetFlags(qzFlags(qzMATERIAL_TWO_SIDED));
    twoSided->Synchronize();
    // Both are synchronised before either sets its states, so the cull mode has to come from each
    // SetStates call and not from whichever material was synchronised last.
    oneSided->Synchronize();
    first->SetStates();
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    // The device still holds the first material's D3DCULL_NONE, so a one-sided material must write
    // its mode and not rely on a default.
    second->SetStates();
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
}

TEST_F(ShaderMaterialTest, StandardMaterialWithoutADiffuseMapBindsWhite)
{
    auto [engine, twin] = NewMaterial(21);
    auto* material = static_cast<qzcMaterialStandard*>(engine);
    // The only map entry is of kind 2, the kind for which mesh_ex_test.cpp expects a vertex stride
    // without texture coordinates.
    material->GetMapInfo().add(qzsMapInfoV2{2, 0, qzTEXADDR_WRAP, qzTEXADDR_WRAP});
    material->SetFlags(qzFlags(qzMATERIAL_TRANSPARENT | qzMATERIAL_UNLIT));
    material->Synchronize();
    // Switched off beforehand to show that SetStates leaves blending off: the flags that give
    // class 57 blend class 2 leave this material at 0.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    EXPECT_EQ(twin->SetStates(), 0);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    twin->SetTextures();
    qzcTexture* white = gfx->GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    // Compared by identity: the renderer's shared white texture itself must be bound, not merely a
    // white one.
    EXPECT_EQ(Bound(0), static_cast<qzcDxTexture*>(white->GetRender())->GetTexture());
}

TEST_F(ShaderMaterialTest, VariantAndTextureCountWords)
{
    const struct {
        uint32_t engine;
        uint32_t variant;
        uint16_t textures;
    } rows[] = {{21, 0, 1}, {50, 0, 1}, {57, 0, 2}, {62, 2, 2}, {58, 0, 3}};
    for (const auto& row : rows) {
        // Nothing is flagged, bound or synchronised before the questions, so both answers follow
        // from the class alone; the count is not that of textures already set.
        auto [material, twin] = NewMaterial(row.engine);
        EXPECT_EQ(twin->GetVariant(), row.variant) << row.engine;
        EXPECT_EQ(twin->GetTextureCount(), row.textures) << row.engine;
    }
}

} // namespace
