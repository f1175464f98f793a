// The character's skin and animation files, written by the engine's own
// writer: the height from "_head_perso" over "_root_perso", renamed
// duplicate nodes, failed skins that leave the character as it was, a
// second skin keeping the animations by node name, an animation lacking
// nodes shrinking the node lists, folded root motion as a velocity,
// external animations in both schedule modes, and a character without a
// scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runtime/level/node_modifier.h"
#include "runtime/physics/physic.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/scene/character/character_fixture.h"

namespace {

// Matches whole entries only, so a text printed with anything before or after it is not counted.
// Tests whose expected message is just part of an entry use Mentions instead.
size_t Count(const std::vector<std::string>& out, const std::string& entry)
{
    return size_t(std::count(out.begin(), out.end(), entry));
}

// Substring form of Count, for messages that carry a file name or other text around the expected
// part. It says nothing of how often the part occurs.
bool Mentions(const std::vector<std::string>& out, const std::string& part)
{
    return std::any_of(out.begin(), out.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
}

// The extras go after the shared nodes, so a parent such as "_root_perso" is listed before the
// extras that name it, and a shared node comes before an extra that repeats its name.
std::vector<TEST_NODE> SkinWith(std::vector<TEST_NODE> extra)
{
    std::vector<TEST_NODE> nodes = kSkinNodes;
    nodes.insert(nodes.end(), extra.begin(), extra.end());
    return nodes;
}

} // namespace

class CharacterLoadingTest : public CharacterTest {};

TEST_F(CharacterLoadingTest, TheHeightIsTheHeadAboveTheRoot)
{
    struct CASE {
        float rootZ;
        float headZ;
        float height;
    };
    // The second case separates the possible readings of a height: with the root at 10 and the
    // head at 100 under it, 100 is expected, neither 110 (root added) nor 90 (root subtracted).
    const CASE cases[] = {{0.0f, 175.0f, 175.0f}, {10.0f, 100.0f, 100.0f}, {0.0f, 60.5f, 60.5f}};
    for (const CASE& c : cases) {
        // The same file name is written again for each case and loaded by a new character, so the
        // load has to give the file's present content, not that of an earlier case.
        SaveSkin("h.qzs", NewNodeScene({{"_root_perso", nullptr, 0.0f, 0.0f, c.rootZ},
                                        {"_head_perso", "_root_perso", 0.0f, 0.0f, c.headZ}}));
        PLAYER* player = MakeCharacter();
        ASSERT_NE(player, nullptr) << RawOutput();
        EXPECT_FLOAT_EQ(player->cylinder.height, 175.0f);  // as made
        ASSERT_TRUE(player->LoadSkin("h.qzs")) << RawOutput();
        // The body must have the new height as soon as the skin is loaded. The cylinder's height
        // is checked only after an update, so the test leaves open whether it changes before that.
        EXPECT_FLOAT_EQ(player->body->GetHeight(), c.height);
        Update(*player, 1.0f / 30.0f);
        EXPECT_FLOAT_EQ(player->cylinder.height, c.height);
        EXPECT_FLOAT_EQ(player->body->GetHeight(), c.height);
        EXPECT_TRUE(InWorld(*scene, player->body));
    }
}

TEST_F(CharacterLoadingTest, EveryNodeIsListedUnderAUniqueName)
{
    SaveSkin("dup.qzs", NewNodeScene(SkinWith({{"arm", "_root_perso", 1.0f, 0.0f, 0.0f},
                                              {"arm", "_root_perso", 2.0f, 0.0f, 0.0f}})));
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr);
    const size_t before = Output().size();
    ASSERT_TRUE(player->LoadSkin("dup.qzs")) << RawOutput();
    const std::vector<std::string> out = OutputSince(before);
    // The second "arm" is renamed once, the third twice ("arm_" is taken).
    EXPECT_EQ(Count(out, "node is renamed"), 3u) << RawOutput();
    EXPECT_EQ(Count(out, "already exist !!!"), 3u);
    EXPECT_EQ(Count(out, "Warning : Node : "), 3u);
    qzcNode* names[3] = {player->FindNode("arm"), player->FindNode("arm_"), player->FindNode("arm__")};
    for (qzcNode* node : names)
        ASSERT_NE(node, nullptr);
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    // The x positions tell the copies apart: the extra written at 1 must be the one called "arm_"
    // and the extra at 2 the one called "arm__", so names are given in file order.
    EXPECT_FLOAT_EQ(names[1]->GetXformTM().getPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(names[2]->GetXformTM().getPosition().x, 2.0f);
    // The node modifier and the blend weights must cover the renamed nodes too, one entry per
    // node. A duplicate dropped instead of renamed would leave these sizes short.
    EXPECT_EQ(player->nodeModifier->Nodes().size(), int32_t(kSkinNodes.size()) + 2);
    EXPECT_EQ(player->nodeBlends.size(), kSkinNodes.size() + 2);
}

TEST_F(CharacterLoadingTest, AFailedSkinLeavesBodyAndSkinAsTheyWere)
{
    SaveSkin("noroot.qzs", NewNodeScene({{"_head_perso", nullptr, 0.0f, 0.0f, 100.0f}}));
    SaveSkin("nohead.qzs", NewNodeScene({{"_root_perso", nullptr, 0.0f, 0.0f, 0.0f}}));
    // The blender holds "hand", which this skin lacks.
    SaveSkin("nohand.qzs", NewNodeScene({{"_root_perso", nullptr, 0.0f, 0.0f, 0.0f},
                                         {"_head_perso", "_root_perso", 0.0f, 0.0f, 50.0f},
                                         {"arm", "_root_perso", 0.0f, 0.0f, 0.0f}}));
    struct CASE {
        const char* name;
        const char* message;
    };
    // The cases fail at different points of a load. The second name goes out of the skin folder
    // and back into it, and is refused for its form. The last skin has both required nodes, so it
    // gets past those checks and fails only when the existing blender is matched against it.
    const CASE cases[] = {
        {"missing.qzs", "!!!!!! PLAYER : no scene !!!!!!!!"},
        {"../EXTDataSkin/skin.qzs", "name refused"},
        {"noroot.qzs", "there's no _root_perso in this skin"},
        {"nohead.qzs", "there's no _head_perso in this skin"},
        {"nohand.qzs", "can't initialize hierachy"},
    };
    // One character goes through all the cases, so whatever a failed load changed would also show
    // in the cases after it.
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr) << RawOutput();
    const qzsPoint3f at(5.0f, 6.0f, 7.0f);
    player->SetPosition(at);
    // Taken before the failed loads and compared by address afterwards: a load that replaced the
    // skin, a node or the blender by an equal copy would fail the test too.
    qzcScene* skin = player->skinScene.get();
    qzcNode* root = player->rootNode.get();
    qzcNode* arm = player->FindNode("arm");
    qzcMultiAnim* blender = player->blender.get();
    for (const CASE& c : cases) {
        const size_t before = Output().size();
        EXPECT_FALSE(player->LoadSkin(c.name)) << c.name;
        EXPECT_TRUE(Mentions(OutputSince(before), c.message)) << c.name << "\n" << RawOutput();
        EXPECT_EQ(player->skinScene.get(), skin) << c.name;
        EXPECT_EQ(player->rootNode.get(), root) << c.name;
        EXPECT_EQ(player->FindNode("arm"), arm) << c.name;
        EXPECT_EQ(player->blender.get(), blender) << c.name;
        EXPECT_EQ(blender->GetNodeCount(), int32_t(kSkinNodes.size())) << c.name;
        EXPECT_TRUE(InWorld(*scene, player->body)) << c.name;
        // The skin's root is placed through its user transform, which has to remain the body's. If
        // a failed load cut that tie, the old skin would still be there but would no longer follow
        // the body.
        EXPECT_EQ(root->GetUserTM(), player->body->GetTransform()) << c.name;
        qzsPoint3f position;
        player->GetPosition(position);
        EXPECT_FLOAT_EQ(position.x, 5.0f) << c.name;
        EXPECT_FLOAT_EQ(position.z, 7.0f) << c.name;
    }
}

TEST_F(CharacterLoadingTest, ASecondSkinKeepsTheAnimationsByNodeName)
{
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    SaveAnimation("walk.qzs", NewAnimation(walk));
    // The second skin has the same node names with every x moved by 1000. An animated node ends at
    // x = n, so a node that lost its animation would be seen about 1000 away.
    std::vector<TEST_NODE> moved = kSkinNodes;
    for (TEST_NODE& node : moved)
        node.x += 1000.0f;
    SaveSkin("other.qzs", NewNodeScene(moved));
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    int32_t index = -1;
    ASSERT_TRUE(player->LoadAnimation("walk.qzs", index, false)) << RawOutput();
    ASSERT_TRUE(player->AddBlendSlot(index, 1.0f, -1, true));
    player->SetPosition(qzsPoint3f(5.0f, 6.0f, 7.0f));
    // Set before the second load so that the check below can show that a change of skin keeps the
    // very same shape object.
    player->body->SetShape(PLAYER::kSphereTree);
    SHAPE* shape = player->body->GetShape();
    // These addresses serve only for comparison after the second load. They must not be
    // dereferenced then, since the nodes belong to the skin that was replaced.
    std::vector<qzcNode*> before;
    for (const std::string& name : SkinNodeNames())
        before.push_back(player->FindNode(name.c_str()));

    ASSERT_TRUE(player->LoadSkin("other.qzs")) << RawOutput();
    EXPECT_EQ(player->animations.size(), 1u);
    EXPECT_EQ(player->body->GetShape(), shape);
    qzsPoint3f position;
    player->GetPosition(position);
    EXPECT_FLOAT_EQ(position.y, 6.0f);
    Update(*player, 1.0f / 30.0f);
    const std::vector<std::string> names = SkinNodeNames();
    for (size_t n = 0; n < names.size(); ++n) {
        qzcNode* node = player->FindNode(names[n].c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node, before[n]) << names[n];
        EXPECT_GE(player->blender->GetNodeIndex(node), 0) << names[n];
        // One update of 1/30 s at 30 frames per second reaches frame 1, where the rise of 30 over
        // 30 frames gives z = 1, and x is n. The character's own position (5, 6, 7) does not
        // enter, as the node's own transform is read.
        const qzsPoint3f expected = AnimationPosition(walk, int(n), 1.0f);
        const qzsPoint3f got = node->GetXformTM().getPosition();
        EXPECT_NEAR(got.x, expected.x, 1e-3) << names[n];
        EXPECT_NEAR(got.z, expected.z, 1e-3) << names[n];
    }
}

TEST_F(CharacterLoadingTest, AnAnimationLackingTwoNodesShrinksTheNodeLists)
{
    SaveSkin("legs.qzs", NewNodeScene(SkinWith({{"leg", "_root_perso", 0.0f, 0.0f, 0.0f}})));
    TEST_ANIMATION upper;
    upper.nodes = {"_root_perso", "_head_perso", "arm"};  // no hand, no leg
    SaveAnimation("upper.qzs", NewAnimation(upper));
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->LoadSkin("legs.qzs"));
    LIST names;
    // The first three names are nodes of this skin and "nose" is not. The unknown name is no
    // error: it keeps its place in the list as -1, which is why the list has four entries before
    // the animation is loaded.
    for (const char* name : {"arm", "hand", "leg", "nose"}) {
        SCRIPT_VALUE item;
        SetText(item, name);
        names.AddLast(item);
    }
    int32_t error = -1;
    ASSERT_EQ(player->CreateNodeList(&names, error), 0);
    EXPECT_EQ(error, 0);
    // Looks the index up by name at the time of the call, because the blender's indices may shift
    // when nodes are taken out of it. The call below is made after the load and so gives the new
    // index.
    const auto indexOf = [&](const char* name) {
        for (int32_t i = 0; i < player->blender->GetNodeCount(); ++i)
            if (std::string(player->blender->GetNode(i)->GetName()) == name)
                return i;
        return -1;
    };
    EXPECT_EQ(player->nodeLists[0].indices.size(), 4u);

    const size_t before = Output().size();
    int32_t index = -1;
    // An incomplete animation is still accepted, with a warning, but the blender is cut to the
    // nodes the file has: five become three.
    ASSERT_TRUE(player->LoadAnimation("upper.qzs", index, false));
    const std::vector<std::string> out = OutputSince(before);
    EXPECT_TRUE(Mentions(out, "upper.qzs")) << RawOutput();
    EXPECT_TRUE(Mentions(out, " animation incomplete!!!!!!!!"));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(player->blender->GetNodeCount(), 3);
    EXPECT_EQ(player->nodeBlends.size(), 3u);
    std::vector<int32_t> list = player->nodeLists[0].indices;
    std::sort(list.begin(), list.end());
    // "hand" and "leg" are gone from the list, while the -1 of "nose" stays, so four entries
    // become two. Sorting puts -1 first and makes the comparison independent of the list's order.
    EXPECT_EQ(list, (std::vector<int32_t>{-1, indexOf("arm")}));
}

TEST_F(CharacterLoadingTest, FoldedRootMotionBecomesTheVelocity)
{
    struct CASE {
        float frames;
        float fps;
        qzsPoint3f rise;
        float vy;
    };
    // velocity = drift x fps / frames.
    const CASE cases[] = {
        {30.0f, 30.0f, {0.0f, 300.0f, 0.0f}, 300.0f},
        {60.0f, 30.0f, {0.0f, 300.0f, 0.0f}, 150.0f},
        {30.0f, 60.0f, {0.0f, 90.0f, 0.0f}, 180.0f},
    };
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    for (const CASE& c : cases) {
        TEST_ANIMATION run;
        run.nodes = SkinNodeNames();
        run.frames = c.frames;
        run.fps = c.fps;
        run.rise = c.rise;
        run.fold = true;
        SaveAnimation("run.qzs", NewAnimation(run));
        int32_t index = -1;
        ASSERT_TRUE(player->LoadAnimation("run.qzs", index, true)) << RawOutput();
        // This reference is used up before the next LoadAnimation, which may add a record and move
        // the others in memory.
        const CHARACTER_ANIMATION& record = player->animations[size_t(index)];
        EXPECT_EQ(record.folded, 1);
        EXPECT_NEAR(record.velocity[0], 0.0f, 1e-3);
        EXPECT_NEAR(record.velocity[1], c.vy, 1e-3) << c.frames;
        EXPECT_NEAR(record.velocity[2], 0.0f, 1e-3);
        // Unfolded, the same file carries no velocity.
        ASSERT_TRUE(player->LoadAnimation("run.qzs", index, false));
        EXPECT_FLOAT_EQ(player->animations[size_t(index)].velocity[1], 0.0f);
    }
    TEST_ANIMATION flat;
    flat.nodes = SkinNodeNames();
    SaveAnimation("flat.qzs", NewAnimation(flat));
    // Asking to fold a file without folded tracks makes the whole load fail. Neither the records
    // nor the frame functions, which are kept in step one for one, may have grown.
    const size_t records = player->animations.size();
    int32_t index = -1;
    const size_t before = Output().size();
    EXPECT_FALSE(player->LoadAnimation("flat.qzs", index, true));
    EXPECT_TRUE(Mentions(OutputSince(before), "animation can't be fold"));
    EXPECT_EQ(player->animations.size(), records);
    EXPECT_EQ(player->animationFrameFunctions.Count(), records);
}

TEST_F(CharacterLoadingTest, AnimationLoadsRefuseWhatTheyCannotUse)
{
    struct CASE {
        bool skin;
        const char* name;
        const char* message;
    };
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    SaveAnimation("walk.qzs", NewAnimation(walk));
    SaveAnimation("static.qzs", NewNodeScene(kSkinNodes));  // no clock
    // Each case has a single reason to fail: "walk.qzs" is a good file, so only the absent skin
    // can refuse it, and the other three run on a character with a skin.
    const CASE cases[] = {
        {false, "walk.qzs", "no skin loaded"},
        {true, "none.qzs", "animation doesn't exist"},
        {true, "/etc/passwd", "name refused"},
        {true, "static.qzs", "invalide animation"},
    };
    for (const CASE& c : cases) {
        PLAYER* player = c.skin ? MakeSkinned() : MakeCharacter();
        ASSERT_NE(player, nullptr);
        // A value no load hands out, so finding it unchanged shows that a refused load leaves the
        // caller's index alone.
        int32_t index = -7;
        const size_t before = Output().size();
        EXPECT_FALSE(player->LoadAnimation(c.name, index, false)) << c.name;
        EXPECT_TRUE(Mentions(OutputSince(before), c.message)) << c.name << RawOutput();
        EXPECT_EQ(index, -7);
        EXPECT_TRUE(player->animations.empty());
        EXPECT_EQ(player->animationFrameFunctions.Count(), 0u);
    }
}

TEST_F(CharacterLoadingTest, CheckAnimationTestsAFileWithoutAddingIt)
{
    TEST_ANIMATION whole;
    whole.nodes = SkinNodeNames();
    whole.fold = true;
    whole.rise = qzsPoint3f(0.0f, 10.0f, 0.0f);
    SaveAnimation("whole.qzs", NewAnimation(whole));
    TEST_ANIMATION part;
    part.nodes = {"_root_perso", "arm"};
    SaveAnimation("part.qzs", NewAnimation(part));
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    bool folds = false;
    EXPECT_TRUE(player->CheckAnimation("whole.qzs", folds));
    EXPECT_TRUE(folds);
    // Unlike LoadAnimation, the check answers false for a file that lacks nodes, and does not
    // shrink the blender. `folds` comes in as true from the call before, so the false below shows
    // that it is written even when the check fails.
    EXPECT_FALSE(player->CheckAnimation("part.qzs", folds));
    EXPECT_FALSE(folds);
    EXPECT_TRUE(player->animations.empty());
    EXPECT_EQ(player->blender->GetNodeCount(), int32_t(kSkinNodes.size()));
}

TEST_F(CharacterLoadingTest, ScheduleModeZeroKeepsOneExternalAnimation)
{
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    SaveAnimation("own.qzs", NewAnimation(walk));
    int32_t own = -1;
    ASSERT_TRUE(player->LoadAnimation("own.qzs", own, false));
    // The schedule mode is set by free functions and not on the character, so the value found here
    // is put back after the calls that depend on mode 0.
    const uint32_t mode = GetScheduleMode();
    SetScheduleMode(0);
    qztPtr<qzcScene> first(NewAnimation(walk));
    first->SetName("first");
    qztPtr<qzcScene> second(NewAnimation(walk));
    second->SetName("second");
    // In mode 0 an external animation cannot be added beside others, only set. The record set
    // second takes index 1 again because the first one is removed, while the character's own
    // animation keeps index 0.
    EXPECT_EQ(player->AddExternalAnimation(first.get(), false, 5), -1);
    const int32_t a = player->SetExternalAnimation(first.get(), false, 5);
    EXPECT_EQ(a, 1);
    ASSERT_TRUE(player->AddBlendSlot(a, 1.0f, -1, true));
    const int32_t b = player->SetExternalAnimation(second.get(), false, 6);
    EXPECT_EQ(b, 1);
    SetScheduleMode(mode);
    ASSERT_EQ(player->animations.size(), 2u);
    EXPECT_EQ(player->animationFrameFunctions.Count(), 2u);
    EXPECT_STREQ(player->animations[1].name, "second");
    EXPECT_TRUE(player->animations[1].IsExternal());
    EXPECT_FALSE(player->animations[0].IsExternal());
    EXPECT_EQ(player->externalAnimationKey, 6);
    EXPECT_EQ(player->externalAnimationIndex, 1);
    // The slot that played the removed record went with it.
    EXPECT_EQ(player->CountActiveSlots(), 0u);
}

TEST_F(CharacterLoadingTest, ScheduleModeOneReplacesEveryExternalAnimationAndItsSlots)
{
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    SaveAnimation("own.qzs", NewAnimation(walk));
    // The character's script hands the blender's update the animation the
    // fourth loaded record plays (blender animation 3), at its first frame.
    PLAYER* player = MakeSkinned("set frames 0\n"
                                 "to frame [\n"
                                 "  set frames frames + 1\n"
                                 "  if frames = 1 [ _SetAnimControl 3 _Print \"control set\" ]\n"
                                 "]\n"
                                 "_SetOnFrame @frame\n");
    ASSERT_NE(player, nullptr) << RawOutput();
    ASSERT_EQ(GetScheduleMode(), 1u);
    qztPtr<qzcScene> a(NewAnimation(walk)), b(NewAnimation(walk)), c(NewAnimation(walk));
    a->SetName("a");
    b->SetName("b");
    c->SetName("c");
    int32_t own0 = -1, own3 = -1;
    ASSERT_TRUE(player->LoadAnimation("own.qzs", own0, false));
    // Set and then added, both externals are present at once here, at 1 and 2, between the
    // character's own records 0 and 3. The removal below therefore has to close a gap in the
    // middle of the list.
    EXPECT_EQ(player->SetExternalAnimation(a.get(), false, 1), 1);
    EXPECT_EQ(player->AddExternalAnimation(b.get(), false, 2), 2);
    ASSERT_TRUE(player->LoadAnimation("own.qzs", own3, false));
    ASSERT_EQ(own3, 3);
    player->MarkExternalAnimationsStale();
    EXPECT_EQ(player->animations[1].externalKey, CHARACTER_ANIMATION::kStale);
    EXPECT_EQ(player->animations[2].externalKey, CHARACTER_ANIMATION::kStale);
    // Slots: own3, a, own0, b; own3 and a static.
    for (int32_t animation : {3, 1})
        ASSERT_TRUE(player->AddBlendSlot(animation, 1.0f, -1, true));
    player->MakeSlotsStatic();
    for (int32_t animation : {0, 2})
        ASSERT_TRUE(player->AddBlendSlot(animation, 1.0f, -1, true));
    // The script above names blender animation 3 literally, so this has to hold before the update
    // or the script would control some other animation.
    const int32_t controlled = player->animations[3].blenderIndex;
    ASSERT_EQ(controlled, 3);
    const size_t before = Output().size();
    // This must be the character's first update, since the script sets the control only when its
    // own count reaches 1, and by now the record it names exists. A frame time of zero runs the
    // script without moving the clocks on.
    Update(*player, 0.0f);
    ASSERT_EQ(OutputSince(before), std::vector<std::string>{"control set"}) << RawOutput();
    ASSERT_EQ(player->animationControl, controlled);

    // Records own0, a, b, own3 lose the middle two and c goes to the end: own0 stays 0, own3 moves
    // from 3 to 1, and c gets 2.
    const int32_t index = player->SetExternalAnimation(c.get(), false, 9);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(player->animations.size(), 3u);
    EXPECT_EQ(player->animationFrameFunctions.Count(), 3u);
    EXPECT_STREQ(player->animations[2].name, "c");
    EXPECT_EQ(player->animations[2].externalKey, 9);
    // The slots of a and b went; own3 (now record 1) and own0 stay, each
    // in its group.
    ASSERT_EQ(player->CountActiveSlots(), 2u);
    EXPECT_EQ(player->blendSlots[0].animation, 1);
    EXPECT_EQ(player->blendSlots[1].animation, 0);
    // Each group loses one slot: own3 and a leave one static slot, so the current group, own0 and
    // b before, now starts at 1 instead of 2.
    EXPECT_EQ(player->staticSlotCount, 1);
    EXPECT_EQ(player->currentSlotStart, 1);
    // The control is a blender index, which the removals leave in place: it
    // still names own3's blender animation, not record 1's rank.
    EXPECT_EQ(player->animations[1].blenderIndex, controlled);
    EXPECT_EQ(player->animationControl, controlled);
    // Each remaining record still reaches a clock of the blender.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NE(player->blender->GetClock(player->animations[size_t(i)].blenderIndex), nullptr) << i;
    EXPECT_FLOAT_EQ(c->GetClock(0)->GetCurrentFrame(), 0.0f);
}

TEST_F(CharacterLoadingTest, ACharacterWithoutASceneHasNoBody)
{
    auto* player = new PLAYER(nullptr, true);
    EXPECT_EQ(player->body, nullptr);
    EXPECT_EQ(player->physicObject, nullptr);
    EXPECT_FALSE(player->CreateBody());
    EXPECT_NE(player->GetFollowCamera(), nullptr);
    // With no body to hold them, the position and heading have nowhere to go. The calls must
    // simply do no harm, and the position read back below is 0, not the 1 set here.
    player->SetPosition(qzsPoint3f(1.0f, 2.0f, 3.0f));
    player->SetOrientation(90.0f);
    EXPECT_TRUE(player->LoadSkin("skin.qzs")) << RawOutput();
    qzsPoint3f position;
    player->GetPosition(position);
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    Update(*player, 1.0f / 30.0f);  // no process: nothing
    // Deletion is deferred, so the flush is needed for the character to be really destroyed within
    // the test. It was made without a scene, so the test itself has to see to its end.
    player->DeleteLater();
    FlushDeletedObjects();
}
