// The surface formats the device knows: how each one is stored in GL, how
// its pixels are laid out in memory when locked, and what it may be used
// for.
//
// What always holds: locked pixels are laid out as the format's own bytes
// (the byte order of the format's name read from the high bits down, in a
// little-endian word), rows top first, rows packed without padding; GL
// receives and returns exactly those bytes, so a texture's first row is the
// picture's top row in GL memory too.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9_types.h"
#include "platform/gfx/gl_api.h"

namespace gfx {

enum class FormatKind : uint8_t { Color, Depth, DepthStencil, Index, VertexData };

struct FormatInfo {
    D3DFORMAT format;
    FormatKind kind;
    GLenum internalFormat;
    GLenum dataFormat;  // the layout GL reads and writes; 0 for compressed formats
    GLenum dataType;
    GLint swizzle[4];   // what the sampler returns in r, g, b, a
    uint8_t bytes;      // per pixel, or per 4x4 block for compressed formats
    bool compressed;
    bool renderable;    // may be a render target
};

// Null for formats the device does not store at all.
const FormatInfo* FindFormat(D3DFORMAT format);
// The whole table.
const FormatInfo* AllFormats(int* count);

// The depth bits of a depth format (16, 24 or 32; a float depth format
// counts its 23 mantissa bits), 24 for any other format.
int DepthBits(D3DFORMAT format);

// Bytes of one row of a level (a row of blocks for compressed formats) and
// the number of such rows.
uint32_t RowBytes(const FormatInfo& info, uint32_t width);
uint32_t RowCount(const FormatInfo& info, uint32_t height);
inline uint32_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height)
{
    return RowBytes(info, width) * RowCount(info, height);
}

// Size of mip level n of a side.
inline uint32_t LevelSize(uint32_t size, uint32_t level)
{
    const uint32_t shifted = size >> level;
    return shifted ? shifted : 1;
}

// Every level down to 1 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height);

} // namespace gfx
