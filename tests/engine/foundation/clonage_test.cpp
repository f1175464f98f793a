// Deep copies: shared references are copied once, cycles end, shared parts
// are instanced, the copy is independent of its source, and the copy is made
// through the registry (override links apply).
#include <gtest/gtest.h>

#include "engine/foundation/clonage.h"
#include "engine/foundation/registry.h"
#include "tests/engine/foundation/probe_classes.h"

namespace {

// Adds a leak check to each copy test. It relies on blocksAtStart as the block count from before
// the test body, so a test that builds a reference cycle must break it before it returns.
class ClonageTest : public ObjectTest {
protected:
    void TearDown() override
    {
        // The qztPtr locals of the test body are already gone when TearDown runs, so a block still
        // counted here is one that nothing released. The comparison comes before the base
        // teardown.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "a block leaked";
        ObjectTest::TearDown();
    }

    // Builds the node through the registry and returns it without taking a reference. The caller
    // must store it in a qztPtr or in a reference of another node, or nothing will end it. Null is
    // returned if creation fails.
    static CopyNode* Node(const char* name, int32_t value)
    {
        CopyNode* node = static_cast<CopyNode*>(qzCreate(CopyNode::kId));
        if (node) {
            node->SetName(name);
            node->value = value;
        }
        return node;
    }
};

TEST_F(ClonageTest, AnObjectReferencedTwiceIsCopiedOnce)
{
    qztPtr<CopyNode> a(Node("A", 1));
    CopyNode* b = Node("B", 2);
    a->first = b;
    a->second = b;
    ASSERT_EQ(CopyNode::live, 2);

    qztPtr<CopyNode> copy(static_cast<CopyNode*>(a->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    // A, B and one copy of each. A second copy of B, made for the second reference, would give 5.
    EXPECT_EQ(CopyNode::live, 4);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(copy->Class(), CopyNode::StaticClass());
    EXPECT_EQ(copy->GetCount(), 1);  // only `copy` holds it
    CopyNode* b2 = copy->first;
    ASSERT_NE(b2, nullptr);
    EXPECT_NE(b2, b);
    EXPECT_EQ(copy->second.get(), b2);
    // The two references in the copied A are the only holders, so the copying itself has left no
    // reference behind.
    EXPECT_EQ(b2->GetCount(), 2);
    EXPECT_STREQ(copy->GetName(), "A");
    EXPECT_STREQ(b2->GetName(), "B");
    EXPECT_EQ(copy->value, 1);
    EXPECT_EQ(b2->value, 2);
    EXPECT_EQ(b2->first.get(), nullptr);
}

TEST_F(ClonageTest, CyclesEndAndPointBackToTheCopy)
{
    qztPtr<CopyNode> a(Node("A", 1));
    CopyNode* b = Node("B", 2);
    a->first = b;
    b->first = a.get();  // A -> B -> A
    b->second = b;       // and B -> B

    qztPtr<CopyNode> copy(static_cast<CopyNode*>(a->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    // Still two copies for two sources: coming back to A or B during the copy finds the existing
    // copy instead of starting another.
    EXPECT_EQ(CopyNode::live, 4);
    CopyNode* b2 = copy->first;
    ASSERT_NE(b2, nullptr);
    EXPECT_NE(b2, b);
    EXPECT_EQ(b2->first.get(), copy.get());
    EXPECT_EQ(b2->second.get(), b2);

    // Break both cycles so that everything ends.
    b2->second = nullptr;
    b2->first = nullptr;
    // The source has the same two cycles. Counts inside a cycle do not reach zero by themselves,
    // so the nodes would outlive the test and TearDown would report them.
    b->second = nullptr;
    b->first = nullptr;
}

TEST_F(ClonageTest, SharedPartsAreInstancedUnlessTheyWereCopied)
{
    qztPtr<CopyNode> outside(Node("outside", 9));
    qztPtr<CopyNode> a(Node("A", 1));
    CopyNode* b = Node("B", 2);
    a->shared = outside.get();  // not part of the copied graph
    a->first = b;
    b->shared = a.get();  // A is copied, so B' shares A'

    qztPtr<CopyNode> copy(static_cast<CopyNode*>(a->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->shared.get(), outside.get());
    // The holders are the local pointer, a->shared and copy->shared. A shared part is counted like
    // any other reference although it is not copied.
    EXPECT_EQ(outside->GetCount(), 3);
    CopyNode* b2 = copy->first;
    ASSERT_NE(b2, nullptr);
    // The shared reference follows the copy because A itself belongs to the copied graph. Pointing
    // to the old A would tie the two graphs together.
    EXPECT_EQ(b2->shared.get(), copy.get());
    // The outside node, A, B and the copies of A and B.
    EXPECT_EQ(CopyNode::live, 5);

    // Each shared reference back to an A closes a counted cycle through first, so both must be cut
    // for the nodes to end.
    b2->shared = nullptr;
    b->shared = nullptr;
}

TEST_F(ClonageTest, TheCopyIsIndependentOfItsSource)
{
    qztPtr<CopyNode> a(Node("A", 1));
    a->first = Node("B", 2);
    qztPtr<CopyNode> copy(static_cast<CopyNode*>(a->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    // This compares addresses, not text: the copy has its own storage for the name, so renaming
    // one object cannot change the other.
    EXPECT_NE(copy->GetName(), a->GetName());

    copy->SetName("A'");
    copy->value = 10;
    copy->first->value = 20;
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(a->first->value, 2);

    a = nullptr;  // the source graph ends; the copy lives on
    // Of the four nodes only the copied pair is left, so the copy held no reference that kept the
    // source alive.
    EXPECT_EQ(CopyNode::live, 2);
    EXPECT_STREQ(copy->GetName(), "A'");
    EXPECT_STREQ(copy->first->GetName(), "B");
}

TEST_F(ClonageTest, ContextAnswersForEachSource)
{
    // One context remembers which source became which copy. Copy is used in the other tests; here
    // Clone and Instance are called directly, so the answers before and after a copy can be
    // compared.
    qztPtr<qzcClonage> clonage;
    ASSERT_NE(clonage.New(), nullptr);
    EXPECT_EQ(clonage->Class()->id, 3u);
    qztPtr<CopyNode> a(Node("A", 1));
    qztPtr<CopyNode> x(Node("X", 2));

    EXPECT_EQ(clonage->Clone(nullptr), nullptr);
    EXPECT_EQ(clonage->Instance(nullptr), nullptr);
    EXPECT_EQ(clonage->Instance(x), x.get());  // never copied: itself

    qztPtr<qzcReference> copy(clonage->Clone(a));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(clonage->Clone(a), copy.get());  // once per context
    EXPECT_EQ(clonage->Instance(a), copy.get());
    EXPECT_EQ(clonage->Instance(x), x.get());
    // A, X and the copy of A. The second Clone and the Instance calls made no new node.
    EXPECT_EQ(CopyNode::live, 3);
}

TEST_F(ClonageTest, CopiesAreBuiltThroughTheRegistry)
{
    qztPtr<CopyNode> a(Node("A", 1));
    a->first = Node("B", 2);
    // The link is set after the sources are built, so they stay CopyNode and only the copies
    // become CopyNodeEx. The nested node changes class too, which shows that each copied node goes
    // through the registry.
    CopyNode::StaticClass()->overrideLink = CopyNodeEx::StaticClass();
    qztPtr<CopyNode> copy(static_cast<CopyNode*>(a->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->Class(), CopyNodeEx::StaticClass());
    EXPECT_EQ(copy->first->Class(), CopyNodeEx::StaticClass());
    EXPECT_STREQ(copy->first->GetName(), "B");

    // A plain reference copies as a plain reference.
    qztPtr<qzcReference> plain(qzCreate(0));
    qztPtr<qzcReference> plainCopy(plain->Copy());
    ASSERT_NE(plainCopy.get(), nullptr);
    EXPECT_NE(plainCopy.get(), plain.get());
    EXPECT_EQ(plainCopy->Class()->id, 0u);
    EXPECT_EQ(plainCopy->GetCount(), 1);
}

} // namespace
