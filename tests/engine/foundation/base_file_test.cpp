// The typed stream helpers (little-endian through Read and Write) and the
// class records of the engine's streams.
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/file.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/file_zip.h"
#include "engine/foundation/registry.h"
#include "tests/engine/foundation/logged.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

// One value of every helper, with its little-endian bytes written out by hand.
const std::string kTypedBytes = std::string("\x80", 1)           // S8 -128
                                + std::string("\xFE", 1)         // U8 254
                                + std::string("\x34\x12", 2)     // S16 0x1234
                                + std::string("\xFE\xFF", 2)     // U16 0xFFFE
                                + std::string("\x88\xA9\xCB\xED", 4)  // S32 0xEDCBA988
                                + std::string("\x78\x56\x34\x12", 4)  // U32 0x12345678
                                + std::string("\x01\x00\x00\x00", 4)  // BOOL 1
                                + std::string("\x00\x00\xC0\x3F", 4)  // F32 1.5 = 0x3FC00000
                                + std::string("\x00\x00\x00\x00\x00\x00\x02\xC0", 8);  // F64 -2.25

// The stream carries no type tags, so these writes must keep the order and widths of kTypedBytes
// and of the reads in ExpectTyped. Together they make 1+1+2+2+4+4+4+4+8 = 30 bytes. The results
// are not checked here; a write that fails shows up when the caller compares the bytes or reads
// the values back.
void WriteTyped(qzcBaseFile* file)
{
    file->WriteS8(-128);
    file->WriteU8(254);
    file->WriteS16(0x1234);
    file->WriteU16(0xFFFE);
    // The top bit is set, so this is a negative number, and it goes out low byte first as 88 A9 CB
    // ED.
    file->WriteS32(int32_t(0xEDCBA988u));
    file->WriteU32(0x12345678u);
    file->WriteBOOL(1);
    file->WriteF32(1.5f);
    file->WriteF64(-2.25);
}

// Reads the values in the order WriteTyped puts them, checking both the value and the result code
// of each helper.
void ExpectTyped(qzcBaseFile* file)
{
    // The code is put back to qzFAIL before each read, so a qzOK can only come from the helper
    // that was just called and not from the one before it.
    qzEcode r = qzFAIL;
    EXPECT_EQ(file->ReadS8(r), -128);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadU8(r), 254);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadS16(r), 0x1234);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadU16(r), 0xFFFE);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadS32(r), int32_t(0xEDCBA988u));
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadU32(r), 0x12345678u);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadBOOL(r), 1);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    // 1.5 and -2.25 are exact in binary, so plain equality is enough for both floating-point
    // checks.
    EXPECT_EQ(file->ReadF32(r), 1.5f);
    EXPECT_EQ(r, qzOK);
    r = qzFAIL;
    EXPECT_EQ(file->ReadF64(r), -2.25);
    EXPECT_EQ(r, qzOK);
}

using TypedHelpers = EngineTest;

TEST_F(TypedHelpers, ReadLittleEndianValues)
{
    qztPtr<qzcFileMem> in;
    in.New();
    ASSERT_EQ(in->Open(kTypedBytes.data(), uint32_t(kTypedBytes.size())), qzOK);
    ExpectTyped(in);
    // Ending at 30 shows that the helpers together consumed the whole image and nothing beyond it.
    EXPECT_EQ(in->GetPosition(), int32_t(kTypedBytes.size()));
}

TEST_F(TypedHelpers, WriteLittleEndianBytes)
{
    TempDir dir;
    const std::string path = dir.File("typed.bin");
    qztPtr<qzcFile> out;
    out.New();
    ASSERT_EQ(out->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
    WriteTyped(out);
    // A created file takes its place on disk at Close, so the bytes can be compared only after
    // this call.
    out->Close();
    EXPECT_EQ(dir.Read("typed.bin"), kTypedBytes);
}

TEST_F(TypedHelpers, FailedReadHandsBackTheStreamResult)
{
    const char bytes[3] = {1, 2, 3};
    qztPtr<qzcFileMem> in;
    in.New();
    ASSERT_EQ(in->Open(bytes, 3), qzOK);
    // This starts as success, so the error seen below must have been stored by the helper. Four
    // bytes are asked of a three-byte stream: the value comes back as 0 and the code is the one
    // Read gave.
    qzEcode r = qzOK;
    EXPECT_EQ(in->ReadU32(r), 0u);
    EXPECT_EQ(r, qzFILE_ERROR);
    EXPECT_TRUE(Logged(log, LogLine::Error, "qzcFileMem::Read -> FilePos>FileSize\n"));
}

// The helpers only use the stream's virtual Read and Write: the same values
// cross a compressed stream unchanged.
TEST_F(TypedHelpers, WorkOverCompressedStreams)
{
    TempDir dir;
    const std::string path = dir.File("typed.z");
    {
        qztPtr<qzcFile> out;
        out.New();
        ASSERT_EQ(out->Open(path.c_str(), qzOPEN_WRITE | qzOPEN_CREATE), qzOK);
        qztPtr<qzcFileZip> zip;
        zip.New();
        ASSERT_EQ(zip->Open(out.get(), qzOPEN_WRITE), qzOK);
        WriteTyped(zip);
        // The compressed stream is closed while the file under it is still open, so whatever it
        // has left to write can reach the file. The file is closed last, which puts it at its path
        // for the second half.
        zip->Close();
        out->Close();
    }
    qztPtr<qzcFile> in;
    in.New();
    ASSERT_EQ(in->Open(path.c_str(), qzOPEN_READ), qzOK);
    // Declared after the file it reads from, so it is destroyed first.
    qztPtr<qzcFileZip> zip;
    zip.New();
    ASSERT_EQ(zip->Open(in.get(), qzOPEN_READ), qzOK);
    ExpectTyped(zip);
}

using StreamClasses = EngineTest;

TEST_F(StreamClasses, CreatedByIdWithTheirRecords)
{
    const struct {
        uint32_t id;
        const char* name;
    } kClasses[] = {{0x01000000, "File"}, {28, "FileMem"}, {53, "FileZip"}};
    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.name);
        qzcReference* object = qzCreate(c.id);
        ASSERT_NE(object, nullptr);
        // A new object belongs to nobody yet. The AddRef and Release pair below takes the count
        // from 0 to 1 and back to 0, which ends the object.
        EXPECT_EQ(object->GetCount(), 0);
        EXPECT_EQ(object->Class()->id, c.id);
        EXPECT_STREQ(object->Class()->name, c.name);
        EXPECT_EQ(qzIsKindOf(object->Class(), 4), 1);
        object->AddRef();
        object->Release();
    }
    // The base stream is abstract.
    EXPECT_EQ(qzCreate(4), nullptr);
    // A null from qzCreate could also mean an unknown id. Finding the record shows that the class
    // is registered and just cannot be instantiated.
    ASSERT_NE(qzFindClass(4), nullptr);
    EXPECT_STREQ(qzFindClass(4)->name, "BaseFile");
}

} // namespace
