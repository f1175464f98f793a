// Meshes: skinned-triangle extraction of a 20,000-triangle skin over 60
// bones (one bone per vertex and four weighted bones per vertex), the
// rebuild of a skinned stream mesh of the same size into parts of at most
// 40 bones, and the vertex stream builder welding a triangle soup of about
// one million corners (a 408 x 408 grid of quads, position, normal and one
// texture coordinate set per corner).
#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "engine/scene/meshes/vertex_stream_builder.h"
#include "tests/support/silent_log.h"

namespace {

constexpr int32_t kBones = 60;
// Must remain a multiple of 8, as the rebuild benchmark shares the faces equally among eight
// submeshes.
constexpr int32_t kFaces = 20000;
constexpr int32_t kGrid = 408;  // 2 x 408 x 408 x 3 = 998,784 corners

// A small generator whose sequence depends only on its seed, so every run builds the same data.
// Arithmetic wraps at 32 bits; the low eight bits are dropped because they repeat with short
// periods in such a generator.
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Steps of 0.0001 from -1 to 1, both ends included: a remainder of 0 gives -1, 10000 gives 0
    // and 20000 gives 1.
    float Unit() { return float(Next() % 20001) / 10000.0f - 1.0f; }
};

qzsMatrix3x4 Placement(Lcg& rng)
{
    qzsMatrix3x4 m(1.0f);
    m.setIdentity();
    m.rotateZ(rng.Unit() * 3.0f);
    m.o() = qzsPoint3f(rng.Unit(), rng.Unit(), rng.Unit());
    return m;
}

// The log is a member, so it is constructed before the constructor's body passes its address on.
struct Engine {
    Engine() { qzInitSDK(&silent); }
    SilentLog silent;
};

// The static is constructed on the first call only, so each benchmark can call this and run alone
// or after others. It also keeps the log alive until exit.
void StartEngine() { static Engine engine; }

struct SkinScene {
    explicit SkinScene(int32_t perVertex)
    {
        StartEngine();
        Lcg rng{42};
        root.New();
        skin = static_cast<qzcSkin*>(qzCreate(qzCLASS_Skin));
        skin->Link(root);
        // Bones are added in index order; the mesh's bone indices and local matrices below use the
        // same numbering, 0 to 59.
        for (int32_t b = 0; b < kBones; ++b) {
            qzcNode* bone = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
            bone->Link(root);
            bone->SetXformTM(Placement(rng));
            skin->AddBone(bone);
        }
        qzcMeshSkinEx* mesh = static_cast<qzcMeshSkinEx*>(qzCreate(qzCLASS_MeshSkinEx));
        // Three vertices of its own for every face, 60,000 in all, with none shared.
        mesh->AllocVertices(3 * kFaces);
        for (int32_t v = 0; v < 3 * kFaces; ++v)
            mesh->GetVertex(v) = qzsPoint3f(rng.Unit(), rng.Unit(), rng.Unit());
        mesh->AllocBones(perVertex);
        for (int32_t i = 0; i < mesh->GetBones().size(); ++i)
            mesh->GetBone(i) = int32_t(rng.Next() % kBones);
        // Equal weights that sum to one: 1 for a single bone, 0.25 each for four.
        for (int32_t i = 0; i < mesh->GetWeights().size(); ++i)
            mesh->GetWeight(i) = 1.0f / float(perVertex);
        mesh->AllocLocalTMs(kBones);
        for (int32_t b = 0; b < kBones; ++b)
            mesh->GetLocalTM(b) = Placement(rng);
        skin->SetMesh(mesh);
        // Updates the tree once everything is linked and before any timing starts.
        root->Update(1);
    }
    qztPtr<qzcNode> root;
    qzcSkin* skin = nullptr;
};

void BM_SkinnedTriangles(benchmark::State& state)
{
    SkinScene scene(int32_t(state.range(0)));
    // Kept across iterations, so each extraction writes to the same array.
    qztArray<qzsPoint3f> points;
    for (auto _ : state) {
        if (scene.skin->GetXformTriangles(points, -1) != qzOK)
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFaces);
}
BENCHMARK(BM_SkinnedTriangles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RebuildSkinStream(benchmark::State& state)
{
    StartEngine();
    Lcg rng{7};
    qztPtr<qzcMeshSkinStream> mesh(static_cast<qzcMeshSkinStream*>(qzCreate(qzCLASS_MeshSkinStream)));
    // 20,000 triangles over 30,000 vertices in 8 submeshes (16-bit indices),
    // bones clustered along the vertex order as in a real skin.
    const int32_t submeshes = 8, vertices = 3750, triangles = kFaces / submeshes;
    mesh->SetBonesPerVertex(2);
    mesh->AllocVertices(submeshes * vertices);
    mesh->AllocNormals(12 * submeshes * vertices);
    mesh->AllocDatas(8 * submeshes * vertices);
    mesh->AllocBones(8 * submeshes * vertices);
    for (int32_t v = 0; v < submeshes * vertices; ++v) {
        // Spreads the 60 bones evenly along a submesh: vertex 1000 gets 1000 * 60 / 3750 = 16 and
        // the last, 3749, gets 59. Each submesh thus spans all 60 bones, more than the 40 allowed
        // in a part, which gives the rebuild something to split.
        const int32_t bone = (v % vertices) * kBones / vertices;
        mesh->GetBones()[8 * v] = uint8_t(bone);
        // One to three bones further on, wrapping at 60: 59 + 3 becomes 2. It always differs from
        // the first bone.
        mesh->GetBones()[8 * v + 1] = uint8_t((bone + 1 + rng.Next() % 3) % kBones);
    }
    mesh->AllocIndices(3 * kFaces);
    mesh->AllocSubMeshes(submeshes);
    for (int32_t s = 0; s < submeshes; ++s) {
        for (int32_t t = 0; t < triangles; ++t) {
            // Indices count from the submesh's own first vertex. The largest base is 3741 and the
            // largest offset 5, so the highest index is 3746, below 3750. The corners draw from
            // offsets 0-1, 2-3 and 4-5, so no triangle repeats a vertex.
            const int32_t base = int32_t(rng.Next() % (vertices - 8));
            for (int32_t c = 0; c < 3; ++c)
                mesh->GetIndices()[3 * (s * triangles + t) + c] = uint16_t(base + 2 * c + int32_t(rng.Next() % 2));
        }
        // Starts follow the strides allocated above: for s = 2 the first index is 15000, the
        // 12-byte streams start at byte 90000 and the 8-byte streams at 60000.
        mesh->GetSubMeshesInfo()[s] = qzsSubmeshInfo{0, uint32_t(3 * s * triangles), uint32_t(triangles),
                                                    uint32_t(12 * s * vertices), uint32_t(vertices),
                                                    uint32_t(12 * s * vertices), uint32_t(8 * s * vertices),
                                                    uint32_t(8 * s * vertices)};
    }
    for (auto _ : state) {
        // Declared inside the loop, so creating and releasing the results is part of the measured
        // time.
        qztArray<qzsSubmeshSkinInfo> parts;
        qztPtr<qzcMeshSkinStream> result(mesh->Rebuild(40, parts));
        if (!result)
            state.SkipWithError("rebuild failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFaces);
}
BENCHMARK(BM_RebuildSkinStream)->Unit(benchmark::kMillisecond);

void BM_StreamBuilder(benchmark::State& state)
{
    StartEngine();
    qztPtr<qzcMeshEx> mesh(static_cast<qzcMeshEx*>(qzCreate(qzCLASS_MeshEx)));
    mesh->AllocVertices(6 * kGrid * kGrid);
    mesh->AllocNormals();
    mesh->AllocChannels(1);
    mesh->AllocTexCoord(0);
    int32_t k = 0;
    for (int32_t y = 0; y < kGrid; ++y)
        for (int32_t x = 0; x < kGrid; ++x) {
            // Two triangles with the same winding, sharing the diagonal from (x + 1, y) to (x, y +
            // 1).
            const int32_t corners[6][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}};
            for (const auto& c : corners) {
                mesh->GetVertex(k) = qzsPoint3f(float(c[0]), float(c[1]), 0.0f);
                mesh->GetNormal(k) = qzsPoint3f(0.0f, 0.0f, 1.0f);
                // Depends only on the grid point, as position and normal do, so corners that meet
                // at a point are identical and can be welded; an inner point gathers six.
                mesh->GetTexCoord(0, k) = qzsPoint4f(float(c[0]) / kGrid, float(c[1]) / kGrid, 0.0f, 0.0f);
                ++k;
            }
        }
    using Info = qzsStreamBuilder::sVertexInfo;
    qztArray<Info> channels;
    channels.add(Info{2, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, -1, 0}}});
    channels.add(Info{2, {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {0, -1, 0}}});
    channels.add(Info{1, {{2, 0, 0}, {2, 1, 0}, {0, -1, 0}, {0, -1, 0}}});
    qzsStreamBuilder builder(mesh);
    for (auto _ : state) {
        // A full weld leaves one vertex per grid point, 409 * 409 = 167,281. The same builder is
        // used every time, so the check also requires that vertices do not pile up from one build
        // to the next.
        if (builder.Build(channels, 0, 0) != qzOK || builder.GetVertexCount() != (kGrid + 1) * (kGrid + 1))
            state.SkipWithError("build failed");
    }
    // Items are the corners read, 998,784 per build, not the welded vertices.
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->GetVertexCount());
}
BENCHMARK(BM_StreamBuilder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
