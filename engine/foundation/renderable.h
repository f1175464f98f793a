// qzcRenderable: base of the renderer-side twin of a drawable engine object.
// The owner is a plain pointer without a reference: the twin belongs to it.
#pragma once

#include "engine/foundation/reference.h"

class HALVEK_API qzcRenderable : public qzcReference {
    QZ_CLASS(qzcRenderable)
public:
    virtual qzEcode InitGfx(void* owner);
    virtual void ReleaseGfx(void* owner);
    virtual void Render(void* context);
    virtual void Synchronize(void* owner);
    virtual void* Do(int32_t command, ...);

    using qzcReference::InitGfx;
    using qzcReference::ReleaseGfx;

    void* GetOwner() const { return m_owner; }
    void SetOwner(void* owner) { m_owner = owner; }

protected:
    qzcRenderable() = default;

private:
    void* m_owner = nullptr;
};
