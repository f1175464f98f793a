// The shader renderer's material twins. SetStates sets the render states
// and sampler addressing an item of the material draws with (and the
// material colour in pixel registers c0 for unlit, c1 for transparent
// materials) and answers the item's blend class, which picks its pass: 0
// opaque (geometry), 1 self-illuminated, 2 alpha. SetTextures binds the
// material's textures to the stages its pixel shaders read. Material kinds
// fold onto four twins by their texture stages (an environment map counts
// as one texture, a light map as one more); the standard material is
// always opaque here.
//
// What always holds: SetStates and SetTextures run on the drawing thread
// and change only the states, registers and stages named above;
// Synchronize runs on the engine thread, and is the only place that writes
// the engine material (the normal-mapped kind turns self-illumination off
// there, once, with a warning).
#pragma once

#include "renderers/d3d9/dx_material.h"

class qzcDxsMaterial : public qzcDxMaterial {
    QZ_CLASS(qzcDxsMaterial)
public:
    static constexpr int32_t kOpaque = 0;
    static constexpr int32_t kSelfIlluminated = 1;
    static constexpr int32_t kAlpha = 2;

    virtual int32_t SetStates() = 0;
    virtual void SetTextures() = 0;

    uint32_t GetVariant() const { return m_variant; }
    uint16_t GetTextureCount() const { return m_textureCount; }

protected:
    qzcDxsMaterial(uint32_t variant, uint16_t textureCount) : m_variant(variant), m_textureCount(textureCount) {}
    // Stage `stage` binds slot `slot`'s texture for this frame.
    void BindSlot(DWORD stage, int32_t slot);
    // Sampler `sampler` takes slot `slot`'s addressing.
    void AddressSampler(DWORD sampler, int32_t slot);

    const uint32_t m_variant;
    const uint16_t m_textureCount;
};

class qzcDxs2MaterialStandard : public qzcDxsMaterial {
    QZ_CLASS(qzcDxs2MaterialStandard)
public:
    int32_t SetStates() override;
    void SetTextures() override;

protected:
    qzcDxs2MaterialStandard() : qzcDxsMaterial(0, 1) {}
};

class qzcDxs2MaterialADST1 : public qzcDxsMaterial {
    QZ_CLASS(qzcDxs2MaterialADST1)
public:
    int32_t SetStates() override;
    void SetTextures() override;

protected:
    qzcDxs2MaterialADST1() : qzcDxsMaterial(0, 1) {}
    qzcDxs2MaterialADST1(uint32_t variant, uint16_t textureCount) : qzcDxsMaterial(variant, textureCount) {}
};

class qzcDxs2MaterialADST2 : public qzcDxs2MaterialADST1 {
    QZ_CLASS(qzcDxs2MaterialADST2)
public:
    int32_t SetStates() override;
    void SetTextures() override;

protected:
    qzcDxs2MaterialADST2() : qzcDxs2MaterialADST1(0, 2) {}
    qzcDxs2MaterialADST2(uint32_t variant, uint16_t textureCount) : qzcDxs2MaterialADST1(variant, textureCount) {}
};

class qzcDxs2MaterialADST3 : public qzcDxs2MaterialADST2 {
    QZ_CLASS(qzcDxs2MaterialADST3)
public:
    int32_t SetStates() override;
    void SetTextures() override;

protected:
    qzcDxs2MaterialADST3() : qzcDxs2MaterialADST2(2, 2) {}
};

class qzcDxs2MaterialADSNT1 : public qzcDxs2MaterialADST1 {
    QZ_CLASS(qzcDxs2MaterialADSNT1)
public:
    // Turns the engine material's self-illumination off (logging once).
    void Synchronize(void* owner) override;
    int32_t SetStates() override;
    void SetTextures() override;

protected:
    qzcDxs2MaterialADSNT1() : qzcDxs2MaterialADST1(0, 3) {}
};
