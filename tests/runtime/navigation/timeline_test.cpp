// A timeline's evaluation against values worked out here from the rules:
// t from the projection onto the rail (clamped, 0 for a rail of no
// length), the easing, the camera and target positions on their paths at
// their times, the field of view, the player as target, and the
// animation's first clock driven without a camera path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/runtime/navigation/item_objects_fixture.h"

namespace {

// The easing by its rule, in double precision.
double Eased(double t)
{
    const double x = 2.0 * t - 1.0;
    double e = 1.0 - (1.0 - std::fabs(x)) * (1.0 - std::fabs(x));
    if (x < 0.0)
        e = -e;
    return (e + 1.0) * 0.5;
}

class TimelineTest : public ItemObjectsTest {
protected:
    size_t MakeTimeline(const qzsPoint3f& a, const qzsPoint3f& b)
    {
        const size_t slot = Hold(TIMELINE::Create());
        At<TIMELINE>(slot).SetSegment(a, b);
        return slot;
    }
};

TEST_F(TimelineTest, TheParameterIsTheProjectionOntoTheRail)
{
    const size_t rail = MakeTimeline(qzsPoint3f(0, 0, 0), qzsPoint3f(100, 0, 0));
    const size_t still = MakeTimeline(qzsPoint3f(5, 5, 5), qzsPoint3f(5, 5, 5));
    const size_t slanted = MakeTimeline(qzsPoint3f(10, 10, 0), qzsPoint3f(10, 50, 30));
    const struct {
        size_t timeline;
        qzsPoint3f q;
        double t;
    } cases[] = {
        {rail, {50, 30, -7}, 0.5},
        {rail, {150, 0, 0}, 1.0},  // beyond the end
        {rail, {-20, 5, 0}, 0.0},  // behind the start
        {rail, {25, 0, 0}, 0.25},
        {still, {100, 0, 0}, 0.0},  // a rail of no length
        // (q - A).d / |d|^2 with d = (0, 40, 30): (0 * 0 + 20 * 40 + 15 * 30) / 2500.
        {slanted, {99, 30, 15}, (20.0 * 40.0 + 15.0 * 30.0) / 2500.0},
    };
    for (const auto& c : cases) {
        TIMELINE& timeline = At<TIMELINE>(c.timeline);
        timeline.linear = 1;
        EXPECT_NEAR(timeline.ParamOf(c.q), c.t, 1e-6) << c.q.x;
        timeline.linear = 0;
        EXPECT_NEAR(timeline.ParamOf(c.q), Eased(c.t), 1e-6) << c.q.x;
    }
    // The rule's own examples: x = -0.5 and 0.5 give e = -0.75 and 0.75.
    TIMELINE& timeline = At<TIMELINE>(rail);
    timeline.linear = 0;
    EXPECT_FLOAT_EQ(timeline.ParamOf(qzsPoint3f(25, 0, 0)), 0.125f);
    EXPECT_FLOAT_EQ(timeline.ParamOf(qzsPoint3f(75, 0, 0)), 0.875f);
    for (float fixed : {0.0f, 50.0f, 100.0f})
        EXPECT_FLOAT_EQ(timeline.ParamOf(qzsPoint3f(fixed, 0.0f, 0.0f)), fixed / 100.0f);
}

TEST_F(TimelineTest, CameraTargetAndFieldOfViewComeFromTheirPathsAtTheirTimes)
{
    // Camera path of 400: segments 100 and 300; target path straight up 200.
    const size_t camera = MakePath({{0, 0, 0}, {100, 0, 0}, {100, 300, 0}});
    const size_t target = MakePath({{0, 0, 0}, {0, 0, 200}});
    const size_t slot = MakeTimeline(qzsPoint3f(0, 0, 0), qzsPoint3f(100, 0, 0));
    TIMELINE& timeline = At<TIMELINE>(slot);
    const qzsPoint3f unset(-1, -1, -1);
    qzsPoint3f c = unset, g = unset;
    float v = -1.0f;
    // Nothing to place the camera with.
    EXPECT_FALSE(timeline.Evaluate(qzsPoint3f(50, 0, 0), c, g, v));
    EXPECT_EQ(c, unset);

    timeline.cameraPath = &At<PATH>(camera);
    timeline.pathTimes[0] = 0.25f, timeline.pathTimes[1] = 0.75f;
    // The player is the target (the default): no target path needed, g untouched.
    ASSERT_TRUE(timeline.Evaluate(qzsPoint3f(50, 0, 0), c, g, v));
    // s = 0.25 + 0.5 x 0.5 = 0.5 of 400: 100 along the second segment.
    EXPECT_NEAR(c.x, 100.0f, 1e-3);
    EXPECT_NEAR(c.y, 100.0f, 1e-3);
    EXPECT_EQ(g, unset);
    EXPECT_EQ(v, -1.0f);  // the field of view is off

    timeline.fovActive = 1;
    timeline.fovRange[0] = 60.0f, timeline.fovRange[1] = 90.0f;
    ASSERT_TRUE(timeline.Evaluate(qzsPoint3f(20, 0, 0), c, g, v));
    EXPECT_FLOAT_EQ(v, 66.0f);  // 60 + 0.2 x 30
    // s = 0.25 + 0.2 x 0.5 = 0.35 of 400 = 140: 40 along the second.
    EXPECT_NEAR(c.y, 40.0f, 1e-3);

    timeline.playerIsTarget = 0;
    EXPECT_FALSE(timeline.Evaluate(qzsPoint3f(20, 0, 0), c, g, v));  // no target path
    timeline.targetPath = &At<PATH>(target);
    timeline.targetPathTimes[0] = 1.0f, timeline.targetPathTimes[1] = 0.0f;
    ASSERT_TRUE(timeline.Evaluate(qzsPoint3f(20, 0, 0), c, g, v));
    // u = 1 + 0.2 x (0 - 1) = 0.8 of 200.
    EXPECT_NEAR(g.z, 160.0f, 1e-3);
    EXPECT_NEAR(g.x, 0.0f, 1e-6);
}

TEST_F(TimelineTest, AnAnimationIsDrivenWithoutACameraPath)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    qztPtr<qzcClock> clock(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(clock, nullptr);
    const size_t slot = MakeTimeline(qzsPoint3f(0, 0, 0), qzsPoint3f(100, 0, 0));
    At<TIMELINE>(slot).SetAnimation(scene.get());
    // An animation without a clock is still an answer.
    qzsPoint3f none, noTarget;
    float noFov = 0.0f;
    EXPECT_TRUE(At<TIMELINE>(slot).Evaluate(qzsPoint3f(50.0f, 0.0f, 0.0f), none, noTarget, noFov));
    scene->AddClock(clock.get());
    // A clock of no rate is left as it was.
    clock->SetRange(0.0f, 10.0f);
    clock->SetFps(0.0f);
    clock->SetCurrentFrame(3.0f);
    EXPECT_TRUE(At<TIMELINE>(slot).Evaluate(qzsPoint3f(50.0f, 0.0f, 0.0f), none, noTarget, noFov));
    EXPECT_EQ(clock->GetCurrentFrame(), 3.0f);
    const struct {
        float start, end, fps;
        qzOutOfRangeType endBehavior;
        float x;
    } cases[] = {
        {10.0f, 40.0f, 30.0f, qzORT_LOOP, 50.0f},
        {0.0f, 100.0f, 25.0f, qzORT_CLAMP, 100.0f},
        {10.0f, 20.0f, 30.0f, qzORT_LOOP, 100.0f},   // past the end: folded back in
        {10.0f, 20.0f, 30.0f, qzORT_CLAMP, 100.0f},  // past the end: held there
    };
    for (const auto& c : cases) {
        clock->SetRange(c.start, c.end);
        clock->SetFps(c.fps);
        clock->SetEndBehavior(c.endBehavior);
        qzsPoint3f camera(-1, -1, -1), target(-1, -1, -1);
        float v = 0.0f;
        EXPECT_TRUE(At<TIMELINE>(slot).Evaluate(qzsPoint3f(c.x, 0.0f, 0.0f), camera, target, v));
        EXPECT_EQ(camera, qzsPoint3f(-1, -1, -1));
        // f = ((end - 1) / fps) x t x fps + start, each step a float.
        const float t = c.x / 100.0f;
        float f = (c.end - 1.0f) / c.fps;
        f = f * t;
        f = f * c.fps;
        f = f + c.start;
        // Folded by the end's behaviour.
        float want = f;
        if (f >= c.end)
            want = c.endBehavior == qzORT_LOOP ? c.start + std::fmod(f - c.start, c.end - c.start) : c.end;
        EXPECT_FLOAT_EQ(clock->GetCurrentFrame(), want) << c.start << " " << c.end;
        EXPECT_FLOAT_EQ(clock->GetTickCount(), want / c.fps);
    }
    // With a camera path the animation still moves and the camera is placed.
    const size_t camera = MakePath({{0, 0, 0}, {0, 100, 0}});
    At<TIMELINE>(slot).cameraPath = &At<PATH>(camera);
    clock->SetRange(0.0f, 100.0f);
    clock->SetFps(25.0f);
    qzsPoint3f c, g;
    float v = 0.0f;
    ASSERT_TRUE(At<TIMELINE>(slot).Evaluate(qzsPoint3f(50, 0, 0), c, g, v));
    EXPECT_NEAR(c.y, 50.0f, 1e-3);
    EXPECT_FLOAT_EQ(clock->GetCurrentFrame(), 99.0f / 25.0f * 0.5f * 25.0f);
    At<TIMELINE>(slot).SetAnimation(nullptr);
}

} // namespace
