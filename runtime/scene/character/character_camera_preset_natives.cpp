// The Character rows of camera presets: adding a preset from a list,
// editing its fields, attaching it to a skin node, locking the follow
// camera on it, and asking where a preset would put the camera and which
// way the camera looks at the character from.
//
// What always holds: every row checks its argument types before anything
// changes (a wrong type fails without a message); a row naming a preset by
// an id no preset has prints "Camera doesn't exist" and changes nothing;
// setters store the number as given (degrees stay degrees); asking where a
// preset puts the camera never moves the camera. Main thread only.
#include "runtime/scene/character/character_natives.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/scene/character/heading.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

const char* const kNoPreset = "Camera doesn't exist";

// A preset id argument as the id presets carry.
uint32_t IdOf(const SCRIPT_VALUE& value) { return uint32_t(value.AsInteger()); }

// The preset of the id argument; null for an argument that is no number
// (silently) or after "Camera doesn't exist".
CAMERA_DATAS* PresetOf(NATIVE_OBJECT* self, const SCRIPT_VALUE& id)
{
    if (!id.IsNumber())
        return nullptr;
    CAMERA_DATAS* preset = CharacterOf(self)->FindCameraPreset(IdOf(id));
    if (!preset)
        DebugPrint(kNoPreset);
    return preset;
}

float& FieldOf(CAMERA_DATAS& preset, PresetField field)
{
    switch (field) {
    case PresetField::OffsetX:
        return preset.offset[0];
    case PresetField::OffsetZ:
        return preset.offset[2];
    case PresetField::FieldOfView:
        return preset.fov;
    case PresetField::Distance:
        return preset.distance;
    case PresetField::Yaw:
        return preset.yaw;
    case PresetField::Pitch:
        return preset.pitch;
    case PresetField::Roll:
        break;
    }
    return preset.roll;
}

bool IsList(const SCRIPT_VALUE& value) { return value.type == TYPE_LIST && value.GetList(); }

} // namespace

bool AddCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber() || !IsList(arguments[1]) || !arguments[2].IsNumber())
        return false;
    return CharacterOf(self)->AddCameraPreset(IdOf(arguments[0]), arguments[1].GetList(), IdOf(arguments[2]));
}

bool LockCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!PresetOf(self, arguments[0]))
        return false;
    CharacterOf(self)->lockedCameraId = int32_t(IdOf(arguments[0]));
    return true;
}

bool SetCameraParameters(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    CAMERA_DATAS* preset = IsList(arguments[1]) ? PresetOf(self, arguments[0]) : nullptr;
    return preset && preset->SetParameters(arguments[1].GetList());
}

bool UnlockCamera(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CharacterOf(self)->lockedCameraId = PLAYER::kNoLock;
    return true;
}

bool GetCameraCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, int32_t(CharacterOf(self)->cameraPresets.size()));
    return true;
}

// A negative index names no preset, as one at or beyond the count.
bool GetCameraAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    const int32_t index = arguments[0].AsInteger();
    const std::vector<CAMERA_DATAS>& presets = CharacterOf(self)->cameraPresets;
    if (index < 0 || size_t(index) >= presets.size()) {
        DebugPrint(kNoPreset);
        return false;
    }
    core_natives::SetResultInteger(thread, int32_t(presets[size_t(index)].id));
    return true;
}

bool SetPresetField(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, PresetField field)
{
    float value = 0.0f;
    CAMERA_DATAS* preset = FloatArgument(arguments[1], value) ? PresetOf(self, arguments[0]) : nullptr;
    if (!preset)
        return false;
    FieldOf(*preset, field) = value;
    return true;
}

bool GetPresetField(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, PresetField field)
{
    CAMERA_DATAS* preset = PresetOf(self, arguments[0]);
    if (!preset)
        return false;
    SetResultFloat(thread, FieldOf(*preset, field));
    return true;
}

bool SetCameraTrans(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float offset[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        if (!FloatArgument(arguments[1 + i], offset[i]))
            return false;
    CAMERA_DATAS* preset = PresetOf(self, arguments[0]);
    if (!preset)
        return false;
    for (int i = 0; i < 3; ++i)
        preset->offset[i] = offset[i];
    return true;
}

bool GetCameraTrans(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CAMERA_DATAS* preset = PresetOf(self, arguments[0]);
    if (!preset)
        return false;
    level_natives::SetResultPoint(thread, qzsPoint3f(preset->offset[0], preset->offset[1], preset->offset[2]));
    return true;
}

bool GetCameraOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    qzsPoint3f position(0.0f, 0.0f, 0.0f);
    qzsPoint3f eye(0.0f, 0.0f, 0.0f);
    character->GetPosition(position);
    character->camera.GetPosition(eye);
    SetResultFloat(thread, HeadingDegrees(position, eye));
    return true;
}

// An unknown node leaves the preset detached and the row still succeeds.
bool AttachCameraToNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    CAMERA_DATAS* preset = NameArgument(arguments[1], name) ? PresetOf(self, arguments[0]) : nullptr;
    if (!preset)
        return false;
    qzcNode* node = CharacterOf(self)->FindNode(name.c_str());
    if (!node)
        DebugPrint("Node doesn't exist");
    preset->node = node;
    return true;
}

bool DetachCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    CAMERA_DATAS* preset = PresetOf(self, arguments[0]);
    if (!preset)
        return false;
    preset->node = nullptr;
    return true;
}

// The eye the follow camera would take from the preset now; a timeline
// that answers without writing an eye gives the orbit's eye.
bool GetCameraPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CAMERA_DATAS* preset = PresetOf(self, arguments[0]);
    if (!preset)
        return false;
    level_natives::SetResultPoint(thread, CharacterOf(self)->camera.PlacementFrom(*preset).eye);
    return true;
}

bool GetTimeline(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::NewResultText(thread) = CharacterOf(self)->timelineName;
    return true;
}

bool UpdateCamera(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CharacterOf(self)->camera.Update();
    return true;
}

} // namespace character_natives
