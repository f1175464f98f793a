// qzcMaterial (class 14): how the faces of a drawable object are shaded.
// Blend state, punch-through bias and render flags shared by every kind,
// and the virtual accessors of colours and textures that the kinds answer
// (material_ads.h, material_standard.h, material_shader.h); the base warns
// and answers neutrally for every field it does not have.
//
// What must always hold:
// - A change the renderer twin must see stores the renderer singleton's
//   current frame counter in the change stamp; the twin takes the
//   material's state again whenever the stamp differs from the frame it last
//   took it at. Without a renderer there is no twin and the stamp is left
//   as it was.
// - The twin is taken only in the creation step, never copied or loaded.
// - Blend values read from a file lie in their Direct3D 9 ranges
//   (operator 1 to 5, modes 1 to 15): anything else becomes the default.
#pragma once

#include "engine/foundation/color.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"

class qzcBaseTexture;

// GetType: the renderers choose their drawing by class id and this code.
enum qzMaterialType : int32_t {
    qzMATERIAL_BASE = 0,  // base, standard and shader materials
    qzMATERIAL_ADST1 = 1,
    qzMATERIAL_ADSENV = 2,
    qzMATERIAL_ADST2 = 3,
    qzMATERIAL_ADSNT1 = 4,
    qzMATERIAL_ADST3 = 5,
    qzMATERIAL_ADST1LM = 6,
    qzMATERIAL_ADSENVLM = 7,
    qzMATERIAL_ADST2LM = 8,
    qzMATERIAL_ADSNT1LM = 9,
};

// Direct3D 9 blend factors, handed to the device unchanged.
enum qzBlending : int32_t {
    qzBLEND_ZERO = 1,
    qzBLEND_ONE = 2,
    qzBLEND_SRCCOLOR = 3,
    qzBLEND_INVSRCCOLOR = 4,
    qzBLEND_SRCALPHA = 5,
    qzBLEND_INVSRCALPHA = 6,
    qzBLEND_DESTALPHA = 7,
    qzBLEND_INVDESTALPHA = 8,
    qzBLEND_DESTCOLOR = 9,
    qzBLEND_INVDESTCOLOR = 10,
    qzBLEND_SRCALPHASAT = 11,
    qzBLEND_BOTHSRCALPHA = 12,
    qzBLEND_BOTHINVSRCALPHA = 13,
    qzBLEND_BLENDFACTOR = 14,
    qzBLEND_INVBLENDFACTOR = 15,
};

// Direct3D 9 blend operations.
enum qzBlendingOperator : int32_t {
    qzBLENDOP_ADD = 1,
    qzBLENDOP_SUBTRACT = 2,
    qzBLENDOP_REVSUBTRACT = 3,
    qzBLENDOP_MIN = 4,
    qzBLENDOP_MAX = 5,
};

// Direct3D 9 texture address modes.
enum qzTexAddr : int32_t {
    qzTEXADDR_WRAP = 1,
    qzTEXADDR_MIRROR = 2,
    qzTEXADDR_CLAMP = 3,
    qzTEXADDR_BORDER = 4,
    qzTEXADDR_MIRRORONCE = 5,
};

// Flag bits. Bits 2 and 6 have no accessor: they are kept as loaded.
enum qzMaterialFlag : uint32_t {
    qzMATERIAL_UNLIT = 0x1,
    qzMATERIAL_TRANSPARENT = 0x2,
    qzMATERIAL_SORTED = 0x8,
    qzMATERIAL_PUNCH_THROUGH = 0x10,
    qzMATERIAL_TWO_SIDED = 0x20,
    qzMATERIAL_NO_ZWRITE = 0x80,
};

class HALVEK_API qzcMaterial : public qzcNamable {
    QZ_CLASS(qzcMaterial)
public:
    ~qzcMaterial() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    // The accessors of the kinds, in their fixed virtual order.
    virtual qzMaterialType GetType() const;
    virtual const qzsColor32& GetAmbient() const;
    virtual void SetAmbient(const qzsColor32& color);
    virtual const qzsColor32& GetDiffuse() const;
    virtual void SetDiffuse(const qzsColor32& color);
    virtual const qzsColor32& GetSpecular() const;
    virtual void SetSpecular(const qzsColor32& color);
    virtual float GetGlossiness() const;
    virtual void SetGlossiness(float value);
    virtual float GetSpecularLevel() const;
    virtual void SetSpecularLevel(float value);
    virtual float GetOpacity() const;
    virtual void SetOpacity(float value);
    virtual int32_t GetTextureCount() const;
    virtual void SetTexture(qzcBaseTexture* texture, int32_t index);
    virtual qzcBaseTexture* GetTexture(int32_t index) const;
    virtual void SetTextureAddressU(qzTexAddr mode, int32_t index);
    virtual qzTexAddr GetTextureAddressU(int32_t index) const;
    virtual void SetTextureAddressV(qzTexAddr mode, int32_t index);
    virtual qzTexAddr GetTextureAddressV(int32_t index) const;

    // The flag word as a whole; none of these stamps.
    qzFlags GetFlags() const { return m_flags; }
    void SetFlags(qzFlags flags) { m_flags = flags; }
    int32_t IsFlagEnable(uint32_t mask) const { return m_flags.isEnable(mask); }
    void SetFlag(uint32_t mask, int32_t on) { m_flags.set(mask, on); }

    // These three stamp the change.
    void EnableTwoSided(int32_t on);
    void EnableTransparency(int32_t on);
    void EnablePunchThrough(int32_t on);
    // These three do not (lighting and depth write are stored inverted).
    void EnableLighting(int32_t on) { m_flags.set(qzMATERIAL_UNLIT, !on); }
    void EnableSorting(int32_t on) { m_flags.set(qzMATERIAL_SORTED, on); }
    void EnableZWrite(int32_t on) { m_flags.set(qzMATERIAL_NO_ZWRITE, !on); }

    int32_t IsLit() const { return !m_flags.isEnable(qzMATERIAL_UNLIT); }
    int32_t IsTransparent() const { return m_flags.isEnable(qzMATERIAL_TRANSPARENT); }
    int32_t IsSorted() const { return m_flags.isEnable(qzMATERIAL_SORTED); }
    int32_t IsCrunched() const { return m_flags.isEnable(qzMATERIAL_PUNCH_THROUGH); }
    int32_t IsTwoSided() const { return m_flags.isEnable(qzMATERIAL_TWO_SIDED); }
    int32_t IsZWritten() const { return !m_flags.isEnable(qzMATERIAL_NO_ZWRITE); }

    // The setters stamp the change.
    void SetBlendingOperator(qzBlendingOperator op);
    void SetSourceBlendMode(qzBlending mode);
    void SetTargetBlendMode(qzBlending mode);
    void SetPunchThroughBias(float bias);
    qzBlendingOperator GetBlendingOperator() const { return m_operator; }
    qzBlending GetSourceBlendMode() const { return m_source; }
    qzBlending GetTargetBlendMode() const { return m_target; }
    float GetPunchThroughBias() const { return m_bias; }

    // Stamps the change with the renderer's current frame counter and
    // counts it.
    void Dirty();
    uint32_t GetFrame() const { return m_frame; }
    // The changes stamped so far: two in one frame share a stamp, never a
    // count.
    uint32_t GetChangeCount() const { return m_changes; }
    void DirtyTexture(int32_t value) { m_textureDirty = value; }
    int32_t IsTextureDirty() const { return m_textureDirty; }

    qzcRenderable* GetRender() const { return m_render; }
    // Hands this material to its twin; nothing without a twin.
    void Synchronize();

protected:
    qzcMaterial() = default;
    qzcMaterial(const qzcMaterial&) = delete;
    qzcMaterial& operator=(const qzcMaterial&) = delete;

private:
    qztPtr<qzcRenderable> m_render;
    qzBlendingOperator m_operator = qzBLENDOP_ADD;
    qzBlending m_source = qzBLEND_SRCALPHA;
    qzBlending m_target = qzBLEND_INVSRCALPHA;
    float m_bias = 0.25f;
    qzFlags m_flags;
    uint32_t m_frame = 0xFFFFFFFFu;
    uint32_t m_changes = 0;
    int32_t m_textureDirty = 1;
};
