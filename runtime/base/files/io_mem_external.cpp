// IO_MEM_EXTERNAL: a view on the caller's memory. Every transfer stays inside
// [data, data + size): a plain view by refusing what passes its end, a ring
// by splitting a transfer at the end of the memory and refusing one larger
// than the ring.
#include "runtime/base/files/io_mem_external.h"

#include <cstdlib>
#include <cstring>

namespace {

// A ring of 2^31 bytes is the largest a 32-bit size can hold.
constexpr uint32_t kLargestRingPower = 31;

uint32_t ViewSize(uint32_t sizeOrPower, bool ring)
{
    if (!ring)
        return sizeOrPower;
    // Shifting a 32-bit 1 by 32 or more is undefined, so a larger power becomes size 0 before any
    // shift.
    return sizeOrPower <= kLargestRingPower ? (1u << sizeOrPower) : 0;
}

uint32_t ViewMask(uint32_t sizeOrPower, bool ring)
{
    // A power above 31 gets the plain view's mask. The largest ring's mask is 0x7FFFFFFF, so no
    // ring matches the all-ones value that IsRing tests.
    return ring && sizeOrPower <= kLargestRingPower ? (1u << sizeOrPower) - 1 : 0xFFFFFFFFu;
}

} // namespace

// Null data forces size 0, so any transfer of at least one byte is refused before the pointer is
// used.
IO_MEM_EXTERNAL::IO_MEM_EXTERNAL(const void* data, uint32_t sizeOrPower, bool ring)
    : m_data(static_cast<uint8_t*>(const_cast<void*>(data))),
      m_size(data ? ViewSize(sizeOrPower, ring) : 0),
      m_mask(ViewMask(sizeOrPower, ring)),
      m_readOnly(true)
{
}

IO_MEM_EXTERNAL::IO_MEM_EXTERNAL(void* data, uint32_t sizeOrPower, bool ring)
    : m_data(static_cast<uint8_t*>(data)),
      m_size(data ? ViewSize(sizeOrPower, ring) : 0),
      m_mask(ViewMask(sizeOrPower, ring)),
      m_readOnly(false)
{
}

bool IO_MEM_EXTERNAL::Advance(uint32_t& position, uint32_t count, uint32_t& first) const
{
    if (IsRing()) {
        if (count > m_size)
            return false;
        // In a ring of 8 at position 6, a transfer of 5 has room for 2: first is 2 and the
        // position becomes 11 & 7 = 3.
        const uint32_t room = m_size - position;
        first = count < room ? count : room;
        position = (position + count) & m_mask;
        return true;
    }
    // A plain view's position never exceeds its size, so this subtraction cannot wrap, while
    // position + count could.
    if (count > m_size - position)
        return false;
    first = count;
    position += count;
    return true;
}

bool IO_MEM_EXTERNAL::ReadBytes(void* buffer, uint32_t count)
{
    // Advance overwrites the position, so the copy needs the old one.
    const uint32_t start = m_readPosition;
    uint32_t first;
    if (!Advance(m_readPosition, count, first))
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (first)
        std::memcpy(out, m_data + start, first);
    if (count > first)
        std::memcpy(out + first, m_data, count - first);
    return true;
}

bool IO_MEM_EXTERNAL::WriteBytes(const void* data, uint32_t count)
{
    if (m_readOnly)
        return false;
    const uint32_t start = m_writePosition;
    uint32_t first;
    if (!Advance(m_writePosition, count, first))
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (first)
        std::memcpy(m_data + start, in, first);
    if (count > first)
        std::memcpy(m_data, in + first, count - first);
    return true;
}

bool IO_MEM_EXTERNAL::Skip(int32_t delta)
{
    // Widened first, since the magnitude of INT32_MIN does not fit in 32 bits.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(delta));
    if (magnitude >= static_cast<int64_t>(m_size))
        return false;
    const int64_t target = static_cast<int64_t>(m_readPosition) + delta;
    if (!IsRing()) {
        if (target < 0 || target > static_cast<int64_t>(m_size))
            return false;
        m_readPosition = static_cast<uint32_t>(target);
        return true;
    }
    // The mask also wraps backwards: in a ring of 8 at position 2, a skip of -5 gives -3, which
    // masks to 5.
    m_readPosition = static_cast<uint32_t>(target) & m_mask;
    return true;
}
