// The "Level" rows that read what the owning scene's physics world hit
// last, after the scene's `_RayCast` met a zone or a level mesh: the zone's
// user value and name, the material of the static object hit; and a
// character's pad value.
#include <gtest/gtest.h>

#include "runtime/app/input/pad.h"
#include "runtime/physics/physic.h"
#include "tests/runtime/scene/picking_fixture.h"

namespace {

class LevelPickingTest : public PickingTest {
protected:
    bool CallRow(const char* name, SCENE_ARGS& args) { return CallTableRow(LevelNatives, level, name, args.values); }
    // The last-hit rows' answers: the result's type and its text, if any.
    std::pair<int, std::string> Answer(const char* row)
    {
        SCENE_ARGS none;
        EXPECT_TRUE(CallRow(row, none));
        const SCRIPT_VALUE& result = MainVMThread->result;
        return {result.type, result.type == TYPE_STRING ? std::string(result.GetString()->ToUtf8().get()) : ""};
    }
    void RayCastCentre()
    {
        SCENE_ARGS args;
        args.Number(0, 0.5f).Number(1, 0.5f);
        ASSERT_TRUE(CallScene(scene, "_RayCast", args.values));
    }
    // The level's first static node: an object whose material 1 is "slate".
    void AddStaticObject()
    {
        auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        object->SetName("static");
        for (const char* name : {"grass", "slate"}) {
            auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
            material->SetName(name);
            object->GetMaterials().add(material);
        }
        level->staticNodes.add(object);
    }
};

using ANSWER = std::pair<int, std::string>;

} // namespace

TEST_F(LevelPickingTest, TheLastHitNamesTheZoneOrTheMaterialOrNothing)
{
    // Nothing hit yet.
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_NIL, ""));
    EXPECT_EQ(Answer("_GetIntersectZone"), ANSWER(TYPE_NIL, ""));

    // A zone over the floor: the zone is hit last.
    AddStaticObject();
    AddFloor(500, 0, 1);
    AddZone("roof", 100, 250, 50);
    SetText(level->zones[0]->userData, "the roof's value");
    RayCastCentre();
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_STRING, "the roof's value"));
    EXPECT_EQ(Answer("_GetIntersectZone"), ANSWER(TYPE_STRING, "roof"));
    // The copy is the row's own.
    level->zones[0]->userData.Clear();
    EXPECT_EQ(Answer("_GetIntersectZone"), ANSWER(TYPE_STRING, "roof"));

    // The floor alone: its triangles carry material 1 of the static object.
    level->zones[0]->LeaveWorld();
    level->zones.clear();
    RayCastCentre();
    EXPECT_EQ(scene->physic->lastHitStaticMesh, 0);
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_STRING, "slate"));
    EXPECT_EQ(Answer("_GetIntersectZone"), ANSWER(TYPE_NONE, ""));  // a mesh hit: no result

    // A material id past the object's materials, or a grid past the
    // static nodes: nil.
    scene->physic->lastHitId = 5;
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_NIL, ""));
    scene->physic->lastHitId = 1;
    scene->physic->lastHitStaticMesh = 3;
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_NIL, ""));
    // A zone id naming no zone any more: nil.
    scene->physic->lastHitId = int32_t(LEVEL::kZoneHitBit | 77u);
    EXPECT_EQ(Answer("_GetIntersectUserID"), ANSWER(TYPE_NIL, ""));
    EXPECT_EQ(Answer("_GetIntersectZone"), ANSWER(TYPE_NIL, ""));
}

TEST_F(LevelPickingTest, GetPlayerControlValueReadsTheCharactersPadOrAnswersZero)
{
    PLAYER* character = AddCharacter(P3(0, 0, 0));
    struct CASE {
        const char* what;
        PROCESS_ID* process;
        bool hasPad;
    };
    const CASE cases[] = {
        {"unknown character", level->GetProcess(), false},
        {"character", character->GetProcess(), character->pad != nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCENE_ARGS args;
        args.Process(0, c.process).Integer(1, 3);
        ASSERT_TRUE(CallRow("_GetPlayerControlValue", args));
        const SCRIPT_VALUE& result = MainVMThread->result;
        if (c.hasPad) {
            EXPECT_TRUE(result.IsNumber());
            EXPECT_EQ(result.AsFloat(), character->pad->GetValue(3));
        } else {
            ASSERT_TRUE(result.IsNumber());
            EXPECT_EQ(result.AsInteger(), 0);
            EXPECT_TRUE(result.IsInteger());
        }
    }
    SCENE_ARGS wrong;
    wrong.Integer(0, 1).Integer(1, 3);
    EXPECT_FALSE(CallRow("_GetPlayerControlValue", wrong));
}
