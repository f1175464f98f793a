// HASHMAP: adding, duplicates, removal across chunks, missing keys, the
// natives, entries and the saved form.
#include "runtime/app/io_mem.h"
#include "runtime/app/io_mem_external.h"
#include "runtime/script/hashmap.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

// Each test works on one map that a root, `keep`, holds from SetUp to TearDown. Helpers reach it
// through that root: AddIntKey and Keys use the C++ methods, while Call runs a native by its name
// in the tables, with the main thread as context. Natives leave their answer in `Main().result`,
// which a test must read before the next call replaces it.
class HashMapTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        keep = std::make_unique<FIRST_REFERENCE_DATA>();
        keep->value.SetObject(CreateHashMap());
    }
    void TearDown() override
    {
        // The root leaves the memory manager's list when it is destroyed, so it goes before the
        // base fixture tears down.
        keep.reset();
        ScriptTest::TearDown();
    }
    // Read from the root at each use, because a collection may move the map; a reference kept
    // across an allocation could point to its old place.
    HASHMAP& Map() { return *static_cast<HASHMAP*>(keep->value.GetObject()); }

    bool AddIntKey(int32_t key, int32_t value)
    {
        SCRIPT_VALUE k, v;
        k.SetInteger(key);
        v.SetInteger(value);
        return Map().AddEntry(k, v, &Main());
    }
    // A `self` selects the entry natives and is their object; without one the map's own natives
    // run on the map. The table ends at a null name, and a name not found gives false, just as a
    // failing native does.
    bool Call(const char* row, SCRIPT_VALUE* arguments, NATIVE_OBJECT* self = nullptr)
    {
        const NATIVE_ROW* table = self ? HashMapEntryNatives : HashMapNatives;
        for (uint32_t i = 0; table[i].name; ++i)
            if (std::strcmp(table[i].name, row) == 0)
                return table[i].function(arguments, &Main(), self ? self : &Map());
        return false;
    }
    // Keys in index order; for maps that hold integer keys only.
    std::vector<int32_t> Keys()
    {
        std::vector<int32_t> keys;
        for (uint32_t i = 0; i < Map().GetCount(); ++i)
            keys.push_back(Map().EntryAt(i)->key.GetInteger());
        return keys;
    }

    std::unique_ptr<FIRST_REFERENCE_DATA> keep;
};

TEST_F(HashMapTest, AddDuplicateRemoveAndMissingKeys)
{
    // Keys 0 to 7 fill the first chunk, 8 and 9 open a second, hence the two times 136 below.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(AddIntKey(i, i * 10));
    // The refused add leaves the first value: key 3 still reads 30 below, not 99.
    EXPECT_FALSE(AddIntKey(3, 99));
    SCRIPT_VALUE floatKey;
    floatKey.SetFloat(3.0f);  // equal to the integer key 3
    EXPECT_EQ(Map().IndexOfKey(floatKey), 3);
    EXPECT_EQ(Map().GetValue(floatKey)->GetInteger(), 30);
    EXPECT_EQ(Map().GetSize(), 2u * 136u);
    EXPECT_EQ(Map().GetCount(), 10u);
    SCRIPT_VALUE k;
    k.SetInteger(9);
    EXPECT_TRUE(Map().RemoveKey(k));
    k.Clear();
    k.SetInteger(8);
    EXPECT_TRUE(Map().RemoveKey(k));  // the second chunk empties and goes
    EXPECT_EQ(Map().GetSize(), 136u);
    // `k` still holds 8, which has just been removed.
    EXPECT_FALSE(Map().RemoveKey(k));
    k.Clear();
    k.SetInteger(2);
    EXPECT_TRUE(Map().RemoveKey(k));
    // Removal from the middle closes the gap and keeps the order, so key 3 is now at index 2.
    EXPECT_EQ(Keys(), (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7}));
    SCRIPT_VALUE missing;
    STRING text("nope");
    missing.SetStringCopy(&text);
    // A missing key gives a value of type none, not a null pointer.
    EXPECT_EQ(Map().GetValue(missing)->type, TYPE_NONE);
    SCRIPT_VALUE v;
    v.SetInteger(1);
    EXPECT_FALSE(Map().SetValue(missing, v));
}

TEST_F(HashMapTest, Natives)
{
    SCRIPT_VALUE args[2];
    STRING name("name");
    args[0].SetStringCopy(&name);
    args[1].SetInteger(1);
    EXPECT_TRUE(Call("_Add", args));
    EXPECT_FALSE(Call("_Add", args));
    EXPECT_TRUE(Call("_Get", args));
    EXPECT_EQ(Main().result.GetInteger(), 1);
    args[1].Clear();
    args[1].SetInteger(2);
    EXPECT_TRUE(Call("_Set", args));
    EXPECT_TRUE(Call("_IsKeyExist", args));
    EXPECT_TRUE(Main().result.GetBoolean());
    // _Transform: pairs added, a repeated key keeps its first value, a
    // non-pair stops the call.
    SCRIPT_VALUE list[1];
    list[0].Reset(TYPE_LIST);
    for (int i : {5, 6, 5}) {
        SCRIPT_VALUE pair;
        pair.Reset(TYPE_LIST);
        SCRIPT_VALUE item;
        item.SetInteger(i);
        pair.GetList()->AddLast(item);
        item.Clear();
        item.SetInteger(i * 100);
        pair.GetList()->AddLast(item);
        list[0].GetList()->AddLast(pair);
    }
    // The third pair repeats key 5 with 999 instead of 500, so that the _Get below tells which of
    // the two was kept.
    list[0].GetList()->At(2).GetList()->At(1).Clear();
    list[0].GetList()->At(2).GetList()->At(1).SetInteger(999);
    EXPECT_TRUE(Call("_Transform", list));
    SCRIPT_VALUE five[1];
    five[0].SetInteger(5);
    EXPECT_TRUE(Call("_Get", five));
    EXPECT_EQ(Main().result.GetInteger(), 500);
    SCRIPT_VALUE single;
    single.SetInteger(7);
    // The pairs before the 7 are all in the map already, so the count stays 3: "name", 5 and 6.
    list[0].GetList()->AddLast(single);
    EXPECT_FALSE(Call("_Transform", list));
    EXPECT_TRUE(Call("_Count", nullptr));
    EXPECT_EQ(Main().result.GetInteger(), 3);
    // _GetAt gives the entry; its natives read and write it.
    SCRIPT_VALUE index[1];
    index[0].SetInteger(1);
    EXPECT_TRUE(Call("_GetAt", index));
    // Taken out now because _GetKey overwrites the result; the map itself keeps the entry alive.
    NATIVE_OBJECT* entry = Main().result.GetObject();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->IsA("DictionnaryEntry"));
    EXPECT_TRUE(Call("_GetKey", nullptr, entry));
    EXPECT_EQ(Main().result.GetInteger(), 5);
    SCRIPT_VALUE newValue[1];
    newValue[0].SetInteger(42);
    EXPECT_TRUE(Call("_SetValue", newValue, entry));
    EXPECT_TRUE(Call("_GetValue", nullptr, entry));
    EXPECT_EQ(Main().result.GetInteger(), 42);
    index[0].Clear();
    // With three entries the last index is 2, so 3 is the first one out of range.
    index[0].SetInteger(3);
    EXPECT_FALSE(Call("_GetAt", index));
    // _Remove of a missing key fails; _Get of a missing key gives unset.
    EXPECT_TRUE(Call("_Remove", args));
    EXPECT_FALSE(Call("_Remove", args));
    EXPECT_TRUE(Call("_Get", args));
    EXPECT_EQ(Main().result.type, TYPE_NONE);
}

TEST_F(HashMapTest, IteratorAddTakesOnlyNewEntries)
{
    ASSERT_TRUE(AddIntKey(1, 10));
    SCRIPT_VALUE entry;
    entry.SetObject(CreateHashMapEntry());
    static_cast<HASHMAP::ENTRY*>(entry.GetObject())->key.SetInteger(1);
    EXPECT_FALSE(Map().Add(entry, &Main()));  // the key is there
    static_cast<HASHMAP::ENTRY*>(entry.GetObject())->key.Clear();
    static_cast<HASHMAP::ENTRY*>(entry.GetObject())->key.SetInteger(2);
    Main().Push(entry);  // keeps it while the add may collect
    // The pushed value is passed, not the local one: a collection updates the thread's stack when
    // it moves the entry, but not a plain local.
    EXPECT_TRUE(Map().Add(Main().values[0], &Main()));
    // The map holds the very object it was given, not a copy of it.
    EXPECT_EQ(Map().EntryAt(1), Main().values[0].GetObject());
    SCRIPT_VALUE notEntry;
    notEntry.SetInteger(3);
    EXPECT_FALSE(Map().Add(notEntry, &Main()));
    EXPECT_FALSE(Map().SetItem(0, notEntry));
    Main().Pop(1);
}

TEST_F(HashMapTest, SaveLoadRoundTripAndHostileEntries)
{
    ASSERT_TRUE(AddIntKey(4, 40));
    IO_MEM out;
    // Numbers are saved low byte first, so the tag 'DAT_' appears as '_', 'T', 'A', 'D' and the
    // value 40 as 40, 0, 0, 0.
    ASSERT_TRUE(Map().Save(out, nullptr));
    // 'DAT_', 1, the entry object ("HASHMAP::ENTRY": 'DAT_', key, value,
    // 'END_'), 'NNEX', 'END_'.
    const std::vector<uint8_t> expected = {
        '_', 'T', 'A', 'D', 1, 0, 0, 0, 0x08, 'H', 'A', 'S', 'H', 'M', 'A', 'P', ':', ':', 'E', 'N', 'T', 'R', 'Y', 0,
        '_', 'T', 'A', 'D', 0x11, 4, 0, 0, 0, 0x11, 40, 0, 0, 0, '_', 'D', 'N', 'E',
        'X', 'E', 'N', 'N', '_', 'D', 'N', 'E'};
    EXPECT_EQ(Bytes(out), expected);
    FIRST_REFERENCE_DATA loaded;
    loaded.value.SetObject(CreateHashMap());
    ASSERT_NE(loaded.value.GetObject()->Load(out, &Main()), nullptr);
    IO_MEM again;
    loaded.value.GetObject()->Save(again, nullptr);
    // Saving the loaded map again compares key, value and tags in one step.
    EXPECT_EQ(Bytes(again), expected);

    // A chunk whose value is not an entry, and entries with bad tags.
    const std::vector<std::vector<uint8_t>> hostile = {
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x11, 4, 0, 0, 0, 'X', 'E', 'N', 'N', '_', 'D', 'N', 'E'},
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x08, 'H', 'A', 'S', 'H', 'M', 'A', 'P', ':', ':', 'E', 'N', 'T', 'R', 'Y', 0,
         'Q', 'Q', 'Q', 'Q'},
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x08, 'H', 'A', 'S', 'H', 'M', 'A', 'P', ':', ':', 'E', 'N', 'T', 'R', 'Y', 0,
         '_', 'T', 'A', 'D', 0x11, 4, 0},
    };
    // In turn: an integer where the entry should be, an entry that starts with a wrong tag, and
    // one cut off after two of the four bytes of its key. Each must make Load answer null, and
    // each gets a new map so that nothing is left over from the one before.
    for (const auto& bytes : hostile) {
        IO_MEM_EXTERNAL in(static_cast<const void*>(bytes.data()), uint32_t(bytes.size()), false);
        FIRST_REFERENCE_DATA bad;
        bad.value.SetObject(CreateHashMap());
        EXPECT_EQ(bad.value.GetObject()->Load(in, &Main()), nullptr);
    }
}

TEST_F(HashMapTest, EntriesDescribeKeyAndValue)
{
    ASSERT_TRUE(AddIntKey(1, 2));
    STRING out;
    Map().EntryAt(0)->Describe(out);
    // The literals are split before the digits because a hex escape takes every hex digit that
    // follows: "\x011" would be one character.
    EXPECT_EQ(Utf8(out), "Key \x01NUMERIC \x01" "1\x01\x01 Value \x01NUMERIC \x01" "2\x01\x01");
    EXPECT_EQ(Map().EntryAt(0)->GetSize(), 52u);
    EXPECT_EQ(Map().EntryAt(0)->GetFieldCount(), 2);
    SCRIPT_VALUE v;
    v.SetInteger(5);
    // Field 0 is the key; with two fields, index 2 is just past the end.
    EXPECT_FALSE(Map().EntryAt(0)->SetField(2, &v, &Main()));
    EXPECT_TRUE(Map().EntryAt(0)->SetField(0, &v, &Main()));
    EXPECT_EQ(Map().EntryAt(0)->key.GetInteger(), 5);
    NATIVE_FUNCTION_ARRAY natives;
    Map().RegisterNatives(natives);
    // An assert, since the lines below index both elements.
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_STREQ(natives[0]->name, "Dictionnary");
    EXPECT_STREQ(natives[1]->name, "DictionnaryEntry");
    EXPECT_EQ(natives[0]->itemTypes[0].type, uint32_t(TYPE_OBJECT));
    // The map declares its items by the class name that the second registered row carries.
    EXPECT_STREQ(natives[0]->itemTypes[0].className, "DictionnaryEntry");
}

} // namespace
