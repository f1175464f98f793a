// A level file of 500, 2,000 and 8,000 mesh objects sharing 10 stream
// meshes (two submeshes of 128 triangles each) loaded as the level's mesh
// (`LEVEL::SetMesh`) with a renderer running, which makes every object's
// twin, against the engine's own load of the same file in the same run.
//
// The renderer is Quellin, or Sorvane with --renderer=sorvane (one
// renderer runs at a time in a process). BM_LevelSetMeshDrawn/n and
// BM_EngineLoadMeshes/n: milliseconds per load; the counter "per_object"
// is the time per object (flat as n grows means linear growth) and the
// reported complexity is fitted over the three sizes.
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/level_run.h"

namespace {

using level_bench::LEVEL_RUN;

constexpr int kMeshes = 10;
constexpr int kGrid = 8;  // quads per submesh side: 128 triangles

int32_t g_rendererKind = 0;  // Quellin

std::string FileName(int64_t count) { return "meshes" + std::to_string(count) + ".qz"; }

// A stream mesh of two submeshes, each a grid of kGrid x kGrid quads with
// local indices, normals and one coordinate set.
qzcMeshStream* GridMesh(int which)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    const int side = kGrid + 1;
    const int vertices = side * side;
    const int indices = kGrid * kGrid * 6;
    mesh->AllocVertices(vertices * 2);
    mesh->AllocIndices(indices * 2);
    mesh->AllocNormals(vertices * 2 * 12);
    mesh->AllocDatas(vertices * 2 * 8);
    mesh->AllocSubMeshes(2);
    for (int part = 0; part < 2; ++part) {
        for (int v = 0; v < vertices; ++v) {
            const float x = float(v % side) + float(which), y = float(v / side), z = float(part);
            mesh->GetVertices()[part * vertices + v] = qzsPoint3f(x, y, z);
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(mesh->GetNormals().data() + (part * vertices + v) * 12, normal, 12);
            const float uv[2] = {x / kGrid, y / kGrid};
            std::memcpy(mesh->GetDatas().data() + (part * vertices + v) * 8, uv, 8);
        }
        int k = part * indices;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                const auto corner = uint16_t(y * side + x);
                for (uint16_t index : {corner, uint16_t(corner + 1), uint16_t(corner + side), uint16_t(corner + 1),
                                       uint16_t(corner + side + 1), uint16_t(corner + side)})
                    mesh->GetIndices()[k++] = index;
            }
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[part];
        submesh = qzsSubmeshInfo{};
        submesh.declaration = qzSTREAM_NORMAL_T2;
        submesh.firstIndex = uint32_t(part * indices);
        submesh.triangleCount = uint32_t(kGrid * kGrid * 2);
        submesh.vertexOffset = uint32_t(part * vertices * 12);
        submesh.vertexCount = uint32_t(vertices);
        submesh.normalOffset = uint32_t(part * vertices * 12);
        submesh.dataOffset = uint32_t(part * vertices * 8);
    }
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(kGrid / 2.0f, kGrid / 2.0f, 0.5f), float(kGrid)});
    return mesh;
}

// Writes the file of that many objects once; false when it cannot be saved.
bool SaveFile(int64_t count)
{
    return level_bench::SaveOnce(FileName(count), [count](const std::string& path) {
        qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        qzcMeshStream* meshes[kMeshes];
        qzcMaterial* materials[kMeshes];
        for (int m = 0; m < kMeshes; ++m) {
            meshes[m] = GridMesh(m);
            materials[m] = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
            materials[m]->SetDiffuse(qzsColor32(0.1f * float(m), 0.5f, 0.5f));
        }
        for (int64_t i = 0; i < count; ++i) {
            auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
            object->SetName(("object" + std::to_string(i)).c_str());
            object->SetMesh(meshes[i % kMeshes]);
            object->GetMaterials().add(materials[i % kMeshes]);
            object->GetMaterials().add(materials[(i + 1) % kMeshes]);
            object->EnableVisibility(1);
            qzsMatrix3x4 place(1.0f);
            place.setPosition(qzsPoint3f(float(i % 100) * 10.0f, float(i / 100) * 10.0f, 0.0f));
            object->SetXformTM(place);
            object->Link(file.get());
        }
        return qzSave(path.c_str(), file.get(), 3) == qzOK;
    });
}

LEVEL_RUN& Run()
{
    static std::unique_ptr<LEVEL_RUN> run(new LEVEL_RUN(g_rendererKind));
    return *run;
}

bool Ready(benchmark::State& state, LEVEL_RUN& run)
{
    if (!run.started || !qzGetGfxHandle()) {
        state.SkipWithError("the renderer did not start");
        return false;
    }
    if (!SaveFile(state.range(0))) {
        state.SkipWithError("the file could not be saved");
        return false;
    }
    return true;
}

void BM_LevelSetMeshDrawn(benchmark::State& state)
{
    LEVEL_RUN& run = Run();
    if (!Ready(state, run))
        return;
    const STRING name(FileName(state.range(0)).c_str());
    for (auto _ : state) {
        run.level->SetMesh(name);
        if (run.level->registry.size() < state.range(0)) {
            state.SkipWithError("the level did not load the file");
            return;
        }
    }
    run.level->Clear();
    level_bench::Report(state, "per_object");
}

void BM_EngineLoadMeshes(benchmark::State& state)
{
    LEVEL_RUN& run = Run();
    if (!Ready(state, run))
        return;
    level_bench::EngineLoads(state, run, FileName(state.range(0)));
    level_bench::Report(state, "per_object");
}

BENCHMARK(BM_LevelSetMeshDrawn)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EngineLoadMeshes)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--renderer=sorvane") == 0)
            g_rendererKind = 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
