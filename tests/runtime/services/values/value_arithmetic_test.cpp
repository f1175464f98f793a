// The arithmetic of the value natives against GLM (and double-precision
// references written here), with the conventions scripts see: angles in
// degrees, points as row vectors (p x M), products applying their left
// operand first (A x B is GLM's B * A), quaternions (x, y, z, w) with the
// Hamilton product. Also the documented edge cases: cross products,
// translations, degrees out of _GetRotationYPR, the quaternion of a
// half-turn, both branches of _SetFromMatrix, slerp ends, parallel lines,
// single-component writes and the matrix field numbering.
#include <cmath>

#include "engine/foundation/ptr.h"
#include "engine/foundation/registry.h"
#include "engine/scene/nodes/lines.h"
#include "runtime/services/nodes/debug_draw.h"
#include "tests/engine/foundation/math_oracle.h"
#include "tests/runtime/services/values/value_fixture.h"
#include "tests/support/capture_log.h"

namespace {

// Reference angles are computed in double, so their error stays far below the float tolerances
// they are compared with.
constexpr double kPiDouble = 3.14159265358979323846;
// Suits results of moderate size after one float operation. Checks on larger values or on chains
// of operations widen it or give a bound of their own.
constexpr float kTolerance = 1e-5f;

// The conversion runs in double and rounds to float once, at the end: 180 gives the float nearest
// to pi.
float Radians(float degrees) { return float(double(degrees) * kPiDouble / 180.0); }

glm::vec3 Glm(const qzsPoint3f& p) { return glm::vec3(p.x, p.y, p.z); }

// Operands and results live in numbered slots of the base fixture. A test makes its operands,
// calls a row of a descriptor by name with ARG::Held slots or plain numbers, and reads the outcome
// through the accessors and helpers below. Loops call DropHeld first and then make new objects, so
// no slot number is carried from one pass to the next.
class ValueArithmeticTest : public ValueTest {
protected:
    // The accessors return copies, so a value read from a slot keeps its numbers when a later call
    // changes the object in that slot.
    qzsPoint3f Point3Of(size_t slot) { return At<POINT_3>(slot).Get(); }
    qzsPoint2f Point2Of(size_t slot) { return At<POINT_2>(slot).Get(); }
    qzsQuat QuatOf(size_t slot) { return At<QUATERNION>(slot).Get(); }
    qzsPlane PlaneOf(size_t slot) { return At<PLANE>(slot).Get(); }
    qzsMatrix3x4 MatrixOf(size_t slot) { return At<MATRIX_3X4>(slot).Matrix(); }

    // Calls a row that answers a new object and holds it.
    size_t Made(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments)
    {
        // The helpers that return a value use EXPECT, since ASSERT returns without a value and
        // does not compile in them. The row's name in the message tells which call failed.
        EXPECT_TRUE(Call(descriptor, row, self, arguments)) << row;
        return HoldResult();
    }
    // For rows that answer a number. The argument list may be left out, as getters and lengths
    // need nothing but the object itself.
    float Number(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments = {})
    {
        EXPECT_TRUE(Call(descriptor, row, self, arguments)) << row;
        return ResultFloat();
    }
    bool Boolean(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments)
    {
        EXPECT_TRUE(Call(descriptor, row, self, arguments)) << row;
        // The type is checked as well as the value, so a row that answered the number 1 in place
        // of true would fail.
        EXPECT_EQ(Result().type, TYPE_BOOLEAN);
        return Result().GetBoolean();
    }
    // For rows that change their object in place. These must leave the result empty, which
    // separates "+=" from "+", whose answer is a new object.
    void Do(NATIVE_FUNCTION& descriptor, const char* row, size_t self, const std::vector<ARG>& arguments = {})
    {
        EXPECT_TRUE(Call(descriptor, row, self, arguments)) << row;
        EXPECT_EQ(Result().type, TYPE_NONE) << row << " leaves the result empty";
    }
    // The floats of a result list.
    std::vector<float> ListFloats()
    {
        // A result that is not a list gives an empty vector, so callers check the size before they
        // index it.
        std::vector<float> floats;
        EXPECT_EQ(Result().type, TYPE_LIST);
        if (Result().type == TYPE_LIST)
            for (uint32_t i = 0; i < Result().GetList()->Count(); ++i)
                floats.push_back(Result().GetList()->At(i).AsFloat());
        return floats;
    }
};

TEST_F(ValueArithmeticTest, Point3SumsProductsAndLengthsMatchGlm)
{
    MathRandom random(61);
    for (int n = 0; n < 20; ++n) {
        DropHeld();
        const qzsPoint3f a = random.Point(50.0f), b = random.Point(50.0f);
        const size_t pa = NewPoint3(a.x, a.y, a.z), pb = NewPoint3(b.x, b.y, b.z);
        ExpectPointNear(Point3Of(Made(Point3Descriptor(), "+", pa, {ARG::Held(pb)})), Glm(a) + Glm(b), kTolerance);
        ExpectPointNear(Point3Of(Made(Point3Descriptor(), "-", pa, {ARG::Held(pb)})), Glm(a) - Glm(b), kTolerance);
        // Cross and dot products multiply coordinates, and rounding grows with size: near 2000
        // neighbouring floats are about 1.2e-4 apart, more than kTolerance allows. Hence the wider
        // bound of 1e-2 here and in the next check.
        ExpectPointNear(Point3Of(Made(Point3Descriptor(), "*", pa, {ARG::Held(pb)})), glm::cross(Glm(a), Glm(b)), 1e-2f);
        EXPECT_NEAR(Number(Point3Descriptor(), ".", pa, {ARG::Held(pb)}), glm::dot(Glm(a), Glm(b)), 1e-2f);
        EXPECT_NEAR(Number(Point3Descriptor(), "_Length", pa), glm::length(Glm(a)), kTolerance * 50);
        // The operands are left as they were.
        ExpectPointNear(Point3Of(pa), Glm(a), 0.0f);
        ExpectPointNear(Point3Of(pb), Glm(b), 0.0f);

        // A separate copy of a takes the in-place forms, so pa keeps its value and can restore the
        // copy through _Set further down.
        const size_t c = NewPoint3(a.x, a.y, a.z);
        Do(Point3Descriptor(), "+=", c, {ARG::Held(pb)});
        ExpectPointNear(Point3Of(c), Glm(a) + Glm(b), kTolerance);
        Do(Point3Descriptor(), "-=", c, {ARG::Held(pb)});
        // The first subtraction undoes the sum and gives a again, the second gives a - b. Three
        // rounded steps in a row are the reason for the bound of 1e-4.
        Do(Point3Descriptor(), "-=", c, {ARG::Held(pb)});
        ExpectPointNear(Point3Of(c), Glm(a) - Glm(b), 1e-4f);
        Do(Point3Descriptor(), "_Set", c, {ARG::Held(pa)});
        Do(Point3Descriptor(), "*=", c, {ARG::Held(pb)});
        ExpectPointNear(Point3Of(c), glm::cross(Glm(a), Glm(b)), 1e-2f);
        Do(Point3Descriptor(), "_Set", c, {ARG::Held(pa)});
        Do(Point3Descriptor(), "_Normalize", c);
        ExpectPointNear(Point3Of(c), glm::normalize(Glm(a)), 1e-6f);
        // An integer argument is accepted as a factor, and a negative one turns the direction
        // round: the unit vector comes out with length 3, pointing the other way.
        Do(Point3Descriptor(), "_Scale", c, {ARG::Int(-3)});
        ExpectPointNear(Point3Of(c), glm::normalize(Glm(a)) * -3.0f, 1e-5f);
    }
}

TEST_F(ValueArithmeticTest, Point3CrossOfXAndYIsZInBothForms)
{
    const size_t x = NewPoint3(1, 0, 0), y = NewPoint3(0, 1, 0);
    EXPECT_EQ(Fields(At<POINT_3>(Made(Point3Descriptor(), "*", x, {ARG::Held(y)}))), (std::vector<float>{0, 0, 1}));
    // The in-place form reads components that it also writes. With x overwritten by 0 too early, z
    // would become 0 * 1 - 0 * 0 = 0 in place of 1 * 1 - 0 * 0 = 1.
    Do(Point3Descriptor(), "*=", x, {ARG::Held(y)});
    EXPECT_EQ(Fields(At<POINT_3>(x)), (std::vector<float>{0, 0, 1}));
}

TEST_F(ValueArithmeticTest, Point3ThroughAMatrixIsARowVectorWithThePosition)
{
    // Identity rotation, o (1, 2, 3): a translation.
    qzsMatrix3x4 translate(1.0f);
    translate.o().set(1.0f, 2.0f, 3.0f);
    const size_t p = NewPoint3(10, 20, 30);
    const size_t m = NewMatrix(translate);
    // The row "*" gives a cross product for a point and a transform for a matrix, so the type of
    // the argument picks the operation. Here each coordinate gains its offset, such as 10 + 1 =
    // 11.
    EXPECT_EQ(Fields(At<POINT_3>(Made(Point3Descriptor(), "*", p, {ARG::Held(m)}))), (std::vector<float>{11, 22, 33}));

    MathRandom random(62);
    for (int n = 0; n < 10; ++n) {
        DropHeld();
        const qzsMatrix3x4 a = random.Affine();
        const qzsPoint3f v = random.Point(20.0f);
        const size_t pv = NewPoint3(v.x, v.y, v.z), ma = NewMatrix(a);
        // The fourth component 1 makes the translation count; with 0 the vector would be rotated
        // and scaled but not moved.
        const glm::vec4 expected = ToGlm(a) * glm::vec4(Glm(v), 1.0f);
        ExpectPointNear(Point3Of(Made(Point3Descriptor(), "*", pv, {ARG::Held(ma)})), glm::vec3(expected), 1e-3f);
        // The point in the frame of a rigid matrix: through its inverse.
        qzsMatrix3x4 rigid(1.0f);
        // A unit quaternion and a position give a matrix without scale or shear, the kind of frame
        // _FromRepere is checked with. The reference uses GLM's general inverse, so it does not
        // depend on that property.
        rigid.setRotation(random.UnitQuat());
        rigid.o() = random.Point(100.0f);
        const size_t mr = NewMatrix(rigid);
        const glm::vec4 local = glm::inverse(ToGlm(rigid)) * glm::vec4(Glm(v), 1.0f);
        ExpectPointNear(Point3Of(Made(Point3Descriptor(), "_FromRepere", pv, {ARG::Held(mr)})), glm::vec3(local), 1e-3f);
    }
}

TEST_F(ValueArithmeticTest, Point3ComponentsAndEquality)
{
    // The numbers used are exact in binary, so the fields are compared without a tolerance.
    // Integer and float arguments are mixed to show that the setters take both.
    const size_t p = NewPoint3(1, 2, 3);
    Do(Point3Descriptor(), "_SetZ", p, {ARG::Float(7.5f)});
    EXPECT_EQ(Fields(At<POINT_3>(p)), (std::vector<float>{1, 2, 7.5f}));
    Do(Point3Descriptor(), "_SetX", p, {ARG::Int(-4)});
    Do(Point3Descriptor(), "_SetY", p, {ARG::Float(0.25f)});
    EXPECT_EQ(Fields(At<POINT_3>(p)), (std::vector<float>{-4, 0.25f, 7.5f}));
    EXPECT_EQ(Number(Point3Descriptor(), "_GetX", p), -4.0f);
    EXPECT_EQ(Number(Point3Descriptor(), "_GetY", p), 0.25f);
    EXPECT_EQ(Number(Point3Descriptor(), "_GetZ", p), 7.5f);
    Do(Point3Descriptor(), "_SetXYZ", p, {ARG::Int(1), ARG::Float(2.5f), ARG::Int(-3)});
    EXPECT_EQ(Fields(At<POINT_3>(p)), (std::vector<float>{1, 2.5f, -3}));

    struct CASE {
        qzsPoint3f a, b;
        bool equal;
    };
    // Equality follows float comparison, component by component and without a tolerance: 3.0000002
    // is one float step above 3 and differs, -0 equals 0, and a point holding a NaN is not equal
    // even to one built from the same numbers.
    const float nan = std::nanf("");
    const CASE cases[] = {
        {qzsPoint3f(1.0f, 2.0f, 3.0f), qzsPoint3f(1.0f, 2.0f, 3.0f), true},
        {qzsPoint3f(1.0f, 2.0f, 3.0f), qzsPoint3f(1.0f, 2.0f, 3.0000002f), false},
        {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(-0.0f, 0.0f, 0.0f), true},
        {qzsPoint3f(nan, 0.0f, 0.0f), qzsPoint3f(nan, 0.0f, 0.0f), false},
        {qzsPoint3f(1.0f, 2.0f, 3.0f), qzsPoint3f(3.0f, 2.0f, 1.0f), false},
    };
    for (const CASE& c : cases) {
        DropHeld();
        const size_t a = NewPoint3(c.a.x, c.a.y, c.a.z), b = NewPoint3(c.b.x, c.b.y, c.b.z);
        EXPECT_EQ(Boolean(Point3Descriptor(), "=", a, {ARG::Held(b)}), c.equal);
    }
}

TEST_F(ValueArithmeticTest, Point2ArithmeticAndThePlanarCrossProduct)
{
    MathRandom random(63);
    for (int n = 0; n < 10; ++n) {
        DropHeld();
        const glm::vec2 a(random.Uniform(-9, 9), random.Uniform(-9, 9)), b(random.Uniform(-9, 9), random.Uniform(-9, 9));
        const size_t pa = NewPoint2(a.x, a.y), pb = NewPoint2(b.x, b.y);
        // The planar product is the z component of the 3D cross product with both z set to 0, a.x
        // * b.y - a.y * b.x. For example (3, 4) and (1, 2) give 3 * 2 - 4 * 1 = 2, stored as (2,
        // 2).
        const float cross = glm::cross(glm::vec3(a, 0), glm::vec3(b, 0)).z;
        const qzsPoint2f sum = Point2Of(Made(Point2Descriptor(), "+", pa, {ARG::Held(pb)}));
        EXPECT_NEAR(sum.x, a.x + b.x, kTolerance);
        EXPECT_NEAR(sum.y, a.y + b.y, kTolerance);
        const qzsPoint2f difference = Point2Of(Made(Point2Descriptor(), "-", pa, {ARG::Held(pb)}));
        EXPECT_NEAR(difference.x, a.x - b.x, kTolerance);
        EXPECT_NEAR(difference.y, a.y - b.y, kTolerance);
        const qzsPoint2f product = Point2Of(Made(Point2Descriptor(), "*", pa, {ARG::Held(pb)}));
        EXPECT_NEAR(product.x, cross, 1e-4f);
        EXPECT_EQ(product.x, product.y) << "both components hold the cross product";
        EXPECT_NEAR(Number(Point2Descriptor(), ".", pa, {ARG::Held(pb)}), glm::dot(a, b), 1e-4f);
        EXPECT_NEAR(Number(Point2Descriptor(), "_Length", pa), glm::length(a), 1e-5f);
        Do(Point2Descriptor(), "*=", pa, {ARG::Held(pb)});
        // Compared exactly with the result of "*": both forms have to compute the product the same
        // way, and y must not be worked out from an x already overwritten.
        EXPECT_EQ(Point2Of(pa).x, product.x);
        EXPECT_EQ(Point2Of(pa).y, product.x);
        // The product has replaced the contents of pa, so a is written back before it is
        // normalized.
        Do(Point2Descriptor(), "_SetXY", pa, {ARG::Float(a.x), ARG::Float(a.y)});
        Do(Point2Descriptor(), "_Normalize", pa);
        EXPECT_NEAR(Point2Of(pa).x, glm::normalize(a).x, 1e-6f);
        EXPECT_NEAR(Point2Of(pa).y, glm::normalize(a).y, 1e-6f);
        Do(Point2Descriptor(), "+=", pa, {ARG::Held(pb)});
        Do(Point2Descriptor(), "-=", pa, {ARG::Held(pb)});
        // Adding and then subtracting b returns to the unit vector except for two roundings, so
        // this bound is wider than the one right after _Normalize.
        EXPECT_NEAR(Point2Of(pa).x, glm::normalize(a).x, 1e-5f);
        Do(Point2Descriptor(), "_Scale", pa, {ARG::Float(2.0f)});
        EXPECT_NEAR(Point2Of(pa).y, 2.0f * glm::normalize(a).y, 1e-5f);
    }
    const size_t p = NewPoint2(3, 4);
    Do(Point2Descriptor(), "_SetX", p, {ARG::Int(5)});
    EXPECT_EQ(Fields(At<POINT_2>(p)), (std::vector<float>{5, 4}));
    Do(Point2Descriptor(), "_SetY", p, {ARG::Int(6)});
    EXPECT_EQ(Number(Point2Descriptor(), "_GetX", p), 5.0f);
    EXPECT_EQ(Number(Point2Descriptor(), "_GetY", p), 6.0f);
    const size_t q = NewPoint2(5, 6);
    EXPECT_TRUE(Boolean(Point2Descriptor(), "=", p, {ARG::Held(q)}));
    // Only y changes, from 6 to 6.5, so the comparison that held before must now fail because of y
    // alone.
    Do(Point2Descriptor(), "_Set", q, {ARG::Held(NewPoint2(5, 6.5f))});
    EXPECT_FALSE(Boolean(Point2Descriptor(), "=", p, {ARG::Held(q)}));
}

TEST_F(ValueArithmeticTest, QuaternionProductsMatricesAndRotationsMatchGlm)
{
    MathRandom random(64);
    for (int n = 0; n < 20; ++n) {
        DropHeld();
        // Unit quaternions keep each component within -1 and 1, so one product or sum rounds by
        // far less than the bound of 1e-6.
        const qzsQuat a = random.UnitQuat(), b = random.UnitQuat();
        const size_t qa = NewQuaternion(a.x, a.y, a.z, a.w), qb = NewQuaternion(b.x, b.y, b.z, b.w);
        ExpectQuatNear(QuatOf(Made(QuaternionDescriptor(), "*", qa, {ARG::Held(qb)})), ToGlm(a) * ToGlm(b), 1e-6f);
        ExpectQuatNear(QuatOf(Made(QuaternionDescriptor(), "+", qa, {ARG::Held(qb)})), ToGlm(a) + ToGlm(b), 1e-6f);
        ExpectQuatNear(QuatOf(Made(QuaternionDescriptor(), "-", qa, {ARG::Held(qb)})), ToGlm(a) - ToGlm(b), 1e-6f);
        // Its matrix rotates row vectors as GLM's rotates column vectors.
        const qzsMatrix3x4 m = MatrixOf(Made(QuaternionDescriptor(), "_GetMatrix", qa, {}));
        ExpectMatrixNear(m.m, glm::mat4_cast(ToGlm(a)), 1e-6f);
        // And back: the same rotation (the quaternion up to its sign).
        const size_t back = NewQuaternion(0, 0, 0, 0);
        // The inner call runs first and its matrix is held in a slot, which the outer call then
        // takes as its argument. The target starts as all zeros, so a call that wrote nothing
        // would fail.
        Do(QuaternionDescriptor(), "_SetFromMatrix", back, {ARG::Held(Made(QuaternionDescriptor(), "_GetMatrix", qa, {}))});
        // A quaternion and its negative describe the same rotation. Where the two w have opposite
        // signs, such as 0.6 and -0.6 with the product -0.36, the reference is negated before the
        // comparison.
        const glm::quat expected = ToGlm(a).w * ToGlm(QuatOf(back)).w >= 0 ? ToGlm(a) : -ToGlm(a);
        ExpectQuatNear(QuatOf(back), expected, 1e-5f);
        // In place.
        Do(QuaternionDescriptor(), "*=", qa, {ARG::Held(qb)});
        ExpectQuatNear(QuatOf(qa), ToGlm(a) * ToGlm(b), 1e-6f);
        Do(QuaternionDescriptor(), "_Set", qa, {ARG::Held(qb)});
        // Adding b to itself must give 2b, of length 2: sums are not normalized. The subtraction
        // that follows leads back to b.
        Do(QuaternionDescriptor(), "+=", qa, {ARG::Held(qb)});
        ExpectQuatNear(QuatOf(qa), ToGlm(b) * 2.0f, 1e-6f);
        Do(QuaternionDescriptor(), "-=", qa, {ARG::Held(qb)});
        ExpectQuatNear(QuatOf(qa), ToGlm(b), 1e-6f);
        // Three times a unit quaternion has length 3, and normalizing it must return the original
        // with its sign unchanged.
        Do(QuaternionDescriptor(), "_SetXYZW", qa, {ARG::Float(a.x * 3), ARG::Float(a.y * 3), ARG::Float(a.z * 3), ARG::Float(a.w * 3)});
        EXPECT_NEAR(Number(QuaternionDescriptor(), "_Length", qa), 3.0f, 1e-5f);
        Do(QuaternionDescriptor(), "_Normalize", qa);
        ExpectQuatNear(QuatOf(qa), ToGlm(a), 1e-6f);

        // An axis and degrees; the axis is used as given.
        const qzsPoint3f axis = random.Point(1.0f);
        const float degrees = random.Uniform(-360.0f, 360.0f);
        const size_t q = NewQuaternion(0, 0, 0, 0);
        Do(QuaternionDescriptor(), "_SetFromVectorRotation", q, {ARG::Held(NewPoint3(axis.x, axis.y, axis.z)), ARG::Float(degrees)});
        // The quaternion takes half of the angle, hence 360 in place of 180. Since the axis is not
        // normalized, its length stays in x, y and z, while w depends on the angle alone.
        const double half = double(degrees) * kPiDouble / 360.0;
        const qzsQuat got = QuatOf(q);
        EXPECT_NEAR(got.x, axis.x * std::sin(half), 1e-5);
        EXPECT_NEAR(got.y, axis.y * std::sin(half), 1e-5);
        EXPECT_NEAR(got.z, axis.z * std::sin(half), 1e-5);
        EXPECT_NEAR(got.w, std::cos(half), 1e-5);
        // glm::angleAxis expects a unit axis, so the comparison with it needs the normalized one.
        const glm::vec3 unit = glm::normalize(Glm(axis));
        Do(QuaternionDescriptor(), "_SetFromVectorRotation", q, {ARG::Held(NewPoint3(unit.x, unit.y, unit.z)), ARG::Float(degrees)});
        ExpectQuatNear(QuatOf(q), glm::angleAxis(Radians(degrees), unit), 1e-5f);
    }
}

TEST_F(ValueArithmeticTest, AHalfTurnAboutZIsZeroZeroOneZero)
{
    // Starting from nines shows that all four components are written. With an axis of (0, 0, 1) x
    // and y are products with 0 and exact, while z and w come from the sine and cosine of a
    // rounded 90 degrees and get a small tolerance.
    const size_t q = NewQuaternion(9, 9, 9, 9);
    Do(QuaternionDescriptor(), "_SetFromVectorRotation", q, {ARG::Held(NewPoint3(0, 0, 1)), ARG::Int(180)});
    const qzsQuat got = QuatOf(q);
    EXPECT_EQ(got.x, 0.0f);
    EXPECT_EQ(got.y, 0.0f);
    EXPECT_NEAR(got.z, 1.0f, 1e-7f);
    EXPECT_NEAR(got.w, 0.0f, 1e-7f);
}

// Each branch of _SetFromMatrix gives back the matrix's rotation: the trace
// (identity, small turns) and the largest diagonal element on x, y or z
// (half-turns about each axis).
TEST_F(ValueArithmeticTest, SetFromMatrixThenGetMatrixKeepsTheRotationInEveryBranch)
{
    struct CASE {
        const char* name;
        glm::mat4 rotation;
    };
    // The trace is 3 for the identity and about 2.73 for 30 degrees, but -1 for a half-turn, whose
    // largest diagonal element lies on its axis. The last case has a trace of about -0.97 with x
    // and y equal up to rounding, near 0.0076, so the choice between them must not matter.
    const CASE cases[] = {
        {"identity", glm::mat4(1.0f)},
        {"30 about z", glm::eulerAngleZ(Radians(30))},
        {"180 about x", glm::eulerAngleX(Radians(180))},
        {"180 about y", glm::eulerAngleY(Radians(180))},
        {"180 about z", glm::eulerAngleZ(Radians(180))},
        {"170 about (1 1 0)", glm::rotate(glm::mat4(1.0f), Radians(170), glm::vec3(1, 1, 0))},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        DropHeld();
        // GLM's first index is the column and the engine's is the row. Copying with the same
        // indices therefore turns each GLM column into a row, which is the change from column to
        // row vectors.
        qzsMatrix3x4 m(1.0f);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                m.m[r][col] = c.rotation[r][col];
        const size_t q = NewQuaternion(0, 0, 0, 0);
        Do(QuaternionDescriptor(), "_SetFromMatrix", q, {ARG::Held(NewMatrix(m))});
        // The length is checked on the quaternion itself, apart from the comparison of the matrix
        // made from it.
        EXPECT_NEAR(glm::length(ToGlm(QuatOf(q))), 1.0f, 1e-5f);
        const qzsMatrix3x4 back = MatrixOf(Made(QuaternionDescriptor(), "_GetMatrix", q, {}));
        ExpectMatrixNear(back.m, c.rotation, 1e-5f);
    }
    // A quaternion of length 0 has the identity as its matrix.
    const size_t zero = NewQuaternion(0, 0, 0, 0);
    // The division by the length has to be avoided here. The tolerance of 0 asks for the exact
    // identity, with no NaN and no rounding.
    ExpectMatrixNear(MatrixOf(Made(QuaternionDescriptor(), "_GetMatrix", zero, {})).m, glm::mat4(1.0f), 0.0f);
}

TEST_F(ValueArithmeticTest, SlerpRunsFromTheFirstToTheSecondWithoutFlippingSigns)
{
    MathRandom random(65);
    for (int n = 0; n < 20; ++n) {
        DropHeld();
        const qzsQuat a = random.UnitQuat(), b = random.UnitQuat();
        const size_t qa = NewQuaternion(a.x, a.y, a.z, a.w), qb = NewQuaternion(b.x, b.y, b.z, b.w);
        const size_t q = NewQuaternion(0, 0, 0, 0);
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            Do(QuaternionDescriptor(), "_Slerp", q, {ARG::Held(qa), ARG::Held(qb), ARG::Float(t)});
            // glm::mix interpolates along the arc it is given (no sign flip),
            // the longer way when the cosine is negative.
            ExpectQuatNear(QuatOf(q), glm::mix(ToGlm(a), ToGlm(b), t), 1e-4f);
        }
        // The ends are checked again with integer arguments and a tighter bound, since at 0 and 1
        // the result must be one of the inputs and not merely near it.
        Do(QuaternionDescriptor(), "_Slerp", q, {ARG::Held(qa), ARG::Held(qb), ARG::Int(0)});
        ExpectQuatNear(QuatOf(q), ToGlm(a), 1e-6f);
        Do(QuaternionDescriptor(), "_Slerp", q, {ARG::Held(qa), ARG::Held(qb), ARG::Int(1)});
        ExpectQuatNear(QuatOf(q), ToGlm(b), 1e-6f);
    }
    // Opposite quaternions turn through the perpendicular one
    // (-q1.y, q1.x, -q1.w, q1.z): at t the mix sin((1-t) pi/2) q1 + sin(t pi/2) p.
    const qzsQuat a(0.1f, 0.7f, -0.1f, 0.7f);
    const size_t qa = NewQuaternion(a.x, a.y, a.z, a.w), qb = NewQuaternion(-a.x, -a.y, -a.z, -a.w);
    const size_t q = NewQuaternion(0, 0, 0, 0);
    Do(QuaternionDescriptor(), "_Slerp", q, {ARG::Held(qa), ARG::Held(qb), ARG::Float(0.5f)});
    // At t = 0.5 both weights are sin(pi/4), about 0.7071. That gives x = 0.7071 * (0.1 - 0.7),
    // about -0.424, and y = 0.7071 * (0.7 + 0.1), about 0.566.
    const double s = std::sin(0.5 * kPiDouble / 2);
    const qzsQuat got = QuatOf(q);
    EXPECT_NEAR(got.x, s * a.x + s * -a.y, 1e-6);
    EXPECT_NEAR(got.y, s * a.y + s * a.x, 1e-6);
    EXPECT_NEAR(got.z, s * a.z + s * -a.w, 1e-6);
    EXPECT_NEAR(got.w, s * a.w + s * a.z, 1e-6);
}

TEST_F(ValueArithmeticTest, QuaternionComponentWritesChangeOneComponent)
{
    // The four start values differ, so a write to a wrong component shows. The fields are compared
    // as a whole after the first two writes and through the getters once all four are done.
    const size_t q = NewQuaternion(1, 2, 3, 4);
    Do(QuaternionDescriptor(), "_SetW", q, {ARG::Int(9)});
    EXPECT_EQ(Fields(At<QUATERNION>(q)), (std::vector<float>{1, 2, 3, 9}));
    Do(QuaternionDescriptor(), "_SetZ", q, {ARG::Int(8)});
    EXPECT_EQ(Fields(At<QUATERNION>(q)), (std::vector<float>{1, 2, 8, 9}));
    Do(QuaternionDescriptor(), "_SetX", q, {ARG::Int(6)});
    Do(QuaternionDescriptor(), "_SetY", q, {ARG::Int(7)});
    const float expected[4] = {6, 7, 8, 9};
    const char* const getters[4] = {"_GetX", "_GetY", "_GetZ", "_GetW"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Number(QuaternionDescriptor(), getters[i], q), expected[i]);
    // The second quaternion differs in the sign of w alone, so a comparison that skipped w or
    // looked at magnitudes would fail.
    const size_t same = NewQuaternion(6, 7, 8, 9), other = NewQuaternion(6, 7, 8, -9);
    EXPECT_TRUE(Boolean(QuaternionDescriptor(), "=", q, {ARG::Held(same)}));
    EXPECT_FALSE(Boolean(QuaternionDescriptor(), "=", q, {ARG::Held(other)}));
}

TEST_F(ValueArithmeticTest, PlanesThroughPointsAndTheirIntersections)
{
    const size_t plane = NewPlane(0, 0, 1, 0);
    const glm::vec3 a(1, 2, 3), b(4, -1, 3.5f), c(-2, 0.5f, 6);
    // The order of the points sets the side the normal points to: it follows (b - a) x (c - a),
    // and swapping b and c would reverse both the normal and d.
    Do(PlaneDescriptor(), "_SetABC", plane,
       {ARG::Held(NewPoint3(a.x, a.y, a.z)), ARG::Held(NewPoint3(b.x, b.y, b.z)), ARG::Held(NewPoint3(c.x, c.y, c.z))});
    const glm::vec3 normal = glm::normalize(glm::cross(b - a, c - a));
    qzsPlane got = PlaneOf(plane);
    ExpectPointNear(got.normal, normal, 1e-6f);
    // A point p lies on the plane when normal . p + d = 0, so d is minus the normal's dot product
    // with any of the three points.
    EXPECT_NEAR(got.d, -glm::dot(normal, a), 1e-5f);

    // Through a point with a normal kept as given.
    Do(PlaneDescriptor(), "_SetVN", plane, {ARG::Held(NewPoint3(0, 0, 5)), ARG::Held(NewPoint3(0, 0, 2))});
    // d is -(2 * 5) = -10 with the normal left at length 2. The plane is still z = 5, since 2z -
    // 10 = 0, and the next intersection relies on that.
    EXPECT_EQ(Fields(At<PLANE>(plane)), (std::vector<float>{0, 0, 2, -10}));

    // The line through (1, 1, 0) and (1, 1, 10) meets z = 5 at (1, 1, 5).
    ASSERT_TRUE(Call(PlaneDescriptor(), "_IntersectLine", plane, {ARG::Held(NewPoint3(1, 1, 0)), ARG::Held(NewPoint3(1, 1, 10))}));
    ASSERT_EQ(Result().type, TYPE_LIST);
    // The count is asserted before the second entry is read, because a line that misses the plane
    // gives a list without a point.
    ASSERT_EQ(Result().GetList()->Count(), 2u);
    EXPECT_EQ(Result().GetList()->At(0).type, TYPE_BOOLEAN);
    EXPECT_TRUE(Result().GetList()->At(0).GetBoolean());
    NATIVE_OBJECT* point = Result().GetList()->At(1).GetObject();
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->GetClassName(), "Point3");
    ExpectPointNear(static_cast<POINT_3*>(point)->Get(), 1.0f, 1.0f, 5.0f, 1e-6f);

    // An oblique line, against a double-precision reference.
    Do(PlaneDescriptor(), "_SetXYZD", plane, {ARG::Float(0.6f), ARG::Float(0.0f), ARG::Float(0.8f), ARG::Float(-2.0f)});
    const glm::dvec3 p0(3, 1, -4), p1(-1, 2, 7);
    ASSERT_TRUE(Call(PlaneDescriptor(), "_IntersectLine", plane,
                     {ARG::Held(NewPoint3(3, 1, -4)), ARG::Held(NewPoint3(-1, 2, 7))}));
    const glm::dvec3 n(0.6, 0.0, 0.8);
    // The parameter solves n . (p0 + t (p1 - p0)) = 2. Here n . p0 = -1.4 and n . (p1 - p0) = 6.4,
    // so t = 3.4 / 6.4 = 0.53125 and the point is (0.875, 1.53125, 1.84375).
    const double t = -(glm::dot(n, p0) - 2.0) / glm::dot(n, p1 - p0);
    const glm::dvec3 expected = p0 + (p1 - p0) * t;
    ExpectPointNear(static_cast<POINT_3*>(Result().GetList()->At(1).GetObject())->Get(), glm::vec3(expected), 1e-5f);

    // A line parallel to the plane: [false] only.
    ASSERT_TRUE(Call(PlaneDescriptor(), "_IntersectLine", plane,
                     {ARG::Held(NewPoint3(0, 0, 0)), ARG::Held(NewPoint3(0, 1, 0))}));
    // The direction (0, 1, 0) is perpendicular to the normal (0.6, 0, 0.8), so the divisor is 0.
    // The answer then holds the flag alone, and a script has to test it before it takes a second
    // entry.
    ASSERT_EQ(Result().type, TYPE_LIST);
    ASSERT_EQ(Result().GetList()->Count(), 1u);
    EXPECT_FALSE(Result().GetList()->At(0).GetBoolean());

    const char* const setters[4] = {"_SetX", "_SetY", "_SetZ", "_SetD"};
    const char* const getters[4] = {"_GetX", "_GetY", "_GetZ", "_GetD"};
    // Each setter writes a different number, 10 to 13, so the copy made after the loop also shows
    // whether one of them overwrote another's component.
    for (int i = 0; i < 4; ++i) {
        Do(PlaneDescriptor(), setters[i], plane, {ARG::Int(10 + i)});
        EXPECT_EQ(Number(PlaneDescriptor(), getters[i], plane), float(10 + i));
    }
    const size_t copy = NewPlane(0, 0, 1, 0);
    Do(PlaneDescriptor(), "_Set", copy, {ARG::Held(plane)});
    EXPECT_EQ(Fields(At<PLANE>(copy)), (std::vector<float>{10, 11, 12, 13}));
}

TEST_F(ValueArithmeticTest, MatrixSumsAndProductsApplyTheLeftOperandFirst)
{
    MathRandom random(66);
    for (int n = 0; n < 10; ++n) {
        DropHeld();
        const qzsMatrix3x4 a = random.Affine(), b = random.Affine();
        const size_t ma = NewMatrix(a), mb = NewMatrix(b);
        const glm::mat4 ga = ToGlm(a), gb = ToGlm(b);
        // GLM applies the right-hand factor first and the natives the left-hand one, so the
        // reference has its factors in reverse order.
        ExpectMatrixNear(MatrixOf(Made(Matrix3x4Descriptor(), "*", ma, {ARG::Held(mb)})).m, gb * ga, 1e-3f);
        glm::mat4 sum = ga + gb, difference = ga - gb;
        // Adding the GLM matrices makes the corner 1 + 1 = 2 and subtracting makes it 0, while a
        // 3x4 matrix stands for a fourth column that does not take part in the sum.
        sum[3][3] = difference[3][3] = 1.0f;  // fourth floats 0, 0, 0, 1
        ExpectMatrixNear(MatrixOf(Made(Matrix3x4Descriptor(), "+", ma, {ARG::Held(mb)})).m, sum, 1e-4f);
        ExpectMatrixNear(MatrixOf(Made(Matrix3x4Descriptor(), "-", ma, {ARG::Held(mb)})).m, difference, 1e-4f);
        const size_t c = NewMatrix(a);
        Do(Matrix3x4Descriptor(), "*=", c, {ARG::Held(mb)});
        ExpectMatrixNear(MatrixOf(c).m, gb * ga, 1e-3f);
        Do(Matrix3x4Descriptor(), "_Set", c, {ARG::Held(ma)});
        // Here the operand is the object being written. Rows stored before all products were taken
        // would feed new values into the later ones and miss ga * ga.
        Do(Matrix3x4Descriptor(), "*=", c, {ARG::Held(c)});  // itself, through a temporary
        ExpectMatrixNear(MatrixOf(c).m, ga * ga, 1e-2f);
        Do(Matrix3x4Descriptor(), "_Set", c, {ARG::Held(ma)});
        Do(Matrix3x4Descriptor(), "+=", c, {ARG::Held(mb)});
        ExpectMatrixNear(MatrixOf(c).m, sum, 1e-4f);
        Do(Matrix3x4Descriptor(), "-=", c, {ARG::Held(mb)});
        // Two subtractions lead from a + b back to a and on to a - b, with the rounding of all
        // three steps in the result.
        Do(Matrix3x4Descriptor(), "-=", c, {ARG::Held(mb)});
        ExpectMatrixNear(MatrixOf(c).m, difference, 1e-3f);

        // Rigid transforms: their transverse is their inverse.
        qzsMatrix3x4 rigid(1.0f);
        // The transverse is compared with the true inverse, which holds for a rotation with a
        // position. The affine matrices a and b are not used for this check.
        rigid.setRotation(random.UnitQuat());
        rigid.o() = random.Point(100.0f);
        const size_t mr = NewMatrix(rigid);
        ExpectMatrixNear(MatrixOf(Made(Matrix3x4Descriptor(), "_GetTransverse", mr, {})).m, glm::inverse(ToGlm(rigid)), 1e-4f);
        // a seen from the frame: inverse(rigid) x a, GLM a * inverse(rigid).
        ExpectMatrixNear(MatrixOf(Made(Matrix3x4Descriptor(), "_FromRepere", ma, {ARG::Held(mr)})).m,
                         ga * glm::inverse(ToGlm(rigid)), 1e-3f);
        // The in-place form overwrites the frame, so it comes after _FromRepere has used it.
        Do(Matrix3x4Descriptor(), "_Transverse", mr);
        ExpectMatrixNear(MatrixOf(mr).m, glm::inverse(ToGlm(rigid)), 1e-4f);
    }
}

TEST_F(ValueArithmeticTest, MatrixRotationsTakeDegrees)
{
    MathRandom random(67);
    const qzsMatrix3x4 a = random.Affine();
    const glm::mat4 ga = ToGlm(a);
    const float degrees = 37.0f;
    // The order of the rotations matches the axis letters below, so one index picks both the
    // reference and the row names.
    const glm::mat4 rotations[3] = {glm::eulerAngleX(Radians(degrees)), glm::eulerAngleY(Radians(degrees)),
                                    glm::eulerAngleZ(Radians(degrees))};
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axes[axis]);
        DropHeld();
        // Each of the three rows changes its object, so each starts from its own copy of a.
        const size_t set = NewMatrix(a), post = NewMatrix(a), pre = NewMatrix(a);
        // The joined name is a temporary that lives until the end of the whole statement, so the
        // pointer stays valid throughout the call.
        Do(Matrix3x4Descriptor(), (std::string("_SetRotation") + axes[axis]).c_str(), set, {ARG::Float(degrees)});
        // The rotation replaces the 3x3 block: whatever a held there is gone, and the result is
        // the pure turn. The two rows that follow combine the turn with a instead.
        ExpectBlockNear(MatrixOf(set), glm::mat3(rotations[axis]), 1e-6f);
        ExpectPointNear(MatrixOf(set).o(), Glm(a.o()), 0.0f);  // o unchanged
        // A x R rotates o too; R x A keeps it.
        Do(Matrix3x4Descriptor(), (std::string("_Rotate") + axes[axis]).c_str(), post, {ARG::Float(degrees)});
        ExpectMatrixNear(MatrixOf(post).m, rotations[axis] * ga, 1e-4f);
        Do(Matrix3x4Descriptor(), (std::string("_PreRotate") + axes[axis]).c_str(), pre, {ARG::Float(degrees)});
        // The factors are swapped compared with _Rotate: the turn acts before a, so it changes the
        // block and leaves the position alone.
        ExpectBlockNear(MatrixOf(pre), glm::mat3(ga) * glm::mat3(rotations[axis]), 1e-5f);
        ExpectPointNear(MatrixOf(pre).o(), Glm(a.o()), 0.0f);
    }
}

TEST_F(ValueArithmeticTest, YawPitchRollAreDegreesInAndOut)
{
    const size_t m = NewMatrix(qzMatrix3x4Identity());
    // A quarter turn about z comes out in degrees (as roll: yaw and pitch
    // are 0 along z), not in radians.
    Do(Matrix3x4Descriptor(), "_RotateZ", m, {ARG::Int(90)});
    std::vector<float> ypr;
    ASSERT_TRUE(Call(Matrix3x4Descriptor(), "_GetRotationYPR", m, {}));
    ypr = ListFloats();
    ASSERT_EQ(ypr.size(), 3u);
    // With a pitch of 0, yaw and roll turn about the same axis and only their sum is determined,
    // so the sum is checked. An answer in radians would give about 1.57.
    EXPECT_NEAR(ypr[0] + ypr[2], 90.0f, 1e-3f);
    EXPECT_NEAR(ypr[1], 0.0f, 1e-3f);

    struct CASE {
        float yaw, pitch, roll;
    };
    // The pitches lie strictly between 0 and 180 and the other angles within 180 of 0, so the same
    // three numbers can come back. At a pitch of 0 or 180 the split between yaw and roll would be
    // open.
    const CASE cases[] = {{30, 40, 50}, {-120, 100, 10}, {170, 5, -170}};
    for (const CASE& c : cases) {
        Do(Matrix3x4Descriptor(), "_SetPosition", m, {ARG::Held(NewPoint3(7, 8, 9))});
        // The matrix still holds the rotation of the case before, so this also shows that the
        // angles replace the block and do not add to it. The position set just before must
        // survive.
        Do(Matrix3x4Descriptor(), "_SetRotationYPR", m, {ARG::Float(c.yaw), ARG::Float(c.pitch), ARG::Float(c.roll)});
        // Roll turns first, then pitch about y, then yaw about z.
        ExpectBlockNear(MatrixOf(m), glm::mat3(glm::eulerAngleZYZ(Radians(c.yaw), Radians(c.pitch), Radians(c.roll))), 1e-5f);
        ExpectPointNear(MatrixOf(m).o(), 7.0f, 8.0f, 9.0f, 0.0f);
        ASSERT_TRUE(Call(Matrix3x4Descriptor(), "_GetRotationYPR", m, {}));
        ypr = ListFloats();
        ASSERT_EQ(ypr.size(), 3u);
        // Yaw and roll can be told apart only by elements scaled with the sine of the pitch, about
        // 0.087 at 5 degrees. Rounding therefore weighs more on the way back, and the bound is
        // wider.
        EXPECT_NEAR(ypr[0], c.yaw, 1e-2f);
        EXPECT_NEAR(ypr[1], c.pitch, 1e-2f);
        EXPECT_NEAR(ypr[2], c.roll, 1e-2f);
    }
}

TEST_F(ValueArithmeticTest, EulerAnglesOrientationAndYaw)
{
    MathRandom random(68);
    for (int n = 0; n < 20; ++n) {
        DropHeld();
        // The angle about y stays clear of 90 degrees, where the turns about x and z can no longer
        // be separated. The other two stay clear of 180, where a rounding step could flip the sign
        // of the answer.
        const float x = random.Uniform(-170, 170), y = random.Uniform(-80, 80), z = random.Uniform(-170, 170);
        // p x Rx x Ry x Rz for row vectors: GLM's Z x Y x X for columns.
        const glm::mat4 rotation = glm::eulerAngleZYX(Radians(z), Radians(y), Radians(x));
        qzsMatrix3x4 m(1.0f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] = rotation[r][c];
        // A position other than 0 shows that the angles are read from the rotation alone.
        m.o().set(5.0f, 6.0f, 7.0f);
        const qzsPoint3f euler = Point3Of(Made(Matrix3x4Descriptor(), "_GetEulerZYX", NewMatrix(m), {}));
        float gz, gy, gx;
        // GLM returns the angles in the order of the name, z first, while the native's point holds
        // them as x, y, z.
        glm::extractEulerAngleZYX(rotation, gz, gy, gx);
        EXPECT_NEAR(euler.x, glm::degrees(gx), 2e-3f);
        EXPECT_NEAR(euler.y, glm::degrees(gy), 2e-3f);
        EXPECT_NEAR(euler.z, glm::degrees(gz), 2e-3f);
    }
    // The heading of row j about z is the angle of a turn about z.
    for (float degrees : {-179.0f, -90.0f, -30.0f, 0.0f, 45.0f, 90.0f, 135.0f, 179.5f}) {
        DropHeld();
        const size_t m = NewMatrix(qzMatrix3x4Identity());
        Do(Matrix3x4Descriptor(), "_SetRotationZ", m, {ARG::Float(degrees)});
        EXPECT_NEAR(Number(Matrix3x4Descriptor(), "_GetOrientation", m), degrees, 2e-3f) << degrees;
        // Row j lies in the ground plane: its angle from z is 90 degrees.
        EXPECT_NEAR(Number(Matrix3x4Descriptor(), "_GetYaw", m), -90.0f, 2e-3f) << degrees;
    }
    for (float degrees : {-60.0f, 0.0f, 30.0f, 90.0f}) {
        DropHeld();
        const size_t m = NewMatrix(qzMatrix3x4Identity());
        Do(Matrix3x4Descriptor(), "_SetRotationX", m, {ARG::Float(degrees)});
        // Row j = (0, cos a, sin a): -acos(sin a).
        const double expected = -std::acos(std::sin(double(Radians(degrees)))) * 180.0 / kPiDouble;
        EXPECT_NEAR(Number(Matrix3x4Descriptor(), "_GetYaw", m), expected, 2e-3) << degrees;
    }
    // A row j a rounding step longer than 1 still gives a heading.
    qzsMatrix3x4 exact(1.0f);
    // An arc cosine of a value above 1 is NaN, which equals nothing, so the exact comparison with
    // 0 also shows that the component was kept within range.
    exact.j().set(0.0f, 1.0000001f, 0.0f);
    EXPECT_EQ(Number(Matrix3x4Descriptor(), "_GetOrientation", NewMatrix(exact)), 0.0f);
}

TEST_F(ValueArithmeticTest, RowsColumnsPositionAndLookAt)
{
    qzsMatrix3x4 a(1.0f);
    // Each element spells its own place, row times ten plus column, so m[2][1] is 21 and a swapped
    // row and column cannot go unnoticed.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            a.m[r][c] = float(r * 10 + c);
    const size_t m = NewMatrix(a);
    for (int n = 0; n < 4; ++n) {
        ExpectPointNear(Point3Of(Made(Matrix3x4Descriptor(), "_GetRow", m, {ARG::Int(n)})), Glm(a.getRow(n)), 0.0f);
        ExpectPointNear(Point3Of(Made(Matrix3x4Descriptor(), "_GetColumn", m, {ARG::Int(n)})), Glm(a.getColumn(n)), 0.0f);
    }
    ExpectPointNear(Point3Of(Made(Matrix3x4Descriptor(), "_GetPosition", m, {})), 30.0f, 31.0f, 32.0f, 0.0f);
    const size_t p = NewPoint3(-1, -2, -3);
    Do(Matrix3x4Descriptor(), "_SetRow", m, {ARG::Int(1), ARG::Held(p)});
    ExpectPointNear(MatrixOf(m).getRow(1), -1.0f, -2.0f, -3.0f, 0.0f);
    // The index is given as a float and still selects column 2. The write goes over the row set
    // just before: m[1][2] changes from -3 to -2, the second component of p.
    Do(Matrix3x4Descriptor(), "_SetColumn", m, {ARG::Float(2.0f), ARG::Held(p)});
    ExpectPointNear(MatrixOf(m).getColumn(2), -1.0f, -2.0f, -3.0f, 0.0f);
    EXPECT_EQ(MatrixOf(m).m[3][2], 32.0f) << "o is no part of a column";
    Do(Matrix3x4Descriptor(), "_SetPosition", m, {ARG::Held(p)});
    ExpectPointNear(MatrixOf(m).o(), -1.0f, -2.0f, -3.0f, 0.0f);

    // A frame at the eye whose k points from the target to the eye, with
    // the others completing it around up.
    const glm::vec3 eye(1, 2, 3), target(4, -2, 0), up(0, 0, 1);
    Do(Matrix3x4Descriptor(), "_LookAt", m,
       {ARG::Held(NewPoint3(eye.x, eye.y, eye.z)), ARG::Held(NewPoint3(target.x, target.y, target.z)), ARG::Held(NewPoint3(up.x, up.y, up.z))});
    // From target to eye the vector is (-3, 4, 3), so k is about (-0.514, 0.686, 0.514). The cross
    // product of up and k then gives i = (-0.8, -0.6, 0).
    const glm::vec3 k = glm::normalize(eye - target);
    const glm::vec3 i = glm::normalize(glm::cross(up, k));
    // No normalizing is needed, as k and i are perpendicular and of length 1. The cross product
    // for i does need it, because up and k are not perpendicular.
    const glm::vec3 j = glm::cross(k, i);
    ExpectPointNear(MatrixOf(m).i(), i, 1e-6f);
    ExpectPointNear(MatrixOf(m).j(), j, 1e-6f);
    ExpectPointNear(MatrixOf(m).k(), k, 1e-6f);
    ExpectPointNear(MatrixOf(m).o(), eye, 0.0f);
}

// _Display draws the three axes into the active scene's debug lines.
TEST_F(ValueArithmeticTest, DisplayDrawsTheAxesIntoTheActiveLines)
{
    CaptureLog log;
    ASSERT_EQ(qzInitSDK(&log), 0);
    // The variable is static so that the lambda can read it without a capture. The lambda reads it
    // on each call, so setting it later takes effect without registering the source again.
    static qzcLines* active = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass())));
    qzsMatrix3x4 frame(1.0f);
    frame.setRotationZ(Radians(90));
    frame.o().set(1, 2, 3);
    const size_t m = NewMatrix(frame);
    // Without an active scene nothing is drawn and the call succeeds.
    SetDebugLinesSource([] { return active; });
    Do(Matrix3x4Descriptor(), "_Display", m, {ARG::Int(10)});
    EXPECT_EQ(lines->GetLineList().count, 0);
    active = lines.get();
    Do(Matrix3x4Descriptor(), "_Display", m, {ARG::Int(10)});
    // The count is asserted before the walk, since the loop uses its running number as an index
    // into two arrays of three.
    ASSERT_EQ(lines->GetLineList().count, 3);
    // After the quarter turn i is (0, 1, 0), j is (-1, 0, 0) and k is (0, 0, 1). Ten units along
    // each from (1, 2, 3) give these three ends.
    const qzsPoint3f ends[3] = {qzsPoint3f(1.0f, 12.0f, 3.0f), qzsPoint3f(-9.0f, 2.0f, 3.0f), qzsPoint3f(1.0f, 2.0f, 13.0f)};
    const qzsColor8 colours[3] = {qzsColor8(255, 0, 0, 255), qzsColor8(0, 255, 0, 255), qzsColor8(0, 0, 255, 255)};
    int axis = 0;
    for (qzsLineEntry* entry = lines->GetLineList().first; entry; entry = entry->next, ++axis) {
        ASSERT_EQ(entry->segments.size(), 1u);
        ExpectPointNear(entry->segments[0].from, 1.0f, 2.0f, 3.0f, 0.0f);
        ExpectPointNear(entry->segments[0].to, Glm(ends[axis]), 1e-5f);
        EXPECT_EQ(entry->segments[0].color.r, colours[axis].r);
        EXPECT_EQ(entry->segments[0].color.g, colours[axis].g);
        EXPECT_EQ(entry->segments[0].color.b, colours[axis].b);
        EXPECT_EQ(entry->segments[0].color.a, 255);
    }
    // The source is removed and the static pointer cleared before the lines are released, so no
    // later call can draw through a stale pointer. The lines go before the SDK is released, the
    // reverse of the order in which they were set up.
    SetDebugLinesSource(nullptr);
    active = nullptr;
    lines = nullptr;
    qzReleaseSDK();
}

} // namespace
