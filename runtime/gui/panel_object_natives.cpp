// The picture rows that show an interactive object's current bitmap: the
// object is found by its process in the interface's owner scene, and its
// current bitmap with its bitmap rectangle becomes the panel picture's
// texture and crop (see gui_natives.h).
//
// What always holds: only a playable owner scene is searched; the panel
// form fails silently without an interface; nothing changes on failure.
#include <string>

#include "runtime/game/engine/debug_output.h"
#include "runtime/game/objects/object.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/scene.h"
#include "runtime/script/core_natives_support.h"

namespace gui_natives {

bool SetBitmapFromObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    if (arguments[0].type != TYPE_PROCESSID || !panel.gui)
        return false;
    auto* scene = dynamic_cast<SCENE*>(panel.gui->owner);
    if (!scene)
        return false;
    auto* object = dynamic_cast<OBJECT*>(scene->FindObject(arguments[0].GetProcessID()));
    if (!object) {
        DebugPrint("ERR : Object doesn't exist!!!!!\n");
        return false;
    }
    const int32_t current = object->currentBitmap;
    if (current < 0 || current >= object->bitmaps.size()) {
        DebugPrint(core_natives::Latin1Of(object->GetName()).c_str());
        DebugPrint("->  ERR : Object doesn't have a bitmap!!!!!\n");
        return false;
    }
    if (!panel.picture)
        return false;
    panel.picture->SetTexture(object->bitmaps[current]);
    panel.picture->SetCrop(qzsRect(object->crop[0], object->crop[1], object->crop[2], object->crop[3]));
    return true;
}

} // namespace gui_natives
