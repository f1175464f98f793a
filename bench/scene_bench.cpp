// Scene graph over 100,000 nodes (every node has up to eight children, so the
// tree is six levels deep): loading the scene file from memory, Update with
// everything dirty and with a clean tree, Find of the last name in pre-order
// and a Browse over every node.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

namespace {

constexpr int kNodes = 100000;

qzcScene* BuildScene()
{
    qzcScene* scene = static_cast<qzcScene*>(qzCreate(8));
    std::vector<qzcNode*> nodes;
    nodes.reserve(kNodes);
    char name[32];
    for (int i = 0; i < kNodes; ++i) {
        qzcNode* node = static_cast<qzcNode*>(qzCreate(i % 10 == 0 ? 7 : 6));
        std::snprintf(name, sizeof(name), "node%06d", i);
        node->SetName(name);
        qzsMatrix3x4 m(1.0f);
        m.setIdentity();
        m.o() = qzsPoint3f(float(i % 7), 1.0f, 0.5f);
        node->SetXformTM(m);
        node->Link(i == 0 ? static_cast<qzcNode*>(scene) : nodes[size_t((i - 1) / 8)]);
        nodes.push_back(node);
    }
    return scene;
}

struct Fixture {
    Fixture()
    {
        qzInitSDK(&silent);
        RegisterTestClasses();
        scene = BuildScene();
        scene->AddRef();
        qztPtr<MemoryOut> out;
        out.New();
        qztPtr<qzcStorage> storage;
        storage.New();
        storage->Save(out, scene, 0);
        file = out->bytes;
    }
    SilentLog silent;
    qzcScene* scene = nullptr;
    std::string file;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

qzFlags CountNode(qzsNodeInfo* info)
{
    ++*static_cast<int64_t*>(info->user);
    return qzFlags(1);
}

void BM_LoadScene(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        qztPtr<qzcFileMem> in;
        in.New();
        in->Open(f.file.data(), uint32_t(f.file.size()));
        qztPtr<qzcStorage> storage;
        storage.New();
        qztPtr<qzcReference> top(storage->Load(in));
        if (!top)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.file.size()));
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

void BM_UpdateForced(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scene->Update(1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_UpdateForced)->Unit(benchmark::kMillisecond);

void BM_UpdateClean(benchmark::State& state)
{
    Fixture& f = Shared();
    f.scene->Update(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scene->Update(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_UpdateClean)->Unit(benchmark::kMillisecond);

void BM_FindLast(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scene->Find("no such node"));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_FindLast)->Unit(benchmark::kMillisecond);

void BM_BrowseAll(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        int64_t count = 0;
        qzsNodeInfo info{nullptr, &CountNode, &count};
        f.scene->Browse(&info);
        if (count != kNodes + 1)
            state.SkipWithError("browse missed nodes");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_BrowseAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
