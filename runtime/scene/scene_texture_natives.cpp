// The "Scene" natives of textures (see scene_natives.h): textures loaded
// from bitmap files, measured, resized, turned, renamed, saved and looked
// up in the renderer's texture manager; render textures made, given to a
// camera and drawn into by the engine scene.
//
// What always holds: every row works on the renderer's texture manager and
// fails with a message naming itself when no renderer runs; a render
// texture the scene made or found stays in the scene's texture list once
// (so it lives with the scene); a draw into a texture gives the engine
// scene and its sub-scenes their flags and render targets back. File names
// are data names checked before anything is opened or written. Main thread.
#include <cctype>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/scene/scene_views.h"
#include "runtime/script/natives/core_natives_support.h"

namespace scene_natives {

namespace {

using scene_views::AnsiName;
using scene_views::BitmapOf;
using scene_views::IsKind;
using scene_views::NAME_TEXT;
using scene_views::NameAndRenderer;
using scene_views::RendererFor;

using scene_views::kMaxFileName;
// The scene flag set on the sub-scenes while the engine scene draws into a
// texture, cleared on the engine scene itself.
constexpr uint32_t kDrawnIntoTexture = 0x100;
// What the temporary scene of a render texture load sets in its flags: the
// three clears and 0x100.
constexpr uint32_t kLoadSceneFlags = 0x11C;
constexpr uint32_t kSavedNameMinimum = 5;
constexpr const char* kNeedExtension = "Please, i need an extension ...TGA or JPG";

// The last three characters of the name, upper-cased.
std::string Extension(const std::string& name)
{
    std::string ending = name.substr(name.size() - 3);
    for (char& c : ending)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ending;
}

// A new bitmap named by the file and loaded from it; a missing file leaves
// it empty after the warning.
qztPtr<qzcBitmap> LoadBitmap(const std::string& file)
{
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!bitmap)
        return bitmap;
    bitmap->SetName(file.c_str());
    GAME_SERVICES* engine = GetGameServices();
    if (!engine || !engine->LoadBitmapFile(file.c_str(), bitmap.get())) {
        DebugPrint((std::string("Warning : ") + file + " doesn't exist\n").c_str());
    }
    // The rows may turn, resize, save or print the pixels later: they stay.
    bitmap->SetFlags((bitmap->GetFlags() | qzBITMAP_KEEP_SIZE) & ~uint32_t(qzBITMAP_FREE_PIXELS));
    return bitmap;
}

// The managed texture of that name, or a new one of the class registered
// under it.
qzcBaseTexture* FindOrAdd(qzcGfx& gfx, const std::string& name, uint32_t classId)
{
    if (qzcBaseTexture* found = gfx.FindTexture(name.c_str()))
        return found;
    qztPtr<qzcBaseTexture> made(static_cast<qzcBaseTexture*>(qzCreate(classId)));
    if (!made)
        return nullptr;
    made->SetName(name.c_str());
    return gfx.AddTexture(made.get());
}

bool LoadPlainTexture(qzcGfx& gfx, const std::string& name, const std::string& file)
{
    qzcBaseTexture* found = FindOrAdd(gfx, name, qzCLASS_Texture);
    if (!IsKind(found, qzCLASS_Texture)) {
        DebugPrint((name + " isn't a 'bitmapable' texture\n").c_str());
        return false;
    }
    auto* texture = static_cast<qzcTexture*>(found);
    qztPtr<qzcBitmap> bitmap = LoadBitmap(file);
    if (!bitmap)
        return false;
    texture->ReleaseGfx(1, nullptr);
    texture->SetBitmap(bitmap.get());
    scene_views::OpenKeepingPixels(gfx, bitmap.get());
    scene_views::OpenKeepingPixels(gfx, texture);
    return true;
}

// The bitmap drawn into the render texture by a scene of its own whose
// background shows it over the whole view.
void DrawBitmapInto(qzcGfx& gfx, qzcTextureRender* target, qzcBitmap* bitmap, const std::string& file)
{
    qztPtr<qzcTexture> source(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    if (!source || !scene || !camera)
        return;
    // The picture frame registers its texture when it is opened: a name of
    // its own keeps it from meeting a texture of the game's.
    source->SetName(("_LoadTexture:" + file).c_str());
    source->SetBitmap(bitmap);
    source->InitGfx(1, nullptr);
    qztPtr<qzcFramePicture> frame = scene_views::NewBackgroundPicture(source.get());
    if (!frame)
        return;
    scene->SetBackground(frame.get());
    scene->SetRenderTarget(target);
    scene->SetFlags(qzFlags(scene->GetFlags().word() | kLoadSceneFlags));
    scene->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));
    camera->Link(scene.get());
    qzsMatrix3x4 look(1.0f);
    look.lookat(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, -100.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    camera->SetXformTM(look);
    camera->SetClipFar(ABSTRACT_SCENE::kCameraFarClip);
    scene->AddCamera(camera.get());
    camera->Update(0);
    scene_views::PreRenderScene(scene.get());
    frame->ReleaseGfx(1, nullptr);
    scene->SetBackground(nullptr);
    scene->SetRenderTarget(nullptr);
    camera->Unlink();
    gfx.RemoveTexture(source.get());
}

bool LoadRenderTexture(qzcGfx& gfx, const std::string& name, const std::string& file)
{
    qzcBaseTexture* found = FindOrAdd(gfx, name, qzCLASS_TextureRender);
    if (!IsKind(found, qzCLASS_TextureRender)) {
        DebugPrint((name + " isn't a 'renderable' texture\n").c_str());
        return false;
    }
    qztPtr<qzcTextureRender> target(static_cast<qzcTextureRender*>(found));
    target->ReleaseGfx(1, nullptr);
    qztPtr<qzcBitmap> bitmap = LoadBitmap(file);
    if (!bitmap)
        return false;
    bitmap->Check();
    target->SetWidth(bitmap->GetWidth());
    target->SetHeight(bitmap->GetHeight());
    target->InitGfx(1, nullptr);
    // An empty bitmap (a missing file) has nothing to draw, and a render
    // texture without renderer data is no target: a scene drawn then would
    // draw into whatever target the device holds.
    if (bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0 && target->GetRender())
        DrawBitmapInto(gfx, target.get(), bitmap.get(), file);
    return true;
}

// The render texture of that name, or null after the row's message.
qzcTextureRender* RenderTextureNamed(qzcGfx& gfx, const std::string& name)
{
    qzcBaseTexture* texture = gfx.FindTexture(name.c_str());
    if (!texture) {
        DebugPrint("Error : Texture doesn't exist...\n");
        return nullptr;
    }
    if (!IsKind(texture, qzCLASS_TextureRender)) {
        DebugPrint("Error : Texture isn't a render texture...\n");
        return nullptr;
    }
    return static_cast<qzcTextureRender*>(texture);
}

} // namespace

// ---- textures from files and bitmaps

bool LoadTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string name, file;
    if (!AnsiName(arguments[0], name) || arguments[2].type != TYPE_BOOLEAN)
        return false;
    if (DataNameArgument(arguments[1], "_LoadTexture", 0, kMaxFileName, file) != NAME_ARGUMENT::kGood)
        return false;
    qzcGfx* gfx = RendererFor("_LoadTexture");
    if (!gfx)
        return false;
    return arguments[2].GetBoolean() ? LoadRenderTexture(*gfx, name, file) : LoadPlainTexture(*gfx, name, file);
}

bool GetBitmapSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_GetBitmapSize", name, NAME_TEXT::kUtf8);
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    if (!texture) {
        DebugPrint("Texture doesn't exist!!!\n");
        return false;
    }
    // A bitmap named by its file reads it before it is measured.
    if (qzcBitmap* bitmap = BitmapOf(texture))
        bitmap->Check();
    LIST& list = core_natives::NewResultList(thread);
    core_natives::AppendInteger(list, texture->GetWidth(0));
    core_natives::AppendInteger(list, texture->GetHeight(0));
    return true;
}

bool ResizeTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string name;
    int32_t width, height;
    if (!AnsiName(arguments[0], name) || !GetNumberArgument(arguments[1], width) ||
        !GetNumberArgument(arguments[2], height))
        return false;
    qzcGfx* gfx = RendererFor("_ResizeTexture");
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    const char* refusal = nullptr;
    if (!texture)
        refusal = "Texture doesn't exist!!\n";
    else if (!IsKind(texture, qzCLASS_Texture))
        refusal = "This texture don't have a bitmap!!\n";
    else if (!static_cast<qzcTexture*>(texture)->GetBitmap())
        refusal = "Texture with no bitmap!!\n";
    else if (!BitmapOf(texture))
        refusal = "Can't resize this bitmap!!\n";
    else if (BitmapOf(texture)->Resize(width, height) != qzOK)
        refusal = "Error when resizing!!\n";
    if (refusal) {
        DebugPrint(refusal);
        return false;
    }
    texture->ReleaseGfx(1, nullptr);
    scene_views::OpenKeepingPixels(*gfx, texture);
    return true;
}

bool RotateTexture90(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_RotateTexture90", name, NAME_TEXT::kUtf8);
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    const char* refusal = nullptr;
    if (!texture)
        refusal = "Texture doesn't exist\n";
    else if (!IsKind(texture, qzCLASS_Texture))
        refusal = "Texture doesn't have a transformable\n";
    else if (!BitmapOf(texture))
        refusal = "Texture doesn't have a transformable bitmap\n";
    if (refusal) {
        DebugPrint(refusal);
        return false;
    }
    // The renderer keeps showing the old picture until the texture's
    // renderer data is next built.
    BitmapOf(texture)->Transform(qzBITMAP_ROTATE_CW);
    return true;
}

bool SaveTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string name, file;
    if (!scene_views::Utf8Name(arguments[0], name) || !scene_views::Utf8Name(arguments[1], file))
        return false;
    if (file.size() < kSavedNameMinimum) {
        DebugPrint(kNeedExtension);
        return false;
    }
    if (DataNameArgument(arguments[1], "_SaveTexture", 0, kMaxFileName, file) != NAME_ARGUMENT::kGood)
        return false;
    qzcGfx* gfx = RendererFor("_SaveTexture");
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    if (!texture) {
        DebugPrint("Texture doesn't exist\n");
        return false;
    }
    qztPtr<qzcBitmap> bitmap(BitmapOf(texture));
    if (IsKind(texture, qzCLASS_TextureRender))
        bitmap = scene_views::TakeScreenShot(*gfx, static_cast<qzcTextureRender*>(texture));
    if (!bitmap) {
        DebugPrint("Texture doesn't have a savable bitmap\n");
        return false;
    }
    const std::string ending = Extension(file);
    if (ending != "TGA" && ending != "JPG") {
        DebugPrint(kNeedExtension);
        return false;
    }
    const qzEcode saved = ending == "TGA" ? bitmap->SaveAsTGA(file.c_str()) : bitmap->SaveAsJPG(file.c_str());
    if (saved != qzOK) {
        DebugPrint((std::string("Texture not saved in ") + file + " !!!\n").c_str());
        return false;
    }
    return true;
}

bool IsTextureExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_IsTextureExist", name, NAME_TEXT::kAnsi);
    if (!gfx)
        return false;
    core_natives::SetResultBoolean(thread, gfx->FindTexture(name.c_str()) != nullptr);
    return true;
}

bool RenameTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    std::string from, to;
    if (!AnsiName(arguments[0], from, kMaxFileName) || !AnsiName(arguments[1], to, kMaxFileName))
        return false;
    qzcGfx* gfx = RendererFor("_RenameTexture");
    if (!gfx)
        return false;
    if (qzcBaseTexture* texture = gfx->FindTexture(from.c_str()))
        texture->SetName(to.c_str());
    else
        DebugPrint("Warning : Texture doesn't exist\n");
    return true;
}

// ---- render textures

bool AddRenderTexture(SCENE& scene, qzcGfx& gfx, const std::string& name)
{
    qzcBaseTexture* texture = FindOrAdd(gfx, name, qzCLASS_TextureRender);
    if (!IsKind(texture, qzCLASS_TextureRender)) {
        DebugPrint("Error : Texture already exist and is not editable...\n");
        return false;
    }
    scene.textures.addOnce(texture);
    texture->InitGfx(1, nullptr);
    return true;
}

bool CreateTextureRender(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_CreateTextureRender", name, NAME_TEXT::kAnsi);
    return gfx && AddRenderTexture(*SceneOf(self), *gfx, name);
}

bool SetCameraRenderTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    std::string name;
    if (!GetNumberArgument(arguments[0], index) || !AnsiName(arguments[1], name))
        return false;
    qzcGfx* gfx = RendererFor("_SetCameraRenderTarget");
    if (!gfx)
        return false;
    qzcCamera* camera = SceneOf(self)->GetCamera(index);
    if (!camera) {
        DebugPrint("Error : Camera doesn't exist...\n");
        return false;
    }
    qzcTextureRender* texture = RenderTextureNamed(*gfx, name);
    if (!texture)
        return false;
    camera->SetRenderTarget(texture);
    return true;
}

bool RenderToTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_RenderToTexture", name, NAME_TEXT::kAnsi);
    if (!gfx)
        return false;
    qztPtr<qzcTextureRender> texture(RenderTextureNamed(*gfx, name));
    qzcScene* scene = SceneOf(self)->GetEngineScene();
    if (!texture || !scene)
        return texture != nullptr;
    const qzFlags savedFlags = scene->GetFlags();
    qztPtr<qzcBaseTexture> savedTarget(scene->GetRenderTarget());
    scene_views::SetNodeFlag(scene, kDrawnIntoTexture, false);
    scene->SetRenderTarget(texture.get());
    for (int32_t i = 0; i < scene->GetSceneCount(); ++i) {
        scene_views::SetNodeFlag(scene->GetScene(i), kDrawnIntoTexture, true);
        scene->GetScene(i)->SetRenderTarget(texture.get());
    }
    scene_views::PreRenderScene(scene);
    for (int32_t i = 0; i < scene->GetSceneCount(); ++i) {
        scene_views::SetNodeFlag(scene->GetScene(i), kDrawnIntoTexture, false);
        scene->GetScene(i)->SetRenderTarget(savedTarget.get());
    }
    scene->SetRenderTarget(savedTarget.get());
    scene->SetFlags(savedFlags);
    return true;
}

} // namespace scene_natives
