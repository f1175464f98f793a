// The textured 2D frame twins shared by both renderers: the picture frame,
// the plain background (a picture that then lays its background texture's
// depth into the depth buffer) and the background-with-frames (a picture,
// then its child pictures drawn into the depth buffer only, where their
// alpha passes 127). They draw pre-transformed quads in pixels of the
// current viewport through the fixed-function pipeline, from the 2D frame
// state (qzDxSetFrameState) that the scene sets before its frames.
//
// These classes carry no class record of their own: each renderer derives
// its registered twins from them (its own ids, names and log texts) and
// chooses whether a frame whose texture gives nothing falls back to the
// device's white texture and its size.
//
// What always holds: Synchronize runs on the engine thread during the
// hand-over and is the only writer of the copies; Render runs on the
// drawing thread and leaves the 2D frame state as it found it (blending
// and the frame's own sampler filters aside).
#pragma once

#include "engine/foundation/ptr.h"
#include "platform/gfx/d3d9.h"
#include "renderers/d3d9/dx_frame.h"

// Frame flag bit the engine has no name for: the frame is drawn at the
// projected depth of its z distance.
constexpr uint32_t qzDX_FRAME_DEPTH = 0x80u;

// Vertex of every 2D frame quad: pixels, depth, rhw 1, colour, texture.
constexpr DWORD qzDX_FRAME_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
struct qzsDxFrameVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(qzsDxFrameVertex) == 28, "frame vertices are 28 bytes");

// Stage 0 texture x diffuse in colour and alpha, stage 1 off: what 2D
// frames and pastilles draw their textures with.
void qzDxSetTextureTimesDiffuse(IDirect3DDevice9* device);
// Stage 0 reads the vertices' first coordinate set as they are: index 0,
// no texture transform. A sphere-mapped programme leaves generated
// coordinates behind, so every step drawing with its own coordinates after
// the buckets sets this first.
void qzDxSetVertexTexCoords(IDirect3DDevice9* device);
// The state every 2D frame draws from: frame vertices, no culling, depth
// test, depth writes and alpha test off, stage 0 texture x diffuse in
// colour and alpha, stage 1 off, sampler 0 clamped.
void qzDxSetFrameState(IDirect3DDevice9* device);
// Its first part, which a renderer's reduced frame state shares: no
// shaders, frame vertices, no culling, depth test, depth writes and alpha
// test off.
void qzDxSetFrameGeometryState(IDirect3DDevice9* device);
// The way back to the 3D state after the frames: depth test and writes on,
// sampler 0 wrapping.
void qzDxEndFrameState(IDirect3DDevice9* device);
// A frame's blending (flag 0x1 on; 0x100 additive) and, without the
// filtering flag, point sampling on sampler 0; and the way back to the
// device's own filters.
void qzDxBeginFrameSampling(IDirect3DDevice9* device, uint32_t flags);
void qzDxEndFrameSampling(IDirect3DDevice9* device, uint32_t flags);

// The bounds' rectangle in pixels of a viewport, and the rotation of a
// frame about its centre (given as fractions of that rectangle).
struct qzsDxFrameRotation {
    float cx = 0.0f, cy = 0.0f, cosine = 1.0f, sine = 0.0f;

    qzsDxFrameRotation() = default;
    qzsDxFrameRotation(const qzsRect& pixels, const qzsPoint3f& rotation);
    void Apply(float* x, float* y) const;
};
qzsRect qzDxFramePixels(const qzsRect& viewport, const qzsAABB& bounds);

class qzcDxTexture;
// The layer's texture twin of an engine texture (null for none or another
// kind of twin), and the device texture it gives for this frame.
qzcDxTexture* qzDxTextureTwin(const qzcBaseTexture* texture);
IDirect3DBaseTexture9* qzDxFrameTexture(const qzcBaseTexture* texture);

class qzcDxFramePicture : public qzcDxFrame {
public:
    // The base copy, then the texture, the scale and the texture rectangle
    // (the crop in the texture twin's coordinates). The texture is held
    // until the next copy, so the engine thread may give the frame another
    // (and let the old one go) while a render thread draws this one.
    void Synchronize(void* owner) override;
    void Render(void* owner) override;

    const qzsPoint2f& GetScale() const { return m_scale; }
    // tu0, tv0, tu1, tv1.
    const qzsRect& GetTextureRect() const { return m_textureRect; }

protected:
    // whiteFallback: a frame whose texture gives no device texture binds
    // the device's white texture, whose size a pixel-size frame then takes.
    explicit qzcDxFramePicture(bool whiteFallback) : m_whiteFallback(whiteFallback) {}

    // The picture's quad (what Render draws).
    void DrawPicture(qzcFramePicture* frame);
    // The texture of the last copy.
    qzcBaseTexture* GetDrawnTexture() const { return m_texture; }

private:
    bool m_whiteFallback;
    qztPtr<qzcBaseTexture> m_texture;
    qzsPoint2f m_scale{1.0f, 1.0f};
    qzsRect m_textureRect{0.0f, 0.0f, 1.0f, 1.0f};
};

class qzcDxFrameBackground : public qzcDxFramePicture {
public:
    // The picture, then the texture's depth for the current camera.
    void Render(void* owner) override;

protected:
    explicit qzcDxFrameBackground(bool whiteFallback) : qzcDxFramePicture(whiteFallback) {}
};

class qzcDxFrameBackgroundFrames : public qzcDxFramePicture {
public:
    // The picture's copy, then every child frame's, in list order.
    void Synchronize(void* owner) override;
    // The picture, then the children into the depth buffer only (colour
    // writes off, alpha test at 127), then the colour mask as it was.
    void Render(void* owner) override;

protected:
    explicit qzcDxFrameBackgroundFrames(bool whiteFallback) : qzcDxFramePicture(whiteFallback) {}
};
