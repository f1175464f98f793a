// The "Level" rows that read what the owning scene's physics world hit
// last, after the scene's `_RayCast` met a zone or a level mesh: the zone's
// user value and name, the material of the static object hit; and a
// button a character's pad holds, read by the level's script.
#include <gtest/gtest.h>

#include "runtime/services/input/control_interfaces.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/scene/picking_fixture.h"
#include "tests/runtime/scene/pressing_characters.h"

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

// A level's script reads a button of a character's pad: Down held full on
// the first character's script-driven pad reads 1.0 (255 / 255), Up 0.0;
// the second character's control is private and a process that is no
// character's has no pad: both read the integer 0.
TEST_F(LevelPickingTest, GetPlayerControlValueReadsTheCharactersPadOrAnswersZero)
{
    for (const char* file : {"Open.logo", "Private.logo"}) {
        WriteScript(file, PressingPadScript(PAD_DOWN, std::string(file) == "Private.logo"));
        ASSERT_NE(StartCharacter(scene, file), nullptr) << RawOutput();
    }
    PollInputDevices();
    Pass();
    const size_t before = Output().size();
    WriteScript("Reader.logo", "_Print [\"open \" _GetPlayerControlValue ( _GetPlayerAt 0 ) _Down]\n"
                               "_Print [\"up \" _GetPlayerControlValue ( _GetPlayerAt 0 ) _Up]\n"
                               "_Print [\"private \" _GetPlayerControlValue ( _GetPlayerAt 1 ) _Down]\n"
                               "_Print [\"nobody \" _GetPlayerControlValue processid _Down]\n");
    SCRIPT* reader = level->Restart(STRING("Reader.logo"));
    ASSERT_NE(reader, nullptr) << RawOutput();
    ASSERT_TRUE(reader->Run(MainVMThread)) << RawOutput();
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"open 1.000000", "up 0.000000", "private 0", "nobody 0"}))
        << RawOutput();
    SCENE_ARGS wrong;
    wrong.Integer(0, 1).Integer(1, 3);
    EXPECT_FALSE(CallRow("_GetPlayerControlValue", wrong));
}
