// The graphics device on OpenGL: its state, its GL objects and the call
// guard every call of it and of its resources goes through. Internal to
// platform/gfx.
//
// What always holds:
// - Every entry point opens a DeviceCall first. With D3DCREATE_MULTITHREADED
//   the device lock is held for the whole call and the GL context is current
//   on the calling thread for its length (or for longer, on a thread that
//   holds the context); without it the context stays on the creating thread.
//   A state-only call (CallNeeds) leaves the context where it is until it
//   deletes an object: setting states and recording state blocks, as a
//   renderer does for every object it opens, switch no context.
// - The device's state (DeviceState) is what the caller set; the GL state
//   follows it lazily: setters mark what changed (m_dirty) and the draw and
//   clear calls bring GL up to date first (device_draw.cpp).
// - Objects made by the device count it as their owner: the device goes
//   when the callers' last reference and the last object are gone.
#pragma once

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gfx/uniform_ring.h"
#include "platform/gfx/d3d9.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gl_api.h"
#include "platform/gfx/programs.h"

namespace gfx {

class Device;
class Direct3D;
class GLContext;
class VertexBuffer;
class IndexBuffer;
class VertexDeclaration;
class VertexShader;
class PixelShader;
class StateBlock;
class Surface;
struct FixedFunctionShaders;
struct ProgramCache;

// What a device call needs besides the device lock: the GL context current
// on the calling thread, or the device's state alone. A state-only call
// (the settable state, the recording of a state block, a release) touches
// no GL unless it deletes an object, which makes the context current first;
// it still waits for a thread that holds the context, like any call.
enum class CallNeeds : uint8_t { Context, StateOnly };

// Opens a call of the device (see the header comment); the name is what GL
// errors found during the call are reported with. In line: a call of a
// device without D3DCREATE_MULTITHREADED that finds what it needs (no
// context, or the context current already) counts its depth and swaps the
// name, nothing more; the rest is Device::EnterCall and Device::EndCall.
class DeviceCall {
public:
    DeviceCall(Device* device, const char* name, CallNeeds needs = CallNeeds::Context);
    ~DeviceCall();
    DeviceCall(const DeviceCall&) = delete;
    DeviceCall& operator=(const DeviceCall&) = delete;

private:
    Device* m_device;
    const char* m_previousName;
};

// What a binding holds of an object.
class Bindable {
public:
    virtual void AddBinding() = 0;
    virtual void ReleaseBinding() = 0;

protected:
    ~Bindable() = default;
};

// Counting shared by every object of a device: callers' references, and
// the device's bindings (Set* calls, state blocks, surfaces of textures)
// that keep an object alive without showing in the count. An object that
// blocks Reset (default-pool resources, state blocks) counts as blocking
// while callers hold it.
template <class Interface>
class Counted : public Interface, public Bindable {
public:
    ULONG AddRef() override;
    ULONG Release() override;
    void AddBinding() override { ++m_bindings; }
    void ReleaseBinding() override;
    Device* OwnerDevice() const { return m_device; }
    int32_t References() const { return m_references.load(); }

protected:
    explicit Counted(Device* device);
    ~Counted() override;
    // Whether the object's end deletes GL names, so that it goes with the
    // context current; most objects have some.
    virtual bool HasGLNames() const { return true; }
    // Called once by a constructor whose object blocks Reset.
    void BlockReset();
    // What GetDevice answers: the owning device, with a reference.
    HRESULT GiveDevice(IDirect3DDevice9** device) const;
    // The end of a creation: an object whose storage could not be had is
    // dropped; one in the default pool blocks Reset while callers hold it.
    template <class Object>
    static HRESULT Deliver(Object* made, bool allocated, D3DPOOL pool, Object** out);
    // Objects that start without a caller reference (the back buffer).
    void DropInitialReference() { m_references = 0; }

    Device* m_device;

private:
    std::atomic<int32_t> m_references{1};
    std::atomic<int32_t> m_bindings{0};
    bool m_blocksReset = false;
};

// Texture kinds as the fixed-function programs see them.
enum class TextureKind : uint8_t { None = 0, Flat = 1, Cube = 2 };

// The part of a texture the device works with, whatever its interface.
class TextureObject {
public:
    virtual GLuint GLName() const = 0;
    virtual TextureKind Kind() const = 0;
    virtual Bindable* Binder() = 0;
    virtual Device* Owner() const = 0;

protected:
    ~TextureObject() = default;
};

// The device's view of a texture it was given (null for another device's
// object or none).
TextureObject* AsTextureObject(IDirect3DBaseTexture9* texture);

// A binding slot that holds a counted object for the device (or a state
// block): setting releases the previous object's binding.
template <class T>
class Binding {
public:
    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() { Set(nullptr); }
    void Set(T* object)
    {
        if (object == m_object)
            return;
        if (object)
            object->AddBinding();
        T* previous = m_object;
        m_object = object;
        if (previous)
            previous->ReleaseBinding();
    }
    T* Get() const { return m_object; }

private:
    T* m_object = nullptr;
};

struct StreamSource {
    VertexBuffer* buffer = nullptr;  // bound through the owner's Binding array
    UINT offset = 0;
    UINT stride = 0;
};

struct LightSlot {
    D3DLIGHT9 light;
    bool enabled = false;
};

constexpr int kSamplerCount = 16;
constexpr int kStageCount = 8;
constexpr int kStreamCount = 16;
constexpr int kVertexFloatRegisters = 256;
constexpr int kPixelFloatRegisters = 224;
constexpr int kIntRegisters = 16;
constexpr int kBoolRegisters = 16;
constexpr int kClipPlanes = 6;

// Everything a caller sets on a device, as values; the objects held here
// are bound by whoever holds the state (device or state block).
struct DeviceState {
    DWORD renderStates[D3DRS_COUNT];
    DWORD stageStates[kStageCount][D3DTSS_COUNT];
    DWORD samplerStates[kSamplerCount][D3DSAMP_COUNT];
    IDirect3DBaseTexture9* textures[kSamplerCount];
    StreamSource streams[kStreamCount];
    IndexBuffer* indices;
    VertexDeclaration* declaration;
    DWORD fvf;
    VertexShader* vertexShader;
    PixelShader* pixelShader;
    float vertexFloats[kVertexFloatRegisters][4];
    int vertexInts[kIntRegisters][4];
    BOOL vertexBools[kBoolRegisters];
    float pixelFloats[kPixelFloatRegisters][4];
    int pixelInts[kIntRegisters][4];
    BOOL pixelBools[kBoolRegisters];
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATRIX textureMatrices[kStageCount];
    std::map<DWORD, LightSlot> lights;
    D3DMATERIAL9 material;
    D3DVIEWPORT9 viewport;
    RECT scissor;
    float clipPlanes[kClipPlanes][4];

    // The device's defaults (viewport and scissor of a target of that size).
    void SetDefaults(UINT targetWidth, UINT targetHeight);
};

// Which entries of the kinds a state block keeps apart from its held
// states (HeldState) it holds: integer and boolean registers, transforms,
// lights, material, viewport, scissor, clip planes.
struct StateMask {
    std::bitset<kIntRegisters> vertexInts;
    std::bitset<kBoolRegisters> vertexBools;
    std::bitset<kIntRegisters> pixelInts;
    std::bitset<kBoolRegisters> pixelBools;
    bool world = false;
    bool view = false;
    bool projection = false;
    std::bitset<kStageCount> textureMatrices;
    std::map<DWORD, bool> lights;        // light index -> its values recorded
    std::map<DWORD, bool> lightEnables;  // light index -> its enable recorded
    bool material = false;
    bool viewport = false;
    bool scissor = false;
    std::bitset<kClipPlanes> clipPlanes;
};

// One state a block holds of the kinds a draw's block holds (render, stage
// and sampler states, textures, streams, indices, declaration, shaders,
// float register runs), with its value: the block keeps these as a short
// list, ordered by kind, slot and type, which its Apply walks outside a
// recording, instead of a whole DeviceState of thousands of values.
struct HeldState {
    enum Kind : uint8_t {
        kRender,
        kStage,
        kSampler,
        kTexture,
        kStream,
        kIndices,
        kDeclaration,
        kVertexShader,
        kPixelShader,
        kVertexFloats,
        kPixelFloats,
    };
    Kind kind;
    UINT slot;           // render state, stage, sampler, stream, first register
    UINT value;          // state value, FVF, stream offset, register count
    UINT stride;         // stream stride; stage or sampler state type
    const void* object;  // texture, buffer, declaration, shader, register values
};

// Calls visit(i) for every set bit i of a mask, lowest first: a state block
// holds a few states of thousands, and is applied at every draw.
template <size_t N, class Visit>
void ForEachSet(const std::bitset<N>& bits, Visit visit)
{
    for (size_t i = bits._Find_first(); i < N; i = bits._Find_next(i))
        visit(i);
}

// Calls visit(first, count) for every run of consecutive set bits.
template <size_t N, class Visit>
void ForEachRun(const std::bitset<N>& bits, Visit visit)
{
    for (size_t first = bits._Find_first(); first < N;) {
        size_t end = first + 1;
        while (end < N && bits[end])
            ++end;
        visit(first, end - first);
        first = end < N ? bits._Find_next(end) : N;
    }
}

// What has changed since GL was last brought up to date.
enum DirtyBit : uint32_t {
    kDirtyFramebuffer = 1u << 0,
    kDirtyViewport = 1u << 1,
    kDirtyScissor = 1u << 2,
    kDirtyDepth = 1u << 3,
    kDirtyBlend = 1u << 4,
    kDirtyCull = 1u << 5,
    kDirtyColorMask = 1u << 6,
    kDirtyFill = 1u << 7,
    kDirtyStencil = 1u << 8,
    kDirtyDepthBias = 1u << 9,
    kDirtyMultisample = 1u << 10,
    kDirtyVertexInput = 1u << 11,
    kDirtyIndices = 1u << 12,
    kDirtyProgram = 1u << 13,
    kDirtyTransforms = 1u << 14,
    kDirtyLighting = 1u << 15,
    kDirtyTextureBlock = 1u << 16,
    kDirtyFrameBlock = 1u << 17,
    kDirtyPointSize = 1u << 18,
    kDirtyClipPlanes = 1u << 19,
    kDirtyAll = 0xFFFFFFFFu,
};

// An attachment of the draw framebuffer: a texture level (or cube face) or
// a renderbuffer.
struct Attachment {
    GLenum target = 0;  // GL_TEXTURE_2D, a GL_TEXTURE_CUBE_MAP_* face, or GL_RENDERBUFFER
    GLuint name = 0;
    GLint level = 0;
    bool stencil = false;  // a depth attachment with stencil
    bool operator==(const Attachment& other) const
    {
        return target == other.target && name == other.name && level == other.level && stencil == other.stencil;
    }
};

// Attaches a colour attachment, or a depth attachment at the point its
// format needs (detaching the other depth point), to the bound framebuffer.
void AttachColor(GLenum framebufferTarget, const Attachment& color);
void AttachDepth(GLenum framebufferTarget, const Attachment& depth);

class Device final : public IDirect3DDevice9 {
public:
    // Makes the device, its context (for the window, or headless) and its
    // back buffer; null with the failure in *result.
    static Device* Create(Direct3D* direct3d, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                          HRESULT* result);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override;

    // Services for the device's objects (called inside a DeviceCall).
    void AddObject() { ++m_objects; }
    void RemoveObject();
    // A dying object must not stay in the draw framebuffer or a scratch
    // framebuffer: forgets every attachment of that GL name.
    void ForgetAttachment(GLuint name);
    // Binds a texture on the device's scratch unit, for creation and
    // upload, without disturbing the units the draws use.
    void BindScratchTexture(GLenum target, GLuint name);
    // One of two framebuffers for reading or writing surfaces outside the
    // draw path, bound to GL_FRAMEBUFFER with these attachments; the draw
    // framebuffer is bound again at the next draw.
    GLuint ScratchFramebuffer(int which, const Attachment& color, const Attachment& depth);
    bool Multithreaded() const { return m_multithreaded; }
    bool ClipControl() const { return m_clipControl; }
    ProgramCache* Programs() { return m_programs.get(); }
    const D3DCAPS9& Caps() const;
    Direct3D* Owner() const { return m_direct3d; }
    // The device's state change when the object bound to it changes what
    // the draws need (a texture's kind, a buffer's storage).
    void MarkDirty(uint32_t bits) { m_dirty |= bits; }

    // Context ownership (gfx::HoldContext).
    void Hold(bool hold);
    // Test hooks (gfx.h).
    void SimulateState(HRESULT state) { m_cooperativeLevel = state; }
    void RefuseDeclarations(int count) { m_refusedDeclarations = count; }
    void SetRefusals(const ResourceRefusals& refusals) { m_refusals = refusals; }
    // Whether the switch refuses a creation of that format (textures and
    // targets), or the next vertex or index buffer (counted down).
    bool RefusesFormat(D3DFORMAT format) const;
    bool RefusesBuffer(int* count);
    int CountResetBlockers() const { return m_resetBlockers.load(); }

    // State blocks (state_block.cpp) set values through these. ApplyState
    // sets a block's other kinds (StateMask) through the public setters,
    // so that a recording takes them; during a recording the held kinds go
    // through them too (ApplyHeldThroughSetters), outside one ApplyHeld
    // sets them straight, as the setters would. CaptureState takes the
    // device's values of the other kinds the mask holds.
    bool Recording() const { return m_recording != nullptr; }
    // The block applied last, outside a recording, whose held states the
    // device still has: applying it again would change nothing. A block
    // marks itself so after its Apply (kinds: a bit for each HeldState kind
    // it holds; a block holding other kinds is never marked); the mark goes
    // when a state of a kind it holds changes, at a reset or a recording,
    // and when the block is captured into or destroyed.
    bool StillApplied(const StateBlock* block) const { return block == m_appliedBlock; }
    void MarkApplied(const StateBlock* block, uint32_t kinds)
    {
        m_appliedBlock = block;
        m_appliedKinds = kinds;
    }
    void ForgetApplied(const StateBlock* block)
    {
        if (block == m_appliedBlock)
            MarkApplied(nullptr, 0);
    }
    void ApplyState(const DeviceState& values, const StateMask& mask);
    void ApplyHeld(const std::vector<HeldState>& held);
    void ApplyHeldThroughSetters(const std::vector<HeldState>& held);
    void CaptureState(DeviceState& values, const StateMask& mask);
    const DeviceState& State() const { return m_state; }

private:
    friend class DeviceCall;
    template <class>
    friend class Counted;

    Device(Direct3D* direct3d, DWORD behaviour);
    ~Device() override;

    // device_core.cpp
    HRESULT Initialise(HWND window, D3DPRESENT_PARAMETERS* parameters);
    HRESULT MakeBackBuffer();
    void ReleaseBackBuffer();
    void InitialiseGL();
    void DestroyGL();
    void ResetState();
    // Called with the device lock held: at the start of a thread's
    // outermost call, waits while another thread holds the context; then,
    // at any depth, makes the context current on this thread if it is not.
    void WaitForHolder();
    void AcquireContext();
    void LeaveContext();
    // The parts of a call's opening and end beyond the in-line ones
    // (DeviceCall): the lock, the holder, the context, the device's end.
    void EnterCall(CallNeeds needs);
    void EndCall(bool outermost);
    void DestroyIfUnused();
    bool Lost() const { return m_cooperativeLevel != D3D_OK; }
    Surface* AsSurface(IDirect3DSurface9* surface) const;
    HRESULT SetRenderTargetNow(DWORD index, IDirect3DSurface9* surface);

    // device_state.cpp
    void SetRenderStateNow(D3DRENDERSTATETYPE state, DWORD value);
    void SetTextureStageStateNow(DWORD stage, DWORD type, DWORD value);
    void SetSamplerStateNow(DWORD sampler, DWORD type, DWORD value);
    // Reports a state the device keeps but does not draw, once per device,
    // the first time it leaves its default.
    void ReportUndrawnState(D3DRENDERSTATETYPE state, DWORD value);
    void SetTextureNow(DWORD stage, IDirect3DBaseTexture9* texture);
    void SetStreamSourceNow(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride);
    void SetIndicesNow(IndexBuffer* buffer);
    void SetDeclarationNow(VertexDeclaration* declaration, DWORD fvf);
    void SetVertexShaderNow(VertexShader* shader);
    void SetPixelShaderNow(PixelShader* shader);
    void SetTransformNow(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    void SetLightNow(DWORD index, const D3DLIGHT9& light);
    void LightEnableNow(DWORD index, bool enable);
    VertexDeclaration* DeclarationForFVF(DWORD fvf);
    // A state of that kind changed: the marked block, if it holds the kind,
    // is applied no longer.
    void HeldKindChanged(HeldState::Kind kind)
    {
        if (m_appliedKinds & (1u << kind))
            MarkApplied(nullptr, 0);
    }

    // device_draw.cpp
    bool PrepareDraw();
    void BindDrawFramebuffer();
    void ApplyFixedStates();
    void ApplyVertexInput(const VertexDeclaration* declaration);
    void ApplySamplers(int unit);
    void ApplyTextures();
    void UploadBlocks();
    void UploadFrameBlock();
    void UploadTransforms();
    void UploadLightingBlock();
    void UploadTextureBlock();
    void UploadRegisters();
    bool SelectProgram(const VertexDeclaration* declaration);
    void ApplyViewport();
    HRESULT DrawUserPointer(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                            UINT vertexCount, const void* vertices, UINT stride);

    // The device lock and the context ownership.
    std::recursive_mutex m_lock;
    std::condition_variable_any m_holderChanged;
    int m_callDepth = 0;
    std::thread::id m_holder;
    int m_holdDepth = 0;  // the holder's holds not let go yet
    const bool m_multithreaded;
    std::unique_ptr<GLContext> m_context;

    // Lifetime.
    std::atomic<int32_t> m_references{1};
    std::atomic<int32_t> m_objects{0};
    std::atomic<int32_t> m_resetBlockers{0};
    bool m_destroyPending = false;

    Direct3D* m_direct3d;
    DWORD m_behaviour;
    D3DPRESENT_PARAMETERS m_parameters;
    HWND m_window = nullptr;
    HRESULT m_cooperativeLevel = D3D_OK;
    int m_refusedDeclarations = 0;  // the next declarations to refuse (a test hook)
    ResourceRefusals m_refusals;    // creations to refuse (a test hook)
    bool m_inScene = false;

    // The back buffer and what Present last showed without a window.
    Surface* m_backBuffer = nullptr;
    GLuint m_frontTexture = 0;
    UINT m_frontWidth = 0;
    UINT m_frontHeight = 0;

    // State, as set, and the objects it binds.
    DeviceState m_state;
    Binding<Bindable> m_textureBindings[kSamplerCount];
    Binding<VertexBuffer> m_streamBindings[kStreamCount];
    Binding<IndexBuffer> m_indexBinding;
    Binding<VertexDeclaration> m_declarationBinding;
    Binding<VertexShader> m_vertexShaderBinding;
    Binding<PixelShader> m_pixelShaderBinding;
    Binding<Surface> m_renderTarget;
    Binding<Surface> m_depthStencil;
    StateBlock* m_recording = nullptr;
    const StateBlock* m_appliedBlock = nullptr;  // see StillApplied
    uint32_t m_appliedKinds = 0;
    std::unordered_map<DWORD, VertexDeclaration*> m_fvfDeclarations;

    // GL side.
    uint32_t m_dirty = kDirtyAll;
    uint32_t m_dirtyTextures = 0xFFFF;
    uint32_t m_dirtySamplers = 0xFFFF;
    // Float registers whose values changed since the register program
    // received them, one bit each.
    std::bitset<kVertexFloatRegisters> m_dirtyVertexFloats;
    std::bitset<kPixelFloatRegisters> m_dirtyPixelFloats;
    bool m_vertexIntsDirty = true;
    bool m_pixelIntsDirty = true;
    // The program that holds every register but the dirty ones above
    // (device_draw.cpp), and its serial (ProgramCache::Registers); 0: none.
    GLuint m_registerProgram = 0;
    unsigned long m_registerSerial = 0;
    GLuint m_vertexArray = 0;
    GLuint m_drawFramebuffer = 0;
    GLuint m_scratchFramebuffers[2] = {0, 0};
    Attachment m_boundColor;
    Attachment m_boundDepth;
    GLuint m_samplers[kSamplerCount] = {};
    UniformRing m_uniforms;
    GLuint m_streamBuffer = 0;
    GLuint m_streamIndexBuffer = 0;
    GLsizeiptr m_streamBufferSize = 0;
    GLsizeiptr m_streamIndexBufferSize = 0;
    GLuint m_currentProgram = 0;
    // The current program's register arrays (null: it reads none), found
    // when the program is selected.
    const ProgramCache::Registers* m_currentRegisters = nullptr;
    GLint m_transformLocation = -1;  // of the current program's transforms, -1: none
    // The last normal matrix made (UploadTransforms) and the upper 3x3 of
    // the world x view it was made from.
    bool m_normalKnown = false;
    float m_normalOf[3][3] = {};
    float m_normal[16] = {};
    GLuint m_boundIndexBuffer = 0;
    TextureKind m_boundKinds[kSamplerCount] = {};
    GLuint m_boundTextures[kSamplerCount] = {};
    bool m_clipControl = true;
    uint32_t m_undrawnReported = 0;  // bit i: kUndrawnStates[i] was reported
    std::unique_ptr<ProgramCache> m_programs;
    const VertexDeclaration* m_inputDeclaration = nullptr;
    uint32_t m_enabledAttributes = 0;
    // Stream 0 of a draw from the caller's memory.
    GLuint m_userStream = 0;
    UINT m_userStride = 0;
};

template <class Interface>
Counted<Interface>::Counted(Device* device) : m_device(device)
{
    device->AddObject();
}

template <class Interface>
Counted<Interface>::~Counted()
{
    if (m_blocksReset && m_references.load() > 0)
        m_device->m_resetBlockers.fetch_sub(1);
    m_device->RemoveObject();
}

template <class Interface>
HRESULT Counted<Interface>::GiveDevice(IDirect3DDevice9** device) const
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

template <class Interface>
template <class Object>
HRESULT Counted<Interface>::Deliver(Object* made, bool allocated, D3DPOOL pool, Object** out)
{
    if (!allocated) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (pool == D3DPOOL_DEFAULT)
        static_cast<Counted<Interface>*>(made)->BlockReset();
    *out = made;
    return D3D_OK;
}

template <class Interface>
void Counted<Interface>::BlockReset()
{
    m_blocksReset = true;
    if (m_references.load() > 0)
        m_device->m_resetBlockers.fetch_add(1);
}

template <class Interface>
ULONG Counted<Interface>::AddRef()
{
    const int32_t count = ++m_references;
    if (count == 1 && m_blocksReset)
        m_device->m_resetBlockers.fetch_add(1);
    return ULONG(count);
}

// The object goes under a call of its device, so that its GL names are
// deleted with the context current; a release that deletes none needs no
// context.
template <class Interface>
ULONG Counted<Interface>::Release()
{
    Device* device = m_device;
    DeviceCall call(device, "Release", CallNeeds::StateOnly);
    const int32_t left = --m_references;
    if (left == 0 && m_blocksReset)
        device->m_resetBlockers.fetch_sub(1);
    if (left == 0 && m_bindings.load() == 0) {
        if (HasGLNames())
            device->AcquireContext();
        delete this;
    }
    return ULONG(left < 0 ? 0 : left);
}

template <class Interface>
void Counted<Interface>::ReleaseBinding()
{
    Device* device = m_device;
    DeviceCall call(device, "Release", CallNeeds::StateOnly);
    if (--m_bindings == 0 && m_references.load() == 0) {
        if (HasGLNames())
            device->AcquireContext();
        delete this;
    }
}

// The device's whole-call state for a thread: which device's context is
// current on it.
Device*& CurrentDevice();

inline DeviceCall::DeviceCall(Device* device, const char* name, CallNeeds needs) : m_device(device)
{
    if (device->m_multithreaded || (needs == CallNeeds::Context && CurrentDevice() != device))
        device->EnterCall(needs);
    ++device->m_callDepth;
    m_previousName = gl::SetCurrentCall(name);
}

inline DeviceCall::~DeviceCall()
{
    Device* device = m_device;
#ifndef NDEBUG
    // The errors of a call that had the context (checked in debug builds).
    if (device->m_callDepth == 1 && CurrentDevice() == device)
        gl::CheckErrors();
#endif
    gl::SetCurrentCall(m_previousName);
    const bool outermost = --device->m_callDepth == 0;
    if (device->m_multithreaded || (outermost && device->m_destroyPending))
        device->EndCall(outermost);
}

// The part of a rectangle inside another (empty, not negative, when they
// do not meet).
inline RECT Intersect(const RECT& a, const RECT& b)
{
    RECT result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (result.right < result.left)
        result.right = result.left;
    if (result.bottom < result.top)
        result.bottom = result.top;
    return result;
}

// GL's write masks and scissor test limit glClear and glBlitFramebuffer;
// the device's clears, copies and presents are not limited by them. The
// states they open are marked dirty (kDirtyMasks) for the next draw.
inline void OpenWriteMasks()
{
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
}
constexpr uint32_t kDirtyMasks = kDirtyScissor | kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtyFramebuffer;

} // namespace gfx
