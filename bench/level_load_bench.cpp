// A level mesh file of 1,000, 10,000 and 30,000 named nodes loaded as the
// level's mesh (`LEVEL::SetMesh`: the engine's load, then the registry of
// named nodes, the mesh nodes and their links under the scene), against
// the engine's own load of the same file in the same run.
//
// BM_LevelSetMesh/n and BM_EngineLoad/n: milliseconds per load; the counter
// "per_node" is the time per node (flat as n grows means linear growth)
// and the reported complexity is fitted over the three sizes. The file
// holds one top node in ten, each with nine children, every name distinct
// but one repeated name per top node (its "Node doublon" warning is part of
// the work), and one "static" object.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/program_run.h"
#include "runtime/game/level/level.h"
#include "runtime/scene/scene.h"

namespace {

std::string LevelFolder() { return std::string(GetDataRoot()) + "/EXTDataLevel"; }

std::string FileName(int64_t count) { return "bench" + std::to_string(count) + ".qz"; }

qzcNode* AddNamed(qzcNode* parent, const std::string& name, uint32_t kind = qzCLASS_Node)
{
    auto* node = static_cast<qzcNode*>(qzCreate(kind));
    node->SetName(name.c_str());
    node->Link(parent);
    return node;
}

// Writes the file of that many nodes once; false when it cannot be saved.
bool SaveFile(int64_t count)
{
    const std::string path = LevelFolder() + "/" + FileName(count);
    if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
        std::fclose(existing);
        return true;
    }
    std::string mkdir = "mkdir -p '" + LevelFolder() + "'";
    if (std::system(mkdir.c_str()) != 0)
        return false;
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    AddNamed(file.get(), "static", qzCLASS_Object);
    for (int64_t top = 0; top * 10 < count; ++top) {
        qzcNode* room = AddNamed(file.get(), "room" + std::to_string(top));
        for (int64_t child = 1; child < 9; ++child)
            AddNamed(room, "item" + std::to_string(top * 10 + child));
        AddNamed(room, "room" + std::to_string(top));  // a doublon
    }
    return qzSave(path.c_str(), file.get(), 3) == qzOK;
}

struct LEVEL_RUN {
    PROGRAM_RUN program;
    SCENE* scene = nullptr;
    LEVEL* level = nullptr;

    LEVEL_RUN()
    {
        program.engine->rendererKind = -1;
        qzsGfxInfo info;
        program.engine->StartRenderer(info);
        scene = new SCENE();
        program.engine->activeScene = scene;
        scene->SetName(STRING("S"));
        program.engine->AddScene(scene);
        level = new LEVEL(scene);
        scene->SetLevel(level);
    }
};

LEVEL_RUN& Run()
{
    static std::unique_ptr<LEVEL_RUN> run(new LEVEL_RUN());
    return *run;
}

void Report(benchmark::State& state)
{
    state.SetComplexityN(state.range(0));
    state.counters["per_node"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}

void BM_LevelSetMesh(benchmark::State& state)
{
    LEVEL_RUN& run = Run();
    if (!SaveFile(state.range(0))) {
        state.SkipWithError("the file could not be saved");
        return;
    }
    const STRING name(FileName(state.range(0)).c_str());
    for (auto _ : state) {
        run.level->SetMesh(name);
        if (run.level->registry.size() < state.range(0) * 9 / 10) {
            state.SkipWithError("the level did not load the file");
            return;
        }
    }
    run.level->Clear();
    Report(state);
}

void BM_EngineLoad(benchmark::State& state)
{
    LEVEL_RUN& run = Run();
    if (!SaveFile(state.range(0))) {
        state.SkipWithError("the file could not be saved");
        return;
    }
    const std::string path = LevelFolder() + "/" + FileName(state.range(0));
    for (auto _ : state) {
        qzcReference* top = run.program.engine->LoadEngineFile(path.c_str());
        if (!top) {
            state.SkipWithError("the engine did not load the file");
            return;
        }
        top->AddRef();
        top->Release();
    }
    Report(state);
}

BENCHMARK(BM_LevelSetMesh)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EngineLoad)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
