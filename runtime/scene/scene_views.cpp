// The helpers of the picture, texture, background and viewport rows (see
// scene_views.h), and the scene's own part of a picture: the camera
// controllers placing their cameras and the picture drawn without a frame
// being presented.
#include "runtime/scene/scene_views.h"

#include <vector>

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/camera_i.h"
#include "runtime/scene/scene.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"

namespace scene_views {

// Null tells the calling row to fail; the message is then already printed, for example
// "_LoadTexture : no renderer".
qzcGfx* RendererFor(const char* native)
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx) {
        DebugPrint((std::string(native) + " : no renderer\n").c_str());
    }
    return gfx;
}

// False when the value holds no text, and `name` is then left as it was.
bool AnsiName(const SCRIPT_VALUE& value, std::string& name, uint32_t limit)
{
    const STRING* text = core_natives::TextArgument(value);
    if (!text)
        return false;
    // One char more than the limit leaves room for the closing zero; the vector starts zeroed, so
    // an untouched buffer reads as an empty name.
    std::vector<char> buffer(size_t(limit) + 1);
    text->ToAnsi(buffer.data(), limit + 1);
    name = buffer.data();
    return true;
}

bool Utf8Name(const SCRIPT_VALUE& value, std::string& name)
{
    const STRING* text = core_natives::TextArgument(value);
    if (!text)
        return false;
    name = text->ToUtf8().get();
    return true;
}

// The name is read first, so an argument that isn't text fails without the renderer message.
// `name` may be filled even when null comes back.
qzcGfx* NameAndRenderer(const SCRIPT_VALUE& value, const char* native, std::string& name, NAME_TEXT text)
{
    const bool read = text == NAME_TEXT::kAnsi ? AnsiName(value, name) : Utf8Name(value, name);
    return read ? RendererFor(native) : nullptr;
}

// A null object is of no kind, so callers can pass a lookup result unchecked.
bool IsKind(const qzcReference* object, uint32_t classId)
{
    return object && qzIsKindOf(object->Class(), classId);
}

// Null covers three cases: no texture or one of another class, no bitmap, and a bitmap of another
// class. _ResizeTexture checks the first two itself to give each its own message.
qzcBitmap* BitmapOf(qzcBaseTexture* texture)
{
    if (!IsKind(texture, qzCLASS_Texture))
        return nullptr;
    qzcBaseBitmap* bitmap = static_cast<qzcTexture*>(texture)->GetBitmap();
    return IsKind(bitmap, qzCLASS_Bitmap) ? static_cast<qzcBitmap*>(bitmap) : nullptr;
}

void CoverViewport(qzcFrame* frame)
{
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    frame->SetFlags(qzFlags(frame->GetFlags().word() | qzFRAME_CHANGED));
}

qztPtr<qzcFramePicture> NewBackgroundPicture(qzcBaseTexture* texture)
{
    qztPtr<qzcFramePicture> frame(static_cast<qzcFramePicture*>(qzCreate(qzCLASS_FramePicture)));
    if (!frame)
        return frame;
    frame->SetTexture(texture);
    qzFlags flags = frame->GetFlags();
    flags.setMask(qzFRAME_ALIGN_TOP, qzFRAME_ALIGN_Y);
    flags.lower(qzFRAME_FILTERING | qzFRAME_CLIP);
    frame->SetFlags(flags);
    // Comes after SetFlags: the flags written there were copied earlier and would wipe out the
    // changed mark set here.
    CoverViewport(frame.get());
    return frame;
}

void PreRenderScene(qzcScene* scene)
{
    // Held until the function returns, so it spans the whole draw.
    DRAWING_WAIT waiting;
    scene->PreRender(nullptr);
}

qztPtr<qzcBitmap> TakeScreenShot(qzcGfx& gfx, qzcTextureRender* target)
{
    DRAWING_WAIT waiting;
    return qztPtr<qzcBitmap>(gfx.ScreenShot(target));
}

// The setting belongs to the renderer, not to the object, so it is 0 only around this InitGfx and
// then put back for everything opened later.
void OpenKeepingPixels(qzcGfx& gfx, qzcReference* object)
{
    const int32_t freeing = gfx.GetFreeBitmaps();
    gfx.SetFreeBitmaps(0);
    object->InitGfx(1, nullptr);
    gfx.SetFreeBitmaps(freeing);
}

// Changes only the given flag and keeps the node's others; the node must not be null.
void SetNodeFlag(qzcBaseNode* node, uint32_t flag, bool on)
{
    qzFlags flags = node->GetFlags();
    flags.set(flag, on);
    node->SetFlags(flags);
}

} // namespace scene_views

void SCENE::UpdateCameraControllers()
{
    if (level)
        if (CAMERA_I* free = level->GetFreeCamera())
            free->Update();
    for (size_t i = 0; i < characters.size(); ++i)
        if (CAMERA_I* follow = characters[i]->GetFollowCamera())
            follow->Update();
}

// The engine scene is updated last, so that it takes in what the interfaces and camera controllers
// have just moved.
void SCENE::UpdateForPicture()
{
    scene_lists::UpdateAll(interfaces);
    UpdateCameraControllers();
    if (engineScene)
        engineScene->Update(0);
}

void SCENE::PreparePicture()
{
    UpdateForPicture();
    if (engineScene)
        scene_views::PreRenderScene(engineScene.get());
}
