// The level rows that hand a level animation to a character of the scene
// as its external animation: the file is taken as the level holds it, or
// loaded for the call alone; the character's answer is the row's; a clear
// of the level makes the character's external animations stale.
#include <gtest/gtest.h>

#include "runtime/level/level.h"
#include "runtime/script/objects/scriptable.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/scene/character/character_fixture.h"

namespace {

class LevelExternalAnimationTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        TEST_ANIMATION walk;
        walk.nodes = SkinNodeNames();
        SaveAnimation("walk.qzs", NewAnimation(walk));
        player = MakeSkinned();
        ASSERT_NE(player, nullptr);
        level = new LEVEL(scene);
        scene->SetLevel(level);
        ASSERT_EQ(level->LoadAnimation("walk.qzs", false), 0);
    }
    bool Row(const char* name, std::vector<std::string>* out = nullptr)
    {
        LEVEL_ARGS args;
        args.values[0].SetProcessID(player->GetProcess());
        args.Number(1, 0.0f);
        const size_t before = Output().size();
        const bool answer = CallLevel(level, name, args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }

    PLAYER* player = nullptr;
    LEVEL* level = nullptr;
};

} // namespace

TEST_F(LevelExternalAnimationTest, TheCharacterTakesTheLevelAnimationUnderItsIndex)
{
    ASSERT_TRUE(Row("_SetPlayerExternalAnimation"));
    ASSERT_TRUE(MainVMThread->result.IsInteger());
    const int32_t set = MainVMThread->result.GetInteger();
    ASSERT_EQ(size_t(set) + 1, player->animations.size());
    EXPECT_TRUE(player->animations[size_t(set)].IsExternal());
    EXPECT_EQ(player->animations[size_t(set)].externalKey, 0);
    EXPECT_STREQ(player->animations[size_t(set)].name, "walk.qzs");
    // Loaded for the call alone: the level still holds no file.
    EXPECT_EQ(level->GetAnimation(0), nullptr);
    ASSERT_TRUE(Row("_AddPlayerExternalAnimation"));
    const int32_t added = MainVMThread->result.GetInteger();
    EXPECT_EQ(size_t(added) + 1, player->animations.size());
    EXPECT_NE(added, set);
    EXPECT_EQ(player->animations[size_t(added)].externalKey, 0);
    level->Clear();
    EXPECT_EQ(player->animations[size_t(set)].externalKey, CHARACTER_ANIMATION::kStale);
    EXPECT_EQ(player->animations[size_t(added)].externalKey, CHARACTER_ANIMATION::kStale);
}

TEST_F(LevelExternalAnimationTest, ARefusedAnimationIsNamed)
{
    // Outside the schedule mode "after" a character adds no external
    // animation.
    const uint32_t mode = GetScheduleMode();
    SetScheduleMode(0);
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_AddPlayerExternalAnimation", &out));
    SetScheduleMode(mode);
    // After the engine loader's own trace of the file.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
              (std::vector<std::string>{"Animation is not valid ", "walk.qzs", ""}));
}
