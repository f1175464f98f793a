/*
 * Builds bitmaps and file images in memory for the bitmap tests and supplies independent means to
 * check the results. Bytes assembles a file field by field, ReadBytes runs one of the bitmap's
 * readers on it through a memory stream, and Logged looks up the message that the reader left.
 * DecodeDXT unpacks compressed blocks to RGBA without using the engine, and the command helpers
 * let a test consult an outside image tool.
 */
#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>

qztPtr<qzcBitmap> MakeBitmap(int32_t width, int32_t height, _qzBitmapFormat format, int32_t mipmaps,
                             const std::vector<uint8_t>& bits)
{
    qztPtr<qzcBitmap> bitmap;
    bitmap.New();
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetFormat(format);
    bitmap->SetMipmapCount(mipmaps);
    bitmap->SetBits(bits.data(), int32_t(bits.size()));
    return bitmap;
}

qzEcode ReadBytes(qzcBitmap* bitmap, Reader reader, const std::string& bytes)
{
    qztPtr<qzcFileMem> in;
    in.New();
    static const char empty = 0;
    // An empty string is opened through the address of a real byte with length 0. The result -99
    // means that the stream did not open and the reader never ran.
    if (in->Open(bytes.empty() ? &empty : bytes.data(), uint32_t(bytes.size())) != qzOK)
        return -99;
    return (bitmap->*reader)(in);
}

// Callers give the message without its prefix, which is added here for errors and warnings; other
// kinds have none.
bool Logged(const CaptureLog& log, LogLine::Kind kind, const std::string& line)
{
    const char* prefix = kind == LogLine::Error ? "Error: " : kind == LogLine::Warning ? "Warning: " : "";
    return log.Has(kind, prefix + line);
}

Bytes& Bytes::u8(uint32_t v)
{
    s.push_back(char(v & 0xFF));
    return *this;
}
// Low byte first, as TGA, BMP and DDS store their fields: 0x801F becomes 1F 80. Higher bits are
// dropped by u8.
Bytes& Bytes::u16(uint32_t v) { return u8(v).u8(v >> 8); }
Bytes& Bytes::u32(uint32_t v) { return u16(v).u16(v >> 16); }
// A plain literal is cut at its first zero byte on the way into the string, so data with zeros
// needs an explicit length.
Bytes& Bytes::raw(const std::string& bytes)
{
    s += bytes;
    return *this;
}
Bytes& Bytes::zeros(size_t n)
{
    s.append(n, '\0');
    return *this;
}

// Colour endpoints are R5G6B5 expanded by bit replication; the two middle
// colours are the 2/3 : 1/3 mixes (or the half mix and transparent black for
// a DXT1 block whose first endpoint is not above the second).
static void Expand565(uint32_t v, int* rgb)
{
    // Copying the top bits into the low ones makes the maximum reach 255: 31 gives 248 | 7, and 63
    // gives 252 | 3.
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

std::vector<uint8_t> DecodeDXT(const uint8_t* data, int32_t format, int32_t width, int32_t height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    const bool dxt1 = format == qzFMT_DXT1;
    const int blockBytes = dxt1 ? 8 : 16;
    // Blocks per row, rounded down but at least one, so the width must be a multiple of 4 or less
    // than 4.
    const int across = width / 4 > 1 ? width / 4 : 1;
    for (int by = 0; by * 4 < height; ++by)
        for (int bx = 0; bx * 4 < width; ++bx) {
            const uint8_t* block = data + (by * across + bx) * blockBytes;
            const uint8_t* colour = dxt1 ? block : block + 8;
            const uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
            int palette[4][4];
            Expand565(c0, palette[0]);
            Expand565(c1, palette[1]);
            for (int k = 0; k < 3; ++k) {
                // Only DXT1 uses the order of the endpoints to choose a mode; the other formats
                // have four opaque colours whatever the order.
                if (!dxt1 || c0 > c1) {
                    palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
                    palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
                } else {
                    palette[2][k] = (palette[0][k] + palette[1][k]) / 2;
                    palette[3][k] = 0;
                }
            }
            for (int i = 0; i < 4; ++i)
                palette[i][3] = 255;
            if (dxt1 && c0 <= c1)
                palette[3][3] = 0;
            // Two bits per pixel, first pixel lowest. The cast keeps the top byte from being
            // shifted into the sign bit of an int.
            const uint32_t selectors = colour[4] | colour[5] << 8 | colour[6] << 16 | uint32_t(colour[7]) << 24;
            int alphas[8];
            uint64_t alphaBits = 0;
            if (format == qzFMT_DXT5) {
                alphas[0] = block[0];
                alphas[1] = block[1];
                // If the first alpha is larger, six mixes in sevenths follow: 255 and 0 give 218
                // at index 2. Otherwise there are four mixes in fifths, then 0 and 255.
                for (int i = 2; i < 8; ++i)
                    alphas[i] = alphas[0] > alphas[1] ? ((8 - i) * alphas[0] + (i - 1) * alphas[1]) / 7
                                : i < 6           ? ((6 - i) * alphas[0] + (i - 1) * alphas[1]) / 5
                                : i == 6          ? 0
                                                  : 255;
                for (int i = 0; i < 6; ++i)
                    alphaBits |= uint64_t(block[2 + i]) << (8 * i);
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int px = bx * 4 + x, py = by * 4 + y;
                    // Levels smaller than a block still store a whole one; its pixels outside the
                    // image are skipped.
                    if (px >= width || py >= height)
                        continue;
                    const int n = y * 4 + x;
                    const int* c = palette[(selectors >> (2 * n)) & 3];
                    uint8_t* o = &out[(size_t(py) * width + px) * 4];
                    o[0] = uint8_t(c[0]);
                    o[1] = uint8_t(c[1]);
                    o[2] = uint8_t(c[2]);
                    o[3] = uint8_t(c[3]);
                    if (format == qzFMT_DXT3) {
                        // Two pixels share a byte, the even one in the low half; 15 * 17 = 255
                        // covers the full range.
                        const int nibble = (block[n / 2] >> ((n & 1) * 4)) & 15;
                        o[3] = uint8_t(nibble * 17);
                    } else if (format == qzFMT_DXT5) {
                        o[3] = uint8_t(alphas[(alphaBits >> (3 * n)) & 7]);
                    }
                }
        }
    return out;
}

// Returns the command's standard output, or an empty string if it can't be started or, unless
// anyStatus is set, ends with a non-zero status.
std::string RunCommand(const std::string& command, bool anyStatus)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0 || anyStatus ? out : "";
}

bool HaveImageMagick() { return RunCommand("convert -version 2>/dev/null").find("ImageMagick") != std::string::npos; }

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
