// The interactive object's animation through its rows and its per-frame
// update: frames stepped by the frame time against values worked out here
// from the clock's rate, wrapping when looping, stopping at the last frame
// (or, backwards, at the first) and removed one update later, and the
// window test of the last step.
#include <gtest/gtest.h>

#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/level/objects/object_fixture.h"

namespace {

// Drives the object's animation through its script rows and UpdateFrame(), then checks the clock,
// the previous frame and the finished flag. SetUp saves two animation files, frames 0 to 30 and 5
// to 30; a test gets an id from Load(), starts it with Play(), may put the clock where it wants,
// and steps it with Update(). The rate below is shared by the saved files and Update(), which lets
// the tests count in frames.
constexpr float kFps = 30.0f;

class ObjectAnimationTest : public ObjectTest {
protected:
    void SetUp() override
    {
        // The base goes first because it creates the animation folder that SaveAnimationFile()
        // writes into.
        ObjectTest::SetUp();
        object = MakeObject("_Print \"object up\"\n");
        ASSERT_NE(object, nullptr) << RawOutput();
        qztPtr<qzcScene> whole(NewAnimationScene(0.0f, 30.0f, kFps));
        SaveAnimationFile("whole.qz", whole);
        qztPtr<qzcScene> late(NewAnimationScene(5.0f, 30.0f, kFps));
        SaveAnimationFile("late.qz", late);
    }
    // The id `_GetAnimation` answers for the file.
    int32_t Load(const char* file)
    {
        LEVEL_ARGS args;
        args.Text(0, file);
        EXPECT_TRUE(Row(object, "_GetAnimation", args));
        return MainVMThread->result.AsInteger();
    }
    bool Play(int32_t id, bool reverse, bool loop)
    {
        LEVEL_ARGS args;
        args.Number(0, float(id)).Boolean(1, reverse).Boolean(2, loop);
        return Row(object, "_PlayAnimation", args);
    }
    // Needs a current animation: once a finished one is removed, there is no clock to ask.
    qzcClock* Clock() const { return object->currentAnimation->GetClock(0); }
    // One update whose frame time advances the clock by `frames` frames.
    void Update(float frames)
    {
        // Update(1) sets 1/30 s, which a clock at 30 frames a second turns into one frame.
        SetGlobalFrameTime(frames / kFps);
        object->UpdateFrame();
    }
    bool InWindow(int32_t id, float a, float b)
    {
        LEVEL_ARGS args;
        args.Number(0, float(id)).Number(1, a).Number(2, b);
        EXPECT_TRUE(Row(object, "_InAnimationFrame", args));
        // The type is checked before the value is read, so an answer that isn't a boolean counts
        // as outside the window.
        return MainVMThread->result.type == TYPE_BOOLEAN && MainVMThread->result.GetBoolean();
    }

    OBJECT* object = nullptr;
};

TEST_F(ObjectAnimationTest, EachLoadGivesANewId)
{
    EXPECT_EQ(Load("whole.qz"), 0);
    EXPECT_EQ(Load("whole.qz"), 1);
    // The same file loaded twice makes two entries, so an id is a place in the list and doesn't
    // stand for a file name.
    EXPECT_EQ(object->animations.size(), 2);
    std::vector<std::string> out;
    LEVEL_ARGS args;
    args.Text(0, "missing.qz");
    EXPECT_FALSE(Row(object, "_GetAnimation", args, &out));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "\n!!!!!! OBJECT : animation doesn't exist !!!!!!!!");
    EXPECT_EQ(object->animations.size(), 2);
}

TEST_F(ObjectAnimationTest, PlayingStartsAtTheFirstFrameOrBackwardsAtTheLast)
{
    const int32_t late = Load("late.qz");
    ASSERT_TRUE(Play(late, false, false));
    EXPECT_EQ(object->firstFrame, 5u);
    EXPECT_EQ(object->endFrame, 30u);
    // Time 0 lies before the range: the clock holds it at the range start.
    EXPECT_FLOAT_EQ(Clock()->GetCurrentFrame(), 5.0f);
    EXPECT_FLOAT_EQ(object->previousFrame, 5.0f);
    ASSERT_TRUE(Play(late, true, false));
    // Backwards starts on the last frame inside the half-open range: 30 - 1 = 29.
    EXPECT_FLOAT_EQ(Clock()->GetCurrentFrame(), 29.0f);
    EXPECT_FLOAT_EQ(object->previousFrame, 29.0f);
    // An id equal to the count fails.
    EXPECT_FALSE(Play(1, false, false));
}

TEST_F(ObjectAnimationTest, ALoopPastTheEndWrapsToTheStart)
{
    const int32_t whole = Load("whole.qz");
    ASSERT_TRUE(Play(whole, false, true));
    const float end = 30.0f;
    // Half a frame before the end, so that a step of one frame crosses it: 29.5 + 1 = 30.5.
    Clock()->SetCurrentFrame(end - 0.5f);
    Update(1.0f);
    // (E - 0.5 + 1) - E.
    EXPECT_NEAR(Clock()->GetCurrentFrame(), 0.5f, 1e-4f);
    // previousFrame keeps the frame from before the step, 29.5, so after a wrap it is greater than
    // the current frame.
    EXPECT_NEAR(object->previousFrame, end - 0.5f, 1e-4f);
    EXPECT_EQ(object->finished, 0);
    EXPECT_NE(object->currentAnimation.get(), nullptr);
}

TEST_F(ObjectAnimationTest, WithoutLoopTheLastFrameStaysOneUpdateThenTheAnimationGoes)
{
    const int32_t whole = Load("whole.qz");
    ASSERT_TRUE(Play(whole, false, false));
    Clock()->SetCurrentFrame(30.0f - 0.5f);
    Update(1.0f);
    // The step would reach 30.5; the clock is put back on the last whole frame, 29.
    EXPECT_FLOAT_EQ(Clock()->GetCurrentFrame(), 30.0f - 1.0f);
    EXPECT_EQ(object->finished, 1);
    ASSERT_NE(object->currentAnimation.get(), nullptr);
    Update(1.0f);
    EXPECT_EQ(object->currentAnimation.get(), nullptr);
}

TEST_F(ObjectAnimationTest, BackwardsWithoutLoopStopsAtTheFirstFrame)
{
    const int32_t late = Load("late.qz");
    ASSERT_TRUE(Play(late, true, false));
    // 5.5 - 1 = 4.5 lies before the first frame, so the clock must be held at 5.
    Clock()->SetCurrentFrame(5.5f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(Clock()->GetCurrentFrame(), float(object->firstFrame));
    EXPECT_EQ(object->firstFrame, 5u);
    EXPECT_EQ(object->finished, 1);
}

TEST_F(ObjectAnimationTest, TheWindowTestSeesTheFramesOfTheLastStep)
{
    const int32_t whole = Load("whole.qz");
    // A second entry of the same file: its content is equal, so only the id can tell it from the
    // one that plays.
    const int32_t other = Load("whole.qz");
    ASSERT_TRUE(Play(whole, false, false));
    Clock()->SetCurrentFrame(5.0f);
    Update(5.0f);
    ASSERT_NEAR(object->previousFrame, 5.0f, 1e-4f);
    ASSERT_NEAR(Clock()->GetCurrentFrame(), 10.0f, 1e-4f);
    // The last step ran from 5 to 10, and the window 5 to 8 lies inside it.
    EXPECT_TRUE(InWindow(whole, 5.0f, 8.0f));
    // The step ends at 10, yet a window that starts there isn't hit: the frame just reached
    // doesn't count as passed.
    EXPECT_FALSE(InWindow(whole, 10.0f, 12.0f));
    EXPECT_FALSE(InWindow(other, 5.0f, 8.0f));
    LEVEL_ARGS args;
    args.Number(0, float(whole));
    ASSERT_TRUE(Row(object, "_GetAnimationFrame", args));
    EXPECT_NEAR(MainVMThread->result.AsFloat(), 10.0f, 1e-4f);
    LEVEL_ARGS otherArgs;
    otherArgs.Number(0, float(other));
    ASSERT_TRUE(Row(object, "_GetAnimationFrame", otherArgs));
    // An id that is listed but not playing succeeds with -1, while an id outside the list fails
    // the row.
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), -1.0f);
}

TEST_F(ObjectAnimationTest, IdsOutsideTheListAreRefusedWithTheirMessage)
{
    Load("whole.qz");
    // With one entry the only good id is 0, so -1 and 1 are the nearest wrong ones on either side.
    for (float id : {-1.0f, 1.0f}) {
        std::vector<std::string> out;
        LEVEL_ARGS frame;
        frame.Number(0, id);
        EXPECT_FALSE(Row(object, "_GetAnimationFrame", frame, &out)) << id;
        EXPECT_EQ(out, (std::vector<std::string>{"!!!!!!!!!!!!!!! Can't find this animation !!!!!!!!!!!!!!!!!!!!!!"}));
        LEVEL_ARGS window;
        window.Number(0, id).Number(1, 0.0f).Number(2, 1.0f);
        EXPECT_FALSE(Row(object, "_InAnimationFrame", window, &out)) << id;
        EXPECT_EQ(out, (std::vector<std::string>{"!!!!!!!!!!!!!!! Can't find this animation !!!!!!!!!!!!!!!!!!!!!!"}));
    }
}

TEST_F(ObjectAnimationTest, AnAnimationWithoutAClockIsReported)
{
    qztPtr<qzcScene> still(NewEngineScene());
    SaveAnimationFile("still.qz", still);
    const int32_t id = Load("still.qz");
    std::vector<std::string> out;
    LEVEL_ARGS window;
    window.Number(0, float(id)).Number(1, 0.0f).Number(2, 1.0f);
    // The animation isn't playing either, and a listed one that isn't playing normally answers
    // false without failing. The clock is therefore checked before that answer is given.
    EXPECT_FALSE(Row(object, "_InAnimationFrame", window, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!"}));
}

} // namespace
