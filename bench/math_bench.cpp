// Engine math against GLM doing the same work: matrix products, affine
// inverses, quaternion slerp and frustum-sphere culling; and the triangle
// octree's queries against a brute-force scan of the same triangles, at 10k
// and 1M triangles. Each benchmark handles a batch of 1024 inputs per
// iteration; items per second are comparable pairwise.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Halvek.h"

namespace {

// Inputs per iteration. The sets that are read in pairs hold one entry more, because the last
// pair, i = 1023, also reads entry 1024.
constexpr int kBatch = 1024;

// One generator with a fixed seed feeds all the input sets in this file. Each set is drawn when
// first asked for, so its values depend on which sets were built before it: running only some of
// the benchmarks can change the inputs, though both sides of a pair still share them.
std::mt19937& Engine()
{
    static std::mt19937 engine(1234u);
    return engine;
}
float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(Engine()); }

// Four random components scaled to length one, as a rotation needs. The order in which the four
// arguments are evaluated is left to the compiler, so the same seed may fill the components
// differently elsewhere.
qzsQuat UnitQuat()
{
    qzsQuat q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    q.normalize();
    return q;
}

// Random rotation, scale and translation. The scale factors start at 0.5, well away from zero, so
// the matrix can be inverted. The translation is written last and directly, so the scaling cannot
// alter it.
qzsMatrix3x4 Affine()
{
    qzsMatrix3x4 m;
    m.setRotation(UnitQuat());
    m.scale(qzsPoint3f(Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f)));
    m.o().set(Uniform(-100, 100), Uniform(-100, 100), Uniform(-100, 100));
    return m;
}

// The same transform as GLM holds it: engine element (r, c) is GLM's m[r][c].
glm::mat4 ToGlm(const float (&m)[4][4])
{
    glm::mat4 g(0.0f);
    // GLM's first index is the column, so each engine row becomes a GLM column: in matrix
    // notation, a transpose. The transpose of A x B is B's transpose times A's, which is why the
    // GLM products below take their operands in the opposite order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m[r][c];
    return g;
}

// The same matrices in both libraries' types: entry i of a GLM vector is converted from entry i of
// its engine counterpart, so a pair of benchmarks works on equal values. The full matrices have
// sixteen arbitrary elements and are only multiplied, never inverted.
struct MatrixSet {
    std::vector<qzsMatrix3x4> affine;
    std::vector<qzsMatrix4x4> full;
    std::vector<glm::mat4> glmAffine, glmFull;
    MatrixSet()
    {
        for (int i = 0; i < kBatch + 1; ++i) {
            affine.push_back(Affine());
            qzsMatrix4x4 f;
            for (auto& row : f.m)
                for (float& v : row)
                    v = Uniform(-2, 2);
            full.push_back(f);
            glmAffine.push_back(ToGlm(affine.back().m));
            glmFull.push_back(ToGlm(f.m));
        }
    }
};
// Built on the first call and kept until exit. The benchmarks call it before their timed loop, so
// building the set is not measured, and repeated runs of a benchmark function reuse it.
const MatrixSet& Matrices()
{
    static const MatrixSet set;
    return set;
}

void BM_Product3x4_Engine(benchmark::State& state)
{
    const MatrixSet& s = Matrices();
    std::vector<qzsMatrix3x4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = s.affine[i] * s.affine[i + 1];
        // Publishing the output's address and then clobbering memory makes the compiler treat the
        // stored products as read. Without the two calls it could drop the whole inner loop, since
        // nothing else uses the results.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Product3x4_Engine);

// GLM has no affine 3x4 product: the same transforms as 4x4 products.
void BM_Product3x4_Glm(benchmark::State& state)
{
    const MatrixSet& s = Matrices();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        // For i = 0 the engine computes affine[0] * affine[1], and this computes glmAffine[1] *
        // glmAffine[0], which is the same transform in GLM's layout.
        for (int i = 0; i < kBatch; ++i)
            out[i] = s.glmAffine[i + 1] * s.glmAffine[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Product3x4_Glm);

void BM_Product4x4_Engine(benchmark::State& state)
{
    const MatrixSet& s = Matrices();
    std::vector<qzsMatrix4x4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = s.full[i] * s.full[i + 1];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Product4x4_Engine);

void BM_Product4x4_Glm(benchmark::State& state)
{
    const MatrixSet& s = Matrices();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = s.glmFull[i + 1] * s.glmFull[i];  // the engine's A x B
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Product4x4_Glm);

void BM_AffineInverse_Engine(benchmark::State& state)
{
    // The Affine() matrices are used here, not the full ones, whose fourth column is random and
    // which may have no inverse.
    const MatrixSet& s = Matrices();
    std::vector<qzsMatrix3x4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i] = s.affine[i].getInverse();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_AffineInverse_Engine);

void BM_AffineInverse_Glm(benchmark::State& state)
{
    const MatrixSet& s = Matrices();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        // affineInverse inverts the 3x3 part and carries the translation through it, taking GLM's
        // last row to be 0, 0, 0, 1. Transposing and inverting can be swapped, so the converted
        // input needs no reordering as the products do.
        for (int i = 0; i < kBatch; ++i)
            out[i] = glm::affineInverse(s.glmAffine[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_AffineInverse_Glm);

// Quaternions in both types, with one blend factor per pair in t. Pair i is entries i and i + 1.
struct QuatSet {
    std::vector<qzsQuat> q;
    std::vector<glm::quat> g;
    std::vector<float> t;
    QuatSet()
    {
        for (int i = 0; i < kBatch + 1; ++i) {
            q.push_back(UnitQuat());
            // The GLM constructor is given w first, so the components are passed by name and not
            // copied as a block.
            g.push_back(glm::quat(q.back().w, q.back().x, q.back().y, q.back().z));
            t.push_back(Uniform(0, 1));
        }
    }
};
const QuatSet& Quats()
{
    static const QuatSet set;
    return set;
}

void BM_Slerp_Engine(benchmark::State& state)
{
    const QuatSet& s = Quats();
    std::vector<qzsQuat> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            out[i].slerp(s.q[i], s.q[i + 1], s.t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Slerp_Engine);

// glm::mix is the same interpolation (no choice of the shorter arc).
void BM_Slerp_Glm(benchmark::State& state)
{
    const QuatSet& s = Quats();
    std::vector<glm::quat> out(kBatch);
    for (auto _ : state) {
        // Neighbouring entries are unrelated random rotations, so few pairs are close enough for
        // glm::mix to fall back to linear interpolation; nearly all take its path through acos and
        // sin.
        for (int i = 0; i < kBatch; ++i)
            out[i] = glm::mix(s.g[i], s.g[i + 1], s.t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Slerp_Glm);

// One frustum and 1024 random spheres for both sides. The spheres are not paired, so there is no
// extra entry.
struct CullSet {
    qzsFrustum frustum;
    glm::vec4 planes[6];
    std::vector<qzsSphere> spheres;
    std::vector<glm::vec4> glmSpheres;
    CullSet()
    {
        qzsMatrix3x4 camera;
        camera.setRotation(UnitQuat());
        camera.o().set(10.0f, 20.0f, 30.0f);
        frustum.create(1.2f, 1.5f, 1.0f, 1000.0f, camera);
        // Copied after create() has filled the planes, so the GLM loop tests exactly the engine's
        // six. Each vec4 holds the normal in xyz and d in w.
        for (int p = 0; p < 6; ++p) {
            const qzsPlane& plane = frustum.planes[p];
            planes[p] = glm::vec4(plane.normal.x, plane.normal.y, plane.normal.z, plane.d);
        }
        for (int i = 0; i < kBatch; ++i) {
            spheres.emplace_back(qzsPoint3f(Uniform(-800, 800), Uniform(-800, 800), Uniform(-800, 800)),
                                 Uniform(1, 50));
            // The radius travels in w, which the GLM loop compares with the plane distance.
            glmSpheres.emplace_back(spheres.back().center.x, spheres.back().center.y, spheres.back().center.z,
                                    spheres.back().radius);
        }
    }
};
const CullSet& Culling()
{
    static const CullSet set;
    return set;
}

void BM_FrustumSphere_Engine(benchmark::State& state)
{
    const CullSet& s = Culling();
    for (auto _ : state) {
        int visible = 0;
        for (const qzsSphere& sphere : s.spheres)
            visible += s.frustum.isVisible(sphere);
        // The count is the only result, so keeping it alive is enough to keep the tests; no memory
        // is written.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FrustumSphere_Engine);

void BM_FrustumSphere_Glm(benchmark::State& state)
{
    const CullSet& s = Culling();
    for (auto _ : state) {
        int visible = 0;
        for (const glm::vec4& sphere : s.glmSpheres) {
            int inside = 1;
            // The normals point outward here: a sphere whose centre lies at least its radius
            // beyond a plane is outside. With radius 50, a distance of 60 rejects it, 30 keeps it
            // and exactly 50 rejects it. The first rejecting plane ends the loop, so the cost
            // depends on the order of the planes.
            for (const glm::vec4& plane : s.planes)
                if (glm::dot(glm::vec3(plane), glm::vec3(sphere)) + plane.w >= sphere.w) {
                    inside = 0;
                    break;
                }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FrustumSphere_Glm);

// ---- Octree against a brute-force scan ----

// A cube of edge 1000 filled with small triangles (edges up to 12), and
// query boxes of edge 40 and query triangles of the same scale.
struct Scene {
    std::vector<float> triangles;  // 9 floats each
    // The three minima, then the three maxima; boxes uses the same order.
    std::vector<float> bounds;     // 6 floats each
    std::unique_ptr<qzsOctree> octree;
    std::vector<std::array<float, 6>> boxes;
    std::vector<std::array<float, 9>> probes;

    Scene(int count, float minSize)
    {
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        octree.reset(new qzsOctree(origin, 1000.0f, minSize));
        for (int i = 0; i < count; ++i) {
            const float c[3] = {Uniform(-495, 495), Uniform(-495, 495), Uniform(-495, 495)};
            float t[9];
            // k % 3 picks the axis and k / 3 the corner: k = 7 is the y of the third corner. Each
            // coordinate lies within 6 of the centre.
            for (int k = 0; k < 9; ++k)
                t[k] = c[k % 3] + Uniform(-6, 6);
            triangles.insert(triangles.end(), t, t + 9);
            for (int a = 0; a < 3; ++a)
                bounds.push_back(std::min({t[a], t[3 + a], t[6 + a]}));
            for (int a = 0; a < 3; ++a)
                bounds.push_back(std::max({t[a], t[3 + a], t[6 + a]}));
            // The index is split into two 16-bit halves because a million triangles do not fit in
            // one: 70000 is stored as 4464 and 1.
            octree->addDataWithTri(t, qzsOctreeData{{uint16_t(i), uint16_t(i >> 16), 0, 0}});
        }
        // Centres stay within 480 of the origin on each axis, so a box reaching 20 further ends at
        // 500 at most. The box and the probe with the same number share a centre.
        for (int q = 0; q < 256; ++q) {
            const float c[3] = {Uniform(-480, 480), Uniform(-480, 480), Uniform(-480, 480)};
            boxes.push_back({c[0] - 20, c[1] - 20, c[2] - 20, c[0] + 20, c[1] + 20, c[2] + 20});
            std::array<float, 9> probe;
            for (int k = 0; k < 9; ++k)
                probe[k] = c[k % 3] + Uniform(-20, 20);
            probes.push_back(probe);
        }
    }

    // Triangles whose bounding box overlaps the box: the scan's answer.
    int Scan(const float* box) const
    {
        int hits = 0;
        const float* b = bounds.data();
        // Two boxes overlap when they do so on all three axes. The comparisons are strict, so
        // boxes that merely touch do not count. Every triangle is visited, so the time grows with
        // the count.
        for (size_t i = 0; i < bounds.size(); i += 6)
            hits += b[i] < box[3] && b[i + 3] > box[0] && b[i + 1] < box[4] && b[i + 4] > box[1] &&
                    b[i + 2] < box[5] && b[i + 5] > box[2];
        return hits;
    }
};

// Picks one of two scenes built on first use: up to 10000 gives the 10,000-triangle scene,
// anything larger the million-triangle one. Another count passed to Arg would still get one of
// these two sizes. The denser scene is given the smaller minimum size, 10 against 40.
const Scene& SceneOf(int count)
{
    static std::unique_ptr<Scene> small, large;
    std::unique_ptr<Scene>& scene = count <= 10000 ? small : large;
    if (!scene)
        scene.reset(count <= 10000 ? new Scene(10000, 40.0f) : new Scene(1000000, 10.0f));
    return *scene;
}

void BM_OctreeBox(benchmark::State& state)
{
    const Scene& scene = SceneOf(int(state.range(0)));
    qztArray<qzsOctree*> cells;
    size_t q = 0;
    for (auto _ : state) {
        // Emptied before each query, so that records sums the cells of one query alone.
        cells.clear();
        scene.octree->getCellList(scene.boxes[q++ % scene.boxes.size()].data(), cells);
        int records = 0;
        for (qzsOctree* cell : cells)
            records += cell->data.size();
        benchmark::DoNotOptimize(records);
    }
    // An item here is one query, not one of a batch of 1024; the scans count the same way.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OctreeBox)->Arg(10000)->Arg(1000000);

void BM_ScanBox(benchmark::State& state)
{
    const Scene& scene = SceneOf(int(state.range(0)));
    size_t q = 0;
    // The 256 boxes are taken in turn, in the same order as in the octree benchmark.
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Scan(scene.boxes[q++ % scene.boxes.size()].data()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanBox)->Arg(10000)->Arg(1000000);

void BM_OctreeTriangle(benchmark::State& state)
{
    const Scene& scene = SceneOf(int(state.range(0)));
    qztArray<qzsOctree*> cells;
    size_t q = 0;
    for (auto _ : state) {
        cells.clear();
        scene.octree->getCellListAtTri(scene.probes[q++ % scene.probes.size()].data(), cells);
        // Sums the records in the cells found. These are candidates by cell, whereas the scan
        // counts overlapping bounding boxes, so the two totals need not agree.
        int records = 0;
        for (qzsOctree* cell : cells)
            records += cell->data.size();
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OctreeTriangle)->Arg(10000)->Arg(1000000);

// The scan's answer for a triangle: triangles whose bounding box overlaps
// the probe's bounding box.
void BM_ScanTriangle(benchmark::State& state)
{
    const Scene& scene = SceneOf(int(state.range(0)));
    size_t q = 0;
    for (auto _ : state) {
        const std::array<float, 9>& t = scene.probes[q++ % scene.probes.size()];
        float box[6];
        // The probe's bounds are worked out inside the timed loop, since the octree query also
        // starts from the bare triangle.
        for (int a = 0; a < 3; ++a) {
            box[a] = std::min({t[a], t[3 + a], t[6 + a]});
            box[3 + a] = std::max({t[a], t[3 + a], t[6 + a]});
        }
        benchmark::DoNotOptimize(scene.Scan(box));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanTriangle)->Arg(10000)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();
