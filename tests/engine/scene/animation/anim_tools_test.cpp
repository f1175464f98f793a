// Animation tools: handing an animation scene's controllers to a tree,
// taking them away, and finding folding tracks and their travel per cycle.
#include "engine/scene/animation/control_prs.h"
#include "engine/scene/animation/keys_fold.h"
#include "tests/engine/scene/animation/anim_fixtures.h"

namespace {

using AnimToolsTest = SceneTest;

// root { a { b } c }
qzcNode* Tree()
{
    // The callers put the returned root in a qztPtr. The order of linking matters: c joins root
    // after a, so a walk in pre-order gives root, a, b, c, which the folding translation test
    // relies on.
    qzcNode* root = NamedNode("root");
    qzcNode* a = NamedNode("a");
    qzcNode* b = NamedNode("b");
    qzcNode* c = NamedNode("c");
    a->Link(root);
    b->Link(a);
    c->Link(root);
    return root;
}

qzcKeysPoint3fLinearFold* PointFold(float travel)
{
    // The track moves along x from 0 to travel in ten frames, then holds for one more. The tests
    // expect ComputeDrift to make the drift equal to travel, so 20 gives (20, 0, 0).
    qzcKeysPoint3fLinearFold* fold = New<qzcKeysPoint3fLinearFold>();
    fold->SetKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
        {{0, {0.0f, 0.0f, 0.0f}}, {10, {travel, 0.0f, 0.0f}}, {11, {travel, 0.0f, 0.0f}}}));
    fold->ComputeDrift();
    return fold;
}

// An animation scene with the tree's names; each node has a prs moving it
// along x by its index per frame, and a visibility controller.
qzcScene* Animation()
{
    qzcScene* scene = New<qzcScene>();
    qzcClock* clock = New<qzcClock>();
    clock->SetRange(0, 100);
    scene->AddClock(clock);
    const char* names[] = {"root", "a", "b", "c"};
    for (int i = 0; i < 4; ++i) {
        qzcNode* node = NamedNode(names[i]);
        // The nodes hang directly from the scene, not nested as in Tree, so a tree can match them
        // only by name.
        node->Link(scene);
        qzcPosRotScl* prs = New<qzcPosRotScl>();
        prs->SetClock(clock);
        // With 100 * i at frame 100 the slope is i per frame: root stays put, and c, with i = 3,
        // has reached 45 at frame 15.
        prs->SetPosKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
            {{0, {0.0f, 0.0f, 0.0f}}, {100, {100.0f * i, 0.0f, 0.0f}}}));
        node->SetPRS(prs);
        qzcControlNodeVisibility* vis = New<qzcControlNodeVisibility>();
        vis->SetClock(clock);
        node->AddControl(vis);
    }
    return scene;
}

TEST_F(AnimToolsTest, SetAnimationSharesTheScenesControllersAndIsIdempotent)
{
    qztPtr<qzcNode> tree(Tree());
    qztPtr<qzcScene> scene(Animation());
    // This node has no namesake in the scene, so the handover must leave its own controller in
    // place.
    qzcNode* extra = NamedNode("not in the scene");
    extra->Link(tree);
    qzcPosRotScl* own = New<qzcPosRotScl>();
    extra->SetPRS(own);
    qzSetAnimation(tree, scene);
    for (const char* name : {"root", "a", "b", "c"}) {
        qzcNode* node = tree->Find(name);
        qzcNode* source = scene->Find(name);
        // Comparing pointers shows that the controllers are shared, not copied, which is what lets
        // one clock drive both.
        EXPECT_EQ(node->GetPRS(), source->GetPRS()) << name;
        ASSERT_EQ(node->GetControlList().size(), 1);
        EXPECT_EQ(node->GetControlList()[0], source->GetControlList()[0]);
    }
    EXPECT_EQ(extra->GetPRS(), own);
    qzcReference* prs = scene->Find("b")->GetPRS();
    // The counts are taken after the first handover. The second must release as many references as
    // it takes, and must not append the visibility controller again.
    const int32_t prsCount = prs->GetCount();
    const int32_t controlCount = scene->Find("b")->GetControlList()[0]->GetCount();
    qzSetAnimation(tree, scene);
    EXPECT_EQ(prs->GetCount(), prsCount);
    EXPECT_EQ(scene->Find("b")->GetControlList()[0]->GetCount(), controlCount);
    // Handing a tree its own controllers keeps them.
    qzSetAnimation(scene, scene);
    // Here the source and the target are the same nodes. Clearing a node before reading its source
    // would lose the controllers.
    EXPECT_EQ(prs->GetCount(), prsCount);
    EXPECT_EQ(scene->Find("b")->GetPRS(), prs);
    EXPECT_EQ(scene->Find("b")->GetControlList().size(), 1);
    qzSetAnimation(tree, static_cast<qzcScene*>(nullptr));
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzSetAnimation -> no input animation\n")));
}

TEST_F(AnimToolsTest, OneClockDrivesTheTreeAndTheScene)
{
    qztPtr<qzcNode> tree(Tree());
    qztPtr<qzcScene> scene(Animation());
    qzSetAnimation(tree, scene);
    scene->Animate(0.5f);  // 15 frames at 30 per second
    for (const char* name : {"a", "c"}) {
        qzcNode* node = tree->Find(name);
        qzcNode* source = scene->Find(name);
        // The controllers are run by hand, once for each node as target, because the shared
        // controller writes into whichever node it is given.
        static_cast<qzcControl*>(node->GetPRS())->Update(node);
        static_cast<qzcControl*>(source->GetPRS())->Update(source);
        const double expected = 15.0 * (std::string(name) == "a" ? 1 : 3);
        EXPECT_NEAR(node->GetXformTM().getPosition().x, expected, 1e-4) << name;
        // Exact equality is fair here: both values come from the same controller at the same
        // frame.
        EXPECT_EQ(node->GetXformTM().getPosition().x, source->GetXformTM().getPosition().x);
    }
}

TEST_F(AnimToolsTest, RemoveAnimationClearsEveryNodeAndIsQuietOnABareTree)
{
    qztPtr<qzcNode> tree(Tree());
    qztPtr<qzcScene> scene(Animation());
    qzRemoveAnimation(tree);
    EXPECT_TRUE(log.lines.empty());
    qzSetAnimation(tree, scene);
    // The raw pointer stays valid after the removal because the scene's node still holds the
    // controller. The count must drop by exactly one, the tree's own reference.
    qzcReference* prs = scene->Find("a")->GetPRS();
    const int32_t count = prs->GetCount();
    qzRemoveAnimation(tree);
    EXPECT_EQ(prs->GetCount(), count - 1);
    for (const char* name : {"root", "a", "b", "c"}) {
        EXPECT_EQ(tree->Find(name)->GetPRS(), nullptr);
        EXPECT_EQ(tree->Find(name)->GetControlList().size(), 0);
        EXPECT_NE(scene->Find(name)->GetPRS(), nullptr);
    }
    qzRemoveAnimation(nullptr);
    qzSetAnimation(nullptr, scene);
    // The two null calls must log this line twice between them, so qzRemoveAnimation reports a
    // missing node under qzSetAnimation's name.
    EXPECT_EQ(log.Count(LogLine::Warning, WarningLine("qzSetAnimation -> no input node\n")), 2);
}

TEST_F(AnimToolsTest, CheckForFoldingLooksAtTheNodeOrTheWholeTree)
{
    qztPtr<qzcNode> tree(Tree());
    EXPECT_EQ(qzCheckForFolding(tree, 1), 0);
    qzcPosRotScl* prs = New<qzcPosRotScl>();
    tree->Find("b")->SetPRS(prs);
    // A controller with no tracks counts as not folding, the same as no controller at all.
    EXPECT_EQ(qzCheckForFolding(tree, 1), 0);
    struct Case {
        const char* slot;
        qzcKeys* track;
        int32_t expected;
    };
    qzcKeysQuatLinearFold* quatFold = New<qzcKeysQuatLinearFold>();
    qztPtr<qzcKeys> holdQuatFold(quatFold);
    for (const Case& c : {Case{"pos", PointFold(5), 1}, Case{"rot", quatFold, 1}, Case{"scl", PointFold(1), 1}}) {
        // All three slots are emptied first, so that only the slot under test can account for the
        // answer.
        prs->SetPosKeys(nullptr);
        prs->SetRotKeys(nullptr);
        prs->SetSclKeys(nullptr);
        qztPtr<qzcKeys> hold(c.track);
        if (std::string(c.slot) == "pos")
            prs->SetPosKeys(c.track);
        else if (std::string(c.slot) == "rot")
            prs->SetRotKeys(c.track);
        else
            prs->SetSclKeys(c.track);
        // The folding track sits on b. Asking about root alone gives 0, asking about the whole
        // tree finds it, and so does asking about b alone.
        EXPECT_EQ(qzCheckForFolding(tree, 0), 0) << c.slot;
        EXPECT_EQ(qzCheckForFolding(tree, 1), c.expected) << c.slot;
        EXPECT_EQ(qzCheckForFolding(tree->Find("b"), 0), c.expected) << c.slot;
    }
}

TEST_F(AnimToolsTest, FoldingTranslationCollectsPointDriftsInPreOrder)
{
    qztPtr<qzcNode> tree(Tree());
    // The count starts at 9 so that the check for 0 proves it is written even when nothing is
    // found.
    int32_t count = 9;
    EXPECT_EQ(qzGetFoldingTranslation(tree, count, 1), nullptr);
    EXPECT_EQ(count, 0);
    const struct {
        const char* name;
        float travel;
        // c is set up before b, so the order of the results has to come from the tree and not from
        // the order of setup.
        bool folding;
    } nodes[] = {{"c", 30.0f, false}, {"b", 20.0f, true}};
    for (const auto& n : nodes) {
        qzcPosRotScl* prs = New<qzcPosRotScl>();
        qzcKeysPoint3fLinearFold* fold = PointFold(n.travel);
        // Folding is switched off on c, yet its drift is still expected below: the search goes by
        // the kind of track, not by whether folding is enabled.
        fold->EnableFolding(n.folding);
        prs->SetPosKeys(fold);
        tree->Find(n.name)->SetPRS(prs);
    }
    // A quaternion folding track never sits in a position slot (refused
    // there), and in the rotation slot it is no translation.
    qzcPosRotScl* odd = New<qzcPosRotScl>();
    tree->Find("a")->SetPRS(odd);
    qzcKeysQuatLinearFold* quat = New<qzcKeysQuatLinearFold>();
    // This reference keeps the track alive through the refused SetPosKeys, so that it can still go
    // into the rotation slot.
    qztPtr<qzcKeys> holdQuat(quat);
    odd->SetPosKeys(quat);
    EXPECT_EQ(odd->GetPosKeys(), nullptr);
    odd->SetRotKeys(quat);
    qzsPoint3f* drifts = qzGetFoldingTranslation(tree, count, 1);
    ASSERT_NE(drifts, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(drifts[0].x, 20.0f);  // b comes before c
    EXPECT_EQ(drifts[1].x, 30.0f);
    // The array belongs to the caller, who gives it back with qzFree.
    qzFree(drifts);
    drifts = qzGetFoldingTranslation(tree->Find("c"), count, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(drifts[0].x, 30.0f);
    qzFree(drifts);
    EXPECT_EQ(qzGetFoldingTranslation(tree, count, 0), nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
