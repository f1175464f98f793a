// OpenGL contexts of the graphics device: one drawn headless through EGL
// (surfaceless on Mesa, or any EGL display that allows a context without a
// surface), or one of an SDL window made with SDL_WINDOW_OPENGL.
//
// What always holds: a context is current on at most one thread; MakeCurrent
// and ReleaseCurrent are called by the thread that is to have, or had, it.
// Every context asks for OpenGL 3.3 core (the driver may give a later core
// version) and, in debug builds, for a debug context. Once a context is
// made, the process keeps the driver's per-frame memory in its C heap
// (gl_context.cpp says why).
#pragma once

#include <memory>

namespace gfx {

class GLContext {
public:
    // Null when no EGL display gives a core context.
    static std::unique_ptr<GLContext> CreateHeadless();
    // Null when the window has no OpenGL or the context cannot be made.
    static std::unique_ptr<GLContext> CreateForWindow(void* sdlWindow);
    // Whether SDL windows of the current video driver can carry OpenGL
    // (false under the offscreen and dummy drivers and without video).
    static bool WindowsHaveOpenGL();

    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();
    void ReleaseCurrent();
    // The window's context: show the default framebuffer.
    void SwapWindow();
    void SetSwapInterval(int interval);
    void* Window() const { return m_window; }
    // The window's drawable size in pixels (0 without a window).
    void DrawableSize(int* width, int* height) const;

private:
    GLContext() = default;

    void* m_display = nullptr;  // EGLDisplay
    void* m_context = nullptr;  // EGLContext or SDL_GLContext
    void* m_window = nullptr;   // SDL_Window*, null for a headless context
};

} // namespace gfx
