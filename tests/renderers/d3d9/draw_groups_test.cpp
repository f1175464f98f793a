// The regrouping of opaque draws by material: a table of queues, each
// checked against the rule worked out here the slow way (for each run
// between pinned draws, the materials in the order of their first draw,
// each followed by its draws in queueing order), and against the rules
// themselves: a permutation, pinned draws in place, a run's first draw
// first.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderers/d3d9/dx_draw_groups.h"

namespace {

// A draw: its material (a letter) and whether it is pinned ('*' after it
// in the queue's text), numbered by its place in the queue.
struct Draw {
    char material;
    bool pinned;
    int queued;
};

std::vector<Draw> Queue(const std::string& text)
{
    std::vector<Draw> draws;
    for (char c : text) {
        if (c == '*')
            draws.back().pinned = true;
        else
            draws.push_back(Draw{c, false, int(draws.size())});
    }
    return draws;
}

// The order the rule asks for, as the queue numbers of the draws.
std::vector<int> Expected(const std::vector<Draw>& draws)
{
    std::vector<int> order;
    size_t start = 0;
    while (start < draws.size()) {
        if (draws[start].pinned) {
            order.push_back(draws[start++].queued);
            continue;
        }
        size_t end = start;
        while (end < draws.size() && !draws[end].pinned)
            ++end;
        std::string seen;
        for (size_t i = start; i < end; ++i)
            if (seen.find(draws[i].material) == std::string::npos)
                seen += draws[i].material;
        for (char material : seen)
            for (size_t i = start; i < end; ++i)
                if (draws[i].material == material)
                    order.push_back(draws[i].queued);
        start = end;
    }
    return order;
}

struct Case {
    const char* name;
    const char* queue;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.queue; }

class DrawGroupsTest : public ::testing::TestWithParam<Case> {};

TEST_P(DrawGroupsTest, DrawsFollowTheirMaterialsFirstDrawAndPinnedDrawsKeepTheirPlace)
{
    std::vector<Draw> draws = Queue(GetParam().queue);
    // Materials are named by addresses, as the renderers name them.
    static const char kMaterials[] = "ABCDEFGH";
    std::vector<Draw*> items;
    for (Draw& draw : draws)
        items.push_back(&draw);
    qzcDxDrawGroups groups;
    // Twice with the same scratch: the second call starts clean.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Draw*> order = items;
        groups.Group(
            order, [](const Draw* d) -> const void* { return &kMaterials[d->material - 'A']; },
            [](const Draw* d) { return d->pinned; });
        std::vector<int> got;
        for (const Draw* d : order)
            got.push_back(d->queued);
        EXPECT_EQ(got, Expected(draws)) << GetParam().queue;
        for (size_t i = 0; i < draws.size(); ++i) {
            if (draws[i].pinned) {
                EXPECT_EQ(order[i]->queued, int(i)) << "a pinned draw stays where it was queued";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, DrawGroupsTest,
    ::testing::Values(Case{"Empty", ""}, Case{"One", "A"}, Case{"Alternating", "ABABAB"},
                      Case{"ThreeMaterials", "CABCBAAC"}, Case{"AlreadyGrouped", "AAABBC"},
                      Case{"PinnedSplitsRuns", "ABA*BAB"}, Case{"PinnedFirstAndLast", "A*BABA*"},
                      Case{"AllPinned", "A*B*A*"}, Case{"PinnedNeighbours", "ABA*B*AB"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
