// STRING: UTF-8 in and out (checked against iconv), the defined results for
// malformed input, 8-bit output, prefixes, the stream form, the byte counter
// and the collection interface.
#include "runtime/base/text/string16.h"

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::u16string Units(const STRING& text)
{
    return std::u16string(text.GetUnits(), text.GetLength());
}

// iconv as the independent oracle: strict, so it fails on malformed input.
std::string Convert(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = &out[0];
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(result, size_t(-1)) << "iconv refused the input";
    out.resize(out.size() - outLeft);
    return out;
}

std::u16string IconvUtf16(const std::string& utf8)
{
    const std::string bytes = Convert("UTF-16LE", "UTF-8", utf8);
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(&units[0], bytes.data(), bytes.size());
    return units;
}

std::string IconvUtf8(const std::u16string& units)
{
    return Convert("UTF-8", "UTF-16LE", std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2));
}

std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST(StringUtf8, WellFormedTextMatchesIconvBothWays)
{
    const char* const cases[] = {
        "",
        "Hello, world",
        "line\r\nbreaks\r\n",           // carriage returns are dropped
        "\r\r\r",
        "caf\xC3\xA9 cr\xC3\xA8me",     // 2-byte sequences
        "\xC2\x80\xDF\xBF",             // lowest and highest 2-byte
        "\xE2\x82\xAC 10",              // euro sign
        "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",  // 3-byte edges
        "\xF0\x9F\x98\x80",             // U+1F600: a surrogate pair
        "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",  // U+10000 and U+10FFFF
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\nz",
    };
    for (const char* input : cases) {
        const std::string expectedUtf8 = WithoutCarriageReturns(input);
        const STRING text(input);
        EXPECT_EQ(Units(text), IconvUtf16(expectedUtf8)) << input;
        const std::unique_ptr<char[]> back = text.ToUtf8();
        EXPECT_EQ(std::string(back.get()), expectedUtf8) << input;
        EXPECT_EQ(std::string(back.get()), IconvUtf8(Units(text))) << input;
    }
}

TEST(StringUtf8, MalformedInputGivesItsDefinedUnits)
{
    struct Case {
        const char* input;
        std::u16string units;
    };
    const Case cases[] = {
        // A high byte before a byte below 128 (or the end) is 8-bit text.
        {"\xE9x", u"\u00E9x"},
        {"\xFF", u"\u00FF"},
        {"na\xEFve", u"na\u00EFve"},
        // A sequence cut short by the end: one U+FFFD, nothing read past it.
        {"\xE2\x82", u"\uFFFD"},
        {"ab\xF0\x9F\x98", u"ab\uFFFD"},
        // Cut short by another byte: that byte stands on its own.
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xF0\x9F\x98x", u"\uFFFDx"},
        {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        // Stray continuation bytes; the last before the end is 8-bit text.
        {"\x80\x80x", u"\uFFFD\u0080x"},
        {"\xBF\xBF\xBF", u"\uFFFD\uFFFD\u00BF"},
        // Overlong forms, encoded surrogates, above U+10FFFF, bad leads.
        {"\xC0\xAF", u"\uFFFD\u00AF"},
        {"\xC1\xBF", u"\uFFFD\u00BF"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\u0080"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\u0080"},
        {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\u0080"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\u0080"},
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\u0080"},
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\u0080"},
        // Carriage returns vanish around malformed bytes too.
        {"\xE9\r\n", u"\u00E9\n"},
    };
    for (const Case& c : cases) {
        STRING text(c.input);
        EXPECT_EQ(Units(text), c.units) << c.input;
        EXPECT_EQ(text.GetUnits()[text.GetLength()], 0);
    }
}

TEST(StringUtf8, DecodingStopsAtTheTerminatorOfATruncatedSequence)
{
    // The bytes after the terminator must never be read or kept.
    const char buffer[] = {'\xE2', '\x82', '\0', 'X', 'Y', '\0'};
    STRING text(buffer);
    EXPECT_EQ(Units(text), u"\uFFFD");
    const char four[] = {'\xF0', '\x9F', '\0', '\x98', '\x80', '\0'};
    EXPECT_EQ(Units(STRING(four)), u"\uFFFD");
}

TEST(StringUtf8, EdgeCasesOfTheFormat)
{
    EXPECT_EQ(Units(STRING("a\r\nb")), u"a\nb");
    EXPECT_EQ(Units(STRING("\xC3\xA9")), u"\u00E9");
    EXPECT_EQ(Units(STRING("\xE2\x82\xAC")), u"\u20AC");
    EXPECT_EQ(Units(STRING(static_cast<const char*>(nullptr))), u"");
    struct Out {
        char16_t unit;
        const char* utf8;
    };
    for (const Out& o : {Out{0x20AC, "\xE2\x82\xAC"}, Out{0x00E9, "\xC3\xA9"}, Out{0x0041, "A"},
                         Out{0xD800, "\xED\xA0\x80"}, Out{0xDFFF, "\xED\xBF\xBF"}}) {
        EXPECT_STREQ(STRING(o.unit).ToUtf8().get(), o.utf8) << int(o.unit);
    }
    // A low surrogate before a high one is two lone surrogates.
    STRING swapped;
    const char16_t pair[] = {0xDC00, 0xD800};
    swapped.AppendUnits(pair, 2);
    EXPECT_STREQ(swapped.ToUtf8().get(), "\xED\xB0\x80\xED\xA0\x80");
}

TEST(StringAppend, AppendsKeepTheTerminator)
{
    STRING text("ab");
    text.AppendUtf8("c\xC3\xA9");
    EXPECT_EQ(Units(text), u"abc\u00E9");
    text.Append(text);
    EXPECT_EQ(Units(text), u"abc\u00E9abc\u00E9");
    STRING number;
    number.AppendInteger(-42);
    number.AppendUtf8(" ");
    number.AppendFloat(1.5f);
    EXPECT_EQ(Units(number), u"-42 1.500000");
    text.Clear();
    EXPECT_EQ(text.GetLength(), 0u);
    EXPECT_EQ(text.GetUnits()[0], 0);
    STRING copy("source");
    text.Assign(copy);
    EXPECT_EQ(Units(text), u"source");
    STRING other(text);
    EXPECT_EQ(Units(other), u"source");
}

// Numbers print as "%i" and "%f" print them: the C library's printf is the
// oracle, over whole numbers at both ends of the range and floats whose
// sixth decimal is a tie (rounded to even), that round up into the whole
// part, that are tiny, signed zeros, beyond 2^63 millionths, infinite or
// not numbers.
TEST(StringTest, NumbersPrintAsPrintfPrintsThem)
{
    auto bytes = [](const char* text) {
        std::u16string units;
        for (const char* c = text; *c; ++c)
            units += char16_t(uint8_t(*c));
        return units;
    };
    for (const int32_t value : {0, 7, -7, 10, 99999, -100000, 2147483647, -2147483647 - 1}) {
        STRING text("n=");
        text.AppendInteger(value);
        char expected[32];
        std::snprintf(expected, sizeof expected, "n=%i", value);
        EXPECT_EQ(Units(text), bytes(expected)) << value;
    }
    const float floats[] = {0.0f, -0.0f, 1.5f, -2.25f, 0.0078125f, 0.0234375f, -0.0078125f, 0.0000005f,
                            -0.0000004f, 0.9999996f, 999999.94f, 123456.789f, 1.0e-30f, 1.4e-45f,
                            16777216.0f, 9.0e12f, -9.5e12f, 1.0e13f, 3.4028235e38f, -3.4028235e38f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float value : floats) {
        STRING text("f=");
        text.AppendFloat(value);
        char expected[80];
        std::snprintf(expected, sizeof expected, "f=%f", double(value));
        EXPECT_EQ(Units(text), bytes(expected)) << expected;
    }
    // Every float of a stretch of exponents (every 997th significand).
    for (uint32_t bits = 0x30000000u; bits < 0x58000000u; bits += 997u * 64u) {
        float value;
        std::memcpy(&value, &bits, 4);
        STRING text;
        text.AppendFloat(value);
        char expected[80];
        std::snprintf(expected, sizeof expected, "%f", double(value));
        ASSERT_EQ(Units(text), bytes(expected)) << expected;
    }
}

// Appends grow the buffer by half again, so a text built by many appends
// moves a number of times that grows with the logarithm of its length; a
// copy of such a text keeps its room and takes the next append in place.
TEST(StringAppend, ManyAppendsMoveRarelyAndCopiesKeepTheirRoom)
{
    STRING text;
    int growths = 0;
    for (int i = 0; i < 20000; ++i) {
        const int64_t before = STRING::GetHeldBytes();
        text.AppendUtf8("ab");
        growths += STRING::GetHeldBytes() != before;
    }
    EXPECT_EQ(text.GetLength(), 40000u);
    EXPECT_LE(growths, 30);  // log(40001) / log(1.5) is 26.1
    // Right after a growth the text has room: a copy has it too.
    for (;;) {
        const int64_t before = STRING::GetHeldBytes();
        text.AppendUtf8("c");
        if (STRING::GetHeldBytes() != before)
            break;
    }
    STRING copy(text);
    const int64_t held = STRING::GetHeldBytes();
    copy.AppendUtf8("ab");
    EXPECT_EQ(STRING::GetHeldBytes(), held);
    EXPECT_EQ(copy.GetLength(), text.GetLength() + 2);
}

// Appending a piece of the text to itself while it must grow.
TEST(StringAppend, AppendingItsOwnUnitsWhileGrowing)
{
    STRING text("abcdef");
    text.AppendUnits(text.GetUnits() + 2, 4);
    EXPECT_EQ(Units(text), u"abcdefcdef");
    for (int i = 0; i < 5; ++i)
        text.AppendUnits(text.GetUnits(), text.GetLength());
    EXPECT_EQ(text.GetLength(), 320u);
    EXPECT_EQ(Units(text).substr(310), u"abcdefcdef");
}

TEST(StringAnsi, CopiesUnitsBelow256)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    STRING six("abcdef");
    EXPECT_EQ(six.ToAnsi(buffer, 4), buffer);
    EXPECT_STREQ(buffer, "abc");

    STRING wide;
    const char16_t units[] = {0x20AC, u'x', 0x00E9};
    wide.AppendUnits(units, 3);
    EXPECT_STREQ(wide.ToAnsi(buffer, sizeof buffer), "x\xE9");
    // The dropped unit still counts against the room.
    EXPECT_STREQ(wide.ToAnsi(buffer, 3), "x");

    std::memset(buffer, '#', sizeof buffer);
    six.ToAnsi(buffer, 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST(StringPrefix, IsPrefixOfRules)
{
    STRING eight("abcdefgh");
    EXPECT_TRUE(eight.IsPrefixOf("abc", 3));
    EXPECT_FALSE(eight.IsPrefixOf("abc", 4));  // the text is too short
    EXPECT_FALSE(eight.IsPrefixOf("abd", 3));
    EXPECT_TRUE(eight.IsPrefixOf("", 0));
    EXPECT_FALSE(eight.IsPrefixOf(nullptr, 0));
    EXPECT_FALSE(eight.IsPrefixOf("abcdefghi", 9));  // n above the length
    STRING accented("\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(accented.IsPrefixOf("\xE9t", 2));  // units compared with bytes 0-255
}

TEST(StringEquals, EqualsTextComparesLengthAndUnits)
{
    STRING text("abc");
    EXPECT_TRUE(text.EqualsText("abc"));
    EXPECT_FALSE(text.EqualsText("ab"));
    EXPECT_FALSE(text.EqualsText("abcd"));
    EXPECT_FALSE(text.EqualsText("abd"));
    EXPECT_TRUE(STRING().EqualsText(""));
    EXPECT_TRUE(STRING("\xC3\xA9").EqualsText("\xE9"));
}

TEST(StringStream, SaveWritesLengthAndUnitsLittleEndian)
{
    STRING text;
    const char16_t units[] = {u'A', 0x20AC, 0};
    text.AppendUnits(units, 3);
    IO_MEM stream;
    ASSERT_TRUE(text.Save(stream));
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 'A', 0, 0xAC, 0x20, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()), expected);

    STRING loaded("old text");
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(Units(loaded), std::u16string(units, 3));
}

TEST(StringStream, LoadKeepsWhatWasReadBeforeAFailure)
{
    // Claims 0xFFFFFFF0 units but holds two: no huge allocation, a failure,
    // and the two units kept.
    const uint8_t bytes[] = {0xF0, 0xFF, 0xFF, 0xFF, 'o', 0, 'k', 0, 'x'};
    IO_MEM_EXTERNAL stream(bytes, sizeof bytes, false);
    const int64_t before = STRING::GetHeldBytes();
    STRING loaded("previous");
    EXPECT_FALSE(loaded.Load(stream));
    EXPECT_EQ(Units(loaded), u"ok");
    EXPECT_LT(STRING::GetHeldBytes() - before, 1 << 20);

    const uint8_t cut[] = {1, 0};
    IO_MEM_EXTERNAL shortStream(cut, sizeof cut, false);
    EXPECT_FALSE(loaded.Load(shortStream));
    EXPECT_EQ(loaded.GetLength(), 0u);
}

TEST(StringCounter, FollowsEveryBufferOfEveryString)
{
    const int64_t before = STRING::GetHeldBytes();
    {
        STRING a("abcd");  // 4 units and the terminator
        EXPECT_EQ(STRING::GetHeldBytes() - before, 10);
        STRING b(a);
        EXPECT_EQ(STRING::GetHeldBytes() - before, 20);
        b.Clear();
        EXPECT_EQ(STRING::GetHeldBytes() - before, 12);
        b.AppendUtf8("xyz");
        EXPECT_EQ(STRING::GetHeldBytes() - before, 18);
    }
    EXPECT_EQ(STRING::GetHeldBytes(), before);
}

// The script values are opaque here: the fake services write into raw
// storage that the test reads back.
struct FakeValue {
    bool set;
    char16_t unit;
};
FakeValue g_unset = {false, 0};

SCRIPT_VALUE* SharedUnset() { return reinterpret_cast<SCRIPT_VALUE*>(&g_unset); }
bool SetOwnedUnit(SCRIPT_VALUE& out, char16_t unit)
{
    FakeValue& value = reinterpret_cast<FakeValue&>(out);
    value.set = true;
    value.unit = unit;
    return true;
}

TEST(StringIterator, ReadsUnitsAndRefusesChanges)
{
    STRING text("h\xC3\xA9");
    EXPECT_EQ(text.GetCount(), 2u);
    FakeValue out = {false, 0};
    SCRIPT_VALUE& value = reinterpret_cast<SCRIPT_VALUE&>(out);

    EXPECT_FALSE(text.GetItemCopy(0, value, nullptr));  // no script values yet
    const STRING_VALUE_SERVICES services = {SharedUnset, SetOwnedUnit};
    STRING::SetValueServices(&services);
    EXPECT_TRUE(text.GetItemCopy(1, value, nullptr));
    EXPECT_TRUE(out.set);
    EXPECT_EQ(out.unit, 0xE9);
    EXPECT_FALSE(text.GetItemCopy(2, value, nullptr));
    bool outOfRange = true;
    EXPECT_EQ(text.GetItem(7, outOfRange), SharedUnset());
    EXPECT_FALSE(outOfRange);
    EXPECT_FALSE(text.SetItem(0, value));
    EXPECT_FALSE(text.SetItemInThread(0, value, nullptr));
    EXPECT_FALSE(text.Add(value, nullptr));
    EXPECT_EQ(Units(text), u"h\u00E9");
    STRING::SetValueServices(nullptr);
}

} // namespace
