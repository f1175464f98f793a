// The core natives over files and folders against a temporary folder:
// listing with patterns, drives, the base, current and pictures folders,
// creating, testing, deleting, copying and moving, file times; every
// failure answers false and prints one line, or fails the call where the
// native has nothing to answer with.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/natives/file_finder.h"
#include "runtime/script/values/list.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Both lists are compared in order, so a case also fixes the sorting, which ignores case: a.txt,
// B.TXT, c.dat.
struct LIST_CASE {
    const char* pattern;
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

// Restores the current folder and the environment a test changes.
class KEEP_PROCESS_STATE {
public:
    // Runs as the fixture is built, before SetUp and the test body, so it records the state before
    // a test can change it.
    KEEP_PROCESS_STATE() : m_cwd(fs::current_path()) { Keep("HOME"), Keep("XDG_CONFIG_HOME"); }
    // The current folder and the environment belong to the whole process, so a change left behind
    // would reach later tests in the same run. As a destructor this also runs when an ASSERT
    // leaves the test early.
    ~KEEP_PROCESS_STATE()
    {
        fs::current_path(m_cwd);
        // A variable that was not set is removed again; setting it to an empty text would be a
        // different state for code that asks whether it exists.
        for (const auto& [name, value] : m_environment)
            value.first ? setenv(name.c_str(), value.second.c_str(), 1) : unsetenv(name.c_str());
    }

private:
    int Keep(const char* name)
    {
        // The value is copied at once because a later setenv may invalidate the pointer getenv
        // returned. A null pointer cannot become a std::string, so an unset variable is stored as
        // false with an empty text.
        const char* value = std::getenv(name);
        m_environment.push_back({name, {value != nullptr, value ? value : ""}});
        return 0;
    }
    fs::path m_cwd;
    // Each entry holds the name, whether the variable was set, and its value.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_environment;
};

} // namespace

class CoreNativesFilesTest : public CoreNativesTest {
protected:
    // The entries differ in what the natives must tell apart: small and capital letters, a file
    // without an extension that is also empty, and a folder. Each text file has its own content,
    // so a copy or move that touches the wrong one shows.
    void SetUp() override
    {
        CoreNativesTest::SetUp();
        dir.Write("a.txt", "alpha");
        dir.Write("B.TXT", "bravo");
        dir.Write("c.dat", "charlie");
        dir.Write("noext", "");
        fs::create_directory(dir.File("sub"));
    }
    // _ListFiles answers with a list of two lists, folders first and files second. Both are there
    // even when nothing matched, so indexing is valid after any call that succeeded.
    std::vector<std::string> Folders() { return TextsOf(Result().GetList()->At(0)); }
    std::vector<std::string> Files() { return TextsOf(Result().GetList()->At(1)); }
    // The boolean answer of an operation that reports by its result.
    bool Answered()
    {
        // Reports a result of the wrong type as a failure of its own, so EXPECT_FALSE(Answered())
        // also demands a real boolean. The type is tested again below because EXPECT does not stop
        // the function.
        EXPECT_EQ(Result().type, TYPE_BOOLEAN);
        return Result().type == TYPE_BOOLEAN && Result().GetBoolean();
    }

    TempDir dir;
    // Declared after dir and therefore destroyed before it: the process leaves the temporary
    // folder before dir's destructor runs.
    KEEP_PROCESS_STATE keep;
};

TEST_F(CoreNativesFilesTest, ListFilesWithPatterns)
{
    // "." and ".." are matched like any other name, so "*" lists them and "s*" does not. The
    // result carries the name as it stands on disk: "A.TXT" finds a.txt and answers "a.txt".
    const LIST_CASE cases[] = {
        {"*.*", {".", "..", "sub"}, {"a.txt", "B.TXT", "c.dat", "noext"}},
        {"*", {".", "..", "sub"}, {"a.txt", "B.TXT", "c.dat", "noext"}},
        {"*.txt", {}, {"a.txt", "B.TXT"}},  // letters match in any case
        {"*.TxT", {}, {"a.txt", "B.TXT"}},
        {"?.dat", {}, {"c.dat"}},
        {"??.dat", {}, {}},
        {"noext.*", {}, {"noext"}},  // ".*" also matches no extension
        {"s*", {"sub"}, {}},
        {"*b*", {"sub"}, {"B.TXT"}},
        {"a.txt", {}, {"a.txt"}},
        {"A.TXT", {}, {"a.txt"}},
    };
    for (const LIST_CASE& c : cases) {
        output.clear();
        ASSERT_TRUE(Call(core_natives::ListFiles, ARGS().T(dir.path().c_str()).T(c.pattern)));
        ASSERT_EQ(Result().type, TYPE_LIST);
        ASSERT_EQ(Result().GetList()->Count(), 2u);
        EXPECT_EQ(Folders(), c.folders) << c.pattern;
        EXPECT_EQ(Files(), c.files) << c.pattern;
        const bool none = c.folders.empty() && c.files.empty();
        EXPECT_EQ(output, none ? "File not found: " + dir.path() + " - " + c.pattern + "\n" : "") << c.pattern;
    }
}

TEST(WildcardRules, MatchAsTheSystemsSearchDoes)
{
    // A pattern must cover the whole name, so "*.tx" fails on readme.txt. For "abcabc" and "*abc"
    // the star cannot settle for the first "abc"; it has to give way until the last one ends the
    // name. U+00D7 and U+00F7 lie 0x20 apart just as Latin-1 letter pairs do, so folding that
    // whole range would wrongly make them equal.
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"readme", "*.*", true},  // every name, with or without a dot
        {"a.b.c", "*.*", true},
        {".", "*.*", true},
        {"readme", "*", true},
        {"readme.txt", "*.TXT", true},
        {"README.TXT", "readme.txt", true},
        {"readme.txt", "*.tx", false},
        {"readme.txt", "read?e.*", true},
        {"readme.txt", "read??e.*", false},
        {"ab", "a?", true},
        {"a", "a?", false},  // "?" stands for exactly one character
        {"\xC3\xA9t\xC3\xA9", "?t?", true},  // one character, not one byte
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // Latin-1 capitals fold too
        {"\xC3\xB7", "\xC3\x97", false},  // the division and multiplication signs are no letters
        {"noext", "noext.*", true},
        {"noext", "noext.", false},
        {"a", "", false},
        {"", "*", true},
        {"abcabc", "*abc", true},
        {"abcab", "*abc", false},
        {"aXbXc", "a*b*c", true},
        {"data.bin", "*.b?n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(CoreNativesFilesTest, FileFinderWalksTheEntriesOnce)
{
    FILE_FINDER finder;
    // Open already stands on the first entry, which is why the loop below reads before it calls
    // Next. Calling Next first would lose ".".
    ASSERT_TRUE(finder.Open(dir.path(), "*.*"));
    std::vector<std::pair<std::string, bool>> seen;
    do
        seen.emplace_back(finder.GetName(), finder.IsDirectory());
    while (finder.Next());
    // The finder gives folders and files in one sequence, so sub comes last by name; _ListFiles is
    // what separates the two kinds.
    const std::vector<std::pair<std::string, bool>> expected = {
        {".", true}, {"..", true}, {"a.txt", false}, {"B.TXT", false}, {"c.dat", false}, {"noext", false}, {"sub", true}};
    EXPECT_EQ(seen, expected);
    // At the end, and after a failed search, there is no current entry.
    EXPECT_EQ(finder.GetName(), nullptr);
    // Calling Next again at the end is allowed and keeps answering false.
    EXPECT_FALSE(finder.Next());
    // The same finder is opened again without a Close. A search that matches nothing counts as
    // failed and leaves no entry from the search before.
    EXPECT_FALSE(finder.Open(dir.path(), "*.none"));
    EXPECT_TRUE(finder.HasFailed());
    EXPECT_EQ(finder.GetName(), nullptr);
    EXPECT_FALSE(finder.IsDirectory());
    // A failed search does not spoil the finder; the next Open starts afresh.
    ASSERT_TRUE(finder.Open(dir.path(), "sub"));
    EXPECT_TRUE(finder.IsDirectory());
    // Close drops the current entry even though the search had not been walked to its end.
    finder.Close();
    EXPECT_EQ(finder.GetName(), nullptr);
}

TEST_F(CoreNativesFilesTest, ListFilesFindsNothingInAMissingFolder)
{
    // A file given as the folder is treated like a missing one: the call succeeds with two empty
    // lists and one printed line.
    for (const std::string& folder : {dir.File("missing"), dir.File("a.txt")}) {
        output.clear();
        ASSERT_TRUE(Call(core_natives::ListFiles, ARGS().T(folder.c_str()).T("*.*")));
        EXPECT_TRUE(Folders().empty());
        EXPECT_TRUE(Files().empty());
        EXPECT_EQ(output, "File not found: " + folder + " - *.*\n");
    }
    // A pattern with nothing after the separator finds nothing either.
    ASSERT_TRUE(Call(core_natives::ListFiles, ARGS().T(dir.path().c_str()).T("")));
    EXPECT_TRUE(Files().empty());
    ExpectFails(core_natives::ListFiles, ARGS().I(1).T("*.*"), "a number for the folder");
    ExpectFails(core_natives::ListFiles, ARGS().T(dir.path().c_str()).I(1), "a number for the pattern");
}

TEST_F(CoreNativesFilesTest, ListFilesWithAnEmptyFolderSearchesThePatternAlone)
{
    // With an empty folder the pattern is looked up relative to the current folder, so the test
    // must stand in the temporary one first; keep restores it afterwards.
    fs::current_path(dir.path());
    ASSERT_TRUE(Call(core_natives::ListFiles, ARGS().T("").T("*.dat")));
    EXPECT_EQ(Files(), std::vector<std::string>{"c.dat"});
    // Backslashes and a folder written in another case reach the same place.
    ASSERT_TRUE(Call(core_natives::ListFiles, ARGS().T("SUB\\..").T("?.txt")));
    // On Linux a backslash is an ordinary character in a name, so the native has to turn it into a
    // separator and find "SUB" as sub before ".." can lead back to the temporary folder.
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "B.TXT"}));
}

TEST_F(CoreNativesFilesTest, ListDiskAnswersTheRoot)
{
    ASSERT_TRUE(Call(core_natives::ListDisk, ARGS()));
    // A POSIX system has a single tree and no drive letters, so the list of drives has one entry.
    EXPECT_EQ(TextsOf(Result()), std::vector<std::string>{"/"});
}

TEST_F(CoreNativesFilesTest, BaseDirectoryIsTheRecordedProjectPath)
{
    // The recorded path outlives a single test, so it is emptied first to make the check
    // independent of what ran before, and emptied again at the end.
    RecordBaseDirectory("");
    ASSERT_TRUE(Call(core_natives::GetBaseDirectory, ARGS()));
    EXPECT_EQ(ResultText(), "");
    RecordBaseDirectory("/projects/d\xC3\xA9mo");
    ASSERT_TRUE(Call(core_natives::GetBaseDirectory, ARGS()));
    // The path is recorded in UTF-8 and answered in 16-bit units: the two bytes C3 A9 become the
    // one unit U+00E9.
    EXPECT_EQ(ResultUnits(), u"/projects/d\u00E9mo");
    RecordBaseDirectory("");
}

TEST_F(CoreNativesFilesTest, ImageDirectoryFollowsTheUserDirs)
{
    // HOME and XDG_CONFIG_HOME are turned to the temporary folder so that the native neither reads
    // the real user's settings nor creates folders in the real home.
    const std::string home = dir.File("home");
    const std::string config = dir.File("config");
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // No user-dirs file: ~/Pictures, created.
    ASSERT_TRUE(Call(core_natives::GetImageDirectory, ARGS()));
    EXPECT_EQ(ResultText(), home + "/Pictures");
    EXPECT_TRUE(fs::is_directory(home + "/Pictures"));

    // The lines cover $HOME at the start of the value, comments and other keys to skip, blanks
    // around the key and the equals sign, a closing slash to drop, and an absolute path outside
    // the home folder.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_PICTURES_DIR = \"$HOME/Deep/Images/\"\n", home + "/Deep/Images"},
        {"XDG_PICTURES_DIR=\"" + dir.File("elsewhere") + "\"\n", dir.File("elsewhere")},
        // A relative value is no folder: the default stands.
        {"XDG_PICTURES_DIR=\"Images\"\n", home + "/Pictures"},
    };
    for (const auto& c : cases) {
        // The file changes between calls in the same process, so the native must read it anew each
        // time; an answer remembered from the first call would fail here.
        dir.Write("config/user-dirs.dirs", c.line);
        ASSERT_TRUE(Call(core_natives::GetImageDirectory, ARGS()));
        EXPECT_EQ(ResultText(), c.expected) << c.line;
        // The folder must exist after the call, not just be named. "Deep/Images" needs its parent
        // created as well, unlike with _CreateDirectory, which makes only the last level.
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.line;
    }
}

TEST_F(CoreNativesFilesTest, ChangeDirectory)
{
    const std::string sub = dir.File("sub");
    ASSERT_TRUE(Call(core_natives::ChangeDirectory, ARGS().T(sub.c_str())));
    EXPECT_TRUE(Answered());
    // Both sides are resolved paths: the system reports the current folder without symbolic links,
    // while the temporary path may contain some.
    EXPECT_EQ(fs::current_path(), fs::canonical(sub));
    EXPECT_EQ(output, "");

    // Starts inside sub, goes up and comes back in through the name in capitals, so the folder is
    // the same as before and only the answer shows that the step worked.
    ASSERT_TRUE(Call(core_natives::ChangeDirectory, ARGS().T("..\\SUB")));  // case-insensitive, backslash
    EXPECT_TRUE(Answered());
    EXPECT_EQ(fs::current_path(), fs::canonical(sub));

    const std::string missing = dir.File("missing");
    ASSERT_TRUE(Call(core_natives::ChangeDirectory, ARGS().T(missing.c_str())));
    EXPECT_FALSE(Answered());
    EXPECT_EQ(output, "_ChangeDirectory: failed on \"" + missing + "\"\n");
    // A refused change leaves the process where it was, in sub.
    EXPECT_EQ(fs::current_path(), fs::canonical(sub));
    ExpectFails(core_natives::ChangeDirectory, ARGS().I(1), "a number");
}

TEST_F(CoreNativesFilesTest, CreateDirectory)
{
    const std::string fresh = dir.File("fresh");
    ASSERT_TRUE(Call(core_natives::CreateDirectory, ARGS().T(fresh.c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_TRUE(fs::is_directory(fresh));
    // An existing folder is there afterwards: no failure.
    ASSERT_TRUE(Call(core_natives::CreateDirectory, ARGS().T(fresh.c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(output, "");
    // Paths longer than 255 bytes are no longer cut.
    const std::string longName = dir.File(std::string(200, 'n')) + "/" + std::string(200, 'm');
    // The outer folder is made first because the native creates one level per call. Each name has
    // 200 bytes, within the usual limit of 255 for a single name, while the whole path exceeds
    // 400.
    ASSERT_TRUE(Call(core_natives::CreateDirectory, ARGS().T(dir.File(std::string(200, 'n')).c_str())));
    ASSERT_TRUE(Call(core_natives::CreateDirectory, ARGS().T(longName.c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_TRUE(fs::is_directory(longName));

    // The parent "no" is missing, so the call fails instead of creating the chain.
    const std::string orphan = dir.File("no/parent");
    ASSERT_TRUE(Call(core_natives::CreateDirectory, ARGS().T(orphan.c_str())));
    EXPECT_FALSE(Answered());
    EXPECT_EQ(output, "_CreateDirectory: failed on \"" + orphan + "\"\n");
    EXPECT_FALSE(fs::exists(orphan));
    ExpectFails(core_natives::CreateDirectory, ARGS().Ints({1}), "a list");
}

TEST_F(CoreNativesFilesTest, IsFileExist)
{
    // The question is whether a regular file can be reached by that name, so its size does not
    // matter but its kind does: the empty noext counts and the folder sub does not.
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {dir.File("a.txt"), true},
        {dir.File("A.TXT"), true},  // the case-insensitive fallback
        {dir.path() + "\\b.txt", true},
        {dir.File("noext"), true},  // empty, but a file
        {dir.File("sub"), false},   // a folder is no file
        {dir.File("missing"), false},
        {"", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Call(core_natives::IsFileExist, ARGS().T(c.path.c_str())));
        EXPECT_EQ(Answered(), c.exists) << c.path;
    }
    // A text an 8-bit path cannot hold names nothing (it is not cut to
    // another name).
    dir.Write("ab", "x");
    // The file ab exists on purpose. If U+0100 were simply dropped from the text, the path would
    // name that file and the answer would be true.
    ASSERT_TRUE(Call(core_natives::IsFileExist, ARGS().U(u"" + fs::path(dir.path()).u16string() + u"/a\u0100b")));
    EXPECT_FALSE(Answered());
    ExpectFails(core_natives::IsFileExist, ARGS().F(1.0f), "a number");
}

TEST_F(CoreNativesFilesTest, DeleteFile)
{
    // The name in capitals is resolved to a.txt, the only such file there is, and that file goes.
    ASSERT_TRUE(Call(core_natives::DeleteFile, ARGS().T(dir.File("A.TXT").c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_FALSE(fs::exists(dir.File("a.txt")));
    EXPECT_EQ(output, "");

    // a.txt is missing now because the first call removed it. sub is empty, so a plain remove()
    // from the C library would delete it; the native must refuse folders itself.
    for (const std::string& path : {dir.File("a.txt"), dir.File("sub")}) {
        output.clear();
        ASSERT_TRUE(Call(core_natives::DeleteFile, ARGS().T(path.c_str())));
        EXPECT_FALSE(Answered()) << path;
        EXPECT_EQ(output, "_DeleteFile: failed on \"" + path + "\"\n");
    }
    EXPECT_TRUE(fs::is_directory(dir.File("sub")));
    ExpectFails(core_natives::DeleteFile, ARGS().B(true), "a boolean");
}

TEST_F(CoreNativesFilesTest, CopyFileReplacesTheTarget)
{
    ASSERT_TRUE(Call(core_natives::CopyFile, ARGS().T(dir.File("a.txt").c_str()).T(dir.File("copy.txt").c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(dir.Read("copy.txt"), "alpha");
    // The second copy goes over the first: "charlie" must replace "alpha" without an error, and
    // the source must stay.
    ASSERT_TRUE(Call(core_natives::CopyFile, ARGS().T(dir.File("c.dat").c_str()).T(dir.File("copy.txt").c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(dir.Read("copy.txt"), "charlie");
    EXPECT_EQ(dir.Read("c.dat"), "charlie");
    // Onto itself: the file stays whole.
    ASSERT_TRUE(Call(core_natives::CopyFile, ARGS().T(dir.File("a.txt").c_str()).T(dir.File("A.txt").c_str())));
    // A.txt resolves to a.txt, so source and target are one file. Opening the target for writing
    // first would empty it before it was read, which is why the content is compared as well as the
    // answer.
    EXPECT_TRUE(Answered());
    EXPECT_EQ(dir.Read("a.txt"), "alpha");
    EXPECT_EQ(output, "");

    const struct {
        std::string from;
        std::string to;
    } failures[] = {
        {dir.File("missing"), dir.File("x")},
        {dir.File("sub"), dir.File("x")},  // folders are not copied
        {dir.File("a.txt"), dir.File("no/such/x")},
    };
    // The message holds both paths as they were given, joined by an arrow inside one pair of
    // quotes. A refused source must not leave an empty x behind.
    for (const auto& f : failures) {
        output.clear();
        ASSERT_TRUE(Call(core_natives::CopyFile, ARGS().T(f.from.c_str()).T(f.to.c_str())));
        EXPECT_FALSE(Answered()) << f.from;
        EXPECT_EQ(output, "_CopyFile: failed on \"" + f.from + " -> " + f.to + "\"\n");
        EXPECT_FALSE(fs::exists(dir.File("x")));
    }
    ExpectFails(core_natives::CopyFile, ARGS().T("a").I(1), "a number for the target");
    ExpectFails(core_natives::CopyFile, ARGS().I(1).T("a"), "a number for the source");
}

TEST_F(CoreNativesFilesTest, MoveFileRenamesFilesAndFolders)
{
    // The target folder exists; the file keeps its content and only its place and name change.
    ASSERT_TRUE(Call(core_natives::MoveFile, ARGS().T(dir.File("a.txt").c_str()).T(dir.File("sub/moved.txt").c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_FALSE(fs::exists(dir.File("a.txt")));
    EXPECT_EQ(dir.Read("sub/moved.txt"), "alpha");
    // The folder takes along what is in it, so the file moved a step earlier is now found under
    // the new name.
    ASSERT_TRUE(Call(core_natives::MoveFile, ARGS().T(dir.File("sub").c_str()).T(dir.File("renamed").c_str())));
    EXPECT_TRUE(Answered());
    EXPECT_EQ(dir.Read("renamed/moved.txt"), "alpha");
    EXPECT_EQ(output, "");

    // An existing target is refused and both stay as they were.
    ASSERT_TRUE(Call(core_natives::MoveFile, ARGS().T(dir.File("B.TXT").c_str()).T(dir.File("c.dat").c_str())));
    // The POSIX rename() replaces an existing file without a word, so this refusal needs a check
    // by the native itself. The different contents of the two files show that neither was touched.
    EXPECT_FALSE(Answered());
    EXPECT_EQ(dir.Read("B.TXT"), "bravo");
    EXPECT_EQ(dir.Read("c.dat"), "charlie");
    EXPECT_EQ(output, "_MoveFile: failed on \"" + dir.File("B.TXT") + " -> " + dir.File("c.dat") + "\"\n");

    output.clear();
    ASSERT_TRUE(Call(core_natives::MoveFile, ARGS().T(dir.File("missing").c_str()).T(dir.File("y").c_str())));
    EXPECT_FALSE(Answered());
    // A failed move creates no target.
    EXPECT_FALSE(fs::exists(dir.File("y")));
    EXPECT_EQ(output, "_MoveFile: failed on \"" + dir.File("missing") + " -> " + dir.File("y") + "\"\n");
    ExpectFails(core_natives::MoveFile, ARGS().T("a").Ints({}), "a list for the target");
}

TEST_F(CoreNativesFilesTest, FileTimeIsTheLastWriteInLocalTime)
{
    // 2021-03-04 05:06:07.891 UTC, and a moment in another season.
    for (const time_t seconds : {time_t(1614834367), time_t(1656000000)}) {
        // In milliseconds this is 891.234567, and the native answers 891: the fraction is cut off.
        const long nanoseconds = 891234567;
        // The two entries are the access time and the modification time; both get the same value.
        const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File("c.dat").c_str(), times, 0), 0);
        struct tm local;
        // The expected fields come from the machine's own time zone, so the test holds in any
        // zone. The second moment lies in June 2022 and the first in March 2021, so where summer
        // time is in use the two can have different offsets.
        ASSERT_NE(localtime_r(&seconds, &local), nullptr);
        // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 become 2021 and 3. In UTC the
        // first moment gives 2021, 3, 4, 5, 6, 7, 891.
        const std::vector<int32_t> expected = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                               local.tm_min,         local.tm_sec,     891};
        // Despite the name of the native, the answer must equal the modification time set above;
        // utimensat cannot set a creation time.
        ASSERT_TRUE(Call(core_natives::GetFileTimeCreation, ARGS().T(dir.File("C.DAT").c_str())));
        EXPECT_EQ(ResultIntegers(), expected);
    }
    // The native has nothing to answer with when the file does not open.
    ExpectFails(core_natives::GetFileTimeCreation, ARGS().T(dir.File("missing").c_str()), "a missing file");
    // A folder has a modification time too, yet the native refuses it as it refuses a missing
    // file.
    ExpectFails(core_natives::GetFileTimeCreation, ARGS().T(dir.File("sub").c_str()), "a folder");
    ExpectFails(core_natives::GetFileTimeCreation, ARGS().I(1), "a number");
}

TEST_F(CoreNativesFilesTest, FileNativesFromAScript)
{
    // Puts the path in quotes so that the script reads it as one text argument.
    const auto quoted = [this](const char* name) { return "\"" + dir.File(name) + "\""; };
    // Each line depends on those before it: the folder must exist before the copy, and the copy
    // before the listing and the delete. The last line asks again to show that the file is gone.
    const std::string source = "_CreateDirectory " + quoted("made") + "\n" +
                               "_Print _CopyFile " + quoted("a.txt") + " " + quoted("made/a.txt") + "\n" +
                               "_Print _IsFileExist " + quoted("made/A.TXT") + "\n" +
                               "_Print _ListFiles " + quoted("made") + " \"*.*\"\n" +
                               "_Print _DeleteFile " + quoted("made/a.txt") + "\n" +
                               "_Print _IsFileExist " + quoted("made/a.txt") + "\n";
    TEST_SCRIPTABLE* runner = Start(source);
    ASSERT_NE(runner, nullptr) << output;
    // The five _Print lines give five lines of output, and the result of _CreateDirectory is not
    // printed. The listing prints ".", ".." and "a.txt" without separators, which reads as
    // "...a.txt".
    EXPECT_EQ(output, "true\ntrue\n...a.txt\ntrue\nfalse\n");
}
