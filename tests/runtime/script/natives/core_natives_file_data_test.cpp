// The core natives that keep script data in files: texts in every encoding
// the natives name (UTF-8 written and read, 8-bit and 16-bit read), lists,
// and whole values with the event objects; byte for byte against the forms
// worked out by hand, and every failure.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes ints so that bytes above 0x7F can stand in the braces next to characters. The length comes
// from the list and not from a terminator, so a 0 stays in the string as an ordinary byte.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

// The text read back has a field of its own because two cases do not survive the round trip:
// "a\r\nb" comes back as "a\nb", and "ab\0cd" as "ab".
struct TEXT_CASE {
    const char* what;
    std::u16string text;
    std::string utf8;          // what _SaveString writes
    std::u16string readBack;   // what _LoadString then gives
};

// The bytes go to the file as they stand, so a decoder is tested without relying on _SaveString to
// produce its input.
struct DECODE_CASE {
    const char* what;
    NATIVE_FN native;
    std::string bytes;
    std::u16string text;
};

} // namespace

class CoreNativesDataTest : public CoreNativesTest {
protected:
    // A result of another type also counts as false here, so a false answer alone does not prove
    // that the native returned a boolean; SaveStringFailures checks the type separately for that
    // reason.
    bool Answered() { return Result().type == TYPE_BOOLEAN && Result().GetBoolean(); }
    TempDir dir;
};

TEST_F(CoreNativesDataTest, SaveStringWritesUtf8AndLoadStringReadsItBack)
{
    // U+00E9 splits into 0xC0 + 3 and 0x80 + 0x29, giving C3 A9. U+07FF is the last code point
    // that fits two bytes and U+0800 the first that needs three. U+1F600 is two units in UTF-16,
    // and they must be joined into one four-byte sequence rather than encoded one by one.
    const TEXT_CASE cases[] = {
        {"ascii", u"hello", "hello", u"hello"},
        {"empty", u"", "", u""},
        {"two bytes", u"h\u00E9", Bytes({'h', 0xC3, 0xA9}), u"h\u00E9"},
        {"three bytes", u"\u20AC\u4E2D", Bytes({0xE2, 0x82, 0xAC, 0xE4, 0xB8, 0xAD}), u"\u20AC\u4E2D"},
        {"surrogate pair", u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {"last two-byte", u"\u07FF\u0800", Bytes({0xDF, 0xBF, 0xE0, 0xA0, 0x80}), u"\u07FF\u0800"},
        // Carriage returns are written and dropped again when read.
        {"line ends", u"a\r\nb", "a\r\nb", u"a\nb"},
        // A 0 unit is written; reading stops at the first 0 byte.
        {"zero unit", std::u16string(u"ab\0cd", 5), std::string("ab\0cd", 5), u"ab"},
    };
    for (const TEXT_CASE& c : cases) {
        // Each case writes over the same file, so leftovers of the case before would show: the
        // empty text has to leave 0 bytes where "hello" stood.
        ASSERT_TRUE(Call(core_natives::SaveString, ARGS().T(dir.File("t.txt").c_str()).U(c.text))) << c.what;
        EXPECT_TRUE(Answered()) << c.what;
        EXPECT_EQ(dir.Read("t.txt"), c.utf8) << c.what;
        ASSERT_TRUE(Call(core_natives::LoadString, ARGS().T(dir.File("t.txt").c_str()))) << c.what;
        EXPECT_EQ(ResultUnits(), c.readBack) << c.what;
    }
    // A shorter text replaces a longer file whole.
    dir.Write("t.txt", "a long old text");
    // The name in capitals must reach the existing t.txt. A second file T.TXT would leave the old
    // text in place, and a write without truncation would leave its tail after the three new
    // bytes.
    ASSERT_TRUE(Call(core_natives::SaveString, ARGS().T(dir.File("T.TXT").c_str()).T("new")));
    EXPECT_EQ(dir.Read("t.txt"), "new");
}

TEST_F(CoreNativesDataTest, LoadStringDecodesEachEncoding)
{
    // A lone E9 before a letter is kept as U+00E9, while E2 82 without its third byte gives a
    // single U+FFFD. The ASCII form maps each byte to the unit of the same value and keeps "\r",
    // which the UTF-8 form drops. The 16-bit form reads the low byte first (AC 20 is U+20AC),
    // keeps the mark as U+FEFF and ignores an odd last byte, so three bytes give one unit.
    const DECODE_CASE cases[] = {
        {"utf-8", core_natives::LoadString, Bytes({'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), u"A\u00E9\u20AC"},
        {"utf-8 stops at 0", core_natives::LoadString, Bytes({'x', 0, 'y'}), u"x"},
        {"utf-8 latin-1 byte kept", core_natives::LoadString, Bytes({'c', 0xE9, 'a'}), u"c\u00E9a"},
        {"utf-8 cut sequence", core_natives::LoadString, Bytes({'a', 0xE2, 0x82}), u"a\uFFFD"},
        {"ascii", core_natives::LoadStringASCII, Bytes({'A', 0xE9, 0xFF, 0x80, '\r'}), u"A\u00E9\u00FF\u0080\r"},
        {"ascii stops at 0", core_natives::LoadStringASCII, Bytes({'A', 0, 'B'}), u"A"},
        {"ascii empty", core_natives::LoadStringASCII, "", u""},
        {"unicode with mark", core_natives::LoadStringUNICODE, Bytes({0xFF, 0xFE, 'A', 0, 0xE9, 0, 0xAC, 0x20}),
         u"\uFEFFA\u00E9\u20AC"},
        {"unicode keeps 0 units", core_natives::LoadStringUNICODE, Bytes({'A', 0, 0, 0, 'B', 0}),
         std::u16string(u"A\0B", 3)},
        {"unicode odd size", core_natives::LoadStringUNICODE, Bytes({'A', 0, 'B'}), u"A"},
        {"unicode one byte", core_natives::LoadStringUNICODE, Bytes({'A'}), u""},
    };
    for (const DECODE_CASE& c : cases) {
        dir.Write("in.bin", c.bytes);
        ASSERT_TRUE(Call(c.native, ARGS().T(dir.File("in.bin").c_str()))) << c.what;
        EXPECT_EQ(ResultUnits(), c.text) << c.what;
    }
}

TEST_F(CoreNativesDataTest, UnreadableFilesGiveEmptyTexts)
{
    // Each native meets a missing name, a folder and an empty path. The folder is a case of its
    // own because Linux can open one for reading and refuse only the read itself.
    for (NATIVE_FN native : {core_natives::LoadString, core_natives::LoadStringASCII, core_natives::LoadStringUNICODE}) {
        for (const std::string& path : {dir.File("missing"), dir.path(), std::string()}) {
            Result().Clear();
            // The result starts as an integer, so a native that leaves it untouched cannot pass
            // for one that answers with an empty text.
            Result().SetInteger(1);
            ASSERT_TRUE(Call(native, ARGS().T(path.c_str())));
            EXPECT_EQ(ResultUnits(), u"") << path;
        }
        // A wrong argument type fails the call itself, whereas an unreadable file is an ordinary
        // answer and the call succeeds.
        ExpectFails(native, ARGS().I(3), "a number");
    }
}

TEST_F(CoreNativesDataTest, SaveStringFailures)
{
    // Neither "no" nor "no/such" exists, and the native does not create parents, so opening the
    // file fails with ENOENT.
    const std::string target = dir.File("no/such/t.txt");
    ASSERT_TRUE(Call(core_natives::SaveString, ARGS().T(target.c_str()).T("x")));
    EXPECT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_FALSE(Answered());
    // The reason is taken from strerror because its wording belongs to the C library and can
    // differ between systems.
    EXPECT_EQ(output, "_SaveString: cannot write \"" + target + "\" (" + std::strerror(ENOENT) + ")\n");
    output.clear();
    ASSERT_TRUE(Call(core_natives::SaveString, ARGS().T(dir.path().c_str()).T("x")));
    EXPECT_FALSE(Answered());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    // A path an 8-bit path cannot hold writes nothing (it is not cut short
    // to another name).
    output.clear();
    // U+0100 does not fit in 8 bits. Cutting the path at that character would leave ".../t", so
    // the test looks for a file of that name. The printed path does end there, and no system
    // reason follows it.
    const std::u16string wide = std::filesystem::path(dir.path()).u16string() + u"/t\u0100";
    ASSERT_TRUE(Call(core_natives::SaveString, ARGS().U(wide).T("x")));
    EXPECT_FALSE(Answered());
    EXPECT_FALSE(std::filesystem::exists(dir.File("t")));
    EXPECT_EQ(output, "_SaveString: cannot write \"" + dir.File("t") + "\"\n");
    ExpectFails(core_natives::SaveString, ARGS().T(dir.File("t").c_str()).I(1), "a number for the text");
    ExpectFails(core_natives::SaveString, ARGS().I(1).T("x"), "a number for the path");
    // The call with a number for the text had a valid path, so this shows that the argument types
    // are checked before the file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("t")));
}

TEST_F(CoreNativesDataTest, SaveAndLoadAList)
{
    ARGS arguments;
    // The arguments live in a local because the list needs a third item of another type, which
    // Ints cannot give; that is also why the native is called directly below instead of through
    // Call.
    arguments.T(dir.File("list.sav").c_str()).Ints({5, -1});
    LIST& list = *arguments.v[1].GetList();
    // AddSlot gives the index of the new slot, here 2, and At gives access to it, so the list
    // becomes [5, -1, true].
    list.At(list.AddSlot()).SetBoolean(1);
    ASSERT_TRUE(core_natives::Save(arguments.v, &Main(), object));
    EXPECT_TRUE(Answered());
    // u32 count 3; integer 5 (code 0x11); integer -1; true (code 0x02).
    EXPECT_EQ(dir.Read("list.sav"), Bytes({3, 0, 0, 0, 0x11, 5, 0, 0, 0, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 1}));

    ASSERT_TRUE(Call(core_natives::Load, ARGS().T(dir.File("LIST.SAV").c_str())));
    ASSERT_EQ(Result().type, TYPE_LIST);
    const LIST& loaded = *Result().GetList();
    // Stops the test on a wrong count, since the lines below index up to item 2.
    ASSERT_EQ(loaded.Count(), 3u);
    EXPECT_EQ(loaded.At(0).GetInteger(), 5);
    EXPECT_EQ(loaded.At(1).GetInteger(), -1);
    EXPECT_EQ(loaded.At(2).type, TYPE_BOOLEAN);
    EXPECT_TRUE(loaded.At(2).GetBoolean());
}

TEST_F(CoreNativesDataTest, ListFailures)
{
    // Unreadable, cut short, and holding an unknown code: all empty.
    dir.Write("short.sav", Bytes({2, 0, 0, 0, 0x11, 5, 0, 0, 0}));
    // short.sav announces two items and holds one whole integer. That good item must not appear in
    // the result either: a list is loaded whole or comes back empty.
    dir.Write("bad.sav", Bytes({1, 0, 0, 0, 0x0C}));
    for (const char* name : {"missing.sav", "short.sav", "bad.sav"}) {
        ASSERT_TRUE(Call(core_natives::Load, ARGS().T(dir.File(name).c_str())));
        ASSERT_EQ(Result().type, TYPE_LIST) << name;
        EXPECT_EQ(Result().GetList()->Count(), 0u) << name;
    }
    // Stands in the way of the _Save call that gets a number for its list. The final check finds
    // "old" still there, so the argument is refused before the file is opened for writing.
    dir.Write("keep.sav", "old");
    const std::string target = dir.File("no/such.sav");
    ASSERT_TRUE(Call(core_natives::Save, ARGS().T(target.c_str()).Ints({1})));
    EXPECT_FALSE(Answered());
    EXPECT_EQ(output, "_Save: cannot write \"" + target + "\" (" + std::strerror(ENOENT) + ")\n");
    ExpectFails(core_natives::Save, ARGS().T(dir.File("keep.sav").c_str()).I(1), "a number for the list");
    ExpectFails(core_natives::Save, ARGS().I(1).Ints({1}), "a number for the path");
    ExpectFails(core_natives::Load, ARGS().Ints({}), "a list for the path");
    EXPECT_EQ(dir.Read("keep.sav"), "old");
}

TEST_F(CoreNativesDataTest, SaveDataWritesTheValueThenTheEventObjects)
{
    ASSERT_TRUE(Call(core_natives::SaveData, ARGS().T(dir.File("d.sav").c_str()).I(5)));
    EXPECT_TRUE(Answered());
    // The value (integer 5), then the event objects: 'DAT_', none, 'END_'
    // (tags are stored with their characters reversed).
    EXPECT_EQ(dir.Read("d.sav"), Bytes({0x11, 5, 0, 0, 0, '_', 'T', 'A', 'D', 0, 0, 0, 0, '_', 'D', 'N', 'E'}));

    ASSERT_TRUE(Call(core_natives::LoadData, ARGS().T(dir.File("D.SAV").c_str())));
    EXPECT_TRUE(Result().IsInteger());
    EXPECT_EQ(Result().GetInteger(), 5);

    // A list goes the same way as a single value, and only the round trip is checked here, not its
    // bytes.
    ASSERT_TRUE(Call(core_natives::SaveData, ARGS().T(dir.File("l.sav").c_str()).Ints({7, 8})));
    ASSERT_TRUE(Call(core_natives::LoadData, ARGS().T(dir.File("l.sav").c_str())));
    std::vector<int32_t> items = ResultIntegers();
    EXPECT_EQ(items, (std::vector<int32_t>{7, 8}));
}

TEST_F(CoreNativesDataTest, LoadDataFailsWithAnUnsetResultAndALineNamingTheFile)
{
    dir.Write("bad.sav", Bytes({0x0C}));
    dir.Write("short.sav", Bytes({0x11, 5}));
    // A whole value, then event objects that are cut short, damaged or
    // missing.
    dir.Write("cut.sav", Bytes({0x11, 5, 0, 0, 0, '_', 'T', 'A', 'D', 1, 0, 0, 0}));
    // The value takes 5 bytes, the tag 4 and the count of one object 4. The wrong tag after them
    // ends at byte 17, the position the message gives. In untagged.sav the wrong tag follows the
    // value directly, so the read stops at 5 + 4 = 9.
    dir.Write("damaged.sav", Bytes({0x11, 5, 0, 0, 0, '_', 'T', 'A', 'D', 1, 0, 0, 0, 'X', 'X', 'X', 'X'}));
    dir.Write("untagged.sav", Bytes({0x11, 5, 0, 0, 0, 'X', 'X', 'X', 'X'}));
    // A sound value alone is not enough: without the event objects the load is refused, not
    // answered with 5.
    dir.Write("bare.sav", Bytes({0x11, 5, 0, 0, 0}));
    // Each refusal names the file and why: missing, damaged where its data
    // stands (the byte after the damage), or ending early.
    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"missing.sav", "it cannot be opened"},
        {"bad.sav", "damaged data, the read stopped at byte 1"},
        {"short.sav", "it ends early"},
        {"cut.sav", "it ends early"},
        {"damaged.sav", "damaged data, the read stopped at byte 17"},
        {"untagged.sav", "damaged data, the read stopped at byte 9"},
        {"bare.sav", "it ends early"},
    };
    for (const auto& r : refused) {
        Result().Clear();
        // The preset 1 shows that a refusal clears the result. In cut.sav and damaged.sav the
        // integer 5 has already been read when the load fails, and it must not come through
        // either.
        Result().SetInteger(1);
        output.clear();
        // The call itself succeeds; a script learns of the refusal from the unset result and the
        // printed line.
        ASSERT_TRUE(Call(core_natives::LoadData, ARGS().T(dir.File(r.name).c_str()))) << r.name;
        EXPECT_EQ(Result().type, TYPE_NONE) << r.name;
        EXPECT_EQ(output, "_LoadData: cannot read \"" + dir.File(r.name) + "\" (" + r.why + ")\n");
    }
    ExpectFails(core_natives::LoadData, ARGS().I(1), "a number");
    output.clear();

    const std::string target = dir.File("no/such.sav");
    ASSERT_TRUE(Call(core_natives::SaveData, ARGS().T(target.c_str()).I(1)));
    EXPECT_FALSE(Answered());
    EXPECT_EQ(output, "_SaveData: cannot write \"" + target + "\" (" + std::strerror(ENOENT) + ")\n");
    ExpectFails(core_natives::SaveData, ARGS().I(1).I(1), "a number for the path");
}

TEST_F(CoreNativesDataTest, LoadDataKeepsOrDropsTheObjectsALoadMade)
{
    // This object plays the part of one that a load created: the test sets kLoaded by hand, as the
    // saved file holds no event objects.
    TEST_SCRIPTABLE* made = Start("set y 2\n");
    ASSERT_NE(made, nullptr) << output;
    ASSERT_TRUE(Call(core_natives::SaveData, ARGS().T(dir.File("d.sav").c_str()).I(5)));

    // A load that succeeds keeps the objects loads made: the flag goes.
    made->GetProcess()->flags |= PROCESS_ID::kLoaded;
    ASSERT_TRUE(Call(core_natives::LoadData, ARGS().T(dir.File("d.sav").c_str())));
    // If the flag stayed after a good load, a later failing load would queue this object for
    // deletion too.
    EXPECT_EQ(made->GetProcess()->flags & PROCESS_ID::kLoaded, 0u);
    EXPECT_TRUE(DeletionQueue().empty());

    // A load that fails queues them for deletion; others stay.
    made->GetProcess()->flags |= PROCESS_ID::kLoaded;
    // The flag had to be set again because the load above cleared it. A file that cannot even be
    // opened counts as a failed load and triggers the same cleanup.
    ASSERT_TRUE(Call(core_natives::LoadData, ARGS().T(dir.File("missing.sav").c_str())));
    ASSERT_EQ(DeletionQueue().size(), 1u);
    EXPECT_EQ(DeletionQueue()[0], made);
    // The queued object's process has already ended while the object still waits in the queue. The
    // fixture's own object carries no flag set here and keeps running.
    EXPECT_TRUE(made->GetProcess()->HasEnded());
    EXPECT_FALSE(object->GetProcess()->HasEnded());
}

TEST_F(CoreNativesDataTest, DataNativesFromAScript)
{
    const std::string path = dir.File("s.sav");
    // The first two lines store and print the nested list, the third counts the empty list a
    // missing file gives, and _SaveString then replaces the saved list in the same file. The
    // doubled backslash leaves "\n" for the script to turn into a line break.
    TEST_SCRIPTABLE* runner = Start("_Print _Save \"" + path + "\" [1 [2 \"x\"] 3.5]\n"
                                    "_Print _Load \"" + path + "\"\n"
                                    "_Print count _Load \"" + dir.File("none") + "\"\n"
                                    "_SaveString \"" + path + "\" \"ab\\ncd\"\n"
                                    "_Print _LoadString \"" + path + "\"\n");
    ASSERT_NE(runner, nullptr) << output;
    // Lists print their items without separators, nested ones included, so [1 [2 "x"] 3.5] becomes
    // 12x3.500000. The result of _SaveString is not printed and leaves no line.
    EXPECT_EQ(output, "true\n12x3.500000\n0\nab\ncd\n");
}
