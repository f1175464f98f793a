// The list family in its stack, local and global forms, list creation,
// strings, iterator adds and foreach steps, run from hand-assembled code.
#include <gtest/gtest.h>

#include "runtime/script/objects/native_row.h"
#include "tests/runtime/script/program/byte_code_assembler.h"

namespace {

// Pushes a new list of the given integers.
void PushList(ASSEMBLER& a, std::initializer_list<int32_t> items)
{
    // Each OP_ListAddLast takes the item off the stack and leaves the list on top, so the adds
    // chain. No items at all still leaves a new empty list there.
    a.Op(OP_CreateList);
    for (int32_t item : items)
        a.Int(item).Op(OP_ListAddLast);
}

// One hand-assembled program and the integer it should leave as the result. A negative expected
// value asks only for some integer, and the failure table doesn't read the field at all.
struct LIST_CASE {
    const char* what;
    std::vector<uint8_t> code;
    int32_t expected;
};

}  // namespace

// The tests assemble bytes, hand them to RunCode or Load from the fixture, then look at the
// result, sp and output of the main thread. That state outlives a single run, so loops over
// several programs clear what they are about to check.
class VMListsTest : public ProgramTest {};

TEST_F(VMListsTest, ListFamily)
{
    std::vector<LIST_CASE> cases;
    {
        ASSEMBLER a;  // add first and last, count
        PushList(a, {1, 2});
        // The list grows from 1, 2 to 0, 1, 2, so the count is 3.
        a.Int(0).Op(OP_ListAddFirst).Op(OP_ListCount).Return();
        cases.push_back({"add and count", a.code, 3});
    }
    {
        ASSEMBLER a;
        PushList(a, {10, 20, 30});
        // Indexes start at 0, so 1 picks 20 from 10, 20, 30.
        a.Int(1).Op(OP_ListItem).Return();
        cases.push_back({"item", a.code, 20});
    }
    {
        ASSEMBLER a;  // a reference to an item of a list only the stack owns is a copy
        PushList(a, {10, 20, 30});
        a.Int(2).Op(OP_RefListItem).Return();
        cases.push_back({"reference item", a.code, 30});
    }
    {
        ASSEMBLER a;  // first item after first/last deletions and a set
        PushList(a, {1, 2, 3, 4});
        // 1, 2, 3, 4 loses both ends and becomes 2, 3, then item 1 is set to 9, giving 2, 9. The
        // index is pushed before the new value.
        a.Op(OP_ListDeleteFirst).Op(OP_ListDeleteLast).Int(1).Int(9).Op(OP_ListSetItem);
        // Deleting item 1 leaves the list with just 2. PushTop gives ListCount a list to consume
        // while the first stays below, and Repush 2 then fetches that list from under the count.
        a.Int(1).Op(OP_ListDeleteItem).Op(OP_PushTop).Op(OP_ListCount).Op8(OP_Repush, 2).Int(0);
        // Item 0 is 2 and the count is 1, so Add gives 3. SetResult takes the sum, and the Pop
        // removes the original list, which would otherwise leave sp at 1.
        a.Op(OP_ListItem).Op(OP_Add).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
        cases.push_back({"delete and set: [2] count 1 + item 2", a.code, 3});
    }
    {
        ASSEMBLER a;  // an empty list is left alone by deletions
        a.Op(OP_CreateList).Op(OP_ListDeleteFirst).Op(OP_ListDeleteLast).Op(OP_ListCount).Return();
        cases.push_back({"delete on empty", a.code, 0});
    }
    {
        ASSEMBLER a;  // global forms
        a.Op(OP_CreateList).Op16(OP_SetGlobal, 0);
        // The global forms take only the item from the stack and name the list by its global
        // number. 5, then 6 in front, gives 6, 5.
        a.Int(5).Op16(OP_GlobalListAddLast, 0).Int(6).Op16(OP_GlobalListAddFirst, 0);
        // Adding 7 and deleting the last item cancel out, so the list is 6, 5 again.
        a.Int(7).Op16(OP_GlobalListAddLast, 0).Op16(OP_GlobalListDeleteLast, 0);
        a.Int(2).Op16(OP_GlobalListDeleteItem, 0);  // out of range: removes nothing
        a.Int(0).Int(8).Op16(OP_GlobalListSetItem, 0);
        // Item 0 was replaced by 8 and two items remain, so 8 * 2 is 16. One product checks both
        // the set value and the count.
        a.Int(0).Op16(OP_GlobalListItem, 0).Op16(OP_GlobalListCount, 0).Op(OP_Mul).Return();
        cases.push_back({"global forms: 8 * 2", a.code, 16});
    }
    {
        ASSEMBLER a;  // local forms; local 1 holds the list
        a.Op(OP_PushNil);
        PushList(a, {4});
        a.Op8(OP_SetLocal, 1);
        // From 4 the list becomes 4, 5 and then 3, 4, 5.
        a.Int(5).Op8(OP_LocalListAddLast, 1).Int(3).Op8(OP_LocalListAddFirst, 1);
        // Deleting the first item gives 4, 5, and deleting item 1 leaves 4.
        a.Op8(OP_LocalListDeleteFirst, 1).Int(1).Op8(OP_LocalListDeleteItem, 1);
        // Item 0 changes from 4 to 6, then the last deletion removes it and leaves the list empty.
        a.Int(0).Int(6).Op8(OP_LocalListSetItem, 1).Op8(OP_LocalListDeleteLast, 1);
        a.Op8(OP_LocalListCount, 1).Int(10).Op(OP_Mul).Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
        cases.push_back({"local forms: empty after all", a.code, 0});
    }
    {
        ASSEMBLER a;  // the count of a string is its length
        // String 0 is the "hello" handed to RunCode in the loop below, hence a length of 5.
        a.Op16(OP_PushString, 0).Op(OP_ListCount).Return();
        cases.push_back({"count of a string", a.code, 5});
    }
    {
        ASSEMBLER a;  // foreach summing into g1, loop variable g2
        a.Int(0).Op16(OP_SetGlobal, 1);
        PushList(a, {1, 2, 3});
        // The counter starts at -1 because a step advances it before reading an item, so the first
        // step reads item 0.
        a.Int(-1);
        // The loop starts after the counter is pushed. Jumping back any earlier would push a new
        // -1 on every pass.
        const uint32_t loop = a.Here();
        a.Op16(OP_IterateGlobal, 2);
        // The exit address isn't known yet, so the jump is emitted with a gap that Patch fills
        // once the body has been written.
        const uint32_t exit = a.JumpForward(OP_Jf);
        a.Op16(OP_PushGlobal, 1).Op16(OP_PushGlobal, 2).Op(OP_Add).Op16(OP_SetGlobal, 1);
        a.JumpBack(OP_Jump, loop);
        a.Patch(exit);
        // The list and its counter stay on the stack during the whole loop, so both must be popped
        // before the sum 1 + 2 + 3 = 6 is returned.
        a.Op8(OP_Pop, 2).Op16(OP_PushGlobal, 1).Return();
        cases.push_back({"foreach sum", a.code, 6});
    }
    {
        ASSEMBLER a;  // foreach over an empty list: no body, counter 0
        a.Op(OP_CreateList).Int(-1);
        a.Op16(OP_IterateGlobal, 2);
        const uint32_t exit = a.JumpForward(OP_Jf);
        // Reached only if the step wrongly reports an item; the result would then be 99 instead of
        // 0.
        a.Int(99).Return();
        a.Patch(exit);
        // The failed step has moved the counter from -1 to 0. SetResult takes that counter and the
        // Pop removes the list beneath it.
        a.Op(OP_SetResult).Op8(OP_Pop, 1).Op(OP_Rts);
        cases.push_back({"foreach over nothing", a.code, 0});
    }
    {
        ASSEMBLER a;  // IteratorAdd on a list, then printing
        PushList(a, {1});
        // IteratorAdd uses up the list pushed by PushTop and the 2, which leaves the first list
        // for ToString. ListCount then measures the text.
        a.Op(OP_PushTop).Int(2).Op(OP_IteratorAdd).Op(OP_ToString).Op(OP_ListCount).Return();
        // The -1 means that the length of the printed text is not pinned, only that an integer
        // comes back.
        cases.push_back({"IteratorAdd and ToString", a.code, -1});
    }
    for (const LIST_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        // Without this, the result of the previous case could pass for the result of this one.
        Main().result.Clear();
        ASSERT_TRUE(RunCode(c.code, 3, {"hello"})) << output;
        if (c.expected >= 0) {
            ASSERT_TRUE(Main().result.IsInteger());
            EXPECT_EQ(Main().result.GetInteger(), c.expected);
        } else {
            EXPECT_TRUE(Main().result.IsInteger());
        }
        // Every program must take off all it pushed, whatever its result.
        EXPECT_EQ(Main().sp, 0);
    }
}

TEST_F(VMListsTest, ToStringAndSeparatedString)
{
    ASSEMBLER a;
    PushList(a, {1, 2});
    // String 0 goes before each item and string 1 after it, so 1 and 2 print as <1><2> inside the
    // brackets.
    a.Op16(OP_PushString, 0).Op16(OP_PushString, 1).Op(OP_ToSeparatedString).Return();
    ASSERT_TRUE(RunCode(a.code, 0, {"<", ">"})) << output;
    ASSERT_EQ(Main().result.type, TYPE_STRING);
    EXPECT_EQ(Utf8(*Main().result.GetString()), " [ <1><2> ] ");
    Main().result.Clear();

    ASSEMBLER b;
    b.Int(42).Op(OP_ToString).Return();
    ASSERT_TRUE(RunCode(b.code)) << output;
    ASSERT_EQ(Main().result.type, TYPE_STRING);
    EXPECT_EQ(Utf8(*Main().result.GetString()), "42");
}

TEST_F(VMListsTest, ListFailures)
{
    std::vector<LIST_CASE> failures;
    {
        ASSEMBLER a;
        PushList(a, {1});
        // A negative index is an error and doesn't count from the end.
        a.Int(-1).Op(OP_ListItem).Return();
        failures.push_back({"item -1", a.code, 0});
    }
    {
        ASSEMBLER a;  // the variable form pushes the unset value, then fails
        a.Op(OP_CreateList).Op16(OP_SetGlobal, 0).Int(0).Op16(OP_GlobalListItem, 0).Return();
        failures.push_back({"global item at the count", a.code, 0});
    }
    {
        ASSEMBLER a;
        PushList(a, {1});
        // The stack form fails for an index equal to the count, whereas the global form in
        // ListFamily ignores such an index and carries on.
        a.Int(1).Op(OP_ListDeleteItem).Return();
        failures.push_back({"delete item at the count", a.code, 0});
    }
    {
        ASSEMBLER a;
        a.Op16(OP_PushString, 0).Int(1).Op(OP_ListAddLast).Return();
        failures.push_back({"add to a string", a.code, 0});
    }
    {
        ASSEMBLER a;
        a.Int(3).Op(OP_ListCount).Return();
        failures.push_back({"count of a number", a.code, 0});
    }
    {
        ASSEMBLER a;
        a.Op16(OP_PushString, 0).Int(1).Op(OP_IteratorAdd).Op(OP_Rts);
        failures.push_back({"a string refuses adds", a.code, 0});
    }
    for (const LIST_CASE& c : failures) {
        SCOPED_TRACE(c.what);
        output.clear();
        EXPECT_FALSE(RunCode(c.code, 1, {"hello"}));
        // A refused run must also leave a report in the output, so a bare false is not enough.
        EXPECT_NE(output.find(" nSP = "), std::string::npos) << output;
        // The stack is emptied after a failure too, so the next case starts from sp 0.
        EXPECT_EQ(Main().sp, 0);
    }
}

TEST_F(VMListsTest, SortList)
{
    struct SORT {
        const char* what;
        std::initializer_list<int32_t> items;
        // One more than the parameters the script function sees: 3 goes with the two locals read
        // by the comparison, 2 with a function of one.
        uint8_t parameters;
        bool runs;
        const char* sorted;
    };
    const SORT cases[] = {
        {"three items", {3, 1, 2}, 3, true, "123"},
        {"already sorted", {1, 2, 3, 4}, 3, true, "1234"},
        {"one item only pops the function", {7}, 3, true, "7"},
        {"a function of one parameter fails", {2, 1}, 2, false, ""},
    };
    for (const SORT& c : cases) {
        SCOPED_TRACE(c.what);
        ASSEMBLER a;
        PushList(a, c.items);
        // SortList takes the function and the nil below it and leaves the list, which ToString
        // prints without separators, as in "123".
        a.Op(OP_PushNil).Op16(OP_PushFunction, 0).Op(OP_SortList).Op(OP_ToString).Return();
        // The comparison function lies behind the Return of the main code in the same buffer. Its
        // start is noted here, and its end is the position reached when RunCode is called.
        const uint32_t greater = a.Here();
        a.Op8(OP_PushLocal, 0).Op8(OP_PushLocal, 1).Op(OP_Cmpg).Return();
        output.clear();
        Main().result.Clear();
        EXPECT_EQ(RunCode(a.code, 0, {}, {{"greater", greater, a.Here(), c.parameters}}), c.runs) << output;
        if (c.runs) {
            ASSERT_EQ(Main().result.type, TYPE_STRING);
            EXPECT_EQ(Utf8(*Main().result.GetString()), c.sorted);
        }
        EXPECT_EQ(Main().sp, 0);
        // A sort that fails must also close any frame opened for the comparison.
        EXPECT_EQ(Main().frameCount, 0);
    }
}

namespace {

// The object belongs to the collected arena, so no caller deletes it.
NATIVE_OBJECT* CreateHolder() { return NewInArena<HOLDER>(); }

}  // namespace

TEST_F(VMListsTest, NewObjectsAndFields)
{
    // The two entries differ only in the create function. They are declared outside the loop
    // because each loaded program keeps just their addresses.
    NATIVE_FUNCTION withCreate(nullptr, nullptr, "Holder", CreateHolder, 0);
    NATIVE_FUNCTION withoutCreate(nullptr, nullptr, "Holder", nullptr, 0);
    struct CASE2 {
        const char* what;
        std::vector<uint8_t> code;
        bool runs;
    };
    ASSEMBLER made;
    made.Op16(OP_New, 0).Op(OP_IsObject).Return();
    ASSEMBLER noCreate;
    noCreate.Op16(OP_New, 1).Return();
    // The program gets two natives, numbers 0 and 1, so 2 lies one past the end.
    ASSEMBLER noTable;
    noTable.Op16(OP_New, 2).Return();
    ASSEMBLER noField;  // a holder has no numbered fields
    noField.Op16(OP_New, 0).Op16(OP_GetObjectField, 0).Return();
    ASSEMBLER fieldOfNumber;
    fieldOfNumber.Int(1).Op16(OP_GetObjectField, 0).Return();
    const CASE2 cases[] = {
        {"New makes an object", made.code, true},
        {"a class without a create function", noCreate.code, false},
        {"a native table the program lacks", noTable.code, false},
        {"a field the object refuses", noField.code, false},
        {"a field of a number", fieldOfNumber.code, false},
    };
    for (const CASE2& c : cases) {
        SCOPED_TRACE(c.what);
        // The steps of RunCode are spelled out here because the natives have to be set between
        // loading and running.
        program = Load(BuildProgram(c.code));
        ASSERT_NE(program, nullptr);
        program->natives = {&withCreate, &withoutCreate};
        Main().result.Clear();
        EXPECT_EQ(program->Run(&Main()), c.runs);
        if (c.runs) {
            EXPECT_EQ(Main().result.type, TYPE_BOOLEAN);
            EXPECT_TRUE(Main().result.GetBoolean());
        }
        EXPECT_EQ(Main().sp, 0);
    }
}
