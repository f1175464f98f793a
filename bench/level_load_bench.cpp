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
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/level_run.h"

namespace {

using level_bench::LEVEL_RUN;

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
    return level_bench::SaveOnce(FileName(count), [count](const std::string& path) {
        qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        AddNamed(file.get(), "static", qzCLASS_Object);
        for (int64_t top = 0; top * 10 < count; ++top) {
            qzcNode* room = AddNamed(file.get(), "room" + std::to_string(top));
            for (int64_t child = 1; child < 9; ++child)
                AddNamed(room, "item" + std::to_string(top * 10 + child));
            AddNamed(room, "room" + std::to_string(top));  // a doublon
        }
        return qzSave(path.c_str(), file.get(), 3) == qzOK;
    });
}

LEVEL_RUN& Run()
{
    static std::unique_ptr<LEVEL_RUN> run(new LEVEL_RUN(-1));
    return *run;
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
    level_bench::Report(state, "per_node");
}

void BM_EngineLoad(benchmark::State& state)
{
    LEVEL_RUN& run = Run();
    if (!SaveFile(state.range(0))) {
        state.SkipWithError("the file could not be saved");
        return;
    }
    level_bench::EngineLoads(state, run, FileName(state.range(0)));
    level_bench::Report(state, "per_node");
}

BENCHMARK(BM_LevelSetMesh)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EngineLoad)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
