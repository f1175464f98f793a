// The fixed-function material twins. Each engine material kind gets a twin
// that answers, for a render item, a render-state record and a bucket (its
// kind's unlit or lit bucket, 20 when blended), the D3DMATERIAL9 of
// fixed-function lighting, its texture-stage programme and its texture
// bindings, with the coordinate sets each stage reads on the item's layout
// row. There are no shaders: a shader material draws as a plain untextured
// lit surface.
//
// What always holds: BuildStates, SetStages and SetTextures run on the
// drawing thread and read the engine material (its values do not change
// while a frame is drawn: the hand-over keeps the engine thread out);
// SetStages leaves the stage after the programme's last disabled.
#pragma once

#include "renderers/d3d9/dx_material.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsMaterial : public qzcDxMaterial {
    QZ_CLASS(qzcDxnsMaterial)
public:
    // The record and material for an item of this material on a layout
    // row, culling counter-clockwise for a mirrored object; the bucket.
    virtual int32_t BuildStates(int32_t row, qzsDxnsStateRecord* record, int32_t mirrored);
    // The texture-stage programme of a bucket.
    virtual void SetStages(int32_t bucket);
    // Binds the textures and sampler addressing of a layout row.
    virtual void SetTextures(int32_t row);

    const D3DMATERIAL9& GetMaterial() const { return m_material; }

protected:
    qzcDxnsMaterial() = default;
    // The buckets of the kind, unlit and lit.
    virtual int32_t UnlitBucket(int32_t row) const = 0;
    virtual int32_t LitBucket(int32_t row) const = 0;
    // Stage `stage` binds slot `slot`'s texture; the sampler gets the
    // slot's addressing when asked.
    void BindSlot(DWORD stage, int32_t slot, bool addressing);
    // Stages 0 to stages - 1 read the layout row's texture pairs in order,
    // the last one repeated past the row's pairs (a row without pairs: set
    // n for stage n). On a tangent stream the pairs begin after the
    // tangent's set, which no texture reads.
    static void ReadPairs(int32_t row, DWORD stages);
    // Stages 0 to stages - 1 read set n for stage n.
    static void ReadSets(DWORD stages);

    D3DMATERIAL9 m_material{};
};

#define QZ_DXNS_MATERIAL(Name, Parent)                                              \
    class Name : public Parent {                                                     \
        QZ_CLASS(Name)                                                               \
    public:                                                                          \
        void SetStages(int32_t bucket) override;                                     \
        void SetTextures(int32_t row) override;                                      \
                                                                                     \
    protected:                                                                       \
        Name() = default;                                                            \
        int32_t UnlitBucket(int32_t row) const override;                             \
        int32_t LitBucket(int32_t row) const override;                               \
    };

QZ_DXNS_MATERIAL(qzcDxnsMaterialStandard, qzcDxnsMaterial)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADST1, qzcDxnsMaterial)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADST1Lm, qzcDxnsMaterialADST1)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADSEnv, qzcDxnsMaterialADST1)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADST2, qzcDxnsMaterialADST1)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADST2Lm, qzcDxnsMaterialADST2)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADSNT1, qzcDxnsMaterial)
QZ_DXNS_MATERIAL(qzcDxnsMaterialADSNT1Lm, qzcDxnsMaterialADSNT1)

class qzcDxnsMaterialShader : public qzcDxnsMaterial {
    QZ_CLASS(qzcDxnsMaterialShader)
public:
    int32_t BuildStates(int32_t row, qzsDxnsStateRecord* record, int32_t mirrored) override;
    void SetStages(int32_t bucket) override;
    void SetTextures(int32_t row) override;

protected:
    qzcDxnsMaterialShader() = default;
    int32_t UnlitBucket(int32_t) const override { return 10; }
    int32_t LitBucket(int32_t) const override { return 10; }
};
