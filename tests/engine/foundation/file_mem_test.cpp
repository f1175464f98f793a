// qzcFileMem: reads and seeks over a caller's buffer, and its refusals.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/ptr.h"
#include "tests/engine/foundation/logged.h"
#include "tests/support/capture_log.h"

namespace {

// The tests pass 8 as the size explicitly, since sizeof would give 9.
const char kBytes[] = "ABCDEFGH";  // size 8 (the terminating zero is not part of it)
const std::string kEndOfFile = "qzcFileMem::Seek -> end of file\n";
const std::string kPastEnd = "qzcFileMem::Read -> FilePos>FileSize\n";

// Gives each test a new stream that is not yet opened. The tests open it themselves, because Open
// and the closed state are also under test.
class FileMemTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        mem.New();
    }
    void TearDown() override
    {
        mem = nullptr;
        EngineTest::TearDown();
    }
    qztPtr<qzcFileMem> mem;
};

TEST_F(FileMemTest, OpenRefusals)
{
    // Sizes are handed back as signed 32-bit numbers, so 0x80000000, one more than INT32_MAX, is
    // the first size that is too large.
    const struct {
        const void* buffer;
        uint32_t size;
        const char* line;
    } kCases[] = {
        {nullptr, 8, "qzcFileMem::Open -> no input buffer\n"},
        {kBytes, 0, "qzcFileMem::Open -> empty buffer\n"},
        {kBytes, 0x80000000u, "qzcFileMem::Open -> buffer too large\n"},
        {kBytes, 0xFFFFFFFFu, "qzcFileMem::Open -> buffer too large\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(mem->Open(kBytes, 8), qzOK);  // a failed Open also closes
        log.Clear();
        EXPECT_EQ(mem->Open(c.buffer, c.size), qzFILE_ERROR);
        EXPECT_TRUE(Logged(log, LogLine::Error, c.line));
        // The good Open above had set the size to 8, so a zero here and the refused read below
        // show that the failed Open dropped the earlier buffer.
        EXPECT_EQ(mem->GetSize(), 0);
        char byte;
        EXPECT_EQ(mem->Read(&byte, 1), qzFILE_ERROR);
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Read -> not opened\n"));
    }
}

TEST_F(FileMemTest, ReadTable)
{
    // A read past the end copies nothing but still moves the position by the requested count: 6 +
    // 4 gives 10 and 8 + 1 gives 9, both beyond the size of 8. A sum that does not fit, such as 6
    // + INT32_MAX, stops at INT32_MAX.
    const struct {
        int32_t from;
        int32_t count;
        qzEcode result;
        int32_t position;
        const char* copied;  // null: nothing copied, the past-end error
    } kCases[] = {
        {0, 8, qzOK, 8, "ABCDEFGH"},
        {6, 2, qzOK, 8, "GH"},
        {3, 1, qzOK, 4, "D"},
        {6, 4, qzFILE_ERROR, 10, nullptr},
        {8, 1, qzFILE_ERROR, 9, nullptr},
        // position + count beyond 32 bits: no wrap into the buffer.
        {6, INT32_MAX, qzFILE_ERROR, INT32_MAX, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.count));
        ASSERT_EQ(mem->Open(kBytes, 8), qzOK);
        ASSERT_EQ(mem->Seek(c.from, qzSEEK_SET), qzOK);
        log.Clear();
        char target[16];
        // The dots make a partial copy visible. For 6 + 4 the bytes G and H do exist, yet the
        // target must stay all dots: a read is done whole or not at all.
        std::memset(target, '.', sizeof target);
        // A count larger than the target is only given where nothing may be copied.
        EXPECT_EQ(mem->Read(target, c.count), c.result);
        EXPECT_EQ(mem->GetPosition(), c.position);
        if (c.copied) {
            EXPECT_EQ(std::string(target, size_t(c.count)), c.copied);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(std::string(target, sizeof target), std::string(sizeof target, '.'));
            EXPECT_TRUE(Logged(log, LogLine::Error, kPastEnd));
        }
    }
}

TEST_F(FileMemTest, ReadArgumentErrors)
{
    ASSERT_EQ(mem->Open(kBytes, 8), qzOK);
    char target[4];
    // A zero count is a success with a warning, while a null buffer or a negative count is an
    // error.
    EXPECT_EQ(mem->Read(target, 0), qzOK);
    EXPECT_TRUE(Logged(log, LogLine::Warning, "qzcFileMem::Read -> nothing to read\n"));
    EXPECT_EQ(mem->Read(nullptr, 4), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Read -> buffer is NULL\n"));
    EXPECT_EQ(mem->Read(target, -1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Read -> bad size\n"));
    // None of the three calls moved the position, unlike a read past the end, which does move it.
    EXPECT_EQ(mem->GetPosition(), 0);
}

TEST_F(FileMemTest, WriteIsRefused)
{
    ASSERT_EQ(mem->Open(kBytes, 8), qzOK);
    EXPECT_EQ(mem->Write("x", 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Write -> not implemented\n"));
    EXPECT_EQ(mem->GetPosition(), 0);
}

TEST_F(FileMemTest, SeekTable)
{
    // The target is worked out from the origin and then held between 0 and the size. From the end,
    // -1 gives 8 - 1 = 7 and +3 gives 11, which is cut to 8. Going over the end is an error, going
    // under the start is not, and exactly 8 is a valid position. The rows with INT32_MAX and
    // INT32_MIN show that the sum does not wrap.
    const struct {
        int32_t from;
        int32_t offset;
        int origin;
        qzEcode result;
        int32_t position;
    } kCases[] = {
        {2, -3, qzSEEK_CUR, qzOK, 0},  // below the start: clamped, no error
        {0, 3, qzSEEK_END, qzFILE_ERROR, 8},
        {0, 5, qzSEEK_SET, qzOK, 5},
        {0, -1, qzSEEK_END, qzOK, 7},
        {0, 8, qzSEEK_SET, qzOK, 8},
        {0, 9, qzSEEK_SET, qzFILE_ERROR, 8},
        {3, 0, qzSEEK_END, qzOK, 8},
        {4, 100, 7, qzOK, 4},  // unknown origin: the position stays
        {5, INT32_MAX, qzSEEK_CUR, qzFILE_ERROR, 8},
        {5, INT32_MIN, qzSEEK_CUR, qzOK, 0},
        {0, INT32_MIN, qzSEEK_END, qzOK, 0},
    };
    ASSERT_EQ(mem->Open(kBytes, 8), qzOK);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.from) + " , " + std::to_string(c.offset));
        ASSERT_EQ(mem->Seek(c.from, qzSEEK_SET), qzOK);
        log.Clear();
        // The table keeps the origin as an int so that a row can pass 7, which the stream does not
        // know.
        EXPECT_EQ(mem->Seek(c.offset, qzSeek(c.origin)), c.result);
        EXPECT_EQ(mem->GetPosition(), c.position);
        // The message must appear for failing rows and be absent for the others, so the clamp at
        // the start stays silent.
        EXPECT_EQ(Logged(log, LogLine::Error, kEndOfFile), c.result != qzOK);
    }
}

TEST_F(FileMemTest, SeekBringsAReadPastTheEndBack)
{
    ASSERT_EQ(mem->Open(kBytes, 8), qzOK);
    char target[4];
    ASSERT_EQ(mem->Seek(6, qzSEEK_SET), qzOK);
    ASSERT_EQ(mem->Read(target, 4), qzFILE_ERROR);
    ASSERT_EQ(mem->GetPosition(), 10);
    // The step counts from the position 10 that the failed read left behind: 10 - 4 = 6. Counting
    // from the size of 8 would give 4, and the read below would not return the last two bytes.
    EXPECT_EQ(mem->Seek(-4, qzSEEK_CUR), qzOK);
    EXPECT_EQ(mem->GetPosition(), 6);
    ASSERT_EQ(mem->Read(target, 2), qzOK);
    EXPECT_EQ(std::string(target, 2), "GH");
}

TEST_F(FileMemTest, SeekNeedsAnOpenStream)
{
    // SetUp only creates the stream, so nothing has been opened at this point.
    EXPECT_EQ(mem->Seek(0, qzSEEK_SET), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Seek -> not opened\n"));
}

TEST_F(FileMemTest, ReadsTheCallersBufferInPlace)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(mem->Open(buffer, 4), qzOK);
    EXPECT_EQ(mem->GetSize(), 4);
    // Changed after Open and still seen by Read, so the stream keeps no copy of the bytes. The
    // caller must keep the buffer alive for as long as it reads from the stream.
    buffer[1] = 'X';
    char target[4];
    ASSERT_EQ(mem->Read(target, 4), qzOK);
    EXPECT_EQ(std::string(target, 4), "aXcd");
    mem->Close();
    EXPECT_EQ(mem->GetSize(), 0);
    EXPECT_EQ(mem->GetPosition(), 0);
    EXPECT_EQ(mem->Read(target, 1), qzFILE_ERROR);
}

} // namespace
