// The character's save stream: a cylinder record against bytes written here
// from the format; a character without a skin; a skinned character with
// slots in all three groups, node lists, constraints, presets, a morph set,
// the user animation, a function set by the script and a level animation,
// saved and loaded as a save game reads it (its process reference, into a
// new scene), compared field by field and then updated alongside the
// original; a clamped animation saved mid-way resumes mid-way; damaged
// streams (every prefix, unknown tags, indices out of range, names leaving
// the data folders, references unresolved or of another class) refused with
// a message. The stress build collects and moves every object at every
// allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/input/pad.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/character_save_records.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound_native_object.h"
#include "tests/runtime/level/level_item_records.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/script/saves/loaded_owners.h"
#include "tests/support/gc_stress.h"

using level_item_records::BYTES;
using level_item_records::F32;
using level_item_records::Tag;
using level_item_records::U32;

namespace {


// Copies the stream's whole buffer out, so the result stays usable after the IO_MEM that produced
// it has gone out of scope, as happens in SaveGame and Record.
BYTES Bytes(IO_MEM& io) { return BYTES(io.GetData(), io.GetData() + io.GetSize()); }

// Where the text (or a tag's little-endian bytes, `tag` true) first lies
// at or after `from`, or npos.
size_t Find(const BYTES& bytes, const std::string& text, size_t from = 0, bool tag = false)
{
    // A tag is written as a 32-bit number with its low byte first, so its letters lie backwards in
    // the stream: "SCEN" is searched for as "NECS". Plain texts such as "walk.qzs" are stored in
    // reading order and are searched for as given.
    std::string wanted = text;
    if (tag)
        std::reverse(wanted.begin(), wanted.end());
    // The bound adds to `i` and does not subtract from the size. With unsigned arithmetic,
    // `bytes.size() - wanted.size()` would wrap to a huge number when the text is longer than the
    // stream, and the comparison would run past the end.
    for (size_t i = from; i + wanted.size() <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], wanted.data(), wanted.size()) == 0)
            return i;
    return std::string::npos;
}

// Overwrites four bytes in place, low byte first: 32 becomes 20 00 00 00. The length stays the
// same, so offsets found in the undamaged record remain valid. The caller must leave four bytes
// after `at`.
void PutU32(BYTES& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A test animation over the skin's nodes. SetUp gives each file its own offset (0, 100, 200, 300),
// so the files differ in their tracks as well as in their names.
TEST_ANIMATION Track(float offset)
{
    TEST_ANIMATION track;
    track.nodes = SkinNodeNames();
    track.offset = offset;
    return track;
}

// What a character shows after a frame: every skin node's position, the
// records' frames, the gathered motion and the body's place.
struct FRAME_STATE {
    std::vector<qzsPoint3f> nodes;
    std::vector<float> frames;
    float motion[6];
    qzsPoint3f position;
};

// Needs a skinned character: each name in SkinNodeNames() is looked up and dereferenced without a
// null check. `frames` holds two entries per record, previous then current, in record order;
// `motion` holds the velocity in 0 to 2 and the angles in 3 to 5.
FRAME_STATE StateOf(PLAYER& player)
{
    FRAME_STATE state{};
    for (const std::string& name : SkinNodeNames())
        state.nodes.push_back(player.FindNode(name.c_str())->GetXformTM().getPosition());
    for (const CHARACTER_ANIMATION& record : player.animations) {
        state.frames.push_back(record.previousFrame);
        state.frames.push_back(record.currentFrame);
    }
    for (int c = 0; c < 3; ++c) {
        state.motion[c] = player.animationVelocity[c];
        state.motion[3 + c] = player.animationAngles[c];
    }
    player.GetPosition(state.position);
    return state;
}

// Node positions and motion are compared to within 1e-4, while frames and the body's position must
// match exactly. The failed ASSERT on the node count leaves only this helper, which keeps the loop
// below from indexing past `expected`; the calling test goes on with its next frame.
void ExpectSameState(const FRAME_STATE& got, const FRAME_STATE& expected, int frame)
{
    ASSERT_EQ(got.nodes.size(), expected.nodes.size());
    for (size_t n = 0; n < got.nodes.size(); ++n) {
        EXPECT_NEAR(got.nodes[n].x, expected.nodes[n].x, 1e-4) << "frame " << frame << " node " << n;
        EXPECT_NEAR(got.nodes[n].y, expected.nodes[n].y, 1e-4) << "frame " << frame << " node " << n;
        EXPECT_NEAR(got.nodes[n].z, expected.nodes[n].z, 1e-4) << "frame " << frame << " node " << n;
    }
    EXPECT_EQ(got.frames, expected.frames) << "frame " << frame;
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(got.motion[c], expected.motion[c], 1e-4) << "frame " << frame << " motion " << c;
    EXPECT_EQ(got.position, expected.position) << "frame " << frame;
}

} // namespace

// Offers two ways to read a character back. SaveGame and LoadGame go through process references
// and build a new scene; Record and LoadRecord handle the character's stream alone. The second way
// depends on the first: the references in a Record resolve against what an earlier LoadGame left
// in the remap tables, so a test calls LoadGame once before its LoadRecord calls.
class PlayerSaveTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // A scene's process is named for the scene: its load finds the
        // script under that name.
        WriteScript("S", "_Print \"scene up\"\n");
        SaveAnimation("walk.qzs", NewAnimation(Track(0.0f)));
        SaveAnimation("wave.qzs", NewAnimation(Track(100.0f)));
        SaveAnimation("level.qzs", NewAnimation(Track(200.0f)));
        qzcScene* clamped = NewAnimation(Track(300.0f));
        // The end behavior must be set before the file is written, because the clamp test loads
        // the animation from "clamp.qzs" and expects its clock to clamp.
        clamped->GetClock(0)->SetEndBehavior(qzORT_CLAMP);
        SaveAnimation("clamp.qzs", clamped);
    }
    void TearDown() override
    {
        // The loaded scenes and characters go first, then the objects waiting for deletion, such
        // as LoadRecord's readers. Both steps come before the base fixture takes down what it set
        // up.
        owners.DeleteThoseLeft();
        FlushDeletedObjects();
        ClearRemapTables();
        CharacterTest::TearDown();
    }

    // The save game's way: the scene's process reference, then the
    // character's (whose first reference holds its program and the
    // character's own stream).
    BYTES SaveGame(PLAYER* player)
    {
        // One list serves both calls. What the scene's save has already recorded there is written
        // as a reference when the character's save meets it again, so the order, scene before
        // character, is part of the format and LoadGame reads in the same order.
        FIRST_REFERENCE_LIST saved;
        IO_MEM io;
        EXPECT_TRUE(SaveProcessID(scene->GetProcess(), &io, &saved));
        EXPECT_TRUE(SaveProcessID(player->GetProcess(), &io, &saved));
        return Bytes(io);
    }

    // The save game read back: the scene's process makes a new scene, the
    // character's is read while that scene is the one being loaded; the
    // character, or null.
    PLAYER* LoadGame(const BYTES& bytes)
    {
        // Cleared at the start and not at the end: the load begins without the identities of an
        // earlier one, and its own stay in place afterwards for LoadRecord.
        ClearRemapTables();
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        PROCESS_ID* sceneProcess = LoadProcessID(&in, MainVMThread);
        // The class is compared before the cast because a process can belong to any kind of native
        // object. A missing scene is reported as a failure here, while a missing character below
        // just answers null, which the callers assert on.
        if (!sceneProcess || !sceneProcess->GetOwner() ||
            sceneProcess->GetOwner()->GetClassRegistration() != &SceneRegistration) {
            ADD_FAILURE() << "no scene in the save";
            return nullptr;
        }
        auto* made = static_cast<SCENE*>(sceneProcess->GetOwner());
        // A scene that is already listed is neither pushed nor noted for deletion a second time.
        if (std::find(scenes.begin(), scenes.end(), made) == scenes.end()) {
            scenes.push_back(made);
            owners.Note(made);
        }
        // The scope object lives until the function returns, so it covers the reading of the
        // character's process on the next line. Moving it below that line would leave the
        // character's load without its scene.
        LOADING_SCENE_SCOPE scope(made);
        PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
        NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
        if (!owner || owner->GetClassRegistration() != &PlayerRegistration)
            return nullptr;
        auto* player = static_cast<PLAYER*>(owner);
        owners.Note(player);
        return player;
    }

    // The character's own stream, its process and the scene's written as
    // references a load of SaveGame's bytes has already resolved.
    BYTES Record(PLAYER* player)
    {
        // The list is filled by hand with the two processes, in SaveGame's order, before anything
        // is saved. Save then finds them listed and refers to them without writing them out.
        // Calling Save on the character directly also makes the bytes start at its own stream.
        FIRST_REFERENCE_LIST saved;
        for (PROCESS_ID* process : {scene->GetProcess(), player->GetProcess()}) {
            SCRIPT_VALUE entry;
            entry.SetProcessID(process);
            saved.GetList().AddLast(entry);
        }
        IO_MEM io;
        EXPECT_TRUE(player->Save(io, &saved));
        return Bytes(io);
    }

    // The first `length` bytes of a record read by a new character of the
    // scene; whether the load answered it. The record's process is the one
    // the earlier load made, so the reader lets it go before it goes.
    bool LoadRecord(const BYTES& bytes, size_t length)
    {
        // Each call gets a fresh reader, so a load that was refused halfway leaves nothing behind
        // for the next one. The answer is taken before the reader is handed to DeleteLater, which
        // is done after a refusal as well as after a success.
        auto* reader = new PLAYER(scene, true);
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(length), false);
        const bool read = reader->Load(in, MainVMThread) != nullptr;
        reader->m_process = nullptr;
        reader->DeleteLater();
        return read;
    }

    // The damaged record is refused, saying why.
    void ExpectRefused(const BYTES& damaged, const char* message)
    {
        // Taken before the load, so that a message from an earlier case cannot satisfy this one.
        const size_t before = Output().size();
        EXPECT_FALSE(LoadRecord(damaged, damaged.size()));
        EXPECT_TRUE(Said(before, message)) << RawOutput();
    }

    // Whether the output since `before` holds a line with the text.
    bool Said(size_t before, const std::string& text) const
    {
        // Matches part of a line, so the expected messages can be fragments such as "plays
        // animation 200" without the text around them.
        for (const std::string& line : OutputSince(before))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Answers the index of the new list, which AddBlendSlot later takes as its node list. The
    // error that MakeNodeList reports is dropped, since Rich deliberately names a node that the
    // skin lacks.
    int32_t NodeList(PLAYER* player, std::initializer_list<const char*> names)
    {
        int32_t error = -1;
        return MakeNodeList(*player, names, error);
    }

    // The preset's values are eight consecutive numbers, so a field read from the wrong place
    // shows up as a different value: `first` 10 gives 10, 11 and so on up to 17.
    bool AddPreset(PLAYER* player, uint32_t id, uint32_t order, float first)
    {
        LIST list;
        for (int i = 0; i < 8; ++i) {
            SCRIPT_VALUE item;
            item.SetFloat(first + float(i));
            list.AddLast(item);
        }
        return player->AddCameraPreset(id, &list, order);
    }

    // A skinned character with every part of the stream in use.
    PLAYER* Rich()
    {
        // The script needs the function "three", because Rich looks it up by name and stores it in
        // an animation record. The test then looks it up again in the loaded character's own
        // program.
        PLAYER* player = MakeSkinned("to three p c dt [ return 0 ]\n_Print \"character up\"\n");
        if (!player)
            return nullptr;
        // Each call overwrites `index`. The records land at 0 for walk, 1 for wave and 2 for the
        // user animation, and the calls below use these numbers directly.
        int32_t index = -1;
        EXPECT_TRUE(player->LoadAnimation("walk.qzs", index, false));
        EXPECT_TRUE(player->LoadAnimation("wave.qzs", index, false));
        EXPECT_TRUE(player->CreateUserAnimation(index));
        EXPECT_EQ(index, 2);
        EXPECT_TRUE(player->SetAnimationLoopPoint(0, 5));
        EXPECT_TRUE(player->SetAnimationBlendFactor(1, 0.25f));
        EXPECT_TRUE(player->SetAnimationBlendFactor(2, 0.5f));
        player->animations[0].flags = CHARACTER_ANIMATION::kFunctionActive;
        CHARACTER_ANIMATION& wave = player->animations[1];
        wave.function.SetFunction(nullptr, player->GetScript()->FindFunction("three"));
        // Cleared so that the function goes into the stream; the test expects record 1 to come
        // back with a value of type TYPE_FUNCTION.
        wave.functionNotSaved = 0;
        EXPECT_EQ(NodeList(player, {"arm", "hand"}), 0);
        // A name without a node does not stop the list from being made. Its entry is -1, and the
        // stream has to carry that value through.
        EXPECT_EQ(NodeList(player, {"hand", "nowhere"}), 1);
        player->SetNodeListBlending(0, 0.75f);
        player->SetNodeListBlending(1, 0.5f);
        // Static: walk; previous: wave on the arm; current: walk and the
        // user animation on the hand.
        EXPECT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
        // The order of the calls builds the groups. The walk slot is made static while it is the
        // only one, wave becomes previous while it is the only slot after that, and the last two
        // slots stay current: 1 static, 1 previous, 2 current. Adding all four slots first would
        // put them in other groups.
        player->MakeSlotsStatic();
        EXPECT_TRUE(player->AddBlendSlot(1, 1.0f, 0, true));
        player->MakeCurrentPrevious();
        EXPECT_TRUE(player->AddBlendSlot(0, 1.0f, -1, false));
        EXPECT_TRUE(player->AddBlendSlot(2, 1.0f, 1, true));
        player->SetBlendingPrevious(12.0f);
        player->animationControl = 1;
        player->nodeBlends[1].weight = 0.3f;
        // The constraint nodes come from the character's own skin. They are saved by name, which
        // is why the damage test can break one by changing "hand" to "hanx".
        player->positionConstraintNode = player->FindNode("hand");
        player->positionConstraintPoint[0] = 1.5f;
        player->positionConstraintPoint[2] = -2.5f;
        player->rotationConstraintNode = player->FindNode("arm");
        player->rotationConstraintAngles[1] = 33.0f;
        player->rotationConstraintMode = 2;
        // The presets are kept by their order and not by the time they were added: id 7 with order
        // 2 goes in first, but id 3 with order 1 ends up at index 0. So `cameraPresets[1]` below
        // is the preset with id 7. `lockedCameraId` holds an id, not an index.
        EXPECT_TRUE(AddPreset(player, 7, 2, 10.0f));
        EXPECT_TRUE(AddPreset(player, 3, 1, 20.0f));
        player->cameraPresets[1].node = player->FindNode("_head_perso");
        player->lockedCameraId = 7;
        // Attached once both presets exist; the test expects the name on the character and on each
        // of its presets.
        player->AttachTimeline(STRING("overview"));
        MORPH_SET set;
        set.node = player->FindNode("arm");
        // Three indices go with three points and three second points. The arrays must keep equal
        // lengths when the sample is changed, since entry n of each belongs to the same index.
        set.indices = {0, 2, 4};
        MORPH_FORM form;
        form.points = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}};
        form.secondPoints = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
        form.weight = 0.625f;
        set.forms.push_back(form);
        player->morphSets.push_back(set);
        player->SetCharacterName(STRING("Hero"));
        player->pathId = STRING("route 6");
        player->isNpc = 1;
        player->isPathLocked = 1;
        player->isControlPrivate = 1;
        // With the user matrix off, the root node has no user matrix and the root does not follow
        // the body. The test checks both on the loaded character.
        player->SetUserMatrixActive(false);
        player->isClientDefinedPosition = 1;
        player->testCylinderCollide = 0;
        player->savePad = 0;
        player->footRadius = 12.0f;
        player->auxiliaryOrientation = 10.0f;
        player->SetOrientation(45.0f);
        player->SetPosition(qzsPoint3f(10.0f, 20.0f, 30.0f));
        player->GetBody()->SetSpeed(1.0f, 2.0f, 3.0f);
        player->GetBody()->SetGravityActive(false);
        player->cylinder.height = 160.0f;
        player->cylinder.radius = 40.0f;
        player->cylinder.otherFov = 0.5f;
        player->cylinder.hasSecondaryEvent = 1;
        player->cylinder.secondaryEvent = 9;
        player->cylinder.collideEvent.SetFloat(4.0f);
        player->floorMaterial.SetFloat(3.0f);
        player->skinName = STRING("skin.qzs");
        // A level animation, played after the character's own.
        qztPtr<qzcScene> level(NewAnimation(Track(200.0f)));
        level->SetName("level.qzs");
        EXPECT_EQ(player->SetExternalAnimation(level.get(), false, 0), 3);
        return player;
    }

    LOADED_OWNERS owners;
    // In the order they were made, so `back()` is the scene of the latest load that made a new
    // one. These are plain pointers; deletion goes through `owners`.
    std::vector<SCENE*> scenes;
};

TEST_F(PlayerSaveTest, TheCylinderRecordIsTheFormatsTwelveFloats)
{
    COLLISION_CYLINDER cylinder;
    // The values can be held exactly in a float, so the comparisons need no tolerance. Their
    // order, and that of `targets` below, is the order in the stream.
    const float fields[11] = {160.0f, 5.0f, 150.0f, 40.0f, 0.25f, 0.75f, 0.5f, 0.875f, 1.5f, 0.125f, 300.0f};
    float* targets[11] = {&cylinder.height,     &cylinder.testHeightMin, &cylinder.testHeightMax,
                          &cylinder.radius,     &cylinder.heightRatioMin, &cylinder.heightRatioMax,
                          &cylinder.angle,      &cylinder.fov,           &cylinder.otherAngle,
                          &cylinder.otherFov,   &cylinder.distance};
    for (int i = 0; i < 11; ++i)
        *targets[i] = fields[i];
    cylinder.hasSecondaryEvent = 1;
    // Four different bytes, so a number written in the wrong byte order would be noticed.
    cylinder.secondaryEvent = 0x01020304;
    cylinder.collideEvent.SetFloat(2.5f);

    BYTES expected;
    Tag(expected, "DAT_");
    for (float value : fields)
        F32(expected, value);
    F32(expected, 0.125f);  // otherFov a second time
    expected.push_back(1);
    U32(expected, 0x01020304);
    // The event value is one byte for its type followed by its float, so this last part takes five
    // bytes before the closing tag.
    expected.push_back(uint8_t(TYPE_NUMERIC));
    F32(expected, 2.5f);
    Tag(expected, "END_");

    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(WriteCylinderRecord(io, cylinder, &saved));
    EXPECT_EQ(Bytes(io), expected);

    // The second copy of otherFov is the one read back.
    BYTES second = expected;
    // The tag takes 4 bytes and the eleven floats 44, so the second copy starts at byte 48. Only
    // that copy is changed to 0.375. The first one, at 4 + 9 * 4 = 40, keeps 0.125, so the value
    // read back tells which of the two was used.
    const size_t twelfth = 4 + 11 * 4;
    const float other = 0.375f;
    std::memcpy(&second[twelfth], &other, 4);
    COLLISION_CYLINDER read;
    IO_MEM_EXTERNAL in(second.data(), uint32_t(second.size()), false);
    ASSERT_TRUE(ReadCylinderRecord(in, read, MainVMThread));
    const float* got[11] = {&read.height,     &read.testHeightMin,  &read.testHeightMax, &read.radius,
                            &read.heightRatioMin, &read.heightRatioMax, &read.angle,     &read.fov,
                            &read.otherAngle, &read.otherFov,       &read.distance};
    // Index 9 is `otherFov`, the one field that must differ from what was written.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(*got[i], i == 9 ? other : fields[i]) << i;
    EXPECT_EQ(read.hasSecondaryEvent, 1);
    EXPECT_EQ(read.secondaryEvent, 0x01020304u);
    EXPECT_EQ(read.collideEvent.type, TYPE_NUMERIC);
    EXPECT_EQ(read.collideEvent.AsFloat(), 2.5f);
    read.collideEvent.Clear();
    cylinder.collideEvent.Clear();
}

TEST_F(PlayerSaveTest, ACharacterWithoutASkinComesBackWithoutOne)
{
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr) << RawOutput();
    player->SetCharacterName(STRING("Bare"));
    player->SetPosition(qzsPoint3f(1.0f, 2.0f, 3.0f));
    const BYTES bytes = SaveGame(player);
    // A character without a skin writes no 'SCEN' part at all, and the loader has to accept that.
    EXPECT_EQ(Find(bytes, "SCEN", 0, true), std::string::npos);
    PLAYER* back = LoadGame(bytes);
    ASSERT_NE(back, nullptr) << RawOutput();
    EXPECT_EQ(back->GetScene(), scenes.back());
    EXPECT_EQ(back->skinScene.get(), nullptr);
    EXPECT_EQ(back->blender.get(), nullptr);
    EXPECT_TRUE(back->animations.empty());
    EXPECT_TRUE(back->characterName.EqualsText("Bare"));
    // Starts at zero, so a position that was never filled in would not pass for (1, 2, 3).
    qzsPoint3f at(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(back->GetPosition(at), (qzsPoint3f{1.0f, 2.0f, 3.0f}));
}

TEST_F(PlayerSaveTest, ASkinnedCharacterComesBackFieldByFieldAndUpdatesAlike)
{
    PLAYER* player = Rich();
    ASSERT_NE(player, nullptr) << RawOutput();
    // Seven frames move the animations, the blending and the body away from their starting state.
    // The check that follows makes sure of it: values still at zero would compare equal even if
    // the load skipped them.
    for (int i = 0; i < 7; ++i)
        Update(*player, kDt);
    ASSERT_GT(player->animations[0].currentFrame, 0.0f);
    const BYTES bytes = SaveGame(player);
    // The level's animation travels in a stream of its own. It is saved at the same moment as the
    // character, and loading it adds the fourth record after the three from the save game.
    IO_MEM levelPart;
    FIRST_REFERENCE_LIST levelSaved;
    ASSERT_TRUE(player->SaveExternalAnimations(levelPart, &levelSaved));

    PLAYER* back = LoadGame(bytes);
    ASSERT_NE(back, nullptr) << RawOutput();
    // "level.qzs" stands second on purpose. The record was given key 0 in Rich and must come back
    // with key 1, its place in this list, which proves that the key is found by name and not
    // copied from the stream.
    const std::vector<std::string> levelList = {"other.qzs", "level.qzs"};
    ASSERT_TRUE(back->LoadExternalAnimations(levelPart, levelList, MainVMThread)) << RawOutput();
    EXPECT_EQ(back->GetScene(), scenes.back());
    // The camera points back at its character and scene, so both pointers must lead to the new
    // objects and not to those that were saved.
    EXPECT_EQ(back->camera.character, back);
    EXPECT_EQ(back->camera.scene, scenes.back());

    // Skin, constraints, node blends.
    ASSERT_NE(back->skinScene.get(), nullptr);
    EXPECT_STREQ(back->skinScene->GetName(), "skin.qzs");
    ASSERT_NE(back->positionConstraintNode.get(), nullptr);
    EXPECT_STREQ(back->positionConstraintNode->GetName(), "hand");
    // Having the right name is not enough: the node must belong to the loaded character's own
    // skin, not to the original's.
    EXPECT_EQ(back->positionConstraintNode.get(), back->FindNode("hand"));
    EXPECT_STREQ(back->rotationConstraintNode->GetName(), "arm");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back->positionConstraintPoint[c], player->positionConstraintPoint[c]);
        EXPECT_EQ(back->rotationConstraintAngles[c], player->rotationConstraintAngles[c]);
    }
    EXPECT_EQ(back->rotationConstraintMode, 2);
    ASSERT_EQ(back->nodeBlends.size(), player->nodeBlends.size());
    for (size_t i = 0; i < back->nodeBlends.size(); ++i) {
        // Node blends and node lists name their nodes by index, so they can be compared directly
        // between two separate skins. Constraints hold node pointers and cannot.
        EXPECT_EQ(back->nodeBlends[i].node, player->nodeBlends[i].node);
        EXPECT_EQ(back->nodeBlends[i].weight, player->nodeBlends[i].weight);
    }

    // Records: the own ones in order, then the level's with the key of
    // its name in the level's list.
    ASSERT_EQ(back->animations.size(), 4u);
    ExpectSameRecords(*back, *player);
    EXPECT_STREQ(back->animations[2].name, PLAYER::kUserAnimationName);
    EXPECT_EQ(back->animations[1].function.type, TYPE_FUNCTION);
    // The function is expected to be the one in the loaded character's program, found again by its
    // name there.
    EXPECT_EQ(back->animations[1].function.GetFunction(), back->GetScript()->FindFunction("three"));
    EXPECT_EQ(back->animations[3].externalKey, 1);
    // One entry per record, the level's included.
    EXPECT_EQ(back->animationFrameFunctions.Count(), 4u);

    // Slots, groups, node lists.
    for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i) {
        EXPECT_EQ(back->blendSlots[i].active, player->blendSlots[i].active) << i;
        EXPECT_EQ(back->blendSlots[i].loop, player->blendSlots[i].loop) << i;
        EXPECT_EQ(back->blendSlots[i].animation, player->blendSlots[i].animation) << i;
        EXPECT_EQ(back->blendSlots[i].nodeList, player->blendSlots[i].nodeList) << i;
    }
    EXPECT_EQ(back->CountActiveSlots(), 4u);
    EXPECT_EQ(back->staticSlotCount, player->staticSlotCount);
    EXPECT_EQ(back->currentSlotStart, player->currentSlotStart);
    // Together with the four active slots, these bounds show that the static, previous and current
    // groups each hold at least one slot, so the comparison is not made on empty groups.
    EXPECT_GT(back->staticSlotCount, 0);
    EXPECT_GT(back->currentSlotStart, back->staticSlotCount);
    EXPECT_LT(back->currentSlotStart, 4);
    EXPECT_EQ(back->animationControl, 1);
    EXPECT_EQ(back->blendPreviousFrames, player->blendPreviousFrames);
    EXPECT_EQ(back->blendPreviousRemaining, player->blendPreviousRemaining);
    ASSERT_EQ(back->nodeLists.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back->nodeLists[i].indices, player->nodeLists[i].indices);
        EXPECT_EQ(back->nodeLists[i].factor, player->nodeLists[i].factor);
    }
    // The entry for "nowhere", which the skin does not have. It must return as -1 and be neither
    // dropped nor refused, although other indices that name no node are refused.
    EXPECT_EQ(back->nodeLists[1].indices.back(), -1);

    // The fields of 'DAT_'.
    EXPECT_TRUE(back->characterName.EqualsText("Hero"));
    EXPECT_EQ(back->lockedCameraId, 7);
    EXPECT_EQ(back->isPresent, 1);
    EXPECT_EQ(back->isNpc, 1);
    EXPECT_TRUE(back->pathId.EqualsText("route 6"));
    ASSERT_NE(back->path, nullptr);
    EXPECT_EQ(back->path->GetClassRegistration(), &PathRegistration);
    // The loaded character must have its own path object; sharing the original's would pass the
    // class check above.
    EXPECT_NE(static_cast<NATIVE_OBJECT*>(back->path), static_cast<NATIVE_OBJECT*>(player->path));
    EXPECT_EQ(back->isPathLocked, 1);
    qzsPoint3f at(0.0f, 0.0f, 0.0f), there(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(back->GetPosition(at), player->GetPosition(there));
    EXPECT_EQ(std::vector<float>(back->GetBody()->GetSpeed(), back->GetBody()->GetSpeed() + 3),
              std::vector<float>(player->GetBody()->GetSpeed(), player->GetBody()->GetSpeed() + 3));
    EXPECT_FALSE(back->GetBody()->IsGravityActive());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back->animationVelocity[c], player->animationVelocity[c]);
        EXPECT_EQ(back->animationAngles[c], player->animationAngles[c]);
    }
    EXPECT_EQ(back->footRadius, 12.0f);
    EXPECT_EQ(back->orientation, 45.0f);
    EXPECT_EQ(back->auxiliaryOrientation, 10.0f);
    EXPECT_EQ(back->roll, player->roll);
    EXPECT_EQ(back->pitch, player->pitch);
    EXPECT_FALSE(back->RootFollowsBody());
    EXPECT_EQ(back->rootNode->GetUserTM(), nullptr);
    EXPECT_EQ(back->isPhysicActive, 1);
    // Asks the new scene's physics world, because an active flag alone would not show that the
    // body was put into it.
    EXPECT_TRUE(InWorld(*scenes.back(), back->GetBody()));
    EXPECT_EQ(back->isControlPrivate, 1);
    ASSERT_NE(back->sounds, nullptr);
    EXPECT_EQ(back->cylinder.height, player->cylinder.height);
    EXPECT_EQ(back->cylinder.radius, 40.0f);
    EXPECT_EQ(back->cylinder.otherFov, 0.5f);
    EXPECT_EQ(back->cylinder.fov, player->cylinder.fov);
    EXPECT_EQ(back->cylinder.hasSecondaryEvent, 1);
    EXPECT_EQ(back->cylinder.secondaryEvent, 9u);
    EXPECT_EQ(back->cylinder.collideEvent.AsFloat(), 4.0f);
    EXPECT_EQ(back->testCylinderCollide, 0);
    EXPECT_EQ(back->savePad, 0);
    ASSERT_EQ(back->cameraPresets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CAMERA_DATAS& a = back->cameraPresets[i];
        const CAMERA_DATAS& b = player->cameraPresets[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.order, b.order);
        EXPECT_EQ(a.fov, b.fov);
        EXPECT_EQ(a.distance, b.distance);
        EXPECT_EQ(a.yaw, b.yaw);
        EXPECT_EQ(a.pitch, b.pitch);
        EXPECT_EQ(a.extra, b.extra);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.offset[c], b.offset[c]);
        EXPECT_TRUE(a.timelineName.EqualsText("overview"));
    }
    // The preset added second comes first, so the load has kept the sorted order.
    EXPECT_EQ(back->cameraPresets[0].id, 3u);
    EXPECT_EQ(back->cameraPresets[1].node.get(), back->FindNode("_head_perso"));
    EXPECT_EQ(back->camera.activePreset, player->camera.activePreset);
    EXPECT_EQ(back->camera.eye, player->camera.eye);
    EXPECT_EQ(back->camera.target, player->camera.target);
    EXPECT_EQ(back->camera.fov, player->camera.fov);
    EXPECT_TRUE(back->timelineName.EqualsText("overview"));
    EXPECT_EQ(back->isClientDefinedPosition, 1);
    ASSERT_EQ(back->morphSets.size(), 1u);
    const MORPH_SET& set = back->morphSets[0];
    EXPECT_EQ(set.node.get(), back->FindNode("arm"));
    EXPECT_EQ(set.indices, (std::vector<uint32_t>{0, 2, 4}));
    ASSERT_EQ(set.forms.size(), 1u);
    EXPECT_EQ(set.forms[0].points, player->morphSets[0].forms[0].points);
    EXPECT_EQ(set.forms[0].secondPoints, player->morphSets[0].forms[0].secondPoints);
    EXPECT_EQ(set.forms[0].weight, 0.625f);
    EXPECT_EQ(back->floorMaterial.AsFloat(), 3.0f);
    EXPECT_TRUE(back->skinName.EqualsText("skin.qzs"));
    ASSERT_NE(back->nodeModifier, nullptr);
    EXPECT_EQ(back->nodeModifier->Nodes().size(), player->nodeModifier->Nodes().size());
    EXPECT_EQ(back->nodeModifier->FindScene("hand"), back->FindNode("hand"));
    EXPECT_EQ(back->pad != nullptr, player->pad != nullptr);

    // The same frames on both give the same character. The constraints
    // read the nodes' world matrices, which only the scene's frame brings
    // up to date: both characters let them go first.
    for (PLAYER* each : {player, back}) {
        each->positionConstraintNode = nullptr;
        each->rotationConstraintNode = nullptr;
    }
    // Both characters take the same steps and are compared after each one. State that the field
    // checks above leave out would show here as a drift between them.
    for (int frame = 0; frame < 5; ++frame) {
        Update(*player, kDt);
        Update(*back, kDt);
        ExpectSameState(StateOf(*back), StateOf(*player), frame);
    }
}

TEST_F(PlayerSaveTest, AClampedAnimationSavedMidwayResumesMidway)
{
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr) << RawOutput();
    int32_t index = -1;
    ASSERT_TRUE(player->LoadAnimation("clamp.qzs", index, false));
    // Borrowed from the original's blender. It also supplies the range for the checks on the
    // loaded character, which plays the same file.
    const qzcClock* clock = player->blender->GetClock(player->animations[0].blenderIndex);
    ASSERT_EQ(clock->GetEndBehavior(), qzORT_CLAMP);
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, false));
    for (int i = 0; i < 10; ++i)
        Update(*player, kDt);
    const float saved = player->animations[0].currentFrame;
    // At least five frames from either end, so that a clock which restarted at the beginning or
    // jumped to the clamped end could not be taken for one that resumed.
    ASSERT_GT(saved, 5.0f);
    ASSERT_LT(saved, clock->GetRange().end - 5.0f);

    PLAYER* back = LoadGame(SaveGame(player));
    ASSERT_NE(back, nullptr) << RawOutput();
    const qzcClock* resumed = back->blender->GetClock(back->animations[0].blenderIndex);
    // Read before any update, so this is the frame that the load itself has set. The updates below
    // then show that the clock runs on from there and does not stop at the end.
    EXPECT_EQ(resumed->GetCurrentFrame(), saved);
    Update(*player, kDt);
    Update(*back, kDt);
    EXPECT_EQ(back->animations[0].currentFrame, player->animations[0].currentFrame);
    EXPECT_LT(back->animations[0].currentFrame, clock->GetRange().end - 1.0f);
}

TEST_F(PlayerSaveTest, EveryCutOfTheStreamIsRefusedWithAMessage)
{
    PLAYER* player = Rich();
    ASSERT_NE(player, nullptr) << RawOutput();
    // Fills the remap tables that LoadRecord relies on. The full record is then accepted once,
    // which shows that the refusals below come from the cut and not from references that fail to
    // resolve.
    ASSERT_NE(LoadGame(SaveGame(player)), nullptr) << RawOutput();
    const BYTES record = Record(player);
    ASSERT_TRUE(LoadRecord(record, record.size())) << RawOutput();
    // The stress twin collects at every allocation: it cuts at every tag
    // boundary only.
    std::vector<size_t> cuts;
    // Starts with the empty stream and stops one step short of the whole record, which would
    // rightly be accepted.
    for (size_t length = 0; length < record.size(); length += kStress ? 4 : 1)
        cuts.push_back(length);
    const size_t before = Output().size();
    size_t accepted = 0;
    for (size_t length : cuts)
        accepted += LoadRecord(record, length) ? 1 : 0;
    EXPECT_EQ(accepted, 0u);
    size_t refusals = 0;
    for (const std::string& line : OutputSince(before))
        refusals += line.find("the character's stream breaks at byte") != std::string::npos ? 1 : 0;
    // The count must match exactly: a cut refused in silence would make it too small, and one that
    // reports twice too large.
    EXPECT_EQ(refusals, cuts.size());
}

TEST_F(PlayerSaveTest, DamagedStreamsAreRefusedWithTheirReason)
{
    PLAYER* player = Rich();
    ASSERT_NE(player, nullptr) << RawOutput();
    // Two unusual values, set before the record is written, that serve as a search key. The bytes
    // of 12.25 and 6.5 side by side mark the place where the three group bytes follow: animation
    // control, current slot start, static slot count.
    player->blendPreviousFrames = 12.25f;
    player->blendPreviousRemaining = 6.5f;
    ASSERT_NE(LoadGame(SaveGame(player)), nullptr) << RawOutput();
    const BYTES record = Record(player);
    ASSERT_TRUE(LoadRecord(record, record.size())) << RawOutput();

    const size_t skin = Find(record, "SCEN", 0, true);
    const size_t slot = Find(record, "BLEN", 0, true);
    const size_t blends = Find(record, "MANI", 0, true);
    const size_t records = Find(record, "ANIN", 0, true);
    const size_t list = Find(record, "BLNN", 0, true);
    const size_t tree = Find(record, "HIER", 0, true);
    BYTES groupsFloats;
    F32(groupsFloats, 12.25f);
    F32(groupsFloats, 6.5f);
    const size_t groups = Find(record, std::string(groupsFloats.begin(), groupsFloats.end())) + 8;
    for (size_t at : {skin, slot, blends, records, list, tree, groups})
        ASSERT_NE(at, std::string::npos);
    // The slot record: 'BLEN', index, 'DAT_', active, loop, animation, list.
    const size_t slotData = slot + 12;
    // Searched from the animation records on, so that the name found is the one in a record.
    const size_t walk = Find(record, "walk.qzs", records);

    struct CASE {
        const char* what;
        std::function<void(BYTES&)> damage;
        const char* message;
    };
    // Each damage overwrites bytes without changing the length, so the offsets hold: "../k.qzs"
    // has eight characters, as "walk.qzs" and "skin.qzs" do. 'XXXX' reads the same in both
    // directions, so the tag's byte order does not matter. The static group is set to one more
    // than the current group's start, the smallest value that breaks the order static, previous,
    // current.
    const CASE cases[] = {
        {"unknown tag", [&](BYTES& b) { std::memcpy(&b[tree], "XXXX", 4); }, "unknown tag 'XXXX' in the character"},
        {"slot 32", [&](BYTES& b) { PutU32(b, slot + 4, 32); }, "blend slot 32 is not one of the 32"},
        {"slot animation", [&](BYTES& b) { b[slotData + 2] = 200; }, "plays animation 200"},
        {"slot node list", [&](BYTES& b) { b[slotData + 3] = 100; }, "names node list 100"},
        {"node blend count", [&](BYTES& b) { PutU32(b, blends + 4, 0xFFFFFFF0u); }, "more than the save can hold"},
        {"node blend node", [&](BYTES& b) { PutU32(b, blends + 8, 99); }, "names node 99"},
        {"animation count", [&](BYTES& b) { PutU32(b, records + 4, 0x40000000u); }, "more than the save can hold"},
        {"node list entry", [&](BYTES& b) { PutU32(b, list + 12, 50); }, "node list entry 50 is not a node"},
        {"node list count", [&](BYTES& b) { PutU32(b, list + 8, 0x7FFFFFFFu); }, "more than the save can hold"},
        {"skin name", [&](BYTES& b) { std::memcpy(&b[skin + 4], "../k.qzs", 8); }, "skin name leaves the data folders"},
        {"animation name", [&](BYTES& b) { std::memcpy(&b[walk], "../k.qzs", 8); },
         "animation name leaves the data folders"},
        {"animation control", [&](BYTES& b) { b[groups] = 9; }, "animation control 9"},
        {"current group", [&](BYTES& b) { b[groups + 1] = 33; }, "are out of order"},
        {"static group", [&](BYTES& b) { b[groups + 2] = uint8_t(record[groups + 1] + 1); }, "are out of order"},
        {"constraint node", [&](BYTES& b) { std::memcpy(&b[Find(b, "hand", skin)], "hanx", 4); },
         "constraint node hanx is not a node of the skin"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so a refusal is never caused by the damage of the case
        // before.
        BYTES damaged = record;
        c.damage(damaged);
        ExpectRefused(damaged, c.message);
    }
}

TEST_F(PlayerSaveTest, MemberReferencesMustResolveToTheirClass)
{
    PLAYER* player = Rich();
    ASSERT_NE(player, nullptr) << RawOutput();
    ASSERT_NE(LoadGame(SaveGame(player)), nullptr) << RawOutput();
    const BYTES record = Record(player);
    // The pad's reference lies between its tag and the next 'SCEN'. The second search starts at
    // the pad, so it finds the tag that ends this stretch.
    const size_t pad = Find(record, "PAD_", 0, true);
    const size_t skin = Find(record, "SCEN", pad, true);
    ASSERT_NE(pad, std::string::npos);
    ASSERT_NE(skin, std::string::npos);
    // A sound holder written where the pad stood.
    BYTES sounds;
    {
        FIRST_REFERENCE_LIST saved;
        SCRIPT_VALUE entry;
        // The character's process is entered as already saved, so the sound holder's stream can
        // refer to it without writing the character out again.
        entry.SetProcessID(player->GetProcess());
        saved.GetList().AddLast(entry);
        IO_MEM io;
        ASSERT_TRUE(SaveObject(player->sounds, &io, &saved));
        sounds = Bytes(io);
    }
    // Well-formed, with its tag, two numbers and the closing tag, but it names an object that no
    // load has made. The refusal is thus about resolving the reference and not about its layout.
    BYTES unresolved;
    Tag(unresolved, "O_ID");
    U32(unresolved, 0x7000DEAD);
    U32(unresolved, 0xBEEF);
    Tag(unresolved, "END_");
    struct CASE {
        const char* what;
        // Holds a reference, so `sounds` and `unresolved` must outlive the table.
        const BYTES& reference;
        const char* message;
    };
    const CASE cases[] = {
        {"another class", sounds, "the pad is an object of another class"},
        {"no object", unresolved, "the pad does not resolve"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the record up to and including the pad's tag, puts the other reference in place of
        // the pad's, and goes on from 'SCEN'. The length may change here, unlike in the patched
        // cases of the previous test.
        BYTES damaged(record.begin(), record.begin() + long(pad + 4));
        damaged.insert(damaged.end(), c.reference.begin(), c.reference.end());
        damaged.insert(damaged.end(), record.begin() + long(skin), record.end());
        ExpectRefused(damaged, c.message);
    }
}

TEST_F(PlayerSaveTest, LevelAnimationsThatCannotBePlayedAreSkippedWithAMessage)
{
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr) << RawOutput();
    // Three records with different fates: a name missing from the level's list, a name that is
    // listed but leaves the data folders, and one that can be played. The good one comes last, so
    // it is reached only if the two before it are skipped cleanly.
    CHARACTER_ANIMATION missing;
    missing.SetName("gone.qzs");
    missing.externalKey = 0;
    CHARACTER_ANIMATION outside;
    outside.SetName("../level.qzs");
    outside.externalKey = 0;
    CHARACTER_ANIMATION played;
    played.SetName("level.qzs");
    played.externalKey = 0;
    played.currentFrame = 12.0f;
    played.factor = 0.5f;
    BYTES stream;
    FIRST_REFERENCE_LIST saved;
    for (const CHARACTER_ANIMATION* record : {&missing, &outside, &played}) {
        IO_MEM io;
        ASSERT_TRUE(WriteAnimationRecord(io, *record, &saved));
        // The tag goes in front of each record by hand, because WriteAnimationRecord writes what
        // follows it.
        Tag(stream, "ANI_");
        const BYTES part = Bytes(io);
        stream.insert(stream.end(), part.begin(), part.end());
    }
    Tag(stream, "END_");
    // The bad path is listed too, so it is refused for its path and not for being absent.
    // "level.qzs" is at index 1, so its key changes from the written 0 to 1.
    const std::vector<std::string> level = {"../level.qzs", "level.qzs"};

    const size_t before = Output().size();
    IO_MEM_EXTERNAL in(stream.data(), uint32_t(stream.size()), false);
    ASSERT_TRUE(player->LoadExternalAnimations(in, level, MainVMThread));
    // Skipped records are still read to their end. Otherwise the reader would stand inside a
    // record and take its bytes for the next tag.
    EXPECT_EQ(in.Tell(), stream.size());
    EXPECT_TRUE(Said(before, "level animation gone.qzs is not loaded by the level; skipped"));
    EXPECT_TRUE(Said(before, "level animation name leaves the data folders: ../level.qzs"));
    ASSERT_EQ(player->animations.size(), 1u);
    EXPECT_STREQ(player->animations[0].name, "level.qzs");
    EXPECT_EQ(player->animations[0].externalKey, 1);
    EXPECT_EQ(player->animations[0].factor, 0.5f);
    // The written frame has to reach the blender's clock and not just the record, or the animation
    // would start over.
    EXPECT_EQ(player->blender->GetClock(player->animations[0].blenderIndex)->GetCurrentFrame(), 12.0f);

    // A damaged stream answers false, whatever its cut.
    BYTES tagged = stream;
    std::memcpy(&tagged[0], "XXXX", 4);
    IO_MEM_EXTERNAL bad(tagged.data(), uint32_t(tagged.size()), false);
    EXPECT_FALSE(player->LoadExternalAnimations(bad, level, MainVMThread));
    // Includes cuts that fall exactly between two records: without the closing tag the stream
    // counts as broken even there. The stress build tries every seventh length.
    for (size_t length = 0; length < stream.size(); length += kStress ? 7 : 1) {
        IO_MEM_EXTERNAL cut(stream.data(), uint32_t(length), false);
        EXPECT_FALSE(player->LoadExternalAnimations(cut, level, MainVMThread)) << length;
    }
}
