// The level's free camera: its placement of the bound engine camera and
// its attachment to the level.
//
// What always holds: see free_level_camera.h.
#include "runtime/level/free_level_camera.h"

#include "runtime/base/files/io.h"
#include "runtime/level/level.h"
#include "runtime/script/vm/process_id.h"

// Keeps the eye, angles and field of view as plain members and hands them to the engine camera in
// Place, so a changed value shows only once Place runs again, directly or through Update. Save and
// Load stream those members and the orbit state, matched by position. No camera is bound during
// construction, so this Place returns at once.
FREE_LEVEL_CAMERA::FREE_LEVEL_CAMERA() { Place(); }

void FREE_LEVEL_CAMERA::SetLevel(LEVEL* owner)
{
    if (!owner)
        return;
    level = owner;
    qzsAABB box{};
    owner->GetBoundingBox(box);
    // The midpoint of each axis: x0 = -100 and x1 = 300 put the eye at x = 100.
    eye = qzsPoint3f((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, (box.z0 + box.z1) * 0.5f);
}

bool FREE_LEVEL_CAMERA::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool ok = true;
    if (level) {
        // The write stands left of "&& ok", so it is still attempted after an earlier failure,
        // while a false result sticks until the return.
        ok = io.WriteUInt(kTagLevel) && ok;
        ok = SaveProcessID(level->GetProcess(), &io, saved) && ok;
    }
    ok = io.WriteUInt(kTagData) && ok;
    // Load reads these twelve floats back by position, so its list must change together with this
    // one.
    for (float value : {eye.x, eye.y, eye.z, orbitCentre.x, orbitCentre.y, orbitCentre.z, orbitDistance, yaw, pitch,
                        roll, reservedValue, fov})
        ok = io.WriteFloat(value) && ok;
    ok = io.WriteBool(reservedFlag) && ok;
    ok = io.WriteBool(orbiting) && ok;
    return io.WriteUInt(kTagEnd) && ok;
}

// Values go straight into the members, so a failure midway keeps those already read. A stream
// without kTagLevel leaves the current level in place.
bool FREE_LEVEL_CAMERA::Load(IO& io, VM_THREAD* thread)
{
    for (;;) {
        uint32_t tag = 0;
        if (!io.ReadUInt(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (tag == kTagLevel) {
            PROCESS_ID* process = LoadProcessID(&io, thread);
            NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
            // Only a level's own registration makes the owner a LEVEL: another
            // object may answer the class name "Level".
            if (!owner || owner->GetClassRegistration() != &LevelRegistration)
                return false;
            level = static_cast<LEVEL*>(owner);
        } else if (tag == kTagData) {
            float* fields[] = {&eye.x, &eye.y, &eye.z, &orbitCentre.x, &orbitCentre.y, &orbitCentre.z, &orbitDistance,
                               &yaw, &pitch, &roll, &reservedValue, &fov};
            for (float* field : fields)
                if (!io.ReadFloat(*field))
                    return false;
            if (!io.ReadBool(reservedFlag) || !io.ReadBool(orbiting))
                return false;
        } else {
            return false;
        }
    }
}

// The angles are stored as given, neither wrapped nor clamped.
void FREE_LEVEL_CAMERA::SetAngles(float newYaw, float newPitch, float newRoll)
{
    yaw = newYaw;
    pitch = newPitch;
    roll = newRoll;
}

void FREE_LEVEL_CAMERA::Update()
{
    if (!camera)
        return;
    // Runs before Place because it can change the eye and the angles that Place then applies in
    // the same frame.
    MouseControl();
    Place();
}

void FREE_LEVEL_CAMERA::Place()
{
    if (!camera)
        return;
    qzsMatrix3x4 local;
    local.setRotationYPR(yaw, pitch, roll);
    local.o() = eye;
    camera->SetXformTM(local);
    camera->SetFov(fov);
    camera->Update(0);
}
