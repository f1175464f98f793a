// PFF_RING: the player's view of a PFF file, read through a ring of 1 MB:
// filled with the file's first megabyte, refilled in one or two large
// reads once 256 KB have been consumed, so the decoder never waits on
// small reads and at least 768 KB lie ahead of every block.
//
// What always holds: a read is served only from bytes the source supplied
// and the reader has not consumed (a read past them fails and nothing is
// returned), so a truncated file ends decoding instead of replaying stale
// ring bytes; a step back reaches only consumed bytes that no refill has
// overwritten. Writes, seeks and block writes fail. Decode thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/files/io.h"

// Where the ring's bytes come from: the file being played, or memory.
class PFF_SOURCE {
public:
    virtual ~PFF_SOURCE() = default;
    // Copies up to `count` bytes; the number copied (0 at the end).
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
};

class IO_FILE;

class PFF_FILE_SOURCE final : public PFF_SOURCE {
public:
    explicit PFF_FILE_SOURCE(IO_FILE& file) : m_file(file) {}
    uint32_t Read(void* buffer, uint32_t count) override;

private:
    IO_FILE& m_file;
};

class PFF_MEMORY_SOURCE final : public PFF_SOURCE {
public:
    PFF_MEMORY_SOURCE(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Read(void* buffer, uint32_t count) override;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

class PFF_RING final : public IO_TYPED<PFF_RING> {
public:
    explicit PFF_RING(PFF_SOURCE& source) : m_source(source) {}

    // Allocates the ring (once) and fills it from the source's start.
    void Fill();
    // Reads the consumed stretch again from the source once it reaches
    // 256 KB.
    void Refill();
    // Moves forward over `count` bytes, refilling on the way (a frame
    // larger than the look-ahead is skipped in pieces); false when the
    // source ends first.
    bool SkipForward(uint32_t count);
    // Bytes that can be read now.
    uint32_t GetAhead() const { return m_ahead; }

    bool ReadBytes(void* buffer, uint32_t count);
    bool WriteBytes(const void*, uint32_t) { return false; }

    bool ReadBlock(void* buffer, uint32_t count) override { return ReadBytes(buffer, count); }
    bool WriteBlock(const void*, uint32_t) override { return false; }
    // Bytes consumed since the start of the file.
    uint32_t Tell() override { return m_consumedTotal; }
    bool Skip(int32_t delta) override;
    bool Seek(uint32_t) override { return false; }
    bool SeekFromEnd(uint32_t) override { return false; }

private:
    void Load(uint32_t at, uint32_t count);

    PFF_SOURCE& m_source;
    std::vector<uint8_t> m_ring;
    uint32_t m_read = 0;       // ring offset of the next byte
    uint32_t m_ahead = 0;      // loaded bytes from m_read on
    uint32_t m_consumed = 0;   // bytes read since the last refill (still in the ring behind m_read)
    uint32_t m_consumedTotal = 0;
};
