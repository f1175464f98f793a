// qzcPastille (class 71): a decal object, a texture with a radius and a
// length, whose geometry the renderer plug-ins build. Its bounding sphere
// sits at the object's origin with the pastille's radius.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/nodes/object.h"
#include "engine/scene/textures/texture.h"

class HALVEK_API qzcPastille : public qzcObject {
    QZ_CLASS(qzcPastille)
public:
    ~qzcPastille() override;
    // "text" (only with a texture), "radi", "leng" after the object's chunks.
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // Swaps the texture for the renderer's managed equal and builds its
    // data, then opens the node (materials and mesh are not visited).
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    int32_t Update(int32_t force) override;

    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    float GetLength() const { return m_length; }
    void SetLength(float length) { m_length = length; }
    qzcTexture* GetTexture() const { return m_texture; }
    void SetTexture(qzcTexture* texture) { m_texture = texture; }

protected:
    qzcPastille() = default;

private:
    float m_radius = 50.0f;
    float m_length = 20.0f;
    qztPtr<qzcTexture> m_texture;
};
