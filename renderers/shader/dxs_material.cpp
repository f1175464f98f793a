// The shader renderer's material twins (see dxs_material.h).
#include "renderers/shader/dxs_material.h"

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_ids.h"

// Translates engine materials into Direct3D 9 state for the item about to be drawn. SetStates
// works from the twin's m_flags and the owning engine material and returns the blend class that
// chooses the pass, while SetTextures fills the texture stages. The ADST and ADSNT kinds build on
// ADST1, which does the culling, blending, alpha test and depth write, and add samplers for their
// further slots. Device state persists between draws, so ADST1 writes both the on and the off case
// of each switch.
QZ_DEFINE_ABSTRACT_CLASS(qzcDxsMaterial, DxsMaterial, qzDXS_MATERIAL_ID, {qzDX_MATERIAL_ID})
QZ_DEFINE_CLASS(qzcDxs2MaterialStandard, Dxs2MaterialStandard, qzDXS_MATERIAL_STANDARD_ID, {qzDXS_MATERIAL_ID})
QZ_DEFINE_CLASS(qzcDxs2MaterialADST1, Dxs2MaterialADST1, qzDXS_MATERIAL_ADST1_ID, {qzDXS_MATERIAL_ID})
QZ_DEFINE_CLASS(qzcDxs2MaterialADST2, Dxs2MaterialADST2, qzDXS_MATERIAL_ADST2_ID, {qzDXS_MATERIAL_ADST1_ID})
QZ_DEFINE_CLASS(qzcDxs2MaterialADST3, Dxs2MaterialADST3, qzDXS_MATERIAL_ADST3_ID, {qzDXS_MATERIAL_ADST2_ID})
QZ_DEFINE_CLASS(qzcDxs2MaterialADSNT1, Dxs2MaterialADSNT1, qzDXS_MATERIAL_ADSNT1_ID, {qzDXS_MATERIAL_ADST1_ID})

namespace {

// The map kind that SetTextures of the standard material looks for.
constexpr uint32_t kMapKindTexture = 1;

IDirect3DDevice9* Device()
{
    qzcDxGfx* gfx = qzGetDxGfx();
    return gfx ? gfx->GetDevice() : nullptr;
}

void SetCulling(IDirect3DDevice9* device, uint32_t flags)
{
    // Clockwise faces are culled, so counter-clockwise ones count as front faces here, the reverse
    // of the Direct3D default.
    device->SetRenderState(D3DRS_CULLMODE, (flags & qzMATERIAL_TWO_SIDED) ? D3DCULL_NONE : D3DCULL_CW);
}

} // namespace

void qzcDxsMaterial::BindSlot(DWORD stage, int32_t slot)
{
    IDirect3DDevice9* device = Device();
    qzcDxTexture* twin = GetTextureTwin(slot);
    // A slot without a twin clears the stage, so the texture of an earlier draw does not show on
    // this material.
    if (device)
        device->SetTexture(stage, twin ? twin->GetTexture() : nullptr);
}

void qzcDxsMaterial::AddressSampler(DWORD sampler, int32_t slot)
{
    IDirect3DDevice9* device = Device();
    const auto* material = static_cast<const qzcMaterial*>(GetOwner());
    if (!device || !material)
        return;
    // The engine's addressing values go to the device by a plain cast, so they must keep the
    // numbering of D3DTEXTUREADDRESS.
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, DWORD(material->GetTextureAddressU(slot)));
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, DWORD(material->GetTextureAddressV(slot)));
}

int32_t qzcDxs2MaterialStandard::SetStates()
{
    // Touches culling alone; blending, alpha test and depth write stay as the caller left them.
    if (IDirect3DDevice9* device = Device())
        SetCulling(device, m_flags);
    return kOpaque;
}

void qzcDxs2MaterialStandard::SetTextures()
{
    IDirect3DDevice9* device = Device();
    auto* material = static_cast<qzcMaterialStandard*>(GetOwner());
    if (!device || !material)
        return;
    const qztArray<qzsMapInfoV2>& maps = material->GetMapInfo();
    // The first map of the texture kind wins and later ones are ignored.
    for (int32_t i = 0; i < maps.size(); ++i)
        if (maps[i].kind == kMapKindTexture) {
            BindSlot(0, i);
            AddressSampler(0, 0);
            return;
        }
    // Without a texture map the shared white texture takes stage 0; if that is missing too, the
    // stage is cleared.
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcTexture* white = gfx ? gfx->GetWhiteTexture() : nullptr;
    auto* twin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
    device->SetTexture(0, twin ? twin->GetTexture() : nullptr);
}

int32_t qzcDxs2MaterialADST1::SetStates()
{
    IDirect3DDevice9* device = Device();
    const auto* material = static_cast<const qzcMaterial*>(GetOwner());
    if (!device || !material) {
        // A missing material is logged, a missing device is not; both answer opaque with no state
        // touched.
        if (!material)
            qzLogError("qzcDxs2MaterialADST1::SetStates -> no user data\n");
        return kOpaque;
    }
    const qzsColor32& diffuse = material->GetDiffuse();
    const float colour[4] = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    int32_t blendClass = kOpaque;
    if (m_flags & qzMATERIAL_UNLIT)
        blendClass = kSelfIlluminated;
    SetCulling(device, m_flags);
    // Tested after the unlit flag so that transparency wins: a material with both answers kAlpha
    // and loads its colour into c1, not c0.
    if (m_flags & qzMATERIAL_TRANSPARENT) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Blend factors and operator are cast unchanged, so the engine's values must equal the
        // D3DBLEND and D3DBLENDOP ones.
        device->SetRenderState(D3DRS_SRCBLEND, DWORD(material->GetSourceBlendMode()));
        device->SetRenderState(D3DRS_DESTBLEND, DWORD(material->GetTargetBlendMode()));
        device->SetRenderState(D3DRS_BLENDOP, DWORD(material->GetBlendingOperator()));
        device->SetPixelShaderConstantF(1, colour, 1);
        blendClass = kAlpha;
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    // The glow colour only for glowing items: an unlit alpha item's c0 is
    // the ambient the alpha pass gives it, which a colour recorded here
    // would overwrite at every draw.
    if (blendClass == kSelfIlluminated)
        device->SetPixelShaderConstantF(0, colour, 1);
    if (m_flags & qzMATERIAL_PUNCH_THROUGH) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        // Scales a bias of 0 to 1 to the 0 to 255 alpha reference and cuts the fraction: 0.5 gives
        // 127.5, stored as 127. A bias outside that range does not fit the reference.
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(material->GetPunchThroughBias() * 255.0f));
    } else {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, (m_flags & qzMATERIAL_NO_ZWRITE) ? FALSE : TRUE);
    AddressSampler(0, 0);
    return blendClass;
}

void qzcDxs2MaterialADST1::SetTextures() { BindSlot(0, 0); }

int32_t qzcDxs2MaterialADST2::SetStates()
{
    // The base call does all the shared states and decides the class; this kind only adds the
    // addressing of its second slot.
    const int32_t blendClass = qzcDxs2MaterialADST1::SetStates();
    AddressSampler(1, 1);
    return blendClass;
}

void qzcDxs2MaterialADST2::SetTextures()
{
    BindSlot(0, 0);
    BindSlot(1, 1);
}

int32_t qzcDxs2MaterialADST3::SetStates()
{
    int32_t blendClass = qzcDxs2MaterialADST2::SetStates();
    // Overrides the class from the base call, so an unlit material of this kind goes to the alpha
    // pass instead of the self-illuminated one.
    if (m_flags & qzMATERIAL_UNLIT)
        blendClass = kAlpha;
    AddressSampler(2, 2);
    return blendClass;
}

void qzcDxs2MaterialADST3::SetTextures()
{
    BindSlot(0, 0);
    BindSlot(1, 1);
    BindSlot(2, 2);
}

void qzcDxs2MaterialADSNT1::Synchronize(void* owner)
{
    auto* material = static_cast<qzcMaterial*>(owner);
    if (material && material->GetFlags().isEnable(qzMATERIAL_UNLIT)) {
        qzLogWarning("SelfIllum with normalmap!!!\n");
        // The flag is lowered on the engine material before the base class synchronises from it.
        // The warning returns only if something raises the flag again.
        qzFlags flags = material->GetFlags();
        material->SetFlags(flags.lower(qzMATERIAL_UNLIT));
    }
    qzcDxs2MaterialADST1::Synchronize(owner);
}

int32_t qzcDxs2MaterialADSNT1::SetStates()
{
    const int32_t blendClass = qzcDxs2MaterialADST1::SetStates();
    AddressSampler(1, 1);
    // Slots 1 and 2 get their own addressing, matching the stages that SetTextures binds; slot 0
    // was done by the base call.
    AddressSampler(2, 2);
    return blendClass;
}

void qzcDxs2MaterialADSNT1::SetTextures()
{
    BindSlot(0, 0);
    BindSlot(1, 1);
    BindSlot(2, 2);
}
