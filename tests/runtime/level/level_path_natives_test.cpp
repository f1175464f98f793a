// The "Level" rows of paths, camera timelines, waypoint networks and a
// character's path, called as the machine calls them: tables of calls with
// their answers, their messages in order and what they leave on the level;
// a waypoint picked through a known camera onto a known floor; a network
// saved with its next-hop table and loaded back; and a level script whose
// compiled calls reach the rows. The program runs again with every
// allocation collecting and moving every object (the stress twin), so the
// effects read every item again through the level.
#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/scene/character/player.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;
using CASE = CALL_CASE<LEVEL>;

// These texts are compared with what a failing call prints, so a reworded message in a row has to
// be changed here as well.
constexpr const char* kNoPath = "Path doesn't exist !!!";
constexpr const char* kNoPathPoint = "Path point doesn't exist !!!";
constexpr const char* kNoTimeline = "timeline doesn't exist !!!";
constexpr const char* kNoPathway = "Pathway doesn't exist !!!";
// After the precalculation the nine editing rows answer with this one line, while counting and
// saving go on without it.
constexpr const char* kLocked = "Pathway is locked : you precalculated all paths";
constexpr const char* kNoPlayer = "Player doesn't exist !!!";

// The result as numbers (a list) or as the one number.
std::vector<float> Answer()
{
    // A row leaves its answer on the main script thread and returns only success or failure, so
    // the answer must be read before the next call replaces it.
    const SCRIPT_VALUE& result = MainVMThread->result;
    // A lone number becomes a list of one, so a count such as {3} and a point such as {30, 40, 0}
    // go through the same comparison.
    if (result.IsNumber())
        return {result.AsFloat()};
    return ResultNumbers();
}

// The expected values are doubles so that a table can write 20.4 plainly; the tolerance of 1e-4
// takes up the float rounding of sampled points.
void ExpectAnswer(const std::vector<double>& expected)
{
    const std::vector<float> got = Answer();
    // The sizes must agree before the loop, which indexes both lists by the length of the first. A
    // failed ASSERT leaves this function only, and the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
}

// Each test gets a fresh level from MakeTheLevel and calls rows on it through CallLevel, either
// one at a time with Call or as a table with Run. Items are looked up by name through the level at
// each use, because a pointer kept across a call may be stale once the stress run has moved
// objects.
class LevelPathNativesTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here; otherwise the level would be built on a half-made fixture.
        if (!HasFatalFailure())
            MakeTheLevel();
    }
    void TearDown() override
    {
        // The last result may still hold a list, a string or an object of the level, such as the
        // path from _GetPathObject, so it is let go before the base fixture takes its things down.
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }
    // A derived fixture overrides this to prepare the scene before the level exists. SetUp calls
    // it rather than a constructor, so the override is the one that runs.
    virtual void MakeTheLevel()
    {
        // The script only prints, so the level starts without paths, timelines or networks, and
        // the tables can expect a size of 1 after the first creation. RawOutput shows what was
        // printed if no level comes back.
        level = MakeLevel("_Print \"level\"\n");
        ASSERT_NE(level, nullptr) << RawOutput();
    }
    bool Call(const char* row, SCENE_ARGS& args) { return CallLevel(level, row, args.values); }
    // The arguments are new for each call and are gone when it returns, so nothing set for one
    // call can leak into the next. What the row answered is read from the thread's result.
    bool Call(const char* row, const std::function<void(SCENE_ARGS&)>& fill)
    {
        SCENE_ARGS args;
        fill(args);
        return Call(row, args);
    }
    // The table's length is deduced from the array, so adding or removing a case needs no other
    // change.
    template <size_t N>
    void Run(const CASE (&cases)[N])
    {
        // The runner gets three functions: one that makes the call, one that marks the present end
        // of the output, and one that fetches the lines printed after that mark. With them the
        // messages of each case are told apart from those of the cases before it.
        RunCallCases(
            cases, *level, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
            [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
    }
    // These three search the level again on each use. A name that is not there gives null, so a
    // test asserts the item first wherever its absence is a possible outcome.
    PATH* Path(const char* name) { return level->FindPath(STRING(name)); }
    TIMELINE* Timeline(const char* name) { return level->FindTimeline(STRING(name)); }
    PATHWAY* Net(const char* name) { return level->FindPathway(STRING(name)); }
    std::string PathwayFile(const char* name) const
    {
        // kFolder is joined without adding a separator, so it must bring its own. The result also
        // has to match the row's own spelling of the path, because the message for an unreadable
        // file is compared with it.
        return std::string(GetDataRoot()) + PATHWAY::kFolder + name;
    }

    // The lookups and Call both go through this pointer, so a test that makes a second level must
    // store it here before using them.
    LEVEL* level = nullptr;
};

// Fills for the tables.
auto Name(const char* name)
{
    // The fill runs later than the line that makes it and keeps only the pointer, so the text must
    // outlive the table. String literals do.
    return [name](SCENE_ARGS& a) { a.Text(0, name); };
}
auto NamePoint(const char* name, float x, float y, float z)
{
    // The name goes in slot 0 and the coordinates in slots 1 to 3, each as a number of its own;
    // rows that take a point as one list use NameList instead.
    return [=](SCENE_ARGS& a) { a.Text(0, name).Number(1, x).Number(2, y).Number(3, z); };
}
auto NameNumber(const char* name, float n)
{
    return [=](SCENE_ARGS& a) { a.Text(0, name).Number(1, n); };
}
auto NameText(const char* name, const char* text)
{
    return [=](SCENE_ARGS& a) { a.Text(0, name).Text(1, text); };
}
auto NameBoolean(const char* name, bool on)
{
    return [=](SCENE_ARGS& a) { a.Text(0, name).Boolean(1, on); };
}
auto NameList(const char* name, std::initializer_list<float> numbers)
{
    // The numbers behind an initializer_list last only until the end of the full expression that
    // made them, while the fill runs later from the table. They are copied into a vector that the
    // closure then owns.
    std::vector<float> kept(numbers);
    return [=](SCENE_ARGS& a) {
        a.Text(0, name);
        // The slot is emptied before it takes its new type, and a new list is built each time the
        // fill runs, so a fill can be used again without its numbers piling up.
        a.values[1].Clear();
        a.values[1].Reset(TYPE_LIST);
        for (float number : kept) {
            SCRIPT_VALUE item;
            item.SetFloat(number);
            a.values[1].GetList()->Add(item, nullptr);
        }
    };
}

// The position is returned as a copy, so the compared value does not depend on the point staying
// where it is.
qzsPoint3f PointOf(const PATH& path, int i) { return path.points[i]->position; }

} // namespace

// The cases run in order on one level and build on each other: "p" is made by the first and then
// extended, selected, moved, translated and shortened. A case that is moved or dropped changes the
// answers of those after it. "q" is never created and serves the failures.
TEST_F(LevelPathNativesTest, PathRowsMakeEditSampleAndAnswerTheirPaths)
{
    // A path of (0 0 0), (30 40 0), (30 40 120): segments of 50 and 120.
    auto* zone = static_cast<ZONE*>(ZONE::Create());
    ASSERT_NE(zone, nullptr);
    level->zones.push_back(zone);
    // The zone is reached through the level again instead of through the local pointer, which an
    // allocation in the stress run could leave stale. _AttachPathToZone finds it by this name.
    level->zones.back()->name.Assign(STRING("Z"));
    // The second _CreatePath on "p" succeeds with a warning and adds nothing. A wrong argument
    // type fails silently, whereas an unknown name fails with a message; the two kinds of failure
    // are kept apart all through the table.
    const CASE cases[] = {
        {"_CreatePath", Name("p"), true, {},
         [this](LEVEL& l) {
             ASSERT_EQ(l.paths.size(), 1u);
             EXPECT_TRUE(l.paths[0]->name.EqualsText("p"));
             EXPECT_EQ(l.paths[0]->scene, scene);
             // Creating a path also has to enter it in the global list of displayables. Its place
             // there is not fixed, so one match anywhere in the list is enough.
             bool registered = false;
             for (int32_t i = 0; i < GetDisplayableCount(); ++i)
                 registered = registered || GetDisplayableAt(i) == l.paths[0];
             EXPECT_TRUE(registered);
         }},
        {"_CreatePath", Name("p"), true, {"p", " warning : way already exist !!!"},
         [](LEVEL& l) { EXPECT_EQ(l.paths.size(), 1u); }},
        {"_CreatePath", [](SCENE_ARGS& a) { a.Number(0, 1); }, false, {}, nullptr},
        {"_AddPointPath", NamePoint("p", 0, 0, 0), true, {}, nullptr},
        {"_AddPointPath", NamePoint("p", 30, 40, 0), true, {}, nullptr},
        {"_AddPointPath", NamePoint("p", 30, 40, 120), true, {}, nullptr},
        {"_AddPointPath", NamePoint("q", 1, 2, 3), false, {kNoPath}, nullptr},
        {"_AddPointPath", [](SCENE_ARGS& a) { a.Text(0, "p").Number(1, 1).Text(2, "y").Number(3, 3); }, false, {},
         [this](LEVEL&) { EXPECT_EQ(Path("p")->points.size(), 3); }},
        {"_GetPathPointCount", Name("p"), true, {}, [](LEVEL&) { ExpectAnswer({3}); }},
        {"_GetPathPointCount", Name("q"), false, {kNoPath}, nullptr},
        {"_GetPathPoint", NameNumber("p", 1), true, {}, [](LEVEL&) { ExpectAnswer({30, 40, 0}); }},
        // An index is truncated toward zero.
        {"_GetPathPoint", NameNumber("p", 2.9f), true, {}, [](LEVEL&) { ExpectAnswer({30, 40, 120}); }},
        {"_GetPathPoint", NameNumber("p", 3), false, {kNoPathPoint}, nullptr},
        {"_GetPathPoint", NameNumber("p", -1), false, {kNoPathPoint}, nullptr},
        {"_GetPathPoint", NameNumber("q", 0), false, {kNoPath}, nullptr},
        {"_GetPathPointAtTime", NameNumber("p", 0.0f), true, {}, [](LEVEL&) { ExpectAnswer({0, 0, 0}); }},
        {"_GetPathPointAtTime", NameNumber("p", 1.0f), true, {}, [](LEVEL&) { ExpectAnswer({30, 40, 120}); }},
        // Half of 170 is 35 up the second segment; a fifth, 34, along the
        // first: (0.68 x 30, 0.68 x 40, 0).
        {"_GetPathPointAtTime", NameNumber("p", 0.5f), true, {}, [](LEVEL&) { ExpectAnswer({30, 40, 35}); }},
        {"_GetPathPointAtTime", NameNumber("p", 0.2f), true, {}, [](LEVEL&) { ExpectAnswer({20.4, 27.2, 0}); }},
        {"_GetPathPointAtTime", NameNumber("p", 1.01f), false, {kNoPathPoint}, nullptr},
        {"_GetPathPointAtTime", NameNumber("p", -0.01f), false, {kNoPathPoint}, nullptr},
        {"_GetPathPointAtTime", NameNumber("q", 0.5f), false, {kNoPath}, nullptr},
        {"_SelectPointPath", NameNumber("p", 1), true, {}, [this](LEVEL&) { EXPECT_EQ(Path("p")->selectedIndex, 1); }},
        {"_MovePointPath", NamePoint("p", 30, 40, 10), true, {},
         [this](LEVEL&) { EXPECT_EQ(PointOf(*Path("p"), 1), qzsPoint3f(30, 40, 10)); }},
        {"_MovePointPath", NamePoint("q", 30, 40, 10), false, {kNoPath}, nullptr},
        {"_TranslatePath", NamePoint("p", 1, 2, 3), true, {},
         [this](LEVEL&) {
             // The offset (1, 2, 3) is added to each point. Point 1 was moved to (30, 40, 10) just
             // before, so it becomes (31, 42, 13), and the last goes from (30, 40, 120) to (31,
             // 42, 123).
             PATH& p = *Path("p");
             EXPECT_EQ(PointOf(p, 0), qzsPoint3f(1, 2, 3));
             EXPECT_EQ(PointOf(p, 1), qzsPoint3f(31, 42, 13));
             EXPECT_EQ(PointOf(p, 2), qzsPoint3f(31, 42, 123));
         }},
        {"_TranslatePath", NamePoint("q", 1, 2, 3), false, {kNoPath}, nullptr},
        {"_DeletePointPath", Name("p"), true, {},
         [this](LEVEL&) {
             // _DeletePointPath takes no index: it removes the selected point, which
             // _SelectPointPath set to 1 earlier. The former point 2 therefore closes up to index
             // 1.
             PATH& p = *Path("p");
             ASSERT_EQ(p.points.size(), 2);
             EXPECT_EQ(PointOf(p, 1), qzsPoint3f(31, 42, 123));
         }},
        {"_DeletePointPath", Name("q"), false, {kNoPath}, nullptr},
        // An existing path and zone: true, and nothing happens.
        {"_AttachPathToZone", NameText("p", "Z"), true, {}, nullptr},
        {"_AttachPathToZone", NameText("p", "Y"), false, {"Zone doesn't exist !!!"}, nullptr},
        {"_AttachPathToZone", NameText("q", "Z"), false, {kNoPath}, nullptr},
        {"_GetPathObject", Name("p"), true, {},
         [this](LEVEL&) {
             // The type is asserted first, because GetObject makes sense only on a value that
             // holds an object.
             ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
             EXPECT_EQ(MainVMThread->result.GetObject(), Path("p"));
         }},
        {"_GetPathObject", Name("q"), false, {}, nullptr},
        // One point: that point for every time; none: the origin.
        {"_CreatePath", Name("one"), true, {}, nullptr},
        {"_AddPointPath", NamePoint("one", 5, 6, 7), true, {}, nullptr},
        {"_GetPathPointAtTime", NameNumber("one", 0.0f), true, {}, [](LEVEL&) { ExpectAnswer({5, 6, 7}); }},
        {"_GetPathPointAtTime", NameNumber("one", 0.5f), true, {}, [](LEVEL&) { ExpectAnswer({5, 6, 7}); }},
        {"_GetPathPointAtTime", NameNumber("one", 1.0f), true, {}, [](LEVEL&) { ExpectAnswer({5, 6, 7}); }},
        {"_CreatePath", Name("none"), true, {}, nullptr},
        {"_GetPathPointAtTime", NameNumber("none", 0.5f), true, {}, [](LEVEL&) { ExpectAnswer({0, 0, 0}); }},
    };
    Run(cases);
    // The test put this zone in by hand, without a row, and takes it out again before the fixture
    // comes down.
    level->zones.clear();
}

// Timeline "t" lives from the first case to the last but one, and each case changes one setting of
// it. "u" is never created, so it gives the message for a missing timeline.
TEST_F(LevelPathNativesTest, TimelineRowsSetTheRailPathsTimesFieldOfViewAndFlags)
{
    const CASE cases[] = {
        {"_CreateTimeline", Name("t"), true, {},
         [this](LEVEL& l) {
             ASSERT_EQ(l.timelines.size(), 1u);
             EXPECT_TRUE(Timeline("t")->name.EqualsText("t"));
             EXPECT_EQ(Timeline("t")->scene, scene);
         }},
        // The warning does not name the timeline.
        {"_CreateTimeline", Name("t"), true, {"warning : timeline already exist !!!"},
         [](LEVEL& l) { EXPECT_EQ(l.timelines.size(), 1u); }},
        {"_CreatePath", Name("cam"), true, {}, nullptr},
        {"_CreatePath", Name("aim"), true, {}, nullptr},
        {"_SetTimelinePoints", NameList("t", {1, 2, 3, 11, 12, 13}), true, {},
         [this](LEVEL&) {
             // The first three numbers of the list are the start of the rail and the last three
             // its end; segmentSet records that a rail was given.
             TIMELINE& t = *Timeline("t");
             EXPECT_EQ(t.segmentSet, 1);
             EXPECT_EQ(t.segmentStart, qzsPoint3f(1, 2, 3));
             EXPECT_EQ(t.segmentEnd, qzsPoint3f(11, 12, 13));
         }},
        // Fewer than six numbers, or a number in place of the list: false,
        // nothing printed, the rail kept.
        {"_SetTimelinePoints", NameList("t", {0, 0, 0, 5, 5}), false, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->segmentEnd, qzsPoint3f(11, 12, 13)); }},
        {"_SetTimelinePoints", NameNumber("t", 4), false, {}, nullptr},
        {"_SetTimelinePoints", NameList("u", {1, 2, 3, 4, 5, 6}), false, {kNoTimeline}, nullptr},
        {"_SetTimelinePath", NameText("t", "cam"), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->cameraPath, Path("cam")); }},
        {"_SetTimelinePathTarget", NameText("t", "aim"), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->targetPath, Path("aim")); }},
        // A name no path has clears the path, without a message.
        {"_SetTimelinePathTarget", NameText("t", "nothing"), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->targetPath, nullptr); }},
        {"_SetTimelinePath", NameText("u", "cam"), false, {kNoTimeline}, nullptr},
        {"_SetTimelineTimes", [](SCENE_ARGS& a) { a.Text(0, "t").Number(1, 0.25f).Number(2, 0.75f); }, true, {},
         [this](LEVEL&) {
             // Both times are exact in binary, so plain equality holds. The rail set earlier must
             // survive, since giving times does not replace it.
             TIMELINE& t = *Timeline("t");
             EXPECT_EQ(t.pathTimes[0], 0.25f);
             EXPECT_EQ(t.pathTimes[1], 0.75f);
             EXPECT_EQ(t.segmentEnd, qzsPoint3f(11, 12, 13));
         }},
        {"_SetTimelineTimesTarget", [](SCENE_ARGS& a) { a.Text(0, "t").Number(1, 0.5f).Number(2, 1); }, true, {},
         [this](LEVEL&) {
             // The target has a pair of times of its own, so this call must write here and not
             // into pathTimes.
             EXPECT_EQ(Timeline("t")->targetPathTimes[0], 0.5f);
             EXPECT_EQ(Timeline("t")->targetPathTimes[1], 1.0f);
         }},
        {"_SetTimelineTimes", [](SCENE_ARGS& a) { a.Text(0, "u").Number(1, 0).Number(2, 1); }, false,
         {kNoTimeline}, nullptr},
        {"_SetTimelineTimesTarget", [](SCENE_ARGS& a) { a.Text(0, "u").Number(1, 0).Number(2, 1); }, false,
         {kNoTimeline}, nullptr},
        // Half of each angle, in radians.
        {"_SetTimelineFOV", [](SCENE_ARGS& a) { a.Text(0, "t").Boolean(1, true).Number(2, 90).Number(3, 45); }, true,
         {},
         [this](LEVEL&) {
             // An angle of 90 degrees is stored as its half, 45 degrees or 0.7853982 radians, and
             // 45 as 22.5 degrees or 0.3926991.
             TIMELINE& t = *Timeline("t");
             EXPECT_EQ(t.fovActive, 1);
             EXPECT_FLOAT_EQ(t.fovRange[0], float(90.0 * M_PI / 360.0));
             EXPECT_FLOAT_EQ(t.fovRange[1], float(45.0 * M_PI / 360.0));
             // The written-out numbers check the result independently of the formula above, which
             // could repeat the same mistake as the code it checks.
             EXPECT_NEAR(t.fovRange[0], 0.7853982, 1e-7);
             EXPECT_NEAR(t.fovRange[1], 0.3926991, 1e-7);
         }},
        {"_SetTimelineFOV", [](SCENE_ARGS& a) { a.Text(0, "t").Number(1, 1).Number(2, 90).Number(3, 45); }, false,
         {}, nullptr},
        {"_SetTimelineFOV", [](SCENE_ARGS& a) { a.Text(0, "u").Boolean(1, true).Number(2, 9).Number(3, 4); }, false,
         {kNoTimeline}, nullptr},
        {"_SetTimelinePlayerIsTarget", NameBoolean("t", false), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->playerIsTarget, 0); }},
        {"_SetTimelinePlayerIsTarget", NameBoolean("u", false), false, {kNoTimeline}, nullptr},
        {"_SetTimelineLinear", NameBoolean("t", false), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->linear, 0); }},
        {"_SetTimelineLinear", NameBoolean("u", true), false, {kNoTimeline}, nullptr},
        {"_RemoveTimelineAnimation", Name("t"), true, {},
         [this](LEVEL&) { EXPECT_EQ(Timeline("t")->animation.get(), nullptr); }},
        {"_RemoveTimelineAnimation", Name("u"), false, {"TIMELINE doesn't exist"}, nullptr},
        // No animation registered at all.
        {"_SetTimelineAnimation", NameNumber("t", 0), false, {"animation doesn't exist"}, nullptr},
        {"_DeleteTimeline", Name("t"), true, {},
         [this](LEVEL& l) {
             // Deletion must also take the timeline off the list of displayables. The deleted
             // object can no longer be compared by pointer, so the list is searched by class name.
             EXPECT_TRUE(l.timelines.empty());
             for (int32_t i = 0; i < GetDisplayableCount(); ++i)
                 EXPECT_NE(GetDisplayableAt(i)->GetClassName(), std::string("Timeline"));
         }},
        {"_DeleteTimeline", Name("t"), false, {kNoTimeline}, nullptr},
    };
    Run(cases);
}

// The timeline holds a counted reference to its animation, so setting it must add one reference
// and removing it must give that one back.
TEST_F(LevelPathNativesTest, RemovingATimelineAnimationReleasesIt)
{
    ASSERT_TRUE(Call("_CreateTimeline", Name("t")));
    qzcScene* animation = NewEngineScene();
    // The test keeps a reference of its own, so the scene outlives the removal and its count can
    // still be read afterwards.
    animation->AddRef();
    // The count is taken as a baseline, so the test does not depend on how many references a new
    // scene starts with.
    const int32_t held = animation->GetCount();
    // The animation is set directly because _SetTimelineAnimation looks for a registered one, and
    // none is registered here.
    Timeline("t")->SetAnimation(animation);
    EXPECT_EQ(animation->GetCount(), held + 1);
    ASSERT_TRUE(Call("_RemoveTimelineAnimation", Name("t")));
    EXPECT_EQ(Timeline("t")->animation.get(), nullptr);
    EXPECT_EQ(animation->GetCount(), held);
    animation->Release();
}

// The network goes through three stages, each with its own table: built by rows, locked by the
// precalculation, then unlocked and loaded back from its file. Each table starts from what the one
// before it left behind.
TEST_F(LevelPathNativesTest, PathwayRowsKeepTheLockRuleAndSaveAndLoadTheTable)
{
    const std::string file = PathwayFile("net.pth");
    // A file left by an earlier run could otherwise be read back as if this run had saved it.
    std::filesystem::remove(file);
    // This makes the effect that most cases share: the network must have this many waypoints and
    // this lock state. Checking it after refused calls as well shows that they changed nothing.
    auto netEffect = [this](int count, bool locked) {
        return [=](LEVEL&) {
            ASSERT_NE(Net("w"), nullptr);
            EXPECT_EQ(Net("w")->waypoints.size(), count);
            EXPECT_EQ(Net("w")->IsLocked(), locked);
        };
    };
    // The second _CreatePathway offers 1, 2 and 3, but the first network stays, so the step is
    // still 100. A list of two numbers is refused without a message and leaves the count at 3.
    const CASE made[] = {
        {"_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 100).Number(2, 20).Number(3, 7); }, true, {},
         [this](LEVEL& l) {
             // The step and the radius come from the arguments, while the height of the origin
             // comes from the physics world, so a fixture with another world expects another
             // origin.
             ASSERT_EQ(l.pathways.size(), 1u);
             PATHWAY& w = *Net("w");
             EXPECT_TRUE(w.name.EqualsText("w"));
             EXPECT_EQ(w.scene, scene);
             // The recording world's static top is 0.
             EXPECT_EQ(w.origin, qzsPoint3f(0, 0, 0));
             EXPECT_EQ(w.down, qzsPoint3f(0, 0, -981));
             EXPECT_EQ(w.step, 100.0f);
             EXPECT_EQ(w.radius, 20.0f);
         }},
        {"_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 1).Number(2, 2).Number(3, 3); }, true,
         {"w", " warning : Pathway already exist !!!"}, [this](LEVEL&) { EXPECT_EQ(Net("w")->step, 100.0f); }},
        {"_AddPathwayPoint", NameList("w", {0, 0, 0}), true, {}, netEffect(1, false)},
        {"_AddPathwayPoint", NameList("w", {100, 0, 0}), true, {}, netEffect(2, false)},
        {"_AddPathwayPoint", NameList("w", {100, 100, 0}), true, {}, netEffect(3, false)},
        {"_AddPathwayPoint", NameList("w", {1, 2}), false, {}, netEffect(3, false)},
        {"_AddPathwayPoint", NameList("v", {1, 2, 3}), false, {kNoPathway}, nullptr},
        {"_GetPathwayNbPoints", Name("w"), true, {}, [](LEVEL&) { ExpectAnswer({3}); }},
        {"_GetPathwayNbPoints", Name("v"), false, {kNoPathway}, nullptr},
    };
    Run(made);
    // 0 -> 1 -> 2 and back 2 -> 0.
    Net("w")->AddEdge(0, 1);
    // Edges are directed, so with these three each waypoint has exactly one way out and every
    // route is forced: from 0 to 2 the first hop can only be 1. They are added directly because
    // the linking rows need a pick through the camera.
    Net("w")->AddEdge(1, 2);
    Net("w")->AddEdge(2, 0);
    // With a waypoint selected, the refusals of _MovePathwayPoint and _RemovePathwayPoint below
    // cannot be due to an empty selection.
    Net("w")->selection = 2;
    // A refused call returns false and prints the lock message and nothing else.
    auto refused = [](const char* row, std::function<void(SCENE_ARGS&)> fill) {
        return CASE{row, std::move(fill), false, {kLocked}, nullptr};
    };
    // The precalculation locks the network; its progress shows as renders
    // of the active scene.
    const size_t before = Output().size();
    // This call stays out of the tables because the number of lines it prints depends on how long
    // it takes. A quick run may print none, and the loop below accepts that.
    ASSERT_TRUE(Call("_PrecalcPaths", Name("w")));
    for (const std::string& line : OutputSince(before))
        EXPECT_EQ(line, "render S");
    // The shared effect is called by hand here, to check that the precalculation kept the three
    // waypoints and set the lock.
    netEffect(3, true)(*level);
    const CASE locked[] = {
        refused("_PrecalcPaths", Name("w")),
        refused("_AddPathwayPoint", NameList("w", {5, 5, 5})),
        refused("_MovePathwayPoint", NameList("w", {5, 5, 5})),
        refused("_RemovePathwayPoint", Name("w")),
        refused("_SimplifyPathway", Name("w")),
        refused("_AutomaticPathway", NameList("w", {0, 0, 0})),
        refused("_SelectPathwayPoint", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 0.5f).Number(2, 0.5f); }),
        refused("_LinkPathwayPoint", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 0.5f).Number(2, 0.5f); }),
        refused("_UnlinkPathwayPoint", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 0.5f).Number(2, 0.5f); }),
        // Counting and saving still work.
        {"_GetPathwayNbPoints", Name("w"), true, {}, [](LEVEL&) { ExpectAnswer({3}); }},
        {"_SavePathway", NameText("w", "net.pth"), true, {}, netEffect(3, true)},
    };
    Run(locked);
    // The file from the rules: "PION", 3, the waypoints (x y z keep),
    // "EGDE", 3, the edges, "HTAP" and the 3 x 3 table from the network.
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators hand over each byte as it is, where formatted reading would skip
    // those that look like white space. The extra parentheses keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sum is 87: a tag and count of 4 + 2, 39 for the waypoints at 13 each, 4 + 4 for the next
    // tag and count, 12 for the edges at 4 each, a tag of 4, and 18 for nine entries of 2. It must
    // hold before the bytes are indexed.
    ASSERT_EQ(bytes.size(), 4u + 2 + 3 * 13 + 4 + 4 + 3 * 4 + 4 + 9 * 2);
    // This is the offset of the last tag, 65, so the table's entries start at 69.
    const size_t table = 4 + 2 + 3 * 13 + 4 + 4 + 3 * 4;
    EXPECT_EQ(std::string(bytes.begin() + table, bytes.begin() + table + 4), "HTAP");
    // With one way round, the next hop from a to b is a's successor.
    const uint16_t hops[9] = {0xFFFF, 1, 1, 2, 0xFFFF, 2, 0, 0, 0xFFFF};
    for (int k = 0; k < 9; ++k) {
        // Entries are 16 bits with the low byte first, put together by hand so the check does not
        // depend on the machine's byte order. Entry k is the hop from k / 3 to k % 3: k = 5 is
        // from 1 to 2, and its hop is 2.
        const uint16_t entry = uint16_t(bytes[table + 4 + 2 * k] | (bytes[table + 5 + 2 * k] << 8));
        EXPECT_EQ(entry, Net("w")->table[k]) << k;
        // Entries 0, 4 and 8 lead from a waypoint to itself. They are compared with the network's
        // own table but not with the hops worked out by hand.
        if (k % 4 != 0) {
            EXPECT_EQ(entry, hops[k]) << k;
        }
    }

    // Once unlocked, the network takes a fourth waypoint, so the load visibly replaces the
    // contents: back to three waypoints, and locked. The failed load that follows must leave that
    // state as it is.
    const CASE unlocked[] = {
        {"_UnlockPathway", Name("w"), true, {}, netEffect(3, false)},
        {"_UnlockPathway", Name("v"), false, {kNoPathway}, nullptr},
        {"_AddPathwayPoint", NameList("w", {0, 100, 0}), true, {}, netEffect(4, false)},
        // The file brings back the three waypoints and the lock.
        {"_LoadPathway", NameText("w", "net.pth"), true, {},
         [this](LEVEL&) {
             // The network is looked up after the load. The position of waypoint 2 and the edge
             // count show that the contents came back and not just the sizes.
             PATHWAY& w = *Net("w");
             ASSERT_EQ(w.waypoints.size(), 3);
             EXPECT_TRUE(w.IsLocked());
             EXPECT_EQ(w.waypoints[2].position, qzsPoint3f(100, 100, 0));
             EXPECT_EQ(w.edges.size(), 3);
         }},
        {"_LoadPathway", NameText("w", "missing.pth"), false,
         {"_LoadPathway: cannot read \"" + PathwayFile("missing.pth") + "\""}, netEffect(3, true)},
        {"_LoadPathway", NameText("v", "net.pth"), false, {kNoPathway}, nullptr},
        {"_SavePathway", NameText("v", "net.pth"), false, {kNoPathway}, nullptr},
        {"_SavePathway", NameText("w", "../net.pth"), false,
         {"_SavePathway : name refused (outside the data folder) : ../net.pth"}, nullptr},
        {"_SavePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 3); }, false, {}, nullptr},
        {"_RemovePathway", Name("w"), true, {}, [](LEVEL& l) { EXPECT_TRUE(l.pathways.empty()); }},
        {"_RemovePathway", Name("w"), false, {kNoPathway}, nullptr},
    };
    Run(unlocked);
    std::filesystem::remove(file);
}

// `_PrecalcPaths` shows its progress by rendering the active scene, at most
// once every 100 ms of wall time however many routes it works out.
TEST_F(LevelPathNativesTest, ThePrecalculationRendersItsProgressAtMostEveryTenthOfASecond)
{
    ASSERT_TRUE(Call("_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 100).Number(2, 20).Number(3, 0); }));
    // A grid of 24 by 24 gives 576 waypoints and 331200 ordered pairs, which makes the
    // precalculation long enough for progress to matter while the indices still fit in 16 bits.
    const int side = 24;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            ASSERT_TRUE(Call("_AddPathwayPoint", NameList("w", {x * 100.0f, y * 100.0f, 0.0f})));
    // Each pair of neighbours is handled once, from the later of the two, and linked in both
    // directions. This gives no duplicate edges and leaves every waypoint reachable from every
    // other.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The index follows the order in which the waypoints were added, row by row: x = 3, y
            // = 2 is 51, whose earlier neighbours are 50 to the left and 27 in the row before.
            const uint16_t i = uint16_t(y * side + x);
            if (x > 0)
                Net("w")->AddEdge(i, uint16_t(i - 1)), Net("w")->AddEdge(uint16_t(i - 1), i);
            if (y > 0)
                Net("w")->AddEdge(i, uint16_t(i - side)), Net("w")->AddEdge(uint16_t(i - side), i);
        }
    const size_t before = Output().size();
    // The steady clock cannot be set back or forward during the run, so the bound below rests on
    // time that really passed.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Call("_PrecalcPaths", Name("w")));
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    size_t renders = 0;
    for (const std::string& line : OutputSince(before))
        renders += line == "render S";
    // The bound grows with the time measured, so a slow machine does not fail it. A run of 250 ms
    // allows 3.5, hence three renders; the added 1 allows for one before the first interval is
    // over. No renders at all would pass too.
    EXPECT_LE(double(renders), elapsed / 100.0 + 1.0) << elapsed << " ms";
    EXPECT_TRUE(Net("w")->IsLocked());
    // Every route was worked out: a corner reaches the far corner.
    EXPECT_NE(Net("w")->NextHop(0, side * side - 1), PATHWAY::kNoRoute);
}

// The waypoint picks of the editor and the growth of a network: camera 0
// looks straight down from (0, 0, 500) with a right angle of view, over a
// floor facing up at z = 0 that covers x from -1000 to 50.
class LevelPathwayPickTest : public LevelPathNativesTest {
protected:
    // The world and the camera are put in place before the base makes the level, so whatever runs
    // from then on finds them.
    void MakeTheLevel() override
    {
        // The physics world made by the base fixture is unloaded while the scene still points to
        // it; the next lines replace that pointer.
        UnloadPhysic(scene->physic);
        auto* world = new PHYSIC_ZANT();
        scene->physic = world;
        // The floor is a rectangle cut along the diagonal from a to c. Both triangles run
        // anticlockwise seen from above, so both face up, towards the camera.
        const qzsPoint3f a(-1000, -1000, 0), b(50, -1000, 0), c(50, 1000, 0), d(-1000, 1000, 0);
        // A ledge at z = 100 in a far corner makes that the top of the
        // static geometry.
        const qzsPoint3f e(-1000, -1000, 100), f(-950, -1000, 100), g(-950, -950, 100), h(-1000, -950, 100);
        // Two triangles make the floor and two the ledge.
        std::vector<STATIC_TRIANGLE> floor(4);
        floor[0].corners[0] = a, floor[0].corners[1] = b, floor[0].corners[2] = c;
        floor[1].corners[0] = a, floor[1].corners[1] = c, floor[1].corners[2] = d;
        floor[2].corners[0] = e, floor[2].corners[1] = f, floor[2].corners[2] = g;
        floor[3].corners[0] = e, floor[3].corners[1] = g, floor[3].corners[2] = h;
        world->AddStaticTriangles(StaticTrianglesOf(std::move(floor)));
        qzcCamera* camera = scene->GetCamera(0);
        camera->SetFov(float(M_PI / 2.0));
        // With equal width and height the same scale holds for both axes, which Over relies on
        // when it treats x and y alike.
        camera->SetAspectRatio(1.0f);
        camera->SetClipNear(1.0f);
        camera->SetClipFar(10000.0f);
        // The rotation stays the identity, with which the camera looks down the z axis; only its
        // position is set.
        qzsMatrix3x4 m(1.0f);
        m.setPosition(qzsPoint3f(0, 0, 500));
        camera->SetXformTM(m);
        camera->Update(0);
        LevelPathNativesTest::MakeTheLevel();
    }
    // The window position whose ray from the camera passes through the
    // point: with tan(fov / 2) = 1 the offset from the middle is half the
    // slope of the ray.
    static std::function<void(SCENE_ARGS&)> Over(float x, float y, float z)
    {
        // The point must lie below the camera, as z = 500 would divide by zero. For (100, 0, 0)
        // the slope is 100 / 500 = 0.2, and half of it puts u at 0.6; for (300, 0, -200) it is 300
        // / 700, and u is about 0.714.
        const float u = float(0.5 + x / (500.0 - z) / 2.0);
        // The sign is turned round because window positions grow downwards while y grows upwards.
        const float v = float(0.5 - y / (500.0 - z) / 2.0);
        return [=](SCENE_ARGS& a) { a.Text(0, "w").Number(1, u).Number(2, v); };
    }
};

TEST_F(LevelPathwayPickTest, WaypointsArePickedThroughCameraZeroUpToTheFloor)
{
    ASSERT_TRUE(Call("_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 100).Number(2, 20).Number(3, 0); }));
    // 0 on the floor, 1 beyond its edge, 2 under the floor, 3 under the
    // open ground beyond the edge.
    for (auto p : {qzsPoint3f(0, 0, 0), qzsPoint3f(100, 0, 0), qzsPoint3f(-100, 0, -200), qzsPoint3f(300, 0, -200)})
        ASSERT_TRUE(Call("_AddPathwayPoint", NameList("w", {p.x, p.y, p.z})));
    // An index of -1 stands for no selection, which is also what a pick that hits nothing leaves.
    auto selected = [this](int32_t index) { return [=](LEVEL&) { EXPECT_EQ(Net("w")->selection, index); }; };
    // The pairs are compared in the order in which the network keeps its edges, so the expected
    // lists depend on the order of linking.
    auto edges = [this](std::vector<std::pair<int, int>> expected) {
        return [=](LEVEL&) {
            std::vector<std::pair<int, int>> got;
            for (const PATHWAY_EDGE& e : Net("w")->edges)
                got.emplace_back(e.from, e.to);
            EXPECT_EQ(got, expected);
        };
    };
    // The ray to waypoint 2 meets z = 0 at x = -100 x 500 / 700, about -71, where there is floor,
    // so the pick is stopped. The ray to waypoint 3 meets it at about 214, past the edge at 50,
    // and goes on. A pick that finds nothing still answers true: selecting then clears the
    // selection, while linking and unlinking leave the edges alone.
    const CASE cases[] = {
        {"_SelectPathwayPoint", Over(0, 0, 0), true, {}, selected(0)},
        {"_SelectPathwayPoint", Over(100, 0, 0), true, {}, selected(1)},
        // The floor stops the pick before the waypoint under it.
        {"_SelectPathwayPoint", Over(-100, 0, -200), true, {}, selected(-1)},
        {"_SelectPathwayPoint", Over(300, 0, -200), true, {}, selected(3)},
        {"_SelectPathwayPoint", Over(-400, 400, 0), true, {}, selected(-1)},
        {"_SelectPathwayPoint", Over(0, 0, 0), true, {}, selected(0)},
        // Links run from the selected waypoint to the picked one; the
        // selection stays.
        {"_LinkPathwayPoint", Over(100, 0, 0), true, {}, edges({{0, 1}})},
        {"_LinkPathwayPoint", Over(300, 0, -200), true, {}, edges({{0, 1}, {0, 3}})},
        {"_LinkPathwayPoint", Over(-100, 0, -200), true, {}, edges({{0, 1}, {0, 3}})},
        {"_UnlinkPathwayPoint", Over(100, 0, 0), true, {}, edges({{0, 3}})},
        {"_UnlinkPathwayPoint", Over(-400, 400, 0), true, {}, edges({{0, 3}})},
        {"_LinkPathwayPoint", [](SCENE_ARGS& a) { a.Text(0, "v").Number(1, 0.5f).Number(2, 0.5f); }, false,
         {kNoPathway}, selected(0)},
        {"_SelectPathwayPoint", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 0.5f).Text(2, "y"); }, false, {},
         selected(0)},
    };
    Run(cases);
    // The selected waypoint moves and goes.
    ASSERT_TRUE(Call("_MovePathwayPoint", NameList("w", {10, 10, 0})));
    // Neither row names a waypoint. Both act on the selection, which the cases above left at 0.
    EXPECT_EQ(Net("w")->waypoints[0].position, qzsPoint3f(10, 10, 0));
    ASSERT_TRUE(Call("_RemovePathwayPoint", Name("w")));
    // One of the four waypoints is gone.
    EXPECT_EQ(Net("w")->waypoints.size(), 3);
}

TEST_F(LevelPathwayPickTest, AutomaticGrowthRestartsFromTheSeedOverTheFloor)
{
    ASSERT_TRUE(Call("_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "g").Number(1, 200).Number(2, 20).Number(3, 0); }));
    // The network's plane lies at the world's static top: the top of the
    // static grid's box, which reaches 1000 above the ledge.
    EXPECT_EQ(Net("g")->origin, qzsPoint3f(0, 0, 1100));
    // This waypoint lies away from the floor and off the lattice, so it would fail the checks
    // below if the growth kept it.
    ASSERT_TRUE(Call("_AddPathwayPoint", NameList("g", {500, 500, 500})));
    const size_t before = Output().size();
    ASSERT_TRUE(Call("_AutomaticPathway", NameList("g", {0, 0, 150})));
    for (const std::string& line : OutputSince(before))
        EXPECT_EQ(line, "render S");
    // The reference is taken after the growth has finished, so it is not held across the calls
    // above.
    const PATHWAY& grown = *Net("g");
    // The old waypoint is gone; the seed comes first; the others stand on
    // the step's lattice from the seed over the floor (x from -1000 to 50),
    // never below the seed (no ground under it) and never so high that the
    // floor is out of the down vector's reach (981).
    ASSERT_GT(grown.waypoints.size(), 1);
    EXPECT_EQ(grown.waypoints[0].position, qzsPoint3f(0, 0, 150));
    // (Steps along the axes of the down vector add float rounding.)
    auto onLattice = [](double v) { return std::fabs(v - 200.0 * std::round(v / 200.0)) < 0.01; };
    for (const WAYPOINT& w : grown.waypoints) {
        const qzsPoint3f& p = w.position;
        EXPECT_TRUE(onLattice(p.x) && onLattice(p.y) && onLattice(p.z - 150.0)) << p.x << " " << p.y << " " << p.z;
        // The lattice column after x = 0 is 200, past the floor's edge at 50, so 0 is the largest
        // x that has floor under it. On the other side, -1000 is exactly five steps away.
        EXPECT_TRUE(p.x >= -1000.01 && p.x <= 0.01) << p.x;
        // From 150 in steps of 200 the heights are 150, 350, 550, 750 and 950; the next, 1150,
        // would be beyond the reach of 981.
        EXPECT_TRUE(p.z >= 149.99 && p.z <= 981) << p.z;
    }
    // The count is copied because simplifying changes the same network that the reference shows.
    const int32_t count = grown.waypoints.size();
    ASSERT_TRUE(Call("_SimplifyPathway", Name("g")));
    EXPECT_GE(Net("g")->waypoints.size(), 1);
    EXPECT_LE(Net("g")->waypoints.size(), count);
    EXPECT_FALSE(Call("_SimplifyPathway", Name("h")));
    EXPECT_FALSE(Call("_AutomaticPathway", NameList("g", {0, 0})));
}

// Every waypoint-network row but the count declares a boolean result: it
// answers true when it did its work (whatever the result held before), and
// false when it fails.
TEST_F(LevelPathwayPickTest, PathwayRowsAnswerTheBooleanTheyDeclare)
{
    // The rows run in order on one network, and here the return value and the result are compared
    // instead of messages and effects.
    const std::string file = PathwayFile("answers.pth");
    // Window positions are given directly: 0.5, 0.5 looks straight down from the camera, and 0.6,
    // 0.5 passes through (100, 0, 0) on the floor's plane. Whether a waypoint is hit does not
    // matter here, since a pick that finds nothing also answers true.
    const auto over = [](float x, float y) {
        return [=](SCENE_ARGS& a) { a.Text(0, "w").Number(1, x).Number(2, y); };
    };
    const struct {
        const char* row;
        std::function<void(SCENE_ARGS&)> fill;
        bool answers;
    } cases[] = {
        {"_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "w").Number(1, 200).Number(2, 20).Number(3, 0); }, true},
        {"_AutomaticPathway", NameList("w", {0, 0, 150}), true},
        {"_SimplifyPathway", Name("w"), true},
        {"_AddPathwayPoint", NameList("w", {0, 0, 0}), true},
        {"_AddPathwayPoint", NameList("w", {100, 0, 0}), true},
        {"_SelectPathwayPoint", over(0.5f, 0.5f), true},
        {"_LinkPathwayPoint", over(0.6f, 0.5f), true},
        {"_UnlinkPathwayPoint", over(0.6f, 0.5f), true},
        {"_MovePathwayPoint", NameList("w", {0, 10, 0}), true},
        {"_RemovePathwayPoint", Name("w"), true},
        {"_PrecalcPaths", Name("w"), true},
        {"_SavePathway", NameText("w", "answers.pth"), true},
        {"_UnlockPathway", Name("w"), true},
        {"_LoadPathway", NameText("w", "answers.pth"), true},
        {"_PrecalcPaths", Name("w"), false},  // locked by the load
        {"_SimplifyPathway", Name("v"), false},
        {"_RemovePathway", Name("w"), true},
    };
    for (const auto& c : cases) {
        MainVMThread->result.Clear();
        // The result is set to an integer beforehand. A row that succeeds without writing its
        // answer would leave that type behind and fail the next checks, instead of passing on an
        // old boolean.
        MainVMThread->result.SetInteger(7);
        EXPECT_EQ(Call(c.row, c.fill), c.answers) << c.row;
        EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN) << c.row;
        // The value is read as a boolean only if it is one; a wrong type has already been reported
        // on the line before.
        if (MainVMThread->result.type == TYPE_BOOLEAN)
            EXPECT_EQ(MainVMThread->result.GetBoolean() != 0, c.answers) << c.row;
    }
    std::filesystem::remove(file);
}

// The example of the docs of `_AutomaticPathway`, over this floor at z 0
// whose tallest static mesh (the ledge) reaches z 100: a network grows,
// simplifies and precalculates routes between every two of its waypoints.
TEST_F(LevelPathwayPickTest, TheDocumentedExampleGrowsSimplifiesAndPrecalculatesANetwork)
{
    ASSERT_TRUE(Call("_CreatePathway", [](SCENE_ARGS& a) { a.Text(0, "walk").Number(1, 200).Number(2, 20).Number(3, 0); }));
    ASSERT_TRUE(Call("_AutomaticPathway", NameList("walk", {0, 0, 150})));
    // The count is kept as a number, to be compared after simplifying has changed the network.
    const int32_t grown = Net("walk")->waypoints.size();
    EXPECT_GT(grown, 1);
    // This call passes a second argument, 0, where the other tests give the name alone; the row
    // accepts both.
    ASSERT_TRUE(Call("_SimplifyPathway", [](SCENE_ARGS& a) { a.Text(0, "walk").Number(1, 0); }));
    const PATHWAY& simplified = *Net("walk");
    // The floor is open: a waypoint in sight of all the others may be all
    // that is left.
    EXPECT_GE(simplified.waypoints.size(), 1);
    // At least one waypoint must go, unlike in the test above, where an equal count passes as
    // well.
    EXPECT_LT(simplified.waypoints.size(), grown);
    ASSERT_TRUE(Call("_PrecalcPaths", Name("walk")));
    const PATHWAY& net = *Net("walk");
    ASSERT_TRUE(net.IsLocked());
    // Both directions of each pair are checked, because the hop from a to b is a separate entry
    // from the hop from b to a. If a single waypoint is left, there are no pairs to check.
    for (int32_t a = 0; a < net.waypoints.size(); ++a)
        for (int32_t b = 0; b < net.waypoints.size(); ++b)
            if (a != b) {
                EXPECT_NE(net.NextHop(a, b), PATHWAY::kNoRoute) << a << " " << b;
            }
}

TEST_F(LevelPathNativesTest, ACharactersPathNameFollowsTheRowsUnlessItIsLocked)
{
    // The script file has to exist before _CreatePlayer is given its name.
    WriteScript("walker.logo", "_Print \"walker\"\n");
    ASSERT_TRUE(Call("_CreatePlayer", [](SCENE_ARGS& a) { a.Text(0, "Bob").Text(1, "walker.logo").Boolean(2, true); }));
    // The new character is the last one in the scene. The cast gives null if it is not a player,
    // which the assertion catches.
    auto* bob = dynamic_cast<PLAYER*>(scene->characters.back());
    ASSERT_NE(bob, nullptr);
    PROCESS_ID* process = bob->GetProcess();
    // The scene's process is a real process that belongs to no player, so it gets past the
    // argument's type check and reaches the message about a missing player. A plain number in that
    // place fails without a message.
    PROCESS_ID* notAPlayer = scene->GetProcess();
    auto pathName = [bob](const char* name) {
        return [=](LEVEL&) { EXPECT_TRUE(bob->pathId.EqualsText(name)) << name; };
    };
    // The player's process goes in slot 0, and the given fill then sets the argument that the case
    // is about.
    auto set = [process](auto fill) {
        return [=](SCENE_ARGS& a) {
            a.Process(0, process);
            fill(a);
        };
    };
    // The name is set to "route" again before each call that should clear it, so the clearing can
    // be seen. A number clears it whatever its value or type, and a boolean is refused. Under the
    // lock even the boolean answers true, so the lock is looked at before the argument's type.
    const CASE cases[] = {
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Text(1, "route"); }), true, {}, pathName("route")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Number(1, -1); }), true, {}, pathName("")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Text(1, "route"); }), true, {}, pathName("route")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Integer(1, 5); }), true, {}, pathName("")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Text(1, "route"); }), true, {}, pathName("route")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Boolean(1, true); }), false, {}, pathName("route")},
        {"_LockPlayerPath", set([](SCENE_ARGS& a) { a.Boolean(1, true); }), true, {},
         [bob](LEVEL&) { EXPECT_EQ(bob->isPathLocked, 1); }},
        // Locked: true, and nothing changes, whatever the second argument.
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Text(1, "other"); }), true, {}, pathName("route")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Number(1, 5); }), true, {}, pathName("route")},
        {"_SetPlayerPath", set([](SCENE_ARGS& a) { a.Boolean(1, true); }), true, {}, pathName("route")},
        {"_LockPlayerPath", set([](SCENE_ARGS& a) { a.Boolean(1, false); }), true, {},
         [bob](LEVEL&) { EXPECT_EQ(bob->isPathLocked, 0); }},
        {"_LockPlayerPath", set([](SCENE_ARGS& a) { a.Number(1, 1); }), false, {},
         [bob](LEVEL&) { EXPECT_EQ(bob->isPathLocked, 0); }},
        {"_SetPlayerPath", [=](SCENE_ARGS& a) { a.Process(0, notAPlayer).Text(1, "x"); }, false, {kNoPlayer},
         nullptr},
        {"_LockPlayerPath", [=](SCENE_ARGS& a) { a.Process(0, notAPlayer).Boolean(1, true); }, false, {kNoPlayer},
         nullptr},
        {"_SetPlayerPath", [](SCENE_ARGS& a) { a.Number(0, 1).Text(1, "x"); }, false, {}, pathName("route")},
    };
    Run(cases);
}

TEST_F(LevelPathNativesTest, ALevelScriptReachesTheRowsThroughItsCompiledCalls)
{
    // MakeLevel compiles and runs this script, so the calls pass through the compiler and the
    // machine instead of CallLevel. Numbers in brackets arrive as one list argument, the others
    // one by one.
    LEVEL* scripted = MakeLevel("_CreatePath \"p\"\n"
                                "_AddPointPath \"p\" 0 0 0\n"
                                "_AddPointPath \"p\" 0 0 100\n"
                                "_CreateTimeline \"t\"\n"
                                "_SetTimelinePoints \"t\" [0 0 0 10 0 0]\n"
                                "_SetTimelinePath \"t\" \"p\"\n"
                                "_SetTimelineFOV \"t\" true 90 45\n"
                                "_CreatePathway \"w\" 100 20 0\n"
                                "_AddPathwayPoint \"w\" [1 2 3]\n"
                                "_Print _GetPathwayNbPoints \"w\"\n"
                                "_Print _GetPathPointCount \"p\"\n");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    // From here the lookups must search the scripted level, not the one made in SetUp.
    level = scripted;
    const Lines out = Output();
    // The two last lines can be taken only if there are at least two. Earlier output, such as the
    // line of the first level, is left out of the comparison.
    ASSERT_GE(out.size(), 2u);
    // The script printed one waypoint for "w" and then two points for "p".
    EXPECT_EQ(Lines(out.end() - 2, out.end()), (Lines{"1", "2"}));
    ASSERT_NE(Path("p"), nullptr);
    EXPECT_EQ(PointOf(*Path("p"), 1), qzsPoint3f(0, 0, 100));
    ASSERT_NE(Timeline("t"), nullptr);
    EXPECT_EQ(Timeline("t")->cameraPath, Path("p"));
    EXPECT_EQ(Timeline("t")->segmentEnd, qzsPoint3f(10, 0, 0));
    EXPECT_EQ(Timeline("t")->fovActive, 1);
    ASSERT_NE(Net("w"), nullptr);
    EXPECT_EQ(Net("w")->waypoints[0].position, qzsPoint3f(1, 2, 3));
}
