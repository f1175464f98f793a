// The engine's strings: each non-empty string owns one engine block of
// length + 1 characters ending in zero; the empty string owns none.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/foundation/basic_string.h"
#include "engine/foundation/memory.h"

namespace {

// Checks the engine's strings through the allocator's own figures: how many blocks are live, how
// many bytes they hold, and the size stored 16 bytes before each block's data. The fixture notes
// both totals before a test and compares them afterwards, so a leaked block fails whichever test
// made it. BlockSize reads the stored size with memcpy, and its pointer must be the start of an
// engine block, never null or a literal.
uint32_t BlockSize(const void* p)
{
    uint32_t size;
    std::memcpy(&size, static_cast<const char*>(p) - 16, sizeof size);
    return size;
}

class StringTest : public testing::Test {
protected:
    void SetUp() override
    {
        blocks = qzGetAllocatedMemoryBlock();
        bytes = qzGetAllocatedMemorySize();
    }
    void TearDown() override
    {
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
    }
    uint32_t blocks = 0, bytes = 0;
};

TEST_F(StringTest, NarrowStringsOwnOneTerminatedBlock)
{
    // The last text has bytes above 0x7F. Its first escape ends at the t, which is no hex digit,
    // so the length is 3.
    const char* const texts[] = {"a", "hello", "with space", "\xE9t\xE9"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const uint32_t length = uint32_t(std::strlen(text));
        qzString s(text);
        EXPECT_EQ(s.length(), length);
        ASSERT_NE(s.data(), nullptr);
        EXPECT_NE(s.data(), text);
        EXPECT_EQ(s.data()[length], '\0');
        EXPECT_STREQ(s.c_str(), text);
        EXPECT_EQ(BlockSize(s.data()), length + 1);
        // Both strings of a pass die at its closing brace, so every pass starts again from the
        // same count.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);

        qzString copy(s);  // copy construction: its own block
        EXPECT_NE(copy.data(), s.data());
        EXPECT_TRUE(copy == s);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 2);
    }
}

TEST_F(StringTest, WideStringsCountSixteenBitUnits)
{
    const char16_t text[] = u"Zant\u00E9\u4E2D";
    qzWString s(text);
    EXPECT_EQ(s.length(), 6u);
    ASSERT_NE(s.data(), nullptr);
    EXPECT_EQ(BlockSize(s.data()), 7u * 2u);
    EXPECT_EQ(s.data()[6], u'\0');
    // sizeof text is 14 bytes, so the comparison takes in the terminator.
    EXPECT_EQ(std::memcmp(s.data(), text, sizeof text), 0);
}

TEST_F(StringTest, EmptyStringsHoldNoBlock)
{
    qzString fromNull(static_cast<const char*>(nullptr));
    qzString fromEmpty("");
    qzString fresh;
    for (const qzString* s : {&fromNull, &fromEmpty, &fresh}) {
        EXPECT_EQ(s->data(), nullptr);
        EXPECT_EQ(s->length(), 0u);
        EXPECT_STREQ(s->c_str(), "");
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(StringTest, AssignmentReplacesTheBlockAndClearEmpties)
{
    qzString s("first");
    qzString other("second one");
    s = other;
    EXPECT_STREQ(s.c_str(), "second one");
    EXPECT_NE(s.data(), other.data());
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 2);
    // Each copy of "second one" takes 10 + 1 bytes, 22 for both; the 16 bytes before the data are
    // not counted.
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + 22);

    s = qzString();  // an empty source frees and leaves data null
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);

    s = "xy";
    const qzString& same = s;
    s = same;
    EXPECT_STREQ(s.c_str(), "xy");
    // The source lies inside the block being replaced: freeing that block before copying would
    // read freed memory.
    s.assign(s.data() + 1, 1);  // a part of itself
    EXPECT_STREQ(s.c_str(), "y");
    EXPECT_EQ(s.length(), 1u);

    other.clear();
    EXPECT_EQ(other.data(), nullptr);
    EXPECT_EQ(other.length(), 0u);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
}

} // namespace
