// Program text (text/): 16-bit strings and the indexed-collection interface.
//
// STRING: the program's text, 16-bit code units with a length and a
// terminating 0 unit; the text value of the script language.
//
// What always holds: the unit buffer exists (an empty string holds one 0
// unit), the length never counts the terminating 0, and units[length] is 0.
// Units are any 16-bit values; a 0 unit may sit inside the text.
//
// Text comes in as UTF-8 (AppendUtf8) and goes out as UTF-8 (ToUtf8) or
// 8-bit text (ToAnsi). UTF-8 is decoded one sequence at a time, never past
// the terminating 0 byte:
// - a byte below 128 is its own unit, except the carriage return (13),
//   which is dropped;
// - a byte of 128-255 followed by a byte below 128 (or by the end) is kept
//   as its 8-bit value, so Latin-1 text passes through unchanged;
// - a well-formed sequence of 2 or 3 bytes gives its code point; one of 4
//   bytes gives the code point as a surrogate pair (two units);
// - anything else (a stray continuation byte, an overlong form, an encoded
//   surrogate, a code point above U+10FFFF, a sequence cut short) gives one
//   U+FFFD for the lead byte and the continuation bytes that fitted it, and
//   decoding goes on after them.
// ToUtf8 writes a surrogate pair as the 4-byte sequence of its code point
// and every other unit as 1 to 3 bytes, lone surrogates included, so valid
// UTF-8 survives the round trip byte for byte.
//
// STRING is also a script collection: through ITERATOR a script reads its
// units one by one as one-unit strings; it refuses changes.
//
// Appends grow the buffer by half again when it is full, so building a
// text by n appends moves it O(log n) times; a copy keeps the room of its
// source (up to twice its length), so appending to a fresh copy of a text
// that grew by appends does not move it again. Its buffer counts against
// the memory of texts and lists (held_memory.h): a growth past the limit
// throws held_memory::FULL and leaves the text as it was (an assignment
// leaves it empty). Not thread-safe: a string belongs to one value,
// guarded by whoever guards the value.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/base/text/iterator.h"

class IO;

// The script values lend STRING their side of the two item slots when the
// script system starts; the strings are built below the script values.
struct STRING_VALUE_SERVICES {
    // The shared unset value that item reads of a string answer.
    SCRIPT_VALUE* (*sharedUnset)();
    // Makes the unset `out` an owned string value of the one unit.
    bool (*setOwnedUnit)(SCRIPT_VALUE& out, char16_t unit);
};

class STRING : public ITERATOR {
public:
    STRING();
    // The text decoded as UTF-8; null gives an empty string.
    explicit STRING(const char* utf8);
    explicit STRING(char16_t unit);
    STRING(const STRING& other);
    STRING& operator=(const STRING& other);
    ~STRING() override;

    uint32_t GetLength() const { return m_length; }
    const char16_t* GetUnits() const { return m_units; }

    void Assign(const STRING& other);
    // Becomes empty: a new one-unit buffer holding 0.
    void Clear();
    void Append(const STRING& other);
    void AppendUnits(const char16_t* units, uint32_t count);
    void AppendUtf8(const char* text);
    void AppendInteger(int32_t value);  // "%i"
    void AppendFloat(float value);      // "%f"

    // The text as zero-terminated UTF-8 in a buffer of length x 3 + 1 bytes.
    std::unique_ptr<char[]> ToUtf8() const;
    // Copies at most size - 1 units, each unit below 256 as one byte; units
    // of 256 and above take a place in the count but write nothing; then a
    // 0 byte. A size of 0 writes nothing at all.
    char* ToAnsi(char* buffer, uint32_t size) const;
    // False for a null text, for n above the length and for a text shorter
    // than n; true for n 0; else whether the first n units equal the bytes.
    bool IsPrefixOf(const char* text, uint32_t n) const;
    // Same length and every unit equal to the byte (0-255); null is empty.
    bool EqualsText(const char* text) const;
    // Same length and the same units: the exact comparison of names.
    bool Equals(const STRING& other) const;

    // Stream form: u32 length, then the units as u16, no terminator. Load
    // replaces the whole text; on a failed read it keeps what was read.
    bool Save(IO& stream) const;
    bool Load(IO& stream);

    // ITERATOR
    SCRIPT_VALUE* GetItem(uint32_t index, bool& outOfRange) override;
    bool GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD* thread) override;
    bool SetItem(uint32_t index, const SCRIPT_VALUE& value) override;
    bool SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) override;
    uint32_t GetCount() override { return m_length; }

    // Bytes held by the unit buffers of all strings of the process.
    static int64_t GetHeldBytes();
    static void SetValueServices(const STRING_VALUE_SERVICES* services);

private:
    // Makes room for `units` units (terminator included), keeping the text:
    // exactly (Reserve), or with room for more appends (Grow).
    void Reserve(uint64_t units);
    void Grow(uint64_t units);
    static uint64_t CopyCapacity(const STRING& other);

    uint32_t m_length = 0;
    char16_t* m_units = nullptr;
    uint32_t m_capacity = 0;  // units allocated, terminator included
};
