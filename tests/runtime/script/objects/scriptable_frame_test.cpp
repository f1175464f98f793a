// Scheduling of a scripted object's frame: on-frame ids, removal in both
// schedule modes, next functions, paused entries, parameters, the single
// on-frame function, timers, the time ratio and the enabled bit. Scripts
// call the natives by name; every expected trace is worked out from the
// scheduling rules by hand.
#include "tests/runtime/script/objects/scriptable_fixture.h"

#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/vm/process_id.h"

namespace {

// Three logging functions a, b, c over the global list `trace`, added to the
// on-frame list in that order; `bodyA` ends a's body.
std::string ThreeFunctions(int mode, const std::string& bodyA)
{
    // The functions are defined in the order b, c, a but added as a, b, c, so their on-frame ids
    // are 0, 1 and 2. `bodyA` follows a's own logging, so a is in the trace before its body
    // removes anything. The script sets the schedule mode itself, before the first entry is added.
    return "set trace []\n"
           "to b [ set trace lastput \"b\" trace ]\n"
           "to c [ set trace lastput \"c\" trace ]\n"
           "to a [ set trace lastput \"a\" trace " +
           bodyA +
           " ]\n"
           "_SetScheduleMode " +
           std::to_string(mode) +
           "\n"
           "_AddOnFrameFunction @a\n"
           "_AddOnFrameFunction @b\n"
           "_AddOnFrameFunction @c\n";
}

// The logs are cumulative: the second one contains the first. In mode0_self, a removes itself at
// index 0, b slides there and the pass goes on at index 1 with c, giving "ac"; frame 2 runs b and
// c, giving "acbc". In mode1_self, the flagged entry still counts after frame 1, hence 3, and is
// dropped in frame 2, hence 2.
struct REMOVAL_CASE {
    const char* name;
    int mode;
    const char* bodyA;
    const char* logAfterFrame1;
    int countAfterFrame1;
    const char* logAfterFrame2;
    int countAfterFrame2;
};

// Mode 0 removes at once and the pass goes on over the new length, so the
// entry that slid into the removed one's place waits a frame. Mode 1 only
// flags (paused at once), the rest of the pass runs, and the flagged entry
// goes at the start of the next frame's pass.
const REMOVAL_CASE kRemovalCases[] = {
    {"mode0_self", 0, "_RemoveOnFrameFunction @a", "ac", 2, "acbc", 2},
    {"mode1_self", 1, "_RemoveOnFrameFunction @a", "abc", 3, "abcbc", 2},
    {"mode0_later_entry", 0, "_RemoveOnFrameFunction @c", "ab", 2, "abab", 2},
    {"mode1_later_entry", 1, "_RemoveOnFrameFunction @c", "ab", 3, "abab", 2},
    {"mode0_by_id", 0, "_RemoveOnFrameFunctionByID 1", "ac", 2, "acac", 2},
    {"mode1_by_id", 1, "_RemoveOnFrameFunctionByID 1", "ac", 3, "acac", 2},
    // Emptying the list from inside the pass ends the pass in both modes.
    {"mode0_remove_all", 0, "_RemoveAllOnFrameFunctions", "a", 0, "a", 0},
    {"mode1_remove_all", 1, "_RemoveAllOnFrameFunctions", "a", 0, "a", 0},
};

} // namespace

// Adds nothing to the base; it only gives these tests their own suite name.
class ScriptableFrameTest : public ScriptableTest {};

// The same function may be added twice and gets a separate entry and id each time, so a's second
// entry is id 2 and the count is 3.
TEST_F(ScriptableFrameTest, OnFrameIdsCountFromZeroAndAgainAfterReset)
{
    TEST_SCRIPTABLE* object = Start("to a [ ]\n"
                                    "to b [ ]\n"
                                    "set i0 _AddOnFrameFunction @a\n"
                                    "set i1 _AddOnFrameFunction @b\n"
                                    "set i2 _AddOnFrameFunction @a\n"
                                    "set n _GetOnFrameFunctionsCount\n"
                                    "set f _GetOnFrameFunctionAt 1\n");
    ASSERT_NE(object, nullptr) << output;
    EXPECT_EQ(GlobalInteger(object, "i0"), 0);
    EXPECT_EQ(GlobalInteger(object, "i1"), 1);
    EXPECT_EQ(GlobalInteger(object, "i2"), 2);
    EXPECT_EQ(GlobalInteger(object, "n"), 3);
    EXPECT_EQ(GlobalText(object, "f"), "b");

    // Reset empties the entries, functions and parameters together and restarts the ids, so the
    // next entry added gets 0. The script stays attached, which is why its function can still be
    // looked up afterwards.
    object->Reset();
    EXPECT_EQ(object->m_onFrameEntries.size(), 0u);
    EXPECT_EQ(object->m_onFrameFunctions.Count(), 0u);
    EXPECT_EQ(object->m_onFrameParameters.Count(), 0u);
    SCRIPT_VALUE a;
    a.SetFunction(nullptr, object->GetScript()->FindFunction("a"));
    EXPECT_EQ(object->AddOnFrameFunction(a), 0u);
}

TEST_F(ScriptableFrameTest, RemovalInBothScheduleModes)
{
    for (const REMOVAL_CASE& c : kRemovalCases) {
        SCOPED_TRACE(c.name);
        TEST_SCRIPTABLE* object = Start(ThreeFunctions(c.mode, c.bodyA));
        ASSERT_NE(object, nullptr) << output;
        object->UpdateFrame();
        EXPECT_EQ(GlobalText(object, "trace"), c.logAfterFrame1);
        // Entries, functions and parameters are parallel lists, so a removal has to shorten all
        // three alike.
        EXPECT_EQ(object->m_onFrameEntries.size(), size_t(c.countAfterFrame1));
        EXPECT_EQ(object->m_onFrameFunctions.Count(), uint32_t(c.countAfterFrame1));
        EXPECT_EQ(object->m_onFrameParameters.Count(), uint32_t(c.countAfterFrame1));
        // In the by-id rows, a asks for id 1 again in this frame although that entry is gone. c
        // still follows it in the trace, so a failing entry does not end the pass.
        object->UpdateFrame();
        EXPECT_EQ(GlobalText(object, "trace"), c.logAfterFrame2);
        EXPECT_EQ(object->m_onFrameEntries.size(), size_t(c.countAfterFrame2));
        // The destructor takes the object out of the fixture's list, so TearDown does not meet it
        // again and the next case starts with a new object.
        delete object;
    }
}

// The only entry has id 0, so 7 matches nothing. The removal stands at the top level, so its
// failure makes Start return null, and the output names the native that failed.
TEST_F(ScriptableFrameTest, RemovingAnUnknownIdFailsTheCall)
{
    TEST_SCRIPTABLE* object = Start("to a [ ]\n_AddOnFrameFunction @a\n_RemoveOnFrameFunctionByID 7\n");
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(output.find("_RemoveOnFrameFunctionByID\n"), std::string::npos) << output;
}

// With one entry, index 1 is the first one past the end. The lookup sits in a function so that the
// start succeeds and only the later call fails.
TEST_F(ScriptableFrameTest, IndexPastTheListPrintsAndFails)
{
    TEST_SCRIPTABLE* object = Start("to a [ ]\n_AddOnFrameFunction @a\nto at [ set f _GetOnFrameFunctionAt 1 ]\n");
    ASSERT_NE(object, nullptr) << output;
    EXPECT_FALSE(Call(object, "at"));
    EXPECT_NE(output.find("le fichier n'existe pas "), std::string::npos) << output;
}

TEST_F(ScriptableFrameTest, FunctionsAddedDuringThePass)
{
    // a adds b to the on-frame list and c to the next functions, once.
    const std::string body = "if added = 0 [ set added 1 _AddOnFrameFunction @b _AddNextFunction @c ]";
    // The frame texts are cumulative traces, and `nextLeft` is the number of next functions still
    // queued after both frames.
    struct {
        int mode;
        const char* frame1;
        const char* frame2;
        uint32_t nextLeft;
    } cases[] = {
        // Mode 1: b waits for the next frame, c runs at the end of this one.
        {1, "ac", "acab", 0},
        // Mode 0: the pass reads the new length, so b runs at once; next
        // functions never run.
        {0, "ab", "abab", 1},
    };
    // `added` keeps a from adding b and c again in frame 2. In mode 1 the second frame therefore
    // adds just "ab" to "ac". In mode 0 both frames give "ab", and c stays queued, which leaves 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TEST_SCRIPTABLE* object = Start("set added 0\n"
                                        "set trace []\n"
                                        "to b [ set trace lastput \"b\" trace ]\n"
                                        "to c [ set trace lastput \"c\" trace ]\n"
                                        "to a [ set trace lastput \"a\" trace " +
                                        body +
                                        " ]\n"
                                        "_SetScheduleMode " +
                                        std::to_string(c.mode) + "\n_AddOnFrameFunction @a\n");
        ASSERT_NE(object, nullptr) << output;
        object->UpdateFrame();
        EXPECT_EQ(GlobalText(object, "trace"), c.frame1);
        object->UpdateFrame();
        EXPECT_EQ(GlobalText(object, "trace"), c.frame2);
        EXPECT_EQ(object->m_nextFunctions.Count(), c.nextLeft);
        delete object;
    }
}

// n1 adds n2 while the next functions are being run, and the same frame still reaches it, giving
// "12". The list is then empty, so the second frame adds nothing. This relies on mode 1 from
// SetUp, since mode 0 does not run next functions.
TEST_F(ScriptableFrameTest, NextFunctionsRunOnceIncludingThoseTheyAdd)
{
    TEST_SCRIPTABLE* object = Start("set trace []\n"
                                    "to n2 [ set trace lastput \"2\" trace ]\n"
                                    "to n1 [ set trace lastput \"1\" trace _AddNextFunction @n2 ]\n"
                                    "_AddNextFunction @n1\n");
    ASSERT_NE(object, nullptr) << output;
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "12");
    EXPECT_EQ(object->m_nextFunctions.Count(), 0u);
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "12");
}

// The source never sets the schedule mode, so the same text serves both halves: the first runs in
// SetUp's mode 1, the second in the mode set from C++.
TEST_F(ScriptableFrameTest, PausedEntriesAreSkippedOnlyInMode1)
{
    const char* source = "set trace []\n"
                         "to a [ set trace lastput \"a\" trace ]\n"
                         "to b [ set trace lastput \"b\" trace ]\n"
                         "_AddOnFrameFunction @a\n"
                         "_AddOnFrameFunction @b\n"
                         "_SetOnFrameFunctionPaused @b true\n"
                         "set pb _IsOnFrameFunctionPaused @b\n"
                         "set pa _IsOnFrameFunctionPaused @a\n"
                         "to resume [ _SetOnFrameFunctionPaused @b false set pb _IsOnFrameFunctionPaused @b ]\n";
    TEST_SCRIPTABLE* object = Start(source);
    ASSERT_NE(object, nullptr) << output;
    EXPECT_EQ(GlobalText(object, "pb"), "true");
    EXPECT_EQ(GlobalText(object, "pa"), "false");
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "a");
    ASSERT_TRUE(Call(object, "resume"));
    EXPECT_EQ(GlobalText(object, "pb"), "false");
    // The first frame logged only "a"; with b resumed, this one adds "ab", which makes "aab".
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "aab");
    delete object;

    // The mode is changed before the second object starts. b is paused by the source again, yet
    // mode 0 runs it, so one frame gives "ab".
    SetScheduleMode(0);
    object = Start(source);
    ASSERT_NE(object, nullptr) << output;
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "ab");
}

// The parameter belongs to the entry, not to the function. Both entries call `show`, but id 0
// passes "p" and id 1 passes 4, so one frame logs "p4".
TEST_F(ScriptableFrameTest, EachEntryGetsItsParameter)
{
    TEST_SCRIPTABLE* object = Start("set trace []\n"
                                    "to show x [ set trace lastput x trace ]\n"
                                    "set i _AddOnFrameFunction @show\n"
                                    "set j _AddOnFrameFunction @show\n"
                                    "_SetOnFrameFunctionParameter i \"p\"\n"
                                    "_SetOnFrameFunctionParameter j 4\n");
    ASSERT_NE(object, nullptr) << output;
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "trace"), "p4");
}

// The single on-frame function runs ahead of the list in each frame, so two frames give "tata" and
// not "atat". Before it is set, the getter answers nil.
TEST_F(ScriptableFrameTest, OnFrameFunctionRunsEveryFrameBeforeTheList)
{
    TEST_SCRIPTABLE* object = Start("set trace []\n"
                                    "set before _GetOnFrame\n"
                                    "to tick [ set trace lastput \"t\" trace ]\n"
                                    "to a [ set trace lastput \"a\" trace ]\n"
                                    "_SetOnFrame @tick\n"
                                    "_AddOnFrameFunction @a\n"
                                    "set after _GetOnFrame\n");
    ASSERT_NE(object, nullptr) << output;
    EXPECT_EQ(GlobalText(object, "before"), "nil");
    EXPECT_EQ(GlobalText(object, "after"), "tick");
    // Finishing the top level does not end the initialisation state; it is still on here and is
    // off once frames have run.
    EXPECT_TRUE(object->IsInInitialisation());
    Frames(object, 2);
    EXPECT_EQ(GlobalText(object, "trace"), "tata");
    EXPECT_FALSE(object->IsInInitialisation());
}

// One tick comes from the first frame, none from the two frames while disabled, and one after
// enabling, which makes 2.
TEST_F(ScriptableFrameTest, DisabledProcessSkipsItsUpdatesUntilEnabled)
{
    TEST_SCRIPTABLE* object = Start("set ticks 0\n"
                                    "to tick [ set ticks ticks + 1 ]\n"
                                    "_SetOnFrame @tick\n"
                                    "to off [ _SetEnable false ]\n"
                                    "to on [ _SetEnable true ]\n");
    ASSERT_NE(object, nullptr) << output;
    object->UpdateFrame();
    ASSERT_TRUE(Call(object, "off"));
    EXPECT_EQ(object->GetProcess()->flags & PROCESS_ID::kAlive, 0u);
    Frames(object, 2);
    EXPECT_EQ(GlobalInteger(object, "ticks"), 1);
    // Call runs the function directly and not through UpdateFrame, so it still works on a disabled
    // object; that is how the script can enable itself again.
    ASSERT_TRUE(Call(object, "on"));
    object->UpdateFrame();
    EXPECT_EQ(GlobalInteger(object, "ticks"), 2);
}

TEST_F(ScriptableFrameTest, ScheduleModeAcceptsOnly0And1)
{
    TEST_SCRIPTABLE* object = Start("to zero [ _SetScheduleMode 0 ]\nto two [ _SetScheduleMode 2 ]\n");
    ASSERT_NE(object, nullptr) << output;
    // Mode 0 is set first because it differs from SetUp's 1. The last check thus shows that a
    // refused value keeps the current mode and does not fall back to the default.
    ASSERT_TRUE(Call(object, "zero"));
    EXPECT_EQ(GetScheduleMode(), 0u);
    EXPECT_FALSE(Call(object, "two"));
    EXPECT_EQ(GetScheduleMode(), 0u);
}

// Holds the script text shared by the timer tests, to which some of them append functions of their
// own.
class ScriptableTimerTest : public ScriptableTest {
protected:
    // Timer t0 has period 0 and calls `ring`; t1 has period 0.25 and passes "x" to `ringWith`.
    // Neither is started at the top level, so a test decides when the countdown begins. `query`
    // copies the launched state and time of both into globals that C++ can read, and `two` exists
    // for its two parameters, one more than a timer function may have.
    static constexpr const char* kTimers = "set fired 0\n"
                                           "set l0 0\nset tt0 0\nset l1 0\nset tt1 0\nset dt 0\n"
                                           "set got []\n"
                                           "to ring [ set fired fired + 1 ]\n"
                                           "to ringWith x [ set got lastput x got ]\n"
                                           "to two p q [ ]\n"
                                           "set t0 _CreateTimer 0\n"
                                           "set t1 _CreateTimer 0.25\n"
                                           "_SetTimerFunction t0 @ring\n"
                                           "_SetTimerFunction t1 @ringWith\n"
                                           "_SetTimerFunctionParameter t1 \"x\"\n"
                                           "to startBoth [ _StartTimer t0 _StartTimer t1 ]\n"
                                           "to query [ set l0 _IsTimerLaunched t0 set tt0 _GetTimerTime t0 "
                                           "set l1 _IsTimerLaunched t1 set tt1 _GetTimerTime t1 ]\n";
};

// Scripts receive timer ids as floats, 0.0 and 1.0 in order of creation, so GlobalInteger would
// answer -999 for them. The same numbers index `m_timers`.
TEST_F(ScriptableTimerTest, IdsAreFloatIndexes)
{
    TEST_SCRIPTABLE* object = Start(kTimers);
    ASSERT_NE(object, nullptr) << output;
    SCRIPT_VALUE* t0 = Global(object, "t0");
    SCRIPT_VALUE* t1 = Global(object, "t1");
    ASSERT_TRUE(t0 && t1);
    EXPECT_TRUE(t0->IsNumber() && !t0->IsInteger());
    EXPECT_EQ(t0->GetFloat(), 0.0f);
    EXPECT_TRUE(t1->IsNumber() && !t1->IsInteger());
    EXPECT_EQ(t1->GetFloat(), 1.0f);
}

TEST_F(ScriptableTimerTest, TimersFireOncePerStart)
{
    TEST_SCRIPTABLE* object = Start(kTimers);
    ASSERT_NE(object, nullptr) << output;
    // Created but not started: never fires.
    Frames(object, 3, 0.1f);
    EXPECT_EQ(GlobalInteger(object, "fired"), 0);

    // Starting both sets t1 to 0.25. Three updates of 0.1 take it to 0.15, 0.05 and below zero, so
    // it fires on the third.
    ASSERT_TRUE(Call(object, "startBoth"));
    // Period 0 fires on the first update; 0.25 s counts down by 0.1 s.
    object->UpdateFrame();
    EXPECT_EQ(GlobalInteger(object, "fired"), 1);
    ASSERT_TRUE(Call(object, "query"));
    EXPECT_EQ(GlobalText(object, "l0"), "false");
    EXPECT_EQ(Global(object, "tt0")->GetFloat(), 0.0f);
    EXPECT_EQ(GlobalText(object, "l1"), "true");
    // The expected value is written as the same float subtraction the countdown performs, because
    // EXPECT_EQ compares exactly and a literal 0.15f could differ in the last bit.
    EXPECT_EQ(Global(object, "tt1")->GetFloat(), 0.25f - 0.1f);
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "got"), "");
    object->UpdateFrame();  // 0.25 - 0.3 <= 0
    EXPECT_EQ(GlobalText(object, "got"), "x");
    ASSERT_TRUE(Call(object, "query"));
    EXPECT_EQ(GlobalText(object, "l1"), "false");
    // A timer that has run out reports 0, not the negative rest of about -0.05.
    EXPECT_EQ(Global(object, "tt1")->GetFloat(), 0.0f);
    EXPECT_EQ(object->m_timers[1]->fireCount, 1);

    // Four more frames change nothing, since a fired timer stays stopped until it is started
    // again.
    Frames(object, 4, 0.1f);
    EXPECT_EQ(GlobalInteger(object, "fired"), 1);
    EXPECT_EQ(GlobalText(object, "got"), "x");
    // A restart counts the whole period again, so t1 needs three frames once more, while t0 fires
    // in the first of them.
    ASSERT_TRUE(Call(object, "startBoth"));
    Frames(object, 3, 0.1f);
    EXPECT_EQ(GlobalInteger(object, "fired"), 2);
    EXPECT_EQ(GlobalText(object, "got"), "xx");
}

TEST_F(ScriptableTimerTest, ScaledByTheObjectsTimeRatio)
{
    TEST_SCRIPTABLE* object = Start(std::string(kTimers) + "to fast [ _SetTimeRatio 2.5 ]\n");
    ASSERT_NE(object, nullptr) << output;
    SetGlobalFrameTime(0.1f);
    ASSERT_TRUE(Call(object, "fast"));
    EXPECT_EQ(object->GetTimeRatio(), 2.5f);
    // "_Timer" declares no result, so scripts cannot store it; called
    // directly it answers the object's frame time.
    ASSERT_TRUE(core_natives::Timer(nullptr, &Main(), object));
    EXPECT_TRUE(Main().result.IsNumber() && !Main().result.IsInteger());
    EXPECT_EQ(Main().result.GetFloat(), 2.5f * 0.1f);
    // The direct call left its answer in the main thread's result; it is cleared before that
    // thread is used for anything else.
    Main().result.Clear();
    // At 2.5 times the frame time the 0.25 s timer runs out in one frame.
    ASSERT_TRUE(Call(object, "startBoth"));
    object->UpdateFrame();
    EXPECT_EQ(GlobalText(object, "got"), "x");
    // 2.5 times 0.1 takes the whole 0.25 off in one update, so nothing remains.
    EXPECT_EQ(object->m_timers[1]->remaining, 0.0f);
}

// Only ids 0 and 1 exist, so 5 and 2 lie past the end and -1 lies before the start. Each failing
// call sits in its own function, which lets the object start normally.
TEST_F(ScriptableTimerTest, BadFunctionsAndIdsFailTheCall)
{
    TEST_SCRIPTABLE* object = Start(std::string(kTimers) +
                                    "to bad [ _SetTimerFunction t0 @two ]\n"
                                    "to start5 [ _StartTimer 5 ]\n"
                                    "to stopNegative [ _StopTimer -1 ]\n"
                                    "to time2 [ set x _GetTimerTime 2 ]\n");
    ASSERT_NE(object, nullptr) << output;
    EXPECT_FALSE(Call(object, "bad"));
    // The escape stands for the single byte of the accented letter, as in Latin-1, so the source's
    // own encoding does not matter. It ends before the t, which is not a hexadecimal digit.
    EXPECT_NE(output.find("trop de param\xE8tres pour la fonction!!!\n"), std::string::npos) << output;
    for (const char* name : {"start5", "stopNegative", "time2"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Call(object, name));
    }
    EXPECT_NE(output.find("_StartTimer\n"), std::string::npos) << output;
    EXPECT_NE(output.find("_StopTimer\n"), std::string::npos) << output;
    // t0 kept its function of at most one parameter.
    ASSERT_TRUE(Call(object, "startBoth"));
    // `ring` firing here proves that the refused assignment of `two` did not replace or clear t0's
    // function.
    object->UpdateFrame();
    EXPECT_EQ(GlobalInteger(object, "fired"), 1);
}

// The timers' values and the on-change value keep what only they hold
// alive, and follow it when a collection moves it.
TEST_F(ScriptableTimerTest, CollectionsKeepAndRebaseTimerAndOnChangeValues)
{
    // `getf` returns a lambda that reads k through `me`, so the function value carries the
    // instance it is bound to. `junk` creates 20 instances ahead of that one; once they are freed,
    // a collection has room to move it.
    TEST_SCRIPTABLE* object = Start("class A set k 5 to getf : return lambda x : set result x + me.k end end end\n"
                                    "set result 0\n"
                                    "to junk [ repeat 20 [ set j new A ] ]\n"
                                    "set t _CreateTimer 0\n"
                                    "to arm [ junk set a new A _SetTimerFunction t a.getf: "
                                    "_SetTimerFunctionParameter t 10 _StartTimer t ]\n"
                                    "to change [ junk set a new A return a.getf: ]\n");
    ASSERT_NE(object, nullptr) << output;
    ASSERT_TRUE(Call(object, "arm"));
    NATIVE_OBJECT* bound = object->m_timers[0]->function.GetBoundObject();
    ASSERT_NE(bound, nullptr);
    // The id is taken before the collections because it still identifies the instance after its
    // address has changed.
    const uint64_t id = bound->GetId();

    FUNCTION* change = object->GetScript()->FindFunction("change");
    SCRIPT_VALUE changeValue;
    changeValue.SetFunction(nullptr, change);
    // The third argument receives the call's result, so the returned lambda goes straight into the
    // on-change value.
    ASSERT_TRUE(CallScriptFunction(changeValue, nullptr, &object->OnChange()));
    ASSERT_EQ(object->OnChange().type, TYPE_FUNCTION);
    const uint64_t changeId = object->OnChange().GetBoundObject()->GetId();

    Manager().Collect();
    Manager().Collect();
    // From here `bound` may be stale, so it is only compared, never dereferenced. The current
    // address is read from the timer and must match what the manager finds under the saved id.
    NATIVE_OBJECT* moved = object->m_timers[0]->function.GetBoundObject();
    EXPECT_NE(moved, bound) << "the junk before it was freed, so the instance moved";
    EXPECT_EQ(moved, Manager().FindObject(id));
    EXPECT_EQ(object->OnChange().GetBoundObject(), Manager().FindObject(changeId));
    EXPECT_NE(Manager().FindObject(changeId), nullptr);

    // The timer calls the lambda with 10 and the moved instance supplies k = 5, so 15 shows that
    // the binding still leads to the right object.
    object->UpdateFrame();
    EXPECT_EQ(GlobalInteger(object, "result"), 15);
}

// When another object's process ends, its functions leave this object's
// lists and timers, so nothing calls into the program deleted with it.
TEST_F(ScriptableFrameTest, FunctionsOfAnEndedProcessAreDropped)
{
    TEST_SCRIPTABLE* a = Start("set x 0\n");
    TEST_SCRIPTABLE* b = Start("set hits 0\nto hit [ set hits hits + 1 ]\n");
    ASSERT_TRUE(a && b) << output;
    SCRIPT_VALUE hit;
    hit.SetFunction(nullptr, b->GetScript()->FindFunction("hit"));
    // `hit` belongs to b's program but is placed in three parts of a: the on-frame list, a timer
    // and the next functions.
    a->AddOnFrameFunction(hit);
    auto* timer = new SCRIPT_TIMER();
    timer->function.Assign(hit);
    a->m_timers.push_back(timer);
    a->m_nextFunctions.AddLast(hit);
    // The timer has not been started, so it adds no hit. The next function is used up by this
    // frame, which leaves the on-frame entry and the timer for the checks below.
    a->UpdateFrame();
    EXPECT_EQ(GlobalInteger(b, "hits"), 2);  // the on-frame entry and the next function

    // Ending the process already drops the functions, before the flush deletes b. The checks stand
    // between the two steps to show that; b must not be used after the flush.
    b->DeleteLater();
    EXPECT_EQ(a->m_onFrameFunctions.At(0).type, TYPE_NONE);
    EXPECT_EQ(a->m_timers[0]->function.type, TYPE_NONE);
    // Only the function is cleared. The entry stays, so the parallel lists keep their length and
    // the other entries their positions.
    EXPECT_EQ(a->m_onFrameEntries.size(), 1u);
    FlushDeletedObjects();
    // Activated by hand so that the update comes to the timer. Without a function it does not
    // count as fired, and the emptied on-frame entry is passed over as well.
    a->m_timers[0]->active = 1;
    a->UpdateFrame();
    EXPECT_EQ(a->m_timers[0]->fireCount, 0);
}
