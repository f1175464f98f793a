// qzcDxGfx: the device object of the Direct3D 9 layer, which both renderer
// plug-ins derive their device class from; the derived object is the
// engine's renderer singleton for the whole run. It owns Direct3D, the
// adapter caps, the device window, the device with its present parameters,
// the device-sized data rebuilt after every reset (back-buffer and depth
// surfaces, the quad index buffer shared by every quad drawer, sampler and
// render states), the supported texture formats, the vertex declaration
// cache, the list of twins holding default-pool resources and the render
// thread.
//
// What always holds:
// - Init, CheckDatas, the window handler and the destructor run on the
//   engine thread. The device is reset only inside CheckDatas, which runs
//   while no frame is drawn, so a reset never overlaps drawing.
// - The render thread (when there is one) lives from Init to the
//   destructor, which stops, wakes and joins it before it releases anything
//   the thread could touch; no thread of the layer outlives its device
//   object (and so none outlives the plug-in).
// - While the render thread draws a frame it holds the device's GL context;
//   it lets it go before it clears the rendering flag, so the engine thread
//   finds the device free whenever the flag is clear.
// - The shared depth surface is the main one until a render target needs
//   another; it only grows, and with multisampling it is always a separate,
//   single-sampled surface.
#pragma once

#include <atomic>
#include <memory>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "platform/gfx/window.h"
#include "platform/lock.h"
#include "platform/thread.h"

class qzcDxResource;

class qzcDxGfx : public qzcGfx {
    QZ_CLASS(qzcDxGfx)
public:
    // One entry of the vertex declaration cache.
    struct qzVERTEXDECLARATION9 {
        IDirect3DVertexDeclaration9* declaration;
    };

    ~qzcDxGfx() override;

    // The twin for an engine texture class; other classes get the engine's.
    qzcRenderable* Create(uint32_t classId) override;
    // Options changed by text ("shadowmapsize %d", "antialias %d",
    // "anisotropic %d", "windowed %d"), applied at the next device check.
    void SetOptions(int count, char* const* options) override;
    // The back buffer's window-sized part, or the whole picture of a render
    // target, read into a new bitmap (A8R8G8B8); null when there is none.
    qzcBitmap* ScreenShot(qzcTextureRender* target) override;
    void* GetWindowHandle() const override { return m_window; }
    // Hands one frame over: waits for the previous one, gives the caller
    // its statistics, synchronises the scene into the twins, follows the
    // window's size, checks the device, then draws the frame on the render
    // thread or here. The device check's result: 0 or 3 the frame is (being)
    // drawn, 4 the device is lost and -1 a device error (frame skipped).
    // PreRender draws without presenting; its counts add to the next frame's.
    qzEcode Render(qzcScene* scene, qzsGfxStat* stat) override;
    qzEcode PreRender(qzcScene* scene, qzsGfxStat* stat) override;
    // The engine's Open and Close with a threaded device's GL context held
    // on this thread throughout: the twins made or released (a level's
    // objects, their buffers and state blocks) keep it current between
    // their device calls instead of taking it and letting it go for each.
    qzEcode Open(qzcReference* object, uint32_t flags, void* context) override;
    void Close(qzcReference* object, uint32_t flags, void* context) override;
    // A threaded device's context stays held for the whole batch.
    void BeginBatch() override;
    void EndBatch() override;

    // Creates the window (unless the settings give one), Direct3D and the
    // device, then the device data: 0, or 3 when Direct3D, a depth format
    // or the device cannot be had (a failing CheckDevice's own result).
    virtual qzEcode Init(const qzsGfxInfo& settings);
    // Checks the caps and chooses the vertex processing: 0, or a refusal.
    virtual qzEcode CheckDevice();
    // Grows the depth surface shared by render targets to hold the target.
    virtual qzEcode ResizeDepthStencil(qzcBaseTexture* target);
    // Builds / releases the data sized by the device.
    virtual qzEcode InitDatas();
    virtual void ReleaseDatas();

    // The device check before each frame: 0 the device is usable, 3 it was
    // reset (with every resource twin), 4 it is lost (skip the frame), -1 a
    // device error.
    qzEcode CheckDatas();
    // The render state every drawer starts from.
    void SetDefaultStates();
    // Presents the back buffer once more (the device window was left).
    void PresentNow();

    // Developer displays (dx_overlay.cpp): the statistics overlay and the
    // debug frame are built by Init; DrawDebug runs on the drawing thread
    // before each present and follows the key chords Right Alt + Shift + F1
    // (overlay level 0, 1, 2, 4) and + F3 (wireframe).
    void CreateOverlay();
    void CreateDebugFrame();
    void DrawDebug();
    void DrawOverlay();
    uint32_t GetOverlayLevel() const { return m_overlayLevel; }
    qzcFrameText* GetOverlayFrame() const { return m_overlayFrame; }
    qzcTextureFont* GetOverlayFont() const { return m_overlayFont; }
    qzcFramePicture* GetDebugFrame() const { return m_debugFrame; }
    int IsDebugFrameEnable() const { return m_debugFrameOn; }
    void EnableDebugFrame(int on) { m_debugFrameOn = on; }

    // Texture formats: the supported list (filled once, after the device is
    // made) and the device format for an engine bitmap format, following
    // the fallbacks; -1 when there is none.
    void ListTextureFormats();
    int32_t FindTextureFormat(int32_t format) const;
    const qztArray<int32_t>& GetTextureFormats() const { return m_textureFormats; }
    // The vertex declaration of a built-in stream layout with a skinning
    // level (0 none, 1 blend indices, 2 and up indices and weights), made
    // once and kept for the life of the device object.
    IDirect3DVertexDeclaration9* GetVertexDeclaration(qzStreamType type, int32_t skin);
    // The elements of a stream layout without its end: positions alone on
    // stream 0, the layout's first list on stream 1, its second on stream 2
    // (offsets from 0 on each); their count (at most 9).
    static int32_t LayoutElements(const qzsStreamDeclaration& layout, D3DVERTEXELEMENT9* elements);

    // Twins holding default-pool resources: released and re-made around
    // every reset, in the order they joined. The list does not hold them.
    // Joining and leaving take constant time (a level's thousands of
    // objects join and leave one by one).
    void AddResource(qzcDxResource* twin);
    void RemoveResource(qzcDxResource* twin);
    const qztArray<qzcDxResource*>& GetResources() const;

    // Viewports and targets of the drawing thread. ApplyViewport sets the
    // viewport rectangle and the device viewport to it clamped into the
    // main viewport: 0, or -1 (device viewport unchanged) when that is
    // empty. SetRenderTarget draws into an engine render texture (its
    // level-0 surface, with the shared depth surface) or, with null, into
    // the back buffer; the main viewport becomes the target's size or the
    // screen viewport; the result is ApplyViewport's.
    long ApplyViewport(const qzsRect& rectangle);
    long SetRenderTarget(qzcTextureRender* target);
    qzcTextureRender* GetRenderTarget() const { return m_renderTarget; }
    // Lines twins queued for this camera (counted); the renderer draws and
    // empties the list.
    void AddLines(qzcRenderable* lines);
    const qztPtrArray<qzcRenderable>& GetLines() const { return m_lines; }
    void ClearLines() { m_lines.clear(); }
    // A vertex buffer of the device: 0, or 3 when it is refused.
    qzEcode CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer);

    // Requests for the next device check: a data reset rebuilds the device
    // data, a full reset also chooses the multisampling again.
    void RequestDataReset() { m_dataReset = 1; }
    void RequestFullReset() { m_fullReset = 1; }
    int IsDataResetRequested() const { return m_dataReset; }
    int IsFullResetRequested() const { return m_fullReset; }

    IDirect3D9* GetDirect3D() const { return m_direct3d; }
    IDirect3DDevice9* GetDevice() const { return m_device; }
    const D3DCAPS9& GetCaps() const { return m_caps; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_present; }
    const qzsGfxInfo& GetSettings() const { return m_settings; }
    DWORD GetBehaviourFlags() const { return m_behaviour; }
    int IsThreaded() const { return m_threaded; }
    D3DTEXTUREFILTERTYPE GetMinFilter() const { return m_minFilter; }
    D3DTEXTUREFILTERTYPE GetMagFilter() const { return m_magFilter; }
    D3DFORMAT GetDepthFormat() const { return m_depthFormat; }
    IDirect3DSurface9* GetBackBufferSurface() const { return m_backBuffer; }
    IDirect3DSurface9* GetMainDepthSurface() const { return m_mainDepth; }
    IDirect3DSurface9* GetSharedDepthSurface() const { return m_sharedDepth; }
    int32_t GetSharedDepthWidth() const { return m_sharedDepthWidth; }
    int32_t GetSharedDepthHeight() const { return m_sharedDepthHeight; }
    IDirect3DIndexBuffer9* GetQuadIndexBuffer() const { return m_quadIndices; }
    qzcTexture* GetWhiteTexture() const { return m_white; }
    // Whether the device window is the layer's own.
    bool OwnsWindow() const { return m_ownWindow; }

    // The name of a depth format in the device log ("D24S8", ..., "error").
    static const char* GetDepthFormatName(D3DFORMAT format);
    // Render threads of device objects that are running now, in the process.
    static int CountRenderThreads();

protected:
    qzcDxGfx();

    // Chooses the sample count from the settings (also before a full
    // reset) and derives Windowed from the full-screen flag.
    void SelectMultisample();
    // Processors of the machine: a render thread needs more than one.
    virtual int CountProcessors() const;
    // The Direct3D object of the machine's graphics driver, null without one.
    virtual IDirect3D9* CreateDirect3D() const;
    // One frame on the thread that draws it: the scene's twin draws, the
    // frame is presented (unless pre-rendered), timed and counted, then the
    // hand-over ends. With a render thread it runs there, once per wake-up.
    qzEcode RenderFrame();
    // Wakes the render thread for the frame handed over.
    void SignalFrame();

    // Filters applied to samplers 0-7.
    D3DTEXTUREFILTERTYPE m_minFilter = D3DTEXF_LINEAR;
    D3DTEXTUREFILTERTYPE m_magFilter = D3DTEXF_LINEAR;
    // A render thread exists; frames are drawn there.
    int m_threaded = 0;
    std::unique_ptr<platform::Thread> m_renderThread;
    std::unique_ptr<platform::Event> m_frameEvent;
    // The frame handed over came from a pre-render.
    int m_preRender = 0;
    IDirect3D9* m_direct3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    D3DCAPS9 m_caps{};
    D3DPRESENT_PARAMETERS m_present{};
    qztArray<int32_t> m_textureFormats;
    HWND m_window = nullptr;
    qzsGfxInfo m_settings;
    DWORD m_behaviour = 0;
    // The engine render texture drawn into, null for the back buffer.
    qzcTextureRender* m_renderTarget = nullptr;
    IDirect3DSurface9* m_backBuffer = nullptr;
    D3DFORMAT m_depthFormat = D3DFMT_UNKNOWN;
    IDirect3DSurface9* m_mainDepth = nullptr;
    IDirect3DSurface9* m_sharedDepth = nullptr;
    int32_t m_sharedDepthWidth = 0;
    int32_t m_sharedDepthHeight = 0;
    IDirect3DIndexBuffer9* m_quadIndices = nullptr;
    qztArray<qzVERTEXDECLARATION9> m_declarations;
    // The resource list: a twin that left leaves a null in its place until
    // the nulls outnumber the twins and no walk of the list is under way;
    // each listed twin keeps its place.
    mutable qztArray<qzcDxResource*> m_resources;
    mutable int32_t m_resourceHoles = 0;
    int32_t m_resourceWalks = 0;
    void CompactResources() const;
    qztPtrArray<qzcRenderable> m_lines;
    qztPtr<qzcTexture> m_white;
    int m_dataReset = 0;
    int m_fullReset = 0;
    uint32_t m_overlayLevel = 0;
    qztPtr<qzcTextureFont> m_overlayFont;
    qztPtr<qzcFrameText> m_overlayFrame;
    int m_debugFrameOn = 0;
    qztPtr<qzcFramePicture> m_debugFrame;

private:
    qzEcode HandOverFrame(qzcScene* scene, qzsGfxStat* stat, int preRender);
    void FollowWindowSize();
    void PresentFrame();
    void RecordFrameTime(float seconds);
    bool StartRenderThread();
    void StopRenderThread();
    static void RenderThreadMain(void* device);
    void OpenWindow();
    void CloseWindow();
    static void OnWindowEvent(void* context, HWND window, gfx::WindowEvent event);
    void LogCaps() const;
    bool ChooseDepthFormat();
    void SetPresentParameters();
    D3DDEVTYPE ChooseAdapter(UINT* adapter) const;
    void MakeWhiteTexture();
    bool FillQuadIndices();
    void ReleaseDeclarations();
    void DrawOverlayText();

    std::atomic<bool> m_stopRenderThread{false};
    bool m_ownWindow = false;
    bool m_videoHeld = false;
};

// The layer's device object while one exists (set by its construction,
// cleared by its destruction), else null.
qzcDxGfx* qzGetDxGfx();
