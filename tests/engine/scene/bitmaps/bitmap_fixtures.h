// Shared helpers of the bitmap tests: bitmaps made by code, engine streams
// over test bytes, log checks, and a DXT block decoder written from the
// format's definition (the oracle for compressed DDS levels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/bitmaps/bitmap.h"
#include "tests/support/capture_log.h"

// A bitmap with the given fields and pixel bytes (held with count 1).
qztPtr<qzcBitmap> MakeBitmap(int32_t width, int32_t height, _qzBitmapFormat format, int32_t mipmaps,
                             const std::vector<uint8_t>& bits);

// A bitmap read by the given reader from the bytes; the reader's result.
typedef qzEcode (qzcBitmap::*Reader)(qzcBaseFile*);
qzEcode ReadBytes(qzcBitmap* bitmap, Reader reader, const std::string& bytes);

// Errors and warnings arrive with "Error: " / "Warning: " in front.
bool Logged(const CaptureLog& log, LogLine::Kind kind, const std::string& line);

// Little-endian byte builder.
struct Bytes {
    std::string s;
    Bytes& u8(uint32_t v);
    Bytes& u16(uint32_t v);
    Bytes& u32(uint32_t v);
    Bytes& raw(const std::string& bytes);
    Bytes& zeros(size_t n);
};

// RGBA pixels of a DXT1/3/5 level of w x h pixels (whole 4 x 4 blocks).
std::vector<uint8_t> DecodeDXT(const uint8_t* data, int32_t format, int32_t width, int32_t height);

// Command output; "" when the command fails, unless its exit status is to
// be ignored (ImageMagick exits with 1 after a warning).
std::string RunCommand(const std::string& command, bool anyStatus = false);
bool HaveImageMagick();
std::string ReadFile(const std::string& path);
