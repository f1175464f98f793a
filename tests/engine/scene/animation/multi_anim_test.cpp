// Multi-animation blender: the node table, animation slots, blends by
// weight against a hand-computed blend, folding, chunks and malformed files.
#include "engine/scene/animation/control_prs.h"
#include "engine/scene/animation/keys_fold.h"
#include "tests/engine/scene/animation/anim_fixtures.h"

namespace {

using F = SceneFileBuilder;

// The names stand in the order in which the tree is walked, so index i means the same node here,
// in the blender's table and in PoseAt.
const char* const kNames[] = {"hips", "spine", "head", "arm", "hand"};

// hips { spine { head } arm { hand } }, five nodes in pre-order.
qzcNode* Skeleton()
{
    qzcNode* nodes[5];
    for (int i = 0; i < 5; ++i)
        nodes[i] = NamedNode(kNames[i]);
    // Link attaches a node to its parent. The order of these calls matters: "spine" is linked
    // before "arm", which puts "head" at index 2 and "arm" at 3 in the walk.
    nodes[1]->Link(nodes[0]);
    nodes[2]->Link(nodes[1]);
    nodes[3]->Link(nodes[0]);
    nodes[4]->Link(nodes[3]);
    return nodes[0];
}

// Node i of animation `a`: position (a + 1) x (i, 2i, 3i) + (t, 0, 0) and a
// rotation about z of (a + 1) x 10 degrees + t degrees, keyed at 0 and 100
// so that frame t is exact up to float rounding.
struct Pose {
    // The reference values are kept in double, so rounding in the expected results stays well
    // below the tolerances of the float comparisons.
    double p[3];
    Quatd q;
};
// For a = 1, i = 3 and t = 20 the position is (26, 12, 18) and the angle 40 degrees. The
// quaternion takes half that angle, as usual for a rotation about one axis.
Pose PoseAt(int a, int i, double t)
{
    const double s = a + 1;
    const double angle = (s * 10 + t) * M_PI / 180;
    return {{s * i + t, s * 2 * i, s * 3 * i}, {0, 0, std::sin(angle / 2), std::cos(angle / 2)}};
}

// The rotation track's value at t: the component blend of the keys around
// t (keys every 10 frames), worked out here.
Quatd KeyedRotation(int a, int i, double t)
{
    // For t = 37.5 this picks the keys at 30 and 40 and the fraction 0.75. At t = 100 the second
    // pose would lie past the last key, but the fraction is then 0 and it adds nothing.
    const double k0 = std::floor(t / 10) * 10;
    const double f = (t - k0) / 10;
    const Quatd q0 = PoseAt(a, i, k0).q, q1 = PoseAt(a, i, k0 + 10).q;
    return {Lerp(q0.x, q1.x, f), Lerp(q0.y, q1.y, f), Lerp(q0.z, q1.z, f), Lerp(q0.w, q1.w, f)};
}

// An animation scene whose nodes carry those tracks; `skip` names a node
// left out of it.
qzcScene* Animation(int a, const char* skip = nullptr, bool folding = false)
{
    qzcScene* scene = New<qzcScene>();
    qzcClock* clock = New<qzcClock>();
    clock->SetRange(0, 100);
    // One clock serves the whole scene, and each controller below is given the same one.
    scene->AddClock(clock);
    for (int i = 0; i < 5; ++i) {
        if (skip && std::string(skip) == kNames[i])
            continue;
        qzcNode* node = NamedNode(kNames[i]);
        node->Link(scene);
        // The position is linear in time, so three keys describe it exactly. The middle key at 50
        // matters for folding, where the second-to-last key ends the cycle.
        const Pose p0 = PoseAt(a, i, 0), p1 = PoseAt(a, i, 100);
        const Pose ph = PoseAt(a, i, 50);
        qzcKeysPoint3fLinear* pos = MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
            {{0, qzsPoint3f(p0.p[0], p0.p[1], p0.p[2])},
             {50, qzsPoint3f(ph.p[0], ph.p[1], ph.p[2])},
             {100, qzsPoint3f(p1.p[0], p1.p[1], p1.p[2])}});
        // Rotation keys every 10 frames keep the component blend close to
        // the arc.
        qzcKeysQuatLinear* rot = New<qzcKeysQuatLinear>();
        // The loop runs up to and including 10, which gives eleven keys from frame 0 to frame 100.
        for (int k = 0; k <= 10; ++k) {
            const Quatd q = PoseAt(a, i, k * 10).q;
            const qzsKeyQuatLinear key{float(k * 10), qzsQuat(float(q.x), float(q.y), float(q.z), float(q.w))};
            rot->GetKeys().add(key);
        }
        qzcPosRotScl* prs = New<qzcPosRotScl>();
        prs->SetClock(clock);
        prs->SetRotKeys(rot);
        // The folding track wraps the plain one and becomes the controller's position track.
        // ComputeDrift has to come after SetKeys, because it reads the inner keys.
        if (folding) {
            qzcKeysPoint3fLinearFold* fold = New<qzcKeysPoint3fLinearFold>();
            fold->SetKeys(pos);
            fold->ComputeDrift();
            prs->SetPosKeys(fold);
        } else
            prs->SetPosKeys(pos);
        node->SetPRS(prs);
    }
    return scene;
}

// Fixture with the five-node skeleton and a blender already set up on it, so each test starts with
// a full node table and no animation.
class MultiAnimTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        root = Skeleton();
        blender = New<qzcMultiAnim>();
        // A fatal failure here keeps the test body from running, so the tests can rely on five
        // nodes being in the table.
        ASSERT_EQ(blender->InitHierarchy(root), qzOK);
    }
    void TearDown() override
    {
        // The fixture's members would otherwise live until its destructor, which runs after the
        // base TearDown. Clearing them here releases the blender and the nodes first.
        blender = nullptr;
        root = nullptr;
        SceneTest::TearDown();
    }

    // Adds a scene and returns its slot. AddAnimation returns the number of nodes it had to drop,
    // so the expected 0 means that the scene had usable tracks for the whole table.
    int32_t Add(qzcScene* scene, int32_t fold = 0)
    {
        // The holder releases the scene when this function returns. Tests that blend afterwards
        // therefore need the slot to keep its own hold on the clock and the tracks.
        qztPtr<qzcScene> held(scene);
        int32_t index = -1;
        EXPECT_EQ(blender->AddAnimation(scene, fold, &index), 0);
        return index;
    }

    qztPtr<qzcNode> root;
    qztPtr<qzcMultiAnim> blender;
};

TEST_F(MultiAnimTest, InitHierarchyTakesTheTreeInPreOrderAndRemovesItsControllers)
{
    // This callback gives each visited node a controller, so the call to InitHierarchy below has
    // something to remove.
    qzFlags (*give)(qzsNodeInfo*) = [](qzsNodeInfo* info) {
        static_cast<qzcNode*>(info->node)->SetPRS(New<qzcPosRotScl>());
        return qzFlags(qzBROWSE_CONTINUE);
    };
    qzsNodeInfo info{nullptr, give, nullptr};
    root->Browse(&info);
    // SetUp has already called this for the same tree. The second call must again end with five
    // nodes, not ten, and must clear the controllers just given.
    blender->InitHierarchy(root);
    ASSERT_EQ(blender->GetNodeCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(blender->GetNode(i)->GetName(), kNames[i]);
        EXPECT_EQ(blender->GetNode(i)->GetPRS(), nullptr);
    }
    qzcNode* head = blender->GetNode(2);
    head->SetPRS(New<qzcPosRotScl>());
    // The node is already in the table, so AddNode must return its present index and add no second
    // entry. It still has to take the controller away.
    EXPECT_EQ(blender->AddNode(head), 2);
    EXPECT_EQ(head->GetPRS(), nullptr);
    EXPECT_EQ(blender->GetNodeIndex(head), 2);
}

TEST_F(MultiAnimTest, BlendedWeightsMatchAHandComputedBlend)
{
    const int32_t a = Add(Animation(0));
    const int32_t b = Add(Animation(1));
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    // The frame lies between the rotation keys at 30 and 40, so the blend is tested on
    // interpolated tracks and not on stored keys.
    const float t = 37.5f;
    // Weights summing to less than, exactly and more than 1.
    for (auto w : {std::pair<float, float>{0.25f, 0.5f}, {0.3f, 0.7f}, {1.0f, 1.0f}, {2.0f, 0.5f}}) {
        // AddBlend adds to what a node already holds, so the records must be zeroed before each
        // pair of weights. The two arguments are the first and last node, both included.
        blender->Reset(0, 4);
        blender->AddBlend(a, t, w.first);
        blender->AddBlend(b, t, w.second);
        blender->Update(0, 0.0f);
        for (int i = 0; i < 5; ++i) {
            const Pose pa = PoseAt(0, i, t), pb = PoseAt(1, i, t);
            // The sum is not divided by the total weight. With weights 1 and 1, node 1 gets x =
            // 38.5 + 39.5 = 78.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(blender->GetPosition(i)[c], w.first * pa.p[c] + w.second * pb.p[c], 1e-3)
                    << "node " << i << " weights " << w.first << "/" << w.second;
            const Quatd qa = KeyedRotation(0, i, t), qb = KeyedRotation(1, i, t);
            const Quatd blend{w.first * qa.x + w.second * qb.x, w.first * qa.y + w.second * qb.y,
                              w.first * qa.z + w.second * qb.z, w.first * qa.w + w.second * qb.w};
            EXPECT_NEAR(blender->GetRotation(i).z, blend.z, 1e-6);
            EXPECT_NEAR(blender->GetRotation(i).w, blend.w, 1e-6);
            const qzsPoint3f& o = blender->GetPosition(i);
            qzcNode* node = blender->GetNode(i);
            // The translation is taken from the blender's own record, which was checked above, so
            // this line tests how Update turns the record into the node's matrix.
            ExpectNear(node->GetXformTM(), RotationRows(blend, o.x, o.y, o.z), "blended matrix");
            // Update must also mark the node as dirty after changing its matrix.
            EXPECT_TRUE(node->GetStates().isEnable(qzNODE_STATE_DIRTY));
        }
    }
}

TEST_F(MultiAnimTest, NodeInOneAnimationsBlendListOnly)
{
    const int32_t a = Add(Animation(0));
    const int32_t b = Add(Animation(1));
    blender->Reset(0, 4);
    // Each entry pairs a node index with a weight. Node 3 appears only in the first list, with
    // full weight, so it must show the first animation's pose at frame 10 alone: (13, 6, 9).
    const qzsNodeBlend listA[] = {{0, 0.5f}, {1, 0.5f}, {3, 1.0f}};
    const qzsNodeBlend listB[] = {{0, 0.5f}, {1, 0.5f}};
    blender->AddBlend(a, 10, listA, 3);
    blender->AddBlend(b, 10, listB, 2);
    const Pose pa = PoseAt(0, 3, 10);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(blender->GetPosition(3)[c], pa.p[c], 1e-4);
    EXPECT_NEAR(blender->GetRotation(3).w, KeyedRotation(0, 3, 10).w, 1e-7);
    // Nodes 2 and 4 were in neither list: still zero.
    EXPECT_EQ(blender->GetRotation(2), qzsQuat(0, 0, 0, 0));
    EXPECT_EQ(blender->GetPosition(4)[0], 0.0f);
}

TEST_F(MultiAnimTest, SceneWithoutANodeDropsItFromEverySlot)
{
    Add(Animation(0));
    qztPtr<qzcScene> partial(Animation(1, "head"));
    int32_t index = -1;
    // The result is the number of nodes dropped, here 1, while the slot index comes back through
    // the pointer.
    EXPECT_EQ(blender->AddAnimation(partial, 0, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::AddAnimation -> node \"head\" removed (not found)\n")));
    ASSERT_EQ(blender->GetNodeCount(), 4);
    EXPECT_STREQ(blender->GetNode(2)->GetName(), "arm");
    // The arrays of a slot run parallel to the node table. Removing a node has to shrink them in
    // the slot that was already there as well as in the new one.
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(blender->GetAnimation(s).position.size(), 4);
        EXPECT_EQ(blender->GetAnimation(s).rotationCursors.size(), 4);
    }
    // Slot 0's track for "arm" moved down with it.
    blender->ApplyAnim(0, 20);
    // The expected y is 2 * 3 = 6. If the slot had kept the track of "head" at index 2, the result
    // would be 4.
    EXPECT_NEAR(blender->GetPosition(2)[1], PoseAt(0, 3, 20).p[1], 1e-4);
}

TEST_F(MultiAnimTest, DroppingReasonsAndAnEmptyTable)
{
    qztPtr<qzcScene> scene(Animation(0));
    // Three nodes are damaged in three ways: no rotation keys, no position keys and no controller
    // at all. Each must be dropped with its own reason in the log.
    static_cast<qzcPosRotScl*>(scene->Find("spine")->GetPRS())->SetRotKeys(nullptr);
    static_cast<qzcPosRotScl*>(scene->Find("arm")->GetPRS())->SetPosKeys(nullptr);
    scene->Find("hand")->SetPRS(nullptr);
    // CheckAnimation only reports whether the scene fits. The table must still have five nodes
    // afterwards, whereas AddAnimation goes on to remove three of them.
    EXPECT_EQ(blender->CheckAnimation(scene), qzFAIL);
    EXPECT_EQ(blender->GetNodeCount(), 5);
    EXPECT_EQ(blender->AddAnimation(scene, 0, nullptr), 3);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::AddAnimation -> node \"spine\" removed (no rotkeys)\n")));
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::AddAnimation -> node \"arm\" removed (no poskeys)\n")));
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::AddAnimation -> node \"hand\" removed (no prs)\n")));
    // The same scene passes now because the nodes still in the table, "hips" and "head", both have
    // complete tracks.
    EXPECT_EQ(blender->CheckAnimation(scene), qzOK);
    qztPtr<qzcScene> empty(New<qzcScene>());
    empty->AddClock(New<qzcClock>());
    // The preset 77 shows that a refused scene leaves the caller's index alone. The result is then
    // -1, not a count of dropped nodes.
    int32_t index = 77;
    EXPECT_EQ(blender->AddAnimation(empty, 0, &index), -1);
    EXPECT_EQ(index, 77);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMultiAnim::AddAnimation -> no node in multianim\n")));
    EXPECT_EQ(blender->CheckAnimation(empty), qzFAIL);
}

TEST_F(MultiAnimTest, SlotsAreReusedAndOnlyTheLastOneShrinksTheCount)
{
    Add(Animation(0));
    Add(Animation(1));
    blender->RemoveAnimation(5);
    EXPECT_EQ(blender->GetAnimationCount(), 2);
    // Removing a slot that is not the last leaves it empty and keeps the count, so slot 1 keeps
    // its index. The next animation added goes into the gap.
    blender->RemoveAnimation(0);
    EXPECT_EQ(blender->GetAnimationCount(), 2);
    EXPECT_EQ(blender->GetClock(0), nullptr);
    EXPECT_EQ(Add(Animation(2)), 0);
    // Removing the last slot lowers the count to 1, and the user animation created next gets index
    // 1 again.
    blender->RemoveAnimation(1);
    EXPECT_EQ(blender->GetAnimationCount(), 1);
    EXPECT_EQ(blender->CreateUserAnimation(), 1);
    // Blending an empty slot or an index outside the table touches nothing.
    blender->RemoveAnimation(0);
    blender->Reset(0, 4);
    blender->AddBlend(0, 1.0f, 1.0f);
    blender->AddBlend(9, 1.0f, 1.0f);
    blender->ApplyAnim(-1, 1.0f);
    // Slot 1 is in use here, so these calls reach the check of the node indices themselves.
    const int32_t outside[] = {-3, 99};
    blender->AddBlend(1, 1.0f, 1.0f, outside, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blender->GetRotation(i), qzsQuat(0, 0, 0, 0));
}

TEST_F(MultiAnimTest, ResetAndUpdateWithoutBlendingGiveTheIdentityAtTheOrigin)
{
    blender->Reset(0, 4);
    // After Reset the rotations are zero quaternions, which have no length to divide by. Update
    // must still produce the identity, and its arguments, unlike the zeros used elsewhere, must
    // make no difference.
    blender->Update(3, 9.0f);
    const Affine identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    for (int i = 0; i < 5; ++i)
        ExpectNear(blender->GetNode(i)->GetXformTM(), identity, "reset");
}

TEST_F(MultiAnimTest, TwoHalfBlendsEqualOneApply)
{
    const int32_t a = Add(Animation(0));
    blender->Reset(0, 4);
    // Halving a float and adding the two halves is exact for values of this size, so the sum
    // equals the full value bit for bit. That is what allows the memcmp below.
    blender->AddBlend(a, 42.0f, 0.5f);
    blender->AddBlend(a, 42.0f, 0.5f);
    blender->Update(0, 0);
    qzsMatrix3x4 blended[5];
    qzcMultiAnim::qzslPR records[5];
    for (int i = 0; i < 5; ++i) {
        // The matrices and records are copied out because ApplyAnim and Update overwrite them in
        // the same nodes.
        blended[i] = blender->GetNode(i)->GetXformTM();
        records[i] = {blender->GetPosition(i), blender->GetRotation(i)};
    }
    // There is no Reset before this call: ApplyAnim must replace the earlier blend, not add to it.
    blender->ApplyAnim(a, 42.0f);
    blender->Update(0, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::memcmp(&records[i].rotation, &blender->GetRotation(i), sizeof(qzsQuat)), 0) << i;
        EXPECT_EQ(std::memcmp(&records[i].position, &blender->GetPosition(i), sizeof(qzsPoint3f)), 0) << i;
        ExpectNear(blender->GetNode(i)->GetXformTM(), ToAffine(blended[i]), "apply");
    }
}

TEST_F(MultiAnimTest, EveryNodeSetFormReachesExactlyItsNodes)
{
    const int32_t a = Add(Animation(0));
    // A zero rotation marks a node that was not reached. The tracks have a w well above 0 at frame
    // 5, so a node that was reached cannot look the same.
    const qzsQuat zero(0, 0, 0, 0);
    // Each case is one call form, together with the nodes it must reach. The lambdas run later,
    // after the Reset in the loop, so each form starts from zeroed records.
    struct Case {
        const char* what;
        std::function<void()> blend;
        std::vector<int> touched;
    } cases[] = {
        {"list weight 0.25", [&] { const qzsNodeBlend l[] = {{3, 0.25f}}; blender->SetBlend(a, 5, l, 1); }, {3}},
        {"range", [&] { blender->SetBlend(a, 5, 1.0f, 1, 2); }, {1, 2}},
        {"indices", [&] { const int32_t n[] = {0, 4}; blender->AddBlend(a, 5, 1.0f, n, 2); }, {0, 4}},
        {"weights", [&] { const int32_t n[] = {2}; const float w[] = {3}; blender->AddBlend(a, 5, w, n, 1); }, {2}},
        {"apply range", [&] { blender->ApplyAnim(a, 5, 4, 4); }, {4}},
        {"apply list", [&] { const int32_t n[] = {1}; blender->ApplyAnim(a, 5, n, 1); }, {1}},
        {"all", [&] { blender->SetBlend(a, 5, 2.0f); }, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        blender->Reset(0, 4);
        c.blend();
        for (int i = 0; i < 5; ++i) {
            const bool touched = std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end();
            // The comparison works both ways: listed nodes must have changed and all others must
            // still be zero.
            EXPECT_EQ(blender->GetRotation(i) != zero, touched) << c.what << " node " << i;
        }
    }
    blender->Reset(0, 4);
    const qzsNodeBlend quarter[] = {{3, 0.25f}};
    blender->SetBlend(a, 5, quarter, 1);
    // The weight must be applied as given, so even w is only a quarter of the track's value.
    EXPECT_NEAR(blender->GetRotation(3).w, 0.25 * KeyedRotation(0, 3, 5).w, 1e-7);
    const int32_t some[] = {3};
    // This is the list form of Reset, which clears just the nodes named in the array.
    blender->Reset(some, 1);
    EXPECT_EQ(blender->GetRotation(3), zero);
}

TEST_F(MultiAnimTest, UserAnimationTakesKeysFromTheHost)
{
    const int32_t u = blender->CreateUserAnimation();
    ASSERT_EQ(u, 0);
    ASSERT_NE(blender->GetClock(u), nullptr);
    EXPECT_EQ(blender->GetClock(u)->GetFps(), 30.0f);
    blender->SetPosKey(qzsPoint3f(1.0f, 2.0f, 3.0f), 4, u);
    // The root of one half in y and w is a turn by 90 degrees about y.
    const double h = std::sqrt(0.5);
    blender->SetRotKey(qzsQuat(0.0f, float(h), 0.0f, float(h)), 4, u);
    // The frame is arbitrary, as the keys set by the host do not change with time. Nodes without a
    // key of their own must come out as the identity at the origin.
    blender->ApplyAnim(u, 123.0f);
    blender->Update(0, 0);
    ExpectNear(blender->GetNode(4)->GetXformTM(), RotationRows({0, h, 0, h}, 1, 2, 3), "user key");
    ExpectNear(blender->GetNode(0)->GetXformTM(), RotationRows({0, 0, 0, 1}), "default key");
}

TEST_F(MultiAnimTest, FoldSwitchChoosesFoldedOrInnerTracks)
{
    qztPtr<qzcScene> scene(Animation(0, nullptr, true));
    int32_t folded = -1, unfolded = -1;
    qztPtr<qzcMultiAnim> other(New<qzcMultiAnim>());
    other->InitHierarchy(qztPtr<qzcNode>(Skeleton()));
    // The unfolded slot must be added first. Adding the scene with folding turns the switch on in
    // the shared tracks, and the check that it is still off would then fail.
    ASSERT_EQ(other->AddAnimation(scene, 0, &unfolded), 0);
    auto* fold = static_cast<qzcKeysPoint3fLinearFold*>(
        static_cast<qzcPosRotScl*>(scene->Find("arm")->GetPRS())->GetPosKeys());
    EXPECT_FALSE(fold->IsFoldingEnabled());
    // The unfolded slot stores the inner track directly. That is why it keeps giving unfolded
    // values after the switch has been turned on for the other blender.
    EXPECT_EQ(other->GetAnimation(unfolded).position[3], fold->GetKeys());
    ASSERT_EQ(blender->AddAnimation(scene, 1, &folded), 0);
    EXPECT_TRUE(fold->IsFoldingEnabled());
    EXPECT_EQ(blender->GetAnimation(folded).position[3], fold);
    // x travels 100 over the keys at 0, 50 and 100: the folding rate is
    // 100 / 50 (first to second-to-last key), so frame t folds to x - 2t.
    for (float t : {0.0f, 20.0f, 50.0f, 75.0f}) {
        blender->ApplyAnim(folded, t);
        other->ApplyAnim(unfolded, t);
        for (int i = 0; i < 5; ++i) {
            const Pose p = PoseAt(0, i, t);
            // At frame 75 this gives i + 75 - 150. Folding thus goes on at the same rate after the
            // second-to-last key.
            EXPECT_NEAR(blender->GetPosition(i)[0], p.p[0] - 2.0 * t, 1e-4) << "node " << i << " frame " << t;
            EXPECT_NEAR(blender->GetPosition(i)[1], p.p[1], 1e-4);
            EXPECT_NEAR(other->GetPosition(i)[0], p.p[0], 1e-4) << "node " << i << " frame " << t;
        }
    }
}

TEST_F(MultiAnimTest, SavingDropsEmptySlotsAndRoundTripsByteExact)
{
    Add(Animation(0));
    Add(Animation(1));
    // This leaves slot 0 empty and slot 1 filled. Only the filled one may be written, so it is
    // animation 0 after loading and the same pose is reached through different indices below.
    blender->RemoveAnimation(0);
    blender->SetName("character");
    const std::string bytes = SaveToBytes(blender);
    qztPtr<qzcReference> loaded = LoadFromBytes(bytes);
    ASSERT_TRUE(loaded);
    qzcMultiAnim* read = static_cast<qzcMultiAnim*>(loaded.get());
    EXPECT_STREQ(read->GetName(), "character");
    ASSERT_EQ(read->GetAnimationCount(), 1);
    ASSERT_EQ(read->GetNodeCount(), 5);
    // The loaded slot must have one cursor per node, ready for the first evaluation.
    EXPECT_EQ(read->GetAnimation(0).positionCursors.size(), 5);
    EXPECT_EQ(SaveToBytes(loaded), bytes);
    // The loaded blender blends like the one it was saved from.
    blender->ApplyAnim(1, 30);
    read->ApplyAnim(0, 30);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&read->GetRotation(i), &blender->GetRotation(i), sizeof(qzsQuat)), 0);
}

TEST_F(MultiAnimTest, MalformedSlotsNeverReachPastTheirArrays)
{
    F file;
    const int32_t n0 = file.Add(qzCLASS_Node), n1 = file.Add(qzCLASS_Node), n2 = file.Add(qzCLASS_Node);
    const int32_t clock = file.Add(qzCLASS_Clock);
    const int32_t quat = file.Add(qzCLASS_KeysQuat);
    file.Chunk(quat, "key ", F::F32(0) + F::F32(0) + F::F32(0) + F::F32(1));
    const int32_t point = file.Add(qzCLASS_KeysPoint3f);
    file.Chunk(point, "key ", F::F32(7) + F::F32(8) + F::F32(9));
    const int32_t top = file.Add(qzCLASS_MultiAnim);
    // The order of the chunks is the point of this record: tracks belong to the clock read before
    // them, so the first "posk" has no slot to go to.
    file.Chunk(top, "posk", F::Refs({point}))                // before any clock: skipped
        .Chunk(top, "node", F::Refs({n0, n1, -1, n2}))     // a null node is left out
        .Chunk(top, "clok", F::Refs({clock}))
        .Chunk(top, "posk", F::Refs({point, quat}))        // short, and a wrong type
        .Chunk(top, "rotk", F::Refs({quat, quat, quat, quat}))
        .Chunk(top, "posk", F::Refs({point}));             // repeated
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    qzcMultiAnim* read = static_cast<qzcMultiAnim*>(loaded.get());
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::LoadChunk -> tracks without a clock, skipped\n")));
    EXPECT_TRUE(log.Has(LogLine::Warning,
                        WarningLine("qzcMultiAnim::LoadChunk -> track of class \"KeysQuat\" left out\n")));
    ASSERT_EQ(read->GetNodeCount(), 3);
    ASSERT_EQ(read->GetAnimationCount(), 1);
    // The repeated "posk" must neither replace the first list nor extend it, so the size stays 2
    // although there are three nodes.
    EXPECT_EQ(read->GetAnimation(0).position.size(), 2);
    read->Reset(0, 2);
    read->AddBlend(0, 1.0f, 1.0f);
    read->Update(0, 0);
    EXPECT_EQ(read->GetPosition(0)[0], 7.0f);
    EXPECT_EQ(read->GetPosition(1)[0], 0.0f);  // the refused track gives the neutral value
    EXPECT_EQ(read->GetRotation(2), qzsQuat(0, 0, 0, 0));  // no track for node 2: skipped
    // Removing a node from a short slot and adding one past it stays safe.
    read->RemoveNode(read->GetNode(0));
    // The slot's arrays are shorter than the node table, so removing, adding and blending here
    // must each check a node's index against the arrays. No value is compared afterwards; the
    // calls only have to get through.
    read->AddNode(NamedNode("late"));
    read->AddBlend(0, 1.0f, 1.0f);
    read->Update(0, 0);
    qztPtr<qzcNode> stranger(NamedNode("stranger"));
    EXPECT_EQ(read->RemoveNode(stranger), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMultiAnim::RemoveNode -> node \"stranger\" not found\n")));
}

TEST_F(MultiAnimTest, AssignAndDummies)
{
    qztPtr<qzcNode> copy(Skeleton());
    // Assign looks up the nodes by name in another tree and puts them in the table, keeping the
    // indices.
    EXPECT_EQ(blender->Assign(copy), qzOK);
    EXPECT_EQ(blender->GetNode(4), copy->Find("hand"));
    qztPtr<qzcNode> partial(NamedNode("hips"));
    EXPECT_EQ(blender->Assign(partial), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcMultiAnim::Assign -> node \"spine\" not found\n")));
    // A failed Assign is not rolled back: "hips" was found and replaced before "spine" was missed.
    // After a failure the table can hold nodes from both trees.
    EXPECT_EQ(blender->GetNode(0), partial.get());
    blender->DummyHierarchy();
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMultiAnim::DummyHierarchy -> replacing nodes with dummies\n")));
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(blender->GetNode(i)->GetName(), kNames[i]);
        // The dummies keep the names and the order, so the table can still be assigned by name,
        // but they no longer belong to a tree.
        EXPECT_EQ(blender->GetNode(i)->GetParent(), nullptr);
    }
}

TEST_F(MultiAnimTest, CopiesShareClocksAndTracksAndKeepCursors)
{
    const int32_t a = Add(Animation(0));
    // Frame 60 moves the rotation cursors away from 0, so equal cursors in the copies show that
    // they were copied and not just started afresh.
    blender->ApplyAnim(a, 60);
    qztPtr<qzcMultiAnim> constructed(new qzcMultiAnim(*blender));
    qztPtr<qzcMultiAnim> deep(static_cast<qzcMultiAnim*>(blender->Copy()));
    for (qzcMultiAnim* copy : {constructed.get(), deep.get()}) {
        ASSERT_EQ(copy->GetAnimationCount(), 1);
        EXPECT_EQ(copy->GetClock(0), blender->GetClock(0));
        // Equal pointers mean that the copies use the same track objects, so a key changed through
        // one blender shows in the others.
        EXPECT_EQ(copy->GetAnimation(0).rotation[2], blender->GetAnimation(0).rotation[2]);
        EXPECT_EQ(copy->GetAnimation(0).rotationCursors[2], blender->GetAnimation(0).rotationCursors[2]);
        EXPECT_EQ(copy->GetNodeCount(), 5);
        EXPECT_EQ(std::memcmp(&copy->GetRotation(2), &blender->GetRotation(2), sizeof(qzsQuat)), 0);
    }
}

} // namespace
