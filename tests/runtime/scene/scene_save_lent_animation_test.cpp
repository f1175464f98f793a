// A character playing an animation its level lends it, in a blend slot and
// as its animation control, saved with its scene by `_SaveData` and read
// back by `_LoadData`: the level animations come back in the scene's
// stream after the character's, and the slots and the control that named
// one name its record again; a slot naming an animation neither the
// character nor its level holds is refused with a message; a slot whose
// level animation cannot be played again goes, with a message. The stress
// build collects and moves every object at every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/level/level.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

// Where the bytes last hold the pattern; npos when nowhere.
size_t FindLast(const std::string& bytes, const std::string& pattern)
{
    return bytes.rfind(pattern);
}

// A tag as the stream holds it: its four characters, least significant
// (the last) first.
std::string TagText(const char* four) { return std::string{four[3], four[2], four[1], four[0]}; }

std::string U32Bytes(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
    return out;
}

// A blend slot's fields, to compare whole.
std::vector<int> SlotFields(const BLEND_SLOT& slot)
{
    return {slot.active, slot.loop, slot.animation, slot.nodeList};
}

class SceneSaveLentAnimationTest : public CharacterTest {
protected:
    static constexpr float kDt = 1.0f / 30.0f;

    void SetUp() override
    {
        CharacterTest::SetUp();
        WriteScript("S", "_Print \"scene again\"\n");
        TEST_ANIMATION own;
        own.nodes = SkinNodeNames();
        SaveAnimation("walk.qzs", NewAnimation(own));
        TEST_ANIMATION lent = own;
        lent.offset = 200.0f;
        lent.frames = 60.0f;
        SaveAnimation("lend.qzs", NewAnimation(lent));
        WriteScript("L.logo", "_Print \"level up\"\n");
        SCENE_ARGS create;
        create.Text(0, "L.logo");
        ASSERT_TRUE(CallScene(scene, "_CreateLevel", create.values)) << RawOutput();
        level = static_cast<LEVEL*>(scene->GetLevel());
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->LoadAnimation("lend.qzs", false), 0) << RawOutput();
        player = MakeSkinned();
        ASSERT_NE(player, nullptr) << RawOutput();
        int32_t ownIndex = -1;
        ASSERT_TRUE(player->LoadAnimation("walk.qzs", ownIndex, false));
        ASSERT_EQ(ownIndex, 0);
        // The level lends its animation 0 through its row.
        LEVEL_ARGS lend;
        lend.values[0].SetProcessID(player->GetProcess());
        lend.Number(1, 0.0f);
        ASSERT_TRUE(CallLevel(level, "_SetPlayerExternalAnimation", lend.values)) << RawOutput();
        ASSERT_EQ(MainVMThread->result.GetInteger(), 1);
        ASSERT_TRUE(player->animations[1].IsExternal());
        // Slot 0 plays the own animation, slot 1 the lent one on a loop;
        // the lent one controls.
        ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, false));
        ASSERT_TRUE(player->AddBlendSlot(1, 1.0f, -1, true));
        player->animationControl = 1;
        for (int i = 0; i < 5; ++i)
            Update(*player, kDt);
        ASSERT_GT(player->animations[1].currentFrame, 0.0f);
    }

    // The scene saved by `_SaveData` into the data root's "game.sav"; its
    // bytes.
    std::string SaveGame()
    {
        SCENE_ARGS save;
        save.Text(0, "game.sav").Process(1, scene->GetProcess());
        EXPECT_TRUE(Call(core_natives::SaveData, save.values)) << RawOutput();
        EXPECT_TRUE(MainVMThread->result.GetBoolean()) << RawOutput();
        return Root().Read("game.sav");
    }

    // The bytes read back by `_LoadData`: the loaded scene's first
    // character, or null when the load was refused.
    PLAYER* LoadGame(const std::string& bytes)
    {
        Root().Write("game.sav", bytes);
        SCENE_ARGS load;
        load.Text(0, "game.sav");
        MainVMThread->result.Clear();
        EXPECT_TRUE(Call(core_natives::LoadData, load.values)) << RawOutput();
        if (MainVMThread->result.type != uint32_t(TYPE_PROCESSID))
            return nullptr;
        auto* loaded = static_cast<SCENE*>(MainVMThread->result.GetProcessID()->GetOwner());
        EXPECT_EQ(loaded->GetClassRegistration(), &SceneRegistration);
        EXPECT_NE(loaded, scene);
        if (loaded->characters.size() != 1) {
            ADD_FAILURE() << "characters: " << loaded->characters.size();
            return nullptr;
        }
        return static_cast<PLAYER*>(loaded->characters[0]);
    }

    // Whether a line since `before` holds the text.
    bool Said(size_t before, const std::string& text) const
    {
        for (const std::string& line : OutputSince(before))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Where the record of blend slot `slot` keeps its animation index: after
    // the 'BLEN' tag, the slot number, 'DAT_' and the active and loop flags.
    static size_t SlotAnimationByte(const std::string& bytes, uint32_t slot)
    {
        const size_t at = bytes.find(TagText("BLEN") + U32Bytes(slot) + TagText("DAT_"));
        return at == std::string::npos ? at : at + 12 + 2;
    }

    LEVEL* level = nullptr;
    PLAYER* player = nullptr;
};

TEST_F(SceneSaveLentAnimationTest, ASlotPlayingALevelAnimationComesBackFieldByField)
{
    const std::string bytes = SaveGame();
    PLAYER* back = LoadGame(bytes);
    ASSERT_NE(back, nullptr) << RawOutput();
    ASSERT_EQ(back->animations.size(), 2u);
    ExpectSameRecords(*back, *player);
    // The lent record keeps its key in the level's list.
    EXPECT_EQ(back->animations[0].externalKey, CHARACTER_ANIMATION::kOwn);
    EXPECT_EQ(back->animations[1].externalKey, 0);
    for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i)
        EXPECT_EQ(SlotFields(back->blendSlots[i]), SlotFields(player->blendSlots[i])) << "slot " << i;
    EXPECT_EQ(back->CountActiveSlots(), 2u);
    EXPECT_EQ(back->animationControl, 1);
    EXPECT_EQ(back->currentSlotStart, player->currentSlotStart);
    EXPECT_EQ(back->staticSlotCount, player->staticSlotCount);

    // Both play on alike: the lent record's clock runs in both.
    for (int i = 0; i < 3; ++i) {
        Update(*player, kDt);
        Update(*back, kDt);
    }
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(back->animations[i].currentFrame, player->animations[i].currentFrame) << i;
}

TEST_F(SceneSaveLentAnimationTest, AnOwnAnimationLoadedAfterALentOneKeepsItsSlotControlAndFunction)
{
    // The character loads an own animation after taking the level's: its
    // records stand walk, lend, run. A slot plays run, run controls, and
    // each record has a frame-function item of its own.
    TEST_ANIMATION run;
    run.nodes = SkinNodeNames();
    run.offset = 400.0f;
    run.frames = 90.0f;
    SaveAnimation("run.qzs", NewAnimation(run));
    int32_t runIndex = -1;
    ASSERT_TRUE(player->LoadAnimation("run.qzs", runIndex, false));
    ASSERT_EQ(runIndex, 2);
    ASSERT_TRUE(player->AddBlendSlot(2, 0.5f, -1, true));
    player->animationControl = 2;
    for (uint32_t i = 0; i < 3; ++i)
        player->animationFrameFunctions.At(i).SetInteger(int32_t(100 + i));
    for (int i = 0; i < 4; ++i)
        Update(*player, kDt);

    PLAYER* back = LoadGame(SaveGame());
    ASSERT_NE(back, nullptr) << RawOutput();
    // The load makes the own records first, then the lent one.
    ASSERT_EQ(back->animations.size(), 3u);
    const char* const order[] = {"walk.qzs", "run.qzs", "lend.qzs"};
    const uint32_t before[] = {0, 2, 1};  // where each stood before the save
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(back->animations[i].name, order[i]) << i;
        EXPECT_EQ(back->animations[i].currentFrame, player->animations[before[i]].currentFrame) << i;
        EXPECT_EQ(back->animationFrameFunctions.At(i).GetInteger(), int32_t(100 + before[i])) << i;
    }
    // Every slot and the control name the same animation as before.
    ASSERT_EQ(back->CountActiveSlots(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(back->animations[back->blendSlots[i].animation].name,
                     player->animations[player->blendSlots[i].animation].name)
            << "slot " << i;
        EXPECT_EQ(back->blendSlots[i].loop, player->blendSlots[i].loop) << "slot " << i;
    }
    EXPECT_STREQ(back->animations[back->animationControl].name, "run.qzs");

    // Both play on alike, record by name.
    for (int i = 0; i < 3; ++i) {
        Update(*player, kDt);
        Update(*back, kDt);
    }
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(back->animations[i].currentFrame, player->animations[before[i]].currentFrame) << i;
}

TEST_F(SceneSaveLentAnimationTest, ASlotNamingNoOwnNorLentAnimationIsRefusedWithAMessage)
{
    std::string bytes = SaveGame();
    const size_t at = SlotAnimationByte(bytes, 1);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(uint8_t(bytes[at]), 1);
    // One own and one lent record: index 2 is neither.
    bytes[at] = 2;
    const size_t before = Output().size();
    EXPECT_EQ(LoadGame(bytes), nullptr);
    EXPECT_TRUE(Said(before, "blend slot 1 plays animation 2, which neither the character nor its level holds"))
        << RawOutput();
}

TEST_F(SceneSaveLentAnimationTest, ASlotWhoseLevelAnimationIsSkippedGoesWithAMessage)
{
    // The character's level-animation record names a file the level does
    // not load (same length): the record is skipped.
    std::string bytes = SaveGame();
    const size_t at = FindLast(bytes, std::string("lend.qzs") + '\0');
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(bytes.rfind(TagText("ANI_")), at);
    bytes.replace(at, 8, "lenx.qzs");
    const size_t before = Output().size();
    PLAYER* back = LoadGame(bytes);
    ASSERT_NE(back, nullptr) << RawOutput();
    EXPECT_TRUE(Said(before, "level animation lenx.qzs is not loaded by the level; skipped")) << RawOutput();
    EXPECT_TRUE(Said(before, "blend slot 1 played level animation 1, which was skipped; the slot goes"))
        << RawOutput();
    EXPECT_TRUE(Said(before, "animation control 1 named a level animation which was skipped; it comes back at 0"))
        << RawOutput();
    ASSERT_EQ(back->animations.size(), 1u);
    EXPECT_EQ(back->CountActiveSlots(), 1u);
    EXPECT_EQ(SlotFields(back->blendSlots[0]), SlotFields(player->blendSlots[0]));
    EXPECT_EQ(SlotFields(back->blendSlots[1]), SlotFields(BLEND_SLOT()));
    EXPECT_EQ(back->animationControl, 0);
    // The character plays on with what it holds.
    const float frame = back->animations[0].currentFrame;
    Update(*back, kDt);
    EXPECT_GT(back->animations[0].currentFrame, frame);
}

} // namespace
