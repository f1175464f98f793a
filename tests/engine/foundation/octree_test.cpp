// The triangle octree: subdivision sizes and child layout, the stages of
// the triangle-cube test, query boundaries, copies and memory, and a
// property test against a brute-force scan (separating-axis theorem in
// double precision) over randomised scenes with a fixed seed.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/memory.h"
#include "engine/foundation/octree.h"

namespace {

using CellList = qztArray<qzsOctree*>;

std::vector<qzsOctree*> Items(const CellList& list) { return std::vector<qzsOctree*>(list.begin(), list.end()); }

void CollectLeaves(qzsOctree* cell, std::vector<qzsOctree*>& leaves)
{
    if (!cell->subdivided) {
        leaves.push_back(cell);
        return;
    }
    for (qzsOctree* child : cell->children)
        CollectLeaves(child, leaves);
}

qzsOctreeData Record(uint32_t id) { return qzsOctreeData{{uint16_t(id & 0xFFFF), uint16_t(id >> 16), 7, 9}}; }
uint32_t IdOf(const qzsOctreeData& data) { return uint32_t(data.values[0]) | uint32_t(data.values[1]) << 16; }

const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

TEST(Octree, SubdividesWhileHalfTheSizeExceedsTheMinimum)
{
    const struct {
        float size, minSize;
        int leaves;
        float leafSize;
    } cases[] = {
        {100.0f, 50.0f, 1, 100.0f},  // 50 is not below 50
        {100.0f, 49.9f, 8, 50.0f},
        {800.0f, 100.0f, 64, 200.0f},  // 200 / 2 = 100 is not above 100
        {4000.0f, 100.0f, 32768, 125.0f},
        // Halving would never end: one leaf instead.
        {10.0f, 0.0f, 1, 10.0f},
        {10.0f, -1.0f, 1, 10.0f},
        {10.0f, std::nanf(""), 1, 10.0f},
        {std::numeric_limits<float>::infinity(), 5.0f, 1, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        qzsOctree root(kOrigin, c.size, c.minSize);
        std::vector<qzsOctree*> leaves;
        CollectLeaves(&root, leaves);
        EXPECT_EQ(int(leaves.size()), c.leaves) << c.size << " / " << c.minSize;
        for (const qzsOctree* leaf : leaves)
            EXPECT_EQ(leaf->size, c.leafSize);
    }
}

TEST(Octree, ChildrenSplitTheOctantsByIndexBits)
{
    const float centre[3] = {10.0f, 20.0f, 30.0f};
    qzsOctree root(centre, 8.0f, 3.0f);
    ASSERT_EQ(root.subdivided, 1);
    EXPECT_EQ(root.max[0], 14.0f);
    EXPECT_EQ(root.min[2], 26.0f);
    for (int k = 0; k < 8; ++k) {
        const qzsOctree* child = root.children[k];
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->subdivided, 0);
        EXPECT_EQ(child->size, 4.0f);
        for (int a = 0; a < 3; ++a) {
            const bool upper = (k >> (2 - a)) & 1;  // bit 2 x, bit 1 y, bit 0 z
            EXPECT_EQ(child->min[a], upper ? centre[a] : centre[a] - 4.0f) << k << " axis " << a;
            EXPECT_EQ(child->max[a], upper ? centre[a] + 4.0f : centre[a]) << k << " axis " << a;
            EXPECT_EQ(child->center[a], upper ? centre[a] + 2.0f : centre[a] - 2.0f);
        }
    }
    // The corner form keeps the size it is given.
    const float high[3] = {10.0f, 10.0f, 10.0f};
    const float low[3] = {0.0f, 0.0f, 0.0f};
    qzsOctree corners(high, low, 20.0f, 100.0f);
    EXPECT_EQ(corners.size, 20.0f);
    EXPECT_EQ(corners.center[1], 5.0f);
}

TEST(Octree, TriangleTestStages)
{
    qzsOctree cell(kOrigin, 2.0f, 10.0f);  // one leaf, [-1, 1] on each axis
    const struct {
        const char* name;
        float triangle[9];
        bool inside;
    } cases[] = {
        {"vertex at the centre, others far", {0, 0, 0, 1000, 0, 0, 0, 1000, 5}, true},
        {"vertex on a face", {1, 0.5f, 0, 3, 0, 0, 3, 1, 0}, true},
        {"all beyond one face", {1.5f, -50, 0, 2, 50, 0, 9, 0, 40}, false},
        {"all beyond an edge bevel", {1.2f, 1.2f, 0, 3, 0.9f, 0, 0.9f, 3, 0}, false},
        {"all beyond a corner bevel", {1.6f, 0.9f, 0.9f, 0.9f, 1.6f, 0.9f, 0.9f, 0.9f, 1.6f}, false},
        {"edge through the cube", {-5, 0, 0, 5, 0.5f, 0.5f, 5, 10, 10}, true},
        {"edge passing beside", {-5, 1.5f, 0, 5, 1.5f, 0, 0, 9, 0}, false},
        {"large floor covering the centre", {-100, -100, 0, 100, -100, 0, 0, 100, 0}, true},
        // z = 0.3x + 0.2y through the centre, and the same plane raised by 3.
        {"tilted plane through the cube", {-50, -50, -25, 50, -50, 5, 0, 60, 12}, true},
        {"tilted plane missing the cube", {-50, -50, -22, 50, -50, 8, 0, 60, 15}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell.isTriInside(c.triangle), c.inside) << c.name;
}

// A triangle in a plane z = const is only recorded in cells it touches, also
// where a cube diagonal pierces its plane inside its bounding box but outside
// the triangle (there all three edge cross products point along z and agree
// on x and y whether or not the point is inside).
TEST(Octree, AxisAlignedTrianglesAreNotSeenOutsideTheirEdges)
{
    const float floor[9] = {0, 0, 0, 10, 0, 0, 0, 3, 0};  // hypotenuse 3x + 10y = 30
    const struct {
        float centre[3];
        bool inside;
    } cells[] = {
        {{6, 2.5f, 0}, false},    // beyond the hypotenuse, inside the bounding box
        {{3, 2.8f, 0.2f}, false},
        {{2, 1, 0}, true},        // over the interior
        {{4.5f, 1.5f, 0.2f}, true},
        {{8, 0.8f, 0}, true},     // the hypotenuse crosses the cell
        {{6, 2.5f, 0.6f}, false}, // above the plane
    };
    for (const auto& c : cells) {
        for (int axis = 0; axis < 3; ++axis) {
            // The same scene with z carried to each axis in turn.
            float triangle[9], centre[3];
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a)
                    triangle[3 * v + (a + axis) % 3] = floor[3 * v + a];
            for (int a = 0; a < 3; ++a)
                centre[(a + axis) % 3] = c.centre[a];
            qzsOctree cell(centre, 1.0f, 10.0f);
            EXPECT_EQ(cell.isTriInside(triangle), c.inside)
                << "cell " << c.centre[0] << ", " << c.centre[1] << ", " << c.centre[2] << " axis " << axis;
        }
    }
}

TEST(Octree, RecordsGoToEveryLeafTheTriangleTouches)
{
    qzsOctree root(kOrigin, 8.0f, 3.0f);  // eight leaves of size 4
    // Outside the root: refused, nothing stored.
    const float outside[9] = {10, 10, 10, 12, 10, 10, 10, 12, 10};
    EXPECT_FALSE(root.addDataWithTri(outside, Record(1)));
    CellList list;
    root.getCellList(list);
    EXPECT_EQ(list.size(), 0);

    // A small triangle inside child 7 only.
    const float small[9] = {1, 1, 1, 2, 1, 1, 1, 2, 1};
    EXPECT_TRUE(root.addDataWithTri(small, Record(2)));
    root.getCellList(list);
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>{root.children[7]});
    ASSERT_EQ(root.children[7]->data.size(), 1);
    EXPECT_EQ(IdOf(root.children[7]->data[0]), 2u);
    EXPECT_EQ(root.children[7]->data[0].values[2], 7);
    EXPECT_EQ(root.data.size(), 0);  // only leaves hold records

    // Leaves without records are never listed, whatever the region.
    list.clear();
    const float everything[6] = {-100, -100, -100, 100, 100, 100};
    root.getCellList(everything, list);
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>{root.children[7]});

    // A triangle with a vertex at the centre touches all eight.
    const float corner[9] = {0, 0, 0, 3, 0.5f, 0.5f, 0.5f, 3, -0.5f};
    EXPECT_TRUE(root.addDataWithTri(corner, Record(3)));
    for (qzsOctree* child : root.children)
        EXPECT_EQ(IdOf(child->data.last()), 3u);
}

TEST(Octree, QueryBoundaries)
{
    qzsOctree root(kOrigin, 8.0f, 3.0f);
    const float corner[9] = {0, 0, 0, 3, 0.5f, 0.5f, 0.5f, 3, -0.5f};
    root.addDataWithTri(corner, Record(1));
    qzsOctree** child = root.children;
    CellList list;

    // A point on the face between children 6 and 7 belongs to both.
    const float onFace[3] = {1, 1, 0};
    root.getCellListAtPos(onFace, list);
    EXPECT_EQ(Items(list), (std::vector<qzsOctree*>{child[6], child[7]}));
    // The centre belongs to all eight, in child order.
    list.clear();
    root.getCellListAtPos(kOrigin, list);
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>(child, child + 8));
    list.clear();
    const float away[3] = {5, 0, 0};
    root.getCellListAtPos(away, list);
    EXPECT_EQ(list.size(), 0);

    // A box that only touches a leaf's face does not report it.
    list.clear();
    const float touching[6] = {0.5f, 0.5f, -1, 1, 1, 0};
    root.getCellList(touching, list);
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>{child[6]});
    list.clear();
    const float inside7[6] = {0.5f, 0.5f, 0.5f, 1, 1, 1};
    root.getCellList(inside7, list);
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>{child[7]});

    // The cube and extent forms build point +/- edge/2.
    list.clear();
    const float point[3] = {1.5f, 1.5f, 1.0f};
    root.getCellList(point, 2.0f, list);  // z from 0 to 2: touches child 6 only at its face
    EXPECT_EQ(Items(list), std::vector<qzsOctree*>{child[7]});
    list.clear();
    const float extent[3] = {1.0f, 1.0f, 4.0f};
    root.getCellList(point, extent, list);  // z from -1 to 3
    EXPECT_EQ(Items(list), (std::vector<qzsOctree*>{child[6], child[7]}));

    // Queries append to what the list holds.
    list.clear();
    list.add(nullptr);
    const float across[9] = {-3, 1, 1, 3, 1, 1, 0, 3, 1};
    root.getCellListAtTri(across, list);
    EXPECT_EQ(Items(list), (std::vector<qzsOctree*>{nullptr, child[3], child[7]}));
}

TEST(Octree, CopiesAreIndependentAndMemoryIsReturned)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qzsOctree* source = new qzsOctree(kOrigin, 8.0f, 1.5f);  // 64 leaves
        const float tri[9] = {0.5f, 0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 0.5f, 1.5f, 0.5f};  // in one leaf
        source->addDataWithTri(tri, Record(5));
        EXPECT_GT(qzGetAllocatedMemoryBlock(), blocks);
        qzsOctree copy(*source);
        qzsOctree assigned(kOrigin, 1.0f, 1.0f);
        assigned = *source;
        delete source;  // the copies own their cells

        for (qzsOctree* tree : {&copy, &assigned}) {
            CellList list;
            tree->getCellList(list);
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(IdOf(list[0]->data[0]), 5u);
            EXPECT_EQ(list[0]->size, 2.0f);
        }
        const float other[9] = {-1, -1, -1, -2, -1, -1, -1, -2, -1};
        copy.addDataWithTri(other, Record(6));
        CellList list;
        assigned.getCellList(list);
        EXPECT_EQ(list.size(), 1);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

// ---- Property test against a brute-force scan ----

struct Triangle {
    double v[3][3];
    float f[9];
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Separating-axis distance between a triangle and the cube of half-size h
// centred at c: positive when apart (the largest gap over the 13 candidate
// axes), zero or negative when they touch or overlap.
double Separation(const Triangle& t, const double* c, double h)
{
    double v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a)
            v[i][a] = t.v[i][a] - c[a];
    double edges[3][3];
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a)
            edges[i][a] = v[(i + 1) % 3][a] - v[i][a];
    std::array<std::array<double, 3>, 13> axes = {};
    axes[0] = {1, 0, 0};
    axes[1] = {0, 1, 0};
    axes[2] = {0, 0, 1};
    Cross(edges[0], edges[1], axes[3].data());
    for (int e = 0; e < 3; ++e)
        for (int a = 0; a < 3; ++a)
            Cross(axes[a].data(), edges[e], axes[4 + 3 * e + a].data());
    double best = -1e300;
    for (const auto& axis : axes) {
        const double length = std::sqrt(Dot(axis.data(), axis.data()));
        if (length < 1e-9)
            continue;
        const double p0 = Dot(v[0], axis.data()), p1 = Dot(v[1], axis.data()), p2 = Dot(v[2], axis.data());
        const double low = std::min({p0, p1, p2}), high = std::max({p0, p1, p2});
        const double r = h * (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]));
        best = std::max(best, std::max(low - r, -r - high) / length);
    }
    return best;
}

enum class Verdict { Apart, Touch, Unsure };
constexpr double kUnsure = 1e-3;  // world units; cells are 12.5 across

Verdict Classify(const Triangle& t, const double* centre, double half)
{
    const double s = Separation(t, centre, half);
    return s > kUnsure ? Verdict::Apart : s < -kUnsure ? Verdict::Touch : Verdict::Unsure;
}

class OctreeScene : public ::testing::Test {
protected:
    static constexpr int kPerAxis = 8;  // 100 / 12.5
    static constexpr float kCell = 12.5f;

    void Build(uint32_t seed, int count)
    {
        std::mt19937 engine(seed);
        auto uniform = [&](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(engine);
        };
        while (int(triangles.size()) < count) {
            Triangle t;
            const int kind = int(triangles.size()) % 10;
            const double spread = kind == 9 ? 40.0 : 8.0;  // one in ten is large
            double centre[3] = {uniform(-56, 56), uniform(-56, 56), uniform(-56, 56)};
            for (auto& vertex : t.v)
                for (int a = 0; a < 3; ++a)
                    vertex[a] = double(float(centre[a] + uniform(-spread, spread)));
            if (kind < 3)  // three in ten lie in a plane normal to an axis
                for (auto& vertex : t.v)
                    vertex[kind] = double(float(centre[kind]));
            double e1[3], e2[3], n[3];
            for (int a = 0; a < 3; ++a) {
                e1[a] = t.v[1][a] - t.v[0][a];
                e2[a] = t.v[2][a] - t.v[0][a];
            }
            Cross(e1, e2, n);
            if (std::sqrt(Dot(n, n)) < 4.0)  // skip slivers
                continue;
            for (int i = 0; i < 9; ++i)
                t.f[i] = float(t.v[i / 3][i % 3]);
            triangles.push_back(t);
        }
        root.reset(new qzsOctree(kOrigin, 100.0f, 7.0f));
        for (size_t i = 0; i < triangles.size(); ++i) {
            bool touches = false, unsure = false;
            for (int x = 0; x < kPerAxis; ++x)
                for (int y = 0; y < kPerAxis; ++y)
                    for (int z = 0; z < kPerAxis; ++z) {
                        const Verdict v = Classify(triangles[i], Centre(x, y, z).data(), kCell / 2);
                        touches |= v == Verdict::Touch;
                        unsure |= v == Verdict::Unsure;
                    }
            const bool taken = root->addDataWithTri(triangles[i].f, Record(uint32_t(i)));
            if (touches) {
                EXPECT_TRUE(taken) << "triangle " << i;
            } else if (!unsure) {
                EXPECT_FALSE(taken) << "triangle " << i;
            }
        }
        std::vector<qzsOctree*> leaves;
        CollectLeaves(root.get(), leaves);
        ASSERT_EQ(int(leaves.size()), kPerAxis * kPerAxis * kPerAxis);
        for (qzsOctree* leaf : leaves) {
            const int x = Index(leaf->min[0]), y = Index(leaf->min[1]), z = Index(leaf->min[2]);
            ASSERT_EQ(leaf->max[0], -50.0f + kCell * (x + 1));
            ASSERT_EQ(leaf->size, kCell);
            cells[Key(x, y, z)] = leaf;
        }
    }

    static int Index(float low) { return int(std::lround((low + 50.0f) / kCell)); }
    static std::array<double, 3> Centre(int x, int y, int z)
    {
        return {-50.0 + kCell * (x + 0.5), -50.0 + kCell * (y + 0.5), -50.0 + kCell * (z + 0.5)};
    }
    // Depth-first position: at each level the child index x*4 + y*2 + z.
    static int Key(int x, int y, int z)
    {
        int key = 0;
        for (int bit = 2; bit >= 0; --bit)
            key = key * 8 + (((x >> bit) & 1) << 2 | ((y >> bit) & 1) << 1 | ((z >> bit) & 1));
        return key;
    }
    static void Coordinates(int key, int& x, int& y, int& z)
    {
        x = y = z = 0;
        for (int level = 0; level < 3; ++level) {
            const int child = (key >> (3 * (2 - level))) & 7;
            x = x << 1 | (child >> 2 & 1);
            y = y << 1 | (child >> 1 & 1);
            z = z << 1 | (child & 1);
        }
    }

    // Checks a query's answer: leaves in depth-first order, each holding
    // records, every leaf the region surely touches, nothing it surely
    // misses. region(x, y, z) answers for the leaf at those coordinates.
    template <class Region>
    void ExpectQuery(const CellList& got, Region region, const char* what)
    {
        std::vector<qzsOctree*> sure;
        std::set<qzsOctree*> allowed;
        for (const auto& [key, leaf] : cells) {
            if (leaf->data.size() == 0)
                continue;
            int x, y, z;
            Coordinates(key, x, y, z);
            const Verdict v = region(x, y, z);
            if (v == Verdict::Touch)
                sure.push_back(leaf);
            if (v != Verdict::Apart)
                allowed.insert(leaf);
        }
        std::vector<qzsOctree*> answer = Items(got);
        std::vector<qzsOctree*> answerSure;
        int previous = -1;
        for (qzsOctree* leaf : answer) {
            const int key = Key(Index(leaf->min[0]), Index(leaf->min[1]), Index(leaf->min[2]));
            EXPECT_GT(key, previous) << what << ": out of depth-first order";
            previous = key;
            EXPECT_TRUE(allowed.count(leaf)) << what << ": leaf " << key << " is not touched";
            if (std::find(sure.begin(), sure.end(), leaf) != sure.end())
                answerSure.push_back(leaf);
        }
        EXPECT_EQ(answerSure, sure) << what;
    }

    std::vector<Triangle> triangles;
    std::unique_ptr<qzsOctree> root;
    std::map<int, qzsOctree*> cells;  // by depth-first key
};

TEST_F(OctreeScene, LeavesHoldExactlyTheTrianglesTheyIntersect)
{
    Build(20240611u, 600);
    int checked = 0, unsure = 0;
    for (const auto& [key, leaf] : cells) {
        int x, y, z;
        Coordinates(key, x, y, z);
        std::set<uint32_t> held;
        for (const qzsOctreeData& d : leaf->data)
            held.insert(IdOf(d));
        EXPECT_EQ(held.size(), size_t(leaf->data.size())) << "a triangle recorded twice in one leaf";
        for (size_t i = 0; i < triangles.size(); ++i) {
            const Verdict v = Classify(triangles[i], Centre(x, y, z).data(), kCell / 2);
            if (v == Verdict::Unsure) {
                ++unsure;
                continue;
            }
            ++checked;
            EXPECT_EQ(held.count(uint32_t(i)) == 1, v == Verdict::Touch) << "leaf " << key << " triangle " << i;
        }
    }
    EXPECT_GT(checked, 300000);
    EXPECT_LT(unsure, 20);
}

TEST_F(OctreeScene, QueriesAgreeWithABruteForceScan)
{
    Build(77u, 400);
    std::mt19937 engine(5u);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); };
    auto apartOr = [](bool touch) { return touch ? Verdict::Touch : Verdict::Apart; };

    CellList all;
    root->getCellList(all);
    ExpectQuery(all, [](int, int, int) { return Verdict::Touch; }, "every leaf");

    for (int n = 0; n < 200; ++n) {
        // Boxes: overlap with positive volume.
        float box[6];
        for (int a = 0; a < 3; ++a) {
            const float p = uniform(-60, 60), q = uniform(-60, 60);
            box[a] = std::min(p, q);
            box[3 + a] = std::max(p, q);
        }
        if (n % 4 == 0)  // faces on the grid lines
            for (float& v : box)
                v = std::round(v / kCell) * kCell;
        CellList list;
        root->getCellList(box, list);
        ExpectQuery(list, [&](int x, int y, int z) {
            const int i[3] = {x, y, z};
            bool overlap = true;
            for (int a = 0; a < 3; ++a)
                overlap = overlap && -50.0f + kCell * (i[a] + 1) > box[a] && -50.0f + kCell * i[a] < box[3 + a];
            return apartOr(overlap);
        }, "box");

        // Points, half of them on grid lines: boundaries belong to both sides.
        float point[3];
        for (float& v : point)
            v = n % 2 ? uniform(-55, 55) : std::round(uniform(-55, 55) / kCell) * kCell;
        list.clear();
        root->getCellListAtPos(point, list);
        ExpectQuery(list, [&](int x, int y, int z) {
            const int i[3] = {x, y, z};
            bool inside = true;
            for (int a = 0; a < 3; ++a)
                inside = inside && -50.0f + kCell * i[a] <= point[a] && point[a] <= -50.0f + kCell * (i[a] + 1);
            return apartOr(inside);
        }, "point");

        // Cubes around a point.
        const float edge = uniform(0.5f, 30.0f);
        list.clear();
        root->getCellList(point, edge, list);
        ExpectQuery(list, [&](int x, int y, int z) {
            const int i[3] = {x, y, z};
            bool overlap = true;
            for (int a = 0; a < 3; ++a)
                overlap = overlap && -50.0f + kCell * (i[a] + 1) > point[a] - edge / 2.0f &&
                          -50.0f + kCell * i[a] < point[a] + edge / 2.0f;
            return apartOr(overlap);
        }, "cube");

        // Triangles.
        Triangle t;
        const float centre[3] = {uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)};
        for (int i = 0; i < 9; ++i) {
            t.f[i] = centre[i % 3] + uniform(-15, 15);
            t.v[i / 3][i % 3] = t.f[i];
        }
        list.clear();
        root->getCellListAtTri(t.f, list);
        ExpectQuery(list, [&](int x, int y, int z) { return Classify(t, Centre(x, y, z).data(), kCell / 2); },
                    "triangle");
    }
}

} // namespace
