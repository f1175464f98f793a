// Animation clock: defaults, the out-of-range behaviours at their
// boundaries, stepping by time and frames, chunks and copies.
#include <cmath>

#include "tests/engine/scene/scene_fixtures.h"

namespace {

using ClockTest = SceneTest;

// These one-letter names keep the table rows short. The chunk test below also ties two of them to
// their stored numbers: 1 reads back as loop and 2 as ping-pong.
constexpr qzOutOfRangeType C = qzORT_CLAMP, L = qzORT_LOOP, P = qzORT_PINGPONG;

TEST_F(ClockTest, NewClockDefaults)
{
    // The two ends differ by default: a frame below the range clamps, while one at or past its end
    // loops. Later tests that set one end rely on this for the other.
    qztPtr<qzcClock> clock(New<qzcClock>());
    EXPECT_EQ(clock->GetRange().start, 0.0f);
    EXPECT_EQ(clock->GetRange().end, 0.0f);
    EXPECT_EQ(clock->GetFps(), 30.0f);
    EXPECT_EQ(clock->GetStartBehavior(), C);
    EXPECT_EQ(clock->GetEndBehavior(), L);
    EXPECT_EQ(clock->GetCurrentFrame(), 0.0f);
    EXPECT_EQ(clock->GetTickCount(), 0.0f);
}

// Expected values worked out by hand from the fold rules.
TEST_F(ClockTest, WrapFrameCoversEveryBehaviourAtTheBoundaries)
{
    // Each row gives both behaviours, the range, the frame passed in, the frame expected back and
    // the return value. The result is -1 when the frame was clamped to the start, 1 when clamped
    // to the end and 0 when it was inside or folded. Ping-pong over 0..10 counts whole lengths: 25
    // is two lengths, even, so the remainder 5 stands, while 12 is one length, odd, and gives 10 -
    // 2 = 8. Exact multiples past the end fold to the start, but -10 folds to 10.
    struct Case {
        qzOutOfRangeType start, end;
        float rangeStart, rangeEnd, frame, expected;
        int32_t result;
    } cases[] = {
        // inside, both ends
        {C, C, 0, 10, 0, 0, 0},     {C, C, 0, 10, 9.5f, 9.5f, 0},
        // clamp
        {C, C, 0, 10, 10, 10, 1},   {C, C, 0, 10, 17, 10, 1},    {C, C, 0, 10, -2, 0, -1},
        // loop at the end: the end itself folds to the start
        {C, L, 0, 10, 10, 0, 0},    {C, L, 0, 10, 23, 3, 0},     {C, L, 0, 10, 20, 0, 0},
        {C, L, 5, 15, 16, 6, 0},
        // ping-pong at the end
        {C, P, 0, 10, 12, 8, 0},    {C, P, 0, 10, 25, 5, 0},     {C, P, 0, 10, 20, 0, 0},
        {C, P, 0, 10, 10, 0, 0},    {C, P, 0, 10, 30, 0, 0},     {C, P, 0, 10, 31, 9, 0},
        // below the start
        {P, C, 0, 10, -3, 3, 0},    {P, C, 0, 10, -13, 7, 0},    {P, C, 0, 10, -10, 10, 0},
        {L, C, 0, 10, -3, 7, 0},    {L, C, 0, 10, -10, 10, 0},   {L, C, 0, 10, -0.5f, 9.5f, 0},
        // values other than loop and ping-pong clamp
        {qzOutOfRangeType(7), qzOutOfRangeType(-1), 0, 10, -1, 0, -1},
        {qzOutOfRangeType(7), qzOutOfRangeType(-1), 0, 10, 11, 10, 1},
        // an empty range folds to its start under loop and ping-pong
        {L, L, 0, 0, 0, 0, 0},      {L, L, 0, 0, 5, 0, 0},       {P, P, 0, 0, 5, 0, 0},
        {L, L, 4, 4, 1, 4, 0},      {P, P, 4, 4, 1, 4, 0},       {C, C, 4, 4, 5, 4, 1},
        // a frame far outside the range stays defined
        {C, P, 0, 10, 1e30f, std::fmod(1e30f, 10.0f), 0},
    };
    for (const Case& c : cases) {
        // WrapFrame writes the folded frame back through its last argument, so it gets a copy and
        // the row keeps the input for the failure message.
        float frame = c.frame;
        const int32_t result = qzcClock::WrapFrame(c.start, c.end, {c.rangeStart, c.rangeEnd}, frame);
        EXPECT_EQ(frame, c.expected) << c.start << "/" << c.end << " " << c.rangeStart << ".." << c.rangeEnd
                                     << " frame " << c.frame;
        EXPECT_EQ(result, c.result) << "frame " << c.frame;
    }
    // A NaN frame comes back unchanged with result 0. It needs std::isnan, since NaN compares
    // unequal even to itself.
    float nan = std::nanf("");
    EXPECT_EQ(qzcClock::WrapFrame(L, L, {0, 10}, nan), 0);
    EXPECT_TRUE(std::isnan(nan));
}

TEST_F(ClockTest, FirstUpdateOfANewClockIsDefined)
{
    qztPtr<qzcClock> clock(New<qzcClock>());
    // The default range is 0..0, so half a second at 30 fps moves the unclipped frame to 15 while
    // the looping end folds the current frame to 0, without dividing by the zero length.
    clock->Update(0.5f);
    EXPECT_EQ(clock->GetCurrentFrame(), 0.0f);
    EXPECT_EQ(clock->GetUnclippedFrame(), 15.0f);
    EXPECT_EQ(clock->GetTickCount(), 0.5f);
}

TEST_F(ClockTest, StepsTableOverRatesAndSteps)
{
    // The unclipped frame is fps x dt x steps, and the current frame is that value after wrapping.
    // In the third row 60 x 0.25 x 3 = 45, which clamps to 40.
    struct Case {
        float fps;
        float dt;
        int steps;
        qzOutOfRangeType end;
        float rangeEnd, frame, unclipped;
    } cases[] = {
        {30, 1.0f / 30.0f, 30, L, 60, 30, 30},
        {30, 0.5f, 4, L, 60, 0, 60},                            // lands exactly on the end: folds to 0
        {60, 0.25f, 3, C, 40, 40, 45},
        {24, 0.5f, 7, P, 30, 24, 84},                           // 84: two lengths (even), remainder 24
        {10, -0.5f, 1, L, 10, 0, -5},                           // below the start, clamp
    };
    for (const Case& c : cases) {
        // Update accumulates time and frames, so every row starts from a fresh clock.
        qztPtr<qzcClock> clock(New<qzcClock>());
        clock->SetFps(c.fps);
        clock->SetRange(0, c.rangeEnd);
        clock->SetEndBehavior(c.end);
        for (int i = 0; i < c.steps; ++i)
            clock->Update(c.dt);
        // Summing steps such as 1/30 rounds, hence the tolerances here. The time and frame steps
        // below hold just the last step and are compared exactly.
        EXPECT_NEAR(clock->GetCurrentFrame(), c.frame, 1e-3) << c.fps << " " << c.dt;
        EXPECT_NEAR(clock->GetUnclippedFrame(), c.unclipped, 1e-3);
        EXPECT_NEAR(clock->GetTickCount(), c.dt * float(c.steps), 1e-5);
        EXPECT_EQ(clock->GetTimeStep(), c.dt);
        EXPECT_EQ(clock->GetFrameStep(), c.dt * c.fps);
    }
}

TEST_F(ClockTest, PositioningAndSteppingKeepWhatTheyShould)
{
    qztPtr<qzcClock> clock(New<qzcClock>());
    clock->SetRange(0, 60);
    // Positioning by time moves the frames but leaves the tick count at 0, whereas SetCurrentFrame
    // below sets it to frame / fps, 15 / 30 = 0.5.
    clock->SetCurrentTime(100.0f);  // frame 3000 folds to 0
    EXPECT_EQ(clock->GetUnclippedFrame(), 3000.0f);
    EXPECT_EQ(clock->GetCurrentFrame(), 0.0f);
    EXPECT_EQ(clock->GetTickCount(), 0.0f);

    clock->SetCurrentFrame(15.0f);
    EXPECT_EQ(clock->GetTickCount(), 0.5f);
    clock->Update(0.1f);
    // Update has moved the frame to 18 and the time to 0.6. StepByTime adds 0.2 x 30 = 6 frames,
    // giving 24, and records the time step without advancing the time.
    clock->StepByTime(0.2f);  // time kept
    EXPECT_NEAR(clock->GetTickCount(), 0.6f, 1e-6);
    EXPECT_EQ(clock->GetTimeStep(), 0.2f);
    EXPECT_NEAR(clock->GetCurrentFrame(), 24.0f, 1e-4);
    // 24 - 30 = -6 lies below the range, and the default start behaviour clamps it to 0.
    clock->StepByFrame(-30.0f);  // time and time step kept; clamp below
    EXPECT_EQ(clock->GetTimeStep(), 0.2f);
    EXPECT_NEAR(clock->GetTickCount(), 0.6f, 1e-6);
    EXPECT_EQ(clock->GetFrameStep(), -30.0f);
    EXPECT_EQ(clock->GetCurrentFrame(), 0.0f);

    clock->SetCurrentFrame(10.0f);
    // Changing the rate does not rescale the current position. It counts from the next step on: 10
    // + 0.5 x 60 = 40.
    clock->SetFps(60.0f);
    EXPECT_EQ(clock->GetCurrentFrame(), 10.0f);
    clock->Update(0.5f);
    EXPECT_EQ(clock->GetCurrentFrame(), 40.0f);
}

TEST_F(ClockTest, ChunksRoundTripAndRangeResetsTheFrames)
{
    qztPtr<qzcClock> clock(New<qzcClock>());
    clock->SetRange(5, 40);
    clock->SetRangeBehavior(P, C);
    clock->SetFps(25);
    // This moves the clock off its start so that the loaded one, back at frame 5 and time 0, shows
    // that the position is not carried by the file, just the range, behaviours and rate.
    clock->Update(0.3f);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(clock));
    ASSERT_NE(loaded.get(), nullptr);
    const qzcClock* copy = static_cast<qzcClock*>(loaded.get());
    EXPECT_EQ(copy->GetRange().start, 5.0f);
    EXPECT_EQ(copy->GetRange().end, 40.0f);
    EXPECT_EQ(copy->GetStartBehavior(), P);
    EXPECT_EQ(copy->GetEndBehavior(), C);
    EXPECT_EQ(copy->GetFps(), 25.0f);
    EXPECT_EQ(copy->GetCurrentFrame(), 5.0f);
    EXPECT_EQ(copy->GetUnclippedFrame(), 5.0f);
    EXPECT_EQ(copy->GetTickCount(), 0.0f);

    // "rang" first, then the others: the frames stay at the range start.
    SceneFileBuilder file;
    // 25 is the class id of the clock, the one its class record carries.
    const int32_t c = file.Add(25);
    file.Chunk(c, "rang", SceneFileBuilder::F32(5) + SceneFileBuilder::F32(40))
        .Chunk(c, "ort ", SceneFileBuilder::U32(1) + SceneFileBuilder::U32(2))
        .Chunk(c, "fps ", SceneFileBuilder::F32(12))
        .Chunk(c, "junk", "");
    qztPtr<qzcReference> read = LoadFromBytes(file.Bytes());
    ASSERT_NE(read.get(), nullptr);
    const qzcClock* r = static_cast<qzcClock*>(read.get());
    EXPECT_EQ(r->GetCurrentFrame(), 5.0f);
    EXPECT_EQ(r->GetStartBehavior(), L);
    EXPECT_EQ(r->GetEndBehavior(), P);
    EXPECT_EQ(r->GetFps(), 12.0f);
    // An unknown chunk costs a warning and nothing more; the clock is still loaded with the values
    // read before it.
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"junk\" not found\n")));
}

TEST_F(ClockTest, DeepCopyTakesEveryField)
{
    qztPtr<qzcClock> clock(New<qzcClock>());
    clock->SetRange(0, 100);
    // 0.7 s gives 21 frames and the frame step adds 3 more, so frames and time no longer match. A
    // copy that derived one from the other, or reset them as loading does, would fail below.
    clock->Update(0.7f);
    clock->StepByFrame(3.0f);
    qztPtr<qzcReference> copy(clock->Copy());
    const qzcClock* c = static_cast<qzcClock*>(copy.get());
    EXPECT_EQ(c->GetCurrentFrame(), clock->GetCurrentFrame());
    EXPECT_EQ(c->GetUnclippedFrame(), clock->GetUnclippedFrame());
    EXPECT_EQ(c->GetFrameStep(), 3.0f);
    EXPECT_EQ(c->GetTickCount(), clock->GetTickCount());
    EXPECT_EQ(c->GetTimeStep(), clock->GetTimeStep());
    // Null arguments are refused with an error in the log and a qzFAIL return, not a crash.
    EXPECT_EQ(clock->CopyIt(nullptr, nullptr), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcReference::CopyIt -> invalid parameters\n")));
}

} // namespace
