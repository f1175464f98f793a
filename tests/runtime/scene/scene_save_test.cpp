// The playable scene's save record: its bytes against the layout written
// out here by hand, a scene with members saved and read back by a new
// scene the scene's class makes (the one of its name replaced), the legacy
// camera block, cameras outside the list, objects hanging under other
// objects, characters hanging where no load could find them (the save
// stops and `_SaveData` keeps the earlier file), level cameras without a
// level, render targets that are unknown, ordinary or named before the
// renderer runs, and damaged streams refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/game/engine/developer_dumps.h"
#include "runtime/level/level.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/node_modifier.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/dialog.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/gc_stress.h"

namespace {

// Bytes of a save stream as the layout gives them: little-endian words,
// tags named by their four characters (most significant first).
struct BYTES {
    std::vector<uint8_t> bytes;

    BYTES& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    BYTES& Tag(const char* four)
    {
        return U32(uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
                   uint32_t(uint8_t(four[2])) << 8 | uint32_t(uint8_t(four[3])));
    }
    BYTES& F32(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return U32(word);
    }
    BYTES& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // A string: its bytes and a NUL.
    BYTES& Text(const char* text)
    {
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    // A `STRING`: the unit count, then 16-bit units (ASCII here).
    BYTES& Units(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c; ++c) {
            bytes.push_back(uint8_t(*c));
            bytes.push_back(0);
        }
        return *this;
    }
    BYTES& Raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

std::vector<uint8_t> Bytes(IO_MEM& io) { return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize()); }

std::vector<uint8_t> TagBytes(const char* four) { return BYTES().Tag(four).bytes; }

// Where the bytes first (or last) hold the pattern at or after `from`;
// npos when nowhere.
size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, bool last = false, size_t from = 0)
{
    size_t found = std::string::npos;
    for (size_t i = from; i + pattern.size() <= bytes.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + long(i))) {
            found = i;
            if (!last)
                return found;
        }
    return found;
}

std::vector<uint8_t> Splice(const std::vector<uint8_t>& bytes, size_t at, size_t removed, const std::vector<uint8_t>& put)
{
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + long(at));
    out.insert(out.end(), put.begin(), put.end());
    out.insert(out.end(), bytes.begin() + long(at + removed), bytes.end());
    return out;
}

class SceneSaveTest : public CharacterTest {
public:
    // One main-loop pass.
    void Step() { Pass(); }

protected:
    // A loaded process finds its script by its owner's name.
    void SetUp() override
    {
        CharacterTest::SetUp();
        WriteScript("S", "_Print \"scene again\"\n");
    }
    // The scene saved whole, as `_SaveData` saves a value naming its
    // process: the process's header and full form, the scene inside.
    std::vector<uint8_t> SaveGame(SCENE* saved)
    {
        FIRST_REFERENCE_LIST list;
        IO_MEM io;
        EXPECT_TRUE(SaveProcessID(saved->GetProcess(), &io, &list)) << RawOutput();
        return Bytes(io);
    }
    // A new scene made by the scene's class from the bytes; null when
    // refused (what was made goes between frames).
    // Read from a file, as `_LoadData` reads a save.
    SCENE* LoadGame(const std::vector<uint8_t>& bytes)
    {
        ClearRemapTables();
        Root().Write("load.sav", std::string(bytes.begin(), bytes.end()));
        IO_FILE in(Root().File("load.sav").c_str(), false);
        PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
        NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
        if (!owner)
            return nullptr;
        EXPECT_EQ(owner->GetClassRegistration(), &SceneRegistration);
        return static_cast<SCENE*>(owner);
    }
    // The lines printed since `before` that start with "SCENE : ".
    std::vector<std::string> SceneLines(size_t before) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : OutputSince(before))
            if (line.rfind("SCENE : ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Refused, with the line.
    void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& line)
    {
        const size_t before = Output().size();
        EXPECT_EQ(LoadGame(bytes), nullptr);
        const std::vector<std::string> lines = SceneLines(before);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << RawOutput();
        FlushDeletedObjects();
    }
    // A member made by a "Scene" row running the script written here.
    void Member(const char* row, const char* file, const char* source)
    {
        WriteScript(file, source);
        SCENE_ARGS args;
        args.Text(0, file);
        ASSERT_TRUE(CallScene(scene, row, args.values)) << row << RawOutput();
    }
    OBJECT* MakeObject()
    {
        const size_t count = scene->objects.size();
        Member("_CreateObject", "O.logo", "_Print \"object up\"\n");
        return scene->objects.size() > count ? static_cast<OBJECT*>(scene->objects.back()) : nullptr;
    }
    // A second camera of the scene with fields of its own.
    qzcCamera* AddCamera(float near, const qzsRect& view)
    {
        qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
        camera->SetClipNear(near);
        camera->SetViewport(view);
        scene->AddCamera(camera.get());
        return camera.get();
    }
};

// A scene without a level: every item of the layout, in order, and no
// level block.
TEST_F(SceneSaveTest, ASceneWithoutALevelWritesTheLayoutByteForByte)
{
    qzcCamera* camera = scene->cameras[0];
    camera->SetClipNear(2.5f);
    camera->SetClipFar(900.0f);
    camera->SetAspectRatio(1.5f);
    camera->SetViewport(qzsRect(0.0f, 0.25f, 0.5f, 1.0f));
    camera->SetFlags(qzFlags(0x1234u));
    scene->creationStamp = int64_t((uint64_t(5) << 32) | 0xFFFFFFF9u);
    scene->frozen = 1;
    scene->lastRayPoint[0] = 1.0f;
    scene->lastRayPoint[1] = 2.0f;
    scene->lastRayPoint[2] = 3.0f;
    qzsColor32 ambient(0.25f, 0.5f, 0.75f);
    ambient.a = 0.125f;
    scene->GetEngineScene()->SetAmbient(ambient);
    scene->GetEngineScene()->SetBackgroundColor(qzsColor8(0x10, 0x20, 0x30, 0xFF));
    scene->GetEngineScene()->SetFlags(qzFlags(28u));
    scene->GetInterfaceScene()->SetFlags(qzFlags(16u));
    scene->padStart.id = int32_t(CreateNamedEvent(STRING("go")));

    // The process and the reverb are written in full once: the record
    // below names them short.
    FIRST_REFERENCE_LIST saved;
    IO_MEM first;
    ASSERT_TRUE(SaveProcessID(scene->GetProcess(), &first, &saved));
    IO_MEM base;
    ASSERT_TRUE(scene->SCRIPTABLE::Save(base, &saved));
    IO_MEM io;
    ASSERT_TRUE(scene->Save(io, &saved)) << RawOutput();

    BYTES expected;
    expected.Tag("SUPE").Raw(Bytes(base));
    expected.Tag("DAT2").U32(0).U32(1);
    expected.F32(2.5f).F32(900.0f).F32(1.5f).F32(0.0f).F32(0.25f).F32(0.5f).F32(1.0f).U32(0x1234).Tag("NREN");
    expected.Tag("DAT_").U32(5).U32(0xFFFFFFF9u).Units("S");
    expected.Tag("O_ID").U32(scene->reverb->GetIdHigh()).U32(scene->reverb->GetIdLow()).Tag("END_");
    expected.Tag("YPEV").Units("go").Tag("NMEV").Tag("NREV");
    expected.Byte(1).F32(1.0f).F32(2.0f).F32(3.0f);
    expected.F32(0.125f).F32(0.25f).F32(0.5f).F32(0.75f);
    expected.U32(0xFFFFFFFFu);
    expected.U32(0).U32(0).U32(0).U32(0).Tag("NLEV").U32(0).U32(0);
    // Blue, green, red, alpha from the low byte up; the clear flags words.
    expected.Tag("DAT4").U32(0xFF102030u).U32(28).U32(16);
    expected.Tag("END_");
    EXPECT_EQ(Bytes(io), expected.bytes);
}

// A scene with characters, an interface, interactive objects, a dialogue,
// two viewports and a render target comes back field by field in a new
// scene that replaces the one of its name.
TEST_F(SceneSaveTest, ASceneWithMembersComesBackFieldByField)
{
    PLAYER* walker = MakeSkinned();
    PLAYER* watcher = MakeSkinned();
    ASSERT_NE(walker, nullptr) << RawOutput();
    ASSERT_NE(watcher, nullptr) << RawOutput();
    Member("_CreateInterface", "menu.logo", "_Print \"menu up\"\n");
    Member("_CreateDialog", "talk.logo", "_Print \"talk up\"\n");
    OBJECT* crate = MakeObject();
    ASSERT_NE(crate, nullptr);
    scene->AttachNode(crate->node.get());
    OBJECT* loose = MakeObject();
    ASSERT_NE(loose, nullptr);
    UnlinkNode(loose->node.get());

    qzcCamera* second = AddCamera(4.0f, qzsRect(0.5f, 0.0f, 1.0f, 0.5f));
    SCENE_ARGS mirror;
    mirror.Text(0, "mirror");
    ASSERT_TRUE(CallScene(scene, "_CreateTextureRender", mirror.values)) << RawOutput();
    SCENE_ARGS target;
    target.Integer(0, 1).Text(1, "mirror");
    ASSERT_TRUE(CallScene(scene, "_SetCameraRenderTarget", target.values)) << RawOutput();
    ASSERT_TRUE(scene->AssignCamera(1, walker->GetFollowCamera()));
    qztPtr<qzcCamera> elsewhere(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    watcher->GetFollowCamera()->SetCamera(elsewhere.get());
    scene->mouseStart.id = int32_t(CreateNamedEvent(STRING("click")));
    scene->restore.id = int32_t(CreateNamedEvent(STRING("back")));
    scene->lastRayPoint[1] = -7.5f;
    scene->GetEngineScene()->SetAmbient(qzsColor32(0.5f, 0.25f, 1.0f));
    scene->GetEngineScene()->SetBackgroundColor(qzsColor8(200, 100, 50, 255));
    scene->GetEngineScene()->SetFlags(qzFlags(4u));
    scene->GetInterfaceScene()->SetFlags(qzFlags(8u));
    const int64_t stamp = scene->creationStamp;

    const std::vector<uint8_t> bytes = SaveGame(scene);
    // The watcher drives a camera outside the list: 'NCAM'.
    EXPECT_NE(Find(bytes, TagBytes("NCAM")), std::string::npos);
    const size_t count = scene->characters.size();
    SCENE* old = scene;
    SCENE* loaded = LoadGame(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    scene = loaded;

    EXPECT_NE(loaded, old);
    EXPECT_EQ(Engine().FindScene(STRING("S")), loaded);
    EXPECT_EQ(std::count(Engine().scenes.begin(), Engine().scenes.end(), old), 0);
    EXPECT_EQ(loaded->creationStamp, stamp);
    EXPECT_EQ(loaded->GetProcess()->GetOwner(), loaded);
    ASSERT_EQ(loaded->cameras.size(), 2);
    EXPECT_EQ(loaded->cameras[1]->GetClipNear(), 4.0f);
    EXPECT_EQ(loaded->cameras[1]->GetViewport().x0, 0.5f);
    EXPECT_EQ(loaded->cameras[1]->GetViewport().y1, 0.5f);
    // The look the engine scene holds: background colour and clear flags.
    const qzsColor8 background = loaded->GetEngineScene()->GetBackgroundColor();
    EXPECT_EQ(background.r, 200);
    EXPECT_EQ(background.g, 100);
    EXPECT_EQ(background.b, 50);
    EXPECT_EQ(loaded->GetEngineScene()->GetFlags().word(), 4u);
    EXPECT_EQ(loaded->GetInterfaceScene()->GetFlags().word(), 8u);
    EXPECT_EQ(loaded->cameras[0]->GetClipFar(), ABSTRACT_SCENE::kCameraFarClip);
    ASSERT_NE(loaded->cameras[1]->GetRenderTarget(), nullptr);
    EXPECT_STREQ(loaded->cameras[1]->GetRenderTarget()->GetName(), "mirror");
    EXPECT_EQ(loaded->cameras[0]->GetRenderTarget(), nullptr);
    ASSERT_EQ(loaded->textures.size(), 1);
    EXPECT_STREQ(loaded->textures[0]->GetName(), "mirror");
    ASSERT_EQ(loaded->GetEngineScene()->GetCameraCount(), 2);
    EXPECT_EQ(loaded->GetEngineScene()->GetCamera(0), loaded->cameras[0]);
    EXPECT_EQ(loaded->GetEngineScene()->GetCamera(1), loaded->cameras[1]);
    (void)second;

    ASSERT_EQ(loaded->characters.size(), count);
    for (SCENE_CHARACTER* character : loaded->characters) {
        EXPECT_EQ(character->GetClassRegistration(), &PlayerRegistration);
        EXPECT_EQ(static_cast<PLAYER*>(character)->GetScene(), loaded);
    }
    EXPECT_EQ(loaded->characters[0]->GetFollowCamera()->GetCamera(), loaded->cameras[1]);
    EXPECT_EQ(loaded->characters[1]->GetFollowCamera()->GetCamera(), nullptr);
    ASSERT_EQ(loaded->interfaces.size(), 1u);
    EXPECT_EQ(loaded->interfaces[0]->GetClassRegistration(), &GuiRegistration);
    ASSERT_EQ(loaded->dialogs.size(), 1u);
    EXPECT_EQ(loaded->dialogs[0]->GetClassRegistration(), &DialogRegistration);
    ASSERT_EQ(loaded->objects.size(), 2u);
    auto* loadedCrate = static_cast<OBJECT*>(loaded->objects[0]);
    auto* loadedLoose = static_cast<OBJECT*>(loaded->objects[1]);
    EXPECT_EQ(loadedCrate->GetScene(), loaded);
    EXPECT_EQ(loadedCrate->node->GetParent(), loaded->GetEngineScene());
    EXPECT_EQ(loadedLoose->node->GetParent(), nullptr);
    EXPECT_EQ(loaded->mouseStart.id, int32_t(FindEventByName(STRING("click"))->id));
    EXPECT_EQ(loaded->restore.id, int32_t(FindEventByName(STRING("back"))->id));
    EXPECT_EQ(loaded->padStart.id, -1);
    EXPECT_EQ(loaded->lastRayPoint[1], -7.5f);
    const qzsColor32 ambient = loaded->GetEngineScene()->GetAmbient();
    EXPECT_EQ(ambient.r, 0.5f);
    EXPECT_EQ(ambient.g, 0.25f);
    EXPECT_EQ(ambient.b, 1.0f);
    EXPECT_EQ(ambient.a, 1.0f);
    EXPECT_EQ(loaded->frozen, 0);
    EXPECT_EQ(loaded->GetLevel(), nullptr);
    ASSERT_NE(loaded->reverb, nullptr);
    EXPECT_NE(loaded->reverb, old->reverb);
}

// Interfaces re-created by a load belong to the scene being loaded, even
// in a run where no scene is active yet: their scripts reach that scene's
// natives and their panels are drawn in its overlay again.
TEST_F(SceneSaveTest, ReloadedInterfacesBelongToTheSceneBeingLoaded)
{
    WriteScript("hud.logo", "set n _GetPlayersCount\n_CreatePanel\n_SetSize 0.5 0.5\n_SetText \"hud\"\n"
                            "_CreatePanel\n_SetCurrentPanel 1\n_SetPosition 0.5 0.5 0\n_SetSize 0.25 0.25\n");
    for (int i = 0; i < 2; ++i) {
        SCENE_ARGS args;
        args.Text(0, "hud.logo");
        ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    }
    const std::vector<uint8_t> bytes = SaveGame(scene);
    // A new run: no scene is active while the save loads.
    Engine().activeScene = nullptr;
    SCENE* loaded = LoadGame(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    scene = loaded;
    Engine().activeScene = loaded;
    ASSERT_EQ(loaded->interfaces.size(), 2u);
    Step();
    qzcScene* overlay = loaded->GetInterfaceScene();
    auto inOverlay = [overlay](const qzcReference* frame) {
        for (int32_t i = 0; i < overlay->GetFrameCount(); ++i)
            if (overlay->GetFrame(i) == frame)
                return true;
        return false;
    };
    for (SCRIPTABLE* member : loaded->interfaces) {
        auto* hud = static_cast<G_U_I*>(member);
        EXPECT_EQ(hud->owner, loaded);
        ASSERT_EQ(hud->GetPanelCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_NE(hud->GetPanel(i)->flags & PANEL::kPictureShown, 0u) << i;
            EXPECT_TRUE(inOverlay(hud->GetPanel(i)->GetPicture())) << i;
        }
    }
}

// Scenes named apart from their script come back with the script they were
// created with and their own name, and so again from a save of the loaded
// scene.
TEST_F(SceneSaveTest, ScenesNamedApartFromTheirScriptComeBackWithThatScript)
{
    const struct {
        const char* name;
        const char* script;
    } cases[] = {{"Yard", "Yard.logo"}, {"Hall", "big_hall.logo"}};
    for (const auto& c : cases) {
        WriteScript(c.script, std::string("set from \"") + c.script + "\"\n");
        SCENE* made = MakeScene(c.name, c.script);
        ASSERT_NE(made, nullptr) << c.name << RawOutput();
        SCENE* loaded = made;
        for (int generation = 0; generation < 2; ++generation) {
            loaded = LoadGame(SaveGame(loaded));
            ASSERT_NE(loaded, nullptr) << c.name << " " << generation << RawOutput();
            EXPECT_EQ(Engine().FindScene(STRING(c.name)), loaded) << c.name;
            auto name = loaded->GetName().ToUtf8();
            EXPECT_STREQ(name.get(), c.name);
            auto script = loaded->GetScriptName().ToUtf8();
            EXPECT_STREQ(script.get(), c.script);
        }
    }
}

// A writer that put its cameras in the legacy place: seven floats each,
// no flags, no render target.
TEST_F(SceneSaveTest, ALegacyCameraBlockOfSevenFloatsReads)
{
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t legacy = Find(bytes, BYTES().U32(0xFFFFFFFFu).U32(0).bytes, true);
    ASSERT_NE(legacy, std::string::npos);
    BYTES cameras;
    cameras.U32(2);
    cameras.F32(1.0f).F32(2.0f).F32(0.5f).F32(0.0f).F32(0.0f).F32(0.5f).F32(1.0f);
    cameras.F32(3.0f).F32(4.0f).F32(2.0f).F32(0.5f).F32(0.0f).F32(1.0f).F32(1.0f);
    SCENE* loaded = LoadGame(Splice(bytes, legacy, 4, cameras.bytes));
    ASSERT_NE(loaded, nullptr) << RawOutput();
    scene = loaded;
    ASSERT_EQ(loaded->cameras.size(), 2);
    EXPECT_EQ(loaded->cameras[0]->GetClipNear(), 1.0f);
    EXPECT_EQ(loaded->cameras[0]->GetClipFar(), 2.0f);
    EXPECT_EQ(loaded->cameras[0]->GetAspectRatio(), 0.5f);
    EXPECT_EQ(loaded->cameras[0]->GetViewport().x1, 0.5f);
    EXPECT_EQ(loaded->cameras[1]->GetClipNear(), 3.0f);
    EXPECT_EQ(loaded->cameras[1]->GetViewport().x0, 0.5f);
    EXPECT_EQ(loaded->cameras[1]->GetRenderTarget(), nullptr);
    ASSERT_EQ(loaded->GetEngineScene()->GetCameraCount(), 2);
    EXPECT_EQ(loaded->GetEngineScene()->GetCamera(0), loaded->cameras[0]);
}

// An object hanging under another object's node is written 'AUTO' and
// left where its own load put it.
TEST_F(SceneSaveTest, AnObjectUnderAnotherObjectIsLeftWhereItIs)
{
    OBJECT* crate = MakeObject();
    OBJECT* lid = MakeObject();
    ASSERT_NE(lid, nullptr);
    scene->AttachNode(crate->node.get());
    lid->node->Link(crate->node.get());
    const std::vector<uint8_t> bytes = SaveGame(scene);
    EXPECT_NE(Find(bytes, TagBytes("AUTO")), std::string::npos);
    SCENE* loaded = LoadGame(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    scene = loaded;
    ASSERT_EQ(loaded->objects.size(), 2u);
    EXPECT_EQ(static_cast<OBJECT*>(loaded->objects[0])->node->GetParent(), loaded->GetEngineScene());
    EXPECT_EQ(static_cast<OBJECT*>(loaded->objects[1])->node->GetParent(), nullptr);
}

// A character hanging under a node of a character's node modifier is
// written 'PLAY' with that character and the node's name.
TEST_F(SceneSaveTest, ACharacterUnderAnotherCharactersNodeNamesBoth)
{
    PLAYER* rider = MakeSkinned();
    PLAYER* horse = MakeSkinned();
    ASSERT_NE(horse, nullptr) << RawOutput();
    qztPtr<qzcNode> saddle(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    saddle->SetName("saddle");
    horse->nodeModifier->AddScene(saddle.get());
    saddle->Link(scene->GetEngineScene());
    rider->rootNode->Link(saddle.get());
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t play = Find(bytes, TagBytes("PLAY"), true);
    ASSERT_NE(play, std::string::npos);
    // The horse's process, short (written in full in the character list),
    // then the name.
    const std::vector<uint8_t> tail(bytes.begin() + long(play) + 4, bytes.end());
    EXPECT_EQ(Find(tail, TagBytes("O_ID")), 0u);
    EXPECT_EQ(Find(tail, BYTES().Text("saddle").bytes), 12u);
}

// A character hanging under a node no load could find stops the save;
// through `_SaveData` the earlier save file stays as it was.
TEST_F(SceneSaveTest, ACharacterUnderAForeignNodeStopsTheSaveAndKeepsTheEarlierFile)
{
    PLAYER* rider = MakeSkinned();
    ASSERT_NE(rider, nullptr) << RawOutput();
    SCENE_ARGS args;
    args.Text(0, "game.sav").Process(1, scene->GetProcess());
    ASSERT_TRUE(Call(core_natives::SaveData, args.values)) << RawOutput();
    ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_BOOLEAN));
    ASSERT_TRUE(MainVMThread->result.GetBoolean());
    const std::string earlier = Root().Read("game.sav");
    ASSERT_FALSE(earlier.empty());

    OBJECT* post = MakeObject();
    scene->AttachNode(post->node.get());
    rider->rootNode->Link(post->node.get());
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    const size_t before = Output().size();
    EXPECT_FALSE(SaveProcessID(scene->GetProcess(), &io, &saved));
    const std::vector<std::string> out = OutputSince(before);
    EXPECT_NE(std::find(out.begin(), out.end(), "!!!! hierachy pb !!!! can't save!!!!"), out.end()) << RawOutput();

    ASSERT_TRUE(Call(core_natives::SaveData, args.values)) << RawOutput();
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(Root().Read("game.sav"), earlier);
}

// A save that cannot be written says why: here an interface whose script
// failed to compile, listed without one. Both `_SaveData` and a save of
// the developer keys or `_PostSaveData` name it; the earlier file stays.
TEST_F(SceneSaveTest, AFailedSaveNamesWhatFailed)
{
    WriteScript("broken.logo", "set = =\n");
    SCENE_ARGS member;
    member.Text(0, "broken.logo");
    CallScene(scene, "_CreateInterface", member.values);
    ASSERT_EQ(scene->interfaces.size(), 1u);
    const std::string why = "(G_U_I \"broken.logo\", whose script did not compile)";

    Root().Write("game.sav", "earlier");
    SCENE_ARGS args;
    args.Text(0, "game.sav").Process(1, scene->GetProcess());
    size_t before = Output().size();
    ASSERT_TRUE(Call(core_natives::SaveData, args.values)) << RawOutput();
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    std::vector<std::string> out = OutputSince(before);
    EXPECT_NE(std::find(out.begin(), out.end(), "_SaveData: cannot write \"game.sav\" " + why), out.end())
        << RawOutput();
    EXPECT_EQ(Root().Read("game.sav"), "earlier");

    before = Output().size();
    SCRIPT_VALUE value;
    value.SetProcessID(scene->GetProcess());
    EXPECT_FALSE(WriteSaveFile("game.sav", value));
    out = OutputSince(before);
    EXPECT_NE(std::find(out.begin(), out.end(), "Save failed, previous file kept : game.sav " + why), out.end())
        << RawOutput();
    EXPECT_EQ(Root().Read("game.sav"), "earlier");
}

// Level cameras without a level refuse the stream; so does a follow
// camera index outside the camera list.
TEST_F(SceneSaveTest, LevelCamerasWithoutALevelAndCameraIndicesOutsideTheListAreRefused)
{
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t end = Find(bytes, BYTES().Tag("NLEV").U32(0).U32(0).Tag("DAT4").bytes, true);
    ASSERT_NE(end, std::string::npos);
    const size_t endTag = end + 12;
    ExpectRefused(Splice(bytes, endTag, 0, BYTES().Tag("DAT3").U32(0).U32(0).bytes),
                  "SCENE : level cameras without a level in the save");

    PLAYER* walker = MakeSkinned();
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(scene->AssignCamera(0, walker->GetFollowCamera()));
    std::vector<uint8_t> withCharacter = SaveGame(scene);
    // The scene's 'YCAM' follows the end of the character's process.
    const size_t index = Find(withCharacter, BYTES().Tag("END_").Tag("YCAM").U32(0).bytes, true);
    ASSERT_NE(index, std::string::npos);
    withCharacter[index + 8] = 1;
    ExpectRefused(withCharacter, "SCENE : camera index out of range in the save");
}

// A save written before scenes kept their look (no 'DAT4') loads, with the
// look a new scene has.
TEST_F(SceneSaveTest, ASaveWithoutTheLookLoadsWithANewScenesLook)
{
    const qzsColor8 fresh = scene->GetEngineScene()->GetBackgroundColor();
    const uint32_t freshFlags = scene->GetEngineScene()->GetFlags().word();
    scene->GetEngineScene()->SetBackgroundColor(qzsColor8(1, 2, 3, 255));
    scene->GetEngineScene()->SetFlags(qzFlags(freshFlags ^ 4u));
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t look = Find(bytes, TagBytes("DAT4"), true);
    ASSERT_NE(look, std::string::npos);
    SCENE* loaded = LoadGame(Splice(bytes, look, 16, {}));
    ASSERT_NE(loaded, nullptr) << RawOutput();
    scene = loaded;
    EXPECT_EQ(uint32_t(loaded->GetEngineScene()->GetBackgroundColor()), uint32_t(fresh));
    EXPECT_EQ(loaded->GetEngineScene()->GetFlags().word(), freshFlags);
}

// A render target name the renderer does not know, or that names an
// ordinary texture, leaves the camera drawing to the screen.
TEST_F(SceneSaveTest, UnknownOrOrdinaryRenderTargetsLeaveTheCameraOnTheScreen)
{
    qzcGfx* gfx = qzGetGfxHandle();
    ASSERT_NE(gfx, nullptr);
    qztPtr<qzcTexture> plain(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    gfx->AddTexture(plain.get());
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t screen = Find(bytes, TagBytes("NREN"));
    ASSERT_NE(screen, std::string::npos);
    for (const char* name : {"plain", "nowhere"}) {
        SCENE* loaded = LoadGame(Splice(bytes, screen, 4, BYTES().Tag("YREN").Text(name).bytes));
        ASSERT_NE(loaded, nullptr) << name << RawOutput();
        EXPECT_EQ(loaded->cameras[0]->GetRenderTarget(), nullptr) << name;
        scene = loaded;
    }
    gfx->RemoveTexture(plain.get());
}

// Damaged streams: every cut, unknown tags, references that do not resolve
// or name a member of another class; each refused with a line.
TEST_F(SceneSaveTest, DamagedStreamsAreRefusedWithAMessage)
{
    // The process's own tail (its program's globals) after the scene's
    // record, measured on a scene without members, whose record ends with
    // 'NLEV', the two link counts and 'END_'.
    const std::vector<uint8_t> bare = SaveGame(scene);
    const size_t tail = bare.size() - (Find(bare, BYTES().Tag("NLEV").U32(0).U32(0).Tag("END_").bytes, true) + 16);
    PLAYER* walker = MakeSkinned();
    ASSERT_NE(walker, nullptr);
    Member("_CreateInterface", "menu.logo", "_Print \"menu up\"\n");
    const std::vector<uint8_t> bytes = SaveGame(scene);
    const size_t record = Find(bytes, TagBytes("SUPE"));
    ASSERT_NE(record, std::string::npos);
    const size_t recordEnd = bytes.size() - tail;
    // The interface list naming the character's process (short: it was
    // written in full in the character list) or a process never written.
    // The scene's own 'NLEV' is its last; the objects and dialogues counts
    // (0 and 0) stand before it, the interface count after the last 'NCAM'
    // before that.
    const size_t noLevel = Find(bytes, TagBytes("NLEV"), true);
    ASSERT_NE(noLevel, std::string::npos);
    const size_t lastCamera = Find(bytes, BYTES().Tag("END_").Tag("NCAM").U32(1).Tag("O_DA").bytes, true);
    ASSERT_NE(lastCamera, std::string::npos);
    const size_t countAt = lastCamera + 8;
    const size_t interfacesEnd = noLevel - 8;
    // Every cut of the scene's own parts; inside the members' records (read
    // by their own classes) every seventh.
    const size_t stride = kStress ? 13 : 1;
    for (size_t size = 0; size < bytes.size(); size += (size > record + 64 && size < countAt) ? 7 * stride : stride) {
        const size_t before = Output().size();
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_EQ(LoadGame(cut), nullptr) << size;
        if (size > record && size < recordEnd) {
            EXPECT_FALSE(SceneLines(before).empty()) << size;
        }
        FlushDeletedObjects();
    }
    // An unknown tag in the place of 'DAT2'.
    // (The scripted part's own 'DAT2' comes first.)
    const size_t cameras = Find(bytes, TagBytes("DAT2"), false, Find(bytes, TagBytes("DAT2"), false, record) + 4);
    ASSERT_NE(cameras, std::string::npos);
    ExpectRefused(Splice(bytes, cameras, 4, TagBytes("DATX")), "SCENE : unknown tag in the save");
    const size_t data = Find(bytes, TagBytes("DAT_"), false, record);
    const size_t characterRef = Find(bytes, BYTES().U32(1).Tag("O_DA").bytes, false, data);
    ASSERT_NE(characterRef, std::string::npos);
    uint32_t number;
    std::memcpy(&number, &bytes[characterRef + 8], 4);
    const std::vector<uint8_t> wrongClass = BYTES().U32(1).Tag("O_ID").U32(number).Tag("END_").bytes;
    ExpectRefused(Splice(bytes, countAt, interfacesEnd - countAt, wrongClass),
                  "SCENE : member of the wrong class in the save : interfaces");
    const std::vector<uint8_t> unknown = BYTES().U32(1).Tag("O_ID").U32(0x7777).Tag("END_").bytes;
    ExpectRefused(Splice(bytes, countAt, interfacesEnd - countAt, unknown),
                  "SCENE : member not found in the save : interfaces");
    // A count no stream this size could hold.
    ExpectRefused(Splice(bytes, countAt, 4, BYTES().U32(0x10000000u).bytes),
                  "SCENE : count out of range in the save : interfaces");
    // The interface named twice: in full, then by its number.
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + long(countAt), bytes.begin() + long(countAt + 8)),
              BYTES().U32(1).Tag("O_DA").bytes);
    uint32_t menu;
    std::memcpy(&menu, &bytes[countAt + 8], 4);
    std::vector<uint8_t> twice = BYTES().U32(2).bytes;
    twice.insert(twice.end(), bytes.begin() + long(countAt + 4), bytes.begin() + long(interfacesEnd));
    const std::vector<uint8_t> again = BYTES().Tag("O_ID").U32(menu).Tag("END_").bytes;
    twice.insert(twice.end(), again.begin(), again.end());
    ExpectRefused(Splice(bytes, countAt, interfacesEnd - countAt, twice),
                  "SCENE : member listed twice in the save : interfaces");
}

// A scene's record whose scripted part holds the scene's process in full
// (so reading it makes a second scene, with its character, first) and
// whose lists then name that character by its short reference: the
// character stays the other scene's alone, and the record is refused (a
// refused scene deletes its members: the other scene would keep a deleted
// character).
// A save of the fixture's scene whose outer record is renamed "T", read
// by a new scene: the process reference written in full inside it makes
// a second scene "S" first, with its own members, which the outer record
// then names. Each member of that other scene is refused, by its list.
class SceneMemberOfAnotherSceneTest : public SceneSaveTest {
protected:
    void ExpectRefused(const char* list);
};

void SceneMemberOfAnotherSceneTest::ExpectRefused(const char* list)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(scene->Save(io, &saved)) << RawOutput();
    // The outer record names itself "T": reading it leaves the second
    // scene listed under "S".
    const std::vector<uint8_t> name = BYTES().Units("S").bytes;
    const size_t outerName = Find(Bytes(io), name, true);
    ASSERT_NE(outerName, std::string::npos);
    const std::vector<uint8_t> bytes = Splice(Bytes(io), outerName, name.size(), BYTES().Units("T").bytes);
    ClearRemapTables();

    const size_t before = Output().size();
    auto* reader = new SCENE();
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    EXPECT_EQ(reader->Load(in, MainVMThread), nullptr);
    const std::vector<std::string> lines = SceneLines(before);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("SCENE : member of another scene in the save : ") + list),
              lines.end())
        << RawOutput();
    EXPECT_TRUE(reader->characters.empty());
    EXPECT_TRUE(reader->objects.empty());
    EXPECT_TRUE(reader->interfaces.empty());
    EXPECT_TRUE(reader->dialogs.empty());
    reader->DeleteLater();
    FlushDeletedObjects();
    ClearRemapTables();
    // The scene the record made replaced the fixture's under its name.
    scene = static_cast<SCENE*>(Engine().FindScene(STRING("S")));
}

TEST_F(SceneMemberOfAnotherSceneTest, ACharacterIsRefused)
{
    ASSERT_NE(MakeSkinned(), nullptr) << RawOutput();
    ExpectRefused("characters");
}

TEST_F(SceneMemberOfAnotherSceneTest, AnInteractiveObjectIsRefused)
{
    ASSERT_NE(MakeObject(), nullptr) << RawOutput();
    ExpectRefused("interactive objects");
}

TEST_F(SceneMemberOfAnotherSceneTest, AnInterfaceIsRefused)
{
    Member("_CreateInterface", "menu.logo", "_Print \"menu up\"\n");
    ASSERT_EQ(scene->interfaces.size(), 1u) << RawOutput();
    ExpectRefused("interfaces");
}

TEST_F(SceneMemberOfAnotherSceneTest, ADialogueIsRefused)
{
    Member("_CreateDialog", "talk.logo", "_Print \"talk up\"\n");
    ASSERT_EQ(scene->dialogs.size(), 1u) << RawOutput();
    ExpectRefused("dialogues");
}


// Where every member stands after each of `frames` frames of the active
// scene, as text (the objects but the second).
std::vector<std::string> TraceFrames(SceneSaveTest& test, SCENE*& running, int frames)
{
    std::vector<std::string> trace;
    auto place = [](const char* what, size_t i, const qzcNode* node) {
        if (!node)
            return std::string(what) + std::to_string(i) + " none";
        const qzsPoint3f p = node->GetNodeTM().getPosition();
        char text[160];
        std::snprintf(text, sizeof text, "%s%zu %.4f %.4f %.4f", what, i, p.x, p.y, p.z);
        return std::string(text);
    };
    for (int frame = 0; frame < frames; ++frame) {
        test.Step();
        for (size_t i = 0; i < running->characters.size(); ++i)
            trace.push_back(place("character", i, static_cast<PLAYER*>(running->characters[i])->rootNode.get()));
        for (size_t i = 0; i < running->objects.size(); ++i)
            if (i != 1)
                trace.push_back(place("object", i, static_cast<OBJECT*>(running->objects[i])->node.get()));
        for (int32_t i = 0; i < running->cameras.size(); ++i)
            trace.push_back(place("camera", size_t(i), running->cameras[i]));
    }
    return trace;
}

// A game saved midway by `_SaveData` (a level with meshes, skinned
// characters, objects, an interface, a dialogue, two viewports, a render
// target, nodes hanging under the scene, a level mesh (a character linked
// there keeps its own place), a character's node modifier, another object
// and nothing) comes back through `_LoadData`
// field by field, and its next 30 frames are those the saved game played.
TEST_F(SceneSaveTest, AGameSavedMidwayComesBackAndPlaysTheSameFrames)
{
    const std::string levels = std::string(GetDataRoot()) + "/EXTDataLevel";
    std::filesystem::create_directories(levels);
    {
        qztPtr<qzcScene> room(NewNodeScene({{"floor", nullptr, 0.0f, 0.0f, 0.0f}, {"post", "floor", 100.0f, 0.0f, 0.0f}}));
        auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
        eye->SetName("eye");
        eye->SetClipNear(7.0f);
        eye->Link(room.get());
        ASSERT_EQ(qzSave((levels + "/room.qz").c_str(), room.get(), 3), qzOK);
    }
    Member("_CreateLevel", "L.logo", "_Print \"level up\"\n");
    auto* level = static_cast<LEVEL*>(scene->GetLevel());
    ASSERT_NE(level, nullptr);
    level->SetMesh(STRING("room.qz"));
    ASSERT_NE(level->FindMesh("post"), nullptr) << RawOutput();
    PLAYER* walker = MakeSkinned();
    PLAYER* guard = MakeSkinned();
    ASSERT_NE(guard, nullptr) << RawOutput();
    // Linked as a game links it: the root leaves the body's matrix and
    // keeps its own place under the post.
    SCENE_ARGS hang;
    hang.Process(0, guard->GetProcess()).Text(1, "post");
    ASSERT_TRUE(CallScene(scene, "_LinkCharacterToLevelNode", hang.values)) << RawOutput();
    ASSERT_FALSE(guard->RootFollowsBody());
    Member("_CreateInterface", "menu.logo", "_Print \"menu up\"\n");
    Member("_CreateDialog", "talk.logo", "_Print \"talk up\"\n");
    OBJECT* crate = MakeObject();
    OBJECT* lid = MakeObject();
    OBJECT* badge = MakeObject();
    OBJECT* loose = MakeObject();
    ASSERT_NE(loose, nullptr);
    scene->AttachNode(crate->node.get());
    lid->node->Link(crate->node.get());
    auto* hand = static_cast<qzcNode*>(FindNodeByName(walker->rootNode.get(), STRING("hand")));
    ASSERT_NE(hand, nullptr);
    walker->nodeModifier->AddScene(hand);
    badge->node->Link(hand);
    UnlinkNode(loose->node.get());
    AddCamera(4.0f, qzsRect(0.5f, 0.0f, 1.0f, 0.5f));
    SCENE_ARGS mirror;
    mirror.Text(0, "mirror");
    ASSERT_TRUE(CallScene(scene, "_CreateTextureRender", mirror.values));
    SCENE_ARGS target;
    target.Integer(0, 1).Text(1, "mirror");
    ASSERT_TRUE(CallScene(scene, "_SetCameraRenderTarget", target.values));
    ASSERT_TRUE(scene->AssignCamera(1, walker->GetFollowCamera()));
    ASSERT_TRUE(scene->AssignCamera(0, level->GetFreeCamera()));
    // A camera of the level's meshes renders as the scene's third.
    auto* eye = static_cast<qzcCamera*>(level->FindMesh("eye"));
    ASSERT_TRUE(eye && qzIsKindOf(eye->Class(), qzCLASS_Camera));
    scene->AddCamera(eye);
    Passes(3);

    SCENE_ARGS save;
    save.Text(0, "game.sav").Process(1, scene->GetProcess());
    ASSERT_TRUE(Call(core_natives::SaveData, save.values)) << RawOutput();
    ASSERT_TRUE(MainVMThread->result.GetBoolean()) << RawOutput();
    SCENE* running = scene;
    const std::vector<std::string> played = TraceFrames(*this, running, 30);

    SCENE_ARGS load;
    load.Text(0, "game.sav");
    ASSERT_TRUE(Call(core_natives::LoadData, load.values)) << RawOutput();
    ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_PROCESSID)) << RawOutput();
    auto* loaded = static_cast<SCENE*>(MainVMThread->result.GetProcessID()->GetOwner());
    ASSERT_EQ(loaded->GetClassRegistration(), &SceneRegistration);
    ASSERT_NE(loaded, scene);
    scene = loaded;
    EXPECT_EQ(Engine().FindScene(STRING("S")), loaded);
    Engine().activeScene = loaded;

    auto* loadedLevel = static_cast<LEVEL*>(loaded->GetLevel());
    ASSERT_NE(loadedLevel, nullptr);
    EXPECT_EQ(loadedLevel->GetClassRegistration(), &LevelRegistration);
    ASSERT_NE(loadedLevel->FindMesh("post"), nullptr);
    ASSERT_EQ(loaded->characters.size(), 2u);
    auto* loadedWalker = static_cast<PLAYER*>(loaded->characters[0]);
    auto* loadedGuard = static_cast<PLAYER*>(loaded->characters[1]);
    ASSERT_NE(loadedWalker->rootNode.get(), nullptr);
    EXPECT_EQ(loadedWalker->rootNode->GetParent(), loaded->GetEngineScene());
    EXPECT_EQ(loadedGuard->rootNode->GetParent(), loadedLevel->FindMesh("post"));
    EXPECT_TRUE(loadedWalker->RootFollowsBody());
    EXPECT_FALSE(loadedGuard->RootFollowsBody());
    EXPECT_EQ(loadedWalker->GetFollowCamera()->GetCamera(), loaded->cameras[1]);
    EXPECT_EQ(loadedLevel->GetFreeCamera()->GetCamera(), loaded->cameras[0]);
    ASSERT_EQ(loaded->objects.size(), 4u);
    auto node = [&](size_t i) { return static_cast<OBJECT*>(loaded->objects[i])->node.get(); };
    EXPECT_EQ(node(0)->GetParent(), loaded->GetEngineScene());
    EXPECT_EQ(node(1)->GetParent(), nullptr);  // 'AUTO': where its own load left it
    ASSERT_NE(node(2)->GetParent(), nullptr);
    EXPECT_STREQ(node(2)->GetParent()->GetName(), "hand");
    EXPECT_EQ(node(3)->GetParent(), nullptr);
    EXPECT_EQ(loaded->interfaces.size(), 1u);
    EXPECT_EQ(loaded->dialogs.size(), 1u);
    ASSERT_EQ(loaded->cameras.size(), 3);
    EXPECT_EQ(loaded->cameras[2], loadedLevel->FindMesh("eye"));
    EXPECT_EQ(loaded->cameras[2]->GetClipNear(), 7.0f);
    ASSERT_EQ(loaded->GetEngineScene()->GetCameraCount(), 3);
    EXPECT_EQ(loaded->GetEngineScene()->GetCamera(2), loaded->cameras[2]);
    ASSERT_NE(loaded->cameras[1]->GetRenderTarget(), nullptr);
    EXPECT_STREQ(loaded->cameras[1]->GetRenderTarget()->GetName(), "mirror");

    // Positions again as the saved game played them (the lid, left
    // unlinked by the load, is traced by name only).
    EXPECT_EQ(TraceFrames(*this, running = loaded, 30), played);
}
} // namespace

// Without a renderer a loaded render texture and target are kept by name
// and made when the renderer starts.
class SceneSaveBeforeRendererTest : public SceneTest {};

TEST_F(SceneSaveBeforeRendererTest, RenderTexturesLoadedBeforeTheRendererAreMadeWhenItStarts)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    WriteScript("S.logo", "_Print \"scene up\"\n");
    WriteScript("S", "_Print \"scene again\"\n");
    SCENE* scene = MakeScene("S", "S.logo");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(qzGetGfxHandle(), nullptr);
    FIRST_REFERENCE_LIST list;
    IO_MEM io;
    ASSERT_TRUE(SaveProcessID(scene->GetProcess(), &io, &list));
    std::vector<uint8_t> bytes = Bytes(io);
    // One texture "mirror" and camera 0 rendering into it.
    const size_t textures = Find(bytes, BYTES().Tag("DAT2").U32(0).bytes, true);
    ASSERT_NE(textures, std::string::npos);
    bytes = Splice(bytes, textures + 4, 4, BYTES().U32(1).Text("mirror").Tag("NRAW").bytes);
    const size_t screen = Find(bytes, TagBytes("NREN"));
    ASSERT_NE(screen, std::string::npos);
    bytes = Splice(bytes, screen, 4, BYTES().Tag("YREN").Text("mirror").bytes);

    ClearRemapTables();
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
    ASSERT_NE(process, nullptr) << RawOutput();
    auto* loaded = static_cast<SCENE*>(process->GetOwner());
    EXPECT_EQ(loaded->textures.size(), 0);
    EXPECT_EQ(loaded->cameras[0]->GetRenderTarget(), nullptr);
    // Saved again before the renderer runs, the names stay.
    FIRST_REFERENCE_LIST again;
    IO_MEM second;
    ASSERT_TRUE(SaveProcessID(loaded->GetProcess(), &second, &again));
    const std::vector<uint8_t> kept = Bytes(second);
    EXPECT_NE(Find(kept, BYTES().U32(1).Text("mirror").Tag("NRAW").bytes), std::string::npos);
    EXPECT_NE(Find(kept, BYTES().Tag("YREN").Text("mirror").bytes), std::string::npos);

    ASSERT_TRUE(StartRenderer());
    ASSERT_EQ(loaded->textures.size(), 1);
    EXPECT_STREQ(loaded->textures[0]->GetName(), "mirror");
    EXPECT_TRUE(qzIsKindOf(loaded->textures[0]->Class(), qzCLASS_TextureRender));
    EXPECT_EQ(loaded->cameras[0]->GetRenderTarget(), loaded->textures[0]);
    EXPECT_TRUE(loaded->pendingRenderTextures.empty());
    EXPECT_TRUE(loaded->pendingTargets.empty());
}
