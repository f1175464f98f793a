// SOURCE_BUFFER: the script text as 16-bit code units with a position, and
// the primitives the front end, the compiler and the class declarations
// read it with (blanks and comments, words, identifiers, numbers, quoted
// texts). There is no token stream: every test looks at the units at the
// position.
//
// What always holds: the units end with a NUL at index length and no
// primitive moves the position past it, so reads at the position never
// leave the buffer; the character classes are fixed for the whole language
// (LanguageCharacters) and looked up in a 128-entry table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class STRING;

struct SOURCE_CHARACTERS {
    const char* whitespace;
    const char* identifier;
    char listOpen, listClose, comment, groupOpen, groupClose;
    const char* operators;
    char quote, at, fieldAccess;
    const char* separators;
};

// The one configuration every buffer of the language is built with.
const SOURCE_CHARACTERS& LanguageCharacters();

class SOURCE_BUFFER {
public:
    // Decodes UTF-8 (see lexer.cpp for the rules) up to the first NUL or
    // size bytes, whichever comes first.
    SOURCE_BUFFER(const char* text, uint32_t size, const SOURCE_CHARACTERS& characters = LanguageCharacters());
    explicit SOURCE_BUFFER(const char* text);
    // The units of a STRING as they are (carriage returns kept).
    explicit SOURCE_BUFFER(const STRING& text, const SOURCE_CHARACTERS& characters = LanguageCharacters());
    SOURCE_BUFFER(const SOURCE_BUFFER&) = delete;
    SOURCE_BUFFER& operator=(const SOURCE_BUFFER&) = delete;

    uint32_t GetLength() const { return length; }
    const char16_t* GetUnits() const { return units.get(); }
    char16_t Current() const { return units[position]; }
    char16_t At(uint32_t index) const { return index < length ? units[index] : u'\0'; }
    bool AtEnd() const { return units[position] == 0; }

    bool IsSeparator(char16_t unit) const { return unit < 128 ? (m_class[unit] & kSeparator) != 0 : false; }
    bool IsSeparatorOrDot(char16_t unit) const { return unit < 128 && (m_class[unit] & (kSeparator | kDot)); }
    bool IsWhitespace(char16_t unit) const { return unit < 128 && (m_class[unit] & kWhitespace); }
    bool IsOperator(char16_t unit) const { return unit < 128 && (m_class[unit] & kOperator); }
    bool IsIdentifierUnit(char16_t unit) const { return unit < 128 && (m_class[unit] & kIdentifier); }
    bool IsWhitespaceAt() const { return IsWhitespace(Current()); }
    bool IsOperatorAt() const { return IsOperator(Current()); }

    char16_t NextChar();
    void SkipComment();
    void SkipBlanks();
    bool SkipWord();

    bool MatchWord(const char* word) const;
    bool MatchWordLength(const char* word, uint32_t n) const;
    int32_t MatchWordList(const char* const* words) const;
    bool IsIdentifierAhead(uint32_t* outLength) const;
    bool IsQuotedTextAhead() const;

    bool SkipNumber();
    // True when the number at the position (SkipNumber's syntax) is digits
    // only; outLength receives its length in units.
    bool IsNumberAhead(uint32_t* outLength, bool* isInteger) const;
    // atoi-like; false when digits do not run up to a separator ('.' is
    // none, so L.1.0 has no member number). overflow is set when the value
    // does not fit in 32 bits unsigned.
    bool ReadInteger(uint32_t& out, bool* overflow = nullptr) const;
    bool ReadFloat(float& out) const;
    STRING* ReadQuotedText();
    bool SkipQuotedText();

    // The identifier at the position as 8-bit text (units cut to 8 bits);
    // empty when none stands there.
    std::string IdentifierAhead() const;
    // Skips blanks, then the identifier there (not passed), as above.
    std::string IdentifierAfterBlanks();
    // The 1-based line of a position (line feeds before it, plus one). Asked
    // at rising positions, as the compiler does, each unit is counted once.
    uint32_t LineAt(uint32_t at) const;
    // Replaces n units from at (within the text) by the unit.
    void Overwrite(uint32_t at, uint32_t n, char16_t unit)
    {
        for (uint32_t i = at; i < at + n && i < length; ++i)
            units[i] = unit;
    }

    uint32_t length = 0;
    uint32_t position = 0;
    SOURCE_CHARACTERS characters;

private:
    static constexpr uint8_t kWhitespace = 1, kSeparator = 2, kOperator = 4, kIdentifier = 8, kDot = 16,
                             kIdentifierStart = 32;
    void BuildClasses();
    uint32_t NumberLength() const;  // 0 when no number stands at the position

    std::unique_ptr<char16_t[]> units;
    uint8_t m_class[128] = {};
    // LineAt's last answer: the line of m_linePosition.
    mutable uint32_t m_linePosition = 0;
    mutable uint32_t m_line = 1;
};
