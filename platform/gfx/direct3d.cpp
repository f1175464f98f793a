// The adapter object: caps, formats and sample counts found on a probe
// context, the video memory figure, and device creation.
#include "platform/gfx/direct3d.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gfx/conventions.h"
#include "platform/gfx/device.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/report.h"
#include "platform/video_memory.h"

namespace gfx {

namespace {

// Probe reads this switch once and keeps the outcome in the object, so a change affects adapter
// objects created later and not existing ones. It is a lone flag, so an atomic is enough and no
// lock is taken.
std::atomic<bool> g_useClipControl{true};
// Guards both switch structures below. They hold several fields, and the lock keeps a reader from
// seeing a half-written set.
std::mutex g_capsMutex;
TextureCapsSwitch g_textureCaps;
ShaderCapsSwitch g_shaderCaps;

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0, while 6
// & 5 is 4. Zero would pass that test and is excluded first.
bool IsPowerOfTwo(UINT value) { return value && !(value & (value - 1)); }

// A texture of the format that GL takes, and (for render targets) draws to.
bool TryTexture(const FormatInfo& info, bool render)
{
    // GL keeps errors until they are read, so old ones are drained first; otherwise an earlier
    // failure would be blamed on this format. A GL context must be current.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (info.compressed) {
        // A 4 by 4 image is a single compressed block. info.bytes is passed as its size, so for
        // compressed formats it must not exceed the 16 bytes held here.
        const uint8_t zeros[16] = {};
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, info.internalFormat, 4, 4, 0, info.bytes, zeros);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(info.internalFormat), 4, 4, 0, info.dataFormat, info.dataType, nullptr);
    }
    // GL reports a refused format through its error state, so this reading covers the upload
    // above.
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok && render) {
        // A format that can be sampled may still be impossible to draw to, so the texture is
        // attached to a framebuffer and GL is asked whether the result is complete.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
    }
    // Unbinds and deletes the trial texture on success and failure alike, so probing many formats
    // leaves no objects behind.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    // Drains the errors that a refused format may have left, so they do not reach the next caller.
    while (glGetError() != GL_NO_ERROR) {
    }
    return ok;
}

// Tests a depth format beside an RGBA8 colour buffer, because the two have to work in one
// framebuffer. Renderbuffers are enough, as depth formats are not offered as textures by
// CheckDeviceFormat.
bool TryDepth(const FormatInfo& info)
{
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint renderbuffers[2] = {0, 0};
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, info.internalFormat, 4, 4);
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        // A packed format must be attached to both depth and stencil, while a pure depth format
        // has no stencil part to attach.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  info.kind == FormatKind::DepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                        : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, renderbuffers[1]);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(2, renderbuffers);
    while (glGetError() != GL_NO_ERROR) {
    }
    return ok;
}

// Asks first how many counts GL supports for the format and then for the counts themselves. A
// result of 1 is dropped because it is not multisampling: 8, 4, 2, 1 becomes 8, 4, 2.
std::vector<UINT> SampleCounts(GLenum internalFormat)
{
    std::vector<UINT> counts;
    GLint number = 0;
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &number);
    // The number starts at zero, so a query that writes nothing ends here with an empty list,
    // which means no multisampling.
    if (number <= 0)
        return counts;
    std::vector<GLint> values(size_t(number), 0);
    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, number, values.data());
    for (GLint value : values)
        if (value > 1)
            counts.push_back(UINT(value));
    return counts;
}

// Text longer than the destination is cut, and the result is still terminated. The "%s" format
// keeps percent signs in driver strings from being read as directives.
void CopyText(char* destination, size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}

} // namespace

void SetClipControlUse(bool use) { g_useClipControl.store(use); }

// Affects adapter objects created afterwards: Probe copies the switches into the object, and
// TextureSizeAllowed reads that copy.
void ForceTextureCaps(const TextureCapsSwitch& caps)
{
    std::lock_guard<std::mutex> lock(g_capsMutex);
    g_textureCaps = caps;
}

// Returns a copy made under the lock, so the caller can read it without holding the mutex.
TextureCapsSwitch ForcedTextureCaps()
{
    std::lock_guard<std::mutex> lock(g_capsMutex);
    return g_textureCaps;
}

// Takes effect at the next Probe, which turns these versions into caps.
void ForceShaderCaps(const ShaderCapsSwitch& caps)
{
    std::lock_guard<std::mutex> lock(g_capsMutex);
    g_shaderCaps = caps;
}

ShaderCapsSwitch ForcedShaderCaps()
{
    std::lock_guard<std::mutex> lock(g_capsMutex);
    return g_shaderCaps;
}

// Adds up three register arrays with consecutive identifiers, starting at the float array of the
// chosen stage, so the order of that enumeration matters. Each register counts as four components:
// arrays of 256, 16 and 16 registers would give 288 * 4 = 1152.
int ShaderRegisterComponents(bool pixel)
{
    const int first = pixel ? conventions::kPixelFloats : conventions::kVertexFloats;
    int registers = 0;
    for (int array = first; array < first + 3; ++array)
        registers += conventions::RegisterArraySize(conventions::RegisterArray(array));
    return registers * 4;
}

// Both stages must fit. One stage that is too small makes the answer false, and Probe then reports
// no shader versions for either.
bool ShaderRegistersFit(int vertexComponents, int pixelComponents)
{
    return vertexComponents >= ShaderRegisterComponents(false) && pixelComponents >= ShaderRegisterComponents(true);
}

// Takes the first figure that is known, from dedicated memory through free texture memory to the
// renderer's own figure, and a fixed fallback if all are zero or less. Kilobytes become megabytes:
// 8388608 KB gives 8192.
uint32_t ChooseVideoMemoryMB(const VideoMemoryReport& report)
{
    if (report.dedicatedKB > 0)
        return uint32_t(report.dedicatedKB / 1024);
    if (report.freeTextureKB > 0)
        return uint32_t(report.freeTextureKB / 1024);
    if (report.rendererMB > 0)
        return uint32_t(report.rendererMB);
    return kUnknownVideoMemoryMB;
}

Direct3D::Direct3D() = default;

Direct3D::~Direct3D() = default;

// Hands the probe's context over to the caller. The member is empty afterwards, so a second call
// returns null; the lock keeps two callers from taking the same context.
std::unique_ptr<GLContext> Direct3D::TakeProbeContext()
{
    std::lock_guard<std::mutex> lock(m_probeMutex);
    return std::move(m_probeContext);
}

// Returns null when the probe fails, so an object that reaches the caller has its caps and format
// lists filled in.
Direct3D* Direct3D::Create()
{
    Direct3D* direct3d = new Direct3D();
    if (!direct3d->Probe()) {
        delete direct3d;
        return nullptr;
    }
    return direct3d;
}

ULONG Direct3D::Release()
{
    // The new count is kept in a local because the object may be gone by the return statement,
    // when no member can be read any more. A count below zero is reported as 0.
    const int32_t left = --m_references;
    if (left == 0)
        delete this;
    return ULONG(left < 0 ? 0 : left);
}

// Learns what the driver can do by trying it on a context without a window. GL queries need that
// context current, so they all come before ReleaseCurrent; the caps are then filled from the
// values gathered. False means there was no usable context or the OpenGL version was too old.
bool Direct3D::Probe()
{
    std::unique_ptr<GLContext> context = GLContext::CreateHeadless();
    if (!context || !context->MakeCurrent())
        return false;
    // The probe's context replaces whatever was current on this thread.
    CurrentDevice() = nullptr;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // OpenGL 3.3 is the minimum: 3.2 is refused, while 4.0 passes whatever its minor number.
    if (major < 3 || (major == 3 && minor < 3)) {
        context->ReleaseCurrent();
        return false;
    }
    // The switches are copied once, so the caps reported below and the size checks in
    // TextureSizeAllowed keep agreeing even if the switches change later.
    m_textureCaps = ForcedTextureCaps();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString may return null, and a std::string must not be built from a null pointer.
    m_renderer = renderer ? renderer : "";
    m_version = version ? version : "";
    // Clip control is core from OpenGL 4.5, so the extension is looked up on older versions. The
    // switch set by SetClipControlUse can turn the feature off but cannot force it on.
    const bool gl45 = major > 4 || (major == 4 && minor >= 5);
    m_clipControl = g_useClipControl.load() && (gl45 || gl::HasExtension("GL_ARB_clip_control"));
    const bool s3tc = gl::HasExtension("GL_EXT_texture_compression_s3tc");
    const bool anisotropy =
        gl::HasExtension("GL_EXT_texture_filter_anisotropic") || gl::HasExtension("GL_ARB_texture_filter_anisotropic");
    // Clamping after one mirror is core from OpenGL 4.4; older versions need the extension.
    const bool mirrorOnce = major > 4 || (major == 4 && minor >= 4) ||
                            gl::HasExtension("GL_ARB_texture_mirror_clamp_to_edge");

    int count = 0;
    const FormatInfo* formats = AllFormats(&count);
    // Each known format is tried on the driver, and the ones that work fill the lists that the
    // format queries search later.
    for (int i = 0; i < count; ++i) {
        const FormatInfo& info = formats[i];
        if (info.kind == FormatKind::Color) {
            // Compressed formats are skipped without the S3TC extension, since GL would not know
            // their internal formats.
            if (info.compressed && !s3tc)
                continue;
            if (TryTexture(info, false))
                m_textureFormats.push_back(info.format);
            // Sampling and drawing are tried separately, so a format can be in one list and
            // missing from the other.
            if (info.renderable && TryTexture(info, true))
                m_renderTargetFormats.push_back(info.format);
        } else if (info.kind == FormatKind::Depth || info.kind == FormatKind::DepthStencil) {
            if (TryDepth(info))
                m_depthFormats.push_back(info.format);
        }
    }
    // One colour and one depth format are asked for their sample counts, and SampleCount applies
    // the answers to all formats of the same kind.
    m_colorSamples = SampleCounts(GL_RGBA8);
    m_depthSamples = SampleCounts(GL_DEPTH24_STENCIL8);

    GLint maxTexture = 0, max3D = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    // Starts at 1, which means no anisotropy, because the query below is made when the extension
    // exists.
    GLfloat maxAnisotropy = 1.0f;
    if (anisotropy)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
    // Limits anisotropy on software renderers unless the environment variable read by
    // KeepSoftwareAnisotropy asks to keep it. The message is printed when the limit changes
    // something, that is when the driver offered more than 1.
    if (anisotropy && maxAnisotropy > 1.0f && IsSoftwareRasteriser(m_renderer.c_str()) &&
        !KeepSoftwareAnisotropy()) {
        Report(ReportLevel::Message,
               "gfx::Direct3DCreate9 -> anisotropic filtering limited to 1 on the software rasteriser %s\n",
               m_renderer.c_str());
        maxAnisotropy = 1.0f;
    }
    // GL returns the smallest and largest point size; the second value becomes MaxPointSize.
    GLfloat pointSizes[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    GLint vertexComponents = 0, pixelComponents = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vertexComponents);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &pixelComponents);
    // Shaders are offered when the driver's uniform space holds the full register sets of both
    // stages. Otherwise the versions and the constant count below become 0, which tells the caller
    // to do without shaders.
    const bool shaders = ShaderRegistersFit(vertexComponents, pixelComponents);
    if (!shaders)
        Report(ReportLevel::Warning,
               "gfx::Direct3DCreate9 -> the OpenGL driver holds %d vertex and %d pixel uniform components, the shader "
               "registers need %d and %d: no shader versions are reported\n",
               int(vertexComponents), int(pixelComponents), ShaderRegisterComponents(false),
               ShaderRegisterComponents(true));

    VideoMemoryReport memory;
    // The memory queries are vendor extensions, so each is made after its extension has been
    // found. Both report kilobytes.
    if (gl::HasExtension("GL_NVX_gpu_memory_info")) {
        GLint kilobytes = 0;
        glGetIntegerv(ZANT_GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kilobytes);
        memory.dedicatedKB = kilobytes;
    }
    if (gl::HasExtension("GL_ATI_meminfo")) {
        // This query writes four integers, so the array must have room for all of them although
        // the first alone is used.
        GLint values[4] = {0, 0, 0, 0};
        glGetIntegerv(ZANT_GL_TEXTURE_FREE_MEMORY_ATI, values);
        memory.freeTextureKB = values[0];
    }
    // Clears errors left by the queries above before the context is put aside for later use.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_videoMemoryMB = ChooseVideoMemoryMB(memory);
    platform::SetInstalledVideoMemory(m_videoMemoryMB);
    // The context is released from this thread before it is stored, since a context can be current
    // on one thread at a time and its next user may be on another.
    context->ReleaseCurrent();
    m_probeContext = std::move(context);

    D3DCAPS9& caps = m_caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = 0x2 /* MASKZ */ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP |
                             D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_SCISSORTEST |
                      D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS |
                      (anisotropy ? D3DPRASTERCAPS_ANISOTROPY : 0);
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FFF;
    caps.ShadeCaps = 0x8 | 0x200 | 0x4000;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                       D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    // The conditional flag is added together with the power-of-two flag and has no effect without
    // it, just as in TextureSizeAllowed.
    if (m_textureCaps.pow2)
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_CUBEMAP_POW2 |
                            (m_textureCaps.conditionalNonPow2 ? D3DPTEXTURECAPS_NONPOW2CONDITIONAL : 0);
    if (m_textureCaps.squareOnly)
        caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                             (anisotropy ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC : 0);
    caps.CubeTextureFilterCaps = caps.TextureFilterCaps;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                              (mirrorOnce ? D3DPTADDRESSCAPS_MIRRORONCE : 0);
    caps.LineCaps = 0x1 | 0x2 | 0x4 | 0x8;
    caps.MaxTextureWidth = caps.MaxTextureHeight = DWORD(maxTexture);
    caps.MaxVolumeExtent = DWORD(max3D);
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = DWORD(maxTexture);
    // Without the extension the maximum is 1, so a caller that clamps to this value ends up with
    // ordinary filtering.
    caps.MaxAnisotropy = anisotropy ? DWORD(maxAnisotropy) : 1;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -32768.0f;
    caps.GuardBandRight = caps.GuardBandBottom = 32767.0f;
    caps.StencilCaps = 0x1FF;
    caps.FVFCaps = 8;
    // Every stage operation but the bump-map ones and pre-modulation.
    caps.TextureOpCaps = 0x03FFFFFF & ~((1u << (D3DTOP_PREMODULATE - 1)) | (1u << (D3DTOP_BUMPENVMAP - 1)) |
                                        (1u << (D3DTOP_BUMPENVMAPLUMINANCE - 1)));
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
    caps.MaxActiveLights = 8;
    caps.MaxPointSize = pointSizes[1];
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    const ShaderCapsSwitch shaderCaps = ForcedShaderCaps();
    // The driver's limit comes first: without room for the registers the version is 0, even if one
    // was forced. Otherwise a forced version that is not zero wins, and 3.0 is the default.
    caps.VertexShaderVersion = !shaders                      ? 0
                               : shaderCaps.vertexShaderVersion ? shaderCaps.vertexShaderVersion
                                                                : D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = shaders ? 256 : 0;
    caps.PixelShaderVersion = !shaders                     ? 0
                              : shaderCaps.pixelShaderVersion ? shaderCaps.pixelShaderVersion
                                                              : D3DPS_VERSION(3, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    caps.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES | 0x40;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = 0x3FF;
    // Matches SetRenderTargetNow, which refuses a surface in any slot but 0; raising one means
    // changing the other.
    caps.NumSimultaneousRTs = 1;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                                 D3DPTFILTERCAPS_MAGFLINEAR;
    return true;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    // Cleared first so that identifier fields not filled below, such as the vendor and device
    // numbers, read as zero.
    std::memset(identifier, 0, sizeof(*identifier));
    CopyText(identifier->Driver, sizeof(identifier->Driver), "OpenGL " + m_version);
    CopyText(identifier->Description, sizeof(identifier->Description), m_renderer);
    CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), "DISPLAY1");
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{0, 0, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// The adapter format and the windowed flag are ignored; the answer depends on whether the back
// buffer format can be drawn to.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT backBufferFormat, BOOL)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    return RenderTargetFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

bool Direct3D::TextureFormat(D3DFORMAT format) const
{
    return std::find(m_textureFormats.begin(), m_textureFormats.end(), format) != m_textureFormats.end();
}

bool Direct3D::RenderTargetFormat(D3DFORMAT format) const
{
    return std::find(m_renderTargetFormats.begin(), m_renderTargetFormats.end(), format) !=
           m_renderTargetFormats.end();
}

bool Direct3D::DepthFormat(D3DFORMAT format) const
{
    return std::find(m_depthFormats.begin(), m_depthFormats.end(), format) != m_depthFormats.end();
}

bool Direct3D::SampleCount(D3DFORMAT format, UINT samples) const
{
    // 0 and 1 both mean no multisampling, which needs no support from the driver. The format is
    // not looked at here, so callers that need a valid format must test it themselves.
    if (samples <= 1)
        return true;
    const FormatInfo* info = FindFormat(format);
    if (!info)
        return false;
    const bool depth = info->kind == FormatKind::Depth || info->kind == FormatKind::DepthStencil;
    // A format must work without multisampling before its sample counts are considered, and depth
    // formats are checked against a different list from colour formats.
    if (depth ? !DepthFormat(format) : !RenderTargetFormat(format))
        return false;
    const std::vector<UINT>& counts = depth ? m_depthSamples : m_colorSamples;
    // The exact count must be present: if the driver lists 8, 4 and 2, a request for 6 fails and
    // is not rounded.
    return std::find(counts.begin(), counts.end(), samples) != counts.end();
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
        // The depth usage is tested before the render target usage, so it decides when both are
        // set. Depth formats are offered for surfaces and refused for textures and cube textures.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return resourceType == D3DRTYPE_SURFACE && DepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return RenderTargetFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return TextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER: return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // This value is 1 in the enumeration, and SampleCount would accept 1 for any format, so it has
    // to be handled first. Each supported colour sample count is one quality level: 8, 4 and 2
    // give three levels.
    if (samples == D3DMULTISAMPLE_NONMASKABLE) {
        if (qualityLevels)
            *qualityLevels = DWORD(m_colorSamples.size());
        return m_colorSamples.empty() ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    if (!SampleCount(surfaceFormat, UINT(samples)))
        return D3DERR_NOTAVAILABLE;
    // A maskable type names its sample count exactly, which leaves a single quality level.
    if (qualityLevels)
        *qualityLevels = 1;
    return D3D_OK;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // Colour and depth formats are not tested as a pair: any supported depth format is taken to
    // work with any supported render target.
    return RenderTargetFormat(renderTargetFormat) && DepthFormat(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    // A wrong adapter or a null pointer is an invalid call, while a device type other than HAL is
    // reported as not available. The output is untouched in both cases.
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *caps = m_caps;
    return D3D_OK;
}

// Applies the limits that the caps announce. With pow2 set, 256 by 128 passes, while 300 by 200
// needs the conditional switch, exactly one level and a known uncompressed format. A level count
// of 0, which asks for a full chain, is therefore refused. The square rule is tested first and
// applies to power-of-two sizes too.
bool Direct3D::TextureSizeAllowed(UINT width, UINT height, UINT levels, D3DFORMAT format) const
{
    if (m_textureCaps.squareOnly && width != height)
        return false;
    if (!m_textureCaps.pow2 || (IsPowerOfTwo(width) && IsPowerOfTwo(height)))
        return true;
    const FormatInfo* info = FindFormat(format);
    return m_textureCaps.conditionalNonPow2 && levels == 1 && info && !info->compressed;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    // The output is cleared after this check, so failures further down leave the caller with null.
    if (!device || !parameters || adapter != 0)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    HRESULT result = D3D_OK;
    // The window named in the parameters wins, and the focus window is used when there is none. If
    // no device is made, the reason comes back through result.
    Device* made = Device::Create(this, parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow,
                                  behaviourFlags, parameters, &result);
    if (!made)
        return result;
    *device = made;
    return D3D_OK;
}

bool KeepSoftwareAnisotropy()
{
    const char* keep = std::getenv(kKeepSoftwareAnisotropy);
    // The variable must hold exactly "1"; unset, empty or any other text counts as no.
    return keep && std::strcmp(keep, "1") == 0;
}

bool IsSoftwareRasteriser(const char* renderer)
{
    if (!renderer)
        return false;
    // The names are searched for anywhere in the renderer string, because drivers add further
    // details around them. The comparison is case-sensitive.
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast"};
    for (const char* name : kNames)
        if (std::strstr(renderer, name))
            return true;
    return false;
}

} // namespace gfx

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // A caller built against another SDK version gets null, the same answer as when the probe
    // finds no usable OpenGL, so null does not tell the two apart.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return gfx::Direct3D::Create();
}
