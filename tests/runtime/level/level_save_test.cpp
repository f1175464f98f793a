// The level's save stream: the bytes of an empty level and of a play
// record written from the format; a level with meshes, animations, plays,
// items, user matrices, an orbiting free camera, a selected material and a
// texture link saved and read back into a new level of a new scene through
// its process reference (as a save game re-creates it), field by field and
// after a few frames; a timeline animation that is none of the level's
// animations; damaged and hostile streams refused with a message, unknown
// tags in a play record skipped; texture
// links read without a renderer made when one starts. The stress build
// collects and moves every object at every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/animation_frames.h"
#include "runtime/level/node_modifier.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/runtime/level/level_animation_fixture.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/script/saves/loaded_owners.h"
#include "tests/support/gc_stress.h"

namespace {

using level_item_records::BYTES;
using level_item_records::F32;
using level_item_records::Tag;
using level_item_records::U32;

// An 8-bit text and its zero, as the level writes names.
void Text8(BYTES& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text) + 1); }
void I32(BYTES& b, int32_t v) { U32(b, uint32_t(v)); }
void Append(BYTES& b, const BYTES& more) { b.insert(b.end(), more.begin(), more.end()); }
// A reference to an object the save met before: 'O_ID', its id, 'END_'.
void ShortObject(BYTES& b, const NATIVE_OBJECT* object)
{
    Tag(b, "O_ID");
    U32(b, object->GetIdHigh());
    U32(b, object->GetIdLow());
    Tag(b, "END_");
}

size_t Find(const BYTES& bytes, const BYTES& what, size_t from = 0)
{
    auto at = std::search(bytes.begin() + long(from), bytes.end(), what.begin(), what.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}
size_t FindText(const BYTES& bytes, const std::string& text)
{
    return Find(bytes, BYTES(text.begin(), text.end()));
}
BYTES TagBytes(const char* four)
{
    BYTES b;
    Tag(b, four);
    return b;
}

class LevelSaveTest : public LevelAnimationTest {
protected:
    void SetUp() override
    {
        LevelAnimationTest::SetUp();
        SaveAnimation("swing.qz", 0.0f, 30.0f);
        SaveAnimation("wave.qz", 0.0f, 20.0f);
        SaveAnimation("spin.qz", 5.0f, 25.0f);
        qztPtr<qzcScene> extra(NewEngineScene());
        qzcObject* crate = AddObject(extra, "crate");
        qztPtr<qzcMaterial> paint(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3)));
        paint->SetName("paint");
        crate->GetMaterials().add(paint.get());
        SaveLevelFile("extra.qz", extra);
        // The items name their scene by its process: the scene runs one.
        WriteScript("S.logo", "_Print \"scene\"\n");
        SCRIPT* program = scene->Restart(STRING("S.logo"));
        ASSERT_TRUE(program && program->Run(MainVMThread)) << RawOutput();
    }
    void TearDown() override
    {
        if (qzcGfx* gfx = qzGetGfxHandle())
            gfx->RemoveTexture("flames");
        owners.DeleteThoseLeft();
        LevelAnimationTest::TearDown();
    }

    // The level as a save game writes it: its scene's process reference
    // (`scenePart` bytes), then its own, which holds the level's record.
    static BYTES SaveLevel(LEVEL* saved, size_t* scenePart = nullptr)
    {
        FIRST_REFERENCE_LIST list;
        IO_MEM io;
        EXPECT_TRUE(SaveProcessID(saved->GetScene()->AsScriptable()->GetProcess(), &io, &list));
        if (scenePart)
            *scenePart = io.GetSize();
        EXPECT_TRUE(SaveProcessID(saved->GetProcess(), &io, &list));
        return BYTES(io.GetData(), io.GetData() + io.GetSize());
    }
    // The level the bytes re-create through its class registration, in
    // the new scene the bytes re-create first (whose level it becomes,
    // `second`); null when refused.
    LEVEL* LoadLevel(const BYTES& bytes)
    {
        ClearRemapTables();
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        PROCESS_ID* sceneProcess = LoadProcessID(&in, MainVMThread);
        auto* made = sceneProcess ? dynamic_cast<SCENE*>(sceneProcess->GetOwner()) : nullptr;
        if (!made)
            return nullptr;
        owners.Note(made);
        second = made;
        PROCESS_ID* process = nullptr;
        {
            LOADING_SCENE_SCOPE loading(made);
            process = LoadProcessID(&in, MainVMThread);
        }
        auto* loaded = process ? dynamic_cast<LEVEL*>(process->GetOwner()) : nullptr;
        if (loaded && made->GetLevel() != loaded)
            made->SetLevel(loaded);
        return loaded;
    }
    // Whether the load is refused with a message naming `why`.
    bool Refused(const BYTES& bytes, const std::string& why)
    {
        const size_t before = Output().size();
        if (LoadLevel(bytes))
            return false;
        const std::vector<std::string> out = OutputSince(before);
        for (const std::string& line : out)
            if (line.rfind("Level refused: " + why, 0) == 0)
                return true;
        ADD_FAILURE() << "refused without \"" << why << "\": " << ::testing::PrintToString(out);
        return true;
    }
    static void StepLevel(LEVEL* stepped, float frames)
    {
        SetGlobalFrameTime(frames / kFps);
        stepped->UpdateFrame();
    }
    // The level of the round trip: two mesh files, three animations (one
    // folded), a reversed looping play on "door", a paused play on "arm",
    // a play without a node, two placement points, a zone, a path, two
    // timelines (one with an animation), a user matrix on "hand", the
    // material "paint" selected and the texture "flames" linked to "spin".
    void StartFullLevel()
    {
        Start("_AddMesh \"extra.qz\"\n"
              "_NewPlacementPoint \"p1\" 1 2 3\n"
              "_NewPlacementPoint \"p2\" 4 5 6\n"
              "_NewZone \"z1\"\n"
              "_AddZonePoint \"z1\" 0 0 0\n"
              "_AddZonePoint \"z1\" 10 0 0\n"
              "_AddZonePoint \"z1\" 10 10 0\n"
              "_CreatePath \"w1\"\n"
              "_AddPointPath \"w1\" 1 2 3\n"
              "_AddPointPath \"w1\" 7 8 9\n"
              "_CreateTimeline \"t1\"\n"
              "_CreateTimeline \"t2\"\n"
              "_SelectMaterial \"paint\"\n"
              "set m _GetNodeModifier\n"
              "m._SelectNode \"hand\"\n"
              "set u m._GetUserMatrix\n");
        ASSERT_NE(level, nullptr);
        swing = Load("swing.qz");
        wave = Load("wave.qz", true);
        spin = Load("spin.qz");
        ASSERT_TRUE(Play("door", swing, true, true));
        ASSERT_TRUE(Play("arm", wave, false, false));
        ASSERT_TRUE(level->PlayAnimation(spin, nullptr, false, true, true));
        LEVEL_ARGS pause;
        pause.Number(0, float(wave)).Boolean(1, true);
        ASSERT_TRUE(Row("_SetAnimationPaused", pause));
        LEVEL_ARGS timeline;
        timeline.Text(0, "t1").Number(1, float(swing));
        ASSERT_TRUE(Row("_SetTimelineAnimation", timeline));
        qzcNode* hand = level->FindMesh("hand");
        ASSERT_NE(hand, nullptr);
        ASSERT_NE(hand->GetUserTM(), nullptr);
        hand->GetUserTM()->setPosition(qzsPoint3f(2, 4, 8));
        flames = static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated));
        flames->SetName("flames");
        qzGetGfxHandle()->AddTexture(flames.get());
        LEVEL_ARGS attach;
        attach.Text(0, "flames").Number(1, float(spin));
        ASSERT_TRUE(Row("_AttachAnimatedTextureToAnimation", attach));
        // The free camera orbits, read from a camera record.
        BYTES camera;
        Tag(camera, "DAT_");
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 50.0f, 0.5f, 0.25f, 0.125f, 30.0f, 0.7f})
            F32(camera, v);
        camera.push_back(0);
        camera.push_back(1);  // orbiting
        Tag(camera, "END_");
        IO_MEM_EXTERNAL in(camera.data(), uint32_t(camera.size()), false);
        ASSERT_TRUE(level->freeCamera.Load(in, MainVMThread));
        ASSERT_TRUE(level->freeCamera.IsOrbiting());
        Step(3.0f);
    }

    // The scenes the loads made, and the last one.
    LOADED_OWNERS owners;
    SCENE* second = nullptr;
    int32_t swing = -1, wave = -1, spin = -1;
    qztPtr<qzcTextureAnimated> flames;
};

std::string NodeName(const ANIMATION_PLAY& play) { return play.node ? play.node->GetName() : ""; }

template <class T>
std::vector<std::string> Names(const std::vector<T*>& items)
{
    std::vector<std::string> names;
    for (T* item : items)
        names.push_back(level_item_records::Name(item));
    return names;
}

// ---- bytes written from the format

TEST_F(LevelSaveTest, AnEmptyLevelWritesTheFormatsOrder)
{
    // No mesh, no animation, no item.
    LEVEL* empty = MakeLevel("");
    ASSERT_NE(empty, nullptr) << RawOutput();
    level = empty;
    FIRST_REFERENCE_LIST saved;
    {
        // The process and the parts are met first, so the record holds
        // them as short references.
        IO_MEM first;
        ASSERT_TRUE(SaveProcessID(empty->GetProcess(), &first, &saved));
    }
    IO_MEM io;
    ASSERT_TRUE(empty->Save(io, &saved));
    const BYTES bytes(io.GetData(), io.GetData() + io.GetSize());

    // The parts other classes write are taken from them (their own tests
    // hold their bytes); everything the level writes is written here.
    IO_MEM scripted, functions;
    ASSERT_TRUE(empty->SCRIPTABLE::Save(scripted, &saved));
    ASSERT_TRUE(empty->animationFunctions.Save(functions, &saved));
    BYTES expected;
    Tag(expected, "SUPE");
    Append(expected, BYTES(scripted.GetData(), scripted.GetData() + scripted.GetSize()));
    Tag(expected, "DAT_");
    U32(expected, 0);  // meshes
    U32(expected, 0);  // animations
    ShortObject(expected, empty->soundObject);
    Append(expected, BYTES(functions.GetData(), functions.GetData() + functions.GetSize()));
    Tag(expected, "NMAT");
    Tag(expected, "END_");  // the node tree without nodes
    U32(expected, 0);       // plays
    ShortObject(expected, empty->pathFinder);
    U32(expected, 0);           // spawn cursor
    U32(expected, 0);           // placement points
    U32(expected, 0xFFFFFFFF);  // no current zone
    U32(expected, 0);           // zones
    U32(expected, 0);           // paths
    U32(expected, 0);           // timelines
    ShortObject(expected, empty->nodeModifier);
    Tag(expected, "END_");  // no user matrix
    // The free camera: its level's process, then its fields.
    Tag(expected, "LVEL");
    Tag(expected, "O_ID");
    U32(expected, empty->GetProcess()->number);
    Tag(expected, "END_");
    Tag(expected, "DAT_");
    const FREE_LEVEL_CAMERA& camera = empty->freeCamera;
    qzsPoint3f eye;
    const_cast<FREE_LEVEL_CAMERA&>(camera).GetPosition(eye);
    for (float v : {eye.x, eye.y, eye.z, 0.0f, 0.0f, 0.0f, 0.0f, camera.GetYaw(), camera.GetPitch(), camera.GetRoll(),
                    30.0f, camera.GetFov()})
        F32(expected, v);
    expected.push_back(0);
    expected.push_back(0);
    Tag(expected, "END_");
    Tag(expected, "DAT2");
    U32(expected, 0);
    Tag(expected, "END_");
    EXPECT_EQ(bytes, expected);
}

TEST_F(LevelSaveTest, APlayWithoutNodeWritesTheNullNameAndReadsBackWithoutNode)
{
    Start();
    const int32_t index = Load("swing.qz");
    ANIMATION_PLAY play;
    play.animation = level->LoadedAnimation(index);
    play.slot = index;
    play.previousFrame = 2.5f;
    play.start = 1;
    play.currentFrame = 3.25f;
    play.end = 29;
    play.reverse = 1;
    play.paused = 1;
    IO_MEM io;
    ASSERT_TRUE(level->SaveAnimationPlay(play, io));
    BYTES expected;
    Tag(expected, "DAT_");
    Text8(expected, "swing.qz");
    Text8(expected, "____NULL____");
    I32(expected, index);
    F32(expected, 2.5f);  // floats and integers interleaved
    I32(expected, 1);
    F32(expected, 3.25f);
    I32(expected, 29);
    for (uint8_t flag : {1, 0, 0, 1})  // reverse, loop, finished, paused
        expected.push_back(flag);
    Tag(expected, "END_");
    ASSERT_EQ(BYTES(io.GetData(), io.GetData() + io.GetSize()), expected);

    ANIMATION_PLAY read;
    IO_MEM_EXTERNAL in(expected.data(), uint32_t(expected.size()), false);
    ASSERT_TRUE(level->LoadAnimationPlay(read, in));
    EXPECT_EQ(read.animation.get(), level->GetAnimation(index));
    EXPECT_EQ(read.node.get(), nullptr);
    EXPECT_EQ(read.slot, index);
    EXPECT_EQ(read.previousFrame, 2.5f);
    EXPECT_EQ(read.start, 1u);
    EXPECT_EQ(read.currentFrame, 3.25f);
    EXPECT_EQ(read.end, 29u);
    EXPECT_EQ((std::vector<int>{read.reverse, read.loop, read.finished, read.paused}),
              (std::vector<int>{1, 0, 0, 1}));
}

// ---- the round trip

TEST_F(LevelSaveTest, EverythingComesBackInANewLevelOfANewSceneAndPlaysOnTheSame)
{
    StartFullLevel();
    ASSERT_FALSE(HasFailure()) << RawOutput();
    const BYTES bytes = SaveLevel(level);
    LEVEL* loaded = LoadLevel(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_NE(loaded, level);
    EXPECT_EQ(loaded->GetScene(), second);

    // Files by name, in order.
    ASSERT_EQ(loaded->records.size(), 2u);
    EXPECT_STREQ(loaded->records[0]->scene->GetName(), "rig.qz");
    EXPECT_STREQ(loaded->records[1]->scene->GetName(), "extra.qz");
    EXPECT_NE(loaded->FindMesh("hinge"), nullptr);
    EXPECT_NE(loaded->FindMesh("crate"), nullptr);
    EXPECT_EQ(loaded->animationNames, (std::vector<std::string>{"swing.qz", "wave.qz", "spin.qz"}));
    EXPECT_EQ(loaded->animationFolds, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(loaded->animationFunctions.Count(), 3u);

    // The plays, field by field, and each clock where its play stands.
    ASSERT_EQ(loaded->animationPlays.size(), level->animationPlays.size());
    for (size_t i = 0; i < level->animationPlays.size(); ++i) {
        const ANIMATION_PLAY& a = level->animationPlays[i];
        const ANIMATION_PLAY& b = loaded->animationPlays[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(b.animation->GetName(), a.animation->GetName());
        EXPECT_EQ(NodeName(b), NodeName(a));
        if (a.node) {
            EXPECT_EQ(b.node.get(), loaded->FindMesh(a.node->GetName()));
        }
        EXPECT_EQ(b.slot, a.slot);
        EXPECT_EQ(b.previousFrame, a.previousFrame);
        EXPECT_EQ(b.currentFrame, a.currentFrame);
        EXPECT_EQ(b.start, a.start);
        EXPECT_EQ(b.end, a.end);
        EXPECT_EQ((std::vector<int>{b.reverse, b.loop, b.finished, b.paused}),
                  (std::vector<int>{a.reverse, a.loop, a.finished, a.paused}));
        EXPECT_FLOAT_EQ(FirstClock(b.animation.get())->GetCurrentFrame(), b.currentFrame);
    }
    EXPECT_EQ(NodeName(loaded->animationPlays[0]), "door");
    EXPECT_EQ(loaded->animationPlays[0].reverse, 1);
    EXPECT_EQ(loaded->animationPlays[1].paused, 1);
    EXPECT_EQ(loaded->animationPlays[2].node.get(), nullptr);

    // The selected material, the user matrix, the camera, the texture link.
    ASSERT_NE(loaded->selectedMaterial.get(), nullptr);
    EXPECT_STREQ(loaded->selectedMaterial->GetName(), "paint");
    EXPECT_NE(loaded->selectedMaterial.get(), level->selectedMaterial.get());
    ASSERT_NE(loaded->nodeModifier, nullptr);
    EXPECT_EQ(&loaded->nodeModifier->Nodes(), &loaded->registry);
    ASSERT_EQ(loaded->nodeModifier->GetUserMatrixCount(), 1u);
    qzcNode* hand = loaded->FindMesh("hand");
    ASSERT_NE(hand->GetUserTM(), nullptr);
    EXPECT_EQ(hand->GetUserTM()->getPosition(), qzsPoint3f(2, 4, 8));
    EXPECT_EQ(loaded->nodeModifier->GetUserMatrix(0)->UserAddress(), hand->GetUserTM());
    const FREE_LEVEL_CAMERA& camera = loaded->freeCamera;
    EXPECT_TRUE(camera.IsOrbiting());
    EXPECT_EQ(camera.GetOrbitCentre(), qzsPoint3f(4, 5, 6));
    EXPECT_EQ(camera.GetOrbitDistance(), 50.0f);
    EXPECT_EQ((std::vector<float>{camera.GetYaw(), camera.GetPitch(), camera.GetRoll(), camera.GetFov()}),
              (std::vector<float>{0.5f, 0.25f, 0.125f, 0.7f}));
    EXPECT_EQ(camera.GetLevel(), loaded);
    ASSERT_EQ(loaded->animatedTextureLinks.size(), 1u);
    EXPECT_EQ(loaded->animatedTextureLinks[0].texture.get(), flames.get());
    EXPECT_EQ(loaded->animatedTextureLinks[0].animation.get(), loaded->GetAnimation(spin));
    EXPECT_EQ(flames->GetClock(), FirstClock(loaded->GetAnimation(spin)));

    // The items.
    EXPECT_EQ(Names(loaded->placementPoints), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(loaded->placementPoints[1]->position, qzsPoint3f(4, 5, 6));
    EXPECT_EQ(Names(loaded->zones), (std::vector<std::string>{"z1"}));
    EXPECT_EQ(loaded->zones[0]->points.size(), 3);
    EXPECT_NE(loaded->FindZone(STRING("Z1")), nullptr);
    EXPECT_EQ(loaded->currentZone, -1);
    EXPECT_EQ(Names(loaded->paths), (std::vector<std::string>{"w1"}));
    ASSERT_EQ(loaded->paths[0]->points.size(), 2);
    EXPECT_EQ(loaded->paths[0]->points[1]->position, qzsPoint3f(7, 8, 9));
    EXPECT_EQ(Names(loaded->timelines), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(loaded->timelines[0]->animation.get(), loaded->GetAnimation(swing));
    EXPECT_EQ(loaded->timelines[1]->animation.get(), nullptr);
    EXPECT_EQ(loaded->spawnCursor, level->spawnCursor);
    EXPECT_EQ(loaded->pathFinder->level, loaded);

    // A few frames later both levels stand at the same frames.
    for (int frame = 0; frame < 4; ++frame) {
        StepLevel(level, 2.5f);
        StepLevel(loaded, 2.5f);
    }
    ASSERT_EQ(loaded->animationPlays.size(), level->animationPlays.size());
    for (size_t i = 0; i < level->animationPlays.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded->animationPlays[i].currentFrame, level->animationPlays[i].currentFrame);
        EXPECT_EQ(loaded->animationPlays[i].previousFrame, level->animationPlays[i].previousFrame);
        EXPECT_EQ(FirstClock(loaded->animationPlays[i].animation.get())->GetCurrentFrame(),
                  FirstClock(level->animationPlays[i].animation.get())->GetCurrentFrame());
    }
}

TEST_F(LevelSaveTest, ATimelineAnimationThatIsNoneOfTheLevelsLoadsWithNone)
{
    Start("_CreateTimeline \"t1\"\n");
    swing = Load("swing.qz");
    // The timeline holds an animation the level never registered.
    qztPtr<qzcScene> foreign(NewEngineScene());
    foreign->SetName("foreign.qz");
    level->timelines[0]->SetAnimation(foreign.get());
    const BYTES bytes = SaveLevel(level);
    ASSERT_NE(FindText(bytes, std::string("INAY") + "foreign.qz"), std::string::npos);
    LEVEL* loaded = LoadLevel(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_EQ(loaded->timelines.size(), 1u);
    EXPECT_EQ(loaded->timelines[0]->animation.get(), nullptr);
}

// ---- refused streams

TEST_F(LevelSaveTest, EveryCutOfAValidSaveIsRefused)
{
    // One of each: mesh, animation, play, placement point, zone, path,
    // timeline, user matrix, texture link.
    Start("_NewPlacementPoint \"p1\" 1 2 3\n"
          "_NewZone \"z1\"\n"
          "_AddZonePoint \"z1\" 0 0 0\n"
          "_CreatePath \"w1\"\n"
          "_AddPointPath \"w1\" 1 2 3\n"
          "_CreateTimeline \"t1\"\n"
          "set m _GetNodeModifier\n"
          "m._SelectNode \"hand\"\n"
          "set u m._GetUserMatrix\n");
    spin = Load("spin.qz");
    ASSERT_TRUE(level->PlayAnimation(spin, nullptr, false, true, true));
    flames = static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated));
    flames->SetName("flames");
    qzGetGfxHandle()->AddTexture(flames.get());
    level->LinkAnimatedTexture(flames.get(), level->LoadedAnimation(spin));
    size_t scenePart = 0;
    const BYTES bytes = SaveLevel(level, &scenePart);
    ASSERT_NE(LoadLevel(bytes), nullptr) << RawOutput();
    // Every cut inside the level's part, with fewer under the stress build
    // (each load collects at every allocation).
    const size_t stride = kStress ? 97 : 1;
    for (size_t size = scenePart; size < bytes.size(); size += stride) {
        const BYTES cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_EQ(LoadLevel(cut), nullptr) << size;
        FlushDeletedObjects();
    }
}

TEST_F(LevelSaveTest, HostileStreamsAreRefusedWithAMessage)
{
    StartFullLevel();
    ASSERT_FALSE(HasFailure());
    level->spawnCursor = 0x11223344;  // a marker before the current zone
    const BYTES bytes = SaveLevel(level);
    ASSERT_NE(LoadLevel(bytes), nullptr) << RawOutput();

    // An unknown tag where the texture links begin.
    {
        BYTES broken = bytes;
        const BYTES links = TagBytes("DAT2");
        size_t at = std::string::npos;
        for (size_t from = 0; (from = Find(broken, links, from)) != std::string::npos; ++from)
            at = from;  // the level's is the last
        ASSERT_NE(at, std::string::npos);
        std::memcpy(&broken[at], "XXXX", 4);
        EXPECT_TRUE(Refused(broken, "unknown tag XXXX"));
    }
    // Unknown tags in a play record are skipped, the word alone: before its
    // data and before its end, the play comes back whole.
    {
        BYTES extra = bytes;
        const size_t at = FindText(extra, std::string("_TAD") + "spin.qz");
        ASSERT_NE(at, std::string::npos);
        // The record's data: two texts, five words and four flags.
        const size_t node = at + 4 + 8;
        const size_t end = node + std::strlen(reinterpret_cast<const char*>(&extra[node])) + 1 + 20 + 4;
        ASSERT_EQ(std::string(extra.begin() + long(end), extra.begin() + long(end) + 4), "_DNE");
        extra.insert(extra.begin() + long(end), {'R', 'R', 'R', 'R'});
        extra.insert(extra.begin() + long(at), {'Q', 'Q', 'Q', 'Q'});
        LEVEL* loaded = LoadLevel(extra);
        ASSERT_NE(loaded, nullptr) << RawOutput();
        ASSERT_EQ(loaded->animationPlays.size(), level->animationPlays.size());
        for (size_t i = 0; i < level->animationPlays.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(loaded->animationPlays[i].animation->GetName(), level->animationPlays[i].animation->GetName());
            EXPECT_EQ(loaded->animationPlays[i].currentFrame, level->animationPlays[i].currentFrame);
            EXPECT_EQ(loaded->animationPlays[i].end, level->animationPlays[i].end);
        }
    }
    // A play's function slot outside the animations.
    {
        BYTES broken = bytes;
        const size_t at = FindText(broken, std::string("____NULL____") + '\0');
        ASSERT_NE(at, std::string::npos);
        broken[at + 13] = 9;
        EXPECT_TRUE(Refused(broken, "an animation play's function slot"));
    }
    // A current zone outside the zones.
    {
        BYTES broken = bytes;
        BYTES marker;
        U32(marker, 0x11223344);
        const size_t at = Find(broken, marker);
        ASSERT_NE(at, std::string::npos);
        // The cursor, then the two placement points, then the current zone.
        size_t zone = std::string::npos;
        BYTES none;
        U32(none, 0xFFFFFFFF);
        zone = Find(broken, none, at + 8);
        ASSERT_NE(zone, std::string::npos);
        broken[zone] = 5;
        broken[zone + 1] = broken[zone + 2] = broken[zone + 3] = 0;
        EXPECT_TRUE(Refused(broken, "the current zone"));
    }
    // A user matrix record naming an entry the modifier does not have.
    {
        BYTES broken = bytes;
        const size_t at = FindText(broken, std::string("RESU") + "hand" + '\0');
        ASSERT_NE(at, std::string::npos);
        broken[at + 9] = 99;
        EXPECT_TRUE(Refused(broken, "the user matrices"));
    }
    // Names leaving the data folders: the mesh, an animation.
    for (const std::string name : {"rig.qz", "swing.qz"}) {
        BYTES broken = bytes;
        const size_t at = FindText(broken, name + '\0');
        ASSERT_NE(at, std::string::npos);
        broken[at] = '/';
        EXPECT_TRUE(Refused(broken, "the " + std::string(name == "rig.qz" ? "mesh" : "animation") + " name /"))
            << name;
    }
    // The sound holder's reference: unresolved, then of another class.
    {
        BYTES holder;
        Text8(holder, SoundNativeObjectRegistration.name);
        Tag(holder, "DAT_");
        U32(holder, 0);
        Tag(holder, "END_");
        Tag(holder, "END_");
        const size_t name = Find(bytes, holder);
        ASSERT_NE(name, std::string::npos);
        const size_t start = name - 12, end = name + holder.size();
        BYTES unresolved;
        Tag(unresolved, "O_ID");
        U32(unresolved, 0x7777);
        U32(unresolved, 0x7777);
        Tag(unresolved, "END_");
        BYTES broken(bytes.begin(), bytes.begin() + long(start));
        Append(broken, unresolved);
        broken.insert(broken.end(), bytes.begin() + long(end), bytes.end());
        EXPECT_TRUE(Refused(broken, "the sound holder is missing"));
        BYTES other;
        Tag(other, "O_DA");
        U32(other, 0);
        U32(other, 0x7778);
        Text8(other, NODE_MODIFIER::Registration()->name);
        Tag(other, "DAT_");
        U32(other, 0);
        Tag(other, "DAT1");
        U32(other, 0);
        U32(other, 0);
        Tag(other, "END_");
        Tag(other, "END_");
        BYTES wrong(bytes.begin(), bytes.begin() + long(start));
        Append(wrong, other);
        wrong.insert(wrong.end(), bytes.begin() + long(end), bytes.end());
        EXPECT_TRUE(Refused(wrong, "the sound holder is of another class"));
    }
    FlushDeletedObjects();
}

TEST_F(LevelSaveTest, AMeshSetByFilePathSavesThePathAndItsLoadIsRefused)
{
    Start();
    const std::string path = std::string(GetDataRoot()) + "/EXTDataLevel/rig.qz";
    level->SetLocalMesh(STRING(path.c_str()));
    ASSERT_EQ(level->records.size(), 1u);
    const BYTES bytes = SaveLevel(level);
    EXPECT_NE(FindText(bytes, path + '\0'), std::string::npos);
    EXPECT_TRUE(Refused(bytes, "the mesh name " + path + " leaves the data folders"));
    FlushDeletedObjects();
}

// ---- texture links without a renderer

TEST_F(LevelSaveTest, TextureLinksReadWithoutARendererAreMadeWhenItIsThere)
{
    StartFullLevel();
    ASSERT_FALSE(HasFailure());
    const BYTES bytes = SaveLevel(level);
    qzGetGfxHandle()->RemoveTexture("flames");
    flames = nullptr;
    qzReleaseRenderer();
    ASSERT_EQ(qzGetGfxHandle(), nullptr);
    LEVEL* loaded = LoadLevel(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    EXPECT_TRUE(loaded->animatedTextureLinks.empty());
    ASSERT_EQ(loaded->pendingTextureLinks.size(), 1u);
    EXPECT_EQ(loaded->pendingTextureLinks[0].texture, "flames");
    EXPECT_EQ(loaded->pendingTextureLinks[0].animation, spin);
    // Saved meanwhile as a link like any other.
    const BYTES again = SaveLevel(loaded);
    EXPECT_NE(FindText(again, std::string("2TAD") + '\1' + '\0' + '\0' + '\0' + "flames" + '\0' + "spin.qz"),
              std::string::npos);
    // The renderer starts without the texture: the link waits on.
    ASSERT_TRUE(StartRenderer());
    EXPECT_EQ(loaded->pendingTextureLinks.size(), 1u);
    // Once the renderer holds it, the level's next update makes the link.
    flames = static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated));
    flames->SetName("flames");
    qzGetGfxHandle()->AddTexture(flames.get());
    LEVEL::MakePendingTextureLinks();
    EXPECT_TRUE(loaded->pendingTextureLinks.empty());
    ASSERT_EQ(loaded->animatedTextureLinks.size(), 1u);
    EXPECT_EQ(loaded->animatedTextureLinks[0].texture.get(), flames.get());
    EXPECT_EQ(flames->GetClock(), FirstClock(loaded->GetAnimation(spin)));
}

TEST_F(LevelSaveTest, APendingLinkIsMadeByTheLevelsUpdate)
{
    StartFullLevel();
    ASSERT_FALSE(HasFailure());
    const BYTES bytes = SaveLevel(level);
    qzGetGfxHandle()->RemoveTexture("flames");
    flames = nullptr;
    qzReleaseRenderer();
    LEVEL* loaded = LoadLevel(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_EQ(loaded->pendingTextureLinks.size(), 1u);
    ASSERT_TRUE(StartRenderer());
    flames = static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated));
    flames->SetName("flames");
    qzGetGfxHandle()->AddTexture(flames.get());
    StepLevel(loaded, 1.0f);
    EXPECT_TRUE(loaded->pendingTextureLinks.empty());
    ASSERT_EQ(loaded->animatedTextureLinks.size(), 1u);
    EXPECT_EQ(flames->GetClock(), FirstClock(loaded->GetAnimation(spin)));
}

} // namespace
