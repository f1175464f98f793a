// The engine's own strings: basic_string<char> and basic_string<char16_t>.
// Fields {data, length}: the characters with a terminating zero in engine
// memory, null for the empty string; length in characters without the zero.
// Valid when all-zero, so arrays of strings own them element by element.
#pragma once

#include <cstring>

#include "engine/foundation/array.h"

namespace qz {

template <class C>
class basic_string {
public:
    basic_string() = default;
    basic_string(const C* text) { assign(text, lengthOf(text)); }
    basic_string(const C* text, uint32_t length) { assign(text, length); }
    basic_string(const basic_string& other) { assign(other.m_data, other.m_length); }
    basic_string& operator=(const basic_string& other)
    {
        if (this != &other)
            assign(other.m_data, other.m_length);
        return *this;
    }
    basic_string& operator=(const C* text)
    {
        assign(text, lengthOf(text));
        return *this;
    }
    ~basic_string() { clear(); }

    // Frees the characters; a non-empty source gets its own block.
    void assign(const C* text, uint32_t length)
    {
        C* data = nullptr;
        if (text && length) {
            data = static_cast<C*>(qzMalloc((size_t(length) + 1) * sizeof(C)));
            if (!data)
                length = 0;
            else {
                std::memcpy(data, text, size_t(length) * sizeof(C));
                data[length] = 0;
            }
        } else
            length = 0;
        qzFree(m_data);
        m_data = data;
        m_length = length;
    }
    void clear()
    {
        qzFree(m_data);
        m_data = nullptr;
        m_length = 0;
    }

    // Never null: the empty string reads as "".
    const C* c_str() const
    {
        static const C empty = 0;
        return m_data ? m_data : &empty;
    }
    const C* data() const { return m_data; }
    uint32_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }
    bool operator==(const basic_string& other) const
    {
        return m_length == other.m_length &&
               (m_length == 0 || std::memcmp(m_data, other.m_data, m_length * sizeof(C)) == 0);
    }
    bool operator!=(const basic_string& other) const { return !(*this == other); }

private:
    static uint32_t lengthOf(const C* text)
    {
        uint32_t n = 0;
        if (text)
            while (text[n])
                ++n;
        return n;
    }

    C* m_data = nullptr;
    uint32_t m_length = 0;
};

} // namespace qz

typedef qz::basic_string<char> qzString;
typedef qz::basic_string<char16_t> qzWString;

template <class C>
struct qzIsOwning<qz::basic_string<C>> : std::true_type {};
