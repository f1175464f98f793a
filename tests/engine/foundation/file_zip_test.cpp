// qzcFileZip: raw-deflate streams, checked against zlib itself in both
// directions, with damaged, truncated and incompressible data.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/foundation/file.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/file_zip.h"
#include "engine/foundation/memory.h"
#include "tests/engine/foundation/logged.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Bytes of a fixed-seed generator: the same on every platform.
std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(generator() & 0xFF);
    return bytes;
}

std::string Text(size_t n)
{
    static const char kWords[] = "the quick brown fox jumps over the lazy dog; ";
    std::string text;
    for (size_t i = 0; text.size() < n; ++i)
        text += kWords[i % (sizeof kWords - 1)] + std::to_string(i % 97);
    text.resize(n);
    return text;
}

// zlib's raw deflate of the data in one call with the given flush.
std::string ZlibDeflate(const std::string& data, int flush)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, flush);
    EXPECT_EQ(status, flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// zlib's raw inflate of everything given; *status is zlib's last answer.
std::string ZlibInflate(const std::string& compressed, int* status)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    std::string out;
    char chunk[4096];
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        *status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (*status == Z_OK);
    inflateEnd(&z);
    return out;
}

class FileZipTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        zip.New();
    }
    void TearDown() override
    {
        zip = nullptr;
        mem = nullptr;
        file = nullptr;
        EngineTest::TearDown();
    }

    // Compresses the data through a zip stream into a new disk file, in
    // Writes of the given sizes (cycled), and answers the file's bytes.
    std::string WriteCompressed(const std::string& data, const std::vector<int32_t>& sizes)
    {
        const std::string path = dir.File("out.z");
        file.New();
        EXPECT_EQ(file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
        EXPECT_EQ(zip->Open(file.get(), qzOPEN_WRITE), qzOK);
        size_t done = 0;
        for (size_t i = 0; done < data.size(); ++i) {
            const size_t n = std::min(size_t(sizes[i % sizes.size()]), data.size() - done);
            EXPECT_EQ(zip->Write(data.data() + done, int32_t(n)), qzOK);
            done += n;
        }
        EXPECT_EQ(zip->GetPosition(), 0);
        EXPECT_EQ(zip->GetSize(), 0);
        zip->Close();
        file->Close();
        file = nullptr;
        return dir.Read("out.z");
    }

    // Opens the zip stream for reading over the bytes held in memory.
    void OpenCompressed(const std::string& compressed)
    {
        held = compressed;
        mem.New();
        ASSERT_EQ(mem->Open(held.data(), uint32_t(held.size())), qzOK);
        ASSERT_EQ(zip->Open(mem.get(), qzOPEN_READ), qzOK);
    }

    // Reads n bytes in reads of the given sizes (cycled); all must succeed.
    std::string ReadBack(size_t n, const std::vector<int32_t>& sizes)
    {
        std::string out(n, '\0');
        size_t done = 0;
        for (size_t i = 0; done < n; ++i) {
            const size_t step = std::min(size_t(sizes[i % sizes.size()]), n - done);
            const qzEcode r = zip->Read(&out[done], int32_t(step));
            EXPECT_EQ(r, qzOK) << "at " << done;
            if (r != qzOK)
                break;
            done += step;
            EXPECT_EQ(zip->GetPosition(), int32_t(done));
        }
        return out;
    }

    TempDir dir;
    std::string held;
    qztPtr<qzcFile> file;
    qztPtr<qzcFileMem> mem;
    qztPtr<qzcFileZip> zip;
};

TEST_F(FileZipTest, SeveralWritesReadBackThroughASecondStream)
{
    const std::string data = Text(20000);
    WriteCompressed(data, {1, 100, 3000, 7});
    file.New();
    ASSERT_EQ(file->Open(dir.File("out.z").c_str(), qzOPEN_READ), qzOK);
    qztPtr<qzcFileZip> reader;
    reader.New();
    ASSERT_EQ(reader->Open(file.get(), qzOPEN_READ), qzOK);
    std::string back(data.size(), '\0');
    ASSERT_EQ(reader->Read(&back[0], 5), qzOK);
    ASSERT_EQ(reader->Read(&back[5], int32_t(data.size() - 5)), qzOK);
    EXPECT_EQ(back, data);
    EXPECT_EQ(reader->GetPosition(), int32_t(data.size()));
    // The stream ends after the last flush: one byte more finds no input.
    char extra;
    EXPECT_EQ(reader->Read(&extra, 1), qzFILE_ERROR);
    EXPECT_EQ(reader->GetPosition(), int32_t(data.size()));
}

TEST_F(FileZipTest, ZlibInflatesWhatWeWrite)
{
    const struct {
        const char* name;
        std::string data;
        std::vector<int32_t> writes;
    } kCases[] = {
        {"one byte", "x", {1}},
        {"text", Text(50000), {13, 4096, 1}},
        {"random", RandomBytes(70000, 7), {65537, 5}},
        {"zeros", std::string(300000, '\0'), {100000}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string compressed = WriteCompressed(c.data, c.writes);
        int status = Z_OK;
        EXPECT_EQ(ZlibInflate(compressed, &status), c.data);
        // No final block: zlib runs out of input rather than meeting the end.
        EXPECT_EQ(status, Z_BUF_ERROR);
    }
}

TEST_F(FileZipTest, ReadsWhatZlibWrites)
{
    const std::string datas[] = {"x", Text(100000), RandomBytes(150000, 3)};
    for (int flush : {Z_FINISH, Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
        for (const std::string& data : datas) {
            SCOPED_TRACE(std::to_string(flush) + " / " + std::to_string(data.size()));
            OpenCompressed(ZlibDeflate(data, flush));
            EXPECT_EQ(ReadBack(data.size(), {1, 65536, 999}), data);
            // Past the data: the end of the deflate stream or of the input.
            char extra;
            EXPECT_EQ(zip->Read(&extra, 1), qzFILE_ERROR);
            EXPECT_EQ(zip->GetPosition(), int32_t(data.size()));
            zip->Close();
        }
    }
}

// A request that reaches past the end of a finished deflate stream answers 2
// and leaves the position, even though part of it was there.
TEST_F(FileZipTest, StreamEndBeforeTheRequestIsFilled)
{
    const std::string data = Text(100);
    OpenCompressed(ZlibDeflate(data, Z_FINISH));
    std::string back(101, '\0');
    EXPECT_EQ(zip->Read(&back[0], 101), qzFILE_ERROR);
    EXPECT_EQ(zip->GetPosition(), 0);
    EXPECT_EQ(zip->Read(&back[0], 1), qzFILE_ERROR);
}

TEST_F(FileZipTest, IncompressibleMegabyteInOddWrites)
{
    const std::string data = RandomBytes(1 << 20, 2024);
    const std::string compressed = WriteCompressed(data, {1, 3, 17, 4093, 65537, 100003, 7, 255, 131071});
    int status = Z_OK;
    EXPECT_EQ(ZlibInflate(compressed, &status), data);
    OpenCompressed(compressed);
    EXPECT_EQ(ReadBack(data.size(), {5, 65539, 333331, 1, 4097}), data);
}

TEST_F(FileZipTest, DamagedStreamAnswersMinusOne)
{
    const std::string kCases[] = {
        std::string("\x06", 1),                  // block type 3 does not exist
        std::string("\x07\x00", 2),              // the same in a final block
        std::string("\x00\x05\x00\x00\x00", 5),  // stored block whose length check fails
        std::string("\xFC\xFF\xFF\xFF", 4),      // dynamic block with impossible code counts
    };
    for (const std::string& bytes : kCases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        int status = Z_OK;
        ZlibInflate(bytes, &status);
        ASSERT_EQ(status, Z_DATA_ERROR);  // the oracle agrees the data is bad
        OpenCompressed(bytes);
        char buffer[16];
        EXPECT_EQ(zip->Read(buffer, 16), qzFAIL);
        EXPECT_EQ(zip->GetPosition(), 0);
        EXPECT_EQ(zip->Read(buffer, 1), qzFAIL);
        zip->Close();
    }
}

TEST_F(FileZipTest, TruncatedStreamAnswersTwo)
{
    const std::string data = RandomBytes(200000, 11);
    const std::string compressed = ZlibDeflate(data, Z_FINISH);
    for (size_t keep : {size_t(1), size_t(2), compressed.size() / 2, compressed.size() - 1}) {
        SCOPED_TRACE(keep);
        OpenCompressed(compressed.substr(0, keep));
        std::string back(data.size(), '\0');
        EXPECT_EQ(zip->Read(&back[0], int32_t(back.size())), qzFILE_ERROR);
        EXPECT_EQ(zip->Read(&back[0], 1), qzFILE_ERROR);
        zip->Close();
    }
    // An empty inner stream has nothing to give either.
    TempDir empty;
    empty.Write("empty", "");
    file.New();
    ASSERT_EQ(file->Open(empty.File("empty").c_str(), qzOPEN_READ), qzOK);
    ASSERT_EQ(zip->Open(file.get(), qzOPEN_READ), qzOK);
    char byte;
    EXPECT_EQ(zip->Read(&byte, 1), qzFILE_ERROR);
}

TEST_F(FileZipTest, SeekIsForwardOnly)
{
    const std::string data = Text(100000);
    OpenCompressed(ZlibDeflate(data, Z_SYNC_FLUSH));
    char bytes[10];
    ASSERT_EQ(zip->Read(bytes, 10), qzOK);
    const struct {
        int32_t offset;
        int origin;
        qzEcode result;
        int32_t position;
    } kCases[] = {
        {5, qzSEEK_SET, qzFILE_ERROR, 10},
        {-1, qzSEEK_CUR, qzFILE_ERROR, 10},
        {0, qzSEEK_END, qzFILE_ERROR, 10},
        {-5, qzSEEK_END, qzFILE_ERROR, 10},
        {12345, 9, qzOK, 10},  // unknown origin: nothing happens
        {10, qzSEEK_SET, qzOK, 10},
        {0, qzSEEK_CUR, qzOK, 10},
        {20, qzSEEK_SET, qzOK, 20},
        {30, qzSEEK_CUR, qzOK, 50},
        {70000, qzSEEK_CUR, qzOK, 70050},  // several discard steps
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(zip->Seek(c.offset, qzSeek(c.origin)), c.result);
        EXPECT_EQ(zip->GetPosition(), c.position);
    }
    ASSERT_EQ(zip->Read(bytes, 10), qzOK);
    EXPECT_EQ(std::string(bytes, 10), data.substr(70050, 10));
    // Far past the end: fails when the data runs out, whatever the offset.
    EXPECT_EQ(zip->Seek(INT32_MAX, qzSEEK_SET), qzFILE_ERROR);
    EXPECT_EQ(zip->Seek(INT32_MAX, qzSEEK_CUR), qzFILE_ERROR);
}

TEST_F(FileZipTest, OpenModes)
{
    mem.New();
    ASSERT_EQ(mem->Open("x", 1), qzOK);
    const struct {
        uint32_t mode;
        qzcFileZip::State state;
    } kCases[] = {
        {1, qzcFileZip::kReading}, {3, qzcFileZip::kReading}, {5, qzcFileZip::kReading},
        {7, qzcFileZip::kReading}, {2, qzcFileZip::kWriting}, {4, qzcFileZip::kWriting},
        {6, qzcFileZip::kWriting},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(zip->Open(mem.get(), c.mode), qzOK);
        EXPECT_EQ(zip->GetState(), c.state);
        EXPECT_EQ(mem->GetCount(), 2);  // the zip stream holds the inner one
        zip->Close();
        EXPECT_EQ(zip->GetState(), qzcFileZip::kClosed);
        EXPECT_EQ(mem->GetCount(), 1);
    }
}

TEST_F(FileZipTest, OpenRefusals)
{
    mem.New();
    ASSERT_EQ(mem->Open("x", 1), qzOK);
    EXPECT_EQ(zip->Open(mem.get(), 0), qzFAIL);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Open -> nothing to do\n"));
    EXPECT_EQ(zip->GetState(), qzcFileZip::kClosed);
    EXPECT_EQ(mem->GetCount(), 1);

    ASSERT_EQ(zip->Open(mem.get(), qzOPEN_READ), qzOK);
    EXPECT_EQ(zip->Open(nullptr, qzOPEN_READ), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Open -> no input file\n"));
    EXPECT_EQ(zip->GetState(), qzcFileZip::kClosed);
    EXPECT_EQ(mem->GetCount(), 1);
}

TEST_F(FileZipTest, ArgumentErrors)
{
    char byte = 0;
    // Closed.
    EXPECT_EQ(zip->Read(&byte, 0), qzOK);
    EXPECT_EQ(zip->Write(&byte, 0), qzOK);
    EXPECT_EQ(zip->Read(&byte, 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Read -> not opened\n"));
    EXPECT_EQ(zip->Write(&byte, 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Write -> not opened\n"));

    OpenCompressed(ZlibDeflate("abc", Z_FINISH));
    EXPECT_EQ(zip->Write("abc", 3), qzFILE_ERROR);  // reading, not writing
    EXPECT_EQ(zip->Read(nullptr, 1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Read -> buffer is NULL\n"));
    EXPECT_EQ(zip->Read(&byte, -1), qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Read -> bad size\n"));
    char back[3];
    ASSERT_EQ(zip->Read(back, 3), qzOK);
    EXPECT_EQ(std::string(back, 3), "abc");
}

// Nothing reaches the inner stream before Close, and then all at once.
TEST_F(FileZipTest, OutputReachesTheInnerStreamAtClose)
{
    const std::string path = dir.File("late.z");
    file.New();
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ | qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    ASSERT_EQ(file->Write("HEAD", 4), qzOK);
    ASSERT_EQ(zip->Open(file.get(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    const std::string data = Text(5000);
    ASSERT_EQ(zip->Write(data.data(), 2000), qzOK);
    ASSERT_EQ(zip->Write(data.data() + 2000, 3000), qzOK);
    EXPECT_EQ(zip->Write(nullptr, 0), qzOK);
    EXPECT_EQ(file->GetSize(), 4);
    EXPECT_EQ(file->GetCount(), 2);
    zip->Close();
    EXPECT_EQ(file->GetCount(), 1);
    EXPECT_GT(file->GetSize(), 4);
    file->Close();

    const std::string bytes = dir.Read("late.z");
    ASSERT_EQ(bytes.substr(0, 4), "HEAD");
    int status = Z_OK;
    EXPECT_EQ(ZlibInflate(bytes.substr(4), &status), data);

    // The reader starts at the inner stream's position.
    file.New();
    ASSERT_EQ(file->Open(path.c_str(), qzOPEN_READ), qzOK);
    ASSERT_EQ(file->Seek(4, qzSEEK_SET), qzOK);
    qztPtr<qzcFileZip> reader;
    reader.New();
    ASSERT_EQ(reader->Open(file.get(), qzOPEN_READ), qzOK);
    std::string back(data.size(), '\0');
    ASSERT_EQ(reader->Read(&back[0], int32_t(back.size())), qzOK);
    EXPECT_EQ(back, data);
}

// A write that could not be compressed makes the whole output worthless:
// Close passes nothing on, and a file being created keeps its old content.
TEST_F(FileZipTest, FailedWriteKeepsThePreviousFile)
{
    static const char kData[] = "abc";
    const struct {
        const void* data;
        int32_t count;
        const char* line;
    } kFailures[] = {
        {kData, -1, "qzcFileZip::Write -> bad size\n"},
        {nullptr, 3, "qzcFileZip::Write -> buffer is NULL\n"},
        // The reservation would pass 32 bits: refused before a byte is read.
        {kData, INT32_MAX, "qzcFileZip::Write -> out of memory\n"},
    };
    for (const auto& f : kFailures) {
        SCOPED_TRACE(f.line);
        dir.Write("scene.z", "previous");
        const std::string path = dir.File("scene.z");
        file.New();
        ASSERT_EQ(file->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
        ASSERT_EQ(zip->Open(file.get(), qzOPEN_WRITE), qzOK);
        ASSERT_EQ(zip->Write(kData, 3), qzOK);
        log.Clear();
        EXPECT_EQ(zip->Write(f.data, f.count), qzFILE_ERROR);
        EXPECT_TRUE(Logged(log, LogLine::Error, f.line));
        zip->Close();
        EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileZip::Close -> a write failed, compressed data dropped\n"));
        file->Close();
        EXPECT_EQ(dir.Read("scene.z"), "previous");
    }
}

// zlib's state lives in engine memory and goes with the stream: nothing is
// left behind by any way of finishing.
TEST_F(FileZipTest, EngineMemoryIsReturned)
{
    // Taken with one zip stream alive; the check below has one alive too.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const uint32_t bytes = qzGetAllocatedMemorySize();
    const std::string compressed = WriteCompressed(Text(100000), {777});
    OpenCompressed(compressed);
    char buffer[100];
    ASSERT_EQ(zip->Read(buffer, 100), qzOK);
    EXPECT_GT(qzGetAllocatedMemorySize(), bytes);  // the inflater's state and window
    ASSERT_EQ(zip->Open(mem.get(), qzOPEN_WRITE), qzOK);
    ASSERT_EQ(zip->Write(buffer, 100), qzOK);
    zip = nullptr;  // destroyed while writing (into a read-only stream)
    mem = nullptr;
    zip.New();
    OpenCompressed(std::string("\x06", 1));
    char byte;
    EXPECT_EQ(zip->Read(&byte, 1), qzFAIL);
    zip->Close();
    mem = nullptr;
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    EXPECT_EQ(qzGetAllocatedMemorySize(), bytes);
}

} // namespace
