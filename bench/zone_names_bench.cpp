// Zones made and found by name, 100 to 10,000 of them, against a plain
// sorted index of the same names:
// - ZoneNames: a level (no scene) makes N zones through LEVEL::NewZone
//   (each refusing a name equal but for a to z to one made before), then
//   finds each one through LEVEL::FindZone by its name in lower case;
// - SortedNames: the same names pushed into a std::vector<std::u16string>,
//   sorted once with std::sort, then each found with std::lower_bound;
//   both compare with a to z read as A to Z (written here again for the
//   reference).
// A burst of NewZone calls sorts nothing: the level sorts its copy once,
// at the first lookup after the burst, so both sides grow as N log N (the
// fitted complexity is printed). Every run checks that every name was made
// once and found.
//   build/bin/zone_names_bench
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/program_run.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/memory/arena.h"

namespace {

// The names, in an order that is not their sorted order: "Room<k>" for a
// scattering of k, and the lower-case form each is sought by.
std::vector<std::string> Names(int64_t count)
{
    std::vector<std::string> names;
    for (int64_t i = 0; i < count; ++i)
        names.push_back("Room" + std::to_string((i * 7919) % count) + "_Hall");
    return names;
}

std::string Lower(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool FoldedLess(const std::u16string& a, const std::u16string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

bool FoldedEqual(const std::u16string& a, const std::u16string& b)
{
    return !FoldedLess(a, b) && !FoldedLess(b, a);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void Report(benchmark::State& state, std::clock_t ticks, int64_t found)
{
    const int64_t n = state.range(0);
    const double ms = 1000.0 * double(ticks) / CLOCKS_PER_SEC / double(state.iterations());
    state.counters["cpu_ms"] = ms;
    state.counters["ns_per_zone"] = 1e6 * ms / double(n);
    state.SetComplexityN(n);
    if (found != n * int64_t(state.iterations()))
        state.SkipWithError("a name was not found");
}

void ZoneNames(benchmark::State& state)
{
    PROGRAM_RUN program;
    const int64_t n = state.range(0);
    const std::vector<std::string> names = Names(n);
    std::vector<STRING> made, sought;
    for (const std::string& name : names) {
        made.emplace_back(name.c_str());
        sought.emplace_back(Lower(name).c_str());
    }
    int64_t found = 0;
    std::clock_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* level = new LEVEL(nullptr);
        state.ResumeTiming();
        const std::clock_t start = std::clock();
        for (const STRING& name : made)
            level->NewZone(name);
        for (const STRING& name : sought)
            found += level->FindZone(name) ? 1 : 0;
        ticks += std::clock() - start;
        state.PauseTiming();
        if (int64_t(level->zones.size()) != n)
            state.SkipWithError("a zone was not made");
        level->DeleteLater();
        FlushDeletedObjects();
        GetMemoryManager()->Collect();
        state.ResumeTiming();
    }
    Report(state, ticks, found);
}

void SortedNames(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<std::u16string> made, sought;
    for (const std::string& name : Names(n)) {
        made.push_back(Wide(name));
        sought.push_back(Wide(Lower(name)));
    }
    int64_t found = 0;
    std::clock_t ticks = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        std::vector<std::u16string> index;
        for (const std::u16string& name : made)
            index.push_back(name);
        std::sort(index.begin(), index.end(), FoldedLess);
        for (const std::u16string& name : sought) {
            const auto at = std::lower_bound(index.begin(), index.end(), name, FoldedLess);
            found += at != index.end() && FoldedEqual(*at, name) ? 1 : 0;
        }
        ticks += std::clock() - start;
        benchmark::DoNotOptimize(index.data());
    }
    Report(state, ticks, found);
}

} // namespace

BENCHMARK(ZoneNames)->RangeMultiplier(10)->Range(100, 10000)->ArgName("zones")->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(SortedNames)->RangeMultiplier(10)->Range(100, 10000)->ArgName("zones")->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK_MAIN();
