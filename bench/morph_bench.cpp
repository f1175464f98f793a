// A character's `_RecalcMorph` on a stream mesh of V vertices (1,000 and
// 10,000) with F morph forms (1, 4 and 8), called as a script calls it:
// the set found by name, the node found in the skin, every vertex's
// position and unit normal recomputed from the weighted forms, the node's
// renderer data rebuilt (the in-process test renderer). Time: ms per call.
//
// Compared in the same run, doing the same sums: PlainMorph, a plain C++
// loop over arrays of floats holding the same forms, writing V positions
// and V unit normals. The ratio of the two times is what the row adds over
// the bare weighted sums; both grow with V x F.
//   build/bin/morph_bench
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/program_run.h"
#include "runtime/level/node_modifier.h"
#include "runtime/scene/character/character_table.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Form f's position and normal of vertex k.
qzsPoint3f FormPoint(int f, int k) { return qzsPoint3f(float(k % 97) + f, float(k % 13) - f, float(f * k % 31)); }
qzsPoint3f FormNormal(int f, int k) { return qzsPoint3f(1.0f + float(f % 3), float(k % 5), float((f + k) % 7)); }

// The program, started once for every benchmark, with its renderer.
struct PROGRAM {
    PROGRAM()
    {
        GAME_ENGINE* engine = run.engine;
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
    }
    PROGRAM_RUN run;
};

PROGRAM& Program()
{
    static PROGRAM program;
    return program;
}

struct MORPHED {
    explicit MORPHED(int32_t vertices, int32_t forms)
    {
        Program();
        auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
        qztPtr<qzcScene> held(file);
        auto* root = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        root->SetName(PLAYER::kRootName);
        root->Link(file);
        auto* head = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        head->SetName(PLAYER::kHeadName);
        head->Link(root);
        std::filesystem::create_directories(std::string(GetDataRoot()) + PLAYER::kSkinFolder);
        qzSave((std::string(GetDataRoot()) + PLAYER::kSkinFolder + "skin.qzs").c_str(), file, 3);
        player = new PLAYER(nullptr, true);
        if (!player->LoadSkin("skin.qzs"))
            return;
        auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
        mesh->AllocVertices(vertices);
        mesh->AllocNormals(12 * vertices);
        mesh->AllocSubMeshes(1);
        mesh->GetSubMeshesInfo()[0] = {1, 0, 0, 0, uint32_t(vertices), 0, 0, 0};
        auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        object->SetName("body");
        object->SetMesh(mesh);
        object->Link(player->FindNode(PLAYER::kRootName));
        player->nodeModifier->AddScene(object);
        MORPH_SET& set = player->morphSets.emplace_back();
        set.node = object;
        for (int32_t k = 0; k < vertices; ++k)
            set.indices.push_back(uint32_t(k));
        for (int f = 0; f < forms; ++f) {
            MORPH_FORM& form = set.forms.emplace_back();
            form.weight = 1.0f / float(forms);
            for (int32_t k = 0; k < vertices; ++k) {
                form.points.push_back(FormPoint(f, k));
                form.secondPoints.push_back(FormNormal(f, k));
            }
        }
        STRING name("body");
        argument.SetString(&name);
        ok = true;
    }
    ~MORPHED()
    {
        argument.Clear();
        if (player)
            player->DeleteLater();
        FlushDeletedObjects();
    }
    bool Recalc()
    {
        for (const NATIVE_ROW* row = CharacterNatives; row->name; ++row)
            if (std::strcmp(row->name, "_RecalcMorph") == 0) {
                NATIVE_CALL_MARK mark(*player);
                return row->function(&argument, MainVMThread, player);
            }
        return false;
    }

    PLAYER* player = nullptr;
    SCRIPT_VALUE argument;
    bool ok = false;
};

void Report(benchmark::State& state)
{
    state.counters["vertices"] = double(state.range(0));
    state.counters["forms"] = double(state.range(1));
}

void BM_RecalcMorph(benchmark::State& state)
{
    MORPHED morphed(int32_t(state.range(0)), int(state.range(1)));
    if (!morphed.ok) {
        state.SkipWithError("no character");
        return;
    }
    for (auto _ : state)
        if (!morphed.Recalc()) {
            state.SkipWithError("the row failed");
            break;
        }
    Report(state);
}

void BM_PlainMorph(benchmark::State& state)
{
    const int32_t vertices = int32_t(state.range(0));
    const int forms = int(state.range(1));
    std::vector<float> points(size_t(forms) * size_t(vertices) * 3), normals(points.size());
    std::vector<float> weights(size_t(forms), 1.0f / float(forms));
    for (int f = 0; f < forms; ++f)
        for (int32_t k = 0; k < vertices; ++k) {
            const qzsPoint3f p = FormPoint(f, k);
            std::memcpy(&points[(size_t(f) * size_t(vertices) + size_t(k)) * 3], &p, 12);
            const qzsPoint3f n = FormNormal(f, k);
            std::memcpy(&normals[(size_t(f) * size_t(vertices) + size_t(k)) * 3], &n, 12);
        }
    std::vector<float> outPoints(size_t(vertices) * 3), outNormals(outPoints.size());
    for (auto _ : state) {
        const float* const pointBase = points.data();
        const float* const normalBase = normals.data();
        const float* const weight = weights.data();
        float* const outP = outPoints.data();
        float* const outN = outNormals.data();
        const size_t stride = size_t(vertices) * 3;
        for (int32_t k = 0; k < vertices; ++k) {
            float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
            const float* fp = pointBase + size_t(k) * 3;
            const float* fn = normalBase + size_t(k) * 3;
            for (int f = 0; f < forms; ++f, fp += stride, fn += stride) {
                const float w = weight[f];
                px += w * fp[0];
                py += w * fp[1];
                pz += w * fp[2];
                nx += w * fn[0];
                ny += w * fn[1];
                nz += w * fn[2];
            }
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            const float scale = length > 0.0f ? 1.0f / length : 1.0f;
            float* p = outP + size_t(k) * 3;
            float* n = outN + size_t(k) * 3;
            p[0] = px;
            p[1] = py;
            p[2] = pz;
            n[0] = nx * scale;
            n[1] = ny * scale;
            n[2] = nz * scale;
        }
        benchmark::DoNotOptimize(outPoints.data());
        benchmark::DoNotOptimize(outNormals.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t v : {1000, 10000})
        for (int64_t f : {1, 4, 8})
            b->Args({v, f});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_RecalcMorph)->Apply(Sizes);
BENCHMARK(BM_PlainMorph)->Apply(Sizes);

BENCHMARK_MAIN();
