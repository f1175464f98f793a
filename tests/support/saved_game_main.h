// The main script of a small saved game run by zant in the tests: once the
// renderer runs, it creates the scene from its script, or, when the game
// folder holds "load.txt", loads "game.sav" (printing "main: loaded " and
// what _LoadData answered) and makes the scene active.
#pragma once

#include <string>

inline std::string SavedGameMain(const std::string& scene, const std::string& script)
{
    return "_SetConstantTime true\n"
           "_SetScriptDirectory \"EXTDatasScript\"\n"
           "_SetRenderer 0\n"
           "_SetRuntime true false 320 240\n"
           "set ticks 0\n"
           "to watch [\n"
           "  set ticks ticks + 1\n"
           "  if ticks = 1 [\n"
           "    if _IsFileExist \"load.txt\" [\n"
           "      _Print [\"main: loaded \" _LoadData \"game.sav\"]\n"
           "      _SetActiveScene \"" + scene + "\"\n"
           "    ] [ _CreateScene \"" + scene + "\" \"" + script + "\" ]\n"
           "  ]\n"
           "]\n"
           "_SetOnFrame @watch\n";
}
