// The character's blend: node positions after an update against the
// weighted sum of the animations' tracks worked out here (whole-body and
// partial slots, a node list's share, the fade from the previous group to
// the current one), the slot groups as the animation natives move them,
// the 33rd slot and node lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "runtime/script/values/list.h"
#include "tests/runtime/scene/character/character_fixture.h"

namespace {


// Two animations of every skin node: "a" at x offset 0 and "b" at 100.
TEST_ANIMATION Walk(float offset)
{
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    walk.offset = offset;
    return walk;
}

} // namespace

class CharacterBlendTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        SaveAnimation("a.qzs", NewAnimation(a));
        SaveAnimation("b.qzs", NewAnimation(b));
        player = MakeSkinned();
        ASSERT_NE(player, nullptr) << RawOutput();
        int32_t index = -1;
        ASSERT_TRUE(player->LoadAnimation("a.qzs", index, false));
        ASSERT_TRUE(player->LoadAnimation("b.qzs", index, false));
    }

    // A node list of the names, made while the script is still in its
    // initialisation part.
    int32_t List(std::initializer_list<const char*> names)
    {
        int32_t error = -1;
        const int32_t index = MakeNodeList(*player, names, error);
        EXPECT_EQ(error, 0);
        return index;
    }

    // Every skin node's position against sum over the animations of
    // weight(animation, node name) x the track's value at frame t.
    void ExpectBlend(float t, const std::function<float(int animation, const std::string& node)>& weight,
                     const char* what)
    {
        const std::vector<std::string> names = SkinNodeNames();
        const TEST_ANIMATION animations[2] = {a, b};
        for (size_t n = 0; n < names.size(); ++n) {
            qzsPoint3f expected(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 2; ++k) {
                const float w = weight(k, names[n]);
                const qzsPoint3f p = AnimationPosition(animations[k], int(n), t);
                expected = qzsPoint3f(expected.x + w * p.x, expected.y + w * p.y, expected.z + w * p.z);
            }
            const qzsPoint3f got = player->FindNode(names[n].c_str())->GetXformTM().getPosition();
            EXPECT_NEAR(got.x, expected.x, 1e-3) << what << " " << names[n];
            EXPECT_NEAR(got.y, expected.y, 1e-3) << what << " " << names[n];
            EXPECT_NEAR(got.z, expected.z, 1e-3) << what << " " << names[n];
        }
    }

    static bool InList(const std::string& node) { return node == "arm" || node == "hand"; }

    TEST_ANIMATION a = Walk(0.0f);
    TEST_ANIMATION b = Walk(100.0f);
    PLAYER* player = nullptr;
};

TEST_F(CharacterBlendTest, WholeBodyAndPartialSlotsBlendTheWeightedSum)
{
    struct CASE {
        const char* what;
        float factorA, factorB;
        // The list B plays on (none: whole body) and its share.
        bool partial;
        float share;
        std::function<float(int, const std::string&)> weight;
    };
    const CASE cases[] = {
        {"a alone", 1.0f, 0.0f, false, 0.0f, [](int k, const std::string&) { return k == 0 ? 1.0f : 0.0f; }},
        {"half each", 0.5f, 0.5f, false, 0.0f, [](int, const std::string&) { return 0.5f; }},
        {"a quarter and three", 0.25f, 0.75f, false, 0.0f,
         [](int k, const std::string&) { return k == 0 ? 0.25f : 0.75f; }},
        // The whole-body slot drives the list's nodes at 1 - 0.75.
        {"list at 0.75", 1.0f, 1.0f, true, 0.75f,
         [](int k, const std::string& n) { return InList(n) ? (k == 0 ? 0.25f : 0.75f) : (k == 0 ? 1.0f : 0.0f); }},
        // A list share of 0 blends nothing of its slot.
        {"list at 0", 1.0f, 1.0f, true, 0.0f, [](int k, const std::string&) { return k == 0 ? 1.0f : 0.0f; }},
    };
    const int32_t arms = List({"arm", "hand"});
    ASSERT_EQ(arms, 0);
    for (const CASE& c : cases) {
        player->ResetAnimations();
        player->SetAnimationFrame(0, 0.0f);
        player->SetAnimationFrame(1, 0.0f);
        ASSERT_TRUE(player->SetAnimationBlendFactor(0, c.factorA));
        ASSERT_TRUE(player->SetAnimationBlendFactor(1, c.factorB));
        player->SetNodeListBlending(arms, c.share);
        ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
        ASSERT_TRUE(player->AddBlendSlot(1, 1.0f, c.partial ? arms : -1, true));
        Update(*player, kDt);
        ExpectBlend(1.0f, c.weight, c.what);
    }
}

TEST_F(CharacterBlendTest, ThePreviousGroupFadesOutOverItsFrames)
{
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    player->MakeCurrentPrevious();
    ASSERT_TRUE(player->AddBlendSlot(1, 1.0f, -1, true));
    player->SetBlendingPrevious(12.0f);
    EXPECT_FLOAT_EQ(player->blendPreviousFrames, 12.0f);
    player->blendPreviousRemaining = 6.0f;
    // 6 of 12 frames left: previous x 6/12, current x (1 - 6/12); one frame
    // of 1/30 s later, 5/12 and 7/12.
    struct STEP {
        float frame;
        float previous;
    };
    for (const STEP& step : {STEP{1.0f, 6.0f / 12.0f}, STEP{2.0f, 5.0f / 12.0f}}) {
        Update(*player, kDt);
        ExpectBlend(
            step.frame, [&](int k, const std::string&) { return k == 0 ? step.previous : 1.0f - step.previous; },
            "fade");
    }
    EXPECT_NEAR(player->blendPreviousRemaining, 4.0f, 1e-4);
}

TEST_F(CharacterBlendTest, SlotGroupsMoveAsTheNativesAsk)
{
    struct STATE {
        std::vector<int> slots;  // animations of the active slots
        int staticCount;
        int currentStart;
    };
    const auto state = [&]() {
        STATE s{{}, player->staticSlotCount, player->currentSlotStart};
        for (uint32_t i = 0; i < player->CountActiveSlots(); ++i)
            s.slots.push_back(player->blendSlots[i].animation);
        return s;
    };
    struct STEP {
        const char* what;
        std::function<void()> apply;
        STATE expected;
    };
    const STEP steps[] = {
        {"add two", [&] { player->AddBlendSlot(0, 1, -1, true), player->AddBlendSlot(1, 1, -1, true); }, {{0, 1}, 0, 0}},
        {"static", [&] { player->MakeSlotsStatic(); }, {{0, 1}, 2, 2}},
        {"add two more", [&] { player->AddBlendSlot(1, 1, -1, true), player->AddBlendSlot(0, 1, -1, true); },
         {{0, 1, 1, 0}, 2, 2}},
        {"current to previous", [&] { player->MakeCurrentPrevious(); }, {{0, 1, 1, 0}, 2, 4}},
        {"add one", [&] { player->AddBlendSlot(1, 1, -1, false); }, {{0, 1, 1, 0, 1}, 2, 4}},
        // The current group moves over the previous one.
        {"current to previous again", [&] { player->MakeCurrentPrevious(); }, {{0, 1, 1}, 2, 3}},
        {"reset", [&] { player->ResetAnimations(); }, {{0, 1}, 2, 2}},
    };
    for (const STEP& step : steps) {
        step.apply();
        const STATE got = state();
        EXPECT_EQ(got.slots, step.expected.slots) << step.what;
        EXPECT_EQ(got.staticCount, step.expected.staticCount) << step.what;
        EXPECT_EQ(got.currentStart, step.expected.currentStart) << step.what;
    }
    // Static slots keep playing after the reset.
    Update(*player, kDt);
    ExpectBlend(1.0f, [](int, const std::string&) { return 1.0f; }, "static after reset");
}

TEST_F(CharacterBlendTest, BlendingPreviousNeedsAPreviousGroup)
{
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    player->SetBlendingPrevious(12.0f);
    EXPECT_FLOAT_EQ(player->blendPreviousFrames, 0.0f);
    EXPECT_FLOAT_EQ(player->blendPreviousRemaining, 0.0f);
    player->MakeCurrentPrevious();
    player->SetBlendingPrevious(12.0f);
    EXPECT_FLOAT_EQ(player->blendPreviousRemaining, 12.0f);
    // An animation playing only in the previous group has no frame.
    EXPECT_FLOAT_EQ(player->GetAnimationFrame(0), -1.0f);
}

TEST_F(CharacterBlendTest, TheThirtyThirdSlotIsRefused)
{
    for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i)
        ASSERT_TRUE(player->AddBlendSlot(int32_t(i % 2), 1.0f, -1, true)) << i;
    const size_t before = Output().size();
    EXPECT_FALSE(player->AddBlendSlot(0, 1.0f, -1, true));
    const std::vector<std::string> out = OutputSince(before);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                            [](const std::string& e) { return e.find("!!!!To many anim blend !!!!") != e.npos; }))
        << RawOutput();
    EXPECT_EQ(player->CountActiveSlots(), PLAYER::kBlendSlots);
    // Slots naming a missing record or node list are refused too.
    player->ResetAnimations();
    EXPECT_FALSE(player->AddBlendSlot(2, 1.0f, -1, true));
    EXPECT_FALSE(player->AddBlendSlot(0, 1.0f, 0, true));
    EXPECT_EQ(player->CountActiveSlots(), 0u);
}

TEST_F(CharacterBlendTest, RemovingEveryAnimationLeavesNoSlot)
{
    ASSERT_TRUE(player->AddBlendSlot(0, 1.0f, -1, true));
    player->MakeSlotsStatic();
    ASSERT_TRUE(player->AddBlendSlot(1, 1.0f, -1, true));
    player->RemoveAllAnimations();
    EXPECT_EQ(player->CountActiveSlots(), 0u);
    EXPECT_TRUE(player->animations.empty());
    EXPECT_EQ(player->animationFrameFunctions.Count(), 0u);
    EXPECT_EQ(player->blender.get(), nullptr);
    Update(*player, kDt);  // nothing to advance or blend
    int32_t index = -1;
    EXPECT_FALSE(player->LoadAnimation("a.qzs", index, false));
}

TEST_F(CharacterBlendTest, NodeListsNameBlenderNodes)
{
    const int32_t list = List({"hand", "nose", "_root_perso"});
    ASSERT_EQ(list, 0);
    const std::vector<int32_t>& indices = player->nodeLists[0].indices;
    ASSERT_EQ(indices.size(), 3u);
    EXPECT_STREQ(player->blender->GetNode(indices[0])->GetName(), "hand");
    EXPECT_EQ(indices[1], -1);
    EXPECT_STREQ(player->blender->GetNode(indices[2])->GetName(), "_root_perso");
    EXPECT_FLOAT_EQ(player->nodeLists[0].factor, 0.0f);

    // A list holding a number is refused whole.
    LIST mixed;
    SCRIPT_VALUE name, number;
    SetText(name, "arm");
    number.InitInteger(3);
    mixed.AddLast(name);
    mixed.AddLast(number);
    int32_t error = 0;
    EXPECT_EQ(player->CreateNodeList(&mixed, error), -1);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(player->nodeLists.size(), 1u);

    // Every 2 goes, 5 and 7 move down.
    player->nodeLists[0].indices = {2, 5, 2, 7};
    player->RemoveNodeFromNodeLists(2);
    std::vector<int32_t> left = player->nodeLists[0].indices;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int32_t>{4, 6}));

    // Once the script has run a frame, lists are refused.
    Update(*player, kDt);
    const size_t before = Output().size();
    LIST late;
    late.AddLast(name);
    EXPECT_EQ(player->CreateNodeList(&late, error), -1);
    EXPECT_EQ(error, 1);
    const std::vector<std::string> out = OutputSince(before);
    EXPECT_TRUE(std::find(out.begin(), out.end(), "You must create node list during the initialisation part") !=
                out.end())
        << RawOutput();
}
