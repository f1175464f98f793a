// The core natives of time and small mathematics: the local calendar time
// against the C library's own local time of the same second, the random
// seed, the angle difference and the window test, sleeping without holding
// the script lock.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm.h"

namespace {

struct ANGLE_CASE {
    float first;
    float second;
    float expected;
    float tolerance;
};

struct FRAMING_CASE {
    float previous1;
    float next1;
    std::vector<float> window;  // previous2, next2, end
    bool expected;
};

} // namespace

TEST_F(CoreNativesTest, NowGivesTheLocalCalendarFields)
{
    // Retried when the second changes between the two readings.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t before = time(nullptr);
        ASSERT_TRUE(Call(core_natives::Now, ARGS()));
        const time_t after = time(nullptr);
        if (before != after)
            continue;
        struct tm local;
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        const std::vector<int32_t> expected = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday,
                                               local.tm_mon,  local.tm_year, local.tm_wday, local.tm_yday};
        EXPECT_EQ(ResultIntegers(), expected);
        return;
    }
    FAIL() << "the clock never held still for one call";
}

TEST_F(CoreNativesTest, RandomizeSeedsTheCallingThreadWithTheTime)
{
    VM::randomSeed = 1;
    Result().Clear();
    Result().SetInteger(3);
    const uint32_t before = uint32_t(time(nullptr));
    ASSERT_TRUE(Call(core_natives::Randomize, ARGS()));
    const uint32_t after = uint32_t(time(nullptr));
    EXPECT_GE(VM::randomSeed, before);
    EXPECT_LE(VM::randomSeed, after);
    EXPECT_EQ(Result().type, TYPE_NONE);
    // Another thread's seed is its own, still at its start value 1.
    uint32_t other = 0;
    std::thread([&other] { other = VM::randomSeed; }).join();
    EXPECT_EQ(other, 1u);
    VM::randomSeed = 1;
}

TEST_F(CoreNativesTest, SubAngleIsTheSignedDifferenceFoldedOnOneSide)
{
    const ANGLE_CASE cases[] = {
        {350.0f, 10.0f, 20.0f, 0.001f},
        {10.0f, 350.0f, -20.0f, 0.001f},
        // acos(-1) = 3.1415927 exceeds the 3.14159 used for pi: 180.0002
        // folds to 179.9998 on the positive side, and stays on the other.
        {0.0f, 180.0f, 179.9998f, 0.0001f},
        {180.0f, 0.0f, -180.0002f, 0.0001f},
        {90.0f, 90.0f, 0.0f, 0.001f},
        {0.0f, 90.0f, 90.0f, 0.001f},
        {90.0f, 0.0f, -90.0f, 0.001f},
        {-30.0f, 30.0f, 60.0f, 0.001f},
        {720.0f, 45.0f, 45.0f, 0.01f},
    };
    for (const ANGLE_CASE& c : cases) {
        ASSERT_TRUE(Call(core_natives::SubAngle, ARGS().F(c.first).F(c.second)));
        ASSERT_TRUE(Result().IsNumber() && !Result().IsInteger());
        EXPECT_NEAR(Result().GetFloat(), c.expected, c.tolerance) << c.first << " " << c.second;
    }
    // Integers are taken as they are.
    ASSERT_TRUE(Call(core_natives::SubAngle, ARGS().I(350).I(10)));
    EXPECT_NEAR(Result().GetFloat(), 20.0f, 0.001f);
    ExpectFails(core_natives::SubAngle, ARGS().I(1).T("2"), "a text");
    ExpectFails(core_natives::SubAngle, ARGS().B(true).I(2), "a boolean");
}

TEST_F(CoreNativesTest, FramingTellsWhetherTwoWindowsMeet)
{
    const FRAMING_CASE cases[] = {
        {10, 12, {11, 13, 100}, true},
        {10, 12, {13, 14, 100}, false},
        {97, 99, {-5, 1, 100}, true},  // through the wrapped window (95, 100]
        {50, 60, {-5, 1, 100}, false},
        {1, 3, {98, 102, 100}, true},  // past the loop point: (0, 2]
        {50, 60, {98, 102, 100}, false},
        {10, 20, {12, 15, 100}, true},  // inside
        {10, 20, {5, 30, 100}, true},   // around
        {10, 20, {20, 25, 100}, true},   // c <= next1 and d > next1: touching counts
        {10, 20, {5, 10, 100}, false},   // ends where the first starts
    };
    for (const FRAMING_CASE& c : cases) {
        ASSERT_TRUE(Call(core_natives::Framing, ARGS().F(c.previous1).F(c.next1).Floats(c.window)));
        ASSERT_EQ(Result().type, TYPE_BOOLEAN);
        EXPECT_EQ(Result().GetBoolean(), c.expected)
            << c.previous1 << " " << c.next1 << " [" << c.window[0] << " " << c.window[1] << " " << c.window[2] << "]";
    }
    ASSERT_TRUE(Call(core_natives::Framing, ARGS().I(10).I(12).Ints({11, 13, 100})));
    EXPECT_TRUE(Result().GetBoolean());
    ExpectFails(core_natives::Framing, ARGS().I(10).I(12).Ints({11, 13}), "two items");
    ExpectFails(core_natives::Framing, ARGS().I(10).I(12).I(11), "no list");
    ExpectFails(core_natives::Framing, ARGS().I(10).T("12").Ints({11, 13, 100}), "a text");
    ARGS mixed;
    mixed.I(10).I(12).Ints({11, 13});
    mixed.v[2].GetList()->At(mixed.v[2].GetList()->AddSlot()).SetBoolean(1);
    Result().Clear();
    Result().SetInteger(4242);
    EXPECT_FALSE(core_natives::Framing(mixed.v, &Main(), object)) << "a boolean item";
    EXPECT_EQ(Result().GetInteger(), 4242);
}

TEST_F(CoreNativesTest, MathNativesFromAScript)
{
    TEST_SCRIPTABLE* runner = Start("set a _SubAngle 350 10\n"
                                    "_Print a > 19.999\n_Print a < 20.001\n"
                                    "_Print _Framing 97 99 [-5 1 100]\n");
    ASSERT_NE(runner, nullptr) << output;
    EXPECT_EQ(output, "true\ntrue\ntrue\n");
}

TEST_F(CoreNativesTest, SleepLetsOtherThreadsRun)
{
    SCRIPT_LOCK::Enter();  // as the run loop holds it around a native
    object->BeginNativeCall();
    std::atomic<bool> entered{false};
    std::atomic<bool> markedMeanwhile{true};
    std::thread other([&] {
        SCRIPT_LOCK::Enter();
        entered = true;
        markedMeanwhile = object->IsInNativeCall();
        SCRIPT_LOCK::Leave();
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Call(core_natives::Sleep, ARGS().I(200)));
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(SCRIPT_LOCK::IsHeldByCaller()) << "the lock is taken again";
    EXPECT_TRUE(object->IsInNativeCall()) << "and the mark set again";
    const bool enteredDuringSleep = entered;
    object->EndNativeCall();
    SCRIPT_LOCK::Leave();
    other.join();
    EXPECT_GE(slept, std::chrono::milliseconds(200));
    EXPECT_TRUE(enteredDuringSleep);
    EXPECT_FALSE(markedMeanwhile) << "the mark is off while the native waits";
    ASSERT_TRUE(Call(core_natives::Sleep, ARGS().I(-5)));  // no wait at all
    ExpectFails(core_natives::Sleep, ARGS().T("5"), "a text");
}
