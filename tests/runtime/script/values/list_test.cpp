// LIST: growth, insertion and removal, copies, equality and its saved form;
// the limit on the memory of texts and lists, and long copies stopped by an
// interrupt.
#include <cstdlib>

#include "platform/interrupt.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/base/text/held_memory.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

class ListTest : public ScriptTest {};

SCRIPT_VALUE& SetInt(SCRIPT_VALUE& v, int32_t i)
{
    v.Clear();
    v.SetInteger(i);
    return v;
}

std::string Items(const LIST& list)
{
    return Utf8(list.ToString());
}

TEST_F(ListTest, CapacityDoublesAndHeldBytesFollow)
{
    const int64_t before = LIST::GetHeldBytes();
    {
        LIST list;
        EXPECT_EQ(list.GetCapacity(), 1u);
        EXPECT_EQ(LIST::GetHeldBytes(), before + 12);
        SCRIPT_VALUE v;
        const uint32_t expected[] = {1, 2, 4, 4, 8};
        for (uint32_t i = 0; i < 5; ++i) {
            list.AddLast(SetInt(v, int32_t(i)));
            EXPECT_EQ(list.GetCapacity(), expected[i]);
        }
        EXPECT_EQ(LIST::GetHeldBytes(), before + 8 * 12);
        EXPECT_EQ(list.At(6).type, TYPE_NONE);
    }
    EXPECT_EQ(LIST::GetHeldBytes(), before);
}

TEST_F(ListTest, InsertRemoveSwapAndNumbers)
{
    LIST list;
    SCRIPT_VALUE v;
    for (int i = 1; i <= 3; ++i)
        list.AddLast(SetInt(v, i));
    EXPECT_EQ(list.AddFirst(SetInt(v, 0)), 3u);
    EXPECT_EQ(Items(list), "0123");
    list.InsertSlot(2);
    EXPECT_EQ(list.At(2).type, TYPE_NONE);
    list.At(2).SetInteger(9);
    EXPECT_EQ(Items(list), "01923");
    EXPECT_TRUE(list.RemoveAt(4));
    EXPECT_EQ(list.At(4).type, TYPE_NONE);
    EXPECT_FALSE(list.RemoveAt(4));
    EXPECT_TRUE(list.Swap(0, 3));
    EXPECT_FALSE(list.Swap(0, 4));
    EXPECT_EQ(Items(list), "2190");
    list.RemoveFirst();
    list.RemoveLast();
    EXPECT_EQ(Items(list), "19");
    SCRIPT_VALUE f;
    f.SetFloat(-2.75f);
    list.AddLast(f);
    EXPECT_EQ(list.GetIntegerAt(2), -2);
    EXPECT_FLOAT_EQ(list.GetFloatAt(0), 1.0f);
    EXPECT_EQ(list.GetIntegerAt(7), 0);
    EXPECT_TRUE(list.Contains(SetInt(v, 9)));
    EXPECT_FALSE(list.Contains(SetInt(v, 2)));
    list.Clear();
    list.RemoveFirst();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ListTest, CopiesOwnTheirTextsAndLists)
{
    LIST source;
    SCRIPT_VALUE text;
    STRING hi("hi");
    text.SetStringCopy(&hi);
    source.AddLast(text);
    LIST target;
    SCRIPT_VALUE v;
    target.AddLast(SetInt(v, 5));
    target.AddLast(SetInt(v, 6));
    target.CopyFrom(source);
    EXPECT_EQ(target.Count(), 1u);
    EXPECT_TRUE(target.Equals(source));
    EXPECT_NE(target.At(0).GetString(), source.At(0).GetString());
    EXPECT_FALSE(target.At(0).IsReference());
    // Setting an item stores a copy; an unset value or a bad index is refused.
    EXPECT_TRUE(target.SetItem(0, SetInt(v, 3)));
    SCRIPT_VALUE unset;
    EXPECT_FALSE(target.SetItem(0, unset));
    EXPECT_FALSE(target.SetItem(1, v));
    // A list can take a copy of a list it holds.
    SCRIPT_VALUE outer;
    outer.Reset(TYPE_LIST);
    SCRIPT_VALUE inner;
    inner.Reset(TYPE_LIST);
    inner.GetList()->AddLast(text);
    outer.GetList()->AddLast(inner);
    outer.GetList()->CopyFrom(*outer.GetList()->At(0).GetList());
    EXPECT_EQ(Utf8(outer.ToString()), "hi");
    SCRIPT_VALUE out;
    EXPECT_TRUE(target.GetItemCopy(0, out, &Main()));
    EXPECT_EQ(out.GetInteger(), 3);
    EXPECT_FALSE(target.GetItemCopy(1, out, &Main()));
    bool outOfRange = false;
    EXPECT_EQ(target.GetItem(9, outOfRange)->type, TYPE_NONE);
    EXPECT_TRUE(outOfRange);
}

// A copy dropped leaves its block of slots with the thread, and the next
// copy of that size takes that very block (no trip through the allocator),
// its items the new ones and every slot past them unset.
TEST_F(ListTest, ACopyDroppedLeavesItsBlockToTheNextCopyOfThatSize)
{
    LIST source;
    SCRIPT_VALUE v;
    for (int32_t i = 0; i < 1000; ++i)
        source.AddLast(SetInt(v, i * 3));
    LIST* first = LIST::NewValueList();
    first->CopyFrom(source);
    ASSERT_EQ(first->GetCapacity(), 1024u);
    const SCRIPT_VALUE* block = first->Items();
    delete first;
    LIST* second = LIST::NewValueList();
    second->CopyFrom(source);
    EXPECT_EQ(second->Items(), block);
    ASSERT_EQ(second->Count(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(second->GetIntegerAt(i), int32_t(i * 3)) << i;
    for (uint32_t i = 1000; i < second->GetCapacity(); ++i)
        ASSERT_EQ(second->At(i).type, TYPE_NONE) << i;
    delete second;
}

TEST_F(ListTest, SavedFormAndHostileCounts)
{
    LIST list;
    SCRIPT_VALUE v;
    list.AddLast(SetInt(v, 7));
    v.Clear();
    v.SetBoolean(1);
    list.AddLast(v);
    IO_MEM out;
    EXPECT_TRUE(list.Save(out, nullptr));
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0x11, 7, 0, 0, 0, 0x02, 1};
    EXPECT_EQ(Bytes(out), expected);
    LIST back;
    EXPECT_TRUE(back.Load(out, &Main()));
    EXPECT_TRUE(back.Equals(list));
    const std::vector<std::vector<uint8_t>> hostile = {{}, {2, 0}, {2, 0, 0, 0, 0x11, 7, 0, 0, 0}, {1, 0, 0, 0, 0x33}};
    for (const auto& bytes : hostile) {
        IO_MEM_EXTERNAL in(static_cast<const void*>(bytes.data()), uint32_t(bytes.size()), false);
        LIST bad;
        EXPECT_FALSE(bad.Load(in, &Main()));
    }
}

} // namespace

// The memory of texts and lists: a list that would pass the limit throws
// held_memory::FULL and stays as it was, its bytes given back; a text
// assigned past it stays, empty. The limit is the process's: set for the
// test, then put back.
TEST_F(ListTest, GrowthPastTheHeldMemoryLimitThrowsAndLeavesTheListAsItWas)
{
    const uint64_t limit = held_memory::GetLimit();
    SCRIPT_VALUE v;
    LIST list;
    for (int32_t i = 0; i < 4; ++i)
        list.AddLast(SetInt(v, i));
    const STRING big("a text of some length");
    STRING small("x");
    const uint64_t held = held_memory::GetHeld();
    held_memory::SetLimit(held);  // no byte more
    EXPECT_THROW(list.AddLast(SetInt(v, 4)), held_memory::FULL);
    EXPECT_THROW({ LIST another; }, held_memory::FULL);
    EXPECT_THROW(small.Assign(big), held_memory::FULL);
    const uint64_t heldAfter = held_memory::GetHeld();
    held_memory::SetLimit(limit);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.GetCapacity(), 4u);
    EXPECT_EQ(Items(list), "0123");
    EXPECT_EQ(small.GetLength(), 0u);
    EXPECT_LE(heldAfter, held);
    const uint64_t before = held_memory::GetHeld();
    list.AddLast(SetInt(v, 4));
    EXPECT_EQ(held_memory::GetHeld(), before + 4 * sizeof(SCRIPT_VALUE));
    EXPECT_EQ(Items(list), "01234");
}

// A long copy sees an interrupt and stops (in a child process: an
// interrupt stays for the rest of a process's run).
TEST_F(ListTest, ALongCopyStopsOnAnInterrupt)
{
    EXPECT_EXIT(
        {
            SCRIPT_VALUE v;
            LIST source;
            for (int32_t i = 0; i < 100000; ++i)
                source.AddLast(SetInt(v, i));
            LIST copy;
            copy.CopyFrom(source);  // no interrupt: whole
            const bool whole = copy.Count() == 100000u;
            platform::RequestInterrupt(platform::kEscape);
            bool stopped = false;
            try {
                copy.CopyFrom(source);
            } catch (const held_memory::COPY_STOPPED&) {
                stopped = true;
            }
            std::_Exit(whole && stopped && copy.Count() == 100000u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
