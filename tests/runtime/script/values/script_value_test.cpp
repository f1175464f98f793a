// Script values: ownership of copies, stores, equality, printed forms and
// saved bytes, each as a table of cases worked out from the value rules.
#include <cmath>
#include <limits>
#include <memory>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/script/script_fixture.h"

namespace {

// Checks the tagged script value against tables of expected results. The copy, equality, printing
// and saving tests name a value by KIND, let WORLD::Make build it from a shared owned text and
// list, run the operation under test and compare type, flags, text or bytes with the row. A WORLD
// has to outlive the reference values it makes, since they point into its text and list. Kinds
// that use an object need WORLD::object set before Make, with a FIRST_REFERENCE_DATA holding that
// object. Further tests cover refused stores, number comparison and wrapping, malformed input to
// Load, dropped processes and reading single units of a text.
class ScriptValueTest : public ScriptTest {};

// Names a starting state, which is finer than a type. Owned and Ref kinds share a type and differ
// in who holds the text or list. Nil, None and NullObject are three states: TYPE_NIL, unset, and
// TYPE_OBJECT with a null pointer.
enum class KIND { Nil, None, Int, Float, True, False, OwnedString, RefString, OwnedList, RefList, Function, BoundFunction, Process, Object, NullObject };

// Owners that reference values refer to, and an object to bind.
struct WORLD {
    SCRIPT_VALUE text;  // owned "hi"
    SCRIPT_VALUE list;  // owned [1 "a"]
    // Stays null unless a test sets it. The printing and saving tests leave it so, and their
    // tables have no Object or BoundFunction row.
    NATIVE_OBJECT* object = nullptr;

    WORLD()
    {
        STRING hi("hi");
        // The text is copied, so it outlives the local STRING, which dies when the constructor
        // ends.
        text.SetStringCopy(&hi);
        list.Reset(TYPE_LIST);
        SCRIPT_VALUE one, a;
        one.SetInteger(1);
        STRING at("a");
        a.SetStringCopy(&at);
        list.GetList()->AddLast(one);
        list.GetList()->AddLast(a);
    }

    void Make(SCRIPT_VALUE& v, KIND kind)
    {
        // Stores refuse a value that already holds another type, so v has to be unset before the
        // switch.
        v.Clear();
        switch (kind) {
        case KIND::Nil: v.Reset(TYPE_NIL); break;
        // Clear has already left v at TYPE_NONE, which is this kind.
        case KIND::None: break;
        case KIND::Int: v.SetInteger(5); break;
        case KIND::Float: v.SetFloat(1.0f); break;
        case KIND::True: v.SetBoolean(1); break;
        case KIND::False: v.SetBoolean(0); break;
        // Assigning from an owner makes a second owned text, so v does not share with the world.
        case KIND::OwnedString: v.Assign(text); break;
        // v now points at the world's own text and must not be used after the world is gone.
        case KIND::RefString: v.AssignReference(text); break;
        case KIND::OwnedList: v.Assign(list); break;
        case KIND::RefList: v.AssignReference(list); break;
        case KIND::Function: v.SetFunction(nullptr, AsFunction(&g_functions[0])); break;
        case KIND::BoundFunction: v.SetFunction(object, AsFunction(&g_functions[0])); break;
        case KIND::Process: v.SetProcessID(AsProcess(&g_processes[0])); break;
        case KIND::Object: v.SetObject(object); break;
        // SetObject(nullptr) would give TYPE_NIL; SetObjectPointer keeps TYPE_OBJECT around the
        // null.
        case KIND::NullObject: v.SetObjectPointer(nullptr); break;
        }
    }
};

// The four ways to fill a target. For texts and lists, Assign copies an owner but shares a
// reference, AssignCopy gives an owned copy, AssignReference gives a reference, and MoveFrom hands
// over the word with its ownership and unsets the source.
enum class OP { Assign, AssignCopy, AssignReference, MoveFrom };

struct COPY_CASE {
    KIND source;
    OP op;
    int8_t type;
    bool reference;
    // Compared for texts and lists alone; rows of other types carry false here and are not checked
    // for it.
    bool aliases;  // the target holds the source's very text or list
    bool sourceUnset;
};

TEST_F(ScriptValueTest, CopiesFollowTheOwnershipTable)
{
    // A moved owner aliases without being a reference: the target takes over the same text and the
    // source no longer holds it. A null object becomes TYPE_NIL through Assign but stays
    // TYPE_OBJECT through MoveFrom.
    const COPY_CASE cases[] = {
        {KIND::OwnedString, OP::Assign, TYPE_STRING, false, false, false},
        {KIND::OwnedString, OP::AssignCopy, TYPE_STRING, false, false, false},
        {KIND::OwnedString, OP::AssignReference, TYPE_STRING, true, true, false},
        {KIND::OwnedString, OP::MoveFrom, TYPE_STRING, false, true, true},
        {KIND::RefString, OP::Assign, TYPE_STRING, true, true, false},
        {KIND::RefString, OP::AssignCopy, TYPE_STRING, false, false, false},
        {KIND::RefString, OP::AssignReference, TYPE_STRING, true, true, false},
        {KIND::RefString, OP::MoveFrom, TYPE_STRING, true, true, true},
        {KIND::OwnedList, OP::Assign, TYPE_LIST, false, false, false},
        {KIND::OwnedList, OP::AssignCopy, TYPE_LIST, false, false, false},
        {KIND::OwnedList, OP::AssignReference, TYPE_LIST, true, true, false},
        {KIND::OwnedList, OP::MoveFrom, TYPE_LIST, false, true, true},
        {KIND::RefList, OP::Assign, TYPE_LIST, true, true, false},
        {KIND::RefList, OP::AssignCopy, TYPE_LIST, false, false, false},
        {KIND::RefList, OP::AssignReference, TYPE_LIST, true, true, false},
        {KIND::RefList, OP::MoveFrom, TYPE_LIST, true, true, true},
        {KIND::Int, OP::Assign, TYPE_NUMERIC, false, false, false},
        {KIND::Float, OP::AssignCopy, TYPE_NUMERIC, false, false, false},
        {KIND::True, OP::AssignReference, TYPE_BOOLEAN, false, false, false},
        {KIND::Int, OP::MoveFrom, TYPE_NUMERIC, false, false, true},
        {KIND::Function, OP::Assign, TYPE_FUNCTION, false, false, false},
        {KIND::Process, OP::AssignCopy, TYPE_PROCESSID, false, false, false},
        {KIND::Object, OP::AssignReference, TYPE_OBJECT, false, false, false},
        {KIND::Object, OP::MoveFrom, TYPE_OBJECT, false, false, true},
        {KIND::Nil, OP::Assign, TYPE_NIL, false, false, false},
        {KIND::NullObject, OP::Assign, TYPE_NIL, false, false, false},
        {KIND::NullObject, OP::MoveFrom, TYPE_OBJECT, false, false, true},
    };
    WORLD world;
    // Has to come before the first Make of an Object row, which stores this pointer.
    world.object = CreateVector();
    FIRST_REFERENCE_DATA keep;  // the object stays alive through the test
    keep.value.SetObject(world.object);
    for (const COPY_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << " op " << int(c.op));
        SCRIPT_VALUE source, target;
        world.Make(source, c.source);
        // Taken before the operation because MoveFrom unsets the source, after which its word
        // could no longer be compared.
        const uintptr_t sourceWord = source.a;
        const int8_t sourceType = source.type;
        switch (c.op) {
        case OP::Assign: EXPECT_TRUE(target.Assign(source)); break;
        case OP::AssignCopy: EXPECT_TRUE(target.AssignCopy(source)); break;
        case OP::AssignReference: target.AssignReference(source); break;
        case OP::MoveFrom: target.MoveFrom(source); break;
        }
        EXPECT_EQ(target.type, c.type);
        EXPECT_EQ(target.IsReference(), c.reference);
        if (c.type == TYPE_STRING || c.type == TYPE_LIST) {
            EXPECT_EQ(target.a == sourceWord, c.aliases);
        }
        EXPECT_EQ(source.type == TYPE_NONE, c.sourceUnset);
        if (!c.sourceUnset) {
            EXPECT_EQ(source.type, sourceType);
        }
        // Whatever happened, both sides still print the same text.
        if (!c.sourceUnset && c.type != TYPE_NIL) {
            EXPECT_TRUE(target.Equals(source));
        }
    }
    // The owners are intact: references never took them over.
    EXPECT_EQ(Utf8(world.text.ToString()), "hi");
    // Source and target have died in each round by now. Had a reference freed what it pointed to,
    // the text or the two list items would be damaged here.
    EXPECT_EQ(world.list.GetList()->Count(), 2u);
}

TEST_F(ScriptValueTest, StoresRefuseOtherTypesAndChangeNothing)
{
    SCRIPT_VALUE text;
    STRING hi("hi");
    text.SetStringCopy(&hi);
    SCRIPT_VALUE reference;
    reference.AssignReference(text);
    struct STORE {
        const char* name;
        // A plain function pointer is enough, as none of the lambdas captures anything.
        bool (*apply)(SCRIPT_VALUE&);
    };
    // Every store here offers something other than a text to a value holding a text reference.
    // SetObject gets null, which turns an unset value into NIL but is refused here as well.
    const STORE stores[] = {
        {"SetInteger", [](SCRIPT_VALUE& v) { return v.SetInteger(3); }},
        {"SetFloat", [](SCRIPT_VALUE& v) { return v.SetFloat(3.5f); }},
        {"SetBoolean", [](SCRIPT_VALUE& v) { return v.SetBoolean(1); }},
        {"SetObject", [](SCRIPT_VALUE& v) { return v.SetObject(nullptr); }},
        {"SetProcessID", [](SCRIPT_VALUE& v) { return v.SetProcessID(AsProcess(&g_processes[0])); }},
        {"SetFunction", [](SCRIPT_VALUE& v) { return v.SetFunction(nullptr, AsFunction(&g_functions[0])); }},
        {"Assign", [](SCRIPT_VALUE& v) {
             SCRIPT_VALUE five;
             five.SetInteger(5);
             return v.Assign(five);
         }},
    };
    // One reference goes through all the stores without being rebuilt, so a store that changed it
    // would also upset the rounds after it.
    for (const STORE& store : stores) {
        SCOPED_TRACE(store.name);
        EXPECT_FALSE(store.apply(reference));
        EXPECT_EQ(reference.type, TYPE_STRING);
        EXPECT_TRUE(reference.IsReference());
        // Compares pointers, not characters: the reference must still point at the very text owned
        // by the other value.
        EXPECT_EQ(reference.GetString(), text.GetString());
    }
    // Clearing the reference leaves the referred text alive.
    reference.Clear();
    EXPECT_EQ(reference.type, TYPE_NONE);
    EXPECT_EQ(Utf8(text.ToString()), "hi");
    SCRIPT_VALUE unset;
    unset.Clear();
    EXPECT_EQ(unset.type, TYPE_NONE);
    // Reset takes a type to start the value with; TYPE_NONE is not one, and unsetting is done by
    // Clear.
    EXPECT_FALSE(unset.Reset(TYPE_NONE));
}

TEST_F(ScriptValueTest, NullObjectsAndProcessStores)
{
    // The same null gives two types, TYPE_NIL through SetObject and TYPE_OBJECT through
    // SetObjectPointer, although the second also prints as "nil".
    SCRIPT_VALUE nil, pointer;
    EXPECT_TRUE(nil.SetObject(nullptr));
    EXPECT_EQ(nil.type, TYPE_NIL);
    EXPECT_TRUE(pointer.SetObjectPointer(nullptr));
    EXPECT_EQ(pointer.type, TYPE_OBJECT);
    EXPECT_EQ(Utf8(pointer.ToString()), "nil");
    SCRIPT_VALUE process;
    process.SetProcessID(AsProcess(&g_processes[0]));
    EXPECT_FALSE(process.SetProcessID(AsProcess(&g_processes[1])));  // only an unset value takes one
}

// The test tries both orders of a pair, so a row is needed in one order only.
struct EQUAL_CASE {
    KIND x;
    KIND y;
    bool equal;
};

TEST_F(ScriptValueTest, EqualityFollowsTheLanguage)
{
    WORLD world;
    world.object = CreateVector();
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(world.object);
    // Unset equals NIL, yet NIL does not equal false. The object bound to a function does not
    // count, so the bound and unbound forms of one function are equal. Int and Float differ here
    // by value, 5 against 1.0, not by their number form.
    const EQUAL_CASE cases[] = {
        {KIND::Nil, KIND::None, true},         {KIND::None, KIND::None, true},
        {KIND::Nil, KIND::Nil, true},          {KIND::Nil, KIND::False, false},
        {KIND::True, KIND::True, true},        {KIND::True, KIND::False, false},
        {KIND::OwnedString, KIND::RefString, true}, {KIND::OwnedList, KIND::RefList, true},
        {KIND::Function, KIND::BoundFunction, true}, {KIND::Object, KIND::Object, true},
        {KIND::Object, KIND::Nil, false},      {KIND::Process, KIND::Process, true},
        {KIND::Int, KIND::Float, false},       {KIND::Int, KIND::OwnedString, false},
    };
    for (const EQUAL_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << " vs " << int(c.y));
        SCRIPT_VALUE x, y;
        world.Make(x, c.x);
        world.Make(y, c.y);
        EXPECT_EQ(x.Equals(y), c.equal);
        EXPECT_EQ(y.Equals(x), c.equal);
    }
    // Numbers: 1 equals 1.0; other functions differ; lists compare item by item.
    SCRIPT_VALUE one, oneFloat, two;
    one.SetInteger(1);
    oneFloat.SetFloat(1.0f);
    two.SetInteger(2);
    EXPECT_TRUE(one.Equals(oneFloat));
    EXPECT_FALSE(one.Equals(two));
    SCRIPT_VALUE f0, f1;
    f0.SetFunction(nullptr, AsFunction(&g_functions[0]));
    f1.SetFunction(nullptr, AsFunction(&g_functions[1]));
    EXPECT_FALSE(f0.Equals(f1));
    SCRIPT_VALUE longer;
    // world.list is an owner, so this is a separate copy. Adding to it gives [1 "a" 1] and leaves
    // the world's list at two items.
    longer.Assign(world.list);
    longer.GetList()->AddLast(one);
    EXPECT_FALSE(longer.Equals(world.list));
    SCRIPT_VALUE unknown;
    unknown.Reset(TYPE_UNKNOWN);
    // TYPE_UNKNOWN equals nothing, not even the same value object.
    EXPECT_FALSE(unknown.Equals(unknown));
}

TEST_F(ScriptValueTest, NumberComparisons)
{
    struct CASE {
        bool integer;
        float value;
        int32_t withInteger;
        // The result is a code, not a sign: 1 for equal, 2 when the value is greater than the
        // operand, 3 when it is less.
        int expected;
    };
    // Fractions are not cut before comparing: 2.5 against 2 gives 2 (greater), where truncation
    // would have given 1 (equal).
    const CASE cases[] = {
        {true, 5, 5, 1}, {true, 6, 5, 2}, {true, 4, 5, 3},
        {false, 2.5f, 2, 2}, {false, 1.5f, 2, 3}, {false, 2.0f, 2, 1},
    };
    for (const CASE& c : cases) {
        SCRIPT_VALUE v;
        if (c.integer)
            v.SetInteger(int32_t(c.value));
        else
            v.SetFloat(c.value);
        EXPECT_EQ(v.CompareInteger(c.withInteger), c.expected);
        SCRIPT_VALUE other;
        other.SetInteger(c.withInteger);
        EXPECT_EQ(v.CompareNumber(other), c.expected);
    }
    SCRIPT_VALUE nan, one;
    nan.SetFloat(std::numeric_limits<float>::quiet_NaN());
    one.SetInteger(1);
    // A NaN on either side yields 1, the code for equal, although IEEE comparison holds NaN equal
    // to nothing. Callers cannot use this code to rule out a NaN.
    EXPECT_EQ(nan.CompareFloat(1.0f), 1);
    EXPECT_EQ(one.CompareFloat(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(one.CompareFloat(0.5f), 2);
}

TEST_F(ScriptValueTest, IntegerArithmeticWrapsAt32Bits)
{
    // Signed overflow is undefined in plain C++, so script arithmetic goes through these helpers,
    // which keep the low 32 bits. For example, 65536 * 65536 is 2^32, whose low 32 bits are 0.
    EXPECT_EQ(ScriptAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(ScriptSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(ScriptMul(65536, 65536), 0);
    EXPECT_EQ(ScriptMul(-3, 7), -21);
    SCRIPT_VALUE big;
    big.SetFloat(1e20f);
    // Conversion from float does not wrap as the arithmetic does: 1e20 is held at INT32_MAX.
    EXPECT_EQ(big.AsInteger(), INT32_MAX);
    SCRIPT_VALUE negative;
    negative.SetFloat(-2.7f);
    // Truncation is toward zero; rounding down would give -3.
    EXPECT_EQ(negative.AsInteger(), -2);
}

struct PRINT_CASE {
    KIND kind;
    const char* text;
    // Null skips the check. The list row needs that because its description contains an id known
    // only at run time; it is checked after the loop.
    const char* described;  // between "TYPE " U+0001 and U+0001
    const char* separated;  // with "<" and ">"
};

TEST_F(ScriptValueTest, PrintedForms)
{
    WORLD world;
    // An unset value prints "NONE" on its own but nothing at all in the separated form. A list
    // runs its items together as "1a", while the separated form wraps each item and adds blanks
    // and brackets around the whole.
    const PRINT_CASE cases[] = {
        {KIND::Nil, "nil", "nil", "<nil>"},
        {KIND::None, "NONE", "NONE", ""},
        {KIND::Int, "5", "5", "<5>"},
        {KIND::Float, "1.000000", "1.000000", "<1.000000>"},
        {KIND::True, "true", "true", "<true>"},
        {KIND::False, "false", "false", "<false>"},
        {KIND::OwnedString, "hi", "hi", "<hi>"},
        {KIND::OwnedList, "1a", nullptr, " [ <1><a> ] "},
        {KIND::Function, "Run", "Run", "<Run>"},
        {KIND::Process, "ProcA", "ProcA", "<ProcA>"},
        {KIND::NullObject, "nil", "nil", "<nil>"},
    };
    const STRING open("<"), close(">");
    for (const PRINT_CASE& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SCRIPT_VALUE v;
        world.Make(v, c.kind);
        EXPECT_EQ(Utf8(v.ToString()), c.text);
        if (c.described) {
            // The U+0001 marks stand in literals of their own because a hex escape swallows every
            // hex digit after it: "\x01false" would read the "fa" as part of the number.
            EXPECT_EQ(Utf8(v.Describe()), std::string(GetTypeName(v.type)) + " \x01" + c.described + "\x01");
        }
        EXPECT_EQ(Utf8(v.ToSeparatedString(open, close)), c.separated);
    }
    // An empty text is described as a blank.
    SCRIPT_VALUE empty;
    empty.Reset(TYPE_STRING);
    EXPECT_EQ(Utf8(empty.Describe()), "STRING \x01 \x01");
    // A list shows its id and its items between blanks.
    SCRIPT_VALUE list;
    list.Assign(world.list);
    EXPECT_EQ(Utf8(list.Describe()),
              "LIST \x01@" + std::to_string(list.GetList()->GetId()) + " [  1  a  ] \x01");
    // Unknown and invalid types print nothing.
    SCRIPT_VALUE unknown;
    unknown.Reset(TYPE_UNKNOWN);
    // The result is a null pointer, not an empty text, so a caller has to test it before use.
    EXPECT_EQ(unknown.ToString(), nullptr);
    EXPECT_STREQ(GetTypeName(42), "INVALID_TYPE");
    EXPECT_STREQ(GetTypeName(TYPE_PROCESSID), "PROCESSID");
}

TEST_F(ScriptValueTest, ObjectsPrintClassIdAndLogicalSize)
{
    NATIVE_OBJECT* vector = CreateVector();
    ASSERT_NE(vector, nullptr);
    SCRIPT_VALUE v, bound;
    v.SetObject(vector);
    bound.SetFunction(vector, AsFunction(&g_functions[1]));
    // The id halves are printed as signed 32-bit numbers, hence the casts. The low half appears
    // twice, after the dash and after the "@".
    const std::string id = std::to_string(int32_t(vector->GetIdLow()));
    const std::string high = std::to_string(int32_t(vector->GetIdHigh()));
    // 136 is the size of a vector with a single chunk, which an empty vector already has.
    EXPECT_EQ(Utf8(v.ToString()), "Vector:" + high + "-" + id + "@" + id + " Size:136");
    EXPECT_EQ(Utf8(v.Describe()), "OBJECT \x01Vector:" + high + "-" + id + "@" + id + "!136\x01");
    const STRING none;
    // The separated form drops the colon after the class name and puts a blank before the "@".
    EXPECT_EQ(Utf8(v.ToSeparatedString(none, none)), "Vector" + high + "-" + id + " @" + id + " Size:136");
    // A bound function prints the class name of its object, a dot and the function name, without
    // the object's id.
    EXPECT_EQ(Utf8(bound.ToString()), "Vector.Stop");
}

struct SAVE_CASE {
    KIND kind;
    std::vector<uint8_t> bytes;
    bool loadsEqual;  // NIL loads as unset, which still equals NIL
};

TEST_F(ScriptValueTest, SavedBytesAndRoundTrips)
{
    WORLD world;
    // The first byte gives the kind, with 0x11 for integers and 0x01 for floats; numbers follow
    // low byte first, so 1.0f (0x3F800000) ends in 0x80, 0x3F. A text stores its count of 16-bit
    // units, then the units: "hi" is 2, then four bytes. A list stores its count, then its items
    // in this same format. A function stores its zero-ended name, a four-byte process number and a
    // four-byte tag.
    const SAVE_CASE cases[] = {
        {KIND::Int, {0x11, 0x05, 0, 0, 0}, true},
        {KIND::Float, {0x01, 0x00, 0x00, 0x80, 0x3F}, true},
        {KIND::True, {0x02, 0x01}, true},
        {KIND::False, {0x02, 0x00}, true},
        {KIND::Nil, {0x00}, true},
        {KIND::None, {0x09}, true},
        {KIND::NullObject, {0x00}, false},
        {KIND::OwnedString, {0x03, 2, 0, 0, 0, 'h', 0, 'i', 0}, true},
        {KIND::OwnedList, {0x04, 2, 0, 0, 0, 0x11, 1, 0, 0, 0, 0x03, 1, 0, 0, 0, 'a', 0}, true},
        {KIND::Process, {0x06, 0, 0, 0, 0}, true},
        {KIND::Function, {0x05, 'R', 'u', 'n', 0, 0, 0, 0, 0, 0x5F, 0x4C, 0x49, 0x4E}, true},
    };
    for (const SAVE_CASE& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SCRIPT_VALUE v;
        world.Make(v, c.kind);
        IO_MEM out;
        EXPECT_TRUE(v.Save(out, nullptr));
        EXPECT_EQ(Bytes(out), c.bytes);
        FIRST_REFERENCE_DATA loaded;
        EXPECT_TRUE(loaded.value.Load(out, &Main()));
        if (c.loadsEqual) {
            EXPECT_TRUE(loaded.value.Equals(v));
        }
        IO_MEM again;
        loaded.value.Save(again, nullptr);
        // Both kinds save as 0x00, which loads as unset, and an unset value saves as 0x09. Their
        // second save therefore cannot match the first.
        if (c.kind != KIND::Nil && c.kind != KIND::NullObject) {
            EXPECT_EQ(Bytes(again), c.bytes);
        }
    }
    SCRIPT_VALUE unknown;
    unknown.Reset(TYPE_UNKNOWN);
    IO_MEM out;
    EXPECT_FALSE(unknown.Save(out, nullptr));
    // The kind byte is already written when Save reports failure, so a false result does not mean
    // the output is untouched.
    EXPECT_EQ(Bytes(out), std::vector<uint8_t>{0x07});
}

TEST_F(ScriptValueTest, HostileValueBytesAreRefused)
{
    // Rows that get past the kind byte fail at a later step, such as a length of 5 with one unit
    // present, or the valid name "Run" and process 0 followed by a wrong tag.
    const std::vector<std::vector<uint8_t>> hostile = {
        {},                                     // nothing
        {0x07},                                 // UNKNOWN
        {0x0A}, {0x10}, {0x12}, {0xFF},         // no such code
        {0x11, 1, 2},                           // short integer
        {0x01, 0},                              // short float
        {0x02},                                 // short boolean
        {0x03, 5, 0, 0, 0, 'a', 0},             // text shorter than its length
        {0x03, 0xFF, 0xFF, 0xFF, 0xFF},         // huge text length, no units
        {0x04, 3, 0, 0, 0, 0x11, 1, 0, 0, 0},   // list shorter than its count
        {0x04, 0xFF, 0xFF, 0xFF, 0x7F},         // huge count, no items
        {0x05, 'R', 'u', 'n', 0, 9, 0, 0, 0},   // unknown process
        {0x05, 'N', 'o', 0, 0, 0, 0, 0, 0x5F, 0x4C, 0x49, 0x4E},  // no such function
        {0x05, 'R', 'u', 'n', 0, 0, 0, 0, 0, 1, 2, 3, 4},         // wrong tag
        {0x06, 7, 0, 0, 0},                     // unknown process
        {0x08, 'N', 'O', 'P', 'E', 0},          // unknown class
    };
    for (const auto& bytes : hostile) {
        SCOPED_TRACE(testing::Message() << "size " << bytes.size());
        IO_MEM_EXTERNAL in(static_cast<const void*>(bytes.data()), uint32_t(bytes.size()), false);
        FIRST_REFERENCE_DATA loaded;
        EXPECT_FALSE(loaded.value.Load(in, &Main()));
        // A failed load must leave the value unset, with nothing half-read in it.
        EXPECT_EQ(loaded.value.type, TYPE_NONE);
    }
    // Lists nested deeper than the load allows are refused, not recursed into.
    std::vector<uint8_t> deep;
    // Each layer is a list of one item, the next layer: 5 bytes, 500,000 in all. The closing 0x00
    // gives the innermost list its item, so the bytes are well formed and depth is the sole ground
    // for refusal.
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {0x04, 1, 0, 0, 0});
    deep.push_back(0x00);
    IO_MEM_EXTERNAL in(static_cast<const void*>(deep.data()), uint32_t(deep.size()), false);
    FIRST_REFERENCE_DATA loaded;
    EXPECT_FALSE(loaded.value.Load(in, &Main()));
    // So are objects holding objects holding objects ...
    std::vector<uint8_t> nested;
    // A layer is 16 bytes: the object kind, the class name with its zero, the chunk tag and a
    // count of 1, whose item is the next layer.
    for (int i = 0; i < 20000; ++i)
        nested.insert(nested.end(), {0x08, 'V', 'E', 'C', 'T', 'O', 'R', 0, '_', 'T', 'A', 'D', 1, 0, 0, 0});
    IO_MEM_EXTERNAL objects(static_cast<const void*>(nested.data()), uint32_t(nested.size()), false);
    EXPECT_FALSE(loaded.value.Load(objects, &Main()));
    Manager().Collect();
    // Objects created before a load was refused must be reachable from nowhere, so one collection
    // takes them all. The value in loaded is still in scope and must not hold any either.
    EXPECT_EQ(Manager().GetObjectCount(), 0u);
}

TEST_F(ScriptValueTest, DropProcessClearsItsHandlesAndFunctions)
{
    SCRIPT_VALUE list;
    list.Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetProcessID(AsProcess(&g_processes[0]));
    list.GetList()->AddLast(item);
    // The list keeps its own item, so this one can be cleared and reused; without clearing, the
    // store of another type would be refused.
    item.Clear();
    item.SetFunction(nullptr, AsFunction(&g_functions[2]));  // of process 1
    list.GetList()->AddLast(item);
    item.Clear();
    item.SetFunction(nullptr, AsFunction(&g_functions[1]));  // of process 0
    list.GetList()->AddLast(item);
    // Items 0 and 2 belong to process 0 and become unset in place. The list is not shortened, so
    // item 1, a function of process 1, keeps its index.
    list.DropProcess(AsProcess(&g_processes[0]));
    LIST& items = *list.GetList();
    EXPECT_EQ(items.At(0).type, TYPE_NONE);
    EXPECT_EQ(items.At(1).type, TYPE_FUNCTION);
    EXPECT_EQ(items.At(2).type, TYPE_NONE);
    // The walk raises this flag on the list and must lower it again, since DropFunctionsOf walks
    // the same list next.
    EXPECT_EQ(list.flags & SCRIPT_VALUE::kVisitGuard, 0);
    // This works because the drop left item 0 unset; a process handle is not stored over an
    // existing one.
    items.At(0).SetProcessID(AsProcess(&g_processes[1]));
    list.DropFunctionsOf(AsProcess(&g_processes[1]));
    EXPECT_EQ(items.At(0).type, TYPE_PROCESSID);  // handles stay
    EXPECT_EQ(items.At(1).type, TYPE_NONE);
}

TEST_F(ScriptValueTest, StringItemsReadThroughTheValueServices)
{
    SCRIPT_VALUE text;
    STRING abc("abc");
    text.SetStringCopy(&abc);
    ITERATOR* iterator = text.GetIterator();
    ASSERT_NE(iterator, nullptr);
    SCRIPT_VALUE unit;
    EXPECT_TRUE(iterator->GetItemCopy(1, unit, &Main()));
    EXPECT_EQ(Utf8(unit.ToString()), "b");
    // The one-unit text is the receiver's own, so it does not depend on the text being read.
    EXPECT_FALSE(unit.IsReference());
    SCRIPT_VALUE past;
    EXPECT_FALSE(iterator->GetItemCopy(3, past, &Main()));
    // Starts as true so that the check below proves GetItem wrote to it. For index 7 of a
    // three-unit text the flag becomes false and the item is unset, so the type is what tells that
    // nothing was there.
    bool outOfRange = true;
    EXPECT_EQ(iterator->GetItem(7, outOfRange)->type, TYPE_NONE);
    EXPECT_FALSE(outOfRange);
}

} // namespace
