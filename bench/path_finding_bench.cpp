// Route requests of the level's path finder, in ms per request against the
// 33 ms budget of a frame at 30 frames a second, over a k x k grid of box
// zones (N = 9 to 484 zones) that overlap their neighbours: cells of a
// checkerboard alternate two margins (5 and 10) round their 100 x 100
// square, so two neighbours nest and share no boundary plane. The doors
// are precalculated once; each request goes from the centre of one cell to
// the centre of another (a fixed sequence of pairs), projection off, the
// door pass and the edge push on as by default.
// The outside reference is Detour (librecast-dev) doing the same work in
// the same run: a navigation mesh of the same grid (one square polygon per
// cell, neighbours joined), `findPath` between the polygons of the two
// points and `findStraightPath` to turn the corridor into points. Neither
// is the other's algorithm (the finder goes greedily from door to door,
// Detour searches A* over polygons), so the ratio says what a route costs
// here against a common navigation library, not which route is shorter.
//   build/bin/path_finding_bench
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "runtime/navigation/path_finding.h"
#include "tests/support/silent_log.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;
constexpr float kCell = 100.0f;
constexpr int kRequests = 64;

// The engine runs for the zones' display nodes.
void StartEngine()
{
    static SilentLog silent;
    static const bool started = (qzInitSDK(&silent), true);
    (void)started;
}

int Side(int64_t zones) { return std::max(2, int(std::lround(std::sqrt(double(zones))))); }

// The request pairs: cell indices spread over the grid.
std::vector<std::pair<int, int>> Pairs(int side)
{
    std::vector<std::pair<int, int>> pairs;
    const int cells = side * side;
    for (int r = 0; r < kRequests; ++r)
        pairs.emplace_back((r * 7919) % cells, (r * 104729 + cells / 2 + side - 1) % cells);
    return pairs;
}

qzsPoint3f CellCentre(int cell, int side)
{
    return qzsPoint3f((float(cell % side) + 0.5f) * kCell, (float(cell / side) + 0.5f) * kCell, 50.0f);
}

// The grid of zones on the heap, and its finder with doors precalculated.
class ZONE_GRID {
public:
    explicit ZONE_GRID(int side)
    {
        finder.projection = 0;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const float o = (i + j) % 2 ? 10.0f : 5.0f;
                ZONE* zone = new (::operator new(sizeof(ZONE))) ZONE();
                zone->name.AppendUtf8(("cell " + std::to_string(j * side + i)).c_str());
                const float x0 = i * kCell - o, x1 = (i + 1) * kCell + o, y0 = j * kCell - o, y1 = (j + 1) * kCell + o;
                for (const qzsPoint3f& p : {qzsPoint3f(x0, y0, -o), qzsPoint3f(x1, y0, -o), qzsPoint3f(x1, y1, -o),
                                            qzsPoint3f(x0, y1, -o)})
                    zone->points.add(p);
                zone->depth = 100.0f + 2.0f * o;
                zone->Rebuild();
                zones.push_back(zone);
                finder.AddZone(zone);
            }
        finder.PrecalcZones();
    }
    ~ZONE_GRID()
    {
        finder.Clear();
        for (ZONE* zone : zones) {
            zone->~ZONE();
            ::operator delete(zone);
        }
    }
    PATH_FINDING finder;
    std::vector<ZONE*> zones;
};

// The same grid as a Detour navigation mesh: y up, one square polygon per
// cell (vertex units of 10 world units), neighbours across shared edges.
class DETOUR_GRID {
public:
    explicit DETOUR_GRID(int side)
    {
        constexpr int nvp = 4;
        const int n = side + 1;
        std::vector<unsigned short> verts;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                verts.insert(verts.end(), {static_cast<unsigned short>(x * 10), 0, static_cast<unsigned short>(z * 10)});
        std::vector<unsigned short> polys;
        const auto cell = [&](int x, int z) -> unsigned short {
            return (x < 0 || z < 0 || x >= side || z >= side) ? 0xffff : static_cast<unsigned short>(z * side + x);
        };
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x) {
                // Corners wound as Recast winds them (clockwise seen from
                // above in x, z); each edge's neighbour across it.
                const unsigned short v[4] = {static_cast<unsigned short>(z * n + x),
                                             static_cast<unsigned short>((z + 1) * n + x),
                                             static_cast<unsigned short>((z + 1) * n + x + 1),
                                             static_cast<unsigned short>(z * n + x + 1)};
                polys.insert(polys.end(), v, v + 4);
                polys.insert(polys.end(), {cell(x - 1, z), cell(x, z + 1), cell(x + 1, z), cell(x, z - 1)});
            }
        std::vector<unsigned short> flags(size_t(side * side), 1);
        std::vector<unsigned char> areas(size_t(side * side), 0);
        dtNavMeshCreateParams params{};
        params.verts = verts.data();
        params.vertCount = n * n;
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = side * side;
        params.nvp = nvp;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 1.0f;
        params.bmin[0] = params.bmin[1] = params.bmin[2] = 0.0f;
        params.bmax[0] = params.bmax[2] = side * kCell;
        params.bmax[1] = 10.0f;
        params.cs = 10.0f;
        params.ch = 1.0f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size))
            return;
        mesh = dtAllocNavMesh();
        if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
            dtFree(data);
            return;
        }
        query = dtAllocNavMeshQuery();
        if (dtStatusFailed(query->init(mesh, 4096)))
            return;
        filter.setIncludeFlags(0xffff);
        ready = true;
    }
    ~DETOUR_GRID()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // The straight path's corner count, 0 without a route.
    int Route(const qzsPoint3f& from, const qzsPoint3f& to)
    {
        const float start[3] = {from.x, 0.0f, from.y}, end[3] = {to.x, 0.0f, to.y};
        const float extents[3] = {10.0f, 10.0f, 10.0f};
        dtPolyRef a = 0, b = 0;
        float pa[3], pb[3];
        query->findNearestPoly(start, extents, &filter, &a, pa);
        query->findNearestPoly(end, extents, &filter, &b, pb);
        int count = 0;
        if (!a || !b || dtStatusFailed(query->findPath(a, b, pa, pb, &filter, corridor, &count, kMaxPolys)))
            return 0;
        int corners = 0;
        query->findStraightPath(pa, pb, corridor, count, straight, nullptr, nullptr, &corners, kMaxPolys);
        return corners;
    }
    bool ready = false;

private:
    static constexpr int kMaxPolys = 1024;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef corridor[kMaxPolys];
    float straight[3 * kMaxPolys];
};

void Report(benchmark::State& state, int64_t routed)
{
    state.SetItemsProcessed(state.iterations() * kRequests);
    state.counters["zones"] = double(state.range(0));
    state.counters["routed"] = double(routed);
    // Microseconds of a request, and the share of the frame's budget in
    // millionths (per million of 33 ms).
    state.counters["us_per_request"] =
        benchmark::Counter(double(kRequests) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["budget_ppm"] = benchmark::Counter(double(kRequests) * 1e-9 * kFrameBudgetMs,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void FinderRoutes(benchmark::State& state)
{
    StartEngine();
    const int side = Side(state.range(0));
    ZONE_GRID grid(side);
    const auto pairs = Pairs(side);
    std::vector<qzsPoint3f> out;
    int64_t routed = 0;
    for (auto _ : state) {
        routed = 0;
        for (const auto& p : pairs) {
            grid.finder.FindPath(out, CellCentre(p.first, side), CellCentre(p.second, side));
            routed += out.size() >= 2 && !(out.front() == out.back() && out.size() == 2 && p.first != p.second);
            benchmark::DoNotOptimize(out.data());
        }
    }
    Report(state, routed);
}

void DetourRoutes(benchmark::State& state)
{
    const int side = Side(state.range(0));
    DETOUR_GRID grid(side);
    if (!grid.ready) {
        state.SkipWithError("Detour refused the navigation mesh");
        return;
    }
    const auto pairs = Pairs(side);
    int64_t routed = 0;
    for (auto _ : state) {
        routed = 0;
        for (const auto& p : pairs)
            routed += grid.Route(CellCentre(p.first, side), CellCentre(p.second, side)) > 0;
    }
    Report(state, routed);
}

} // namespace

BENCHMARK(FinderRoutes)->Arg(9)->Arg(25)->Arg(100)->Arg(256)->Arg(484)->Unit(benchmark::kMillisecond);
BENCHMARK(DetourRoutes)->Arg(9)->Arg(25)->Arg(100)->Arg(256)->Arg(484)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
