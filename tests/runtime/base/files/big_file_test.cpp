// BIG_FILE: archives written and mounted (plain and keyed), lookups through
// IO_FILE with normalised names, archives ahead of the disk, and hostile
// archives refused.
#include "runtime/base/files/big_file.h"

#include "platform/files.h"
#include "runtime/base/files/io_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by CaptureLine through the archive's print hook and emptied by SetUp. The vector has no
// lock, so the test that opens members on several threads takes the hook out first.
std::vector<std::string> g_log;
void CaptureLine(const char* text) { g_log.push_back(text); }

struct Member {
    std::string name;  // as stored
    std::string data;
};

// The four bytes are copied in the machine's own order, so U32(2) is 02 00 00 00 on a
// little-endian machine.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}

// An archive laid out by hand from the format: magic, count, entries, data.
std::string ArchiveBytes(const std::vector<Member>& members, const std::vector<uint8_t>& key = {})
{
    // Names and order are taken as given, with no upper-casing or sorting. A caller who wants a
    // well-formed archive must pass stored names in byte order; one who wants a bad archive can
    // pass anything.
    std::string out = "ZKPA" + U32(uint32_t(members.size()));
    // No offset is stored: a member's data is found by adding up the sizes before it. With {"/A",
    // "aaaa"} and {"/B", "bb"} the header takes 8 bytes and each entry 2 + 1 + 4 = 7, so the data
    // starts at 22, "/B" at 26, and the file is 28 bytes long.
    for (const Member& m : members)
        out += m.name + std::string(1, '\0') + U32(uint32_t(m.data.size()));
    for (const Member& m : members)
        out += m.data;
    // The key runs over the whole file, magic and directory included, and its position comes from
    // the file offset, not from the offset inside a member. XOR undoes itself, so the same step
    // with the same key gives the plain bytes back.
    if (!key.empty())
        for (size_t f = 0; f < out.size(); ++f)
            out[f] = static_cast<char>(uint8_t(out[f]) ^ key[f % key.size()]);
    return out;
}

// Everything an IO_FILE opened for reading gives; "<closed>" when it does not open.
std::string ReadAll(const std::string& path)
{
    IO_FILE stream(path.c_str(), false);
    if (!stream.IsOpen())
        return "<closed>";
    // An empty member skips the read, because a read at the end of a stream reports failure. It
    // therefore gives "" and stays distinct from the two marker strings.
    std::string bytes(stream.GetSize(), '\0');
    if (!bytes.empty() && !stream.ReadBlock(&bytes[0], uint32_t(bytes.size())))
        return "<failed>";
    return bytes;
}

// Reads the disk directly and does not go through IO_FILE, so a mounted archive cannot answer in
// place of the file. A file that does not open gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mounted archives and the print hook are reached through static calls and outlive a fixture
// object. Each test therefore starts with an empty log and ends with nothing mounted, or one
// test's archives would answer the next one's lookups.
class BigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        BIG_FILE::SetPrintHook(CaptureLine);
    }
    void TearDown() override
    {
        // Runs before m_dir is destroyed, so no archive is still mounted from the folder when its
        // owner goes away.
        BIG_FILE::CloseAll();
        BIG_FILE::SetPrintHook(nullptr);
    }
    // Compares whole lines, so the text passed in must include the final newline; LoggedContaining
    // takes a fragment instead.
    bool Logged(const std::string& line) const
    {
        return std::find(g_log.begin(), g_log.end(), line) != g_log.end();
    }
    bool LoggedContaining(const std::string& piece) const
    {
        for (const std::string& line : g_log)
            if (line.find(piece) != std::string::npos)
                return true;
        return false;
    }

    TempDir m_dir;
};

TEST_F(BigFileTest, CreateWritesTheFormatWithSortedNormalisedNames)
{
    m_dir.Write("b.txt", "bee");
    m_dir.Write("Sub/a.txt", "nested");
    m_dir.Write("A.TXT", "");
    // Given out of order, with mixed case, backslashes and a doubled separator. The second name
    // must become "/SUB/A.TXT" and sort last, while its data still comes from Sub/a.txt on the
    // disk.
    const char* names[] = {"/b.txt", "\\Sub\\\\a.txt", "/A.TXT"};
    const std::string archive = m_dir.File("out.zkp");
    ASSERT_TRUE(BIG_FILE::Create(3, names, archive.c_str(), m_dir.path().c_str(), 0, nullptr));
    EXPECT_EQ(ReadFile(archive),
              ArchiveBytes({{"/A.TXT", ""}, {"/B.TXT", "bee"}, {"/SUB/A.TXT", "nested"}}));
    EXPECT_TRUE(Logged("BIG_FILE -> SAVE : /SUB/A.TXT\n"));
}

TEST_F(BigFileTest, KeyedCreateScramblesEveryByteAndNeverLogsTheKey)
{
    // The length is passed because the data begins with a NUL, which would otherwise end the
    // string at once.
    m_dir.Write("x.bin", std::string("\0\1\2\3\4\5\6\7", 8));
    const std::vector<uint8_t> key = {7, 200, 13};
    const char* names[] = {"/x.bin"};
    const std::string archive = m_dir.File("keyed.zkp");
    ASSERT_TRUE(BIG_FILE::Create(1, names, archive.c_str(), m_dir.path().c_str(),
                                 uint32_t(key.size()), key.data()));
    // The member's data starts at offset 8 + 6 + 1 + 4 = 19, and 19 % 3 = 1, so its first byte is
    // combined with 200 and not with 7. A key restarted at each member would fail here.
    EXPECT_EQ(ReadFile(archive), ArchiveBytes({{"/X.BIN", std::string("\0\1\2\3\4\5\6\7", 8)}}, key));
    EXPECT_TRUE(Logged("BIG_FILE -> KEY : 3 bytes\n"));
    // 200 is the one key byte whose decimal form is long enough to look for: a 7 or a 13 could
    // turn up in a line for other reasons.
    for (const std::string& line : g_log) {
        EXPECT_EQ(line.find("200"), std::string::npos) << line;
        EXPECT_EQ(line.find(" - "), std::string::npos) << line;
    }
}

TEST_F(BigFileTest, AFailedCreateLeavesThePreviousArchiveWhole)
{
    m_dir.Write("present.txt", "here");
    const std::string archive = m_dir.File("data.zkp");
    m_dir.Write("data.zkp", "previous archive");
    // One name can be read and one cannot, so the call has valid work to do and must still fail as
    // a whole, without having touched the destination.
    const char* names[] = {"/present.txt", "/missing.txt"};
    EXPECT_FALSE(BIG_FILE::Create(2, names, archive.c_str(), m_dir.path().c_str(), 0, nullptr));
    EXPECT_EQ(ReadFile(archive), "previous archive");
    // No temporary file is left behind either.
    EXPECT_EQ(platform::ListDirectory(m_dir.path().c_str()),
              (std::vector<std::string>{"data.zkp", "present.txt"}));
    EXPECT_TRUE(Logged("BIG_FILE -> CAN'T READ : /MISSING.TXT\n"));
}

TEST_F(BigFileTest, LatinOneNamesAreStoredAndFoundAsTheProgramWritesThem)
{
    m_dir.Write("Caf\xC3\xA9.txt", "coffee");  // the disk's name is UTF-8
    // The same letter is two bytes on the disk and one byte here. The archive stores the one-byte
    // form, and upper-casing leaves 0xE9 alone.
    const char* names[] = {"/caf\xE9.txt"};    // the program's is Latin-1
    const std::string archive = m_dir.File("latin.zkp");
    ASSERT_TRUE(BIG_FILE::Create(1, names, archive.c_str(), m_dir.path().c_str(), 0, nullptr));
    EXPECT_EQ(ReadFile(archive), ArchiveBytes({{"/CAF\xE9.TXT", "coffee"}}));
    // With the file gone from the disk, the read below can only be answered by the archive.
    ASSERT_TRUE(platform::RemoveFile(m_dir.File("Caf\xE9.txt").c_str()));  // a system path
    ASSERT_TRUE(BIG_FILE::Mount(archive.c_str(), 0, nullptr));
    EXPECT_EQ(ReadAll(m_dir.path() + "/Caf\xE9.TXT"), "coffee");
}

TEST_F(BigFileTest, CreateRefusesTheDestinationOfAMountedArchive)
{
    m_dir.Write("a.txt", "a");
    const char* names[] = {"/a.txt"};
    const std::string archive = m_dir.File("data.zkp");
    ASSERT_TRUE(BIG_FILE::Create(1, names, archive.c_str(), m_dir.path().c_str(), 0, nullptr));
    ASSERT_TRUE(BIG_FILE::Mount(archive.c_str(), 0, nullptr));
    // Taken after mounting, so the comparison shows that the refused call left the file in use
    // byte for byte as it was.
    const std::string before = ReadFile(archive);
    EXPECT_FALSE(BIG_FILE::Create(1, names, archive.c_str(), m_dir.path().c_str(), 0, nullptr));
    EXPECT_EQ(ReadFile(archive), before);
}

// A folder of real files from the system's documentation, copied into the
// project folder so that they can be deleted after archiving.
class RealFilesTest : public BigFileTest {
protected:
    void SetUp() override
    {
        BigFileTest::SetUp();
        Collect("/usr/share/doc", "");
        // A skip raised in SetUp also keeps the test body from running, so the tests below can
        // count on at least three members.
        if (m_files.size() < 3)
            GTEST_SKIP() << "too few readable files under /usr/share/doc";
    }

    // Walks the tree depth first and stops at 16 files. The limit is tested on each pass of the
    // loop, so once it is reached the outer calls return too.
    void Collect(const std::string& folder, const std::string& relative)
    {
        for (const std::string& name : platform::ListDirectory(folder.c_str())) {
            if (m_files.size() >= 16)
                return;
            const std::string path = folder + "/" + name;
            const std::string rel = relative + "/" + name;
            if (platform::IsDirectory(path.c_str())) {
                // Counts the slashes to bound the depth: "/a" and "/a/b" are entered, "/a/b/c" is
                // not. A file can still be collected from the third level.
                if (std::count(rel.begin(), rel.end(), '/') < 3)
                    Collect(path, rel);
                continue;
            }
            const std::string bytes = ReadFile(path);
            if (bytes.size() > (1u << 20) || rel.size() > 200)
                continue;
            // The path written and the name recorded differ only in the leading slash, so At(name)
            // gives the place on disk and the name itself serves as the member name for Create.
            m_dir.Write("docs" + rel, bytes);
            m_files.push_back({"/docs" + rel, bytes});
        }
    }

    std::string At(const std::string& name) const { return m_dir.path() + name; }

    void CreateMountAndCheck(const std::vector<uint8_t>& key)
    {
        // These pointers refer to the strings inside m_files, which must not change until Create
        // has returned.
        std::vector<const char*> names;
        for (const Member& m : m_files)
            names.push_back(m.name.c_str());
        const std::string archive = m_dir.File("docs.zkp");
        ASSERT_TRUE(BIG_FILE::Create(uint32_t(names.size()), names.data(), archive.c_str(),
                                     m_dir.path().c_str(), uint32_t(key.size()), key.data()));
        // From here on only the archive holds the files.
        for (const Member& m : m_files)
            ASSERT_TRUE(platform::RemoveFile(At(m.name).c_str())) << m.name;
        // Checked before mounting: if a name could still be opened here, the reads after the mount
        // would prove nothing about the archive.
        for (const Member& m : m_files)
            ASSERT_EQ(ReadAll(At(m.name)), "<closed>") << m.name;

        ASSERT_TRUE(BIG_FILE::Mount(archive.c_str(), uint32_t(key.size()), key.data()));
        // Compared inside EXPECT_TRUE so that a mismatch prints the member's name and not up to a
        // megabyte of data.
        for (const Member& m : m_files)
            EXPECT_TRUE(ReadAll(At(m.name)) == m.data) << m.name;
    }

    std::vector<Member> m_files;
};

TEST_F(RealFilesTest, EveryMemberReadsBackUnkeyed) { CreateMountAndCheck({}); }

// The key includes 0x00, which leaves the bytes it meets unchanged, and 0xFF, which inverts all
// their bits.
TEST_F(RealFilesTest, EveryMemberReadsBackKeyed)
{
    // Seven bytes: member windows start at offsets that are no multiple of it.
    CreateMountAndCheck({0x13, 0x9A, 0x00, 0xFF, 0x42, 0x77, 0xE1});
}

TEST_F(RealFilesTest, ReadWithAnotherKeyTheArchiveDoesNotMount)
{
    std::vector<const char*> names;
    for (const Member& m : m_files)
        names.push_back(m.name.c_str());
    const std::string archive = m_dir.File("docs.zkp");
    const uint8_t key[] = {1, 2, 3, 4};
    // Differs from the right key in the last byte alone, which falls on the fourth byte of the
    // magic: 'A' ^ 4 ^ 5 is '@', so the magic reads "ZKP@". With no key the first byte is already
    // wrong.
    const uint8_t wrong[] = {1, 2, 3, 5};
    ASSERT_TRUE(BIG_FILE::Create(uint32_t(names.size()), names.data(), archive.c_str(),
                                 m_dir.path().c_str(), 4, key));
    EXPECT_FALSE(BIG_FILE::Mount(archive.c_str(), 4, wrong));
    EXPECT_FALSE(BIG_FILE::Mount(archive.c_str(), 0, nullptr));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 0u);
    EXPECT_TRUE(LoggedContaining("not an archive"));
}

// The archive sits in a subfolder, and its members answer for paths in that folder: "/MAIN" is
// found as m_game + "/Main". Nothing but the archive is written there, so a lookup that misses it
// finds no file on the disk either.
class MountedTest : public BigFileTest {
protected:
    void SetUp() override
    {
        BigFileTest::SetUp();
        m_dir.Write("game/data.zkp", ArchiveBytes({{"/EXTDATASKIN/HERO.SKN", "hero skin"},
                                                   {"/MAIN", "main script"},
                                                   {"/SOUNDS/EMPTY.WAV", ""}}));
        m_archive = m_dir.path() + "/game/data.zkp";
        m_game = m_dir.path() + "/game";
        ASSERT_TRUE(BIG_FILE::Mount(m_archive.c_str(), 0, nullptr));
    }
    std::string m_archive;
    std::string m_game;
};

TEST_F(MountedTest, LookupsNormaliseTheRequestedPath)
{
    struct Case {
        std::string path;
        std::string expected;
    };
    // A path is the mount folder plus a rest, and the rest must match a whole stored name once
    // normalised: "/Mai" is only the start of "/MAIN", and "/Main/" has a slash too many.
    // "<closed>" means that both the archive and the disk missed.
    const std::string g = m_game;
    const Case cases[] = {
        {g + "/EXTDataSkin/Hero.skn", "hero skin"},
        {g + "/extdataskin/hero.SKN", "hero skin"},
        {g + "/EXTDataSkin\\Hero.skn", "hero skin"},         // "\" after the folder
        {g + "/Other/../EXTDataSkin/Hero.skn", "hero skin"},  // folder then ".."
        {g + "/./EXTDataSkin/./Hero.skn", "hero skin"},
        {g + "//EXTDataSkin//Hero.skn", "hero skin"},
        {g + "/.\\Main", "<closed>"},                      // the "\" after "." stays
        {g + "///Main", "<closed>"},                         // "///" becomes "//"
        {g + "/Main/", "<closed>"},
        {g + "/Mai", "<closed>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.path), c.expected) << c.path;
}

TEST_F(MountedTest, TheFolderMustMatchAsMountedIgnoringCaseOnly)
{
    std::string upper = m_game;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(ReadAll(upper + "/MAIN"), "main script");
    // The same folder written with "\" is another folder for the archive
    // (the disk has no such file either).
    std::string backslashed = m_game;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(ReadAll(backslashed + "\\Main"), "<closed>");
}

TEST_F(MountedTest, ArchivesComeBeforeTheDiskAndTheDiskAfterAMiss)
{
    // The same name on the disk as in the archive but with other contents, so the text read back
    // tells which of the two answered.
    m_dir.Write("game/Main", "main on disk");
    m_dir.Write("game/only-on-disk.txt", "disk");
    EXPECT_EQ(ReadAll(m_game + "/Main"), "main script");
    EXPECT_EQ(ReadAll(m_game + "/only-on-disk.txt"), "disk");
    EXPECT_TRUE(Logged("BIG_FILE -> OPEN : /MAIN\n"));
}

TEST_F(MountedTest, AnEmptyMemberOpensAndReadsNothing)
{
    // Opening must succeed although there is nothing to read; a failed open would mean the member
    // was not found.
    IO_FILE stream((m_game + "/Sounds/Empty.wav").c_str(), false);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0u);
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
}

TEST_F(MountedTest, MemberStreamsAreWindowsThatSeek)
{
    IO_FILE stream((m_game + "/EXTDataSkin/Hero.skn").c_str(), false);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 9u);
    // Positions count within the member. Its 9 bytes begin at offset 66 of the archive, after the
    // header and three entries, and 4 from the end is position 5, the "s" of "skin".
    EXPECT_TRUE(stream.SeekFromEnd(4));
    char text[8] = {};
    // Asks for 8 bytes where 4 remain. The read stops at the member's end and still succeeds, and
    // does not run on into "main script", which follows in the file. The zeroed buffer ends the
    // string.
    EXPECT_TRUE(stream.ReadBlock(text, 8));
    EXPECT_STREQ(text, "skin");
    IO_FILE second((m_game + "/Main").c_str(), false);  // both open at once
    EXPECT_TRUE(stream.Seek(0));
    EXPECT_TRUE(stream.ReadBlock(text, 4));
    EXPECT_EQ(std::string(text, 4), "hero");
    EXPECT_EQ(second.GetSize(), 11u);
}

TEST_F(MountedTest, MountingTheSamePathTwiceListsItOnce)
{
    // A second mount of the same path reports success without adding an entry, whereas the missing
    // file below reports failure; the count stays at 1 in both cases.
    EXPECT_TRUE(BIG_FILE::Mount(m_archive.c_str(), 0, nullptr));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 1u);
    EXPECT_FALSE(BIG_FILE::Mount((m_game + "/missing.zkp").c_str(), 0, nullptr));
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 1u);
}

TEST_F(MountedTest, TheFirstMountedArchiveWins)
{
    // "/MAIN" is in both archives and "/NEW" in this one alone, so the two reads show that the
    // earlier mount wins and that a miss there goes on to the next archive.
    m_dir.Write("game/second.zkp", ArchiveBytes({{"/MAIN", "second main"}, {"/NEW", "new"}}));
    ASSERT_TRUE(BIG_FILE::Mount((m_game + "/second.zkp").c_str(), 0, nullptr));
    EXPECT_EQ(ReadAll(m_game + "/Main"), "main script");
    EXPECT_EQ(ReadAll(m_game + "/new"), "new");
}

TEST_F(MountedTest, ListsItsMembersInTableOrder)
{
    const BIG_FILE* archive = BIG_FILE::GetMounted(0);
    ASSERT_NE(archive, nullptr);
    // An index past the last mounted archive gives null, which is how a caller can tell where the
    // list ends.
    EXPECT_EQ(BIG_FILE::GetMounted(1), nullptr);
    EXPECT_STREQ(archive->GetPath(), m_archive.c_str());
    ASSERT_EQ(archive->GetMemberCount(), 3u);
    EXPECT_STREQ(archive->GetMemberName(0), "/EXTDATASKIN/HERO.SKN");
    EXPECT_STREQ(archive->GetMemberName(2), "/SOUNDS/EMPTY.WAV");
    EXPECT_EQ(archive->GetMemberSize(1), 11u);
}

TEST_F(MountedTest, MembersAreReadOnSeveralThreadsAtOnce)
{
    m_dir.Write("game/big.zkp", ArchiveBytes({{"/BIG/ONE", std::string(50000, '1')},
                                              {"/BIG/TWO", std::string(70000, '2')}}));
    ASSERT_TRUE(BIG_FILE::Mount((m_game + "/big.zkp").c_str(), 0, nullptr));
    BIG_FILE::SetPrintHook(nullptr);  // the capture is not made for threads
    std::vector<std::thread> readers;
    // The threads only count their matches; the single check comes after all of them have been
    // joined.
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while the thread runs. The rest is captured by
        // reference, which holds because the threads are joined before these variables go out of
        // scope.
        readers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Neighbouring threads start on different members and each thread switches every
                // round, so reads in both windows of the one file overlap. A shared file position
                // would mix '1' and '2' or cut a read short.
                const bool one = (t + round) % 2 == 0;
                const std::string bytes = ReadAll(m_game + (one ? "/big/one" : "/big/two"));
                if (bytes == std::string(one ? 50000 : 70000, one ? '1' : '2'))
                    ++good;
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(good.load(), 8 * 20);
}

TEST_F(MountedTest, CloseAllUnmountsEverything)
{
    BIG_FILE::CloseAll();
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 0u);
    EXPECT_EQ(ReadAll(m_game + "/Main"), "<closed>");
}

// Hostile archives: each is refused, with its reason on the print hook, and
// nothing is mounted.
struct BadArchive {
    // Also becomes the test's name once other characters are turned into "_", so it must stay
    // unique after that change.
    const char* what;
    std::string bytes;
    // A fragment of the logged line, chosen to tell this refusal from the others.
    const char* reason;
};

// Printed beside the test name, which then stays the same from build to build.
void PrintTo(const BadArchive& c, std::ostream* os) { *os << c.what; }

std::string Header(uint32_t count) { return "ZKPA" + U32(count); }

std::vector<BadArchive> BadArchives()
{
    // 28 bytes: 8 of header, two entries of 7, and 4 + 2 of data. Cutting it at 10 leaves 2 bytes
    // for two entries, so the count is refused before any name is read.
    const std::string good = ArchiveBytes({{"/A", "aaaa"}, {"/B", "bb"}});
    // Each case breaks one rule and is meant to pass the checks before it. In the wrapping case
    // 0xFFFFFFFF + 2 is 1 in 32 bits, which would fit the 2 data bytes present, so the sum must be
    // kept wider. With the count one short, "/A" ends at offset 19 of 28, and the 9 bytes left
    // over are the reason for refusal.
    std::vector<BadArchive> cases = {
        {"empty file", "", "header cut short"},
        {"magic only", "ZKPA", "header cut short"},
        {"wrong magic", "ZKPB" + U32(0), "not an archive"},
        {"lower-case magic", "zkpa" + U32(0), "not an archive"},
        {"absurd count", Header(0xFFFFFFFFu) + "/A" + std::string(1, '\0') + U32(0), "member count larger"},
        {"count one too many", Header(2) + "/A" + std::string(1, '\0') + U32(0), "member count larger"},
        {"directory cut in a name", good.substr(0, 10), "member count larger"},
        {"directory cut in a size", Header(1) + "/ABCD" + std::string(1, '\0') + U32(0).substr(0, 2),
         "directory cut short"},
        {"name without terminator", Header(1) + std::string(300, 'N') + U32(0), "member name"},
        {"size past the end", Header(1) + "/A" + std::string(1, '\0') + U32(5) + "abcd",
         "past the end"},
        {"sizes that wrap 32 bits", Header(2) + "/A" + std::string(1, '\0') + U32(0xFFFFFFFFu) + "/B" +
                                        std::string(1, '\0') + U32(2) + "ab",
         "past the end"},
        {"members out of order", Header(2) + "/B" + std::string(1, '\0') + U32(0) + "/A" +
                                     std::string(1, '\0') + U32(0),
         "out of order"},
        {"good archive cut in its data", good.substr(0, good.size() - 1), "past the end"},
        {"count one short", Header(1) + good.substr(8), "ends before the end of the file"},
        {"trailing bytes", good + "x", "ends before the end of the file"},
        {"size one short", Header(1) + "/A" + std::string(1, '\0') + U32(3) + "abcd", "ends before the end"},
    };
    return cases;
}

class BadArchiveTest : public BigFileTest, public ::testing::WithParamInterface<BadArchive> {};

TEST_P(BadArchiveTest, IsRefusedWithItsReason)
{
    const BadArchive& c = GetParam();
    m_dir.Write("bad.zkp", c.bytes);
    const std::string path = m_dir.File("bad.zkp");
    EXPECT_FALSE(BIG_FILE::Mount(path.c_str(), 0, nullptr)) << c.what;
    EXPECT_EQ(BIG_FILE::GetMountedCount(), 0u);
    // One refusal gives one line. The assertion also stops the test before g_log[0] is read from
    // an empty log.
    ASSERT_EQ(g_log.size(), 1u) << c.what;
    // rfind with position 0 can match only at the start, so this tests the beginning of the line,
    // path included.
    EXPECT_EQ(g_log[0].rfind("BIG_FILE -> CAN'T MOUNT : " + path + " : ", 0), 0u) << g_log[0];
    EXPECT_NE(g_log[0].find(c.reason), std::string::npos) << g_log[0];
}

INSTANTIATE_TEST_SUITE_P(Hostile, BadArchiveTest, ::testing::ValuesIn(BadArchives()),
                         [](const ::testing::TestParamInfo<BadArchive>& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores: "wrong
                             // magic" becomes "wrong_magic".
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(BigFileTest, AGoodArchiveOfTheSameShapeMounts)
{
    // The control for the hostile cases: the same layout, intact.
    m_dir.Write("good.zkp", ArchiveBytes({{"/A", "aaaa"}, {"/B", "bb"}}));
    EXPECT_TRUE(BIG_FILE::Mount(m_dir.File("good.zkp").c_str(), 0, nullptr));
    EXPECT_EQ(ReadAll(m_dir.path() + "/b"), "bb");
    // Mounting a good archive prints nothing, so the line from opening the member is the only one.
    EXPECT_TRUE(g_log.size() == 1 && g_log[0] == "BIG_FILE -> OPEN : /B\n");
}

TEST_F(BigFileTest, AMissingArchiveIsRefusedSilently)
{
    EXPECT_FALSE(BIG_FILE::Mount(m_dir.File("none.zkp").c_str(), 0, nullptr));
    // A file that is not there gives no line at all, unlike one that is there and is refused.
    EXPECT_TRUE(g_log.empty());
}

TEST_F(BigFileTest, AnArchiveThatShrinksAfterMountingReadsNothingFalse)
{
    const std::string bytes = ArchiveBytes({{"/A", std::string(10000, 'a')}});
    m_dir.Write("shrinks.zkp", bytes);
    ASSERT_TRUE(BIG_FILE::Mount(m_dir.File("shrinks.zkp").c_str(), 0, nullptr));
    // The directory was read when mounting, so the stream still opens and reports 10000 bytes. The
    // data begins at offset 8 + 7 = 15, which leaves 4985 of them in the file.
    m_dir.Write("shrinks.zkp", bytes.substr(0, 5000));
    IO_FILE stream((m_dir.path() + "/A").c_str(), false);
    ASSERT_TRUE(stream.IsOpen());
    std::string data(stream.GetSize(), '\0');
    // A request that fits the member but not the file fails as a whole, unlike one that merely
    // runs past the member's end.
    EXPECT_FALSE(stream.ReadBlock(&data[0], uint32_t(data.size())));
    EXPECT_LT(stream.Tell(), 5000u);
}

} // namespace
