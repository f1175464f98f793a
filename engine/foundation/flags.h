// qzFlags: one 32-bit word of flag bits carried by many engine classes.
// Each class names its own bits; the word is stored as it is (4 bytes,
// little-endian like every stored value) and is 0 when made.
#pragma once

#include "engine/foundation/types.h"

class qzFlags {
public:
    qzFlags() = default;
    qzFlags(uint32_t value) : m_word(value) {}

    // 1 when any bit of the mask is set.
    int isEnable(uint32_t mask) const { return (m_word & mask) != 0; }
    qzFlags& set(uint32_t mask, int on)
    {
        m_word = on ? (m_word | mask) : (m_word & ~mask);
        return *this;
    }
    // Clears the mask's bits, then sets the bits of the value.
    qzFlags& setMask(uint32_t value, uint32_t mask)
    {
        m_word = (m_word & ~mask) | value;
        return *this;
    }
    qzFlags& raise(uint32_t mask) { m_word |= mask; return *this; }
    qzFlags& lower(uint32_t mask) { m_word &= ~mask; return *this; }
    uint32_t getField(uint32_t mask) const { return m_word & mask; }
    // 1 when the mask has exactly one bit set; the word is not looked at.
    static int checkFlag(uint32_t mask) { return mask != 0 && (mask & (mask - 1)) == 0; }
    bool operator==(const qzFlags& other) const { return m_word == other.m_word; }
    bool operator!=(const qzFlags& other) const { return m_word != other.m_word; }
    void endianIt() {}
    uint32_t word() const { return m_word; }

private:
    uint32_t m_word = 0;
};
static_assert(sizeof(qzFlags) == 4, "qzFlags is one stored word");
