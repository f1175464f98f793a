// Draw items: the vertex and material families by stream and material
// type, the light combination and per-pixel count of a record list, the
// order each pass draws its lists in, and which pass takes which item.
#include <algorithm>
#include <vector>

#include "renderers/shader/dxs_draw_item.h"
#include "renderers/shader/dxs_render_pass.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace {

// Checks the CPU-side sorting of draw work without drawing anything. Stream and material types map
// to family numbers, light records reduce to a combination index and a count, and these numbers
// sit in the fields of a draw item. From those fields a pass's ListOf computes a list index, Add
// files the item there, and TakeList hands the list over in drawing order. Passes are handed item
// addresses and the tests compare those addresses, so the items have to stay in place while filed.
TEST(DrawItemFamilies, VertexFamilyByStreamType)
{
    const int32_t expected[9] = {1, 0, 2, 4, 3, 5, 6, -1, -1};
    for (int32_t type = 0; type < 9; ++type)
        EXPECT_EQ(qzDxsShaderFamilies(0, type).a, expected[type]) << type;
}

TEST(DrawItemFamilies, MaterialFamilyByMaterialAndStreamType)
{
    // The dynamic lookup gets no stream type, so it differs from e only where the stream changes
    // the family: material 4 with stream 5 gives 8 against 6, and material 9 with stream 6 gives 9
    // against 7.
    const struct {
        int32_t material, stream, e, dynamicE;
    } rows[] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 1, 1}, {3, 0, 2, 2}, {8, 0, 3, 3}, {2, 0, 4, 4},
        {7, 0, 5, 5}, {4, 3, 6, 6}, {4, 5, 8, 6}, {4, 0, 6, 6}, {9, 6, 9, 7}, {9, 3, 7, 7}, {9, 5, 7, 7},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(qzDxsShaderFamilies(row.material, row.stream).e, row.e) << row.material << " " << row.stream;
        EXPECT_EQ(qzDxsDynamicShaderFamilies(row.material).e, row.dynamicE) << row.material;
        EXPECT_EQ(qzDxsDynamicShaderFamilies(row.material).a, 1);
    }
}

class LightCombinationTest : public ShaderRendererTest {
protected:
    // Value-initialises the record, so fields other than light and excluded are zero.
    qzsDxsLightData Record(uint32_t classId, int32_t excluded = 0)
    {
        qzsDxsLightData record{};
        record.light = New<qzcLight>(classId);
        record.excluded = excluded;
        return record;
    }
};

TEST_F(LightCombinationTest, TableOfCases)
{
    // The two vectors run in parallel and need equal lengths, since the loop indexes both by the
    // class count. d names an unordered pair: 32 with 34 gives 4 whichever comes first. f stops at
    // 2 even with three lights.
    const struct {
        std::vector<uint32_t> classes;
        std::vector<int32_t> excluded;
        uint32_t d, f;
    } rows[] = {
        {{}, {}, 0, 0},
        {{32}, {0}, 1, 1},
        {{33}, {0}, 5, 1},
        {{34}, {0}, 8, 1},
        {{32, 32}, {0, 0}, 2, 2},
        {{32, 34}, {0, 0}, 4, 2},
        {{34, 32}, {0, 0}, 4, 2},
        {{33, 32}, {0, 0}, 3, 2},
        {{33, 33}, {0, 0}, 6, 2},
        {{34, 33}, {0, 0}, 7, 2},
        {{34, 34}, {0, 0}, 9, 2},
        {{33, 34, 32}, {0, 0, 0}, 7, 2},  // the first two counted
        {{32, 33, 34}, {1, 0, 0}, 7, 2},  // an excluded record does not count
        {{33}, {1}, 0, 0},
        {{31}, {0}, 0, 1},                // a light of no kind: d 0
    };
    for (const auto& row : rows) {
        qztArray<qzsDxsLightData> records;
        for (size_t i = 0; i < row.classes.size(); ++i)
            records.add(Record(row.classes[i], row.excluded[i]));
        // Starts from a value found in no row, so an empty list passes only if both outputs are
        // really written as 0.
        uint32_t d = 99, f = 99;
        qzDxsLightCombination(records, &d, &f);
        EXPECT_EQ(d, row.d) << row.classes.size();
        EXPECT_EQ(f, row.f) << row.classes.size();
    }
}

std::vector<float> Depths(qzcDxsListPass& pass, size_t list, bool byDepth)
{
    std::vector<qzsDxsDrawItem*> items;
    pass.TakeList(list, byDepth, items);
    std::vector<float> depths;
    for (const qzsDxsDrawItem* item : items)
        depths.push_back(item->depth);
    return depths;
}

TEST(DrawItemLists, NearestFirstEqualDepthsInFilingOrder)
{
    qzsDxsDrawItem items[3];
    const float depths[3] = {10.0f, 5.0f, 5.0f};
    qzcDxsGeometryPass geometry;
    for (int i = 0; i < 3; ++i) {
        items[i].a = 1;
        items[i].depth = depths[i];
        geometry.Add(nullptr, &items[i]);
    }
    const size_t list = qzcDxsGeometryPass::ListOf(items[0]);
    std::vector<qzsDxsDrawItem*> order;
    geometry.TakeList(list, true, order);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &items[1]);
    EXPECT_EQ(order[1], &items[2]);
    EXPECT_EQ(order[2], &items[0]);
    // Taking a list also empties it, so a second take would not return the same items.
    EXPECT_EQ(geometry.GetHead(list), nullptr);
}

// Thousands of items over few distinct depths, negative ones and both
// zeros among them, come out as a stable sort of the filing order by depth
// puts them.
TEST(DrawItemLists, ManyItemsComeOutAsAStableSortOfTheFilingOrder)
{
    // The two zeros compare equal and must keep their filing order between them; ordering by raw
    // float bits would separate them and misplace the negatives. 3.5 appears twice, which makes
    // still more ties.
    const float kDepths[] = {3.5f, -2.0f, 0.0f, -0.0f, 1e30f, -1e30f, 7.25f, 3.5f};
    // Sized once and never grown, because the pass and both result vectors hold pointers into it.
    std::vector<qzsDxsDrawItem> items(5000);
    qzcDxsGeometryPass geometry;
    uint32_t seed = 7;
    for (qzsDxsDrawItem& item : items) {
        // Unsigned arithmetic wraps, and the fixed seed repeats the same sequence on each run. The
        // index comes from the high bits, as the low bits of such a generator cycle quickly. The
        // first step gives 1025555898, whose upper half 15648 is 0 modulo 8, so the first depth is
        // 3.5.
        seed = seed * 1664525u + 1013904223u;
        item.a = 1;
        item.depth = kDepths[(seed >> 16) % 8];
        geometry.Add(nullptr, &item);
    }
    std::vector<qzsDxsDrawItem*> expected;
    for (qzsDxsDrawItem& item : items)
        expected.push_back(&item);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const qzsDxsDrawItem* a, const qzsDxsDrawItem* b) { return a->depth < b->depth; });
    std::vector<qzsDxsDrawItem*> order;
    geometry.TakeList(qzcDxsGeometryPass::ListOf(items[0]), true, order);
    // Compares pointers rather than depths, so a swap among equal depths fails too.
    EXPECT_EQ(order, expected);
}

TEST(DrawItemLists, AlphaNearestFirstSelfIlluminationLastFiledFirst)
{
    qzsDxsDrawItem alpha[2];
    qzcDxsAlphaPass alphaPass;
    const float depths[2] = {8.0f, 3.0f};
    for (int i = 0; i < 2; ++i) {
        alpha[i].blendClass = 2;
        alpha[i].depth = depths[i];
        alphaPass.Add(nullptr, &alpha[i]);
    }
    EXPECT_EQ(Depths(alphaPass, qzcDxsAlphaPass::ListOf(alpha[0]), true), (std::vector<float>{3.0f, 8.0f}));

    qzsDxsDrawItem glow[3];
    qzcDxsSelfIllumPass selfIllum;
    for (int i = 0; i < 3; ++i) {
        glow[i].blendClass = 1;
        glow[i].depth = float(i);
        selfIllum.Add(nullptr, &glow[i]);
    }
    // Depth equals filing number here, so 2, 1, 0 is the reverse of the filing order.
    EXPECT_EQ(Depths(selfIllum, size_t(qzcDxsSelfIllumPass::ListOf(glow[0])), false),
              (std::vector<float>{2.0f, 1.0f, 0.0f}));
}

TEST(DrawItemLists, PassesTakeItemsByBlendClassAndFamily)
{
    // A glowing item's list is (a * 5 + 0) * 4 plus a pixel shader number: a 2 with e 3 gives 43,
    // while e 4 shares number 0 with e 0.
    const struct {
        uint8_t blendClass;
        uint32_t a, e;
        bool geometry, selfIllum, alpha;
        int selfIllumList;  // -1: not filed
    } rows[] = {
        {0, 1, 0, true, false, false, -1},
        {1, 1, 0, false, true, false, (1 * 5 + 0) * 4 + 0},
        {1, 1, 4, false, true, false, (1 * 5 + 0) * 4 + 0},   // environment: pixel shader 0
        {1, 2, 3, false, true, false, (2 * 5 + 0) * 4 + 3},
        {1, 1, 6, false, false, false, -1},                  // normal map: not glowing
        {1, 4, 0, false, true, false, (4 * 5 + 0) * 4 + 0},   // tangent streams: shaders of their own
        {1, 6, 2, false, true, false, (6 * 5 + 0) * 4 + 2},
        {2, 4, 6, false, false, true, -1},
    };
    for (const auto& row : rows) {
        qzsDxsDrawItem item;
        item.blendClass = row.blendClass;
        item.a = row.a;
        item.e = row.e;
        qzcDxsGeometryPass geometry;
        qzcDxsSelfIllumPass selfIllum;
        qzcDxsAlphaPass alpha;
        // The same item is offered to all three passes, and each Add decides for itself whether to
        // file it; no row expects more than one taker.
        geometry.Add(nullptr, &item);
        selfIllum.Add(nullptr, &item);
        alpha.Add(nullptr, &item);
        EXPECT_EQ(geometry.GetHead(qzcDxsGeometryPass::ListOf(item)) == &item, row.geometry) << row.a << row.e;
        EXPECT_EQ(alpha.GetHead(qzcDxsAlphaPass::ListOf(item)) == &item, row.alpha) << row.a << row.e;
        EXPECT_EQ(qzcDxsSelfIllumPass::ListOf(item), row.selfIllumList) << row.a << row.e;
        // ListOf answers -1 for an item that is not filed, which as a size_t would be a huge
        // index, so the head is read only for filed rows.
        if (row.selfIllum) {
            EXPECT_EQ(selfIllum.GetHead(size_t(row.selfIllumList)), &item);
        }
    }
}

TEST(DrawItemLists, GeometryListIndexFollowsTheShaderIndices)
{
    qzsDxsDrawItem item;
    item.a = 1;
    item.c = 2;
    EXPECT_EQ(qzcDxsGeometryPass::ListOf(item), size_t(70 * 30));
    // a and c keep their values, so the step from 70 to 420 comes from b alone: one step of b
    // spans 350 groups of 30 lists.
    item.b = 1;
    EXPECT_EQ(qzcDxsGeometryPass::ListOf(item), size_t((70 + 350) * 30));
    qzsDxsDrawItem normalMapped;
    normalMapped.a = 4;
    normalMapped.e = 6;
    normalMapped.d = 1;
    normalMapped.f = 1;
    // The remainder drops the part that comes in multiples of 30, leaving the place inside the
    // group, 19 for these e, d and f.
    EXPECT_EQ(qzcDxsGeometryPass::ListOf(normalMapped) % 30, 19u);
}

} // namespace
