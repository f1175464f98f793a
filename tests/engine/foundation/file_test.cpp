// qzcFile: disk files through the platform layer, the open modes, the
// errors of every operation, and replacement of created files.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/file.h"
#include "engine/foundation/ptr.h"
#include "tests/engine/foundation/logged.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a closed stream and a directory to work in. The tests compare what the stream
// reports with what is really on disk, reading the files back through the directory helper and
// counting entries to find leftovers.
class FileTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file.New();
    }
    void TearDown() override
    {
        // Dropping the stream closes a file that a test left open, and this happens while the
        // directory still exists.
        file = nullptr;
        EngineTest::TearDown();
    }
    // Writes the file and answers its path.
    std::string Make(const std::string& name, const std::string& bytes)
    {
        dir.Write(name, bytes);
        return dir.File(name);
    }
    // Counts direct entries only, files and folders alike, without going into subfolders. The
    // tests use it to notice temporary files that remain beside the real one.
    size_t EntriesInDir() const
    {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }

    // Declared before the stream, so it is destroyed after it.
    TempDir dir;
    qztPtr<qzcFile> file;
};

TEST_F(FileTest, OpenReportsSizeOfTenByteFile)
{
    const std::string path = Make("ten.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(file->GetPosition(), 0);
    // A successful open is logged too, with the path as given and the size in bytes.
    EXPECT_TRUE(Logged(log, LogLine::Print, "qzcFile::Open -> \"" + path + "\" (10 bytes)\n"));
}

TEST_F(FileTest, OpenRefusals)
{
    const std::string path = Make("some.bin", "abc");
    const std::string missing = dir.File("missing.bin");
    // Modes 0, 5 and 8 are refused although the file exists; the values that do open are the rows
    // of ModesTable. A missing file is refused for reading, and also for reading and writing
    // together, since neither of these creates it. A directory is refused as well.
    const struct {
        const char* path;
        uint32_t mode;
        std::string line;
    } kCases[] = {
        {nullptr, qzOPEN_READ, "qzcFile::Open -> no id\n"},
        {path.c_str(), 0, "qzcFile::Open -> Can't open file \"" + path + "\"\n"},
        {path.c_str(), 5, "qzcFile::Open -> Can't open file \"" + path + "\"\n"},
        {path.c_str(), 8, "qzcFile::Open -> Can't open file \"" + path + "\"\n"},
        {missing.c_str(), qzOPEN_READ, "qzcFile::Open -> Can't open file \"" + missing + "\"\n"},
        {missing.c_str(), qzOPEN_READ | qzOPEN_WRITE, "qzcFile::Open -> Can't open file \"" + missing + "\"\n"},
        {dir.path().c_str(), qzOPEN_READ, "qzcFile::Open -> Can't open file \"" + dir.path() + "\"\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        EXPECT_EQ(file->Open(c.path, c.mode), qzFILE_ERROR);
        EXPECT_TRUE(Logged(log, LogLine::Error, c.line));
        EXPECT_EQ(file->GetSize(), 0);
        char byte;
        EXPECT_EQ(file->Read(&byte, 1), qzFILE_ERROR);  // still closed
    }
    // A refused open has no effect on disk: the existing file keeps its bytes and the missing one
    // has not been created.
    EXPECT_EQ(dir.Read("some.bin"), "abc");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// System paths: either separator, any case, resolved against what exists.
TEST_F(FileTest, OpenResolvesSystemPaths)
{
    Make("Sub/Data.BIN", "xyz");
    // Both the separators and the letter case differ from the name the file was made with.
    const std::string path = dir.path() + "\\sub\\data.bin";
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    char bytes[3];
    ASSERT_EQ(file->Read(bytes, 3), qzOK);
    EXPECT_EQ(std::string(bytes, 3), "xyz");
}

TEST_F(FileTest, ModesTable)
{
    // Modes 1 to 3 keep the old bytes, so the size is 10 and the write replaces just the first
    // two. Modes 4, 6 and 7 start empty, so the size is 0 and only the two written bytes remain.
    // Mode 2 can read back what it wrote, while 4 and 6 cannot and need the read bit of 7 for
    // that.
    const struct {
        uint32_t mode;
        int32_t size;      // after Open over "abcdefghij"
        qzEcode write;     // "XY" at the start
        qzEcode readBack;  // 2 bytes from the start after the write
        const char* after; // the file after Close
    } kCases[] = {
        {1, 10, qzFILE_ERROR, qzOK, "abcdefghij"},
        {2, 10, qzOK, qzOK, "XYcdefghij"},
        {3, 10, qzOK, qzOK, "XYcdefghij"},
        {4, 0, qzOK, qzFILE_ERROR, "XY"},
        {6, 0, qzOK, qzFILE_ERROR, "XY"},
        {7, 0, qzOK, qzOK, "XY"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        // The file is written anew for each row, because the row before may have changed it.
        const std::string path = Make("modes.bin", "abcdefghij");
        ASSERT_EQ(file->Open(path.c_str(), c.mode), qzOK);
        EXPECT_EQ(file->GetSize(), c.size);
        EXPECT_EQ(file->Write("XY", 2), c.write);
        ASSERT_EQ(file->Seek(0, qzSEEK_SET), qzOK);
        char back[2] = {};
        EXPECT_EQ(file->Read(back, 2), c.readBack);
        if (c.readBack == qzOK) {
            // In mode 1 the write was refused, so the first two bytes are still the original ones.
            EXPECT_EQ(std::string(back, 2), c.mode == 1 ? "ab" : "XY");
        }
        file->Close();
        EXPECT_EQ(dir.Read("modes.bin"), c.after);
        EXPECT_EQ(EntriesInDir(), 1u);  // no temporary left behind
    }
}

TEST_F(FileTest, ReadAndWriteArgumentErrors)
{
    char byte = 0;
    // Closed stream.
    EXPECT_EQ(file->Read(&byte, 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Read -> not opened\n"));
    EXPECT_EQ(file->Write(&byte, 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Write -> not opened\n"));

    const std::string path = Make("args.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ | qzOPEN_WRITE), qzOK);
    // These checks come before any transfer, so the position and size must stay as they were after
    // each row. As with the memory stream, a zero count gives a warning and success, and a null
    // buffer or a negative count gives an error.
    const struct {
        bool write;
        bool nullBuffer;
        int32_t count;
        qzEcode result;
        LogLine::Kind kind;
        const char* line;
    } kCases[] = {
        {false, false, 0, qzOK, LogLine::Warning, "qzcFile::Read -> nothing to read\n"},
        {false, true, 4, qzFILE_ERROR, LogLine::Error, "qzcFile::Read -> buffer is NULL\n"},
        {false, false, -1, qzFILE_ERROR, LogLine::Error, "qzcFile::Read -> bad size\n"},
        {true, false, 0, qzOK, LogLine::Warning, "qzcFile::Write -> nothing to read\n"},
        {true, true, 4, qzFILE_ERROR, LogLine::Error, "qzcFile::Write -> buffer is NULL\n"},
        {true, false, -1, qzFILE_ERROR, LogLine::Error, "qzcFile::Write -> bad size\n"},
    };
    char buffer[4] = {};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        void* target = c.nullBuffer ? nullptr : buffer;
        const qzEcode r = c.write ? file->Write(target, c.count) : file->Read(target, c.count);
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(Logged(log, c.kind, c.line));
        EXPECT_EQ(file->GetPosition(), 0);
        EXPECT_EQ(file->GetSize(), 10);
    }
    file->Close();
    // The file was opened for writing in place, without being created, so a stray byte from one of
    // the refused writes would show here.
    EXPECT_EQ(dir.Read("args.bin"), "0123456789");
}

TEST_F(FileTest, ShortReadAdvancesByWhatWasRead)
{
    const std::string path = Make("short.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    ASSERT_EQ(file->Seek(7, qzSEEK_SET), qzOK);
    char bytes[5] = {};
    // Only three bytes are left from position 7. They are delivered and the position moves by
    // three to 10, yet the result is an error. The memory stream differs: it copies nothing and
    // moves by the full count.
    EXPECT_EQ(file->Read(bytes, 5), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Read -> readSize!=inSize\n"));
    EXPECT_EQ(file->GetPosition(), 10);
    EXPECT_EQ(std::string(bytes, 3), "789");
}

TEST_F(FileTest, ShortWriteIsAnError)
{
    const std::string path = Make("ro.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    // The file is open for reading only, so fewer than the two requested bytes are written. That
    // is reported as an error, and the position stays at 0.
    EXPECT_EQ(file->Write("ab", 2), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Write -> writeSize!=inSize\n"));
    EXPECT_EQ(file->GetPosition(), 0);
}

TEST_F(FileTest, SeekTable)
{
    char byte;
    EXPECT_EQ(file->Seek(0, qzSEEK_SET), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Seek -> not opened\n"));

    const std::string path = Make("seek.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    // The rows depend on each other, because each byte read moves the position by one: 4 becomes
    // 5, then 5 + 2 = 7, and so on. Adding or moving a row changes the positions expected after
    // it. Unlike the memory stream, a target below the start or an unknown origin is an error that
    // leaves the position alone, and a target past the end is accepted.
    const struct {
        int32_t offset;
        int origin;
        qzEcode result;
        int32_t position;
        char next;  // the byte read there, 0 for none
    } kCases[] = {
        {4, qzSEEK_SET, qzOK, 4, '4'},
        {2, qzSEEK_CUR, qzOK, 7, '7'},    // from 5 after the read
        {-3, qzSEEK_END, qzOK, 7, '7'},
        {-1, qzSEEK_SET, qzFILE_ERROR, 8, '8'},   // the position stays
        {-100, qzSEEK_CUR, qzFILE_ERROR, 9, '9'},
        {0, 3, qzFILE_ERROR, 10, 0},
        {12, qzSEEK_SET, qzOK, 12, 0},  // past the end is allowed on disk
        {INT32_MAX, qzSEEK_CUR, qzFILE_ERROR, 12, 0},  // beyond 32 bits
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        log.Clear();
        EXPECT_EQ(file->Seek(c.offset, qzSeek(c.origin)), c.result);
        EXPECT_EQ(file->GetPosition(), c.position);
        // The error line must be there for failing rows and absent for the rest, including the
        // seek past the end.
        EXPECT_EQ(Logged(log, LogLine::Error, "qzcFile::Seek -> seek error\n"), c.result != qzOK);
        // A zero marks the rows with no byte to read. Skipping the read there also leaves the
        // position as it is for the next row.
        if (c.next) {
            ASSERT_EQ(file->Read(&byte, 1), qzOK);
            EXPECT_EQ(byte, c.next);
        }
    }
}

TEST_F(FileTest, WriteGrowsSizeToFurthestByte)
{
    const std::string path = Make("grow.bin", "0123456789");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ | qzOPEN_WRITE), qzOK);
    ASSERT_EQ(file->Seek(8, qzSEEK_SET), qzOK);
    // Four bytes from position 8 end at 12, two past the old end, so the size grows from 10 to 12.
    ASSERT_EQ(file->Write("WXYZ", 4), qzOK);
    EXPECT_EQ(file->GetPosition(), 12);
    EXPECT_EQ(file->GetSize(), 12);
    ASSERT_EQ(file->Seek(0, qzSEEK_SET), qzOK);
    ASSERT_EQ(file->Write("ab", 2), qzOK);
    // The size follows the furthest byte written, so a later write near the start does not lower
    // it.
    EXPECT_EQ(file->GetSize(), 12);
    // Reading right after writing on one handle.
    char bytes[2];
    // The position is 2 after the write, so this must return the bytes that follow "ab", with no
    // seek between the write and the read.
    ASSERT_EQ(file->Read(bytes, 2), qzOK);
    EXPECT_EQ(std::string(bytes, 2), "23");
    file->Close();
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(dir.Read("grow.bin"), "ab234567WXYZ");
}

TEST_F(FileTest, CreatedFileReplacesTheOldOneAtClose)
{
    const std::string path = Make("save.bin", "old content");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    ASSERT_EQ(file->Write("new", 3), qzOK);
    // While the stream is open the path still shows the old content. The new bytes appear there
    // only at Close, so a reader of the path does not see a half-written file.
    EXPECT_EQ(dir.Read("save.bin"), "old content");
    file->Close();
    EXPECT_EQ(dir.Read("save.bin"), "new");
    // Whatever held the new bytes until Close has become the file itself or is gone.
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(FileTest, FailedWriteKeepsThePreviousFile)
{
    // Two ways to make a write fail through its arguments alone, with no need for a disk error.
    const struct {
        const void* data;
        int32_t count;
        const char* line;
    } kFailures[] = {
        {nullptr, 3, "qzcFile::Write -> buffer is NULL\n"},
        {"abc", -3, "qzcFile::Write -> bad size\n"},
    };
    for (const auto& f : kFailures) {
        SCOPED_TRACE(f.line);
        // Restores the old content, so that each kind of failure is judged by itself.
        const std::string path = Make("keep.bin", "previous");
        log.Clear();
        ASSERT_EQ(file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
        ASSERT_EQ(file->Write("partial", 7), qzOK);
        EXPECT_EQ(file->Write(f.data, f.count), qzFILE_ERROR);
        EXPECT_TRUE(Logged(log, LogLine::Error, f.line));
        // Later writes are still accepted, but they do not clear the failure. The stream remembers
        // it until Close and then keeps the old file, since the new content has a gap in it.
        ASSERT_EQ(file->Write("more", 4), qzOK);
        file->Close();
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Close -> a write failed, \"" + path + "\" left as it was\n"));
        EXPECT_EQ(dir.Read("keep.bin"), "previous");
        // The rejected content must not stay behind beside the old file.
        EXPECT_EQ(EntriesInDir(), 1u);
    }
}

TEST_F(FileTest, DiscardKeepsThePreviousFile)
{
    const std::string path = Make("discard.bin", "previous");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ | qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    ASSERT_EQ(file->Write("replacement", 11), qzOK);
    // Ends the stream like Close, with size and position back at 0 and reads refused, but drops
    // the new content instead of putting it in place.
    file->Discard();
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->GetPosition(), 0);
    char byte;
    EXPECT_EQ(file->Read(&byte, 1), qzFILE_ERROR);
    EXPECT_EQ(dir.Read("discard.bin"), "previous");

    // A file that did not exist before does not appear.
    const std::string fresh = dir.File("fresh.bin");
    ASSERT_EQ(file->Open(fresh.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    ASSERT_EQ(file->Write("x", 1), qzOK);
    file->Discard();
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // Just discard.bin from the first half: neither Discard left anything behind.
    EXPECT_EQ(EntriesInDir(), 1u);
}

// A folder in the file's place cannot be replaced: the writes are dropped,
// the folder stays, and Close says so.
TEST_F(FileTest, ReplacementThatCannotHappenIsReported)
{
    Make("taken/inside.txt", "x");
    const std::string path = dir.File("taken");
    // The refusal may come at Open or only when Close tries the replacement. The test accepts
    // either, as long as the matching error is logged and the folder keeps its content.
    if (file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE) == qzOK) {
        ASSERT_EQ(file->Write("data", 4), qzOK);
        file->Close();
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Close -> Can't replace file \"" + path + "\"\n"));
    } else {
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Open -> Can't open file \"" + path + "\"\n"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(dir.Read("taken/inside.txt"), "x");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(FileTest, DestructionClosesAndKeepsTheWrites)
{
    const std::string path = dir.File("dropped.bin");
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    ASSERT_EQ(file->Write("kept", 4), qzOK);
    // Letting go of the last reference ends the stream, which then closes as Close does and puts
    // the file in place. Code that wants to abandon a created file must therefore call Discard
    // first.
    file = nullptr;
    EXPECT_EQ(dir.Read("dropped.bin"), "kept");
}

// Sizes and positions are 32-bit: a file of 2 GiB or more is refused whole
// rather than seen truncated. Sparse files cost no disk space.
TEST_F(FileTest, FilesBeyond32BitsAreRefused)
{
    // 0x7FFFFFFF is the largest size a signed 32-bit number can hold. 0x80000000 would turn
    // negative, and 0x100000001 cut to 32 bits would look like a file of one byte, so the last row
    // catches a check made after the cut.
    const struct {
        uintmax_t size;
        qzEcode result;
    } kCases[] = {{0x7FFFFFFFu, qzOK}, {0x80000000u, qzFILE_ERROR}, {0x100000001ull, qzFILE_ERROR}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        const std::string path = Make("big.bin", "");
        // Extends the empty file to the wanted size without writing any data.
        std::filesystem::resize_file(path, c.size);
        log.Clear();
        EXPECT_EQ(file->Open(path.c_str(), qzOPEN_READ), c.result);
        if (c.result == qzOK) {
            EXPECT_EQ(file->GetSize(), INT32_MAX);
            // A read cannot carry the position beyond what 32 bits name.
            ASSERT_EQ(file->Seek(-1, qzSEEK_END), qzOK);
            char bytes[2];
            // The seek put the position one byte before the end, at INT32_MAX - 1. One of the two
            // bytes exists, so the read fails as a short one and the position stops at INT32_MAX.
            EXPECT_EQ(file->Read(bytes, 2), qzFILE_ERROR);
            EXPECT_EQ(file->GetPosition(), INT32_MAX);
        } else {
            EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFile::Open -> Can't open file \"" + path + "\"\n"));
            EXPECT_EQ(file->GetSize(), 0);
        }
        // This also runs after the refused rows, where no file is open.
        file->Close();
    }
}

} // namespace
