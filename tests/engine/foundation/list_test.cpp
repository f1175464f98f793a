// qztList: nodes in engine memory, the first value, and destruction that
// ends the nodes after a node before the node's own value.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/basic_string.h"
#include "engine/foundation/list.h"
#include "tests/engine/foundation/probe_classes.h"

namespace {

// Checks a singly linked list that pushes and pops at its head, using the engine's block counter
// and the destruction events recorded by the probes. Each list lives in an inner scope, because
// the checks after the closing brace need its destructor to have run. The block count taken before
// that scope is the baseline, so a leaked node or string shows up as a difference.
class ListTest : public ObjectTest {};

TEST_F(ListTest, NodesAreEngineBlocksOfValueThenLink)
{
    static_assert(offsetof(qzlsListNode<qzString>, value) == 0, "the value comes first");
    static_assert(offsetof(qzlsListNode<qzString>, next) >= sizeof(qzString), "the link follows the value");
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztList<qzString> list;
        EXPECT_TRUE(list.empty());
        list.push(qzString("one"));
        list.push(qzString("two"));
        list.push(qzString("three"));
        EXPECT_STREQ(list.first().c_str(), "three");
        // A push costs two blocks, the node and the string's own text, and the temporary passed in
        // leaves nothing behind: 3 * 2 = 6.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 6);  // three nodes, three strings
        std::vector<std::string> walk;
        for (qzlsListNode<qzString>* node = list.head(); node; node = node->next)
            walk.push_back(node->value.c_str());
        EXPECT_EQ(walk, (std::vector<std::string>{"three", "two", "one"}));
        list.popFirst();
        EXPECT_STREQ(list.first().c_str(), "two");
        // Popping must free the node and the string inside it, so 6 - 2 = 4 blocks remain.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 4);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(ListTest, DestructionEndsTheFollowingNodesFirst)
{
    {
        qztList<qztPtr<Probe>> list;
        for (int tag = 1; tag <= 4; ++tag)
            list.push(qztPtr<Probe>(NewProbe(tag)));  // chain 4 -> 3 -> 2 -> 1
        EXPECT_EQ(list.first()->tag, 4);
        EXPECT_EQ(Probe::live, 4);
        EXPECT_TRUE(Events().empty());
    }
    // Probe 1 was pushed first and sits at the tail, so it ends first.
    EXPECT_EQ(Events(), (std::vector<std::string>{"~1", "~2", "~3", "~4"}));
}

// A long chain is ended without exhausting the stack.
TEST_F(ListTest, LongChainsEnd)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztList<uint32_t> list;
        for (uint32_t i = 0; i < 1000000; ++i)
            list.push(i);
        EXPECT_EQ(list.first(), 999999u);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

} // namespace
