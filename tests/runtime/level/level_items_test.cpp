// The level items as objects: what a new item holds, a placement point's
// node moves, the save records byte for byte, saves and loads of items with
// their parents, paths, timelines and scene (a collection and move at every
// allocation), bad records refused, the hierarchy natives and the
// displayable registry, the descriptors a level registers for its script,
// and what a level's clear takes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/level/objects/dynamic_class_names.h"

using namespace level_item_records;


// Fixture for the tests below. Because items move under stress, a raw pointer to one may be stale
// after the next allocation. The tests therefore hold items in KEEP, or in a reference that the
// collector updates, and fetch the pointer again afterwards.
class LevelItemsTest : public LevelTest {
protected:
    void SetUp() override
    {
        // The level fixture is built first, with stress still off, so that only the test bodies
        // run under it.
        LevelTest::SetUp();
        GetMemoryManager()->SetStress(true);  // every allocation collects and moves
    }
    void TearDown() override
    {
        // Stress ends before the base class takes the scene down. The thread's result is cleared
        // too, since a native called by a test may have left a value there that still refers to an
        // item.
        GetMemoryManager()->SetStress(false);
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }
};

TEST_F(LevelItemsTest, NewItemsStartAsTheirConstructorsSay)
{
    // Five creations follow, and each may move the items made before it. That is why the results
    // of Create are not kept in variables and the pointers are taken by index once all five exist.
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f)));
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    keep.Add(ZONE::Create());
    keep.Add(PATH_FINDING::Create());
    auto* point = keep.Get<PLACEMENT_POINT>(0);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->hidden, 1);
    EXPECT_EQ(point->selected, 0);
    EXPECT_EQ(point->inActiveScene, 0);
    EXPECT_EQ(point->GetScene(), nullptr);
    EXPECT_EQ(point->heading, 0.0f);
    EXPECT_EQ(point->spawn, 0);
    EXPECT_EQ(point->userData.type, TYPE_NONE);
    EXPECT_EQ(point->position.x, 1.0f);
    EXPECT_EQ(point->position.z, 3.0f);
    EXPECT_EQ(point->name.GetLength(), 0u);
    ASSERT_NE(point->GetNode(), nullptr);
    // The node exists from the start, although a hidden item's node has no parent.
    EXPECT_TRUE(qzIsKindOf(point->GetNode()->Class(), qzCLASS_Node));
    EXPECT_EQ(point->GetNode()->GetParent(), nullptr);  // hidden: not linked
    EXPECT_EQ(point->GetParent(), nullptr);
    EXPECT_EQ(point->GetChildCount(), 0);
    EXPECT_NE(point->GetId(), 0xFFFFFFFFFFFFFFFFull);  // the arena's id survives the constructor

    auto* path = keep.Get<PATH>(1);
    EXPECT_EQ(path->selectedIndex, -1);
    EXPECT_EQ(path->points.size(), 0);
    auto* timeline = keep.Get<TIMELINE>(2);
    EXPECT_EQ(timeline->pathTimes[0], 0.0f);
    EXPECT_EQ(timeline->pathTimes[1], 1.0f);
    // The four flags are compared as one vector, so a failure prints them together, in the order
    // segmentSet, playerIsTarget, linear, fovActive. The save test below uses the same order.
    EXPECT_EQ((std::vector<int>{timeline->segmentSet, timeline->playerIsTarget, timeline->linear, timeline->fovActive}),
              (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(timeline->cameraPath, nullptr);
    EXPECT_EQ(timeline->animation.get(), nullptr);
    auto* zone = keep.Get<ZONE>(3);
    // A zone without a user id has all bits set, since 0 would be an ordinary id value.
    EXPECT_EQ(zone->userId, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(zone->depth, 0.1f);
    EXPECT_EQ(zone->open, 1);
    EXPECT_EQ(zone->active, 0);

    // An item goes by two names: className is what its script table is called, registryName is the
    // key of its class registration. The two spellings differ and are not interchangeable.
    const struct {
        NATIVE_OBJECT* object;
        const char* className;
        const char* registryName;
        bool made;
    } cases[] = {
        {keep.Get<NATIVE_OBJECT>(0), "PlacementPoint", "PLACEMENT_POINT", true},
        {keep.Get<NATIVE_OBJECT>(1), "Path", "PATH", true},
        {keep.Get<NATIVE_OBJECT>(2), "Timeline", "TIMELINE", true},
        {keep.Get<NATIVE_OBJECT>(3), "Zone", "ZONE", true},
        {keep.Get<NATIVE_OBJECT>(4), "PathFinding", "PATH_FINDING", true},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.object, nullptr) << c.className;
        EXPECT_STREQ(c.object->GetClassName(), c.className);
        EXPECT_STREQ(c.object->GetClassRegistration()->name, c.registryName);
        // The lookup by name must give the very registration the object reports, compared by
        // address, so that a second registration under the same name would show.
        EXPECT_EQ(FindClassRegistration(c.registryName), c.object->GetClassRegistration()) << c.registryName;
        EXPECT_EQ(c.object->GetClassRegistration()->create != nullptr, c.made) << c.registryName;
    }
}

// Covers both directions: turning must not lose the position in the node's matrix, and moving must
// not lose the rotation.
TEST_F(LevelItemsTest, APlacementPointsNodeFollowsItsPositionAndHeading)
{
    KEEP keep;
    auto* point = static_cast<PLACEMENT_POINT*>(keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f))));
    point->SetPosition(qzsPoint3f(10.0f, -20.0f, 30.0f));
    point->SetAngle(180.0f);
    EXPECT_EQ(point->heading, 180.0f);
    const qzsMatrix3x4& m = point->GetNode()->GetXformTM();
    // 180 degrees turn by 3.14159 (not full-precision pi): sin is 2.65e-6.
    const double a = 180.0 * double(3.14159f) / 180.0;
    // The matrix rows are the turned axes: row 0 is (cos, sin, 0) and row 1 starts with -sin. At
    // 180 degrees the cosine is near -1, where the small error in the angle hardly shows.
    EXPECT_NEAR(m.getRow(0).x, std::cos(a), 1e-6);
    // The sine is where the constant shows. The tolerance of 2e-7 is far below the gap of about
    // 2.5e-6 between the two values of pi, so a conversion with full-precision pi fails here.
    EXPECT_NEAR(m.getRow(0).y, std::sin(a), 2e-7);
    EXPECT_GT(m.getRow(0).y, 2.0e-6f);  // pi would give about -8.7e-8
    EXPECT_NEAR(m.getRow(1).x, -std::sin(a), 2e-7);
    EXPECT_EQ(m.getRow(2).z, 1.0f);
    // The translation stayed; a new position keeps the rotation.
    EXPECT_EQ(m.getPosition().x, 10.0f);
    EXPECT_EQ(m.getPosition().z, 30.0f);
    point->SetPosition(qzsPoint3f(1.0f, 2.0f, 3.0f));
    const qzsMatrix3x4& moved = point->GetNode()->GetXformTM();
    EXPECT_EQ(moved.getPosition().y, 2.0f);
    EXPECT_NEAR(moved.getRow(0).y, std::sin(a), 2e-7);
    // The item's own field has to follow as well as the node, because the field is what the save
    // record holds.
    EXPECT_EQ(point->position.x, 1.0f);
}

// Compares whole records, so a change in the order, width or tags of the fields fails here even
// when saving and loading still agree with each other.
TEST_F(LevelItemsTest, RecordsAreWrittenByteForByte)
{
    KEEP keep;
    auto* point = static_cast<PLACEMENT_POINT*>(keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f))));
    point->name.AppendUtf8("pp");
    point->SetAngle(90.0f);
    point->spawn = 1;
    // Values other than the defaults go into the point, so that a field written from the wrong
    // place changes the bytes.
    point->userData.SetInteger(7);
    point->SetSelected(true);
    auto* path = static_cast<PATH*>(keep.Add(PATH::Create()));
    // Fetched again by index, so the writes below go to the item at the address KEEP knows. The
    // earlier variable "point" is not used again after this second creation.
    path = keep.Get<PATH>(1);
    path->name.AppendUtf8("road");
    path->length = 2.5f;

    BYTES pointBytes;
    // The two booleans are the display flags, selected and then hidden. The point was selected
    // above and starts hidden, hence true and true; the path below is only hidden.
    HierarchyPart(pointBytes, "pp", true, true);
    Tag(pointBytes, "DAT_");
    pointBytes.push_back(0x11);  // an integer value
    U32(pointBytes, 7);
    // The position's x, y and z, then the heading, which is stored in degrees as it was given to
    // SetAngle and not in radians.
    for (float f : {1.0f, 2.0f, 3.0f, 90.0f})
        F32(pointBytes, f);
    pointBytes.push_back(1);  // spawn
    Tag(pointBytes, "END_");

    BYTES pathBytes;
    HierarchyPart(pathBytes, "road", false, true);
    Tag(pathBytes, "DAT_");
    // With a count of 0 no point references follow, and the length comes straight after.
    U32(pathBytes, 0);  // no points
    F32(pathBytes, 2.5f);
    // selectedIndex starts at -1, which as four unsigned bytes is 0xFFFFFFFF.
    U32(pathBytes, 0xFFFFFFFFu);  // no selected point
    Tag(pathBytes, "END_");

    // The name part alone, as NAME_ID writes it.
    BYTES nameBytes;
    Tag(nameBytes, "NAME");
    Text(nameBytes, "pp");
    Tag(nameBytes, "END_");

    struct {
        const char* what;
        NATIVE_OBJECT* object;
        const BYTES& expected;
    } cases[] = {
        {"placement point", keep.Get<PLACEMENT_POINT>(0), pointBytes},
        {"path", keep.Get<PATH>(1), pathBytes},
    };
    for (const auto& c : cases) {
        bool answered = false;
        EXPECT_EQ(SaveDirect(c.object, &answered), c.expected) << c.what;
        EXPECT_TRUE(answered) << c.what;
    }
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    // The qualified call bypasses the virtual Save, so the placement point writes its name part
    // and nothing of its hierarchy, display flags or data.
    ASSERT_TRUE(keep.Get<PLACEMENT_POINT>(0)->NAME_ID::Save(io, &saved));
    EXPECT_EQ(BYTES(io.GetData(), io.GetData() + io.GetSize()), nameBytes);
}

// Saves a timeline and everything reachable from it, loads that as a second set of objects and
// compares the fields. The values differ from those of a new item, or differ between the two
// points, so a field the loader drops or mixes up is seen.
TEST_F(LevelItemsTest, ItemsComeBackWithTheirPointsPathsAndParents)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f)));
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(4.0f, 5.0f, 6.0f)));
    keep.Add(PATH::Create());
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    {
        // These raw pointers live only in this block. After it the items are reached through keep
        // again, since saving and loading may move them.
        auto* a = keep.Get<PLACEMENT_POINT>(0);
        auto* b = keep.Get<PLACEMENT_POINT>(1);
        auto* road = keep.Get<PATH>(2);
        auto* sight = keep.Get<PATH>(3);
        auto* timeline = keep.Get<TIMELINE>(4);
        a->name.AppendUtf8("a");
        b->name.AppendUtf8("b");
        a->heading = 45.0f;
        a->selected = 1;
        a->hidden = 0;
        b->spawn = 1;
        road->name.AppendUtf8("road");
        road->points.add(a);
        road->points.add(b);
        road->length = 5.196f;
        road->selectedIndex = 1;
        sight->name.AppendUtf8("sight");
        // The second point is now in both paths. The save has to keep it one object, which is
        // checked on the loaded side by comparing addresses.
        sight->points.add(b);
        road->AddChild(sight);  // sight's parent is road
        timeline->name.AppendUtf8("rail");
        timeline->cameraPath = road;
        timeline->targetPath = sight;
        timeline->segmentStart = qzsPoint3f(0.0f, 0.0f, 0.0f);
        timeline->segmentEnd = qzsPoint3f(100.0f, 0.0f, 0.0f);
        timeline->fovRange[0] = 60.0f;
        timeline->fovRange[1] = 90.0f;
        timeline->segmentSet = 1;
        timeline->linear = 0;
        timeline->fovActive = 1;
    }
    // Only the timeline is passed. The paths come along as its camera and target path, and the
    // points through the paths.
    const BYTES bytes = SaveGraph(keep.Get<TIMELINE>(4));
    FIRST_REFERENCE_DATA held;
    auto* loaded = dynamic_cast<TIMELINE*>(LoadGraph(bytes, held));
    ASSERT_NE(loaded, nullptr);
    // The loaded objects must survive a collection with nothing but "held" referring to the
    // timeline. The collection may move it, so the pointer is read again from the reference before
    // use.
    GetMemoryManager()->Collect();
    loaded = static_cast<TIMELINE*>(held.value.GetObject());
    // The original is still alive in keep, so a different address shows that the load built a new
    // object and did not hand back the old one.
    EXPECT_NE(loaded, keep.Get<TIMELINE>(4));
    EXPECT_EQ(Name(loaded), "rail");
    EXPECT_EQ(loaded->segmentEnd.x, 100.0f);
    EXPECT_EQ(loaded->fovRange[1], 90.0f);
    EXPECT_EQ((std::vector<int>{loaded->segmentSet, loaded->playerIsTarget, loaded->linear, loaded->fovActive}),
              (std::vector<int>{1, 1, 0, 1}));
    PATH* road = loaded->cameraPath;
    PATH* sight = loaded->targetPath;
    ASSERT_NE(road, nullptr);
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(Name(road), "road");
    EXPECT_EQ(road->length, 5.196f);
    EXPECT_EQ(road->selectedIndex, 1);
    ASSERT_EQ(road->points.size(), 2);
    EXPECT_EQ(Name(road->points[0]), "a");
    EXPECT_EQ(road->points[0]->heading, 45.0f);
    EXPECT_EQ(road->points[1]->position.z, 6.0f);
    EXPECT_EQ(road->points[1]->spawn, 1);
    ASSERT_EQ(sight->points.size(), 1);
    EXPECT_EQ(sight->points[0], road->points[1]);  // one object, referenced twice
    // The child comes back in its parent's list: the parent moves it.
    EXPECT_EQ(sight->GetParent(), road);
    ASSERT_EQ(road->GetChildCount(), 1);
    EXPECT_EQ(road->GetChild(0), sight);
    // The first point was shown and selected, the second left as made, so flags that were lost or
    // swapped between the two would show.
    EXPECT_EQ(road->points[0]->hidden, 0);
    EXPECT_EQ(road->points[0]->selected, 1);
    EXPECT_EQ(road->points[1]->hidden, 1);
    EXPECT_EQ(road->points[1]->selected, 0);
}

TEST_F(LevelItemsTest, ADisplayableNamesItsSceneByTheScenesProcess)
{
    SCENE* other = MakeSceneWith("T", "_Print \"t\"\n");
    ASSERT_NE(other, nullptr) << RawOutput();
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    keep.Get<PLACEMENT_POINT>(0)->SetScene(other);
    // The expected flag is worked out from the engine's active scene, so the check holds whether
    // or not making the scene also made it active.
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->inActiveScene, Engine().GetActiveScene() == other ? 1 : 0);
    keep.Get<PLACEMENT_POINT>(0)->SetScene(scene);  // the active one
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->inActiveScene, 1);
    // Back to the other scene before saving, so the third display flag in the record is 0.
    keep.Get<PLACEMENT_POINT>(0)->SetScene(other);

    // Written after its scene, the item names the scene's process by id.
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    // Both saves share one stream and one list of saved objects. The list is what lets the second
    // record refer to something the first has already written.
    ASSERT_TRUE(SaveObject(other, &io, &saved));
    ASSERT_TRUE(SaveObject(keep.Get<PLACEMENT_POINT>(0), &io, &saved));
    const BYTES bytes(io.GetData(), io.GetData() + io.GetSize());
    // After the display flags the record names the scene by its process.
    BYTES expected;
    Tag(expected, "DISP");
    expected.push_back(0);  // not selected
    expected.push_back(1);  // hidden
    expected.push_back(0);  // not in the active scene
    Tag(expected, "SCNE");
    // The sequence is searched for, not compared as a whole, because the stream also holds the
    // scene's own record, which this test does not spell out.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
    // Without a scene there is no 'SCNE'.
    keep.Get<PLACEMENT_POINT>(0)->SetScene(nullptr);
    // Saved directly, without the scene before it, so that a 'SCNE' tag found here could only come
    // from the item.
    const BYTES alone = SaveDirect(keep.Get<PLACEMENT_POINT>(0));
    BYTES scne;
    Tag(scne, "SCNE");
    EXPECT_EQ(std::search(alone.begin(), alone.end(), scne.begin(), scne.end()), alone.end());
}

TEST_F(LevelItemsTest, BadRecordsAreRefused)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f)));
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    // One point, one path and a timeline that uses the path twice: a small save that still holds
    // nested and repeated references.
    keep.Get<PATH>(1)->points.add(keep.Get<PLACEMENT_POINT>(0));
    keep.Get<TIMELINE>(2)->cameraPath = keep.Get<PATH>(1);
    keep.Get<TIMELINE>(2)->targetPath = keep.Get<PATH>(1);
    const BYTES good = SaveGraph(keep.Get<TIMELINE>(2));
    FIRST_REFERENCE_DATA held;
    // The whole save must load first; otherwise the failures of the shortened ones below would
    // prove nothing.
    ASSERT_NE(LoadGraph(good, held), nullptr);

    // Every cut of a good save fails, and nothing is left behind.
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        const BYTES part(good.begin(), good.begin() + long(cut));
        ASSERT_EQ(LoadGraph(part, held), nullptr) << cut;
    }

    // A placement point's own record, with one field changed at a time.
    BYTES point;
    // The name is one letter on purpose of the offsets below: 12 for the name part, 26 for the
    // display part and 41 for the data. A longer name would shift the last two.
    HierarchyPart(point, "p", false, true);
    Tag(point, "DAT_");
    point.push_back(0x09);  // unset user value
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f})
        F32(point, f);
    point.push_back(0);
    Tag(point, "END_");
    // Works on a copy and overwrites four bytes in place. The length and all other bytes stay as
    // they are, so a refusal can be traced to that one tag.
    auto withPart = [&](size_t at, const char* tag) {
        BYTES b = point;
        BYTES t;
        Tag(t, tag);
        std::copy(t.begin(), t.end(), b.begin() + long(at));
        return b;
    };
    BYTES path;
    HierarchyPart(path, "road", false, true);
    Tag(path, "DAT_");
    // The record ends with this count, 2147483647, and no points follow. The expected message is
    // about the limit, so the count has to be judged before the points are read.
    U32(path, 0x7FFFFFFFu);  // more points than any path holds
    const struct {
        const char* what;
        BYTES record;
        bool loads;
        // Compared as a whole list: a message too many fails the case as well as a missing one,
        // and the record that loads must print nothing.
        std::vector<std::string> messages;
    } cases[] = {
        {"the record itself", point, true, {}},
        {"unknown first tag", withPart(0, "JUNK"), false, {"Level item refused: unknown tag JUNK"}},
        // The name part's refusal does not stop the load; the length read as
        // the next tag does.
        {"unknown tag in the name part", withPart(12, "NOPE"), false, {"Level item refused: unknown tag ????"}},
        {"unknown tag in the display part", withPart(26, "DISQ"), false, {"Level item refused: unknown tag DISQ"}},
        {"unknown tag instead of the data", withPart(41, "DAT2"), false, {"Level item refused: unknown tag DAT2"}},
        {"a path of 2^31 points", path, false, {"Level item refused: a path of more than 65536 points"}},
    };
    for (const auto& c : cases) {
        // A new item for each case, so nothing that a refused record left half loaded reaches the
        // next one. The item's class is chosen by the case's text, so renaming the path case here
        // means renaming it in the table too.
        KEEP fresh;
        auto* object = c.what == std::string("a path of 2^31 points") ? fresh.Add(PATH::Create())
                                                                     : fresh.Add(PLACEMENT_POINT::Create());
        (void)object;
        IO_MEM_EXTERNAL in(c.record.data(), uint32_t(c.record.size()), false);
        const size_t before = Output().size();
        // Load is called on the item itself because these records hold no class name or reference
        // around them, unlike the output of SaveGraph.
        NATIVE_OBJECT* answer = fresh.Get<NATIVE_OBJECT>(0)->Load(in, MainVMThread);
        EXPECT_EQ(answer != nullptr, c.loads) << c.what;
        EXPECT_EQ(OutputSince(before), c.messages) << c.what;
    }

    // A displayable whose scene's process comes back without its scene (the
    // scene's record read as another class's, a level's, fails) is refused.
    SCENE* scripted = MakeSceneWith("U", "_Print \"u\"\n");
    ASSERT_NE(scripted, nullptr);
    KEEP owned;
    owned.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    owned.Get<PLACEMENT_POINT>(0)->SetScene(scripted);
    BYTES orphan = SaveGraph(owned.Get<PLACEMENT_POINT>(0));
    const char sceneClass[] = "SCENE";  // with its NUL
    // The search finds the first place where the class name is stored. Including the NUL keeps it
    // from matching a longer name that merely begins the same way.
    const auto owner = std::search(orphan.begin(), orphan.end(), sceneClass, sceneClass + sizeof sceneClass);
    ASSERT_NE(owner, orphan.end());
    // Both names have five letters, so the NUL stays in place and no later offset shifts. Only the
    // class of that one record changes.
    std::memcpy(&*owner, "LEVEL", 5);
    const size_t beforeOrphan = Output().size();
    EXPECT_EQ(LoadGraph(orphan, held), nullptr);
    const std::vector<std::string> said = OutputSince(beforeOrphan);
    // Looked for among the messages instead of compared with the whole list, since the failed read
    // of the scene may print lines of its own.
    EXPECT_NE(std::find(said.begin(), said.end(), "Level item refused: its scene is not a scene of this save"),
              said.end());
    held.value.Clear();

    // A path finder without a level writes its record whole (its record
    // is tested in tests/runtime/navigation/).
    KEEP finder;
    finder.Add(PATH_FINDING::Create());
    bool answered = false;
    SaveDirect(finder.Get<NATIVE_OBJECT>(0), &answered);
    EXPECT_TRUE(answered);
}

namespace {

// Calls a row of the item's table, as the machine does.
bool CallItem(NATIVE_OBJECT* item, const char* row, SCRIPT_VALUE* arguments)
{
    // An item registers exactly one table, its own, and the row is found there by name. A missing
    // row is reported as a test failure and not just as false, because callers that expect a
    // refusal would otherwise pass on a misspelt name.
    NATIVE_FUNCTION_ARRAY natives;
    item->RegisterNatives(natives);
    uint32_t index;
    if (natives.size() != 1 || !natives[0]->FindRowNamed(row, index)) {
        ADD_FAILURE() << "no row " << row;
        return false;
    }
    // The mark is a local object, so it covers the call and ends when this function returns. The
    // answer is the native's own: false means that it refused.
    NATIVE_CALL_MARK mark(*item);
    return natives[0]->table[index].function(arguments, MainVMThread, item);
}

// Arguments for a native that takes an object and perhaps a boolean. The first constructor leaves
// the second value unset, which is how a missing boolean is tested. Used as a temporary it lives
// until the whole call expression ends, and then lets its values go.
struct OBJECT_ARGS {
    SCRIPT_VALUE values[2];
    explicit OBJECT_ARGS(NATIVE_OBJECT* object) { values[0].SetObject(object); }
    OBJECT_ARGS(NATIVE_OBJECT* object, bool collapse)
    {
        values[0].SetObject(object);
        values[1].SetBoolean(collapse ? 1 : 0);
    }
    ~OBJECT_ARGS()
    {
        for (SCRIPT_VALUE& value : values)
            value.Clear();
    }
};

// Gives names and not pointers, so that the expected lists stay valid when items move. The order
// is that of the child list, which the tests check too.
std::vector<std::string> ChildNames(const HIERARCHY* item)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < item->GetChildCount(); ++i)
        names.push_back(Name(item->GetChild(i)));
    return names;
}

} // namespace

TEST_F(LevelItemsTest, HierarchiesStayFreeOfCycles)
{
    KEEP keep;
    const char* const names[] = {"A", "B", "C", "D"};
    for (size_t i = 0; i < 4; ++i) {
        keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)));
        keep.Get<PLACEMENT_POINT>(i)->name.AppendUtf8(names[i]);
    }
    // Looks the item up at every use, so a pointer from before a call is never used after it.
    auto item = [&](int i) { return keep.Get<PLACEMENT_POINT>(size_t(i)); };
    // A -> B -> C: adding A under C detaches C from B, warns, and A joins C.
    ASSERT_TRUE(CallItem(item(0), "_AddToHierarchy", OBJECT_ARGS(item(1)).values));
    ASSERT_TRUE(CallItem(item(1), "_AddToHierarchy", OBJECT_ARGS(item(2)).values));
    size_t before = Output().size();
    // C's ancestors are B and A, so linking A below C would close a ring. After C has left B the
    // chain is C -> A -> B, with B still in A's list.
    ASSERT_TRUE(CallItem(item(2), "_AddToHierarchy", OBJECT_ARGS(item(0)).values));
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"Warning : Hierarchy broken"}));
    EXPECT_EQ(item(2)->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(item(1)), std::vector<std::string>{});
    EXPECT_EQ(ChildNames(item(2)), std::vector<std::string>{"A"});
    EXPECT_EQ(item(0)->GetParent(), item(2));
    EXPECT_EQ(ChildNames(item(0)), std::vector<std::string>{"B"});

    // Itself: refused with its message, nothing changes.
    before = Output().size();
    EXPECT_FALSE(CallItem(item(3), "_AddToHierarchy", OBJECT_ARGS(item(3)).values));
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"Can't add itself as a child !!!"}));
    // Wrong types and objects that are not items are refused.
    SCRIPT_VALUE number[2];
    number[0].SetFloat(1.0f);
    EXPECT_FALSE(CallItem(item(3), "_AddToHierarchy", number));
    EXPECT_FALSE(CallItem(item(3), "_RemoveFromHierarchy", OBJECT_ARGS(item(0)).values));  // no boolean
    // A native object that is not a level item, kept at index 4 behind the four points. It passes
    // as an object argument, so the refusal has to come from its class.
    keep.Add(SOUND_NATIVE_OBJECT::New());
    EXPECT_FALSE(CallItem(item(3), "_AddToHierarchy", OBJECT_ARGS(keep.Get<NATIVE_OBJECT>(4)).values));

    // Collapse: C -> A -> {B, D}; removing A with collapse moves B and D up.
    ASSERT_TRUE(CallItem(item(0), "_AddToHierarchy", OBJECT_ARGS(item(3)).values));
    EXPECT_EQ(ChildNames(item(0)), (std::vector<std::string>{"B", "D"}));
    // With collapse set, A's children go to A's parent C and A is left with neither parent nor
    // children.
    ASSERT_TRUE(CallItem(item(2), "_RemoveFromHierarchy", OBJECT_ARGS(item(0), true).values));
    EXPECT_EQ(ChildNames(item(2)), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(item(1)->GetParent(), item(2));
    EXPECT_EQ(item(0)->GetParent(), nullptr);
    EXPECT_EQ(item(0)->GetChildCount(), 0);
    // Removing an object that is not a child fails and changes nothing: B
    // keeps the parent that lists it.
    EXPECT_FALSE(CallItem(item(0), "_RemoveFromHierarchy", OBJECT_ARGS(item(1), false).values));
    EXPECT_EQ(item(1)->GetParent(), item(2));
    EXPECT_EQ(ChildNames(item(2)), (std::vector<std::string>{"B", "D"}));
    // Adding C under B now finds B below C and lets B go first: no cycle.
    before = Output().size();
    // The same rule as before with other items: B is below C, so B leaves C first and C then joins
    // B. C keeps its other child, D.
    ASSERT_TRUE(CallItem(item(1), "_AddToHierarchy", OBJECT_ARGS(item(2)).values));
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"Warning : Hierarchy broken"}));
    EXPECT_EQ(item(1)->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(item(1)), std::vector<std::string>{"C"});
    EXPECT_EQ(ChildNames(item(2)), std::vector<std::string>{"D"});
    // Undoes that link without collapse, so C takes D along. Adding B to C again puts it at the
    // end, which turns the order into D, B.
    ASSERT_TRUE(CallItem(item(1), "_RemoveFromHierarchy", OBJECT_ARGS(item(2), false).values));
    ASSERT_TRUE(CallItem(item(2), "_AddToHierarchy", OBJECT_ARGS(item(1)).values));
    EXPECT_EQ(ChildNames(item(2)), (std::vector<std::string>{"D", "B"}));

    // A collection marks every linked item once and keeps the links.
    GetMemoryManager()->Collect();
    EXPECT_EQ(ChildNames(item(2)), (std::vector<std::string>{"D", "B"}));
    // The parent links must follow the moves as well as the child lists do.
    EXPECT_EQ(item(3)->GetParent(), item(2));
}

// Two points, the second a child of the first, are moved and turned through the hierarchy natives.
// The items' position fields are checked, and the child's node after the move.
TEST_F(LevelItemsTest, ItemsMoveAndTurnWithTheirChildren)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(100.0f, 0.0f, 0.0f)));
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(200.0f, 0.0f, 0.0f)));
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    keep.Get<PLACEMENT_POINT>(0)->AddChild(keep.Get<PLACEMENT_POINT>(1));
    SCRIPT_VALUE list;
    {
        // The list is built in its own scope and copied into the value, so the local one and its
        // elements are gone before the native runs.
        LIST vector;
        for (float f : {1.0f, 2.0f, 3.0f}) {
            SCRIPT_VALUE item;
            item.SetFloat(f);
            vector.AddLast(item);
        }
        list.SetListCopy(&vector);
    }
    ASSERT_TRUE(CallItem(keep.Get<PLACEMENT_POINT>(0), "_TranslateHierarchy", &list));
    list.Clear();
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->position.x, 101.0f);
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(1)->position.z, 3.0f);
    // The child started at 200 and moved with its parent, so its node must stand at 201 along with
    // the position field.
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(1)->GetNode()->GetXformTM().getPosition().x, 201.0f);

    // A quarter turn of yaw about the parent (its pivot): the child, 100
    // along +x of it, goes where the rotation of (pi/2, 0, 0) sends +x.
    qzsMatrix3x3 r;
    r.setRotationYPR(1.5707964f, 0.0f, 0.0f);
    // The points now stand at x 101 and 201, so the child's offset is still (100, 0, 0).
    // Multiplying the vector by the matrix in this order turns the offset, and adding the parent's
    // position puts it back into place.
    const qzsPoint3f expected = qzsPoint3f(101.0f, 2.0f, 3.0f) + qzsPoint3f(100.0f, 0.0f, 0.0f) * r;
    SCRIPT_VALUE angles[2];
    angles[0].SetFloat(1.5707964f);
    // The pitch is passed as an integer where the yaw is a float: a NUM argument accepts both.
    angles[1].SetInteger(0);
    ASSERT_TRUE(CallItem(keep.Get<PLACEMENT_POINT>(0), "_RotateHierarchy", angles));
    EXPECT_NEAR(keep.Get<PLACEMENT_POINT>(1)->position.x, expected.x, 1e-3);
    EXPECT_NEAR(keep.Get<PLACEMENT_POINT>(1)->position.y, expected.y, 1e-3);
    EXPECT_NEAR(keep.Get<PLACEMENT_POINT>(1)->position.z, expected.z, 1e-3);
    EXPECT_EQ(keep.Get<PLACEMENT_POINT>(0)->position.x, 101.0f);  // the pivot stays
    // A path without points and a timeline have no pivot.
    EXPECT_FALSE(CallItem(keep.Get<PATH>(2), "_RotateHierarchy", angles));
    NATIVE_FUNCTION_ARRAY natives;
    keep.Get<TIMELINE>(3)->RegisterNatives(natives);
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0]->table[0].name, nullptr);  // the "Timeline" table has no rows
    qzsPoint3f pivot;
    // The timeline's table has no row to call, so the pivot is asked for directly.
    EXPECT_FALSE(keep.Get<TIMELINE>(3)->GetPivot(pivot));
    // A timeline holds its animation scene counted, and lets it go.
    qztPtr<qzcScene> animation(NewEngineScene());
    // Compared with the count at this moment and not with fixed numbers, since the local pointer
    // holds the scene as well.
    const int32_t held = animation->GetCount();
    keep.Get<TIMELINE>(3)->SetAnimation(animation);
    EXPECT_EQ(animation->GetCount(), held + 1);
    keep.Get<TIMELINE>(3)->SetAnimation(nullptr);
    EXPECT_EQ(animation->GetCount(), held);
}

TEST_F(LevelItemsTest, TheRegistryKeepsItsItemsAliveUntilTheyLeave)
{
    // Counts and indices are taken from here on, so the test does not depend on what the registry
    // already holds.
    const int32_t start = GetDisplayableCount();
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(PLACEMENT_POINT::Create(qzsPoint3f(7.0f, 0.0f, 0.0f)));
    auto* point = static_cast<PLACEMENT_POINT*>(held.value.GetObject());
    point->name.AppendUtf8("kept");
    // The answer is the index of the new entry. A second registration adds another entry for the
    // same item and does not return the first.
    EXPECT_EQ(RegisterDisplayable(point), start);
    EXPECT_EQ(RegisterDisplayable(point), start + 1);  // twice is allowed
    held.value.Clear();
    GetMemoryManager()->Collect();  // only the registry holds it now
    ASSERT_EQ(GetDisplayableCount(), start + 2);
    // Read back from the registry, because the collection may have moved the point and the old
    // pointer is not updated. Both entries must give the same address.
    auto* moved = static_cast<PLACEMENT_POINT*>(GetDisplayableAt(start));
    EXPECT_EQ(GetDisplayableAt(start + 1), moved);
    EXPECT_EQ(Name(moved), "kept");
    EXPECT_EQ(moved->position.x, 7.0f);
    UnregisterDisplayable(moved);  // every occurrence
    EXPECT_EQ(GetDisplayableCount(), start);
    UnregisterDisplayable(moved);  // not registered: nothing changes
    EXPECT_EQ(GetDisplayableCount(), start);
}

TEST_F(LevelItemsTest, ManyItemsLeaveTheRegistryInOnePassAndTheOthersKeepTheirOrder)
{
    const int32_t start = GetDisplayableCount();
    // Seven points, held while made; the last is never registered.
    std::vector<FIRST_REFERENCE_DATA> held(7);
    for (size_t i = 0; i < held.size(); ++i)
        held[i].value.SetObject(PLACEMENT_POINT::Create(qzsPoint3f(float(i), 0.0f, 0.0f)));
    // The raw pointers are collected only after the last creation, when no further one can move
    // the points.
    std::vector<DISPLAYABLE*> items;
    for (FIRST_REFERENCE_DATA& one : held)
        items.push_back(static_cast<DISPLAYABLE*>(one.value.GetObject()));
    // Registered 0 1 2 3 4 5 2 0: items 0 and 2 twice.
    for (size_t i : {0, 1, 2, 3, 4, 5, 2, 0})
        RegisterDisplayable(items[i]);
    // 0, 2 and 5 leave, with every occurrence; a stranger changes nothing.
    const std::vector<DISPLAYABLE*> gone = {items[5], items[0], items[6], items[2]};
    UnregisterDisplayables(gone.data(), gone.size());
    ASSERT_EQ(GetDisplayableCount(), start + 3);
    EXPECT_EQ(GetDisplayableAt(start), items[1]);
    EXPECT_EQ(GetDisplayableAt(start + 1), items[3]);
    EXPECT_EQ(GetDisplayableAt(start + 2), items[4]);
    // Passes all seven again although only three are still registered. Items that have already
    // left must not disturb the rest.
    UnregisterDisplayables(items.data(), items.size());
    EXPECT_EQ(GetDisplayableCount(), start);
}

TEST_F(LevelItemsTest, ALevelRegistersItsSoundsPathFinderAndItemClassesAfterItsTable)
{
    // The script makes an item of each of four classes by name and calls shared natives on them.
    // That works only if the class descriptors were registered before the script was compiled and
    // run.
    LEVEL* level = MakeLevel("set p new PlacementPoint\n"
                             "set q new PlacementPoint\n"
                             "p._AddToHierarchy q\n"
                             "p._TranslateHierarchy [1 2 3]\n"
                             "set z new Zone\n"
                             "z._TranslateHierarchy [1 2 3]\n"
                             "set r new Path\n"
                             "set t new Timeline\n"
                             "_Print \"items made\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    // Printed by the script's last line, so it shows that none of the lines before it stopped the
    // script.
    EXPECT_NE(RawOutput().find("items made"), std::string::npos);
    ASSERT_NE(level->soundObject, nullptr);
    ASSERT_NE(level->pathFinder, nullptr);
    EXPECT_EQ(level->pathFinder->level, level);
    EXPECT_EQ(level->pathFinder->physic, scene->GetPhysic());
    const NATIVE_FUNCTION_ARRAY& natives = level->GetScript()->natives;
    // Other tables may stand before the level's, so its place is searched for and the rest is
    // checked relative to it.
    size_t at = 0;
    while (at < natives.size() && std::strcmp(natives[at]->name, "Level") != 0)
        ++at;
    ASSERT_LT(at + 6, natives.size() + 1);
    // The order is part of the check. The first three have an object of this level as self; the
    // four item classes have none, since the script makes their objects itself.
    const struct {
        const char* name;
        NATIVE_OBJECT* self;
        NATIVE_OBJECT* (*create)();
        const char* firstRow;
    } expected[] = {
        {"Level", level, nullptr, "_SetMesh"},
        {"SoundNativeObject", level->soundObject, SOUND_NATIVE_OBJECT::Create, "_SetSound"},
        {"PathFinding", level->pathFinder, PATH_FINDING::Create, "_AddZoneToPathFinder"},
        {"Zone", nullptr, ZONE::Create, "_TranslateHierarchy"},
        {"Path", nullptr, PATH::Create, "_TranslateHierarchy"},
        {"PlacementPoint", nullptr, PlacementPointDescriptor().create, "_TranslateHierarchy"},
        {"Timeline", nullptr, TIMELINE::Create, nullptr},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_LT(at + i, natives.size());
        const NATIVE_FUNCTION* d = natives[at + i];
        EXPECT_STREQ(d->name, expected[i].name) << i;
        EXPECT_EQ(d->self, expected[i].self) << expected[i].name;
        EXPECT_EQ(d->create, expected[i].create) << expected[i].name;
        if (expected[i].firstRow)
            EXPECT_STREQ(d->table[0].name, expected[i].firstRow) << expected[i].name;
        else
            EXPECT_EQ(d->table[0].name, nullptr) << expected[i].name;
    }
    // The dynamic classes close the level's list.
    ASSERT_EQ(natives.size(), at + std::size(expected) + kDynamicClassCount);
    for (size_t i = 0; i < kDynamicClassCount; ++i)
        EXPECT_STREQ(natives[at + std::size(expected) + i]->name, kDynamicClassNames[i]) << i;
    // The item classes' descriptors are the shared ones.
    EXPECT_EQ(natives[at + 3], &ZoneDescriptor());
    EXPECT_EQ(natives[at + 6], &TimelineDescriptor());
    // The level's parts survive collections and follow their moves.
    GetMemoryManager()->Collect();
    // The descriptors hold the addresses of the parts as self. If a collection moved a part
    // without updating them, script calls would reach the old place.
    EXPECT_EQ(natives[at + 1]->self, level->soundObject);
    EXPECT_EQ(natives[at + 2]->self, level->pathFinder);
    EXPECT_STREQ(level->pathFinder->GetClassName(), "PathFinding");
    EXPECT_STREQ(level->soundObject->GetClassName(), "SoundNativeObject");
}

TEST_F(LevelItemsTest, ClearingALevelTakesItsItemsOutOfTheRegistry)
{
    LEVEL* level = MakeLevel("_Print \"l\"\n");
    ASSERT_NE(level, nullptr);
    // Taken after the level is made, so anything that this step registers is already counted.
    const int32_t start = GetDisplayableCount();
    // Items entered as the level's item natives enter them.
    auto enter = [&](auto* item, auto& list) {
        item->SetScene(scene);
        RegisterDisplayable(item);
        list.push_back(item);
    };
    enter(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)), level->placementPoints);
    enter(static_cast<ZONE*>(ZONE::Create()), level->zones);
    enter(static_cast<PATH*>(PATH::Create()), level->paths);
    enter(static_cast<TIMELINE*>(TIMELINE::Create()), level->timelines);
    EXPECT_EQ(GetDisplayableCount(), start + 4);
    GetMemoryManager()->Collect();
    EXPECT_STREQ(level->zones[0]->GetClassName(), "Zone");
    // The path was entered third, at start + 2. The level's list and the registry must agree on
    // its address after the collection.
    EXPECT_EQ(level->paths[0], GetDisplayableAt(start + 2));
    // Has to take the items out of the registry as well as empty the lists; otherwise the registry
    // would go on keeping them alive.
    level->Clear();
    EXPECT_EQ(GetDisplayableCount(), start);
    EXPECT_TRUE(level->placementPoints.empty());
    EXPECT_TRUE(level->zones.empty());
    EXPECT_TRUE(level->paths.empty());
    EXPECT_TRUE(level->timelines.empty());
    EXPECT_NE(level->pathFinder, nullptr);  // the parts stay
    EXPECT_NE(level->soundObject, nullptr);
    GetMemoryManager()->Collect();  // the dropped items are collected
}

TEST_F(LevelItemsTest, ALevelMadeWhenTheArenaIsFullHasNoPartsAndKeepsItsDescriptorPlaces)
{
    // Off while the arena is filled, since with stress each of the many allocations below would
    // run a full collection.
    GetMemoryManager()->SetStress(false);
    // Holds every object made in the loop, so a collection cannot win room back while the test
    // runs.
    FIRST_REFERENCE_LIST filler;
    for (;;) {
        // New answers null when there is no room left, and that ends the loop.
        NATIVE_OBJECT* holder = SOUND_NATIVE_OBJECT::New();
        if (!holder)
            break;
        SCRIPT_VALUE value;
        value.SetObject(holder);
        filler.GetList().AddLast(value);
    }
    // Shows that the loop really filled the arena and did not end at once because of some other
    // failure.
    ASSERT_GT(filler.GetList().Count(), 1000u);
    // The item classes must answer null in the same way, without throwing or ending the program.
    EXPECT_EQ(PLACEMENT_POINT::Create(qzsPoint3f(0.0f, 0.0f, 0.0f)), nullptr);
    EXPECT_EQ(PATH::Create(), nullptr);
    EXPECT_EQ(TIMELINE::Create(), nullptr);
    EXPECT_EQ(ZONE::Create(), nullptr);
    EXPECT_EQ(PATH_FINDING::Create(), nullptr);

    // The level itself comes from plain new and not from the arena, so it can be made even now.
    // Only its two parts are missing.
    auto* level = new LEVEL(scene);
    EXPECT_EQ(level->pathFinder, nullptr);
    EXPECT_EQ(level->soundObject, nullptr);
    NATIVE_FUNCTION_ARRAY natives;
    level->RegisterNatives(natives);
    ASSERT_GE(natives.size(), 7u + kDynamicClassCount);
    // The level's own, then the dynamic classes that close its list.
    const char* const last[] = {"Level", "SoundNativeObject", "PathFinding", "Zone", "Path", "PlacementPoint",
                                "Timeline"};
    // Counted from the end, because the dynamic classes close the list and the level's seven stand
    // just before them, whatever comes earlier.
    const size_t own = natives.size() - kDynamicClassCount;
    for (size_t i = 0; i < 7; ++i)
        EXPECT_STREQ(natives[own - 7 + i]->name, last[i]);
    for (size_t i = 0; i < kDynamicClassCount; ++i)
        EXPECT_STREQ(natives[own + i]->name, kDynamicClassNames[i]);
    // Place own - 6 is "SoundNativeObject". The descriptor keeps its place with no self, so the
    // order of the tables does not depend on whether the parts could be made.
    EXPECT_EQ(natives[own - 6]->self, nullptr);
    level->Clear();
    // The descriptors are released while the level still exists, since its own one refers to it as
    // self. Deleting comes last.
    ReleaseScriptableDescriptorsOf(natives);
    delete level;
    filler.GetList().Clear();
    GetMemoryManager()->Collect();
    // Once the filler is dropped and collected, creation works again.
    EXPECT_NE(PATH::Create(), nullptr);
}

TEST_F(LevelItemsTest, AMovedCollidingZoneStaysInThePhysicsWorldAtItsNewAddressOnly)
{
    LEVEL* level = MakeLevel("_Print \"l\"\n");
    ASSERT_NE(level, nullptr);
    // The fixture's physics world is a recorder that can list the zones it holds, which lets the
    // test compare addresses.
    auto* world = dynamic_cast<PHYSIC_RECORDER*>(scene->GetPhysic());
    ASSERT_NE(world, nullptr);
    PATH::Create();  // garbage before the zone: the zone moves down
    auto* zone = static_cast<ZONE*>(ZONE::Create());
    ASSERT_NE(zone, nullptr);
    // Set before JoinWorld, so the zone joins as a colliding one.
    zone->collide = 1;
    zone->name.AppendUtf8("wall");
    zone->SetScene(scene);
    RegisterDisplayable(zone);
    level->zones.push_back(zone);
    ASSERT_TRUE(zone->JoinWorld(world));
    // Kept only to compare addresses. It must not be followed after the collection.
    const ZONE* before = level->zones[0];
    GetMemoryManager()->Collect();
    ZONE* after = level->zones[0];
    EXPECT_NE(after, before);
    EXPECT_EQ(Name(after), "wall");
    // The whole list is compared: the new address must be there, and the old one must be gone
    // instead of staying as a second entry.
    EXPECT_EQ(world->GetZones(), std::vector<PHYSIC_ZONE*>{after});
    // A hidden item's node stays out of the scene; shown, it sits under it.
    after->SetHidden(false);
    EXPECT_EQ(after->GetNode()->GetParent(), scene->GetEngineScene());
    after->SetHidden(true);
    EXPECT_EQ(after->GetNode()->GetParent(), nullptr);
    EXPECT_TRUE(after->SetSelected(true));
    EXPECT_EQ(after->selected, 1);
    level->Clear();
    // Clearing the level also takes the zone out of the physics world, so the world is not left
    // with the address of an item that may be collected.
    EXPECT_TRUE(world->GetZones().empty());
}
