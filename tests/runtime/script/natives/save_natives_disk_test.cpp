// Every native that saves a file, run by a script against a disk that is
// full and after a save that a killed process left halfway: the previous
// file stays whole, no temporary file is left behind, and a failure is
// reported in the log with the system's reason.
//
// The full disk is a small tmpfs mounted for the test. A process that may
// not mount (not root) first enters a user namespace of its own with a
// mount namespace of its own, where it holds the right to mount; the test
// is skipped only where neither is permitted.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "runtime/base/files/io_file.h"
#include "runtime/script/natives/core_natives_support.h"
#include "tests/support/temp_dir.h"

namespace {

bool WriteProcFile(const char* path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.flush();
    return bool(file);
}

// Enters a user namespace (this user as its root) and a mount namespace of
// the process's own, whose mounts no one else sees. Must run while the
// process has one thread: before main, from the initialiser below.
bool EnterOwnMountNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

const bool g_ownMountNamespace = geteuid() != 0 && EnterOwnMountNamespace();

// A script that saves a value of 12 KB or more to the file named by the
// text PATH stands for.
struct SAVE_CASE {
    const char* native;
    const char* script;
};

// 40 characters 5000 times (200000 bytes), or 300 times in the vector
// (whose items live in the test's small arena: over 12000 bytes); more
// than the small disk holds.
#define ZANT_BIG_LIST "set L []\nrepeat 5000 [ set L lastput \"0123456789012345678901234567890123456789\" L ]\n"

const SAVE_CASE kSaveCases[] = {
    {"_Save", ZANT_BIG_LIST "_Print [\"saved \" _Save PATH L]\n"},
    {"_SaveString", "set S \"0123456789012345678901234567890123456789\"\nrepeat 13 [ set S tostring [S S] ]\n"
                    "_Print [\"saved \" _SaveString PATH S]\n"},
    {"_SaveData", ZANT_BIG_LIST "_Print [\"saved \" _SaveData PATH L]\n"},
    {"_SaveAllVectorBecameList",
     "set v new Vector\nrepeat 300 [ v._Add \"0123456789012345678901234567890123456789\" ]\n"
     "v._SaveAllVectorBecameList PATH\n_Print \"saved\"\n"},
};

std::string WithPath(const char* script, const std::string& path)
{
    std::string out = script;
    const std::string quoted = "\"" + path + "\"";
    for (size_t at = out.find("PATH"); at != std::string::npos; at = out.find("PATH", at + quoted.size()))
        out.replace(at, 4, quoted);
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder other than the target.
std::vector<std::string> Others(const std::string& folder, const std::string& target)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != target)
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

class SaveNativesDiskTest : public CoreNativesTest {
protected:
    void TearDown() override
    {
        if (m_mounted)
            umount2(m_mount.c_str(), MNT_DETACH);
        CoreNativesTest::TearDown();
    }

    // An 8 KB file system at dir/disk (two pages: the previous save takes
// one); false where mounting is refused.
    bool MountSmallDisk()
    {
        m_mount = dir.File("disk");
        std::filesystem::create_directory(m_mount);
        m_mounted = mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=8k") == 0;
        return m_mounted;
    }

    // Runs the save case on the target and answers what it printed.
    std::string RunSave(const SAVE_CASE& c, const std::string& target)
    {
        output.clear();
        EXPECT_NE(Start(WithPath(c.script, target)), nullptr) << output;
        return output;
    }

    TempDir dir;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(SaveNativesDiskTest, AFullDiskKeepsThePreviousFileAndSaysWhy)
{
    if (!MountSmallDisk())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here, not even in a user namespace of the test's own"
                     << (g_ownMountNamespace ? " (entered)" : " (refused)");
    const std::string target = m_mount + "/game.sav";
    for (const SAVE_CASE& c : kSaveCases) {
        SCOPED_TRACE(c.native);
        { std::ofstream(target, std::ios::binary) << "previous save"; }
        const std::string printed = RunSave(c, target);
        EXPECT_EQ(ReadAll(target), "previous save");
        EXPECT_EQ(Others(m_mount, "game.sav"), std::vector<std::string>{});
        const std::string line =
            std::string(c.native) + ": cannot write \"" + target + "\" (" + std::strerror(ENOSPC) + ")\n";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
        if (std::strcmp(c.native, "_SaveAllVectorBecameList") != 0) {
            EXPECT_NE(printed.find("saved false"), std::string::npos) << printed;
        }
    }
}

// A process killed in the middle of a save leaves its temporary file; the
// target is untouched, and the next save of the same name removes it.
TEST_F(SaveNativesDiskTest, AnInterruptedSaveLeavesTheFileAndItsTemporaryIsRemovedLater)
{
    const std::string target = dir.File("game.sav");
    for (const SAVE_CASE& c : kSaveCases) {
        SCOPED_TRACE(c.native);
        { std::ofstream(target, std::ios::binary) << "previous save"; }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::ReplacingFile file;
            std::FILE* stream = file.Open(target.c_str(), "wb");
            if (stream) {
                std::fputs("half of a save", stream);
                std::fflush(stream);
            }
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadAll(target), "previous save");
        const std::vector<std::string> left = Others(dir.path(), "game.sav");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(std::string("game.sav") + platform::ReplacingFile::kTemporaryMark, 0), 0u) << left[0];

        const std::string printed = RunSave(c, target);
        EXPECT_EQ(printed.find("cannot write"), std::string::npos) << printed;
        EXPECT_EQ(Others(dir.path(), "game.sav"), std::vector<std::string>{});
        EXPECT_GT(ReadAll(target).size(), 12000u);
    }
}

// A save into a folder that does not exist names the system's reason.
TEST_F(SaveNativesDiskTest, AFailureNamesTheSystemsReason)
{
    const std::string target = dir.File("missing/game.sav");
    for (const SAVE_CASE& c : kSaveCases) {
        SCOPED_TRACE(c.native);
        const std::string printed = RunSave(c, target);
        const std::string line =
            std::string(c.native) + ": cannot write \"" + target + "\" (" + std::strerror(ENOENT) + ")\n";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
        EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    }
}

// A writer that gives up after writing part of a save (a reference chain
// too deep to save, a value that cannot be saved) on a healthy disk: the
// previous file stays whole and no temporary is left, as after a full disk.
TEST_F(SaveNativesDiskTest, AWriterThatGivesUpKeepsThePreviousFile)
{
    const std::string target = dir.File("game.sav");
    { std::ofstream(target, std::ios::binary) << "previous save"; }
    const bool written = core_natives::SaveReplacing(nullptr, "_Save", target, true, [](IO_FILE& file) {
        return file.WriteBlock("half of a save", 14) && false;
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(target), "previous save");
    EXPECT_EQ(Others(dir.path(), "game.sav"), std::vector<std::string>{});
}
