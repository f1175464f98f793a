// The typed helpers of qzcBaseFile and its class record.
//
// Every value crosses a stream little-endian, whatever the host's byte
// order, and always through the stream's own Read and Write, so the helpers
// work unchanged over every kind of stream. A failed read answers 0 and hands
// the stream's result to the caller.
#include "engine/foundation/base_file.h"

#include <cstring>

QZ_DEFINE_ABSTRACT_CLASS(qzcBaseFile, BaseFile, 4, {0})

namespace {

// Reads n (at most 8) bytes and assembles them little-endian.
uint64_t ReadLittle(qzcBaseFile& file, int32_t n, qzEcode& result)
{
    uint8_t bytes[8] = {};
    result = file.Read(bytes, n);
    if (result != qzOK)
        return 0;
    uint64_t value = 0;
    for (int32_t i = n - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

void WriteLittle(qzcBaseFile& file, uint64_t value, int32_t n)
{
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    file.Write(bytes, n);
}

} // namespace

int8_t qzcBaseFile::ReadS8(qzEcode& result) { return int8_t(ReadLittle(*this, 1, result)); }
uint8_t qzcBaseFile::ReadU8(qzEcode& result) { return uint8_t(ReadLittle(*this, 1, result)); }
int16_t qzcBaseFile::ReadS16(qzEcode& result) { return int16_t(ReadLittle(*this, 2, result)); }
uint16_t qzcBaseFile::ReadU16(qzEcode& result) { return uint16_t(ReadLittle(*this, 2, result)); }
int32_t qzcBaseFile::ReadS32(qzEcode& result) { return int32_t(ReadLittle(*this, 4, result)); }
uint32_t qzcBaseFile::ReadU32(qzEcode& result) { return uint32_t(ReadLittle(*this, 4, result)); }
int32_t qzcBaseFile::ReadBOOL(qzEcode& result) { return int32_t(ReadLittle(*this, 4, result)); }

float qzcBaseFile::ReadF32(qzEcode& result)
{
    const uint32_t bits = uint32_t(ReadLittle(*this, 4, result));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double qzcBaseFile::ReadF64(qzEcode& result)
{
    const uint64_t bits = ReadLittle(*this, 8, result);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void qzcBaseFile::WriteS8(int8_t value) { WriteLittle(*this, uint8_t(value), 1); }
void qzcBaseFile::WriteU8(uint8_t value) { WriteLittle(*this, value, 1); }
void qzcBaseFile::WriteS16(int16_t value) { WriteLittle(*this, uint16_t(value), 2); }
void qzcBaseFile::WriteU16(uint16_t value) { WriteLittle(*this, value, 2); }
void qzcBaseFile::WriteS32(int32_t value) { WriteLittle(*this, uint32_t(value), 4); }
void qzcBaseFile::WriteU32(uint32_t value) { WriteLittle(*this, value, 4); }
void qzcBaseFile::WriteBOOL(int32_t value) { WriteLittle(*this, uint32_t(value), 4); }

void qzcBaseFile::WriteF32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittle(*this, bits, 4);
}

void qzcBaseFile::WriteF64(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittle(*this, bits, 8);
}
