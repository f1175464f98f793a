// qzcBitVector<E>: one 32-bit word; the enumeration value E selects bit E mod
// 32, so values 32 apart share a bit. All bits are clear when made; it holds
// no memory of its own.
#pragma once

#include "engine/foundation/types.h"

template <class E, class Int = int>
class qzcBitVector {
public:
    bool test(E e) const { return (m_word >> bitOf(e)) & 1u; }
    void set(E e) { m_word |= 1u << bitOf(e); }
    void reset(E e) { m_word &= ~(1u << bitOf(e)); }
    void set(E e, bool on) { on ? set(e) : reset(e); }
    void clearAll() { m_word = 0; }
    uint32_t word() const { return m_word; }

private:
    static uint32_t bitOf(E e) { return uint32_t(Int(e)) % 32u; }
    uint32_t m_word = 0;
};
