// The level's free camera steered by the mouse of the user window: free
// flight (the cursor turns it, the wheel moves it along its third axis) and
// orbit around a point of the level picked with the right button (the wheel
// changes the distance, Shift and Ctrl move the orbit centre).
//
// What always holds: the orbit distance never drops below kMinOrbitDistance
// through the wheel; a right-button press toggles the orbit once (a press
// whose pick hits nothing leaves the camera in free flight); turning scales
// with the global frame time, moving does not. Main thread only.
#include <cmath>

#include "platform/keys.h"
#include "runtime/services/editor/user_window.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/level/free_level_camera.h"
#include "runtime/level/level.h"
#include "runtime/script/objects/scriptable.h"

namespace {

// Radians turned per unit of cursor delta and second of frame time.
constexpr float kTurnRate = 0.005f;
// The roll of the frame the mouse moves the camera in.
constexpr float kMouseRoll = 1.5707964f;
constexpr float kMinOrbitDistance = 100.0f;
constexpr float kOrbitCrossSize = 100.0f;

qzsMatrix3x3 MouseFrame(float yaw, float pitch)
{
    qzsMatrix3x3 frame;
    frame.setRotationYPR(yaw, pitch, kMouseRoll);
    return frame;
}

} // namespace

void FREE_LEVEL_CAMERA::ToggleOrbit()
{
    if (orbiting) {
        orbiting = false;
        return;
    }
    float x = 0.0f, y = 0.0f;
    GetUserCursorPosition(x, y);
    if (level && level->PickPoint(x, y, orbitCentre)) {
        orbiting = true;
        orbitDistance = orbitCentre.distance(eye);
    }
}

void FREE_LEVEL_CAMERA::MouseControl()
{
    if (TakeUserCursorRightClick())
        ToggleOrbit();
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    GetUserCursorDelta(dx, dy, dz);
    const float time = GetGlobalFrameTime();
    const float wheel = dz * std::fabs(dz);
    if (!orbiting) {
        yaw -= time * dx * kTurnRate;
        pitch -= time * dy * kTurnRate;
        eye += MouseFrame(yaw, pitch).k() * wheel;
        return;
    }
    orbitDistance += wheel;
    if (orbitDistance < kMinOrbitDistance)
        orbitDistance = kMinOrbitDistance;
    DebugDrawCross(orbitCentre, kOrbitCrossSize);
    // The frame of the angles as they stand: a turn shows on the next frame.
    const qzsMatrix3x3 frame = MouseFrame(yaw, pitch);
    const bool shift = platform::IsKeyHeld(platform::kVkShift);
    const bool control = platform::IsKeyHeld(platform::kVkControl);
    if (shift && control) {
        orbitCentre += frame.k() * dy;
    } else if (control) {
        orbitCentre -= frame.j() * dy;
    } else if (shift) {
        orbitCentre += frame.i() * dx;
    } else {
        yaw -= time * dx * kTurnRate;
        pitch -= time * dy * kTurnRate;
    }
    eye = orbitCentre + frame.k() * orbitDistance;
}
