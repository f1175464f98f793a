// qzcDxTextureAnimated: the twin of an engine animated texture (a list of
// textures and a clock). It holds the twins of the listed textures and the
// clock, and binds the texture of the clock's current frame: frame
// floor(current frame) modulo the count, so a clock at 30 frames per second
// shows 30 pictures per second. The listed textures upload themselves; the
// twin owns no device resource of its own.
//
// What always holds: the frame twins and the clock are counted while held,
// from InitGfx to ReleaseGfx (or the twin's end). GetTexture runs on the
// drawing thread, InitGfx / ReleaseGfx on the engine thread under the
// hand-over.
#pragma once

#include "renderers/d3d9/dx_texture.h"

class qzcDxTextureAnimated : public qzcDxTexture {
    QZ_CLASS(qzcDxTextureAnimated)
public:
    ~qzcDxTextureAnimated() override;

    // Takes the owner's texture twins in order and its clock: 0 (-1
    // without an owner).
    qzEcode InitGfx(void* owner) override;
    // Drops them.
    void ReleaseGfx(void* owner) override;
    // The current frame's texture; null without frames.
    IDirect3DBaseTexture9* GetTexture() override;

    int32_t GetFrameCount() const { return m_frames.size(); }
    // The frame shown at a clock frame (0 without frames).
    int32_t FrameAt(float clockFrame) const;

protected:
    qzcDxTextureAnimated() = default;

private:
    void Drop();

    qztPtrArray<qzcDxTexture> m_frames;
    qztPtr<qzcClock> m_clock;
};
