// The engine's log wrapper: formatting, the "Error: " and "Warning: "
// prefixes, replacement of the host log and silence without one.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/memory.h"
#include "engine/foundation/reference.h"
#include "engine/foundation/registry.h"
#include "engine/foundation/storage.h"
#include "tests/support/capture_log.h"

namespace {

// Leaves no host log behind: each test's CaptureLog dies with the test.
class LogTest : public testing::Test {
protected:
    // Runs after the test body has returned and its local host is destroyed. Without this reset
    // the engine would keep pointing at that host, and a line logged by a later test would go to a
    // dead object.
    void TearDown() override { qzAssignLog(nullptr); }
};

TEST_F(LogTest, WrapperFormatsAndMarksEachKind)
{
    CaptureLog host;
    // Built directly on the host without qzAssignLog, so this test depends on the wrapper alone
    // and not on the engine's current log.
    qzcWin32Log wrapper(&host);
    wrapper.Print("qzcStorage::Load -> version %d.%d.%d%s\n", 1, 1, 5, "");
    wrapper.Error("qzcStorage::Load -> %s\n", "file error");
    wrapper.Warning("qzFree -> Memory block corrupted!\n");
    // The width of 5 pads 2.50 to " 2.50", 255 prints as ff, and the doubled percent sign becomes
    // a single one. Print adds no prefix and no line end of its own.
    wrapper.Print("%s|%5.2f|%x|%c|%%", "a", 2.5, 255u, 'z');

    const LogLine expected[] = {
        {LogLine::Print, "qzcStorage::Load -> version 1.1.5\n"},
        {LogLine::Error, "Error: qzcStorage::Load -> file error\n"},
        {LogLine::Warning, "Warning: qzFree -> Memory block corrupted!\n"},
        {LogLine::Print, "a| 2.50|ff|z|%"},
    };
    // Must stop the test on a mismatch, since the loop below indexes expected by the number of
    // captured lines.
    ASSERT_EQ(host.lines.size(), std::size(expected));
    for (size_t i = 0; i < host.lines.size(); ++i) {
        EXPECT_EQ(host.lines[i].kind, expected[i].kind) << i;
        EXPECT_EQ(host.lines[i].text, expected[i].text) << i;
    }
}

TEST_F(LogTest, EngineLinesReachTheAssignedHost)
{
    CaptureLog host;
    qzAssignLog(&host);
    ASSERT_NE(qzGetCore().log, nullptr);
    // The engine's log is a wrapper around the host, so the host is compared through Host() and
    // not with the log pointer itself.
    EXPECT_EQ(qzGetCore().log->Host(), &host);
    qzLogPrint("a -> %d\n", 1);
    qzLogError("b -> %d\n", 2);
    qzLogWarning("c -> %d\n", 3);
    ASSERT_EQ(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[0].text, "a -> 1\n");
    EXPECT_EQ(host.lines[1].text, "Error: b -> 2\n");
    EXPECT_EQ(host.lines[2].text, "Warning: c -> 3\n");
    EXPECT_EQ(host.lines[1].kind, LogLine::Error);
    EXPECT_EQ(host.lines[2].kind, LogLine::Warning);
}

TEST_F(LogTest, MessagesHaveNoLengthLimit)
{
    CaptureLog host;
    qzAssignLog(&host);
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    // Long enough that a fixed buffer of a few thousand characters would cut the line or overflow.
    const std::string text(20000, 'q');
    qzLogWarning("long -> %s\n", text.c_str());
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].text, "Warning: long -> " + text + "\n");
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);  // the buffer is released
}

TEST_F(LogTest, ReplacedHostReceivesNothingMore)
{
    CaptureLog first, second;
    qzAssignLog(&first);
    qzLogError("one\n");
    qzAssignLog(&second);
    qzLogError("two\n");
    qzLogPrint("three\n");
    ASSERT_EQ(first.lines.size(), 1u);
    // The first host still holds just its one line: the two calls made after the switch went to
    // the second host alone.
    EXPECT_EQ(first.lines[0].text, "Error: one\n");
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_EQ(second.lines[0].text, "Error: two\n");
    EXPECT_EQ(second.lines[1].text, "three\n");
}

TEST_F(LogTest, WrapperLivesInEngineMemoryAndGoesWithTheLog)
{
    CaptureLog host;
    // Drops any wrapper first, so the baseline holds none and the single extra block below is the
    // wrapper itself.
    qzAssignLog(nullptr);
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    qzAssignLog(&host);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
    // Assigning the same host again builds a new wrapper and frees the old one, so the count stays
    // at blocks + 1.
    qzAssignLog(&host);  // replaced, not added
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);
    qzAssignLog(nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetCore().log, nullptr);
    // With no log assigned the call must return quietly, and the former host must not see the
    // line.
    qzLogError("lost\n");
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(LogTest, ReleaseOfTheEngineDropsTheLog)
{
    CaptureLog host;
    ASSERT_EQ(qzInitSDK(&host), qzOK);
    qzReleaseSDK();
    EXPECT_EQ(qzGetCore().log, nullptr);
    qzLogWarning("after release\n");
    // Covers the whole run: a line printed by the start or the release of the engine would fail
    // this as well as the late warning.
    EXPECT_TRUE(host.lines.empty());
}

// "%4s" with a chunk id prints exactly the four id characters.
TEST_F(LogTest, UnknownChunkWarningShowsTheFourIdCharacters)
{
    CaptureLog host;
    ASSERT_EQ(qzInitSDK(&host), qzOK);
    // Discards whatever the start of the engine logged, so that line i below belongs to id i.
    host.Clear();
    qzcReference* object = qzCreate(0);
    ASSERT_NE(object, nullptr);
    // The ids mix small letters, capitals, a digit and a space, and each must come through
    // unchanged in its place.
    const char* const ids[] = {"abcd", "name", "QZTG", "x1 Z"};
    for (const char* id : ids) {
        const qzsChunk chunk = {qzFourCC(id[0], id[1], id[2], id[3]), 0};
        EXPECT_EQ(object->LoadChunk(chunk, nullptr), qzFAIL);
    }
    ASSERT_EQ(host.lines.size(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(host.lines[i].kind, LogLine::Warning);
        EXPECT_EQ(host.lines[i].text,
                  std::string("Warning: qzcReference::LoadChunk -> chunk \"") + ids[i] + "\" not found\n");
    }
    // The object goes back before the engine that created it is released.
    object->Release();
    qzReleaseSDK();
}

// Without a log every operation works and answers the same; only the text
// is lost.
TEST_F(LogTest, WithoutALogFailuresAnswerTheSame)
{
    ASSERT_EQ(qzInitSDK(nullptr), qzOK);
    EXPECT_EQ(qzGetCore().log, nullptr);
    // A second start is refused while the engine is running. The refused call needs no release of
    // its own, so one qzReleaseSDK at the end is enough.
    EXPECT_EQ(qzInitSDK(nullptr), qzFAIL);
    qzcReference* object = qzCreate(0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->CopyIt(nullptr, nullptr), qzFAIL);
    EXPECT_EQ(object->LoadChunk(qzsChunk{qzFourCC("none"), 0}, nullptr), qzFAIL);
    object->Release();
    qzReleaseSDK();
}

} // namespace
