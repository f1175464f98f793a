// qzcFrameUV: a frame showing the texture-coordinate layout of one channel
// of a mesh over a texture (class 48), over the whole view by default.
#pragma once

#include "engine/scene/meshes/base_mesh.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/frames/frame.h"

class HALVEK_API qzcFrameUV : public qzcFrame {
    QZ_CLASS(qzcFrameUV)
public:
    ~qzcFrameUV() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    qzcBaseTexture* GetTexture() const { return m_texture; }
    void SetTexture(qzcBaseTexture* texture) { m_texture = texture; }
    qzcBaseMesh* GetMesh() const { return m_mesh; }
    void SetMesh(qzcBaseMesh* mesh, int32_t channel)
    {
        m_mesh = mesh;
        m_channel = channel;
    }
    int32_t GetChannel() const { return m_channel; }

    qzcFrameUV(const qzcFrameUV& other) = default;
    qzcFrameUV& operator=(const qzcFrameUV& other) = default;

protected:
    qzcFrameUV();

private:
    qztPtr<qzcBaseTexture> m_texture;
    qztPtr<qzcBaseMesh> m_mesh;
    int32_t m_channel = 0;
};
