// The UV frame twin shared by both renderers: the texture layout of one
// channel of an extended mesh drawn flat inside the frame's rectangle,
// every consecutive vertex triple a triangle at its texture coordinates,
// in the frame's colour and opacity, optionally with a texture laid over
// it from the vertices' positions. The positions (u, v, 1) are written
// once into a managed vertex buffer when the twin opens, so they survive
// device resets.
//
// No class record of its own: each renderer derives its registered twin
// from it (the log lines name that class) and says whether lighting is
// switched on around the draw (the frame's colour then comes from the
// material's ambient and diffuse alpha).
//
// What always holds: the buffer exists only between a successful InitGfx
// and ReleaseGfx; without it Render draws nothing.
#pragma once

#include "renderers/d3d9/dx_frame_picture.h"

class qzcDxFrameUV : public qzcDxFrame {
public:
    ~qzcDxFrameUV() override;

    // 0; -1 (with an error line) when the frame's mesh is not an extended
    // mesh; 3 (with an error line) when the buffer cannot be made.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Render(void* owner) override;

    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_buffer; }
    int32_t GetVertexCount() const { return m_vertexCount; }

protected:
    explicit qzcDxFrameUV(bool lightingAround) : m_lightingAround(lightingAround) {}

private:
    void ReleaseBuffer();

    bool m_lightingAround;
    IDirect3DVertexBuffer9* m_buffer = nullptr;
    int32_t m_vertexCount = 0;
};
