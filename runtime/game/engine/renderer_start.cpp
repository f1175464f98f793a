// Renderer start and the display settings: GAME_ENGINE::StartRenderer and
// the natives that choose the renderer kind, its options, the window title,
// run-time or edit mode, constant time, the render and simulate switches,
// texture purges and the cursor over the render view.
//
// What always holds: nothing here dereferences a renderer that does not
// exist: options given before a renderer starts are kept and handed to it
// when it starts, as are the render textures scene loads named before it
// started, and a purge without a renderer does nothing.
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/program/program_icon.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/level/level.h"
#include "runtime/scene/scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Below this much video memory (MB) textures are halved on upload.
constexpr uint32_t kLowVideoMemory = 128;
constexpr int32_t kLowMemoryResizeLevel = 1;
constexpr int32_t kLowMemoryResizeMin = 64;

GAME_ENGINE* Engine(NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = dynamic_cast<GAME_ENGINE*>(self);
    return engine ? engine : GetExistingGameEngine();
}

bool BooleanArgument(const SCRIPT_VALUE& value, bool& out)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    out = value.GetBoolean() != 0;
    return true;
}

bool NumberArgument(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

// The window the render view lies in: the renderer's, else the link's.
void* ViewWindow()
{
    if (qzcGfx* gfx = qzGetGfxHandle())
        if (void* window = gfx->GetWindowHandle())
            return window;
    EDITOR_LINK* link = EDITOR_LINK::GetExisting();
    return link ? link->GetWindow() : nullptr;
}

float Fraction(float value, float start, float end) { return end != start ? (value - start) / (end - start) : 0.0f; }

void HandOptions(qzcGfx* gfx, const std::vector<std::string>& options)
{
    if (options.empty())
        return;
    std::vector<char*> texts;
    for (const std::string& option : options)
        texts.push_back(const_cast<char*>(option.c_str()));
    gfx->SetOptions(int(texts.size()), texts.data());
}

} // namespace

bool GAME_ENGINE::StartRenderer(qzsGfxInfo& info)
{
    info.title = windowTitle;
    info.freeBitmaps = 1;
    if (qzInitRenderer(qzRenderer(rendererKind), info) != qzOK)
        return false;
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx)
        return false;
    if (qzGetInstalledVideoMemory() < kLowVideoMemory) {
        gfx->SetTextureResizeLevel(kLowMemoryResizeLevel);
        gfx->SetTextureResizeMin(kLowMemoryResizeMin);
    }
    HandOptions(gfx, rendererOptions);
    // Texture links a save load read without a renderer are made now.
    LEVEL::MakePendingTextureLinks();
    // So are the render textures scene loads named before it started.
    for (ABSTRACT_SCENE* scene : scenes)
        if (scene->GetClassRegistration() == &SceneRegistration)
            static_cast<SCENE*>(scene)->MakePendingRenderTextures(*gfx);
    return true;
}

namespace game_natives {

bool SetRuntime(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool runtime = false, fullScreen = false;
    int32_t width = 0, height = 0;
    if (!BooleanArgument(arguments[0], runtime) || !BooleanArgument(arguments[1], fullScreen) ||
        !GetNumberArgument(arguments[2], width) || !GetNumberArgument(arguments[3], height))
        return false;
    GAME_ENGINE* engine = Engine(self);
    EDITOR_LINK* link = EDITOR_LINK::Get();
    link->SetRuntime(runtime);
    if (!runtime || qzGetGfxHandle() || !engine)
        return true;
    qzsGfxInfo info;
    info.width = width;
    info.height = height;
    info.flags |= qzGFX_VSYNC | qzGFX_ANISOTROPIC | qzGFX_ANTIALIAS;
    if (fullScreen)
        info.flags |= qzGFX_FULLSCREEN;
    info.anisotropy = 4;
    info.multisample = 4;
    info.window = link->GetWindow();
    if (!engine->StartRenderer(info))
        return false;
    if (engine->windowIconId != 0)
        if (const PROGRAM_ICON* icon = FindProgramIcon(engine->windowIconId))
            platform::SetWindowIcon(qzGetGfxHandle()->GetWindowHandle(), icon->rgba, icon->width, icon->height);
    return true;
}

bool Software(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (GAME_ENGINE* engine = Engine(self))
        engine->softwareVertexFlag = 1;
    return true;
}

bool SetConstantTime(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    GAME_ENGINE* engine = Engine(self);
    if (!BooleanArgument(arguments[0], on) || !engine)
        return false;
    engine->constantTime = on ? 1 : 0;
    return true;
}

bool IsConstantTime(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = Engine(self);
    core_natives::SetResultBoolean(thread, engine && engine->constantTime != 0);
    return true;
}

bool Render(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    GAME_ENGINE* engine = Engine(self);
    if (!BooleanArgument(arguments[0], on) || !engine)
        return false;
    engine->renderOn = on ? 1 : 0;
    return true;
}

bool Simulate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    GAME_ENGINE* engine = Engine(self);
    if (!BooleanArgument(arguments[0], on) || !engine)
        return false;
    engine->simulateOn = on ? 1 : 0;
    return true;
}

bool OldSchoolRenderer(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (GAME_ENGINE* engine = Engine(self))
        engine->rendererKind = 0;
    return true;
}

bool DirectxShaderRenderer(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (GAME_ENGINE* engine = Engine(self))
        engine->rendererKind = 2;
    return true;
}

bool DeferredRenderer(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (GAME_ENGINE* engine = Engine(self))
        engine->rendererKind = 3;
    return true;
}

bool SetRenderer(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t kind = 0;
    GAME_ENGINE* engine = Engine(self);
    if (!GetNumberArgument(arguments[0], kind) || !engine)
        return false;
    engine->rendererKind = kind;
    return true;
}

bool SetQZOptions(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = Engine(self);
    if (arguments[0].type != TYPE_LIST || !engine)
        return false;
    std::vector<std::string> options;
    if (const LIST* list = arguments[0].GetList())
        for (uint32_t i = 0; i < list->Count(); ++i) {
            std::unique_ptr<STRING> text(list->At(i).ToString());
            options.push_back(text ? std::string(text->ToUtf8().get()) : std::string());
        }
    if (qzcGfx* gfx = qzGetGfxHandle())
        HandOptions(gfx, options);
    else
        engine->rendererOptions = options;  // handed over when a renderer starts
    return true;
}

bool SetTitle(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    GAME_ENGINE* engine = Engine(self);
    if (!text || !engine)
        return false;
    text->ToAnsi(engine->windowTitle, 255);  // at most 254 characters
    // A window that is up already takes the new title at once.
    if (qzcGfx* gfx = qzGetGfxHandle())
        platform::SetWindowTitle(gfx->GetWindowHandle(), Latin1ToUtf8(engine->windowTitle).c_str());
    return true;
}

bool CreateUserWindow(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    EDITOR_LINK::Get()->CreateUserWindow();
    return true;
}

bool PurgeTextures(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    if (qzcGfx* gfx = qzGetGfxHandle())
        gfx->PurgeTextureManager();
    PurgeRequested = 1;
    return true;
}

bool GetCursorPos(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    GAME_ENGINE* engine = Engine(self);
    float x = 0.0f, y = 0.0f;
    platform::GetCursorInWindow(ViewWindow(), x, y);
    // The view rectangle is the window's on the screen; the platform gives
    // the cursor in the window already, so only the size divides.
    const qzsRect view = engine ? engine->viewRect : qzsRect{};
    LIST& out = core_natives::NewResultList(thread);
    SCRIPT_VALUE item;
    item.SetFloat(Fraction(x, 0.0f, view.x1 - view.x0));
    out.AddLast(item);
    item.Clear();
    item.SetFloat(Fraction(y, 0.0f, view.y1 - view.y0));
    out.AddLast(item);
    return true;
}

bool SetCursorPos(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x = 0.0f, y = 0.0f;
    if (!NumberArgument(arguments[0], x) || !NumberArgument(arguments[1], y))
        return false;
    GAME_ENGINE* engine = Engine(self);
    const qzsRect view = engine ? engine->viewRect : qzsRect{};
    // In the window: the window's place on the screen is the platform's.
    platform::SetCursorInWindow(ViewWindow(), int32_t(x * (view.x1 - view.x0)), int32_t(y * (view.y1 - view.y0)));
    return true;
}

} // namespace game_natives
