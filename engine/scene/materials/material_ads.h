// The ADS material kinds: colours (ambient, diffuse, specular) and one to
// three texture slots, each a counted texture with its two address modes.
//
//   qzcMaterialADST1 (50, type 1)   slot 0
//   qzcMaterialADST2 (57, type 3)   slots 0 and 1
//   qzcMaterialADST3 (59, type 5)   slots 0, 1 and 2
// and the kinds that add only their record and type: ADSEnv (52 on ADST1),
// ADSNT1, ADST1Lm and ADSEnvLm (58, 60, 61 on ADST2), ADST2Lm and ADSNT1Lm
// (62, 63 on ADST3). The renderers pick their drawing by class id and type.
//
// Slot choice by index (PickSlot): the getters read slot 1 for index 1 and
// slot 2 for index 2 where the kind has them, slot 0 for any other index.
// The setters choose the same slots, except that ADST3 changes no slot for
// an index outside 0 to 2 (it only stamps). Setting the texture of the
// kind's highest slot also raises texture dirty.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/materials/material_color.h"

struct qzsTextureSlot {
    qzTexAddr addressU = qzTEXADDR_WRAP;
    qzTexAddr addressV = qzTEXADDR_WRAP;
    qztPtr<qzcBaseTexture> texture;
};

class HALVEK_API qzcMaterialADST1 : public qzcColorMaterial {
    QZ_CLASS(qzcMaterialADST1)
public:
    ~qzcMaterialADST1() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    qzMaterialType GetType() const override { return qzMATERIAL_ADST1; }
    int32_t GetTextureCount() const override { return 1; }
    void SetTexture(qzcBaseTexture* texture, int32_t index) override;
    qzcBaseTexture* GetTexture(int32_t index) const override;
    void SetTextureAddressU(qzTexAddr mode, int32_t index) override;
    qzTexAddr GetTextureAddressU(int32_t index) const override;
    void SetTextureAddressV(qzTexAddr mode, int32_t index) override;
    qzTexAddr GetTextureAddressV(int32_t index) const override;

protected:
    qzcMaterialADST1() = default;
    // The slot an index names for the setters, null when the setters change
    // no slot; the getters read slot 0 where this answers null. highest is
    // set to 1 when the slot is the kind's last.
    virtual qzsTextureSlot* PickSlot(int32_t index, int32_t* highest);
    const qzsTextureSlot* ReadSlot(int32_t index) const;
    // Chunks of one slot: the texture reference (none for an empty slot; an
    // older file's reference -1 reads as empty too), U, V.
    static void SaveSlot(qzcStorage* storage, const qzsTextureSlot& slot, uint32_t textureId, uint32_t uId,
                         uint32_t vId);
    // 1 when the chunk belonged to the slot (result in *result).
    static int32_t LoadSlot(const qzsChunk& chunk, qzcStorage* storage, qzsTextureSlot& slot, uint32_t textureId,
                            uint32_t uId, uint32_t vId, qzEcode* result);
    static void CopySlot(qzsTextureSlot& to, const qzsTextureSlot& from, qzcClonage* clonage);

private:
    qzsTextureSlot m_slot0;
};

class HALVEK_API qzcMaterialADSEnv : public qzcMaterialADST1 {
    QZ_CLASS(qzcMaterialADSEnv)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADSENV; }

protected:
    qzcMaterialADSEnv() = default;
};

class HALVEK_API qzcMaterialADST2 : public qzcMaterialADST1 {
    QZ_CLASS(qzcMaterialADST2)
public:
    ~qzcMaterialADST2() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    qzMaterialType GetType() const override { return qzMATERIAL_ADST2; }
    int32_t GetTextureCount() const override { return 2; }

protected:
    qzcMaterialADST2() = default;
    qzsTextureSlot* PickSlot(int32_t index, int32_t* highest) override;

private:
    qzsTextureSlot m_slot1;
};

class HALVEK_API qzcMaterialADSNT1 : public qzcMaterialADST2 {
    QZ_CLASS(qzcMaterialADSNT1)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADSNT1; }

protected:
    qzcMaterialADSNT1() = default;
};

class HALVEK_API qzcMaterialADST1Lm : public qzcMaterialADST2 {
    QZ_CLASS(qzcMaterialADST1Lm)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADST1LM; }

protected:
    qzcMaterialADST1Lm() = default;
};

class HALVEK_API qzcMaterialADSEnvLm : public qzcMaterialADST2 {
    QZ_CLASS(qzcMaterialADSEnvLm)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADSENVLM; }

protected:
    qzcMaterialADSEnvLm() = default;
};

class HALVEK_API qzcMaterialADST3 : public qzcMaterialADST2 {
    QZ_CLASS(qzcMaterialADST3)
public:
    ~qzcMaterialADST3() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    qzMaterialType GetType() const override { return qzMATERIAL_ADST3; }
    int32_t GetTextureCount() const override { return 3; }

protected:
    qzcMaterialADST3() = default;
    qzsTextureSlot* PickSlot(int32_t index, int32_t* highest) override;

private:
    qzsTextureSlot m_slot2;
};

class HALVEK_API qzcMaterialADST2Lm : public qzcMaterialADST3 {
    QZ_CLASS(qzcMaterialADST2Lm)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADST2LM; }

protected:
    qzcMaterialADST2Lm() = default;
};

class HALVEK_API qzcMaterialADSNT1Lm : public qzcMaterialADST3 {
    QZ_CLASS(qzcMaterialADSNT1Lm)
public:
    qzMaterialType GetType() const override { return qzMATERIAL_ADSNT1LM; }

protected:
    qzcMaterialADSNT1Lm() = default;
};
