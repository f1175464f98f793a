// qztDxSceneTwin: what both renderers' scene twins share, over each
// renderer's own sector twin (the scene's 3D content): the lists copied
// from the engine scene in the hand-over (see dx_scene_lists.h), what they
// answer, and what the scene's flags word says of the drawing: bits 2-4
// its clears (see qzDxClearFlags), bits 5-8 the colour-write mask.
//
// What always holds: the lists are written on the engine thread in the
// hand-over only; the drawing thread reads them, and the frames that draw
// a scene change its flags for one drawing and put them back.
#pragma once

#include "renderers/d3d9/dx_scene_lists.h"

template <class Sector>
class qztDxSceneTwin : public Sector {
public:
    // Scene node flag bits.
    static constexpr uint32_t kClearDepth = 0x4;
    static constexpr uint32_t kClearStencil = 0x8;
    static constexpr uint32_t kClearColor = 0x10;
    static constexpr uint32_t kClearBits = kClearDepth | kClearStencil | kClearColor;

    ~qztDxSceneTwin() override { m_lists.Clear(); }

    const qztPtrArray<qzcCamera>& GetCameras() const { return m_lists.cameras; }
    const qztPtrArray<qzcFrame>& GetFrames() const { return m_lists.frames; }
    const qztPtrArray<qzcScene>& GetScenes() const { return m_lists.scenes; }
    qzcFrame* GetBackgroundFrame() const { return m_lists.background; }
    qzcTextureRender* GetRenderTarget() const { return m_lists.target; }
    D3DCOLOR GetBackgroundColor() const { return m_lists.backgroundColor; }
    // The colour-write mask of flag bits 5-8.
    DWORD GetColorWriteMask() const { return (this->m_flags >> 5) & 0xF; }
    // The scene's flags word as the frames that draw a scene change it for
    // one drawing and put it back.
    uint32_t& FlagsForDrawing() { return this->m_flags; }

protected:
    qztDxSceneTwin() = default;

    // The start of a frame's drawing: the scene's target (else the back
    // buffer) selected, the colour-write mask set, the target cleared as
    // the flags say with the background colour, the ambient colour set.
    void BeginTarget(qzcDxGfx* gfx)
    {
        IDirect3DDevice9* device = gfx->GetDevice();
        gfx->SetRenderTarget(m_lists.target);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, GetColorWriteMask());
        if (const DWORD clear = qzDxClearFlags(this->m_flags))
            device->Clear(0, nullptr, clear, m_lists.backgroundColor, 1.0f, 0);
        qzsColor8 ambient;
        ambient.set(this->m_ambient);
        device->SetRenderState(D3DRS_AMBIENT, uint32_t(ambient));
    }

    qzsDxSceneLists m_lists;
};
