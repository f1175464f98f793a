// HASHMAP: adding, duplicates, removal across chunks, missing keys, the
// natives, entries (known by their class registration) and the saved
// form.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/values/hashmap.h"
#include "tests/runtime/script/script_fixture.h"
#include "tests/support/impostor_object.h"

namespace {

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
        keep.reset();
        ScriptTest::TearDown();
    }
    HASHMAP& Map() { return *static_cast<HASHMAP*>(keep->value.GetObject()); }

    bool AddIntKey(int32_t key, int32_t value)
    {
        SCRIPT_VALUE k, v;
        k.SetInteger(key);
        v.SetInteger(value);
        return Map().AddEntry(k, v, &Main());
    }
    // A row of "Dictionnary" on another dictionary.
    bool CallOn(HASHMAP& map, const char* row, SCRIPT_VALUE* arguments)
    {
        for (uint32_t i = 0; HashMapNatives[i].name; ++i)
            if (std::strcmp(HashMapNatives[i].name, row) == 0)
                return HashMapNatives[i].function(arguments, &Main(), &map);
        return false;
    }
    bool Call(const char* row, SCRIPT_VALUE* arguments, NATIVE_OBJECT* self = nullptr)
    {
        const NATIVE_ROW* table = self ? HashMapEntryNatives : HashMapNatives;
        for (uint32_t i = 0; table[i].name; ++i)
            if (std::strcmp(table[i].name, row) == 0)
                return table[i].function(arguments, &Main(), self ? self : &Map());
        return false;
    }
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
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(AddIntKey(i, i * 10));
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
    EXPECT_FALSE(Map().RemoveKey(k));
    k.Clear();
    k.SetInteger(2);
    EXPECT_TRUE(Map().RemoveKey(k));
    EXPECT_EQ(Keys(), (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7}));
    SCRIPT_VALUE missing;
    STRING text("nope");
    missing.SetStringCopy(&text);
    EXPECT_EQ(Map().GetValue(missing)->type, TYPE_NONE);
    SCRIPT_VALUE v;
    v.SetInteger(1);
    EXPECT_FALSE(Map().SetValue(missing, v));
}

// An entry is known by its class registration (one check serves adds and
// loads): another object answering the entry's class name is no entry.
TEST_F(HashMapTest, AnObjectAnsweringTheEntrysClassNameIsNoEntry)
{
    FIRST_REFERENCE_DATA impostor;
    auto* made = NewInArena<IMPOSTOR_OBJECT>();
    ASSERT_NE(made, nullptr);
    made->className = HASHMAP::ENTRY::kClassName;
    impostor.value.SetObject(made);
    EXPECT_FALSE(Map().Add(impostor.value, &Main()));
    EXPECT_EQ(Map().GetCount(), 0u);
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
    list[0].GetList()->At(2).GetList()->At(1).Clear();
    list[0].GetList()->At(2).GetList()->At(1).SetInteger(999);
    EXPECT_TRUE(Call("_Transform", list));
    SCRIPT_VALUE five[1];
    five[0].SetInteger(5);
    EXPECT_TRUE(Call("_Get", five));
    EXPECT_EQ(Main().result.GetInteger(), 500);
    SCRIPT_VALUE single;
    single.SetInteger(7);
    list[0].GetList()->AddLast(single);
    EXPECT_FALSE(Call("_Transform", list));
    EXPECT_TRUE(Call("_Count", nullptr));
    EXPECT_EQ(Main().result.GetInteger(), 3);
    // _GetAt gives the entry; its natives read and write it.
    SCRIPT_VALUE index[1];
    index[0].SetInteger(1);
    EXPECT_TRUE(Call("_GetAt", index));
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
    EXPECT_TRUE(Map().Add(Main().values[0], &Main()));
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
    EXPECT_EQ(Bytes(again), expected);

    // A chunk whose value is not an entry, and entries with bad tags.
    const std::vector<std::vector<uint8_t>> hostile = {
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x11, 4, 0, 0, 0, 'X', 'E', 'N', 'N', '_', 'D', 'N', 'E'},
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x08, 'H', 'A', 'S', 'H', 'M', 'A', 'P', ':', ':', 'E', 'N', 'T', 'R', 'Y', 0,
         'Q', 'Q', 'Q', 'Q'},
        {'_', 'T', 'A', 'D', 1, 0, 0, 0, 0x08, 'H', 'A', 'S', 'H', 'M', 'A', 'P', ':', ':', 'E', 'N', 'T', 'R', 'Y', 0,
         '_', 'T', 'A', 'D', 0x11, 4, 0},
    };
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
    EXPECT_EQ(Utf8(out), "Key \x01NUMERIC \x01" "1\x01\x01 Value \x01NUMERIC \x01" "2\x01\x01");
    EXPECT_EQ(Map().EntryAt(0)->GetSize(), 52u);
    EXPECT_EQ(Map().EntryAt(0)->GetFieldCount(), 2);
    SCRIPT_VALUE v;
    v.SetInteger(5);
    EXPECT_FALSE(Map().EntryAt(0)->SetField(2, &v, &Main()));
    EXPECT_TRUE(Map().EntryAt(0)->SetField(0, &v, &Main()));
    EXPECT_EQ(Map().EntryAt(0)->key.GetInteger(), 5);
    NATIVE_FUNCTION_ARRAY natives;
    Map().RegisterNatives(natives);
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_STREQ(natives[0]->name, "Dictionnary");
    EXPECT_STREQ(natives[1]->name, "DictionnaryEntry");
    EXPECT_EQ(natives[0]->itemTypes[0].type, uint32_t(TYPE_OBJECT));
    EXPECT_STREQ(natives[0]->itemTypes[0].className, "DictionnaryEntry");
}

// Builders of key values.
void Int(SCRIPT_VALUE& v, int32_t i) { v.Clear(), v.SetInteger(i); }
void Float(SCRIPT_VALUE& v, float f) { v.Clear(), v.SetFloat(f); }
void Text(SCRIPT_VALUE& v, const char* text)
{
    STRING s(text);
    v.Clear();
    v.SetStringCopy(&s);
}
void ListOf(SCRIPT_VALUE& v, std::initializer_list<float> items, bool asIntegers)
{
    v.Clear();
    v.Reset(TYPE_LIST);
    for (float item : items) {
        SCRIPT_VALUE value;
        if (asIntegers)
            value.SetInteger(int32_t(item));
        else
            value.SetFloat(item);
        v.GetList()->AddLast(value);
    }
}

// The fast ways of the rows (taken by the run loop in place of their
// functions): what the functions do, or declined with nothing changed.
TEST_F(HashMapTest, FastWaysOfTheRowsDoWhatTheirFunctionsDo)
{
    Manager().SetStress(false);
    const auto row = [](const char* name) -> const NATIVE_ROW& {
        uint32_t i = 0;
        while (HashMapNatives[i].name && std::strcmp(HashMapNatives[i].name, name) != 0)
            ++i;
        return HashMapNatives[i];
    };
    const NATIVE_ROW& add = row("_Add");
    const NATIVE_ROW& get = row("_Get");
    const NATIVE_ROW& count = row("_Count");
    ASSERT_TRUE(add.fast && get.fast && count.fast);
    ASSERT_TRUE(AddIntKey(0, 0));  // the first add through the function builds the key index
    SCRIPT_VALUE k, v;
    // The next whole numbers, 1 to 19, with numbers and one boolean: added
    // in order, across chunks.
    for (int32_t i = 1; i < 20; ++i) {
        Int(k, i);
        if (i == 5)
            v.Clear(), v.SetBoolean(1);
        else
            Int(v, 10 * i);
        EXPECT_TRUE(add.fast(&Map(), &k, &v, Main().result)) << i;
    }
    std::vector<int32_t> expected(20);
    for (int32_t i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(Keys(), expected);
    EXPECT_EQ(Map().EntryAt(5)->value.type, TYPE_BOOLEAN);
    EXPECT_EQ(Map().EntryAt(19)->value.GetInteger(), 190);

    // Declined, nothing changed: not the next whole number, a float, a text
    // value, a key present, or every allocation collecting.
    struct CASE {
        const char* what;
        std::function<void(SCRIPT_VALUE&, SCRIPT_VALUE&)> make;
        bool stress;
    };
    const CASE declined[] = {
        {"a later number", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Int(key, 21), Int(value, 1); }, false},
        {"a negative number", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Int(key, -1), Int(value, 1); }, false},
        {"the next number as a float", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Float(key, 20.0f), Int(value, 1); },
         false},
        {"a text value", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Int(key, 20), Text(value, "x"); }, false},
        {"a key present", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Int(key, 3), Int(value, 1); }, false},
        {"stress", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Int(key, 20), Int(value, 1); }, true},
    };
    for (const CASE& c : declined) {
        SCOPED_TRACE(c.what);
        c.make(k, v);
        Manager().SetStress(c.stress);
        const uint32_t used = Manager().GetUsed();
        const uint32_t collections = Manager().GetCollectionCount();
        EXPECT_FALSE(add.fast(&Map(), &k, &v, Main().result));
        Manager().SetStress(false);
        EXPECT_EQ(Map().GetCount(), 20u);
        EXPECT_EQ(Manager().GetUsed(), used);
        EXPECT_EQ(Manager().GetCollectionCount(), collections);
    }

    // Short of room for a chunk and an entry (the chunk of key 24 is full):
    // declined without a collection; the function then collects and adds.
    for (int32_t i = 20; i < 24; ++i)
        ASSERT_TRUE(AddIntKey(i, i));
    FillArenaWithGarbage(100);
    const uint32_t collections = Manager().GetCollectionCount();
    Int(k, 24), Int(v, 240);
    EXPECT_FALSE(add.fast(&Map(), &k, &v, Main().result));
    EXPECT_EQ(Manager().GetCollectionCount(), collections);
    EXPECT_EQ(Map().GetCount(), 24u);
    SCRIPT_VALUE arguments[2];
    Int(arguments[0], 24), Int(arguments[1], 240);
    EXPECT_TRUE(add.function(arguments, &Main(), &Map()));
    EXPECT_EQ(Manager().GetCollectionCount(), collections + 1);
    EXPECT_EQ(Map().GetCount(), 25u);

    // Reads and the count: the fast way's result is the function's.
    SCRIPT_VALUE key;
    const std::function<void(SCRIPT_VALUE&)> keys[] = {
        [](SCRIPT_VALUE& x) { Int(x, 0); },     [](SCRIPT_VALUE& x) { Int(x, 5); },
        [](SCRIPT_VALUE& x) { Int(x, 24); },    [](SCRIPT_VALUE& x) { Int(x, 25); },
        [](SCRIPT_VALUE& x) { Float(x, 7.0f); }, [](SCRIPT_VALUE& x) { Float(x, 7.5f); },
        [](SCRIPT_VALUE& x) { Text(x, "7"); },
    };
    for (const auto& make : keys) {
        make(key);
        SCRIPT_VALUE fast;
        EXPECT_TRUE(get.fast(&Map(), &key, nullptr, fast));
        SCRIPT_VALUE byFunction[1];
        byFunction[0].Assign(key);
        ASSERT_TRUE(get.function(byFunction, &Main(), &Map()));
        EXPECT_EQ(fast.type, Main().result.type);
        EXPECT_TRUE(fast.Equals(Main().result));
    }
    SCRIPT_VALUE counted;
    EXPECT_TRUE(count.fast(&Map(), nullptr, nullptr, counted));
    EXPECT_EQ(counted.GetInteger(), 25);

    // _IsKeyExist as its function answers; _Set replaces the value of a key
    // present (7.0 is key 7) and declines a missing one, changing nothing.
    const NATIVE_ROW& exists = row("_IsKeyExist");
    const NATIVE_ROW& set = row("_Set");
    ASSERT_TRUE(exists.fast && set.fast);
    for (const auto& make : keys) {
        make(key);
        SCRIPT_VALUE fast;
        EXPECT_TRUE(exists.fast(&Map(), &key, nullptr, fast));
        SCRIPT_VALUE byFunction[1];
        byFunction[0].Assign(key);
        ASSERT_TRUE(exists.function(byFunction, &Main(), &Map()));
        EXPECT_EQ(fast.type, TYPE_BOOLEAN);
        EXPECT_EQ(fast.GetBoolean(), Main().result.GetBoolean());
    }
    Float(k, 7.0f), Text(v, "seven");
    EXPECT_TRUE(set.fast(&Map(), &k, &v, Main().result));
    ASSERT_EQ(Map().EntryAt(7)->value.type, TYPE_STRING);
    EXPECT_EQ(Utf8(*Map().EntryAt(7)->value.GetString()), "seven");
    Int(k, 25), Int(v, 1);
    EXPECT_FALSE(set.fast(&Map(), &k, &v, Main().result));
    EXPECT_EQ(Map().GetCount(), 25u);
    EXPECT_FALSE(Map().HasKey(k));
}

// The fast way of "_Add" with text keys: the entries, the blocks taken
// (two chunks opened behind the first, an entry a key) and the values read
// back, before and after a collection, are the function's; a key present,
// a list value, the stress switch and an arena short of room for the entry
// are declined with nothing changed, and the function then collects and
// adds.
TEST_F(HashMapTest, FastAddOfTextKeysDoesWhatTheFunctionDoes)
{
    Manager().SetStress(false);
    const NATIVE_ROW* add = nullptr;
    for (uint32_t i = 0; HashMapNatives[i].name; ++i)
        if (std::strcmp(HashMapNatives[i].name, "_Add") == 0)
            add = &HashMapNatives[i];
    ASSERT_TRUE(add && add->fast);
    const auto name = [](int32_t i) { return "key " + std::to_string(i); };
    // Values by i % 3: an integer, a boolean, a text.
    const auto make = [](SCRIPT_VALUE& value, int32_t i) {
        if (i % 3 == 0)
            Int(value, 10 * i);
        else if (i % 3 == 1)
            value.Clear(), value.SetBoolean(i % 2);
        else
            Text(value, ("value " + std::to_string(i)).c_str());
    };
    const auto check = [&](int32_t count) {
        ASSERT_EQ(Map().GetCount(), uint32_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const HASHMAP::ENTRY* entry = Map().EntryAt(uint32_t(i));
            ASSERT_EQ(entry->key.type, TYPE_STRING) << i;
            EXPECT_STREQ(entry->key.GetString()->ToUtf8().get(), name(i).c_str()) << i;
            SCRIPT_VALUE arguments[1];
            Text(arguments[0], name(i).c_str());
            ASSERT_TRUE(Call("_Get", arguments)) << i;
            SCRIPT_VALUE expected;
            make(expected, i);
            EXPECT_TRUE(Main().result.Equals(expected)) << i;
            EXPECT_EQ(Main().result.type, expected.type) << i;
        }
    };
    const uint32_t used = Manager().GetUsed();
    const uint64_t nextId = Manager().GetNextId();
    const uint32_t collections = Manager().GetCollectionCount();
    constexpr int32_t kAdds = 20;
    for (int32_t i = 0; i < kAdds; ++i) {
        SCRIPT_VALUE k, v;
        Text(k, name(i).c_str());
        make(v, i);
        SCRIPT_LOCKED locked;
        EXPECT_TRUE(add->fast(&Map(), &k, &v, Main().result)) << i;
    }
    EXPECT_EQ(Manager().GetCollectionCount(), collections);
    EXPECT_EQ(Manager().GetNextId(), nextId + 2 + kAdds);
    EXPECT_EQ(Manager().GetUsed(), used + 2 * (VALUE_CHUNK::kArenaSize + MEMORY_MANAGER::kBlockOverhead) +
                                       kAdds * (HASHMAP::ENTRY::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
    check(kAdds);
    Manager().Collect();
    check(kAdds);

    struct CASE {
        const char* what;
        std::function<void(SCRIPT_VALUE&, SCRIPT_VALUE&)> make;
        bool stress;
    };
    const CASE declined[] = {
        {"a key present", [&](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Text(key, name(3).c_str()), Int(value, 1); },
         false},
        {"a list value", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Text(key, "new"), ListOf(value, {1}, true); },
         false},
        {"stress", [](SCRIPT_VALUE& key, SCRIPT_VALUE& value) { Text(key, "new"), Int(value, 1); }, true},
    };
    for (const CASE& c : declined) {
        SCOPED_TRACE(c.what);
        SCRIPT_VALUE k, v;
        c.make(k, v);
        Manager().SetStress(c.stress);
        const uint32_t usedBefore = Manager().GetUsed();
        const uint64_t idBefore = Manager().GetNextId();
        const uint32_t collectionsBefore = Manager().GetCollectionCount();
        {
            SCRIPT_LOCKED locked;
            EXPECT_FALSE(add->fast(&Map(), &k, &v, Main().result));
        }
        Manager().SetStress(false);
        EXPECT_EQ(Map().GetCount(), uint32_t(kAdds));
        EXPECT_EQ(Manager().GetUsed(), usedBefore);
        EXPECT_EQ(Manager().GetNextId(), idBefore);
        EXPECT_EQ(Manager().GetCollectionCount(), collectionsBefore);
    }

    // Room for an entry but not for a chunk: the last chunk (of keys 16 to
    // 23) has room, so the entry alone is taken, without a collection.
    FillArenaWithGarbage(100);
    const uint32_t collectionsBefore = Manager().GetCollectionCount();
    SCRIPT_VALUE arguments[2];
    Text(arguments[0], name(kAdds).c_str());
    make(arguments[1], kAdds);
    {
        SCRIPT_LOCKED locked;
        EXPECT_TRUE(add->fast(&Map(), &arguments[0], &arguments[1], Main().result));
    }
    EXPECT_EQ(Manager().GetCollectionCount(), collectionsBefore);
    check(kAdds + 1);
    // Short of room for the entry: declined without a collection; the
    // function then collects and adds.
    FillArenaWithGarbage(40);
    Text(arguments[0], name(kAdds + 1).c_str());
    make(arguments[1], kAdds + 1);
    {
        SCRIPT_LOCKED locked;
        EXPECT_FALSE(add->fast(&Map(), &arguments[0], &arguments[1], Main().result));
    }
    EXPECT_EQ(Manager().GetCollectionCount(), collectionsBefore);
    EXPECT_EQ(Map().GetCount(), uint32_t(kAdds + 1));
    EXPECT_TRUE(add->function(arguments, &Main(), &Map()));
    EXPECT_EQ(Manager().GetCollectionCount(), collectionsBefore + 1);
    check(kAdds + 2);
}

// Keys that the language's equality calls equal are one key whatever their
// types: numbers by value (1 = 1.0, 0 = -0.0, an integer and the float it
// converts to), lists item by item, NIL and unset alike; others are not.
TEST_F(HashMapTest, EqualKeysOfDifferentTypesAreOneKey)
{
    struct CASE {
        const char* name;
        void (*stored)(SCRIPT_VALUE&);
        void (*probe)(SCRIPT_VALUE&);
        bool equal;
    };
    const CASE cases[] = {
        {"1 and 1.0", [](SCRIPT_VALUE& v) { Int(v, 1); }, [](SCRIPT_VALUE& v) { Float(v, 1.0f); }, true},
        {"2.0 and 2", [](SCRIPT_VALUE& v) { Float(v, 2.0f); }, [](SCRIPT_VALUE& v) { Int(v, 2); }, true},
        {"2.5 and 2", [](SCRIPT_VALUE& v) { Float(v, 2.5f); }, [](SCRIPT_VALUE& v) { Int(v, 2); }, false},
        {"-0.0 and 0", [](SCRIPT_VALUE& v) { Float(v, -0.0f); }, [](SCRIPT_VALUE& v) { Int(v, 0); }, true},
        // 16777217 has no float of its own: it converts to 16777216.0.
        {"16777217 and 16777216.0", [](SCRIPT_VALUE& v) { Int(v, 16777217); },
         [](SCRIPT_VALUE& v) { Float(v, 16777216.0f); }, true},
        {"[1 2] and [1.0 2.0]", [](SCRIPT_VALUE& v) { ListOf(v, {1, 2}, true); },
         [](SCRIPT_VALUE& v) { ListOf(v, {1, 2}, false); }, true},
        {"[1 2] and [1 2 3]", [](SCRIPT_VALUE& v) { ListOf(v, {1, 2}, true); },
         [](SCRIPT_VALUE& v) { ListOf(v, {1, 2, 3}, true); }, false},
        {"[] and []", [](SCRIPT_VALUE& v) { ListOf(v, {}, true); }, [](SCRIPT_VALUE& v) { ListOf(v, {}, false); }, true},
        {"\"ab\" and \"ab\"", [](SCRIPT_VALUE& v) { Text(v, "ab"); }, [](SCRIPT_VALUE& v) { Text(v, "ab"); }, true},
        {"\"ab\" and \"aB\"", [](SCRIPT_VALUE& v) { Text(v, "ab"); }, [](SCRIPT_VALUE& v) { Text(v, "aB"); }, false},
        {"\"3\" and 3", [](SCRIPT_VALUE& v) { Text(v, "3"); }, [](SCRIPT_VALUE& v) { Int(v, 3); }, false},
        {"nil and unset", [](SCRIPT_VALUE& v) { v.Clear(), v.Reset(TYPE_NIL); }, [](SCRIPT_VALUE& v) { v.Clear(); },
         true},
        {"true and 1", [](SCRIPT_VALUE& v) { v.Clear(), v.SetBoolean(1); }, [](SCRIPT_VALUE& v) { Int(v, 1); },
         false},
        {"false and false", [](SCRIPT_VALUE& v) { v.Clear(), v.SetBoolean(0); },
         [](SCRIPT_VALUE& v) { v.Clear(), v.SetBoolean(0); }, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        keep->value.Clear();
        keep->value.SetObject(CreateHashMap());
        for (int i = 100; i < 120; ++i)
            ASSERT_TRUE(AddIntKey(i, i));
        SCRIPT_VALUE stored, probe, value;
        c.stored(stored);
        c.probe(probe);
        ASSERT_EQ(stored.Equals(probe), c.equal) << "the case itself";
        value.SetInteger(-7);
        ASSERT_TRUE(Map().AddEntry(stored, value, &Main()));
        EXPECT_EQ(Map().HasKey(probe), c.equal);
        EXPECT_EQ(Map().GetValue(probe)->type == TYPE_NUMERIC && Map().GetValue(probe)->GetInteger() == -7, c.equal);
        EXPECT_EQ(Map().AddEntry(probe, value, &Main()), !c.equal);
        EXPECT_EQ(Map().GetCount(), c.equal ? 21u : 22u);
    }
}

// The dictionary stores a copy of a list key: changing the list afterwards
// changes neither the key nor what finds it.
TEST_F(HashMapTest, AListKeyChangedAfterInsertionKeepsItsEntry)
{
    SCRIPT_VALUE key, value;
    ListOf(key, {1, 2}, true);
    value.SetInteger(5);
    ASSERT_TRUE(Map().AddEntry(key, value, &Main()));
    SCRIPT_VALUE three;
    three.SetInteger(3);
    key.GetList()->AddLast(three);
    EXPECT_FALSE(Map().HasKey(key));
    SCRIPT_VALUE original;
    ListOf(original, {1, 2}, false);
    EXPECT_EQ(Map().GetValue(original)->GetInteger(), 5);
    EXPECT_EQ(Map().EntryAt(0)->key.GetList()->Count(), 2u);
}

// An entry's key changed in place is found by its new key; two entries made
// equal that way are found first by the earlier one, as the walk in order
// finds them.
TEST_F(HashMapTest, AnEntryKeyChangedInPlaceIsFoundByItsNewKey)
{
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(AddIntKey(i, i * 10));
    SCRIPT_VALUE k;
    Int(k, 5);
    ASSERT_TRUE(Map().EntryAt(1)->SetField(0, &k, &Main()));  // key 2 becomes 5
    EXPECT_FALSE(Map().HasKey((Int(k, 2), k)));
    EXPECT_EQ(Map().GetValue((Int(k, 5), k))->GetInteger(), 20);  // the entry at 1 comes first
    EXPECT_TRUE(Map().RemoveKey(k));
    EXPECT_EQ(Map().GetValue(k)->GetInteger(), 50);
    EXPECT_EQ(Map().IndexOfKey(k), 3);
    EXPECT_TRUE(Map().RemoveKey(k));
    EXPECT_FALSE(Map().HasKey(k));
    EXPECT_EQ(Map().GetCount(), 18u);
    EXPECT_EQ(Keys(), (std::vector<int32_t>{1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// Removing an entry by its place leaves the key index in step.
TEST_F(HashMapTest, RemovalByPlaceLeavesTheIndexInStep)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(AddIntKey(i * 7, i));
    SCRIPT_VALUE k;
    Text(k, "t");
    ASSERT_TRUE(Map().AddEntry(k, k, &Main()));
    EXPECT_TRUE(Map().HasKey((Int(k, 14), k)));
    ASSERT_TRUE(Map().RemoveItem(2));   // key 14
    ASSERT_TRUE(Map().RemoveItem(11));  // key "t"
    EXPECT_FALSE(Map().HasKey(k));
    EXPECT_FALSE(Map().HasKey((Text(k, "t"), k)));
    EXPECT_EQ(Map().GetValue((Int(k, 21), k))->GetInteger(), 3);
    EXPECT_TRUE(AddIntKey(14, 99));
    EXPECT_EQ(Map().GetValue((Int(k, 14), k))->GetInteger(), 99);
}

// A NaN equals every number, so a dictionary holding one finds it for any
// number, and refuses any other number as a new key.
TEST_F(HashMapTest, ANaNKeyEqualsEveryNumber)
{
    SCRIPT_VALUE nan, value, k;
    Float(nan, std::nanf(""));
    Int(value, 1);
    ASSERT_TRUE(Map().AddEntry(nan, value, &Main()));
    EXPECT_EQ(Map().GetValue((Int(k, 7), k))->GetInteger(), 1);
    EXPECT_FALSE(Map().AddEntry((Float(k, 2.5f), k), value, &Main()));
    EXPECT_TRUE(Map().AddEntry((Text(k, "x"), k), value, &Main()));
    EXPECT_TRUE(Map().RemoveKey((Int(k, 0), k)));  // removes the NaN
    EXPECT_TRUE(Map().AddEntry((Int(k, 3), k), value, &Main()));
    EXPECT_FALSE(Map().HasKey((Int(k, 7), k)));
    EXPECT_TRUE(Map().HasKey((Float(k, 3.0f), k)));
}

// Objects as keys: found again after collections have moved them; a key
// cleared by a process drop is then an unset key.
TEST_F(HashMapTest, ObjectAndProcessKeysFollowCollectionsAndDrops)
{
    constexpr int kObjects = 12;
    for (int i = 0; i < kObjects; ++i) {
        NewInArena<HOLDER>();  // garbage before each, so every key moves
        SCRIPT_LOCKED locked;
        SCRIPT_VALUE key, value;
        key.SetObject(NewInArena<HOLDER>());
        value.SetInteger(i);
        Main().Push(key);  // held while the add allocates
        ASSERT_TRUE(Map().AddEntry(Main().values[0], value, &Main()));
        Main().Pop(1);
    }
    HOLDER onHeap;
    SCRIPT_VALUE heapKey, value;
    heapKey.SetObject(&onHeap);
    Int(value, 100);
    ASSERT_TRUE(Map().AddEntry(heapKey, value, &Main()));
    SCRIPT_VALUE process;
    process.SetProcessID(AsProcess(&g_processes[0]));
    Int(value, 200);
    ASSERT_TRUE(Map().AddEntry(process, value, &Main()));
    Manager().Collect();
    for (int i = 0; i < kObjects; ++i) {
        SCRIPT_VALUE probe;
        probe.SetObject(Map().EntryAt(uint32_t(i))->key.GetObject());  // where the object is now
        EXPECT_EQ(Map().GetValue(probe)->GetInteger(), i);
    }
    EXPECT_EQ(Map().GetValue(heapKey)->GetInteger(), 100);
    EXPECT_EQ(Map().GetValue(process)->GetInteger(), 200);
    Manager().DropProcess(AsProcess(&g_processes[0]));
    EXPECT_FALSE(Map().HasKey(process));
    SCRIPT_VALUE nil;
    nil.Reset(TYPE_NIL);
    EXPECT_EQ(Map().GetValue(nil)->GetInteger(), 200);
}

// Many keys of two kinds, collections that move everything, removals
// across the chain: lookups, positions and order stay those of a walk.
TEST_F(HashMapTest, ManyKeysThroughCollectionsAndRemovals)
{
    keep.reset();
    RestartWithArena(MEMORY_MANAGER::kDefaultSize);
    keep = std::make_unique<FIRST_REFERENCE_DATA>();
    keep->value.SetObject(CreateHashMap());
    const int n = kStress ? 120 : 12000;
    SCRIPT_VALUE k, v;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(AddIntKey(2 * i, i));
        ASSERT_TRUE(Map().AddEntry((Text(k, ("k" + std::to_string(i)).c_str()), k), (Int(v, -i), v), &Main()));
        if (i % 1000 == 999) {
            for (int g = 0; g < 50; ++g)
                NewInArena<HOLDER>();
            Manager().Collect();
        }
    }
    ASSERT_EQ(Map().GetCount(), uint32_t(2 * n));
    // Remove every third number key.
    for (int i = 0; i < n; i += 3)
        ASSERT_TRUE(Map().RemoveKey((Float(k, float(2 * i)), k)));
    int mismatches = 0;
    for (int i = 0; i < n; ++i) {
        const SCRIPT_VALUE* number = Map().GetValue((Int(k, 2 * i), k));
        mismatches += (i % 3 == 0) ? number->type != TYPE_NONE : number->GetInteger() != i;
        mismatches += Map().HasKey((Int(k, 2 * i + 1), k));
        mismatches += Map().GetValue((Text(k, ("k" + std::to_string(i)).c_str()), k))->GetInteger() != -i;
    }
    EXPECT_EQ(mismatches, 0);
    // Order: the survivors in insertion order.
    std::vector<int32_t> expected;
    for (int i = 0; i < n; ++i)
        if (i % 3 != 0)
            expected.push_back(2 * i);
    std::vector<int32_t> numbers;
    for (uint32_t i = 0; i < Map().GetCount(); ++i)
        if (Map().EntryAt(i)->key.type == TYPE_NUMERIC)
            numbers.push_back(Map().EntryAt(i)->key.GetInteger());
    EXPECT_EQ(numbers, expected);
    // Position of the last number key: after every text key but the last.
    EXPECT_EQ(Map().IndexOfKey((Int(k, 2 * (n - 1)), k)), int32_t(Map().GetCount()) - 2);
}

// The whole-number index keeps copies of number values: every way a value
// changes shows in the next _Get, in this dictionary and in another one
// holding the same entry; removals, in-place key changes, collections and
// a save and load leave every answer that of the entries.
TEST_F(HashMapTest, ValuesReadThroughTheIndexFollowEveryChange)
{
    // Keys 0 .. 19 with values 10 * key.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(AddIntKey(i, 10 * i));
    SCRIPT_VALUE key[1], pair[2];
    auto get = [&](int32_t k) -> const SCRIPT_VALUE& {
        Int(key[0], k);
        EXPECT_TRUE(Call("_Get", key));
        return Main().result;
    };
    EXPECT_EQ(get(5).GetInteger(), 50);
    EXPECT_TRUE(get(5).IsInteger());

    // _Set of the dictionary.
    Int(pair[0], 5);
    Float(pair[1], 2.5f);
    ASSERT_TRUE(Call("_Set", pair));
    EXPECT_FALSE(get(5).IsInteger());
    EXPECT_EQ(get(5).GetFloat(), 2.5f);
    EXPECT_EQ(get(4).GetInteger(), 40);

    // The entry's _SetValue, then its value field set as a script sets it.
    SCRIPT_VALUE value[1];
    Int(value[0], -6);
    ASSERT_TRUE(Call("_SetValue", value, Map().EntryAt(6)));
    EXPECT_EQ(get(6).GetInteger(), -6);
    Text(value[0], "seven");
    ASSERT_TRUE(Map().EntryAt(7)->SetField(1, &value[0], &Main()));
    ASSERT_EQ(get(7).type, TYPE_STRING);
    EXPECT_TRUE(get(7).Equals(value[0]));
    Int(value[0], 77);
    ASSERT_TRUE(Map().EntryAt(7)->SetField(1, &value[0], &Main()));
    EXPECT_EQ(get(7).GetInteger(), 77);

    // A second dictionary holding the entry of key 10 (as its key 10): a
    // change through either dictionary shows in both.
    FIRST_REFERENCE_DATA other;
    other.value.SetObject(CreateHashMap());
    auto otherMap = [&] { return static_cast<HASHMAP*>(other.value.GetObject()); };
    for (int i = 0; i < 10; ++i) {
        SCRIPT_VALUE k, v;
        k.SetInteger(i);
        v.SetInteger(1000 + i);
        ASSERT_TRUE(otherMap()->AddEntry(k, v, &Main()));
    }
    value[0].Clear();
    value[0].SetObject(Map().EntryAt(10));
    Main().Push(value[0]);  // held while the add may collect
    value[0].Clear();
    ASSERT_TRUE(otherMap()->Add(Main().values[0], &Main()));
    Main().Pop(1);
    auto otherGet = [&](int32_t k) -> const SCRIPT_VALUE& {
        Int(key[0], k);
        EXPECT_TRUE(CallOn(*otherMap(), "_Get", key));
        return Main().result;
    };
    EXPECT_EQ(otherGet(10).GetInteger(), 100);
    EXPECT_EQ(otherGet(9).GetInteger(), 1009);
    Int(pair[0], 10);
    Int(pair[1], 11);
    ASSERT_TRUE(Call("_Set", pair));
    EXPECT_EQ(otherGet(10).GetInteger(), 11);
    EXPECT_EQ(get(10).GetInteger(), 11);
    Int(pair[1], 12);
    ASSERT_TRUE(otherMap()->SetValue(pair[0], pair[1]));
    EXPECT_EQ(get(10).GetInteger(), 12);
    EXPECT_EQ(otherGet(10).GetInteger(), 12);

    // Removal, then the key added again with another value.
    Int(key[0], 3);
    ASSERT_TRUE(Call("_Remove", key));
    EXPECT_EQ(get(3).type, TYPE_NONE);
    ASSERT_TRUE(AddIntKey(3, 33));
    EXPECT_EQ(get(3).GetInteger(), 33);

    // The key of the entry of key 4 (at 3 since 3 left) changed in place to
    // 400.
    Int(value[0], 400);
    ASSERT_TRUE(Map().EntryAt(3)->SetField(0, &value[0], &Main()));
    EXPECT_EQ(get(4).type, TYPE_NONE);
    EXPECT_EQ(get(400).GetInteger(), 40);

    // Collections moving every entry: garbage before, a collection, and
    // every value as worked out above.
    for (int g = 0; g < 30; ++g)
        NewInArena<HOLDER>();
    Manager().Collect();
    // Keys in order: 0 1 2 400 5 .. 19 3 (3 removed and added last).
    const int32_t expected[20][2] = {{0, 0},    {1, 10},   {2, 20},   {400, 40}, {5, -1},   {6, -6},   {7, 77},
                                     {8, 80},   {9, 90},   {10, 12},  {11, 110}, {12, 120}, {13, 130}, {14, 140},
                                     {15, 150}, {16, 160}, {17, 170}, {18, 180}, {19, 190}, {3, 33}};
    auto check = [&](HASHMAP& map) {
        for (const auto& kv : expected) {
            SCOPED_TRACE(kv[0]);
            Int(key[0], kv[0]);
            EXPECT_TRUE(CallOn(map, "_Get", key));
            const SCRIPT_VALUE& read = Main().result;
            if (kv[0] == 5)
                EXPECT_EQ(read.GetFloat(), 2.5f);
            else
                EXPECT_EQ(read.GetInteger(), kv[1]);
        }
    };
    check(Map());

    // A save and load round trip gives the same answers.
    IO_MEM out;
    ASSERT_TRUE(Map().Save(out, nullptr));
    FIRST_REFERENCE_DATA loaded;
    loaded.value.SetObject(CreateHashMap());
    ASSERT_NE(loaded.value.GetObject()->Load(out, &Main()), nullptr);
    check(*static_cast<HASHMAP*>(loaded.value.GetObject()));
}

// After an entry changed behind the index's back, reads go through the
// entries until the index has paid for taking its copies again; the answers
// never differ, before or after, and later changes show at once.
TEST_F(HashMapTest, ValueCopiesTakenAgainAfterChangesStayTrue)
{
    constexpr int n = 40;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(AddIntKey(i, i));
    SCRIPT_VALUE key[1], value[1];
    auto get = [&](int32_t k) {
        Int(key[0], k);
        EXPECT_TRUE(Call("_Get", key));
        return Main().result.GetInteger();
    };
    // A text value first (never copied), then numbers changed through the
    // entries, each followed by more reads than the dictionary holds.
    Text(value[0], "t");
    ASSERT_TRUE(Map().EntryAt(0)->SetField(1, &value[0], &Main()));
    for (int round = 1; round <= 3; ++round) {
        Int(value[0], -round);
        ASSERT_TRUE(Call("_SetValue", value, Map().EntryAt(uint32_t(round))));
        long sum = 0;
        for (int pass = 0; pass < 3; ++pass)
            for (int i = 1; i < n; ++i)
                sum += get(i);
        // 1 .. 39 sum to 780; keys 1 .. round now hold -1 .. -round
        // instead of 1 .. round: each such key counts 2k less.
        // So one pass sums 780 - round * (round + 1).
        EXPECT_EQ(sum, 3 * (780 - round * (round + 1))) << round;
        Int(key[0], 0);
        EXPECT_TRUE(Call("_Get", key));
        EXPECT_EQ(Main().result.type, TYPE_STRING);
    }
}

// Entries that own a text or a list (as key or value) are destroyed when
// they die, whatever way they came to own it; entries that own nothing die
// quietly. A leak or a double release shows under the sanitizers; the
// answers before each collection are worked out by hand.
TEST_F(HashMapTest, EntriesThatOwnTextsOrListsAreReleasedWhenTheyDie)
{
    SCRIPT_VALUE k, v, arg[1];
    // 0: number -> text by _Set; 1: text -> number by _Set; 2: number ->
    // list by the entry's _SetValue; 3: a list key; 4: a number key changed
    // in place to a text; 5: stays a number.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(AddIntKey(i, i));
    ASSERT_TRUE(Map().SetValue((Int(k, 0), k), (Text(v, "zero"), v)));
    ASSERT_TRUE(Map().SetValue((Int(k, 1), k), (Text(v, "one"), v)));
    ASSERT_TRUE(Map().SetValue((Int(k, 1), k), (Int(v, 11), v)));
    ListOf(arg[0], {2, 2}, true);
    ASSERT_TRUE(Call("_SetValue", arg, Map().EntryAt(2)));
    ListOf(k, {3, 3}, true);
    ASSERT_TRUE(Map().AddEntry(k, (Int(v, 33), v), &Main()));
    Text(arg[0], "four");
    ASSERT_TRUE(Map().EntryAt(4)->SetField(0, &arg[0], &Main()));
    Manager().Collect();
    EXPECT_TRUE(Map().GetValue((Int(k, 0), k))->Equals((Text(v, "zero"), v)));
    EXPECT_EQ(Map().GetValue((Int(k, 1), k))->GetInteger(), 11);
    EXPECT_EQ(Map().GetValue((Int(k, 2), k))->GetList()->Count(), 2u);
    EXPECT_EQ(Map().GetValue((ListOf(k, {3, 3}, false), k))->GetInteger(), 33);
    EXPECT_EQ(Map().GetValue((Text(k, "four"), k))->GetInteger(), 4);
    EXPECT_EQ(Map().GetValue((Int(k, 5), k))->GetInteger(), 5);
    // A save and load round trip of entries owning texts and lists.
    IO_MEM out;
    ASSERT_TRUE(Map().Save(out, nullptr));
    {
        FIRST_REFERENCE_DATA loaded;
        loaded.value.SetObject(CreateHashMap());
        ASSERT_NE(loaded.value.GetObject()->Load(out, &Main()), nullptr);
        EXPECT_TRUE(static_cast<HASHMAP*>(loaded.value.GetObject())
                        ->GetValue((Int(k, 0), k))
                        ->Equals((Text(v, "zero"), v)));
    }
    // Everything dies: the loaded copy, then the dictionary.
    Manager().Collect();
    keep->value.Clear();
    Manager().Collect();
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

// Adding keys 0, 1, 2 ... until the small arena is full: the add that
// fails leaves the dictionary as it was (every earlier key readable, no
// empty chunk left at the end), and a later key of another kind fails too.
TEST_F(HashMapTest, AnAddThatFindsTheArenaFullLeavesTheDictionaryAsItWas)
{
    int32_t added = 0;
    while (AddIntKey(added, 3 * added))
        ++added;
    ASSERT_GT(added, 8);
    EXPECT_EQ(Map().GetCount(), uint32_t(added));
    // Chunks of 8 entries, each counting 136 bytes: no empty one behind.
    EXPECT_EQ(Map().GetSize(), 136u * uint32_t((added + 7) / 8));
    SCRIPT_VALUE k, arg[1];
    int mismatches = 0;
    for (int32_t i = 0; i < added; ++i) {
        Int(arg[0], i);
        EXPECT_TRUE(Call("_Get", arg));
        mismatches += Main().result.GetInteger() != 3 * i;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(Map().HasKey((Int(k, added), k)));
    EXPECT_FALSE(Map().AddEntry((Float(k, 0.5f), k), k, &Main()));
    EXPECT_EQ(Map().GetCount(), uint32_t(added));
}

// A whole number added ahead of the array goes to the table: adding it
// again once the array has grown up to it fails, whether or not the caller
// holds the script lock.
TEST_F(HashMapTest, AWholeNumberAheadOfTheArrayIsNotAddedTwice)
{
    for (const bool locked : {false, true}) {
        keep->value.Clear();
        keep->value.SetObject(CreateHashMap());
        std::unique_ptr<SCRIPT_LOCKED> lock(locked ? new SCRIPT_LOCKED() : nullptr);
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(AddIntKey(i, i));
        SCRIPT_VALUE k, v, arg[1];
        ASSERT_TRUE(Map().AddEntry((Int(k, 5), k), (Text(v, "five"), v), &Main()));
        EXPECT_TRUE(AddIntKey(3, 3));
        EXPECT_TRUE(AddIntKey(4, 4));
        EXPECT_FALSE(AddIntKey(5, 55));
        EXPECT_EQ(Map().GetCount(), 6u);
        Int(arg[0], 5);
        EXPECT_TRUE(Call("_Get", arg));
        ASSERT_EQ(Main().result.type, TYPE_STRING);
        EXPECT_STREQ(Main().result.GetString()->ToUtf8().get(), "five");
        EXPECT_TRUE(AddIntKey(6, 6));
        EXPECT_FALSE(AddIntKey(6, 66));
        EXPECT_EQ(Keys(), (std::vector<int32_t>{0, 1, 2, 5, 3, 4, 6}));
        int32_t sum = 0;
        for (int32_t i = 0; i <= 6; ++i)
            if (i != 5) {
                Int(arg[0], i);
                EXPECT_TRUE(Call("_Get", arg));
                sum += Main().result.GetInteger();
            }
        EXPECT_EQ(sum, 0 + 1 + 2 + 3 + 4 + 6) << locked;
    }
}

// Values added under the next whole number keep the words a copy gives
// them: integers and floats whole, a boolean its low byte alone; reads give
// the same words back, the first read and every later one.
TEST_F(HashMapTest, AppendedPlainValuesReadBackWordForWord)
{
    struct CASE {
        int8_t type;
        uintptr_t a, b;        // the source's words
        uintptr_t storedA, storedB;  // what the entry holds
    };
    const CASE cases[] = {
        {TYPE_NUMERIC, 1, 7, 1, 7},
        {TYPE_NUMERIC, 1, 0xFFFFFFFDu, 1, 0xFFFFFFFDu},  // -3
        {TYPE_NUMERIC, 0, 0x40200000u, 0, 0x40200000u},  // 2.5f
        {TYPE_NUMERIC, 0, 0x80000000u, 0, 0x80000000u},  // -0.0f
        {TYPE_BOOLEAN, 1, 0, 1, 0},
        {TYPE_BOOLEAN, 0, 0, 0, 0},
        {TYPE_BOOLEAN, 0x12345601u, 77, 1, 0},
    };
    const int32_t n = int32_t(sizeof(cases) / sizeof(cases[0]));
    // Twice round, so that later adds land in a second and third chunk.
    for (int32_t i = 0; i < 2 * n; ++i) {
        const CASE& c = cases[i % n];
        SCRIPT_VALUE k, v;
        v.type = c.type;
        v.a = c.a;
        v.b = c.b;
        ASSERT_TRUE(Map().AddEntry((Int(k, i), k), v, &Main()));
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < 2 * n; ++i) {
            const CASE& c = cases[i % n];
            const HASHMAP::ENTRY* entry = Map().EntryAt(uint32_t(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->key.type, TYPE_NUMERIC);
            EXPECT_EQ(entry->key.a, 1u);
            EXPECT_EQ(entry->key.b, uintptr_t(i));
            EXPECT_EQ(entry->value.type, c.type) << i;
            EXPECT_EQ(entry->value.a, c.storedA) << i;
            EXPECT_EQ(entry->value.b, c.storedB) << i;
            EXPECT_EQ(entry->value.flags, 0u) << i;
            SCRIPT_VALUE arg[1];
            Int(arg[0], i);
            ASSERT_TRUE(Call("_Get", arg));
            EXPECT_EQ(Main().result.type, c.type) << i;
            EXPECT_EQ(Main().result.a, c.storedA) << i;
            if (c.type == TYPE_NUMERIC) {
                EXPECT_EQ(Main().result.b, c.storedB) << i;
            }
        }
}

// Whole numbers 0 to 69 appended by each way a dictionary takes them (the
// fast way of _Add, which needs room without a collection, and the add
// with and without the script lock) leave the same blocks: the first
// chunk, then each entry behind the chunk it opens (every 8th, some while
// the dense array's page is full, at 8, 16, 32 and 64, some while it has
// room), ids in that order, entries and following chunks marked to die
// quietly, the same values and the same saved bytes; removals then leave
// the same order. Under the stress switch the fast way declines, changing
// nothing.
TEST_F(HashMapTest, EveryWayOfAppendingWholeNumbersBuildsTheSameBlocks)
{
    constexpr int32_t kAdds = 70;
    constexpr int32_t kChunks = (kAdds + 7) / 8;
    std::vector<uint8_t> firstSaved;
    enum class WAY { kInRoom, kHeld, kAny };
    for (const WAY way : {WAY::kInRoom, WAY::kHeld, WAY::kAny}) {
        keep.reset();
        RestartWithArena(64 * 1024);
        Manager().SetStress(false);
        keep = std::make_unique<FIRST_REFERENCE_DATA>();
        keep->value.SetObject(CreateHashMap());
        const uint64_t firstId = Map().GetId();
        const uint32_t collections = Manager().GetCollectionCount();
        for (int32_t i = 0; i < kAdds; ++i) {
            SCRIPT_VALUE k, v;
            Int(k, i);
            if (i % 3 == 2)
                v.SetBoolean(i % 2);
            else if (i % 3 == 1)
                v.SetFloat(0.5f * float(i));
            else
                Int(v, -i);
            std::unique_ptr<SCRIPT_LOCKED> lock(way != WAY::kAny ? new SCRIPT_LOCKED() : nullptr);
            if (way == WAY::kInRoom) {
                // The index is built by the first add through the function.
                ASSERT_TRUE(i == 0 ? Map().AddEntry(k, v, &Main()) : Map().AppendWholeInRoom(k, v)) << i;
            } else {
                ASSERT_TRUE(Map().AddEntry(k, v, &Main())) << i;
            }
        }
        EXPECT_EQ(Manager().GetCollectionCount(), collections);
        // Blocks in address order: the first chunk, then for each i a new
        // chunk when i is a multiple of 8 past 0, then entry i.
        std::vector<NATIVE_OBJECT*> blocks;
        Manager().ForEachObject([&](NATIVE_OBJECT* object) { blocks.push_back(object); });
        ASSERT_EQ(blocks.size(), size_t(kChunks + kAdds));
        EXPECT_EQ(blocks[0], &Map());
        EXPECT_EQ(Map().GetFlags(), 0u);  // the first chunk has its index to free
        size_t at = 1;
        for (int32_t i = 0; i < kAdds; ++i) {
            if (i > 0 && i % 8 == 0) {
                EXPECT_STREQ(blocks[at]->GetClassName(), "Dictionnary");
                EXPECT_EQ(blocks[at]->GetId(), firstId + at);
                EXPECT_EQ(blocks[at]->GetFlags(), NATIVE_OBJECT::kQuietDeath) << i;
                ++at;
            }
            EXPECT_EQ(blocks[at], Map().EntryAt(uint32_t(i))) << i;
            EXPECT_EQ(blocks[at]->GetId(), firstId + at) << i;
            EXPECT_EQ(blocks[at]->GetFlags(), NATIVE_OBJECT::kQuietDeath) << i;
            ++at;
        }
        EXPECT_EQ(Manager().GetUsed(), kChunks * (VALUE_CHUNK::kArenaSize + MEMORY_MANAGER::kBlockOverhead) +
                                           kAdds * (HASHMAP::ENTRY::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
        // The saved form is the same whichever way built the dictionary.
        IO_MEM saved;
        ASSERT_TRUE(Map().Save(saved, nullptr));
        if (way == WAY::kInRoom)
            firstSaved = Bytes(saved);
        else
            EXPECT_EQ(Bytes(saved), firstSaved);
        // The values, through the entries and through _Get, before and after
        // a collection that moves everything behind some garbage.
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < kAdds; ++i) {
                const SCRIPT_VALUE& value = Map().EntryAt(uint32_t(i))->value;
                SCRIPT_VALUE arg[1];
                ASSERT_TRUE(Call("_Get", (Int(arg[0], i), arg)));
                for (const SCRIPT_VALUE* read : {&value, static_cast<const SCRIPT_VALUE*>(&Main().result)}) {
                    if (i % 3 == 2) {
                        ASSERT_EQ(read->type, TYPE_BOOLEAN) << i;
                        EXPECT_EQ(read->a, uintptr_t(i % 2)) << i;
                    } else if (i % 3 == 1) {
                        ASSERT_EQ(read->type, TYPE_NUMERIC) << i;
                        EXPECT_FLOAT_EQ(read->GetFloat(), 0.5f * float(i)) << i;
                    } else {
                        ASSERT_EQ(read->type, TYPE_NUMERIC) << i;
                        EXPECT_EQ(read->GetInteger(), -i) << i;
                    }
                }
            }
            FIRST_REFERENCE_DATA garbage;
            garbage.value.SetObject(CreateHashMap());
            garbage.value.Clear();
            Manager().Collect();
        }
        EXPECT_EQ(Map().GetCount(), uint32_t(kAdds));
        // Removals, of the first entry of a chunk opened while the dense
        // array had room (24) and of the last entry, keep the order of the
        // others; the next whole number, 70, then goes at the end.
        SCRIPT_VALUE removed;
        ASSERT_TRUE(Map().RemoveKey((Int(removed, 24), removed)));
        ASSERT_TRUE(Map().RemoveKey((Int(removed, kAdds - 1), removed)));
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < kAdds - 1; ++i)
            if (i != 24)
                expected.push_back(i);
        EXPECT_EQ(Keys(), expected);
        EXPECT_TRUE(AddIntKey(kAdds, 1));
        expected.push_back(kAdds);
        EXPECT_EQ(Keys(), expected);
    }
    // Under the stress switch the fast way declines and leaves everything.
    Manager().SetStress(true);
    SCRIPT_LOCKED locked;
    const uint64_t nextId = Manager().GetNextId();
    SCRIPT_VALUE k, v;
    EXPECT_FALSE(Map().AppendWholeInRoom((Int(k, kAdds + 1), k), (Int(v, 1), v)));
    EXPECT_EQ(Map().GetCount(), uint32_t(kAdds - 1));  // two removed, one added
    EXPECT_EQ(Manager().GetNextId(), nextId);
    Manager().SetStress(kStress);
}

// A collection keeps alive and rebases whatever an entry holds, in its key,
// its value or its on-change value, entry by entry within one chunk, while
// entries holding only numbers are kept as well; garbage dies.
TEST_F(HashMapTest, ACollectionKeepsAndRebasesWhatEachEntryHolds)
{
    enum class HELD { kNothing, kValue, kKey, kOnChange, kText };
    const HELD kinds[] = {HELD::kNothing, HELD::kValue, HELD::kNothing, HELD::kKey,
                          HELD::kOnChange, HELD::kText, HELD::kNothing, HELD::kValue,
                          HELD::kOnChange, HELD::kNothing};
    const int32_t n = int32_t(sizeof(kinds) / sizeof(kinds[0]));
    int garbage = 0;
    const int destroyedBefore = HOLDER::destroyed;
    STRING text("kept");
    for (int32_t i = 0; i < n; ++i) {
        NewInArena<HOLDER>();  // garbage before each, so everything moves
        ++garbage;
        SCRIPT_LOCKED locked;
        SCRIPT_VALUE key, value;
        Int(key, i);
        Int(value, 1000 + i);
        if (kinds[i] == HELD::kValue || kinds[i] == HELD::kKey || kinds[i] == HELD::kOnChange) {
            HOLDER* holder = NewInArena<HOLDER>();
            holder->held.SetInteger(100 + i);
            (kinds[i] == HELD::kKey ? key : value).Clear();
            (kinds[i] == HELD::kKey ? key : value).SetObject(holder);
        } else if (kinds[i] == HELD::kText) {
            value.Clear();
            value.SetStringCopy(&text);
        }
        Main().Push(key);  // held while the add allocates
        Main().Push(value);
        ASSERT_TRUE(Map().AddEntry(Main().values[0], Main().values[1], &Main()));
        if (kinds[i] == HELD::kOnChange) {
            // The value goes to the entry's on-change value instead.
            HASHMAP::ENTRY* entry = Map().EntryAt(uint32_t(i));
            entry->OnChange().SetObject(entry->value.GetObject());
            Int(value, 1000 + i);
            entry->ReplaceValue(value);
        }
        Main().Pop(2);
    }
    for (int round = 0; round < 2; ++round) {
        Manager().Collect();
        for (int32_t i = 0; i < n; ++i) {
            const HASHMAP::ENTRY* entry = Map().EntryAt(uint32_t(i));
            ASSERT_NE(entry, nullptr) << i;
            const SCRIPT_VALUE* held = nullptr;
            switch (kinds[i]) {
            case HELD::kNothing:
                EXPECT_EQ(entry->value.GetInteger(), 1000 + i) << i;
                break;
            case HELD::kValue: held = &entry->value; break;
            case HELD::kKey: held = &entry->key; break;
            case HELD::kOnChange:
                held = &entry->OnChange();
                EXPECT_EQ(entry->value.GetInteger(), 1000 + i) << i;
                break;
            case HELD::kText:
                ASSERT_EQ(entry->value.type, TYPE_STRING) << i;
                EXPECT_EQ(Utf8(*entry->value.GetString()), "kept") << i;
                break;
            }
            if (held) {
                ASSERT_EQ(held->type, TYPE_OBJECT) << i;
                EXPECT_TRUE(Manager().Holds(held->GetObject())) << i;
                EXPECT_EQ(static_cast<HOLDER*>(held->GetObject())->held.GetInteger(), 100 + i) << i;
            }
            if (kinds[i] != HELD::kKey) {
                SCRIPT_VALUE key;
                EXPECT_EQ(Map().FindEntry((Int(key, i), key)), entry) << i;
            }
        }
        // Every garbage holder made so far is gone, no held one.
        EXPECT_EQ(HOLDER::destroyed, destroyedBefore + garbage) << round;
        NewInArena<HOLDER>();  // more garbage: the next round moves everything again
        ++garbage;
    }
}

} // namespace
