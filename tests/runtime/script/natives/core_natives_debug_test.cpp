// The core natives of debugging, tools and the language code: printing,
// the alert box, free arena bytes, the function listing in text and as a
// list, and the language code shared by every process.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/values/list.h"

namespace {

// Filled by RecordBox and read back by the alert test. The kind starts as one the test does not
// expect, so finding SCRIPT_BOX_OK_CANCEL there later shows that the hook really ran.
std::string g_boxText;
std::string g_boxCaption;
SCRIPT_BOX_KIND g_boxKind = SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE;

// Stands in for the real box through SetScriptMessageBoxHook. It copies both texts into strings,
// so the test can compare them after the call has returned, and it answers OK, so the false that
// Alert gives cannot come from a cancelled box.
SCRIPT_BOX_ANSWER RecordBox(const char* text, const char* caption, SCRIPT_BOX_KIND kind)
{
    g_boxText = text;
    g_boxCaption = caption;
    g_boxKind = kind;
    return SCRIPT_BOX_OK;
}

} // namespace

// Each source runs through Start, and its whole output is compared. A real number prints with six
// decimals, a list prints its items one after another with no brackets or separators, nested lists
// included, and an empty string still gives the line feed.
TEST_F(CoreNativesTest, PrintWritesThePrintedFormAndALineFeed)
{
    const struct {
        const char* source;
        const char* printed;
    } cases[] = {
        {"_Print 5\n", "5\n"},
        {"_Print -2.5\n", "-2.500000\n"},
        {"_Print \"h\xC3\xA9llo\"\n", "h\xC3\xA9llo\n"},  // as UTF-8
        {"_Print true\n", "true\n"},
        {"_Print [1 \"a\" [2]]\n", "1a2\n"},
        {"_Print \"\"\n", "\n"},
    };
    for (const auto& c : cases) {
        // The output has to be emptied for each case, or the exact comparison below would also see
        // what earlier cases printed.
        output.clear();
        ASSERT_NE(Start(c.source), nullptr) << output;
        EXPECT_EQ(output, c.printed) << c.source;
    }
}

TEST_F(CoreNativesTest, AlertShowsTheBoxAndAnswersFalse)
{
    SetScriptMessageBoxHook(RecordBox);
    ASSERT_TRUE(Call(core_natives::Alert, ARGS().T("Attention \xC3\xA0 vous").T("Titre")));
    // With the hook removed, the second Alert below takes the path without a display instead of
    // reaching RecordBox.
    SetScriptMessageBoxHook(nullptr);
    ASSERT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_FALSE(Result().GetBoolean());
    EXPECT_EQ(g_boxText, "Attention \xE0 vous");  // the system's 8-bit text
    EXPECT_EQ(g_boxCaption, "Titre");
    EXPECT_EQ(g_boxKind, SCRIPT_BOX_OK_CANCEL);
    // Without a display the box goes to the log, and still answers false.
    ASSERT_TRUE(Call(core_natives::Alert, ARGS().T("a").T("b")));
    EXPECT_FALSE(Result().GetBoolean());
    ExpectFails(core_natives::Alert, ARGS().T("a").I(1), "a number for the title");
    ExpectFails(core_natives::Alert, ARGS().I(1).T("b"), "a number for the text");
}

TEST_F(CoreNativesTest, FreeMemoryIsTheArenasFreeBytes)
{
    ASSERT_TRUE(Call(core_natives::GetFreeMemory, ARGS()));
    EXPECT_EQ(Result().GetInteger(), int32_t(Manager().GetFree()));
    NewInArena<HOLDER>();
    // Taken from the result of the first call, before the next call replaces it. The allocation in
    // between must lower the figure by the object's arena size plus the overhead of one block.
    const int32_t before = Result().GetInteger();
    ASSERT_TRUE(Call(core_natives::GetFreeMemory, ARGS()));
    EXPECT_EQ(Result().GetInteger(), before - int32_t(HOLDER::kArenaSize + MEMORY_MANAGER::kBlockOverhead));
}

TEST_F(CoreNativesTest, PrintListFunctionListsEveryRegisteredClass)
{
    output.clear();
    ASSERT_TRUE(Call(core_natives::PrintListFunction, ARGS()));
    const std::string header = "\n\n****************** FUNCTION LIST *************\n\n";
    size_t headers = 0;
    // Searching again from one past the last match finds each further header and ends the loop at
    // npos.
    for (size_t at = output.find(header); at != std::string::npos; at = output.find(header, at + 1))
        ++headers;
    EXPECT_EQ(headers, 7u);  // Scriptable and the six classes every script sees
    // A row is the name, each argument type after a space, the arrow and the return type, then the
    // description on its own line and an empty line. Without arguments the arrow follows the name
    // directly, as for "_GetOnFrame" below.
    const std::string expectedStart =
        header +
        "_CreateEvent NUMERIC   ->  BOOLEAN\nEvent. OBSOLETE !!! Create an event with id...if id already exist, do "
        "nothing\n\n"
        "_CreateEventNamed STRING   ->  UNKNOWN\nEvent. Create an event with name...return an id\n\n";
    // Only the start is compared, so rows further down can change without touching this text,
    // while the order of the first two rows is fixed.
    EXPECT_EQ(output.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(output.find("_SubString STRING NUMERIC NUMERIC   ->  STRING\nString. param 1 : string, param 2: "
                          "begin, param 3 : size. Return : sub string\n\n"),
              std::string::npos);
    EXPECT_NE(output.find("_GetOnFrame   ->  FUNCTION\nProcess. Get the function called each frame\n\n"),
              std::string::npos);
    // The listing leaves no descriptor of its own behind.
    output.clear();
    ASSERT_TRUE(Call(core_natives::PrintListFunction, ARGS()));
    EXPECT_EQ(output.substr(0, expectedStart.size()), expectedStart);
}

TEST_F(CoreNativesTest, NativeFunctionListDescribesEveryRow)
{
    ASSERT_TRUE(Call(core_natives::GetNativeFunctionList, ARGS()));
    ASSERT_EQ(Result().type, TYPE_LIST);
    const LIST& classes = *Result().GetList();
    ASSERT_EQ(classes.Count(), 7u);
    const char* names[] = {"Scriptable", "Vector", "Dictionnary", "DictionnaryEntry", "ScriptableObject", "_Event_", "Thread"};
    for (uint32_t i = 0; i < 7; ++i) {
        // A class is a pair: its name, then the list of its rows.
        const LIST& entry = *classes.At(i).GetList();
        ASSERT_EQ(entry.Count(), 2u);
        EXPECT_EQ(Utf8(*entry.At(0).GetString()), names[i]);
    }
    // Rows are addressed by position from here on, 0 to 87, so adding or moving a native in the
    // first class shifts the indices used below. Each row holds the name, the list of argument
    // types, the return type and the category.
    const LIST& rows = *classes.At(0).GetList()->At(1).GetList();
    ASSERT_EQ(rows.Count(), 88u);
    // The return type is spelled out because a plain lambda would deduce LIST and return a copy
    // instead of a reference into the result.
    const auto row = [&rows](uint32_t index) -> const LIST& { return *rows.At(index).GetList(); };
    // Row 22: "_SubString", three required arguments, a text, "String".
    EXPECT_EQ(Utf8(*row(22).At(0).GetString()), "_SubString");
    EXPECT_EQ(TextsOf(row(22).At(1)), (std::vector<std::string>{"STRING", "NUMERIC", "NUMERIC"}));
    EXPECT_EQ(Utf8(*row(22).At(2).GetString()), "STRING");
    EXPECT_EQ(Utf8(*row(22).At(3).GetString()), "String");
    // Row 59: "_Now", no argument, the category before the first full stop.
    EXPECT_EQ(Utf8(*row(59).At(0).GetString()), "_Now");
    EXPECT_EQ(row(59).At(1).GetList()->Count(), 0u);
    EXPECT_EQ(Utf8(*row(59).At(3).GetString()), "Time");
    EXPECT_EQ(Utf8(*row(35).At(3).GetString()), "File (UTF-8)");
    EXPECT_EQ(Utf8(*row(67).At(0).GetString()), "->");
    // The file operations that answer whether they succeeded declare it.
    for (uint32_t index : {27u, 32u, 34u, 38u, 86u, 87u})
        EXPECT_EQ(Utf8(*row(index).At(2).GetString()), "BOOLEAN") << index;
    // "_Event_" has no rows.
    EXPECT_EQ(classes.At(5).GetList()->At(1).GetList()->Count(), 0u);
}

TEST_F(CoreNativesTest, LanguageCodeIsSharedAndStartsAsEN)
{
    // The code packs two bytes, the first one high: 'E' is 69 and 'N' is 78, so 69 * 256 + 78 =
    // 17742. The value is shared, so this holds only if whatever ran earlier left it at "EN".
    EXPECT_EQ(GetLanguage(), 17742);
    ASSERT_TRUE(Call(core_natives::GetLanguage, ARGS()));
    EXPECT_EQ(Result().GetInteger(), 17742);
    ASSERT_TRUE(Call(core_natives::GetLanguageString, ARGS()));
    EXPECT_EQ(ResultText(), "EN");

    // A single letter fills the high byte and leaves the low one zero: "D" gives 68 * 256 = 17408
    // and reads back as one letter. Case is kept, so "french" reads back as "fr", not "FR".
    const struct {
        std::u16string text;
        int32_t code;
        std::u16string letters;
    } cases[] = {
        {u"FR", 70 * 256 + 82, u"FR"},
        {u"french", 'f' * 256 + 'r', u"fr"},  // the first two bytes
        {u"\u00E9", 0xC3A9, u"\u00E9"},        // the two bytes of its UTF-8 form
        {u"D", 'D' * 256, u"D"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Call(core_natives::SetLanguage, ARGS().U(c.text)));
        ASSERT_TRUE(Call(core_natives::GetLanguage, ARGS()));
        EXPECT_EQ(Result().GetInteger(), c.code);
        ASSERT_TRUE(Call(core_natives::GetLanguageString, ARGS()));
        EXPECT_EQ(ResultUnits(), c.letters);
    }
    // Every process sees the same code.
    ASSERT_TRUE(Call(core_natives::SetLanguage, ARGS().T("FR")));
    // The code was set by a native call outside this script, yet the script reads it: 70 * 256 +
    // 82 = 18002.
    TEST_SCRIPTABLE* other = Start("_Print _GetLanguageString\n_Print _GetLanguage\n");
    ASSERT_NE(other, nullptr) << output;
    EXPECT_EQ(output, "FR\n18002\n");
    ExpectFails(core_natives::SetLanguage, ARGS().I(1), "a number");
    // Puts the starting code back, since the shared value outlives this test and the checks at its
    // top expect "EN".
    SetLanguage('E', 'N');
}
