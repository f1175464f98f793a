// What the level load benchmarks share: the program started with a scene
// and its level (and a renderer of the kind asked for, -1 for none), the
// folder of their files, the once-only save of a file, the engine's own
// load of a file as the reference, and the per-item counter.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/program_run.h"
#include "runtime/level/level.h"
#include "runtime/scene/scene.h"

namespace level_bench {

inline std::string LevelFolder() { return std::string(GetDataRoot()) + "/EXTDataLevel"; }

// The file of the level folder written by `save` unless it exists; false
// when it cannot be saved.
inline bool SaveOnce(const std::string& name, const std::function<bool(const std::string& path)>& save)
{
    const std::string path = LevelFolder() + "/" + name;
    if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
        std::fclose(existing);
        return true;
    }
    const std::string mkdir = "mkdir -p '" + LevelFolder() + "'";
    return std::system(mkdir.c_str()) == 0 && save(path);
}

struct LEVEL_RUN {
    PROGRAM_RUN program;
    SCENE* scene = nullptr;
    LEVEL* level = nullptr;
    bool started = false;

    explicit LEVEL_RUN(int32_t rendererKind)
    {
        program.engine->rendererKind = rendererKind;
        qzsGfxInfo info;
        info.width = 320;
        info.height = 240;
        started = program.engine->StartRenderer(info);
        scene = new SCENE();
        program.engine->activeScene = scene;
        scene->SetName(STRING("S"));
        program.engine->AddScene(scene);
        level = new LEVEL(scene);
        scene->SetLevel(level);
    }
};

// The time per item under that counter's name (flat as the size grows
// means linear growth), and the size for the fitted complexity.
inline void Report(benchmark::State& state, const char* counter)
{
    state.SetComplexityN(state.range(0));
    state.counters[counter] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

// The engine's own load of the level folder's file, each iteration.
inline void EngineLoads(benchmark::State& state, LEVEL_RUN& run, const std::string& name)
{
    const std::string path = LevelFolder() + "/" + name;
    for (auto _ : state) {
        qzcReference* top = run.program.engine->LoadEngineFile(path.c_str());
        if (!top) {
            state.SkipWithError("the engine did not load the file");
            return;
        }
        top->AddRef();
        top->Release();
    }
}

} // namespace level_bench
