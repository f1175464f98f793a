// A path's geometry against an oracle of the test's own in double
// precision: the point at a fraction of the length (one point, coinciding
// points, segments of no length where the walk stops), the segment index,
// the sideways offsets, the nearest fraction against dense sampling; and
// the edits of its corners as tables: where a new point goes, duplicates,
// deletion, copying, selection and which point shows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/level/objects/objects_fixture.h"

namespace {

struct D3 {
    double x, y, z;
};

D3 Of(const qzsPoint3f& p) { return {p.x, p.y, p.z}; }
double Distance(D3 a, D3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

// The point at distance s along the corners, segments of no length passed
// over; the last point beyond the end.
D3 Along(const std::vector<D3>& p, double s)
{
    double walked = 0.0;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double l = Distance(p[i], p[i + 1]);
        if (l == 0.0)
            continue;
        if (s <= walked + l) {
            const double u = (s - walked) / l;
            return {p[i].x + u * (p[i + 1].x - p[i].x), p[i].y + u * (p[i + 1].y - p[i].y),
                    p[i].z + u * (p[i + 1].z - p[i].z)};
        }
        walked += l;
    }
    return p.back();
}

double LengthOf(const std::vector<D3>& p)
{
    double l = 0.0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        l += Distance(p[i], p[i + 1]);
    return l;
}

class PathGeometryTest : public ObjectsTest {
protected:
    void TearDown() override
    {
        ObjectsTest::TearDown();
        ReleaseLevelItemClasses();
    }
    // A held path whose corners are new points at those places, listed
    // directly (no edit refuses a duplicate), its length recomputed.
    size_t MakePath(const std::vector<D3>& corners)
    {
        const size_t slot = Hold(PATH::Create());
        for (const D3& c : corners) {
            PLACEMENT_POINT* point = PLACEMENT_POINT::Create(qzsPoint3f(float(c.x), float(c.y), float(c.z)));
            Path(slot).points.add(point);
        }
        Path(slot).Recompute();
        return slot;
    }
    PATH& Path(size_t slot) { return At<PATH>(slot); }
    size_t NewPoint(float x, float y, float z) { return Hold(PLACEMENT_POINT::Create(qzsPoint3f(x, y, z))); }
    PLACEMENT_POINT* Point(size_t slot) { return &At<PLACEMENT_POINT>(slot); }
    // Which held points (by slot) the path lists, in order.
    std::vector<size_t> Corners(size_t path, const std::vector<size_t>& slots)
    {
        std::vector<size_t> out;
        for (int32_t i = 0; i < Path(path).points.size(); ++i)
            for (size_t s : slots)
                if (Path(path).points[i] == Point(s))
                    out.push_back(s);
        return out;
    }
};

void ExpectNear(const qzsPoint3f& got, D3 want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3) << what;
}

TEST_F(PathGeometryTest, PositionsAreFoundAtTheFractionOfTheLength)
{
    const struct {
        const char* name;
        std::vector<D3> corners;
    } paths[] = {
        {"segments 100 and 300", {{0, 0, 0}, {100, 0, 0}, {100, 300, 0}}},
        {"one point", {{5, 6, 7}}},
        {"coinciding points", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"two equal first points", {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}}},
        {"a segment of no length where the walk stops", {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 50, 0}}},
        {"upright zigzag", {{0, 0, 0}, {30, 40, 0}, {30, 40, 120}, {-10, 10, 120}}},
    };
    const float times[] = {-0.5f, 0.0f, 0.125f, 0.25f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 1.5f};
    for (const auto& c : paths) {
        const size_t slot = MakePath(c.corners);
        const double length = LengthOf(c.corners);
        EXPECT_NEAR(Path(slot).length, length, 1e-3) << c.name;
        for (float t : times) {
            qzsPoint3f got(NAN, NAN, NAN);
            ASSERT_TRUE(Path(slot).GetPositionAt(t, got)) << c.name;
            const double clamped = t < 0.0f ? 0.0 : (t > 1.0f ? 1.0 : t);
            const D3 want = length == 0.0 ? c.corners.front() : Along(c.corners, clamped * length);
            ExpectNear(got, want, std::string(c.name) + " at " + std::to_string(t));
        }
    }
    // The rule's own example: half of 400 is 100 along the second segment.
    const size_t road = MakePath(paths[0].corners);
    qzsPoint3f half;
    ASSERT_TRUE(Path(road).GetPositionAt(0.5f, half));
    ExpectNear(half, {100.0, 100.0, 0.0}, "half");
    qzsPoint3f end;
    ASSERT_TRUE(Path(road).GetPositionAt(1.0f, end));
    EXPECT_EQ(end, qzsPoint3f(100.0f, 300.0f, 0.0f));
    // Without points nothing answers.
    const size_t empty = MakePath({});
    qzsPoint3f none;
    int32_t index = 7;
    const float offsets[2] = {1.0f, 2.0f};
    EXPECT_FALSE(Path(empty).GetPositionAt(0.5f, none));
    EXPECT_FALSE(Path(empty).GetOffsetPositionAt(none, 0.5f, offsets));
    EXPECT_FALSE(Path(empty).GetSegmentAt(0.5f, index));
    EXPECT_EQ(Path(empty).GetNearestParam(qzsPoint3f(1.0f, 2.0f, 3.0f)), 0.0f);
}

TEST_F(PathGeometryTest, TheSegmentIsWhereTheWalkStops)
{
    const size_t road = MakePath({{0, 0, 0}, {100, 0, 0}, {100, 300, 0}});
    const size_t single = MakePath({{5, 6, 7}});
    const size_t flat = MakePath({{1, 1, 1}, {1, 1, 1}});
    const struct {
        size_t path;
        float t;
        int32_t segment;
    } cases[] = {
        {road, 0.0f, 0}, {road, 0.25f, 0}, {road, 0.2501f, 1}, {road, 0.5f, 1}, {road, 1.0f, 1}, {road, 7.0f, 1},
        {single, 0.0f, 0}, {single, 0.7f, 0}, {flat, 0.3f, 0},
    };
    for (const auto& c : cases) {
        int32_t index = -9;
        ASSERT_TRUE(Path(c.path).GetSegmentAt(c.t, index));
        EXPECT_EQ(index, c.segment) << c.t;
    }
}

TEST_F(PathGeometryTest, OffsetsOnAPathAlongXMoveSidewaysOnly)
{
    const size_t road = MakePath({{0, 0, 0}, {200, 0, 0}, {200, 0, 0}, {400, 0, 0}});
    for (float h : {0.0f, 30.0f, -12.5f})
        for (float w : {0.0f, 40.0f, -7.0f})
            for (float t : {0.1f, 0.5f, 0.9f}) {
                const float offsets[2] = {h, w};
                qzsPoint3f got;
                ASSERT_TRUE(Path(road).GetOffsetPositionAt(got, t, offsets));
                // Sideways is (d.y, -d.x, 0) for d = (1, 0, 0): w to the right.
                EXPECT_NEAR(got.x, 400.0 * t, 1e-3);
                EXPECT_NEAR(got.y, -w, 1e-4) << h << " " << w;
                EXPECT_EQ(got.z, 0.0f) << h << " " << w;
            }
    // At the end the last point, without offset.
    const float offsets[2] = {5.0f, 5.0f};
    qzsPoint3f last;
    ASSERT_TRUE(Path(road).GetOffsetPositionAt(last, 1.5f, offsets));
    EXPECT_NEAR(last.x, 400.0f, 1e-3);
    EXPECT_NEAR(last.y, -5.0f, 1e-4);  // t = 1 still stops in the last segment
    // An upward segment: the first offset moves along d x (1, 0, 0) = (0, d.z, -d.y).
    const size_t climb = MakePath({{0, 0, 0}, {0, 0, 100}});
    const float up[2] = {10.0f, 0.0f};
    qzsPoint3f got;
    ASSERT_TRUE(Path(climb).GetOffsetPositionAt(got, 0.5f, up));
    ExpectNear(got, {0.0, 10.0, 50.0}, "climb");
}

TEST_F(PathGeometryTest, TheNearestFractionMatchesDenseSampling)
{
    std::mt19937 random(57);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<D3> corners;
        const int n = 2 + trial % 5;
        for (int i = 0; i < n; ++i)
            corners.push_back({coordinate(random), coordinate(random), coordinate(random) * 0.2});
        if (trial % 4 == 0) {
            const D3 again = corners[1];
            corners.insert(corners.begin() + 1, again);  // a segment of no length
        }
        const size_t slot = MakePath(corners);
        const double length = LengthOf(corners);
        for (int query = 0; query < 10; ++query) {
            const D3 q = {coordinate(random), coordinate(random), coordinate(random)};
            double best = 1e300;
            for (int k = 0; k <= 20000; ++k)
                best = std::min(best, Distance(q, Along(corners, length * k / 20000.0)));
            const float t = Path(slot).GetNearestParam(qzsPoint3f(float(q.x), float(q.y), float(q.z)));
            ASSERT_GE(t, 0.0f);
            ASSERT_LE(t, 1.0f + 1e-6f);
            const double got = Distance(q, Along(corners, length * double(t)));
            EXPECT_NEAR(got, best, 1e-3 * length + 0.05) << trial << " " << query;
        }
        // The test arena is small: each trial's path goes before the next.
        DropHeld();
        GetMemoryManager()->Collect();
    }
}

TEST_F(PathGeometryTest, NewPointsGoAfterTheSelectionAndDuplicatesAreRefused)
{
    const size_t path = Hold(PATH::Create());
    const std::vector<size_t> p = {NewPoint(0, 0, 0),   NewPoint(100, 0, 0), NewPoint(50, 50, 0),
                                   NewPoint(100, 0, 0), NewPoint(0, 0, 0),   NewPoint(9, 9, 9)};
    // Each step: the edit, then the corners (by point) and the selection.
    const struct {
        const char* edit;
        int arg;
        std::vector<size_t> corners;
        int32_t selected;
    } steps[] = {
        {"add", 0, {0}, 0},
        {"add", 1, {0, 1}, 1},
        {"add", 3, {0, 1}, 1},  // at the selected point's place: nothing
        {"select", 0, {0, 1}, 0},
        {"add", 2, {0, 2, 1}, 1},  // after the selection
        {"add", 4, {0, 2, 4, 1}, 2},  // equal to a corner that is not selected: added
        {"delete", 0, {0, 2, 1}, 1},
        {"select", 7, {0, 2, 1}, 2},
        {"select", -3, {0, 2, 1}, 0},
        {"delete", 0, {2, 1}, 0},
        {"delete", 0, {1}, 0},
        {"delete", 0, {}, 0},
        {"delete", 0, {}, 0},  // nothing selected: nothing happens
        {"add", 5, {5}, 0},
    };
    for (const auto& s : steps) {
        const std::string edit = s.edit;
        if (edit == "add")
            Path(path).AddPoint(Point(p[size_t(s.arg)]));
        else if (edit == "select")
            Path(path).SelectPoint(s.arg);
        else
            Path(path).DeleteSelectedPoint();
        std::vector<size_t> expected;
        for (size_t c : s.corners)
            expected.push_back(p[c]);
        const std::vector<size_t> got = Corners(path, p);
        EXPECT_EQ(got, expected) << edit << " " << s.arg;
        EXPECT_EQ(Path(path).selectedIndex, s.selected) << edit << " " << s.arg;
        std::vector<D3> corners;
        for (size_t c : got)
            corners.push_back(Of(Point(c)->position));
        EXPECT_NEAR(Path(path).length, LengthOf(corners), 1e-3) << edit << " " << s.arg;
    }
}

TEST_F(PathGeometryTest, DeletionCopyingAndMovesKeepTheCornersAndShowOnlyTheSelectedOne)
{
    const size_t source = Hold(PATH::Create());
    const std::vector<size_t> p = {NewPoint(0, 0, 0), NewPoint(10, 0, 0), NewPoint(10, 0, 0), NewPoint(10, 20, 0)};
    for (size_t s : p)
        Path(source).points.add(Point(s));
    Path(source).Recompute();
    EXPECT_NEAR(Path(source).length, 30.0, 1e-4);
    // A copy shares the objects; consecutive equal places collapse.
    const size_t copy = Hold(PATH::Create());
    Path(copy).CopyPoints(Path(source));
    EXPECT_EQ(Corners(copy, p), (std::vector<size_t>{p[0], p[1], p[3]}));
    EXPECT_EQ(Path(copy).selectedIndex, 2);
    EXPECT_NEAR(Path(copy).length, 30.0, 1e-4);
    // A copy of itself keeps its corners.
    Path(copy).CopyPoints(Path(copy));
    EXPECT_EQ(Corners(copy, p), (std::vector<size_t>{p[0], p[1], p[3]}));

    // Shown only: the selected point of a selected, visible path.
    const struct {
        bool selected;
        bool hidden;
        bool shown;
    } looks[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& look : looks) {
        Path(copy).hidden = look.hidden;
        Path(copy).SetSelected(look.selected);
        for (int32_t i = 0; i < Path(copy).points.size(); ++i) {
            const bool isSelected = i == Path(copy).selectedIndex;
            EXPECT_EQ(Path(copy).points[i]->hidden, isSelected && look.shown ? 0 : 1) << i;
        }
        EXPECT_EQ(Path(copy).points[Path(copy).selectedIndex]->selected, look.selected ? 1 : 0);
    }

    // A move of the selected corner refreshes the length.
    Path(copy).displayDirty = 0;
    Path(copy).MoveSelectedPoint(qzsPoint3f(10.0f, 0.0f, 40.0f));
    EXPECT_NEAR(Path(copy).length, 50.0, 1e-4);
    EXPECT_EQ(Path(copy).displayDirty, 1);
    // The deleted corner leaves the path's scene and hides.
    PLACEMENT_POINT* gone = Path(copy).points[2];
    Path(copy).DeleteSelectedPoint();
    EXPECT_EQ(gone->GetScene(), nullptr);
    EXPECT_EQ(gone->hidden, 1);
    EXPECT_EQ(Path(copy).points.size(), 2);
    // Clearing hides every corner and forgets them; an empty path measures
    // nothing, and a copy of it empties the copy.
    ASSERT_GT(Path(source).length, 0.0f);
    Path(source).ClearPoints();
    EXPECT_EQ(Path(source).points.size(), 0);
    EXPECT_EQ(Path(source).length, 0.0f);
    for (size_t s : p)
        EXPECT_EQ(Point(s)->hidden, 1);

    // Translating and turning mark the ribbon stale and move the corners.
    for (int kind = 0; kind < 3; ++kind) {
        Path(copy).displayDirty = 0;
        if (kind == 0)
            Path(copy).TranslatePoints(qzsPoint3f(1.0f, 2.0f, 3.0f));
        else if (kind == 1)
            Path(copy).Translate(qzsPoint3f(-1.0f, -2.0f, -3.0f));
        else
            Path(copy).Rotate(qzsPoint3f(0.0f, 0.0f, 0.0f), 3.14159265f, 0.0f);
        EXPECT_EQ(Path(copy).displayDirty, 1) << kind;
    }
    EXPECT_NEAR(Path(copy).points[1]->position.x, -10.0f, 1e-3);
    EXPECT_NEAR(Path(copy).points[1]->position.y, 0.0f, 1e-3);
}

} // namespace
