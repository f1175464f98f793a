// qzcDxMaterial: the base of both renderers' material twins. It copies the
// engine material's flags and change stamp every frame and keeps the
// texture twins of the material's eight slots, each bound to the renderer's
// managed texture of the same name (so equal textures are shared) or to the
// white texture "qzWhite" when a texture is missing or cannot be opened.
//
// What always holds: each slot holds a counted texture twin (the white
// texture's twin from construction on, while a device object exists) or
// null when no device object existed at construction. InitGfx runs inside
// qzcGfx::Open on the engine thread, Synchronize on the engine thread
// during the hand-over; the drawing thread only reads the slots.
#pragma once

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_texture.h"

class qzcDxMaterial : public qzcRenderable {
    QZ_CLASS(qzcDxMaterial)
public:
    static constexpr int32_t kSlots = 8;
    // Material flag: the material counts as changed every frame.
    static constexpr uint32_t kChangedEveryFrame = 0x40;

    ~qzcDxMaterial() override;

    // Binds the slots below the material's texture count to managed
    // textures (opening them) and writes the managed ones back into the
    // material; missing or unopenable textures become white there too.
    // Always 0.
    qzEcode InitGfx(void* owner) override;
    // Flags and stamp copied; the slots bound again when the material says
    // its textures changed.
    void Synchronize(void* owner) override;

    uint32_t GetFlags() const { return m_flags; }
    int32_t GetStamp() const { return m_stamp; }
    // The texture twin of a slot (0-7), null outside.
    qzcDxTexture* GetTextureTwin(int32_t slot) const;

protected:
    qzcDxMaterial();

    uint32_t m_flags = 0;
    int32_t m_stamp = -1;
    qztPtr<qzcDxTexture> m_textures[kSlots];
};
