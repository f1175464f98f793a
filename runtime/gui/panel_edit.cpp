// Editable bitmaps: the panel's picture shows a render texture that its
// edit scene, an off-screen scene with one camera, draws into when it is
// pre-rendered, outside the frame's normal render. Scripts draw textures
// into it, and the scene shown in the panel.
//
// What always holds: rendering a shown scene into the bitmap gives the
// scene and every one of its cameras their earlier render targets back; an
// object shown in the panel is drawn into it and goes back to the panel
// scene.
#include <string>
#include <vector>

#include "runtime/services/debug/debug_output.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"

namespace {

// Scene flag 256: clear the target before drawing.
constexpr uint32_t kClearTarget = 256;
constexpr uint32_t kEditSceneFlags = 4 | 8 | 16;

qzcTextureRender* RenderTextureOf(const PANEL& panel)
{
    qzcBaseTexture* texture = panel.picture ? panel.picture->GetTexture() : nullptr;
    return texture && qzIsKindOf(texture->Class(), qzCLASS_TextureRender) ? static_cast<qzcTextureRender*>(texture)
                                                                          : nullptr;
}

void SetSceneFlag(qzcBaseNode* node, uint32_t flag, bool on)
{
    qzFlags flags = node->GetFlags();
    flags.set(flag, on);
    node->SetFlags(flags);
}

// Draws the scene without presenting. The caller holds the script lock
// and the renderer may wait for its drawing thread, whose fills then give
// up their frame instead of waiting for the lock.
void PreRender(qzcScene* scene)
{
    DRAWING_WAIT waiting;
    scene->PreRender(nullptr);
}

} // namespace

bool PANEL::SetBitmapEditable(const char* name, bool on)
{
    if (!on) {
        editScene = nullptr;
        return true;
    }
    qzcGfx* gfx = qzGetGfxHandle();
    qztPtr<qzcTextureRender> made(static_cast<qzcTextureRender*>(qzCreate(qzCLASS_TextureRender)));
    if (!gfx || !made || !picture)
        return false;
    made->SetName(name);
    qzcBaseTexture* managed = gfx->AddTexture(made.get());
    if (!qzIsKindOf(managed->Class(), qzCLASS_TextureRender)) {
        DebugPrint("Error : Texture already exist and is not editable...\n");
        return false;
    }
    managed->InitGfx(1, nullptr);
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    if (!scene || !camera)
        return false;
    scene->SetFlags(qzFlags(kEditSceneFlags));
    scene->SetRenderTarget(managed);
    scene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    camera->SetViewport(picture->GetCrop());
    qzsMatrix3x4 look;
    look.lookat(qzsPoint3f(0.0f, -100.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzAXIS_Z);
    camera->SetXformTM(look);
    camera->Link(scene.get());
    scene->SetCamera(camera.get());
    editScene = scene.get();
    qzFlags frameFlags = picture->GetFlags();
    frameFlags.lower(qzFRAME_FILTERING);
    picture->SetFlags(frameFlags);
    picture->SetTexture(managed);
    PreRender(editScene);
    SetSceneFlag(editScene.get(), 16, false);
    return true;
}

namespace gui_natives {

bool SetBitmapEditable(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    char name[256];
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text || arguments[1].type != TYPE_BOOLEAN)
        return false;
    text->ToAnsi(name, sizeof name);
    return Self(self)->SetBitmapEditable(name, arguments[1].GetBoolean());
}

// Draws the named texture over (or, erasing, in place of) what the bitmap
// holds, at the opacity given.
bool DrawTexture(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, float alpha)
{
    char name[256];
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text || arguments[1].type != TYPE_BOOLEAN)
        return false;
    text->ToAnsi(name, sizeof name);
    qzcGfx* gfx = qzGetGfxHandle();
    qzcBaseTexture* texture = gfx ? gfx->FindTexture(name) : nullptr;
    if (!texture) {
        DebugPrint("...texture doesn't exist!!!\n");
        return false;
    }
    PANEL& panel = *Self(self);
    if (!panel.editScene)
        return true;
    if (!RenderTextureOf(panel))
        return false;
    qztPtr<qzcFramePicture> frame(static_cast<qzcFramePicture*>(qzCreate(qzCLASS_FramePicture)));
    if (!frame)
        return false;
    frame->SetTexture(texture);
    frame->SetOpacity(alpha);
    qzcScene* scene = panel.editScene.get();
    if (!arguments[1].GetBoolean()) {
        frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 1.0f)));
        frame->SetCrop(panel.picture->GetCrop());
        SetSceneFlag(scene, kClearTarget, false);
        frame->InitGfx(1, nullptr);
        scene->AddFrame(frame.get());
        qzFlags flags = frame->GetFlags();
        flags.raise(qzFRAME_TRANSPARENT);
        flags.lower(qzFRAME_CLIP);
        frame->SetFlags(flags);
        PreRender(scene);
        scene->RemoveFrame(frame.get());
    } else {
        frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
        qzFlags flags = frame->GetFlags();
        flags.lower(16);
        flags.raise(8);
        flags.lower(qzFRAME_FILTERING | qzFRAME_CLIP);
        frame->SetFlags(flags);
        scene->SetBackground(frame.get());
        SetSceneFlag(scene, kClearTarget, true);
        PreRender(scene);
        scene->SetBackground(nullptr);
    }
    return true;
}

bool RenderTextureInBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return DrawTexture(arguments, self, 1.0f);
}

bool RenderTextureInBitmapAlpha(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float alpha;
    if (!Number(arguments[2], alpha))
        return false;
    return DrawTexture(arguments, self, alpha);
}

bool RenderToBitmap(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    if (!panel.editScene)
        return true;
    ABSTRACT_SCENE* owner = panel.gui ? panel.gui->owner : nullptr;
    if (!owner || !owner->IsPlayable())
        return false;
    qzcBaseTexture* texture = panel.picture ? panel.picture->GetTexture() : nullptr;
    qzcScene* edit = panel.editScene.get();
    // The object shown is drawn into the bitmap, then goes back.
    qztPtr<qzcNode> object(panel.ShownObjectNode());
    if (object)
        object->Link(edit);
    ABSTRACT_SCENE* shown = panel.GetSceneInPanel();
    if (qzcScene* scene = shown ? shown->GetEngineScene() : nullptr) {
        SetSceneFlag(scene, kClearTarget, false);
        qztPtr<qzcBaseTexture> sceneTarget(scene->GetRenderTarget());
        scene->SetRenderTarget(texture);
        // Every camera gets its own earlier target back afterwards.
        std::vector<qztPtr<qzcBaseTexture>> cameraTargets;
        for (int32_t i = 0; i < scene->GetCameraCount(); ++i) {
            qzcCamera* camera = scene->GetCamera(i);
            cameraTargets.emplace_back(camera->GetRenderTarget());
            SetSceneFlag(camera, kClearTarget, true);
            camera->SetRenderTarget(texture);
        }
        PreRender(scene);
        for (int32_t i = 0; i < scene->GetCameraCount(); ++i) {
            qzcCamera* camera = scene->GetCamera(i);
            SetSceneFlag(camera, kClearTarget, false);
            camera->SetRenderTarget(size_t(i) < cameraTargets.size() ? cameraTargets[size_t(i)].get() : nullptr);
        }
        scene->SetRenderTarget(sceneTarget.get());
    }
    SetSceneFlag(edit, kClearTarget, true);
    if (edit->GetCameraCount() > 0)
        edit->GetCamera(0)->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    PreRender(edit);
    if (object)
        object->Link(panel.panelScene.get());
    return true;
}

} // namespace gui_natives
