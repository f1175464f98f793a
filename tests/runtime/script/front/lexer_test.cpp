// The lexer: UTF-8 decoding into 16-bit units, comments, words,
// identifiers, numbers and quoted texts. Expected units follow from the
// decoding rules (CR dropped, 2- and 3-byte sequences combined, 4-byte
// sequences one placeholder unit, stray bytes kept as they are).
#include <cstdlib>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/front/lexer.h"

namespace {

// Builds a SOURCE_BUFFER from a short text, runs one scan on it and compares the answer with the
// units read or the position left behind. The decoding tables go through Units, which passes the
// byte count along, so a text with a NUL inside reaches the decoder whole. Looking ahead must
// leave the position alone, while the number and quoted-text scans move it past what they accept
// and leave it at 0 when they refuse. Table rows run under SCOPED_TRACE, so a failure names its
// row.
std::u16string Units(const std::string& text)
{
    SOURCE_BUFFER buffer(text.data(), uint32_t(text.size()));
    return std::u16string(buffer.GetUnits(), buffer.GetLength());
}

}  // namespace

TEST(LexerDecode, Utf8Table)
{
    struct CASE {
        const char* what;
        std::string bytes;
        std::u16string units;
    };
    // Two bytes: C3 A9 gives 3 << 6 | 0x29 = 0xE9. Three bytes: E2 82 AC gives 2 << 12 | 2 << 6 |
    // 0x2C = 0x20AC. A sequence cut by the end after at least one continuation byte becomes a
    // single U+FFFD, but a lone E9 at the end stays U+00E9. Of two stray 0x80 bytes the first is
    // dropped and the second kept. The literal there is split before b because a hex escape would
    // otherwise take the b as a digit.
    const CASE cases[] = {
        {"plain", "ab c", u"ab c"},
        {"carriage returns dropped", "a\r\nb\rc", u"a\nbc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes become one unit", "x\xF0\x9F\x98\x80y", u"x\uFFB5y"},
        {"stray Latin-1 byte kept", "\xE9t\xE9", u"\u00E9t\u00E9"},
        {"continuation byte at a start dropped", "a\x80\x80" "b", u"a\u0080b"},
        {"byte-order mark skipped", "\xEF\xBB\xBFx", u"x"},
        {"mark only at the start", "x\xEF\xBB\xBF", u"x\uFEFF"},
        {"cut three-byte sequence", "ab\xE2\x82", u"ab\uFFFD"},
        {"cut four-byte sequence", "a\xF0\x9F\x98", u"a\uFFFD"},
        {"NUL ends the text", std::string("ab\0cd", 5), u"ab"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Units(c.bytes), c.units);
    }
}

TEST(LexerDecode, CrLfAndLfGiveTheSameUnits)
{
    EXPECT_EQ(Units("set a 1\r\nset b 2\r\n"), Units("set a 1\nset b 2\n"));
}

TEST(LexerDecode, StringSourceKeepsCarriageReturns)
{
    STRING text;
    text.AppendUnits(u"a\rb", 3);
    // Built from a STRING, whose contents are units already, so the byte decoding that drops CR
    // does not apply.
    SOURCE_BUFFER buffer(text);
    EXPECT_EQ(std::u16string(buffer.GetUnits(), buffer.GetLength()), u"a\rb");
}

TEST(LexerComments, SkipCommentTable)
{
    struct CASE {
        const char* text;
        char16_t next;  // the unit where the position stops
    };
    // The opening run sets the closing one: after two tildes a single tilde is ordinary comment
    // text. An unclosed comment runs to the end, where Current gives 0, and a text that does not
    // start with a tilde is not moved over.
    const CASE cases[] = {
        {"~ a ~b", u'b'},
        {"~~ a ~ b ~~c", u'c'},
        {"~ a ~~b", u'b'},  // one more tilde after the closing run is skipped
        {"~ never closed", 0},
        {"x", u'x'},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        SOURCE_BUFFER buffer(c.text);
        buffer.SkipComment();
        EXPECT_EQ(buffer.Current(), c.next);
    }
}

TEST(LexerComments, SkipBlanksPassesCommentsAndWhitespace)
{
    // Blanks and comments alternate here, so one pass over each kind would not reach the word. The
    // space between the comments matters: a tilde directly after a closing one would be skipped
    // with it instead of opening the next comment.
    SOURCE_BUFFER buffer(" \t\n~ one ~ ~ two ~\n  set");
    buffer.SkipBlanks();
    EXPECT_TRUE(buffer.MatchWord("set"));
}

TEST(LexerWords, IdentifierTable)
{
    struct CASE {
        const char* text;
        bool identifier;
        uint32_t length;
    };
    // What follows the word decides too: a dot, bracket, comma or operator ends an identifier,
    // while an opening parenthesis, a quote or @ makes the answer false. Letters outside ASCII,
    // such as U+00E9, are not identifier units.
    const CASE cases[] = {
        {"abc.def", true, 3}, {"abc(", false, 0},  {"x]", true, 1},      {"_a1 b", true, 3},
        {"1abc", false, 0},   {"ab\"", false, 0},  {"a+b", true, 1},     {"a,b", true, 1},
        {"ab@", false, 0},    {"x", true, 1},      {"\xC3\xA9t\xC3\xA9", false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        SOURCE_BUFFER buffer(c.text);
        uint32_t length = 0;
        EXPECT_EQ(buffer.IsIdentifierAhead(&length), c.identifier);
        // The length is compared for accepted words alone; the test promises nothing about it
        // after a refusal.
        if (c.identifier) {
            EXPECT_EQ(length, c.length);
        }
        EXPECT_EQ(buffer.position, 0u);
    }
}

TEST(LexerWords, SkipWordStopsAtDotAndSeparators)
{
    SOURCE_BUFFER buffer("abc.def");
    buffer.SkipWord();
    EXPECT_EQ(buffer.position, 3u);
    SOURCE_BUFFER separator("+x");
    separator.SkipWord();
    EXPECT_EQ(separator.position, 0u);
}

TEST(LexerWords, MatchWordIsWholeAndCaseSensitive)
{
    SOURCE_BUFFER buffer("sumx sum");
    EXPECT_FALSE(buffer.MatchWord("sum"));
    // Position 5 is the s of the second word, after "sumx" and the blank. The calls below all
    // start from there, so a match must not consume the word.
    buffer.position = 5;
    EXPECT_TRUE(buffer.MatchWord("sum"));
    EXPECT_FALSE(buffer.MatchWord("Sum"));
    EXPECT_TRUE(buffer.MatchWordLength("sum", 3));
    // The length passed has to be that of the word ahead; 4 fails although the three letters
    // agree.
    EXPECT_FALSE(buffer.MatchWordLength("sum", 4));
    // The list ends with nullptr, and the result is the index of the matching entry, here 1.
    static const char* const words[] = {"else", "sum", nullptr};
    EXPECT_EQ(buffer.MatchWordList(words), 1);
    SOURCE_BUFFER dotted("me.x");
    EXPECT_TRUE(dotted.MatchWord("me"));
}

TEST(LexerNumbers, NumberSyntaxTable)
{
    struct CASE {
        const char* text;
        bool number;
        uint32_t length;
    };
    // Refused rows carry length 0 because the position is compared for them as well: a failed
    // SkipNumber must not move. The whole run has to be a number, so "1.5.2" is refused rather
    // than read as 1.5. An exponent may have a minus but not a plus, and a leading minus is not
    // part of the number.
    const CASE cases[] = {
        {"1.5e-3 ", true, 6}, {"1.5.2", false, 0}, {"1e", false, 0},   {"1e+3", false, 0},
        {"12a", false, 0},    {"15]", true, 2},    {"15,", true, 2},   {"2E10", true, 4},
        {"-2", false, 0},     {"7)", false, 0},    {"1.5", true, 3},   {"1e5.0", false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        SOURCE_BUFFER buffer(c.text);
        EXPECT_EQ(buffer.SkipNumber(), c.number);
        EXPECT_EQ(buffer.position, c.length);
    }
}

TEST(LexerNumbers, ReadIntegerAndFloat)
{
    uint32_t value = 0;
    // Starts as true so that the check below proves ReadInteger wrote false.
    bool overflow = true;
    SOURCE_BUFFER integer("12345 ");
    EXPECT_TRUE(integer.ReadInteger(value, &overflow));
    EXPECT_EQ(value, 12345u);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(integer.position, 0u);
    SOURCE_BUFFER big("99999999999");
    // Too large a value still counts as an integer: the call returns true and reports the problem
    // through the flag alone.
    EXPECT_TRUE(big.ReadInteger(value, &overflow));
    EXPECT_TRUE(overflow);
    SOURCE_BUFFER dotted("1.0");
    EXPECT_FALSE(dotted.ReadInteger(value));
    float f = 0;
    SOURCE_BUFFER real("2.5e1");
    EXPECT_TRUE(real.ReadFloat(f));
    EXPECT_EQ(f, 25.0f);
    SOURCE_BUFFER bad("2.5x");
    EXPECT_FALSE(bad.ReadFloat(f));
    // Literals of 64 characters and more are read whole.
    const std::string zeros = "0.125" + std::string(70, '0');
    SOURCE_BUFFER small(zeros.c_str());
    EXPECT_TRUE(small.ReadFloat(f));
    EXPECT_EQ(f, 0.125f);
    const std::string lead = std::string(80, '0') + "3.5";
    // 83 characters with the significant digits last: a read cut at 64 would see nothing but zeros
    // and give 0 instead of 3.5.
    SOURCE_BUFFER padded(lead.c_str());
    EXPECT_TRUE(padded.ReadFloat(f));
    EXPECT_EQ(f, 3.5f);
    const std::string digits = "1." + std::string(100, '5');
    SOURCE_BUFFER longFraction(digits.c_str());
    EXPECT_TRUE(longFraction.ReadFloat(f));
    EXPECT_EQ(f, 1.5555556f);
}

TEST(LexerQuotes, QuotedTextTable)
{
    struct CASE {
        const char* text;
        bool quoted;
        std::u16string units;
        uint32_t after;
    };
    // The last column counts source units, with quotes and backslashes included: "a\nb\tc" holds 5
    // units but takes 9 in the source. An unknown escape yields the character after the backslash,
    // and an escaped quote does not close the text.
    const CASE cases[] = {
        {"\"abc\" x", true, u"abc", 5},
        {"\"a\\nb\\tc\"", true, u"a\nb\tc", 9},
        {"\"say \\\"hi\\\"\"", true, u"say \"hi\"", 12},
        {"\"back\\\\\"", true, u"back\\", 8},
        {"\"\\q\"", true, u"q", 4},
        {"\"never closed", false, u"", 0},
        {"\"escaped end\\\"", false, u"", 0},
        {"x\"a\"", false, u"", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        SOURCE_BUFFER buffer(c.text);
        EXPECT_EQ(buffer.IsQuotedTextAhead(), c.quoted);
        STRING* text = buffer.ReadQuotedText();
        EXPECT_EQ(text != nullptr, c.quoted);
        if (text) {
            EXPECT_EQ(std::u16string(text->GetUnits(), text->GetLength()), c.units);
            // ReadQuotedText hands its STRING to the caller, who must delete it; a refusal gives
            // nullptr.
            delete text;
        }
        EXPECT_EQ(buffer.position, c.after);
        // A fresh buffer, since reading has moved the first one; skipping must stop exactly where
        // reading did.
        SOURCE_BUFFER again(c.text);
        EXPECT_EQ(again.SkipQuotedText(), c.quoted);
        EXPECT_EQ(again.position, c.after);
    }
}

TEST(LexerMovement, NextCharStaysAtTheEnd)
{
    SOURCE_BUFFER buffer("a");
    // The move comes before the read: position goes from 0 to 1, where the end gives 0. The second
    // call must not step beyond that.
    EXPECT_EQ(buffer.NextChar(), 0);
    EXPECT_EQ(buffer.NextChar(), 0);
    EXPECT_EQ(buffer.position, 1u);
}
