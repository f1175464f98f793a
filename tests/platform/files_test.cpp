// Path resolution (Latin-1, "\" separators, case-insensitive lookup), the
// file and folder services, and whole-file replacement.
#include "platform/files.h"

#include "tests/platform/working_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Latin-1 byte values are the Unicode code points U+0000 to U+00FF. Bytes below 0x80 stay single;
// a higher byte b becomes 0xC0 | b >> 6 and then 0x80 | (b & 0x3F), so 0xE9 gives C3 A9. The cases
// sit on both sides of the step from lead byte C2 to C3.
TEST(Latin1ToUtf8, EncodesHighBytesAsTwoByteSequences)
{
    struct Case {
        const char* latin1;
        const char* utf8;
    };
    // A hex escape in a literal takes in every hex digit after it, so a new case must not put 0-9
    // or A-F straight behind one; the Z in the mixed case ends its escape.
    const Case cases[] = {
        {"", ""},
        {"plain/Path.txt", "plain/Path.txt"},
        {"\xE9", "\xC3\xA9"},       // e acute
        {"\x80", "\xC2\x80"},       // lowest high byte
        {"\xBF", "\xC2\xBF"},       // last byte of the C2 row
        {"\xC0", "\xC3\x80"},       // first byte of the C3 row
        {"\xFF", "\xC3\xBF"},       // y diaeresis
        {"A\xC9Z", "A\xC3\x89Z"},   // mixed
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Latin1ToUtf8(c.latin1), c.utf8) << c.latin1;
    EXPECT_EQ(platform::Latin1ToUtf8(nullptr), "");
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences)
{
    struct CASE {
        const char* text;
        bool valid;
    };
    // The overlong pair C0 A9 would spell U+0029, which fits in one byte, so it is refused
    // although its bit pattern decodes. A lead byte of F5 would start at U+140000, past the last
    // code point.
    const CASE cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9", true},            // two bytes
        {"\xE2\x82\xAC", true},            // three bytes
        {"\xF0\x9F\x98\x80", true},        // four bytes
        {"caf\xE9", false},                // a Latin-1 byte
        {"\xC3", false},                   // cut by the end
        {"\xC0\xA9", false},               // an overlong lead
        {"\x80", false},                   // a continuation byte alone
        {"\xF5\x80\x80\x80", false},        // beyond U+10FFFF
    };
    for (const CASE& c : cases)
        EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

// A small tree authored with mixed case, a UTF-8 name, a name stored in raw
// Latin-1 bytes, and two names that differ only in case.
class PathTree : public ::testing::Test {
protected:
    // The tree needs a case-sensitive file system that takes names as raw bytes: elsewhere the two
    // Dup files would be one, and the Latin-1 name might be refused or changed.
    void SetUp() override
    {
        m_dir.Write("Data/Textures/Wall.TGA", "wall");
        m_dir.Write("Caf\xC3\xA9/Men\xC3\xBC.txt", "menu");
        m_dir.Write("\xE9t\xE9.txt", "summer");
        m_dir.Write("Dup.txt", "mixed");
        m_dir.Write("DUP.txt", "upper");
    }
    // Joins without resolving, so the temporary folder's own path goes through the resolver too
    // and must come back unchanged.
    std::string At(const std::string& relative) const { return m_dir.path() + "/" + relative; }

    // GoogleTest builds a new fixture object for each test, so files made or removed by one test
    // are not seen by the next.
    TempDir m_dir;
};

TEST_F(PathTree, ResolvesEachComponentIgnoringCase)
{
    struct Case {
        const char* systemPath; // Latin-1, below the tree
        const char* expected;   // UTF-8, below the tree
    };
    // Each component is looked up in the folder matched so far. "." and ".." and doubled or
    // trailing separators are kept, not collapsed. Latin-1 capitals lie 0x20 below their small
    // letters: C9 matches E9 and DC matches FC. For "dup.txt" both stored names match, and
    // "DUP.txt" wins because U (0x55) sorts before u (0x75).
    const Case cases[] = {
        {"Data/Textures/Wall.TGA", "Data/Textures/Wall.TGA"},
        {"data\\textures\\wall.tga", "Data/Textures/Wall.TGA"},
        {"DATA/TEXTURES/WALL.tga", "Data/Textures/Wall.TGA"},
        {"data\\Textures/wALL.tGA", "Data/Textures/Wall.TGA"},
        // The path keeps its shape; only names change.
        {"data\\textures\\", "Data/Textures/"},
        {"data\\\\textures", "Data//Textures"},
        {"./data/./TEXTURES/../textures/wall.tga", "./Data/./Textures/../Textures/Wall.TGA"},
        // Names that match nothing keep the case they were given.
        {"data/textures/NewFile.Bin", "Data/Textures/NewFile.Bin"},
        {"data/Missing/Sub/x.TXT", "Data/Missing/Sub/x.TXT"},
        // Latin-1 becomes UTF-8, and Latin-1 capitals match their small letters.
        {"caf\xE9/Men\xFC.txt", "Caf\xC3\xA9/Men\xC3\xBC.txt"},
        {"CAF\xC9\\MEN\xDC.TXT", "Caf\xC3\xA9/Men\xC3\xBC.txt"},
        // A name stored on disk in Latin-1 is still found.
        {"\xC9T\xC9.TXT", "\xE9t\xE9.txt"},
        // An exact name wins; otherwise the first match in byte order.
        {"Dup.txt", "Dup.txt"},
        {"DUP.txt", "DUP.txt"},
        {"dup.txt", "DUP.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ResolvePath(At(c.systemPath).c_str()), At(c.expected)) << c.systemPath;
}

TEST_F(PathTree, RelativePathsStayRelativeToTheCurrentFolder)
{
    // The current folder belongs to the whole process, so this object has to outlive the relative
    // calls below.
    WorkingFolder here(m_dir.path());
    EXPECT_EQ(platform::ResolvePath("data\\textures\\wall.tga"), "Data/Textures/Wall.TGA");
    EXPECT_EQ(platform::ResolvePath("DATA\\new.bin"), "Data/new.bin");
    std::FILE* file = platform::OpenFile("DATA\\TEXTURES\\WALL.TGA", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // The buffer is larger than the file, so a count of 4 also shows that nothing follows "wall".
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
    EXPECT_EQ(std::string(buffer, 4), "wall");
    std::fclose(file);
}

TEST_F(PathTree, EmptyOrNullPathsResolveToNothing)
{
    EXPECT_EQ(platform::ResolvePath(""), "");
    EXPECT_EQ(platform::ResolvePath(nullptr), "");
    EXPECT_EQ(platform::OpenFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(platform::OpenFile("", "rb"), nullptr);
    // The path names a file that exists, so only the null mode can make this fail.
    EXPECT_EQ(platform::OpenFile(At("Dup.txt").c_str(), nullptr), nullptr);
    EXPECT_FALSE(platform::FileExists(nullptr));
    EXPECT_FALSE(platform::IsDirectory(""));
    EXPECT_TRUE(platform::ListDirectory(nullptr).empty());
    EXPECT_FALSE(platform::MakeDirectory(nullptr));
    EXPECT_FALSE(platform::RemoveFile(""));
}

TEST_F(PathTree, OpenFileReadsAndCreatesThroughResolvedPaths)
{
    std::FILE* file = platform::OpenFile(At("data\\TEXTURES\\wall.tga").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, 4), "wall");

    // The folders take their stored names, while "New.bin" matches nothing and is created with the
    // case given.
    file = platform::OpenFile(At("data\\textures\\New.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("fresh", file);
    std::fclose(file);
    EXPECT_EQ(m_dir.Read("Data/Textures/New.bin"), "fresh");
    // Writing through the unresolved path would have needed a second folder named "data" beside
    // "Data".
    EXPECT_FALSE(fs::exists(At("data")));

    EXPECT_EQ(platform::OpenFile(At("data/textures/none.bin").c_str(), "rb"), nullptr);
    // Opening for writing creates the file but not the folders above it.
    EXPECT_EQ(platform::OpenFile(At("missing/folder/x.bin").c_str(), "wb"), nullptr);
    // A folder is not a file, whichever way it is opened.
    EXPECT_EQ(platform::OpenFile(At("DATA").c_str(), "rb"), nullptr);
}

TEST_F(PathTree, ExistenceAndListing)
{
    EXPECT_TRUE(platform::FileExists(At("data/textures/WALL.TGA").c_str()));
    EXPECT_FALSE(platform::FileExists(At("data/textures").c_str()));
    EXPECT_FALSE(platform::FileExists(At("data/textures/none.tga").c_str()));
    EXPECT_TRUE(platform::IsDirectory(At("DATA\\textures").c_str()));
    EXPECT_FALSE(platform::IsDirectory(At("data/textures/wall.tga").c_str()));
    EXPECT_FALSE(platform::IsDirectory(At("nowhere").c_str()));

    // Entries are bare names as stored, without the folder's path.
    EXPECT_EQ(platform::ListDirectory(At("data\\TEXTURES").c_str()), Names{"Wall.TGA"});
    // Sorted by bytes: capitals before small letters, high bytes last.
    const Names everything = {"Caf\xC3\xA9", "DUP.txt", "Data", "Dup.txt", "\xE9t\xE9.txt"};
    // Bytes compare as unsigned: "DUP.txt" comes before "Data" because U is 0x55 and a is 0x61,
    // and E9 comes last. The Latin-1 name is returned with its raw bytes, not turned into UTF-8.
    EXPECT_EQ(platform::ListDirectory(m_dir.path().c_str()), everything);
    EXPECT_TRUE(platform::ListDirectory(At("nowhere").c_str()).empty());
    // A file, a missing folder and an empty folder all give an empty list; callers who must tell
    // them apart need IsDirectory.
    EXPECT_TRUE(platform::ListDirectory(At("Dup.txt").c_str()).empty());
}

TEST_F(PathTree, MakeAndRemove)
{
    EXPECT_TRUE(platform::MakeDirectory(At("data/Models").c_str()));
    EXPECT_TRUE(fs::is_directory(At("Data/Models")));
    // A folder that is already there is what the caller wanted.
    EXPECT_TRUE(platform::MakeDirectory(At("DATA/MODELS").c_str()));
    // Success means that a folder is there afterwards, so a file holding the name is a failure.
    EXPECT_FALSE(platform::MakeDirectory(At("data/textures/wall.tga").c_str()));
    // Only the last component is created; missing parents are not.
    EXPECT_FALSE(platform::MakeDirectory(At("no/such/deep").c_str()));

    // The folder is empty, so the C library's remove would delete it on POSIX; RemoveFile has to
    // refuse folders itself.
    EXPECT_FALSE(platform::RemoveFile(At("data/models").c_str()));
    EXPECT_TRUE(fs::is_directory(At("Data/Models")));
    EXPECT_TRUE(platform::RemoveFile(At("data\\textures\\WALL.tga").c_str()));
    EXPECT_FALSE(fs::exists(At("Data/Textures/Wall.TGA")));
    EXPECT_FALSE(platform::RemoveFile(At("data\\textures\\WALL.tga").c_str()));
}

class Replacing : public ::testing::Test {
protected:
    void SetUp() override { m_dir.Write("Saves/Slot.sav", "old"); }
    std::string At(const std::string& relative) const { return m_dir.path() + "/" + relative; }
    // The listing shows temporary files as well, which lets the tests count leftovers. It is
    // sorted, so expected names must be written in byte order.
    Names Saves() const { return platform::ListDirectory(At("Saves").c_str()); }

    TempDir m_dir;
};

TEST_F(Replacing, CommitReplacesTheTargetWhole)
{
    platform::ReplacingFile writer;
    std::FILE* file = writer.Open(At("saves\\SLOT.SAV").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(writer.Handle(), file);
    std::fputs("new content", file);
    // Until the commit the target is the old file.
    EXPECT_EQ(m_dir.Read("Saves/Slot.sav"), "old");
    // Commit ends the use of the stream: the handle is null afterwards, and the caller must not
    // close or write to the old pointer.
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(writer.Handle(), nullptr);
    EXPECT_EQ(m_dir.Read("Saves/Slot.sav"), "new content");
    // The target keeps its stored name although it was opened as "SLOT.SAV", and no temporary file
    // remains.
    EXPECT_EQ(Saves(), Names{"Slot.sav"});
    EXPECT_FALSE(writer.Commit());
}

TEST_F(Replacing, ReadWriteModeCanReadBackBeforeCommit)
{
    platform::ReplacingFile writer;
    std::FILE* file = writer.Open(At("Saves/Slot.sav").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    std::fputs("abc", file);
    // C requires a repositioning call between writing and reading on one stream; it also moves
    // back to the start.
    std::rewind(file);
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, file), 3u);
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(m_dir.Read("Saves/Slot.sav"), "abc");
}

TEST_F(Replacing, DiscardAndDestructionLeaveTheOldFile)
{
    {
        platform::ReplacingFile writer;
        std::FILE* file = writer.Open(At("Saves/Slot.sav").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("abandoned", file);
        // The second entry is the temporary file, which stands in the target's own folder until
        // commit or discard.
        EXPECT_EQ(Saves().size(), 2u);
        writer.Discard();
        EXPECT_EQ(writer.Handle(), nullptr);
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(m_dir.Read("Saves/Slot.sav"), "old");
    EXPECT_EQ(Saves(), Names{"Slot.sav"});
    {
        platform::ReplacingFile writer;
        std::FILE* file = writer.Open(At("Saves/Slot.sav").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("dropped", file);
    }
    // Leaving the scope without a commit acts as a discard.
    EXPECT_EQ(m_dir.Read("Saves/Slot.sav"), "old");
    EXPECT_EQ(Saves(), Names{"Slot.sav"});
    {
        // Opening again drops the first temporary file.
        platform::ReplacingFile writer;
        ASSERT_NE(writer.Open(At("Saves/First.sav").c_str(), "wb"), nullptr);
        ASSERT_NE(writer.Open(At("Saves/Second.sav").c_str(), "wb"), nullptr);
        EXPECT_TRUE(writer.Commit());
    }
    EXPECT_EQ(Saves(), (Names{"Second.sav", "Slot.sav"}));
}

TEST_F(Replacing, FailedCommitLeavesTargetAndNoTemporary)
{
    fs::create_directory(At("Saves/Folder"));
    m_dir.Write("Saves/Folder/inside.txt", "kept");
    platform::ReplacingFile writer;
    // Opening succeeds because only the temporary file is created; that the target is a folder,
    // which a file cannot replace, shows up at the commit. Callers therefore have to check
    // Commit's result.
    std::FILE* file = writer.Open(At("saves/folder").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("cannot land", file);
    EXPECT_FALSE(writer.Commit());
    // The writer is still alive here, so the failed commit itself removed the temporary file.
    EXPECT_EQ(Saves(), (Names{"Folder", "Slot.sav"}));
    EXPECT_EQ(m_dir.Read("Saves/Folder/inside.txt"), "kept");

    EXPECT_EQ(writer.Open(At("Missing/Slot.sav").c_str(), "wb"), nullptr);
    EXPECT_EQ(writer.Open(nullptr, "wb"), nullptr);
    EXPECT_EQ(writer.Open(At("Saves/Slot.sav").c_str(), nullptr), nullptr);
    EXPECT_FALSE(fs::exists(At("Missing")));
    EXPECT_EQ(Saves(), (Names{"Folder", "Slot.sav"}));
}

TEST_F(Replacing, ReplacementKeepsPermissions)
{
    // 0640 differs from the 0644 that a new file gets under the common mask 022, so a match must
    // come from the replaced file.
    fs::permissions(At("Saves/Slot.sav"), fs::perms(0640));
    platform::ReplacingFile writer;
    ASSERT_NE(writer.Open(At("Saves/Slot.sav").c_str(), "wb"), nullptr);
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(fs::status(At("Saves/Slot.sav")).permissions() & fs::perms::all, fs::perms(0640));

    // A new file gets what any newly created file would.
    const mode_t mask = umask(022);
    // The mask can be read only by setting it, so the old value goes back at once, before the
    // writer creates a file.
    umask(mask);
    ASSERT_NE(writer.Open(At("Saves/New.sav").c_str(), "wb"), nullptr);
    ASSERT_TRUE(writer.Commit());
    // With a mask of 022 this expects 0666 & ~022 = 0644.
    EXPECT_EQ(fs::status(At("Saves/New.sav")).permissions() & fs::perms::all,
        fs::perms(0666 & ~mask));
}

} // namespace
