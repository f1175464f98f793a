// The grid of the bodies' reaches against a scan of every box: after
// filing, moving and taking out boxes of every size (some far wider than
// the rest, some with bounds that are not finite), a search answers
// exactly the boxes that meet its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "runtime/physics/reach_grid.h"

namespace {

// Checks a REACH_GRID against a brute-force scan over the same boxes, for several crowd sizes and
// random seeds. Fill makes the boxes and files each under its index; the test then searches,
// removes and moves some, and searches again. The boxes and filed vectors mirror what the grid
// holds, so each change to the grid needs the matching change there.
struct REACH_BOX {
    qzsPoint3f low, high;
};

// Touching counts as meeting: a high of 10 against a low of 10 passes, as 10 < 10 is false. A NaN
// bound makes both comparisons false, so it never separates the boxes on that axis.
bool BoxesMeet(const REACH_BOX& a, const REACH_BOX& b)
{
    // Written apart from the grid: two closed intervals meet on each axis.
    for (int axis = 0; axis < 3; ++axis)
        if (a.high[axis] < b.low[axis] || b.high[axis] < a.low[axis])
            return false;
    return true;
}

REACH_BOX RandomBox(std::mt19937& random)
{
    std::uniform_real_distribution<float> place(-3000.0f, 3000.0f), size(2.0f, 60.0f), chance(0.0f, 1.0f);
    const float roll = chance(random);
    // Only x gets the rare widths: a roll of 0.03 gives 4000, 0.07 gives 300, 0.5 a size from 2 to
    // 60.
    const float width = roll < 0.05f ? 4000.0f : roll < 0.1f ? 300.0f : size(random);
    const qzsPoint3f low(place(random), place(random), 0.1f * place(random));
    return {low, low + qzsPoint3f(width, size(random), size(random))};
}

class ReachGridSearch : public ::testing::TestWithParam<unsigned> {
protected:
    void Fill(unsigned count)
    {
        std::mt19937 random(GetParam());
        boxes.clear();
        for (unsigned i = 0; i < count; ++i)
            boxes.push_back(RandomBox(random));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // NaN in x only, so this box is expected wherever y and z meet 0 to 10.
        boxes.push_back({qzsPoint3f(nan, 0.0f, 0.0f), qzsPoint3f(nan, 10.0f, 10.0f)});
        boxes.push_back({qzsPoint3f(-inf, -inf, -inf), qzsPoint3f(inf, inf, inf)});
        filed.assign(boxes.size(), true);
        std::vector<float> widths;
        for (const REACH_BOX& box : boxes) {
            widths.push_back(box.high.x - box.low.x);
            widths.push_back(box.high.y - box.low.y);
        }
        // The grid is reused for every count, so Reset has to drop the boxes filed before.
        grid.Reset(widths);
        for (uint32_t i = 0; i < boxes.size(); ++i)
            grid.Insert(i, boxes[i].low, boxes[i].high);
    }

    void ExpectSearchesAnswerTheScan(std::mt19937& random)
    {
        // Every box also searches with its own bounds, the non-finite and removed ones included.
        std::vector<REACH_BOX> searches(boxes);
        for (int i = 0; i < 50; ++i)
            searches.push_back(RandomBox(random));
        for (const REACH_BOX& search : searches) {
            std::vector<uint32_t> found;
            grid.Meeting(search.low, search.high, found);
            std::sort(found.begin(), found.end());
            // The grid may name a box more than once; only the set of indices is compared.
            found.erase(std::unique(found.begin(), found.end()), found.end());
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < boxes.size(); ++i)
                if (filed[i] && BoxesMeet(search, boxes[i]))
                    expected.push_back(i);
            ASSERT_EQ(found, expected) << "search from " << search.low.x << ", " << search.low.y;
        }
    }

    REACH_GRID grid;
    std::vector<REACH_BOX> boxes;
    std::vector<bool> filed;
};

TEST_P(ReachGridSearch, FindsExactlyTheMeetingBoxesAfterMovesAndRemovals)
{
    for (unsigned count : {0u, 5u, 40u, 400u}) {
        SCOPED_TRACE(count);
        Fill(count);
        std::mt19937 random(GetParam() + 1000u);
        ExpectSearchesAnswerTheScan(random);
        // Every third box taken out, every other one moved.
        for (uint32_t i = 0; i < boxes.size(); ++i) {
            if (i % 3 == 0) {
                grid.Remove(i, boxes[i].low, boxes[i].high);
                filed[i] = false;
            } else if (i % 2 == 0) {
                // Remove takes the bounds the box was filed under, so it must run before boxes[i]
                // is overwritten.
                grid.Remove(i, boxes[i].low, boxes[i].high);
                boxes[i] = RandomBox(random);
                grid.Insert(i, boxes[i].low, boxes[i].high);
            }
        }
        ExpectSearchesAnswerTheScan(random);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReachGridSearch, ::testing::Values(1u, 2u, 3u));

} // namespace
