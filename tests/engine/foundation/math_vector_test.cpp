// Vectors and colours: arithmetic against GLM, the exact rules of division,
// comparison and the fast length estimates, direction angles, and the byte
// layouts and conversions of the three colour formats.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <gtest/gtest.h>

#include "engine/foundation/color.h"
#include "engine/foundation/point.h"
#include "tests/engine/foundation/math_oracle.h"

namespace {

// Checks the point and colour types against GLM, hand-worked values and exact bit patterns. Each
// test builds its own values and shares no state with the others, so the order of tests does not
// matter. FromBits and BitsOf copy the bytes between a float and a uint32_t, which lets the
// length-estimate test repeat the integer arithmetic it expects. EXPECT_EQ marks results that must
// match exactly, such as a fixed rounding rule or byte layout; EXPECT_NEAR and ExpectPointNear
// allow for rounding.
float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
// The inverse of FromBits. memcpy is used because reading a float through a uint32_t pointer would
// break the aliasing rules. BitsOf(1.0f) is 0x3F800000.
uint32_t BitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

TEST(MathVector, ThreeComponentArithmeticMatchesGlm)
{
    MathRandom random(11);
    for (int n = 0; n < 50; ++n) {
        const qzsPoint3f a = random.Point(100.0f), b = random.Point(100.0f);
        const glm::vec3 ga = ToGlm(a), gb = ToGlm(b);
        const float s = random.Uniform(0.5f, 3.0f);
        ExpectPointNear(a + b, ga + gb, 1e-4f);
        ExpectPointNear(a - b, ga - gb, 1e-4f);
        ExpectPointNear(a * s, ga * s, 1e-4f);
        // Negation only flips signs, so no rounding is allowed here.
        ExpectPointNear(-a, -ga, 0.0f);
        // Between two points, ^ is the cross product and * the dot product. Component products
        // near 1e4 have neighbouring floats about 0.001 apart, so these checks need a wider
        // tolerance than the sums.
        ExpectPointNear(a ^ b, glm::cross(ga, gb), 1e-2f);
        EXPECT_NEAR(a * b, glm::dot(ga, gb), 1e-2f);
        EXPECT_NEAR(a.norm(), glm::length(ga), 1e-4f);
        EXPECT_NEAR(a.distance(b), glm::distance(ga, gb), 1e-4f);
        EXPECT_NEAR(a.distance2(b), glm::dot(ga - gb, ga - gb), 1e-1f);
        qzsPoint3f unit = a;
        unit.normalize();
        ExpectPointNear(unit, glm::normalize(ga), 1e-6f);
        ExpectPointNear(a / b, ga / gb, std::fabs((a / b).x) * 1e-5f + 1e-3f);
        // (a + b) - a gives b back only up to rounding, as the low bits of b can be lost in the
        // sum.
        qzsPoint3f sum = a;
        sum += b;
        sum -= a;
        ExpectPointNear(sum, gb, 1e-3f);
    }
}

TEST(MathVector, DivisionByAFloatMultipliesByItsReciprocal)
{
    // The reciprocal of 2 is exact, so this case cannot tell a division from a multiplication; the
    // thirds below can.
    EXPECT_EQ(qzsPoint3f(2, 4, 6) / 2.0f, qzsPoint3f(1, 2, 3));
    const float third = 1.0f / 3.0f;
    const qzsPoint3f v(1.0f, 10.0f, 7.0f);
    const qzsPoint3f q = v / 3.0f;
    // Exact equality fixes the method: one rounded reciprocal, then one product per axis. For y
    // that gives 3.3333335, where a true division gives 3.3333333.
    EXPECT_EQ(q.x, 1.0f * third);
    EXPECT_EQ(q.y, 10.0f * third);
    EXPECT_EQ(q.z, 7.0f * third);
    // 10/3 rounded once differs from 10 times the rounded reciprocal.
    EXPECT_NE(10.0f * third, 10.0f / 3.0f);
    qzsPoint2f p(9.0f, 3.0f);
    p /= 3.0f;
    EXPECT_EQ(p.x, 9.0f * third);
    EXPECT_EQ(p.y, 3.0f * third);
}

// These operators form a partial order. (1, 5, 3) and (2, 3, 4) disagree on y, so all four
// comparisons are false, and !(a < b) does not imply a >= b. That also makes operator< unfit for
// std::sort or as the order of a std::set.
TEST(MathVector, OrderingHoldsOnlyWhenEveryAxisAgrees)
{
    struct Case {
        qzsPoint3f a, b;
        bool less, greater, lessEqual, greaterEqual;
    } cases[] = {
        {{1, 2, 3}, {2, 3, 3}, false, false, true, false},
        {{1, 2, 3}, {2, 3, 4}, true, false, true, false},
        {{2, 3, 4}, {1, 2, 3}, false, true, false, true},
        {{1, 5, 3}, {2, 3, 4}, false, false, false, false},
        {{1, 2, 3}, {1, 2, 3}, false, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a > c.b, c.greater);
        EXPECT_EQ(c.a <= c.b, c.lessEqual);
        EXPECT_EQ(c.a >= c.b, c.greaterEqual);
    }
    // Both points hold the same bits, so a bytewise comparison would call them equal. Float
    // comparison must not, as NaN differs from itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(qzsPoint3f(nan, 0.0f, 0.0f), qzsPoint3f(nan, 0.0f, 0.0f));
}

TEST(MathVector, TwoComponentOperations)
{
    const qzsPoint2f a(3.0f, 4.0f), b(-1.0f, 2.0f);
    // In 2D, * is the dot product, -3 + 8 = 5, and ^ is a single number, x1 * y2 - y1 * x2 = 6 + 4
    // = 10.
    EXPECT_EQ(a * b, 3.0f * -1.0f + 4.0f * 2.0f);
    EXPECT_EQ(a ^ b, 3.0f * 2.0f - 4.0f * -1.0f);
    EXPECT_EQ(a + b, qzsPoint2f(2.0f, 6.0f));
    EXPECT_EQ(a - b, qzsPoint2f(4.0f, 2.0f));
    EXPECT_EQ(a.norm(), 5.0f);
    EXPECT_EQ(a.distance(qzsPoint2f(0.0f, 0.0f)), 5.0f);
    // Against a 3D point only x and y count.
    EXPECT_EQ(a.distance(qzsPoint3f(0.0f, 0.0f, 100.0f)), 5.0f);
    // x agrees and y differs by 4, which gives 16; z = -7 adds nothing.
    EXPECT_EQ(a.distance2(qzsPoint3f(3.0f, 0.0f, -7.0f)), 16.0f);
    qzsPoint2f c(1.0f, 1.0f);
    c = qzsPoint3f(7.0f, 8.0f, 9.0f);
    EXPECT_EQ(c, qzsPoint2f(7.0f, 8.0f));
    // z starts at 1, so the check below shows that assigning a 2D point writes z as 0 and does not
    // leave the old value.
    qzsPoint3f d(1.0f, 1.0f, 1.0f);
    d = qzsPoint2f(5.0f, 6.0f);
    EXPECT_EQ(d, qzsPoint3f(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(qzsPoint2f(int32_t(2), int32_t(-3)), qzsPoint2f(2.0f, -3.0f));
    EXPECT_EQ(qzsPoint3f(0.5), qzsPoint3f(0.5f, 0.5f, 0.5f));
}

// Components of mixed types, as a level tool writes them (float x and y,
// the literal 0 for z): each converts to float on its own. The checks that
// the calls compile come first: a call no overload wins does not compile.
static_assert(std::is_constructible_v<qzsPoint3f, float, float, int>, "qzsPoint3f(x, y, 0)");
static_assert(std::is_constructible_v<qzsPoint3f, int, double, float>, "qzsPoint3f(0, 1.5, z)");
static_assert(std::is_constructible_v<qzsPoint3f, long, long, long>, "qzsPoint3f of longs");
static_assert(std::is_constructible_v<qzsPoint2f, float, int>, "qzsPoint2f(x, 0)");
// is_convertible looks at implicit conversion only. If it held, a stray float passed where a point
// is expected would compile and silently become a point.
static_assert(!std::is_convertible_v<float, qzsPoint3f>, "one float stays explicit");

TEST(MathVector, ComponentsOfMixedTypesEachBecomeAFloat)
{
    const float x = 1.25f, y = -2.5f;
    EXPECT_EQ(qzsPoint3f(x, y, 0), qzsPoint3f(1.25f, -2.5f, 0.0f));
    EXPECT_EQ(qzsPoint3f(0, 0.1, x), qzsPoint3f(0.0f, 0.1f, 1.25f));  // 0.1 rounds to float once
    // 2^40 is a power of two and so exact as a float. Going through a 32-bit integer on the way
    // would turn it into 0.
    EXPECT_EQ(qzsPoint3f(int64_t(1) << 40, 3u, short(-4)), qzsPoint3f(1099511627776.0f, 3.0f, -4.0f));
    EXPECT_EQ(qzsPoint2f(x, 0), qzsPoint2f(1.25f, 0.0f));
    qzsPoint3f p(1.0f, 1.0f, 1.0f);
    p.set(x, y, 0);
    EXPECT_EQ(p, qzsPoint3f(1.25f, -2.5f, 0.0f));
    qzsPoint2f q(1.0f, 1.0f);
    q.set(0, y);
    EXPECT_EQ(q, qzsPoint2f(0.0f, -2.5f));
    // Calls of one type keep their own overloads: a double rounds once, an
    // int32_t converts.
    EXPECT_EQ(qzsPoint3f(0.1, 0.2, 0.3), qzsPoint3f(0.1f, 0.2f, 0.3f));
    // 16777217 is 2^24 + 1, halfway between two floats; the tie goes to the even one, 16777216.
    EXPECT_EQ(qzsPoint3f(16777217, 0, -1), qzsPoint3f(16777216.0f, 0.0f, -1.0f));
}

TEST(MathVector, PresetsIndexingAndFourComponentPoints)
{
    // One point runs through the presets without a reset, so each must also clear what the one
    // before it set.
    qzsPoint3f p;
    p.setX();
    EXPECT_EQ(p, qzsPoint3f(1, 0, 0));
    p.setY();
    EXPECT_EQ(p, qzsPoint3f(0, 1, 0));
    p.setZ();
    EXPECT_EQ(p, qzsPoint3f(0, 0, 1));
    p.setOne();
    EXPECT_EQ(p, qzsPoint3f(1, 1, 1));
    p.setZero();
    EXPECT_EQ(p, qzsPoint3f(0, 0, 0));
    p[1] = 7.0f;
    EXPECT_EQ(p.y, 7.0f);
    const float raw[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(qzsPoint3f(raw), qzsPoint3f(1, 2, 3));

    qzsPoint4f q(9.0f, 9.0f, 9.0f, 5.0f);
    q.set(qzsPoint3f(1, 2, 3));
    EXPECT_EQ(q.w, 5.0f);  // set keeps w
    EXPECT_EQ(q.x, 1.0f);
    q = qzsPoint3f(4, 5, 6);
    EXPECT_EQ(q.w, 1.0f);  // assignment sets w to 1
    EXPECT_EQ(q[2], 6.0f);
}

// The same name means two things: normFast of a 2D point estimates 1 / length, that of a 3D point
// the length itself. In the formulas m is the squared length, 25 for (3, 4).
TEST(MathVector, FastLengthEstimatesFollowTheirBitFormulas)
{
    // 2D: the reciprocal of the length from 0x5F3504F3 - (bits(m) >> 1).
    EXPECT_EQ(BitsOf(qzsPoint2f(3.0f, 4.0f).normFast()), 0x5F3504F3u - (BitsOf(25.0f) >> 1));
    // bits(25) is 0x41C80000, half of it 0x20E40000, and the difference 0x3E5104F3 is about
    // 0.2041, roughly 2 percent above 0.2.
    EXPECT_NEAR(qzsPoint2f(3.0f, 4.0f).normFast(), 0.2f, 0.01f);
    EXPECT_EQ(qzsPoint2f(1.0f, 0.0f).normFast(), FromBits(0x3F7504F3u));  // 0.9571068 for a unit vector
    EXPECT_NEAR(qzsPoint2f(0.0f, 1.0f).normFast(), 0.9571068f, 1e-7f);
    // 3D: the length itself from (bits(m) >> 1) + 0x1FC00000.
    EXPECT_EQ(qzsPoint3f(3.0f, 4.0f, 0.0f).normFast(), FromBits((BitsOf(25.0f) >> 1) + 0x1FC00000u));
    // 0x20E40000 + 0x1FC00000 = 0x40A40000, which is 5.125.
    EXPECT_NEAR(qzsPoint3f(3.0f, 4.0f, 0.0f).normFast(), 5.0f, 0.2f);
    // Q3: one Newton step on 0x5F3759DF - (bits(m) >> 1).
    const float y = FromBits(0x5F3759DFu - (BitsOf(25.0f) >> 1));
    // The first guess is about 0.2064 and the Newton step brings it to about 0.1997. The
    // comparison is exact, so the order of the multiplications counts too.
    EXPECT_EQ(qzsPoint2f(3.0f, 4.0f).normFastQ3(), y * (1.5f - 0.5f * 25.0f * y * y));
    EXPECT_NEAR(qzsPoint2f(3.0f, 4.0f).normFastQ3(), 0.2f, 0.2f * 0.002f);

    qzsPoint3f v(3.0f, 4.0f, 0.0f);
    v.normalizeFastQ3();
    EXPECT_NEAR(v.norm(), 1.0f, 0.002f);
    qzsPoint2f w(30.0f, 40.0f);
    w.normalizeFast();
    // The squared length is 900 + 1600 = 2500, and the components are multiplied by the estimate
    // without any refinement.
    EXPECT_EQ(w.x, 30.0f * FromBits(0x5F3504F3u - (BitsOf(2500.0f) >> 1)));
}

// Pitch is the angle from the +z axis and yaw the turn about z starting at +x, so yaw 0 with pitch
// pi/2 points along +x.
TEST(MathVector, DirectionAnglesAreSphericalAboutZ)
{
    qzsPoint3f p;
    p.convertFromYP(0.0f, kPiFloat / 2.0f);
    ExpectPointNear(p, 1.0f, 0.0f, 0.0f, 1e-6f);
    // The 9s would show an output left unwritten. Along z every yaw gives the same direction, and
    // convertToYP must then report 0.
    float yaw = 9.0f, pitch = 9.0f;
    qzsPoint3f(0.0f, 0.0f, 1.0f).convertToYP(yaw, pitch);
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, 0.0f);

    const struct {
        float yaw, pitch;
    } cases[] = {{0.3f, 0.2f}, {-2.5f, 1.0f}, {3.0f, 2.9f}, {-0.1f, 0.5f}, {1.5f, 1.5f}};
    // The angles come back only while yaw lies within -pi to pi and pitch strictly between 0 and
    // pi, so new cases must stay in those ranges.
    for (const auto& c : cases) {
        p.convertFromYP(c.yaw, c.pitch);
        ExpectPointNear(p, std::cos(c.yaw) * std::sin(c.pitch), std::sin(c.yaw) * std::sin(c.pitch), std::cos(c.pitch),
                        1e-6f);
        p.convertToYP(yaw, pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
    }
}

// Without a fourth argument alpha is 255. The word checks rely on a little-endian machine: bytes
// 00 00 FF FF read as 0xFFFF0000.
TEST(MathColor, ByteColourLayoutIsBlueGreenRedAlpha)
{
    const qzsColor8 red(255, 0, 0);
    unsigned char bytes[4];
    std::memcpy(bytes, &red, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(uint32_t(red), 0xFFFF0000u);  // 0xAARRGGBB
    EXPECT_EQ(red[0], 0);                   // blue
    EXPECT_EQ(red[2], 255);                 // red

    const qzsColor8 word(0x80102030u);
    EXPECT_EQ(word.a, 0x80);
    EXPECT_EQ(word.r, 0x10);
    EXPECT_EQ(word.g, 0x20);
    EXPECT_EQ(word.b, 0x30);

    // This type packs red in the highest byte and alpha in the lowest, unlike qzsColor8. The word
    // 0xFF0000FF is opaque red here but opaque blue there.
    qzsColori32 packed;
    EXPECT_EQ(uint32_t(packed), 0xFFFFFFFFu);
    packed.setR(255).setG(0).setB(0).setA(255);
    EXPECT_EQ(uint32_t(packed), 0xFF0000FFu);
    // Unmasked, the 0x12 would spill into the red byte next to green.
    packed.setG(0x1234);  // the low byte only
    EXPECT_EQ(packed.g(), 0x34u);
    EXPECT_EQ(uint32_t(packed), 0xFF3400FFu);
    EXPECT_EQ(qzsColori32(0x11223344u).r(), 0x11u);
    EXPECT_EQ(qzsColori32(0x11223344u).b(), 0x33u);
    EXPECT_EQ(qzsColori32(0x11223344u).a(), 0x44u);
}

TEST(MathColor, FloatToByteTruncatesAndKeepsTheLowEightBits)
{
    const struct {
        float value;
        int expected;
    } cases[] = {
        {1.0f, 255},
        {1.5f, 126},   // 382 mod 256
        {-0.5f, 129},  // -127 mod 256
        {0.5f, 127},   // 127.5 truncated
        {0.0f, 0},
        {0.2f, 51},
        {1000.0f, 24},  // 255000 mod 256
        {-1.0f, 1},     // -255 mod 256
        {1e10f, 0},     // beyond the 32-bit range
        {-1e10f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        qzsColor8 color;
        color.set(c.value, c.value, c.value, c.value);
        EXPECT_EQ(color.r, c.expected) << c.value;
        EXPECT_EQ(color.a, c.expected) << c.value;
    }
    qzsColor8 mixed;
    mixed.set(1.5, -0.5, 1.0);
    EXPECT_EQ(mixed.r, 126);
    EXPECT_EQ(mixed.g, 129);
    EXPECT_EQ(mixed.b, 255);
    EXPECT_EQ(mixed.a, 255);
    // The single value fills red, green and blue with 0x7F, while alpha becomes 255.
    mixed.set(0.5f);
    EXPECT_EQ(uint32_t(mixed), 0xFF7F7F7Fu);
}

TEST(MathColor, PresetsWriteAllFourBytes)
{
    using Preset = void (qzsColor8::*)();
    const struct {
        Preset preset;
        uint32_t word;
    } cases[] = {
        {&qzsColor8::setZero, 0x00000000u},    {&qzsColor8::setOne, 0xFFFFFFFFu},
        {&qzsColor8::setWhite, 0xFFFFFFFFu},   {&qzsColor8::setBlack, 0xFF000000u},
        {&qzsColor8::setGrey, 0xFF7F7F7Fu},    {&qzsColor8::setRed, 0xFFFF0000u},
        {&qzsColor8::setGreen, 0xFF00FF00u},   {&qzsColor8::setBlue, 0xFF0000FFu},
        {&qzsColor8::setYellow, 0xFFFFFF00u},  {&qzsColor8::setMagenta, 0xFFFF00FFu},
        {&qzsColor8::setCyan, 0xFF00FFFFu},
    };
    for (const auto& c : cases) {
        // No byte of the starting word is 00, 7F or FF, so a byte the preset fails to write shows
        // up.
        qzsColor8 color(0x12345678u);
        (color.*c.preset)();
        EXPECT_EQ(uint32_t(color), c.word);
    }
}

TEST(MathColor, FloatColourConversionsAndPresets)
{
    // The float nearest to 1/255, slightly above it; 255 * k still rounds to exactly 1.
    const float k = 0.003921568859368563f;
    const qzsColor32 fromBytes{qzsColor8(255, 0, 0, 128)};
    EXPECT_EQ(fromBytes, qzsColor32(1.0f, 0.0f, 0.0f, 128.0f * k));
    EXPECT_NEAR(fromBytes.a, 0.5019608f, 1e-7f);
    EXPECT_EQ(qzsColor32(int32_t(255), int32_t(0), int32_t(51), int32_t(255)),
              qzsColor32(255.0f * k, 0.0f, 51.0f * k, 255.0f * k));

    // Round trip bytes -> floats -> bytes keeps every byte value.
    for (int b = 0; b < 256; ++b) {
        // The way back truncates, so a product just under a whole number would lose 1; hence all
        // 256 values are tried.
        const qzsColor8 bytes(uint8_t(b), uint8_t(255 - b), uint8_t(b / 2), uint8_t(b));
        const qzsColor8 back{qzsColor32(bytes)};
        EXPECT_EQ(uint32_t(back), uint32_t(bytes)) << b;
    }

    // The named colours leave alpha at 0.25, unlike the qzsColor8 presets; setZero and setOne do
    // write it.
    qzsColor32 c(0.1f, 0.2f, 0.3f, 0.25f);
    c.setRed();
    EXPECT_EQ(c, qzsColor32(1.0f, 0.0f, 0.0f, 0.25f));
    c.setGrey();
    EXPECT_EQ(c, qzsColor32(0.5f, 0.5f, 0.5f, 0.25f));
    c.set(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.a, 0.25f);
    c.setZero();
    EXPECT_EQ(c, qzsColor32(0.0f, 0.0f, 0.0f, 0.0f));
    c.setOne();
    EXPECT_EQ(c, qzsColor32(1.0f, 1.0f, 1.0f, 1.0f));

    // A zero colour must stay zero, where dividing by its length would give NaN. Alpha counts in
    // the length: four ones have length 2, hence 0.5 each.
    qzsColor32 zero(0.0f, 0.0f, 0.0f, 0.0f);
    zero.normalize();
    EXPECT_EQ(zero, qzsColor32(0.0f, 0.0f, 0.0f, 0.0f));
    qzsColor32 four(1.0f, 1.0f, 1.0f, 1.0f);
    four.normalize();
    EXPECT_EQ(four, qzsColor32(0.5f, 0.5f, 0.5f, 0.5f));
    qzsColor32 wild(-1.0f, 2.0f, 0.5f, 1.5f);
    wild.saturate();
    EXPECT_EQ(wild, qzsColor32(0.0f, 1.0f, 0.5f, 1.0f));

    // Unlike points, colours multiply channel by channel, alpha included.
    EXPECT_EQ(qzsColor32(0.5f, 0.5f, 1.0f, 1.0f) * qzsColor32(0.5f, 2.0f, 0.25f, 0.0f),
              qzsColor32(0.25f, 1.0f, 0.25f, 0.0f));
    EXPECT_EQ(qzsColor32(1.0f, 2.0f, 3.0f, 4.0f) / 2.0f, qzsColor32(0.5f, 1.0f, 1.5f, 2.0f));
    EXPECT_EQ(-qzsColor32(1.0f, 2.0f, 3.0f, 4.0f), qzsColor32(-1.0f, -2.0f, -3.0f, -4.0f));
    EXPECT_EQ(qzsColor32(1.0f, 2.0f, 3.0f, 4.0f)[3], 4.0f);

    // Both helpers return alpha 0, so this white differs from setOne and this black equals
    // setZero.
    EXPECT_EQ(qzColor32Black(), qzsColor32(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(qzColor32White(), qzsColor32(1.0f, 1.0f, 1.0f, 0.0f));
}

} // namespace
