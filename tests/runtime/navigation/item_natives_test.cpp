// The "Path" and "PlacementPoint" rows called as the machine calls them:
// points added, counted, read, selected, moved, deleted and translated;
// the two index messages (spelled as the program prints them); wrong
// argument types failing without a message; a point's heading, position
// and user data; a hierarchy turn about a point's own pivot; and the
// placement points' gizmo read from the data folder, its cylinders
// following the selection, tried again while it is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/placement_point_gizmo.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/level/level_natives_call.h"

using namespace level_item_records;

namespace {

using LINES = std::vector<std::string>;

// Finds a row by its exact name and calls it with the main thread, passing on the row's own
// answer. An unknown name also records a test failure, so a misspelt row cannot pass where false
// is expected.
bool CallRow(const NATIVE_ROW* table, NATIVE_OBJECT* self, const char* name, SCRIPT_VALUE* arguments)
{
    // The table has no count: a row with a null name ends it.
    for (const NATIVE_ROW* row = table; row->name; ++row)
        if (std::string(row->name) == name) {
            // A local, so the mark stands until the row's function has returned.
            NATIVE_CALL_MARK mark(*self);
            return row->function(arguments, MainVMThread, self);
        }
    ADD_FAILURE() << "no row " << name;
    return false;
}

// The loaded gizmo is shared by the points and outlives a single one, so it is released on both
// sides of each test: none starts with a gizmo another has loaded.
class ItemNativesTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        ReleasePlacementPointGizmo();
    }
    void TearDown() override
    {
        // The result may still hold an object or a string from the last row called, so it is
        // emptied while the level is still up.
        MainVMThread->result.Clear();
        ReleasePlacementPointGizmo();
        LevelTest::TearDown();
    }
    bool Path(PATH* path, const char* row, LEVEL_ARGS& args) { return CallRow(PathNatives, path, row, args.values); }
    bool Point(PLACEMENT_POINT* point, const char* row, LEVEL_ARGS& args)
    {
        return CallRow(PlacementPointNatives, point, row, args.values);
    }
    // Writes the gizmo scene into the data folder: six cylinders and a
    // seventh node.
    void WriteGizmo()
    {
        qztPtr<qzcScene> file(NewEngineScene());
        for (const char* name : {"Cylinder01", "Cylinder02", "Cylinder03", "Cylinder04", "Cylinder05", "Cylinder06",
                                 "Arrow"})
            AddNode(file.get(), name);
        const std::string path = std::string(GetDataRoot()) + "/" + PLACEMENT_POINT::kGizmoFile;
        // A failed assertion leaves only this helper, not the test that called it; the test then
        // stops at its own check that the gizmo is loaded.
        ASSERT_EQ(qzSave(path.c_str(), file.get(), 3), qzOK);
    }
    // The answer of remove is ignored, so calling this with no file there is no failure.
    void RemoveGizmo() { std::remove((std::string(GetDataRoot()) + "/" + PLACEMENT_POINT::kGizmoFile).c_str()); }
};

TEST_F(ItemNativesTest, PathRowsEditAndReadTheCorners)
{
    KEEP keep;
    keep.Add(PATH::Create());
    // Looked up again at each use, so no reference to the path is kept between the calls.
    const auto path = [&] { return keep.Get<PATH>(0); };
    const float corners[3][3] = {{0, 0, 0}, {100, 0, 0}, {100, 300, 0}};
    for (const auto& c : corners) {
        LEVEL_ARGS at;
        at.Number(0, c[0]).Number(1, c[1]).Number(2, c[2]);
        ASSERT_TRUE(Path(path(), "_AddPoint", at));
    }
    LEVEL_ARGS none;
    ASSERT_TRUE(Path(path(), "_GetPointCount", none));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NUMERIC);
    EXPECT_EQ(MainVMThread->result.AsInteger(), 3);
    // The length follows the added points at once: 100 along x, then 300 along y.
    EXPECT_FLOAT_EQ(path()->length, 400.0f);

    // An empty point means the result is not read, and empty printed lines mean the call has to be
    // silent. Times are fractions of the whole length: 0.5 of 400 is 200, the first segment's 100
    // and 100 more along y, which gives (100, 100, 0). Times 0 and 1 are still inside, and index 3
    // is the first one past the end.
    const struct {
        const char* row;
        float argument;
        bool answers;
        std::vector<float> point;
        LINES printed;
    } reads[] = {
        {"_GetPoint", 1, true, {100, 0, 0}, {}},
        {"_GetPoint", 2.0f, true, {100, 300, 0}, {}},
        {"_GetPoint", 3, false, {}, {"Path point doesn't exist !!!"}},
        {"_GetPoint", -1, false, {}, {"Path point doesn't exist !!!"}},
        {"_GetPointAtTime", 0.5f, true, {100, 100, 0}, {}},
        {"_GetPointAtTime", 1, true, {100, 300, 0}, {}},
        {"_GetPointAtTime", 0, true, {0, 0, 0}, {}},
        {"_GetPointAtTime", 1.5f, false, {}, {"Path point doesn't exist !!!"}},
        {"_GetPointAtTime", -0.1f, false, {}, {"Path point doesn't exist !!!"}},
        {"_GetPlacementPoint", 5, false, {}, {"Index of placement point ouf of range"}},
        {"_GetPlacementPoint", -1, false, {}, {"Index of placement point ouf of range"}},
    };
    for (const auto& r : reads) {
        LEVEL_ARGS at;
        at.Number(0, r.argument);
        // Emptied so that the point read by the row before cannot pass for this row's answer.
        MainVMThread->result.Clear();
        const size_t before = Output().size();
        EXPECT_EQ(Path(path(), r.row, at), r.answers) << r.row << " " << r.argument;
        EXPECT_EQ(OutputSince(before), r.printed) << r.row << " " << r.argument;
        if (!r.point.empty()) {
            const std::vector<float> got = ResultNumbers();
            ASSERT_EQ(got.size(), 3u);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[size_t(k)], r.point[size_t(k)], 1e-3) << r.row << " " << r.argument;
        }
    }
    LEVEL_ARGS first;
    first.Number(0, 0);
    ASSERT_TRUE(Path(path(), "_GetPlacementPoint", first));
    ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
    // The very object the path holds, not a copy of it.
    EXPECT_EQ(MainVMThread->result.GetObject(), path()->points[0]);
    MainVMThread->result.Clear();

    // Select the middle corner, move it, delete it, translate the rest.
    LEVEL_ARGS middle;
    middle.Number(0, 1);
    // _MovePoint and _DeletePoint take no index and act on the selected point, so the selection
    // comes first. It stays on the same corner through the move.
    ASSERT_TRUE(Path(path(), "_SelectPoint", middle));
    LEVEL_ARGS to;
    to.Number(0, 0).Number(1, 0).Number(2, 300);
    ASSERT_TRUE(Path(path(), "_MovePoint", to));
    EXPECT_EQ(path()->points[1]->position, qzsPoint3f(0.0f, 0.0f, 300.0f));
    // The corners are now (0, 0, 0), (0, 0, 300) and (100, 300, 0): 300 up, then the root of 100²
    // + 300² + 300², about 735.9 in all.
    EXPECT_NEAR(path()->length, 300.0 + std::sqrt(190000.0), 1e-2);
    ASSERT_TRUE(Path(path(), "_DeletePoint", none));
    EXPECT_EQ(path()->points.size(), 2);
    // With the middle corner gone, one segment from (0, 0, 0) to (100, 300, 0) is left, about
    // 316.2 long.
    EXPECT_NEAR(path()->length, std::sqrt(100000.0), 1e-2);
    LEVEL_ARGS by;
    by.Number(0, 1).Number(1, 2).Number(2, 3);
    ASSERT_TRUE(Path(path(), "_Translate", by));
    // Index 1 is now the former third corner, (100, 300, 0), moved by (1, 2, 3).
    EXPECT_EQ(path()->points[1]->position, qzsPoint3f(101.0f, 302.0f, 3.0f));

    // Wrong argument types fail without a message and change nothing.
    LEVEL_ARGS text;
    // All three arguments are filled, so a row that reads one and a row that reads three both meet
    // a wrong type, not a missing value.
    text.Text(0, "one").Text(1, "two").Text(2, "three");
    const size_t before = Output().size();
    for (const char* row :
         {"_GetPlacementPoint", "_AddPoint", "_MovePoint", "_SelectPoint", "_GetPoint", "_GetPointAtTime", "_Translate"})
        EXPECT_FALSE(Path(path(), row, text)) << row;
    EXPECT_EQ(OutputSince(before), LINES{});
    EXPECT_EQ(path()->points.size(), 2);
}

TEST_F(ItemNativesTest, PlacementPointRowsSetHeadingPositionAndUserData)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f)));
    const auto point = [&] { return keep.Get<PLACEMENT_POINT>(0); };
    LEVEL_ARGS ninety;
    ninety.Number(0, 90);
    ASSERT_TRUE(Point(point(), "_SetOrientation", ninety));
    LEVEL_ARGS none;
    ASSERT_TRUE(Point(point(), "_GetOrientation", none));
    EXPECT_EQ(MainVMThread->result.AsFloat(), 90.0f);
    // A quarter turn about z (by 3.14159 for pi): x goes to y.
    const qzsMatrix3x4& m = point()->GetNode()->GetXformTM();
    // The short pi matters at this tolerance: the cosine comes to about 1.3e-6 instead of 0, so a
    // matrix made with a more exact pi would miss the first check.
    const double a = 90.0 * double(3.14159f) / 180.0;
    EXPECT_NEAR(m.getRow(0).x, std::cos(a), 1e-6);
    EXPECT_NEAR(m.getRow(0).y, std::sin(a), 1e-6);
    EXPECT_NEAR(m.getRow(1).x, -std::sin(a), 1e-6);
    EXPECT_EQ(m.getRow(2).z, 1.0f);

    LEVEL_ARGS to;
    to.Number(0, -4).Number(1, 5).Number(2, 6.5f);
    ASSERT_TRUE(Point(point(), "_SetPosition", to));
    ASSERT_TRUE(Point(point(), "_GetPosition", none));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{-4, 5, 6.5f}));
    // The position is kept in two places, the point's own and its node's matrix, and one call has
    // to change both.
    EXPECT_EQ(point()->GetNode()->GetXformTM().getPosition(), qzsPoint3f(-4.0f, 5.0f, 6.5f));

    LEVEL_ARGS data;
    data.Text(0, "spawn here");
    ASSERT_TRUE(Point(point(), "_SetUserData", data));
    // The argument lets go of its string before the read, so the text has to come from what the
    // point kept.
    data.values[0].Clear();
    ASSERT_TRUE(Point(point(), "_GetUserData", none));
    ASSERT_EQ(MainVMThread->result.type, TYPE_STRING);
    EXPECT_STREQ(MainVMThread->result.GetString()->ToUtf8().get(), "spawn here");

    LEVEL_ARGS text;
    text.Text(0, "x").Text(1, "y").Text(2, "z");
    const size_t before = Output().size();
    EXPECT_FALSE(Point(point(), "_SetOrientation", text));
    EXPECT_FALSE(Point(point(), "_SetPosition", text));
    EXPECT_EQ(OutputSince(before), LINES{});
    // The refused call left the heading set at the start of the test.
    EXPECT_EQ(point()->heading, 90.0f);
}

TEST_F(ItemNativesTest, AHierarchyTurnAboutAPointLeavesItInPlaceAndTurnsItsChildren)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(10.0f, 10.0f, 0.0f)));
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(20.0f, 10.0f, 5.0f)));
    keep.Get<PLACEMENT_POINT>(0)->AddChild(keep.Get<PLACEMENT_POINT>(1));
    LEVEL_ARGS quarter;
    // This row takes radians, while _SetOrientation takes degrees.
    quarter.Number(0, 3.14159265f / 2.0f).Number(1, 0);
    ASSERT_TRUE(Point(keep.Get<PLACEMENT_POINT>(0), "_RotateHierarchy", quarter));
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->position, qzsPoint3f(10.0f, 10.0f, 0.0f));
    // The child turns a quarter about z around (10, 10, 0): +x goes to +y.
    const qzsPoint3f child = keep.Get<PLACEMENT_POINT>(1)->position;
    // The child's offset from the pivot is (10, 0, 5); a quarter turn makes it (0, 10, 5), and
    // adding the pivot gives (10, 20, 5).
    EXPECT_NEAR(child.x, 10.0f, 1e-4);
    EXPECT_NEAR(child.y, 20.0f, 1e-4);
    EXPECT_NEAR(child.z, 5.0f, 1e-4);
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(1)->heading, 0.0f);  // headings do not turn
}

TEST_F(ItemNativesTest, TheGizmoIsCopiedOnTheFirstShowingAndHighlightsTheSelection)
{
    // A gizmo file already in the data folder would spoil the steps that need it missing.
    RemoveGizmo();
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(7.0f, 8.0f, 9.0f)));
    const auto point = [&] { return keep.Get<PLACEMENT_POINT>(0); };
    point()->SetAngle(90.0f);
    // Hidden before any showing: nothing is loaded.
    point()->SetHidden(true);
    EXPECT_FALSE(IsPlacementPointGizmoLoaded());
    // Missing: shown without a gizmo, and tried again at the next showing.
    point()->SetHidden(false);
    // The failed read is not remembered as done, which is what lets the next showing succeed once
    // the file exists.
    EXPECT_FALSE(IsPlacementPointGizmoLoaded());
    EXPECT_EQ(point()->GetNode()->GetChildCount(), 0);
    WriteGizmo();
    point()->SetHidden(false);
    ASSERT_TRUE(IsPlacementPointGizmoLoaded());
    // The file scene's children, copied under the point's node.
    qzcNode* node = point()->GetNode();
    ASSERT_EQ(node->GetChildCount(), 7);
    EXPECT_STREQ(node->GetChild(0)->GetName(), "Cylinder01");
    // The copy hangs under the node and leaves the node's own place and heading alone: row 0 still
    // points along +y after the 90 degrees set before any showing.
    EXPECT_EQ(node->GetXformTM().getPosition(), qzsPoint3f(7.0f, 8.0f, 9.0f));
    EXPECT_NEAR(node->GetXformTM().getRow(0).y, 1.0f, 1e-5);
    // One number per child in the order of the file, so 0 to 5 are the cylinders and 6 is the
    // arrow.
    const auto highlighted = [&] {
        std::vector<int> flags;
        for (int32_t i = 0; i < node->GetChildCount(); ++i)
            flags.push_back(node->GetChild(i)->IsFlagEnable(qzNODE_VISIBLE) ? 1 : 0);
        return flags;
    };
    // The cylinders show the selection; the other node keeps its flag.
    const int arrow = highlighted()[6];
    point()->SetSelected(true);
    EXPECT_EQ(highlighted(), (std::vector<int>{1, 1, 1, 1, 1, 1, arrow}));
    point()->SetSelected(false);
    EXPECT_EQ(highlighted(), (std::vector<int>{0, 0, 0, 0, 0, 0, arrow}));
    // Selecting a hidden point keeps it hidden and updates the highlight.
    point()->SetHidden(true);
    point()->SetSelected(true);
    // The point's hidden state and its cylinders' flags are separate: selecting changes the second
    // and must not show the point.
    EXPECT_EQ(point()->hidden, 1);
    EXPECT_EQ(highlighted(), (std::vector<int>{1, 1, 1, 1, 1, 1, arrow}));
    // A second showing copies nothing more; a second point gets its own copy.
    point()->SetHidden(false);
    // A copy at each showing would make 14 children here.
    EXPECT_EQ(node->GetChildCount(), 7);
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    keep.Get<PLACEMENT_POINT>(1)->SetHidden(false);
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(1)->GetNode()->GetChildCount(), 7);
    // Shared nodes would make one point's selection light the other's cylinders too.
    EXPECT_NE(keep.Get<PLACEMENT_POINT>(1)->GetNode()->GetChild(0), node->GetChild(0));
    RemoveGizmo();
}

} // namespace
