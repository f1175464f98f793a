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
//
// Beside it the harder case: an uncompressed level file of 10,000, 20,000
// and 30,000 objects sharing 200 textured meshes, loaded for the first time
// in a fresh process (each measurement forks a child that starts the
// program with the renderer and times its one load): BM_LevelFirstLoadDrawn/n
// as the level's mesh, against BM_EngineFirstLoad/n, the engine's own load
// of the same file (qzLoad, no progress) in a fresh child of its own;
// BM_EngineFileFirstLoad/n is the program's engine file load of it (the
// same load with the program's progress and stop requests). The counter
// "cpu_ms" is the loading thread's processor time, "faults" its page faults
// (on a fresh heap the memory a load takes is faulted in page by page,
// which is much of its time). Run under Xvfb with SDL_VIDEODRIVER=x11 to
// load with the program's own window (a look for ESC pumps its events).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/level_run.h"
#include "platform/clock.h"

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

// ---- the first load in a fresh process

constexpr int kTexturedMeshes = 200;
constexpr int kTextureSide = 16;

// The folder of the first-load files, made by main (children start their
// program in a folder of their own and reach these through a link).
std::string g_firstLoadFolder;

std::string FirstLoadName(int64_t count) { return "textured" + std::to_string(count) + ".qz"; }

// A material with a texture of its own: a bitmap of one level, held in the
// file.
qzcMaterial* TexturedMaterial(int which)
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    bitmap->SetWidth(kTextureSide);
    bitmap->SetHeight(kTextureSide);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    std::string pixels(size_t(kTextureSide * kTextureSide * 4), char(which));
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels.data()), int32_t(pixels.size()));
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    texture->SetBitmap(bitmap);
    texture->SetName(("texture" + std::to_string(which)).c_str());
    auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetDiffuse(qzsColor32(0.005f * float(which), 0.5f, 0.5f));
    material->SetTexture(texture, 0);
    return material;
}

// The time of one load: on the wall clock and on the loading thread's
// processor clock (less moved by other work of a busy machine); negative
// when it failed.
struct LOAD_TIME {
    double wall = -1.0;
    double cpu = -1.0;
    double faults = 0.0;  // the loading thread's page faults
};

// Runs the work in a child process and answers what it wrote back, or a
// failure when the child could not run.
template <class WORK>
LOAD_TIME InChild(WORK work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return LOAD_TIME{};
    const pid_t child = fork();
    if (child < 0)
        return LOAD_TIME{};
    if (child == 0) {
        close(pipeEnds[0]);
        const LOAD_TIME answer = work();
        const bool written = write(pipeEnds[1], &answer, sizeof(answer)) == ssize_t(sizeof(answer));
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    LOAD_TIME answer;
    if (read(pipeEnds[0], &answer, sizeof(answer)) != ssize_t(sizeof(answer)))
        answer = LOAD_TIME{};
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
}

// Writes the file of that many objects once (in a child: the parent starts
// nothing of the program); false when it cannot be saved.
bool SaveFirstLoadFile(int64_t count)
{
    const std::string path = g_firstLoadFolder + "/" + FirstLoadName(count);
    if (std::filesystem::exists(path))
        return true;
    return InChild([&]() {
        LEVEL_RUN run(-1);
        qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        qzcMeshStream* meshes[kTexturedMeshes];
        qzcMaterial* materials[kTexturedMeshes];
        for (int m = 0; m < kTexturedMeshes; ++m) {
            meshes[m] = GridMesh(m);
            materials[m] = TexturedMaterial(m);
        }
        for (int64_t i = 0; i < count; ++i) {
            auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
            object->SetName(("object" + std::to_string(i)).c_str());
            object->SetMesh(meshes[i % kTexturedMeshes]);
            object->GetMaterials().add(materials[i % kTexturedMeshes]);
            object->EnableVisibility(1);
            qzsMatrix3x4 place(1.0f);
            place.setPosition(qzsPoint3f(float(i % 200) * 10.0f, float(i / 200) * 10.0f, 0.0f));
            object->SetXformTM(place);
            object->Link(file.get());
        }
        // Uncompressed: the class ids through override links only.
        LOAD_TIME saved;
        saved.wall = qzSave(path.c_str(), file.get(), 1) == qzOK ? 0.0 : -1.0;
        return saved;
    }).wall == 0.0;
}

// The clocks at the start of a load; Since answers the time from there.
struct LOAD_CLOCK {
    int64_t wall = platform::PerformanceCounter();
    double cpu = ThreadSeconds();
    double faults = ThreadFaults();

    static double ThreadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    static double ThreadFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return double(usage.ru_minflt + usage.ru_majflt);
    }
    LOAD_TIME Since() const
    {
        LOAD_TIME time;
        time.wall = double(platform::PerformanceCounter() - wall) / double(platform::PerformanceFrequency());
        time.cpu = ThreadSeconds() - cpu;
        time.faults = ThreadFaults() - faults;
        return time;
    }
};

// In a fresh child: the program with the renderer, the file linked into its
// level folder, and the time of its one load as the level's mesh.
LOAD_TIME FirstLevelLoad(int64_t count)
{
    return InChild([count]() {
        LEVEL_RUN run(g_rendererKind);
        if (!run.started || !qzGetGfxHandle())
            return LOAD_TIME{};
        std::error_code error;
        std::filesystem::create_directories(level_bench::LevelFolder(), error);
        std::filesystem::create_symlink(g_firstLoadFolder + "/" + FirstLoadName(count),
                                        level_bench::LevelFolder() + "/" + FirstLoadName(count), error);
        const STRING name(FirstLoadName(count).c_str());
        const LOAD_CLOCK start;
        run.level->SetMesh(name);
        const LOAD_TIME time = start.Since();
        const bool loaded = int64_t(run.level->registry.size()) >= count;
        run.level->Clear();
        return loaded ? time : LOAD_TIME{};
    });
}

// In a fresh child started the same way: a load of the file as a whole
// scene by `load` (the path in, the scene out), timed; nothing when the
// scene does not hold every object.
template <typename LOAD>
LOAD_TIME FirstSceneLoad(int64_t count, LOAD load)
{
    return InChild([count, load]() {
        LEVEL_RUN run(g_rendererKind);
        if (!run.started || !qzGetGfxHandle())
            return LOAD_TIME{};
        const std::string path = g_firstLoadFolder + "/" + FirstLoadName(count);
        const LOAD_CLOCK start;
        qzcReference* top = load(run, path.c_str());
        const LOAD_TIME time = start.Since();
        if (!top)
            return LOAD_TIME{};
        const bool whole = static_cast<qzcScene*>(top)->GetChildCount() == count;
        top->AddRef();
        top->Release();
        return whole ? time : LOAD_TIME{};
    });
}

// The engine's own load of the file.
LOAD_TIME FirstEngineLoad(int64_t count)
{
    return FirstSceneLoad(count, [](LEVEL_RUN&, const char* path) { return qzLoad(path, nullptr, nullptr); });
}

// The game engine's load of the file (the engine's load with the
// program's progress and stop requests).
LOAD_TIME FirstEngineFileLoad(int64_t count)
{
    return FirstSceneLoad(
        count, [](LEVEL_RUN& run, const char* path) { return run.program.engine->LoadEngineFile(path); });
}

// The wall time of each load is the iteration's; the counter "cpu_ms" is
// the loading thread's processor time per load.
void FirstLoads(benchmark::State& state, LOAD_TIME (*load)(int64_t))
{
    if (!SaveFirstLoadFile(state.range(0))) {
        state.SkipWithError("the file could not be saved");
        return;
    }
    double cpu = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        const LOAD_TIME time = load(state.range(0));
        if (time.wall < 0.0 || time.cpu < 0.0) {
            state.SkipWithError("the child did not load the file");
            return;
        }
        state.SetIterationTime(time.wall);
        cpu += time.cpu;
        faults += time.faults;
    }
    level_bench::Report(state, "per_object");
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void BM_LevelFirstLoadDrawn(benchmark::State& state) { FirstLoads(state, FirstLevelLoad); }
void BM_EngineFirstLoad(benchmark::State& state) { FirstLoads(state, FirstEngineLoad); }
void BM_EngineFileFirstLoad(benchmark::State& state) { FirstLoads(state, FirstEngineFileLoad); }

// ---- loads again in one process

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
BENCHMARK(BM_LevelFirstLoadDrawn)->Arg(10000)->Arg(20000)->Arg(30000)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EngineFirstLoad)->Arg(10000)->Arg(20000)->Arg(30000)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EngineFileFirstLoad)->Arg(10000)->Arg(20000)->Arg(30000)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--renderer=sorvane") == 0)
            g_rendererKind = 2;
    char folder[] = "/tmp/zant-first-load-XXXXXX";
    if (mkdtemp(folder))
        g_firstLoadFolder = folder;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!g_firstLoadFolder.empty())
        std::filesystem::remove_all(g_firstLoadFolder, ignored);
    return 0;
}
