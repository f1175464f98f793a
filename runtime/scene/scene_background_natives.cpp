// The "Scene" natives of light, colour and background (see
// scene_natives.h): the engine scene's ambient light and background
// colour, the clear flags of the engine and interface scenes, and the
// background frame: a picture from a file or a managed texture, a 3D object
// of a scene file, or a whole scene file.
//
// What always holds: a new background replaces the previous one only once
// it is whole (a failed load leaves the old one showing); background
// picture, object and scene files are read from their data folders under
// the data root, their names checked to stay inside it; the scene holds its
// background frame by a counted reference. Main thread.
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/scene/scene_views.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

using scene_views::NAME_TEXT;
using scene_views::NameAndRenderer;
using scene_views::RendererFor;

// Background paths are 8-bit texts of at most 259 characters.
constexpr size_t kMaxPath = 259;
constexpr const char* kTextureFolder = "/EXTDatasTexture/";
constexpr const char* kObjectFolder = "/EXTDataObject/";
constexpr const char* kLevelFolder = "/EXTDataLevel/";

// The clear values of a flags word.
constexpr uint32_t kClearFrame = 16;
constexpr uint32_t kClearDepth = 4;
constexpr uint32_t kClearStencil = 8;

// The path of a file argument in a data folder: data root + folder + name;
// false (after the refusal's message) for a name that leaves the folder or
// makes the path too long, or an argument that is no text.
bool DataFolderPath(const SCRIPT_VALUE& value, const char* native, const char* folder, std::string& path)
{
    std::string name;
    const size_t prefix = std::strlen(GetDataRoot()) + std::strlen(folder);
    if (DataNameArgument(value, native, prefix, kMaxPath, name) != NAME_ARGUMENT::kGood)
        return false;
    path = std::string(GetDataRoot()) + folder + name;
    return true;
}

// The engine file at the path, or null after "<path> file pb...\n".
qztPtr<qzcReference> LoadBackgroundFile(const std::string& path)
{
    GAME_SERVICES* engine = GetGameServices();
    qztPtr<qzcReference> loaded(engine ? engine->LoadEngineFile(path.c_str()) : nullptr);
    if (!loaded) {
        DebugPrint((path + " file pb...\n").c_str());
    }
    return loaded;
}

// The three boolean arguments as a flags word of clears.
bool ClearFlags(const SCRIPT_VALUE* arguments, uint32_t& word)
{
    for (int i = 0; i < 3; ++i)
        if (arguments[i].type != TYPE_BOOLEAN)
            return false;
    word = (arguments[0].GetBoolean() ? kClearFrame : 0) + (arguments[1].GetBoolean() ? kClearDepth : 0) +
           (arguments[2].GetBoolean() ? kClearStencil : 0);
    return true;
}

bool SetFlagsOf(qzcScene* scene, const SCRIPT_VALUE* arguments)
{
    uint32_t word;
    if (!ClearFlags(arguments, word))
        return false;
    if (scene)
        scene->SetFlags(qzFlags(word));
    return true;
}

// A colour fraction as a byte: clamped to [0, 1] (NaN counts as 0), then
// the product with 255 truncated. Keeping the low 8 bits of the product
// instead turned a red of 1.5 into 126.
uint8_t ColourByte(float fraction)
{
    if (!(fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return uint8_t(std::trunc(double(fraction) * 255.0));
}

// The texture shown as the engine scene's background picture.
bool ShowPicture(SCENE* scene, qzcBaseTexture* texture)
{
    qztPtr<qzcFramePicture> frame = scene_views::NewBackgroundPicture(texture);
    if (!frame)
        return false;
    frame->InitGfx(1, nullptr);
    if (qzcScene* engineScene = scene->GetEngineScene())
        engineScene->SetBackground(frame.get());
    return true;
}

} // namespace

// ---- light and colour

bool SetAmbient(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    for (int i = 0; i < 4; ++i)
        if (!arguments[i].IsNumber())
            return false;
    if (qzcScene* scene = SceneOf(self)->GetEngineScene())
        scene->SetAmbient(qzsColor32(arguments[1].AsFloat(), arguments[2].AsFloat(), arguments[3].AsFloat(),
                                     arguments[0].AsFloat()));
    return true;
}

bool SetBackgroundColor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    for (int i = 0; i < 3; ++i)
        if (!arguments[i].IsNumber())
            return false;
    if (qzcScene* scene = SceneOf(self)->GetEngineScene())
        scene->SetBackgroundColor(qzsColor8(ColourByte(arguments[0].AsFloat()), ColourByte(arguments[1].AsFloat()),
                                            ColourByte(arguments[2].AsFloat()), uint8_t(255)));
    return true;
}

bool SetSceneFlags(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlagsOf(SceneOf(self)->GetEngineScene(), arguments);
}

bool SetSceneInterfaceFlags(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlagsOf(SceneOf(self)->GetInterfaceScene(), arguments);
}

bool SetShadowLOD(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    return arguments[0].IsNumber() && arguments[1].IsNumber();
}

// ---- backgrounds

bool SetBackgroundImage(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_STRING)
        return false;
    std::string path;
    if (!DataFolderPath(arguments[0], "_SetBackgroundImage", kTextureFolder, path))
        return false;
    qzcGfx* gfx = RendererFor("_SetBackgroundImage");
    if (!gfx)
        return false;
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!texture || !bitmap)
        return false;
    texture->SetName(path.c_str());
    // A bitmap with only a name reads its file when its pixels are first
    // needed (a missing file shows as an empty picture); that reader takes
    // data names, relative to the data root, only.
    bitmap->SetName(path.substr(std::strlen(GetDataRoot()) + 1).c_str());
    bitmap->SetFlags(bitmap->GetFlags() | qzBITMAP_KEEP_SIZE);
    texture->SetBitmap(bitmap.get());
    qzcBaseTexture* managed = gfx->AddTexture(texture.get());
    managed->InitGfx(1, nullptr);
    thread->result.Clear();
    return ShowPicture(SceneOf(self), managed);
}

bool SetBackgroundImageNamed(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    qzcGfx* gfx = NameAndRenderer(arguments[0], "_SetBackgroundImageNamed", name, NAME_TEXT::kUtf8);
    if (!gfx)
        return false;
    qzcBaseTexture* texture = gfx->FindTexture(name.c_str());
    if (!texture) {
        DebugPrint("Texture doesn't exist!!!\n");
        return false;
    }
    texture->InitGfx(1, nullptr);
    return ShowPicture(SceneOf(self), texture);
}

bool SetBackgroundObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string objectName;
    if (arguments[0].type != TYPE_STRING || !scene_views::AnsiName(arguments[1], objectName))
        return false;
    std::string path;
    if (!DataFolderPath(arguments[0], "_SetBackgroundObject", kObjectFolder, path))
        return false;
    qztPtr<qzcReference> loaded = LoadBackgroundFile(path);
    if (!loaded)
        return false;
    qzcNode* node = scene_views::IsKind(loaded.get(), qzCLASS_BaseNode)
                        ? static_cast<qzcBaseNode*>(loaded.get())->Find(objectName.c_str())
                        : nullptr;
    if (!scene_views::IsKind(node, qzCLASS_Object)) {
        DebugPrint((objectName + " doesn't exist...\n").c_str());
        return false;
    }
    auto* object = static_cast<qzcObject*>(node);
    object->InitGfx(1, nullptr);
    qztPtr<qzcFrameBackgroundObject> frame(
        static_cast<qzcFrameBackgroundObject*>(qzCreate(qzCLASS_FrameBackgroundObject)));
    if (!frame)
        return false;
    // The node stays a child of the loaded root, which it keeps alive.
    frame->SetObject(object);
    scene_views::CoverViewport(frame.get());
    if (qzcScene* scene = SceneOf(self)->GetEngineScene())
        scene->SetBackground(frame.get());
    return true;
}

bool SetBackgroundScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string path;
    if (arguments[0].type != TYPE_STRING ||
        !DataFolderPath(arguments[0], "_SetBackgroundScene", kLevelFolder, path))
        return false;
    qztPtr<qzcReference> loaded = LoadBackgroundFile(path);
    if (!loaded)
        return false;
    // Only a scene can be drawn as one: another object is refused as a
    // file that holds no background scene.
    if (!scene_views::IsKind(loaded.get(), qzCLASS_Scene)) {
        DebugPrint((path + " file pb...\n").c_str());
        return false;
    }
    loaded->InitGfx(1, nullptr);
    qztPtr<qzcFrameBackgroundScene> frame(
        static_cast<qzcFrameBackgroundScene*>(qzCreate(qzCLASS_FrameBackgroundScene)));
    if (!frame)
        return false;
    frame->SetScene(static_cast<qzcScene*>(loaded.get()));
    scene_views::CoverViewport(frame.get());
    if (qzcScene* scene = SceneOf(self)->GetEngineScene())
        scene->SetBackground(frame.get());
    return true;
}

bool NoBackground(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcGfx* gfx = RendererFor("_NoBackground");
    if (!gfx)
        return false;
    qzcScene* scene = SceneOf(self)->GetEngineScene();
    if (qzcReference* background = scene ? scene->GetBackground() : nullptr) {
        background->ReleaseGfx(1, nullptr);
        scene->SetBackground(nullptr);
    }
    gfx->PurgeTextureManager();
    return true;
}

} // namespace scene_natives
