#include "engine/foundation/gfx.h"

#include <cstring>

#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/registry.h"
#include "engine/foundation/scene_link.h"

QZ_DEFINE_CLASS(qzcGfx, Gfx, 19, {0})

namespace {

qzcGfx* g_singleton = nullptr;

// qzcTimer: platform library, index 1 (override links followed).
constexpr uint32_t kTimerClass = 0x01000001u;

// The deferred-release list: process-wide, touched by the engine thread
// only. Each entry remembers how many frames had been finished when it
// joined; it is due once a later frame has been finished.
struct TrashEntry {
    qzcReference* object;
    uint32_t finishedBefore;
};
qztArray<TrashEntry> g_trash;
// Frames finished, counted by whichever thread finished them.
std::atomic<uint32_t> g_framesFinished{0};

// Element sizes by qzVertexType.
const int32_t kVertexSizes[qzVERTEX_TYPE_COUNT] = {4, 8, 12, 16, 4, 4, 4, 8};

constexpr int32_t F2 = qzVERTEX_FLOAT2, F3 = qzVERTEX_FLOAT3, F4 = qzVERTEX_FLOAT4;
constexpr int32_t N = qzUSAGE_NORMAL, T0 = qzUSAGE_TEXCOORD0, T1 = T0 + 1, T2 = T0 + 2, T3 = T0 + 3;

// Stream sizes are filled in by InitStreamDeclaration.
qzsStreamDeclaration g_streams[qzSTREAM_TYPE_COUNT] = {
    {{F3, -1, F2, -1}, {N, -1, T0, -1}, {0, 0}},
    {{F3, -1, -1}, {N, -1, -1}, {0, 0}},
    {{F3, -1, F2, F2, -1}, {N, -1, T0, T1, -1}, {0, 0}},
    {{F3, F4, -1, F2, -1}, {N, T0, -1, T1, -1}, {0, 0}},
    {{F3, -1, F2, F2, F2, -1}, {N, -1, T0, T1, T2, -1}, {0, 0}},
    {{F3, F4, -1, F2, F2, -1}, {N, T0, -1, T1, T2, -1}, {0, 0}},
    {{F3, F4, -1, F2, F2, F2, -1}, {N, T0, -1, T1, T2, T3, -1}, {0, 0}},
    {{-1, -1}, {-1, -1}, {0, 0}},
    {{-1, F2, -1}, {-1, T0, -1}, {0, 0}},
};

// Locks taken by the frame's owner on this thread: they neither wait nor
// touch the flags, and neither do their unlocks.
thread_local int32_t t_ownerLocks = 0;

// Releases the given entries in list order; they have left the list
// already, so a release that puts objects on the list is safe.
void ReleaseEntries(qztArray<TrashEntry>& entries)
{
    for (const TrashEntry& entry : entries)
        if (entry.object)
            entry.object->Release();
}

} // namespace

qzcGfx* qzGetGfxHandle() { return g_singleton; }

qzcGfx::qzcGfx() : m_engineThread(std::this_thread::get_id())
{
    // A later construction replaces the earlier registration.
    g_singleton = this;
    m_timer = static_cast<qzcTimer*>(qzCreate(kTimerClass));
    InitStreamDeclaration();
    if (qzcGfxTextures* (*make)() = qzGetSceneLink().makeTextureManager)
        m_textures.reset(make());
    m_stat = static_cast<qzsGfxStat*>(qzMalloc(sizeof(qzsGfxStat)));
    if (m_stat)
        std::memset(m_stat, 0, sizeof(qzsGfxStat));
    SetTickCount(256);
    const qzsRect none(0, 0, 0, 0);
    m_displayViewport = m_screenViewport = m_mainViewport = m_viewport = none;
}

qzcGfx::~qzcGfx()
{
    ReleaseAllTrash();
    if (g_singleton == this)
        g_singleton = nullptr;
    qzFree(m_stat);
    m_stat = nullptr;
    m_ticks.free();
    m_cameras.free();
    m_timer = nullptr;
    m_textures.reset();
}

void qzcGfx::SetOptions(int, char* const*) {}

qzEcode qzcGfx::Render(qzcScene* scene, qzsGfxStat* stat) { return RenderFrame(scene, stat, true); }

qzEcode qzcGfx::PreRender(qzcScene* scene, qzsGfxStat* stat) { return RenderFrame(scene, stat, false); }

// The base renderer draws on the calling thread: the scene's twin and every
// node's twin copy their state first (the scene floor's part, through the
// link), then the scene twin draws between the two flag changes (with no
// scene for a pre-render).
qzEcode qzcGfx::RenderFrame(qzcScene* scene, qzsGfxStat* stat, bool advance)
{
    ReleaseDrawnTrash();
    if (m_timer)
        m_timer->Update();
    void* node = nullptr;
    qzcRenderable* (*synchronize)(qzcScene*, void**) = qzGetSceneLink().synchronizeScene;
    qzcRenderable* twin = scene && synchronize ? synchronize(scene, &node) : nullptr;
    BeginRendering();
    if (twin)
        twin->Render(advance ? node : nullptr);
    if (m_timer)
        m_timer->Update();
    if (advance)
        ++m_frame;
    EndRendering();
    FreeCopyTrash();
    if (stat)
        stat->renderTime = m_timer ? m_timer->GetElapsedTime() : 0.0f;
    return qzOK;
}

int qzcGfx::CanRender() const { return m_rendering.load() == 0; }

qzcBitmap* qzcGfx::ScreenShot(qzcTextureRender*) { return nullptr; }

// Texture manager: the scene floor's (engine/scene/textures/texture_manager.h).

qzcBaseTexture* qzcGfx::FindTexture(const char* name) { return m_textures ? m_textures->Find(name) : nullptr; }

qzcBaseTexture* qzcGfx::FindTexture(qzcBaseTexture* texture)
{
    return m_textures ? m_textures->Find(texture) : nullptr;
}

qzcBaseTexture* qzcGfx::AddTexture(qzcBaseTexture* texture) { return m_textures ? m_textures->Add(texture) : nullptr; }

qzEcode qzcGfx::RemoveTexture(const char* name) { return m_textures ? m_textures->Remove(name) : qzFAIL; }

qzEcode qzcGfx::RemoveTexture(qzcBaseTexture* texture) { return m_textures ? m_textures->Remove(texture) : qzFAIL; }

void qzcGfx::ReleaseTextures()
{
    if (m_textures)
        m_textures->ReleaseAll(*this);
}

int32_t qzcGfx::PurgeTextureManager() { return m_textures ? m_textures->Purge() : 0; }

// Hand-over.

// The engine thread and a thread handing a frame over may race: each first
// publishes its intent (the opening flag; the frame-wanted flag) and then
// looks at the other's, all sequentially consistent, so at least one of them
// sees the other. The engine thread has the right of way: seeing a frame
// wanted, it waits until the other side has either stepped back or raised
// the rendering flag. The rendering flag is therefore only ever raised while
// the opening flag is clear, and never stands while the engine thread holds
// the opening flag.
namespace {

std::atomic<qzHandOverWaitHook> g_waitHook{nullptr};
// The block hooks, set together under their mutex; a wait reads both under
// it, so that it never pairs one hooks' begin with another's end.
std::mutex g_blockHooksMutex;
qzsHandOverBlockHooks g_blockHooks{nullptr, nullptr};

} // namespace

void qzSetHandOverWaitHook(qzHandOverWaitHook hook) { g_waitHook.store(hook); }

void qzSetHandOverBlockHooks(const qzsHandOverBlockHooks& hooks)
{
    std::lock_guard<std::mutex> lock(g_blockHooksMutex);
    g_blockHooks = hooks;
}

qzcHandOverBlock::qzcHandOverBlock() : m_end(nullptr), m_begun(0)
{
    qzsHandOverBlockHooks hooks;
    {
        std::lock_guard<std::mutex> lock(g_blockHooksMutex);
        hooks = g_blockHooks;
    }
    m_end = hooks.end;
    if (hooks.begin)
        m_begun = hooks.begin();
}

qzcHandOverBlock::~qzcHandOverBlock()
{
    if (m_end)
        m_end(m_begun);
}

void qzCallHandOverWaitHook()
{
    if (const qzHandOverWaitHook hook = g_waitHook.load())
        hook();
}

void qzcHandOverSignal::Notify()
{
    // A waiter counts itself before it looks at the flags, and the flag was
    // stored before this look at the count: either the waiter sees the new
    // value or it is counted here (and then waits under the mutex taken
    // below, so the wake-up cannot fall between its look and its wait).
    if (m_waiters.load() == 0)
        return;
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

void qzcGfx::Lock()
{
    if (IsDrawingThread()) {
        ++t_ownerLocks;
        return;
    }
    if (HoldsLock()) {
        ++m_openingDepth;
        return;
    }
    // Another opener may itself wait for a frame that does not end: its
    // turn is waited for on the signal too (in slices, with the hook), and
    // every release of the opening side signals.
    m_handOver.WaitUntil([this] { return m_openers.try_lock(); });
    for (;;) {
        WaitWhileRendering();
        m_opening.store(1);
        m_handOver.WaitUntil([this] { return m_frameWanted.load() == 0; });
        if (m_rendering.load() == 0)
            break;
        m_opening.store(0);
    }
    m_openingThread.store(std::this_thread::get_id());
    m_openingDepth = 1;
}

void qzcGfx::Unlock()
{
    if (t_ownerLocks > 0) {
        --t_ownerLocks;
        return;
    }
    if (!HoldsLock() || --m_openingDepth > 0)
        return;
    m_openingThread.store(std::thread::id());
    m_opening.store(0);
    m_openers.unlock();
    m_handOver.Notify();
}

void qzcGfx::PassToRendering(bool drawHere)
{
    if (!HoldsLock())
        return;
    m_rendering.store(1);
    m_drawingThread.store(drawHere ? std::this_thread::get_id() : std::thread::id());
    m_openingDepth = 0;
    m_openingThread.store(std::thread::id());
    m_opening.store(0);
    m_openers.unlock();
    m_handOver.Notify();
}

void qzcGfx::BeginRendering()
{
    for (;;) {
        // One frame at a time: the previous one must be finished first.
        WaitWhileBusy();
        m_frameWanted.store(1);
        if (m_opening.load() == 0) {
            m_rendering.store(1);
            m_drawingThread.store(std::this_thread::get_id());
            m_frameWanted.store(0);
            return;
        }
        m_frameWanted.store(0);
    }
}

void qzcGfx::EndRendering()
{
    EndDrawing();
    m_rendering.store(0);
}

void qzcGfx::BeginDrawing() { m_drawingThread.store(std::this_thread::get_id()); }

void qzcGfx::EndDrawing() { m_drawingThread.store(std::thread::id()); }

bool qzcGfx::IsDrawingThread() const
{
    return m_rendering.load() != 0 && m_drawingThread.load() == std::this_thread::get_id();
}

void qzcGfx::WaitWhileRendering()
{
    m_handOver.WaitUntil([this] { return m_rendering.load() == 0; });
}

void qzcGfx::WaitWhileBusy()
{
    m_handOver.WaitUntil([this] { return m_rendering.load() == 0 && m_opening.load() == 0; });
}

qzEcode qzcGfx::Open(qzcReference* object, uint32_t flags, void* context)
{
    Lock();
    const qzEcode result = object->InitGfxRT(flags, context);
    Unlock();
    return result;
}

void qzcGfx::Close(qzcReference* object, uint32_t flags, void* context)
{
    Lock();
    object->ReleaseGfxRT(flags, context);
    Unlock();
}

void qzcGfx::BeginBatch() { Lock(); }

void qzcGfx::EndBatch() { Unlock(); }

qzcRenderable* qzcGfx::Create(uint32_t)
{
    qzGfxHandOver handOver;
    return static_cast<qzcRenderable*>(qzCreateFrom(qzcRenderable::StaticClass()));
}

void* qzcGfx::GetWindowHandle() const { return nullptr; }

// Deferred release.

void qzcGfx::AddRefTrash(qzcReference* object)
{
    if (object)
        object->AddRef();
    g_trash.add(TrashEntry{object, g_framesFinished.load()});
}

void qzcGfx::FreeCopyTrash()
{
    g_framesFinished.fetch_add(1);
    if (OnEngineThread() && m_rendering.load() == 0)
        ReleaseDrawnTrash();
}

void qzcGfx::ReleaseDrawnTrash()
{
    if (!OnEngineThread())
        return;
    const uint32_t finished = g_framesFinished.load();
    int32_t due = 0;
    // Entries join in order, so the due ones are a prefix of the list.
    while (due < g_trash.size() && int32_t(finished - g_trash[due].finishedBefore) > 0)
        ++due;
    if (!due)
        return;
    qztArray<TrashEntry> entries;
    entries.add(g_trash.data(), due);
    g_trash.removeAt(0, due);
    if (!g_trash.size())
        g_trash.free();
    ReleaseEntries(entries);
}

int32_t qzcGfx::GetTrashCount() { return g_trash.size(); }

void qzcGfx::ReleaseAllTrash()
{
    // Releases may put objects on the list again: empty it until it stays so.
    while (g_trash.size()) {
        qztArray<TrashEntry> entries(g_trash);
        g_trash.free();
        ReleaseEntries(entries);
    }
}

// Vertex stream declarations.

void qzcGfx::InitStreamDeclaration()
{
    for (qzsStreamDeclaration& declaration : g_streams) {
        int32_t stream = 0;
        declaration.size[0] = declaration.size[1] = 0;
        for (int32_t i = 0; i < 8 && stream < 2; ++i) {
            const int32_t type = declaration.type[i];
            if (type < 0)
                ++stream;
            else if (type < qzVERTEX_TYPE_COUNT)
                declaration.size[stream] += kVertexSizes[type];
        }
    }
}

const qzsStreamDeclaration* qzcGfx::GetStreamDeclaration(qzStreamType type)
{
    return type >= 0 && type < qzSTREAM_TYPE_COUNT ? &g_streams[type] : nullptr;
}

int32_t qzcGfx::GetStreamNormalStride(qzStreamType type)
{
    const qzsStreamDeclaration* declaration = GetStreamDeclaration(type);
    return declaration ? declaration->size[0] : 0;
}

int32_t qzcGfx::GetStreamDataStride(qzStreamType type)
{
    const qzsStreamDeclaration* declaration = GetStreamDeclaration(type);
    return declaration ? declaration->size[1] : 0;
}

int32_t qzcGfx::GetVertexSize(qzVertexType type)
{
    return type >= 0 && type < qzVERTEX_TYPE_COUNT ? kVertexSizes[type] : 0;
}

// Cameras and ticks.

qzcCamera* qzcGfx::GetCamera() const { return m_cameras.size() ? m_cameras.last() : nullptr; }

void qzcGfx::PushCamera(qzcCamera* camera) { m_cameras.add(camera); }

void qzcGfx::PopCamera()
{
    if (m_cameras.size())
        m_cameras.removeAt(m_cameras.size() - 1);
}

void qzcGfx::SetTickCount(int32_t n)
{
    int32_t room = 1;
    while (n > 0 && room <= n / 2)
        room *= 2;
    if (n <= 0)
        room = 256;
    m_ticks.free();
    m_ticks.prepare(room);
    m_tickSum = 0;
    m_tickIndex = 0;
}

qzGfxHandOver::qzGfxHandOver() : m_gfx(qzGetGfxHandle()), m_held(false)
{
    if (m_gfx) {
        m_gfx->Lock();
        m_held = true;
    }
}

qzGfxHandOver::~qzGfxHandOver()
{
    if (m_held)
        m_gfx->Unlock();
}
