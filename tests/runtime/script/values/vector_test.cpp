// VECTOR: chunks across the 8-item boundary, insertion splits, removal,
// the natives, save and load of chunks and the list form of a file.
#include <functional>

#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/script/script_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The saved form of a vector of the integers 0 to 9: first chunk 'DAT_',
// 8, eight integers, 'YNEX', then the second chunk as an object ("VECTOR"
// and its data: 'DAT_', 2, two integers, 'NNEX', 'END_'), then 'END_'.
std::vector<uint8_t> SavedZeroToNine()
{
    std::vector<uint8_t> expected = {'_', 'T', 'A', 'D', 8, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        expected.insert(expected.end(), {0x11, uint8_t(i), 0, 0, 0});
    expected.insert(expected.end(), {'X', 'E', 'N', 'Y', 'V', 'E', 'C', 'T', 'O', 'R', 0});
    expected.insert(expected.end(), {'_', 'T', 'A', 'D', 2, 0, 0, 0, 0x11, 8, 0, 0, 0, 0x11, 9, 0, 0, 0});
    expected.insert(expected.end(), {'X', 'E', 'N', 'N', '_', 'D', 'N', 'E', '_', 'D', 'N', 'E'});
    return expected;
}

class VectorTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        keep = std::make_unique<FIRST_REFERENCE_DATA>();
        keep->value.SetObject(CreateVector());
    }
    void TearDown() override
    {
        keep.reset();
        ScriptTest::TearDown();
    }
    // Read anew after anything that allocates: collections move it.
    VECTOR& Vec() { return *static_cast<VECTOR*>(keep->value.GetObject()); }

    void AddInts(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            SCRIPT_VALUE v;
            v.SetInteger(i);
            ASSERT_TRUE(Vec().Add(v, &Main()));
        }
    }
    std::vector<uint32_t> ChunkCounts()
    {
        std::vector<uint32_t> counts;
        for (VALUE_CHUNK* c = &Vec(); c; c = c->NextChunk())
            counts.push_back(c->ChunkCount());
        return counts;
    }
    std::vector<int32_t> Items()
    {
        std::vector<int32_t> items;
        for (uint32_t i = 0; i < Vec().TotalCount(); ++i) {
            bool outOfRange;
            items.push_back(Vec().GetItem(i, outOfRange)->GetInteger());
        }
        return items;
    }
    bool Call(const char* row, SCRIPT_VALUE* arguments)
    {
        uint32_t index;
        if (!VectorDescriptor().FindRowNamed(row, index))
            return false;
        return VectorNatives[index].function(arguments, &Main(), &Vec());
    }

    std::unique_ptr<FIRST_REFERENCE_DATA> keep;
};

TEST_F(VectorTest, TheNinthItemOpensASecondChunkAndItsRemovalClosesIt)
{
    AddInts(0, 8);
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8}));
    EXPECT_EQ(Vec().GetSize(), 136u);
    AddInts(8, 9);
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8, 1}));
    EXPECT_EQ(Vec().GetSize(), 272u);
    EXPECT_TRUE(Vec().RemoveAt(8));
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8}));
    EXPECT_FALSE(Vec().RemoveAt(8));
    while (Vec().TotalCount())
        Vec().RemoveAt(0);
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{0}));  // the first chunk stays
}

struct INSERT_CASE {
    int initial;
    uint32_t index;
    bool succeeds;
    std::vector<int32_t> items;  // 100 marks the inserted value
    std::vector<uint32_t> chunks;
};

TEST_F(VectorTest, InsertionSplitsFullChunks)
{
    const INSERT_CASE cases[] = {
        {8, 3, true, {0, 1, 2, 100, 3, 4, 5, 6, 7}, {8, 1}},
        {8, 8, true, {0, 1, 2, 3, 4, 5, 6, 7, 100}, {8, 1}},
        {8, 9, false, {0, 1, 2, 3, 4, 5, 6, 7}, {8}},
        {11, 8, true, {0, 1, 2, 3, 4, 5, 6, 7, 100, 8, 9, 10}, {8, 4}},
        {3, 0, true, {100, 0, 1, 2}, {4}},
        {0, 0, true, {100}, {1}},
        {16, 7, true, {0, 1, 2, 3, 4, 5, 6, 100, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {8, 1, 8}},
    };
    for (const INSERT_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " items, insert at " << c.index);
        keep->value.Clear();
        keep->value.SetObject(CreateVector());
        AddInts(0, c.initial);
        SCRIPT_VALUE v;
        v.SetInteger(100);
        EXPECT_EQ(Vec().InsertAt(c.index, v, &Main()), c.succeeds);
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(ChunkCounts(), c.chunks);
        EXPECT_FALSE(Main().HasExtraRoot(reinterpret_cast<NATIVE_OBJECT**>(&v)));
    }
}

// The chain as the chunk rules describe it, walked from the first chunk:
// the oracle of the random sequence below.
struct CHUNK_MODEL {
    std::vector<std::vector<int32_t>> chunks{{}};

    uint32_t Count() const
    {
        uint32_t n = 0;
        for (const auto& chunk : chunks)
            n += uint32_t(chunk.size());
        return n;
    }
    void Add(int32_t v)
    {
        if (chunks.back().size() == 8)
            chunks.push_back({});
        chunks.back().push_back(v);
    }
    bool Insert(uint32_t index, int32_t v)
    {
        if (index > Count())
            return false;
        size_t c = 0;
        while (index >= chunks[c].size() && c + 1 < chunks.size())
            index -= uint32_t(chunks[c++].size());
        if (index == chunks[c].size()) {
            if (chunks[c].size() < 8)
                chunks[c].push_back(v);
            else
                Add(v);
            return true;
        }
        if (chunks[c].size() == 8) {
            chunks.insert(chunks.begin() + c + 1, std::vector<int32_t>{chunks[c].back()});
            chunks[c].pop_back();
        }
        chunks[c].insert(chunks[c].begin() + index, v);
        return true;
    }
    bool Remove(uint32_t index)
    {
        for (size_t c = 0; c < chunks.size(); ++c) {
            if (index < chunks[c].size()) {
                chunks[c].erase(chunks[c].begin() + index);
                if (chunks[c].empty() && c > 0)
                    chunks.erase(chunks.begin() + c);
                return true;
            }
            index -= uint32_t(chunks[c].size());
        }
        return false;
    }
    void Set(uint32_t index, int32_t v)
    {
        for (auto& chunk : chunks) {
            if (index < chunk.size()) {
                chunk[index] = v;
                return;
            }
            index -= uint32_t(chunk.size());
        }
    }
    std::vector<int32_t> Items() const
    {
        std::vector<int32_t> items;
        for (const auto& chunk : chunks)
            items.insert(items.end(), chunk.begin(), chunk.end());
        return items;
    }
    std::vector<uint32_t> Counts() const
    {
        std::vector<uint32_t> counts;
        for (const auto& chunk : chunks)
            counts.push_back(uint32_t(chunk.size()));
        return counts;
    }
};

// Appends, insertions anywhere, removals anywhere, stores and reads in a
// random sequence, with collections in between: items and chunks stay
// those of the chunk rules, and indexed reads agree with the walk.
TEST_F(VectorTest, IndexedChangesFollowTheChunkRules)
{
    keep.reset();
    RestartWithArena(64 * 1024);  // room for a chain of many part-filled chunks
    keep = std::make_unique<FIRST_REFERENCE_DATA>();
    keep->value.SetObject(CreateVector());
    CHUNK_MODEL model;
    uint32_t seed = 7;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const int steps = kStress ? 300 : 1500;
    for (int step = 0; step < steps; ++step) {
        SCRIPT_VALUE v;
        v.SetInteger(step);
        const uint32_t count = model.Count();
        const uint32_t choice = next(10);
        if (choice < 4 || count < 4) {
            model.Add(step);
            ASSERT_TRUE(Vec().Add(v, &Main())) << "step " << step;
        } else if (choice < 6) {
            const uint32_t at = next(count + 2);
            ASSERT_EQ(Vec().InsertAt(at, v, &Main()), model.Insert(at, step)) << "insert at " << at;
        } else if (choice < 9 || count > 150) {
            const uint32_t at = next(count + 1);
            ASSERT_EQ(Vec().RemoveAt(at), model.Remove(at)) << "remove at " << at;
        } else {
            const uint32_t at = next(count);
            ASSERT_TRUE(Vec().SetItem(at, v));
            model.Set(at, step);
        }
        if (step % 97 == 0) {
            NewInArena<HOLDER>();
            Manager().Collect();
        }
        ASSERT_EQ(Vec().TotalCount(), model.Count());
        ASSERT_EQ(ChunkCounts(), model.Counts()) << "step " << step;
        ASSERT_EQ(Items(), model.Items()) << "step " << step;
    }
}

// A chunk linked behind another is no vector of its own: it reads its part
// of the chain and refuses changes, which only the first chunk makes.
TEST_F(VectorTest, AFollowingChunkReadsButDoesNotChange)
{
    AddInts(0, 10);
    VECTOR* second = static_cast<VECTOR*>(Vec().NextChunk());
    ASSERT_NE(second, nullptr);
    bool outOfRange;
    EXPECT_EQ(second->GetItem(1, outOfRange)->GetInteger(), 9);
    EXPECT_EQ(second->TotalCount(), 2u);
    SCRIPT_VALUE v;
    v.SetInteger(99);
    EXPECT_FALSE(second->Add(v, &Main()));
    EXPECT_FALSE(second->InsertAt(0, v, &Main()));
    EXPECT_FALSE(second->RemoveAt(0));
    EXPECT_EQ(Items(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(VectorTest, Natives)
{
    SCRIPT_VALUE args[2];
    args[0].SetInteger(4);
    EXPECT_TRUE(Call("_Add", args));
    args[0].Clear();
    STRING five("five");
    args[0].SetStringCopy(&five);
    EXPECT_TRUE(Call("_Add", args));
    // _Get and "." read; out of range fails.
    args[0].Clear();
    args[0].SetFloat(1.9f);  // truncated to 1
    EXPECT_TRUE(Call("_Get", args));
    EXPECT_EQ(Utf8(Main().result.ToString()), "five");
    args[0].Clear();
    args[0].SetInteger(0);
    EXPECT_TRUE(Call(".", args));
    EXPECT_EQ(Main().result.GetInteger(), 4);
    args[0].Clear();
    args[0].SetInteger(2);
    EXPECT_FALSE(Call("_Get", args));
    args[0].Clear();
    args[0].SetBoolean(1);
    EXPECT_FALSE(Call("_Get", args));  // not a number
    // _Set out of range fails; in range replaces.
    args[0].Clear();
    args[0].SetInteger(5);
    args[1].SetInteger(6);
    EXPECT_FALSE(Call("_Set", args));
    args[0].Clear();
    args[0].SetInteger(0);
    EXPECT_TRUE(Call("_Set", args));
    EXPECT_TRUE(Call("_Count", nullptr));
    EXPECT_EQ(Main().result.GetInteger(), 2);
    args[0].Clear();
    args[0].SetInteger(6);
    EXPECT_TRUE(Call("_Contains", args));
    EXPECT_TRUE(Main().result.GetBoolean());
    // _Transform appends the items of a list; _ToList gives them back.
    args[0].Clear();
    args[0].Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetInteger(8);
    args[0].GetList()->AddLast(item);
    EXPECT_TRUE(Call("_Transform", args));
    EXPECT_TRUE(Call("_ToList", nullptr));
    EXPECT_EQ(Utf8(Main().result.ToString()), "6five8");
    args[0].Clear();
    args[0].SetInteger(1);
    EXPECT_TRUE(Call("_Remove", args));
    args[0].Clear();
    args[0].SetInteger(9);
    EXPECT_FALSE(Call("_Remove", args));
    args[0].Clear();
    args[0].SetInteger(2);
    args[1].Clear();
    args[1].SetInteger(3);
    EXPECT_TRUE(Call("_Insert", args));
    args[0].Clear();
    args[0].SetInteger(4);
    EXPECT_FALSE(Call("_Insert", args));
    EXPECT_TRUE(Call("_ToList", nullptr));
    EXPECT_EQ(Utf8(Main().result.ToString()), "683");
}

// A number appended by "_Add" and an item read by "_Get" take one step
// while every chunk but the last is full; after a removal or an insertion
// inside the chain they take the general path, and appends after that
// keep to it. Random appends (whole numbers, fractions, texts),
// insertions, removals and stores through the natives, with collections
// that move every chunk in between, read back as a plain std::vector of
// the same operations holds them.
TEST_F(VectorTest, NativeReadsAndAppendsFollowAPlainModel)
{
    keep.reset();
    RestartWithArena(64 * 1024);
    keep = std::make_unique<FIRST_REFERENCE_DATA>();
    keep->value.SetObject(CreateVector());
    struct ITEM {
        double number;
        bool whole;
        bool text;
    };
    std::vector<ITEM> model;
    uint32_t seed = 11;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    auto check = [&](const char* what, int step) {
        ASSERT_EQ(Vec().TotalCount(), model.size()) << what << " step " << step;
        SCRIPT_VALUE args[1];
        for (uint32_t i = 0; i <= model.size(); ++i) {
            args[0].Clear();
            args[0].SetInteger(int32_t(i));
            const bool read = Call("_Get", args);
            ASSERT_EQ(read, i < model.size()) << what << " step " << step << " item " << i;
            if (!read)
                break;
            const SCRIPT_VALUE& got = Main().result;
            if (model[i].text) {
                ASSERT_EQ(got.type, TYPE_STRING) << i;
                EXPECT_EQ(Utf8(got.ToString()), std::to_string(int(model[i].number)));
            } else if (model[i].whole) {
                ASSERT_TRUE(got.IsInteger()) << what << " step " << step << " item " << i;
                ASSERT_EQ(got.GetInteger(), int32_t(model[i].number)) << i;
            } else {
                ASSERT_EQ(got.type, TYPE_NUMERIC) << i;
                ASSERT_FALSE(got.IsInteger()) << i;
                ASSERT_EQ(got.GetFloat(), float(model[i].number)) << i;
            }
        }
    };
    auto valueOf = [](const ITEM& item, SCRIPT_VALUE& out) {
        out.Clear();
        if (item.text) {
            STRING text(std::to_string(int(item.number)).c_str());
            out.SetStringCopy(&text);
        } else if (item.whole) {
            out.SetInteger(int32_t(item.number));
        } else {
            out.SetFloat(float(item.number));
        }
    };
    const int steps = kStress ? 250 : 1200;
    for (int step = 0; step < steps; ++step) {
        const uint32_t kind = next(8);
        const ITEM item{kind == 7 ? step : step + (kind == 6 ? 0.5 : 0.0), kind < 6, kind == 7};
        SCRIPT_VALUE args[2];
        const uint32_t choice = next(10);
        const uint32_t count = uint32_t(model.size());
        if (choice < 5 || count < 4) {
            valueOf(item, args[0]);
            ASSERT_TRUE(Call("_Add", args)) << step;
            model.push_back(item);
        } else if (choice < 7) {
            const uint32_t at = next(count + 2);
            args[0].SetInteger(int32_t(at));
            valueOf(item, args[1]);
            ASSERT_EQ(Call("_Insert", args), at <= count) << "insert at " << at;
            if (at <= count)
                model.insert(model.begin() + at, item);
        } else if (choice < 9 || count > 120) {
            const uint32_t at = next(count + 1);
            args[0].SetInteger(int32_t(at));
            ASSERT_EQ(Call("_Remove", args), at < count) << "remove at " << at;
            if (at < count)
                model.erase(model.begin() + at);
        } else {
            const uint32_t at = next(count);
            args[0].SetInteger(int32_t(at));
            valueOf(item, args[1]);
            ASSERT_TRUE(Call("_Set", args));
            model[at] = item;
        }
        if (step % 89 == 0) {
            NewInArena<HOLDER>();
            Manager().Collect();
        }
        check("after", step);
        if (HasFatalFailure())
            return;
    }
}

// 100,000 items (fewer when every allocation collects) appended and read
// through the natives, then read again after removals at both ends and in
// the middle and an insertion: sums worked out from the items' formula.
TEST_F(VectorTest, AHundredThousandItemsThroughTheNatives)
{
    keep.reset();
    RestartWithArena(4 * 1024 * 1024);
    keep = std::make_unique<FIRST_REFERENCE_DATA>();
    keep->value.SetObject(CreateVector());
    const int32_t n = kStress ? 2000 : 100000;
    SCRIPT_VALUE args[2];
    for (int32_t i = 0; i < n; ++i) {
        args[0].Clear();
        args[0].SetInteger(i % 1000);
        ASSERT_TRUE(Call("_Add", args));
    }
    ASSERT_EQ(Vec().TotalCount(), uint32_t(n));
    EXPECT_EQ(Vec().GetChainLength(), uint32_t((n + 7) / 8));
    auto sum = [&]() {
        int64_t total = 0;
        const uint32_t count = Vec().TotalCount();
        for (uint32_t i = 0; i < count; ++i) {
            args[0].Clear();
            args[0].SetInteger(int32_t(i));
            if (!Call("_Get", args))
                return int64_t(-1);
            total += Main().result.GetInteger();
        }
        return total;
    };
    // Whole cycles of 0..999 sum to 499500 each.
    const int64_t cycles = n / 1000;
    ASSERT_EQ(n % 1000, 0);
    EXPECT_EQ(sum(), cycles * 499500);
    // Removing item 0 (value 0), the last (999) and the middle one
    // (index n / 2 - 1 of the shortened vector is item n / 2, value 0).
    args[0].Clear();
    args[0].SetInteger(0);
    ASSERT_TRUE(Call("_Remove", args));
    args[0].Clear();
    args[0].SetInteger(n - 2);
    ASSERT_TRUE(Call("_Remove", args));
    args[0].Clear();
    args[0].SetInteger(n / 2 - 1);
    ASSERT_TRUE(Call("_Remove", args));
    EXPECT_EQ(Vec().TotalCount(), uint32_t(n - 3));
    EXPECT_EQ(sum(), cycles * 499500 - 999);
    // Item n / 2 - 1 is now the old item n / 2 + 1 (value 1).
    args[0].Clear();
    args[0].SetInteger(n / 2 - 1);
    ASSERT_TRUE(Call("_Get", args));
    EXPECT_EQ(Main().result.GetInteger(), 1);
    // An insertion of 5000 at a third, and appends after the changes.
    args[0].Clear();
    args[0].SetInteger(n / 3);
    args[1].SetInteger(5000);
    ASSERT_TRUE(Call("_Insert", args));
    args[1].Clear();
    for (int32_t i = 0; i < 20; ++i) {
        args[0].Clear();
        args[0].SetInteger(1);
        ASSERT_TRUE(Call("_Add", args));
    }
    EXPECT_EQ(Vec().TotalCount(), uint32_t(n - 3 + 1 + 20));
    EXPECT_EQ(sum(), cycles * 499500 - 999 + 5000 + 20);
    args[0].Clear();
    args[0].SetInteger(n / 3);
    ASSERT_TRUE(Call("_Get", args));
    EXPECT_EQ(Main().result.GetInteger(), 5000);
}

// Numbers stored by "_Add" in place save exactly as the general path
// stores them: the bytes of the chunk layout worked out by hand.
TEST_F(VectorTest, NumbersAddedInPlaceSaveByteExact)
{
    SCRIPT_VALUE args[1];
    for (int32_t i = 0; i < 10; ++i) {
        args[0].Clear();
        args[0].SetInteger(i);
        ASSERT_TRUE(Call("_Add", args));
    }
    IO_MEM out;
    ASSERT_TRUE(Vec().Save(out, nullptr));
    const std::vector<uint8_t> expected = SavedZeroToNine();
    EXPECT_EQ(Bytes(out), expected);
    // A fraction stays a fraction; a read past the end fails.
    args[0].Clear();
    args[0].SetFloat(2.5f);
    ASSERT_TRUE(Call("_Add", args));
    args[0].Clear();
    args[0].SetInteger(10);
    ASSERT_TRUE(Call("_Get", args));
    EXPECT_FALSE(Main().result.IsInteger());
    EXPECT_EQ(Main().result.GetFloat(), 2.5f);
    args[0].Clear();
    args[0].SetInteger(11);
    EXPECT_FALSE(Call("_Get", args));
    args[0].Clear();
    args[0].SetInteger(-1);
    EXPECT_FALSE(Call("_Get", args));
}

// Numbers appended from the items of another vector, whose chunks the
// collections of the new chunks move (every allocation, under stress):
// each copy is taken before the allocation.
TEST_F(VectorTest, NumbersCopiedFromAnotherVectorSurviveTheChunksTheyOpen)
{
    FIRST_REFERENCE_DATA other;
    other.value.SetObject(CreateVector());
    auto source = [&]() { return static_cast<VECTOR*>(other.value.GetObject()); };
    for (int32_t i = 0; i < 20; ++i) {
        SCRIPT_VALUE v;
        v.SetInteger(i * 7);
        ASSERT_TRUE(source()->Add(v, &Main()));
    }
    for (uint32_t i = 0; i < 20; ++i) {
        bool outOfRange;
        ASSERT_TRUE(Vec().Add(*source()->GetItem(i, outOfRange), &Main()));
        NewInArena<HOLDER>();  // garbage before the next chunk: the next collection moves both chains
    }
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8, 8, 4}));
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 20; ++i)
        expected.push_back(i * 7);
    EXPECT_EQ(Items(), expected);
}

// Chunks that held only numbers appended in place and then take a text or
// a list, each by another way in (an append, a store, the item a split
// moves, an insertion), release them when they die: the sanitizer build's
// leak check sees every text and list of this test.
TEST_F(VectorTest, ChunksOfNumbersThatTakeTextsReleaseThem)
{
    SCRIPT_VALUE args[2];
    ASSERT_TRUE(Call("_Count", nullptr));  // the index first: every number goes in place
    for (int32_t i = 0; i < 25; ++i) {
        args[0].Clear();
        args[0].SetInteger(i);
        ASSERT_TRUE(Call("_Add", args));
    }
    auto text = [](SCRIPT_VALUE& out, const char* utf8) {
        STRING t(utf8);
        out.Clear();
        out.SetStringCopy(&t);
    };
    args[0].Clear();
    args[0].Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetInteger(99);
    args[0].GetList()->AddLast(item);
    ASSERT_TRUE(Call("_Add", args));  // a list into the last chunk
    args[0].Clear();
    args[0].SetInteger(2);
    text(args[1], "set");
    ASSERT_TRUE(Call("_Set", args));  // a text into the first chunk
    args[0].Clear();
    args[0].SetInteger(15);
    text(args[1], "last");
    ASSERT_TRUE(Call("_Set", args));
    args[0].Clear();
    args[0].SetInteger(9);
    args[1].Clear();
    args[1].SetInteger(100);
    ASSERT_TRUE(Call("_Insert", args));  // the second chunk splits: "last" moves to a new chunk
    args[0].Clear();
    args[0].SetInteger(17);
    text(args[1], "ins");
    ASSERT_TRUE(Call("_Insert", args));  // into the first slot of the third chunk of numbers
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8, 8, 1, 8, 1, 2}));
    ASSERT_TRUE(Call("_ToList", nullptr));
    EXPECT_EQ(Utf8(Main().result.ToString()), "01set345678100" "91011121314" "last" "ins" "161718192021222324" "99");
    keep->value.Clear();
    Manager().Collect();
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

// The fast ways of the rows (taken by the run loop in place of their
// functions): what the functions do, or declined with nothing changed.
TEST_F(VectorTest, FastWaysOfTheRowsDoWhatTheirFunctionsDo)
{
    Manager().SetStress(false);
    const auto row = [](const char* name) -> const NATIVE_ROW& {
        uint32_t index = 0;
        EXPECT_TRUE(VectorDescriptor().FindRowNamed(name, index)) << name;
        return VectorNatives[index];
    };
    const NATIVE_ROW& add = row("_Add");
    const NATIVE_ROW& get = row("_Get");
    const NATIVE_ROW& count = row("_Count");
    ASSERT_TRUE(add.fast && get.fast && count.fast);
    EXPECT_EQ(row(".").fast, get.fast);
    AddInts(0, 3);
    // Numbers 3 to 23 through the fast way, opening two chunks.
    SCRIPT_VALUE v;
    for (int32_t i = 3; i < 24; ++i) {
        v.SetInteger(i);
        EXPECT_TRUE(add.fast(&Vec(), &v, nullptr, Main().result)) << i;
    }
    std::vector<int32_t> expected(24);
    for (int32_t i = 0; i < 24; ++i)
        expected[i] = i;
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(ChunkCounts(), (std::vector<uint32_t>{8, 8, 8}));

    // Declined, nothing changed: a text, every allocation collecting, and a
    // full last chunk without room for another (no collection either);
    // the function then adds the number, collecting.
    STRING text("x");
    SCRIPT_VALUE owned;
    owned.SetStringCopy(&text);
    EXPECT_FALSE(add.fast(&Vec(), &owned, nullptr, Main().result));
    v.SetInteger(24);
    Manager().SetStress(true);
    EXPECT_FALSE(add.fast(&Vec(), &v, nullptr, Main().result));
    Manager().SetStress(false);
    EXPECT_EQ(Items(), expected);
    FillArenaWithGarbage(100);
    const uint32_t collections = Manager().GetCollectionCount();
    const uint32_t used = Manager().GetUsed();
    EXPECT_FALSE(add.fast(&Vec(), &v, nullptr, Main().result));
    EXPECT_EQ(Manager().GetCollectionCount(), collections);
    EXPECT_EQ(Manager().GetUsed(), used);
    EXPECT_EQ(Items(), expected);
    SCRIPT_VALUE arguments[1];
    arguments[0].SetInteger(24);
    EXPECT_TRUE(Call("_Add", arguments));
    EXPECT_EQ(Manager().GetCollectionCount(), collections + 1);
    expected.push_back(24);
    EXPECT_EQ(Items(), expected);

    // Reads: the function's result, or declined (out of range, negative, a
    // text) where the function fails.
    SCRIPT_VALUE index;
    struct CASE {
        const char* what;
        std::function<void(SCRIPT_VALUE&)> make;
        int32_t item;  // -1: declined
    };
    const CASE reads[] = {
        {"first", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(0); }, 0},
        {"last of a chunk", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(7); }, 7},
        {"first of a chunk", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(8); }, 8},
        {"last", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(24); }, 24},
        {"a float", [](SCRIPT_VALUE& x) { x.Clear(), x.SetFloat(9.75f); }, 9},
        {"past the end", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(25); }, -1},
        {"negative", [](SCRIPT_VALUE& x) { x.Clear(), x.SetInteger(-1); }, -1},
        {"a text", [&text](SCRIPT_VALUE& x) { x.Clear(), x.SetStringCopy(&text); }, -1},
    };
    for (const CASE& c : reads) {
        SCOPED_TRACE(c.what);
        c.make(index);
        SCRIPT_VALUE fast;
        fast.SetInteger(-7);
        const bool answered = get.fast(&Vec(), &index, nullptr, fast);
        SCRIPT_VALUE byFunction[1];
        byFunction[0].Assign(index);
        EXPECT_EQ(answered, Call("_Get", byFunction));
        if (c.item < 0) {
            EXPECT_FALSE(answered);
            EXPECT_EQ(fast.GetInteger(), -7);  // left as it was
            continue;
        }
        ASSERT_TRUE(answered);
        EXPECT_EQ(fast.GetInteger(), c.item);
        EXPECT_EQ(Main().result.GetInteger(), c.item);
    }
    SCRIPT_VALUE counted;
    EXPECT_TRUE(count.fast(&Vec(), nullptr, nullptr, counted));
    EXPECT_EQ(counted.GetInteger(), 25);

    // _Set replaces an item (at 9.5, item 9), or declines a bad index,
    // changing nothing.
    const NATIVE_ROW& set = row("_Set");
    ASSERT_TRUE(set.fast);
    index.Clear(), index.SetFloat(9.5f);
    EXPECT_TRUE(set.fast(&Vec(), &index, &owned, Main().result));
    bool outOfRange = true;
    const SCRIPT_VALUE* item = Vec().GetItem(9, outOfRange);
    ASSERT_FALSE(outOfRange);
    ASSERT_EQ(item->type, TYPE_STRING);
    EXPECT_EQ(Utf8(*item->GetString()), "x");
    for (const int32_t bad : {25, -1}) {
        index.Clear(), index.SetInteger(bad);
        EXPECT_FALSE(set.fast(&Vec(), &index, &v, Main().result)) << bad;
    }
    EXPECT_EQ(Vec().TotalCount(), 25u);
}

TEST_F(VectorTest, DescriptorAndRows)
{
    NATIVE_FUNCTION_ARRAY natives;
    Vec().RegisterNatives(natives);
    Vec().RegisterNatives(natives);
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_EQ(natives[0], natives[1]);  // one static descriptor
    const NATIVE_FUNCTION& d = *natives[0];
    EXPECT_STREQ(d.name, "Vector");
    EXPECT_EQ(d.iterable, 1);
    EXPECT_EQ(d.itemTypes[0].type, uint32_t(TYPE_UNKNOWN));
    const char* names[] = {"_Add", "_Remove", "_Insert", "_Set", "_Get", ".", "_Transform", "_Count",
                           "_Contains", "_ToList", "_SaveAllVectorBecameList", "_LoadAllListBecameVector"};
    for (uint32_t i = 0; i < 12; ++i) {
        ASSERT_NE(d.GetRow(i), nullptr);
        EXPECT_STREQ(d.GetRow(i)->name, names[i]);
        EXPECT_STREQ(d.GetRowExtra(i), "Vector");
    }
    EXPECT_EQ(d.GetRow(12), nullptr);
    EXPECT_EQ(d.GetRowResultType(12), uint32_t(TYPE_NONE));
    EXPECT_EQ(d.GetRowArgumentCount(2), 2u);
    NATIVE_FUNCTION empty;
    EXPECT_EQ(empty.GetRowResultType(0), uint32_t(TYPE_NONE));
    EXPECT_EQ(empty.GetRow(0), nullptr);
    EXPECT_TRUE(Vec().IsA("Vector"));
    EXPECT_FALSE(Vec().IsA("vector"));
    EXPECT_EQ(Vec().GetFieldCount(), 1);
    EXPECT_STREQ(Vec().GetClassRegistration()->name, "VECTOR");
    EXPECT_EQ(FindClassRegistration("VECTOR"), &VectorRegistration);
}

TEST_F(VectorTest, ChunksSaveAndLoadByteExact)
{
    AddInts(0, 10);
    IO_MEM out;
    ASSERT_TRUE(Vec().Save(out, nullptr));
    const std::vector<uint8_t> expected = SavedZeroToNine();
    EXPECT_EQ(Bytes(out), expected);

    FIRST_REFERENCE_DATA loaded;
    loaded.value.SetObject(CreateVector());
    NATIVE_OBJECT* back = loaded.value.GetObject()->Load(out, &Main());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back, loaded.value.GetObject());
    IO_MEM again;
    EXPECT_TRUE(loaded.value.GetObject()->Save(again, nullptr));
    EXPECT_EQ(Bytes(again), expected);
}

TEST_F(VectorTest, HostileChunkSavesAreRefused)
{
    auto chunk = [](uint8_t count) {
        std::vector<uint8_t> bytes = {'_', 'T', 'A', 'D', count, 0, 0, 0};
        for (int i = 0; i < count; ++i)
            bytes.insert(bytes.end(), {0x11, uint8_t(i), 0, 0, 0});
        return bytes;
    };
    auto with = [](std::vector<uint8_t> bytes, std::initializer_list<uint8_t> tail) {
        bytes.insert(bytes.end(), tail);
        return bytes;
    };
    const std::vector<std::vector<uint8_t>> hostile = {
        {},                                                   // nothing
        {'_', 'T', 'A', 'D', 1, 0},                           // short count
        with(chunk(9), {'X', 'E', 'N', 'N', '_', 'D', 'N', 'E'}),  // 9 values in a chunk
        with(chunk(0xFF), {}),                                // far too many
        with(chunk(2), {'X', 'X', 'X', 'X'}),                 // neither next tag
        with(chunk(2), {'X', 'E', 'N', 'Y', 'H', 'A', 'S', 'H', 'M', 'A', 'P', 0}),  // next of another class
        with(chunk(2), {'X', 'E', 'N', 'Y', 'N', 'O', 0}),    // next of no class
        with(chunk(1), {'X', 'E', 'N', 'N', 'Q', 'Q', 'Q', 'Q'}),  // wrong closing tag
        {'Q', 'Q', 'Q', 'Q'},                                 // wrong opening tag
        with(chunk(3), {}),                                   // truncated after the values
    };
    for (const auto& bytes : hostile) {
        SCOPED_TRACE(testing::Message() << "size " << bytes.size());
        IO_MEM_EXTERNAL in(static_cast<const void*>(bytes.data()), uint32_t(bytes.size()), false);
        FIRST_REFERENCE_DATA loaded;
        loaded.value.SetObject(CreateVector());
        EXPECT_EQ(loaded.value.GetObject()->Load(in, &Main()), nullptr);
        EXPECT_LE(static_cast<VECTOR*>(loaded.value.GetObject())->ChunkCount(), 8u);
    }
}

TEST_F(VectorTest, FilesWrittenAsListsReadBackAsListsAndVectors)
{
    TempDir dir;
    const std::string path = dir.File("v.bin");
    // [1 <vector [2 3]> "x"]
    AddInts(1, 2);
    {
        FIRST_REFERENCE_DATA inner;
        inner.value.SetObject(CreateVector());
        SCRIPT_VALUE v;
        v.SetInteger(2);
        static_cast<VECTOR*>(inner.value.GetObject())->Add(v, &Main());
        v.Clear();
        v.SetInteger(3);
        static_cast<VECTOR*>(inner.value.GetObject())->Add(v, &Main());
        Vec().Add(inner.value, &Main());
        v.Clear();
        STRING x("x");
        v.SetStringCopy(&x);
        Vec().Add(v, &Main());
    }
    SCRIPT_VALUE args[1];
    STRING pathText(path.c_str());
    args[0].SetStringCopy(&pathText);
    EXPECT_TRUE(Call("_SaveAllVectorBecameList", args));
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 0x11, 1, 0, 0, 0, 0x04, 2, 0, 0, 0, 0x11, 2, 0, 0, 0,
                                           0x11, 3, 0, 0, 0, 0x03, 1, 0, 0, 0, 'x', 0};
    const std::string written = dir.Read("v.bin");
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    // As a list: a list holding a list.
    {
        IO_FILE file(path.c_str(), false);
        LIST list;
        ASSERT_TRUE(list.Load(file, &Main()));
        ASSERT_EQ(list.Count(), 3u);
        EXPECT_EQ(list.At(1).type, TYPE_LIST);
        EXPECT_EQ(Utf8(list.At(1).ToString()), "23");
    }
    // As a vector: the reader of the same file, nested lists as vectors.
    keep->value.Clear();
    keep->value.SetObject(CreateVector());
    AddInts(7, 9);  // replaced by the file's items
    EXPECT_TRUE(Call("_LoadAllListBecameVector", args));
    ASSERT_EQ(Vec().TotalCount(), 3u);
    bool outOfRange;
    SCRIPT_VALUE* nested = Vec().GetItem(1, outOfRange);
    ASSERT_EQ(nested->type, TYPE_OBJECT);
    ASSERT_TRUE(nested->GetObject()->IsA("Vector"));
    EXPECT_EQ(static_cast<VECTOR*>(nested->GetObject())->TotalCount(), 2u);
    EXPECT_EQ(dir.Read("v.bin"), written);  // the reader left the file alone
    // Writing it again gives the same bytes.
    EXPECT_TRUE(Call("_SaveAllVectorBecameList", args));
    EXPECT_EQ(dir.Read("v.bin"), written);
    // A missing file fails the read and leaves the vector.
    SCRIPT_VALUE missing[1];
    STRING missingPath(dir.File("none.bin").c_str());
    missing[0].SetStringCopy(&missingPath);
    EXPECT_FALSE(Call("_LoadAllListBecameVector", missing));
    EXPECT_EQ(Vec().TotalCount(), 3u);
}

TEST_F(VectorTest, AVectorInsideItselfIsWrittenOnce)
{
    Vec().Add(keep->value, &Main());
    IO_MEM out;
    out.WriteLong(1);
    EXPECT_TRUE(Vec().WriteAsList(out));
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0x00};
    EXPECT_EQ(Bytes(out), expected);
}

TEST_F(VectorTest, DescribeShowsEveryChunk)
{
    AddInts(0, 9);
    STRING out;
    Vec().Describe(out);
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += std::to_string(i) + " NUMERIC \x01" + std::to_string(i) + "\x01";
    expected += "... 0 NUMERIC \x01" "8\x01";
    EXPECT_EQ(Utf8(out), expected);
}

} // namespace
