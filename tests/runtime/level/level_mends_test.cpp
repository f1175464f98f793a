// The level's clean refusals: a "static" object without a mesh, node
// names longer than the level keeps, objects without a mesh in a ray cast,
// and a level made while the arena is full (its node modifier cannot be
// made: the level keeps working on its registry alone); the rows that
// forward to the level's scene; the F11 light dump and the path finder's
// door faces drawn while F11 is held.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/scene/bitmaps/bitmap.h"
#include "engine/scene/materials/material_standard.h"
#include "engine/scene/textures/texture.h"
#include "platform/window.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/script/memory/arena.h"
#include "tests/runtime/scene/scene_fakes.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/level/node_modifier_fixture.h"

namespace {

class LevelMendsTest : public NodeModifierTest {
protected:
    bool SetMesh(LEVEL* target, const char* file)
    {
        LEVEL_ARGS args;
        args.Text(0, file);
        return CallLevel(target, "_SetMesh", args.values);
    }
};

TEST_F(LevelMendsTest, AStaticObjectWithoutAMeshGivesTheWorldNothing)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddObject(file, "static");
    AddNode(file, "room");
    SaveLevelFile("bare.qz", file);
    ASSERT_TRUE(SetMesh(level, "bare.qz")) << RawOutput();
    auto& physic = static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic());
    ASSERT_EQ(level->staticNodes.size(), 1);
    EXPECT_EQ(static_cast<qzcObject*>(level->FirstStatic())->GetMesh(), nullptr);
    EXPECT_TRUE(physic.GetStaticMeshes().empty());
    EXPECT_NE(level->FindMesh("room"), nullptr);
}

TEST_F(LevelMendsTest, NodeNamesLongerThanTheLevelKeepsAreNotRegistered)
{
    struct CASE {
        size_t length;
        bool registered;
    };
    const CASE cases[] = {{LEVEL::kMaxNameBytes, true}, {LEVEL::kMaxNameBytes + 1, false}, {4000, false}};
    for (const CASE& c : cases) {
        const std::string name(c.length, 'w');
        qztPtr<qzcScene> file(NewEngineScene());
        AddNode(AddNode(file, "hall"), name.c_str());
        SaveLevelFile("long.qz", file);
        const size_t before = Output().size();
        ASSERT_TRUE(SetMesh(level, "long.qz")) << c.length;
        EXPECT_EQ(level->FindMesh(name.c_str()) != nullptr, c.registered) << c.length;
        EXPECT_NE(level->FindMesh("hall"), nullptr) << c.length;
        const std::vector<std::string> out = OutputSince(before);
        if (c.registered) {
            EXPECT_TRUE(out.empty()) << c.length;
        } else {
            ASSERT_EQ(out.size(), 3u) << c.length;
            EXPECT_EQ(out[0], "Warning : Node name too long : ");
            EXPECT_EQ(out[1], std::string(64, 'w'));
        }
    }
}

TEST_F(LevelMendsTest, ObjectsWithoutAMeshAreLeftOutOfARayCast)
{
    // An object made by the modifier has no mesh until a dynamic mesh is
    // set; an object of a level file may have none either.
    qztPtr<qzcScene> file(NewEngineScene());
    AddObject(file, "empty")->SetFlag(qzNODE_VISIBLE, 1);
    SaveLevelFile("empty.qz", file);
    ASSERT_TRUE(SetMesh(level, "empty.qz"));
    Text(0, "made");
    ASSERT_TRUE(Row(Modifier(), "_CreateObject"));
    qzcNode* made = Modifier()->FindScene("made");
    ASSERT_NE(made, nullptr);
    made->Link(scene->GetEngineScene());
    made->SetFlag(qzNODE_VISIBLE, 1);
    scene->GetEngineScene()->Update(1);
    Point(0, -10, 0, 0);
    Point(1, 20, 0, 0);
    MainVMThread->result.Clear();
    EXPECT_TRUE(Row(Modifier(), "_RayCast"));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE));
    ClearArguments();
}

TEST_F(LevelMendsTest, ALevelMadeWithAFullArenaWorksWithoutItsModifier)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    SaveLevelFile("room.qz", file);
    LEVEL* full = nullptr;
    {
        // Fill the arena with held points until an allocation fails.
        FIRST_REFERENCE_LIST filler;
        for (;;) {
            POINT_3* point = POINT_3::New(qzsPoint3f(0, 0, 0));
            if (!point)
                break;
            SCRIPT_VALUE& slot = filler.GetList().At(filler.GetList().AddSlot());
            slot.SetObject(point);
        }
        full = new LEVEL(scene);
        EXPECT_EQ(full->nodeModifier, nullptr);
    }
    ASSERT_TRUE(SetMesh(full, "room.qz")) << RawOutput();
    EXPECT_NE(full->FindMesh("room"), nullptr);
    LEVEL_ARGS none;
    EXPECT_FALSE(CallLevel(full, "_GetNodeModifier", none.values));
    LEVEL_ARGS room;
    room.Text(0, "room");
    EXPECT_FALSE(CallLevel(full, "_SetNodeToModifier", room.values));
    full->Reset();
    EXPECT_EQ(full->registry.size(), 0);
    full->DeleteLater();
    FlushDeletedObjects();
}

// A level script's character and object rows reach its scene: the look-ups
// answer what the scene holds, the removals take the member out of the
// scene's list and say so, as the Scene rows do, when there is none.
TEST_F(LevelMendsTest, TheCharacterAndObjectRowsForwardToTheScene)
{
    WriteScript("m.logo", "\n");
    auto* hero = new TRACE_CHARACTER("hero");
    ASSERT_TRUE(hero->RunScript("m.logo"));
    scene->AddPlayer(hero);
    auto* box = new TRACE_OBJECT("box");
    ASSERT_TRUE(box->RunScript("m.logo"));
    scene->objects.push_back(box);

    struct CASE {
        const char* exists;
        const char* remove;
        SCRIPTABLE* member;
        const char* missing;
    };
    for (const CASE& c : {CASE{"_IsPlayerExist", "_RemovePlayer", hero, "Player doesn't exist"},
                          CASE{"_IsObjectExist", "_RemoveObject", box, "Object doesn't exist"}}) {
        SCOPED_TRACE(c.remove);
        LEVEL_ARGS args;
        args.values[0].SetProcessID(c.member->GetProcess());
        ASSERT_TRUE(CallLevel(level, c.exists, args.values));
        EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
        EXPECT_TRUE(MainVMThread->result.GetBoolean());
        ASSERT_TRUE(CallLevel(level, c.remove, args.values));
        ASSERT_TRUE(CallLevel(level, c.exists, args.values));
        EXPECT_FALSE(MainVMThread->result.GetBoolean());
        const size_t before = Output().size();
        EXPECT_FALSE(CallLevel(level, c.remove, args.values));
        EXPECT_EQ(OutputSince(before), std::vector<std::string>{c.missing});
        // Anything but a process fails at once.
        LEVEL_ARGS wrong;
        wrong.Number(0, 1.0f);
        EXPECT_FALSE(CallLevel(level, c.exists, wrong.values));
        EXPECT_FALSE(CallLevel(level, c.remove, wrong.values));
    }
    EXPECT_TRUE(scene->characters.empty());
    EXPECT_TRUE(scene->objects.empty());
    FlushDeletedObjects();
}

} // namespace

namespace {

// While F11 is held, each frame of the level writes the node modifier's
// lights by name and then every light under the scene's engine scene to
// the debugger output; without F11, nothing.
TEST_F(LevelMendsTest, F11WritesTheLevelsAndTheScenesLights)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    auto* lamp = static_cast<qzcNode*>(qzCreate(qzCLASS_Light));
    lamp->SetName("lamp");
    lamp->Link(file);
    SaveLevelFile("lit.qz", file);
    ASSERT_TRUE(SetMesh(level, "lit.qz")) << RawOutput();
    ASSERT_NE(level->FindMesh("lamp"), nullptr);
    auto* sun = static_cast<qzcNode*>(qzCreate(qzCLASS_Light));
    sun->SetName("sun");
    scene->AttachNode(sun);

    // The level's frame as the scene runs it, the key state read from the
    // events first.
    size_t before = RawOutput().size();
    platform::PumpEventsForKeys();
    level->UpdateFrame();
    EXPECT_EQ(RawOutput().find("Light : ", before), std::string::npos);
    PressKey(SDL_SCANCODE_F11, true);
    platform::PumpEventsForKeys();
    before = RawOutput().size();
    level->UpdateFrame();
    PressKey(SDL_SCANCODE_F11, false);
    platform::PumpEventsForKeys();
    const std::string said = RawOutput().substr(before);
    const size_t own = said.find("Light : lamp\n");
    const size_t first = said.find("Scene Light : lamp\n");
    const size_t second = said.find("Scene Light : sun\n");
    ASSERT_NE(own, std::string::npos) << said;
    ASSERT_NE(first, std::string::npos) << said;
    ASSERT_NE(second, std::string::npos) << said;
    EXPECT_LT(own, first);
    EXPECT_EQ(said.find("Light : room"), std::string::npos);
}

// While F11 is held, asking a node's heading draws one red line from the
// node 100 units along its turned y axis; without F11, nothing.
TEST_F(LevelMendsTest, F11DrawsTheHeadingOfANode)
{
    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    AddNode(file, "lamp");
    SaveLevelFile("heading.qz", file);
    ASSERT_TRUE(SetMesh(level, "heading.qz")) << RawOutput();
    qzcNode* lamp = level->FindMesh("lamp");
    ASSERT_NE(lamp, nullptr);
    qzsMatrix3x4 m(1.0f);
    // A quarter turn about z: (0, 1, 0) goes to (-1, 0, 0).
    m.i() = qzsPoint3f(0.0f, 1.0f, 0.0f);
    m.j() = qzsPoint3f(-1.0f, 0.0f, 0.0f);
    m.k() = qzsPoint3f(0.0f, 0.0f, 1.0f);
    m.o() = qzsPoint3f(1.0f, 2.0f, 3.0f);
    lamp->SetXformTM(m);
    scene->GetEngineScene()->Update(1);
    static qzcLines* active = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass())));
    active = lines.get();
    SetDebugLinesSource([] { return active; });
    LEVEL_ARGS args;
    args.Text(0, "lamp");
    platform::PumpEventsForKeys();
    ASSERT_TRUE(CallLevel(level, "_GetNodeOrientation", args.values));
    EXPECT_NEAR(MainVMThread->result.AsFloat(), 90.0, 1e-3);
    EXPECT_EQ(lines->GetLineList().count, 0);
    PressKey(SDL_SCANCODE_F11, true);
    platform::PumpEventsForKeys();
    ASSERT_TRUE(CallLevel(level, "_GetNodeOrientation", args.values));
    PressKey(SDL_SCANCODE_F11, false);
    platform::PumpEventsForKeys();
    SetDebugLinesSource(nullptr);
    active = nullptr;
    ASSERT_EQ(lines->GetLineList().count, 1);
    const qzsLineEntry* entry = lines->GetLineList().first;
    ASSERT_EQ(entry->segments.size(), 1u);
    const auto& segment = entry->segments[0];
    EXPECT_NEAR(segment.from.x, 1.0f, 1e-4f);
    EXPECT_NEAR(segment.from.y, 2.0f, 1e-4f);
    EXPECT_NEAR(segment.from.z, 3.0f, 1e-4f);
    EXPECT_NEAR(segment.to.x, -99.0f, 1e-3f);
    EXPECT_NEAR(segment.to.y, 2.0f, 1e-3f);
    EXPECT_NEAR(segment.to.z, 3.0f, 1e-3f);
    EXPECT_EQ(segment.color.r, 255);
    EXPECT_EQ(segment.color.g, 0);
    EXPECT_EQ(segment.color.b, 0);
}

// The level's frame runs the path finder's developer display: while F11
// is held every door face is drawn as a closed green line, and each press
// turns the display of the finder's zones over; without F11, nothing.
TEST_F(LevelMendsTest, F11DrawsThePathFindersDoorFacesEveryFrameOfTheLevel)
{
    const float boxes[2][6] = {{0, 100, 0, 100, 0, 100}, {90, 200, -10, 110, -10, 110}};
    for (int i = 0; i < 2; ++i) {
        auto* zone = static_cast<ZONE*>(ZONE::Create());
        ASSERT_NE(zone, nullptr);
        level->zones.push_back(zone);
        zone->name.AppendUtf8(i ? "b" : "a");
        const float* b = boxes[i];
        for (const qzsPoint3f& p : {qzsPoint3f(b[0], b[2], b[4]), qzsPoint3f(b[1], b[2], b[4]),
                                    qzsPoint3f(b[1], b[3], b[4]), qzsPoint3f(b[0], b[3], b[4])})
            zone->points.add(p);
        zone->depth = b[5] - b[4];
        zone->Rebuild();
        level->pathFinder->AddZone(zone);
    }
    level->pathFinder->projection = 0;
    level->pathFinder->PrecalcZones();
    const std::vector<FACE>& faces = level->pathFinder->doorFaces.faces;
    ASSERT_FALSE(faces.empty());

    static qzcLines* active = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass())));
    active = lines.get();
    SetDebugLinesSource([] { return active; });
    platform::PumpEventsForKeys();
    level->UpdateFrame();
    EXPECT_EQ(lines->GetLineList().count, 0);
    bool hidden[2] = {};
    for (int press = 0; press < 2; ++press) {
        lines->RemoveAllLines();
        PressKey(SDL_SCANCODE_F11, true);
        platform::PumpEventsForKeys();
        level->UpdateFrame();
        PressKey(SDL_SCANCODE_F11, false);
        platform::PumpEventsForKeys();
        level->UpdateFrame();
        // Both zones are open: they show or hide together, the other way at
        // each press.
        EXPECT_EQ(level->zones[0]->hidden, level->zones[1]->hidden);
        hidden[press] = level->zones[0]->hidden != 0;
        // One closed line a face, each corner to the next and the last back
        // to the first, in green.
        ASSERT_EQ(lines->GetLineList().count, int32_t(faces.size()));
        size_t f = 0;
        for (const qzsLineEntry* entry = lines->GetLineList().first; entry; entry = entry->next, ++f) {
            const std::vector<qzsPoint3f>& corners = faces[f].points;
            ASSERT_EQ(entry->segments.size(), corners.size()) << f;
            for (size_t k = 0; k < corners.size(); ++k) {
                EXPECT_EQ(entry->segments[k].from, corners[k]) << f << " " << k;
                EXPECT_EQ(entry->segments[k].to, corners[(k + 1) % corners.size()]) << f << " " << k;
                EXPECT_EQ(entry->segments[k].color.g, 255) << f << " " << k;
                EXPECT_EQ(entry->segments[k].color.r, 0) << f << " " << k;
            }
        }
    }
    EXPECT_NE(hidden[0], hidden[1]);
    SetDebugLinesSource(nullptr);
    active = nullptr;
}

// A level file whose material's texture names an image outside the data
// folder (the file is there, beside it): the level loads, and the image is
// never opened, its name refused with the message.
TEST_F(LevelMendsTest, ALevelFilesTextureOutsideTheDataFolderIsNotOpened)
{
    // A 1 x 1 uncompressed true-colour image: the 18-byte header, one pixel.
    const std::string image = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 1, 2, 3, 4};
    const std::filesystem::path root(GetDataRoot());
    const std::string outsideName = root.filename().string() + "-outside.tga";
    const std::filesystem::path outside = root.parent_path() / outsideName;
    std::ofstream(outside, std::ios::binary) << image;

    qztPtr<qzcScene> file(NewEngineScene());
    AddNode(file, "room");
    qzcObject* box = AddObject(file, "box");
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    bitmap->SetName(("../" + outsideName).c_str());
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    texture->SetName("outside");
    texture->SetBitmap(bitmap);
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName("Outside");
    material->GetMapInfo().add(qzsMapInfoV2{1, 0, qzTexAddr(1), qzTexAddr(1)});
    material->GetTextures().add(texture);
    box->GetMaterials().add(material);
    SaveLevelFile("outside.qz", file);

    ASSERT_TRUE(SetMesh(level, "outside.qz")) << RawOutput();
    auto* loaded = static_cast<qzcObject*>(level->FindMesh("box"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetMaterials().size(), 1);
    auto* loadedMaterial = static_cast<qzcMaterialStandard*>(loaded->GetMaterials()[0]);
    ASSERT_EQ(loadedMaterial->GetTextures().size(), 1);
    auto* loadedTexture = static_cast<qzcTexture*>(loadedMaterial->GetTextures()[0]);
    ASSERT_NE(loadedTexture->GetBitmap(), nullptr);
    const size_t before = RawOutput().size();
    EXPECT_EQ(static_cast<qzcBitmap*>(loadedTexture->GetBitmap())->GetBits(0), nullptr);
    const std::string said = RawOutput().substr(before);
    EXPECT_NE(said.find("Texture : name refused"), std::string::npos) << said;
    EXPECT_NE(said.find(outsideName), std::string::npos) << said;
    std::filesystem::remove(outside);
}

} // namespace
