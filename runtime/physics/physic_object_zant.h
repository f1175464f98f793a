// PHYSIC_OBJECT_ZANT: the body of the built-in world. It holds a transform
// (orientation with scale in rows i, j, k, position in row o), a velocity,
// the displacement still to be made in the current step, a collision shape
// and a few flags, and answers the world's sweeps by handing them to its
// shape with its position filled in.
//
// What always holds: the body owns its shape (deleting the body deletes
// it); a body without a shape takes part in no collision (its sweeps
// answer false, its box and spheres are empty) but is still moved; the
// scale reaches the transform only through the next SetRotation; mass and
// height are kept for their owners and move nothing.
#pragma once

#include <cstddef>

#include "runtime/physics/physic.h"

class PHYSIC_OBJECT_ZANT : public PHYSIC_OBJECT {
public:
    explicit PHYSIC_OBJECT_ZANT(PHYSIC* world);
    ~PHYSIC_OBJECT_ZANT() override;
    PHYSIC_OBJECT_ZANT(const PHYSIC_OBJECT_ZANT&) = delete;
    PHYSIC_OBJECT_ZANT& operator=(const PHYSIC_OBJECT_ZANT&) = delete;

    // Type 0 is a new empty sphere tree; any other type leaves no shape.
    void SetShape(int32_t type) override;
    SHAPE* GetShape() override { return m_shape; }
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void AddForce(float x, float y, float z) override;
    // The vector turned (and scaled) by the rows of the transform.
    void AddForceRelative(float x, float y, float z) override;
    void SetPosition(const qzsPoint3f* position) override;
    qzsPoint3f* GetPosition(qzsPoint3f* out) override;
    // Degrees: the orientation RotX(a) x RotY(b) x RotZ(c), columns scaled.
    void SetRotation(float a, float b, float c) override;
    bool Command(SCRIPT_VALUE* arguments, SCRIPT_VALUE* result) override { return false; }
    bool ShapeCommand(SCRIPT_VALUE* arguments, SCRIPT_VALUE* result) override { return false; }
    float GetRotationZ() override { return m_rotationZ; }
    float* GetSpeed() override { return m_velocity; }
    float* GetDisplacement() override { return m_displacement; }
    void SetSpeed(float x, float y, float z) override;
    // The orientation turns about z; the position and rotation z stay.
    void Turn(float angle) override;
    qzsMatrix3x4* GetTransform() override { return &m_transform; }
    qzsMatrix3x4* GetTransformToo() override { return &m_transform; }
    bool SweepTriangle(const COLLISION_TRIANGLE* triangle, const float displacement[3], PHYSIC_HIT* hit) override;
    bool SweepFace(const FACE* face, const float displacement[3], PHYSIC_HIT* hit) override;
    bool SweepObject(PHYSIC_OBJECT* other, PHYSIC_HIT* hit) override;
    void GetWorldSphere(float out[4]) override;
    // Clears the shape's contact marks; the start position is the position.
    void BeginStep() override;
    void Translate(const float v[3]) override;
    // Moves the body on by each fraction of its remaining displacement in
    // turn, as the world's sub-steps do, without a call per fraction.
    void Advance(const float* fractions, size_t count);
    qzsPoint3f* GetWorldCentre(qzsPoint3f* out) override;
    void GetWorldBox(AABB* out) override;
    void GetWorldCollisionSphere(float out[4]) override;
    float GetHeight() override { return m_height; }
    void SetHeight(float height) override { m_height = height; }
    float* GetScale() override { return m_scale; }
    void SetScale(float x, float y, float z) override;
    void SetMass(float mass) override { m_mass = mass; }
    qzsPoint3f* LocalToWorld(qzsPoint3f* out, const qzsPoint3f* local) override;
    void SetGravityActive(bool on) override { m_gravity = on ? 1 : 0; }
    bool IsGravityActive() override { return m_gravity != 0; }
    bool IsActive() override { return m_active != 0; }
    void SetActive(bool on) override { m_active = on ? 1 : 0; }

    PHYSIC* GetWorld() const { return m_world; }
    float GetMass() const { return m_mass; }
    const float* GetStartPosition() const { return m_startPosition; }

private:
    qzsPoint3f Position() const { return m_transform.o(); }

    PHYSIC* m_world;
    qzsMatrix3x4 m_transform;
    SHAPE* m_shape = nullptr;
    float m_startPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    float m_displacement[3] = {0.0f, 0.0f, 0.0f};
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_mass = 70.0f;
    float m_height = 0.0f;
    float m_rotationZ = 0.0f;
    uint8_t m_gravity = 1;
    uint8_t m_active = 1;
};
