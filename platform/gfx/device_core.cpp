// The device's life and its context: creation, the back buffer, reset,
// present, queries and state blocks. Resources, copies, targets and clears
// are in device_targets.cpp.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gfx/conventions.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/programs.h"
#include "platform/gfx/report.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/state_block.h"
#include "platform/gfx/window.h"

namespace gfx {

namespace {

// The texture unit the device binds for creation and upload; the draws use
// units 0 to kSamplerCount - 1.
constexpr GLuint kScratchUnit = kSamplerCount;

// D3DFMT_UNKNOWN passes because MakeBackBuffer later replaces it with D3DFMT_X8R8G8B8.
bool ValidBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_UNKNOWN;
}

} // namespace

// Puts one picture at color attachment 0 of whatever framebuffer is bound to the given target. A
// name of 0 detaches, so an empty Attachment is the way to clear the point.
void AttachColor(GLenum framebufferTarget, const Attachment& color)
{
    if (color.target == GL_RENDERBUFFER)
        glFramebufferRenderbuffer(framebufferTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.name);
    else if (color.name == 0)
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    else
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, color.target, color.name, color.level);
}

void AttachDepth(GLenum framebufferTarget, const Attachment& depth)
{
    // Both halves are detached first. A depth-only picture replaces just the depth point, so after
    // a depth-stencil picture the old stencil would otherwise stay attached beside the new depth.
    glFramebufferRenderbuffer(framebufferTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (!depth.name)
        return;
    const GLenum point = depth.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (depth.target == GL_RENDERBUFFER)
        glFramebufferRenderbuffer(framebufferTarget, point, GL_RENDERBUFFER, depth.name);
    else
        glFramebufferTexture2D(framebufferTarget, point, depth.target, depth.name, depth.level);
}

// Each thread has its own slot, naming the device whose context is current there. The slot is
// returned by reference because the callers also assign it, and it must change together with every
// MakeCurrent and ReleaseCurrent or AcquireContext will skip a switch it needs.
Device*& CurrentDevice()
{
    thread_local Device* device = nullptr;
    return device;
}

TextureObject* AsTextureObject(IDirect3DBaseTexture9* texture)
{
    // The dynamic_cast gives null for a texture that is not one of this library's objects, so the
    // caller has a single null case to handle.
    return texture ? dynamic_cast<TextureObject*>(texture) : nullptr;
}

// Calls and the context.

// A device without D3DCREATE_MULTITHREADED waits for no holder and leaves
// the context where it is: DeviceCall comes here only for the context, or
// for the device's end.
void Device::EnterCall(CallNeeds needs)
{
    if (m_multithreaded)
        m_lock.lock();
    // Only the outermost call waits. A nested call has the recursive lock more than once, and the
    // wait gives up just one level of it, so the holder could never get in to finish.
    if (m_callDepth == 0)
        WaitForHolder();
    if (needs == CallNeeds::Context)
        AcquireContext();
}

// Counterpart of EnterCall. The lock is given back on every level, while the context and a pending
// destruction are dealt with only when the outermost call ends.
void Device::EndCall(bool outermost)
{
    bool destroy = false;
    if (outermost) {
        LeaveContext();
        // The flag is copied while the lock is still held, since it is a member that other threads
        // may change once the lock is free.
        destroy = m_destroyPending;
    }
    if (m_multithreaded)
        m_lock.unlock();
    // The deletion comes after the unlock because the mutex is a member and must not be destroyed
    // while locked. Nothing may touch the device after this line.
    if (destroy)
        delete this;
}

void Device::WaitForHolder()
{
    if (!m_multithreaded)
        return;
    const std::thread::id self = std::this_thread::get_id();
    // The wait releases the lock, so the holder can make its calls and end its hold meanwhile. The
    // condition is tested again after each wake, as another thread may have become the holder
    // first.
    while (m_holder != std::thread::id() && m_holder != self)
        m_holderChanged.wait(m_lock);
}

// Inside a call no other thread can become the holder: Hold takes the lock.
void Device::AcquireContext()
{
    Device*& current = CurrentDevice();
    if (current == this)
        return;
    // Another device's context is current on this thread. It is released before the slot is
    // overwritten, so the slot never names a device whose context has gone.
    if (current)
        current->m_context->ReleaseCurrent();
    current = nullptr;
    // On failure the slot stays null and the call carries on. Code that cannot go on without a
    // context has to compare CurrentDevice() with the device, as Initialise does.
    if (!m_context->MakeCurrent()) {
        Report(ReportLevel::Error, "gfx::%s -> the GL context cannot be made current on this thread\n",
               gl::CurrentCall());
        return;
    }
    current = this;
}

void Device::LeaveContext()
{
    // A GL context can be current on only one thread at a time, so a multithreaded device gives it
    // up after each outermost call to let the next thread take it. The holder keeps it between
    // calls, and a device without multithreading keeps it throughout.
    if (!m_multithreaded || m_holder == std::this_thread::get_id())
        return;
    Device*& current = CurrentDevice();
    if (current == this) {
        m_context->ReleaseCurrent();
        current = nullptr;
    }
}

// A multithreaded device's context is made current by the holder's first
// call, not by the hold: a hold in which no call comes costs nothing.
void Device::Hold(bool hold)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    const std::thread::id self = std::this_thread::get_id();
    if (hold) {
        // Holds nest on one thread: two Hold(true) calls take the depth to 1 and 2, and the two
        // matching Hold(false) calls take it to 1 and then 0, where the hold ends.
        if (m_holder == self) {
            ++m_holdDepth;
            return;
        }
        while (m_holder != std::thread::id())
            m_holderChanged.wait(lock);
        m_holder = self;
        m_holdDepth = 1;
        return;
    }
    // A thread that is not the holder returns before the depth is touched, so a stray Hold(false)
    // cannot shorten another thread's hold.
    if (m_holder != self || --m_holdDepth > 0)
        return;
    m_holder = std::thread::id();
    // A call still running on this thread lets the context go at its end.
    Device*& current = CurrentDevice();
    if (m_callDepth == 0 && current == this) {
        m_context->ReleaseCurrent();
        current = nullptr;
    }
    // Threads waiting to make a call and threads waiting to hold share this condition. Waking just
    // one could pick a caller that never becomes the holder, and the rest would sleep on with
    // nobody left to wake them.
    m_holderChanged.notify_all();
}

void HoldContext(IDirect3DDevice9* device, bool hold)
{
    // A device of another class gives null here, and the request is quietly ignored. The functions
    // below treat such a device the same way.
    Device* gfxDevice = dynamic_cast<Device*>(device);
    if (!gfxDevice)
        return;
    if (!gfxDevice->Multithreaded()) {
        DeviceCall call(gfxDevice, "HoldContext");  // the context is this thread's
        return;
    }
    gfxDevice->Hold(hold);
}

void SimulateDeviceState(IDirect3DDevice9* device, HRESULT state)
{
    Device* gfxDevice = dynamic_cast<Device*>(device);
    if (!gfxDevice)
        return;
    DeviceCall call(gfxDevice, "SimulateDeviceState");
    gfxDevice->SimulateState(state);
}

void RefuseVertexDeclarations(IDirect3DDevice9* device, int count)
{
    Device* gfxDevice = dynamic_cast<Device*>(device);
    if (!gfxDevice)
        return;
    DeviceCall call(gfxDevice, "RefuseVertexDeclarations");
    gfxDevice->RefuseDeclarations(count);
}

void RefuseResources(IDirect3DDevice9* device, const ResourceRefusals& refusals)
{
    Device* gfxDevice = dynamic_cast<Device*>(device);
    if (!gfxDevice)
        return;
    DeviceCall call(gfxDevice, "RefuseResources");
    gfxDevice->SetRefusals(refusals);
}

int CountDefaultPoolResources(IDirect3DDevice9* device)
{
    Device* gfxDevice = dynamic_cast<Device*>(device);
    return gfxDevice ? gfxDevice->CountResetBlockers() : 0;
}

// Life.

Device::Device(Direct3D* direct3d, DWORD behaviour)
    : m_multithreaded((behaviour & D3DCREATE_MULTITHREADED) != 0), m_direct3d(direct3d), m_behaviour(behaviour)
{
    // This reference is given back at the very end of the destructor, so m_direct3d can be used
    // for the device's whole life.
    direct3d->AddRef();
    std::memset(&m_parameters, 0, sizeof(m_parameters));
}

Device* Device::Create(Direct3D* direct3d, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                       HRESULT* result)
{
    Device* device = new Device(direct3d, behaviour);
    *result = device->Initialise(window, parameters);
    if (FAILED(*result)) {
        // Once there is a context, Release can run a full call that undoes the bindings and
        // deletes the device at its end. Without one, a DeviceCall would reach AcquireContext with
        // a null m_context, so the object is deleted directly.
        if (device->m_context)
            device->Release();
        else
            delete device;
        return nullptr;
    }
    return device;
}

HRESULT Device::Initialise(HWND window, D3DPRESENT_PARAMETERS* parameters)
{
    // A back buffer count of 0 is accepted and becomes 1 in MakeBackBuffer. The quality level is
    // looked at only for real sample counts, from two samples up.
    if (!ValidBackBufferFormat(parameters->BackBufferFormat) || parameters->BackBufferCount > 1 ||
        !m_direct3d->SampleCount(D3DFMT_A8R8G8B8, UINT(parameters->MultiSampleType)) ||
        (parameters->MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES && parameters->MultiSampleQuality > 0))
        return D3DERR_INVALIDCALL;
    // Headless, the adapter's probe context serves when no device has taken
    // it yet; a device with a window lets it go.
    std::unique_ptr<GLContext> probeContext = m_direct3d->TakeProbeContext();
    if (window && GLContext::WindowsHaveOpenGL() && IsWindow(window))
        m_context = GLContext::CreateForWindow(window);
    // This also catches a window for which no context could be made: the device then runs
    // headless, although m_window is still set below.
    if (!m_context)
        m_context = probeContext ? std::move(probeContext) : GLContext::CreateHeadless();
    if (!m_context)
        return D3DERR_NOTAVAILABLE;
    m_window = window;
    m_clipControl = m_direct3d->ClipControl();
    // The call must come after m_context is set, because entering it makes that context current.
    // The test that follows is how a failure to do so is noticed.
    DeviceCall call(this, "CreateDevice");
    if (CurrentDevice() != this)
        return D3DERR_NOTAVAILABLE;
    InitialiseGL();
    // MakeBackBuffer works on m_parameters and fills in its defaults there. The caller's structure
    // gets the completed values only on success.
    m_parameters = *parameters;
    const HRESULT made = MakeBackBuffer();
    if (FAILED(made))
        return made;
    *parameters = m_parameters;
    return D3D_OK;
}

// Makes the GL objects that last as long as the device and sets the state that stays fixed. The
// context must be current, and m_clipControl must already be set, as the front face and the
// programs depend on it.
void Device::InitialiseGL()
{
    gl::InstallDebugOutput();
    // With clip control GL takes Direct3D's clip space as it is, with depth from 0 to 1 and an
    // upper-left origin. Without it, the front face and the program cache are told so by the same
    // flag.
    if (m_clipControl)
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(conventions::FrontFaceForClockwise(m_clipControl));
    // GL's default alignment of 4 pads each row. A row of three 16-bit texels is 6 bytes, and GL
    // would step 8; with 1 it steps exactly 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenFramebuffers(1, &m_drawFramebuffer);
    glGenFramebuffers(2, m_scratchFramebuffers);
    glGenSamplers(kSamplerCount, m_samplers);
    // A sampler object overrides the texture's own sampling parameters on its unit. The scratch
    // unit lies past the end of this loop and gets none.
    for (int unit = 0; unit < kSamplerCount; ++unit)
        glBindSampler(GLuint(unit), m_samplers[unit]);
    m_uniforms.Create();
    glGenBuffers(1, &m_streamBuffer);
    glGenBuffers(1, &m_streamIndexBuffer);
    m_programs.reset(new ProgramCache(m_clipControl));
    m_dirty = kDirtyAll;
}

// Needs the device's context current, as names deleted under another context would be that
// context's objects.
void Device::DestroyGL()
{
    m_programs.reset();
    m_currentRegisters = nullptr;
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &m_vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_drawFramebuffer);
    glDeleteFramebuffers(2, m_scratchFramebuffers);
    glDeleteSamplers(kSamplerCount, m_samplers);
    m_uniforms.Destroy();
    glDeleteBuffers(1, &m_streamBuffer);
    glDeleteBuffers(1, &m_streamIndexBuffer);
    if (m_frontTexture)
        glDeleteTextures(1, &m_frontTexture);
}

Device::~Device()
{
    if (m_context) {
        Device*& current = CurrentDevice();
        if (current != this) {
            if (current)
                current->m_context->ReleaseCurrent();
            // The last call may have let the context go, or the device may be deleted on a thread
            // that never had it, so it is made current again here. If that fails, DestroyGL is
            // skipped and the context is still destroyed.
            current = m_context->MakeCurrent() ? this : nullptr;
        }
        if (current == this)
            DestroyGL();
        m_context->ReleaseCurrent();
        current = nullptr;
        m_context.reset();
    }
    m_direct3d->Release();
}

ULONG Device::AddRef() { return ULONG(++m_references); }

// The last caller reference lets go of everything the device binds; the
// device itself goes once its last object has gone too.
ULONG Device::Release()
{
    // This call object outlives the return expression. If m_destroyPending gets set below, the
    // deletion happens in EndCall, after the result has been worked out.
    DeviceCall call(this, "Release");
    const int32_t left = --m_references;
    if (left == 0) {
        if (m_recording) {
            m_recording->Release();
            m_recording = nullptr;
        }
        for (auto& entry : m_fvfDeclarations)
            entry.second->Release();
        m_fvfDeclarations.clear();
        ResetState();
        m_renderTarget.Set(nullptr);
        m_depthStencil.Set(nullptr);
        ReleaseBackBuffer();
        // Objects that go during the steps above reach RemoveObject, which sees zero references
        // and sets the flag itself. This test covers a device that has no objects left by now; if
        // some remain, the last of them sets the flag later.
        if (m_objects.load() == 0)
            m_destroyPending = true;
    }
    return ULONG(left < 0 ? 0 : left);
}

// Only marks the device for destruction. EndCall is what acts on the flag, so the object must be
// removed inside a call on the device.
void Device::RemoveObject()
{
    if (--m_objects == 0 && m_references.load() == 0)
        m_destroyPending = true;
}

// The back buffer and the state a reset restores.

HRESULT Device::MakeBackBuffer()
{
    if (m_parameters.BackBufferFormat == D3DFMT_UNKNOWN)
        m_parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (m_parameters.BackBufferCount == 0)
        m_parameters.BackBufferCount = 1;
    // Each missing side is filled in by itself: a windowed device with no window, width 800 and
    // height 0 gets 800 by 480. In full screen nothing is filled in, and a zero side is refused
    // below.
    if (m_parameters.Windowed && (m_parameters.BackBufferWidth == 0 || m_parameters.BackBufferHeight == 0)) {
        RECT rect{0, 0, 640, 480};
        if (m_window)
            GetWindowRect(m_window, &rect);
        if (m_parameters.BackBufferWidth == 0)
            m_parameters.BackBufferWidth = UINT(rect.right - rect.left);
        if (m_parameters.BackBufferHeight == 0)
            m_parameters.BackBufferHeight = UINT(rect.bottom - rect.top);
    }
    if (m_parameters.BackBufferWidth == 0 || m_parameters.BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    // The enumeration's value is the sample count from two up, so D3DMULTISAMPLE_4_SAMPLES gives
    // 4. The values below that ask for no multisampling and give 0.
    const UINT samples = m_parameters.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES ? UINT(m_parameters.MultiSampleType) : 0;
    Surface* backBuffer = nullptr;
    HRESULT result =
        Surface::CreateBackBuffer(this, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight, samples, &backBuffer);
    if (FAILED(result))
        return result;
    m_backBuffer = backBuffer;
    m_backBuffer->AddBinding();
    m_renderTarget.Set(m_backBuffer);
    if (m_parameters.EnableAutoDepthStencil) {
        Surface* depth = nullptr;
        result = Surface::CreateDepthStencil(this, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
                                             m_parameters.AutoDepthStencilFormat, samples, &depth);
        if (FAILED(result))
            return result;
        m_depthStencil.Set(depth);
        // The binding keeps the surface from here on, so the reference from its creation is
        // dropped.
        depth->Release();
    }
    if (m_context->Window()) {
        SDL_SetWindowFullscreen(static_cast<SDL_Window*>(m_context->Window()),
                                m_parameters.Windowed ? 0 : SDL_WINDOW_FULLSCREEN);
        // Every interval but IMMEDIATE is treated as one swap per refresh.
        m_context->SetSwapInterval(m_parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    }
    // Comes last because the default state is derived from the final back buffer size, which may
    // have been filled in above.
    ResetState();
    return D3D_OK;
}

void Device::ReleaseBackBuffer()
{
    if (m_backBuffer) {
        Surface* backBuffer = m_backBuffer;
        // The member is cleared before the binding is released, so code run by that release finds
        // no back buffer rather than one on its way out.
        m_backBuffer = nullptr;
        backBuffer->ReleaseBinding();
    }
}

// Every state to its default and every binding but the targets undone.
void Device::ResetState()
{
    for (Binding<Bindable>& binding : m_textureBindings)
        binding.Set(nullptr);
    for (Binding<VertexBuffer>& binding : m_streamBindings)
        binding.Set(nullptr);
    m_indexBinding.Set(nullptr);
    m_declarationBinding.Set(nullptr);
    m_vertexShaderBinding.Set(nullptr);
    m_pixelShaderBinding.Set(nullptr);
    m_state.SetDefaults(m_parameters.BackBufferWidth, m_parameters.BackBufferHeight);
    // Depth testing starts on only if the device made its own depth buffer, which is Direct3D's
    // rule for this state's default.
    m_state.renderStates[D3DRS_ZENABLE] = m_parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    MarkApplied(nullptr, 0);
    m_inputDeclaration = nullptr;
    // GL still has the old state at this point. Marking everything dirty makes the next draw send
    // all of it again instead of trusting what was sent before.
    m_dirty = kDirtyAll;
    m_dirtyTextures = m_dirtySamplers = 0xFFFF;
    m_dirtyVertexFloats.set();
    m_dirtyPixelFloats.set();
    m_vertexIntsDirty = m_pixelIntsDirty = true;
}

// Queries.

HRESULT Device::TestCooperativeLevel()
{
    DeviceCall call(this, "TestCooperativeLevel");
    return m_cooperativeLevel;
}

UINT Device::GetAvailableTextureMem()
{
    // The sum is done in 64 bits because 4096 MB is 2 to the power 32 and would wrap to 0 in a
    // UINT. The cap of 0xFFF00000 bytes is 4095 MB.
    const uint64_t bytes = uint64_t(m_direct3d->VideoMemoryMB()) << 20;
    return UINT(std::min<uint64_t>(bytes, 0xFFF00000u));
}

HRESULT Device::EvictManagedResources() { return D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own and must release it.
    m_direct3d->AddRef();
    *direct3d = m_direct3d;
    return D3D_OK;
}

const D3DCAPS9& Device::Caps() const { return m_direct3d->Caps(); }

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = Caps();
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    // The back buffer size is the starting value handed to GetDesktopSize. The refresh rate is
    // reported as a fixed 60.
    int width = int(m_parameters.BackBufferWidth), height = int(m_parameters.BackBufferHeight);
    GetDesktopSize(m_window, &width, &height);
    *mode = D3DDISPLAYMODE{UINT(width), UINT(height), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// Reset: the callers must have let go of every default-pool resource and
// state block; everything bound is undone and the back buffer made anew.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    DeviceCall call(this, "Reset");
    if (!parameters)
        return D3DERR_INVALIDCALL;
    // Only D3DERR_DEVICELOST bars a reset. Any other level passes, and a successful reset sets it
    // back to D3D_OK.
    if (m_cooperativeLevel == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    if (m_recording || !ValidBackBufferFormat(parameters->BackBufferFormat) ||
        !m_direct3d->SampleCount(D3DFMT_A8R8G8B8, UINT(parameters->MultiSampleType)))
        return D3DERR_INVALIDCALL;
    // All the refusals come before anything is undone, so a refused reset leaves the device's
    // state, targets and back buffer as they were.
    const int blockers = m_resetBlockers.load();
    if (blockers > 0) {
        Report(ReportLevel::Warning, "gfx::Reset -> %d default-pool resources or state blocks are still held\n",
               blockers);
        return D3DERR_INVALIDCALL;
    }
    ResetState();
    m_renderTarget.Set(nullptr);
    m_depthStencil.Set(nullptr);
    // From here the old back buffer is gone. If MakeBackBuffer fails, the old one does not come
    // back, the cooperative level keeps its value and the caller's structure is not written.
    ReleaseBackBuffer();
    m_parameters = *parameters;
    const HRESULT result = MakeBackBuffer();
    if (FAILED(result))
        return result;
    *parameters = m_parameters;
    m_cooperativeLevel = D3D_OK;
    m_inScene = false;
    return D3D_OK;
}

// Present: the source rectangle of the back buffer goes to the window
// (flipped into GL's bottom-up window), or, headless, into the front
// picture that GetFrontBufferData reads. A multisample back buffer is
// resolved on the way: headless, when the rectangle starts at the corner
// and keeps its size, the resolve writes the front picture itself (a
// resolve's source and destination rectangles must match), which gives
// the same pixels as a resolve followed by a copy and needs no resolve
// texture; otherwise through the back buffer's resolve texture.
HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND, const RGNDATA*)
{
    DeviceCall call(this, "Present");
    if (m_cooperativeLevel == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    if (!m_backBuffer)
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, LONG(m_backBuffer->Width()), LONG(m_backBuffer->Height())};
    // The source is clipped to the back buffer. If nothing is left of it, the call succeeds
    // without a blit or a swap.
    const RECT source = sourceRect ? Intersect(*sourceRect, whole) : whole;
    const LONG sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return D3D_OK;
    OpenWriteMasks();
    const bool headless = !m_context->Window();
    const bool headlessSameSize = headless && (!destRect || (destRect->right - destRect->left == sourceWidth &&
                                                             destRect->bottom - destRect->top == sourceHeight));
    // The front picture is written from its own corner, so the rectangles match only when the
    // source starts at 0, 0 as well. A source of 10, 10 to 110, 110 keeps its size but would move,
    // so it goes through the resolved picture.
    const bool resolveToFront = headlessSameSize && source.left == 0 && source.top == 0;
    const Attachment picture = resolveToFront ? m_backBuffer->AsAttachment() : m_backBuffer->Resolved();
    const GLuint read = ScratchFramebuffer(0, picture, Attachment());
    if (!headless) {
        int width = 0, height = 0;
        m_context->DrawableSize(&width, &height);
        const RECT dest = destRect ? *destRect : RECT{0, 0, width, height};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool sameSize = dest.right - dest.left == sourceWidth && dest.bottom - dest.top == sourceHeight;
        // The destination's top and bottom are counted from the bottom edge and swapped, which
        // mirrors the picture. In a window 480 high, a destination from 100 to 300 becomes 380 to
        // 180, so the source's first row lands at the upper edge.
        glBlitFramebuffer(source.left, source.top, source.right, source.bottom, dest.left, height - dest.top,
                          dest.right, height - dest.bottom, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        m_context->SwapWindow();
    } else {
        // Headless, only the size of the destination rectangle counts; its position is ignored.
        const UINT width = destRect ? UINT(destRect->right - destRect->left) : UINT(sourceWidth);
        const UINT height = destRect ? UINT(destRect->bottom - destRect->top) : UINT(sourceHeight);
        // The texture is kept from one present to the next and gets new storage only when the size
        // changes. GetFrontBufferData relies on m_frontWidth and m_frontHeight matching that
        // storage.
        if (!m_frontTexture || width != m_frontWidth || height != m_frontHeight) {
            if (!m_frontTexture)
                glGenTextures(1, &m_frontTexture);
            BindScratchTexture(GL_TEXTURE_2D, m_frontTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
            // The texture has a single level. GL's default maximum level would have it expect a
            // mipmap chain and count the texture as incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            m_frontWidth = width;
            m_frontHeight = height;
        }
        const GLuint draw = ScratchFramebuffer(1, Attachment{GL_TEXTURE_2D, m_frontTexture, 0}, Attachment());
        // The read framebuffer is bound after the second ScratchFramebuffer call, because that
        // call binds its framebuffer for both reading and drawing.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        const bool sameSize = LONG(width) == sourceWidth && LONG(height) == sourceHeight;
        glBlitFramebuffer(source.left, source.top, source.right, source.bottom, 0, 0, GLint(width), GLint(height),
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    }
    // OpenWriteMasks changed the GL masks behind the recorded state, so they are marked to be
    // applied again.
    m_dirty |= kDirtyMasks;
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, DWORD, IDirect3DSurface9** surface)
{
    DeviceCall call(this, "GetBackBuffer");
    if (swapChain != 0 || index != 0 || !surface || !m_backBuffer)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

// The last picture presented headless, into an A8R8G8B8 surface in system
// memory, from its top-left corner. A device that presents into a window
// keeps no copy of what the window shows.
HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination)
{
    DeviceCall call(this, "GetFrontBufferData");
    Surface* target = AsSurface(destination);
    // m_frontTexture is 0 until the first headless present, so reading before that is refused.
    if (swapChain != 0 || !target || target->SurfaceKind() != Surface::Kind::Offscreen ||
        target->Format() != D3DFMT_A8R8G8B8 || m_context->Window() || !m_frontTexture)
        return D3DERR_INVALIDCALL;
    const UINT width = std::min(target->Width(), m_frontWidth), height = std::min(target->Height(), m_frontHeight);
    const GLuint read = ScratchFramebuffer(0, Attachment{GL_TEXTURE_2D, m_frontTexture, 0}, Attachment());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    // The row length is the target's width, not the picture's. With a 640 wide picture and an 800
    // wide target, 640 pixels are written per row and the next row starts 3200 bytes on; the other
    // 160 pixels are left as they were.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(target->Width()));
    // This format and type pack each pixel into a 32-bit word with alpha in the top byte, which is
    // the layout of A8R8G8B8. No flip is needed, as the headless blit kept the back buffer's row
    // order.
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, target->Memory());
    // The row length is context state and would skew every later read if it stayed set.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return D3D_OK;
}

// State blocks.

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block)
{
    DeviceCall call(this, "CreateStateBlock");
    // No block can be made while another is being recorded. The caller takes over the new block's
    // first reference.
    if (!block || m_recording || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    StateBlock* made = new StateBlock(this);
    made->CaptureAll(type);
    *block = made;
    return D3D_OK;
}

HRESULT Device::BeginStateBlock()
{
    DeviceCall call(this, "BeginStateBlock", CallNeeds::StateOnly);
    if (m_recording)
        return D3DERR_INVALIDCALL;
    MarkApplied(nullptr, 0);
    // From here until EndStateBlock the device owns the block. Meanwhile Reset and
    // CreateStateBlock are refused, and the last Release of the device drops the unfinished block.
    m_recording = new StateBlock(this);
    return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9** block)
{
    DeviceCall call(this, "EndStateBlock", CallNeeds::StateOnly);
    if (!block || !m_recording)
        return D3DERR_INVALIDCALL;
    *block = m_recording;
    // The device's reference passes to the caller, so there is no AddRef, and clearing the member
    // ends the recording.
    m_recording = nullptr;
    return D3D_OK;
}

// GL helpers for the device's objects.

void Device::ForgetAttachment(GLuint name)
{
    if (!name)
        return;
    if (m_boundColor.name == name || m_boundDepth.name == name) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
        if (m_boundColor.name == name) {
            AttachColor(GL_FRAMEBUFFER, Attachment());
            m_boundColor = Attachment();
        }
        if (m_boundDepth.name == name) {
            AttachDepth(GL_FRAMEBUFFER, Attachment());
            m_boundDepth = Attachment();
        }
        m_dirty |= kDirtyFramebuffer;
    }
    // Nothing records what the scratch framebuffers hold, so both are emptied without a
    // comparison. That costs little, since ScratchFramebuffer attaches its pictures anew on each
    // use.
    for (GLuint framebuffer : m_scratchFramebuffers) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        AttachColor(GL_FRAMEBUFFER, Attachment());
        AttachDepth(GL_FRAMEBUFFER, Attachment());
    }
    m_dirty |= kDirtyFramebuffer;
    for (int unit = 0; unit < kSamplerCount; ++unit)
        if (m_boundTextures[unit] == name) {
            // If the old name stayed here, a new texture given the same number would look already
            // bound and the bind would be skipped.
            m_boundTextures[unit] = 0;
            m_dirtyTextures |= 1u << unit;
        }
}

void Device::BindScratchTexture(GLenum target, GLuint name)
{
    // This unit has no slot in m_boundTextures, so the record of what the draws have bound stays
    // true. The scratch unit is left as the active one.
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(target, name);
}

// Attaches the given pictures to one of the two scratch framebuffers and leaves it bound for both
// reading and drawing. A copy takes one index for its source and the other for its destination,
// and a later use of the same index replaces the pictures.
GLuint Device::ScratchFramebuffer(int which, const Attachment& color, const Attachment& depth)
{
    const GLuint framebuffer = m_scratchFramebuffers[which];
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    AttachColor(GL_FRAMEBUFFER, color);
    AttachDepth(GL_FRAMEBUFFER, depth);
    // The draw and read buffer choice is stored in the framebuffer itself. A depth-only use must
    // switch color off, as there is no color picture to name, and the next color use must switch
    // it on again.
    if (!color.name && depth.name) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    // The draw framebuffer is no longer the bound one, so the next draw has to bind it again.
    m_dirty |= kDirtyFramebuffer;
    return framebuffer;
}

} // namespace gfx
