// The CUPS printer's library: opened when a printer is first asked for,
// not at the program's start. Printing itself is tested through a CUPS
// scheduler of the test's own with the program's printing
// (tests/runtime/base/printing/printing_test.cpp); this program is not
// linked to libcups, so whether it is mapped shows who opened it.
#include "platform/printing.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/mapped_library.h"
#include "tests/support/temp_dir.h"

namespace {

// Checked in a process of its own, where no other test has asked for a
// printer before; the scheduler named is not there, so no printer opens.
TEST(PrinterLibrary, LibcupsIsLoadedByTheFirstPrinterAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir folder;
    const std::string socket = folder.File("none.sock");
    setenv("CUPS_SERVER", socket.c_str(), 1);
    setenv("CUPS_SERVERROOT", folder.path().c_str(), 1);
    EXPECT_EXIT(
        {
            const bool before = LibraryMapped("libcups");
            const bool none = platform::OpenDefaultPrinter() == nullptr;
            const bool after = LibraryMapped("libcups");
            std::fprintf(stderr, "before %d none %d after %d\n", int(before), int(none), int(after));
            std::_Exit(!before && none && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "before 0 none 1 after 1");
}

} // namespace
