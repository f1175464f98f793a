// qzcPostProcess: an effect applied to a scene's picture after it is drawn.
// The engine keeps only the base: what an effect does belongs to a subclass
// or its renderer twin. Stores no chunk of its own.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"

class HALVEK_API qzcPostProcess : public qzcReference {
    QZ_CLASS(qzcPostProcess)
public:
    ~qzcPostProcess() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    virtual void Process();
    virtual void Update();

    qzcRenderable* GetRender() const { return m_render; }
    // For subclasses and renderers that want a twin.
    void SetRender(qzcRenderable* render) { m_render = render; }
    void Synchronize() {}

protected:
    qzcPostProcess() = default;
    qzcPostProcess(const qzcPostProcess& other) : qzcReference(other), m_render(other.m_render) {}
    qzcPostProcess& operator=(const qzcPostProcess& other)
    {
        qzcReference::operator=(other);
        m_render = other.m_render;
        return *this;
    }

private:
    qztPtr<qzcRenderable> m_render;
};
