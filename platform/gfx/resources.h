// The device's resources: textures, cube textures, surfaces, vertex and
// index buffers and vertex declarations. Internal to platform/gfx.
//
// What always holds:
// - Every GL name of a resource is made and deleted inside a call of its
//   device (the context is current then).
// - Locked data lives in memory of the resource's own (buffers keep a whole
//   copy; texture levels a staging copy while locked, dynamic ones between
//   locks too); GL receives it when the lock ends. A buffer's copy is
//   therefore always what the caller last wrote, so reading locks never
//   touch GL.
// - Surfaces of a texture are parts of it: their references and bindings
//   are the texture's, and they go with it.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

class TextureLevels;

// A surface: a level (or cube face level) of a texture, a render target, a
// depth-stencil surface, an off-screen surface in system memory, or the
// back buffer.
class Surface final : public Counted<IDirect3DSurface9> {
public:
    enum class Kind { TextureLevel, RenderTarget, DepthStencil, Offscreen, BackBuffer };

    static HRESULT CreateRenderTarget(Device* device, UINT width, UINT height, D3DFORMAT format, UINT samples,
                                      bool lockable, Surface** surface);
    static HRESULT CreateDepthStencil(Device* device, UINT width, UINT height, D3DFORMAT format, UINT samples,
                                      Surface** surface);
    static HRESULT CreateOffscreen(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                   Surface** surface);
    // The device's back buffer; it starts without a caller reference and
    // the caller (the device) binds it.
    static HRESULT CreateBackBuffer(Device* device, UINT width, UINT height, UINT samples, Surface** surface);
    // A level of a texture; the texture owns it.
    Surface(Device* device, IDirect3DBaseTexture9* container, TextureLevels* levels, GLenum target, UINT face,
            UINT level);

    ULONG AddRef() override;
    ULONG Release() override;
    void AddBinding() override;
    void ReleaseBinding() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind SurfaceKind() const { return m_kind; }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }
    const FormatInfo* Info() const { return m_info; }
    UINT Samples() const { return m_samples; }
    D3DPOOL Pool() const { return m_pool; }
    bool IsColor() const { return m_info && m_info->kind == FormatKind::Color; }
    bool HasStencil() const { return m_info && m_info->kind == FormatKind::DepthStencil; }
    IDirect3DBaseTexture9* Container() const { return m_container; }
    // Where a framebuffer attaches it (empty for surfaces in system memory).
    Attachment AsAttachment() const;
    // A single-sample attachment with the surface's current picture: the
    // surface itself, or its resolved copy for a multisampled one.
    Attachment Resolved();
    // System memory of an off-screen surface.
    uint8_t* Memory() { return m_memory.data(); }
    uint32_t Pitch() const { return m_info ? RowBytes(*m_info, m_width) : 0; }

private:
    Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, UINT samples);
    ~Surface() override;
    static Surface* MakeColorTarget(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format,
                                    UINT samples, bool lockable);
    friend class TextureLevels;

    Kind m_kind;
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    const FormatInfo* m_info;
    D3DPOOL m_pool;
    UINT m_samples;
    DWORD m_usage = 0;
    bool m_lockable = false;
    // Texture levels: the container and where in it.
    IDirect3DBaseTexture9* m_container = nullptr;
    TextureLevels* m_levels = nullptr;
    GLenum m_target = 0;
    UINT m_face = 0;
    UINT m_level = 0;
    std::atomic<int32_t> m_ownReferences{0};
    // Standalone GPU surfaces: a texture (single-sample colour) or a
    // renderbuffer (depth, multisampled colour), and the resolve texture of
    // a multisampled one.
    GLuint m_texture = 0;
    GLuint m_renderbuffer = 0;
    GLuint m_resolveTexture = 0;
    // System memory (off-screen surfaces) or lock staging (others).
    std::vector<uint8_t> m_memory;
    bool m_locked = false;
    DWORD m_lockFlags = 0;
};

// The storage shared by flat and cube textures: the GL texture, its
// levels' sizes, the lock staging and the surfaces handed out.
class TextureLevels {
public:
    TextureLevels(Device* device, IDirect3DBaseTexture9* owner, GLenum target, UINT width, UINT height, UINT levels,
                  DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~TextureLevels();

    // Makes the GL texture; false when GL refuses.
    bool Allocate();
    GLuint Name() const { return m_name; }
    GLenum Target() const { return m_target; }
    UINT Levels() const { return m_levels; }
    UINT Width(UINT level) const { return LevelSize(m_width, level); }
    UINT Height(UINT level) const { return LevelSize(m_height, level); }
    D3DFORMAT Format() const { return m_format; }
    const FormatInfo* Info() const { return m_info; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    // The surface of a level (the same object every time), with a caller
    // reference added.
    HRESULT GetSurface(UINT face, UINT level, IDirect3DSurface9** surface);
    // The GL target of a face (GL_TEXTURE_2D for flat textures).
    GLenum FaceTarget(UINT face) const;
    void GenerateMipmaps();
    // Reads a level into memory laid out as locked data.
    void ReadLevel(UINT face, UINT level, uint8_t* data);
    void WriteLevel(UINT face, UINT level, const uint8_t* data);

private:
    struct LockState {
        std::vector<uint8_t> staging;
        bool locked = false;
        DWORD flags = 0;
    };
    LockState& LockOf(UINT face, UINT level) { return m_locks[face * m_levels + level]; }

    Device* m_device;
    IDirect3DBaseTexture9* m_owner;
    GLenum m_target;
    UINT m_width;
    UINT m_height;
    UINT m_levels;
    DWORD m_usage;
    D3DFORMAT m_format;
    const FormatInfo* m_info;
    D3DPOOL m_pool;
    GLuint m_name = 0;
    std::vector<LockState> m_locks;
    std::vector<Surface*> m_surfaces;
};

class Texture final : public Counted<IDirect3DTexture9>, public TextureObject {
public:
    static HRESULT Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, Texture** texture);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override { return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override { return D3D_OK; }

    GLuint GLName() const override { return m_levels.Name(); }
    TextureKind Kind() const override { return TextureKind::Flat; }
    Bindable* Binder() override { return this; }
    Device* Owner() const override { return m_device; }
    TextureLevels& Levels() { return m_levels; }

private:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;

    TextureLevels m_levels;
    bool m_autoMipmap;
};

class CubeTexture final : public Counted<IDirect3DCubeTexture9>, public TextureObject {
public:
    static HRESULT Create(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          CubeTexture** texture);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD SetLOD(DWORD lod) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return m_levels.Levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override { return D3D_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override { return D3D_OK; }

    GLuint GLName() const override { return m_levels.Name(); }
    TextureKind Kind() const override { return TextureKind::Cube; }
    Bindable* Binder() override { return this; }
    Device* Owner() const override { return m_device; }
    TextureLevels& Levels() { return m_levels; }

private:
    CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CubeTexture() override;

    TextureLevels m_levels;
};

// The storage of a vertex or index buffer: the GL buffer and the caller's
// copy of its bytes.
class BufferStorage {
public:
    BufferStorage(Device* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferStorage();
    bool Allocate();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Name() const { return m_name; }
    UINT Length() const { return m_length; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    const uint8_t* Data() const { return m_copy.get(); }

private:
    Device* m_device;
    GLenum m_target;
    UINT m_length;
    DWORD m_usage;
    D3DPOOL m_pool;
    GLuint m_name = 0;
    // Zeroed by calloc: pages a lock never writes are never touched (a
    // large dynamic buffer costs no memory until it is filled).
    struct FreeCopy {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], FreeCopy> m_copy;
    int m_lockCount = 0;
    UINT m_dirtyLow = 0;
    UINT m_dirtyHigh = 0;
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    GLuint GLName() const { return m_storage.Name(); }

private:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;

    BufferStorage m_storage;
    DWORD m_fvf;
};

class IndexBuffer final : public Counted<IDirect3DIndexBuffer9> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IndexBuffer** buffer);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    GLuint GLName() const { return m_storage.Name(); }
    D3DFORMAT Format() const { return m_format; }
    UINT IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }

private:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;

    BufferStorage m_storage;
    D3DFORMAT m_format;
};

// One element of a declaration as GL reads it.
struct InputElement {
    int location;     // attribute location (conventions.h), -1 for none
    UINT stream;
    UINT offset;
    GLint size;       // components, or GL_BGRA for D3DCOLOR
    GLenum type;
    GLboolean normalized;
    BYTE usage;
    BYTE usageIndex;
    BYTE components;  // components the vertex carries (1-4)
};

class VertexDeclaration final : public Counted<IDirect3DVertexDeclaration9> {
public:
    // Null when an element is not a valid one.
    static VertexDeclaration* Create(Device* device, const D3DVERTEXELEMENT9* elements, DWORD fvf);
    // The elements an FVF stands for, D3DDECL_END included; empty when the
    // FVF is not valid.
    static std::vector<D3DVERTEXELEMENT9> ElementsOfFVF(DWORD fvf);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

    const std::vector<InputElement>& Inputs() const { return m_inputs; }
    DWORD FVF() const { return m_fvf; }
    bool Pretransformed() const { return m_pretransformed; }
    bool HasNormal() const { return m_hasNormal; }
    bool HasDiffuse() const { return m_hasDiffuse; }
    bool HasSpecular() const { return m_hasSpecular; }
    // Components of texture coordinate set n, 0 when absent.
    BYTE TexCoordSize(int set) const { return m_texCoordSizes[set]; }
    // Streams the declaration reads.
    uint32_t StreamMask() const { return m_streamMask; }

private:
    VertexDeclaration(Device* device, DWORD fvf);
    ~VertexDeclaration() override;

    std::vector<D3DVERTEXELEMENT9> m_elements;
    std::vector<InputElement> m_inputs;
    DWORD m_fvf;
    bool m_pretransformed = false;
    bool m_hasNormal = false;
    bool m_hasDiffuse = false;
    bool m_hasSpecular = false;
    BYTE m_texCoordSizes[8] = {};
    uint32_t m_streamMask = 0;
};

} // namespace gfx
