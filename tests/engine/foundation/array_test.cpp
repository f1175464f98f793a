// qztArray: the growth rule, the answers of each operation, and owning
// elements (strings, nested arrays) that are copied deeply and never leak.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/array.h"
#include "engine/foundation/basic_string.h"
#include "engine/foundation/memory.h"

namespace {

// Drives the array through small hand-computed cases and checks three things together: the
// contents, the answer of the call, and the capacity or the number of live memory blocks. Plain
// integers carry the tests of growth, order and search, while strings and nested arrays show who
// owns what. Shape puts an array into a known state of capacity and count, so that the next call
// is the one that has to grow. The fixture compares the allocator's block count before and after
// each test, and some tests also compare it between steps.
typedef qztArray<uint32_t> Words;

std::vector<uint32_t> Contents(const Words& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

std::vector<std::string> Contents(const qztArray<qzString>& array)
{
    std::vector<std::string> out;
    for (const qzString& s : array)
        out.push_back(s.c_str());
    return out;
}

// An array with exactly this capacity holding 100, 101, ... up to count.
void Shape(Words& array, int32_t capacity, int32_t count)
{
    // Growing from nothing takes exactly the number asked for, so a new array gets this capacity;
    // clear then drops the elements and keeps the storage. The array must be new and count must
    // not exceed capacity, or the checks below fail.
    ASSERT_EQ(array.prepareCount(capacity), capacity);
    array.clear();
    for (int32_t i = 0; i < count; ++i)
        array.add(uint32_t(100 + i));
    ASSERT_EQ(array.capacity(), capacity);
    ASSERT_EQ(array.size(), count);
}

// The count is taken before the test body and compared once the body's locals are destroyed, so
// arrays and strings declared in a test need no cleanup by hand.
class ArrayTest : public testing::Test {
protected:
    void SetUp() override { blocksAtStart = qzGetAllocatedMemoryBlock(); }
    void TearDown() override { EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "a block leaked"; }
    uint32_t blocksAtStart = 0;
};

TEST_F(ArrayTest, SingleAppendsDoubleTheCapacity)
{
    Words array;
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.data(), nullptr);
    // The capacity changes only when an append finds the array full: the 5th append takes 4 to 8,
    // the 9th takes 8 to 16.
    const int32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16, 16};
    for (int32_t i = 0; i < int32_t(std::size(expected)); ++i) {
        EXPECT_EQ(array.add(uint32_t(i)), i);
        EXPECT_EQ(array.capacity(), expected[i]) << "after " << i + 1 << " appends";
    }
}

TEST_F(ArrayTest, BatchesGrowToTheLargerOfNeedAndDouble)
{
    struct Case {
        int32_t capacity, count, n, grown;
    };
    // Growth happens only when count + n exceeds the capacity, and then goes to the larger of that
    // need and twice the capacity. From 4 full, adding 5 needs 9, more than 8, so 9; from 8 full,
    // adding 3 needs 11, less than 16, so 16. With 2 of 10 used, 8 more still fit and the capacity
    // stays, but 9 more double it to 20.
    const Case cases[] = {
        {0, 0, 1, 1},  {1, 1, 1, 2},  {2, 2, 1, 4},   {4, 3, 1, 4},    {4, 4, 1, 8},    {4, 4, 5, 9},
        {2, 2, 3, 5},  {8, 8, 3, 16}, {0, 0, 10, 10}, {10, 2, 8, 10},  {10, 2, 9, 20},  {3, 0, 7, 7},
        {5, 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " count " << c.count << " + " << c.n);
        // The extra item keeps items.data() pointing at a real element when n is 0.
        std::vector<uint32_t> items(size_t(c.n) + 1, 7u);
        Words array;
        Shape(array, c.capacity, c.count);
        EXPECT_EQ(array.add(items.data(), c.n), c.count + c.n);
        EXPECT_EQ(array.capacity(), c.grown);
        EXPECT_EQ(array.size(), c.count + c.n);
        // The old elements must survive the move to a larger block.
        for (int32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(array[i], uint32_t(100 + i));
    }
}

// Every operation that grows follows the same rule; from a full array of 4.
TEST_F(ArrayTest, EveryGrowingOperationUsesTheRule)
{
    const uint32_t five[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers; the second
        // argument is the five items, which only the insert case uses.
        int32_t (*run)(Words&, const uint32_t*);
        int32_t answer, count, capacity;
    };
    // prepare makes room beyond the count and leaves the count alone, so prepare(5) needs 4 + 5 =
    // 9. prepareCount takes a total and sets the count to it: 6 is below the doubled 8, so the
    // capacity is 8. set(10) needs 11 slots, more than 8, and gets exactly 11.
    const Case cases[] = {
        {"prepare(5)", [](Words& a, const uint32_t*) { return a.prepare(5); }, 4, 4, 9},
        {"prepare(1)", [](Words& a, const uint32_t*) { return a.prepare(1); }, 4, 4, 8},
        {"prepare(0)", [](Words& a, const uint32_t*) { return a.prepare(0); }, 4, 4, 4},
        {"add(value)", [](Words& a, const uint32_t*) { return a.add(9u); }, 4, 5, 8},
        {"next()", [](Words& a, const uint32_t*) { return a.next(); }, 4, 5, 8},
        {"insert(1, 5 items)", [](Words& a, const uint32_t* f) { return a.insert(1, f, 5); }, 4, 9, 9},
        {"set(10)", [](Words& a, const uint32_t*) { a.set(10, 9u); return a.size(); }, 11, 11, 11},
        {"set(4)", [](Words& a, const uint32_t*) { a.set(4, 9u); return a.size(); }, 5, 5, 8},
        {"prepareCount(6)", [](Words& a, const uint32_t*) { return a.prepareCount(6); }, 6, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Words array;
        Shape(array, 4, 4);
        EXPECT_EQ(c.run(array, five), c.answer);
        EXPECT_EQ(array.size(), c.count);
        EXPECT_EQ(array.capacity(), c.capacity);
    }
}

TEST_F(ArrayTest, AddAnswersTheNewCountOrTheNewIndex)
{
    Words array;
    array.add(1u);
    array.add(2u);
    const uint32_t three[] = {3, 4, 5};
    // Adding several items answers the new count, 2 + 3 = 5; adding one value answers its index,
    // which is also 5 here because five elements stand before it.
    EXPECT_EQ(array.add(three, 3), 5);
    EXPECT_EQ(array.add(6u), 5);
    Words other;
    other.add(7u);
    other.add(8u);
    EXPECT_EQ(array.add(other), 8);
    EXPECT_EQ(array.add(array), 16);  // appending itself doubles it
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
    // next appends a slot and answers its index, so the count becomes 17.
    EXPECT_EQ(array.next(), 16);
    EXPECT_EQ(array.size(), 17);
}

// An element of the array itself can be appended or stored while the block
// moves: values are taken before the storage changes.
TEST_F(ArrayTest, ItsOwnElementsCanBeAddedWhileItGrows)
{
    struct Case {
        const char* what;
        std::function<void(Words&)> run;
        std::vector<uint32_t> expected;  // 0: not looked at
    };
    // The array is full at 4, so each case has to grow while its source lies in the old block. In
    // the last one the source also crosses the insertion point: 102 is both copied and shifted,
    // and the copy must hold the values from before the shift.
    const Case cases[] = {
        {"add(a[2])", [](Words& a) { a.add(a[2]); }, {100, 101, 102, 103, 102}},
        {"set(6, a[1])", [](Words& a) { a.set(6, a[1]); }, {100, 101, 102, 103, 0, 0, 101}},
        {"add(a.data(), 4)", [](Words& a) { a.add(a.data(), 4); }, {100, 101, 102, 103, 100, 101, 102, 103}},
        {"insert(0, &a[3], 1)", [](Words& a) { a.insert(0, &a[3], 1); }, {103, 100, 101, 102, 103}},
        {"insert(2, a.data(), 3)", [](Words& a) { a.insert(2, a.data(), 3); },
         {100, 101, 100, 101, 102, 102, 103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Words array;
        Shape(array, 4, 4);
        c.run(array);
        ASSERT_EQ(array.size(), int32_t(c.expected.size()));
        for (int32_t i = 0; i < array.size(); ++i)
            if (c.expected[size_t(i)]) {
                EXPECT_EQ(array[i], c.expected[size_t(i)]) << i;
            }
    }
}

TEST_F(ArrayTest, InsertRemoveSetFind)
{
    Words array;
    for (uint32_t v : {10u, 20u, 30u, 40u})
        array.add(v);
    const uint32_t two[] = {1, 2};
    // insert answers the count from before the insertion: 4 here, though the array now holds 6.
    EXPECT_EQ(array.insert(1, two, 2), 4);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{10, 1, 2, 20, 30, 40}));
    EXPECT_EQ(array.insert(6, two, 1), 6);  // at the end
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{10, 1, 2, 20, 30, 40, 1}));

    EXPECT_EQ(array.find(1u), 6);     // last occurrence
    // The limit cuts off the 1 at index 6, so the one at index 1 is found; with a limit of 1 only
    // the 10 is looked at.
    EXPECT_EQ(array.find(1u, 6), 1);  // only the first 6
    EXPECT_EQ(array.find(1u, 1), -1);
    EXPECT_EQ(array.find(99u), -1);

    array.removeAt(0);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{1, 2, 20, 30, 40, 1}));
    array.removeAt(1, 3);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{1, 40, 1}));
    array.remove(1u);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{40}));

    array.set(0, 5u);
    // The count goes from 1 to 4; the values of the skipped slots 1 and 2 are not checked.
    array.set(3, 8u);  // beyond the count: grows, count = index + 1
    EXPECT_EQ(array.size(), 4);
    EXPECT_EQ(array[0], 5u);
    EXPECT_EQ(array[3], 8u);
    EXPECT_EQ(array.last(), 8u);
    EXPECT_EQ(array.pop(), 8u);
    EXPECT_EQ(array.size(), 3);
}

TEST_F(ArrayTest, RemoveTakesEveryEqualElement)
{
    Words array;
    // The value stands first, twice in a row and last, the places where a removal that shifts
    // elements could skip one.
    for (uint32_t v : {1u, 2u, 1u, 1u, 3u, 1u})
        array.add(v);
    array.remove(1u);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{2, 3}));
    array.remove(7u);
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{2, 3}));
}

TEST_F(ArrayTest, ClearKeepsStorageFreeReturnsIt)
{
    Words array;
    for (uint32_t v = 0; v < 5; ++v)
        array.add(v);
    // Five appends leave a capacity of 8. The pointer and the block count are kept to show that
    // clear neither moves nor returns the storage, while free gives back exactly one block.
    const uint32_t* data = array.data();
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    array.clear();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.capacity(), 8);
    EXPECT_EQ(array.data(), data);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    array.free();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks - 1);
}

TEST_F(ArrayTest, SortUsesTheComparison)
{
    Words array;
    for (uint32_t v : {5u, 3u, 9u, 1u, 3u})
        array.add(v);
    array.sort([](const void* a, const void* b) {
        const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
        // Comparing instead of subtracting matters, since a difference of unsigned values wraps
        // around.
        return x > y ? -1 : x < y ? 1 : 0;  // descending
    });
    EXPECT_EQ(Contents(array), (std::vector<uint32_t>{9, 5, 3, 3, 1}));
}

TEST_F(ArrayTest, ItemSizeIsTheElementSize)
{
    EXPECT_EQ(qztArray<uint8_t>::itemSize(), 1);
    EXPECT_EQ(qztArray<uint16_t>::itemSize(), 2);
    EXPECT_EQ(qztArray<uint32_t>::itemSize(), 4);
    EXPECT_EQ(qztArray<double>::itemSize(), 8);
}

// A resize that cannot be made leaves the array as it was and answers -1.
TEST_F(ArrayTest, FailedGrowthLeavesTheArrayUnchanged)
{
    // Elements of 1 MiB make the byte size huge at a modest count: 5000 more need 5001 MiB, beyond
    // the 4096 MiB that 32 bits can count.
    struct Huge {
        char bytes[1 << 20];
    };
    qztArray<Huge> array;
    // One element gives the array a count, a capacity and a block that the refused calls must
    // leave alone.
    array.next();
    const Huge* data = array.data();
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    const int32_t tooMany[] = {0x7FFFFFF0, 5000, -1};
    for (int32_t n : tooMany) {
        SCOPED_TRACE(n);
        EXPECT_EQ(array.prepare(n), -1);
        // The source is null, so the size has to be refused before any item is read.
        EXPECT_EQ(array.add(static_cast<const Huge*>(nullptr), n), -1);
        EXPECT_EQ(array.size(), 1);
        EXPECT_EQ(array.capacity(), 1);
        EXPECT_EQ(array.data(), data);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
    }
}

TEST_F(ArrayTest, StringsAreCopiedDeeplyAndFreedElementByElement)
{
    qzString hello("hello"), world("world"), empty;
    // Taken after the three strings exist, so the differences below count only what the arrays
    // own.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztArray<qzString> array;
        EXPECT_EQ(array.add(hello), 0);
        EXPECT_EQ(array.add(world), 1);
        EXPECT_EQ(array.add(empty), 2);
        // The empty string owns no block, which is why three elements add only two to the storage.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 3);  // storage + two strings
        EXPECT_NE(array[0].data(), hello.data());
        EXPECT_EQ(Contents(array), (std::vector<std::string>{"hello", "world", ""}));
        // Changing the source afterwards shows that the element has characters of its own.
        hello = "changed";
        EXPECT_STREQ(array[0].c_str(), "hello");

        // Copies of the array are deep too.
        qztArray<qzString> copy(array);
        EXPECT_NE(copy[1].data(), array[1].data());
        EXPECT_EQ(Contents(copy), Contents(array));
        copy = array;
        EXPECT_EQ(Contents(copy), Contents(array));
        // Frees the copy's storage and strings now, so that the counts further down concern only
        // the first array.
        copy.free();

        array.insert(1, &world, 1);
        EXPECT_EQ(Contents(array), (std::vector<std::string>{"hello", "world", "world", ""}));
        array.removeAt(0);
        EXPECT_EQ(Contents(array), (std::vector<std::string>{"world", "world", ""}));
        array.remove(world);
        EXPECT_EQ(Contents(array), (std::vector<std::string>{""}));
        // The count goes from 1 to 4, and the skipped slots 1 and 2 become empty strings.
        array.set(3, qzString("last"));
        EXPECT_EQ(Contents(array), (std::vector<std::string>{"", "", "", "last"}));
        // What remains is the storage and "last"; the three empty strings own nothing.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 2);

        array.clear();
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);  // only the storage
        // Vacated and new slots are empty strings.
        const int32_t index = array.next();
        EXPECT_EQ(array[index].data(), nullptr);
        EXPECT_EQ(array[index].length(), 0u);
        // Appends the array's own empty string; prepareCount then adds a third slot, which must be
        // empty too.
        array.add(array[0]);
        array.prepareCount(3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(array[i].data(), nullptr) << i;
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(ArrayTest, RemovalMovesStringsDownAndEmptiesTheVacatedSlots)
{
    qztArray<qzString> array;
    for (const char* text : {"a", "bb", "ccc", "dddd", "eeeee"})
        array.add(qzString(text));
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    array.removeAt(1, 2);
    EXPECT_EQ(Contents(array), (std::vector<std::string>{"a", "dddd", "eeeee"}));
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks - 2);
    // Reads past the count of 3 through the raw pointer, but inside the storage, whose capacity is
    // 8. A null here shows that the moved strings have a single owner and no stale pointer is left
    // behind.
    EXPECT_EQ(array.data()[3].data(), nullptr);
    EXPECT_EQ(array.data()[4].data(), nullptr);
    array.removeAt(2);
    EXPECT_EQ(Contents(array), (std::vector<std::string>{"a", "dddd"}));
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks - 3);
    // The array's own string, appended while the storage moves.
    for (int i = 0; i < 10; ++i)
        array.add(array[1]);
    ASSERT_EQ(array.size(), 12);
    for (int32_t i = 1; i < array.size(); ++i)
        EXPECT_STREQ(array[i].c_str(), "dddd") << i;
}

TEST_F(ArrayTest, NestedArraysAreIndependentCopies)
{
    Words inner;
    for (uint32_t v : {1u, 2u, 3u})
        inner.add(v);
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztArray<Words> outer;
        outer.add(inner);
        outer.add(inner);
        // One block for the outer storage and one for each inner copy.
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 3);
        EXPECT_NE(outer[0].data(), inner.data());
        EXPECT_NE(outer[0].data(), outer[1].data());
        // Changes the source and one copy; neither may show up in the other elements.
        inner.add(4u);
        outer[1].set(0, 9u);
        EXPECT_EQ(Contents(outer[0]), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(Contents(outer[1]), (std::vector<uint32_t>{9, 2, 3}));

        qztArray<Words> copy(outer);
        copy[0].add(5u);
        EXPECT_EQ(Contents(outer[0]), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(Contents(copy[0]), (std::vector<uint32_t>{1, 2, 3, 5}));
        copy.free();

        // The second inner array moves down to index 0 with its contents whole.
        outer.removeAt(0);
        EXPECT_EQ(outer.size(), 1);
        EXPECT_EQ(Contents(outer[0]), (std::vector<uint32_t>{9, 2, 3}));
        outer.clear();
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks + 1);  // only the outer storage
        // The slot that held 9, 2, 3 before clear must come back as an empty array without
        // storage.
        outer.next();
        EXPECT_EQ(outer[0].size(), 0);
        EXPECT_EQ(outer[0].data(), nullptr);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

} // namespace
