// qzcGfx: the engine's side of the renderer, one instance per process (the
// renderer singleton, qzGetGfxHandle). The renderer plug-in's device class
// replaces it in creation through the override link of its record.
//
// The engine thread and a render thread hand frames over through two flags:
// rendering (1 while a frame is drawn; set by the engine thread, cleared by
// the thread that finished drawing) and opening (1 while the engine thread
// creates, changes or releases renderer data or copies objects; only the
// engine thread touches it). Waits poll the other flag with Sleep(0).
#pragma once

#include <atomic>

#include "engine/foundation/reference.h"
#include "engine/foundation/renderable.h"

class HALVEK_API qzcGfx : public qzcReference {
    QZ_CLASS(qzcGfx)
public:
    ~qzcGfx() override;

    // Run the object's InitGfxRT / ReleaseGfxRT under the hand-over: a call
    // made while the opening flag is held (nested) runs at once.
    virtual qzEcode Open(qzcReference* object, uint32_t flags, void* context);
    virtual void Close(qzcReference* object, uint32_t flags, void* context);
    // A renderer twin for an engine class id; the base makes a plain twin of
    // the last class over qzcRenderable, count 0.
    virtual qzcRenderable* Create(uint32_t classId);
    virtual void* GetWindowHandle() const;

    // Waits while a frame is drawn, then holds the opening flag.
    void Lock();
    void Unlock();
    std::atomic<int32_t>& GetLock() { return m_opening; }
    std::atomic<int32_t>& RenderingFlag() { return m_rendering; }
    int CanRender() const { return m_rendering.load() == 0; }

protected:
    qzcGfx();

private:
    std::atomic<int32_t> m_rendering{0};
    std::atomic<int32_t> m_opening{0};
};

// The renderer singleton, or null when no renderer exists.
HALVEK_API qzcGfx* qzGetGfxHandle();

// Runs work under the renderer hand-over when a renderer exists: waits while a
// frame is drawn and holds the opening flag, unless it is held already.
class HALVEK_API qzGfxHandOver {
public:
    qzGfxHandOver();
    ~qzGfxHandOver();
    qzGfxHandOver(const qzGfxHandOver&) = delete;
    qzGfxHandOver& operator=(const qzGfxHandOver&) = delete;

private:
    qzcGfx* m_gfx;
    bool m_held;
};
