// The longer matrix operations: angle conversions, inverses, look-at frames,
// projections and the 64-byte matrix chunk.
//
// Inverses refuse a block whose float determinant is below the double 1e-12
// in magnitude, with one warning line; no other operation checks its input,
// so degenerate input (a look-at along the up axis, near = far) gives
// non-finite elements silently.
#include "engine/foundation/matrix.h"

#include <cmath>

#include "engine/foundation/bounds.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"

namespace {

// The bound is absolute, so scale counts: a uniform scale of 0.00005 has determinant 1.25e-13 and
// is refused, although its axes are perfectly independent.
constexpr double kSingular = 1e-12;

// The adjugate of the block, a row of four lanes at a time (lane 3 is 0),
// and the determinant expanded along column 0.
struct Cofactors {
    // Row r, lane c holds the cofactor of element (c, r), already transposed, so only the division
    // by det remains. Diagonal (2, 4, 5) gives rows (20, 0, 0), (0, 10, 0), (0, 0, 8) and det 40,
    // hence the inverse diagonal (0.5, 0.25, 0.2).
    qzFloat4 rows[3];
    float det;

    explicit Cofactors(const qzsMatrix3x3& a)
    {
        const float(&m)[4][4] = a.m;
        rows[0] = qzFloat4{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                           m[0][1] * m[1][2] - m[0][2] * m[1][1], 0.0f};
        rows[1] = qzFloat4{m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                           m[0][2] * m[1][0] - m[0][0] * m[1][2], 0.0f};
        rows[2] = qzFloat4{m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                           m[0][0] * m[1][1] - m[0][1] * m[1][0], 0.0f};
        // Lanes of rows[0] are the cofactors of column 0, so the determinant needs no further
        // minors.
        det = m[0][0] * rows[0][0] + m[1][0] * rows[0][1] + m[2][0] * rows[0][2];
    }
    bool Singular() const { return std::fabs(det) < kSingular; }
    // The inverted block into out (which may be the source), column 3 kept;
    // with origin, o' = -(o.x*row 0 + o.y*row 1 + o.z*row 2) of the
    // inverted block, o read before anything is written.
    void Invert(qzsMatrix3x3& out, const qzsPoint3f* origin) const
    {
        // Callers must test Singular() first; nothing here guards the division.
        const float scale = 1.0f / det;
        const qzFloat4 r0 = rows[0] * scale, r1 = rows[1] * scale, r2 = rows[2] * scale;
        if (origin) {
            qzFloat4 o = -(origin->x * r0 + origin->y * r1 + origin->z * r2);
            // qzStoreRow writes all four lanes, so lane 3 is refilled from out; otherwise the 1 in
            // element (3, 3) would be lost.
            o[3] = out.m[3][3];
            qzStoreRow(out.m[3], o);
        }
        const qzFloat4 inverted[3] = {r0, r1, r2};
        for (int r = 0; r < 3; ++r) {
            qzFloat4 v = inverted[r];
            v[3] = out.m[r][3];
            qzStoreRow(out.m[r], v);
        }
    }
};

} // namespace

void qzsMatrix3x3::setRotationYPR(float yaw, float pitch, float roll)
{
    // This first step writes the whole block, so old contents do not matter. The calls bind to the
    // 3x3 versions, so a 3x4's origin stays put.
    setRotationZ(roll);
    rotateY(pitch);
    rotateZ(yaw);
}

// Row k of such a rotation is (sin pitch * cos yaw, sin pitch * sin yaw, cos pitch), which yields
// pitch and yaw. The block must be a pure rotation, as acos needs a value in -1..1. Pitch comes
// back in 0..pi, so a block set with yaw 0, pitch -0.5 reads as pitch 0.5 with yaw and roll
// shifted by half a turn.
void qzsMatrix3x3::getYPR(float& yaw, float& pitch, float& roll) const
{
    pitch = float(std::acos(double(m[2][2])));
    yaw = float(std::atan2(double(m[2][1]), double(m[2][0])));
    qzsMatrix3x3 t;
    // The default constructor leaves the block unset, so it must become the identity before
    // rotateY multiplies into it.
    t.setRotationZ(0.0f);
    t.rotateY(pitch);
    t.rotateZ(yaw);
    // t is the same rotation without roll, and its transpose is its inverse, so r is RotZ(roll)
    // with row 0 = (cos roll, sin roll, 0). At pitch 0 this picks up whatever turn yaw left over.
    const qzsMatrix3x3 r = *this * t.getTranspose();
    roll = float(std::atan2(double(r.m[0][1]), double(r.m[0][0])));
}

void qzsMatrix3x3::setInverse(const qzsMatrix3x3& a)
{
    const Cofactors cofactors(a);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x3::setInverse -> determinant near 0\n");
        // Resets the block only; a 3x4 reached through this base method keeps its origin.
        setIdentity();
        return;
    }
    // The cofactors were complete before this write, so a may be this matrix.
    cofactors.Invert(*this, nullptr);
}

qzsMatrix3x3 qzsMatrix3x3::getInverse() const
{
    // Starting from the identity supplies both the fallback result and the column 3 that Invert
    // preserves.
    qzsMatrix3x3 result(1.0f);
    const Cofactors cofactors(*this);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x3::getInverse -> determinant near 0\n");
        return result;
    }
    cofactors.Invert(result, nullptr);
    return result;
}

int32_t qzsMatrix3x3::inverse()
{
    const Cofactors cofactors(*this);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x3::inverse -> determinant near 0\n");
        return 0;
    }
    cofactors.Invert(*this, nullptr);
    return 1;
}

void qzsMatrix3x4::setInverse(const qzsMatrix3x4& a)
{
    const Cofactors cofactors(a);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x4::setInverse -> determinant near 0\n");
        // The 3x4 version, which clears the origin as well as the block.
        setIdentity();
        return;
    }
    // A copy, so that Invert's input does not alias the row 3 it writes when a is this matrix.
    const qzsPoint3f origin = a.o();
    cofactors.Invert(*this, &origin);
}

qzsMatrix3x4 qzsMatrix3x4::getInverse() const
{
    qzsMatrix3x4 result(1.0f);
    const Cofactors cofactors(*this);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x4::getInverse -> determinant near 0\n");
        return result;
    }
    const qzsPoint3f origin = o();
    cofactors.Invert(result, &origin);
    return result;
}

int32_t qzsMatrix3x4::inverse()
{
    const Cofactors cofactors(*this);
    if (cofactors.Singular()) {
        qzLogWarning("qzsMatrix3x4::inverse -> determinant near 0\n");
        return 0;
    }
    const qzsPoint3f origin = o();
    cofactors.Invert(*this, &origin);
    return 1;
}

void qzsMatrix3x4::lookat(const qzsPoint3f& eye, const qzsPoint3f& target, qzAxis axis)
{
    // The cast to a signed byte tests bit 7: qzAXIS_Z | qzAXIS_NEGATIVE is 0x82, negative as
    // int8_t, and the low two bits still select k.
    qzsPoint3f dir = int8_t(uint8_t(axis)) < 0 ? target - eye : eye - target;
    dir.normalize();
    o() = eye;
    const qzsPoint3f up(0.0f, 0.0f, 1.0f);
    switch (axis & 3) {
    case qzAXIS_X:
        i() = dir;
        k() = dir ^ up;
        k().normalize();
        // The second axis needs normalizing because its length shrinks as dir nears z; the third
        // is a product of perpendicular unit vectors and is already unit length.
        j() = k() ^ i();
        break;
    case qzAXIS_Y:
        j() = dir;
        i() = up ^ dir;
        i().normalize();
        k() = i() ^ j();
        break;
    case qzAXIS_Z:
        k() = dir;
        i() = up ^ dir;
        i().normalize();
        j() = k() ^ i();
        break;
    // Low bits 3 name no axis: the origin has moved but the block is unchanged.
    default:
        break;
    }
}

// up and eye are read after k is written, so neither may refer to this matrix's k row.
void qzsMatrix3x4::lookat(const qzsPoint3f& eye, const qzsPoint3f& target, const qzsPoint3f& up)
{
    k() = eye - target;
    k().normalize();
    i() = up ^ k();
    i().normalize();
    j() = k() ^ i();
    o() = eye;
}

// Element (2, 3) = 1 makes w equal z. With near 1 and far 5, m[2][2] = 1.25 and m[3][2] = -1.25: z
// = 1 gives 0 / 1 = 0, z = 5 gives 5 / 5 = 1.
void qzsMatrix4x4::setPerspective(float fov, float nearZ, float farZ, float aspect)
{
    setZero();
    m[0][0] = 1.0f / std::tan(fov / 2.0f);
    m[1][1] = m[0][0] * aspect;
    m[2][2] = farZ / (farZ - nearZ);
    m[3][2] = -nearZ * farZ / (farZ - nearZ);
    m[2][3] = 1.0f;
}

// r is the window on the near plane. For near 1 and x 0..4, m[0][0] = 0.5 and m[2][0] = -1, so x =
// 0 maps to -1 and x = 4 to 1. The y offset has the opposite sign: y = -y0 maps to 1 and y = -y1
// to -1.
void qzsMatrix4x4::setPerspectiveViewport(float nearZ, float farZ, const qzsRect& r)
{
    setZero();
    m[0][0] = 2.0f * nearZ / (r.x1 - r.x0);
    m[1][1] = 2.0f * nearZ / (r.y1 - r.y0);
    m[2][0] = (r.x0 + r.x1) / (r.x0 - r.x1);
    m[2][1] = (r.y1 + r.y0) / (r.y1 - r.y0);
    m[2][2] = farZ / (farZ - nearZ);
    m[3][2] = -nearZ * farZ / (farZ - nearZ);
    m[2][3] = 1.0f;
}

void qzsMatrix4x4::setOrthogonal(float width, float height, float nearZ, float farZ)
{
    setZero();
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    m[2][2] = 1.0f / (farZ - nearZ);
    // Depth is (z - near) / (far - near), and w stays 1, so no perspective division takes effect.
    m[3][2] = nearZ / (nearZ - farZ);
    m[3][3] = 1.0f;
}

void qzsMatrix4x4::setOrthogonalViewport(float nearZ, float farZ, const qzsRect& r)
{
    setZero();
    m[0][0] = 2.0f / (r.x1 - r.x0);
    m[1][1] = 2.0f / (r.y1 - r.y0);
    m[2][2] = 1.0f / (farZ - nearZ);
    // Signs follow setPerspectiveViewport, but the offsets sit in row 3 because they must not grow
    // with z.
    m[3][0] = (r.x1 + r.x0) / (r.x0 - r.x1);
    m[3][1] = (r.y1 + r.y0) / (r.y1 - r.y0);
    m[3][2] = -nearZ / (farZ - nearZ);
    m[3][3] = 1.0f;
}

void qzsMatrix4x4::setFrustum(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    setZero();
    m[0][0] = 2.0f / (right - left);
    m[1][1] = 2.0f / (top - bottom);
    m[2][2] = 1.0f / (farZ - nearZ);
    // Left 2 and right 6 give scale 0.5 and offset -2, so 2 maps to -1 and 6 to 1. Unlike the
    // viewport variants, y is not mirrored: bottom maps to -1, top to 1.
    m[3][0] = -1.0f - 2.0f * left / (right - left);
    m[3][1] = -1.0f - 2.0f * bottom / (top - bottom);
    m[3][2] = -nearZ / (farZ - nearZ);
    m[3][3] = 1.0f;
}

// Overwrites the origin and column 3 too, with whatever the chunk holds; qzsMatrix3x4 inherits
// this pair, so its origin travels in row 3.
qzEcode qzsMatrix3x3::load(qzcStorage* storage) { return storage->Read(m, sizeof(m)); }

void qzsMatrix3x3::save(qzcStorage* storage, uint32_t id) const { storage->Write(m, sizeof(m), id); }

qzEcode qzsMatrix4x4::load(qzcStorage* storage) { return storage->Read(m, sizeof(m)); }

// Floats go out in memory order with no conversion, and the caller gets no result back.
void qzsMatrix4x4::save(qzcStorage* storage, uint32_t id) const { storage->Write(m, sizeof(m), id); }
