// qzcTextureRender: a render target (class 46) that a camera or scene draws
// into. Its size and format are its own fields, 512 x 512 A8R8G8B8 until set;
// a copy carries the rendered picture through a deep copy of the twin.
#pragma once

#include "engine/scene/textures/base_texture.h"

class HALVEK_API qzcTextureRender : public qzcBaseTexture {
    QZ_CLASS(qzcTextureRender)
public:
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetWidth(int32_t) const override { return m_width; }
    int32_t GetHeight(int32_t) const override { return m_height; }
    _qzBitmapFormat GetFormat(int32_t) override { return m_format; }
    void SetFormat(_qzBitmapFormat format) { m_format = format; }
    void SetWidth(int32_t width) { m_width = width; }
    void SetHeight(int32_t height) { m_height = height; }

protected:
    qzcTextureRender() = default;

private:
    _qzBitmapFormat m_format = qzFMT_A8R8G8B8;
    int32_t m_width = 512;
    int32_t m_height = 512;
};
