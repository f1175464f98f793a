// Quaternions: the Hamilton product, rotation matrices, log and exp, slerp
// (endpoints, midpoints, the nearly-equal and the opposite branches) and
// squad, against GLM and closed forms.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/foundation/matrix.h"
#include "engine/foundation/quaternion.h"
#include "tests/engine/foundation/math_oracle.h"

namespace {

qzsQuat AboutZ(float angle) { return qzsQuat(0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)); }

TEST(MathQuat, ProductIsTheHamiltonProduct)
{
    // i * j = k, j * i = -k, i * i = -1.
    const qzsQuat i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(i * i, qzsQuat(0, 0, 0, -1));

    MathRandom random(21);
    for (int n = 0; n < 50; ++n) {
        const qzsQuat a = random.UnitQuat() * random.Uniform(0.5f, 2.0f);
        const qzsQuat b = random.UnitQuat() * random.Uniform(0.5f, 2.0f);
        ExpectQuatNear(a * b, ToGlm(a) * ToGlm(b), 1e-5f);
        qzsQuat c = a;
        c *= b;
        EXPECT_EQ(c, a * b);
        // a / b = a * conjugate(b) / |b|^2 = a * inverse(b).
        ExpectQuatNear(a / b, ToGlm(a) * glm::inverse(ToGlm(b)), 1e-5f);
        ExpectQuatNear(a.conjugate(), glm::conjugate(ToGlm(a)), 0.0f);
        EXPECT_NEAR(a.norm(), glm::length(ToGlm(a)), 1e-6f);
        EXPECT_NEAR(a.distance(b), glm::length(glm::vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w)), 1e-6f);
    }
}

TEST(MathQuat, RotationMatrixMatchesGlmAndComposesInReverse)
{
    MathRandom random(22);
    for (int n = 0; n < 50; ++n) {
        const qzsQuat a = random.UnitQuat(), b = random.UnitQuat();
        qzsMatrix3x3 ma, mb, mab;
        ma.setRotation(a);
        mb.setRotation(b);
        mab.setRotation(a * b);
        ExpectBlockNear(ma, glm::mat3_cast(ToGlm(a)), 1e-6f);
        // Row vectors: matrix(a x b) = matrix(b) x matrix(a).
        const glm::mat3 product = glm::mat3_cast(ToGlm(a) * ToGlm(b));
        ExpectBlockNear(mab, product, 1e-5f);
        ExpectBlockNear(mb * ma, product, 1e-5f);
        // v x matrix(q) rotates v by q.
        const qzsPoint3f v = random.Point(10.0f);
        ExpectPointNear(v * ma, ToGlm(a) * ToGlm(v), 1e-5f);
        // A quaternion of any length gives the same rotation.
        qzsMatrix3x3 scaled;
        scaled.setRotation(a * 3.0f);
        ExpectBlockNear(scaled, glm::mat3_cast(ToGlm(a)), 1e-6f);
    }
    qzsMatrix3x3 zero(5.0f);
    zero.setRotation(qzsQuat(0, 0, 0, 0));
    ExpectBlockNear(zero, glm::mat3(1.0f), 0.0f);
    // The quaternion of a rotation by a about z.
    for (float angle : {0.3f, 1.0f, kPiFloat / 2, -2.0f}) {
        qzsMatrix3x3 fromQuat, fromAngle;
        fromQuat.setRotation(AboutZ(angle));
        fromAngle.setRotationZ(angle);
        ExpectBlockNear(fromQuat, glm::mat3(ToGlm(fromAngle)), 1e-6f);
    }
}

TEST(MathQuat, PresetsAndIdentity)
{
    qzsQuat q(1, 2, 3, 4);
    q.setIdentity();
    EXPECT_EQ(q, qzsQuat(0, 0, 0, 1));
    EXPECT_EQ(q.isIdentity(), 1);
    EXPECT_EQ(qzsQuat(0, 0, 0, -1).isIdentity(), 0);
    q.setZero();
    EXPECT_EQ(q, qzsQuat(0, 0, 0, 0));
    q = qzsQuat(2, 4, 6, 8) / 2.0f;
    EXPECT_EQ(q, qzsQuat(1, 2, 3, 4));
    EXPECT_EQ(q[3], 4.0f);
    EXPECT_EQ(q + q, q * 2.0f);
    EXPECT_EQ(q - q, qzsQuat(0, 0, 0, 0));
    q.normalize();
    EXPECT_NEAR(q.norm(), 1.0f, 1e-6f);
}

TEST(MathQuat, LogAndExpAreInverseOnUnitQuaternions)
{
    qzsQuat identity(0, 0, 0, 1);
    EXPECT_EQ(identity.log(), qzsQuat(0, 0, 0, 0));
    EXPECT_EQ(qzsQuat(0, 0, 0, 0).exp(), identity);
    EXPECT_EQ(qzsQuat(0, 0, 0, 7).exp(), identity);  // w is ignored

    MathRandom random(23);
    for (int n = 0; n < 30; ++n) {
        const qzsPoint3f axisPoint = random.Point(1.0f);
        const glm::vec3 axis = glm::normalize(ToGlm(axisPoint));
        const float theta = random.Uniform(0.05f, 3.0f);
        const qzsQuat q(axis.x * std::sin(theta), axis.y * std::sin(theta), axis.z * std::sin(theta), std::cos(theta));
        const qzsQuat l = q.log();
        EXPECT_NEAR(l.x, axis.x * theta, 1e-5f);
        EXPECT_NEAR(l.y, axis.y * theta, 1e-5f);
        EXPECT_NEAR(l.z, axis.z * theta, 1e-5f);
        EXPECT_EQ(l.w, 0.0f);
        ExpectQuatNear(l.exp(), ToGlm(q), 1e-5f);
        ExpectQuatNear(l.exp(), glm::exp(glm::quat(0.0f, l.x, l.y, l.z)), 1e-6f);
    }
}

TEST(MathQuat, SlerpMatchesGlmWithoutShorterArc)
{
    MathRandom random(24);
    for (int n = 0; n < 40; ++n) {
        const qzsQuat a = random.UnitQuat();
        qzsQuat b = random.UnitQuat();
        if (n % 2)
            b = -b;  // half the pairs on the long arc: b is used unchanged
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            qzsQuat r;
            r.slerp(a, b, t);
            ExpectQuatNear(r, glm::mix(ToGlm(a), ToGlm(b), t), 2e-5f);
        }
        qzsQuat start, end;
        start.slerp(a, b, 0.0f);
        end.slerp(a, b, 1.0f);
        ExpectQuatNear(start, ToGlm(a), 1e-6f);
        ExpectQuatNear(end, ToGlm(b), 1e-5f);
    }
    // Midpoint of two rotations about z is the half rotation.
    qzsQuat mid;
    mid.slerp(AboutZ(0.2f), AboutZ(1.4f), 0.5f);
    ExpectQuatNear(mid, ToGlm(AboutZ(0.8f)), 1e-6f);
}

TEST(MathQuat, SlerpOfEqualQuaternionsIsLinear)
{
    const qzsQuat identity(0, 0, 0, 1);
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.5f}) {
        qzsQuat r;
        r.slerp(identity, identity, t);
        // (1 - t) * identity + t * identity, exactly.
        EXPECT_EQ(r, qzsQuat(0, 0, 0, (1.0f - t) + t)) << t;
    }
}

TEST(MathQuat, SlerpOfOppositeQuaternionsTurnsThroughThePerpendicular)
{
    const float h = 1.5707964f;
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        qzsQuat r;
        r.slerp(qzsQuat(0, 0, 0, 1), qzsQuat(0, 0, 0, -1), t);
        EXPECT_NEAR(r.x, 0.0f, 1e-7f);
        EXPECT_NEAR(r.y, 0.0f, 1e-7f);
        EXPECT_NEAR(r.z, -std::sin(t * h), 1e-6f);
        EXPECT_NEAR(r.w, std::sin((1.0f - t) * h), 1e-6f);
    }
    qzsQuat half;
    half.slerp(qzsQuat(0, 0, 0, 1), qzsQuat(0, 0, 0, -1), 0.5f);
    EXPECT_NEAR(half.z, -0.7071068f, 1e-6f);
    EXPECT_NEAR(half.w, 0.7071068f, 1e-6f);
    // The perpendicular of (x, y, z, w) is (-y, x, -w, z).
    const qzsQuat a(0.5f, 0.5f, 0.5f, 0.5f);
    qzsQuat r;
    r.slerp(a, -a, 1.0f);
    ExpectQuatNear(r, glm::quat(0.5f, -0.5f, 0.5f, -0.5f), 1e-6f);  // GLM order: w, x, y, z
}

TEST(MathQuat, SquadMatchesGlmAndItsEndpoints)
{
    MathRandom random(25);
    for (int n = 0; n < 30; ++n) {
        qzsQuat keys[6];
        keys[0] = random.UnitQuat();
        // Neighbouring keys on the same hemisphere, as animation keys are.
        for (int i = 1; i < 6; ++i) {
            keys[i] = random.UnitQuat();
            if (keys[i].x * keys[i - 1].x + keys[i].y * keys[i - 1].y + keys[i].z * keys[i - 1].z +
                    keys[i].w * keys[i - 1].w <
                0.0f)
                keys[i] = -keys[i];
        }
        const glm::quat s1 = glm::intermediate(ToGlm(keys[0]), ToGlm(keys[1]), ToGlm(keys[2]));
        const glm::quat s2 = glm::intermediate(ToGlm(keys[3]), ToGlm(keys[4]), ToGlm(keys[5]));
        for (float t : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f}) {
            qzsQuat r;
            r.squad(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], t);
            ExpectQuatNear(r, glm::squad(ToGlm(keys[1]), ToGlm(keys[4]), s1, s2, t), 5e-5f);
        }
        qzsQuat start, end;
        start.squad(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], 0.0f);
        end.squad(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], 1.0f);
        ExpectQuatNear(start, ToGlm(keys[1]), 1e-5f);
        ExpectQuatNear(end, ToGlm(keys[4]), 1e-5f);
    }
    // Evenly spaced keys about one axis: the spline is the plain rotation.
    const float step = 0.4f;
    for (float t : {0.1f, 0.5f, 0.9f}) {
        qzsQuat r;
        r.squad(AboutZ(-step), AboutZ(0), AboutZ(step), AboutZ(2 * step), AboutZ(3 * step), AboutZ(4 * step), t);
        ExpectQuatNear(r, ToGlm(AboutZ(t * 3 * step)), 1e-6f);
    }
}

} // namespace
