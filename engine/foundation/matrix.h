// Matrices: qzsMatrix3x3 (rotation and scale), qzsMatrix3x4 (an affine
// transform: axes i, j, k and origin o), qzsMatrix4x4 (projections, full
// products) and qzsMatrix4x3 (the affine transform transposed).
//
// What always holds:
// - Points are row vectors on the left: p maps to p.x*i + p.y*j + p.z*k + o.
//   A product A x B applies A first, then B: p x (A x B) = (p x A) x B.
// - Rotations are right-handed, angles in radians; rotating about z turns x
//   toward y. Projections are left-handed with depth 0 at the near plane and
//   1 at the far plane; fields of view are horizontal, aspect is width over
//   height.
// - 3x3, 3x4 and 4x4 share one layout of 16 floats, element (r, c) at
//   4*r + c: rows i, j, k, o in columns 0-2; column 3 is the affine column
//   (0, 0, 0, 1) in the 3x3 and 3x4 kinds (constructors write it, setAffine
//   restores it, nothing else touches it). That is the row-major transform
//   with the translation in the fourth row, and the 64 bytes that a matrix
//   chunk stores. A 3x3 uses the block only; the 3x3 values its operators
//   return carry o = 0. 4x3 is three rows of four: row r = (i[r], j[r], k[r],
//   o[r]).
// - Products multiply in single precision in the order of their formulas and
//   allocate nothing.
#pragma once

#include <cstring>

#include "engine/foundation/point.h"
#include "engine/foundation/quaternion.h"
#include "engine/foundation/types.h"

// Four floats as one value: row arithmetic that compiles to vector
// instructions. Operations act lane by lane, each an ordinary IEEE single
// operation, so a row sum equals the element formulas written out.
typedef float qzFloat4 __attribute__((vector_size(16)));
inline qzFloat4 qzLoadRow(const float (&row)[4])
{
    qzFloat4 v;
    std::memcpy(&v, row, sizeof(v));
    return v;
}
inline void qzStoreRow(float (&row)[4], qzFloat4 v) { std::memcpy(row, &v, sizeof(v)); }

class qzcStorage;
struct qzsMatrix3x4;
struct qzsMatrix4x3;
struct qzsRect;

// Axis chosen by lookat: the low two bits name the axis that points along
// the direction; bit 7 reverses the direction (eye to target).
enum qzAxis : int32_t {
    qzAXIS_X = 0,
    qzAXIS_Y = 1,
    qzAXIS_Z = 2,
    qzAXIS_NEGATIVE = 0x80,
};

struct qzsMatrix3x3 {
    float m[4][4];

    // Writes o = 0 and the affine column; the block is left unset.
    qzsMatrix3x3() { clearOrigin(); setAffine(); }
    explicit qzsMatrix3x3(float s) : qzsMatrix3x3() { set(s); }
    // Copies the block only; o = 0.
    qzsMatrix3x3(const qzsMatrix3x3& a) : qzsMatrix3x3() { set(a); }
    qzsMatrix3x3(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_) : qzsMatrix3x3() { set(i_, j_, k_); }
    // Copies all 16 floats.
    qzsMatrix3x3& operator=(const qzsMatrix3x3& a) = default;

    // Block only.
    void set(float s)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = r == c ? s : 0.0f;
    }
    void set(const qzsMatrix3x3& a)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = a.m[r][c];
    }
    void set(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_)
    {
        setRow(0, i_);
        setRow(1, j_);
        setRow(2, k_);
    }
    void setIdentity() { set(1.0f); }
    void setZero() { set(0.0f); }
    void setAffine() { m[0][3] = m[1][3] = m[2][3] = 0.0f; m[3][3] = 1.0f; }

    qzsPoint3f& i() { return row(0); }
    qzsPoint3f& j() { return row(1); }
    qzsPoint3f& k() { return row(2); }
    const qzsPoint3f& i() const { return row(0); }
    const qzsPoint3f& j() const { return row(1); }
    const qzsPoint3f& k() const { return row(2); }
    qzsPoint3f getRow(int32_t r) const { return qzsPoint3f(m[r][0], m[r][1], m[r][2]); }
    void setRow(int32_t r, const qzsPoint3f& p) { m[r][0] = p.x; m[r][1] = p.y; m[r][2] = p.z; }
    qzsPoint3f getColumn(int32_t c) const { return qzsPoint3f(m[0][c], m[1][c], m[2][c]); }
    void setColumn(int32_t c, const qzsPoint3f& p) { m[0][c] = p.x; m[1][c] = p.y; m[2][c] = p.z; }
    float& operator()(int32_t r, int32_t c) { return m[r][c]; }
    float operator()(int32_t r, int32_t c) const { return m[r][c]; }

    qzsMatrix3x3& operator+=(const qzsMatrix3x3& b)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] += b.m[r][c];
        return *this;
    }
    qzsMatrix3x3& operator-=(const qzsMatrix3x3& b)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] -= b.m[r][c];
        return *this;
    }
    qzsMatrix3x3 operator+(const qzsMatrix3x3& b) const { return qzsMatrix3x3(*this) += b; }
    qzsMatrix3x3 operator-(const qzsMatrix3x3& b) const { return qzsMatrix3x3(*this) -= b; }
    qzsMatrix3x3& operator*=(const qzsMatrix3x3& b)
    {
        multiply(*this, b, false, false);
        return *this;
    }
    qzsMatrix3x3 operator*(const qzsMatrix3x3& b) const
    {
        qzsMatrix3x3 result;
        result.multiply(*this, b, false, false);
        return result;
    }
    qzsMatrix3x3 operator*(float s) const
    {
        qzsMatrix3x3 result;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result.m[r][c] = m[r][c] * s;
        return result;
    }
    // 3x4 results: block A +/- block B with o = +/-B.o; block A x block B
    // with o = B.o.
    inline qzsMatrix3x4 operator+(const qzsMatrix3x4& b) const;
    inline qzsMatrix3x4 operator-(const qzsMatrix3x4& b) const;
    inline qzsMatrix3x4 operator*(const qzsMatrix3x4& b) const;

    float determinant() const
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // Rotation blocks about the axes.
    void setRotationX(float a)
    {
        const float c = std::cos(a), s = std::sin(a);
        set(qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, c, s), qzsPoint3f(0.0f, -s, c));
    }
    void setRotationY(float a)
    {
        const float c = std::cos(a), s = std::sin(a);
        set(qzsPoint3f(c, 0.0f, -s), qzsPoint3f(0.0f, 1.0f, 0.0f), qzsPoint3f(s, 0.0f, c));
    }
    void setRotationZ(float a)
    {
        const float c = std::cos(a), s = std::sin(a);
        set(qzsPoint3f(c, s, 0.0f), qzsPoint3f(-s, c, 0.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    }
    // The rotation of q (any length; a zero quaternion gives the identity).
    void setRotation(const qzsQuat& q)
    {
        const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (n == 0.0f) {
            setIdentity();
            return;
        }
        const float s = 2.0f / n;
        set(qzsPoint3f(1.0f - s * (q.y * q.y + q.z * q.z), s * (q.x * q.y + q.w * q.z), s * (q.x * q.z - q.w * q.y)),
            qzsPoint3f(s * (q.x * q.y - q.w * q.z), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z + q.w * q.x)),
            qzsPoint3f(s * (q.x * q.z + q.w * q.y), s * (q.y * q.z - q.w * q.x), 1.0f - s * (q.x * q.x + q.y * q.y)));
    }
    // A = A x R.
    void rotateX(float a) { *this *= rotationX(a); }
    void rotateY(float a) { *this *= rotationY(a); }
    void rotateZ(float a) { *this *= rotationZ(a); }
    void rotate(const qzsQuat& q) { *this *= rotation(q); }
    // A = R x A; the whole returned 3x3 is stored, so o becomes 0.
    void preRotateX(float a) { *this = rotationX(a) * *this; }
    void preRotateY(float a) { *this = rotationY(a) * *this; }
    void preRotateZ(float a) { *this = rotationZ(a) * *this; }
    void preRotate(const qzsQuat& q) { *this = rotation(q) * *this; }
    // A x diag(s): column c times s[c] (o not scaled).
    void scale(const qzsPoint3f& s)
    {
        for (int r = 0; r < 3; ++r) {
            m[r][0] *= s.x;
            m[r][1] *= s.y;
            m[r][2] *= s.z;
        }
    }
    // diag(s) x A: row i times s.x, j times s.y, k times s.z.
    void preScale(const qzsPoint3f& s)
    {
        i() *= s.x;
        j() *= s.y;
        k() *= s.z;
    }
    // A bound on how much the block enlarges lengths, at least the length of
    // the longest row; used to scale bounding-sphere radii.
    float maxScale() const
    {
        const float r = 1.4142135f;
        float longest = i().norm2();
        if (j().norm2() > longest)
            longest = j().norm2();
        if (k().norm2() > longest)
            longest = k().norm2();
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float ic = std::fabs(m[0][c]), jc = std::fabs(m[1][c]);
            sum += jc * r * (ic > jc ? ic : jc) + ic * jc;
        }
        return std::sqrt(longest + sum);
    }
    // Block = RotZ(roll) x RotY(pitch) x RotZ(yaw): k points along
    // qzsPoint3f::convertFromYP(yaw, pitch) and roll turns i and j about k.
    HALVEK_API void setRotationYPR(float yaw, float pitch, float roll);
    HALVEK_API void getYPR(float& yaw, float& pitch, float& roll) const;

    void setTranspose(const qzsMatrix3x3& a)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = a.m[c][r];
    }
    qzsMatrix3x3 getTranspose() const
    {
        qzsMatrix3x3 result;
        result.setTranspose(*this);
        return result;
    }
    void transpose()
    {
        const qzsMatrix3x3 a(*this);
        setTranspose(a);
    }

    // Exact inverses of the block. A determinant below 1e-12 in magnitude
    // writes a warning and gives: setInverse the identity block, getInverse
    // the identity, inverse() 0 with this matrix unchanged.
    HALVEK_API void setInverse(const qzsMatrix3x3& a);
    HALVEK_API qzsMatrix3x3 getInverse() const;
    HALVEK_API int32_t inverse();

    // The whole 16-float record as one 64-byte chunk.
    HALVEK_API qzEcode load(qzcStorage* storage);
    HALVEK_API void save(qzcStorage* storage, uint32_t id) const;

    void endianIt() {}

    static qzsMatrix3x3 rotationX(float a) { qzsMatrix3x3 r; r.setRotationX(a); return r; }
    static qzsMatrix3x3 rotationY(float a) { qzsMatrix3x3 r; r.setRotationY(a); return r; }
    static qzsMatrix3x3 rotationZ(float a) { qzsMatrix3x3 r; r.setRotationZ(a); return r; }
    static qzsMatrix3x3 rotation(const qzsQuat& q) { qzsMatrix3x3 r; r.setRotation(q); return r; }

protected:
    // Rows as points: the first three floats of each row of four.
    qzsPoint3f& row(int r) { return *reinterpret_cast<qzsPoint3f*>(m[r]); }
    const qzsPoint3f& row(int r) const { return *reinterpret_cast<const qzsPoint3f*>(m[r]); }
    void clearOrigin() { m[3][0] = m[3][1] = m[3][2] = 0.0f; }
    // This block = block a x block b; with origin also o = a.o x block b
    // (+ b.o with translate). Column 3 keeps what this matrix holds. Each
    // element is the sum of its formula, term by term in order, computed a
    // row of four lanes at a time. b is read whole before anything is
    // written and row r of a just before row r is, so a and b may be this
    // matrix.
    void multiply(const qzsMatrix3x3& a, const qzsMatrix3x3& b, bool origin, bool translate)
    {
        const qzFloat4 b0 = qzLoadRow(b.m[0]), b1 = qzLoadRow(b.m[1]), b2 = qzLoadRow(b.m[2]);
        const qzFloat4 b3 = qzLoadRow(b.m[3]);
        const int rows = origin ? 4 : 3;
        for (int r = 0; r < rows; ++r) {
            qzFloat4 v = a.m[r][0] * b0 + a.m[r][1] * b1 + a.m[r][2] * b2;
            if (translate && r == 3)
                v += b3;
            v[3] = m[r][3];
            qzStoreRow(m[r], v);
        }
    }
};

struct qzsMatrix3x4 : qzsMatrix3x3 {
    // o = 0 and the affine column; the block is left unset.
    qzsMatrix3x4() = default;
    explicit qzsMatrix3x4(float s) : qzsMatrix3x3(s) {}
    qzsMatrix3x4(const qzsMatrix3x3& a) : qzsMatrix3x3(a) {}
    qzsMatrix3x4(const qzsMatrix3x4& a) : qzsMatrix3x3(a) { o() = a.o(); }
    inline qzsMatrix3x4(const qzsMatrix4x3& a);
    qzsMatrix3x4(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_, const qzsPoint3f& o_)
        : qzsMatrix3x3(i_, j_, k_)
    {
        o() = o_;
    }
    qzsMatrix3x4& operator=(const qzsMatrix3x4& a) = default;

    // Block only, o kept.
    using qzsMatrix3x3::set;
    // Block and o.
    void set(const qzsMatrix3x4& a) { qzsMatrix3x3::set(a); o() = a.o(); }
    void set(const qzsMatrix3x3& a, const qzsPoint3f& o_) { qzsMatrix3x3::set(a); o() = o_; }
    inline void set(const qzsMatrix4x3& a);
    void setIdentity() { set(1.0f); clearOrigin(); }
    void setZero() { set(0.0f); clearOrigin(); }

    qzsPoint3f& o() { return row(3); }
    const qzsPoint3f& o() const { return row(3); }
    qzsPoint3f getPosition() const { return getRow(3); }
    void setPosition(const qzsPoint3f& p) { setRow(3, p); }

    // With a 3x3: block A +/- block B, o kept (A.o).
    qzsMatrix3x4& operator+=(const qzsMatrix3x3& b) { qzsMatrix3x3::operator+=(b); return *this; }
    qzsMatrix3x4& operator-=(const qzsMatrix3x3& b) { qzsMatrix3x3::operator-=(b); return *this; }
    qzsMatrix3x4 operator+(const qzsMatrix3x3& b) const { return qzsMatrix3x4(*this) += b; }
    qzsMatrix3x4 operator-(const qzsMatrix3x3& b) const { return qzsMatrix3x4(*this) -= b; }
    // Block A x block B, o = A.o x block B.
    qzsMatrix3x4& operator*=(const qzsMatrix3x3& b)
    {
        multiply(*this, b, true, false);
        return *this;
    }
    qzsMatrix3x4 operator*(const qzsMatrix3x3& b) const
    {
        qzsMatrix3x4 result;
        result.multiply(*this, b, true, false);
        return result;
    }
    // With a 3x4: block and o elementwise.
    qzsMatrix3x4& operator+=(const qzsMatrix3x4& b)
    {
        qzsMatrix3x3::operator+=(b);
        o() += b.o();
        return *this;
    }
    qzsMatrix3x4& operator-=(const qzsMatrix3x4& b)
    {
        qzsMatrix3x3::operator-=(b);
        o() -= b.o();
        return *this;
    }
    qzsMatrix3x4 operator+(const qzsMatrix3x4& b) const { return qzsMatrix3x4(*this) += b; }
    qzsMatrix3x4 operator-(const qzsMatrix3x4& b) const { return qzsMatrix3x4(*this) -= b; }
    // Block A x block B, o = A.o x block B + B.o: A applies first.
    qzsMatrix3x4& operator*=(const qzsMatrix3x4& b)
    {
        multiply(*this, b, true, true);
        return *this;
    }
    qzsMatrix3x4 operator*(const qzsMatrix3x4& b) const
    {
        qzsMatrix3x4 result;
        result.multiply(*this, b, true, true);
        return result;
    }
    qzsMatrix3x4 operator*(float s) const
    {
        qzsMatrix3x4 result(qzsMatrix3x3::operator*(s));
        result.o() = o() * s;
        return result;
    }

    // A = A x R: o rotates too.
    void rotateX(float a) { *this *= rotationX(a); }
    void rotateY(float a) { *this *= rotationY(a); }
    void rotateZ(float a) { *this *= rotationZ(a); }
    void rotate(const qzsQuat& q) { *this *= rotation(q); }
    // A = R x A: o kept.
    void preRotateX(float a) { *this = rotationX(a) * *this; }
    void preRotateY(float a) { *this = rotationY(a) * *this; }
    void preRotateZ(float a) { *this = rotationZ(a) * *this; }
    void preRotate(const qzsQuat& q) { *this = rotation(q) * *this; }

    // The inverse of a rigid transform (orthonormal block): block
    // transposed, o' = (-o.i, -o.j, -o.k).
    void setTransverse(const qzsMatrix3x4& a)
    {
        const qzsMatrix3x4 source(a);
        setTranspose(source);
        o().set(-(source.o() * source.i()), -(source.o() * source.j()), -(source.o() * source.k()));
    }
    qzsMatrix3x4 getTransverse() const
    {
        qzsMatrix3x4 result;
        result.setTransverse(*this);
        return result;
    }
    void transverse() { setTransverse(*this); }

    // Exact inverse of the transform: block inverted, o' = -o x inverse.
    // A determinant below 1e-12 in magnitude writes a warning and gives:
    // setInverse and getInverse the identity, inverse() 0 with this matrix
    // unchanged.
    HALVEK_API void setInverse(const qzsMatrix3x4& a);
    HALVEK_API qzsMatrix3x4 getInverse() const;
    HALVEK_API int32_t inverse();

    // o = eye; the named axis points along eye - target (target - eye with
    // qzAXIS_NEGATIVE); the others complete a right-handed frame with z up.
    // With qzAXIS_Z a camera built this way looks at the target along -k.
    HALVEK_API void lookat(const qzsPoint3f& eye, const qzsPoint3f& target, qzAxis axis);
    HALVEK_API void lookat(const qzsPoint3f& eye, const qzsPoint3f& target, const qzsPoint3f& up);
};

inline qzsMatrix3x4 qzsMatrix3x3::operator+(const qzsMatrix3x4& b) const
{
    qzsMatrix3x4 result(*this + static_cast<const qzsMatrix3x3&>(b));
    result.o() = b.o();
    return result;
}
inline qzsMatrix3x4 qzsMatrix3x3::operator-(const qzsMatrix3x4& b) const
{
    qzsMatrix3x4 result(*this - static_cast<const qzsMatrix3x3&>(b));
    result.o() = -b.o();
    return result;
}
inline qzsMatrix3x4 qzsMatrix3x3::operator*(const qzsMatrix3x4& b) const
{
    qzsMatrix3x4 result;
    result.multiply(*this, b, false, false);
    result.o() = b.o();
    return result;
}

// Projections and full products; every element is free.
struct qzsMatrix4x4 {
    float m[4][4];

    qzsMatrix4x4() = default;
    explicit qzsMatrix4x4(float s) { set(s); }
    qzsMatrix4x4(const qzsMatrix4x4& a) = default;
    qzsMatrix4x4(const qzsMatrix3x4& a) { set(a); }
    qzsMatrix4x4& operator=(const qzsMatrix4x4& a) = default;

    void set(float s)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? s : 0.0f;
    }
    void set(const qzsMatrix4x4& a) { *this = a; }
    // Block and o copied, column 3 = (0, 0, 0, 1).
    void set(const qzsMatrix3x4& a)
    {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] = a.m[r][c];
            m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
    }
    void setIdentity() { set(1.0f); }
    void setZero() { set(0.0f); }

    float& operator()(int32_t r, int32_t c) { return m[r][c]; }
    float operator()(int32_t r, int32_t c) const { return m[r][c]; }

    qzsMatrix4x4 operator*(const qzsMatrix4x4& b) const { return product(m, b.m); }
    // The 3x4 is read as its 16 floats: its affine column must be in place.
    qzsMatrix4x4 operator*(const qzsMatrix3x4& b) const { return product(m, b.m); }
    // The transpose of A x B.
    qzsMatrix4x4 mulTranspose(const qzsMatrix4x4& b) const { return productTransposed(m, b.m); }
    qzsMatrix4x4 mulTranspose(const qzsMatrix3x4& b) const { return productTransposed(m, b.m); }
    void transpose()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = r + 1; c < 4; ++c) {
                const float t = m[r][c];
                m[r][c] = m[c][r];
                m[c][r] = t;
            }
    }

    // Left-handed projections; each writes all 16 elements.
    HALVEK_API void setPerspective(float fov, float nearZ, float farZ, float aspect);
    HALVEK_API void setPerspectiveViewport(float nearZ, float farZ, const qzsRect& r);
    HALVEK_API void setOrthogonal(float width, float height, float nearZ, float farZ);
    HALVEK_API void setOrthogonalViewport(float nearZ, float farZ, const qzsRect& r);
    // An orthographic off-centre volume.
    HALVEK_API void setFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);

    HALVEK_API qzEcode load(qzcStorage* storage);
    HALVEK_API void save(qzcStorage* storage, uint32_t id) const;

    void endianIt() {}

private:
    static qzsMatrix4x4 product(const float (&a)[4][4], const float (&b)[4][4])
    {
        const qzFloat4 b0 = qzLoadRow(b[0]), b1 = qzLoadRow(b[1]), b2 = qzLoadRow(b[2]), b3 = qzLoadRow(b[3]);
        qzsMatrix4x4 result;
        for (int r = 0; r < 4; ++r)
            qzStoreRow(result.m[r], a[r][0] * b0 + a[r][1] * b1 + a[r][2] * b2 + a[r][3] * b3);
        return result;
    }
    static qzsMatrix4x4 productTransposed(const float (&a)[4][4], const float (&b)[4][4])
    {
        qzsMatrix4x4 result = product(a, b);
        result.transpose();
        return result;
    }
};

// Three rows of four: row r = (i[r], j[r], k[r], o[r]); column 3 is the
// position.
struct qzsMatrix4x3 {
    float m[3][4];

    qzsMatrix4x3() = default;
    // Diagonal s, everything else 0 (position included).
    explicit qzsMatrix4x3(float s) { set(s); }
    // The block transposed in; the position starts at 0.
    qzsMatrix4x3(const qzsMatrix3x3& a) { set(a, qzsPoint3f(0.0f, 0.0f, 0.0f)); }
    qzsMatrix4x3(const qzsMatrix3x4& a) { set(a); }
    qzsMatrix4x3(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_, const qzsPoint3f& o_)
    {
        set(i_, j_, k_, o_);
    }
    qzsMatrix4x3(const qzsMatrix4x3& a) = default;
    qzsMatrix4x3& operator=(const qzsMatrix4x3& a) = default;

    void set(float s)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? s : 0.0f;
    }
    // Block only, position kept.
    void set(const qzsMatrix3x3& a)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = a.m[c][r];
    }
    void set(const qzsMatrix3x3& a, const qzsPoint3f& o_) { set(a); setPosition(o_); }
    void set(const qzsMatrix3x4& a) { set(a, a.o()); }
    void set(const qzsMatrix4x3& a) { *this = a; }
    void set(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_)
    {
        setColumn(0, i_);
        setColumn(1, j_);
        setColumn(2, k_);
    }
    void set(const qzsPoint3f& i_, const qzsPoint3f& j_, const qzsPoint3f& k_, const qzsPoint3f& o_)
    {
        set(i_, j_, k_);
        setPosition(o_);
    }
    void setIdentity() { set(1.0f); }
    void setZero() { set(0.0f); }

    qzsPoint3f getColumn(int32_t c) const { return qzsPoint3f(m[0][c], m[1][c], m[2][c]); }
    void setColumn(int32_t c, const qzsPoint3f& p) { m[0][c] = p.x; m[1][c] = p.y; m[2][c] = p.z; }
    qzsPoint3f getPosition() const { return getColumn(3); }
    void setPosition(const qzsPoint3f& p) { setColumn(3, p); }
    float& operator()(int32_t r, int32_t c) { return m[r][c]; }
    float operator()(int32_t r, int32_t c) const { return m[r][c]; }

    qzsMatrix4x3& operator+=(const qzsMatrix4x3& b)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] += b.m[r][c];
        return *this;
    }
    qzsMatrix4x3 operator*(float s) const
    {
        qzsMatrix4x3 result;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                result.m[r][c] = m[r][c] * s;
        return result;
    }

    void endianIt() {}
};

inline qzsMatrix3x4::qzsMatrix3x4(const qzsMatrix4x3& a) { set(a); }
inline void qzsMatrix3x4::set(const qzsMatrix4x3& a)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = a.m[c][r];
}

// Points times matrices.
inline qzsPoint3f operator*(const qzsPoint3f& p, const qzsMatrix3x3& a)
{
    return qzsPoint3f(p.x * a.m[0][0] + p.y * a.m[1][0] + p.z * a.m[2][0],
                      p.x * a.m[0][1] + p.y * a.m[1][1] + p.z * a.m[2][1],
                      p.x * a.m[0][2] + p.y * a.m[1][2] + p.z * a.m[2][2]);
}
inline qzsPoint3f operator*(const qzsPoint3f& p, const qzsMatrix3x4& a)
{
    return qzsPoint3f(p.x * a.m[0][0] + p.y * a.m[1][0] + p.z * a.m[2][0] + a.m[3][0],
                      p.x * a.m[0][1] + p.y * a.m[1][1] + p.z * a.m[2][1] + a.m[3][1],
                      p.x * a.m[0][2] + p.y * a.m[1][2] + p.z * a.m[2][2] + a.m[3][2]);
}
// (x, y, z, 1) x M, divided by w (w = 0 is not tested).
inline qzsPoint3f operator*(const qzsPoint3f& p, const qzsMatrix4x4& a)
{
    const float w = p.x * a.m[0][3] + p.y * a.m[1][3] + p.z * a.m[2][3] + a.m[3][3];
    const float invW = 1.0f / w;
    return qzsPoint3f((p.x * a.m[0][0] + p.y * a.m[1][0] + p.z * a.m[2][0] + a.m[3][0]) * invW,
                      (p.x * a.m[0][1] + p.y * a.m[1][1] + p.z * a.m[2][1] + a.m[3][1]) * invW,
                      (p.x * a.m[0][2] + p.y * a.m[1][2] + p.z * a.m[2][2] + a.m[3][2]) * invW);
}
inline qzsPoint3f& operator*=(qzsPoint3f& p, const qzsMatrix3x3& a) { return p = p * a; }
inline qzsPoint3f& operator*=(qzsPoint3f& p, const qzsMatrix3x4& a) { return p = p * a; }
inline qzsPoint3f& operator*=(qzsPoint3f& p, const qzsMatrix4x4& a) { return p = p * a; }

// Shared constants: the identity, and the zero transform (all 0 but the
// element (3, 3) = 1).
inline const qzsMatrix3x4& qzMatrix3x4Identity()
{
    static const qzsMatrix3x4 identity(1.0f);
    return identity;
}
inline const qzsMatrix3x4& qzMatrix3x4Zero()
{
    static const qzsMatrix3x4 zero(0.0f);
    return zero;
}

static_assert(sizeof(qzsMatrix3x3) == 64, "16 floats");
static_assert(sizeof(qzsMatrix3x4) == 64, "16 floats");
static_assert(sizeof(qzsMatrix4x4) == 64, "16 floats");
static_assert(sizeof(qzsMatrix4x3) == 48, "12 floats");
