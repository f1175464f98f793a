// The level's zones and placement points through their "Level" rows,
// called as the machine calls them: the zone lookup with a to z folded
// against a linear scan worked out here, the rows' edge cases as a table
// of calls with their answers and messages, hit ids after deletions, the
// event setters, `_Hide` and `_Select`, the round robin of spawn points,
// and the free camera put over a point or a zone. The stress twin runs the
// same with every allocation collecting and moving every object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/script/objects/source_scriptable.h"
#include "tests/support/gc_stress.h"

namespace {

// Each row has its own wording for a missing item, and the tables compare it to the letter. The
// point text has a tab before "point"; `_CameraOnPlacementPoint` prints the same sentence with a
// plain space, so its case spells the text out instead of using this constant.
constexpr const char* kNoZone = "!!!!!!!!!!!!!!! Can't find this zone !!!!!!!!!!!!!!!!!!!!!!";
constexpr const char* kNoPoint = "!!!!!!!!!!!!!!! Can't find this placement\tpoint !!!!!!!!!!!!!!!!!!!!!!";

// The level's script: functions for the event setters.
constexpr const char* kLevelScript =
    "to One p [\n  _Print \"one\"\n]\n"
    "to Two p q [\n  _Print \"two\"\n]\n"
    "to Kill p [\n  _DeleteZone \"A\"\n  set afterKill _GetCurrentZone\n]\n"
    "to InB p [\n  _Print \"b in\"\n  set inB _GetCurrentZone\n]\n"
    "set fOne @One\n"
    "set fTwo @Two\n"
    "set fKill @Kill\n"
    "set fInB @InB\n"
    "set afterKill 0\n"
    "set inB 0\n";

// The rule's folding, written here: a to z read as A to Z, nothing else.
std::string Folded(std::string name)
{
    // Works byte by byte on UTF-8. Bytes of a multi-byte character are 0x80 or above, so they
    // never fall between 'a' and 'z' and accented letters stay as they are.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return name;
}

// One argument of a row in a table: text, number, boolean, a script global
// (a function), or a list of lists of texts.
struct ARG {
    // The kind tells which field counts. A boolean travels in `number` as 1 or 0, a global's name
    // travels in `text`, and `kNone` leaves the argument slot untouched.
    enum KIND { kNone, kText, kNumber, kBoolean, kGlobal, kGroups } kind = kNone;
    std::string text;
    float number = 0.0f;
    std::vector<std::vector<std::string>> groups;
};
// One-letter makers keep the call tables short: `{T("Gate"), N(0)}` is a text and a number. `G`
// passes the value of a script global, not its name, which is how a table hands a function to an
// event setter.
ARG T(const std::string& text) { return {ARG::kText, text, 0.0f, {}}; }
ARG N(float number) { return {ARG::kNumber, "", number, {}}; }
ARG B(bool on) { return {ARG::kBoolean, "", on ? 1.0f : 0.0f, {}}; }
ARG G(const std::string& global) { return {ARG::kGlobal, global, 0.0f, {}}; }
ARG L(const std::vector<std::vector<std::string>>& groups) { return {ARG::kGroups, "", 0.0f, groups}; }

// A row called with its arguments, what it answers and prints.
struct CALL {
    // `printed` is the complete output expected from the call, so an empty list also checks that
    // the row stayed silent.
    const char* row;
    std::vector<ARG> args;
    bool answer;
    std::vector<std::string> printed;
};

// Gives each test a fresh level running `kLevelScript`, and drives it through the rows by name.
// `Call` turns a table's arguments into script values, runs the row and hands back its answer and
// new output; the value the row computed stays in `MainVMThread->result` until the next call, so a
// test must read it straight away. The other helpers read the level's lists directly, to check the
// rows against the state itself.
class LevelZonesTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        level = MakeLevel(kLevelScript);
        ASSERT_NE(level, nullptr) << RawOutput();
        // Stress starts only once the level stands, so the script's loading runs at normal speed
        // and the rows under test get the collecting and moving.
        GetMemoryManager()->SetStress(kStress);
    }
    void TearDown() override
    {
        // Undoes `SetUp` in reverse: stress goes off first, then the last row's answer is dropped,
        // so the thread's result no longer refers to an object of the level when the base class
        // takes things down.
        GetMemoryManager()->SetStress(false);
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }

    // Calls the row; the output it printed goes to `printed`.
    bool Call(const char* row, const std::vector<ARG>& args, std::vector<std::string>* printed = nullptr)
    {
        LEVEL_ARGS values;
        // Argument i of the table goes to slot i of `values`. There is no check against the number
        // of slots, so a table must not give more arguments than `LEVEL_ARGS` holds.
        for (size_t i = 0; i < args.size(); ++i) {
            const ARG& a = args[i];
            switch (a.kind) {
            case ARG::kText: values.Text(int(i), a.text.c_str()); break;
            case ARG::kNumber: values.Number(int(i), a.number); break;
            case ARG::kBoolean: values.Boolean(int(i), a.number != 0.0f); break;
            // The global is read at the time of the call, so a value the script has changed since
            // loading is passed as it is now.
            case ARG::kGlobal: values.values[i].AssignCopy(*ScriptGlobal(level, a.text.c_str())); break;
            case ARG::kGroups: {
                // Builds a list of lists. `{{"z1"}, {}, {}, {}}` becomes four inner lists, the
                // last three empty; the empty ones must be added too, because a row tells the
                // groups apart by their position.
                values.values[i].Reset(TYPE_LIST);
                LIST& outer = *values.values[i].GetList();
                for (const auto& group : a.groups) {
                    SCRIPT_VALUE inner;
                    inner.Reset(TYPE_LIST);
                    for (const std::string& name : group) {
                        SCRIPT_VALUE item;
                        SetText(item, name.c_str());
                        inner.GetList()->AddLast(item);
                        item.Clear();
                    }
                    outer.AddLast(inner);
                    inner.Clear();
                }
                break;
            }
            case ARG::kNone: break;
            }
        }
        // The output keeps growing over the whole test, so its length before the call marks where
        // this row's own lines begin.
        const size_t before = Output().size();
        const bool answer = CallLevel(level, row, values.values);
        if (printed)
            *printed = OutputSince(before);
        return answer;
    }
    // Uses EXPECT, so a wrong row does not hide the ones after it. The calls share one level and
    // run in order: a later entry sees what the earlier ones changed.
    void Run(const std::vector<CALL>& calls)
    {
        for (const CALL& call : calls) {
            std::vector<std::string> printed;
            EXPECT_EQ(Call(call.row, call.args, &printed), call.answer) << call.row;
            EXPECT_EQ(printed, call.printed) << call.row;
        }
    }
    // A zone of four points, a square of that half side around (cx, cy) at
    // height z.
    void NewSquareZone(const std::string& name, float cx, float cy, float half, float z)
    {
        // An ASSERT that fails in here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
        // The corners go round the edge, not across it. With half 50 around (0, 0) they are (-50,
        // -50), (50, -50), (50, 50) and (-50, 50). This order sets the winding, and with it which
        // way the zone's normal points.
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& c : corners)
            ASSERT_TRUE(Call("_AddZonePoint", {T(name), N(cx + c[0]), N(cy + c[1]), N(z)}));
    }
    // Walks the list with an exact comparison instead of asking a row, so a test can get at a zone
    // without relying on the folded lookup it may be checking. Null when no name matches.
    ZONE* ZoneNamedExactly(const std::string& name)
    {
        for (ZONE* zone : level->zones)
            if (zone->name.Equals(STRING(name.c_str())))
                return zone;
        return nullptr;
    }
    // Reads the answer the last row left. The marker for another type makes a comparison fail with
    // a readable text instead of reading a string that is not there.
    std::string ResultText()
    {
        const SCRIPT_VALUE& result = MainVMThread->result;
        return result.type == TYPE_STRING ? result.GetString()->ToUtf8().get() : "<not a text>";
    }
    // Names in list order, which is the order of creation with deleted zones left out; tests
    // compare against it directly.
    std::vector<std::string> ZoneNames()
    {
        std::vector<std::string> names;
        for (ZONE* zone : level->zones)
            names.push_back(zone->name.ToUtf8().get());
        return names;
    }

    LEVEL* level = nullptr;
};

// Deterministic names over letters of both cases and the units that sit
// between and around the two letter ranges.
std::vector<std::string> GeneratedNames(size_t count, uint32_t seed)
{
    // '@' and '[' stand just outside A to Z, '`' and '{' just outside a to z, and each pair lies
    // 32 apart like a letter and its capital. A folding that only cleared that bit would wrongly
    // make '@' equal '`' and '[' equal '{'.
    const std::string alphabet = "aAbBzZyY@[_`{~09";
    std::vector<std::string> names;
    uint32_t state = seed;
    // A linear congruential generator; the unsigned arithmetic wraps at 2^32 by definition, so a
    // seed gives the same names on every machine.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        // One to five characters. With seed 7 the first state is 7 * 1664525 + 1013904223 =
        // 1025555898, whose remainder by 5 is 3, so the first name has four characters. Short
        // names over a small alphabet make repeats likely, which the lookup test wants.
        const size_t length = 1 + next() % 5;
        for (size_t k = 0; k < length; ++k)
            name += alphabet[(next() >> 8) % alphabet.size()];
        names.push_back(name);
    }
    return names;
}

} // namespace

// Fills the level with names that partly collide, then asks for each name as it was made, with its
// case flipped, and for names that cannot exist. Each answer is held against a plain scan of the
// zone list.
TEST_F(LevelZonesTest, TheLookupByNameFindsWhatALinearScanWithFoldedLettersFinds)
{
    // Fewer names under stress, where each allocation costs a full collection.
    const std::vector<std::string> names = GeneratedNames(kStress ? 60 : 400, 7);
    std::set<std::string> folded;
    for (const std::string& name : names) {
        std::vector<std::string> printed;
        ASSERT_TRUE(Call("_NewZone", {T(name)}, &printed));
        // `insert` reports whether the folded name is new. After "aB" has made a zone, "Ab" folds
        // to the same "AB", so the row must warn. It still answers true in that case, which is why
        // the output has to be checked as well.
        if (folded.insert(Folded(name)).second)
            EXPECT_TRUE(printed.empty()) << name;
        else  // a name equal but for a to z: the warning, nothing made
            EXPECT_EQ(printed, (std::vector<std::string>{name, " warning : zone already exist !!!"})) << name;
    }
    ASSERT_EQ(level->zones.size(), folded.size());
    // Queries: every name, its case flipped, and names that find nothing.
    std::vector<std::string> queries = names;
    for (std::string name : names) {
        // The loop variable is a copy, so `names` keeps its spelling. Only letters move by 32; '@'
        // or '{' must stay, since changing them would give a different name and not another case
        // of the same one.
        for (char& c : name)
            c = char(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
        queries.push_back(name);
    }
    // '#' is not in the alphabet and folding leaves it alone, so none of these queries can match a
    // zone.
    for (const std::string& missing : GeneratedNames(100, 99))
        queries.push_back(missing + "#");
    for (const std::string& query : queries) {
        const bool found = Call("_GetZoneObject", {T(query)});
        // The oracle: the first zone in list order equal but for a to z.
        ZONE* expected = nullptr;
        for (ZONE* zone : level->zones)
            if (!expected && Folded(zone->name.ToUtf8().get()) == Folded(query))
                expected = zone;
        // Stops at the first disagreement, since `expected` is null exactly when the scan found
        // nothing.
        ASSERT_EQ(found, expected != nullptr) << query;
        if (found) {
            EXPECT_EQ(MainVMThread->result.GetObject(), expected) << query;
        }
    }
}

TEST_F(LevelZonesTest, TheZoneRowsEdgeCases)
{
    // Gate is made first and Empty second, so they sit at positions 0 and 1. The `_GetZoneAt`
    // entries depend on that: -1 and 2 lie outside the list, while 1.9 is cut to 1.
    NewSquareZone("Gate", 0, 0, 50, 0);
    ASSERT_TRUE(Call("_NewZone", {T("Empty")}));
    Run({
        {"_NewZone", {T("gATE")}, true, {"gATE", " warning : zone already exist !!!"}},
        {"_GetZoneCount", {}, true, {}},
        // Deletion compares exactly; every other zone row folds a to z.
        {"_DeleteZone", {T("gate")}, false, {kNoZone}},
        {"_SetZoneDepth", {T("gate"), N(0)}, true, {}},
        {"_ZoneActive", {T("GATE"), B(true)}, true, {}},
        {"_IsZoneActive", {T("gAtE")}, true, {}},
        {"_GetZoneAt", {N(-1)}, false, {"Zone doesn't exist"}},
        {"_GetZoneAt", {N(2)}, false, {"Zone doesn't exist"}},
        {"_GetZoneAt", {N(1.9f)}, true, {}},
        // Missing zones: each row's own message, or none.
        {"_AddZonePoint", {T("x"), N(0), N(0), N(0)}, false, {kNoZone}},
        {"_RemoveZonePoint", {T("x"), N(0), N(0), N(0)}, false, {kNoZone}},
        {"_SetZoneDepth", {T("x"), N(3)}, false, {kNoZone}},
        {"_RotateZone", {T("x"), N(1), N(1)}, false, {kNoZone}},
        {"_ZoneActive", {T("x"), B(true)}, false, {kNoZone}},
        {"_ZoneCollideAllFaces", {T("x"), B(true), B(true)}, false, {kNoZone}},
        {"_GetZone", {T("x")}, false, {kNoZone}},
        {"_CameraOnZone", {T("x"), B(false)}, false, {kNoZone}},
        {"_SetZoneUserData", {T("x"), N(1)}, false, {"Zone doesn't exist"}},
        {"_GetZoneUserData", {T("x")}, false, {"Zone doesn't exist"}},
        {"_GetZoneCenter", {T("x")}, false, {"Zone doesn't exist"}},
        {"_GetZoneBarycenter", {T("x")}, false, {"Zone doesn't exist"}},
        {"_RemoveAllZonePoints", {T("x")}, false, {"Zone doesn't exist..."}},
        {"_IsZoneMaterial", {T("x")}, false, {"Zone doesn't exist"}},
        {"_ZoneMaterial", {T("x"), B(true)}, false, {"Zone doesn't exist"}},
        {"_TranslateZone", {T("x"), N(1), N(2), N(3)}, false, {"Zone doesn't exist"}},
        {"_IsZoneActive", {T("x")}, false, {}},
        {"_ZoneCollide", {T("x"), B(true)}, false, {}},
        {"_IsZoneCollide", {T("x")}, false, {}},
        {"_GetZoneObject", {T("x")}, false, {}},
        {"_SetZoneOnEntered", {T("x"), G("fOne")}, false, {}},
        {"_AddZoneOnEntered", {T("x"), G("fOne")}, false, {}},
        {"_SetZoneOnFrame", {T("x"), G("fOne")}, false, {}},
        {"_SetZoneOnExit", {T("x"), G("fOne")}, false, {}},
        {"_SetZoneForEachEntityIn", {T("x"), G("fOne")}, false, {}},
        // Wrong types fail without a message.
        {"_NewZone", {N(1)}, false, {}},
        {"_AddZonePoint", {T("Gate"), N(0), T("y"), N(0)}, false, {}},
        {"_ZoneActive", {T("Gate"), N(1)}, false, {}},
    });
    ZONE* gate = ZoneNamedExactly("Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->depth, ZONE::kMinDepth);  // depth 0 gives 0.1
    EXPECT_EQ(gate->active, 1);
    ASSERT_TRUE(Call("_GetZoneCount", {}));
    // Still two: the refused "gATE" added nothing.
    EXPECT_EQ(MainVMThread->result.AsInteger(), 2);
    ASSERT_TRUE(Call("_GetZoneAt", {N(1.9f)}));
    EXPECT_EQ(ResultText(), "Empty");
    // A value that is not a number is no depth either.
    ASSERT_TRUE(Call("_SetZoneDepth", {T("Gate"), N(std::nanf(""))}));
    EXPECT_EQ(gate->depth, ZONE::kMinDepth);
    // The barycentre check below needs this depth: half of 40 is the 20 it expects.
    ASSERT_TRUE(Call("_SetZoneDepth", {T("Gate"), N(40)}));
    EXPECT_EQ(gate->depth, 40.0f);

    // Centres: the average of the points, the barycentre half the depth
    // along the normal; a zone without points answers the origin.
    ASSERT_TRUE(Call("_GetZoneCenter", {T("gate")}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 0}));
    ASSERT_TRUE(Call("_GetZoneBarycenter", {T("gate")}));
    const std::vector<float> bary = ResultNumbers();
    ASSERT_EQ(bary.size(), 3u);
    // Only the distance is fixed here; whether it lies above or below the zone depends on the
    // normal's direction, hence the absolute value.
    EXPECT_NEAR(std::fabs(bary[2]), 20.0f, 1e-4);
    ASSERT_TRUE(Call("_GetZoneCenter", {T("Empty")}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 0}));
    ASSERT_TRUE(Call("_GetZoneBarycenter", {T("Empty")}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{0, 0, 0}));

    // Moves by name.
    ASSERT_TRUE(Call("_TranslateZone", {T("GATE"), N(10), N(20), N(0)}));
    ASSERT_TRUE(Call("_GetZoneCenter", {T("gate")}));
    // The corners are now (-40, -30), (60, -30), (60, 70) and (-40, 70), which average to (10, 20,
    // 0). The first of them is the point removed next, so the removal must look for the moved
    // coordinates and not those given at creation.
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{10, 20, 0}));
    ASSERT_TRUE(Call("_RemoveZonePoint", {T("gate"), N(-40), N(-30), N(0)}));
    EXPECT_EQ(gate->points.size(), 3);
    ASSERT_TRUE(Call("_RemoveAllZonePoints", {T("gate")}));
    EXPECT_EQ(gate->points.size(), 0);

    // Flags.
    Run({
        {"_ZoneMaterial", {T("gate"), B(true)}, true, {}},
        {"_IsZoneMaterial", {T("GATE")}, true, {}},
        {"_ZoneCollideAllFaces", {T("gate"), B(true), B(true)}, true, {}},
    });
    EXPECT_EQ(gate->material, 1);
    EXPECT_EQ(gate->collideAllFaces, 1);
    EXPECT_EQ(gate->flipFaces, 1);

    // User values: an owned copy.
    ASSERT_TRUE(Call("_SetZoneUserData", {T("gate"), T("treasure")}));
    ASSERT_TRUE(Call("_GetZoneUserData", {T("GATE")}));
    EXPECT_EQ(ResultText(), "treasure");

    // After the exact deletion the name finds nothing, in any case.
    Run({
        {"_DeleteZone", {T("Gate")}, true, {}},
        {"_IsZoneActive", {T("gate")}, false, {}},
        {"_GetZoneCenter", {T("Gate")}, false, {"Zone doesn't exist"}},
        {"_DeleteZone", {T("Gate")}, false, {kNoZone}},
    });
    EXPECT_EQ(ZoneNames(), (std::vector<std::string>{"Empty"}));
}

// Unlike the lookup of one zone, the lists do not fold letters: "Door" leaves "door2" out. An
// empty prefix takes everything, a prefix longer than a name matches nothing, and "x" does not
// find "Exit", because only the start of the name counts. Names come back in list order.
TEST_F(LevelZonesTest, TheZoneListsCompareTheirPrefixExactly)
{
    for (const char* name : {"Door1", "door2", "Dome", "Window", "Door3"})
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
    for (const char* name : {"Spawn1", "spawn2", "Exit"})
        ASSERT_TRUE(Call("_NewPlacementPoint", {T(name), N(0), N(0), N(0)}));
    struct CASE {
        const char* row;
        const char* prefix;
        std::vector<std::string> names;
    };
    const CASE cases[] = {
        {"_GetZones", "Door", {"Door1", "Door3"}},
        {"_GetZones", "door", {"door2"}},
        {"_GetZones", "Do", {"Door1", "Dome", "Door3"}},
        {"_GetZones", "", {"Door1", "door2", "Dome", "Window", "Door3"}},
        {"_GetZones", "Door10", {}},
        {"_GetPlacementPoints", "Spawn", {"Spawn1"}},
        {"_GetPlacementPoints", "", {"Spawn1", "spawn2", "Exit"}},
        {"_GetPlacementPoints", "x", {}},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(Call(c.row, {T(c.prefix)})) << c.row << " " << c.prefix;
        EXPECT_EQ(ResultTexts(), c.names) << c.row << " " << c.prefix;
    }
    // A prefix that is not a text makes the row fail, where a text without matches gives true and
    // an empty list.
    EXPECT_FALSE(Call("_GetZones", {N(1)}));
}

TEST_F(LevelZonesTest, HitIdsStayDistinctAfterDeletions)
{
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
    // Ids taken from the list's length would clash here. Two zones are left after the deletion, so
    // D would be numbered 2, the number C got as the third zone counted from 0.
    ASSERT_TRUE(Call("_DeleteZone", {T("B")}));
    ASSERT_TRUE(Call("_NewZone", {T("D")}));
    ASSERT_TRUE(Call("_NewZone", {T("B")}));
    std::set<uint32_t> ids;
    for (ZONE* zone : level->zones) {
        // The bit marks the id as a zone's. The remaining checks hold the ids to a one-to-one
        // mapping: no two zones share one, and looking an id up leads back to its own zone.
        EXPECT_NE(zone->userId & LEVEL::kZoneHitBit, 0u);
        EXPECT_TRUE(ids.insert(zone->userId).second) << zone->name.ToUtf8().get();
        EXPECT_EQ(level->FindZoneByHitId(zone->userId), zone);
    }
    EXPECT_EQ(ZoneNames(), (std::vector<std::string>{"A", "C", "D", "B"}));
    // The id the deleted zone had names nothing any more.
    EXPECT_EQ(level->FindZoneByHitId(LEVEL::kZoneHitBit | 1u), nullptr);
}

// A zone is known in several places besides the level's list. The test enters two zones in each of
// them, deletes one and checks that only the other is left, so that none of them keeps a pointer
// to a deleted zone.
TEST_F(LevelZonesTest, ADeletedZoneLeavesThePathFinderThePhysicsWorldAndTheRegistry)
{
    for (const char* name : {"Kept", "Gone"})
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
    for (const char* name : {"kept", "GONE"})
        ASSERT_TRUE(Call("_ZoneCollide", {T(name), B(true)}));
    ZONE* kept = ZoneNamedExactly("Kept");
    ZONE* gone = ZoneNamedExactly("Gone");
    // Both zones and the path finder are needed below, so the test stops here if one is missing.
    ASSERT_TRUE(kept && gone && level->pathFinder);
    level->pathFinder->AddZone(kept);
    level->pathFinder->AddZone(gone);
    // The cast is unchecked: it relies on the fixture's scene using the recording physics world,
    // which can list the zones it was given.
    auto& world = static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic());
    ASSERT_EQ(world.GetZones().size(), 2u);
    // Compared as a difference, because the registry may also count displayable objects that are
    // not zones.
    const int32_t registered = GetDisplayableCount();
    ASSERT_TRUE(Call("_DeleteZone", {T("Gone")}));
    // Looked up again so the comparisons use the zone now in the list, and not a pointer taken
    // before the deletion.
    kept = ZoneNamedExactly("Kept");
    EXPECT_EQ(world.GetZones(), std::vector<PHYSIC_ZONE*>{kept});
    ASSERT_EQ(level->pathFinder->zones.size(), 1);
    EXPECT_EQ(level->pathFinder->zones[0], kept);
    EXPECT_EQ(GetDisplayableCount(), registered - 1);
    EXPECT_EQ(ZoneNames(), std::vector<std::string>{"Kept"});
}

// Zone A's function deletes A while the level is going through its zones. Removing A moves B from
// position 1 to 0, so a loop that simply stepped on to 1 would skip B. "b in" in the output shows
// that B still had its turn.
TEST_F(LevelZonesTest, AZoneDeletedByItsOwnFunctionIsNoLongerCurrentAndTheNextZoneStillRuns)
{
    for (const char* name : {"A", "B"}) {
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
        ASSERT_TRUE(Call("_ZoneActive", {T(name), B(true)}));
    }
    ASSERT_TRUE(Call("_SetZoneOnEntered", {T("A"), G("fKill")}));
    ASSERT_TRUE(Call("_SetZoneOnEntered", {T("B"), G("fInB")}));
    // The level's own process stands in both zones.
    for (ZONE* zone : level->zones)
        zone->MarkInside(level);
    const size_t before = Output().size();
    level->UpdateFrame();
    EXPECT_EQ(OutputSince(before), std::vector<std::string>{"b in"});
    EXPECT_EQ(ZoneNames(), std::vector<std::string>{"B"});
    // The script starts `afterKill` at 0, so nil here proves two things: the function went on
    // after deleting its own zone, and `_GetCurrentZone` then had no zone to name.
    EXPECT_EQ(ScriptGlobal(level, "afterKill")->type, TYPE_NIL);
    const SCRIPT_VALUE* inB = ScriptGlobal(level, "inB");
    ASSERT_EQ(inB->type, TYPE_STRING);
    EXPECT_EQ(std::string(inB->GetString()->ToUtf8().get()), "B");
    // -1 means no zone is current; it must not keep the position of the last zone run once the
    // frame is over.
    EXPECT_EQ(level->currentZone, -1);
}

// `fOne` takes one parameter and is accepted, `fTwo` takes two and is refused with the message. A
// value that is no function at all is refused silently.
TEST_F(LevelZonesTest, EventSettersTakeFunctionsOfOneParameter)
{
    ASSERT_TRUE(Call("_NewZone", {T("Z")}));
    const char* kOneParameter = "Function must receive 1 parameter !!!!";
    Run({
        {"_SetZoneOnEntered", {T("z"), G("fOne")}, true, {}},
        {"_AddZoneOnEntered", {T("Z"), G("fOne")}, true, {}},
        {"_SetZoneOnFrame", {T("z"), G("fOne")}, true, {}},
        {"_SetZoneOnExit", {T("z"), G("fOne")}, true, {}},
        {"_SetZoneForEachEntityIn", {T("z"), G("fOne")}, true, {}},
        {"_SetZoneOnEntered", {T("z"), G("fTwo")}, false, {kOneParameter}},
        {"_AddZoneOnEntered", {T("z"), G("fTwo")}, false, {kOneParameter}},
        {"_SetZoneOnFrame", {T("z"), G("fTwo")}, false, {kOneParameter}},
        {"_SetZoneOnExit", {T("z"), G("fTwo")}, false, {kOneParameter}},
        {"_SetZoneForEachEntityIn", {T("z"), G("fTwo")}, false, {kOneParameter}},
        {"_SetZoneOnFrame", {T("z"), N(1)}, false, {}},
    });
    ZONE* zone = ZoneNamedExactly("Z");
    ASSERT_NE(zone, nullptr);
    // One function from the set and one from the add; the two refused calls with `fTwo` put
    // nothing in the list.
    EXPECT_EQ(zone->onEnteredList.Count(), 2u);
    // The failed calls with `fTwo` and with the number 1 came after the good one, so a refused
    // setter leaves the stored function in place.
    EXPECT_EQ(zone->onFrame.type, TYPE_FUNCTION);
    EXPECT_EQ(zone->onExit.type, TYPE_FUNCTION);
    EXPECT_EQ(zone->forEachEntityIn.type, TYPE_FUNCTION);
}

// Each call rewrites the flag of all zones and points: named items get the value passed, the
// others its opposite. Hiding "z1" with true gives 1, 0, 0, 0; passing false with "P2" gives 1, 1,
// 1, 0, so P2 alone is shown. Unknown names are ignored.
TEST_F(LevelZonesTest, HideAndSelectTreatEveryGroupThenTheNamedItems)
{
    for (const char* name : {"Z1", "Z2"})
        ASSERT_TRUE(Call("_NewZone", {T(name)}));
    for (const char* name : {"P1", "P2"})
        ASSERT_TRUE(Call("_NewPlacementPoint", {T(name), N(0), N(0), N(0)}));
    // Flags of the zones first, then of the placement points, matching the order of the first two
    // groups.
    auto hidden = [&] {
        std::vector<int> flags;
        for (ZONE* zone : level->zones)
            flags.push_back(zone->hidden);
        for (PLACEMENT_POINT* point : level->placementPoints)
            flags.push_back(point->hidden);
        return flags;
    };
    auto selected = [&] {
        std::vector<int> flags;
        for (ZONE* zone : level->zones)
            flags.push_back(zone->selected);
        for (PLACEMENT_POINT* point : level->placementPoints)
            flags.push_back(point->selected);
        return flags;
    };
    // The cases build on each other: the flags a call does not touch must still be those of the
    // case before, so changing the order changes the expected values.
    struct CASE {
        const char* row;
        ARG groups;
        bool on;
        bool answer;
        std::vector<int> hidden, selected;  // Z1 Z2 P1 P2 after the call
    };
    const CASE cases[] = {
        // The named zone (any case) hidden, every other item shown.
        {"_Hide", L({{"z1"}, {}, {}, {}}), true, true, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"_Hide", L({{}, {"P2", "nothing"}, {}, {}}), false, true, {1, 1, 1, 0}, {0, 0, 0, 0}},
        {"_Select", L({{"Z2"}, {"P1"}, {}, {}, {}}), true, true, {1, 1, 1, 0}, {0, 1, 1, 0}},
        // Fewer than four groups: nothing changes.
        {"_Select", L({{"Z1"}, {}, {}}), true, false, {1, 1, 1, 0}, {0, 1, 1, 0}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Call(c.row, {c.groups, B(c.on)}), c.answer) << c.row;
        EXPECT_EQ(hidden(), c.hidden) << c.row;
        EXPECT_EQ(selected(), c.selected) << c.row;
    }
    // A group that is not a list, or a name that is not a text, ends the
    // row with false after the groups before it.
    LEVEL_ARGS args;
    args.values[0].Reset(TYPE_LIST);
    // Four groups, so the row passes its check on their count and fails only on reaching the
    // number.
    for (int k = 0; k < 4; ++k) {
        SCRIPT_VALUE group;
        if (k == 1)
            group.SetFloat(3.0f);
        else
            group.Reset(TYPE_LIST);
        args.values[0].GetList()->AddLast(group);
        group.Clear();
    }
    args.Boolean(1, true);
    EXPECT_FALSE(CallLevel(level, "_Select", args.values));
    // The empty first group clears both zones, so Z2 loses its mark. The points keep the 1 and 0
    // of the last good call because the row stopped before them.
    EXPECT_EQ(selected(), (std::vector<int>{0, 0, 1, 0}));  // the zones treated
}

// The cursor remembers where the last search ended, and the next one goes on from there, passing
// over points without the spawn flag and wrapping at the end of the list.
TEST_F(LevelZonesTest, SpawnPointsComeInTurn)
{
    for (const char* name : {"P0", "P1", "P2", "P3"})
        ASSERT_TRUE(Call("_NewPlacementPoint", {T(name), N(0), N(0), N(0)}));
    EXPECT_EQ(level->NextSpawnPoint(), nullptr);
    ASSERT_TRUE(Call("_SetPlacementPointHasSpawnPoint", {T("P1"), B(true)}));
    ASSERT_TRUE(Call("_SetPlacementPointHasSpawnPoint", {T("P3"), B(true)}));
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(level->NextSpawnPoint()->name.ToUtf8().get());
    // P1 leaves the cursor at 2, so P3 is next; that leaves it at 4, the end of the list, and the
    // search wraps past P0 to P1 again.
    EXPECT_EQ(order, (std::vector<std::string>{"P1", "P3", "P1", "P3"}));
    // The cursor stands after P1 (2); with P2 and P3 gone it lies past the
    // end and the search starts again at 0.
    ASSERT_EQ(level->NextSpawnPoint()->name.ToUtf8().get(), std::string("P1"));
    ASSERT_TRUE(Call("_SetPlacementPointHasSpawnPoint", {T("P2"), B(true)}));
    ASSERT_EQ(level->NextSpawnPoint()->name.ToUtf8().get(), std::string("P2"));  // cursor 3
    ASSERT_TRUE(Call("_DeletePlacementPoint", {T("P3")}));
    ASSERT_TRUE(Call("_DeletePlacementPoint", {T("P2")}));
    // Only P0 and P1 are left while the cursor is 3, so it has to be checked against the present
    // size before it is used as an index.
    EXPECT_EQ(level->NextSpawnPoint()->name.ToUtf8().get(), std::string("P1"));
    ASSERT_TRUE(Call("_SetPlacementPointHasSpawnPoint", {T("P1"), B(false)}));
    // Points exist but none has the flag: the search must give up after one round instead of
    // circling for ever.
    EXPECT_EQ(level->NextSpawnPoint(), nullptr);
}

// The failing rows with "door" come before the ones that change "Door", and the values read
// afterwards show that the changes reached the stored point.
TEST_F(LevelZonesTest, ThePlacementPointRows)
{
    ASSERT_TRUE(Call("_NewPlacementPoint", {T("Door"), N(1), N(2), N(3)}));
    Run({
        {"_NewPlacementPoint", {T("Door"), N(0), N(0), N(0)}, true, {"Door", " warning : placement point already exist !!!"}},
        // Placement points compare exactly.
        {"_SetPlacementPointPosition", {T("door"), N(0), N(0), N(0)}, false, {kNoPoint}},
        {"_SetPlacementPointOrientation", {T("door"), N(0)}, false, {kNoPoint}},
        {"_GetPlacementPointPosition", {T("door")}, false, {kNoPoint}},
        {"_DeletePlacementPoint", {T("door")}, false, {kNoPoint}},
        {"_SetPlacementPointHasSpawnPoint", {T("door"), B(true)}, false, {"PlacementPoint doesn't exist"}},
        {"_SetPlacementPointUserData", {T("door"), N(1)}, false, {"PlacementPoint doesn't exist"}},
        {"_GetPlacementPointUserData", {T("door")}, false, {"PlacementPoint doesn't exist"}},
        {"_GetPlacementPointOrientation", {T("door")}, false, {"Placement point doesn't exist : ", "door", ""}},
        {"_GetPlacementPointObject", {T("door")}, false, {}},
        {"_CameraOnPlacementPoint", {T("door")}, false,
         {"!!!!!!!!!!!!!!! Can't find this placement point !!!!!!!!!!!!!!!!!!!!!!"}},
        {"_Teleport", {T("door"), N(0)}, false, {}},
        {"_SetPlacementPointOrientation", {T("Door"), N(90)}, true, {}},
        {"_SetPlacementPointPosition", {T("Door"), N(4), N(5), N(6)}, true, {}},
        {"_SetPlacementPointUserData", {T("Door"), T("key")}, true, {}},
    });
    ASSERT_TRUE(Call("_GetPlacementPointPosition", {T("Door")}));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{4, 5, 6}));
    ASSERT_TRUE(Call("_GetPlacementPointOrientation", {T("Door")}));
    EXPECT_EQ(MainVMThread->result.AsFloat(), 90.0f);
    ASSERT_TRUE(Call("_GetPlacementPointUserData", {T("Door")}));
    EXPECT_EQ(ResultText(), "key");
    ASSERT_TRUE(Call("_GetPlacementPointObject", {T("Door")}));
    // The row answers with the point itself. It is at position 0 because the second
    // `_NewPlacementPoint` with the same name only warned.
    EXPECT_EQ(MainVMThread->result.GetObject(), level->placementPoints[0]);
    EXPECT_TRUE(Call("_DeletePlacementPoint", {T("Door")}));
    EXPECT_TRUE(level->placementPoints.empty());
}

// Checks where each camera row puts the target, and the angles that go with the view from above
// and the view from the side.
TEST_F(LevelZonesTest, TheFreeCameraLooksAtAPointOrAZone)
{
    ASSERT_TRUE(Call("_NewPlacementPoint", {T("P"), N(10), N(20), N(30)}));
    NewSquareZone("Z", 100, 200, 50, 0);
    ASSERT_TRUE(Call("_SetZoneDepth", {T("Z"), N(60)}));
    qzsPoint3f target;
    struct CASE {
        const char* row;
        std::vector<ARG> args;
        qzsPoint3f target;
        float pitch;
    };
    // Over a point or a zone: 100 above; from the side: 100 along y and
    // half the depth along the zone's normal (up or down: the winding's).
    ZONE* zone = ZoneNamedExactly("Z");
    ASSERT_NE(zone, nullptr);
    // Half of the depth 60, with the sign of the normal. The zone lies flat, so its normal is
    // along z and this is 30 or -30; the check after the loop confirms the size.
    const float side = zone->normal.z * 30.0f;
    // P lies at z 30, so the target goes to 130. The zone's centre is (100, 200, 0): from above
    // the target is 100 higher, from the side y becomes 300 and z is `side`.
    const CASE cases[] = {
        {"_CameraOnPlacementPoint", {T("P")}, qzsPoint3f(10.0f, 20.0f, 130.0f), 0.0f},
        {"_CameraOnZone", {T("z"), B(false)}, qzsPoint3f(100.0f, 200.0f, 100.0f), 0.0f},
        {"_CameraOnZone", {T("Z"), B(true)}, qzsPoint3f(100.0f, 300.0f, side), 1.5707964f},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(Call(c.row, c.args)) << c.row;
        level->freeCamera.GetTarget(target);
        EXPECT_NEAR(target.x, c.target.x, 1e-4) << c.row;
        EXPECT_NEAR(target.y, c.target.y, 1e-4) << c.row;
        EXPECT_NEAR(target.z, c.target.z, 1e-4) << c.row;
        EXPECT_EQ(level->freeCamera.GetYaw(), 1.5707964f);
        EXPECT_EQ(level->freeCamera.GetPitch(), c.pitch);
        EXPECT_EQ(level->freeCamera.GetRoll(), 1.5707964f);
    }
    EXPECT_NEAR(std::fabs(side), 30.0f, 1e-5);
    // A zone without points leaves the camera where it was.
    ASSERT_TRUE(Call("_NewZone", {T("Bare")}));
    // The row still answers true. The last case left y at 300, so a camera moved to the origin,
    // the centre given for a zone without points, would show.
    ASSERT_TRUE(Call("_CameraOnZone", {T("bare"), B(false)}));
    level->freeCamera.GetTarget(target);
    EXPECT_NEAR(target.y, 300.0f, 1e-4);
}
