// Engine memory: the block header, the live counters, the guard check and the
// refusal of sizes that do not fit the header.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/foundation/memory.h"
#include "tests/support/capture_log.h"

namespace {

// Checks the engine allocator through the header in front of each block, the two live counters and
// the captured log. The header starts 16 bytes before the returned pointer, with the size first
// and the guard 4 bytes later, so the helpers below depend on that layout. Tests compare the
// counters with readings taken at their own start, so memory already in use does not disturb them.
// Damaging the guard is how the warning paths are reached.
struct Header {
    uint32_t size;
    uint32_t guard;
};

// Needs a pointer to a block that is still live: the bytes read lie before p and belong to the
// allocation.
Header ReadHeader(const void* p)
{
    Header header;
    std::memcpy(&header, static_cast<const char*>(p) - 16, sizeof header);
    return header;
}

// Overwrites only the guard, at -16 + 4 = -12. The size stays intact, so the allocator can still
// take the right number of bytes off its counter.
void BreakGuard(void* p)
{
    const uint32_t bad = 0xDEADBEEFu;
    std::memcpy(static_cast<char*>(p) - 12, &bad, sizeof bad);
}

class MemoryTest : public EngineTest {};

TEST_F(MemoryTest, EveryBlockCarriesItsSizeAndGuardAndIsCounted)
{
    // The sizes sit on both sides of the 16-byte alignment step. Size 0 must also yield a real
    // block, counted as one block of 0 bytes.
    const size_t sizes[] = {0, 1, 15, 16, 17, 100, 4096, 100000};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        const uint32_t blocks = qzGetAllocatedMemoryBlock();
        const uint32_t bytes = qzGetAllocatedMemorySize();
        void* p = qzMalloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(ReadHeader(p).size, n);
        EXPECT_EQ(ReadHeader(p).guard, 0x12345678u);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + n);
        std::memset(p, 0xAB, n);  // the caller's bytes are all usable
        qzFree(p);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
    }
    // A guard harmed by the memset would have logged a warning in qzFree.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MemoryTest, FreeOfNullChangesNothing)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    // Null has no header before it, so it must be caught before the guard is read.
    qzFree(nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MemoryTest, ReallocOfNullIsAMalloc)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    void* p = qzRealloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + 16);
    EXPECT_EQ(ReadHeader(p).size, 16u);
    EXPECT_EQ(ReadHeader(p).guard, 0x12345678u);
    qzFree(p);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(MemoryTest, ReallocKeepsTheContentsAndRecountsTheBlock)
{
    struct Case {
        size_t from, to;
    };
    // Covers growing, shrinking and an unchanged size. Unlike free-on-zero versions of realloc,
    // 100 -> 0 returns a live block that still has to be freed.
    const Case cases[] = {{16, 64}, {64, 16}, {1, 1}, {100, 0}, {0, 100}, {32, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const uint32_t blocks = qzGetAllocatedMemoryBlock();
        const uint32_t bytes = qzGetAllocatedMemorySize();
        unsigned char* p = static_cast<unsigned char*>(qzMalloc(c.from));
        ASSERT_NE(p, nullptr);
        // Neighbouring bytes differ in this pattern, so contents copied from a shifted position
        // would be noticed.
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 3);
        unsigned char* q = static_cast<unsigned char*>(qzRealloc(p, c.to));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
        EXPECT_EQ(ReadHeader(q).size, c.to);
        EXPECT_EQ(ReadHeader(q).guard, 0x12345678u);
        // The block is replaced, not added: for 16 -> 64 the byte counter goes from 16 to 64 above
        // the start, and the block count stays put.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + c.to);
        // Only the first min(from, to) bytes are kept; bytes gained by growing have no promised
        // value.
        for (size_t i = 0; i < c.from && i < c.to; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 3)) << i;
        qzFree(q);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MemoryTest, FreeOfACorruptedBlockWarnsOnceAndStillReturnsIt)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    void* p = qzMalloc(24);
    ASSERT_NE(p, nullptr);
    BreakGuard(p);
    qzFree(p);
    // ASSERT, not EXPECT, because the next lines index the first entry.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].kind, LogLine::Warning);
    EXPECT_EQ(log.lines[0].text, "Warning: qzFree -> Memory block corrupted!\n");
    // The warning does not stop the release: the counters fall as for an intact block.
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
}

TEST_F(MemoryTest, ReallocOfACorruptedBlockWarnsAndWritesAFreshHeader)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    char* p = static_cast<char*>(qzMalloc(8));
    ASSERT_NE(p, nullptr);
    // Seven letters and the terminator fill the 8 bytes exactly, so the string check after the
    // move covers the whole old block.
    std::memcpy(p, "abcdefg", 8);
    BreakGuard(p);
    char* q = static_cast<char*>(qzRealloc(p, 40));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].kind, LogLine::Warning);
    EXPECT_EQ(log.lines[0].text, "Warning: qzRealloc -> Memory block corrupted!\n");
    EXPECT_STREQ(q, "abcdefg");
    EXPECT_EQ(ReadHeader(q).guard, 0x12345678u);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + 40);
    qzFree(q);
    EXPECT_EQ(log.lines.size(), 1u);  // the fresh header frees cleanly
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
}

TEST_F(MemoryTest, SizesBeyondTheHeaderAreRefusedWithoutChange)
{
    // Adding 16 header bytes to SIZE_MAX would wrap round to 15, so the size has to be checked
    // before the sum is formed.
    const size_t tooLarge[] = {qzMEMORY_MAX_BLOCK + 1, size_t(0xFFFFFFFFu), SIZE_MAX};
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    char* p = static_cast<char*>(qzMalloc(4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "xyz", 4);
    for (size_t n : tooLarge) {
        SCOPED_TRACE(n);
        EXPECT_EQ(qzMalloc(n), nullptr);
        EXPECT_EQ(qzRealloc(nullptr, n), nullptr);
        // After a refused realloc the caller still owns p and must free it, as with the C
        // function.
        EXPECT_EQ(qzRealloc(p, n), nullptr);
        // The old block is untouched and still counted.
        EXPECT_STREQ(p, "xyz");
        EXPECT_EQ(ReadHeader(p).size, 4u);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytes + 4);
    }
    qzFree(p);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
    // Refusals are silent: the caller learns of them only from the null result.
    EXPECT_TRUE(log.lines.empty());
}

// Without a host log the allocator behaves the same; only the text is lost.
TEST(MemoryWithoutLog, CorruptedFreeStillReturnsTheBlock)
{
    // No fixture is used and the log is cleared, so the guard warning has nowhere to go; the free
    // must still reach the counters.
    qzAssignLog(nullptr);
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    void* p = qzMalloc(10);
    ASSERT_NE(p, nullptr);
    BreakGuard(p);
    qzFree(p);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
}

} // namespace
