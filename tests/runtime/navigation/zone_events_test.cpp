// Zone events frame by frame: what the collection marks at the end of a
// frame, the level's next update turns into exit, entry and frame calls,
// traced as the lines the zone functions print. The trace tables are
// written from the rules: a body through a zone within one frame makes no
// call; entry and the first frame call one update after the marking frame,
// exit one update after the last; the entry list in order and replaced;
// `Active` cleared from an entry function; a switched-off zone; a refused
// function; `ForEachEntityIn` never called; a full value stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/script/objects/source_scriptable.h"

namespace {

// The level's script: two zones and the functions the tables set. Each
// function prints its name, then the entity it was given.
constexpr const char* kLevelScript =
    "set z new Zone\n"
    "set y new Zone\n"
    "to In p [\n  _Print \"in\"\n  _Print p\n]\n"
    "to In2 p [\n  _Print \"in2\"\n  _Print p\n]\n"
    "to Out p [\n  _Print \"out\"\n  _Print p\n]\n"
    "to Each p [\n  _Print \"frame\"\n  _Print p\n]\n"
    "to Stop p [\n  _Print \"stop\"\n  z._Active false\n]\n"
    "to Every p [\n  _Print \"every\"\n]\n"
    "to Two p q [\n  _Print \"two\"\n]\n"
    "set fIn @In\n"
    "set fIn2 @In2\n"
    "set fOut @Out\n"
    "set fEach @Each\n"
    "set fStop @Stop\n"
    "set fEvery @Every\n"
    "set fTwo @Two\n"
    "_Print \"level up\"\n";

bool CallZone(ZONE* zone, const char* name, const SCRIPT_VALUE& argument)
{
    SCRIPT_VALUE arguments[1];
    arguments[0].Assign(argument);
    for (const NATIVE_ROW* row = ZoneNatives; row->name; ++row)
        if (std::string(row->name) == name) {
            NATIVE_CALL_MARK mark(*zone);
            const bool answer = row->function(arguments, MainVMThread, zone);
            arguments[0].Clear();
            return answer;
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

class ZoneEventsTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        level = MakeLevel(kLevelScript);
        ASSERT_NE(level, nullptr) << RawOutput();
        // The level's zones, in its list order: z, then y.
        for (const char* name : {"z", "y"}) {
            SCRIPT_VALUE* global = ScriptGlobal(level, name);
            ASSERT_TRUE(global && global->type == TYPE_OBJECT) << name;
            auto* zone = static_cast<ZONE*>(global->GetObject());
            zone->SetScene(scene);
            RegisterDisplayable(zone);
            level->zones.push_back(zone);
        }
        // The entities: two scenes' scripted objects with processes of
        // their own, named by the way a process prints.
        a = MakeSceneWith("A", "_Print \"a up\"\n");
        b = MakeSceneWith("B", "_Print \"b up\"\n");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        nameA = Printed(a), nameB = Printed(b);
    }
    void TearDown() override
    {
        if (level) {
            for (ZONE* zone : level->zones)
                UnregisterDisplayable(zone);
            level->zones.clear();
        }
        LevelTest::TearDown();
    }
    ZONE* Z() { return level->zones[0]; }
    ZONE* Y() { return level->zones[1]; }
    const SCRIPT_VALUE& Function(const char* name) { return *ScriptGlobal(level, name); }
    // How the process of the object prints, as `_Print p` shows it.
    static std::string Printed(SCRIPTABLE* object)
    {
        SCRIPT_VALUE value;
        value.SetProcessID(object->GetProcess());
        STRING* text = value.ToString();
        std::string out = text ? text->ToUtf8().get() : "";
        delete text;
        value.Clear();
        return out;
    }
    // One frame: the level's update (the delivery), then the collection's
    // marks for the frame's end; the lines printed meanwhile.
    std::vector<std::string> Frame(const std::vector<std::pair<ZONE*, SCRIPTABLE*>>& marks)
    {
        const size_t before = Output().size();
        level->UpdateFrame();
        EXPECT_EQ(level->currentZone, -1);
        for (const auto& mark : marks)
            mark.first->MarkInside(mark.second);
        return OutputSince(before);
    }
    void Set(ZONE* zone, const char* row, const char* function) { ASSERT_TRUE(CallZone(zone, row, Function(function))); }

    LEVEL* level = nullptr;
    SCENE* a = nullptr;
    SCENE* b = nullptr;
    std::string nameA, nameB;
};

using LINES = std::vector<std::string>;

TEST_F(ZoneEventsTest, EntitiesEnterStayAndLeaveOneUpdateAfterTheirMarking)
{
    Set(Z(), "_SetOnEntered", "fIn");
    Set(Z(), "_SetOnExit", "fOut");
    Set(Z(), "_SetOnFrame", "fEach");
    Set(Z(), "_SetForEachEntityIn", "fEvery");
    Z()->active = 1;
    const std::string& A = nameA;
    const std::string& B = nameB;
    // Marks made at the end of each frame, and what each frame's update prints.
    const struct {
        std::vector<std::pair<ZONE*, SCRIPTABLE*>> marks;
        LINES printed;
    } frames[] = {
        {{}, {}},
        {{{Z(), a}}, {}},                                         // a moves in
        {{{Z(), a}, {Z(), b}, {Z(), b}}, {"in", A, "frame", A}},  // b marked twice
        {{{Z(), b}}, {"in", B, "frame", A, "frame", B}},          // a leaves
        {{}, {"out", A, "frame", B}},
        {{}, {"out", B}},
        {{}, {}},
    };
    int n = 0;
    for (const auto& f : frames) {
        // The update runs the previous frame's marks, then this frame marks.
        EXPECT_EQ(Frame(f.marks), f.printed) << "frame " << n;
        ++n;
    }
    // A body through the zone within one frame is marked in no frame: no call.
    EXPECT_EQ(Frame({}), LINES{});
    EXPECT_EQ(Z()->insideList.size(), 0);
    EXPECT_EQ(Z()->foundList.size(), 0);
}

TEST_F(ZoneEventsTest, EntryFunctionsRunInOrderAndSetReplacesTheList)
{
    Set(Z(), "_SetOnEntered", "fIn");
    Set(Z(), "_AddOnEntered", "fIn2");
    Z()->active = 1;
    Frame({{Z(), a}});
    EXPECT_EQ(Frame({{Z(), a}}), (LINES{"in", nameA, "in2", nameA}));
    Set(Z(), "_SetOnEntered", "fIn2");
    Frame({{Z(), b}});
    EXPECT_EQ(Frame({}), (LINES{"in2", nameB}));
    // Zones deliver in the level's order: z, then y.
    Set(Y(), "_SetOnEntered", "fIn");
    Y()->active = 1;
    Frame({{Y(), a}, {Z(), a}});
    EXPECT_EQ(Frame({}), (LINES{"in2", nameA, "in", nameA}));
}

TEST_F(ZoneEventsTest, ClearingActiveInAnEntryStopsThePassAndEmptiesTheFoundList)
{
    Set(Z(), "_SetOnEntered", "fStop");
    Set(Z(), "_SetOnFrame", "fEach");
    Set(Z(), "_SetOnExit", "fOut");
    Z()->active = 1;
    Frame({{Z(), a}, {Z(), b}});
    // a's entry function switches the zone off: b does not enter, nothing
    // gets its frame call; a was listed inside.
    EXPECT_EQ(Frame({}), (LINES{"stop"}));
    EXPECT_EQ(Z()->active, 0);
    EXPECT_EQ(Z()->foundList.size(), 0);
    EXPECT_EQ(Z()->insideList.size(), 1);
    // Switched off at the next update: the inside list goes without exits.
    EXPECT_EQ(Frame({}), LINES{});
    EXPECT_EQ(Z()->insideList.size(), 0);
    EXPECT_EQ(Z()->foundList.size(), 0);
    // Switched on again, whoever is inside enters anew.
    Set(Z(), "_SetOnEntered", "fIn");
    Z()->active = 1;
    Frame({{Z(), a}});
    EXPECT_EQ(Frame({}), (LINES{"in", nameA, "frame", nameA}));
}

TEST_F(ZoneEventsTest, AFunctionOfTwoParametersIsRefusedAndTheOldOneKept)
{
    Set(Z(), "_SetOnFrame", "fEach");
    Set(Z(), "_SetOnEntered", "fIn");
    for (const char* row : {"_SetOnEntered", "_AddOnEntered", "_SetOnFrame", "_SetOnExit", "_SetForEachEntityIn"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(CallZone(Z(), row, Function("fTwo"))) << row;
        EXPECT_EQ(OutputSince(before), LINES{"Function must receive 1 parameter !!!!"}) << row;
    }
    EXPECT_EQ(Z()->onEnteredList.Count(), 1u);
    Z()->active = 1;
    Frame({{Z(), a}});
    EXPECT_EQ(Frame({}), (LINES{"in", nameA, "frame", nameA}));
}

TEST_F(ZoneEventsTest, AFullValueStackSkipsTheCall)
{
    Set(Z(), "_SetOnEntered", "fIn");
    Set(Z(), "_SetOnFrame", "fEach");
    Z()->active = 1;
    Frame({{Z(), a}});
    // Fill the main thread's value stack to its limit.
    const int32_t sp = MainVMThread->sp;
    SCRIPT_VALUE filler;
    filler.SetInteger(7);
    while (MainVMThread->Push(filler)) {
    }
    ASSERT_EQ(MainVMThread->sp, VM_THREAD::kStackSize);
    const size_t before = Output().size();
    Z()->UpdateEvents();
    EXPECT_EQ(OutputSince(before), LINES{});
    // Nothing was taken from the stack, and a entered all the same.
    EXPECT_EQ(MainVMThread->sp, VM_THREAD::kStackSize);
    for (int32_t i = sp; i < VM_THREAD::kStackSize; ++i)
        EXPECT_EQ(MainVMThread->values[i].GetInteger(), 7) << i;
    EXPECT_EQ(Z()->insideList.size(), 1);
    MainVMThread->Pop(uint32_t(VM_THREAD::kStackSize - sp));
    Z()->MarkInside(a);
    EXPECT_EQ(Frame({}), (LINES{"frame", nameA}));
}

TEST_F(ZoneEventsTest, OnlyMarkedOwnersWithAProcessAreFound)
{
    Z()->active = 1;
    Z()->MarkInside(nullptr);
    EXPECT_EQ(Z()->foundList.size(), 0);
    Z()->MarkInside(a);
    Z()->MarkInside(a);
    EXPECT_EQ(Z()->foundList.size(), 2);  // no duplicate check
    // A level whose process has ended delivers nothing: the found list stays.
    level->GetProcess()->flags |= PROCESS_ID::kEnded;
    level->UpdateFrame();
    EXPECT_EQ(Z()->foundList.size(), 2);
    level->GetProcess()->flags &= ~PROCESS_ID::kEnded;
    level->UpdateFrame();
    EXPECT_EQ(Z()->foundList.size(), 0);
    EXPECT_EQ(Z()->insideList.size(), 1);
}

} // namespace
