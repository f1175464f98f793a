// The matrix stream form (exact bytes, short streams) and the Euler angles
// of a rotation against GLM, the gimbal-locked cases included (checked by
// rebuilding the rotation from the angles), and rows that are not unit;
// numbers, points and quaternions read out of script values; signed angles
// between headings against a double-precision reference.
#include <cmath>
#include <cstring>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "tests/engine/foundation/math_oracle.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

float Radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

// The rotation p x Rx(x) x Ry(y) x Rz(z) of row vectors, angles in degrees.
qzsMatrix3x4 FromEuler(float x, float y, float z)
{
    const glm::mat4 g = glm::eulerAngleZYX(Radians(z), Radians(y), Radians(x));
    qzsMatrix3x4 m(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = g[r][c];
    return m;
}

TEST(GeometryHelpers, MatricesAreTwelveFloatsRowByRow)
{
    qzsMatrix3x4 m(1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = float(r * 4 + c) + 0.5f;
    IO_MEM io;
    ASSERT_TRUE(WriteMatrix3x4(io, m));
    ASSERT_EQ(io.GetSize(), 48u);
    for (int r = 0, n = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c, ++n) {
            float f;
            std::memcpy(&f, io.GetData() + 4 * n, 4);
            EXPECT_EQ(f, m.m[r][c]) << r << ", " << c;
        }
    qzsMatrix3x4 back(0.0f);
    back.m[0][3] = 7.0f;  // the fourth floats are neither written nor read
    IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
    ASSERT_TRUE(ReadMatrix3x4(in, back));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back.m[r][c], m.m[r][c]);
    EXPECT_EQ(back.m[0][3], 7.0f);

    IO_MEM_EXTERNAL shortStream(io.GetData(), 47, false);
    EXPECT_FALSE(ReadMatrix3x4(shortStream, back));
}

TEST(GeometryHelpers, EulerAnglesMatchGlm)
{
    qzsPoint3f out;
    MatrixToEulerDegrees(qzMatrix3x4Identity(), out);
    EXPECT_EQ(out, qzsPoint3f(0, 0, 0));
    MathRandom random(71);
    for (int n = 0; n < 50; ++n) {
        const float x = random.Uniform(-179, 179), y = random.Uniform(-89, 89), z = random.Uniform(-179, 179);
        const qzsMatrix3x4 m = FromEuler(x, y, z);
        MatrixToEulerDegrees(m, out);
        float gz, gy, gx;
        glm::extractEulerAngleZYX(ToGlm(m), gz, gy, gx);
        EXPECT_NEAR(out.x, glm::degrees(gx), 2e-3f);
        EXPECT_NEAR(out.y, glm::degrees(gy), 2e-3f);
        EXPECT_NEAR(out.z, glm::degrees(gz), 2e-3f);
        EXPECT_NEAR(out.x, x, 2e-2f);
        EXPECT_NEAR(out.y, y, 2e-2f);
        EXPECT_NEAR(out.z, z, 2e-2f);
        // Scaled rows are normalised first: the same angles.
        qzsMatrix3x4 scaled = m;
        scaled.preScale(qzsPoint3f(2.0f, 0.5f, 3.0f));
        qzsPoint3f fromScaled;
        MatrixToEulerDegrees(scaled, fromScaled);
        ExpectPointNear(fromScaled, ToGlm(out), 2e-3f);
    }
}

// At y = +-90 degrees only one turn about the vertical is left: x is 0 and
// z carries it, so the angles rebuild the same rotation.
TEST(GeometryHelpers, GimbalLockedRotationsRebuildFromTheirAngles)
{
    qzsMatrix3x4 down(1.0f);
    down.i().set(0.0f, 0.0f, -1.0f);
    down.j().set(0.0f, 1.0f, 0.0f);
    down.k().set(1.0f, 0.0f, 0.0f);
    qzsPoint3f out;
    MatrixToEulerDegrees(down, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_NEAR(out.y, 90.0f, 1e-4f);
    EXPECT_NEAR(out.z, 0.0f, 1e-4f);
    for (float y : {90.0f, -90.0f})
        for (float x : {0.0f, 30.0f, -75.0f})
            for (float z : {0.0f, 40.0f, -120.0f}) {
                const qzsMatrix3x4 m = FromEuler(x, y, z);
                MatrixToEulerDegrees(m, out);
                EXPECT_EQ(out.x, 0.0f);
                EXPECT_NEAR(out.y, y, 1e-2f);
                const qzsMatrix3x4 rebuilt = FromEuler(out.x, out.y, out.z);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(rebuilt.m[r][c], m.m[r][c], 1e-3f)
                            << "x " << x << " y " << y << " z " << z << " element " << r << ", " << c;
            }
}

// A value owning a list of the given items: numbers as they are written
// (an integer when it has no fraction part marker), "s" a string.
struct ITEM {
    enum { INTEGER, FLOAT, TEXT } kind;
    float number;
};

void SetList(SCRIPT_VALUE& value, std::initializer_list<ITEM> items)
{
    LIST list;
    for (const ITEM& item : items) {
        SCRIPT_VALUE v;
        if (item.kind == ITEM::INTEGER)
            v.SetInteger(int32_t(item.number));
        else if (item.kind == ITEM::FLOAT)
            v.SetFloat(item.number);
        else {
            const STRING text("s");
            v.SetStringCopy(&text);
        }
        list.AddLast(v);
    }
    value.Clear();
    value.SetListCopy(&list);
}

constexpr ITEM I(float n) { return {ITEM::INTEGER, n}; }
constexpr ITEM F(float n) { return {ITEM::FLOAT, n}; }
constexpr ITEM S() { return {ITEM::TEXT, 0.0f}; }

TEST(GeometryHelpers, ScriptNumbersBecomeIntsTruncatedTowardZero)
{
    struct CASE {
        ITEM item;
        int32_t expected;
    };
    for (const CASE& c : {CASE{I(-7), -7}, CASE{F(2.9f), 2}, CASE{F(-2.9f), -2}, CASE{F(0.5f), 0}, CASE{F(3e9f), INT32_MAX},
                          CASE{F(-3e9f), INT32_MIN}}) {
        SCRIPT_VALUE v;
        if (c.item.kind == ITEM::INTEGER)
            v.SetInteger(int32_t(c.item.number));
        else
            v.SetFloat(c.item.number);
        EXPECT_EQ(ScriptValueToInt(v), c.expected) << c.item.number;
    }
}

TEST(GeometryHelpers, PointsComeFromThreeNumbersOfAList)
{
    SCRIPT_VALUE list;
    SetList(list, {I(1), F(2.5f), I(-3)});
    float p[3] = {9, 9, 9};
    ASSERT_TRUE(ListToPoint3(list, p, 0));
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.5f);
    EXPECT_EQ(p[2], -3.0f);
    // From index 1 the third item is out of range: two stored, then false.
    float q[3] = {9, 9, 9};
    EXPECT_FALSE(ListToPoint3(list, q, 1));
    EXPECT_EQ(q[0], 2.5f);
    EXPECT_EQ(q[1], -3.0f);
    EXPECT_EQ(q[2], 9.0f);
    float r[3] = {9, 9, 9};
    EXPECT_FALSE(ListToPoint3(list, r, -1));

    // A string as second item: x already stored.
    SetList(list, {I(4), S(), I(6)});
    float s[3] = {9, 9, 9};
    EXPECT_FALSE(ListToPoint3(list, s, 0));
    EXPECT_EQ(s[0], 4.0f);
    EXPECT_EQ(s[1], 9.0f);

    // A number is no collection.
    SCRIPT_VALUE number;
    number.SetInteger(3);
    EXPECT_FALSE(ListToPoint3(number, s, 0));
}

TEST(GeometryHelpers, QuaternionsComeFromFourNumbersInTheOrderWxyz)
{
    SCRIPT_VALUE list;
    SetList(list, {I(0), F(0.5f), I(1), F(-2.0f), F(3.25f)});
    qzsQuat q(9, 9, 9, 9);
    ASSERT_TRUE(ListToQuat(list, q, 1));
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, -2.0f);
    EXPECT_EQ(q.z, 3.25f);
    qzsQuat short4(9, 9, 9, 9);
    EXPECT_FALSE(ListToQuat(list, short4, 2));
    EXPECT_EQ(short4.w, 1.0f);
    EXPECT_EQ(short4.z, 9.0f);
}

// The signed angle from heading a to heading b, in double precision.
double ReferenceSignedAngle(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

TEST(GeometryHelpers, SignedAnglesTurnTheShortWay)
{
    EXPECT_NEAR(SignedAngleDegrees(10.0f, 350.0f), -20.0f, 2e-3f);
    EXPECT_NEAR(SignedAngleDegrees(350.0f, 10.0f), 20.0f, 2e-3f);
    EXPECT_NEAR(SignedAngleDegrees(45.0f, 45.0f), 0.0f, 1e-2f);
    MathRandom random(37);
    for (int n = 0; n < 200; ++n) {
        const float a = random.Uniform(-720, 720), b = random.Uniform(-720, 720);
        const double expected = ReferenceSignedAngle(a, b);
        // Near a half turn the sign may go either way.
        if (std::fabs(std::fabs(expected) - 180.0) < 0.5)
            continue;
        // acos loses precision near 0: a tenth of a degree there.
        EXPECT_NEAR(SignedAngleDegrees(a, b), expected, std::fabs(expected) < 2.0 ? 0.1 : 2e-2) << a << " -> " << b;
    }
}

} // namespace
