// Saves of placement points, paths and timelines (in the stress twin with
// a collection and move at every allocation): a timeline's record with both
// paths written from the format, a missing path written as the bare end
// tag an object reference reads as none and read back as none, a
// reference to anything but a path refused, every cut of a record
// refused, a graph of a timeline, its path and corners coming back
// whole, and pathways inside a graph coming back as their networks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/support/gc_stress.h"

using namespace level_item_records;

namespace {

class ItemRecordsTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        GetMemoryManager()->SetStress(kStress);
    }
    void TearDown() override
    {
        GetMemoryManager()->SetStress(false);
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }
};

// The timeline's fields after 'DAT_' up to its path references.
void TimelineFloats(BYTES& b)
{
    for (float f : {0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.25f, 0.75f, 0.0f, 1.0f, 60.0f, 90.0f})
        F32(b, f);
}

void TimelineFlags(BYTES& b)
{
    for (uint8_t flag : {1, 1, 0, 1})
        b.push_back(flag);
    Tag(b, "END_");
}

// A timeline of the fixture's fields, its two paths as given.
void Configure(TIMELINE* timeline, PATH* camera, PATH* target)
{
    timeline->name.AppendUtf8("rail");
    timeline->SetSegment(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(100.0f, 0.0f, 0.0f));
    timeline->pathTimes[0] = 0.25f, timeline->pathTimes[1] = 0.75f;
    timeline->fovRange[0] = 60.0f, timeline->fovRange[1] = 90.0f;
    timeline->linear = 0;
    timeline->fovActive = 1;
    timeline->cameraPath = camera;
    timeline->targetPath = target;
}

TEST_F(ItemRecordsTest, ATimelinesPathsAreReferencesOrTheBareEndTag)
{
    KEEP keep;
    keep.Add(PATH::Create());
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    keep.Get<PATH>(0)->name.AppendUtf8("road");
    keep.Get<PATH>(1)->name.AppendUtf8("sight");
    const struct {
        const char* what;
        bool camera, target;
    } cases[] = {{"none", false, false}, {"camera only", true, false}, {"target only", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        Configure(keep.Get<TIMELINE>(2), c.camera ? keep.Get<PATH>(0) : nullptr,
                  c.target ? keep.Get<PATH>(1) : nullptr);
        keep.Get<TIMELINE>(2)->name.Clear();
        keep.Get<TIMELINE>(2)->name.AppendUtf8("rail");
        // The record from the format; each path reference as the object
        // writer writes it, into the same list of saved objects.
        FIRST_REFERENCE_LIST saved;
        IO_MEM io;
        ASSERT_TRUE(keep.Get<TIMELINE>(2)->Save(io, &saved)) << c.what;
        const BYTES got(io.GetData(), io.GetData() + io.GetSize());
        BYTES expected;
        HierarchyPart(expected, "rail", false, true);
        Tag(expected, "DAT_");
        TimelineFloats(expected);
        FIRST_REFERENCE_LIST references;
        for (PATH* path : {keep.Get<TIMELINE>(2)->cameraPath, keep.Get<TIMELINE>(2)->targetPath}) {
            if (!path) {
                Tag(expected, "END_");
                continue;
            }
            IO_MEM reference;
            ASSERT_TRUE(SaveObject(path, &reference, &references));
            expected.insert(expected.end(), reference.GetData(), reference.GetData() + reference.GetSize());
        }
        TimelineFlags(expected);
        EXPECT_EQ(got, expected) << c.what;

        // Through the object graph and back: the same paths present or none.
        const BYTES bytes = SaveGraph(keep.Get<TIMELINE>(2));
        FIRST_REFERENCE_DATA held;
        auto* loaded = dynamic_cast<TIMELINE*>(LoadGraph(bytes, held));
        ASSERT_NE(loaded, nullptr) << c.what;
        GetMemoryManager()->Collect();
        loaded = static_cast<TIMELINE*>(held.value.GetObject());
        EXPECT_EQ(loaded->cameraPath != nullptr, c.camera) << c.what;
        EXPECT_EQ(loaded->targetPath != nullptr, c.target) << c.what;
        if (loaded->cameraPath) {
            EXPECT_EQ(Name(loaded->cameraPath), "road");
        }
        if (loaded->targetPath) {
            EXPECT_EQ(Name(loaded->targetPath), "sight");
        }
        EXPECT_EQ(loaded->pathTimes[1], 0.75f);
        EXPECT_EQ((std::vector<int>{loaded->segmentSet, loaded->playerIsTarget, loaded->linear, loaded->fovActive}),
                  (std::vector<int>{1, 1, 0, 1}));
        // Every cut of the record fails.
        for (size_t cut = 0; cut < bytes.size(); cut += 5) {
            const BYTES part(bytes.begin(), bytes.begin() + long(cut));
            FIRST_REFERENCE_DATA none;
            EXPECT_EQ(LoadGraph(part, none), nullptr) << c.what << " " << cut;
        }
    }
}

TEST_F(ItemRecordsTest, AReferenceToAnythingButAPathIsRefused)
{
    KEEP keep;
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(1.0f, 2.0f, 3.0f)));
    BYTES record;
    HierarchyPart(record, "rail", false, true);
    Tag(record, "DAT_");
    TimelineFloats(record);
    FIRST_REFERENCE_LIST references;
    IO_MEM reference;
    ASSERT_TRUE(SaveObject(keep.Get<PLACEMENT_POINT>(0), &reference, &references));
    record.insert(record.end(), reference.GetData(), reference.GetData() + reference.GetSize());
    Tag(record, "END_");
    TimelineFlags(record);
    keep.Add(TIMELINE::Create());
    IO_MEM_EXTERNAL in(record.data(), uint32_t(record.size()), false);
    const size_t before = Output().size();
    EXPECT_EQ(keep.Get<TIMELINE>(1)->Load(in, MainVMThread), nullptr);
    const std::vector<std::string> said = OutputSince(before);
    EXPECT_NE(std::find(said.begin(), said.end(), "Level item refused: a path of a timeline is not a path"),
              said.end());
}

TEST_F(ItemRecordsTest, ATimelineItsPathAndCornersComeBackWhole)
{
    KEEP keep;
    keep.Add(PATH::Create());
    keep.Add(TIMELINE::Create());
    const float corners[3][3] = {{0, 0, 0}, {100, 0, 0}, {100, 300, 0}};
    for (const auto& c : corners) {
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(qzsPoint3f(c[0], c[1], c[2]));
        ASSERT_NE(point, nullptr);
        point->userData.SetInteger(int32_t(c[1]));
        point->spawn = c[0] > 0.0f;
        keep.Get<PATH>(0)->AddPoint(point);
    }
    keep.Get<PATH>(0)->points[2]->SetAngle(45.0f);
    Configure(keep.Get<TIMELINE>(1), keep.Get<PATH>(0), nullptr);
    const BYTES bytes = SaveGraph(keep.Get<TIMELINE>(1));
    FIRST_REFERENCE_DATA held;
    ASSERT_NE(LoadGraph(bytes, held), nullptr);
    GetMemoryManager()->Collect();
    auto* loaded = static_cast<TIMELINE*>(held.value.GetObject());
    PATH* path = loaded->cameraPath;
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->points.size(), 3);
    EXPECT_FLOAT_EQ(path->length, 400.0f);
    EXPECT_EQ(path->selectedIndex, 2);
    for (int32_t i = 0; i < 3; ++i) {
        const PLACEMENT_POINT* point = path->points[i];
        EXPECT_EQ(point->position, qzsPoint3f(corners[i][0], corners[i][1], corners[i][2])) << i;
        EXPECT_EQ(point->userData.GetInteger(), int32_t(corners[i][1])) << i;
        EXPECT_EQ(point->spawn, corners[i][0] > 0.0f ? 1 : 0) << i;
    }
    EXPECT_EQ(path->points[2]->heading, 45.0f);
    // The loaded timeline evaluates as the saved one: t = 0.5 eased stays
    // 0.5, s = 0.25 + 0.5 x 0.5 = 0.5 of 400.
    qzsPoint3f c, g;
    float v = 0.0f;
    ASSERT_TRUE(loaded->Evaluate(qzsPoint3f(50.0f, 0.0f, 0.0f), c, g, v));
    EXPECT_NEAR(c.y, 100.0f, 1e-3);
    EXPECT_FLOAT_EQ(v, 75.0f);
}

// A pathway reached through an object graph (here the parent of a zone
// and of a placement point) comes back as the network it was, locked with
// its table or unlocked, and the graph goes on after it.
TEST_F(ItemRecordsTest, APathwayInAnObjectGraphComesBackAsItsNetwork)
{
    KEEP keep;
    for (int k = 0; k < 2; ++k) {
        PATHWAY* net = PATHWAY::Create(qzsPoint3f(0, 0, 0), qzsPoint3f(0, 0, -981), 100.0f, 20.0f, 0.0f);
        ASSERT_NE(net, nullptr);
        keep.Add(net);
        const float xs[3] = {0.0f, 100.0f, 200.0f + 50.0f * float(k)};
        for (float x : xs)
            net->AddWaypoint(qzsPoint3f(x, 10.0f, 40.0f));
        for (const auto& e : {std::pair<int, int>{0, 1}, {1, 0}, {1, 2}, {2, 1}})
            net->AddEdge(uint16_t(e.first), uint16_t(e.second));
        net->waypoints[1].keep = 1;
    }
    keep.Get<PATHWAY>(1)->PrecalcRoutes();
    ASSERT_TRUE(keep.Get<PATHWAY>(1)->IsLocked());
    keep.Add(ZONE::Create());
    keep.Add(PLACEMENT_POINT::Create(qzsPoint3f(5, 5, 5)));
    keep.Get<ZONE>(2)->name.AppendUtf8("room");
    keep.Get<PLACEMENT_POINT>(3)->name.AppendUtf8("spot");
    keep.Get<PATHWAY>(0)->AddChild(keep.Get<ZONE>(2));
    keep.Get<PATHWAY>(1)->AddChild(keep.Get<PLACEMENT_POINT>(3));

    for (size_t child : {size_t(2), size_t(3)}) {
        SCOPED_TRACE(child);
        const PATHWAY* saved = keep.Get<PATHWAY>(child - 2);
        const BYTES bytes = SaveGraph(keep.Get<NATIVE_OBJECT>(child));
        FIRST_REFERENCE_DATA held;
        ASSERT_NE(LoadGraph(bytes, held), nullptr) << RawOutput();
        GetMemoryManager()->Collect();
        saved = keep.Get<PATHWAY>(child - 2);
        auto* item = static_cast<HIERARCHY*>(held.value.GetObject());
        EXPECT_EQ(Name(item), child == 2 ? "room" : "spot");
        auto* net = dynamic_cast<PATHWAY*>(item->GetParent());
        ASSERT_NE(net, nullptr);
        ASSERT_NE(net, saved);
        ASSERT_EQ(net->waypoints.size(), saved->waypoints.size());
        for (int32_t i = 0; i < net->waypoints.size(); ++i) {
            EXPECT_EQ(net->waypoints[i].position, saved->waypoints[i].position) << i;
            EXPECT_EQ(net->waypoints[i].keep, saved->waypoints[i].keep) << i;
        }
        ASSERT_EQ(net->edges.size(), saved->edges.size());
        for (int32_t e = 0; e < net->edges.size(); ++e) {
            EXPECT_EQ(net->edges[e].from, saved->edges[e].from) << e;
            EXPECT_EQ(net->edges[e].to, saved->edges[e].to) << e;
        }
        ASSERT_EQ(net->IsLocked(), saved->IsLocked());
        if (net->IsLocked())
            for (int32_t a = 0; a < 3; ++a)
                for (int32_t b = 0; b < 3; ++b)
                    EXPECT_EQ(net->NextHop(a, b), saved->NextHop(a, b)) << a << " " << b;
    }
}

} // namespace
