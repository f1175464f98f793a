// IO_MEM: the growable memory stream. The buffer always holds `capacity`
// bytes of which the first `size` are written; read position <= size.
#include "runtime/base/files/io_mem.h"

#include <cstdlib>
#include <cstring>
#include <new>

IO_MEM::IO_MEM() : m_data(static_cast<uint8_t*>(std::malloc(kInitialCapacity)))
{
    if (!m_data)
        throw std::bad_alloc();
}

IO_MEM::~IO_MEM() { std::free(m_data); }

void IO_MEM::Reset()
{
    m_size = 0;
    m_readPosition = 0;
}

bool IO_MEM::ReadBytes(void* buffer, uint32_t count)
{
    if (count > m_size - m_readPosition)
        return false;
    if (count) {
        std::memcpy(buffer, m_data + m_readPosition, count);
        m_readPosition += count;
    }
    return true;
}

bool IO_MEM::WriteBytes(const void* data, uint32_t count)
{
    // Sizes are 32-bit: a stream cannot hold 4 GiB, and the doubling below
    // must not overflow.
    if (count > 0x7FFFFFFFu - m_size)
        return false;
    const uint32_t needed = m_size + count;
    if (needed >= m_capacity) {
        uint32_t capacity = m_capacity;
        while (capacity <= needed)
            capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (!grown)
            throw std::bad_alloc();
        std::memcpy(grown, m_data, m_size);
        std::free(m_data);
        m_data = grown;
        m_capacity = capacity;
    }
    if (count) {
        std::memcpy(m_data + m_size, data, count);
        m_size = needed;
    }
    return true;
}
