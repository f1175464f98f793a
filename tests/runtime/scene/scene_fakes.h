// Members of a playable scene for its tests and benchmarks: characters
// (with a traced body, or a real body of the built-in world), interactive
// objects, a level, plain scripted members (sound effect objects,
// interfaces, dialogues), video players, camera controllers and a physics
// world. Each one traces what the scene asks of it (updates, ends,
// deletions, collisions, camera placements) through DebugPrint, so the
// trace lands in the program's output in order with the scripts' own prints
// and the renderer's.
//
// What always holds: scripted fakes live on the heap and go the way scene
// members go (queued, then deleted between frames); a fake with a script
// runs it on a process of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/level/camera_i.h"
#include "runtime/scene/scene.h"

// "<prefix> <name>" through DebugPrint.
void TraceLine(const std::string& prefix, const std::string& name);

// A body that is only an identity: the scene passes it along.
class TRACE_BODY : public PHYSIC_OBJECT {
public:
    explicit TRACE_BODY(std::string bodyName) : name(std::move(bodyName)) {}
    void SetShape(int32_t) override {}
    SHAPE* GetShape() override { return nullptr; }
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void AddForce(float, float, float) override {}
    void AddForceRelative(float, float, float) override {}
    void SetPosition(const qzsPoint3f*) override {}
    qzsPoint3f* GetPosition(qzsPoint3f* out) override { return out; }
    void SetRotation(float, float, float) override {}
    bool Command(SCRIPT_VALUE*, SCRIPT_VALUE*) override { return false; }
    bool ShapeCommand(SCRIPT_VALUE*, SCRIPT_VALUE*) override { return false; }
    float GetRotationZ() override { return 0.0f; }
    float* GetSpeed() override { return newSpeed; }
    float* GetDisplacement() override { return newSpeed; }
    void SetSpeed(float, float, float) override {}
    void Turn(float) override {}
    qzsMatrix3x4* GetTransform() override { return nullptr; }
    qzsMatrix3x4* GetTransformToo() override { return nullptr; }
    bool SweepTriangle(const COLLISION_TRIANGLE*, const float[3], PHYSIC_HIT*) override { return false; }
    bool SweepFace(const FACE*, const float[3], PHYSIC_HIT*) override { return false; }
    bool SweepObject(PHYSIC_OBJECT*, PHYSIC_HIT*) override { return false; }
    void GetWorldSphere(float[4]) override {}
    void BeginStep() override {}
    void Translate(const float[3]) override {}
    qzsPoint3f* GetWorldCentre(qzsPoint3f* out) override { return out; }
    void GetWorldBox(AABB*) override {}
    void GetWorldCollisionSphere(float[4]) override {}
    float GetHeight() override { return 0.0f; }
    void SetHeight(float) override {}
    float* GetScale() override { return newSpeed; }
    void SetScale(float, float, float) override {}
    void SetMass(float) override {}
    qzsPoint3f* LocalToWorld(qzsPoint3f* out, const qzsPoint3f*) override { return out; }
    void SetGravityActive(bool) override {}
    bool IsGravityActive() override { return false; }
    bool IsActive() override { return true; }
    void SetActive(bool) override {}

    std::string name;
};

// A controller that traces its placements and holds its camera counted.
class TRACE_CAMERA : public CAMERA_I {
public:
    explicit TRACE_CAMERA(std::string cameraName) : name(std::move(cameraName)) {}
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return true; }
    bool Load(IO&, VM_THREAD*) override { return true; }
    void Update() override { TraceLine("camera", name); }
    void SetTarget(const qzsPoint3f&) override {}
    void SetAngles(float, float, float) override {}
    void Reserved0(uint32_t) override {}
    bool Reserved1(uint32_t) override { return true; }
    qzcCamera* GetCamera() override { return camera.get(); }
    void SetCamera(qzcCamera* newCamera) override { camera = newCamera; }
    qzsPoint3f& GetTarget(qzsPoint3f& out) override { return out; }
    bool IsFree() override { return false; }
    qzsPoint3f& GetPosition(qzsPoint3f& out) override { return out; }
    void SetFov(float) override {}

    std::string name;
    qztPtr<qzcCamera> camera;
};

// The scripted-object part every fake shares: a name, the trace of its
// update, end and deletion under its kind, and an optional script.
template <class BASE>
class TRACE_SCRIPTED : public BASE {
public:
    TRACE_SCRIPTED(std::string kind, std::string memberName) : m_kind(std::move(kind)), m_memberName(std::move(memberName)) {}
    ~TRACE_SCRIPTED() override { TraceLine("deleted " + m_kind, m_memberName); }

    const char* GetClassName() const override { return "TraceMember"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    SCRIPT* LoadScript(const STRING& name) override;
    void UpdateFrame() override
    {
        TraceLine(m_kind, m_memberName);
        SCRIPTABLE::UpdateFrame();
        if (onUpdate)
            onUpdate();
    }
    void End() override
    {
        if (!this->HasEnded())
            TraceLine("end " + m_kind, m_memberName);
        SCRIPTABLE::End();
    }
    // Attaches and runs the script file of that name; false when it does
    // not load or run.
    bool RunScript(const char* script);

    const std::string& MemberName() const { return m_memberName; }
    std::function<void()> onUpdate;

private:
    std::string m_kind;
    std::string m_memberName;
};

class TRACE_CHARACTER : public TRACE_SCRIPTED<SCENE_CHARACTER> {
public:
    explicit TRACE_CHARACTER(const std::string& characterName)
        : TRACE_SCRIPTED("character", characterName), body(characterName), follow(characterName)
    {
    }
    bool IsPhysicActive() const override { return physicActive; }
    PHYSIC_OBJECT* GetPhysicObject() const override { return const_cast<TRACE_BODY*>(&body); }
    CAMERA_I* GetFollowCamera() override { return &follow; }
    bool IsPresent() const override { return present; }

    bool physicActive = true;
    bool present = true;
    TRACE_BODY body;
    TRACE_CAMERA follow;
};

// A character holding a real body of the built-in world, its user word
// naming the character (as the intersection tests read the owner).
class BODY_CHARACTER : public TRACE_SCRIPTED<SCENE_CHARACTER> {
public:
    BODY_CHARACTER(const std::string& characterName, PHYSIC* world)
        : TRACE_SCRIPTED("character", characterName), body(world), follow(characterName)
    {
        body.user = this;
    }
    bool IsPhysicActive() const override { return true; }
    PHYSIC_OBJECT* GetPhysicObject() const override { return const_cast<PHYSIC_OBJECT_ZANT*>(&body); }
    CAMERA_I* GetFollowCamera() override { return &follow; }
    bool IsPresent() const override { return true; }

    PHYSIC_OBJECT_ZANT body;
    TRACE_CAMERA follow;
};

class TRACE_OBJECT : public TRACE_SCRIPTED<SCENE_OBJECT> {
public:
    explicit TRACE_OBJECT(const std::string& objectName) : TRACE_SCRIPTED("object", objectName) {}
    void TestIntersection(PHYSIC_OBJECT* body) override
    {
        TraceLine("intersect " + MemberName(), static_cast<TRACE_BODY*>(body)->name);
    }
};

class TRACE_LEVEL : public TRACE_SCRIPTED<SCENE_LEVEL> {
public:
    explicit TRACE_LEVEL(const std::string& levelName) : TRACE_SCRIPTED("level", levelName), free("free") {}
    void CollectZoneEntities(PHYSIC_OBJECT* body) override { TraceLine("zones", static_cast<TRACE_BODY*>(body)->name); }
    CAMERA_I* GetFreeCamera() override { return &free; }
    void GetLastHitName(SCRIPT_VALUE& out) const override { out.Clear(); }

    TRACE_CAMERA free;
};

// A sound effect object, an interface or a dialogue, by its kind.
class TRACE_MEMBER : public TRACE_SCRIPTED<SCRIPTABLE> {
public:
    TRACE_MEMBER(const std::string& kind, const std::string& memberName) : TRACE_SCRIPTED(kind, memberName) {}
};

class TRACE_VIDEO : public SCENE_VIDEO {
public:
    explicit TRACE_VIDEO(std::string videoName) : name(std::move(videoName)) {}
    ~TRACE_VIDEO() override { TraceLine("deleted video", name); }
    bool Update(float seconds) override;

    std::string name;
};

class TRACE_PHYSIC : public PHYSIC_RECORDER {
public:
    void Step(float seconds) override;
};

// A frame time as the trace prints it.
std::string TimeText(float seconds);
