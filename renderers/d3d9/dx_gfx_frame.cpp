// The frame hand-over of the device object: Render / PreRender on the
// engine thread, RenderFrame on the thread that draws (the render thread
// when there is one), the present, the frame statistics and the ring of
// frame times.
//
// What always holds:
// - Render and PreRender run on the engine thread. They take the opening
//   lock (waiting for the previous frame and for any thread creating or
//   releasing twins), synchronise the scene under it, and pass it on to the
//   rendering flag without letting go in between.
// - Statistics words 0 to 14 restart at each hand-over that does not follow
//   a pre-render; the caller receives the previous frame's record.
// - The statistics record, the tick ring and the engine timer are written
//   by the engine thread before the hand-over and by the drawing thread
//   during the frame, never by both at once: the rendering flag and the
//   frame event order them.
#include <cstring>

#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"

qzEcode qzcDxGfx::Render(qzcScene* scene, qzsGfxStat* stat) { return HandOverFrame(scene, stat, 0); }

qzEcode qzcDxGfx::PreRender(qzcScene* scene, qzsGfxStat* stat) { return HandOverFrame(scene, stat, 1); }

// The context is held only once the hand-over is this thread's: a frame
// being drawn holds it until the frame ends, which the hand-over waits for.
qzEcode qzcDxGfx::Open(qzcReference* object, uint32_t flags, void* context)
{
    Lock();
    const bool hold = m_threaded && m_device;
    if (hold)
        gfx::HoldContext(m_device, true);
    const qzEcode result = qzcGfx::Open(object, flags, context);
    if (hold)
        gfx::HoldContext(m_device, false);
    Unlock();
    return result;
}

void qzcDxGfx::Close(qzcReference* object, uint32_t flags, void* context)
{
    Lock();
    const bool hold = m_threaded && m_device;
    if (hold)
        gfx::HoldContext(m_device, true);
    qzcGfx::Close(object, flags, context);
    if (hold)
        gfx::HoldContext(m_device, false);
    Unlock();
}

// As an Open: the opening lock first, then the context.
void qzcDxGfx::BeginBatch()
{
    Lock();
    if (m_threaded && m_device)
        gfx::HoldContext(m_device, true);
}

void qzcDxGfx::EndBatch()
{
    if (m_threaded && m_device)
        gfx::HoldContext(m_device, false);
    Unlock();
}

qzEcode qzcDxGfx::HandOverFrame(qzcScene* scene, qzsGfxStat* stat, int preRender)
{
    // Waits for the previous frame and for twin work of other threads.
    Lock();
    // What a frame drawn on the render thread left to release.
    ReleaseDrawnTrash();
    if (m_timer)
        m_timer->Update();
    if (m_stat) {
        if (stat)
            *stat = *m_stat;
        if (!m_preRender) {
            m_stat->renderTime = 0.0f;
            m_stat->syncTime = 0.0f;
            // Words 2 to 14: the per-frame counters.
            std::memset(&m_stat->polygons, 0, 13 * sizeof(uint32_t));
        }
    }
    if (scene)
        static_cast<qzcBaseNode*>(scene)->Synchronize();
    if (m_timer) {
        m_timer->Update();
        if (m_stat)
            m_stat->syncTime += m_timer->GetElapsedTime();
    }
    if (!(m_settings.flags & qzGFX_FULLSCREEN))
        FollowWindowSize();
    // The engine thread owns the frame while it checks the device.
    PassToRendering(true);
    if (m_timer)
        m_timer->Update();
    m_scene = scene;
    const qzEcode checked = CheckDatas();
    if (checked != qzOK && checked != qzNO_RENDERER) {
        m_scene = nullptr;
        EndRendering();
        return checked;
    }
    m_preRender = preRender;
    if (m_threaded) {
        EndDrawing();
        SignalFrame();
    } else {
        RenderFrame();
    }
    return checked;
}

// The screen viewport follows the window; the back buffer grows with it
// (through a full reset at the device check) and never shrinks.
void qzcDxGfx::FollowWindowSize()
{
    RECT rect{};
    if (!m_window || !gfx::GetWindowRect(m_window, &rect))
        return;
    const float width = float(rect.right - rect.left);
    const float height = float(rect.bottom - rect.top);
    m_screenViewport = qzsRect(0.0f, 0.0f, width, height);
    m_mainViewport = m_screenViewport;
    ApplyViewport(m_screenViewport);
    m_displayViewport = qzsRect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
    if (width > float(m_present.BackBufferWidth) || height > float(m_present.BackBufferHeight)) {
        RequestFullReset();
        m_present.BackBufferWidth = UINT(width);
        m_present.BackBufferHeight = UINT(height);
    }
}

qzEcode qzcDxGfx::RenderFrame()
{
    BeginDrawing();
    const bool hold = m_threaded && m_device;
    if (hold)
        gfx::HoldContext(m_device, true);
    if (m_timer)
        m_timer->Update();
    if (m_scene)
        if (qzcRenderable* twin = m_scene->GetRender())
            twin->Render(static_cast<qzcBaseNode*>(m_scene));
    if (!m_preRender) {
        if (m_stat) {
            m_stat->memoryBytes = qzGetAllocatedMemorySize();
            m_stat->memoryBlocks = qzGetAllocatedMemoryBlock();
        }
        DrawDebug();
        PresentFrame();
    }
    if (m_timer) {
        m_timer->Update();
        if (m_stat)
            m_stat->renderTime += m_timer->GetElapsedTime();
    }
    if (!m_preRender) {
        if (m_stat)
            RecordFrameTime(m_stat->syncTime + m_stat->renderTime);
        ++m_frame;
    }
    if (hold)
        gfx::HoldContext(m_device, false);
    // The frame is finished. The drawing thread stays the frame's owner
    // (its releases pass the hand-over without waiting) until the rendering
    // flag is cleared, and touches nothing the engine thread may use after
    // that. The deferred releases themselves run on the engine thread: at
    // once here when it drew the frame, else at its next hand-over.
    m_scene = nullptr;
    if (m_threaded) {
        FreeCopyTrash();
        EndRendering();
    } else {
        EndRendering();
        FreeCopyTrash();
    }
    return qzOK;
}

// Windowed, only the window-sized top-left part of the back buffer is
// shown; its result is not looked at (a lost device shows at the next
// check).
void qzcDxGfx::PresentFrame()
{
    if (!m_device)
        return;
    if (m_settings.flags & qzGFX_FULLSCREEN) {
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    const RECT source = {0, 0, LONG(m_screenViewport.x1 - m_screenViewport.x0),
                         LONG(m_screenViewport.y1 - m_screenViewport.y0)};
    m_device->Present(&source, nullptr, m_window, nullptr);
}

// The ring keeps the latest frame times (its capacity a power of two) and
// their running sum.
void qzcDxGfx::RecordFrameTime(float seconds)
{
    const int32_t capacity = m_ticks.capacity();
    if (capacity <= 0)
        return;
    if (m_ticks.size() < capacity) {
        m_ticks.add(seconds);
    } else {
        m_tickSum -= m_ticks[m_tickIndex];
        m_ticks[m_tickIndex] = seconds;
    }
    m_tickSum += seconds;
    m_tickIndex = (m_tickIndex + 1) & (capacity - 1);
}

void qzcDxGfx::PresentNow()
{
    if (qzGetDxGfx() != this || !m_device)
        return;
    WaitWhileBusy();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
}
