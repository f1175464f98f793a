// SOURCE_BUFFER: UTF-8 decoding into code units and the reading primitives
// of the script language.
//
// What always holds: every loop that scans forward stops at the NUL unit
// at index length, so no primitive reads past the text.
#include "runtime/script/front/lexer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/text/string16.h"

const SOURCE_CHARACTERS& LanguageCharacters()
{
    // The values follow the field order of SOURCE_CHARACTERS. The dot is an operator but no
    // separator, so a scan for separators runs through 1.5 while IsSeparatorOrDot stops at the
    // dot.
    static const SOURCE_CHARACTERS characters = {
        " \n\r\t",
        "0123456789abcdefghijklmonpqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_",
        '[', ']', '~', '(', ')',
        "+-*/=<>%&|^#:.",
        '"', '@', '.',
        ",?+-*/=<>%&|^#:",
    };
    return characters;
}

namespace {

// The unit a 4-byte sequence becomes (16-bit units cannot hold it).
constexpr char16_t kFourByteUnit = 0xFFB5;
// What a sequence cut by the end of the text becomes; decoding stops there.
constexpr char16_t kCutSequenceUnit = 0xFFFD;

}  // namespace

SOURCE_BUFFER::SOURCE_BUFFER(const char* text, uint32_t size, const SOURCE_CHARACTERS& config)
    : characters(config)
{
    BuildClasses();
    // A null text is read as an empty one; end then stays 0 and the buffer holds just its NUL.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text ? text : "");
    uint32_t end = 0;
    if (text)
        while (end < size && bytes[end] != 0)
            ++end;
    // Each step of the decoding writes at most one unit and consumes at least one byte, so the
    // byte count plus the NUL is enough room.
    units = std::make_unique<char16_t[]>(size_t(end) + 1);
    uint32_t i = 0, n = 0;
    // A byte-order mark says only that the text is UTF-8.
    if (end >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < end) {
        const uint8_t lead = bytes[i];
        // Carriage returns are dropped, so CR LF becomes one line feed. Positions therefore count
        // decoded units and not bytes of the source.
        if (lead == 13) {
            ++i;
            continue;
        }
        // A high byte not followed by another high byte is kept as a unit of the same value: E9
        // before a plain letter becomes 0x00E9. Past this test bytes[i + 1] exists.
        if (lead < 0x80 || i + 1 >= end || bytes[i + 1] < 0x80) {
            units[n++] = lead;
            ++i;
            continue;
        }
        uint32_t need;
        if ((lead & 0xC0) == 0x80) {
            ++i;  // a continuation byte where a sequence should start
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            need = 2;
        else if ((lead & 0xF0) == 0xE0)
            need = 3;
        else
            need = 4;
        // E2 82 at the very end needs a third byte; the pair becomes one replacement unit.
        if (i + need > end) {
            units[n++] = kCutSequenceUnit;
            break;
        }
        // C3 A9 gives 3 * 64 + 41 = 0xE9. The three-byte case leaves the lead unmasked and cuts
        // the sum to 16 bits instead: E2 82 AC gives 0xE20AC, cut to 0x20AC.
        if (need == 2)
            units[n++] = char16_t((lead & 0x1F) * 64 + (bytes[i + 1] & 0x3F));
        else if (need == 3)
            units[n++] = char16_t(((uint32_t(lead) * 64 + (bytes[i + 1] & 0x3F)) * 64 + (bytes[i + 2] & 0x3F)) & 0xFFFF);
        else
            units[n++] = kFourByteUnit;
        i += need;
    }
    units[n] = 0;
    length = n;
}

SOURCE_BUFFER::SOURCE_BUFFER(const char* text)
    : SOURCE_BUFFER(text, text ? uint32_t(std::strlen(text)) : 0u)
{
}

SOURCE_BUFFER::SOURCE_BUFFER(const STRING& text, const SOURCE_CHARACTERS& config) : characters(config)
{
    BuildClasses();
    length = text.GetLength();
    units = std::make_unique<char16_t[]>(size_t(length) + 1);
    if (length)
        std::memcpy(units.get(), text.GetUnits(), length * sizeof(char16_t));
    // A NUL inside the text ends it, as it would end an 8-bit source.
    for (uint32_t i = 0; i < length; ++i)
        if (units[i] == 0) {
            // Only length shrinks; the array keeps its size.
            length = i;
            break;
        }
    units[length] = 0;
}

// The bits are added up, so one character can belong to several classes: '+' is both an operator
// and a separator.
void SOURCE_BUFFER::BuildClasses()
{
    auto mark = [this](const char* set, uint8_t bit) {
        // The table covers units below 128 only, so a higher character in a set is ignored.
        for (const char* c = set; c && *c; ++c)
            if (uint8_t(*c) < 128)
                m_class[uint8_t(*c)] |= bit;
    };
    mark(characters.whitespace, kWhitespace | kSeparator);
    mark(characters.separators, kSeparator);
    mark(characters.operators, kOperator);
    mark(characters.identifier, kIdentifier);
    // The end of the text counts as a separator. This is what stops SkipWord and NumberLength,
    // which do not test for NUL themselves.
    m_class[0] |= kSeparator;
    m_class[uint8_t(characters.listClose)] |= kSeparator;
    m_class[uint8_t(characters.fieldAccess)] |= kDot;
    // Digits may continue an identifier but not start one, so 2x is no identifier.
    for (int c = 'a'; c <= 'z'; ++c)
        m_class[c] |= kIdentifierStart;
    for (int c = 'A'; c <= 'Z'; ++c)
        m_class[c] |= kIdentifierStart;
    m_class['_'] |= kIdentifierStart;
}

uint32_t SOURCE_BUFFER::LineAt(uint32_t at) const
{
    if (at > length)
        at = length;
    // The count resumes from the last answer. An earlier position than that one starts again from
    // the top of the text.
    if (at < m_linePosition) {
        m_linePosition = 0;
        m_line = 1;
    }
    for (; m_linePosition < at; ++m_linePosition)
        if (units[m_linePosition] == u'\n')
            ++m_line;
    return m_line;
}

char16_t SOURCE_BUFFER::NextChar()
{
    // At the end the position stays put, so calling this again there is harmless. Otherwise the
    // unit returned is the one after the move.
    if (units[position] == 0)
        return 0;
    return units[++position];
}

// A comment opened by k tildes is closed by k tildes in a row, so ~~ a ~ b ~~ is one comment. One
// that is not closed runs to the end of the text.
void SOURCE_BUFFER::SkipComment()
{
    const char16_t tilde = char16_t(uint8_t(characters.comment));
    if (units[position] != tilde)
        return;
    uint32_t k = 0;
    while (units[position] == tilde) {
        ++k;
        ++position;
    }
    while (units[position] != 0) {
        if (units[position] == tilde) {
            uint32_t run = 0;
            while (run < k && units[position + run] == tilde)
                ++run;
            if (run == k) {
                position += k;
                // One further tilde right after the closing run belongs to the comment as well.
                if (units[position] == tilde)
                    ++position;
                return;
            }
        }
        ++position;
    }
}

void SOURCE_BUFFER::SkipBlanks()
{
    const char16_t tilde = char16_t(uint8_t(characters.comment));
    for (;;) {
        SkipComment();
        const char16_t unit = units[position];
        if (unit == 0)
            return;
        if (IsWhitespace(unit)) {
            ++position;
            continue;
        }
        // A tilde here starts another comment directly after the last one, so the loop goes round
        // again. SkipComment passes at least one tilde each time, which makes it end.
        if (unit != tilde)
            return;
    }
}

// Stops at a dot too, so from a.b only a is passed. On a separator nothing moves.
bool SOURCE_BUFFER::SkipWord()
{
    while (!IsSeparatorOrDot(units[position]))
        ++position;
    return true;
}

// The whole word has to match: in is not found at the start of include. A text that ends early
// differs at its NUL, so nothing beyond it is read.
bool SOURCE_BUFFER::MatchWord(const char* word) const
{
    uint32_t i = 0;
    for (; word[i]; ++i)
        if (units[position + i] != char16_t(uint8_t(word[i])))
            return false;
    return IsSeparatorOrDot(units[position + i]);
}

bool SOURCE_BUFFER::MatchWordLength(const char* word, uint32_t n) const
{
    return std::strlen(word) == n && MatchWord(word);
}

int32_t SOURCE_BUFFER::MatchWordList(const char* const* words) const
{
    // The array ends with a null pointer, and the first matching word wins.
    for (int32_t i = 0; words && words[i]; ++i)
        if (MatchWord(words[i]))
            return i;
    return -1;
}

bool SOURCE_BUFFER::IsIdentifierAhead(uint32_t* outLength) const
{
    const char16_t first = units[position];
    if (first >= 128 || !(m_class[first] & kIdentifierStart))
        return false;
    uint32_t n = 1;
    while (IsIdentifierUnit(units[position + n]))
        ++n;
    // The name has to end at a separator or a dot: a$ is refused as a whole and not read as a.
    if (!IsSeparatorOrDot(units[position + n]))
        return false;
    if (outLength)
        *outLength = n;
    return true;
}

std::string SOURCE_BUFFER::IdentifierAhead() const
{
    uint32_t n = 0;
    if (!IsIdentifierAhead(&n))
        return std::string();
    std::string name(n, ' ');
    // Identifier units are below 128, so cutting them to char loses nothing.
    for (uint32_t i = 0; i < n; ++i)
        name[i] = char(units[position + i]);
    return name;
}

std::string SOURCE_BUFFER::IdentifierAfterBlanks()
{
    SkipBlanks();
    return IdentifierAhead();
}

// Looks for the closing quote without moving. ReadQuotedText and SkipQuotedText rely on it: having
// passed this test, they can run to the quote without watching for the end.
bool SOURCE_BUFFER::IsQuotedTextAhead() const
{
    const char16_t quote = char16_t(uint8_t(characters.quote));
    if (units[position] != quote)
        return false;
    for (uint32_t i = position + 1; units[i] != 0; ++i) {
        if (units[i] == u'\\') {
            if (units[i + 1] == 0)
                return false;
            ++i;
        } else if (units[i] == quote) {
            return true;
        }
    }
    return false;
}

uint32_t SOURCE_BUFFER::NumberLength() const
{
    const char16_t* p = units.get() + position;
    if (!(p[0] >= '0' && p[0] <= '9'))
        return 0;
    uint32_t i = 1;
    bool dot = false, exponent = false;
    while (!IsSeparator(p[i])) {
        const char16_t c = p[i];
        if (c >= '0' && c <= '9') {
            ++i;
        } else if (c == '.' && !dot && !exponent) {
            dot = true;
            ++i;
        } else if ((c == 'e' || c == 'E') && !exponent) {
            exponent = true;
            ++i;
            // The minus is a separator and would end the loop, so it is taken here together with
            // the e.
            if (p[i] == '-')
                ++i;
            if (!(p[i] >= '0' && p[i] <= '9'))
                return 0;
        } else {
            return 0;
        }
    }
    return i;
}

bool SOURCE_BUFFER::IsNumberAhead(uint32_t* outLength, bool* isInteger) const
{
    const uint32_t n = NumberLength();
    if (!n)
        return false;
    bool digits = true;
    // A dot or an exponent clears the mark: 1e3 is a number but not an integer, whatever its
    // value.
    for (uint32_t i = 0; i < n; ++i)
        if (!(units[position + i] >= '0' && units[position + i] <= '9'))
            digits = false;
    if (outLength)
        *outLength = n;
    if (isInteger)
        *isInteger = digits;
    return true;
}

bool SOURCE_BUFFER::SkipNumber()
{
    const uint32_t n = NumberLength();
    position += n;
    return n != 0;
}

bool SOURCE_BUFFER::ReadInteger(uint32_t& out, bool* overflow) const
{
    uint32_t i = position;
    uint64_t value = 0;
    bool big = false;
    if (!(units[i] >= '0' && units[i] <= '9'))
        return false;
    while (units[i] >= '0' && units[i] <= '9') {
        value = value * 10 + (units[i] - '0');
        // The value is held at the 32-bit maximum, so the next step of times 10 plus a digit fits
        // easily into 64 bits however many digits follow.
        if (value > 0xFFFFFFFFull) {
            big = true;
            value = 0xFFFFFFFFull;
        }
        ++i;
    }
    if (!IsSeparator(units[i]))
        return false;
    out = uint32_t(value);
    if (overflow)
        *overflow = big;
    return true;
}

bool SOURCE_BUFFER::ReadFloat(float& out) const
{
    const uint32_t n = NumberLength();
    if (!n)
        return false;
    // Read whole, however long: leading zeros and a long fraction do not
    // make a number large.
    std::string text(n, '\0');
    for (uint32_t i = 0; i < n; ++i)
        text[i] = char(units[position + i]);
    out = float(std::atof(text.c_str()));
    return true;
}

// Returns a new STRING that the caller has to delete, or null with the position unchanged when no
// complete quoted text stands here.
STRING* SOURCE_BUFFER::ReadQuotedText()
{
    if (!IsQuotedTextAhead())
        return nullptr;
    const char16_t quote = char16_t(uint8_t(characters.quote));
    auto text = new STRING();
    ++position;
    char16_t run[256];
    uint32_t count = 0;
    while (units[position] != quote) {
        char16_t unit = units[position];
        // Only \n and \t are translated. Any other unit after a backslash stands for itself, which
        // is how a quote or a backslash gets into a text.
        if (unit == u'\\') {
            unit = units[++position];
            if (unit == u'n')
                unit = u'\n';
            else if (unit == u't')
                unit = u'\t';
        }
        run[count++] = unit;
        // Units are handed over in blocks of 256; the rest follows after the loop.
        if (count == 256) {
            text->AppendUnits(run, count);
            count = 0;
        }
        ++position;
    }
    if (count)
        text->AppendUnits(run, count);
    ++position;
    return text;
}

bool SOURCE_BUFFER::SkipQuotedText()
{
    if (!IsQuotedTextAhead())
        return false;
    const char16_t quote = char16_t(uint8_t(characters.quote));
    ++position;
    while (units[position] != quote) {
        // A backslash is passed together with the unit after it, so an escaped quote does not end
        // the text.
        if (units[position] == u'\\')
            ++position;
        ++position;
    }
    ++position;
    return true;
}
