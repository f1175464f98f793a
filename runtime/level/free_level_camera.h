// FREE_LEVEL_CAMERA: the free camera every level embeds, a CAMERA_I that
// places the engine camera the scene binds to it from its own eye point,
// yaw, pitch, roll and field of view. The level's script moves it through
// the camera natives, the mouse of the user window steers it (free flight,
// or an orbit around a picked point of the level); the level's update and
// then the scene's update run it each frame (the level's free camera
// before the characters' cameras), so the mouse applies twice a frame.
//
// What always holds: it drives no camera until the scene binds one; it
// holds that camera by a counted reference (the new one taken before the
// old one is released) and releases it when destroyed; the eye is both its
// target and its position; main thread only.
#pragma once

#include "runtime/level/camera_i.h"

class LEVEL;

class FREE_LEVEL_CAMERA final : public CAMERA_I {
public:
    // Angles of a new camera, radians.
    static constexpr float kInitialYaw = 1.5707964f;
    static constexpr float kInitialRoll = 1.5707964f;
    static constexpr float kInitialFov = 0.7853975f;
    // Stream tags, written as little-endian 32-bit values.
    static constexpr uint32_t kTagLevel = 0x4C56454C;  // 'LVEL'
    static constexpr uint32_t kTagData = 0x4441545F;   // 'DAT_'
    static constexpr uint32_t kTagEnd = 0x454E445F;    // 'END_'

    FREE_LEVEL_CAMERA();
    ~FREE_LEVEL_CAMERA() override = default;

    // Attaches the camera to the level and puts the eye at the centre of
    // the level's bounding box; the angles keep their values. A null level
    // changes nothing.
    void SetLevel(LEVEL* owner);

    // CAMERA_I
    // The stream: when attached, 'LVEL' and the level's process; 'DAT_'
    // and the fields; 'END_'. The bound camera is not saved. Load reads
    // tags until 'END_' and fails on an unknown tag, a failed read, or a
    // process whose owner is not a level (by its class registration).
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    bool Load(IO& io, VM_THREAD* thread) override;
    // With a bound camera: the mouse control, then the placement of the
    // camera (local transform from the angles and the eye, its field of
    // view, then its update).
    void Update() override;
    // The camera from the angles and the eye, with the field of view.
    void Place() override;
    void SetTarget(const qzsPoint3f& point) override { eye = point; }
    void SetAngles(float newYaw, float newPitch, float newRoll) override;
    void Reserved0(uint32_t) override {}
    bool Reserved1(uint32_t) override { return false; }
    qzcCamera* GetCamera() override { return camera.get(); }
    void SetCamera(qzcCamera* newCamera) override { camera = newCamera; }
    qzsPoint3f& GetTarget(qzsPoint3f& out) override { return out = eye; }
    bool IsFree() override { return true; }
    qzsPoint3f& GetPosition(qzsPoint3f& out) override { return out = eye; }
    void SetFov(float halfAngle) override { fov = halfAngle; }

    // The roll, written alone (radians).
    void SetRoll(float newRoll) { roll = newRoll; }
    float GetYaw() const { return yaw; }
    float GetPitch() const { return pitch; }
    float GetRoll() const { return roll; }
    float GetFov() const { return fov; }
    LEVEL* GetLevel() const { return level; }
    bool IsOrbiting() const { return orbiting; }
    const qzsPoint3f& GetOrbitCentre() const { return orbitCentre; }
    float GetOrbitDistance() const { return orbitDistance; }

private:
    // The mouse of the user window steers the camera
    // (free_level_camera_mouse.cpp): the right button's press toggles the
    // orbit, then the cursor delta turns, moves or orbits it.
    void MouseControl();
    void ToggleOrbit();

    qztPtr<qzcCamera> camera;
    LEVEL* level = nullptr;
    // The orbit around a picked point.
    qzsPoint3f orbitCentre{0.0f, 0.0f, 0.0f};
    float orbitDistance = 0.0f;
    float yaw = kInitialYaw;
    float pitch = 0.0f;
    float roll = kInitialRoll;
    // Saved and loaded; nothing uses it.
    float reservedValue = 30.0f;
    float fov = kInitialFov;
    qzsPoint3f eye{0.0f, 0.0f, 0.0f};
    bool reservedFlag = false;
    bool orbiting = false;
};
