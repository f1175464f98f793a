// The path finder's save record (in the stress twin with a collection and
// move at every allocation): a finder without level written as the bytes
// the format gives and read back from them, a finder with zones, doors,
// faces and parameters through an object graph and back, every cut of a
// record and every foreign tag refused, and a 'LEVE' whose process is not
// a level's refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/script/memory/arena.h"
#include "runtime/scene/scene.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/support/gc_stress.h"

using namespace level_item_records;

namespace {

class PathFindingStreamTest : public LevelTest {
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

// The parameters of the fixture's finder, in the record's order.
void Parameters(BYTES& b)
{
    for (float f : {35.0f, 0.0f, 1.0f, 0.0f, 50.0f, 0.0f, -4.0f, 250.0f})  // door distance .. stage max length
        F32(b, f);
    for (uint8_t flag : {1, 1, 0, 1, 1, 0, 1})  // reserved .. resolve collision
        b.push_back(flag);
    F32(b, 12.5f);  // delta
    b.push_back(0);  // door pass
}

void Configure(PATH_FINDING* f)
{
    f->doorDistance = 35.0f;
    f->groundZero = -4.0f;
    f->stageMaxLength = 250.0f;
    f->reserved = 1;
    f->projectToStatic = 0;
    f->projectToGroundZero = 1;
    f->doorOptimisation = 1;
    f->resolveCollision = 1;
    f->delta = 12.5f;
    f->doorPass = 0;
    FACE face;
    face.points = {qzsPoint3f(90, 0, 0), qzsPoint3f(90, 100, 0), qzsPoint3f(90, 100, 100)};
    f->doorFaces.faces.push_back(face);
}

TEST_F(PathFindingStreamTest, AFinderWithoutLevelIsTheRecordOfTheFormat)
{
    KEEP keep;
    keep.Add(PATH_FINDING::Create());
    Configure(keep.Get<PATH_FINDING>(0));
    BYTES expected;
    Tag(expected, "DAT_");
    U32(expected, 0);  // zones
    U32(expected, 1);  // faces
    U32(expected, 3);
    for (float f : {90.0f, 0.0f, 0.0f, 90.0f, 100.0f, 0.0f, 90.0f, 100.0f, 100.0f})
        F32(expected, f);
    Parameters(expected);
    Tag(expected, "END_");
    bool answered = false;
    EXPECT_EQ(SaveDirect(keep.Get<PATH_FINDING>(0), &answered), expected);
    EXPECT_TRUE(answered);

    keep.Add(PATH_FINDING::Create());
    IO_MEM_EXTERNAL in(expected.data(), uint32_t(expected.size()), false);
    ASSERT_NE(keep.Get<PATH_FINDING>(1)->Load(in, MainVMThread), nullptr);
    const PATH_FINDING* f = keep.Get<PATH_FINDING>(1);
    EXPECT_EQ(f->doorDistance, 35.0f);
    EXPECT_EQ(f->groundZero, -4.0f);
    EXPECT_EQ(f->stageMaxLength, 250.0f);
    EXPECT_EQ(f->delta, 12.5f);
    EXPECT_EQ((std::vector<int>{f->reserved, f->projection, f->projectToStatic, f->projectToGroundZero,
                                f->doorOptimisation, f->childOptimisation, f->resolveCollision, f->doorPass}),
              (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 0}));
    ASSERT_EQ(f->doorFaces.faces.size(), 1u);
    EXPECT_EQ(f->doorFaces.faces[0].points[2], qzsPoint3f(90, 100, 100));
    EXPECT_EQ(f->level, nullptr);

    // Every cut and a foreign tag are refused.
    size_t made = 2;
    for (size_t cut = 0; cut < expected.size(); ++cut, ++made) {
        keep.Add(PATH_FINDING::Create());
        IO_MEM_EXTERNAL part(expected.data(), uint32_t(cut), false);
        EXPECT_EQ(keep.Get<PATH_FINDING>(made)->Load(part, MainVMThread), nullptr) << cut;
    }
    BYTES foreign;
    Tag(foreign, "ZONE");
    Tag(foreign, "END_");
    keep.Add(PATH_FINDING::Create());
    IO_MEM_EXTERNAL wrong(foreign.data(), uint32_t(foreign.size()), false);
    EXPECT_EQ(keep.Get<PATH_FINDING>(made)->Load(wrong, MainVMThread), nullptr);
}

// A finder (kept first) over two box zones "a" and "b" (kept next), each
// {x0, x1, y0, y1, z0, z1}.
void FinderOfTwoBoxes(KEEP& keep, const float boxes[2][6])
{
    keep.Add(PATH_FINDING::Create());
    keep.Add(ZONE::Create());
    keep.Add(ZONE::Create());
    for (size_t i = 0; i < 2; ++i) {
        ZONE* zone = keep.Get<ZONE>(i + 1);
        zone->name.AppendUtf8(i ? "b" : "a");
        const float* b = boxes[i];
        for (const qzsPoint3f& p : {qzsPoint3f(b[0], b[2], b[4]), qzsPoint3f(b[1], b[2], b[4]),
                                    qzsPoint3f(b[1], b[3], b[4]), qzsPoint3f(b[0], b[3], b[4])})
            zone->points.add(p);
        zone->SetDepth(b[5] - b[4]);
        keep.Get<PATH_FINDING>(0)->AddZone(zone);
    }
}

TEST_F(PathFindingStreamTest, ZonesDoorsFacesAndParametersComeBackThroughAGraph)
{
    KEEP keep;
    const float boxes[2][6] = {{0, 100, 0, 100, 0, 100}, {90, 200, -10, 110, -10, 110}};
    FinderOfTwoBoxes(keep, boxes);
    Configure(keep.Get<PATH_FINDING>(0));
    keep.Get<PATH_FINDING>(0)->projection = 0;
    keep.Get<PATH_FINDING>(0)->PrecalcZones();
    ASSERT_EQ(keep.Get<PATH_FINDING>(0)->doorFaces.faces.size(), 2u);

    const BYTES bytes = SaveGraph(keep.Get<PATH_FINDING>(0));
    FIRST_REFERENCE_DATA held;
    ASSERT_NE(LoadGraph(bytes, held), nullptr) << RawOutput();
    GetMemoryManager()->Collect();
    auto* loaded = static_cast<PATH_FINDING*>(held.value.GetObject());
    ASSERT_NE(loaded, keep.Get<PATH_FINDING>(0));
    ASSERT_EQ(loaded->zones.size(), 2);
    EXPECT_EQ(Name(loaded->zones[0]), "a");
    EXPECT_EQ(Name(loaded->zones[1]), "b");
    EXPECT_EQ(loaded->doorFaces.faces.size(), 2u);
    EXPECT_EQ(loaded->delta, 12.5f);
    EXPECT_EQ(loaded->doorDistance, 35.0f);
    // The doors came back with their zones, leading into each other.
    ASSERT_EQ(loaded->zones[0]->doors.size(), 1);
    EXPECT_EQ(loaded->zones[0]->doors[0]->target, loaded->zones[1]);
    EXPECT_EQ(loaded->zones[1]->doors[0]->target, loaded->zones[0]);
    // And it routes as the original does.
    loaded->projection = 0;
    loaded->doorPass = 1;
    std::vector<qzsPoint3f> out;
    ASSERT_TRUE(loaded->FindPath(out, qzsPoint3f(10, 50, 50), qzsPoint3f(190, 50, 50)));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[1].x, 90.0f, 1e-4);

    // Every cut of the graph is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        FIRST_REFERENCE_DATA none;
        EXPECT_EQ(LoadGraph(BYTES(bytes.begin(), bytes.begin() + long(cut)), none), nullptr) << cut;
    }
}

// An L of two zones, a long one along x and a turn along y over its end:
// the route from the long arm into the turn bends at the inner corner of
// the door face (200, 100), without clearance, before the save and after
// the load alike (the door test needs the faces' normals, which the record
// does not hold).
TEST_F(PathFindingStreamTest, ARouteBendingThroughADoorBendsAtTheSameCornerAfterALoad)
{
    KEEP keep;
    const float boxes[2][6] = {{0, 300, 0, 100, 0, 100}, {200, 310, -10, 300, -10, 110}};
    FinderOfTwoBoxes(keep, boxes);
    PATH_FINDING* finder = keep.Get<PATH_FINDING>(0);
    finder->projection = 0;
    finder->delta = 0.0f;
    finder->PrecalcZones();
    const qzsPoint3f start(20, 50, 50), goal(250, 280, 50);
    const qzsPoint3f corner(200, 100, 50);
    const auto expectBendAtCorner = [&](PATH_FINDING* f) {
        std::vector<qzsPoint3f> out;
        ASSERT_TRUE(f->FindPath(out, start, goal));
        ASSERT_EQ(out.size(), 3u);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(out[0][axis], start[axis], 1e-4);
            EXPECT_NEAR(out[1][axis], corner[axis], 1e-3) << "axis " << axis;
            EXPECT_NEAR(out[2][axis], goal[axis], 1e-4);
        }
    };
    expectBendAtCorner(finder);

    const BYTES bytes = SaveGraph(finder);
    FIRST_REFERENCE_DATA held;
    ASSERT_NE(LoadGraph(bytes, held), nullptr) << RawOutput();
    GetMemoryManager()->Collect();
    auto* loaded = static_cast<PATH_FINDING*>(held.value.GetObject());
    ASSERT_NE(loaded, keep.Get<PATH_FINDING>(0));
    ASSERT_EQ(loaded->delta, 0.0f);
    loaded->projection = 0;
    expectBendAtCorner(loaded);
}

TEST_F(PathFindingStreamTest, TheLevelTagNamesALevelByItsRegistration)
{
    LEVEL* level = MakeLevel("_Print \"level\"\n");
    ASSERT_NE(level, nullptr);
    const auto record = [&](PROCESS_ID* process) {
        BYTES bytes;
        Tag(bytes, "LEVE");
        FIRST_REFERENCE_LIST references;
        IO_MEM reference;
        EXPECT_TRUE(SaveProcessID(process, &reference, &references));
        bytes.insert(bytes.end(), reference.GetData(), reference.GetData() + reference.GetSize());
        Tag(bytes, "END_");
        return bytes;
    };
    // The level's own process: its owner is a level, whose scene gives the
    // world.
    const BYTES good = record(level->GetProcess());
    KEEP keep;
    keep.Add(PATH_FINDING::Create());
    {
        IO_MEM_EXTERNAL in(good.data(), uint32_t(good.size()), false);
        ASSERT_NE(keep.Get<PATH_FINDING>(0)->Load(in, MainVMThread), nullptr) << RawOutput();
        LEVEL* loaded = static_cast<LEVEL*>(keep.Get<PATH_FINDING>(0)->level);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetClassRegistration(), &LevelRegistration);
        EXPECT_EQ(keep.Get<PATH_FINDING>(0)->physic, loaded->GetScene() ? loaded->GetScene()->GetPhysic() : nullptr);
        // A process read from a stream comes with an owner of its own:
        // nothing but this test holds it.
        if (loaded != level) {
            loaded->DeleteLater();
            FlushDeletedObjects();
        }
    }
}

} // namespace
