// GAME_ENGINE's tick, frame step and frame time.
//
// One frame, in this order: the frame cap (constant time: sleep in 1 ms
// steps until 1/30 s has passed), the frame timer, the editor pump, the
// edit-mode renderer start (no renderer yet: the frame ends here), the
// inactive-window wait of run-time mode, the pads, the frame time, the
// engine's own scripts, the active scene's update, the pending removal and
// switch, event delivery, the render and texture purge, and the end of the
// active scene's debug lines.
//
// What always holds: every script function the frame calls runs to its
// end before the frame goes on; the engine's native-call mark is set
// around the editor pump, the pads, the event delivery and the posted save;
// the renderer and the sound output are used only when they exist.
#include "platform/clock.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/developer_dumps.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/sound/output/engine_sound.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"

namespace {

// Edit-mode renderer settings: vsync, resizable, multithreaded,
// anisotropic filtering and antialiasing, windowed.
constexpr uint32_t kEditModeFlags = 0x6E;
constexpr int32_t kEditModeFiltering = 4;
// Without simulation a frame sleeps this long; a frozen scene this long
// after its render; a run-time frame with an inactive window waits at most
// this long for a message.
constexpr uint32_t kNoSimulationSleep = 100;
constexpr uint32_t kFrozenSleep = 1;
constexpr uint32_t kInactiveWait = 100;

} // namespace

bool GAME_ENGINE::Tick()
{
    if (GetDeveloperKeysSwitch())
        HandleDeveloperKeys(*this);
    UpdateFrame();
    EDITOR_LINK* link = EDITOR_LINK::Get();
    if (link->IsRuntime())
        return true;
    return link->GetWindow() == renderWindow;
}

void GAME_ENGINE::UpdateFrame()
{
    if (!IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
        (m_process->flags & PROCESS_ID::kEnded))
        return;
    if (stopPending || EDITOR_LINK::Get()->IsStopRequested()) {
        stopPending = 0;
        End();
        quitRequested = 1;
        return;
    }
    SetTimeRatio(ReadTimeScaleKeys());
    if (!FrameStep())
        quitRequested = 1;
    NATIVE_CALL_MARK mark(*this);
    if (saveFileName.GetLength() != 0)
        WritePostedSave();
}

bool GAME_ENGINE::FrameStep()
{
    m_profiler.Start();
    if (constantTime)
        while (frameTimer->GetTime() < kFrameLength)
            platform::Sleep(1);
    frameTimer->Update();
    EDITOR_LINK* link = EDITOR_LINK::Get();
    {
        NATIVE_CALL_MARK mark(*this);
        link->Pump();
    }

    if (!qzGetGfxHandle() && !link->IsRuntime()) {
        renderWindow = link->GetWindow();
        if (renderWindow) {
            ReleaseSoundOutput();
            StartSoundOutput(renderWindow);
            qzsGfxInfo info;
            info.flags = kEditModeFlags;
            info.width = 640;
            info.height = 480;
            info.anisotropy = kEditModeFiltering;
            info.multisample = kEditModeFiltering;
            info.shadowMapSize = 512;
            info.window = renderWindow;
            if (!StartRenderer(info)) {
                m_profiler.Stop();
                return false;
            }
        }
    }
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx) {
        // Until a renderer runs, frames only pump the editor.
        m_profiler.Stop();
        return true;
    }
    viewRect = gfx->GetDisplayViewport();

    if (link->IsRuntime()) {
        void* window = gfx->GetWindowHandle();
        if (window && !platform::IsWindowActive(window)) {
            if (HasSoundOutput())
                SetSoundOutputPaused(true);
            platform::WaitWindowEvent(kInactiveWait);
            m_profiler.Stop();
            return true;
        }
    }
    if (HasSoundOutput())
        SetSoundOutputPaused(false);
    {
        NATIVE_CALL_MARK mark(*this);
        UpdateEngineInput(*this);
    }
    SetGlobalFrameTime(GetFrameTime());

    SCRIPTABLE::UpdateFrame();
    if (simulateOn && activeScene)
        activeScene->UpdateFrame();
    else
        platform::Sleep(kNoSimulationSleep);
    if (pendingRemoval) {
        ABSTRACT_SCENE* removed = pendingRemoval;
        pendingRemoval = nullptr;
        removed->DeleteLater();
    }
    if (pendingSwitch) {
        activeScene = pendingSwitch;
        pendingSwitch = nullptr;
        frameTimer->Reset();
    }
    {
        NATIVE_CALL_MARK mark(*this);
        DispatchEvents();
    }
    renderProfiler.Start();

    if (renderOn && activeScene) {
        // Fills on the drawing thread give up their frame while this thread
        // waits for it holding the script lock.
        DRAWING_WAIT waiting;
        qzcScene* scene = activeScene->GetEngineScene();
        if (activeScene->IsFrozen()) {
            if (scene)
                scene->Update(0);
            if (qzcScene* interfaces = activeScene->GetInterfaceScene())
                interfaces->Render(nullptr);
            platform::Sleep(kFrozenSleep);
        } else if (scene) {
            scene->Update(0);
            scene->Render(&renderStats);
        }
        if (PurgeRequested) {
            gfx->PurgeTextureManager();
            PurgeRequested = 0;
        }
    }
    if (activeScene)
        if (qzcLines* lines = activeScene->GetDebugLines())
            lines->RemoveAllLines();
    renderProfiler.Stop();
    m_profiler.Stop();
    return true;
}

float GAME_ENGINE::GetFrameTime()
{
    if (timeFunction.value.type == TYPE_FUNCTION) {
        SCRIPT_VALUE result;
        CallScriptFunction(timeFunction.value, nullptr, &result);
        if (result.type == TYPE_NUMERIC)
            return result.AsFloat();
        DebugPrint("GetTime Function : no good type (want NUMERIC!!!)\n");
    }
    const float ratio = GetTimeRatio();
    GameTimeRatio = ratio;
    PublishSoundTimeRatio(ratio);
    if (constantTime)
        return ratio / kFramesPerSecond;
    const float elapsed = frameTimer->GetElapsedTime();
    return elapsed > kFrameLength ? ratio / kFramesPerSecond : ratio * elapsed;
}

bool GAME_ENGINE::RendersActiveScene() const { return renderOn && qzGetGfxHandle() && activeScene; }

void GAME_ENGINE::RenderActiveScene()
{
    if (!RendersActiveScene())
        return;
    DRAWING_WAIT waiting;
    if (qzcScene* scene = activeScene->GetEngineScene())
        scene->Render(nullptr);
    if (qzcLines* lines = activeScene->GetDebugLines())
        lines->RemoveAllLines();
}
