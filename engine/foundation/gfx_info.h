// qzsGfxInfo: the renderer settings that the host hands to qzInitRenderer and
// that the renderer plug-in copies into its device when it starts.
//
// The host, the engine and the plug-in must agree on the record, so it is a
// fixed sequence of words: seven 32-bit words in qzsBaseGfxInfo, then the
// window handle and the window title. Those two were 32-bit words where a
// pointer fits in 32 bits; here they are pointer-sized (and aligned as
// pointers), since the record is only ever passed in memory, never stored.
#pragma once

#include "engine/foundation/types.h"

// Flag bits of the first word.
enum : uint32_t {
    qzGFX_FULLSCREEN = 0x01,
    qzGFX_VSYNC = 0x02,
    qzGFX_RESIZABLE = 0x04,
    qzGFX_MULTITHREADED = 0x08,    // a render thread, when the machine has more than one processor
    qzGFX_FPU_PRESERVED = 0x10,    // the device keeps the processor's floating-point precision
    qzGFX_ANISOTROPIC = 0x20,
    qzGFX_ANTIALIAS = 0x40,
    qzGFX_SOFTWARE_LIGHTING = 0x80,  // vertex lighting on the processor
};

struct qzsBaseGfxInfo {
    uint32_t flags = qzGFX_RESIZABLE | qzGFX_MULTITHREADED;
    int32_t width = 640;
    int32_t height = 480;
    int32_t anisotropy = 16;
    int32_t multisample = 16;  // the device tries lower counts until one is supported
    int32_t shadowMapSize = 512;
    // Nonzero: bitmaps drop their pixels once the renderer holds them.
    int32_t freeBitmaps = 0;

    int isFullscreen() const { return is(qzGFX_FULLSCREEN); }
    void EnableFullscreen(int on) { enable(qzGFX_FULLSCREEN, on); }
    int isVsync() const { return is(qzGFX_VSYNC); }
    void EnableVsync(int on) { enable(qzGFX_VSYNC, on); }
    int isResizable() const { return is(qzGFX_RESIZABLE); }
    void EnableResizing(int on) { enable(qzGFX_RESIZABLE, on); }
    int isMultiThreaded() const { return is(qzGFX_MULTITHREADED); }
    void EnableMultiThreading(int on) { enable(qzGFX_MULTITHREADED, on); }
    int isAnisotropic() const { return is(qzGFX_ANISOTROPIC); }
    void EnableAnisotropic(int on) { enable(qzGFX_ANISOTROPIC, on); }
    int isAntialiased() const { return is(qzGFX_ANTIALIAS); }
    void EnableAntialias(int on) { enable(qzGFX_ANTIALIAS, on); }
    int isSoftwareLighting() const { return is(qzGFX_SOFTWARE_LIGHTING); }
    void EnableSoftwareLighting(int on) { enable(qzGFX_SOFTWARE_LIGHTING, on); }

protected:
    int is(uint32_t bit) const { return (flags & bit) != 0; }
    void enable(uint32_t bit, int on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

struct qzsGfxInfo : qzsBaseGfxInfo {
    // The window to draw into; null: the plug-in makes a window of its own.
    void* window = nullptr;
    // Title of the plug-in's own window (8-bit text); null: "qz".
    const char* title = nullptr;

    int isFPUPreserved() const { return is(qzGFX_FPU_PRESERVED); }
    void EnableFPUPreserved(int on) { enable(qzGFX_FPU_PRESERVED, on); }
};

static_assert(sizeof(qzsBaseGfxInfo) == 7 * 4, "seven 32-bit words");
