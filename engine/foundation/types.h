// Basic types shared by every engine header.
//
// Every integer of the engine that reaches a file, a record layout or a
// library boundary has a fixed width: the engine was laid out for a platform
// whose "long" is 32 bits, and its stored layouts stay byte-exact.
#pragma once

#include <cstddef>
#include <cstdint>

#define HALVEK_API __attribute__((visibility("default")))

// Result of engine operations.
typedef int32_t qzEcode;
enum : int32_t {
    qzOK = 0,
    qzFAIL = -1,
    qzMALFORMED = 1,    // malformed chunk
    qzFILE_ERROR = 2,
    qzNO_RENDERER = 3,  // also: device creation failed, device reset done
    qzDEVICE_LOST = 4,
};

// Stream open modes, a mask shared by every stream.
enum : uint32_t {
    qzOPEN_READ = 1,
    qzOPEN_WRITE = 2,
    qzOPEN_CREATE = 4,  // start empty
};

// Seek origins.
enum qzSeek : int32_t {
    qzSEEK_SET = 0,
    qzSEEK_CUR = 1,
    qzSEEK_END = 2,
};

// Pi as the nearest float (bits 0x40490FDB). Results pinned to a shorter
// decimal pi (3.14159f) keep their own constant.
constexpr float qzPI = 3.14159265f;
// Degrees in a radian and radians in a degree, as floats.
constexpr float qzDEGREES_PER_RADIAN = 180.0f / qzPI;
constexpr float qzRADIANS_PER_DEGREE = 0.01745329238474369f;

// A four-character code: the first character in the lowest byte, so the
// characters lie in a file in reading order.
constexpr uint32_t qzFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}
constexpr uint32_t qzFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
