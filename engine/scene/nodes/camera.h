// qzcCamera and qzcCameraOrtho: the nodes a scene is drawn through. The
// object matrix places the eye (looking along -k); the fields give the
// projection, the part of the display drawn into (fractions 0 to 1) and an
// optional render target (class 46) drawn into instead of the display.
// The orthographic kind keeps its view width in the field-of-view slot.
#pragma once

#include "engine/foundation/bounds.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/base/node.h"

class HALVEK_API qzcCamera : public qzcNode {
    QZ_CLASS(qzcCamera)
public:
    ~qzcCamera() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;

    float GetFov() const { return m_fov; }
    void SetFov(float fov) { m_fov = fov; }
    float GetAspectRatio() const { return m_aspect; }
    void SetAspectRatio(float aspect) { m_aspect = aspect; }
    float GetClipNear() const { return m_near; }
    void SetClipNear(float d) { m_near = d; }
    float GetClipFar() const { return m_far; }
    void SetClipFar(float d) { m_far = d; }
    const qzsRect& GetViewport() const { return m_viewport; }
    void SetViewport(const qzsRect& viewport) { m_viewport = viewport; }
    // A non-null target must be a render texture (class 46 or its kinds).
    qzcBaseTexture* GetRenderTarget() const { return m_target; }
    void SetRenderTarget(qzcBaseTexture* target) { m_target = target; }
    // The viewport in display units; the whole rectangle 0 without a
    // renderer singleton.
    qzsRect GetScreenViewport() const;
    // The volume the camera sees, by its class exactly (qzsFrustum::create
    // of a camera, through the scene link): a perspective camera (9) fills
    // the perspective volume, an orthographic one (67) the orthographic
    // volume (the first field the width); kinds derived from either fill
    // nothing and answer false.
    bool FillFrustum(qzsFrustum& frustum);

protected:
    qzcCamera();

    float m_fov = 0.7853982f;

private:
    float m_aspect = 1.3333334f;
    float m_near = 10.0f;
    float m_far = 100000.0f;
    qzsRect m_viewport;
    qztPtr<qzcBaseTexture> m_target;
};

class HALVEK_API qzcCameraOrtho : public qzcCamera {
    QZ_CLASS(qzcCameraOrtho)
public:
    ~qzcCameraOrtho() override = default;
    float GetWidth() const { return m_fov; }
    void SetWidth(float width) { m_fov = width; }

protected:
    qzcCameraOrtho() { m_fov = 100.0f; }
};
