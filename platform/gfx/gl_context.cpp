// OpenGL contexts over EGL and SDL.
//
// What always holds: the process keeps one EGL display, initialised on first
// use and never terminated (EGL counts nothing: a terminate would pull
// every context of the process away).
#include "platform/gfx/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <malloc.h>

#include <cstring>
#include <mutex>

#include "platform/gfx/gl_api.h"
#include "platform/gfx/report.h"

namespace gfx {

namespace {

std::once_flag g_displayOnce;
EGLDisplay g_display = EGL_NO_DISPLAY;

bool HasToken(const char* list, const char* token)
{
    if (!list)
        return false;
    const size_t length = std::strlen(token);
    for (const char* at = std::strstr(list, token); at; at = std::strstr(at + 1, token))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    return false;
}

// The Mesa surfaceless platform first (it needs no display server at all),
// then the default display when it allows contexts without surfaces.
void OpenDisplay()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (HasToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor))
        display = EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor))
            display = EGL_NO_DISPLAY;
    }
    if (display != EGL_NO_DISPLAY && !HasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        display = EGL_NO_DISPLAY;
    g_display = display;
}

// OpenGL drivers that rasterise on the CPU (Mesa's llvmpipe) take their
// per-draw and per-frame command memory from the C heap in blocks of 64 KB
// to a few MB and free it when a batch is done. With glibc's thresholds left
// to themselves, those frees give the top of the heap back to the system
// and the next batch faults it in again, page by page: at thousands of
// draws a frame that cost several times the drawing. Once a process opens
// a context, blocks below 32 MB come from the heap and up to 64 MB freed at
// its top stay there; a GPU driver's process only keeps that much more
// memory mapped. (Sanitizer runtimes have their own allocator and ignore
// this.)
constexpr int kHeapMapThreshold = 32 << 20;
constexpr int kHeapTrimThreshold = 64 << 20;

void KeepDriverMemoryInHeap()
{
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
        mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
#endif
    });
}

bool g_debugContext =
#ifndef NDEBUG
    true;
#else
    false;
#endif

} // namespace

std::unique_ptr<GLContext> GLContext::CreateHeadless()
{
    KeepDriverMemoryInHeap();
    std::call_once(g_displayOnce, OpenDisplay);
    if (g_display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasToken(eglQueryString(g_display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(g_display, wanted, &config, 1, &found) || found < 1)
            return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 g_debugContext ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    std::unique_ptr<GLContext> result(new GLContext());
    result->m_display = g_display;
    result->m_context = context;
    return result;
}

bool GLContext::WindowsHaveOpenGL()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

std::unique_ptr<GLContext> GLContext::CreateForWindow(void* sdlWindow)
{
    SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return nullptr;
    KeepDriverMemoryInHeap();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, g_debugContext ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        Report(ReportLevel::Warning, "gfx::CreateDevice -> no OpenGL context for the window: %s\n", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<GLContext> result(new GLContext());
    result->m_context = context;
    result->m_window = window;
    return result;
}

GLContext::~GLContext()
{
    if (m_window)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    else if (m_context)
        eglDestroyContext(static_cast<EGLDisplay>(m_display), static_cast<EGLContext>(m_context));
}

bool GLContext::MakeCurrent()
{
    if (m_window)
        return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context)) == 0;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void GLContext::ReleaseCurrent()
{
    if (m_window)
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
    else
        eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GLContext::SwapWindow()
{
    if (m_window)
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

void GLContext::SetSwapInterval(int interval)
{
    if (m_window)
        SDL_GL_SetSwapInterval(interval);
}

void GLContext::DrawableSize(int* width, int* height) const
{
    *width = *height = 0;
    if (m_window)
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), width, height);
}

} // namespace gfx
