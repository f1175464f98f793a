// qzcFramePicture: a frame showing a texture (class 27), scaled and cropped
// (crop in texture fractions x0, y0, x1, y1). qzcFrameBackground (class 55)
// is the same picture drawn behind a scene over the whole view, without
// filtering or clipping.
//
// The texture is held counted; when the frame is opened with the renderer
// it is replaced by the renderer's managed texture of the same name, so
// equal pictures share one upload.
#pragma once

#include "engine/scene/textures/base_texture.h"
#include "engine/scene/frames/frame.h"

class HALVEK_API qzcFramePicture : public qzcFrame {
    QZ_CLASS(qzcFramePicture)
public:
    ~qzcFramePicture() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    qzcBaseTexture* GetTexture() const { return m_texture; }
    void SetTexture(qzcBaseTexture* texture) { m_texture = texture; }
    // These two leave the changed flag alone.
    const qzsPoint2f& GetScale() const { return m_scale; }
    void SetScale(const qzsPoint2f& scale) { m_scale = scale; }
    const qzsRect& GetCrop() const { return m_crop; }
    void SetCrop(const qzsRect& crop) { m_crop = crop; }

    qzcFramePicture(const qzcFramePicture& other) = default;
    qzcFramePicture& operator=(const qzcFramePicture& other) = default;

protected:
    qzcFramePicture();
    // The texture becomes the renderer's managed equal, and is opened with
    // itself as context; its answer.
    qzEcode OpenTexture(uint32_t flags);

private:
    qztPtr<qzcBaseTexture> m_texture;
    qzsPoint2f m_scale;
    qzsRect m_crop;
};

class HALVEK_API qzcFrameBackground : public qzcFramePicture {
    QZ_CLASS(qzcFrameBackground)
public:
    ~qzcFrameBackground() override = default;

    qzcFrameBackground(const qzcFrameBackground& other) = default;
    qzcFrameBackground& operator=(const qzcFrameBackground& other) = default;

protected:
    qzcFrameBackground();
};

// What the background picture kinds set on top of a picture frame: no
// filtering and no clip, the whole view, top alignment, changed.
HALVEK_API void qzMakeBackground(qzcFramePicture* frame);
