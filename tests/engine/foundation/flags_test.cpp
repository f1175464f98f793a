// qzFlags: one 32-bit word of flag bits and its modifiers.
#include <gtest/gtest.h>

#include "engine/foundation/flags.h"

namespace {

TEST(FlagsTest, CheckFlagLooksAtTheMaskOnly)
{
    struct Case {
        uint32_t mask;
        int single;
    };
    // A mask passes only with exactly one bit set: 0x80000001 has two and gives 0. Zero also gives
    // 0, a case that the usual mask & (mask - 1) test alone would let through.
    const Case cases[] = {{0, 0}, {3, 0}, {0x80000000u, 1}, {1, 1}, {0x10, 1}, {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // An empty word, a full one and the mask itself must all give the same answer, so any
        // dependence on the stored bits shows.
        for (uint32_t word : {0u, 0xFFFFFFFFu, c.mask}) {
            const qzFlags flags(word);
            EXPECT_EQ(flags.checkFlag(c.mask), c.single);
        }
    }
}

TEST(FlagsTest, ModifiersAndQueries)
{
    struct Case {
        const char* what;
        uint32_t word;
        qzFlags& (*apply)(qzFlags&);
        uint32_t result;
    };
    // setMask clears the second argument's bits, then puts in the first: 0x3F without 0x30 is
    // 0x0F, plus 0x10 is 0x1F. For set, any nonzero second argument raises the bits, hence the
    // case with 2.
    const Case cases[] = {
        {"setMask(0x10, 0x30)", 0x3F, [](qzFlags& f) -> qzFlags& { return f.setMask(0x10, 0x30); }, 0x1F},
        {"setMask(0, 0xF0)", 0xFF, [](qzFlags& f) -> qzFlags& { return f.setMask(0, 0xF0); }, 0x0F},
        {"set(0x5, 1)", 0x10, [](qzFlags& f) -> qzFlags& { return f.set(0x5, 1); }, 0x15},
        {"set(0x5, 2)", 0x10, [](qzFlags& f) -> qzFlags& { return f.set(0x5, 2); }, 0x15},
        {"set(0x11, 0)", 0x15, [](qzFlags& f) -> qzFlags& { return f.set(0x11, 0); }, 0x04},
        {"raise(0x80000000)", 0x1, [](qzFlags& f) -> qzFlags& { return f.raise(0x80000000u); }, 0x80000001u},
        {"lower(0x3)", 0x7, [](qzFlags& f) -> qzFlags& { return f.lower(0x3); }, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qzFlags flags(c.word);
        EXPECT_EQ(&c.apply(flags), &flags);  // modifiers answer the flags object
        EXPECT_EQ(flags.word(), c.result);
    }
}

TEST(FlagsTest, IsEnableAnswersOneForAnyBitOfTheMask)
{
    // Bit 31 must come back as 1; the masked word cast to int would be negative.
    EXPECT_EQ(qzFlags(0x80000000u).isEnable(0x80000000u), 1);
    EXPECT_EQ(qzFlags(0x80000000u).isEnable(0x80000001u), 1);
    EXPECT_EQ(qzFlags(0x6).isEnable(0x4), 1);
    EXPECT_EQ(qzFlags(0x6).isEnable(0x9), 0);
    EXPECT_EQ(qzFlags(0x6).isEnable(0), 0);
    // The field stays in place, not shifted down: 0xF0F0 & 0x0FF0 is 0x00F0.
    EXPECT_EQ(qzFlags(0xF0F0).getField(0x0FF0), 0x00F0u);
}

TEST(FlagsTest, ConstructionComparisonAndCopy)
{
    static_assert(sizeof(qzFlags) == 4, "one word");
    EXPECT_EQ(qzFlags().word(), 0u);
    EXPECT_EQ(qzFlags(0x1234u).word(), 0x1234u);
    qzFlags a(0x55), b;
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    // The word must stay as it was; a byte swap would turn 0x55 into 0x55000000.
    b.endianIt();
    EXPECT_EQ(b.word(), 0x55u);
}

} // namespace
