// qzcTextureDynamic: a texture its owner fills (class 85). The renderer twin
// calls the fill callback with the texture once per drawn frame and answers
// Lock only while that callback runs; without a callback it shows white.
// Nothing but the name is stored or copied: the callback and its user data
// belong to the running program.
#pragma once

#include "engine/foundation/bounds.h"
#include "engine/scene/textures/base_texture.h"

// The view Lock hands to the twin: the caller sets the area (null for the
// whole level) and the level; the twin fills the pitch and the first pixel
// and sets refill when the texture was made anew and must be filled whole.
struct qzsTextureDynamic {
    qzsRect* area;
    int32_t level;
    int32_t pitch;
    void* pixels;
    uint8_t refill;
};

class HALVEK_API qzcTextureDynamic : public qzcBaseTexture {
    QZ_CLASS(qzcTextureDynamic)
public:
    typedef void (*Callback)(qzcTextureDynamic*);

    int32_t GetWidth(int32_t) const override { return m_width; }
    int32_t GetHeight(int32_t) const override { return m_height; }
    _qzBitmapFormat GetFormat(int32_t) override { return m_format; }

    void Init(Callback callback, void* user)
    {
        m_callback = callback;
        m_user = user;
    }
    Callback GetCallback() const { return m_callback; }
    void SetUserData(void* user) { m_user = user; }
    void* GetUserData() const { return m_user; }
    void SetWidth(int32_t width) { m_width = width; }
    void SetHeight(int32_t height) { m_height = height; }
    void SetFormat(_qzBitmapFormat format) { m_format = format; }
    void SetMipmapCount(int32_t count) { m_mipmaps = count; }
    int32_t GetMipmapCount() const { return m_mipmaps; }

    // The twin's answer to Do(0, view): the view while the fill callback
    // runs, else null; null without a twin.
    qzsTextureDynamic* Lock(qzsTextureDynamic* view);

protected:
    qzcTextureDynamic() = default;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_mipmaps = 1;
    _qzBitmapFormat m_format = -1;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
};
