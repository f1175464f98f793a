// Scene-graph nodes: class records, linking, walks, matrix updates, state
// bits and flags.
#include <string>
#include <vector>

#include "tests/engine/scene/scene_fixtures.h"

namespace {

using NodeTest = SceneTest;

// The node comes back with no reference held on it. The caller must put it in a qztPtr or link it
// under a parent, whose reference then keeps it alive.
qzcNode* Named(const char* name)
{
    qzcNode* node = New<qzcNode>();
    node->SetName(name);
    return node;
}

TEST_F(NodeTest, ClassRecordsCarryTheirIdsNamesAndParents)
{
    // Each row holds a class id, its registered name and the id of its single parent class, so 67
    // -> 9 -> 6 -> 66 -> 2 can be followed through the table.
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t parent;
    } cases[] = {
        {66, "BaseNode", 2},   {6, "Node", 66},      {7, "Sector", 6},           {8, "Scene", 7},
        {9, "Camera", 6},      {67, "CameraOrtho", 9}, {11, "PostProcess", 0},   {25, "Clock", 0},
        {31, "Light", 6},      {32, "LightDirectional", 31}, {33, "LightOmni", 31}, {34, "LightSpot", 33},
    };
    for (const Case& c : cases) {
        qztPtr<qzcReference> object(qzCreate(c.id));
        ASSERT_NE(object.get(), nullptr) << c.name;
        EXPECT_EQ(object->Class()->id, c.id);
        EXPECT_STREQ(object->Class()->name, c.name);
        // This has to stop the test on failure, because the next line reads parents[0].
        ASSERT_EQ(object->Class()->parentCount, 1);
        EXPECT_EQ(object->Class()->parents[0].id, c.parent) << c.name;
        EXPECT_EQ(object->GetCount(), 1);
    }
}

TEST_F(NodeTest, NewNodeIsVisibleDirtyChangedWithIdentityMatrices)
{
    qztPtr<qzcNode> node(New<qzcNode>());
    // Flag bit 0x1 is visibility. In the state word 0x1 means dirty, matrices to be recomputed,
    // and 0x2 means changed, so a new node has both.
    EXPECT_EQ(node->GetFlags().word(), 1u);
    EXPECT_EQ(node->GetStates().word(), 3u);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(node->GetRender(), nullptr);
    EXPECT_FALSE(node->HasPivotTM());
    // Addresses are compared on purpose: without a pivot the object matrix is the node matrix
    // itself, not an equal copy.
    EXPECT_EQ(&node->GetObjectTM(), &node->GetNodeTM());
    const Affine identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    ExpectNear(node->GetXformTM(), identity, "local");
    ExpectNear(node->GetNodeTM(), identity, "world");
    ExpectNear(node->GetPivotTM(), identity, "pivot");
}

TEST_F(NodeTest, LinkAppendsAndRelinkingMovesToTheEndWithOneReference)
{
    qztPtr<qzcNode> parent(Named("p"));
    qzcNode* a = Named("a");
    qzcNode* b = Named("b");
    a->Link(parent);
    b->Link(parent);
    ASSERT_EQ(parent->GetChildCount(), 2);
    EXPECT_EQ(a->GetCount(), 1);
    // Clearing the states first lets the later check for 3 prove that linking marks the node dirty
    // and changed again.
    a->SetStates(0);
    a->Link(parent);
    EXPECT_EQ(parent->GetChild(0), b);
    EXPECT_EQ(parent->GetChild(1), a);
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(a->GetParent(), parent.get());
    EXPECT_EQ(a->GetStates().word(), 3u);
    // The parent holds the sole reference to this node, so without this pointer Unlink would
    // destroy it and the checks below would read freed memory.
    qztPtr<qzcNode> keep(a);
    a->Unlink();
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(a->GetCount(), 1);
    a->Unlink();  // no parent: nothing
    EXPECT_EQ(a->GetCount(), 1);
}

TEST_F(NodeTest, LinkRefusesAParentInsideTheNodesOwnSubtree)
{
    qztPtr<qzcNode> root(Named("root"));
    qzcNode* child = Named("child");
    qzcNode* grandchild = Named("grandchild");
    child->Link(root);
    grandchild->Link(child);
    // The targets cover a deeper descendant, a direct child and the node itself. The log is
    // cleared on each pass so that an earlier message cannot satisfy the check.
    for (qzcNode* target : {grandchild, child, root.get()}) {
        log.Clear();
        root->Link(target);
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::Link -> \"root\" would be its own ancestor\n")));
    }
    // A refused link must leave the tree as it was, with no parent, child list or link half
    // changed.
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), root.get());
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(grandchild->GetChildCount(), 0);
    // Moving a subtree elsewhere inside the same tree stays allowed.
    grandchild->Link(root);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(child->GetChildCount(), 0);
}

TEST_F(NodeTest, FindIsPreOrderExactAndCaseSensitive)
{
    qztPtr<qzcNode> root(Named("x"));
    qzcNode* first = Named("a");
    qzcNode* deep = Named("x");
    // A node without a name must not end the search: "c" below it is still found, and neither an
    // empty nor a null name matches it.
    qzcNode* nameless = New<qzcNode>();
    qzcNode* second = Named("b");
    qzcNode* hidden = Named("c");
    first->Link(root);
    deep->Link(first);
    nameless->Link(root);
    hidden->Link(nameless);
    second->Link(root);
    qzcNode* sameAsDeep = Named("x");
    sameAsDeep->Link(second);
    struct Case {
        const char* name;
        qzcNode* expected;
    } cases[] = {{"x", root.get()}, {"a", first}, {"c", hidden}, {"b", second},
                 {"X", nullptr}, {"", nullptr},   {nullptr, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(root->Find(c.name), c.expected) << (c.name ? c.name : "(null)");
    // Starting from this node leaves out the root, whose own name "x" would otherwise match first.
    EXPECT_EQ(first->Find("x"), deep);  // the lower-index subtree wins
}

// State handed to the callback through the user pointer. An empty stopAt or skipAt matches none of
// the named nodes and so switches that action off.
struct Visit {
    std::vector<std::string> names;
    std::string stopAt, skipAt;
};

// The returned bits steer the walk: 0 ends it, 1 goes on into the children, and 3 goes on but
// passes over this node's children. The name is recorded before the decision, so the node that
// stops or skips is itself in the list.
qzFlags Visitor(qzsNodeInfo* info)
{
    Visit* visit = static_cast<Visit*>(info->user);
    const char* name = static_cast<qzcNamable*>(info->node)->GetName();
    visit->names.push_back(name);
    if (visit->stopAt == name)
        return qzFlags(0);
    if (visit->skipAt == name)
        return qzFlags(3);
    return qzFlags(1);
}

TEST_F(NodeTest, BrowseWalksPreOrderStopsAndSkips)
{
    qztPtr<qzcNode> root(Named("r"));
    qzcNode* a = Named("a");
    qzcNode* a1 = Named("a1");
    qzcNode* b = Named("b");
    qzcNode* b1 = Named("b1");
    a->Link(root);
    a1->Link(a);
    b->Link(root);
    b1->Link(b);
    // The result is 1 for a walk that ran to its end, even with a skip, and 0 for one that was
    // stopped. Stopping at "a1" ends the whole walk, so "b" is not reached, whereas skipping "a"
    // drops just "a1".
    struct Case {
        const char* stopAt;
        const char* skipAt;
        int32_t result;
        std::vector<std::string> visited;
    } cases[] = {
        {"", "", 1, {"r", "a", "a1", "b", "b1"}},
        {"r", "", 0, {"r"}},
        {"a1", "", 0, {"r", "a", "a1"}},
        {"", "a", 1, {"r", "a", "b", "b1"}},
        {"", "r", 1, {"r"}},
    };
    for (const Case& c : cases) {
        Visit visit{{}, c.stopAt, c.skipAt};
        qzsNodeInfo info{nullptr, &Visitor, &visit};
        EXPECT_EQ(root->Browse(&info), c.result);
        EXPECT_EQ(visit.names, c.visited);
        EXPECT_EQ(info.user, &visit);
    }
}

// A three-level tree: root with a user matrix, a middle node with a pivot,
// a leaf with a pivot and a user matrix.
struct Tree {
    // Only the root is held here. The raw pointers below stay valid because each node is kept by
    // its parent, so they must not be used once the root is gone.
    qztPtr<qzcNode> root;
    qzcNode* middle;
    qzcNode* sibling;
    qzcNode* leaf;
    // SetUserTM is given the addresses of these matrices, so they live beside the nodes for as
    // long as a test updates the tree.
    qzsMatrix3x4 rootUser, leafUser;
};

// Links the nodes, then sets local matrices on all four and pivots on the middle node and the
// leaf. The user matrices are filled in but not installed, so a test can compare the tree with and
// without them. The differing values make a swapped multiplication order show up.
void Build(Tree& t)
{
    t.root = Named("root");
    t.middle = Named("middle");
    t.sibling = Named("sibling");
    t.leaf = Named("leaf");
    t.middle->Link(t.root);
    t.sibling->Link(t.root);
    t.leaf->Link(t.middle);
    t.root->SetXformTM(Transform(0.3f, 2.0f, 1.0f, 2.0f, 3.0f));
    t.middle->SetXformTM(Transform(-0.7f, 0.5f, -4.0f, 0.25f, 8.0f));
    t.sibling->SetXformTM(Transform(1.1f, 1.0f, 0.0f, 1.0f, 0.0f));
    t.leaf->SetXformTM(Transform(1.4f, 3.0f, 0.5f, -1.5f, 2.0f));
    t.middle->SetPivotTM(Transform(0.2f, 1.5f, 0.0f, 0.0f, 1.0f));
    t.leaf->SetPivotTM(Transform(-1.0f, 0.75f, 2.0f, 0.0f, 0.0f));
    t.rootUser = Transform(0.9f, 1.0f, 10.0f, 0.0f, -5.0f);
    t.leafUser = Transform(0.0f, 2.0f, 0.0f, 3.0f, 0.0f);
}

TEST_F(NodeTest, UpdateComposesUserLocalParentAndPivotMatrices)
{
    Tree t;
    Build(t);
    // With no parent and no user matrix, the root's world matrix is just its local one.
    const Affine rootWorldNoUser = ToAffine(t.root->GetXformTM());
    EXPECT_EQ(t.root->Update(0), 1);
    ExpectNear(t.root->GetNodeTM(), rootWorldNoUser, "root world");
    const Affine middleWorld = Multiply(ToAffine(t.middle->GetXformTM()), rootWorldNoUser);
    ExpectNear(t.middle->GetNodeTM(), middleWorld, "middle world");
    ExpectNear(t.middle->GetObjectTM(), Multiply(ToAffine(t.middle->GetPivotTM()), middleWorld), "middle object");
    // The leaf builds on the middle node's world matrix, not on its object matrix: a pivot affects
    // the node's own object and is not inherited by children.
    const Affine leafWorld = Multiply(ToAffine(t.leaf->GetXformTM()), middleWorld);
    ExpectNear(t.leaf->GetNodeTM(), leafWorld, "leaf world");
    ExpectNear(t.leaf->GetObjectTM(), Multiply(ToAffine(t.leaf->GetPivotTM()), leafWorld), "leaf object");
    EXPECT_EQ(&t.sibling->GetObjectTM(), &t.sibling->GetNodeTM());

    // With user matrices: world = user x local (x parent's world).
    t.root->SetUserTM(&t.rootUser);
    t.leaf->SetUserTM(&t.leafUser);
    t.root->Update(0);
    const Affine rootWorld = Multiply(ToAffine(t.rootUser), ToAffine(t.root->GetXformTM()));
    ExpectNear(t.root->GetNodeTM(), rootWorld, "root world with user");
    const Affine middleWorld2 = Multiply(ToAffine(t.middle->GetXformTM()), rootWorld);
    ExpectNear(t.middle->GetNodeTM(), middleWorld2, "middle world under user");
    // The user matrix goes in front of the local one, and the parent's world, which already
    // contains the root's user matrix, comes last.
    const Affine leafWorld2 =
        Multiply(Multiply(ToAffine(t.leafUser), ToAffine(t.leaf->GetXformTM())), middleWorld2);
    ExpectNear(t.leaf->GetNodeTM(), leafWorld2, "leaf world with user");
    ExpectNear(t.leaf->GetObjectTM(), Multiply(ToAffine(t.leaf->GetPivotTM()), leafWorld2), "leaf object with user");
}

// The order is root, middle, sibling, leaf, which the expected lists below follow: {0, 2, 0, 2}
// means that the middle node and its leaf changed.
std::vector<uint32_t> States(const Tree& t)
{
    return {t.root->GetStates().word(), t.middle->GetStates().word(), t.sibling->GetStates().word(),
            t.leaf->GetStates().word()};
}

void ClearStates(Tree& t)
{
    for (qzcNode* node : {t.root.get(), t.middle, t.sibling, t.leaf})
        node->SetStates(0);
}

TEST_F(NodeTest, DirtyAndChangedBitsFollowUpdate)
{
    Tree t;
    Build(t);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{3, 3, 3, 3}));
    t.root->Update(0);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{2, 2, 2, 2}));  // dirty cleared, changed set

    // A clean tree: Update(0) recomputes nothing and marks nothing.
    ClearStates(t);
    const qzsMatrix3x4 before = t.leaf->GetNodeTM();
    // The 9s are a marker that a recomputation would overwrite. Setting the matrix makes the node
    // dirty, so the bits are cleared again to get a clean node with a recognisable matrix.
    t.leaf->SetNodeTM(Transform(0.0f, 9.0f, 9.0f, 9.0f, 9.0f));  // sets dirty
    t.leaf->SetStates(0);
    EXPECT_EQ(t.root->Update(0), 0);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(t.leaf->GetNodeTM().o().x, 9.0f);  // not recomputed

    // A new local matrix on the middle node recomputes it and its leaf only.
    t.middle->SetXformTM(t.middle->GetXformTM());
    EXPECT_EQ(t.middle->GetStates().word(), 1u);
    // The return value speaks for the node Update was called on, not for its subtree: the clean
    // root gives 0 although two nodes below it were recomputed. The walk must still pass through
    // clean nodes to reach dirty ones.
    EXPECT_EQ(t.root->Update(0), 0);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{0, 2, 0, 2}));
    EXPECT_EQ(t.leaf->GetNodeTM().o().x, before.o().x);

    // SetObjectTM marks changed only; Update(1) marks every node.
    ClearStates(t);
    t.sibling->SetObjectTM(t.sibling->GetObjectTM());
    EXPECT_EQ(t.sibling->GetStates().word(), 2u);
    ClearStates(t);
    EXPECT_EQ(t.root->Update(1), 1);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{2, 2, 2, 2}));

    // A user matrix forces its node and the subtree below on every Update.
    ClearStates(t);
    // This matrix has to outlive the Update call below, as its address is what the node was given.
    qzsMatrix3x4 user = Transform(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    t.middle->SetUserTM(&user);
    t.root->Update(0);
    EXPECT_EQ(States(t), (std::vector<uint32_t>{0, 2, 0, 2}));
}

TEST_F(NodeTest, PivotGivesASeparateObjectMatrix)
{
    qztPtr<qzcNode> node(Named("n"));
    node->SetXformTM(Transform(0.5f, 1.0f, 1.0f, 2.0f, 3.0f));
    node->Update(0);
    EXPECT_EQ(&node->GetObjectTM(), &node->GetNodeTM());
    node->SetStates(0);
    // Setting a pivot marks the node dirty, and the separate object matrix is brought up to date
    // by the next Update. The pivot's offset of 4 in z on a node at z = 3 then puts the object at
    // 7.
    node->SetPivotTM(Transform(0.0f, 1.0f, 0.0f, 0.0f, 4.0f));
    EXPECT_TRUE(node->HasPivotTM());
    EXPECT_NE(&node->GetObjectTM(), &node->GetNodeTM());
    EXPECT_EQ(node->GetStates().word(), 1u);
    node->Update(0);
    EXPECT_FLOAT_EQ(node->GetObjectTM().o().z, node->GetNodeTM().o().z + 4.0f);
}

TEST_F(NodeTest, PropagateFlagsReachTheWholeSubtree)
{
    qztPtr<qzcNode> root(Named("r"));
    qzcNode* child = Named("c");
    qzcNode* leaf = Named("l");
    child->Link(root);
    leaf->Link(child);
    // 0xC joins the visibility bit that new nodes already have, giving 0xD. Clearing 0x4 from the
    // child then leaves 0x9 there and in its leaf, while the root above keeps 0xD.
    root->PropagateFlag(0xC, 1);
    for (qzcNode* n : {root.get(), child, leaf})
        EXPECT_EQ(n->GetFlags().word(), 0xDu);
    child->PropagateFlag(0x4, 0);
    EXPECT_EQ(root->GetFlags().word(), 0xDu);
    EXPECT_EQ(child->GetFlags().word(), 0x9u);
    EXPECT_EQ(leaf->GetFlags().word(), 0x9u);
    // The value comes first and the mask second: mask bits are cleared, then the value is or-ed
    // in. The root goes from 0xD to 0x5 to 0x35 and the others from 0x9 to 0x1 to 0x31, so the
    // check ignores 0x4.
    root->PropagateFlags(0x30, 0x18);  // value bits outside the mask are set too
    for (qzcNode* n : {root.get(), child, leaf})
        EXPECT_EQ(n->GetFlags().word() & ~0x4u, 0x31u);
    EXPECT_EQ(root->IsFlagEnable(0x20), 1);
    root->EnableVisibility(0);
    EXPECT_EQ(root->IsVisible(), 0);
}

// A node shown again is marked changed, however its flags are written, so
// that its renderer twin takes it up afresh; hiding it, or any other flag,
// leaves the state bits alone.
TEST_F(NodeTest, ShowingANodeMarksItChanged)
{
    qztPtr<qzcNode> root(Named("r"));
    qzcNode* child = Named("c");
    child->Link(root);
    // Each row hides and shows the node through a different flag setter. SetFlags replaces the
    // whole word, so its row writes 0x8 and 0x9 to keep the extra bit that the loop sets in
    // between.
    const struct {
        const char* name;
        void (*hide)(qzcNode*);
        void (*show)(qzcNode*);
    } writes[] = {
        {"EnableVisibility", [](qzcNode* n) { n->EnableVisibility(0); }, [](qzcNode* n) { n->EnableVisibility(1); }},
        {"SetFlag", [](qzcNode* n) { n->SetFlag(0x1, 0); }, [](qzcNode* n) { n->SetFlag(0x1, 1); }},
        {"SetFlags", [](qzcNode* n) { n->SetFlags(qzFlags(0x8u)); }, [](qzcNode* n) { n->SetFlags(qzFlags(0x9u)); }},
        {"PropagateFlag", [](qzcNode* n) { n->PropagateFlag(0x1, 0); }, [](qzcNode* n) { n->PropagateFlag(0x1, 1); }},
        {"PropagateFlags", [](qzcNode* n) { n->PropagateFlags(0x0, 0x1); }, [](qzcNode* n) { n->PropagateFlags(0x1, 0x1); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        // Update(1) followed by clearing the states gives each row the same clean start, so a bit
        // seen later comes from the flag write alone.
        root->Update(1);
        for (qzcNode* n : {root.get(), child})
            n->SetStates(qzFlags(0u));
        w.hide(root.get());
        root->SetFlag(0x8, 1);
        EXPECT_EQ(root->IsVisible(), 0);
        EXPECT_EQ(root->GetStates().word(), 0u);
        w.show(root.get());
        EXPECT_EQ(root->IsVisible(), 1);
        // Showing sets the changed bit without the dirty one, as visibility does not alter the
        // matrices.
        EXPECT_EQ(root->GetStates().word(), 0x2u);
        // Showing a visible node again changes nothing.
        root->SetStates(qzFlags(0u));
        w.show(root.get());
        EXPECT_EQ(root->GetStates().word(), 0u);
    }
    // A propagated show reaches the hidden children too.
    child->EnableVisibility(0);
    child->SetStates(qzFlags(0u));
    root->PropagateFlag(0x1, 1);
    EXPECT_EQ(child->GetStates().word(), 0x2u);
}

TEST_F(NodeTest, DestroyingAParentUnlinksItsChildren)
{
    qztPtr<qzcNode> kept;
    {
        qztPtr<qzcNode> parent(Named("p"));
        kept = Named("kept");
        kept->Link(parent);
        Named("dropped")->Link(parent);
        // One reference belongs to the pointer outside this block and one to the parent. When the
        // parent dies, the node must lose its parent pointer and exactly one reference.
        EXPECT_EQ(kept->GetCount(), 2);
    }
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetCount(), 1);
}

TEST_F(NodeTest, DestroyingAParentOfManyUnlinksEachChildOnce)
{
    // Every third child is held here too; the others go with the parent.
    std::vector<qztPtr<qzcNode>> kept;
    {
        qztPtr<qzcNode> parent(Named("p"));
        // With 3000 children, every third one held, the parent's destruction mixes children that
        // survive it with children destroyed along the way.
        for (int i = 0; i < 3000; ++i) {
            qzcNode* child = Named(("c" + std::to_string(i)).c_str());
            child->Link(parent);
            if (i % 3 == 0)
                kept.emplace_back(child);
        }
        ASSERT_EQ(parent->GetChildCount(), 3000);
    }
    for (const qztPtr<qzcNode>& child : kept) {
        EXPECT_EQ(child->GetParent(), nullptr);
        // A count of 1 shows that the parent gave up its reference once: 2 would mean a leak, and
        // a second release would have destroyed the child.
        EXPECT_EQ(child->GetCount(), 1);
    }
}

TEST_F(NodeTest, NoteTracksAreKeptOnceAndRenderOnlyLogs)
{
    qztPtr<qzcNode> node(Named("n"));
    // Class id 2 creates a plain qzcNamable, which is enough to serve as a track here. Adding it
    // again returns the same 0 and does not grow the list.
    qztPtr<qzcNamable> track(static_cast<qzcNamable*>(qzCreate(2)));
    EXPECT_EQ(node->AddNotetrack(track), 0);
    EXPECT_EQ(node->AddNotetrack(track), 0);
    EXPECT_EQ(node->GetNotetrackCount(), 1);
    node->RemoveNotetrack(track);
    EXPECT_EQ(node->GetNotetrackCount(), 0);
    qzsFrustum frustum;
    node->Render(nullptr, frustum);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::Render -> Access to abstract function\n")));
}

TEST_F(NodeTest, DeepCopyClonesChildrenAndCopiesMatrices)
{
    qztPtr<qzcNode> root(Named("r"));
    qzcNode* child = Named("c");
    child->Link(root);
    child->SetXformTM(Transform(0.4f, 2.0f, 1.0f, 1.0f, 1.0f));
    child->SetPivotTM(Transform(0.1f, 1.0f, 0.0f, 0.0f, 0.0f));
    // 0x9 differs from a new node's flags of 0x1, so the copy can have it only by taking it from
    // the source.
    root->SetFlags(qzFlags(0x9));
    qztPtr<qzcReference> copy(root->Copy());
    ASSERT_NE(copy.get(), nullptr);
    qzcNode* c = static_cast<qzcNode*>(copy.get());
    EXPECT_EQ(c->GetFlags().word(), 0x9u);
    ASSERT_EQ(c->GetChildCount(), 1);
    qzcNode* childCopy = c->GetChild(0);
    // The child must be a clone whose parent is the new root; sharing the original would leave one
    // node in two trees.
    EXPECT_NE(childCopy, child);
    EXPECT_STREQ(childCopy->GetName(), "c");
    EXPECT_EQ(childCopy->GetParent(), c);
    EXPECT_TRUE(childCopy->HasPivotTM());
    ExpectNear(childCopy->GetXformTM(), ToAffine(child->GetXformTM()), "copied local");
    // The copied child is still dirty and changed, so the first Update of the new tree computes
    // its matrices.
    EXPECT_EQ(childCopy->GetStates().word(), 3u);
}

} // namespace
