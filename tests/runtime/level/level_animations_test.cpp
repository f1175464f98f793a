// The level's animation plays against frames worked out here from the
// rules: a play advances its animation's first clock by the frame time
// each update, wraps by the end frame when it loops (the clock's own
// out-of-range mode then folding what lies below a range start), stops at
// the first frame or at end - 1 otherwise and goes one update later; plays
// backwards, between two frames, on another hierarchy; a new play on a
// node replaces the old; the on-frame function gets the frames counted from
// the range start; the window test; the animated texture on an animation's
// clock; registration by file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/level/animation_frames.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/level/level_animation_fixture.h"

namespace {

// Tolerance for frames reached by adding float steps, far below the smallest step used here, 0.6.
// Frames that are set outright, such as a stop on the last one, are compared more strictly.
constexpr float kNear = 1e-3f;

// The clock's fold of a frame below its range start (the engine clock's
// documented rule), worked out here.
float FoldBelowStart(float frame, float start, float end, qzOutOfRangeType before)
{
    // Only the lower side is folded here; callers have already wrapped the frame by the end.
    if (frame >= start)
        return frame;
    // With a start of 10, frame 0 becomes 10.
    if (before == qzORT_CLAMP)
        return start;
    // Counts the distance below the start back from the end: for the range 10 to 30, frame 0 lies
    // 10 below and becomes 30 - 10 = 20, and 4.6 lies 5.4 below and becomes 24.6.
    return end - std::fmod(start - frame, end - start);
}

} // namespace

// Follows one play to its end. The end frame 30 is never shown: the play stops on 29, stays in the
// list for that update marked as finished, and is dropped by the next.
TEST_F(LevelAnimationTest, AForwardPlayOfZeroToThirtyEndsOnTwentyNineAndGoesOneUpdateLater)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    const int32_t swing = Load("swing.qz");
    ASSERT_TRUE(Play("door", swing, false, false));
    ASSERT_EQ(level->animationPlays.size(), 1u);
    EXPECT_FLOAT_EQ(Clock(swing)->GetCurrentFrame(), 0.0f);
    EXPECT_EQ(level->animationPlays[0].start, 0u);
    EXPECT_EQ(level->animationPlays[0].end, 30u);
    // 1.5 frames an update: 1.5, 3, ... 28.5, then 30 reaches the end.
    float expected = 0.0f;
    // Nineteen steps of 1.5 reach 28.5, the last frame below the end. Being past 28 is not enough
    // to finish.
    for (int step = 1; step <= 19; ++step) {
        Step(1.5f);
        expected += 1.5f;
        ASSERT_EQ(level->animationPlays.size(), 1u) << step;
        EXPECT_NEAR(Clock(swing)->GetCurrentFrame(), expected, kNear) << step;
        EXPECT_EQ(level->animationPlays[0].finished, 0) << step;
    }
    Step(1.5f);
    ASSERT_EQ(level->animationPlays.size(), 1u);
    EXPECT_FLOAT_EQ(Clock(swing)->GetCurrentFrame(), 29.0f);
    EXPECT_FLOAT_EQ(level->animationPlays[0].currentFrame, 29.0f);
    EXPECT_EQ(level->animationPlays[0].finished, 1);
    // This update only removes the play. The clock must keep frame 29 and not go back to the
    // start.
    Step(1.5f);
    EXPECT_TRUE(level->animationPlays.empty());
    EXPECT_FLOAT_EQ(Clock(swing)->GetCurrentFrame(), 29.0f);
}

struct LOOP_CASE {
    float start;
    qzOutOfRangeType before;
};

// GoogleTest finds this overload through the type of its argument and uses it to describe the
// case. The cast prints the mode as a number.
void PrintTo(const LOOP_CASE& c, std::ostream* out) { *out << "start " << c.start << ", before " << int(c.before); }

class LevelAnimationLoopTest : public LevelAnimationTest, public ::testing::WithParamInterface<LOOP_CASE> {};

TEST_P(LevelAnimationLoopTest, ALoopWrapsByTheEndFrameAndTheClockFoldsWhatLiesBelowItsStart)
{
    const LOOP_CASE c = GetParam();
    const float end = 30.0f;
    SaveAnimation("turn.qz", c.start, end, c.before, qzORT_LOOP);
    Start();
    const int32_t turn = Load("turn.qz");
    ASSERT_TRUE(Play("door", turn, false, true));
    // The restart puts the clock on frame 0, folded into the range.
    float frame = FoldBelowStart(0.0f, c.start, end, c.before);
    EXPECT_NEAR(Clock(turn)->GetCurrentFrame(), frame, kNear);
    for (int step = 0; step < 12; ++step) {
        // Each step starts from the clock's folded frame, not from the frame the play recorded.
        // One subtraction is enough, since a step of 7.3 is shorter than the end frame.
        float f = frame + 7.3f;
        if (f >= end)
            f -= end;
        // A step that never lands on the end itself, where rounding decides.
        Step(7.3f);
        ASSERT_EQ(level->animationPlays.size(), 1u);
        const ANIMATION_PLAY& play = level->animationPlays[0];
        // The play keeps the wrapped frame before the clock folds it, so the two differ below the
        // start: 1.9 in the play against 10 on a clamped clock.
        EXPECT_NEAR(play.currentFrame, f, kNear) << step;
        frame = FoldBelowStart(f, c.start, end, c.before);
        EXPECT_NEAR(Clock(turn)->GetCurrentFrame(), frame, kNear) << step;
        EXPECT_EQ(play.finished, 0);
    }
}

// With start 0 nothing falls below the range, so the wrap acts alone. The two cases with start 10
// differ only in how the clock treats frames under it.
INSTANTIATE_TEST_SUITE_P(Ranges, LevelAnimationLoopTest,
                         ::testing::Values(LOOP_CASE{0.0f, qzORT_CLAMP}, LOOP_CASE{10.0f, qzORT_CLAMP},
                                           LOOP_CASE{10.0f, qzORT_LOOP}));

// A backward play begins one frame short of the end, 30 - 1 = 29, and stops on the range's own
// first frame, 5, not on 0.
TEST_F(LevelAnimationTest, AReversePlayWithRestartStartsAtTheEndLessOneAndStopsAtTheFirstFrame)
{
    SaveAnimation("late.qz", 5.0f, 30.0f);
    Start();
    const int32_t late = Load("late.qz");
    // Moved away first: the restart puts it back.
    level->LoadedAnimation(late);
    // Load only registers the file; the LoadedAnimation call above is what makes a clock exist to
    // be moved.
    Clock(late)->SetCurrentFrame(12.0f);
    ASSERT_TRUE(Play("door", late, true, false));
    EXPECT_FLOAT_EQ(Clock(late)->GetCurrentFrame(), 29.0f);
    EXPECT_EQ(level->animationPlays[0].start, 5u);
    // From 29 the steps give 19 and 9, both still inside the range. The third would give -1, which
    // is below 5, so the play stops on 5.
    for (float expected : {19.0f, 9.0f}) {
        Step(10.0f);
        EXPECT_NEAR(Clock(late)->GetCurrentFrame(), expected, kNear);
        EXPECT_EQ(level->animationPlays[0].finished, 0);
    }
    Step(10.0f);
    EXPECT_FLOAT_EQ(Clock(late)->GetCurrentFrame(), 5.0f);
    EXPECT_EQ(level->animationPlays[0].finished, 1);
    Step(10.0f);
    EXPECT_TRUE(level->animationPlays.empty());
}

// `from` and `to` count from the range start, while `frames` holds frames of the clock. With a
// range start of 5, playing 20 to 10 runs the clock from 25 down to 15.
struct SPAN_CASE {
    float rangeStart;
    int32_t from, to;
    std::vector<float> frames;  // after each step of 4 frames; the last one finishes
};

void PrintTo(const SPAN_CASE& c, std::ostream* out)
{
    *out << "range start " << c.rangeStart << ", frames " << c.from << " to " << c.to;
}

class LevelAnimationSpanTest : public LevelAnimationTest, public ::testing::WithParamInterface<SPAN_CASE> {};

// The row takes no direction; it follows from the order of the two frames. The play's start and
// end are stored in rising order either way, so only `reverse` tells a play of 20 to 10 from one
// of 10 to 20.
TEST_P(LevelAnimationSpanTest, FrameToFramePlaysBetweenTheTwoFramesInTheirOrder)
{
    const SPAN_CASE c = GetParam();
    SaveAnimation("span.qz", c.rangeStart, 30.0f);
    Start();
    const int32_t span = Load("span.qz");
    LEVEL_ARGS args;
    args.Text(0, "door").Number(1, float(span)).Boolean(3, false);
    // The two frames travel as one list in slot 2, first frame first. Swapping them turns the
    // direction round.
    LIST* frames = NewList(args.values[2]);
    frames->At(frames->AddSlot()).SetFloat(float(c.from));
    frames->At(frames->AddSlot()).SetFloat(float(c.to));
    ASSERT_TRUE(Row("_PlayAnimationFrameToFrame", args));
    ASSERT_EQ(level->animationPlays.size(), 1u);
    const ANIMATION_PLAY& play = level->animationPlays[0];
    EXPECT_EQ(play.reverse, c.to < c.from ? 1 : 0);
    EXPECT_EQ(play.start, uint32_t(c.rangeStart) + uint32_t(std::min(c.from, c.to)));
    EXPECT_EQ(play.end, uint32_t(c.rangeStart) + uint32_t(std::max(c.from, c.to)));
    // The clock starts on the first frame given, even when playing backwards; the end-less-one
    // rule applies to a forward stop, not to this start.
    EXPECT_FLOAT_EQ(Clock(span)->GetCurrentFrame(), c.rangeStart + float(c.from));
    for (size_t i = 0; i < c.frames.size(); ++i) {
        Step(4.0f);
        ASSERT_EQ(level->animationPlays.size(), 1u);
        EXPECT_NEAR(Clock(span)->GetCurrentFrame(), c.frames[i], kNear) << i;
        // Only the last expected frame may mark the play as finished. Backwards from 25 by 4: 21,
        // 17, then 13 falls below 15 and stops on it.
        EXPECT_EQ(level->animationPlays[0].finished, i + 1 == c.frames.size() ? 1 : 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, LevelAnimationSpanTest,
    ::testing::Values(SPAN_CASE{0.0f, 20, 10, {16.0f, 12.0f, 10.0f}},   // backwards: 8 < 10 stops on 10
                      SPAN_CASE{5.0f, 20, 10, {21.0f, 17.0f, 15.0f}},   // from 25 down to 15
                      SPAN_CASE{0.0f, 10, 20, {14.0f, 18.0f, 19.0f}})); // forwards: 22 stops on 20 - 1

// The file has 30 frames, so 31 is one past the end and -1 is below the start. The first frame, 2,
// is valid in both calls, which leaves the second as the cause. Looping is on and does not make an
// outside frame acceptable.
TEST_F(LevelAnimationTest, FrameToFramePastTheRangeEndAddsNoPlay)
{
    SaveAnimation("span.qz", 0.0f, 30.0f);
    Start();
    const int32_t span = Load("span.qz");
    for (int32_t to : {31, -1}) {
        LEVEL_ARGS args;
        args.Text(0, "door").Number(1, float(span)).Boolean(3, true);
        LIST* frames = NewList(args.values[2]);
        frames->At(frames->AddSlot()).SetFloat(2.0f);
        frames->At(frames->AddSlot()).SetFloat(float(to));
        EXPECT_FALSE(Row("_PlayAnimationFrameToFrame", args)) << to;
        EXPECT_TRUE(level->animationPlays.empty()) << to;
    }
}

// A node carries one play and an animation has one play, so a new one pushes out whichever old one
// shares either. Step by step: "one" on door, replaced by "two"; "one" on lid makes two plays;
// "one" on arm takes the place of the play on lid, and the count stays at 2.
TEST_F(LevelAnimationTest, ANewPlayOnANodeOrOfAnAnimationReplacesTheOld)
{
    SaveAnimation("one.qz", 0.0f, 30.0f);
    SaveAnimation("two.qz", 0.0f, 20.0f);
    Start();
    const int32_t one = Load("one.qz");
    const int32_t two = Load("two.qz");
    ASSERT_TRUE(Play("door", one, false, true));
    ASSERT_TRUE(Play("door", two, false, true));
    ASSERT_EQ(level->animationPlays.size(), 1u);
    EXPECT_EQ(level->animationPlays[0].animation.get(), level->GetAnimation(two));
    ASSERT_TRUE(Play("lid", one, false, true));
    ASSERT_EQ(level->animationPlays.size(), 2u);
    // The same animation on another node: the play moves there.
    ASSERT_TRUE(Play("arm", one, false, true));
    ASSERT_EQ(level->animationPlays.size(), 2u);
    EXPECT_EQ(level->animationPlays[1].node.get(), level->FindMesh("arm"));
    // The animation's controllers went to the node's tree.
    qzcNode* arm = level->FindMesh("arm");
    // The pointers are equal: the node uses the animation's controller itself, not a copy, and so
    // does its child "hand".
    EXPECT_EQ(arm->GetPRS(), level->GetAnimation(one)->Find("arm")->GetPRS());
    EXPECT_EQ(level->FindMesh("hand")->GetPRS(), level->GetAnimation(one)->Find("hand")->GetPRS());
    const std::vector<std::string> changed = [&] {
        std::vector<std::string> names;
        for (int32_t i = 0; i < level->changedNodes.size(); ++i)
            names.push_back(level->changedNodes[i]->GetName());
        return names;
    }();
    // Nodes appear once, in the order they were first touched, with the children of each played
    // node. "door" was played twice and is listed once, and "lid" stays although its play has
    // moved on and the animation has no node of that name.
    EXPECT_EQ(changed, (std::vector<std::string>{"door", "hinge", "lid", "arm", "hand"}));
}

TEST_F(LevelAnimationTest, OnAnotherHierarchyTheTargetTakesTheSourcesControllers)
{
    SaveAnimation("reach.qz", 0.0f, 30.0f);
    Start();
    const int32_t reach = Load("reach.qz");
    LEVEL_ARGS args;
    LIST* nodes = NewList(args.values[0]);
    // The first name is looked up in the animation, the second in the level.
    core_natives::AppendText(*nodes, "arm");
    core_natives::AppendText(*nodes, "leg");
    args.Number(1, float(reach)).Boolean(2, false).Boolean(3, false);
    std::vector<std::string> out;
    ASSERT_TRUE(Row("_PlayAnimationOnNode", args, &out));
    EXPECT_TRUE(out.empty());
    qzcScene* animation = level->GetAnimation(reach);
    // Controllers are paired by place in the tree and not by name, so "hand" drives "foot". The
    // source nodes of the same names in the level must stay untouched.
    EXPECT_EQ(level->FindMesh("leg")->GetPRS(), animation->Find("arm")->GetPRS());
    EXPECT_EQ(level->FindMesh("foot")->GetPRS(), animation->Find("hand")->GetPRS());
    EXPECT_EQ(level->FindMesh("arm")->GetPRS(), nullptr);
    EXPECT_EQ(level->FindMesh("hand")->GetPRS(), nullptr);
    ASSERT_EQ(level->animationPlays.size(), 1u);
    EXPECT_EQ(level->animationPlays[0].node.get(), level->FindMesh("leg"));
    // Trees of different sizes are reported and still played.
    LEVEL_ARGS uneven;
    LIST* pair = NewList(uneven.values[0]);
    core_natives::AppendText(*pair, "arm");
    // "arm" has a child and "lid" has none, so the trees cannot match node for node. The row warns
    // and still answers true.
    core_natives::AppendText(*pair, "lid");
    uneven.Number(1, float(reach)).Boolean(2, false).Boolean(3, false);
    ASSERT_TRUE(Row("_PlayAnimationOnNode", uneven, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Warning!!! Number of children nodes differs :", "arm", " and ", "lid", ""}));
}

TEST_F(LevelAnimationTest, TheOnFrameFunctionGetsTheFramesCountedFromTheRangeStart)
{
    SaveAnimation("late.qz", 5.0f, 30.0f);
    // "seen" takes the three values the level passes and prints them; "two" exists only to be
    // refused. The final print shows that the script ran through, since a failure earlier would
    // keep "set" from the output.
    Start("to seen p c l [ _Print p _Print c _Print l ]\n"
          "to two a b [ _Print a ]\n"
          "set late _GetAnimation \"late.qz\" false\n"
          "_SetAnimationOnFrameFunction late @seen\n"
          "_Print \"set\"\n");
    const std::vector<std::string> started = Output();
    ASSERT_NE(std::find(started.begin(), started.end(), "set"), started.end()) << RawOutput();
    EXPECT_EQ(level->animationFunctions.Count(), 1u);
    // Two parameters and self: refused without a message, the slot keeps
    // its function.
    LEVEL_ARGS two;
    two.Number(0, 0.0f);
    two.values[1].SetFunction(nullptr, SCRIPT_VALUE::Links().findFunction(level->GetProcess(), "two"));
    // Makes sure the lookup found "two", so that the refusal is about its parameters and not about
    // a missing function.
    ASSERT_NE(two.values[1].GetFunction(), nullptr);
    std::vector<std::string> refused;
    EXPECT_FALSE(Row("_SetAnimationOnFrameFunction", two, &refused));
    EXPECT_TRUE(refused.empty());
    LEVEL_ARGS get;
    get.Number(0, 0.0f);
    ASSERT_TRUE(Row("_GetAnimationOnFrameFunction", get));
    ASSERT_EQ(MainVMThread->result.type, TYPE_FUNCTION);
    // Three parameters plus self make 4. A count of 3 would mean that "two" had replaced "seen".
    EXPECT_EQ(MainVMThread->result.GetFunction()->parameterCount, 4);
    ASSERT_TRUE(Play("door", 0, false, false));
    // Frame 0 lies below the range: the clamped clock starts on 5.
    const float start = 5.0f;
    float previous = start;
    for (int step = 0; step < 3; ++step) {
        // Remembers how much was printed so far, so that the lines checked belong to this update
        // alone. Exactly three lines also means that the function ran once.
        const size_t before = Output().size();
        Step(3.0f);
        const std::vector<std::string> out = OutputSince(before);
        ASSERT_EQ(out.size(), 3u) << RawOutput();
        // The clock goes 5, 8, 11, 14 while the function is told 0 to 3, 3 to 6, 6 to 9. The third
        // number printed is the range's length, 30 - 5 = 25, in each update.
        const float current = previous + 3.0f;
        EXPECT_NEAR(std::stof(out[0]), previous - start, kNear);
        EXPECT_NEAR(std::stof(out[1]), current - start, kNear);
        EXPECT_NEAR(std::stof(out[2]), 30.0f - start, kNear);
        previous = current;
    }
}

// `previous` and `current` are frames of the clock, `a` and `b` count from the range start. With a
// start of 5, going from 9.5 to 12 covers 4.5 to 7 in the window's terms.
struct WINDOW_CASE {
    float previous, current;  // clock frames
    float a, b;
    bool expected;
};

// The case in words in the test's name (its padding bytes would change it
// from run to run).
void PrintTo(const WINDOW_CASE& c, std::ostream* out)
{
    *out << "frames " << c.previous << " to " << c.current << ", window " << c.a << " to " << c.b
         << (c.expected ? ", met" : ", not met");
}

// The window rule worked out here: frames from the range start S, end E.
bool Meets(float a, float b, float lo, float hi)
{
    // The span includes `lo` and excludes `hi`. The four terms are: window inside the span, its
    // first frame inside, its last frame inside, window around the span. The comparisons are
    // strict at `hi`, so for the span 4.5 to 7 a window of 4 to 7 is not met, while 4 to 8 is.
    return (a >= lo && b < hi) || (lo <= a && a < hi) || (lo <= b && b < hi) || (a <= lo && b > hi);
}

bool Oracle(float previous, float current, float s, float e, float a, float b)
{
    const float p = previous - s;
    // A clock that moved back counts as not having moved: from 20 to 8 with start 5 gives 15 and
    // 3, raised to 15, and the next test then answers false.
    const float c = std::max(current - s, p);
    // Steps inside one whole frame never meet a window: 9.5 to 9.8 becomes 4.5 to 4.8, and both
    // truncate to 4.
    if (std::trunc(c) == std::trunc(p))
        return false;
    // A step that begins on the range start also tests the far end. From 5 to 8 the position is 0
    // to 3, which misses the window 24 to 26, but the extra test at 25 lies inside it. Beginning
    // on 6 gives 1, so that test is left out.
    return Meets(a, b, p, c) || (p <= 0.0f && Meets(a, b, p + (e - s), e - s)) ||
           (c >= e - s && Meets(a, b, 0.0f, c - e - s));
}

class LevelAnimationWindowTest : public LevelAnimationTest, public ::testing::WithParamInterface<WINDOW_CASE> {};

// Builds one step by hand instead of updating the level, so that the two frames are exactly those
// of the case.
TEST_P(LevelAnimationWindowTest, TheWindowTestSeesTheLastStepOfTheFirstPlay)
{
    const WINDOW_CASE c = GetParam();
    const float s = 5.0f, e = 30.0f;
    // Clamping at both ends keeps a looping clock from folding the case that ends on frame 30.
    SaveAnimation("late.qz", s, e, qzORT_CLAMP, qzORT_CLAMP);
    Start();
    const int32_t late = Load("late.qz");
    ASSERT_TRUE(Play("door", late, false, true));
    LEVEL_ARGS at;
    at.Number(0, float(late)).Number(1, c.previous);
    ASSERT_TRUE(Row("_SetAnimationFrame", at));
    // The row before set the play's previous and current frame alike. Moving the clock directly
    // leaves the play's record behind, and that gap is the step the window test sees. The order
    // matters: setting the frame afterwards would close it.
    Clock(late)->SetCurrentFrame(c.current);
    // Checks the table against the rule first, so a mistyped case shows up here and not as a
    // failure of the level.
    ASSERT_EQ(Oracle(c.previous, c.current, s, e, c.a, c.b), c.expected);
    LEVEL_ARGS window;
    window.Number(0, float(late)).Number(1, c.a).Number(2, c.b);
    ASSERT_TRUE(Row("_InAnimationFrame", window));
    ASSERT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_EQ(MainVMThread->result.GetBoolean(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, LevelAnimationWindowTest,
                         ::testing::Values(WINDOW_CASE{9.5f, 12.0f, 5.0f, 6.0f, true},    // inside [4.5, 7)
                                           WINDOW_CASE{9.5f, 12.0f, 3.0f, 4.0f, false},   // before it
                                           WINDOW_CASE{9.5f, 9.8f, 4.0f, 5.0f, false},    // one whole frame
                                           WINDOW_CASE{20.0f, 8.0f, 1.0f, 20.0f, false},  // c < p: c = p
                                           WINDOW_CASE{5.0f, 8.0f, 24.0f, 26.0f, true},   // start wrap
                                           WINDOW_CASE{6.0f, 8.0f, 24.0f, 26.0f, false},  // p > 0: no wrap
                                           WINDOW_CASE{27.0f, 30.0f, -1.0f, 0.0f, true},  // end wrap [0, -10)
                                           WINDOW_CASE{27.0f, 29.0f, -1.0f, 0.0f, false}));

TEST_F(LevelAnimationTest, TheWindowTestAcrossTwoUpdates)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    const int32_t swing = Load("swing.qz");
    ASSERT_TRUE(Play("door", swing, false, false));
    LEVEL_ARGS at;
    at.Number(0, float(swing)).Number(1, 9.5f);
    ASSERT_TRUE(Row("_SetAnimationFrame", at));
    // The check inside is not a fatal one, because a fatal assertion returns without a value and
    // cannot stand in a lambda that answers one.
    const auto inWindow = [&] {
        LEVEL_ARGS window;
        window.Number(0, float(swing)).Number(1, 10.0f).Number(2, 12.0f);
        EXPECT_TRUE(Row("_InAnimationFrame", window));
        return MainVMThread->result.GetBoolean();
    };
    Step(1.7f);
    EXPECT_NEAR(Clock(swing)->GetCurrentFrame(), 11.2f, kNear);
    // The step from 9.5 to 11.2 passes frame 10, where the window opens.
    EXPECT_TRUE(inWindow());
    Step(0.6f);
    EXPECT_NEAR(Clock(swing)->GetCurrentFrame(), 11.8f, kNear);
    // 11.8 still lies between 10 and 12, but 11.2 and 11.8 are the same whole frame, so the second
    // update does not report it again.
    EXPECT_FALSE(inWindow());
}

TEST_F(LevelAnimationTest, AnAnimatedTextureFollowsTheAnimationsClock)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    qztPtr<qzcTextureAnimated> texture(static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated)));
    texture->SetName("flames");
    qzGetGfxHandle()->AddTexture(texture.get());
    const int32_t swing = Load("swing.qz");
    LEVEL_ARGS attach;
    attach.Text(0, "flames").Number(1, float(swing));
    ASSERT_TRUE(Row("_AttachAnimatedTextureToAnimation", attach));
    ASSERT_EQ(level->animatedTextureLinks.size(), 1u);
    // Nothing has been played yet, so attaching must have loaded the file to get at its clock. The
    // texture then holds that same clock.
    EXPECT_EQ(texture->GetClock(), Clock(swing));
    ASSERT_TRUE(Play("door", swing, false, true));
    Step(4.0f);
    Step(4.0f);
    // Two steps of 4 give 8. The play and the texture share one clock, and it must advance once an
    // update, not once for each of them.
    EXPECT_NEAR(texture->GetClock()->GetCurrentFrame(), 8.0f, kNear);
    // The tick count is in seconds: 8 frames at 30 a second.
    EXPECT_NEAR(texture->GetClock()->GetTickCount(), 8.0f / kFps, kNear);
    // The texture's own rows move the same clock.
    LEVEL_ARGS frame;
    frame.Text(0, "flames").Number(1, 3.9f);
    ASSERT_TRUE(Row("_SetAnimatedTextureFrame", frame));
    // The row drops the fraction, so 3.9 sets frame 3.
    EXPECT_FLOAT_EQ(Clock(swing)->GetCurrentFrame(), 3.0f);
    LEVEL_ARGS time;
    time.Text(0, "flames").Number(1, 0.5f);
    ASSERT_TRUE(Row("_SetAnimatedTextureTime", time));
    // Time is converted at the clock's rate: 0.5 seconds times 30 is frame 15.
    EXPECT_FLOAT_EQ(Clock(swing)->GetCurrentFrame(), 15.0f);
    // Taken out by hand because the handle is shared beyond this level.
    qzGetGfxHandle()->RemoveTexture("flames");
}

TEST_F(LevelAnimationTest, RegistrationNeedsTheFileAndEachGivesANewIndex)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    EXPECT_EQ(Load("swing.qz"), 0);
    // The same name again gives a second index with its own fold flag and does not find the first.
    EXPECT_EQ(Load("swing.qz", true), 1);
    EXPECT_EQ(level->animationFolds, (std::vector<uint8_t>{0, 1}));
    // Nothing is loaded before it is needed.
    EXPECT_EQ(level->GetAnimation(0), nullptr);
    std::vector<std::string> out;
    LEVEL_ARGS missing;
    missing.Text(0, "gone.qz").Boolean(1, false);
    EXPECT_FALSE(Row("_GetAnimation", missing, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"gone.qz"}));
    EXPECT_EQ(level->GetAnimationCount(), 2);
    // Function slots run parallel to the registrations, so a refused file must add to neither
    // list, or later indices would no longer match.
    EXPECT_EQ(level->animationFunctions.Count(), 2u);
    EXPECT_EQ(level->LoadAnimation("gone.qz", false), -1);
    // Names from elsewhere than a row pass the same rule.
    EXPECT_EQ(level->LoadAnimation("../EXTDataAnimation/swing.qz", false), -1);
    EXPECT_EQ(level->LoadAnimation(std::string(260, 'a'), false), -1);
    // The path with ".." leads back to the existing "swing.qz", so it is the form of the name that
    // gets it refused, not a missing file. Called directly, the level answers -1 where the row
    // answers false.
    EXPECT_EQ(level->GetAnimationCount(), 2);
}

TEST_F(LevelAnimationTest, ClearKeepsTheRegistrationsAndDropsTheFilesAndThePlays)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    const int32_t swing = Load("swing.qz");
    ASSERT_TRUE(Play("door", swing, false, true));
    level->Clear();
    EXPECT_TRUE(level->animationPlays.empty());
    // The index stays valid while its scene is gone, the same state as right after registration.
    EXPECT_EQ(level->GetAnimation(swing), nullptr);
    EXPECT_EQ(level->GetAnimationCount(), 1);
    // A later play loads the file again.
    LEVEL_ARGS set;
    set.Text(0, "rig.qz");
    // The play needs a node called "door", so the rig is set again before playing.
    ASSERT_TRUE(Row("_SetMesh", set));
    ASSERT_TRUE(Play("door", swing, false, true));
    EXPECT_NE(level->GetAnimation(swing), nullptr);
    // Setting the mesh again drops the plays with its warning.
    std::vector<std::string> out;
    ASSERT_TRUE(Row("_SetMesh", set, &out));
    ASSERT_FALSE(out.empty());
    // Only the first message is fixed, and its tab is part of the text. The row warns but still
    // succeeds.
    EXPECT_EQ(out[0], "WARNING : _SetMesh Some animations are played\tand removed!!!");
    EXPECT_TRUE(level->animationPlays.empty());
}

TEST_F(LevelAnimationTest, RemovingANodesMeshOrTheNodeDropsItsPlays)
{
    SaveAnimation("swing.qz", 0.0f, 30.0f);
    Start();
    const int32_t swing = Load("swing.qz");
    // Registered twice on purpose: one index can play on one node only, so two plays of the same
    // file need two indices.
    const int32_t again = Load("swing.qz");
    ASSERT_TRUE(Play("door", swing, false, true));
    ASSERT_TRUE(Play("lid", again, false, true));
    LEVEL_ARGS node;
    node.Text(0, "lid");
    ASSERT_TRUE(Row("_RemoveNode", node));
    // Removing "lid" must drop its play and leave the one on "door".
    ASSERT_EQ(level->animationPlays.size(), 1u);
    LEVEL_ARGS mesh;
    mesh.Text(0, "rig.qz");
    ASSERT_TRUE(Row("_RemoveMesh", mesh));
    EXPECT_TRUE(level->animationPlays.empty());
    // An update after both removals has to get through without a play that still refers to a
    // removed node.
    Step(1.0f);
}

TEST_F(LevelAnimationTest, TheLevelAnimationPlaysTheFirstFilesOwnClock)
{
    qztPtr<qzcScene> rig(NewEngineScene());
    AddNode(rig, "door");
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(0.0f, 10.0f);
    clock->SetFps(kFps);
    rig->AddClock(clock);
    // Replaces the fixture's rig and so has to come before Start, which runs the level on that
    // file. This version carries a clock of its own.
    SaveLevelFile("rig.qz", rig);
    Start();
    LEVEL_ARGS played;
    ASSERT_TRUE(Row("_IsLevelAnimationPlayed", played));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    LEVEL_ARGS play;
    play.Boolean(0, true).Boolean(1, false);
    ASSERT_TRUE(Row("_PlayLevelAnimation", play));
    ASSERT_TRUE(Row("_IsLevelAnimationPlayed", played));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    qzcClock* own = FirstClock(level->records[0]->scene.get());
    // The first argument asks for reverse, so the range 0 to 10 starts on 10 - 1 = 9 and one step
    // of 4 brings it to 5.
    EXPECT_FLOAT_EQ(own->GetCurrentFrame(), 9.0f);
    Step(4.0f);
    EXPECT_NEAR(own->GetCurrentFrame(), 5.0f, kNear);
    // -1 marks a play that belongs to no registered animation, so it must not be used as an index
    // into them.
    EXPECT_EQ(level->animationPlays[0].slot, -1);
}
