// qzcBaseFile: the abstract byte stream every engine byte passes through
// (chunk files, bitmaps, fonts, videos). Size and position are 32-bit; the
// typed helpers are little-endian and go through Read and Write.
#pragma once

#include "engine/foundation/reference.h"

class HALVEK_API qzcBaseFile : public qzcReference {
    QZ_CLASS(qzcBaseFile)
public:
    virtual qzEcode Open(const void* source, uint32_t mode) = 0;
    virtual void Close() = 0;
    virtual qzEcode Read(void* buffer, int32_t count) = 0;
    virtual qzEcode Write(const void* data, int32_t count) = 0;
    virtual qzEcode Seek(int32_t offset, qzSeek origin) = 0;

    int32_t GetSize() const { return m_size; }
    int32_t GetPosition() const { return m_position; }

    int8_t ReadS8(qzEcode& result);
    uint8_t ReadU8(qzEcode& result);
    int16_t ReadS16(qzEcode& result);
    uint16_t ReadU16(qzEcode& result);
    int32_t ReadS32(qzEcode& result);
    uint32_t ReadU32(qzEcode& result);
    int32_t ReadBOOL(qzEcode& result);  // 32-bit
    float ReadF32(qzEcode& result);
    double ReadF64(qzEcode& result);

    // The result of the write is dropped, as callers of these expect; use
    // Write directly where it matters.
    void WriteS8(int8_t value);
    void WriteU8(uint8_t value);
    void WriteS16(int16_t value);
    void WriteU16(uint16_t value);
    void WriteS32(int32_t value);
    void WriteU32(uint32_t value);
    void WriteBOOL(int32_t value);
    void WriteF32(float value);
    void WriteF64(double value);

protected:
    qzcBaseFile() = default;

    int32_t m_size = 0;
    int32_t m_position = 0;
};
