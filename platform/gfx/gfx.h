// What the graphics device interface offers beyond the calls it substitutes:
// where its reports go, the switches that force the power-of-two texture
// paths and report older shader versions, how a drawing thread keeps the GL context between calls, a way for
// tests to put a device into the lost states or make it refuse declarations, formats and buffers, and the driver's video memory
// figure.
//
// What always holds: the switches are read when a device is made
// (Direct3DCreate9 and CreateDevice take them as they stand); the report
// function may be called from any thread that calls the device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/d3d9.h"

namespace gfx {

// Levels of a report.
enum class ReportLevel { Message, Warning, Error };
typedef void (*ReportFunction)(ReportLevel level, const char* text);

// Where the device's reports go (GL errors with the call that caused them,
// shaders that do not compile, refused calls worth knowing about); null
// writes them to the standard error stream. Every report is one line
// ending in a line feed.
void SetReportFunction(ReportFunction function);

// Texture caps the devices report and enforce: with pow2 the adapter
// claims D3DPTEXTURECAPS_POW2 (conditionalNonPow2 adds
// D3DPTEXTURECAPS_NONPOW2CONDITIONAL), with squareOnly also
// D3DPTEXTURECAPS_SQUAREONLY, and textures of other sizes are refused as
// such an adapter refuses them. Both false (the default): the honest caps
// of the GL context, which takes any size.
struct TextureCapsSwitch {
    bool pow2 = false;
    bool conditionalNonPow2 = false;
    bool squareOnly = false;
};
void ForceTextureCaps(const TextureCapsSwitch& caps);
TextureCapsSwitch ForcedTextureCaps();

// Shader versions the adapters report: 0 keeps the device's own (3.0 for
// both); another value is reported as it is (D3DVS_VERSION(1, 1),
// D3DPS_VERSION(1, 4), ...), so that a renderer's refusal of older
// hardware can be tried. The programs the device runs do not change.
struct ShaderCapsSwitch {
    DWORD vertexShaderVersion = 0;
    DWORD pixelShaderVersion = 0;
};
void ForceShaderCaps(const ShaderCapsSwitch& caps);
ShaderCapsSwitch ForcedShaderCaps();

// Whether adapters made from now on draw through glClipControl when the
// context has it (the default) or through their programs' own conversion,
// which any OpenGL 3.3 context has (conventions.h).
void SetClipControlUse(bool use);

// A device made with D3DCREATE_MULTITHREADED makes its GL context current
// on whichever thread calls it, for the length of the call. A thread that
// draws many calls in a row holds the context instead (hold true): it
// stays current there between calls until the same thread lets it go
// (hold false) as many times as it held it, and calls from other threads
// wait for that. A device made
// without the flag keeps its context on the thread that made it.
void HoldContext(IDirect3DDevice9* device, bool hold);

// Puts a device into a cooperative state as a display change would:
// D3DERR_DEVICELOST (TestCooperativeLevel answers it, Reset fails and
// drawing does nothing), D3DERR_DEVICENOTRESET (Reset is possible) or
// D3D_OK.
void SimulateDeviceState(IDirect3DDevice9* device, HRESULT state);

// The device refuses its next `count` vertex declarations (E_OUTOFMEMORY),
// as a driver out of memory would; for tests of what callers do then.
void RefuseVertexDeclarations(IDirect3DDevice9* device, int count);

// Creations the device refuses with D3DERR_OUTOFVIDEOMEMORY, as a driver
// without a format or out of memory would: textures, cube textures and
// render targets of the listed formats, and the next counts of vertex and
// index buffers (-1: every one until the switch is set again). Setting the
// switch replaces the previous one; an empty switch refuses nothing.
struct ResourceRefusals {
    std::vector<D3DFORMAT> formats;
    int vertexBuffers = 0;
    int indexBuffers = 0;
};
void RefuseResources(IDirect3DDevice9* device, const ResourceRefusals& refusals);

// How many default-pool resources of the device are still held by callers
// (Reset refuses to run while any is).
int CountDefaultPoolResources(IDirect3DDevice9* device);

// Whether a GL renderer string names a software rasteriser (Mesa's
// llvmpipe, softpipe, swrast). Their anisotropic sampling can spin for
// ever on a surface seen almost edge-on, so adapters on them report a
// largest anisotropy of 1 and say so once in the reports.
bool IsSoftwareRasteriser(const char* renderer);
// With this environment variable set to "1" when an adapter is made, the
// limit is not applied (for pictures drawn with the driver's own).
constexpr const char* kKeepSoftwareAnisotropy = "ZANT_KEEP_SOFTWARE_ANISOTROPY";
bool KeepSoftwareAnisotropy();

// Whether the driver's default uniform block holds both stages' shader
// registers (conventions.h): vc, vi and vb take 1,152 components of a
// vertex program, pc, pi and pb 1,024 of a pixel program, where OpenGL 3.3
// promises only 1,024 a stage (desktop drivers give 4,096 and more). An
// adapter whose driver holds fewer reports no shader versions, says why
// in the reports, and keeps its fixed-function drawing: a renderer
// that needs shaders refuses the device instead of failing to link them.
int ShaderRegisterComponents(bool pixel);
bool ShaderRegistersFit(int vertexComponents, int pixelComponents);

// The driver's video memory report and the figure taken from it.
struct VideoMemoryReport {
    int64_t dedicatedKB = -1;  // GL_NVX_gpu_memory_info, -1 when absent
    int64_t freeTextureKB = -1;  // GL_ATI_meminfo, -1 when absent
    int64_t rendererMB = -1;  // the driver's renderer query, -1 when absent
};
// The driver's figure in MB (the first of the three that is known), else
// kUnknownVideoMemoryMB: a software renderer or a driver that does not
// tell keeps its textures in main memory, so the figure is one that does
// not make the engine shrink textures.
constexpr uint32_t kUnknownVideoMemoryMB = 512;
uint32_t ChooseVideoMemoryMB(const VideoMemoryReport& report);

} // namespace gfx
