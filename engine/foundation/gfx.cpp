#include "engine/foundation/gfx.h"

#include "engine/foundation/registry.h"
#include "platform/clock.h"

QZ_DEFINE_CLASS(qzcGfx, Gfx, 19, {0})

namespace {

qzcGfx* g_singleton = nullptr;

void WaitWhileSet(const std::atomic<int32_t>& flag)
{
    while (flag.load(std::memory_order_acquire) != 0)
        platform::Sleep(0);
}

} // namespace

qzcGfx* qzGetGfxHandle() { return g_singleton; }

qzcGfx::qzcGfx()
{
    // A later construction replaces the earlier registration.
    g_singleton = this;
}

qzcGfx::~qzcGfx()
{
    if (g_singleton == this)
        g_singleton = nullptr;
}

void qzcGfx::Lock()
{
    WaitWhileSet(m_rendering);
    m_opening.store(1, std::memory_order_release);
}

void qzcGfx::Unlock() { m_opening.store(0, std::memory_order_release); }

qzEcode qzcGfx::Open(qzcReference* object, uint32_t flags, void* context)
{
    if (m_opening.load(std::memory_order_acquire))
        return object->InitGfxRT(flags, context);
    Lock();
    const qzEcode result = object->InitGfxRT(flags, context);
    Unlock();
    return result;
}

void qzcGfx::Close(qzcReference* object, uint32_t flags, void* context)
{
    if (m_opening.load(std::memory_order_acquire)) {
        object->ReleaseGfxRT(flags, context);
        return;
    }
    Lock();
    object->ReleaseGfxRT(flags, context);
    Unlock();
}

qzcRenderable* qzcGfx::Create(uint32_t)
{
    return static_cast<qzcRenderable*>(qzCreateFrom(qzcRenderable::StaticClass()));
}

void* qzcGfx::GetWindowHandle() const { return nullptr; }

qzGfxHandOver::qzGfxHandOver() : m_gfx(qzGetGfxHandle()), m_held(false)
{
    if (m_gfx && !m_gfx->GetLock().load(std::memory_order_acquire)) {
        m_gfx->Lock();
        m_held = true;
    }
}

qzGfxHandOver::~qzGfxHandOver()
{
    if (m_held)
        m_gfx->Unlock();
}
