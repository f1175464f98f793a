// PAGED_ARRAY: growth through the first page's doublings into whole pages,
// insertion and removal across page boundaries, walking, and pages handed
// back to the pool; a std::vector doing the same is the oracle.
#include "runtime/script/memory/paged_array.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An item of 4 KB: 16 to a page, so a few dozen items span several pages.
struct BIG {
    uint32_t key;
    uint8_t fill[4092];
};

template <class T>
std::vector<uint32_t> Keys(const PAGED_ARRAY<T>& array)
{
    std::vector<uint32_t> keys;
    for (const T& item : array)
        keys.push_back(uint32_t(item.key));
    return keys;
}

BIG Big(uint32_t key)
{
    BIG item{};
    item.key = key;
    item.fill[4091] = uint8_t(key);
    return item;
}

struct ITEM24 {
    uint64_t key;
    uint64_t words[2];
};
struct ITEM12 {
    uint32_t key;
    uint32_t words[2];
};

TEST(PagedArrayTest, PagesHoldTheItemsTheirSizeAllows)
{
    EXPECT_EQ(PAGED_ARRAY<uint64_t>::kPageItems, 65536u / 8u);
    EXPECT_EQ(PAGED_ARRAY<BIG>::kPageItems, 16u);
    EXPECT_EQ(PAGED_ARRAY<BIG>::kFirstItems, 4u);
    // A page holds a power of two of items: 65536 / 24 = 2730.7 and
    // 65536 / 12 = 5461.3 round down to 2048 and 4096.
    EXPECT_EQ(PAGED_ARRAY<ITEM24>::kPageItems, 2048u);
    EXPECT_EQ(PAGED_ARRAY<ITEM12>::kPageItems, 4096u);
}

// Items of 24 bytes across three pages of 2048: each push answers where
// the item lies, and room runs out exactly when the pages are full.
TEST(PagedArrayTest, PushAnswersTheItemsPlaceAndRoomEndsAtEachPagesEnd)
{
    PAGED_ARRAY<ITEM24> array;
    EXPECT_FALSE(array.HasRoom());  // no page yet
    for (uint64_t i = 0; i < 5000; ++i) {
        ITEM24& pushed = array.PushBack(ITEM24{i, {i * 7, ~i}});
        ASSERT_EQ(&pushed, &array[i]) << i;
        // The first page doubles 4, 8, ... 2048; then pages of 2048: full
        // after 4, 8, ..., 1024, 2048, 4096 items.
        const uint64_t n = i + 1;
        const bool full = n == 4096 || (n <= 2048 && (n & (n - 1)) == 0 && n >= 4);
        ASSERT_EQ(array.HasRoom(), !full) << n;
    }
    for (uint64_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(array[i].key, i);
        ASSERT_EQ(array[i].words[0], i * 7);
        ASSERT_EQ(array[i].words[1], ~i);
    }
}

TEST(PagedArrayTest, GrowingKeepsEveryItemThroughDoublingsAndNewPages)
{
    // 20,000 eight-byte items: the first page doubles from 4 to 8192, then
    // two more pages of 8192 follow.
    PAGED_ARRAY<uint64_t> array;
    for (uint64_t i = 0; i < 20000; ++i) {
        array.PushBack(i * 3 + 1);
        ASSERT_EQ(array.Back(), i * 3 + 1);
    }
    ASSERT_EQ(array.Size(), 20000u);
    for (uint64_t i = 0; i < 20000; ++i)
        ASSERT_EQ(array[i], i * 3 + 1) << i;
    uint64_t walked = 0, sum = 0;
    for (uint64_t item : array) {
        ++walked;
        sum += item;
    }
    EXPECT_EQ(walked, 20000u);
    EXPECT_EQ(sum, 3u * (19999u * 20000u / 2u) + 20000u);
    array.PopBack();
    EXPECT_EQ(array.Size(), 19999u);
    EXPECT_EQ(array.Back(), 19998u * 3 + 1);
    array.PushBack(7);
    EXPECT_EQ(array[19999], 7u);
}

// Insertions and removals at the ends, in the middle and on either side of
// each page boundary (items 16, 32, 48) against a std::vector.
TEST(PagedArrayTest, InsertionAndRemovalShiftAcrossPages)
{
    PAGED_ARRAY<BIG> array;
    std::vector<uint32_t> model;
    uint32_t next = 0;
    auto insert = [&](size_t at) {
        array.Insert(at, Big(next));
        model.insert(model.begin() + long(at), next);
        ++next;
    };
    auto erase = [&](size_t at) {
        array.Erase(at);
        model.erase(model.begin() + long(at));
    };
    for (int i = 0; i < 40; ++i)
        insert(model.size());
    ASSERT_EQ(Keys(array), model);
    const size_t inserts[] = {0, 15, 16, 17, 31, 32, 33, 47, 48, 20, 0};
    for (size_t at : inserts) {
        insert(at);
        ASSERT_EQ(Keys(array), model) << "insert at " << at;
    }
    insert(model.size());
    ASSERT_EQ(Keys(array), model);
    const size_t erases[] = {0, 15, 16, 17, 31, 32, 33, 40, 10, 0};
    for (size_t at : erases) {
        ASSERT_LT(at, model.size());
        erase(at);
        ASSERT_EQ(Keys(array), model) << "erase at " << at;
    }
    erase(model.size() - 1);
    ASSERT_EQ(Keys(array), model);
    // The fill travels with the key.
    for (size_t i = 0; i < array.Size(); ++i)
        ASSERT_EQ(array[i].fill[4091], uint8_t(model[i]));
    while (array.Size())
        erase(array.Size() / 2);
    EXPECT_TRUE(model.empty());
    insert(0);
    EXPECT_EQ(Keys(array), model);
}

// Whole pages come from the pool and go back to it, while a first page
// smaller than a page is malloc's own.
TEST(PagedArrayTest, WholePagesComeFromAndReturnToThePool)
{
    auto pooled = [] {
        paged_array::POOL& pool = paged_array::Pool();
        std::lock_guard<std::mutex> held(pool.lock);
        return pool.pages.size();
    };
    const size_t before = pooled();
    {
        PAGED_ARRAY<BIG> small;
        small.PushBack(Big(1));
        for (uint32_t i = 2; i <= 8; ++i)  // the first page doubles to 8 items
            small.PushBack(Big(i));
        EXPECT_EQ(pooled(), before);
    }
    EXPECT_EQ(pooled(), before);
    size_t during;
    {
        PAGED_ARRAY<BIG> array;
        for (uint32_t i = 0; i < 40; ++i)  // pages of 16: the first whole, then two more
            array.PushBack(Big(i));
        during = pooled();
        EXPECT_EQ(during, before - std::min<size_t>(before, 3));
    }
    const size_t after = std::min(paged_array::kPoolPages, during + 3);
    EXPECT_EQ(pooled(), after);
    {
        PAGED_ARRAY<BIG> again;
        for (uint32_t i = 0; i < 17; ++i)  // two whole pages, both from the pool
            again.PushBack(Big(i));
        EXPECT_EQ(pooled(), after - 2);
    }
    EXPECT_EQ(pooled(), after);
}

}  // namespace
