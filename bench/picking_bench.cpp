// Picking under a screen point, one call at a time, as a game's cursor
// asks it: the scene's `_GetUV` row (the textured point of a named mesh,
// every triangle tested after a bounding-sphere rejection, nothing cached
// between calls) and its `_RayCast` row (the physics world's static grid,
// the level's zones, the objects' and characters' boxes), on a rolling
// textured surface of about 1k, 10k and 60k triangles seen from above by
// camera 0. Each call picks the next of 256 screen points spread over the
// surface.
//
// Compared in the same run, on the same triangles, with the same rays
// (SCENE::ScreenPointToRay of the same points):
// - Embree: one committed triangle geometry, rtcIntersect1 for the nearest
//   hit, its barycentric coordinates turned into the corners' (u, v); the
//   acceleration structure is built once, outside the timing, as a cached
//   structure would be;
// - PlainLoop: Moller-Trumbore over every triangle for the nearest hit,
//   then the same interpolation: the work `_GetUV` does, without the row.
// Setup checks that the three agree on (u, v) at every point.
//   build/bin/picking_bench
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/collision_references.h"
#include "bench/program_run.h"
#include "runtime/level/level.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr float kCell = 10.0f;           // cm between grid lines
constexpr float kCameraHeight = 5000.0f;  // straight above the centre
constexpr int kPoints = 256;

struct TRIANGLE {
    qzsPoint3f corners[3];
    qzsPoint2f uv[3];
};

// An n x n grid of cells, two triangles each, rolling gently in z; (u, v)
// run from 0 to 1 over the grid.
struct SURFACE {
    int n = 0;
    std::vector<qzsPoint3f> vertices;
    std::vector<qzsPoint2f> uv;
    std::vector<uint16_t> indices;
    std::vector<TRIANGLE> triangles;

    explicit SURFACE(int cells) : n(cells)
    {
        const float half = kCell * float(n) / 2.0f;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = kCell * float(i) - half, y = kCell * float(j) - half;
                vertices.emplace_back(x, y, 20.0f * std::sin(x / 70.0f) * std::cos(y / 90.0f));
                uv.emplace_back(float(i) / float(n), float(j) / float(n));
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                               d = uint16_t(a + n + 1);
                for (uint16_t k : {a, b, c, a, c, d})
                    indices.push_back(k);
            }
        for (size_t t = 0; t < indices.size(); t += 3) {
            TRIANGLE triangle;
            for (int c = 0; c < 3; ++c) {
                triangle.corners[c] = vertices[indices[t + size_t(c)]];
                triangle.uv[c] = uv[indices[t + size_t(c)]];
            }
            triangles.push_back(triangle);
        }
    }
    float Half() const { return kCell * float(n) / 2.0f; }

    qzcMeshStream* Mesh() const
    {
        auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
        mesh->AllocVertices(int32_t(vertices.size()));
        mesh->AllocIndices(int32_t(indices.size()));
        mesh->AllocDatas(int32_t(8 * uv.size()));
        mesh->AllocSubMeshes(1);
        for (size_t v = 0; v < vertices.size(); ++v) {
            mesh->GetVertices()[int32_t(v)] = vertices[v];
            std::memcpy(mesh->GetDatas().data() + 8 * v, &uv[v], 8);
        }
        for (size_t i = 0; i < indices.size(); ++i)
            mesh->GetIndices()[int32_t(i)] = indices[i];
        mesh->GetSubMeshesInfo()[0] = {0, 0, uint32_t(indices.size() / 3), 0, uint32_t(vertices.size()), 0, 0, 0};
        mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), Half() * 1.5f));
        return mesh;
    }
};

// The (u, v) of the nearest triangle the segment meets, by every triangle
// in turn; false when none.
bool PlainLoopUV(const std::vector<TRIANGLE>& triangles, const qzsPoint3f& o, const qzsPoint3f& d, qzsPoint2f& out)
{
    float best = 1.0f;
    const TRIANGLE* hit = nullptr;
    float hu = 0, hv = 0;
    for (const TRIANGLE& t : triangles) {
        const qzsPoint3f e1 = t.corners[1] - t.corners[0], e2 = t.corners[2] - t.corners[0];
        const qzsPoint3f p = d ^ e2;
        const float det = e1 * p;
        if (std::fabs(det) < 1e-12f)
            continue;
        const float inv = 1.0f / det;
        const qzsPoint3f s = o - t.corners[0];
        const float u = (s * p) * inv;
        if (u < 0.0f || u > 1.0f)
            continue;
        const qzsPoint3f q = s ^ e1;
        const float v = (d * q) * inv;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float at = (e2 * q) * inv;
        if (at >= 0.0f && at < best)
            best = at, hit = &t, hu = u, hv = v;
    }
    if (!hit)
        return false;
    for (int k = 0; k < 2; ++k)
        out[k] = hit->uv[0][k] + hu * (hit->uv[1][k] - hit->uv[0][k]) + hv * (hit->uv[2][k] - hit->uv[0][k]);
    return true;
}

bool EmbreeUV(const EMBREE_SCENE& embree, const std::vector<TRIANGLE>& triangles, const qzsPoint3f& o,
              const qzsPoint3f& d, qzsPoint2f& out)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit ray{};
    ray.ray.org_x = o.x, ray.ray.org_y = o.y, ray.ray.org_z = o.z;
    ray.ray.dir_x = d.x, ray.ray.dir_y = d.y, ray.ray.dir_z = d.z;
    ray.ray.tnear = 0.0f, ray.ray.tfar = 1.0f, ray.ray.mask = ~0u;
    ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(embree.scene, &context, &ray);
    if (ray.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;
    const TRIANGLE& t = triangles[ray.hit.primID];
    for (int k = 0; k < 2; ++k)
        out[k] = t.uv[0][k] + ray.hit.u * (t.uv[1][k] - t.uv[0][k]) + ray.hit.v * (t.uv[2][k] - t.uv[0][k]);
    return true;
}

const NATIVE_ROW* SceneRow(const char* name)
{
    for (const NATIVE_ROW* row = SceneNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    return nullptr;
}

// The program, a scene with the surface as a drawable node "ground" and as
// the static mesh of its physics world, a level, camera 0 above.
class PICKING_SCENE {
    PROGRAM_RUN m_program;

public:
    explicit PICKING_SCENE(int cells) : surface(cells), embree(surface.triangles)
    {
        GAME_ENGINE* engine = m_program.engine;
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
        scene = new SCENE();
        engine->activeScene = scene;
        engine->AddScene(scene);
        // The level runs a script: `_RayCast` answers its process.
        const std::string scripts = std::string(GetDataRoot()) + "/EXTDatasScript/";
        std::filesystem::create_directories(scripts);
        std::ofstream(scripts + "Ground.logo") << "set ground 1\n";
        auto* level = new LEVEL(scene);
        scene->SetLevel(level);
        SCRIPT* program = level->Restart(STRING("Ground.logo"));
        made = program && program->Run(MainVMThread);
        qzcCamera* camera = scene->GetCamera(0);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFov(1.0f);
        camera->SetAspectRatio(1.0f);
        camera->SetClipNear(1.0f);
        camera->SetClipFar(20000.0f);
        qzsMatrix3x4 above(1.0f);
        above.setPosition(qzsPoint3f(0.0f, 0.0f, kCameraHeight));
        camera->SetXformTM(above);
        camera->Update(0);
        qztPtr<qzcMeshStream> mesh(surface.Mesh());
        auto* node = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        node->SetName("ground");
        node->SetMesh(mesh.get());
        scene->AttachNode(node);
        node->Update(0);
        scene->GetPhysic()->AddStaticMesh(mesh.get(), nullptr, false);
        // Screen points over the surface's middle four fifths.
        const float span = 2.0f * std::tan(0.5f) * (kCameraHeight - 20.0f);
        const float reach = 0.4f * surface.Half() * 2.0f / span;
        for (int k = 0; k < kPoints; ++k) {
            const float a = float(k % 16) / 15.0f, b = float(k / 16) / 15.0f;
            points.emplace_back(0.5f - reach + 2.0f * reach * a, 0.5f - reach + 2.0f * reach * b);
        }
        getUV = SceneRow("_GetUV");
        rayCast = SceneRow("_RayCast");
        args[0].Reset(TYPE_STRING);
        args[0].GetString()->AppendUtf8("ground");
        args[3].SetBoolean(0);
    }
    ~PICKING_SCENE()
    {
        for (SCRIPT_VALUE& value : args)
            value.Clear();
        MainVMThread->result.Clear();
    }

    // The scene's `_GetUV` at point k: true with (u, v) on a hit.
    bool RowUV(int k, qzsPoint2f& out)
    {
        args[1].Clear(), args[1].SetFloat(points[size_t(k)].x);
        args[2].Clear(), args[2].SetFloat(points[size_t(k)].y);
        NATIVE_CALL_MARK mark(*scene);
        if (!getUV->function(args, MainVMThread, scene))
            return false;
        LIST* list = MainVMThread->result.GetList();
        if (list->Count() < 3)
            return false;
        out = qzsPoint2f(list->Items()[1].AsFloat(), list->Items()[2].AsFloat());
        return true;
    }
    bool RowRayCast(int k)
    {
        SCRIPT_VALUE at[4];
        at[0].SetFloat(points[size_t(k)].x);
        at[1].SetFloat(points[size_t(k)].y);
        NATIVE_CALL_MARK mark(*scene);
        return rayCast->function(at, MainVMThread, scene);
    }
    void Ray(int k, qzsPoint3f& origin, qzsPoint3f& direction) const
    {
        scene->ScreenPointToRay(points[size_t(k)].x, points[size_t(k)].y, origin, direction);
    }
    // Whether the three agree at every point.
    bool Agree()
    {
        for (int k = 0; k < kPoints; ++k) {
            qzsPoint2f row, plain, ray;
            qzsPoint3f o, d;
            Ray(k, o, d);
            if (!RowUV(k, row) || !PlainLoopUV(surface.triangles, o, d, plain) ||
                !EmbreeUV(embree, surface.triangles, o, d, ray))
                return false;
            for (int c = 0; c < 2; ++c)
                if (std::fabs(row[c] - plain[c]) > 1e-3f || std::fabs(ray[c] - plain[c]) > 1e-3f)
                    return false;
        }
        return true;
    }

    bool made = false;
    SURFACE surface;
    EMBREE_SCENE embree;
    SCENE* scene = nullptr;
    std::vector<qzsPoint2f> points;
    const NATIVE_ROW* getUV = nullptr;
    const NATIVE_ROW* rayCast = nullptr;
    SCRIPT_VALUE args[4];
};

void Label(benchmark::State& state, const PICKING_SCENE& world)
{
    state.counters["triangles"] = double(world.surface.triangles.size());
}

void GetUVRow(benchmark::State& state)
{
    PICKING_SCENE world(int(state.range(0)));
    if (!world.Agree()) {
        state.SkipWithError("the row, Embree and the plain loop disagree");
        return;
    }
    int k = 0;
    qzsPoint2f uv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.RowUV(k, uv));
        k = (k + 1) % kPoints;
    }
    Label(state, world);
}

void RayCastRow(benchmark::State& state)
{
    PICKING_SCENE world(int(state.range(0)));
    if (!world.made) {
        state.SkipWithError("the level's script did not run");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.RowRayCast(k));
        k = (k + 1) % kPoints;
    }
    if (MainVMThread->result.type != TYPE_PROCESSID)
        state.SkipWithError("the ray did not meet the level");
    Label(state, world);
}

// A reference's (u, v) at each point in turn, on the row's rays.
template <class PICK>
void ReferenceUV(benchmark::State& state, PICK&& pick)
{
    PICKING_SCENE world(int(state.range(0)));
    int k = 0;
    qzsPoint2f uv;
    for (auto _ : state) {
        qzsPoint3f o, d;
        world.Ray(k, o, d);
        benchmark::DoNotOptimize(pick(world, o, d, uv));
        k = (k + 1) % kPoints;
    }
    Label(state, world);
}

void EmbreeUVRef(benchmark::State& state)
{
    ReferenceUV(state, [](PICKING_SCENE& world, const qzsPoint3f& o, const qzsPoint3f& d, qzsPoint2f& uv) {
        return EmbreeUV(world.embree, world.surface.triangles, o, d, uv);
    });
}

void PlainLoopUVRef(benchmark::State& state)
{
    ReferenceUV(state, [](PICKING_SCENE& world, const qzsPoint3f& o, const qzsPoint3f& d, qzsPoint2f& uv) {
        return PlainLoopUV(world.surface.triangles, o, d, uv);
    });
}

// Cells per side: 22 x 22 x 2 = 968, 71 x 71 x 2 = 10,082, 173 x 173 x 2 =
// 59,858 triangles.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(22)->Arg(71)->Arg(173)->ArgName("cells")->Unit(benchmark::kMicrosecond); }

} // namespace

BENCHMARK(GetUVRow)->Apply(Sizes);
BENCHMARK(PlainLoopUVRef)->Apply(Sizes);
BENCHMARK(EmbreeUVRef)->Apply(Sizes);
BENCHMARK(RayCastRow)->Apply(Sizes);
BENCHMARK_MAIN();
