// The interactive objects' test fixture: the level's fixture (a playable
// scene "S" with the test renderer running) plus objects made through the
// scene's `_CreateObject` row from scripts of the test's own, mesh and
// animation files saved into the data root's object and animation folders,
// and object rows called by name as the machine calls them.
#pragma once

#include <string>
#include <vector>

#include "runtime/level/objects/object.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

class ObjectTest : public LevelTest {
protected:
    // In the stress twin (kStress), every allocation collects and moves
    // every object while a test runs.
    void SetUp() override;
    void TearDown() override;

    // A new object of the scene through `_CreateObject`, running the script
    // (written as the script file `file`); null when the row fails.
    OBJECT* MakeObject(const std::string& source, const char* file = "O.logo");
    void SaveObjectFile(const std::string& name, qzcScene* file) const;
    void SaveAnimationFile(const std::string& name, qzcScene* file) const;
    // Calls the object's row of that name; its output entries (without the
    // engine loader's trace) go to `out`.
    bool Row(OBJECT* object, const char* name, LEVEL_ARGS& args, std::vector<std::string>* out = nullptr);
    bool Row(OBJECT* object, const char* name, std::vector<std::string>* out = nullptr);
};

// An engine scene with a first clock over [start, end) at `fps` frames a
// second.
qzcScene* NewAnimationScene(float start, float end, float fps);
