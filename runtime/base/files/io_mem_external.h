// IO_MEM_EXTERNAL: a stream over memory that belongs to the caller,
// read-only or writable, optionally a ring buffer of a power-of-two size (the
// compiled-program reader and the video reader thread use it).
//
// Reads move the read position and writes the write position, each by the
// rule position' = (position + n) AND mask, where the mask is all ones for a
// plain view and size - 1 for a ring. A plain view refuses any transfer that
// would pass its end. A ring never runs out of room (keeping the reader
// behind the writer is the owner's task) but refuses a transfer larger than
// the ring itself, which would overrun the memory. Block writes are not
// supported and fail. Tell gives the read position.
#pragma once

#include <cstdint>

#include "runtime/base/files/io.h"

class IO_MEM_EXTERNAL final : public IO_TYPED<IO_MEM_EXTERNAL> {
public:
    // With `ring` set, `sizeOrPower` is the power of two of the ring's size
    // (0 to 31; a larger power gives an empty view); otherwise it is the
    // size of the view in bytes.
    IO_MEM_EXTERNAL(const void* data, uint32_t sizeOrPower, bool ring);  // read-only
    IO_MEM_EXTERNAL(void* data, uint32_t sizeOrPower, bool ring);        // writable
    IO_MEM_EXTERNAL(const IO_MEM_EXTERNAL&) = delete;
    IO_MEM_EXTERNAL& operator=(const IO_MEM_EXTERNAL&) = delete;

    uint32_t GetSize() const { return m_size; }
    uint32_t GetReadPosition() const { return m_readPosition; }
    uint32_t GetWritePosition() const { return m_writePosition; }
    bool IsRing() const { return m_mask != 0xFFFFFFFFu; }

    bool ReadBytes(void* buffer, uint32_t count);
    bool WriteBytes(const void* data, uint32_t count);

    bool ReadBlock(void* buffer, uint32_t count) override { return ReadBytes(buffer, count); }
    // Not supported: writes nothing and fails.
    bool WriteBlock(const void*, uint32_t) override { return false; }
    uint32_t Tell() override { return m_readPosition; }
    // Fails when |delta| is not below the size and, for a plain view, when
    // the read position would leave 0..size.
    bool Skip(int32_t delta) override;
    bool Seek(uint32_t) override { return false; }
    bool SeekFromEnd(uint32_t) override { return false; }

private:
    // Moves `position` by n under the rule above; false (and no move) when
    // the transfer does not fit. `first` is how many bytes lie before the
    // end of the memory, the rest wrapping to its start.
    bool Advance(uint32_t& position, uint32_t count, uint32_t& first) const;

    uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_readPosition = 0;
    uint32_t m_writePosition = 0;
    uint32_t m_mask;
    bool m_readOnly;
};
