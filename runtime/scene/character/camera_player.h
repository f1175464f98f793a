// CAMERA_PLAYER: the follow camera every character embeds, and
// CAMERA_DATAS: one camera preset of a character (where the camera sits
// relative to the character, or the skin node it sits at, or the level
// timeline that places it). The follow camera places its bound engine
// camera once per frame, after the physics step and the zone tests.
//
// What always holds: the follow camera holds its engine camera by a counted
// reference; a preset holds its node by a counted reference; main thread
// only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/base/text/string16.h"
#include "runtime/level/camera_i.h"

class IO;
class LIST;
class PLAYER;
class SCENE;

class CAMERA_DATAS {
public:
    CAMERA_DATAS() = default;
    CAMERA_DATAS(const CAMERA_DATAS& other) { *this = other; }
    CAMERA_DATAS& operator=(const CAMERA_DATAS& other)
    {
        if (this == &other)
            return *this;
        node = other.node;
        fov = other.fov;
        id = other.id;
        order = other.order;
        for (int i = 0; i < 3; ++i)
            offset[i] = other.offset[i];
        yaw = other.yaw;
        pitch = other.pitch;
        roll = other.roll;
        distance = other.distance;
        extra = other.extra;
        timelineName = other.timelineName;
        return *this;
    }
    virtual ~CAMERA_DATAS() = default;

    // Fills the preset from a list of 8 items (offset x, y, z, distance,
    // yaw, pitch, extra, unread); false when the list is refused.
    bool SetFromList(uint32_t presetId, LIST* list, uint32_t presetOrder);
    bool SetParameters(LIST* list);

    // The stream: 'NODE' and the node's name when there is one; 'DAT_' and
    // the fields; 'END_'. Save answers the AND of its writes. Load reads
    // tags until 'END_' and fails on a failed read, an unknown tag or a
    // name that no node of `nodes` (the skin's) bears byte for byte.
    bool Save(IO& io) const;
    bool Load(IO& io, const qztPtrArray<qzcNode>& nodes);

    qztPtr<qzcNode> node;
    float fov = 90.0f;  // degrees, full opening
    uint32_t id = 0;
    uint32_t order = 0;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float pitch = 90.0f;
    float roll = 0.0f;
    float distance = 500.0f;
    float extra = 0.0f;
    STRING timelineName;
};

// The preset of a character without presets.
extern const CAMERA_DATAS DEFAULT_CAMERA_PRESET;

// Where one preset puts the follow camera: eye, target, field of view and
// roll (radians). A node preset keeps the camera's own field of view and
// roll; a timeline writes what it places.
struct PRESET_PLACEMENT {
    qzsPoint3f eye;
    qzsPoint3f target;
    float fov = 0.0f;
    float roll = 0.0f;
    // A timeline answered without writing an eye: the follow camera keeps
    // the eye it has, and `eye` holds the orbit's eye.
    bool eyeLeft = false;
};

class CAMERA_PLAYER : public CAMERA_I {
public:
    // A preset chosen is held at least this long before the choice is made
    // again, in seconds.
    static constexpr float kPresetHoldTime = 4.0f;

    CAMERA_PLAYER(SCENE* owner, PLAYER* player) : scene(owner), character(player) {}
    ~CAMERA_PLAYER() override = default;

    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    bool Load(IO& io, VM_THREAD* thread) override;
    void Update() override;
    // The camera looks from the eye at the target, rolled, with the field
    // of view.
    void Place() override;
    void SetTarget(const qzsPoint3f&) override {}
    void SetAngles(float, float, float) override {}
    void Reserved0(uint32_t) override {}
    bool Reserved1(uint32_t) override { return true; }
    qzcCamera* GetCamera() override { return camera.get(); }
    void SetCamera(qzcCamera* next) override { camera = next; }
    qzsPoint3f& GetTarget(qzsPoint3f& out) override
    {
        out = target;
        return out;
    }
    bool IsFree() override { return false; }
    qzsPoint3f& GetPosition(qzsPoint3f& out) override
    {
        out = eye;
        return out;
    }
    void SetFov(float radians) override { fov = radians; }

    // Where the preset puts the camera, worked out without moving it (a
    // timeline of the preset is still asked, and drives its animation).
    PRESET_PLACEMENT PlacementFrom(const CAMERA_DATAS& preset) const;
    // Eye, target, field of view and roll from one preset.
    void PlaceFromPreset(const CAMERA_DATAS& preset);

    // Eye and target start at the origin.
    qzsPoint3f eye{0.0f, 0.0f, 0.0f};
    qzsPoint3f target{0.0f, 0.0f, 0.0f};
    uint32_t reservedWord = 0;
    int32_t activePreset = -1;
    float heldTime = 0.0f;
    float reservedValue = 0.0f;
    float fov = 0.7853975f;
    float roll = 0.0f;
    SCENE* scene = nullptr;
    PLAYER* character = nullptr;
    qztPtr<qzcCamera> camera;
};
