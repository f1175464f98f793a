// The device object's life: construction, Init (Direct3D, caps report,
// window, present parameters, depth format, multisampling, device, texture
// formats, white texture), the device window's handler, the render thread
// and the destruction. The device data and the device check are in
// dx_gfx_datas.cpp, formats and declarations in dx_gfx_formats.cpp.
#include "renderers/d3d9/dx_gfx.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_sdk.h"

QZ_DEFINE_CLASS(qzcDxGfx, DxGfx, 0x2000000, {0x13})

namespace {

// The layer's device object (one per process).
qzcDxGfx* g_device = nullptr;
std::atomic<int> g_renderThreads{0};

// Depth formats in the order they are tried.
const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// Engine texture classes and the twins the layer makes for them.
struct TwinOf {
    uint32_t engineClass;
    uint32_t twinClass;
};
const TwinOf kTwins[] = {
    {18, qzDX_TEXTURE_ID},                   // qzcTexture
    {35, qzDX_TEXTURE_ID},                   // qzcTextureFont
    {46, qzDX_TEXTURE_RENDER_ID},            // qzcTextureRender
    {54, qzDX_TEXTURE_BACKGROUND_ID},        // qzcTextureBackground
    {68, qzDX_TEXTURE_ANIMATED_ID},          // qzcTextureAnimated
    {72, qzDX_TEXTURE_VIDEO_ID},             // qzcTextureVideo
    {85, qzDX_TEXTURE_DYNAMIC_USER_ID},      // qzcTextureDynamic
};

// The white texture's one pixel: opaque white in A4R4G4B4.
constexpr uint16_t kWhitePixel = 0xFFFF;

} // namespace

qzcDxGfx* qzGetDxGfx() { return g_device; }

int qzcDxGfx::CountRenderThreads() { return g_renderThreads.load(); }

qzcDxGfx::qzcDxGfx()
{
    // The settings start as the engine's defaults; COM has no counterpart.
    m_settings = qzsGfxInfo();
    g_device = this;
}

qzcDxGfx::~qzcDxGfx()
{
    WaitWhileRendering();
    // The render thread goes first: nothing it could touch is released
    // before it has ended.
    StopRenderThread();
    m_overlayFrame = nullptr;
    m_overlayFont = nullptr;
    m_debugFrame = nullptr;
    ReleaseTextures();
    if (m_white)
        m_white->ReleaseGfxRT(0, nullptr);
    ReleaseDeclarations();
    qzcDxGfx::ReleaseDatas();
    if (m_device)
        m_device->Release();
    m_device = nullptr;
    if (m_direct3d)
        m_direct3d->Release();
    m_direct3d = nullptr;
    m_renderThread.reset();
    m_frameEvent.reset();
    CloseWindow();
    if (g_device == this)
        g_device = nullptr;
    m_white = nullptr;
    for (int32_t i = 0; i < m_resources.size(); ++i)
        if (qzcDxResource* twin = m_resources[i])
            twin->m_resourceSlot = -1;
    m_resources.free();
    m_resourceHoles = 0;
    m_textureFormats.free();
}

qzcRenderable* qzcDxGfx::Create(uint32_t classId)
{
    for (const TwinOf& twin : kTwins)
        if (twin.engineClass == classId)
            return static_cast<qzcRenderable*>(qzCreate(twin.twinClass));
    return qzcGfx::Create(classId);
}

const char* qzcDxGfx::GetDepthFormatName(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D24S8:
        return "D24S8";
    case D3DFMT_D24X8:
        return "D24X8";
    case D3DFMT_D32:
        return "D32";
    case D3DFMT_D16:
        return "D16";
    default:
        return "error";
    }
}

int qzcDxGfx::CountProcessors() const { return platform::ProcessorCount(); }

IDirect3D9* qzcDxGfx::CreateDirect3D() const { return Direct3DCreate9(D3D_SDK_VERSION); }

qzEcode qzcDxGfx::Init(const qzsGfxInfo& settings)
{
    m_rendering = 0;
    m_settings = settings;
    m_behaviour = 0;
    m_threaded = 0;
    if (CountProcessors() > 1 && (m_settings.flags & qzGFX_MULTITHREADED) && StartRenderThread()) {
        m_threaded = 1;
        m_behaviour |= D3DCREATE_MULTITHREADED;
    }

    m_direct3d = CreateDirect3D();
    if (!m_direct3d) {
        qzLogError("qzcDxGfx::Init -> can't init DirectX\n");
        return qzNO_RENDERER;
    }
    m_direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &m_caps);
    if (m_settings.flags & qzGFX_FPU_PRESERVED)
        m_behaviour |= D3DCREATE_FPU_PRESERVE;
    LogCaps();

    if (m_settings.window && !gfx::IsWindow(m_settings.window)) {
        qzLogWarning("ccDxGfx::Init -> Invalid window handle (resetting)\n");
        m_settings.window = nullptr;
    }
    OpenWindow();
    RECT rect{};
    if (m_window && gfx::GetWindowRect(m_window, &rect))
        m_screenViewport = qzsRect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
    else
        // Headless: the picture is as large as the settings ask.
        m_screenViewport = qzsRect(0.0f, 0.0f, float(m_settings.width), float(m_settings.height));
    SetPresentParameters();

    if (!ChooseDepthFormat()) {
        qzLogError("qzcDxGfx::Init -> no zbuffer available\n");
        return qzNO_RENDERER;
    }
    const qzEcode checked = CheckDevice();
    if (checked != qzOK)
        return checked;
    SelectMultisample();

    UINT adapter = D3DADAPTER_DEFAULT;
    const D3DDEVTYPE type = ChooseAdapter(&adapter);
    if (FAILED(m_direct3d->CreateDevice(adapter, type, m_window, m_behaviour, &m_present, &m_device))) {
        m_device = nullptr;
        qzLogError("qzcDxGfx::Init -> can't create device\n");
        return qzNO_RENDERER;
    }
    ListTextureFormats();
    SetFreeBitmaps(m_settings.freeBitmaps);
    MakeWhiteTexture();
    CreateOverlay();
    CreateDebugFrame();
    m_displayViewport = m_screenViewport;
    return InitDatas();
}

qzEcode qzcDxGfx::CheckDevice()
{
    m_behaviour |= (m_caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    return qzOK;
}

void qzcDxGfx::LogCaps() const
{
    qzLogPrint("D3DCaps: D3DDEVCAPS_HWTRANSFORMANDLIGHT = %s\n",
               TrueFalse(m_caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT));
    qzLogPrint("D3DCaps: D3DCAPS2_CANAUTOGENMIPMAP = %s\n", TrueFalse(m_caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP));
    qzLogPrint("D3DCaps: D3DDEVCAPS2_STREAMOFFSET = %s\n", TrueFalse(m_caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET));
    qzLogPrint("D3DCaps: D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES = %s\n",
               TrueFalse(m_caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES));
    qzLogPrint("D3DCaps: D3DPTEXTURECAPS_POW2 = %s\n", TrueFalse(m_caps.TextureCaps & D3DPTEXTURECAPS_POW2));
    qzLogPrint("D3DCaps: D3DPTEXTURECAPS_NONPOW2CONDITIONAL = %s\n",
               TrueFalse(m_caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL));
    qzLogPrint("D3DCaps: D3DPTEXTURECAPS_SQUAREONLY = %s\n", TrueFalse(m_caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY));
    if (m_caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY)
        qzLogPrint("D3DCaps: D3DPRASTERCAPS_ANISOTROPY = true (%d)\n", int(m_caps.MaxAnisotropy));
    else
        qzLogPrint("D3DCaps: D3DPRASTERCAPS_ANISOTROPY = false\n");
}

// The settings' window, or a window of the layer's own (none where there is
// no video: the device then draws headless).
void qzcDxGfx::OpenWindow()
{
    if (m_settings.window) {
        m_window = m_settings.window;
        return;
    }
    m_videoHeld = gfx::AcquireVideo();
    if (!m_videoHeld)
        return;
    m_window = gfx::CreateDeviceWindow(m_settings.title ? m_settings.title : "qz", m_settings.width, m_settings.height);
    if (!m_window)
        return;
    m_ownWindow = true;
    gfx::WatchWindow(m_window, OnWindowEvent, this);
    if (!(m_settings.flags & qzGFX_FULLSCREEN))
        gfx::SetWindowPosition(m_window, 0, 0);
}

void qzcDxGfx::CloseWindow()
{
    if (m_ownWindow)
        gfx::DestroyDeviceWindow(m_window);
    m_ownWindow = false;
    m_window = nullptr;
    if (m_videoHeld)
        gfx::ReleaseVideo();
    m_videoHeld = false;
}

// The user cannot close the device window; its end asks the program to
// end; leaving it shows the last frame once more.
void qzcDxGfx::OnWindowEvent(void*, HWND, gfx::WindowEvent event)
{
    switch (event) {
    case gfx::WindowEvent::CloseRequested:
        break;
    case gfx::WindowEvent::Destroyed:
        gfx::PostQuitMessage();
        break;
    case gfx::WindowEvent::Deactivated:
        if (qzcDxGfx* device = qzGetDxGfx())
            device->PresentNow();
        break;
    }
}

void qzcDxGfx::SetPresentParameters()
{
    std::memset(&m_present, 0, sizeof(m_present));
    const bool fullscreen = (m_settings.flags & qzGFX_FULLSCREEN) != 0;
    int width = m_settings.width;
    int height = m_settings.height;
    if (fullscreen) {
        m_present.Windowed = FALSE;
        m_screenViewport = qzsRect(0.0f, 0.0f, float(width), float(height));
    } else {
        // Resizable or not, the back buffer and its multisample targets
        // take the size asked for, not the desktop's: a window that grows
        // past them has them made again at its size by a full reset at the
        // next frame (FollowWindowSize), and a start never clears targets
        // larger than its window.
        m_present.Windowed = TRUE;
    }
    m_present.BackBufferWidth = UINT(std::max(width, 0));
    m_present.BackBufferHeight = UINT(std::max(height, 0));
    m_present.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_present.PresentationInterval =
        (m_settings.flags & qzGFX_VSYNC) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    m_present.EnableAutoDepthStencil = FALSE;
}

bool qzcDxGfx::ChooseDepthFormat()
{
    for (D3DFORMAT format : kDepthFormats)
        if (SUCCEEDED(m_direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                    D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) &&
            SUCCEEDED(m_direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                         D3DFMT_A8R8G8B8, format))) {
            m_depthFormat = format;
            return true;
        }
    return false;
}

void qzcDxGfx::SelectMultisample()
{
    if (m_settings.flags & qzGFX_ANTIALIAS) {
        m_settings.multisample = std::min(m_settings.multisample, 16);
        const BOOL windowed = (m_settings.flags & qzGFX_FULLSCREEN) ? FALSE : TRUE;
        int32_t chosen = 0;
        for (int32_t count = m_settings.multisample; count >= 2 && !chosen; --count) {
            const auto samples = D3DMULTISAMPLE_TYPE(count);
            if (SUCCEEDED(m_direct3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                 windowed, samples, nullptr)) &&
                SUCCEEDED(m_direct3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_depthFormat,
                                                                 windowed, samples, nullptr)))
                chosen = count;
        }
        m_settings.multisample = chosen;
        if (!chosen)
            m_settings.flags &= ~qzGFX_ANTIALIAS;
        m_present.MultiSampleType = D3DMULTISAMPLE_TYPE(m_settings.multisample);
    } else {
        m_settings.multisample = 0;
        m_present.MultiSampleType = D3DMULTISAMPLE_NONE;
    }
    m_present.Windowed = (m_settings.flags & qzGFX_FULLSCREEN) ? FALSE : TRUE;
}

// A performance-analysis adapter, when one is present, is used as a
// reference device.
D3DDEVTYPE qzcDxGfx::ChooseAdapter(UINT* adapter) const
{
    const UINT count = m_direct3d->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        D3DADAPTER_IDENTIFIER9 identifier{};
        if (SUCCEEDED(m_direct3d->GetAdapterIdentifier(i, 0, &identifier)) &&
            std::strstr(identifier.Description, "PerfHUD")) {
            *adapter = i;
            return D3DDEVTYPE_REF;
        }
    }
    *adapter = D3DADAPTER_DEFAULT;
    return D3DDEVTYPE_HAL;
}

// "qzWhite": one opaque white pixel, bound wherever a texture is missing.
void qzcDxGfx::MakeWhiteTexture()
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    if (!bitmap || !texture) {
        if (bitmap)
            bitmap->Release();
        if (texture)
            texture->Release();
        return;
    }
    bitmap->SetWidth(1);
    bitmap->SetHeight(1);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A4R4G4B4);
    const uint8_t pixel[2] = {uint8_t(kWhitePixel & 0xFF), uint8_t(kWhitePixel >> 8)};
    bitmap->SetBits(pixel, 2);
    texture->SetBitmap(bitmap);
    texture->SetName("qzWhite");
    m_white = texture;
    texture->InitGfxRT(1, nullptr);
}

// Render thread.

bool qzcDxGfx::StartRenderThread()
{
    m_frameEvent.reset(new platform::Event(false, false));
    m_renderThread.reset(new platform::Thread());
    m_stopRenderThread = false;
    if (m_renderThread->Start(RenderThreadMain, this))
        return true;
    m_renderThread.reset();
    m_frameEvent.reset();
    return false;
}

void qzcDxGfx::StopRenderThread()
{
    if (!m_renderThread || !m_renderThread->IsStarted())
        return;
    m_stopRenderThread = true;
    m_frameEvent->Set();
    m_renderThread->Join();
}

void qzcDxGfx::RenderThreadMain(void* context)
{
    auto* device = static_cast<qzcDxGfx*>(context);
    ++g_renderThreads;
    for (;;) {
        device->m_frameEvent->Wait();
        if (device->m_stopRenderThread.load())
            break;
        device->RenderFrame();
    }
    --g_renderThreads;
}

void qzcDxGfx::SignalFrame()
{
    if (m_frameEvent)
        m_frameEvent->Set();
}
