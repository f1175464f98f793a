/*
 * Serves a sequential byte stream out of a circular buffer that is topped up from a source in
 * large pieces. Fill must run first, as it allocates the buffer; reads and skips then move bytes
 * from the ahead count to the consumed count, and Refill turns the consumed stretch into room for
 * new data. ReadBytes and Skip never refill by themselves, so their caller has to call Refill in
 * between.
 */
#include "runtime/media/video/pff_ring.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/files/io_file.h"
#include "runtime/media/video/pff_format.h"

uint32_t PFF_FILE_SOURCE::Read(void* buffer, uint32_t count)
{
    const uint32_t position = m_file.Tell();
    const uint32_t size = m_file.GetSize();
    const uint32_t left = position < size ? size - position : 0;
    const uint32_t n = std::min(count, left);
    if (n == 0 || !m_file.ReadBlock(buffer, n))
        return 0;
    return m_file.Tell() - position;
}

uint32_t PFF_MEMORY_SOURCE::Read(void* buffer, uint32_t count)
{
    const size_t n = std::min<size_t>(count, m_size - m_position);
    if (n)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return uint32_t(n);
}

void PFF_RING::Load(uint32_t at, uint32_t count)
{
    // Two reads when the stretch wraps past the ring's end.
    const uint32_t first = std::min(count, pff::kRingSize - at);
    uint32_t got = m_source.Read(m_ring.data() + at, first);
    // The second part is read only after a full first one; otherwise a gap of old bytes would
    // count as loaded.
    if (got == first && count > first)
        got += m_source.Read(m_ring.data(), count - first);
    m_ahead += got;
}

void PFF_RING::Fill()
{
    if (m_ring.empty())
        m_ring.resize(pff::kRingSize);
    m_read = m_ahead = m_consumed = m_consumedTotal = 0;
    Load(0, pff::kRingSize);
}

void PFF_RING::Refill()
{
    if (m_consumed < pff::kRefillAt)
        return;
    // The consumed stretch starts where the last fill ended: behind what
    // is still ahead.
    const uint32_t at = (m_read + m_ahead) & (pff::kRingSize - 1);
    const uint32_t count = m_consumed;
    // Clearing this ends stepping back over the stretch: the load overwrites those bytes, and Skip
    // goes back no further than m_consumed.
    m_consumed = 0;
    Load(at, count);
}

bool PFF_RING::ReadBytes(void* buffer, uint32_t count)
{
    if (count > m_ahead)
        return false;
    const uint32_t first = std::min(count, pff::kRingSize - m_read);
    std::memcpy(buffer, m_ring.data() + m_read, first);
    std::memcpy(static_cast<uint8_t*>(buffer) + first, m_ring.data(), count - first);
    m_read = (m_read + count) & (pff::kRingSize - 1);
    m_ahead -= count;
    m_consumed += count;
    m_consumedTotal += count;
    return true;
}

bool PFF_RING::Skip(int32_t delta)
{
    if (delta >= 0) {
        const auto count = uint32_t(delta);
        if (count > m_ahead)
            return false;
        m_read = (m_read + count) & (pff::kRingSize - 1);
        m_ahead -= count;
        m_consumed += count;
        m_consumedTotal += count;
        return true;
    }
    // Widened first, because negating the lowest int32_t would overflow.
    const uint32_t back = uint32_t(-int64_t(delta));
    if (back > m_consumed)
        return false;
    // Unsigned wrap and the mask carry this past the ring's start: from 0x10, a step back of 0x20
    // gives 0xFFFF0.
    m_read = (m_read - back) & (pff::kRingSize - 1);
    m_ahead += back;
    m_consumed -= back;
    m_consumedTotal -= back;
    return true;
}

bool PFF_RING::SkipForward(uint32_t count)
{
    while (count > 0) {
        const uint32_t step = std::min(count, m_ahead);
        // Nothing is ahead even after the last Refill; without this exit the loop would never end.
        if (step == 0)
            return false;
        Skip(int32_t(step));
        count -= step;
        Refill();
    }
    return true;
}
