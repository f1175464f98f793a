// The library loader: system names mapped to shared library files, loading
// only from the program's and the engine library's folders, and exports.
#include "platform/library.h"

#include "tests/platform/working_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using ProbeAdd = int (*)(int, int);

TEST(SharedLibraryFileName, MapsSystemNamesToSharedObjects)
{
    struct Case {
        const char* systemName;
        const char* fileName;
    };
    const Case cases[] = {
        {"Quellin.dll", "libQuellin.so"},
        {"Tethra.Dll", "libTethra.so"},
        {"Sorvane.DLL", "libSorvane.so"},
        {"x/y\\Foo.DLL", "libFoo.so"},
        {"..\\..\\Foo.dll", "libFoo.so"},
        {"Bar", "libBar.so"},
        // Only the library extension goes; other dots are part of the name.
        {"Codec.v2.dll", "libCodec.v2.so"},
        {"Codec.v2", "libCodec.v2.so"},
        {"Plug\xE9.dll", "libPlug\xC3\xA9.so"},
        // Nothing left to name a library.
        {"", ""},
        {".dll", ""},
        {"folder\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SharedLibraryFileName(c.systemName), c.fileName) << c.systemName;
    EXPECT_EQ(platform::SharedLibraryFileName(nullptr), "");
}

TEST(LibraryFolders, AreWhereTheBuildPutTheProgramAndTheEngine)
{
    ASSERT_FALSE(platform::ProgramFolder().empty());
    ASSERT_FALSE(platform::EngineFolder().empty());
    EXPECT_TRUE(fs::path(platform::ProgramFolder()).is_absolute());
    EXPECT_TRUE(fs::path(platform::EngineFolder()).is_absolute());
    EXPECT_TRUE(fs::equivalent(platform::ProgramFolder(), TEST_PROGRAM_FOLDER));
    EXPECT_TRUE(fs::equivalent(platform::EngineFolder(), ENGINE_LIBRARY_FOLDER));
}

TEST(LoadLibrary, LoadsBySystemNameAndFindsExports)
{
    platform::Library* library = platform::LoadLibrary("PlatformProbe.dll");
    ASSERT_NE(library, nullptr) << platform::LastLibraryError();
    auto add = reinterpret_cast<ProbeAdd>(platform::FindExport(library, "ProbeAdd"));
    ASSERT_NE(add, nullptr) << platform::LastLibraryError();
    EXPECT_EQ(add(2, 40), 42);

    EXPECT_EQ(platform::FindExport(library, "NoSuchExport"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("NoSuchExport"), std::string::npos)
        << platform::LastLibraryError();
    EXPECT_EQ(platform::FindExport(library, nullptr), nullptr);
    platform::UnloadLibrary(library);
}

TEST(LoadLibrary, IgnoresTheFolderPartOfTheName)
{
    // A caller's folder cannot point the loader elsewhere: the name alone
    // counts, and it is looked for in the loader's own folders.
    platform::Library* library = platform::LoadLibrary("..\\elsewhere\\PlatformProbe.DLL");
    ASSERT_NE(library, nullptr) << platform::LastLibraryError();
    EXPECT_NE(platform::FindExport(library, "ProbeAdd"), nullptr);
    platform::UnloadLibrary(library);
}

TEST(LoadLibrary, MissingLibrariesAndBadArgumentsFail)
{
    EXPECT_EQ(platform::LoadLibrary("NoSuchPlugin.dll"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("libNoSuchPlugin.so"), std::string::npos)
        << platform::LastLibraryError();
    EXPECT_EQ(platform::LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(platform::LoadLibrary(""), nullptr);
    EXPECT_EQ(platform::LoadLibrary(".dll"), nullptr);
    EXPECT_FALSE(platform::LastLibraryError().empty());
    EXPECT_EQ(platform::FindExport(nullptr, "ProbeAdd"), nullptr);
    platform::UnloadLibrary(nullptr);
}

TEST(LoadLibrary, NeverLoadsFromTheCurrentFolder)
{
    TempDir dir;
    const std::string evil = dir.File("libEvil.so");
    fs::copy_file(PROBE_LIBRARY_PATH, evil);

    // The copy is a loadable library: only the loader's search keeps it out.
    void* direct = dlopen(evil.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(direct, nullptr) << dlerror();
    dlclose(direct);

    WorkingFolder here(dir.path());
    EXPECT_EQ(platform::LoadLibrary("Evil.dll"), nullptr);
    EXPECT_EQ(platform::LoadLibrary(".\\Evil.dll"), nullptr);
    EXPECT_EQ(platform::LoadLibrary(evil.c_str()), nullptr);
}

// System libraries are found by file name as the program's linked ones
// are, never by a path and never in the current folder; a family of them
// answers an entry point from the first that exports it.
TEST(LoadSystemLibrary, FindsInstalledLibrariesByFileNameOnly)
{
    platform::Library* zlib = platform::LoadSystemLibrary("libz.so.1");
    ASSERT_NE(zlib, nullptr) << platform::LastLibraryError();
    EXPECT_NE(platform::FindExport(zlib, "crc32"), nullptr);
    platform::UnloadLibrary(zlib);

    TempDir dir;
    fs::copy_file(PROBE_LIBRARY_PATH, dir.File("libProbeCopy.so.1"));
    WorkingFolder here(dir.path());
    const struct {
        const char* name;
        const char* error;  // part of the loader's error
    } refused[] = {
        {"libProbeCopy.so.1", "libProbeCopy.so.1"},  // only in the current folder
        {"./libProbeCopy.so.1", "not a library name"},
        {PROBE_LIBRARY_PATH, "not a library name"},
        {"libzant-no-such-library.so.7", "libzant-no-such-library.so.7"},
        {"", "not a library name"},
        {nullptr, "not a library name"},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(platform::LoadSystemLibrary(row.name), nullptr) << (row.name ? row.name : "null");
        EXPECT_NE(platform::LastLibraryError().find(row.error), std::string::npos) << platform::LastLibraryError();
    }

    platform::SystemLibraries family;
    std::string failure;
    ASSERT_TRUE(family.Open({"libz.so.1", "libm.so.6"}, failure)) << failure;
    EXPECT_NE(family.Find("crc32"), nullptr);  // the first's
    EXPECT_NE(family.Find("cbrt"), nullptr);   // the second's
    EXPECT_EQ(family.Find("zant_no_such_entry_point"), nullptr);
    platform::SystemLibraries missing;
    EXPECT_FALSE(missing.Open({"libz.so.1", "libzant-no-such-library.so.7"}, failure));
    EXPECT_NE(failure.find("libzant-no-such-library.so.7"), std::string::npos) << failure;
}

} // namespace
