// The zone's save record: byte for byte against a record written here from
// the format, read back field by field; graphs of zones with doors, child
// zones and a parent saved and loaded while every allocation collects and
// moves; a zone stored as colliding back in its scene's world; malformed
// records refused with a message and nothing left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_item_records.h"

using namespace level_item_records;

namespace {

class ZoneRecordTest : public LevelTest {
protected:
    void TearDown() override
    {
        GetMemoryManager()->SetStress(false);
        MainVMThread->result.Clear();
        LevelTest::TearDown();
    }
};

// The record of a zone named "gate" without scene or parent: three points,
// id 7, nothing set, active and open, depth 25, one door leading nowhere.
BYTES GateRecord(uint8_t collide)
{
    BYTES b;
    HierarchyPart(b, "gate", false, true);
    Tag(b, "DAT_");
    U32(b, 3);
    for (float f : {0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f})
        F32(b, f);
    U32(b, 7);
    b.push_back(0x09);  // unset user value
    U32(b, 0);          // empty entry list
    b.push_back(0x09);  // unset exit function
    b.push_back(0x09);  // unset frame function
    b.push_back(0x09);  // unset for-each function
    for (uint8_t flag : {1, 0, 1, 0, int(collide), 1, 1})  // active .. open
        b.push_back(flag);
    F32(b, 25.0f);
    U32(b, 0);  // found
    U32(b, 0);  // inside
    U32(b, 0);  // child zones
    U32(b, 1);  // one door
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        F32(b, f);
    b.push_back(0);  // closed
    b.push_back(1);  // reserved
    Tag(b, "NCHI");
    Tag(b, "NMOT");
    U32(b, 5);  // face index
    for (float f : {7.0f, 8.0f, 9.0f})
        F32(b, f);
    b.push_back(1);  // has a face
    Tag(b, "END_");
    return b;
}

} // namespace

TEST_F(ZoneRecordTest, AZoneIsWrittenAndReadByteForByte)
{
    KEEP keep;
    auto* zone = static_cast<ZONE*>(keep.Add(ZONE::Create()));
    zone->name.AppendUtf8("gate");
    for (const qzsPoint3f& p : {qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(100.0f, 0.0f, 0.0f),
                                qzsPoint3f(100.0f, 100.0f, 0.0f)})
        ASSERT_TRUE(zone->AddPoint(p));
    zone->userId = 7;
    zone->active = 1;
    zone->flipFaces = 1;
    zone->SetDepth(25.0f);
    DOOR door;
    door.point = qzsPoint3f(1.0f, 2.0f, 3.0f);
    door.secondPoint = qzsPoint3f(4.0f, 5.0f, 6.0f);
    door.open = 0;
    door.reserved = 1;
    door.faceIndex = 5;
    door.faceCentre = qzsPoint3f(7.0f, 8.0f, 9.0f);
    door.hasFace = 1;
    zone->doors.add(&door);
    bool answered = false;
    EXPECT_EQ(SaveDirect(zone, &answered), GateRecord(0));
    EXPECT_TRUE(answered);
    zone->doors.clear();

    for (uint8_t collide : {0, 1}) {
        KEEP fresh;
        fresh.Add(ZONE::Create());
        const BYTES record = GateRecord(collide);
        IO_MEM_EXTERNAL in(record.data(), uint32_t(record.size()), false);
        auto* loaded = static_cast<ZONE*>(fresh.Get<ZONE>(0)->Load(in, MainVMThread));
        ASSERT_NE(loaded, nullptr) << RawOutput();
        EXPECT_EQ(Name(loaded), "gate");
        ASSERT_EQ(loaded->points.size(), 3);
        EXPECT_EQ(loaded->points[2], qzsPoint3f(100.0f, 100.0f, 0.0f));
        EXPECT_EQ(loaded->userId, 7u);
        EXPECT_EQ((std::vector<int>{loaded->active, loaded->collideAllFaces, loaded->flipFaces, loaded->material,
                                    loaded->dirty, loaded->open}),
                  (std::vector<int>{1, 0, 1, 0, 1, 1}));
        EXPECT_EQ(loaded->depth, 25.0f);
        // Rebuilt at the end: five planes, the normal up.
        EXPECT_EQ(loaded->planes.size(), 5);
        EXPECT_EQ(loaded->normal, qzsPoint3f(0.0f, 0.0f, 1.0f));
        // Without a scene the stored collide byte puts it nowhere.
        EXPECT_EQ(loaded->collide, 0);
        ASSERT_EQ(loaded->doors.size(), 1);
        const DOOR& back = *loaded->doors[0];
        EXPECT_EQ(back.point, door.point);
        EXPECT_EQ(back.secondPoint, door.secondPoint);
        EXPECT_EQ(back.open, 0);
        EXPECT_EQ(back.reserved, 1);
        EXPECT_EQ(back.target, nullptr);
        EXPECT_EQ(back.owner, nullptr);
        EXPECT_EQ(back.faceIndex, 5);
        EXPECT_EQ(back.faceCentre, door.faceCentre);
        EXPECT_EQ(back.hasFace, 1);
        EXPECT_EQ(SaveDirect(loaded), GateRecord(0));  // collides nowhere
    }
}

TEST_F(ZoneRecordTest, AZoneStoredAsCollidingGoesBackIntoItsScenesWorld)
{
    for (uint8_t collide : {0, 1}) {
        KEEP fresh;
        auto* zone = static_cast<ZONE*>(fresh.Add(ZONE::Create()));
        zone->SetScene(scene);
        const BYTES record = GateRecord(collide);
        IO_MEM_EXTERNAL in(record.data(), uint32_t(record.size()), false);
        auto* loaded = static_cast<ZONE*>(fresh.Get<ZONE>(0)->Load(in, MainVMThread));
        ASSERT_NE(loaded, nullptr);
        auto& world = static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic());
        EXPECT_EQ(loaded->collide, collide);
        EXPECT_EQ(world.GetZones().size(), size_t(collide));
        loaded->LeaveWorld();
    }
}

TEST_F(ZoneRecordTest, ZonesWithDoorsChildZonesAndParentsComeBackWhileEverythingMoves)
{
    GetMemoryManager()->SetStress(true);  // every allocation collects and moves
    KEEP keep;
    keep.Add(ZONE::Create());  // hall
    keep.Add(ZONE::Create());  // room
    keep.Add(ZONE::Create());  // pillar
    {
        auto* hall = keep.Get<ZONE>(0);
        auto* room = keep.Get<ZONE>(1);
        auto* pillar = keep.Get<ZONE>(2);
        hall->name.AppendUtf8("hall");
        room->name.AppendUtf8("room");
        pillar->name.AppendUtf8("pillar");
        hall->childZones.add(pillar);
        hall->AddChild(room);  // room's parent is hall
        auto* door = new DOOR();
        door->owner = room;
        door->target = hall;
        room->doors.add(door);  // the room deletes it
    }
    const BYTES bytes = SaveGraph(keep.Get<ZONE>(1));
    FIRST_REFERENCE_DATA held;
    ASSERT_NE(LoadGraph(bytes, held), nullptr) << RawOutput();
    GetMemoryManager()->Collect();
    auto* room = static_cast<ZONE*>(held.value.GetObject());
    ASSERT_NE(room, keep.Get<ZONE>(1));
    EXPECT_EQ(Name(room), "room");
    ASSERT_EQ(room->doors.size(), 1);
    EXPECT_EQ(room->doors[0]->owner, room);
    ZONE* hall = room->doors[0]->target;
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(Name(hall), "hall");
    EXPECT_EQ(room->GetParent(), hall);
    // The child is listed by its parent again.
    ASSERT_EQ(hall->GetChildCount(), 1);
    EXPECT_EQ(hall->GetChild(0), room);
    ASSERT_EQ(hall->childZones.size(), 1);
    EXPECT_EQ(Name(hall->childZones[0]), "pillar");
    // Moving the parent moves the child.
    ASSERT_TRUE(room->AddPoint(qzsPoint3f(0.0f, 0.0f, 0.0f)));
    hall->Translate(qzsPoint3f(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(room->points[0], qzsPoint3f(0.0f, 0.0f, 10.0f));
    held.value.Clear();
}

TEST_F(ZoneRecordTest, MalformedRecordsAreRefused)
{
    const BYTES good = GateRecord(0);
    // The offset of the data after 'DAT_'.
    BYTES head;
    HierarchyPart(head, "gate", false, true);
    Tag(head, "DAT_");
    const size_t data = head.size();
    const auto changed = [&](size_t at, const BYTES& with) {
        BYTES b = good;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    const auto u32 = [](uint32_t v) {
        BYTES b;
        U32(b, v);
        return b;
    };
    const auto f32 = [](float f) {
        BYTES b;
        F32(b, f);
        return b;
    };
    const auto tag = [](const char* four) {
        BYTES b;
        Tag(b, four);
        return b;
    };
    // The depth follows the points, the id, four unset values, the empty
    // list and the seven flags.
    const size_t depth = data + 4 + 36 + 4 + 1 + 4 + 3 + 7;
    const size_t doors = depth + 4 + 12;
    const size_t doorTarget = doors + 4 + 24 + 2;
    const struct {
        const char* what;
        BYTES record;
        std::string message;
    } cases[] = {
        {"too many points", changed(data, u32(0x7FFFFFFFu)), "Level item refused: a zone of more than 65536 points"},
        {"a depth below 0.1", changed(depth, f32(0.05f)), "Level item refused: a zone's depth below 0.1"},
        {"a depth not a number", changed(depth, f32(NAN)), "Level item refused: a zone's depth below 0.1"},
        {"too many doors", changed(doors, u32(70000)), "Level item refused: a zone of more than 65536 doors"},
        {"a door's bad zone tag", changed(doorTarget, tag("XCHI")), "Level item refused: unknown tag XCHI"},
        {"an unknown tag at the end", changed(good.size() - 4, tag("JUNK")), "Level item refused: unknown tag JUNK"},
    };
    for (const auto& c : cases) {
        KEEP fresh;
        fresh.Add(ZONE::Create());
        IO_MEM_EXTERNAL in(c.record.data(), uint32_t(c.record.size()), false);
        const size_t before = Output().size();
        EXPECT_EQ(fresh.Get<ZONE>(0)->Load(in, MainVMThread), nullptr) << c.what;
        const std::vector<std::string> said = OutputSince(before);
        EXPECT_NE(std::find(said.begin(), said.end(), c.message), said.end()) << c.what;
    }
    // Every cut of the good record fails.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        KEEP fresh;
        fresh.Add(ZONE::Create());
        const BYTES part(good.begin(), good.begin() + long(cut));
        IO_MEM_EXTERNAL in(part.data(), uint32_t(part.size()), false);
        ASSERT_EQ(fresh.Get<ZONE>(0)->Load(in, MainVMThread), nullptr) << cut;
    }
}
