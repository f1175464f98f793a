// Program files (files/): byte streams, packed-file archives and their names, the Huffman coder, the data-name rule.
//
// IO: the byte stream that every save and load of the program goes through.
//
// Every multi-byte value is little-endian in every kind of stream; nothing is
// ever byte-swapped. Every operation but Tell answers true on success. The
// signed and unsigned forms of one width read and write the same bytes.
//
// IO_TYPED is the shared half of the three stream kinds: it builds the typed
// values, the bool and the zero-terminated texts out of the one raw byte
// transfer of the kind it is given (ReadBytes / WriteBytes), called directly
// rather than through the virtual table.
#pragma once

#include <cstdint>
#include <cstring>

class IO {
public:
    virtual bool ReadBool(bool& value) = 0;  // true only when the byte is 1
    virtual bool ReadDouble(double& value) = 0;
    virtual bool ReadFloat(float& value) = 0;
    virtual bool ReadInt(int32_t& value) = 0;
    virtual bool ReadLong(int32_t& value) = 0;
    virtual bool ReadShort(int16_t& value) = 0;
    virtual bool ReadChar(int8_t& value) = 0;
    virtual bool ReadUInt(uint32_t& value) = 0;
    virtual bool ReadULong(uint32_t& value) = 0;
    virtual bool ReadUShort(uint16_t& value) = 0;
    virtual bool ReadUChar(uint8_t& value) = 0;
    // Stores bytes up to and including a 0 byte. Fails when `max` bytes were
    // stored without a 0 (the buffer is then not terminated), when a byte
    // cannot be read, and at once for a max of 0.
    virtual bool ReadString(char* buffer, uint32_t max) = 0;
    virtual bool ReadBlock(void* buffer, uint32_t count) = 0;
    virtual bool WriteBlock(const void* data, uint32_t count) = 0;
    // The text's bytes and its 0 byte.
    virtual bool WriteString(const char* text) = 0;
    virtual bool WriteBool(bool value) = 0;  // one byte, 1 or 0
    virtual bool WriteDouble(double value) = 0;
    virtual bool WriteFloat(float value) = 0;
    virtual bool WriteInt(int32_t value) = 0;
    virtual bool WriteLong(int32_t value) = 0;
    virtual bool WriteShort(int16_t value) = 0;
    virtual bool WriteChar(int8_t value) = 0;
    virtual bool WriteUInt(uint32_t value) = 0;
    virtual bool WriteULong(uint32_t value) = 0;
    virtual bool WriteUShort(uint16_t value) = 0;
    virtual bool WriteUChar(uint8_t value) = 0;
    virtual uint32_t Tell() = 0;
    virtual bool Skip(int32_t delta) = 0;
    virtual bool Seek(uint32_t position) = 0;
    // Moves to size - distance.
    virtual bool SeekFromEnd(uint32_t distance) = 0;
    virtual ~IO() = default;
};

// True only when all `count` bytes were read. The stream kinds differ in
// what a short block read answers (a file copies what is left and
// succeeds; the memory streams copy all or nothing), so a reader that must
// not work on bytes missing from its input reads through here. Streams that
// keep no position answer 0xFFFFFFFF to Tell; their block reads are exact.
inline bool ReadExactly(IO& io, void* buffer, uint32_t count)
{
    constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
    if (count == 0)
        return true;
    const uint32_t before = io.Tell();
    if (!io.ReadBlock(buffer, count))
        return false;
    return before == kNoPosition || io.Tell() - before == count;
}

// Stream kinds derive IO_TYPED<Kind> and provide
//   bool ReadBytes(void* buffer, uint32_t count);   // the typed-read rule
//   bool WriteBytes(const void* data, uint32_t count);
template <class Kind>
class IO_TYPED : public IO {
public:
    bool ReadBool(bool& value) override
    {
        uint8_t byte = 0;
        const bool good = Self().ReadBytes(&byte, 1);
        value = byte == 1;
        return good;
    }
    bool ReadDouble(double& value) override { return ReadValue(value); }
    bool ReadFloat(float& value) override { return ReadValue(value); }
    bool ReadInt(int32_t& value) override { return ReadValue(value); }
    bool ReadLong(int32_t& value) override { return ReadValue(value); }
    bool ReadShort(int16_t& value) override { return ReadValue(value); }
    bool ReadChar(int8_t& value) override { return ReadValue(value); }
    bool ReadUInt(uint32_t& value) override { return ReadValue(value); }
    bool ReadULong(uint32_t& value) override { return ReadValue(value); }
    bool ReadUShort(uint16_t& value) override { return ReadValue(value); }
    bool ReadUChar(uint8_t& value) override { return ReadValue(value); }

    bool ReadString(char* buffer, uint32_t max) override
    {
        for (uint32_t i = 0; i < max; ++i) {
            uint8_t byte;
            if (!Self().ReadBytes(&byte, 1))
                return false;
            buffer[i] = static_cast<char>(byte);
            if (byte == 0)
                return true;
        }
        return false;
    }

    bool WriteString(const char* text) override
    {
        const size_t length = std::strlen(text);
        if (length >= UINT32_MAX)
            return false;
        return Self().WriteBytes(text, static_cast<uint32_t>(length) + 1);
    }
    bool WriteBool(bool value) override
    {
        const uint8_t byte = value ? 1 : 0;
        return Self().WriteBytes(&byte, 1);
    }
    bool WriteDouble(double value) override { return WriteValue(value); }
    bool WriteFloat(float value) override { return WriteValue(value); }
    bool WriteInt(int32_t value) override { return WriteValue(value); }
    bool WriteLong(int32_t value) override { return WriteValue(value); }
    bool WriteShort(int16_t value) override { return WriteValue(value); }
    bool WriteChar(int8_t value) override { return WriteValue(value); }
    bool WriteUInt(uint32_t value) override { return WriteValue(value); }
    bool WriteULong(uint32_t value) override { return WriteValue(value); }
    bool WriteUShort(uint16_t value) override { return WriteValue(value); }
    bool WriteUChar(uint8_t value) override { return WriteValue(value); }

private:
    Kind& Self() { return static_cast<Kind&>(*this); }

    // The machine is little-endian, so a value's bytes in memory are its
    // bytes in a stream.
    template <class T>
    bool ReadValue(T& value)
    {
        uint8_t bytes[sizeof(T)] = {};
        const bool good = Self().ReadBytes(bytes, sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
        return good;
    }
    template <class T>
    bool WriteValue(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        return Self().WriteBytes(bytes, sizeof(T));
    }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "streams copy values as they lie in memory");
