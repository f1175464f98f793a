// The sample game courtyard in a test host: the level's fixture (game
// engine, test renderer, a playable scene "S") whose data root is made a
// copy of the game folder: the sample's scripts, and the level, pictures
// and sound written by the data tool as the build writes them.
//
// The rows the sample's scripts call that the program may not have yet are
// listed with their declared arguments, so that the scripts can be
// compiled now, and the tests that need them can say what they wait for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_row.h"
#include "tests/runtime/level/level_fixture.h"

class CourtyardTest : public LevelTest {
protected:
    void SetUp() override;

    // A file of the game folder (the data root).
    std::string GameFile(const std::string& name) const;
    std::string ReadSource(const std::string& name) const;
};

// The sample's script files, relative to the game folder, with the class
// of the object each one belongs to.
struct SAMPLE_SCRIPT {
    const char* file;
    const char* owner;  // "GameEngine", "Scene" or "Level"
};
extern const SAMPLE_SCRIPT kCourtyardScripts[3];

// The rows of the owner's table that the sample calls and the program does
// not hold yet (empty once they are all there), each as it is declared.
std::vector<NATIVE_ROW> MissingRows(const char* owner, const NATIVE_FUNCTION_ARRAY& natives);
