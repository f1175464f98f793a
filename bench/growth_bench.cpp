// How the cost of the script containers, texts and collections grows with
// size, against Lua 5.4 doing the same work in the same process.
//
// BM_Script_<kernel>/n and BM_Lua_<kernel>/n: appending n items to a list,
// building a dictionary of n keys and looking each up (and, with the
// lookups apart, the same built once and looked up ten times), adding n
// items to a "Vector" and reading each back, appending "ab" to a text n
// times, for n = 1e3, 1e4 and 1e5; each run checks its checksum. The
// counter "per_item" is the time per item: flat as n grows means linear
// growth.
// BM_Script_CallFloor/n: the loops and native calls of the vector and
// dictionary kernels without their container work (what any container
// reached through natives costs at least).
//
// BM_PauseScript/depth/garbage and BM_PauseLua/depth/garbage: the pause of
// a collection with a binary tree of five-field objects live (depth 14, 15
// and 16: 32,767, 65,535 and 131,071 objects, 3.9, 7.75 and 15.5 MB in the
// default 16 MB arena). Without garbage: one full collection of the tree
// alone. With garbage (an object that nothing keeps allocated after every
// node): the tree is built anew each iteration and the time reported is
// the longest pause of the collections the build ran into plus a final
// one; Lua builds the same tree with its collector stopped and the time is
// its full collection of the tree and the garbage together. In one process
// the first iteration is the arena's first compaction of that size and the
// mean is the pause of the later ones.
//
// BM_FirstPauseScript/depth and BM_FirstPauseLua/depth: the same tree with
// garbage, each iteration in a new process (this program started again
// with --first-pause), so that the pause timed is the first compaction the
// arena ever made, with whatever memory of its own it takes for the first
// time (the pause of a game's first collection), against Lua's first full
// collection of the same tree and garbage in a new process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include "bench/language_kernels.h"
#include "bench/script_harness.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

using script_bench::BENCH_PROGRAM;

// The tree built by a script, or null with the messages that say why.
BENCH_PROGRAM BuildTree(int depth, bool garbage, std::string& messages)
{
    BENCH_PROGRAM program = script_bench::ScriptFromSource(GenerateTreeScript(depth, garbage), messages);
    if (!program || !program->Prepare() || !program->Run(MainVMThread))
        return nullptr;
    return program;
}

BENCH_PROGRAM BuildTree(benchmark::State& state, int depth, bool garbage)
{
    std::string messages;
    BENCH_PROGRAM program = BuildTree(depth, garbage, messages);
    if (!program)
        state.SkipWithError(("tree failed: " + messages.substr(0, 200)).c_str());
    return program;
}

// Lua builds the tree with its collector stopped: the garbage waits for the
// full collection.
bool BuildLuaTree(lua_State* lua, int depth, bool garbage)
{
    if (luaL_dostring(lua, "keep = nil") != LUA_OK)
        return false;
    lua_gc(lua, LUA_GCCOLLECT);
    lua_gc(lua, LUA_GCSTOP);
    const bool built = luaL_dostring(lua, GenerateTreeLua(depth, garbage).c_str()) == LUA_OK;
    lua_gc(lua, LUA_GCRESTART);
    return built;
}

double LuaCollectSeconds(lua_State* lua)
{
    const auto start = std::chrono::steady_clock::now();
    lua_gc(lua, LUA_GCCOLLECT);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What this program does when started with --first-pause=script:depth or
// lua:depth: builds the tree with garbage in this new process and prints
// the longest pause of its first compaction (the script arena's) or of
// Lua's first full collection, in seconds; a negative time when it failed.
double FirstPause(const char* which, int depth)
{
    if (std::strcmp(which, "script") == 0) {
        script_bench::StartScripts();
        MEMORY_MANAGER& manager = *GetMemoryManager();
        manager.ResetLongestPause();
        std::string messages;
        BENCH_PROGRAM program = BuildTree(depth, true, messages);
        if (!program)
            return -1.0;
        manager.Collect();
        return manager.GetLongestPause();
    }
    lua_State* lua = script_bench::NewLua();
    const double pause = BuildLuaTree(lua, depth, true) ? LuaCollectSeconds(lua) : -1.0;
    lua_close(lua);
    return pause;
}

// This program started again in a new process for one first pause.
double FirstPauseInNewProcess(const char* which, int depth)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --first-pause=" + which + ":" +
                                std::to_string(depth);
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1.0;
    double pause = -1.0;
    if (std::fscanf(out, "%lf", &pause) != 1)
        pause = -1.0;
    return pclose(out) == 0 ? pause : -1.0;
}

void FirstPause(benchmark::State& state, const char* which)
{
    const int depth = int(state.range(0));
    for (auto _ : state) {
        const double pause = FirstPauseInNewProcess(which, depth);
        if (pause < 0) {
            state.SkipWithError("the new process failed");
            break;
        }
        state.SetIterationTime(pause);
    }
    state.counters["objects"] = double((2 << depth) - 1);
}

void BM_FirstPauseScript(benchmark::State& state) { FirstPause(state, "script"); }
void BM_FirstPauseLua(benchmark::State& state) { FirstPause(state, "lua"); }

void BM_PauseScript(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const bool garbage = state.range(1) != 0;
    MEMORY_MANAGER& manager = *(script_bench::StartScripts(), GetMemoryManager());
    BENCH_PROGRAM program;
    if (!garbage) {
        manager.Collect();  // what earlier benchmarks left
        program = BuildTree(state, depth, false);
        if (!program)
            return;
    }
    uint32_t collections = 0;
    for (auto _ : state) {
        if (!garbage) {
            manager.Collect();
            state.SetIterationTime(manager.GetLastPause());
            continue;
        }
        program.reset();    // the last tree becomes garbage
        manager.Collect();  // and goes before the build that is measured
        const uint32_t before = manager.GetCollectionCount();
        manager.ResetLongestPause();
        program = BuildTree(state, depth, true);
        if (!program)
            return;
        manager.Collect();
        collections += manager.GetCollectionCount() - before;
        state.SetIterationTime(manager.GetLongestPause());
    }
    state.counters["objects"] = double((2 << depth) - 1);
    state.counters["live_MB"] = double(manager.GetUsed()) / (1024.0 * 1024.0);
    if (garbage && state.iterations())
        state.counters["collections/build"] = double(collections) / double(state.iterations());
    program.reset();
    manager.Collect();
}

void BM_PauseLua(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const bool garbage = state.range(1) != 0;
    lua_State* lua = script_bench::NewLua();
    auto build = [&] { return BuildLuaTree(lua, depth, garbage); };
    if (!garbage && !build()) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    for (auto _ : state) {
        if (garbage) {
            state.PauseTiming();
            const bool built = build();
            state.ResumeTiming();
            if (!built) {
                state.SkipWithError(lua_tostring(lua, -1));
                break;
            }
        }
        state.SetIterationTime(LuaCollectSeconds(lua));
    }
    state.counters["objects"] = double((2 << depth) - 1);
    state.counters["live_MB"] = double(lua_gc(lua, LUA_GCCOUNT, 0)) / 1024.0;
    lua_close(lua);
}

void PauseArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int garbage : {0, 1})
        for (int depth : {14, 15, 16})
            benchmark->Args({depth, garbage});
}

BENCHMARK(BM_PauseScript)->Apply(PauseArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseLua)->Apply(PauseArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
// A new process per iteration: a few iterations, repeated for a median.
BENCHMARK(BM_FirstPauseScript)->DenseRange(14, 16)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPauseLua)->DenseRange(14, 16)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

void PerItem(benchmark::State& state, int n)
{
    state.counters["per_item"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr const char kFirstPause[] = "--first-pause=";
    if (argc == 2 && std::strncmp(argv[1], kFirstPause, sizeof(kFirstPause) - 1) == 0) {
        std::string which = argv[1] + sizeof(kFirstPause) - 1;
        const size_t colon = which.find(':');
        const int depth = colon == std::string::npos ? 0 : std::atoi(which.c_str() + colon + 1);
        which.resize(colon == std::string::npos ? which.size() : colon);
        if ((which != "script" && which != "lua") || depth < 1 || depth > 20) {
            std::fprintf(stderr, "--first-pause wants script:depth or lua:depth (depth 1 to 20)\n");
            return 1;
        }
        std::printf("%.9g\n", FirstPause(which.c_str(), depth));
        return 0;
    }
    static std::vector<std::pair<int, LANGUAGE_KERNEL>> kernels;
    for (int n : {1000, 10000, 100000}) {
        for (LANGUAGE_KERNEL& kernel : GrowthKernels(n))
            kernels.emplace_back(n, std::move(kernel));
        kernels.emplace_back(n, CallFloorKernel(n));
    }
    for (const auto& [n, kernel] : kernels) {
        const int size = n;
        const LANGUAGE_KERNEL* k = &kernel;
        const std::string suffix = std::string(kernel.name) + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(("BM_Script_" + suffix).c_str(),
                                     [k, size](benchmark::State& state) {
                                         script_bench::RunScriptKernel(state, *k);
                                         PerItem(state, size);
                                     })
            ->Unit(benchmark::kMillisecond);
        if (kernel.lua.empty())
            continue;
        benchmark::RegisterBenchmark(("BM_Lua_" + suffix).c_str(),
                                     [k, size](benchmark::State& state) {
                                         script_bench::RunLuaKernel(state, *k);
                                         PerItem(state, size);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    return script_bench::RunBenchmarks(argc, argv);
}
