// The "Scene" natives of pictures (see scene_natives.h): the scene drawn
// into a still picture that is saved as a JPEG file, printed or made a
// texture; a texture printed; the scene updated and rendered at once.
//
// What always holds: a picture is prepared the same way each time (the
// interfaces, the camera controllers, the engine scene's update, then its
// drawing without a frame being presented) and read back through the
// renderer's screenshot; while the engine scene is drawn for a picture the
// native waits for the drawing thread without blocking a fill of a dynamic
// mesh there. A picture that does not come or is not written fails the row
// after its message, except the printer's, which prints nothing. Main
// thread.
#include <string>

#include "runtime/base/printing/printing.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/scene/scene_members.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/scene/scene_views.h"

namespace scene_natives {

namespace {

using scene_views::NAME_TEXT;
using scene_views::NameAndRenderer;
using scene_views::RendererFor;

using scene_views::kMaxFileName;
// The scene flag set on the engine scene while a snapshot becomes a texture.
constexpr uint32_t kSnapshotFlag = 0x100;
// How far `_UpdateRendering` advances the scene's video players.
constexpr float kVideoStep = 0.033f;
constexpr const char* kNoSnapshot = "Can't snapshot !!!\n";

// The picture of the scene as it is now; null after the message when the
// renderer gives none.
qztPtr<qzcBitmap> Snapshot(SCENE& scene, qzcGfx& gfx)
{
    scene.PreparePicture();
    qztPtr<qzcBitmap> shot = scene_views::TakeScreenShot(gfx, nullptr);
    if (!shot)
        DebugPrint(kNoSnapshot);
    return shot;
}

} // namespace

bool SnapShot(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string file;
    if (DataNameArgument(arguments[0], "_SnapShot", 0, kMaxFileName, file) != NAME_ARGUMENT::kGood)
        return false;
    qzcGfx* gfx = RendererFor("_SnapShot");
    if (!gfx)
        return false;
    qztPtr<qzcBitmap> shot = Snapshot(*SceneOf(self), *gfx);
    if (!shot)
        return false;
    if (shot->SaveAsJPG(file.c_str()) != qzOK) {
        DebugPrint((std::string("Snapshot not saved in ") + file + " !!!\n").c_str());
        return false;
    }
    return true;
}

bool SnapShotToTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_SnapShotToTexture", name, NAME_TEXT::kUtf8);
    if (!gfx)
        return false;
    SCENE& scene = *SceneOf(self);
    qzcScene* engineScene = scene.GetEngineScene();
    const qzFlags saved = engineScene ? engineScene->GetFlags() : qzFlags();
    if (engineScene)
        scene_views::SetNodeFlag(engineScene, kSnapshotFlag, true);
    qztPtr<qzcBitmap> shot = Snapshot(scene, *gfx);
    if (engineScene)
        engineScene->SetFlags(saved);
    if (!shot)
        return false;
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    if (!texture)
        return false;
    texture->SetName(name.c_str());
    // A texture of that name still shown by an object keeps its picture.
    gfx->RemoveTexture(name.c_str());
    shot->SetFlags(shot->GetFlags() | qzBITMAP_KEEP_SIZE);
    qzcBaseTexture* managed = gfx->AddTexture(texture.get());
    texture->SetBitmap(shot.get());
    scene_views::OpenKeepingPixels(*gfx, managed);
    return true;
}

bool ToPrinter(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcGfx* gfx = RendererFor("_ToPrinter");
    if (!gfx)
        return false;
    SCENE& scene = *SceneOf(self);
    scene.PreparePicture();
    // No picture: nothing is printed, and the row still succeeds.
    if (qztPtr<qzcBitmap> shot = scene_views::TakeScreenShot(*gfx, nullptr))
        PrintBitmap(*shot);
    return true;
}

bool TextureToPrinter(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_TextureToPrinter", name, NAME_TEXT::kAnsi);
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    if (!texture) {
        DebugPrint("Texture doesn't exist!!!\n");
        return false;
    }
    qzcBitmap* bitmap = scene_views::BitmapOf(texture);
    if (!bitmap) {
        DebugPrint("Not a valid texture!!!\n");
        return false;
    }
    PrintBitmap(*bitmap);
    return true;
}

bool UpdateRendering(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!RendererFor("_UpdateRendering"))
        return false;
    SCENE& scene = *SceneOf(self);
    for (size_t i = 0; i < scene.videos.size(); ++i)
        scene.videos[i]->Update(kVideoStep);
    scene.UpdateForPicture();
    if (GAME_SERVICES* engine = GetGameServices())
        engine->RenderActiveScene();
    return true;
}

bool Update(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (qzcScene* engineScene = SceneOf(self)->GetEngineScene())
        engineScene->Update(0);
    return true;
}

} // namespace scene_natives
