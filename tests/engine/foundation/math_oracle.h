// GLM as the independent oracle of the math tests, and the conversions
// between its conventions and the engine's.
//
// GLM multiplies column vectors (M * v) and stores a matrix by columns:
// g[c][r] is row r of column c. The engine multiplies row vectors (p x M),
// so an engine matrix is the transpose of GLM's matrix for the same
// transform: engine element (r, c) = GLM element (row c, column r), which
// GLM addresses as g[r][c]. Hence the element-by-element copies below, and:
// - engine p x M is GLM ToGlm(M) * vec4(p, 1);
// - engine A x B (A applied first) is GLM ToGlm(B) * ToGlm(A);
// - GLM quaternions are (w, x, y, z) with the same Hamilton product.
#pragma once

#define GLM_ENABLE_EXPERIMENTAL  // gtx: Euler angles, squad
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine/foundation/matrix.h"
#include "engine/foundation/quaternion.h"

// Pi as the float the math tests write their angles with.
constexpr float kPiFloat = 3.14159265358979f;

inline glm::mat4 ToGlm(const float (&m)[4][4])
{
    glm::mat4 g(0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m[r][c];
    return g;
}
inline glm::mat4 ToGlm(const qzsMatrix3x3& a) { return ToGlm(a.m); }
inline glm::mat4 ToGlm(const qzsMatrix4x4& a) { return ToGlm(a.m); }

inline glm::vec3 ToGlm(const qzsPoint3f& p) { return glm::vec3(p.x, p.y, p.z); }
inline qzsPoint3f ToPoint(const glm::vec3& v) { return qzsPoint3f(v.x, v.y, v.z); }
inline glm::quat ToGlm(const qzsQuat& q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline qzsQuat FromGlm(const glm::quat& q) { return qzsQuat(q.x, q.y, q.z, q.w); }

// The rotation block of a GLM rotation matrix, as engine rows.
inline void ExpectBlockNear(const qzsMatrix3x3& a, const glm::mat3& g, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m[r][c], g[r][c], tolerance) << "element (" << r << ", " << c << ")";
}

inline void ExpectMatrixNear(const float (&m)[4][4], const glm::mat4& g, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m[r][c], g[r][c], tolerance) << "element (" << r << ", " << c << ")";
}

inline void ExpectPointNear(const qzsPoint3f& p, const glm::vec3& g, float tolerance)
{
    EXPECT_NEAR(p.x, g.x, tolerance);
    EXPECT_NEAR(p.y, g.y, tolerance);
    EXPECT_NEAR(p.z, g.z, tolerance);
}

inline void ExpectPointNear(const qzsPoint3f& p, float x, float y, float z, float tolerance)
{
    ExpectPointNear(p, glm::vec3(x, y, z), tolerance);
}

inline void ExpectQuatNear(const qzsQuat& q, const glm::quat& g, float tolerance)
{
    EXPECT_NEAR(q.x, g.x, tolerance);
    EXPECT_NEAR(q.y, g.y, tolerance);
    EXPECT_NEAR(q.z, g.z, tolerance);
    EXPECT_NEAR(q.w, g.w, tolerance);
}

// Fixed-seed random values for the oracle comparisons.
class MathRandom {
public:
    explicit MathRandom(uint32_t seed) : m_engine(seed) {}
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_engine); }
    qzsPoint3f Point(float range)
    {
        return qzsPoint3f(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
    }
    qzsQuat UnitQuat()
    {
        qzsQuat q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        while (q.norm2() < 0.01f)
            q.set(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        q.normalize();
        return q;
    }
    // A well-conditioned affine transform: rotation, scale 0.5-2 per axis,
    // translation within 100.
    qzsMatrix3x4 Affine()
    {
        qzsMatrix3x4 m;
        m.setRotation(UnitQuat());
        m.scale(qzsPoint3f(Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f)));
        m.o() = Point(100.0f);
        return m;
    }
    // Any 16 floats.
    qzsMatrix4x4 Full()
    {
        qzsMatrix4x4 m;
        for (auto& row : m.m)
            for (float& v : row)
                v = Uniform(-2.0f, 2.0f);
        return m;
    }

private:
    std::mt19937 m_engine;
};
