// The OpenGL entry points of the graphics device, and the checks made on
// every device call in debug builds.
//
// The core profile's functions come straight from the GL dispatch library
// (libOpenGL), which forwards to whatever context is current on the calling
// thread, EGL or SDL's. Only the files of platform/gfx include this.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
// GL_NVX_gpu_memory_info and GL_ATI_meminfo.
#define ZANT_GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#define ZANT_GL_TEXTURE_FREE_MEMORY_ATI 0x87FC

namespace gfx::gl {

// The device call being made on this thread (its name), for reports of GL
// errors; set by the device's call guard, which gets back the name it
// replaces. Read and swapped in line: the guard opens every device call,
// a draw's dozen of them included. Each library that holds the device
// keeps its own (report.cpp).
extern __thread const char* t_currentCall __attribute__((visibility("hidden")));
inline const char* CurrentCall() { return t_currentCall; }
inline const char* SetCurrentCall(const char* name)
{
    const char* previous = t_currentCall;
    t_currentCall = name;
    return previous;
}

// In debug builds: reports every pending GL error as caused by the current
// device call; nothing in release builds.
void CheckErrors();

// Installs the KHR_debug message callback on the current context when the
// context is a debug context (debug builds).
void InstallDebugOutput();

bool HasExtension(const char* name);

} // namespace gfx::gl
