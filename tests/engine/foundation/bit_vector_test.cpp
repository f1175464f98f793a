// qzcBitVector: one 32-bit word; an enumeration value selects bit value mod 32.
#include <gtest/gtest.h>

#include "engine/foundation/bit_vector.h"

namespace {

// The values form pairs that are equal modulo 32: 0 and 32, 5 and 37, 31 and 63. The value 1 has
// no partner, so it can serve as a bit that stays clear.
enum Feature { kZero = 0, kOne = 1, kFive = 5, kThirtyOne = 31, kThirtyTwo = 32, kThirtySeven = 37, kSixtyThree = 63 };

TEST(BitVectorTest, ValuesSelectBitsModuloThirtyTwo)
{
    struct Case {
        Feature feature;
        uint32_t word;
    };
    const Case cases[] = {
        {kZero, 0x1u},        {kOne, 0x2u},        {kFive, 0x20u},         {kThirtyOne, 0x80000000u},
        {kThirtyTwo, 0x1u},   {kThirtySeven, 0x20u}, {kSixtyThree, 0x80000000u},
    };
    static_assert(sizeof(qzcBitVector<Feature>) == 4, "one word");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.feature));
        qzcBitVector<Feature> bits;
        EXPECT_EQ(bits.word(), 0u);
        EXPECT_FALSE(bits.test(c.feature));
        bits.set(c.feature);
        EXPECT_EQ(bits.word(), c.word);
        EXPECT_TRUE(bits.test(c.feature));
        // Passing false clears the bit. It is then set again so that reset has something to clear.
        bits.set(c.feature, false);
        EXPECT_EQ(bits.word(), 0u);
        bits.set(c.feature, true);
        bits.reset(c.feature);
        EXPECT_EQ(bits.word(), 0u);
    }
}

TEST(BitVectorTest, AliasesShareTheirBit)
{
    qzcBitVector<Feature> bits;
    bits.set(kZero);
    bits.set(kFive);
    bits.set(kThirtyOne);
    // Bits 0, 5 and 31 give 0x1 + 0x20 + 0x80000000.
    EXPECT_EQ(bits.word(), 0x80000021u);
    EXPECT_TRUE(bits.test(kThirtyTwo));
    EXPECT_TRUE(bits.test(kThirtySeven));
    EXPECT_TRUE(bits.test(kSixtyThree));
    EXPECT_FALSE(bits.test(kOne));
    // 37 - 32 = 5, so this clears the bit that was set through kFive.
    bits.reset(kThirtySeven);
    EXPECT_FALSE(bits.test(kFive));
    bits.clearAll();
    EXPECT_EQ(bits.word(), 0u);
}

} // namespace
