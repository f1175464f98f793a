// The frame time: the engine's time ratio over 30 with constant time on;
// else the ratio times the measured time, or the ratio over 30 when more
// than 0.033333335 s have passed; a script's time function replaces the
// whole computation. The frame cap sleeps in 1 ms steps until 1/30 s has
// passed. Expected values are the rules applied by hand to the manual
// clock's times.
#include <cmath>

#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/manual_timer.h"
#include "tests/support/test_renderer.h"

namespace {

struct FRAME_TIME_CASE {
    const char* name;
    bool constantTime;
    float scale;     // the global time ratio (F1-F4, `_SetGlobalTimeRatio`)
    double measured;  // seconds the clock moves before the frame
    float expected;
};

const FRAME_TIME_CASE kCases[] = {
    {"constant_ratio_1", true, 1.0f, 0.5, 1.0f / 30.0f},
    {"constant_ratio_2", true, 2.0f, 0.001, 2.0f / 30.0f},
    {"constant_ratio_half", true, 0.5f, 0.0, 0.5f / 30.0f},
    {"measured_short", false, 1.0f, 0.01, 0.01f},
    {"measured_short_ratio_2", false, 2.0f, 0.01, 0.02f},
    {"measured_exactly_a_frame", false, 1.0f, 0.033333335, 0.033333335f},
    {"measured_long_capped", false, 1.0f, 0.5, 1.0f / 30.0f},
    {"measured_long_capped_ratio_3", false, 3.0f, 0.5, 3.0f / 30.0f},
};

} // namespace

class FrameTimeTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        ASSERT_TRUE(RunMain("to t [ return 0.5 ]\nto s [ return \"slow\" ]\nto i [ return 2 ]\n"
                            "_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
    }
    // Runs one frame after moving the clock; answers the frame time used.
    float Frame(double measured)
    {
        manual_clock::SetStep(Engine().constantTime ? GAME_ENGINE::kFrameLength : 0.0);
        manual_clock::Advance(measured);
        Pass();
        return GetGlobalFrameTime();
    }
    void UseTimeFunction(const char* name)
    {
        FUNCTION* function = Engine().GetScript()->FindFunction(name);
        ASSERT_NE(function, nullptr);
        Engine().timeFunction.value.Clear();
        Engine().timeFunction.value.SetFunction(nullptr, function);
    }
};

TEST_F(FrameTimeTest, FrameTimeByTheRules)
{
    for (const FRAME_TIME_CASE& c : kCases) {
        Engine().constantTime = c.constantTime ? 1 : 0;
        SetDebugTimeScale(c.scale);
        Frame(0.0);  // the ratio read by this frame's keys is used from here on
        EXPECT_FLOAT_EQ(Frame(c.measured), c.expected) << c.name;
        EXPECT_FLOAT_EQ(GameTimeRatio, c.scale) << c.name;
        EXPECT_FLOAT_EQ(Engine().GetTimeRatio(), c.scale) << c.name;
    }
}

TEST_F(FrameTimeTest, TheFrameCapWaitsForAThirtiethOfASecond)
{
    Engine().constantTime = 1;
    // 1 ms of clock per look: the cap looks until 1/30 s has passed.
    manual_clock::SetStep(0.001);
    const double before = manual_clock::Now();
    Pass();
    const double waited = manual_clock::Now() - before;
    EXPECT_GE(waited, double(GAME_ENGINE::kFrameLength) - 1e-9);
    EXPECT_LT(waited, double(GAME_ENGINE::kFrameLength) + 0.0025);
}

TEST_F(FrameTimeTest, ATimeFunctionReplacesTheComputation)
{
    SetDebugTimeScale(3.0f);
    Frame(0.0);
    EXPECT_FLOAT_EQ(GameTimeRatio, 3.0f);
    SetDebugTimeScale(7.0f);
    UseTimeFunction("t");
    EXPECT_FLOAT_EQ(Frame(0.0), 0.5f);
    EXPECT_FLOAT_EQ(GameTimeRatio, 3.0f);  // not published by a time function
    UseTimeFunction("i");
    EXPECT_FLOAT_EQ(Frame(0.0), 2.0f);  // an integer is taken as a float
}

TEST_F(FrameTimeTest, ATimeFunctionGivingNoNumberIsReportedEveryFrame)
{
    UseTimeFunction("s");
    EXPECT_FLOAT_EQ(Frame(0.0), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(Frame(0.0), 1.0f / 30.0f);
    const std::vector<std::string> expected = {"GetTime Function : no good type (want NUMERIC!!!)",
                                               "GetTime Function : no good type (want NUMERIC!!!)"};
    EXPECT_EQ(OutputAfter("main done"), expected);
}

TEST_F(FrameTimeTest, ScriptsSeeTheFrameTimeTimesTheirOwnRatio)
{
    // A timer of 0.1 s fires after three frames at normal speed and after
    // two at double speed (0.0667 s each).
    ASSERT_TRUE(RunMain("to tick [ _Print \"tick\" ]\n"
                        "set t _CreateTimer 0.1\n_SetTimerFunction t @tick\n_StartTimer t\n"
                        "_Print \"started\"\n",
                        "Main2.logo"));
    SetDebugTimeScale(2.0f);
    Frame(0.0);
    EXPECT_EQ(OutputAfter("started"), std::vector<std::string>{});
    Frame(0.0);
    EXPECT_EQ(OutputAfter("started"), std::vector<std::string>{"tick"});
}
