// qzcTextureAnimated: a list of textures shown one at a time (class 68); the
// renderer twin shows texture floor(clock time) modulo the count. Its own
// size is 0 x 0, format -1. Opening it with the renderer swaps every listed
// texture for its equal in the renderer's texture manager, so textures named
// alike are uploaded once.
#pragma once

#include "engine/foundation/ptr_array.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/base/clock.h"

class qzcTexture;

class HALVEK_API qzcTextureAnimated : public qzcBaseTexture {
    QZ_CLASS(qzcTextureAnimated)
public:
    ~qzcTextureAnimated() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    void AddTexture(qzcTexture* texture);
    // Replaces an existing element; an index outside the list changes nothing.
    void SetTexture(int32_t index, qzcBaseTexture* texture);
    // Null for an index outside the list.
    qzcBaseTexture* GetTexture(int32_t index) const;
    int32_t GetTextureCount() const { return m_textures.size(); }
    void SetClock(qzcClock* clock) { m_clock = clock; }
    qzcClock* GetClock() const { return m_clock; }

protected:
    qzcTextureAnimated() = default;

private:
    qzEcode LoadList(qzcStorage* storage, uint32_t size);

    qztPtrArray<qzcBaseTexture> m_textures;
    qztPtr<qzcClock> m_clock;
    bool m_opening = false;  // InitGfxRT is running
};
