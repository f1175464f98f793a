// Level items and navigation as a game uses them: scripts of a level run
// by the real program zant, which must end normally (status 0) and print
// what the rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// A game whose scene makes one level running the script given, which
// calls `finish` at its end: "done" is printed and the game quits. A
// failing native ends the script run it is in, so steps expected to fail
// run in frames of their own.
class NavigationRunTest : public ::testing::Test {
protected:
    // The log's entries after a run of the level script, which must end
    // normally after printing "done".
    std::vector<std::string> RunLevel(const std::string& levelScript)
    {
        game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
        game.Write("s.logo", "_CreateLevel \"l.logo\"\n");
        game.Write("l.logo", "to finish [ _Print \"done\" _Quit ]\n" + levelScript);
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 60);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
        const std::vector<std::string> entries = LogEntries(log);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "done"), entries.end()) << log;
        return entries;
    }
    static bool Holds(const std::vector<std::string>& entries, const std::string& entry)
    {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    TempDir game;
};

// A list of numbers as `toseparatedstring` writes it with a space.
std::string Printed(const std::vector<float>& numbers)
{
    std::string text = "[ ";
    for (float number : numbers) {
        char word[32];
        std::snprintf(word, sizeof word, "%f ", number);
        text += word;
    }
    return text + " ] ";
}

} // namespace

// Removing an item from a parent that does not hold it fails and leaves it
// where it is; adding that parent under it then lets the item go first, so
// no two items are each other's child and moving the subtree ends.
TEST_F(NavigationRunTest, AnItemRemovedFromTheWrongParentCannotCloseACycle)
{
    const std::vector<std::string> log = RunLevel(R"(
_NewPlacementPoint "q" 0 0 0
_NewPlacementPoint "r" 100 0 0
_NewPlacementPoint "x" 200 0 0
set q _GetPlacementPointObject "q"
set r _GetPlacementPointObject "r"
set x _GetPlacementPointObject "x"
to at name [ return toseparatedstring _GetPlacementPointPosition name "" " " ]
~ One line a frame: the second fails. ~
set k 0
to frame [
  set k k + 1
  cases k = 1 [ q._AddToHierarchy x ]
        k = 2 [ _Print "removing" r._RemoveFromHierarchy x false _Print "removed" ]
        k = 3 [ x._AddToHierarchy q ]
        k = 4 [ x._TranslateHierarchy [1 0 0] ]
        k = 5 [ _Print ["q" at "q" " r" at "r" " x" at "x"] finish ]
  end
]
_SetOnFrame @frame
)");
    const std::string all = ::testing::PrintToString(log);
    // r does not hold x: its row fails, reported as a script error.
    EXPECT_NE(all.find("SCRIPT ERROR!!! : _RemoveFromHierarchy"), std::string::npos) << all;
    EXPECT_TRUE(Holds(log, "removing")) << all;
    EXPECT_FALSE(Holds(log, "removed")) << all;
    // x lets q go, q joins x: moving x moves q with it, r stays.
    EXPECT_TRUE(Holds(log, "Warning : Hierarchy broken")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Holds(log, "q " + Printed({1, 0, 0}) + " r " + Printed({100, 0, 0}) + " x " + Printed({201, 0, 0})))
        << all;
}

// A placement point or a zone deleted leaves its hierarchy: its parent
// moves it no more and it carries its children no more, which stay where
// they are and can join another parent.
TEST_F(NavigationRunTest, ADeletedItemLeavesItsHierarchy)
{
    const std::vector<std::string> log = RunLevel(R"(
_NewPlacementPoint "p" 0 0 0
_NewPlacementPoint "c" 10 0 0
_NewPlacementPoint "g" 20 0 0
_NewPlacementPoint "h" 30 0 0
_NewZone "z1"
_AddZonePoint "z1" 0 0 0
_AddZonePoint "z1" 100 0 0
_AddZonePoint "z1" 100 0 100
_NewZone "z2"
_AddZonePoint "z2" 0 0 0
_AddZonePoint "z2" 50 0 0
_AddZonePoint "z2" 50 0 50
set p _GetPlacementPointObject "p"
set c _GetPlacementPointObject "c"
set g _GetPlacementPointObject "g"
set h _GetPlacementPointObject "h"
set z1 _GetZoneObject "z1"
set z2 _GetZoneObject "z2"
to at name [ return toseparatedstring _GetPlacementPointPosition name "" " " ]
~ p carries c, which carries g; z1 carries z2, which carries h. ~
p._AddToHierarchy c
c._AddToHierarchy g
z1._AddToHierarchy z2
z2._AddToHierarchy h
_DeletePlacementPoint "c"
_DeleteZone "z2"
p._TranslateHierarchy [1 0 0]
z1._TranslateHierarchy [0 0 5]
_Print ["g" at "g" " h" at "h"]
~ The children, left without a parent, join another. ~
set k 0
to frame [
  set k k + 1
  cases k = 1 [ p._AddToHierarchy g z1._AddToHierarchy h ]
        k = 2 [ p._TranslateHierarchy [0 2 0] z1._TranslateHierarchy [0 3 0] ]
        k = 3 [ _Print ["then g" at "g" " h" at "h"] finish ]
  end
]
_SetOnFrame @frame
)");
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(Holds(log, "g " + Printed({20, 0, 0}) + " h " + Printed({30, 0, 0}))) << all;
    EXPECT_TRUE(Holds(log, "then g " + Printed({20, 2, 0}) + " h " + Printed({30, 3, 0}))) << all;
    EXPECT_FALSE(Holds(log, "Warning : Hierarchy broken")) << all;
    EXPECT_EQ(all.find("SCRIPT ERROR"), std::string::npos) << all;
}

// A hierarchy change that is refused says why, beside the script error.
TEST_F(NavigationRunTest, ARefusedHierarchyChangeSaysWhy)
{
    const std::vector<std::string> log = RunLevel(R"(
_NewPlacementPoint "r" 0 0 0
_NewPlacementPoint "x" 10 0 0
_NewZone "z"
set r _GetPlacementPointObject "r"
set x _GetPlacementPointObject "x"
set z _GetZoneObject "z"
set v new Vector
set k 0
to frame [
  set k k + 1
  cases k = 1 [ r._RemoveFromHierarchy x false ]
        k = 2 [ z._RemoveFromHierarchy r true ]
        k = 3 [ r._AddToHierarchy v ]
        k = 4 [ finish ]
  end
]
_SetOnFrame @frame
)");
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(Holds(log, "_RemoveFromHierarchy : PlacementPoint \"x\" is not a child of PlacementPoint \"r\"")) << all;
    EXPECT_TRUE(Holds(log, "_RemoveFromHierarchy : PlacementPoint \"r\" is not a child of Zone \"z\"")) << all;
    EXPECT_TRUE(Holds(log, "_AddToHierarchy : a Vector is not a level item")) << all;
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("SCRIPT ERROR!!! : ", 0) == 0; }),
              3)
        << all;
}
