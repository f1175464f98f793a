// Matrices against GLM and closed forms: rotations, every product kind,
// point transforms, rotate and scale orders, Euler angles, transposes, rigid
// and exact inverses (including singular ones and their warnings), look-at
// frames, the five projections with known points, the transposed 4x3 form,
// the copy rules and the 64-byte matrix chunk.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/bounds.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/registry.h"
#include "tests/engine/foundation/math_oracle.h"
#include "tests/engine/foundation/storage_fixtures.h"
#include "tests/support/capture_log.h"

namespace {

// Applies a GLM matrix to a point taken as (x, y, z, 1) and divides by the resulting w. For an
// affine matrix w is 1 and the division changes nothing; for a perspective matrix it is the
// projection step, so one helper gives the expected point for both kinds.
glm::vec3 Transform(const glm::mat4& g, const qzsPoint3f& p)
{
    const glm::vec4 r = g * glm::vec4(p.x, p.y, p.z, 1.0f);
    return glm::vec3(r) / r.w;
}

// Identity block with the offset in the fourth row. Points are row vectors, so p x M adds that
// row: the origin maps to (x, y, z).
qzsMatrix3x4 Translation(float x, float y, float z)
{
    return qzsMatrix3x4(qzsPoint3f(1, 0, 0), qzsPoint3f(0, 1, 0), qzsPoint3f(0, 0, 1), qzsPoint3f(x, y, z));
}

TEST(MathMatrix, AxisRotationsMatchGlm)
{
    for (float a : {0.0f, 0.3f, -1.2f, kPiFloat / 2, 2.5f, kPiFloat}) {
        qzsMatrix3x3 x, y, z;
        x.setRotationX(a);
        y.setRotationY(a);
        z.setRotationZ(a);
        ExpectBlockNear(x, glm::mat3(glm::eulerAngleX(a)), 1e-6f);
        ExpectBlockNear(y, glm::mat3(glm::eulerAngleY(a)), 1e-6f);
        ExpectBlockNear(z, glm::mat3(glm::eulerAngleZ(a)), 1e-6f);
    }
    qzsMatrix3x3 z, y;
    z.setRotationZ(kPiFloat / 2);
    y.setRotationY(kPiFloat / 2);
    // The rows of this z turn are i = (0, 1, 0), j = (-1, 0, 0), k = (0, 0, 1), so the product is
    // 1*i + 2*j + 3*k = (-2, 1, 3).
    ExpectPointNear(qzsPoint3f(1, 2, 3) * z, -2.0f, 1.0f, 3.0f, 1e-6f);  // x turns toward y
    ExpectPointNear(qzsPoint3f(1, 0, 0) * y, 0.0f, 0.0f, -1.0f, 1e-6f);
}

TEST(MathMatrix, ProductsApplyTheLeftOperandFirst)
{
    qzsMatrix3x4 b;
    b.setRotationZ(kPiFloat / 2);
    // The origin is first moved to (10, 0, 0), then the quarter turn carries it to (0, 10, 0). In
    // the reverse product below the turn leaves the origin in place and the shift alone remains,
    // giving (10, 0, 0).
    const qzsMatrix3x4 ab = Translation(10, 0, 0) * b;
    ExpectPointNear(qzsPoint3f(0, 0, 0) * ab, 0.0f, 10.0f, 0.0f, 1e-5f);
    const qzsMatrix3x4 ba = b * Translation(10, 0, 0);
    ExpectPointNear(qzsPoint3f(0, 0, 0) * ba, 10.0f, 0.0f, 0.0f, 1e-5f);
}

TEST(MathMatrix, ProductKindsMatchGlm)
{
    MathRandom random(31);
    for (int n = 0; n < 40; ++n) {
        const qzsMatrix3x4 a = random.Affine(), b = random.Affine();
        // Engine products apply the left operand first while GLM applies the right one first, so
        // the expected values in this test have the operands swapped: a * b is compared with gb *
        // ga.
        const glm::mat4 ga = ToGlm(a), gb = ToGlm(b);
        // 3x4 x 3x4: the full affine product.
        ExpectMatrixNear((a * b).m, gb * ga, 1e-3f);
        qzsMatrix3x4 c = a;
        c *= b;
        ExpectMatrixNear(c.m, gb * ga, 1e-3f);
        // Squaring in place works only if no element of the operand is overwritten while it is
        // still needed, because source and destination share the same storage here.
        c = a;
        c *= c;  // an operand may be the matrix itself
        ExpectMatrixNear(c.m, ga * ga, 1e-2f);

        // 3x4 x 3x3: block product, o = A.o x block B.
        const qzsMatrix3x3 b3(b);
        // Converting b to a 3x3 dropped its translation, so gb3 turns and scales without moving.
        // The product therefore carries a's origin through the block of b and adds no offset of
        // its own.
        const glm::mat4 gb3 = ToGlm(b3);
        ExpectMatrixNear((a * b3).m, gb3 * ga, 1e-3f);
        c = a;
        c *= b3;
        ExpectMatrixNear(c.m, gb3 * ga, 1e-3f);

        // 3x3 x 3x3 and 3x3 x 3x4 (o = B.o).
        const qzsMatrix3x3 a3(a);
        ExpectMatrixNear((a3 * b3).m, ToGlm(b3) * ToGlm(a3), 1e-4f);
        ExpectMatrixNear((a3 * b).m, gb * ToGlm(a3), 1e-4f);

        // 4x4 x 4x4, 4x4 x 3x4 and the transposed product.
        const qzsMatrix4x4 f = random.Full(), g = random.Full();
        // Full() fills all 16 elements, so column 3 takes part in the sums. A product that assumed
        // an affine column of (0, 0, 0, 1) would not match here.
        ExpectMatrixNear((f * g).m, ToGlm(g) * ToGlm(f), 1e-5f);
        ExpectMatrixNear((f * b).m, gb * ToGlm(f), 1e-3f);
        // mulTranspose returns the transpose of the whole product f x g, not the product with a
        // transposed operand; the GLM side therefore transposes after multiplying.
        ExpectMatrixNear(f.mulTranspose(g).m, glm::transpose(ToGlm(g) * ToGlm(f)), 1e-5f);
        ExpectMatrixNear(f.mulTranspose(b).m, glm::transpose(gb * ToGlm(f)), 1e-3f);

        // Points.
        const qzsPoint3f p = random.Point(50.0f);
        ExpectPointNear(p * a, Transform(ga, p), 1e-3f);
        ExpectPointNear(p * a3, Transform(ToGlm(a3), p), 1e-3f);
        qzsPoint3f q = p;
        q *= a;
        ExpectPointNear(q, Transform(ga, p), 1e-3f);
        qzsMatrix4x4 projection;
        projection.setPerspective(1.2f, 1.0f, 500.0f, 1.5f);
        // The perspective matrix puts z into w, and the point product divides by it. Taking |z| +
        // 5 keeps z between 5 and 55, inside the 1 to 500 depth range and well away from a
        // division by zero.
        const qzsPoint3f front(p.x, p.y, std::fabs(p.z) + 5.0f);
        ExpectPointNear(front * projection, Transform(ToGlm(projection), front), 1e-4f);
    }
}

TEST(MathMatrix, SumsAndScalesKeepTheirOriginRules)
{
    MathRandom random(32);
    const qzsMatrix3x4 a = random.Affine(), b = random.Affine();
    const qzsMatrix3x3 a3(a), b3(b);
    const qzsPoint3f zero(0, 0, 0);
    // Pairs each result with the block and origin it must have. A 3x3 operand counts as having no
    // origin, so 3x4 + 3x3 keeps a.o(), while 3x3 - 3x4 leaves 0 - b.o(), hence the negated origin
    // in that row.
    const struct {
        const char* name;
        qzsMatrix3x4 result;
        glm::mat3 block;
        qzsPoint3f origin;
    } cases[] = {
        {"3x4 + 3x4", a + b, glm::mat3(ToGlm(a)) + glm::mat3(ToGlm(b)), a.o() + b.o()},
        {"3x4 - 3x4", a - b, glm::mat3(ToGlm(a)) - glm::mat3(ToGlm(b)), a.o() - b.o()},
        {"3x4 + 3x3", a + b3, glm::mat3(ToGlm(a)) + glm::mat3(ToGlm(b)), a.o()},
        {"3x4 - 3x3", a - b3, glm::mat3(ToGlm(a)) - glm::mat3(ToGlm(b)), a.o()},
        {"3x3 + 3x4", a3 + b, glm::mat3(ToGlm(a)) + glm::mat3(ToGlm(b)), b.o()},
        {"3x3 - 3x4", a3 - b, glm::mat3(ToGlm(a)) - glm::mat3(ToGlm(b)), -b.o()},
        {"3x3 + 3x3", qzsMatrix3x4(a3 + b3), glm::mat3(ToGlm(a)) + glm::mat3(ToGlm(b)), zero},
        {"3x4 * 2", a * 2.0f, glm::mat3(ToGlm(a)) * 2.0f, a.o() * 2.0f},
        {"3x3 * 2", qzsMatrix3x4(a3 * 2.0f), glm::mat3(ToGlm(a)) * 2.0f, zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectBlockNear(c.result, c.block, 1e-5f);
        ExpectPointNear(c.result.o(), ToGlm(c.origin), 1e-4f);
        // Element-wise arithmetic over all 16 floats would turn this corner into 2 for a sum or a
        // doubling and 0 for a difference. It has to stay exactly 1 for the result to remain an
        // affine transform.
        EXPECT_EQ(c.result.m[3][3], 1.0f);
    }
    qzsMatrix3x4 d = a;
    d += b3;
    // A tolerance of 0 demands equal values: adding a 3x3 in place may not touch the origin at
    // all.
    ExpectPointNear(d.o(), ToGlm(a.o()), 0.0f);
    d -= b3;
    ExpectBlockNear(d, glm::mat3(ToGlm(a)), 1e-5f);
    EXPECT_NEAR(a3.determinant(), glm::determinant(glm::mat3(ToGlm(a3))), 1e-4f);
}

TEST(MathMatrix, RotateAppendsAndPreRotatePrepends)
{
    MathRandom random(33);
    const qzsMatrix3x4 a = random.Affine();
    const float angle = 0.7f;
    const qzsQuat q = random.UnitQuat();
    const glm::mat4 ga = ToGlm(a);
    // Indexed by the loop below: entries 0 to 2 are the x, y and z turns, entry 3 is the
    // quaternion, which reaches the default branch of the switch.
    const glm::mat4 rotations[4] = {glm::eulerAngleX(angle), glm::eulerAngleY(angle), glm::eulerAngleZ(angle),
                                    glm::mat4_cast(ToGlm(q))};
    for (int axis = 0; axis < 4; ++axis) {
        SCOPED_TRACE(axis);
        qzsMatrix3x4 post = a, pre = a;
        qzsMatrix3x3 pre3(a);
        pre3.m[3][0] = 5.0f;  // a 3x3 stores its whole returned product: o becomes 0
        switch (axis) {
        case 0: post.rotateX(angle); pre.preRotateX(angle); pre3.preRotateX(angle); break;
        case 1: post.rotateY(angle); pre.preRotateY(angle); pre3.preRotateY(angle); break;
        case 2: post.rotateZ(angle); pre.preRotateZ(angle); pre3.preRotateZ(angle); break;
        default: post.rotate(q); pre.preRotate(q); pre3.preRotate(q); break;
        }
        // A x R rotates o too; R x A keeps o.
        ExpectMatrixNear(post.m, rotations[axis] * ga, 1e-4f);
        ExpectBlockNear(pre, glm::mat3(ga) * glm::mat3(rotations[axis]), 1e-5f);
        ExpectPointNear(pre.o(), ToGlm(a.o()), 0.0f);
        ExpectBlockNear(pre3, glm::mat3(ga) * glm::mat3(rotations[axis]), 1e-5f);
        ExpectPointNear(pre3.getRow(3), glm::vec3(0.0f), 0.0f);
    }

    const qzsPoint3f s(2.0f, 3.0f, 0.5f);
    qzsMatrix3x4 scaled = a, preScaled = a;
    scaled.scale(s);
    preScaled.preScale(s);
    // A pure scale matrix as the GLM reference. On the engine side A x diag(s) scales the columns
    // of the block and diag(s) x A scales its rows, which differ because s is not uniform.
    const glm::mat3 diag = glm::mat3(glm::scale(glm::mat4(1.0f), ToGlm(s)));
    ExpectBlockNear(scaled, diag * glm::mat3(ga), 1e-5f);     // A x diag(s)
    ExpectBlockNear(preScaled, glm::mat3(ga) * diag, 1e-5f);  // diag(s) x A
    // Unlike the rotate calls, scale leaves o alone although a full affine product would scale it
    // too. Code that wants the position scaled has to do that itself.
    ExpectPointNear(scaled.o(), ToGlm(a.o()), 0.0f);
}

TEST(MathMatrix, YawPitchRollFollowTheirCompositionAndInvert)
{
    // Yaw and roll stay within -pi to pi and pitch strictly between 0 and pi. The same rotation
    // can also be written as (yaw + pi, -pitch, roll + pi), so angles outside these ranges could
    // come back from getYPR as a different but equivalent triple.
    const struct {
        float yaw, pitch, roll;
    } cases[] = {
        {0.3f, 0.5f, 0.1f}, {-2.0f, 1.0f, 2.5f}, {3.0f, 2.8f, -3.0f}, {-0.2f, 0.01f, 0.4f}, {1.5f, kPiFloat / 2, -1.5f},
    };
    for (const auto& c : cases) {
        qzsMatrix3x3 m;
        m.setRotationYPR(c.yaw, c.pitch, c.roll);
        // RotZ(roll) applied first, then RotY(pitch), then RotZ(yaw).
        ExpectBlockNear(m, glm::mat3(glm::eulerAngleZYZ(c.yaw, c.pitch, c.roll)), 1e-6f);
        // Row k is where the z axis ends up. The roll is applied first and turns about z itself,
        // so k depends on yaw and pitch alone and must equal the direction built from those two.
        qzsPoint3f direction;
        direction.convertFromYP(c.yaw, c.pitch);
        ExpectPointNear(m.k(), ToGlm(direction), 1e-6f);
        float yaw, pitch, roll;
        m.getYPR(yaw, pitch, roll);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(roll, c.roll, 1e-4f);
    }
    // Along z the whole turn comes out as roll.
    qzsMatrix3x3 flat;
    // With pitch 0 both remaining turns are about z and only their sum can be recovered: 0.4 + 0.3
    // = 0.7. getYPR settles the split by returning a yaw of exactly 0.
    flat.setRotationYPR(0.4f, 0.0f, 0.3f);
    float yaw, pitch, roll;
    flat.getYPR(yaw, pitch, roll);
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_NEAR(pitch, 0.0f, 1e-3f);
    EXPECT_NEAR(roll, 0.7f, 1e-5f);
}

TEST(MathMatrix, MaxScaleBoundsTheLongestRow)
{
    // maxScale is an upper bound, not the exact scale: for the identity it gives sqrt(1 + sqrt(2))
    // = 1.5537739 although the rows have length 1. It grows linearly with the matrix, so a
    // diagonal of 2 gives twice that.
    EXPECT_NEAR(qzsMatrix3x3(1.0f).maxScale(), 1.5537739f, 1e-6f);
    EXPECT_NEAR(qzsMatrix3x3(2.0f).maxScale(), 3.1075478f, 2e-6f);
    // Rows (1, 2, 0), (0, 3, 1), (2, 0, 0): sqrt(10 + 3*r*3 + 3*2 + 1*r*1).
    const qzsMatrix3x3 m(qzsPoint3f(1, 2, 0), qzsPoint3f(0, 3, 1), qzsPoint3f(2, 0, 0));
    // The sum under the root is about 30.14, so the bound is about 5.49. The longest row is (0, 3,
    // 1) with squared length 10, a length of about 3.16.
    EXPECT_NEAR(m.maxScale(), std::sqrt(10.0 + 9.0 * 1.4142135 + 6.0 + 1.4142135), 2e-6);
    MathRandom random(34);
    for (int n = 0; n < 20; ++n) {
        const qzsMatrix3x4 a = random.Affine();
        const float longest = std::sqrt(std::fmax(a.i().norm2(), std::fmax(a.j().norm2(), a.k().norm2())));
        EXPECT_GE(a.maxScale(), longest);
    }
}

TEST(MathMatrix, TransposesAndRigidInverses)
{
    MathRandom random(35);
    const qzsMatrix3x4 a = random.Affine();
    qzsMatrix3x3 t(a);
    t.transpose();
    ExpectBlockNear(t, glm::transpose(glm::mat3(ToGlm(a))), 0.0f);
    // Transposing moves elements without arithmetic, so the values must match exactly. The matrix
    // has a translation here, and the check after this one requires the returned transpose to drop
    // it.
    ExpectBlockNear(a.getTranspose(), glm::transpose(glm::mat3(ToGlm(a))), 0.0f);
    EXPECT_EQ(a.getTranspose().getRow(3), qzsPoint3f(0, 0, 0));
    qzsMatrix4x4 f = random.Full();
    // Taken before the call below, which overwrites f in place.
    const glm::mat4 gf = ToGlm(f);
    f.transpose();
    ExpectMatrixNear(f.m, glm::transpose(gf), 0.0f);

    // The rigid inverse of a rotation by 30 degrees about z at (5, 0, 0).
    qzsMatrix3x4 rigid;
    rigid.setRotationZ(kPiFloat / 6);
    rigid.o().set(5.0f, 0.0f, 0.0f);
    // For orthonormal rows the transposed block is the inverse, and the new origin is -o times
    // that block. Here it is -5 * (cos 30, -sin 30, 0) = (-4.33, 2.5, 0). With scale or shear in
    // the block the shortcut does not give an inverse; getInverse handles those.
    const qzsMatrix3x4 inverse = rigid.getTransverse();
    ExpectPointNear(inverse.o(), -5.0f * std::cos(kPiFloat / 6), 5.0f * std::sin(kPiFloat / 6), 0.0f, 1e-6f);
    ExpectMatrixNear((inverse * rigid).m, glm::mat4(1.0f), 2e-6f);
    ExpectMatrixNear(inverse.m, glm::inverse(ToGlm(rigid)), 1e-6f);
    qzsMatrix3x4 inPlace = rigid;
    inPlace.transverse();
    // The in-place form must produce the same bytes as the returning form, so it has to finish
    // using the old rotation and origin before they are overwritten.
    EXPECT_EQ(std::memcmp(inPlace.m, inverse.m, sizeof(inverse.m)), 0);
}

// Builds on EngineTest for its captured log, which lets these tests check both that a warning
// appears and that none does.
class MathMatrixLog : public EngineTest {};

TEST_F(MathMatrixLog, ExactInversesMatchGlm)
{
    MathRandom random(36);
    for (int n = 0; n < 40; ++n) {
        // Affine() scales by 0.5 to 2 per axis, so the determinant lies between about 0.125 and 8,
        // far from the limit below which an inverse is refused. Every call in this loop must
        // succeed.
        const qzsMatrix3x4 a = random.Affine();
        const glm::mat4 expected = glm::inverse(ToGlm(a));
        ExpectMatrixNear(a.getInverse().m, expected, 1e-3f);
        qzsMatrix3x4 b;
        b.setInverse(a);
        ExpectMatrixNear(b.m, expected, 1e-3f);
        qzsMatrix3x4 c = a;
        EXPECT_EQ(c.inverse(), 1);
        ExpectMatrixNear(c.m, expected, 1e-3f);
        // c already holds the inverse of a, so inverting it into itself has to bring a back. The
        // tolerance covers the rounding of two inversions.
        c.setInverse(c);  // the source may be the matrix itself
        ExpectMatrixNear(c.m, ToGlm(a), 1e-3f);

        const qzsMatrix3x3 a3(a);
        ExpectBlockNear(a3.getInverse(), glm::inverse(glm::mat3(ToGlm(a))), 1e-5f);
        qzsMatrix3x3 b3;
        b3.setInverse(a3);
        ExpectBlockNear(b3, glm::inverse(glm::mat3(ToGlm(a))), 1e-5f);
        qzsMatrix3x3 c3 = a3;
        EXPECT_EQ(c3.inverse(), 1);
        ExpectBlockNear(c3, glm::inverse(glm::mat3(ToGlm(a))), 1e-5f);
    }
    // The log is not cleared inside the loop, so this covers all 40 rounds and the 3x3 calls as
    // well.
    EXPECT_TRUE(log.lines.empty());
}

// Blocks whose float determinant lies below 1e-12 in magnitude.
qzsMatrix3x4 SingularCase(int n)
{
    qzsMatrix3x4 m(1.0f);
    switch (n) {
    case 0: m = qzMatrix3x4Zero(); break;
    case 1: m.j() = m.i(); break;                                      // two equal rows
    case 2: m.set(qzsPoint3f(1, 2, 3), qzsPoint3f(2, 4, 6), qzsPoint3f(-1, -2, -3)); break;  // rank 1
    // The cube of 1e-4 is 1e-12, but the nearest float to 1e-4 is slightly smaller, about
    // 9.9999997e-5, which puts the product just under the limit.
    default: m.set(1e-4f); break;                                      // det just below 1e-12
    }
    // A nonzero origin shows whether the identity fallback resets o as well, and whether a refused
    // in-place inverse leaves it alone.
    m.o().set(7.0f, 8.0f, 9.0f);
    return m;
}

TEST_F(MathMatrixLog, SingularInversesWarnAndFallBack)
{
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const qzsMatrix3x4 singular = SingularCase(n);
        // Cleared for each case so that the six calls that follow leave exactly six lines to
        // compare.
        log.Clear();

        const qzsMatrix3x4 got = singular.getInverse();
        EXPECT_EQ(std::memcmp(got.m, qzMatrix3x4Identity().m, sizeof(got.m)), 0);
        // Starts from a matrix that is neither identity nor singular, so an identity afterwards
        // proves that setInverse wrote its fallback instead of leaving the target as it was.
        qzsMatrix3x4 set(2.0f);
        set.o().set(1.0f, 1.0f, 1.0f);
        set.setInverse(singular);
        EXPECT_EQ(std::memcmp(set.m, qzMatrix3x4Identity().m, sizeof(set.m)), 0);
        qzsMatrix3x4 same = singular;
        // The in-place form reports failure through its return value and keeps the matrix byte for
        // byte, whereas getInverse and setInverse produce the identity. A caller that ignores the
        // 0 goes on with the singular matrix.
        EXPECT_EQ(same.inverse(), 0);
        EXPECT_EQ(std::memcmp(same.m, singular.m, sizeof(same.m)), 0);

        const qzsMatrix3x3 singular3(singular);
        const qzsMatrix3x3 got3 = singular3.getInverse();
        EXPECT_EQ(std::memcmp(got3.m, qzMatrix3x4Identity().m, sizeof(got3.m)), 0);
        qzsMatrix3x4 set3(2.0f);
        set3.o().set(1.0f, 1.0f, 1.0f);
        set3.m[0][3] = 4.0f;
        // The qualified name picks the 3x3 version for a 3x4 object. It may write only the nine
        // block elements, since the same storage also holds the origin and column 3 of the larger
        // matrix.
        set3.qzsMatrix3x3::setInverse(singular3);  // identity block; o and column 3 untouched
        ExpectBlockNear(set3, glm::mat3(1.0f), 0.0f);
        EXPECT_EQ(set3.o(), qzsPoint3f(1, 1, 1));
        EXPECT_EQ(set3.m[0][3], 4.0f);
        qzsMatrix3x3 same3 = singular3;
        EXPECT_EQ(same3.inverse(), 0);
        EXPECT_EQ(std::memcmp(same3.m, singular3.m, sizeof(same3.m)), 0);

        // Listed in the order of the calls above: the three 3x4 forms first, then the three 3x3
        // forms. Moving a call means moving its line here.
        const char* lines[] = {"Warning: qzsMatrix3x4::getInverse -> determinant near 0\n",
                               "Warning: qzsMatrix3x4::setInverse -> determinant near 0\n",
                               "Warning: qzsMatrix3x4::inverse -> determinant near 0\n",
                               "Warning: qzsMatrix3x3::getInverse -> determinant near 0\n",
                               "Warning: qzsMatrix3x3::setInverse -> determinant near 0\n",
                               "Warning: qzsMatrix3x3::inverse -> determinant near 0\n"};
        // Fatal on a mismatch, because the loop below indexes six entries.
        ASSERT_EQ(log.lines.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(log.lines[i].kind, LogLine::Warning);
            EXPECT_EQ(log.lines[i].text, lines[i]);
        }
    }
    // Twice the diagonal of the last case is invertible.
    log.Clear();
    // The determinant is (2e-4)^3 = 8e-12, eight times the limit, so this small matrix is inverted
    // normally and its diagonal becomes 1 / 2e-4 = 5000.
    qzsMatrix3x3 small(2e-4f);
    EXPECT_EQ(small.inverse(), 1);
    EXPECT_NEAR(small.m[0][0], 5000.0f, 0.01f);
    EXPECT_TRUE(log.lines.empty());
}

TEST(MathMatrix, InverseWithoutALogStaysSilent)
{
    // The determinant is 0, so the call takes the branch that would warn. That branch has to cope
    // with an absent log and still return 0.
    qzsMatrix3x4 zero = qzMatrix3x4Zero();
    EXPECT_EQ(zero.inverse(), 0);  // no engine started: nothing to write to
}

TEST(MathMatrix, LookAtBuildsARightHandedFrame)
{
    qzsMatrix3x4 m(1.0f);
    // The chosen axis points from the target back to the eye, so k = (0, -1, 0). With z as up, i =
    // up x k = (1, 0, 0) and j = k x i = (0, 0, 1).
    m.lookat(qzsPoint3f(0, 0, 0), qzsPoint3f(0, 10, 0), qzAXIS_Z);
    ExpectPointNear(m.k(), 0.0f, -1.0f, 0.0f, 1e-6f);
    ExpectPointNear(m.i(), 1.0f, 0.0f, 0.0f, 1e-6f);
    ExpectPointNear(m.j(), 0.0f, 0.0f, 1.0f, 1e-6f);

    MathRandom random(37);
    for (int n = 0; n < 30; ++n) {
        const qzsPoint3f eye = random.Point(100.0f), target = random.Point(100.0f);
        // The object matrix of a camera is the inverse of GLM's right-handed
        // view matrix: GLM's camera looks along its -z, as ours looks along -k.
        const glm::mat4 expected = glm::inverse(glm::lookAtRH(ToGlm(eye), ToGlm(target), glm::vec3(0, 0, 1)));
        // Two overloads are held to one expected matrix: the form without an up vector must behave
        // as if (0, 0, 1) had been passed.
        qzsMatrix3x4 byAxis, byUp;
        byAxis.lookat(eye, target, qzAXIS_Z);
        byUp.lookat(eye, target, qzsPoint3f(0, 0, 1));
        ExpectMatrixNear(byAxis.m, expected, 1e-4f);
        ExpectMatrixNear(byUp.m, expected, 1e-4f);

        // Unit vector from the target to the eye, the direction that the selected axis takes for
        // the positive variants.
        glm::vec3 dir = glm::normalize(ToGlm(eye - target));
        const glm::vec3 z(0, 0, 1);
        qzsMatrix3x4 x, y, negative;
        x.lookat(eye, target, qzAXIS_X);
        ExpectPointNear(x.i(), dir, 1e-6f);
        ExpectPointNear(x.k(), glm::normalize(glm::cross(dir, z)), 1e-5f);
        // ^ is the cross product, and i ^ j = k is what makes the frame right-handed. It would
        // fail if the two side axes were swapped or one had the wrong sign.
        ExpectPointNear(x.i() ^ x.j(), ToGlm(x.k()), 1e-5f);
        y.lookat(eye, target, qzAXIS_Y);
        ExpectPointNear(y.j(), dir, 1e-6f);
        ExpectPointNear(y.i(), glm::normalize(glm::cross(z, dir)), 1e-5f);
        ExpectPointNear(y.i() ^ y.j(), ToGlm(y.k()), 1e-5f);
        // The combined flags are an integer, hence the conversion back to qzAxis. The negative
        // flag reverses the chosen axis, so k now points from the eye to the target.
        negative.lookat(eye, target, qzAxis(qzAXIS_Z | qzAXIS_NEGATIVE));
        ExpectPointNear(negative.k(), -dir, 1e-6f);
        ExpectPointNear(negative.o(), ToGlm(eye), 0.0f);
    }
    qzsMatrix3x4 untouched(2.0f);
    // The value 3 selects none of the axes. The block then stays as it was, but the position is
    // still set to the eye, so the call is not a complete no-op.
    untouched.lookat(qzsPoint3f(1, 2, 3), qzsPoint3f(4, 5, 6), qzAxis(3));
    ExpectBlockNear(untouched, glm::mat3(2.0f), 0.0f);
    EXPECT_EQ(untouched.o(), qzsPoint3f(1, 2, 3));
}

TEST(MathMatrix, PerspectiveIsLeftHandedWithAHorizontalField)
{
    qzsMatrix4x4 p;
    // With a 90 degree field the x scale is 1 / tan(45) = 1 and the y scale is that times the
    // aspect, 4/3. Depth uses 101 / (101 - 1) = 1.01 and -1 * 1.01. The 1 at (2, 3) and 0 at (3,
    // 3) copy z into w for the later division.
    p.setPerspective(kPiFloat / 2, 1.0f, 101.0f, 4.0f / 3.0f);
    EXPECT_NEAR(p(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(p(1, 1), 4.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(p(2, 2), 1.01f, 1e-6f);
    EXPECT_NEAR(p(3, 2), -1.01f, 1e-6f);
    EXPECT_EQ(p(2, 3), 1.0f);
    EXPECT_EQ(p(3, 3), 0.0f);

    const struct {
        float fov, nearZ, farZ, aspect;
    } cases[] = {
        {kPiFloat / 2, 1, 101, 4.0f / 3}, {1.0f, 10, 10000, 16.0f / 9}, {0.3f, 0.5f, 50, 1}, {2.5f, 3, 30, 0.75f},
    };
    for (const auto& c : cases) {
        qzsMatrix4x4 m;
        m.setPerspective(c.fov, c.nearZ, c.farZ, c.aspect);
        // GLM takes the vertical field.
        const float fovy = 2.0f * std::atan(std::tan(c.fov / 2) / c.aspect);
        // The engine takes the horizontal angle, so the vertical one is derived from the aspect:
        // 90 degrees at 4/3 gives 2 * atan(1 / (4/3)), about 73.7 degrees.
        ExpectMatrixNear(m.m, glm::perspectiveLH_ZO(fovy, c.aspect, c.nearZ, c.farZ), 1e-4f);
        // Known points: the near and far planes map to depth 0 and 1, the
        // horizontal edge of the field to x = 1.
        const float z = (c.nearZ + c.farZ) / 2;
        // Half the width of the view at distance 1. At depth z the side edge lies at z * t and the
        // top and bottom edges at z * t / aspect, which the last two checks use.
        const float t = std::tan(c.fov / 2);
        EXPECT_NEAR((qzsPoint3f(0.0f, 0.0f, c.nearZ) * m).z, 0.0f, 1e-5f);
        EXPECT_NEAR((qzsPoint3f(0.0f, 0.0f, c.farZ) * m).z, 1.0f, 1e-5f);
        EXPECT_NEAR((qzsPoint3f(z * t, 0.0f, z) * m).x, 1.0f, 1e-5f);
        EXPECT_NEAR((qzsPoint3f(0.0f, -z * t / c.aspect, z) * m).y, -1.0f, 1e-5f);
    }
}

TEST(MathMatrix, OrthographicAndViewportProjections)
{
    const qzsRect r(-3.0f, -1.0f, 5.0f, 2.0f);
    const float n = 2.0f, f = 40.0f;
    // Gives a reference matrix and the window corner that must land on the lower left of the near
    // plane. In the perspective viewport row the x bounds are swapped and negated, which keeps the
    // width but reverses the sign of the off-centre term in GLM's matrix.
    const struct {
        const char* name;
        glm::mat4 expected;
        qzsPoint3f corner;  // maps to (-1, -1, 0)
    } cases[] = {
        {"orthogonal", glm::orthoLH_ZO(-4.0f, 4.0f, -1.5f, 1.5f, n, f), qzsPoint3f(-4.0f, -1.5f, n)},
        {"frustum", glm::orthoLH_ZO(r.x0, r.x1, r.y0, r.y1, n, f), qzsPoint3f(r.x0, r.y0, n)},
        // The viewport forms read y downward: the window spans -y1 to -y0.
        {"orthogonal viewport", glm::orthoLH_ZO(r.x0, r.x1, -r.y1, -r.y0, n, f), qzsPoint3f(r.x0, -r.y1, n)},
        {"perspective viewport", glm::frustumLH_ZO(-r.x1, -r.x0, r.y0, r.y1, n, f), qzsPoint3f(r.x0, -r.y1, n)},
    };
    // Filled in the order of the cases table, since the loop below pairs them by index.
    qzsMatrix4x4 m[4];
    // Takes the full width and height, so 8 and 3 span -4 to 4 and -1.5 to 1.5 around the axis.
    m[0].setOrthogonal(8.0f, 3.0f, n, f);
    // Compared with a parallel projection: x and y do not shrink with depth, unlike the
    // perspective viewport below.
    m[1].setFrustum(r.x0, r.x1, r.y0, r.y1, n, f);
    m[2].setOrthogonalViewport(n, f, r);
    // The rectangle is measured on the near plane. Its edges lie f / n = 20 times further out at
    // the far plane, which is how the last check builds its far corner.
    m[3].setPerspectiveViewport(n, f, r);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectMatrixNear(m[i].m, cases[i].expected, 1e-5f);
        ExpectPointNear(cases[i].corner * m[i], -1.0f, -1.0f, 0.0f, 1e-5f);
    }
    // Far corners of the perspective window scale with depth.
    ExpectPointNear(qzsPoint3f(r.x1 * f / n, -r.y0 * f / n, f) * m[3], 1.0f, 1.0f, 1.0f, 1e-5f);
}

TEST(MathMatrix, ConstructionAndCopyRules)
{
    qzsMatrix3x4 junk;
    // Fills column 3 as well, which an affine matrix holds as (0, 0, 0, 1). The copies below then
    // show which elements a constructor rewrites and which it takes over.
    for (auto& row : junk.m)
        for (float& v : row)
            v = 9.0f;
    // Copy constructors write the affine column (and o = 0 for a 3x3).
    const qzsMatrix3x3 copy3(junk);
    EXPECT_EQ(copy3.getRow(3), qzsPoint3f(0, 0, 0));
    EXPECT_EQ(copy3.m[0][3], 0.0f);
    EXPECT_EQ(copy3.m[3][3], 1.0f);
    EXPECT_EQ(copy3.m[1][2], 9.0f);
    const qzsMatrix3x4 copy4(junk);
    EXPECT_EQ(copy4.o(), qzsPoint3f(9, 9, 9));
    EXPECT_EQ(copy4.m[2][3], 0.0f);
    // Assignment copies all 16 floats.
    qzsMatrix3x4 assigned(1.0f);
    // Assignment carries the bad column along, unlike the copy constructor. setAffine is the call
    // that puts (0, 0, 0, 1) back.
    assigned = junk;
    EXPECT_EQ(assigned.m[2][3], 9.0f);
    assigned.setAffine();
    EXPECT_EQ(assigned.m[2][3], 0.0f);
    EXPECT_EQ(assigned.m[3][3], 1.0f);

    // set forms of a 3x4: the block forms keep o.
    qzsMatrix3x4 m(junk);
    m.set(2.0f);
    EXPECT_EQ(m.o(), qzsPoint3f(9, 9, 9));
    m.set(qzsMatrix3x3(3.0f), qzsPoint3f(1, 2, 3));
    EXPECT_EQ(m.o(), qzsPoint3f(1, 2, 3));
    EXPECT_EQ(m(1, 1), 3.0f);
    m.setIdentity();
    EXPECT_EQ(std::memcmp(m.m, qzMatrix3x4Identity().m, sizeof(m.m)), 0);
    m.setZero();
    EXPECT_EQ(std::memcmp(m.m, qzMatrix3x4Zero().m, sizeof(m.m)), 0);
    ExpectMatrixNear(qzMatrix3x4Identity().m, glm::mat4(1.0f), 0.0f);
    // The zero transform keeps its affine column, so the corner element is 1 and not 0. It maps a
    // point to the origin with w still 1.
    glm::mat4 zeroTransform(0.0f);
    zeroTransform[3][3] = 1.0f;
    ExpectMatrixNear(qzMatrix3x4Zero().m, zeroTransform, 0.0f);

    m.setRow(1, qzsPoint3f(4, 5, 6));
    EXPECT_EQ(m.getRow(1), qzsPoint3f(4, 5, 6));
    EXPECT_EQ(m.j(), qzsPoint3f(4, 5, 6));
    // Writes the z element of rows 0 to 2, so row 1, just set to (4, 5, 6), becomes (4, 5, 8).
    m.setColumn(2, qzsPoint3f(7, 8, 9));
    EXPECT_EQ(m.getColumn(2), qzsPoint3f(7, 8, 9));
    EXPECT_EQ(m(1, 2), 8.0f);
    m.setPosition(qzsPoint3f(1, 1, 2));
    EXPECT_EQ(m.getPosition(), qzsPoint3f(1, 1, 2));

    // 4x4 from a 3x4: block and o, column 3 written.
    const qzsMatrix4x4 full(junk);
    EXPECT_EQ(full(3, 0), 9.0f);
    EXPECT_EQ(full(0, 3), 0.0f);
    EXPECT_EQ(full(3, 3), 1.0f);
    // A 4x4 built from a number puts it on the whole diagonal, the last corner included, so this
    // is not an affine scale by 2.
    EXPECT_EQ(qzsMatrix4x4(2.0f)(3, 3), 2.0f);
}

TEST(MathMatrix, FourByThreeIsTheTransposedTransform)
{
    MathRandom random(38);
    const qzsMatrix3x4 a = random.Affine();
    const qzsMatrix4x3 t(a);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t(r, c), a.m[c][r]);  // row r = (i[r], j[r], k[r], o[r])
    EXPECT_EQ(t.getPosition(), a.o());
    const qzsMatrix3x4 back(t);
    // Twelve floats are the first three rows with their column 3, so this also checks that
    // converting back rewrites the zeros there. The origin row and the corner are checked
    // separately below.
    EXPECT_EQ(std::memcmp(back.m, a.m, 12 * sizeof(float)), 0);
    EXPECT_EQ(back.o(), a.o());
    EXPECT_EQ(back.m[3][3], 1.0f);

    qzsMatrix4x3 d(2.0f);
    EXPECT_EQ(d(0, 0), 2.0f);
    EXPECT_EQ(d(2, 2), 2.0f);
    EXPECT_EQ(d(0, 3), 0.0f);
    d.setPosition(qzsPoint3f(1, 2, 3));
    // Setting three vectors replaces the block alone. Adding the matrix to itself afterwards
    // doubles that identity block, which gives the 2 at (1, 1).
    d.set(qzsPoint3f(1, 0, 0), qzsPoint3f(0, 1, 0), qzsPoint3f(0, 0, 1));
    EXPECT_EQ(d.getPosition(), qzsPoint3f(1, 2, 3));  // position kept
    d += d;
    EXPECT_EQ(d(1, 1), 2.0f);
    EXPECT_EQ((d * 0.5f).getPosition(), qzsPoint3f(1, 2, 3));
    d.setZero();
    EXPECT_EQ(d.getPosition(), qzsPoint3f(0, 0, 0));
}

// An engine object with a matrix and a projection, stored as chunks.
class MatrixHolder : public qzcReference {
    QZ_CLASS(MatrixHolder)
public:
    static constexpr uint32_t kId = 0xFF000301u;

    // Picks the member by chunk id and passes its load result on to the caller. Ids that belong to
    // neither member go to the base class, so the order of the chunks in the file does not matter
    // here.
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override
    {
        if (chunk.id == qzFourCC("mtrx"))
            return matrix.load(storage);
        if (chunk.id == qzFourCC("proj"))
            return projection.load(storage);
        return qzcReference::LoadChunk(chunk, storage);
    }
    // Uses the same two ids that LoadChunk looks for; change them together or the data will no
    // longer reach its member. The base class then adds its own chunks.
    void SaveChunk(qzcStorage* storage) override
    {
        matrix.save(storage, qzFourCC("mtrx"));
        projection.save(storage, qzFourCC("proj"));
        qzcReference::SaveChunk(storage);
    }

    qzsMatrix3x4 matrix;
    qzsMatrix4x4 projection;

protected:
    // Protected, so a test cannot declare an instance directly and obtains one through New() on a
    // qztPtr.
    MatrixHolder() = default;
};
QZ_DEFINE_CLASS(MatrixHolder, MatrixHolder, MatrixHolder::kId, {0})

class MathMatrixChunk : public EngineTest {
protected:
    // The engine is set up before any class is registered. MatrixHolder has to be registered for
    // the loader to rebuild one from its saved form; TearDown undoes the steps in reverse order.
    void SetUp() override
    {
        EngineTest::SetUp();
        RegisterTestClasses();
        ASSERT_EQ(qzRegisterUserClass(MatrixHolder::StaticClass()), qzOK);
    }
    void TearDown() override
    {
        qzUnregisterUserClass(MatrixHolder::StaticClass());
        UnregisterTestClasses();
        EngineTest::TearDown();
    }
};

// Builds the expected payload row by row: 16 floats of 4 bytes give the 64 bytes of a chunk. Each
// float's bits are copied into an integer with memcpy, which keeps them unchanged where a numeric
// conversion would round.
std::string FloatBytes(const float (&m)[4][4])
{
    Bytes bytes;
    for (const auto& row : m)
        for (float v : row) {
            uint32_t word;
            std::memcpy(&word, &v, 4);
            bytes.u32(word);
        }
    return bytes.s;
}

TEST_F(MathMatrixChunk, MatricesTravelAsSixtyFourBytesOfFloats)
{
    qztPtr<MatrixHolder> holder;
    holder.New();
    holder->matrix.setRotationZ(0.5f);
    holder->matrix.o().set(1.0f, 2.0f, 3.0f);
    holder->matrix.m[1][3] = 7.0f;  // column 3 travels too
    holder->projection.setPerspective(1.0f, 1.0f, 100.0f, 1.5f);
    const std::string file = SaveToBytes(holder.get(), 0);

    // A chunk is its tag, a 32-bit length and the payload. The test searches for this sequence
    // anywhere in the file, so it does not depend on what precedes or follows it.
    const std::string matrixChunk = Bytes().tag("mtrx").u32(64).s + FloatBytes(holder->matrix.m);
    const std::string projectionChunk = Bytes().tag("proj").u32(64).s + FloatBytes(holder->projection.m);
    EXPECT_NE(file.find(matrixChunk), std::string::npos);
    EXPECT_NE(file.find(projectionChunk), std::string::npos);

    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    // Both checks are fatal because the static_cast below is valid only for a non-null object that
    // really is a MatrixHolder.
    ASSERT_NE(loaded.get(), nullptr);
    ASSERT_EQ(loaded->Class(), MatrixHolder::StaticClass());
    const MatrixHolder* back = static_cast<MatrixHolder*>(loaded.get());
    // Compared as bytes without a tolerance, since saving and loading must not alter a single bit.
    EXPECT_EQ(std::memcmp(back->matrix.m, holder->matrix.m, 64), 0);
    EXPECT_EQ(back->matrix.m[1][3], 7.0f);
    EXPECT_EQ(std::memcmp(back->projection.m, holder->projection.m, 64), 0);
}

} // namespace
