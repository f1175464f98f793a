// The start-up benchmark's outside reference: a plain SDL2 and OpenGL
// program doing what any windowed GL program does before its first frame
// and nothing more. It opens SDL's video, a window of the sample game's
// size (800 x 600) and an OpenGL 3.3 core context on it, clears the back
// buffer, presents it, reads one pixel back (so the frame is finished
// before the process ends) and ends with status 0; 1 when any step fails.
// Run by build/bin/startup_bench, under the same SDL video driver as zant.
#include <cstdio>

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

int Fail(const char* what)
{
    std::fprintf(stderr, "startup_reference: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return Fail("no video");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL);
    if (!window)
        return Fail("no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return Fail("no OpenGL context");
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
