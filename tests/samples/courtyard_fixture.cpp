// The sample game's test host.
#include "tests/samples/courtyard_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/game/engine/game_engine.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

// Never runs: the rows are only declared for the compiler.
bool NotYetInTheProgram(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return false; }

// MissingRows compares the owner as text, so it must be spelled exactly as in kCourtyardScripts.
struct DECLARED_ROW {
    const char* owner;
    NATIVE_ROW row;
};

// The rows the sample needs from the scene's table ("Scene": creating the
// level, the keyboard's pad by name, quitting), as their declarations give
// them.
const DECLARED_ROW kDeclaredRows[] = {
    {"Scene", {"_CreateLevel", 1, {STR, NON, NON, NON}, PID, NotYetInTheProgram, "Level.", ""}},
    {"Scene", {"_GetPadNamed", 1, {STR, NUM, LST, NON}, OBJ, NotYetInTheProgram, "Pad.", "PadControl"}},
    {"Scene", {"_Quit", 0, {STR, STR, BOO, LST}, NON, NotYetInTheProgram, "All.", ""}},
};

// Compares names only: a row with the same name but other arguments counts as present. Null
// entries are skipped.
bool HasRow(const NATIVE_FUNCTION_ARRAY& natives, const char* name)
{
    for (const NATIVE_FUNCTION* descriptor : natives)
        if (descriptor && descriptor->HasRowNamed(name))
            return true;
    return false;
}

} // namespace

const SAMPLE_SCRIPT kCourtyardScripts[3] = {
    {"Main.logo", "GameEngine"},
    {"EXTDatasScript/Courtyard.logo", "Scene"},
    {"EXTDatasScript/Yard.logo", "Level"},
};

// For "Level" the function calls itself once with "Scene", so with no natives registered it
// answers the three scene rows; "GameEngine" has no declared rows and gets an empty list. The list
// carries no end marker: a caller building a NATIVE_FUNCTION from it must first append
// NATIVE_ROW_END.
std::vector<NATIVE_ROW> MissingRows(const char* owner, const NATIVE_FUNCTION_ARRAY& natives)
{
    std::vector<NATIVE_ROW> missing;
    for (const DECLARED_ROW& declared : kDeclaredRows)
        if (std::strcmp(declared.owner, owner) == 0 && !HasRow(natives, declared.row.name))
            missing.push_back(declared.row);
    // A level's scripts reach the scene's rows too.
    if (std::strcmp(owner, "Level") == 0)
        for (const NATIVE_ROW& row : MissingRows("Scene", natives))
            missing.push_back(row);
    return missing;
}

void CourtyardTest::SetUp()
{
    LevelTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the steps below would run on a half-made host.
    if (HasFatalFailure())
        return;
    const std::string root = GetDataRoot();
    // The quotes keep a root with spaces as one argument for the shell.
    const std::string tool = std::string(MAKE_COURTYARD_PATH) + " '" + root + "'";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    for (const SAMPLE_SCRIPT& script : kCourtyardScripts) {
        const std::filesystem::path target = std::filesystem::path(root) / script.file;
        // copy_file makes no folders, and two of the scripts lie in EXTDatasScript.
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::filesystem::path(COURTYARD_SOURCE) / script.file, target,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::string CourtyardTest::GameFile(const std::string& name) const { return std::string(GetDataRoot()) + "/" + name; }

// A file that can't be opened reads as an empty string, which the compile test rejects before
// compiling.
std::string CourtyardTest::ReadSource(const std::string& name) const
{
    std::ifstream in(GameFile(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
