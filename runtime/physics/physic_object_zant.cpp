// The built-in body: its transform, motion, flags and the sweeps it hands
// to its shape.
#include "runtime/physics/physic_object_zant.h"

#include <new>

#include "runtime/physics/aabb.h"
#include "runtime/physics/sphere_tree.h"

namespace {

// Only the three coordinates are written; callers with a four-float sphere fill out[3] themselves.
void Write(float out[3], const qzsPoint3f& p) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

} // namespace

// The world is kept as a plain pointer that the body never deletes.
PHYSIC_OBJECT_ZANT::PHYSIC_OBJECT_ZANT(PHYSIC* world) : m_world(world), m_transform(1.0f) {}

PHYSIC_OBJECT_ZANT::~PHYSIC_OBJECT_ZANT() { delete m_shape; }

void PHYSIC_OBJECT_ZANT::SetShape(int32_t type)
{
    // The old shape goes even when the type is the same, so a pointer taken earlier from GetShape
    // is dead after this call.
    delete m_shape;
    // When memory runs out the shape is null, and the body then behaves like one without a shape.
    m_shape = type == 0 ? new (std::nothrow) SPHERE_TREE() : nullptr;
}

void PHYSIC_OBJECT_ZANT::AddForce(float x, float y, float z)
{
    // The vector goes straight into the velocity: neither mass nor time scales it here. The
    // world's step turns velocity into displacement later.
    m_velocity[0] += x, m_velocity[1] += y, m_velocity[2] += z;
}

void PHYSIC_OBJECT_ZANT::AddForceRelative(float x, float y, float z)
{
    // Each component weighs one row: with row i at (0, 1, 0), an x of 3 alone adds 3 to the y
    // velocity. Row o is left out, since a direction has no position.
    const qzsPoint3f turned = m_transform.getRow(0) * x + m_transform.getRow(1) * y + m_transform.getRow(2) * z;
    AddForce(turned.x, turned.y, turned.z);
}

void PHYSIC_OBJECT_ZANT::SetPosition(const qzsPoint3f* position) { m_transform.o() = *position; }

qzsPoint3f* PHYSIC_OBJECT_ZANT::GetPosition(qzsPoint3f* out)
{
    *out = Position();
    return out;
}

void PHYSIC_OBJECT_ZANT::SetRotation(float a, float b, float c)
{
    // Kept in degrees, as handed in, for GetRotationZ; Turn does not update it.
    m_rotationZ = c;
    qzsMatrix3x3 x, y, z;
    x.setRotationX(a * qzRADIANS_PER_DEGREE);
    y.setRotationY(b * qzRADIANS_PER_DEGREE);
    z.setRotationZ(c * qzRADIANS_PER_DEGREE);
    // The block only: the position stays.
    m_transform.set(x * y * z);
    // The scale must follow set, which replaces the block. Because the block is rebuilt each time,
    // repeated calls do not compound the scale, and earlier Turns are lost.
    m_transform.scale(qzsPoint3f(m_scale));
}

void PHYSIC_OBJECT_ZANT::SetSpeed(float x, float y, float z)
{
    m_velocity[0] = x, m_velocity[1] = y, m_velocity[2] = z;
}

// The angle is passed on as it is, without the degree conversion that SetRotation makes.
void PHYSIC_OBJECT_ZANT::Turn(float angle) { m_transform.preRotateZ(angle); }

bool PHYSIC_OBJECT_ZANT::SweepTriangle(const COLLISION_TRIANGLE* triangle, const float displacement[3],
                                       PHYSIC_HIT* hit)
{
    // Without a shape the answer is false and the hit record stays untouched.
    return m_shape && m_shape->SweepTriangle(triangle, Position(), qzsPoint3f(displacement), hit);
}

bool PHYSIC_OBJECT_ZANT::SweepFace(const FACE* face, const float displacement[3], PHYSIC_HIT* hit)
{
    return m_shape && m_shape->SweepFace(face, Position(), qzsPoint3f(displacement), hit);
}

bool PHYSIC_OBJECT_ZANT::SweepObject(PHYSIC_OBJECT* other, PHYSIC_HIT* hit)
{
    SHAPE* otherShape = other ? other->GetShape() : nullptr;
    if (!m_shape || !otherShape)
        return false;
    // The other body may be of another class, so its position is asked for through the interface.
    qzsPoint3f otherPosition;
    other->GetPosition(&otherPosition);
    return m_shape->SweepShape(Position(), qzsPoint3f(m_displacement), otherShape, otherPosition,
                               qzsPoint3f(other->GetDisplacement()), hit);
}

void PHYSIC_OBJECT_ZANT::GetWorldSphere(float out[4])
{
    // A body without a shape yields a sphere of radius 0 at its position. The shape's centre is
    // only shifted by the position, not turned by the transform.
    qzsSphere sphere(qzsPoint3f(0.0f), 0.0f);
    if (m_shape)
        m_shape->GetBoundingSphere(&sphere);
    Write(out, sphere.center + Position());
    out[3] = sphere.radius;
}

void PHYSIC_OBJECT_ZANT::GetWorldCollisionSphere(float out[4])
{
    qzsSphere sphere(qzsPoint3f(0.0f), 0.0f);
    if (m_shape)
        m_shape->GetCollisionSphere(&sphere);
    Write(out, sphere.center + Position());
    out[3] = sphere.radius;
}

void PHYSIC_OBJECT_ZANT::GetWorldBox(AABB* out)
{
    AABB box;
    if (m_shape)
        m_shape->GetBox(&box);
    *out = AABB(box.centre + Position(), box.half);
}

qzsPoint3f* PHYSIC_OBJECT_ZANT::GetWorldCentre(qzsPoint3f* out)
{
    qzsPoint3f centre(0.0f);
    if (m_shape)
        m_shape->GetCentre(&centre);
    *out = centre + Position();
    return out;
}

void PHYSIC_OBJECT_ZANT::BeginStep()
{
    if (m_shape)
        m_shape->Reset();
    // The world's step later subtracts this from the final position to get the speed achieved, so
    // it must be taken before the sub-steps move the body.
    Write(m_startPosition, Position());
}

void PHYSIC_OBJECT_ZANT::Translate(const float v[3]) { m_transform.o() += qzsPoint3f(v); }

void PHYSIC_OBJECT_ZANT::Advance(const float* fractions, size_t count)
{
    qzsPoint3f& position = m_transform.o();
    for (size_t k = 0; k < count; ++k) {
        const float fraction = fractions[k];
        // Each fraction is of what is left, not of the whole: a displacement of 10 with fractions
        // 0.5 and 0.5 moves 5, then 2.5, and leaves 2.5. Fractions are not clamped here; one above
        // 1 would reverse the remainder.
        position += qzsPoint3f(m_displacement[0] * fraction, m_displacement[1] * fraction, m_displacement[2] * fraction);
        for (int axis = 0; axis < 3; ++axis)
            m_displacement[axis] *= 1.0f - fraction;
    }
}

void PHYSIC_OBJECT_ZANT::SetScale(float x, float y, float z) { m_scale[0] = x, m_scale[1] = y, m_scale[2] = z; }

// The sum is complete before out is written, so out and local may be the same point.
qzsPoint3f* PHYSIC_OBJECT_ZANT::LocalToWorld(qzsPoint3f* out, const qzsPoint3f* local)
{
    *out = m_transform.getRow(0) * local->x + m_transform.getRow(1) * local->y + m_transform.getRow(2) * local->z +
           Position();
    return out;
}
