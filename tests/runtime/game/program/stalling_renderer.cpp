// A renderer plug-in for the program's tests whose drawing thread stops on
// purpose, as a graphics driver that never comes back from a draw call
// would: the Direct3D 9 layer with its render thread, whose scenes draw
// through a twin that stalls in the frame it is asked to.
//
// Placed beside the program as renderer kind 1 ("Brannoc.dll"). Read from
// the environment when the plug-in starts:
// - ZANT_TEST_STALL_FRAME: the drawn frame that stalls (from 1; default 3);
// - ZANT_TEST_STALL_SECONDS: how long it stalls (default: for ever);
// - ZANT_TEST_STALL_THEN: what the person at the window does once the
//   frame stalls: "esc" presses Escape, "close" presses the window's close
//   button, anything else nothing (the test sends a signal itself).
// A second into the stall, when the engine thread is sure to wait at its
// next hand-over, it writes "stalling renderer -> the drawing thread
// stalls" in the engine's log, then acts.
//
// What always holds: the stall happens on the render thread inside the
// frame (the rendering flag raised), so the engine thread meets it at its
// next hand-over, exactly as with a driver that hangs.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/window.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"

namespace {

constexpr uint32_t kDeviceId = 0xFF000730u;
constexpr uint32_t kTwinId = 0xFF000731u;

struct STALL {
    int frame = 3;
    double seconds = -1.0;  // negative: for ever
    char then[16] = {};
};
STALL g_stall;
std::atomic<int> g_framesDrawn{0};

void ReadStall()
{
    g_stall = STALL();
    g_framesDrawn = 0;
    if (const char* frame = std::getenv("ZANT_TEST_STALL_FRAME"))
        g_stall.frame = std::atoi(frame);
    if (const char* seconds = std::getenv("ZANT_TEST_STALL_SECONDS"))
        g_stall.seconds = std::atof(seconds);
    if (const char* then = std::getenv("ZANT_TEST_STALL_THEN"))
        std::strncpy(g_stall.then, then, sizeof(g_stall.then) - 1);
}

// Escape pressed and let go, as the keyboard delivers it to the window.
void PressEscape()
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        event.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&event);
    }
}

// A frame is built and handed over in far less than this.
constexpr double kActAfterSeconds = 1.0;

void Stall(void* window)
{
    const auto start = std::chrono::steady_clock::now();
    auto stalled = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool acted = false;
    while (g_stall.seconds < 0.0 || stalled() < g_stall.seconds) {
        if (!acted && stalled() >= kActAfterSeconds) {
            acted = true;
            qzLogPrint("stalling renderer -> the drawing thread stalls\n");
            if (std::strcmp(g_stall.then, "esc") == 0)
                PressEscape();
            else if (std::strcmp(g_stall.then, "close") == 0)
                platform::PushCloseRequest(window);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// The twin of every scene: its frame is counted and the chosen one stalls.
class StallingSceneTwin : public qzcRenderable {
    QZ_CLASS(StallingSceneTwin)
public:
    void Render(void*) override
    {
        if (++g_framesDrawn == g_stall.frame)
            Stall(qzGetGfxHandle()->GetWindowHandle());
    }

protected:
    StallingSceneTwin() = default;
};

class StallingGfx : public qzcDxGfx {
    QZ_CLASS(StallingGfx)
public:
    qzcRenderable* Create(uint32_t classId) override
    {
        if (classId == qzCLASS_Scene || classId == qzCLASS_TorvaloScene)
            return static_cast<qzcRenderable*>(qzCreate(kTwinId));
        return qzcDxGfx::Create(classId);
    }

protected:
    StallingGfx() = default;
};

QZ_DEFINE_CLASS(StallingSceneTwin, StallingSceneTwin, kTwinId, {1})
QZ_DEFINE_CLASS(StallingGfx, StallingGfx, kDeviceId, {0x2000000})

QZ_DX_EXPORT qzEcode qzInitRendererSDK(const qzsGfxInfo& settings)
{
    ReadStall();
    const qzEcode registered = qzInitDirectxSDK(settings);
    if (registered != qzOK)
        return registered;
    qzRegisterUserClass(StallingSceneTwin::StaticClass());
    qzRegisterUserClass(StallingGfx::StaticClass());
    qzcDxGfx::StaticClass()->overrideLink = StallingGfx::StaticClass();
    auto* device = static_cast<qzcDxGfx*>(qzCreate(qzcGfx::StaticClass()->id));
    if (!device)
        return qzNO_RENDERER;
    return device->Init(settings);
}

QZ_DX_EXPORT void qzReleaseRendererSDK()
{
    qzReleaseDirectxSDK();
    qzcDxGfx::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(StallingGfx::StaticClass());
    qzUnregisterUserClass(StallingSceneTwin::StaticClass());
}
