// qzcDxnsGfx: the device of the fixed-function renderer Quellin, derived
// from the Direct3D 9 layer's device object. It maps engine classes to the
// fixed-function twins, keeps the buffers every twin shares (the colour
// buffer of CPU lighting, the pastille buffer and its declaration, a white
// material), a cache of the render states of the last state record applied,
// the vertex declarations of the engine's stream layouts with or without a
// colour stream, and the developer chord that toggles the debug frame.
//
// What always holds: the device is the renderer singleton from its
// construction to its destruction (qzGetDxnsGfx). The state cache matches
// the device's render states whenever every change of those eight states
// goes through ApplyStateRecord (or ForceStateRecord after a change made
// elsewhere). The shared buffers exist between InitDatas and ReleaseDatas,
// which run on the engine thread while no frame is drawn; twins use them on
// the drawing thread.
#pragma once

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsGfx : public qzcDxGfx {
    QZ_CLASS(qzcDxnsGfx)
public:
    // Bytes of the shared buffers and entries of the colour array.
    static constexpr UINT kColorBufferBytes = 0x200000;
    static constexpr int32_t kColorEntries = 0x200000;
    static constexpr UINT kPastilleBufferBytes = 0x480000;
    static constexpr UINT kPastilleVertexBytes = 24;

    ~qzcDxnsGfx() override;

    qzcRenderable* Create(uint32_t classId) override;
    qzEcode Init(const qzsGfxInfo& settings) override;
    qzEcode InitDatas() override;
    void ReleaseDatas() override;

    // The declaration of a stream layout row (positions on stream 0, the
    // row's two lists on streams 1 and 2) with, when colourStream is not
    // -1, two float colours on that stream; made once per row.
    IDirect3DVertexDeclaration9* BuildVertexDeclaration(int32_t row, int32_t colourStream);
    // Sets the record's states that differ from the cache.
    void ApplyStateRecord(const qzsDxnsStateRecord* record);
    // Makes the next ApplyStateRecord of this record set all its states.
    void ForceStateRecord(const qzsDxnsStateRecord* record);
    // The developer chord Right Alt + Shift + F2: toggles the layer's
    // debug-frame flag once per press; while the flag is on, the layer's
    // debug frame is synchronised and drawn (in the 2D states).
    void CheckDebugFrameKey();
    int IsDebugFrameOn() const { return IsDebugFrameEnable(); }

    int IsCpuLighting() const { return m_cpuLighting; }
    qztArray<float>& GetColors() { return m_colors; }
    IDirect3DVertexBuffer9* GetColorBuffer() const { return m_colorBuffer; }
    // The pastilles' dynamic buffer, made by the first pastille drawn on
    // this device (4.5 MB that a game without pastilles never fills: the
    // renderer's start does not pay for it); null, said once in the log,
    // when it cannot be made, and then no pastille is drawn. On the thread
    // that draws the frame.
    IDirect3DVertexBuffer9* GetPastilleBuffer();
    IDirect3DVertexDeclaration9* GetPastilleDeclaration() const { return m_pastilleDeclaration; }
    const D3DMATERIAL9& GetWhiteMaterial() const { return m_whiteMaterial; }

protected:
    qzcDxnsGfx();

private:
    void ReleaseVertexDeclarations();

    uint32_t m_stateKey = 0;
    uint32_t m_stateValues[8] = {};
    int m_cpuLighting = 0;
    // Four floats an entry while CPU lighting is on.
    qztArray<float> m_colors;
    IDirect3DVertexBuffer9* m_colorBuffer = nullptr;
    IDirect3DVertexBuffer9* m_pastilleBuffer = nullptr;
    bool m_pastilleBufferRefused = false;
    IDirect3DVertexDeclaration9* m_pastilleDeclaration = nullptr;
    D3DMATERIAL9 m_whiteMaterial{};
    qztArray<IDirect3DVertexDeclaration9*> m_rowDeclarations;
    bool m_debugChordLatched = false;
};

// The fixed-function device while one exists, else null.
qzcDxnsGfx* qzGetDxnsGfx();
// The statistics of the frame being drawn, null without a renderer.
qzsGfxStat* qzDxnsStatistics();
