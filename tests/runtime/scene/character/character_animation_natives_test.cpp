// The animation rows of the "Character" table on a skinned character with
// two animation files (30 frames and 60 frames at 30 fps): a table of calls
// with their answers, messages and effects on the records and the slots
// (weights out of range, unknown animations, full slots, fade lengths, the
// blender's animations for the control index, loop points, totals, names,
// data names); the frame window against the cases worked out from its
// rule; the slot groups; every animation removed leaving no slot.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>
#include <vector>

#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

// Gives each test a skinned character holding two animation records, "walk.qza" at index 0 and
// "run.qza" at index 1, so 2 is the first unknown index. Tests reach the natives by row name
// through Call, then look in three places: the call's success, the answer left in the shared
// MainVMThread->result, and the character's records and slots. A later call can replace the
// answer, so read it before making one.
class CharacterAnimationNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        TEST_ANIMATION walk;
        // The tracks carry the skin's own node names, so they have nodes of the character to
        // drive.
        walk.nodes = SkinNodeNames();
        SaveAnimation("walk.qza", NewAnimation(walk));
        // The copy keeps the nodes, and the frame count alone differs. The 60 frames here and the
        // 2.0 seconds expected from _GetAnimationTotalTime give 30 frames per second.
        TEST_ANIMATION run = walk;
        run.frames = 60.0f;
        SaveAnimation("run.qza", NewAnimation(run));
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
        // The load order fixes the indices that the tests write as plain numbers: swapping the
        // names would exchange 0 and 1 and break the total, name and loop point checks.
        for (const char* name : {"walk.qza", "run.qza"}) {
            SCENE_ARGS args;
            args.Text(0, name).Boolean(1, false);
            ASSERT_TRUE(Call("_GetAnimation", args)) << RawOutput();
        }
        // A fatal failure in SetUp keeps the test body from running, so the tests can index
        // animations[0] and animations[1] without checking the size again.
        ASSERT_EQ(character->animations.size(), 2u);
    }

    // The returned bool says whether the call was accepted, not what it answered:
    // _InAnimationFrame returns true here even when its answer is false. The call goes to whatever
    // character points to at that moment, so a test that builds its own character must assign it
    // first.
    bool Call(const char* row, SCENE_ARGS& args) { return CallCharacter(character, row, args.values); }

    PLAYER* character = nullptr;
};

// One character serves the whole table and its state carries from row to row, so the order of the
// cases is part of the test.
TEST_F(CharacterAnimationNativesTest, CallsAnswerPrintAndChangeAsTheRowsSay)
{
    // Each case gives the row, its arguments, the expected success, the expected messages and a
    // check, or nullptr where the state is not looked at. Several refusals are proved by the value
    // an earlier case left: loop point 30 is refused and 29 stays, control index 2 is refused and
    // 1 stays. Moving or removing the accepted case breaks the refused one after it.
    const CALL_CASE<PLAYER> cases[] = {
        {"_AddAnimationBlending", [](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, 1.5f).Boolean(2, true); }, false,
         {"Blending < 0.f or > 1.f"}, [](PLAYER& c) { EXPECT_EQ(c.CountActiveSlots(), 0u); }},
        {"_AddAnimationBlending", [](SCENE_ARGS& a) { a.Text(0, "walk").Number(1, 0.5f).Boolean(2, true); }, false,
         {}, [](PLAYER& c) { EXPECT_EQ(c.CountActiveSlots(), 0u); }},
        {"_AddAnimationBlending", [](SCENE_ARGS& a) { a.Integer(0, 2).Number(1, 0.5f).Boolean(2, true); }, false,
         {}, [](PLAYER& c) { EXPECT_EQ(c.CountActiveSlots(), 0u); }},
        {"_AddAnimationBlending", [](SCENE_ARGS& a) { a.Integer(0, 1).Number(1, 0.5f).Boolean(2, true); }, true,
         {},
         [](PLAYER& c) {
             // The three refused calls before this one took no slot, so the first accepted one
             // lands in slot 0. The assertion guards the reads of that slot below.
             ASSERT_EQ(c.CountActiveSlots(), 1u);
             EXPECT_EQ(c.blendSlots[0].animation, 1);
             EXPECT_EQ(c.blendSlots[0].loop, 1);
             // A node list of -1 marks a whole-body slot.
             EXPECT_EQ(c.blendSlots[0].nodeList, -1);
         }},
        {"_SetAnimationBlendFactor", [](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, -0.25f); }, false,
         {"Blending < 0.f or > 1.f"}, [](PLAYER& c) { EXPECT_EQ(c.animations[0].factor, 1.0f); }},
        {"_SetAnimationBlendFactor", [](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, 0.25f); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animations[0].factor, 0.25f); }},
        {"_SetAnimationBlendFactor", [](SCENE_ARGS& a) { a.Integer(0, 2).Number(1, 0.25f); }, false, {}, nullptr},
        {"_SetAnimationSpeedActive", [](SCENE_ARGS& a) { a.Integer(0, 1).Boolean(1, false); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animations[1].flags & CHARACTER_ANIMATION::kVelocityActive, 0); }},
        {"_SetAnimationSpeedActive", [](SCENE_ARGS& a) { a.Integer(0, 7).Boolean(1, true); }, false,
         {"Animation doesn't exist!!"}, nullptr},
        {"_SetAnimationFunctionActive", [](SCENE_ARGS& a) { a.Integer(0, 0).Boolean(1, true); }, true, {},
         [](PLAYER& c) { EXPECT_NE(c.animations[0].flags & CHARACTER_ANIMATION::kFunctionActive, 0); }},
        {"_SetAnimationFunctionActive", [](SCENE_ARGS& a) { a.Integer(0, -1).Boolean(1, true); }, false,
         {"Animation doesn't exist!!"}, nullptr},
        {"_BlendingPrevious", [](SCENE_ARGS& a) { a.Number(0, 256.0f); }, false, {"Blending < 0 or > 255 frames"},
         nullptr},
        // The current group is empty: both fade fields become 0.
        {"_BlendingPrevious", [](SCENE_ARGS& a) { a.Number(0, 10.0f); }, true, {},
         [](PLAYER& c) {
             // The slot added earlier in the table has not been made previous by any row, so there
             // is nothing to fade out. The length 10 is in range, so the call still succeeds, but
             // it is not stored.
             EXPECT_EQ(c.blendPreviousFrames, 0.0f);
             EXPECT_EQ(c.blendPreviousRemaining, 0.0f);
         }},
        {"_SetAnimControl", [](SCENE_ARGS& a) { a.Integer(0, 1); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animationControl, 1); }},
        // Outside the blender's animations the control index is refused.
        {"_SetAnimControl", [](SCENE_ARGS& a) { a.Integer(0, 2); }, false, {},
         [](PLAYER& c) { EXPECT_EQ(c.animationControl, 1); }},
        {"_SetAnimationPointLoop", [](SCENE_ARGS& a) { a.Integer(0, 0).Integer(1, 29); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animations[0].loopPoint, 29); }},
        {"_SetAnimationPointLoop", [](SCENE_ARGS& a) { a.Integer(0, 0).Integer(1, 30); }, false,
         {"PointLoop < 0 or > max frame"}, [](PLAYER& c) { EXPECT_EQ(c.animations[0].loopPoint, 29); }},
        {"_SetAnimationPointLoop", [](SCENE_ARGS& a) { a.Integer(0, 1).Integer(1, -1); }, false,
         {"PointLoop < 0 or > max frame"}, nullptr},
        {"_GetAnimationTotalFrame", [](SCENE_ARGS& a) { a.Integer(0, 1); }, true, {},
         [](PLAYER&) { EXPECT_EQ(MainVMThread->result.AsFloat(), 60.0f); }},
        {"_GetAnimationTotalFrame", [](SCENE_ARGS& a) { a.Integer(0, 2); }, false, {}, nullptr},
        {"_GetAnimationTotalTime", [](SCENE_ARGS& a) { a.Integer(0, 1); }, true, {},
         [](PLAYER&) { EXPECT_EQ(MainVMThread->result.AsFloat(), 2.0f); }},
        {"_GetAnimationTotalTime", [](SCENE_ARGS& a) { a.Integer(0, 2); }, false, {}, nullptr},
        {"_GetAnimationName", [](SCENE_ARGS& a) { a.Integer(0, 1); }, true, {},
         [](PLAYER&) {
             // The type is asserted before the value is read as a string; a failure here leaves
             // this check, and the remaining cases still run.
             ASSERT_EQ(MainVMThread->result.type, TYPE_STRING);
             EXPECT_TRUE(MainVMThread->result.GetString()->EqualsText("run.qza"));
         }},
        {"_GetAnimationName", [](SCENE_ARGS& a) { a.Integer(0, 2); }, false, {}, nullptr},
        {"_GetAnimation", [](SCENE_ARGS& a) { a.Text(0, "../walk.qza").Boolean(1, false); }, false,
         {"Animation refused (outside the data folder) : ../walk.qza"},
         [](PLAYER& c) { EXPECT_EQ(c.animations.size(), 2u); }},
        {"_CheckAnimation", [](SCENE_ARGS& a) { a.Text(0, "walk.qza"); }, true, {},
         [](PLAYER& c) {
             ASSERT_EQ(MainVMThread->result.type, TYPE_LIST);
             LIST* list = MainVMThread->result.GetList();
             ASSERT_EQ(list->Count(), 2u);
             EXPECT_TRUE(list->At(0).GetBoolean());
             EXPECT_FALSE(list->At(1).GetBoolean());
             // Asking about a file adds no record: the count stays at the two loaded in SetUp.
             EXPECT_EQ(c.animations.size(), 2u);
         }},
        {"_IsBlendingPrevious", [](SCENE_ARGS&) {}, true, {},
         [](PLAYER&) { EXPECT_FALSE(MainVMThread->result.GetBoolean()); }},
        {"_TakeAnimForce", [](SCENE_ARGS& a) { a.Boolean(0, false); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.takeAnimationForce, 0); }},
        {"_TakeAnimForce", [](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {}, nullptr},
    };
    // The last two functions work as a pair: the first marks the output's length before a call,
    // the second returns the lines printed after that mark, with the engine's trace lines taken
    // out so that they don't count as messages.
    RunCallCases(
        cases, *character, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
        [this] { return Output().size(); }, [this](size_t before) { return WithoutEngineTrace(OutputSince(before)); });
}

TEST_F(CharacterAnimationNativesTest, FullSlotsRefuseWholeBodyAndPartialAnimationsAlike)
{
    // Animations 0 and 1 alternate until the table is full, which also shows that one animation
    // may hold many slots at once.
    for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i) {
        SCENE_ARGS args;
        args.Integer(0, int32_t(i % 2)).Number(1, 1.0f).Boolean(2, false);
        ASSERT_TRUE(Call("_AddAnimationBlending", args));
    }
    SCENE_ARGS whole;
    whole.Integer(0, 0).Number(1, 1.0f).Boolean(2, false);
    // The mark is taken after the filling calls, so the comparison below covers the refused call's
    // output alone.
    size_t before = Output().size();
    EXPECT_FALSE(Call("_AddAnimationBlending", whole));
    // The whole vector is compared, so a second line would fail the test too. The leading newline
    // belongs to the message.
    EXPECT_EQ(OutputSince(before), Lines{"\n!!!!To many anim blend !!!!"});
    SCENE_ARGS partial;
    partial.Integer(0, 0).Number(1, 1.0f).Integer(2, 0).Boolean(3, false);
    EXPECT_FALSE(Call("_AddPartialAnimation", partial));
    // The count still equals the capacity after both refusals.
    EXPECT_EQ(character->CountActiveSlots(), PLAYER::kBlendSlots);
    // The played animations are listed in slot order.
    SCENE_ARGS none;
    ASSERT_TRUE(Call("_GetPlayedAnimations", none));
    LIST* played = MainVMThread->result.GetList();
    // A wrong count stops the test here, before the loop compares the entries with the 0, 1, 0, 1
    // pattern used to fill the slots.
    ASSERT_EQ(played->Count(), PLAYER::kBlendSlots);
    for (uint32_t i = 0; i < played->Count(); ++i)
        EXPECT_EQ(played->At(i).AsInteger(), int32_t(i % 2));
}

// The window [f1, f2] meets an advance (a, b) when a bound lies in [a, b)
// or the advance lies inside the window; a wrap adds the tail of the range
// before the start, a pass over the end the run from the loop point.
TEST_F(CharacterAnimationNativesTest, TheFrameWindowFollowsTheAdvanceOfTheClock)
{
    // The clock moves from previous to current, first and last bound the window asked about, and
    // passed is the expected answer.
    struct CASE {
        float previous, current, first, last;
        bool passed;
    };
    // From 9 to 11 the bound 10 is crossed. From 10.5 to 11 neither 10 nor 12 is crossed, yet the
    // move lies within the window. A previous frame of -2 stands for a wrap in the 30-frame
    // animation: -2 + 30 = 28, so the tail from 28 to 30 counts and meets the window at 28. From 3
    // to 5 there is no wrap, so the same window is not met.
    const CASE cases[] = {
        {9.0f, 11.0f, 10.0f, 12.0f, true},     // the first bound passed
        {12.5f, 14.0f, 10.0f, 12.0f, false},   // the window lies behind
        {10.5f, 11.0f, 10.0f, 12.0f, true},    // the advance inside the window
        {-2.0f, 1.0f, 28.0f, 29.0f, true},     // after a wrap: (28, 30)
        {3.0f, 5.0f, 28.0f, 29.0f, false},
    };
    SCENE_ARGS add;
    add.Integer(0, 0).Number(1, 1.0f).Boolean(2, true);
    ASSERT_TRUE(Call("_AddAnimationBlending", add));
    // The blender numbers its clocks by the record's blenderIndex, which must be used here instead
    // of the record's own index.
    qzcClock* clock = character->blender->GetClock(character->animations[0].blenderIndex);
    ASSERT_NE(clock, nullptr);
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current << " in [" << c.first << ", " << c.last
                                        << "]");
        // Both ends of the advance are set by hand, the current frame on the clock and the
        // previous one on the record. No update runs between this and the call, so the answer
        // depends on these numbers alone.
        clock->SetCurrentFrame(c.current);
        character->animations[0].previousFrame = c.previous;
        SCENE_ARGS args;
        args.Integer(0, 0).Number(1, c.first).Number(2, c.last);
        ASSERT_TRUE(Call("_InAnimationFrame", args));
        EXPECT_EQ(MainVMThread->result.GetBoolean(), c.passed);
    }
    SCENE_ARGS unknown;
    // No record has index 5. The call fails with a message, which differs from succeeding with the
    // answer false.
    unknown.Integer(0, 5).Number(1, 0.0f).Number(2, 1.0f);
    const size_t before = Output().size();
    EXPECT_FALSE(Call("_InAnimationFrame", unknown));
    EXPECT_EQ(OutputSince(before), Lines{"\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!"});
}

// Slots lie in one array as three runs: static slots from 0 up to staticSlotCount, previous ones
// from there up to currentSlotStart, and current ones after that. The rows move these two bounds,
// and new slots join the current run at the end.
TEST_F(CharacterAnimationNativesTest, SlotGroupsMoveAsTheGroupRowsSay)
{
    // A failed assertion inside this function or the next one returns from that function, not from
    // the test, so later steps still run and may fail as a consequence.
    auto add = [this](int32_t animation) {
        SCENE_ARGS args;
        args.Integer(0, animation).Number(1, 1.0f).Boolean(2, true);
        ASSERT_TRUE(Call("_AddAnimationBlending", args));
    };
    // A negative length means that no argument is passed, which leaves 0 usable as a real fade
    // length.
    auto row = [this](const char* name, float frames = -1.0f) {
        SCENE_ARGS args;
        if (frames >= 0.0f)
            args.Number(0, frames);
        ASSERT_TRUE(Call(name, args));
    };
    add(0);
    row("_StaticAnimation");
    // The single current slot becomes static, so both bounds go from 0 to 1 and the previous and
    // current runs are empty.
    EXPECT_EQ(character->staticSlotCount, 1);
    EXPECT_EQ(character->currentSlotStart, 1);
    // These take slots 1 and 2 as the current run. Making them previous moves the current start
    // from 1 to 3, while the static count stays 1.
    add(1);
    add(0);
    row("_CurrentAnimation");
    // The current run moved down over the (empty) previous group.
    EXPECT_EQ(character->currentSlotStart, 3);
    // Slot 3 starts the new current run. With slots 1 and 2 now previous, there is a group to
    // fade, so the length 12 is kept.
    add(1);
    row("_BlendingPrevious", 12.0f);
    EXPECT_EQ(character->blendPreviousFrames, 12.0f);
    // The remaining length starts at the full 12 frames, and with no update in between
    // _GetBlendingPrevious answers the same number.
    EXPECT_EQ(character->blendPreviousRemaining, 12.0f);
    SCENE_ARGS none;
    ASSERT_TRUE(Call("_IsBlendingPrevious", none));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(Call("_GetBlendingPrevious", none));
    EXPECT_EQ(MainVMThread->result.AsFloat(), 12.0f);
    row("_ResetAnimations");
    // Only the static slot plays on.
    EXPECT_EQ(character->CountActiveSlots(), 1u);
    // The reset drops slots 1 to 3 and ends the fade with them, since its previous group is gone.
    // The current start falls back to the static count, 1.
    EXPECT_EQ(character->blendPreviousRemaining, 0.0f);
    EXPECT_EQ(character->currentSlotStart, 1);
    // Every animation removed: no slot is left naming a removed record.
    row("_RemoveAllAnimations");
    // Unlike the reset, removing the animations takes the static slot as well.
    EXPECT_EQ(character->CountActiveSlots(), 0u);
    EXPECT_TRUE(character->animations.empty());
    // The row has no answer, and the shared result says so instead of still holding a value from
    // an earlier row.
    EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
}

} // namespace

namespace {

// A script's NaN (the square root of -1) passes no range check: the fade
// of the previous animations, a slot's weight and a blend factor refuse it
// (the call fails), and the fade fields keep the value set before.
TEST_F(CharacterAnimationNativesTest, AScriptsNaNIsRefusedByTheFadeWeightAndFactorRows)
{
    // Frame 1 loads the animation and sets up slots and fade with valid numbers; frames 2, 3 and 4
    // each hand the NaN to a different row. The print stands after the cases, so a frame whose
    // call fails stops before reaching it, and an "accepted" line proves that the frame's calls
    // went through.
    PLAYER* scripted = MakeCharacter("set frames 0\n"
                                     "set nan squareroot -1\n"
                                     "set a 0\n"
                                     "to frame [\n"
                                     "  set frames frames + 1\n"
                                     "  cases frames = 1 [\n"
                                     "          set a _GetAnimation \"walk.qza\" false\n"
                                     "          _AddAnimationBlending a 1 true\n"
                                     "          _AddAnimationBlending a 1 true\n"
                                     "          _BlendingPrevious 10\n"
                                     "        ]\n"
                                     "        frames = 2 [ _BlendingPrevious nan ]\n"
                                     "        frames = 3 [ _SetAnimationBlendFactor a nan ]\n"
                                     "        frames = 4 [ _AddAnimationBlending a nan true ]\n"
                                     "  end\n"
                                     "  _Print [\"accepted \" frames]\n"
                                     "]\n"
                                     "_SetOnFrame @frame\n",
                                     "N.logo");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    ASSERT_TRUE(scripted->LoadSkin("skin.qzs"));
    // The mark comes before frame 1, because that frame's "accepted 1" is part of the expected
    // output.
    const size_t before = Output().size();
    // The step is 0 seconds, so the fade does not count down between frames and the fields can be
    // compared for exact equality.
    Update(*scripted, 0.0f);
    // Whatever frame 1 leaves is the reference for the later frames, so the loop does not depend
    // on a particular fade length.
    const float frames = scripted->blendPreviousFrames, remaining = scripted->blendPreviousRemaining;
    // Counting starts at 2 to match the script's own frames variable, which the first update has
    // already set to 1.
    for (int frame = 2; frame <= 4; ++frame) {
        Update(*scripted, 0.0f);
        EXPECT_FALSE(std::isnan(scripted->blendPreviousFrames)) << frame;
        EXPECT_EQ(scripted->blendPreviousFrames, frames) << frame;
        EXPECT_EQ(scripted->blendPreviousRemaining, remaining) << frame;
    }
    std::vector<std::string> accepted;
    // Refused calls may print lines of their own, so just those that begin with "accepted" are
    // collected.
    for (const std::string& line : OutputSince(before))
        if (line.rfind("accepted", 0) == 0)
            accepted.push_back(line);
    // A NaN let through by the blend factor row, for example, would add "accepted 3" here, even
    // though the fade fields checked above would not show it.
    EXPECT_EQ(accepted, Lines{"accepted 1"}) << RawOutput();
}

// Animation functions take three parameters: the animation function row
// names the others, the on-frame row refuses them silently and takes any
// value that is not a function.
TEST_F(CharacterAnimationNativesTest, AnimationFunctionsTakeThreeParameters)
{
    PLAYER* scripted = MakeCharacter("to three a b c [ return 0 ]\nto one a [ return 0 ]\n", "F.logo");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    ASSERT_TRUE(scripted->LoadSkin("skin.qzs"));
    int32_t index = -1;
    // This character has a single record, so index 1 is already unknown here, unlike in the tests
    // that use the character from SetUp.
    ASSERT_TRUE(scripted->LoadAnimation("walk.qza", index, false));
    // Call sends its rows to this member. Without the assignment they would act on the character
    // from SetUp, while the checks look at scripted.
    character = scripted;
    // Puts one of the script's functions in argument i, emptying that argument first. The function
    // is looked up in the scripted character's own script, where "three" and "one" are defined.
    auto function = [scripted](SCENE_ARGS& args, int i, const char* name) {
        args.values[i].Clear();
        args.values[i].SetFunction(nullptr, scripted->GetScript()->FindFunction(name));
    };
    // The order matters here too. The refused "one" must come before the accepted "three", since
    // it expects functionNotSaved to be 1 and an on-frame entry of TYPE_NONE. The last case then
    // puts the number 5 over the function just stored, a value the _SetAnimationFunction row
    // refuses.
    const CALL_CASE<PLAYER> cases[] = {
        {"_SetAnimationFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0); function(a, 1, "one"); }, false,
         {"need 3 parameters!!"}, [](PLAYER& c) { EXPECT_EQ(c.animations[0].functionNotSaved, 1); }},
        {"_SetAnimationFunction", [&](SCENE_ARGS& a) { a.Integer(0, 1); function(a, 1, "three"); }, false,
         {"Animation doesn't exist!!"}, nullptr},
        {"_SetAnimationFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, 5.0f); }, false, {}, nullptr},
        {"_SetAnimationFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0); function(a, 1, "three"); }, true, {},
         [](PLAYER& c) {
             EXPECT_EQ(c.animations[0].function.type, TYPE_FUNCTION);
             // Accepting the function clears the flag that was still 1 after the refused one.
             EXPECT_EQ(c.animations[0].functionNotSaved, 0);
         }},
        {"_SetAnimationOnFrameFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0); function(a, 1, "one"); }, false, {},
         [](PLAYER& c) { EXPECT_EQ(c.animationFrameFunctions.At(0).type, TYPE_NONE); }},
        {"_SetAnimationOnFrameFunction", [&](SCENE_ARGS& a) { a.Integer(0, 1); function(a, 1, "three"); }, false,
         {"Animation doesn't exist"}, nullptr},
        {"_SetAnimationOnFrameFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0); function(a, 1, "three"); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animationFrameFunctions.At(0).type, TYPE_FUNCTION); }},
        {"_SetAnimationOnFrameFunction", [&](SCENE_ARGS& a) { a.Integer(0, 0).Number(1, 5.0f); }, true, {},
         [](PLAYER& c) { EXPECT_EQ(c.animationFrameFunctions.At(0).AsInteger(), 5); }},
    };
    RunCallCases(
        cases, *scripted, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
        [this] { return Output().size(); }, [this](size_t before) { return WithoutEngineTrace(OutputSince(before)); });
}

} // namespace
