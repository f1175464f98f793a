// qzcGfx: the engine's side of the renderer, one instance per process (the
// renderer singleton, qzGetGfxHandle). The renderer plug-in's device class
// replaces it in creation through the override link of its record; the base
// supplies what every renderer shares: the texture manager (the scene
// floor's, reached through the scene link, engine/foundation/scene_link.h),
// the deferred-release list, the viewports, the camera stack, the frame
// counter and timer, the statistics, the vertex stream declarations and the
// hand-over flags.
//
// Hand-over. The engine thread and a render thread meet through two flags:
// rendering (1 while a frame is drawn; raised when a frame is handed over,
// cleared by the thread that finished drawing it) and opening (1 while a
// thread, mostly the engine thread, creates, changes or releases renderer
// data or copies objects). Each side raises its flag only
// while the other's is clear, and otherwise waits for it to clear; the two
// raises exclude each other even when they race on two threads, and the
// rendering flag never stands while the opening flag is held. The opening
// side is a real lock: one thread at a time holds it (another thread
// opening or releasing twins, a decode thread say, waits for it), and a
// call made by the thread holding it already (nested) runs at once. Waiting
// sides block on a condition variable until a flag changes (every change
// wakes them); they never poll or spin. No wait is blind for long: every qzHANDOVER_WAIT_SLICE_MS of it the
// waiter calls the host's wait hook (qzSetHandOverWaitHook), without any
// lock of the hand-over held, so the thread that owns the windows keeps
// reading their messages while a frame it waits for does not end. A thread
// about to block tells the host first and again when it goes on
// (qzSetHandOverBlockHooks), so that the host can keep the drawing thread
// from waiting for what the blocked thread holds.
//
// The thread drawing the frame handed over (the one that raised the
// rendering flag with BeginRendering, or a render thread that took the
// frame with BeginDrawing) is the frame's owner: a Lock on that thread, for
// instance the last release of an engine object inside a twin's Render,
// goes through at once instead of waiting for its own frame, and leaves the
// flags as they are.
//
// Deferred release. Objects on the process-wide deferred-release list are
// held by one reference until a frame drawn after they joined the list has
// been finished. The releases themselves always run on the engine thread
// (engine objects are not thread-safe): at once when that thread finishes
// the frame itself, else at its next hand-over (Render, PreRender,
// ReleaseDrawnTrash).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/foundation/array.h"
#include "engine/foundation/gfx_info.h"
#include "engine/foundation/gfx_stat.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/foundation/bounds.h"
#include "engine/foundation/reference.h"
#include "engine/foundation/renderable.h"
#include "engine/foundation/timer.h"

class qzcBaseTexture;
class qzcBitmap;
class qzcCamera;
class qzcGfxTextures;
class qzcScene;
class qzcTextureRender;

// Vertex element types (their values are the device's declaration types).
enum qzVertexType : int32_t {
    qzVERTEX_FLOAT1 = 0,
    qzVERTEX_FLOAT2 = 1,
    qzVERTEX_FLOAT3 = 2,
    qzVERTEX_FLOAT4 = 3,
    qzVERTEX_D3DCOLOR = 4,
    qzVERTEX_UBYTE4 = 5,
    qzVERTEX_SHORT2 = 6,
    qzVERTEX_SHORT4 = 7,
};
constexpr int32_t qzVERTEX_TYPE_COUNT = 8;

// Vertex element usages.
enum qzVertexUsage : int32_t {
    qzUSAGE_POSITION = 0,
    qzUSAGE_BLEND_WEIGHT = 1,
    qzUSAGE_BLEND_INDICES = 2,
    qzUSAGE_NORMAL = 3,
    qzUSAGE_TANGENT = 4,
    qzUSAGE_BINORMAL = 5,
    qzUSAGE_COLOR0 = 6,
    qzUSAGE_COLOR1 = 7,
    qzUSAGE_POINT_SIZE = 8,
    qzUSAGE_FOG = 9,
    qzUSAGE_DEPTH = 10,
    qzUSAGE_TRANSFORMED_POSITION = 11,
    qzUSAGE_TEXCOORD0 = 12,  // texture coordinates n: 12 + n, n = 0..7
};

// The built-in vertex stream layouts. Positions form a stream of their own,
// supplied by the renderer; a layout gives the two streams behind it, the
// normal stream (0) and the data stream (1).
enum qzStreamType : int32_t {
    qzSTREAM_NORMAL_T2 = 0,        // normal | one 2D coordinate set
    qzSTREAM_NORMAL = 1,           // normal | nothing
    qzSTREAM_NORMAL_T2x2 = 2,      // normal | two 2D sets
    qzSTREAM_NORMAL_T4_T2 = 3,     // normal, one 4D set | one 2D set
    qzSTREAM_NORMAL_T2x3 = 4,      // normal | three 2D sets
    qzSTREAM_NORMAL_T4_T2x2 = 5,   // normal, one 4D set | two 2D sets
    qzSTREAM_NORMAL_T4_T2x3 = 6,   // normal, one 4D set | three 2D sets
    qzSTREAM_EMPTY = 7,            // nothing | nothing
    qzSTREAM_T2 = 8,               // nothing | one 2D set
};
constexpr int32_t qzSTREAM_TYPE_COUNT = 9;

// One stream layout: the element types of stream 0, then -1, then those of
// stream 1, then -1; the usages in the same shape; the byte size of each
// stream (computed when the renderer is built).
struct qzsStreamDeclaration {
    int32_t type[8];
    int32_t usage[8];
    int32_t size[2];
};

// What a thread waiting on the hand-over calls between slices of its wait:
// the host's own duty (the program reads the windows' messages there, and
// turns a close request or Esc into an interrupt). It runs on the waiting
// thread with no hand-over lock held, must not touch the renderer, and
// must come back; the wait goes on after it until the flags allow.
typedef void (*qzHandOverWaitHook)();
// Sets the hook (null: none). Waits that run now see it at their next slice.
HALVEK_API void qzSetHandOverWaitHook(qzHandOverWaitHook hook);
HALVEK_API void qzCallHandOverWaitHook();
// How long a hand-over wait sleeps before it calls the hook (and looks at
// the flags again, were a wake-up lost).
constexpr int32_t qzHANDOVER_WAIT_SLICE_MS = 20;

// What a thread says, on that thread, when it starts to block on the
// hand-over (begin) and when that wait is over (end, given begin's answer):
// the host lets work of the drawing thread that would otherwise wait for
// something the blocked thread holds go on without it, for the time of the
// wait (the program's fills give up their frame while the holder of the
// script lock waits here). Every wait on a frame or on another opener of
// the renderer comes through here, so no path of the host can block on the
// drawing thread without saying so. Neither hook may block or touch the
// renderer; a null member is no hook.
struct qzsHandOverBlockHooks {
    int (*begin)();
    void (*end)(int begun);
};
// Sets the hooks (null members: none). Waits that began before keep the
// end of the hooks they began with.
HALVEK_API void qzSetHandOverBlockHooks(const qzsHandOverBlockHooks& hooks);

// One blocking wait's begin and end: the hooks in force when it began.
class HALVEK_API qzcHandOverBlock {
public:
    qzcHandOverBlock();
    ~qzcHandOverBlock();
    qzcHandOverBlock(const qzcHandOverBlock&) = delete;
    qzcHandOverBlock& operator=(const qzcHandOverBlock&) = delete;

private:
    void (*m_end)(int begun);
    int m_begun;
};

// What the hand-over flags of one renderer signal through: every change of
// a flag wakes the threads waiting for one.
class HALVEK_API qzcHandOverSignal {
public:
    // Wakes every waiter to look at the flags again.
    void Notify();
    // Blocks until ready() answers true; ready is asked again after every
    // change of a flag, and the host's wait hook is called every slice.
    template <class READY>
    void WaitUntil(READY ready)
    {
        if (ready())
            return;
        // Said before the mutex is taken and after it is let go.
        const qzcHandOverBlock blocking;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiters.fetch_add(1);
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(qzHANDOVER_WAIT_SLICE_MS), ready)) {
            // A change of flag while the hook runs is not lost: the wait
            // asks ready() before it sleeps again.
            lock.unlock();
            qzCallHandOverWaitHook();
            lock.lock();
        }
        m_waiters.fetch_sub(1);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int32_t> m_waiters{0};
};

// One hand-over flag: a word raised (1) and cleared (0) by the two sides.
// Assigning it wakes the threads waiting on its renderer.
class HALVEK_API qzcHandOverFlag {
public:
    explicit qzcHandOverFlag(qzcHandOverSignal& signal) : m_signal(signal) {}
    qzcHandOverFlag(const qzcHandOverFlag&) = delete;
    qzcHandOverFlag& operator=(const qzcHandOverFlag&) = delete;

    int32_t load() const { return m_value.load(); }
    void store(int32_t value)
    {
        m_value.store(value);
        m_signal.Notify();
    }
    qzcHandOverFlag& operator=(int32_t value)
    {
        store(value);
        return *this;
    }

private:
    std::atomic<int32_t> m_value{0};
    qzcHandOverSignal& m_signal;
};

class HALVEK_API qzcGfx : public qzcReference {
    QZ_CLASS(qzcGfx)
public:
    ~qzcGfx() override;

    // Operations that the plug-in's device overrides.
    virtual void SetOptions(int count, char* const* options);
    // Synchronise the scene into its renderer twins and draw it (PreRender:
    // the twin draws without the scene and the frame counter stays). The
    // render time goes to the first word of stat when given.
    virtual qzEcode Render(qzcScene* scene, qzsGfxStat* stat);
    virtual qzEcode PreRender(qzcScene* scene, qzsGfxStat* stat);
    // 1 while no frame is being drawn.
    virtual int CanRender() const;
    virtual qzcBitmap* ScreenShot(qzcTextureRender* target);

    // Texture manager: textures shared by name (exact, case-sensitive);
    // without the scene floor's manager none is found and none is kept.
    // The managed texture equal to this one (the same object, else the first
    // of the same name; a nameless texture is named "NULL"), or null.
    virtual qzcBaseTexture* FindTexture(qzcBaseTexture* texture);
    // The first managed texture of that name; null for a null name.
    virtual qzcBaseTexture* FindTexture(const char* name);
    // The managed equal of the texture, else the texture, now managed.
    virtual qzcBaseTexture* AddTexture(qzcBaseTexture* texture);
    // Remove (and release) the first texture of that name / the last slot
    // holding that texture: 0, or -1 when there is none.
    virtual qzEcode RemoveTexture(const char* name);
    virtual qzEcode RemoveTexture(qzcBaseTexture* texture);
    // Drops the renderer data of every managed texture; they stay managed.
    virtual void ReleaseTextures();
    // Releases the textures that only the manager holds; the number left.
    virtual int32_t PurgeTextureManager();

    // Run the object's InitGfxRT / ReleaseGfxRT under the hand-over.
    virtual qzEcode Open(qzcReference* object, uint32_t flags, void* context);
    virtual void Close(qzcReference* object, uint32_t flags, void* context);
    // Many opens and closes in a row on one thread (a level's load or
    // clear, see qzcGfxBatch): BeginBatch takes what an Open takes (the
    // opening lock; a renderer may add its device), once for all of them,
    // and EndBatch lets it go. Batches nest. No frame is drawn during a
    // batch, and none may be handed over from inside one.
    virtual void BeginBatch();
    virtual void EndBatch();
    // A renderer twin for an engine class id; the base makes a plain twin of
    // the last class over qzcRenderable, count 0.
    virtual qzcRenderable* Create(uint32_t classId);
    virtual void* GetWindowHandle() const;

    // Hand-over. Lock waits for other threads holding the opening side and
    // while a frame is drawn, then holds the opening flag; Unlock clears it
    // (nested calls of the holder, and both on the frame's owner, only
    // count).
    // BeginRendering waits while the opening flag is held or a frame is
    // drawn, then raises the rendering flag and makes the calling thread the
    // frame's owner; EndRendering clears the flag and the owner.
    void Lock();
    void Unlock();
    qzcHandOverFlag& GetLock() { return m_opening; }
    void BeginRendering();
    void EndRendering();
    qzcHandOverFlag& RenderingFlag() { return m_rendering; }
    // Whether the calling thread holds the opening lock.
    bool HoldsLock() const { return m_openingThread.load() == std::this_thread::get_id(); }
    // The frame handed over, by the thread holding the opening lock: the
    // rendering flag is raised before the opening lock is let go, so nothing
    // slips in between. The caller stays the frame's owner when it draws the
    // frame itself; a render thread takes it with BeginDrawing.
    void PassToRendering(bool drawHere);
    // A render thread taking the frame that another thread handed over
    // (raised the rendering flag for): it becomes the frame's owner until
    // EndDrawing (or EndRendering).
    void BeginDrawing();
    void EndDrawing();
    // Whether the calling thread draws the frame handed over.
    bool IsDrawingThread() const;
    // Block until the rendering flag is clear / until both flags are.
    void WaitWhileRendering();
    void WaitWhileBusy();

    // Deferred release. AddRefTrash holds the object (null takes a slot
    // too) until a frame drawn after now has been finished. FreeCopyTrash
    // says that a frame has been finished; on the engine thread outside a
    // frame it releases at once what is due. ReleaseDrawnTrash (engine
    // thread) releases what is due.
    static void AddRefTrash(qzcReference* object);
    void FreeCopyTrash();
    void ReleaseDrawnTrash();
    // Objects on the list, released or not yet.
    static int32_t GetTrashCount();
    // Releases every entry at once: the engine's shut-down, when no frame
    // will be drawn again (without a renderer nothing else empties it).
    static void ReleaseAllTrash();

    // Viewports, set by the plug-in and the host.
    const qzsRect& GetDisplayViewport() const { return m_displayViewport; }
    const qzsRect& GetScreenViewport() const { return m_screenViewport; }
    void SetScreenViewport(const qzsRect& rect) { m_screenViewport = rect; }
    const qzsRect& GetMainViewport() const { return m_mainViewport; }
    void SetMainViewport(const qzsRect& rect) { m_mainViewport = rect; }
    const qzsRect& GetViewport() const { return m_viewport; }
    void SetViewport(const qzsRect& rect) { m_viewport = rect; }

    // Vertex stream declarations.
    static const qzsStreamDeclaration* GetStreamDeclaration(qzStreamType type);
    static int32_t GetStreamNormalStride(qzStreamType type);
    static int32_t GetStreamDataStride(qzStreamType type);
    static int32_t GetVertexSize(qzVertexType type);

    // Texture shrinking on upload; the host sets level 1 and minimum 64 on
    // machines with little video memory.
    int32_t GetTextureResizeMin() const { return m_textureResizeMin; }
    void SetTextureResizeMin(int32_t size) { m_textureResizeMin = size; }
    int32_t GetTextureResizeLevel() const { return m_textureResizeLevel; }
    void SetTextureResizeLevel(int32_t level) { m_textureResizeLevel = level; }

    // Nonzero: bitmaps drop their pixels once the renderer holds them.
    int32_t GetFreeBitmaps() const { return m_freeBitmaps; }
    void SetFreeBitmaps(int32_t on) { m_freeBitmaps = on; }

    // The scene of the frame being drawn (set by the plug-in) and the stack
    // of cameras being drawn through (the caller keeps push and pop
    // balanced); GetCamera is the top, null when empty.
    qzcScene* GetScene() const { return m_scene; }
    qzcCamera* GetCamera() const;
    void PushCamera(qzcCamera* camera);
    void PopCamera();

    void EnableWireframe(int on) { m_wireframe = on; }
    int IsWireframeEnable() const { return m_wireframe; }

    // Frames drawn.
    uint32_t GetFrame() const { return m_frame.load(); }
    qzsGfxStat* GetStat() const { return m_stat; }
    qzcTimer* GetTimer() const { return m_timer; }

    // The ring of frame times that the plug-in keeps: SetTickCount empties
    // it and gives it room for the largest power of two not above n (256
    // when that comes out 0), with sum and write index 0.
    void SetTickCount(int32_t n);
    qztArray<float>& GetTickRing() { return m_ticks; }
    float GetTickSum() const { return m_tickSum; }
    int32_t GetTickIndex() const { return m_tickIndex; }

protected:
    qzcGfx();
    void InitStreamDeclaration();

    int32_t m_freeBitmaps = 0;
    // Counted by the thread drawing, read by the engine thread at any time.
    std::atomic<uint32_t> m_frame{0};
    qzsRect m_displayViewport;
    qzsRect m_screenViewport;
    qzsRect m_mainViewport;
    qzsRect m_viewport;
    qztPtr<qzcTimer> m_timer;
    qzcHandOverSignal m_handOver;
    qzcHandOverFlag m_rendering{m_handOver};
    qzcHandOverFlag m_opening{m_handOver};
    int32_t m_textureResizeMin = 32;
    int32_t m_textureResizeLevel = 0;
    qzcScene* m_scene = nullptr;
    qztArray<qzcCamera*> m_cameras;
    qzsGfxStat* m_stat = nullptr;
    qztArray<float> m_ticks;
    float m_tickSum = 0;
    int32_t m_tickIndex = 0;
    int32_t m_wireframe = 0;

private:
    qzEcode RenderFrame(qzcScene* scene, qzsGfxStat* stat, bool advance);
    bool OnEngineThread() const { return std::this_thread::get_id() == m_engineThread; }

    // The texture manager, made by the scene link (null when it makes none).
    std::unique_ptr<qzcGfxTextures> m_textures;

    // The thread that built the renderer: the one that owns engine objects.
    std::thread::id m_engineThread;
    // 1 while a thread hands a frame over and has not decided yet whether
    // the opening flag lets it.
    qzcHandOverFlag m_frameWanted{m_handOver};
    // The thread drawing the frame handed over, when one has taken it.
    std::atomic<std::thread::id> m_drawingThread{};
    // Threads wanting the opening side take it here, one at a time (waiting
    // for it on the signal); the holder and how often it has taken it
    // (touched by the holder only).
    std::mutex m_openers;
    std::atomic<std::thread::id> m_openingThread{};
    int32_t m_openingDepth = 0;
};

// The renderer singleton, or null when no renderer exists.
HALVEK_API qzcGfx* qzGetGfxHandle();

// The renderer's batch (qzcGfx::BeginBatch) for the length of a scope;
// nothing without a renderer.
class qzcGfxBatch {
public:
    qzcGfxBatch() : m_gfx(qzGetGfxHandle())
    {
        if (m_gfx)
            m_gfx->BeginBatch();
    }
    ~qzcGfxBatch()
    {
        if (m_gfx)
            m_gfx->EndBatch();
    }
    qzcGfxBatch(const qzcGfxBatch&) = delete;
    qzcGfxBatch& operator=(const qzcGfxBatch&) = delete;

private:
    qzcGfx* m_gfx;
};

// Runs work under the renderer hand-over when a renderer exists: waits while
// a frame is drawn and holds the opening flag, unless the calling thread
// holds it already.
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
