// One frame of a level's animation plays: N plays (10 to 1,000), each of
// its own animation scene over frames [0, 30) at 30 frames a second,
// looping, on a node of its own, advanced by the level's step
// (`LEVEL::StepAnimationPlays`: the frame from the first clock's time and
// the frame time, the wrap by the end frame, the clock set and folded into
// its range). No outside library keeps such plays; the reference in the
// same run is the same frame arithmetic written plainly over an array of
// {time, frame} records (PlainPlays), which gives the floor the level's
// records and the engine clocks add to. The complexity fit shows the
// growth with N (expected linear). Every run checks that the level's first
// clock reached the frame the plain loop computes.
//   build/bin/level_animation_bench
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/program_run.h"
#include "runtime/level/animation_frames.h"
#include "runtime/level/level.h"
#include "runtime/script/objects/scriptable.h"

namespace {

constexpr float kFps = 30.0f;
constexpr float kEnd = 30.0f;
// 0.7 of a frame a step, so the frames never land on the end itself.
constexpr float kFrameTime = 0.7f / kFps;

// The plain step of one play: the same arithmetic as the level's, the
// clock's fold (loop at the end, clamp at the start) written out.
struct PLAIN_PLAY {
    float time = 0.0f;
    float frame = 0.0f;
};

void PlainStep(PLAIN_PLAY& play)
{
    float f = kFps * (play.time + kFrameTime);
    if (f >= kEnd)
        f -= kEnd;
    if (f >= kEnd)
        f = std::fmod(f, kEnd);
    else if (f < 0.0f)
        f = 0.0f;
    play.frame = f;
    play.time = f / kFps;
}

void LevelPlays(benchmark::State& state)
{
    PROGRAM_RUN program;
    const int64_t n = state.range(0);
    auto* level = new LEVEL(nullptr);
    for (int64_t i = 0; i < n; ++i) {
        qztPtr<qzcScene> animation(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
        clock->SetRange(0.0f, kEnd);
        clock->SetFps(kFps);
        clock->SetRangeBehavior(qzORT_CLAMP, qzORT_LOOP);
        animation->AddClock(clock);
        ANIMATION_PLAY play;
        play.animation = animation;
        play.node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        play.end = 30;
        play.loop = 1;
        level->animationPlays.push_back(play);
    }
    SetGlobalFrameTime(kFrameTime);
    int64_t steps = 0;
    for (auto _ : state) {
        level->StepAnimationPlays();
        ++steps;
    }
    PLAIN_PLAY check;
    for (int64_t i = 0; i < steps; ++i)
        PlainStep(check);
    const float reached = FirstClock(level->animationPlays[0].animation.get())->GetCurrentFrame();
    if (std::fabs(reached - check.frame) > 1e-2f)
        state.SkipWithError("the level's clock left the plain frames");
    state.SetComplexityN(n);
    state.counters["ns_per_play"] =
        benchmark::Counter(double(n) * double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    level->animationPlays.clear();
    level->DeleteLater();
}

void PlainPlays(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<PLAIN_PLAY> plays(static_cast<size_t>(n));
    for (auto _ : state) {
        for (PLAIN_PLAY& play : plays)
            PlainStep(play);
        benchmark::DoNotOptimize(plays.data());
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
    state.counters["ns_per_play"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(LevelPlays)->RangeMultiplier(10)->Range(10, 1000)->Arg(300)->Complexity();
BENCHMARK(PlainPlays)->RangeMultiplier(10)->Range(10, 1000)->Arg(300)->Complexity();

BENCHMARK_MAIN();
