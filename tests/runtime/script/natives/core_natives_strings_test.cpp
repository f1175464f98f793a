// The core natives over texts and lists: sizes, parts, comparison, search,
// the walks that call a script function, concatenation; from scripts and
// by direct calls, with every failure.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include "runtime/script/program/function.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"

namespace {

// Checks the text and list natives in two ways: tables of inputs run through direct calls, and
// small scripts whose printed output is compared as a whole. The tables pin down limits such as
// positions outside a text, while the scripts show how arguments, callbacks and lists behave when
// script code runs in the middle of a native. Tests of the callback walks also compare the
// thread's stack pointer before and after failing calls, because the walks must leave the stack as
// it was.
struct SUB_CASE {
    const char* text;
    int32_t begin;
    int32_t size;
    const char* expected;
};

// The texts are UTF-16 so that a case can hold exact code units, such as 0xFFFF. The expected
// value is exactly -1, 0 or 1, not just a sign.
struct COMPARE_CASE {
    std::u16string a;
    std::u16string b;
    int32_t expected;
};

// The expected index counts from the start of the text, not from position; -1 means the part was
// not found.
struct CONTAINS_CASE {
    const char* text;
    const char* part;
    int32_t position;
    int32_t expected;
};

} // namespace

TEST_F(CoreNativesTest, StringSizeCountsCodeUnits)
{
    // The accented text is 3 units although it takes 5 bytes in UTF-8, and the last case is one
    // character stored as a surrogate pair, so 2 units.
    const struct {
        std::u16string text;
        int32_t size;
    } cases[] = {{u"", 0}, {u"hello", 5}, {u"\u00E9t\u00E9", 3}, {u"\U0001F600", 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Call(core_natives::GetStringSize, ARGS().U(c.text)));
        EXPECT_EQ(Result().GetInteger(), c.size);
    }
    ExpectFails(core_natives::GetStringSize, ARGS().I(5), "a number");
}

TEST_F(CoreNativesTest, SubStringCutsAtBothEnds)
{
    // With begin -2 and size 4, two units fall before the text and 4 - 2 = 2 remain: "he". The
    // smallest begin with the largest size leaves -1, so nothing. With begin 4 and the largest
    // size, begin + size would overflow 32 bits, yet the one unit left must still come back.
    const SUB_CASE cases[] = {
        {"hello", -2, 4, "he"},  // begin below 0 shortens the size by as much
        {"hello", 3, 10, "lo"},  // the part past the end is cut
        {"hello", 1, 3, "ell"},
        {"hello", 0, 5, "hello"},
        {"hello", 5, 2, ""},
        {"hello", 9, 2, ""},
        {"hello", -10, 3, ""},
        {"hello", 2, 0, ""},
        {"hello", 2, -1, ""},
        {"", 0, 3, ""},
        {"hello", -2147483647 - 1, 2147483647, ""},
        {"hello", 4, 2147483647, "o"},
    };
    for (const SUB_CASE& c : cases) {
        ASSERT_TRUE(Call(core_natives::SubString, ARGS().T(c.text).I(c.begin).I(c.size)));
        EXPECT_EQ(ResultText(), c.expected) << c.text << " " << c.begin << " " << c.size;
    }
    // Floats are truncated toward zero.
    ASSERT_TRUE(Call(core_natives::SubString, ARGS().T("hello").F(1.9f).F(2.7f)));
    // 1.9 becomes 1 and 2.7 becomes 2, giving "el"; rounding to the nearest would start at 2 and
    // take "llo".
    EXPECT_EQ(ResultText(), "el");
    ExpectFails(core_natives::SubString, ARGS().I(1).I(0).I(1), "a number for the text");
    ExpectFails(core_natives::SubString, ARGS().T("hello").T("1").I(1), "a text for begin");
    ExpectFails(core_natives::SubString, ARGS().T("hello").I(1).B(true), "a boolean for the size");
}

TEST_F(CoreNativesTest, CompareStringFoldsOnlyAsciiLetters)
{
    // The "[" case fixes the direction of the folding: compared in lower case, a (0x61) would be
    // above "[" and the answer would be -1. The e-acute pair differs as raw units, 0xE9 against
    // 0xC9, so it gives 1.
    const COMPARE_CASE cases[] = {
        {u"abc", u"ABD", -1},
        {u"abc", u"ABC", 0},
        {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},
        {u"\u00E9", u"\u00C9", 1},  // e-acute is not folded to E-acute
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"[", u"a", 1},  // a folds to A (0x41), below [ (0x5B)
        {u"Zebra", u"apple", 1},
        {u"\uFFFF", u"a", 1},  // units compare unsigned
    };
    for (const COMPARE_CASE& c : cases) {
        ASSERT_TRUE(Call(core_natives::CompareString, ARGS().U(c.a).U(c.b)));
        EXPECT_EQ(Result().GetInteger(), c.expected);
    }
    ExpectFails(core_natives::CompareString, ARGS().T("a").I(1), "a number");
}

TEST_F(CoreNativesTest, IsStringContainsSearchesFromThePosition)
{
    const CONTAINS_CASE cases[] = {
        {"hello", "l", 3, 3}, {"hello", "l", 0, 2}, {"hello", "lo", 0, 3}, {"hello", "lo", 4, -1},
        {"hello", "z", 0, -1}, {"hello", "", 2, 2},  {"hello", "hello", 0, 0}, {"hello", "hello!", 0, -1},
        {"hello", "L", 0, -1},  // exact units
    };
    for (const CONTAINS_CASE& c : cases) {
        // A part that is not found is still a successful call with -1 as its result; only a bad
        // position or argument type makes the native fail.
        ASSERT_TRUE(Call(core_natives::IsStringContains, ARGS().T(c.text).T(c.part).I(c.position)));
        EXPECT_EQ(Result().GetInteger(), c.expected) << c.text << " " << c.part << " " << c.position;
    }
}

TEST_F(CoreNativesTest, IsStringContainsRefusesAPositionOutsideTheText)
{
    // The accented letters are single bytes here, 0xE9 and 0xE8, not UTF-8 pairs, and the output
    // is compared byte for byte.
    const std::string message = "!!!la position est d\xE9passe la taille de la chaine de caract\xE8re!!!\n";
    for (int32_t position : {5, 6, -1}) {
        output.clear();
        // Position 5 equals the length of "hello" and is already refused, unlike in SubString,
        // where a begin of 5 gives an empty text.
        ExpectFails(core_natives::IsStringContains, ARGS().T("hello").T("l").I(position), "outside");
        EXPECT_EQ(output, message) << position;
    }
    output.clear();
    // An empty text has no valid position, so even 0 is refused, although the part is empty too.
    ExpectFails(core_natives::IsStringContains, ARGS().T("").T("").I(0), "empty text");
    EXPECT_EQ(output, message);
    ExpectFails(core_natives::IsStringContains, ARGS().T("hello").I(1).I(0), "a number for the part");
}

TEST_F(CoreNativesTest, StringNativesFromAScript)
{
    TEST_SCRIPTABLE* runner = Start("_Print _SubString \"hello\" -2 4\n"
                                    "_Print _GetStringSize \"hello\"\n"
                                    "_Print _CompareString \"abc\" \"ABD\"\n"
                                    "_Print _IsStringContains \"hello\" \"l\" 3\n"
                                    "_Print _ConcatList [1 2] [3]\n");
    ASSERT_NE(runner, nullptr) << output;
    EXPECT_EQ(output, "he\n5\n-1\n3\n123\n");
}

// A variable taken by reference keeps the value it had when it was read
// while a later argument's call gives it a new one.
TEST_F(CoreNativesTest, ArgumentsReadByReferenceOutliveANewValue)
{
    TEST_SCRIPTABLE* runner = Start("set S \"hello\"\n"
                                    "to f [ set S \"a much longer text than before\" return 1 ]\n"
                                    "_Print _SubString S f 2\n"
                                    "set L [1 2]\n"
                                    "to g [ set L [5 6 7 8 9 10 11 12] return 3 ]\n"
                                    "_Print _ConcatList L _ConcatList [g] [4]\n"
                                    "_Print [S \"/\" count L]\n");
    ASSERT_NE(runner, nullptr) << output;
    // S is read as "hello" before f replaces it, so begin 1 and size 2 give "el"; the new text
    // would give " m". Likewise L is read as [1 2] before g runs, and joining it with [3 4] prints
    // 1234. The last line shows that both assignments did take effect.
    EXPECT_EQ(output, "el\n1234\na much longer text than before/8\n");
}

TEST_F(CoreNativesTest, ForEachCharStopsAtTheFirstFalse)
{
    // The function take records its character before it answers, so the one that stops the walk is
    // in seen as well. The lambda never answers false, so its count is the whole length, 2.
    TEST_SCRIPTABLE* runner = Start("set calls 0\n"
                                    "set seen []\n"
                                    "to take c [ set calls calls + 1 set seen lastput c seen return calls < 3 ]\n"
                                    "set r _ForEachChar \"abcdef\" @take\n"
                                    "_Print r\n_Print calls\n_Print seen\n"
                                    "set all _ForEachChar \"xy\" lambda c [ return true ]\n"
                                    "_Print all\n");
    ASSERT_NE(runner, nullptr) << output;
    // True twice, then false: 2; the third call ran, nothing after it.
    EXPECT_EQ(output, "2\n3\nabc\n2\n");
}

TEST_F(CoreNativesTest, ForEachCharFailures)
{
    TEST_SCRIPTABLE* runner = Start("to two a b [ return true ]\n"
                                    "to none [ return true ]\n"
                                    "to number c [ return 1 ]\n"
                                    "to one c [ return true ]\n");
    ASSERT_NE(runner, nullptr) << output;
    // The functions belong to this new object, so it must also be the owner that the natives run
    // with.
    object = runner;
    SCRIPT* script = runner->GetScript();
    SCRIPT_VALUE two, none, number, one;
    two.SetFunction(nullptr, script->FindFunction("two"));
    none.SetFunction(nullptr, script->FindFunction("none"));
    number.SetFunction(nullptr, script->FindFunction("number"));
    one.SetFunction(nullptr, script->FindFunction("one"));
    const int32_t sp = Main().sp;
    ExpectFails(core_natives::ForEachChar, ARGS().T("ab").Copy(two), "two parameters");
    ExpectFails(core_natives::ForEachChar, ARGS().T("ab").Copy(none), "no parameter");
    // ExpectFails is not used here because the script function has already run and may have
    // changed the result before its answer was refused.
    EXPECT_FALSE(Call(core_natives::ForEachChar, ARGS().T("ab").Copy(number))) << "a number answered";
    ExpectFails(core_natives::ForEachChar, ARGS().I(3).Copy(one), "a number for the text");
    ExpectFails(core_natives::ForEachChar, ARGS().T("ab").T("one"), "a text for the function");
    EXPECT_EQ(Main().sp, sp) << "the walk leaves the stack as it found it";
    // An empty text calls nothing and counts 0.
    ASSERT_TRUE(Call(core_natives::ForEachChar, ARGS().T("").Copy(one)));
    EXPECT_EQ(Result().GetInteger(), 0);
}

TEST_F(CoreNativesTest, ForEachItemWalksACopyOfTheList)
{
    TEST_SCRIPTABLE* runner = Start("set L [1 2 3 4]\n"
                                    "set got []\n"
                                    "to small x [ set got lastput x got return x < 3 ]\n"
                                    "_Print _ForEachItem L @small\n_Print got\n"
                                    // The function empties the list it walks: the walk goes on
                                    // over the items the list held when it began.
                                    "to clear x [ set L [] return true ]\n"
                                    "_Print _ForEachItem L @clear\n_Print count L\n"
                                    "_Print _ForEachItem [] @clear\n");
    ASSERT_NE(runner, nullptr) << output;
    // For small, 1 and 2 answer true and 3 answers false: the result is 2, but got holds all
    // three. For clear, the count is still 4 although L is empty after the first call.
    EXPECT_EQ(output, "2\n123\n4\n0\n0\n");
}

// Each visit makes two new objects and drops the previous pair before it reads the class name of
// p, so a stale pointer in the walk would show in seen. The last line checks that L itself is
// still usable afterwards.
TEST_F(CoreNativesTest, ForEachItemKeepsObjectsAcrossCollections)
{
    // Every call allocates (under the stress mode every allocation moves
    // every object): the walked copy and the pushed items follow.
    TEST_SCRIPTABLE* runner = Start("class P set v 0 end\n"
                                    "set L [new P new P new P]\n"
                                    "set seen []\n"
                                    "to visit p [ set junk [new P new P] set seen lastput _GetClassName p seen return true ]\n"
                                    "_Print _ForEachItem L @visit\n"
                                    "_Print equal seen [\"P\" \"P\" \"P\"]\n"
                                    "_Print _GetClassName item 2 L\n");
    ASSERT_NE(runner, nullptr) << output;
    EXPECT_EQ(output, "3\ntrue\nP\n");
}

TEST_F(CoreNativesTest, ForEachItemFailures)
{
    TEST_SCRIPTABLE* runner = Start("to two a b [ return true ]\n"
                                    "to text x [ return \"yes\" ]\n");
    ASSERT_NE(runner, nullptr) << output;
    object = runner;
    SCRIPT_VALUE two, text;
    two.SetFunction(nullptr, runner->GetScript()->FindFunction("two"));
    text.SetFunction(nullptr, runner->GetScript()->FindFunction("text"));
    const int32_t sp = Main().sp;
    ExpectFails(core_natives::ForEachItem, ARGS().Ints({1, 2}).Copy(two), "two parameters");
    ExpectFails(core_natives::ForEachItem, ARGS().T("12").Copy(two), "a text for the list");
    // The answer must be a boolean: a text such as "yes" ends the walk with a failure rather than
    // counting as true.
    EXPECT_FALSE(Call(core_natives::ForEachItem, ARGS().Ints({1, 2}).Copy(text))) << "a text answered";
    EXPECT_EQ(Main().sp, sp) << "the held copy is popped on the way out";
}

TEST_F(CoreNativesTest, ConcatListCopiesBothLists)
{
    // The arguments are kept in a local so that they can be inspected after the call.
    ARGS arguments;
    arguments.Ints({1, 2}).Floats({2.5f});
    ASSERT_TRUE(core_natives::ConcatList(arguments.v, &Main(), object));
    ASSERT_EQ(Result().type, TYPE_LIST);
    const LIST& out = *Result().GetList();
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out.At(0).GetInteger(), 1);
    EXPECT_EQ(out.At(1).GetInteger(), 2);
    // Items keep their own types, so the float stands beside the integers unconverted.
    EXPECT_EQ(out.At(2).GetFloat(), 2.5f);
    EXPECT_NE(&out, arguments.v[0].GetList());
    EXPECT_EQ(arguments.v[0].GetList()->Count(), 2u) << "the arguments stay as they were";
    ASSERT_TRUE(Call(core_natives::ConcatList, ARGS().Ints({}).Ints({})));
    EXPECT_EQ(Result().GetList()->Count(), 0u);
    ExpectFails(core_natives::ConcatList, ARGS().Ints({1}).I(2), "a number");
    ExpectFails(core_natives::ConcatList, ARGS().T("a").Ints({1}), "a text");
}
