// The fixture of the "GameEngine" natives' tests: the game engine's test
// fixture with the test scene kind making the scenes of `_CreateScene` and
// `_CreateSceneCinematic`, natives called by row name as the machine calls
// them, argument values of every kind, and a fingerprint of everything a
// native of the table may change (the engine's fields, the switches, the
// editor link's settings, the error mode, the files of the data folder,
// the mounted archives and the program's output), so that a test can see
// that a failing call changed nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_row.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

class EngineNativesTest : public GameEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The row of the table of that name (the test fails without one).
    static const NATIVE_ROW& Row(const char* name);
    // Calls the row's native with the arguments (missing ones unset).
    bool CallRow(const char* name, std::vector<SCRIPT_VALUE*> arguments = {});

    // Argument values, owned by the fixture until the test ends.
    SCRIPT_VALUE& Text(const char* utf8);
    SCRIPT_VALUE& Number(int32_t value);
    SCRIPT_VALUE& Float(float value);
    SCRIPT_VALUE& Boolean(bool value);
    SCRIPT_VALUE& Nil();
    SCRIPT_VALUE& Unset();
    SCRIPT_VALUE& List(std::vector<SCRIPT_VALUE*> items = {});
    // An object value held as a root by the fixture: a new "Vector" of the
    // items, a new "Dictionnary", a new "Point3".
    SCRIPT_VALUE& Vector(std::vector<SCRIPT_VALUE*> items = {});
    SCRIPT_VALUE& Dictionary();
    SCRIPT_VALUE& Point();
    // A function of the engine's main script (RunMain defines "to f").
    SCRIPT_VALUE& Function(const char* name = "f");
    SCRIPT_VALUE& Process();

    // A listed test scene of that name running the named script (none: no
    // script).
    TEST_SCENE* Scene(const char* name, const char* script = nullptr);
    std::vector<std::string> SceneNames() const;

    // Everything a native of the table may change, as text; without the
    // program's output (and the log file's size), or without the host
    // cursor state, when told.
    std::string Fingerprint(bool withOutput = true, bool withCursor = true) const;

    // The main thread's result after the last call.
    SCRIPT_VALUE& Result();

private:
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> m_values;
    SCRIPT_VALUE& Keep();
};
