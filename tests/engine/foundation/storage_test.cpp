// Chunk files: layout, reference scheme, record order, compression, and the
// refusal of bad input.
#include <zlib.h>

#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/registry.h"
#include "tests/engine/foundation/storage_fixtures.h"
#include "tests/support/capture_log.h"

namespace {

class StorageTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        RegisterTestClasses();
        TestNode::live = 0;
        blocksAtStart = qzGetAllocatedMemoryBlock();
    }
    void TearDown() override
    {
        UnregisterTestClasses();
        EngineTest::TearDown();
    }

    static TestNode* Node(const char* name = nullptr)
    {
        TestNode* node = static_cast<TestNode*>(qzCreate(TestNode::kId));
        if (name)
            node->SetName(name);
        return node;
    }

    uint32_t blocksAtStart = 0;
};

// Raw inflate of everything after the 4-byte magic, with zlib itself.
std::string InflateAfterMagic(const std::string& file)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out(file.size() * 20 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + 4));
    z.avail_in = uInt(file.size() - 4);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_SYNC_FLUSH);
    EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST_F(StorageTest, SharedReferencesAreWrittenOnceInDescendingDepth)
{
    // top -> {A, A, B}; B -> {A}: A is met at depth 1, raised to 2 by B.
    qztPtr<TestNode> top = Node();
    TestNode* a = Node();
    TestNode* b = Node();
    top->children.add(a);
    top->children.add(a);
    top->children.add(b);
    b->children.add(a);

    const uint32_t id = TestNode::kId;
    const std::string expected = Bytes()
                                     .tag("-QZ-").u32(0x10010005).u32(3)
                                     .u32(id).u32(1).u32(id).u32(2).u32(id).u32(0)
                                     .tag("QZTG").u32(0)
                                     .tag("QZTG").u32(12).tag("chld").u32(4).u32(1)
                                     .tag("QZTG").u32(20).tag("chld").u32(12).u32(1).u32(1).u32(2)
                                     .s;
    EXPECT_EQ(SaveToBytes(top, 0), expected);
}

TEST_F(StorageTest, NullSlotsAndNullLinks)
{
    // {A, null, A}: A's index, -1, A's index; a null link writes no chunk.
    qztPtr<TestNode> top = Node();
    TestNode* a = Node();
    top->children.add(a);
    top->children.add(nullptr);
    top->children.add(a);
    const uint32_t id = TestNode::kId;
    const std::string expected = Bytes()
                                     .tag("-QZ-").u32(0x10010005).u32(2)
                                     .u32(id).u32(1).u32(id).u32(0)
                                     .tag("QZTG").u32(0)
                                     .tag("QZTG").u32(20).tag("chld").u32(12).u32(1).s32(-1).u32(1)
                                     .s;
    const std::string file = SaveToBytes(top, 0);
    EXPECT_EQ(file, expected);

    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_TRUE(loaded);
    TestNode* copy = static_cast<TestNode*>(loaded.get());
    ASSERT_EQ(copy->children.size(), 3);
    EXPECT_EQ(copy->children[1], nullptr);
    EXPECT_EQ(copy->children[0], copy->children[2]);
    EXPECT_EQ(copy->link.get(), nullptr);
}

// A damaged or forged file whose child list refers to an object of another
// class: the slot loads as null with a warning, the slots after it keep
// their places, and nothing is taken for what it is not.
TEST_F(StorageTest, AListEntryOfAnotherClassLoadsAsANullSlot)
{
    qztPtr<TestNode> top = Node();
    top->children.add(Node("first"));
    top->children.add(Node("second"));
    std::string file = SaveToBytes(top, 0);
    // The class table follows the magic, the version and the object count:
    // a class id and a reference index a record. The child list's first
    // index is the first child's.
    const size_t list = file.find("chld");
    ASSERT_NE(list, std::string::npos);
    const std::string firstIndex = file.substr(list + 8, 4);
    size_t entry = 12;
    while (entry < 12 + 3 * 8 && file.substr(entry + 4, 4) != firstIndex)
        entry += 8;
    ASSERT_LT(entry, 12u + 3 * 8);
    ASSERT_EQ(file.substr(entry, 4), Bytes().u32(TestNode::kId).s);
    file.replace(entry, 4, Bytes().u32(qzCLASS_Node).s);

    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_TRUE(loaded);
    TestNode* copy = static_cast<TestNode*>(loaded.get());
    ASSERT_EQ(copy->children.size(), 2);
    EXPECT_EQ(copy->children[0], nullptr);
    ASSERT_NE(copy->children[1], nullptr);
    EXPECT_STREQ(copy->children[1]->GetName(), "second");
    EXPECT_TRUE(log.Has(LogLine::Warning, "Warning: qztPtrArray::load -> object of class \"Node\" where a "
                                          "\"TestNode\" belongs, left out\n"));
}

TEST_F(StorageTest, GraphWithSharingAndCyclesRoundTripsToTheSameBytes)
{
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(flags);
        TestNode::live = 0;
        {
            qztPtr<TestNode> top = Node("top");
            TestNode* a = Node("A");
            TestNode* b = Node("B");
            top->children.add(a);
            top->children.add(b);
            a->link = b;
            b->link = a;  // cycle A <-> B
            const uint16_t values[] = {1, 0xFFFF, 7};
            b->data.add(values, 3);

            const std::string first = SaveToBytes(top, flags);
            EXPECT_EQ(first.substr(0, 4), (flags & 2) ? "QZPK" : "-QZ-");
            log.Clear();
            qztPtr<qzcReference> loaded = LoadFromBytes(first);
            ASSERT_TRUE(loaded);
            EXPECT_TRUE(log.Has(LogLine::Print, (flags & 2) ? "qzcStorage::Load -> version 1.1.5 compressed\n"
                                                            : "qzcStorage::Load -> version 1.1.5\n"));
            EXPECT_TRUE(log.Has(LogLine::Print, "qzcStorage::Load -> class \"TestNode\" loaded\n"));
            TestNode* copy = static_cast<TestNode*>(loaded.get());
            EXPECT_STREQ(copy->GetName(), "top");
            ASSERT_EQ(copy->children.size(), 2);
            TestNode* a2 = copy->children[0];
            TestNode* b2 = copy->children[1];
            EXPECT_STREQ(a2->GetName(), "A");
            EXPECT_STREQ(b2->GetName(), "B");
            EXPECT_EQ(a2->link.get(), b2);
            EXPECT_EQ(b2->link.get(), a2);
            ASSERT_EQ(b2->data.size(), 3);
            EXPECT_EQ(b2->data[1], 0xFFFF);
            EXPECT_EQ(SaveToBytes(copy, flags), first);

            // Break the cycles so both graphs can go.
            a->link = nullptr;
            a2->link = nullptr;
        }
        EXPECT_EQ(TestNode::live, 0);
    }
}

TEST_F(StorageTest, TheTopIsTheObjectOfReferenceIndexZeroWhereverItsRecordStands)
{
    // top -> A -> top: the link back raises the top's depth above A's, so
    // the top's record comes first and A's last.
    {
        qztPtr<TestNode> top = Node("top");
        TestNode* a = Node("A");
        top->children.add(a);
        a->link = top.get();
        const std::string file = SaveToBytes(top, 0);
        const uint32_t id = TestNode::kId;
        EXPECT_EQ(file.substr(12, 16), Bytes().u32(id).u32(0).u32(id).u32(1).s);
        log.Clear();
        qztPtr<qzcReference> loaded = LoadFromBytes(file);
        ASSERT_TRUE(loaded);
        TestNode* back = static_cast<TestNode*>(loaded.get());
        EXPECT_STREQ(back->GetName(), "top");
        ASSERT_EQ(back->children.size(), 1);
        EXPECT_STREQ(back->children[0]->GetName(), "A");
        EXPECT_EQ(back->children[0]->link.get(), back);
        EXPECT_TRUE(log.Has(LogLine::Print, "qzcStorage::Load -> class \"TestNode\" loaded\n"));
        a->link = nullptr;
        back->children[0]->link = nullptr;
    }
    EXPECT_EQ(TestNode::live, 0);
}

TEST_F(StorageTest, RecordsNothingReachesAreReleasedEvenWhenOneHoldsTheTop)
{
    // A damaged file: the top (index 0, last record) refers to nothing;
    // record "held" (index 2) links back to the top and record "loose"
    // (index 1) is referred to by nobody. Neither is part of the top's
    // graph: both go, and the top comes back unheld and alone.
    const uint32_t id = TestNode::kId;
    const std::string name("top", 4);  // with its terminating zero
    const std::string file = Bytes()
                                 .tag("-QZ-")
                                 .u32(qzSTORAGE_VERSION)
                                 .u32(3)
                                 .u32(id).u32(1)
                                 .u32(id).u32(2)
                                 .u32(id).u32(0)
                                 .tag("QZTG").u32(0)
                                 .tag("QZTG").u32(12).tag("link").u32(4).s32(0)
                                 .tag("QZTG").u32(8 + uint32_t(name.size())).tag("name").u32(uint32_t(name.size()))
                                 .raw(name)
                                 .s;
    {
        qztPtr<qzcFileMem> in;
        ASSERT_TRUE(in.New());
        ASSERT_EQ(in->Open(file.data(), uint32_t(file.size())), qzOK);
        qztPtr<qzcStorage> storage;
        ASSERT_TRUE(storage.New());
        qzcReference* top = storage->Load(in);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetCount(), 0);  // handed on unheld
        EXPECT_EQ(TestNode::live, 1);
        qztPtr<qzcReference> held = top;
        EXPECT_STREQ(static_cast<TestNode*>(top)->GetName(), "top");
    }
    EXPECT_EQ(TestNode::live, 0);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

TEST_F(StorageTest, CompressedFileIsThePlainFileDeflated)
{
    qztPtr<TestNode> top = Node("top");
    for (int i = 0; i < 50; ++i) {
        TestNode* child = Node("child");
        const uint16_t values[] = {uint16_t(i), uint16_t(i * 3)};
        child->data.add(values, 2);
        top->children.add(child);
    }
    const std::string plain = SaveToBytes(top, 0);
    const std::string packed = SaveToBytes(top, 2);
    EXPECT_EQ(packed.substr(0, 4), "QZPK");
    EXPECT_EQ(InflateAfterMagic(packed), plain.substr(4));
}

TEST_F(StorageTest, ReplacingClassIsStoredAsItsBaseWithFlagOne)
{
    TestNode::StaticClass()->overrideLink = TestNodeEx::StaticClass();
    qztPtr<TestNode> top = Node();
    ASSERT_EQ(top->Class(), TestNodeEx::StaticClass());
    // The table's first class id sits at offset 12.
    EXPECT_EQ(SaveToBytes(top, 0).substr(12, 4), Bytes().u32(TestNodeEx::kId).s);
    EXPECT_EQ(SaveToBytes(top, 1).substr(12, 4), Bytes().u32(TestNode::kId).s);
    // Without the link the subclass is a class of its own and keeps its id.
    TestNode::StaticClass()->overrideLink = nullptr;
    EXPECT_EQ(SaveToBytes(top, 1).substr(12, 4), Bytes().u32(TestNodeEx::kId).s);
}

TEST_F(StorageTest, NamedObjectKeepsTheExactNameBytes)
{
    qztPtr<TestNode> top = Node("L\xE9vel 1");
    const std::string file = SaveToBytes(top, 0);
    const std::string nameChunk = Bytes().tag("name").u32(8).raw(std::string("L\xE9vel 1\0", 8)).s;
    EXPECT_NE(file.find(nameChunk), std::string::npos);
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(static_cast<TestNode*>(loaded.get())->GetName(), "L\xE9vel 1");

    qztPtr<TestNode> unnamed = Node();
    EXPECT_EQ(SaveToBytes(unnamed, 0).find("name"), std::string::npos);
}

TEST_F(StorageTest, UnknownChunkIsSkippedWithAWarning)
{
    const uint32_t id = TestNode::kId;
    const std::string file = Bytes()
                                 .tag("-QZ-").u32(0x10010005).u32(1)
                                 .u32(id).u32(0)
                                 .tag("QZTG").u32(8 + 3 + 8 + 4)
                                 .tag("zzzz").u32(3).raw("abc")
                                 .tag("data").u32(4).u32(0x00090008)
                                 .s;
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(log.Has(LogLine::Warning, "Warning: qzcReference::LoadChunk -> chunk \"zzzz\" not found\n"));
    const TestNode* node = static_cast<TestNode*>(loaded.get());
    ASSERT_EQ(node->data.size(), 2);
    EXPECT_EQ(node->data[0], 8);
    EXPECT_EQ(node->data[1], 9);
}

TEST_F(StorageTest, ArrayChunkOfOddSizeReadsWholeElements)
{
    // A 7-byte chunk of 16-bit values gives 3 elements; the odd byte is skipped.
    const uint32_t id = TestNode::kId;
    const std::string file = Bytes()
                                 .tag("-QZ-").u32(0x10010005).u32(1)
                                 .u32(id).u32(0)
                                 .tag("QZTG").u32(8 + 7 + 8 + 4)
                                 .tag("data").u32(7).raw(std::string("\x01\x00\x02\x00\x03\x00\x04", 7))
                                 .tag("link").u32(4).s32(-1)
                                 .s;
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_TRUE(loaded);
    const TestNode* node = static_cast<TestNode*>(loaded.get());
    ASSERT_EQ(node->data.size(), 3);
    EXPECT_EQ(node->data[2], 3);
}

TEST_F(StorageTest, ProgressCallbackCanAbortAndReleasesWhatItCreated)
{
    qztPtr<TestNode> top = Node("top");
    top->children.add(Node("a"));
    top->children.add(Node("b"));
    const std::string file = SaveToBytes(top, 0);
    top = nullptr;
    ASSERT_EQ(TestNode::live, 0);

    struct Calls {
        std::vector<float> percents;
        int abortAt;
    };
    auto callback = [](float percent, void* user) -> int32_t {
        Calls* calls = static_cast<Calls*>(user);
        calls->percents.push_back(percent);
        return int32_t(calls->percents.size()) == calls->abortAt;
    };

    // Full load: the last call reports 100 percent.
    {
        Calls calls{{}, -1};
        qztPtr<qzcFileMem> in;
        in.New();
        ASSERT_EQ(in->Open(file.data(), uint32_t(file.size())), qzOK);
        qztPtr<qzcStorage> storage;
        storage.New();
        storage->SetCallback(callback, &calls);
        qztPtr<qzcReference> loaded = storage->Load(in);
        ASSERT_TRUE(loaded);
        ASSERT_FALSE(calls.percents.empty());
        EXPECT_FLOAT_EQ(calls.percents.back(), 100.0f);
        for (size_t i = 1; i < calls.percents.size(); ++i)
            EXPECT_GE(calls.percents[i], calls.percents[i - 1]);
    }
    EXPECT_EQ(TestNode::live, 0);

    // Abort at the first call: null, and every object made so far is gone.
    {
        Calls calls{{}, 1};
        qztPtr<qzcFileMem> in;
        in.New();
        ASSERT_EQ(in->Open(file.data(), uint32_t(file.size())), qzOK);
        qztPtr<qzcStorage> storage;
        storage.New();
        storage->SetCallback(callback, &calls);
        EXPECT_EQ(storage->Load(in), nullptr);
        EXPECT_EQ(calls.percents.size(), 1u);
        EXPECT_EQ(TestNode::live, 0);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

TEST_F(StorageTest, SaveReportsTheStreamsWriteFailure)
{
    qztPtr<TestNode> top = Node("top");
    top->children.add(Node("child"));
    for (uint32_t flags : {0u, 2u}) {
        for (size_t limit : {size_t(0), size_t(3), size_t(10), size_t(30)}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " limit " << limit);
            qztPtr<MemoryOut> out;
            out.New();
            out->limit = limit;
            qztPtr<qzcStorage> storage;
            storage.New();
            EXPECT_EQ(storage->Save(out, top, flags), qzFILE_ERROR);
        }
    }
}

// ------------------------------------------------------------------ bad input

struct BadFile {
    const char* what;
    std::function<std::string()> bytes;
    const char* errorLine;  // the line that must be logged as an error
};

// Printed beside the test name, which then stays the same from build to build.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.what; }

class StorageBadInputTest : public StorageTest, public testing::WithParamInterface<BadFile> {};

std::string ValidFile()
{
    const uint32_t id = TestNode::kId;
    return Bytes()
        .tag("-QZ-").u32(0x10010005).u32(2)
        .u32(id).u32(1).u32(id).u32(0)
        .tag("QZTG").u32(0)
        .tag("QZTG").u32(12).tag("chld").u32(4).u32(1)
        .s;
}

std::string WithWord(std::string file, size_t offset, uint32_t value)
{
    return file.replace(offset, 4, Bytes().u32(value).s);
}

const BadFile kBadFiles[] = {
    {"wrong magic", [] { return WithWord(ValidFile(), 0, qzFourCC("-QY-")); },
     "Error: qzcStorage::Load -> not a valid qz file\n"},
    {"magic only", [] { return ValidFile().substr(0, 4); }, "Error: qzcStorage::Load -> file error\n"},
    {"no objects", [] { return ValidFile().substr(0, 8) + Bytes().u32(0).s; },
     "Error: qzcStorage::Load -> no object\n"},
    {"object count past the file", [] { return WithWord(ValidFile(), 8, 0x10000000); },
     "Error: qzcStorage::Load -> file error\n"},
    {"object count 0xFFFFFFFF", [] { return WithWord(ValidFile(), 8, 0xFFFFFFFF); },
     "Error: qzcStorage::Load -> file error\n"},
    {"reference index out of range", [] { return WithWord(ValidFile(), 16, 2); },
     "Error: qzcStorage::Load -> bad reference index 2\n"},
    {"negative reference index", [] { return WithWord(ValidFile(), 16, 0xFFFFFFFF); },
     "Error: qzcStorage::Load -> bad reference index -1\n"},
    {"duplicate reference index", [] { return WithWord(ValidFile(), 24, 1); },
     "Error: qzcStorage::Load -> bad reference index 1\n"},
    {"unknown class", [] { return WithWord(ValidFile(), 12, 0xFF00FFFF); },
     "Error: qzcStorage::Load -> unknown class 0xff00ffff\n"},
    {"abstract class", [] { return WithWord(ValidFile(), 12, 4); },
     "Error: qzcStorage::Load -> unknown class 0x00000004\n"},
    {"renderer class", [] { return WithWord(ValidFile(), 12, 19); },
     "Error: qzcStorage::Load -> unknown class 0x00000013\n"},
    {"storage class", [] { return WithWord(ValidFile(), 12, 15); },
     "Error: qzcStorage::Load -> unknown class 0x0000000f\n"},
    {"stream class", [] { return WithWord(ValidFile(), 12, 0x01000000); },
     "Error: qzcStorage::Load -> unknown class 0x01000000\n"},
    {"record without QZTG", [] { return WithWord(ValidFile(), 28, qzFourCC("QZTH")); },
     "Error: qzcStorage::Load -> wrong chunk\n"},
    {"record body past the file", [] { return WithWord(ValidFile(), 40, 0x7FFFFFF0); },
     "Error: qzcStorage::Load -> file error\n"},
    {"chunk past the record end", [] { return WithWord(ValidFile(), 48, 5); },
     "Error: qzcStorage::Load -> chunk past the record end\n"},
    {"record body shorter than a chunk header",
     [] { return WithWord(ValidFile(), 40, 13) + "x"; }, "Error: qzcStorage::Load -> file error\n"},
    {"chunk reference out of range", [] { return WithWord(ValidFile(), 52, 7); },
     "Error: qzcStorage::Read -> bad reference index 7\n"},
    {"truncated in the last chunk", [] { return ValidFile().substr(0, ValidFile().size() - 2); },
     "Error: qzcStorage::Load -> file error\n"},
    {"corrupt deflate stream",
     [] { return Bytes().tag("QZPK").raw(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)).s; },
     "Error: qzcStorage::Load -> file error\n"},
    {"compressed stream that ends early",
     [] {
         std::string packed = "QZPK";
         z_stream z{};
         deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
         const std::string body = ValidFile().substr(4, 20);
         std::string out(256, '\0');
         z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
         z.avail_in = uInt(body.size());
         z.next_out = reinterpret_cast<Bytef*>(out.data());
         z.avail_out = uInt(out.size());
         deflate(&z, Z_SYNC_FLUSH);
         out.resize(z.total_out);
         deflateEnd(&z);
         return packed + out;
     },
     "Error: qzcStorage::Load -> file error\n"},
};

TEST_P(StorageBadInputTest, IsRefusedWithItsErrorLineAndNothingLeftBehind)
{
    const std::string file = GetParam().bytes();
    EXPECT_FALSE(LoadFromBytes(file));
    EXPECT_TRUE(log.Has(LogLine::Error, GetParam().errorLine)) << GetParam().what;
    EXPECT_EQ(TestNode::live, 0);
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

std::string CaseName(const testing::TestParamInfo<BadFile>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, StorageBadInputTest, testing::ValuesIn(kBadFiles), CaseName);

TEST_F(StorageTest, EveryTruncationOfAValidFileIsRefused)
{
    qztPtr<TestNode> top = Node("top");
    TestNode* a = Node("a");
    top->children.add(a);
    top->link = a;
    const uint16_t values[] = {1, 2, 3};
    a->data.add(values, 3);
    for (uint32_t flags : {0u, 2u}) {
        const std::string file = SaveToBytes(top, flags);
        // A compressed file ends with the empty block of its last sync flush
        // (5 bytes): cutting into it loses no data.
        const size_t lossless = (flags & 2) ? 5 : 0;
        for (size_t n = 0; n < file.size() - lossless; ++n) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " length " << n);
            EXPECT_FALSE(LoadFromBytes(file.substr(0, n)));
        }
        EXPECT_TRUE(LoadFromBytes(file));
    }
}

TEST_F(StorageTest, WrongMagicCreatesNoObject)
{
    const std::string file = WithWord(ValidFile(), 0, qzFourCC("RIFF"));
    EXPECT_FALSE(LoadFromBytes(file));
    EXPECT_EQ(TestNode::live, 0);
}

} // namespace
