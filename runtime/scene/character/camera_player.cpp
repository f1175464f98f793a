// The follow camera: its per-frame placement of the bound engine camera
// from the character's locked or first preset, a skin node or a level
// timeline, the aspect of the window it is seen in, and its save stream.
//
// What always holds: a placement is exact (no smoothing from one frame or
// preset to the next, no test of the eye against the world); the camera
// does nothing until the scene binds an engine camera to it; angles of a
// preset are degrees, the camera's own field of view and roll radians.
#include "runtime/scene/character/camera_player.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/process_id.h"

namespace {

// The cameras' own conversions (degrees to radians; a full opening in
// degrees to the engine's half angle in radians).
constexpr float kPi = 3.14159f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kFullDegreesToHalfRadians = kPi / 360.0f;
// The third angle of a preset's orbit frame.
constexpr float kOrbitRoll = -1.5707964f;
// A Torvalo camera's world sphere sits this far below the target.
constexpr float kTorvaloSphere = 150000.0f;

constexpr uint32_t kTagPlayer = MakeTag('P', 'L', 'A', 'Y');

// The engine camera's aspect from the client size of the window the
// program is seen in (the editor's render window, else the user window)
// and the camera's viewport; without a window, or with an empty one or an
// empty viewport, the aspect stays.
void FitAspectToWindow(qzcCamera& camera)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    void* window = link ? link->GetWindow() : nullptr;
    if (!window)
        return;
    int width = 0;
    int height = 0;
    platform::GetWindowClientSize(window, width, height);
    const qzsRect& view = camera.GetViewport();
    const float across = float(width) * (view.x1 - view.x0);
    const float down = float(height) * (view.y1 - view.y0);
    if (across > 0.0f && down > 0.0f)
        camera.SetAspectRatio(across / down);
}

} // namespace

void CAMERA_PLAYER::Update()
{
    if (!camera || !character)
        return;
    FitAspectToWindow(*camera);

    if (activePreset == -1 || heldTime >= kPresetHoldTime) {
        if (character->lockedCameraId != PLAYER::kNoLock || !character->cameraPresets.empty()) {
            PlaceFromPreset(character->GetCameraPreset(0));
            activePreset = 0;
        }
        heldTime = 0.0f;
    } else {
        PlaceFromPreset(character->GetCameraPreset(activePreset));
    }
    heldTime += character->GetFrameTime();
    Place();
}

void CAMERA_PLAYER::Place()
{
    if (!camera)
        return;
    qzsMatrix3x4 local;
    local.lookat(eye, target, qzAXIS_Z);
    local.preRotateZ(roll);
    camera->SetXformTM(local);
    camera->SetFov(fov);
    if (qzIsKindOf(camera->Class(), qzCLASS_TorvaloCamera))
        static_cast<qzcTorvaloCamera*>(camera.get())
            ->SetPath(qzsSphere(qzsPoint3f(target.x, target.y, target.z - kTorvaloSphere), kTorvaloSphere));
    camera->Update(0);
}

PRESET_PLACEMENT CAMERA_PLAYER::PlacementFrom(const CAMERA_DATAS& preset) const
{
    PRESET_PLACEMENT placed;
    placed.fov = fov;
    placed.roll = roll;
    if (preset.node) {
        const qzsMatrix3x4& world = preset.node->GetNodeTM();
        placed.eye = world.o();
        qzsPoint3f axis = world.j();
        const float length = axis.norm();
        if (length > 0.0f)
            axis = axis * (1.0f / length);
        placed.target = placed.eye + axis;
        return placed;
    }
    qzsPoint3f centre(0.0f, 0.0f, 0.0f);
    character->GetCentre(centre);
    placed.fov = preset.fov * kFullDegreesToHalfRadians;
    placed.roll = preset.roll * kDegreesToRadians;
    qzsMatrix3x3 orbit;
    orbit.setRotationYPR(preset.yaw * kDegreesToRadians, preset.pitch * kDegreesToRadians, kOrbitRoll);
    placed.target =
        centre + orbit.i() * preset.offset[0] + orbit.j() * -preset.offset[2] + orbit.k() * preset.offset[1];
    const qzsPoint3f orbitEye = placed.target + orbit.k() * preset.distance;
    placed.eye = orbitEye;

    if (character->lockedCameraId == PLAYER::kNoLock && scene)
        if (TIMELINE* timeline = scene->FindTimeline(preset.timelineName)) {
            qzsPoint3f watched(0.0f, 0.0f, 0.0f);
            character->GetPosition(watched);
            // What the timeline leaves unwritten keeps the orbit's target
            // and field of view; an eye it leaves stays not a number (a
            // path that gives one is taken as leaving the eye too).
            const float unset = std::numeric_limits<float>::quiet_NaN();
            qzsPoint3f placedEye(unset, unset, unset);
            qzsPoint3f placedTarget = placed.target;
            float placedFov = placed.fov;
            if (timeline->Evaluate(watched, placedEye, placedTarget, placedFov)) {
                placed.eyeLeft = std::isnan(placedEye.x);
                if (!placed.eyeLeft)
                    placed.eye = placedEye;
                placed.target = placedTarget;
                placed.fov = placedFov;
            }
        }
    return placed;
}

void CAMERA_PLAYER::PlaceFromPreset(const CAMERA_DATAS& preset)
{
    const PRESET_PLACEMENT placed = PlacementFrom(preset);
    if (!placed.eyeLeft)
        eye = placed.eye;
    target = placed.target;
    fov = placed.fov;
    roll = placed.roll;
}

bool CAMERA_PLAYER::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool ok = true;
    if (character) {
        ok = io.WriteUInt(kTagPlayer) && ok;
        ok = SaveProcessID(character->GetProcess(), &io, saved) && ok;
    }
    if (scene) {
        ok = io.WriteUInt(kTagScene) && ok;
        ok = SaveProcessID(scene->GetProcess(), &io, saved) && ok;
    }
    ok = io.WriteUInt(kTagData) && ok;
    for (float value : {eye.x, eye.y, eye.z, target.x, target.y, target.z})
        ok = io.WriteFloat(value) && ok;
    ok = io.WriteUInt(reservedWord) && ok;
    ok = io.WriteUInt(uint32_t(activePreset)) && ok;
    for (float value : {heldTime, reservedValue, fov, roll})
        ok = io.WriteFloat(value) && ok;
    return io.WriteUInt(kTagEnd) && ok;
}

bool CAMERA_PLAYER::Load(IO& io, VM_THREAD* thread)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagPlayer || tag == kTagScene) {
            PROCESS_ID* process = LoadProcessID(&io, thread);
            NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
            // Checked by class registration: a class name says nothing of
            // what the object is.
            const CLASS_REGISTRATION* wanted = tag == kTagPlayer ? &PlayerRegistration : &SceneRegistration;
            if (!owner || owner->GetClassRegistration() != wanted)
                return false;
            if (tag == kTagPlayer)
                character = static_cast<PLAYER*>(owner);
            else
                scene = static_cast<SCENE*>(owner);
            return true;
        }
        if (tag != kTagData)
            return false;
        uint32_t index = 0;
        float* placement[] = {&eye.x, &eye.y, &eye.z, &target.x, &target.y, &target.z};
        float* timing[] = {&heldTime, &reservedValue, &fov, &roll};
        for (float* field : placement)
            if (!io.ReadFloat(*field))
                return false;
        if (!io.ReadUInt(reservedWord) || !io.ReadUInt(index))
            return false;
        activePreset = int32_t(index);
        for (float* field : timing)
            if (!io.ReadFloat(*field))
                return false;
        return true;
    });
}
