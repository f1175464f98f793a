// IO_MEM: a growable memory stream owned by the stream (compiled programs,
// save data and encoders build their output in it).
//
// Writes always append at the end; reads take bytes from a separate read
// position that only reads move. The stream has no seekable position: Tell
// answers 0xFFFFFFFF and Skip, Seek and SeekFromEnd fail. The capacity
// starts at 2048 bytes and doubles as soon as size + n reaches it.
#pragma once

#include <cstdint>

#include "runtime/base/files/io.h"

class IO_MEM final : public IO_TYPED<IO_MEM> {
public:
    static constexpr uint32_t kInitialCapacity = 2048;

    IO_MEM();
    ~IO_MEM() override;
    IO_MEM(const IO_MEM&) = delete;
    IO_MEM& operator=(const IO_MEM&) = delete;

    // The written bytes; writers such as the compiler patch them in place.
    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetReadPosition() const { return m_readPosition; }

    // Size and read position back to 0; the buffer is kept.
    void Reset();
    // Appends n raw bytes (the same as WriteBlock).
    bool Append(const void* data, uint32_t count) { return WriteBytes(data, count); }

    bool ReadBytes(void* buffer, uint32_t count);
    bool WriteBytes(const void* data, uint32_t count);

    // Fails, copying nothing, when fewer than n bytes are left.
    bool ReadBlock(void* buffer, uint32_t count) override { return ReadBytes(buffer, count); }
    bool WriteBlock(const void* data, uint32_t count) override { return WriteBytes(data, count); }
    uint32_t Tell() override { return 0xFFFFFFFFu; }
    bool Skip(int32_t) override { return false; }
    bool Seek(uint32_t) override { return false; }
    bool SeekFromEnd(uint32_t) override { return false; }

private:
    uint8_t* m_data;
    uint32_t m_size = 0;
    uint32_t m_capacity = kInitialCapacity;
    uint32_t m_readPosition = 0;
};
