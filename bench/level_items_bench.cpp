// Two per-frame costs of a level's items, in ms of a frame against the
// 33 ms budget of a frame at 30 frames a second:
// - ZoneDelivery: C characters (16 to 256, each a scripted object with a
//   process of its own) marked in 100 active zones of a playable scene's
//   level; each frame the level's update delivers the last frame's marks
//   (`ZONE::UpdateEvents` on every zone: exits, entries, a frame call for
//   every entity inside, each a script function of the level counting its
//   calls), then every character is marked in its zone of the frame.
//   Character j stands in zone (7 j + (n + j) / 16) mod 100 at frame n, so
//   every character changes zone every 16 frames, staggered.
// - TimelineEvaluation: one follow camera's evaluation of a timeline a
//   frame (projection, easing, camera and target sampled on a path of P
//   corners, 10 to 10,000, field of view), the watched point sweeping the
//   rail.
// No outside library does either; each is compared in the same run with
// the same work written plainly in C++ (PlainDelivery: the delivery's
// lists and a counter in place of the script calls; PlainSampling: the
// walk along a float array), which gives the floor the script calls and
// the items' own layout add to. Every delivery run checks the three
// counts of the level's functions against a simulation of the frames.
//   build/bin/level_items_bench
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/playable_level.h"
#include "bench/program_run.h"
#include "runtime/level/level.h"
#include "runtime/navigation/hierarchy.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/zone_natives.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/script/objects/source_scriptable.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;
constexpr int64_t kZones = 100;

int64_t ZoneOf(int64_t character, int64_t frame) { return (7 * character + (frame + character) / 16) % kZones; }

// The calls the level's functions get over that many deliveries, from a
// simulation of the zones' inside sets.
struct COUNTS {
    int64_t entered = 0, left = 0, frames = 0;
    bool operator==(const COUNTS& o) const { return entered == o.entered && left == o.left && frames == o.frames; }
};

COUNTS Simulate(int64_t characters, int64_t deliveries)
{
    COUNTS counts;
    std::vector<std::set<int64_t>> inside(kZones);
    for (int64_t n = 0; n < deliveries; ++n) {
        std::vector<std::set<int64_t>> found(kZones);
        if (n > 0)
            for (int64_t j = 0; j < characters; ++j)
                found[size_t(ZoneOf(j, n - 1))].insert(j);
        for (int64_t z = 0; z < kZones; ++z) {
            for (int64_t j : inside[size_t(z)])
                counts.left += found[size_t(z)].count(j) ? 0 : 1;
            for (int64_t j : found[size_t(z)])
                counts.entered += inside[size_t(z)].count(j) ? 0 : 1;
            counts.frames += int64_t(found[size_t(z)].size());
        }
        inside.swap(found);
    }
    return counts;
}

void Report(benchmark::State& state, std::clock_t used)
{
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double ms = 1000.0 * double(used) / CLOCKS_PER_SEC / frames;
    state.counters["cpu_ms_per_frame"] = ms;
    state.counters["budget_share"] = ms / kFrameBudgetMs;
}

// A character as far as zones see it: a scripted object with a process.
class WALKER : public SOURCE_SCRIPTABLE {
public:
    using SOURCE_SCRIPTABLE::SOURCE_SCRIPTABLE;
    const char* GetClassName() const override { return "Walker"; }
    CLASS_REGISTRATION* GetClassRegistration() const override
    {
        static CLASS_REGISTRATION registration = {nullptr, "WALKER", nullptr};
        return &registration;
    }
};

// A playable scene whose level holds the zones and counts the calls.
class ZONE_LEVEL {
    PROGRAM_RUN m_program;

public:
    explicit ZONE_LEVEL(int64_t characters)
    {
        const std::string scripts = m_program.StartHeadless();
        PROGRAM_RUN::WriteText(scripts + "Yard.logo", "set ready 1\n");
        PROGRAM_RUN::WriteText(scripts + "Zones.logo", "set entered 0\nset left 0\nset frames 0\n"
                                          "to In p [ set entered entered + 1 ]\n"
                                          "to Out p [ set left left + 1 ]\n"
                                          "to Each p [ set frames frames + 1 ]\n"
                                          "set fIn @In\nset fOut @Out\nset fEach @Each\n");
        m_level = StartPlayableLevel(m_program.engine, "Yard.logo", "Zones.logo", m_scene);
        made = m_level != nullptr;
        for (int64_t z = 0; made && z < kZones; ++z) {
            auto* zone = static_cast<ZONE*>(ZONE::Create());
            made = zone != nullptr;
            if (!made)
                break;
            zone->SetScene(m_scene);
            RegisterDisplayable(zone);
            m_level->zones.push_back(zone);
            zone->active = 1;
            made = Set(zone, zone_natives::SetOnEntered, "fIn") && Set(zone, zone_natives::SetOnExit, "fOut") &&
                   Set(zone, zone_natives::SetOnFrame, "fEach");
        }
        for (int64_t j = 0; made && j < characters; ++j) {
            auto walker = std::make_unique<WALKER>(m_printed);
            walker->source = "set health 100\n";
            SCRIPT* script = walker->AttachScript();
            made = script && script->Prepare() && script->Run(MainVMThread);
            m_walkers.push_back(std::move(walker));
        }
    }
    ~ZONE_LEVEL()
    {
        if (m_level)
            for (ZONE* zone : m_level->zones)
                UnregisterDisplayable(zone);
        m_walkers.clear();
    }
    void Frame(int64_t n)
    {
        m_level->UpdateFrame();
        for (size_t j = 0; j < m_walkers.size(); ++j)
            m_level->zones[size_t(ZoneOf(int64_t(j), n))]->MarkInside(m_walkers[j].get());
    }
    COUNTS Counts()
    {
        COUNTS counts;
        counts.entered = Global("entered");
        counts.left = Global("left");
        counts.frames = Global("frames");
        return counts;
    }

    bool made = false;

private:
    bool Set(ZONE* zone, bool (*row)(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*), const char* function)
    {
        SCRIPT_VALUE* value = ScriptGlobal(m_level, function);
        return value && row(value, MainVMThread, zone);
    }
    int64_t Global(const char* name)
    {
        SCRIPT_VALUE* value = ScriptGlobal(m_level, name);
        return value ? value->AsInteger() : -1;
    }

    SCENE* m_scene = nullptr;
    LEVEL* m_level = nullptr;
    std::string m_printed;
    std::vector<std::unique_ptr<WALKER>> m_walkers;
};

// The same delivery on plain lists, a counter in place of each call.
class PLAIN_LEVEL {
public:
    explicit PLAIN_LEVEL(int64_t characters) : m_characters(characters), m_found(kZones), m_inside(kZones) {}
    void Frame(int64_t n)
    {
        for (size_t z = 0; z < m_found.size(); ++z)
            Deliver(m_found[z], m_inside[z]);
        for (int64_t j = 0; j < m_characters; ++j)
            m_found[size_t(ZoneOf(j, n))].push_back(j);
    }
    COUNTS Counts() const { return m_counts; }
    bool made = true;

private:
    void Deliver(std::vector<int64_t>& found, std::vector<int64_t>& inside)
    {
        for (size_t i = 0; i < inside.size();) {
            if (std::find(found.begin(), found.end(), inside[i]) != found.end()) {
                ++i;
                continue;
            }
            ++m_counts.left;
            inside.erase(inside.begin() + long(i));
        }
        for (int64_t j : found)
            if (std::find(inside.begin(), inside.end(), j) == inside.end()) {
                ++m_counts.entered;
                inside.push_back(j);
            }
        m_counts.frames += int64_t(inside.size());
        found.clear();
    }

    int64_t m_characters;
    std::vector<std::vector<int64_t>> m_found, m_inside;
    COUNTS m_counts;
};

template <class LEVEL_KIND>
void RunDelivery(benchmark::State& state)
{
    const int64_t characters = state.range(0);
    LEVEL_KIND level(characters);
    if (!level.made) {
        state.SkipWithError("the level of the zones was not made");
        return;
    }
    int64_t frame = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state)
        level.Frame(frame++);
    Report(state, std::clock() - start);
    state.counters["characters"] = double(characters);
    state.counters["zones"] = double(kZones);
    if (!(level.Counts() == Simulate(characters, frame)))
        state.SkipWithError("the zones' functions were not called as the frames say");
}

void ZoneDelivery(benchmark::State& state) { RunDelivery<ZONE_LEVEL>(state); }
void PlainDelivery(benchmark::State& state) { RunDelivery<PLAIN_LEVEL>(state); }

// A zigzag of P corners 10 apart along x, 10 across.
qzsPoint3f Corner(int64_t i) { return qzsPoint3f(float(i) * 10.0f, float(i % 2) * 10.0f, 0.0f); }

// The watched point of frame n sweeps the rail in 97 steps.
float Sweep(int64_t n, int64_t corners) { return float(n % 97) / 96.0f * float(corners) * 10.0f; }

void TimelineEvaluation(benchmark::State& state)
{
    PROGRAM_RUN program;
    const int64_t corners = state.range(0);
    FIRST_REFERENCE_DATA pathRoot, timelineRoot;
    pathRoot.value.SetObject(PATH::Create());
    for (int64_t i = 0; i < corners; ++i) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(Corner(i));
        if (!point) {
            state.SkipWithError("the arena is full");
            return;
        }
        static_cast<PATH*>(pathRoot.value.GetObject())->points.add(point);
    }
    timelineRoot.value.SetObject(TIMELINE::Create());
    auto* path = static_cast<PATH*>(pathRoot.value.GetObject());
    auto* timeline = static_cast<TIMELINE*>(timelineRoot.value.GetObject());
    path->Recompute();
    timeline->SetSegment(qzsPoint3f(0.0f, 0.0f, 0.0f), Corner(corners));
    timeline->cameraPath = path;
    timeline->targetPath = path;
    timeline->targetPathTimes[0] = 0.1f, timeline->targetPathTimes[1] = 0.9f;
    timeline->playerIsTarget = 0;
    timeline->linear = 0;
    timeline->fovActive = 1;
    timeline->fovRange[0] = 60.0f, timeline->fovRange[1] = 90.0f;
    int64_t frame = 0;
    float sum = 0.0f;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        qzsPoint3f c, g;
        float v = 0.0f;
        timeline->Evaluate(qzsPoint3f(Sweep(frame++, corners), 5.0f, 0.0f), c, g, v);
        sum += c.x + g.x + v;
    }
    benchmark::DoNotOptimize(sum);
    Report(state, std::clock() - start);
    timeline->cameraPath = nullptr;
    timeline->targetPath = nullptr;
}

// The camera's and target's walks along a plain float array.
void PlainSampling(benchmark::State& state)
{
    const int64_t corners = state.range(0);
    std::vector<float> xyz;
    for (int64_t i = 0; i < corners; ++i) {
        const qzsPoint3f p = Corner(i);
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    }
    float length = 0.0f;
    for (int64_t i = 0; i + 1 < corners; ++i)
        length += std::hypot(xyz[size_t(3 * i + 3)] - xyz[size_t(3 * i)], xyz[size_t(3 * i + 4)] - xyz[size_t(3 * i + 1)]);
    const auto sample = [&](float t) {
        const float target = t * length;
        float walked = 0.0f;
        for (int64_t i = 0; i + 1 < corners; ++i) {
            const float* a = &xyz[size_t(3 * i)];
            const float l = std::hypot(a[3] - a[0], a[4] - a[1]);
            if (walked + l >= target && l > 0.0f)
                return a[0] + (a[3] - a[0]) * (target - walked) / l;
            walked += l;
        }
        return xyz[xyz.size() - 3];
    };
    const float rail = float(corners) * 10.0f;
    int64_t frame = 0;
    float sum = 0.0f;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const float t = std::clamp(Sweep(frame++, corners) / rail, 0.0f, 1.0f);
        sum += sample(t) + sample(0.1f + 0.8f * t) + 60.0f + 30.0f * t;
    }
    benchmark::DoNotOptimize(sum);
    Report(state, std::clock() - start);
}

} // namespace

BENCHMARK(ZoneDelivery)->Arg(16)->Arg(64)->Arg(256)->ArgName("characters")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDelivery)->Arg(16)->Arg(64)->Arg(256)->ArgName("characters")->Unit(benchmark::kMillisecond);
BENCHMARK(TimelineEvaluation)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("corners")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSampling)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("corners")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
