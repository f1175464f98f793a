// The format table of the graphics device.
#include "platform/gfx/formats.h"

namespace gfx {

namespace {

// Keeps one constant table that ties each Direct3D format to its GL storage, transfer layout,
// sampler swizzle, size and permitted uses. FindFormat and AllFormats hand out pointers into that
// table, and RowBytes and RowCount take such an entry to work out how much memory a level needs
// when locked. DepthBits and FullChainLevels work from their arguments alone. Nothing here changes
// state or calls GL, so the functions can be called in any order and without a current context.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Formats absent from the table (palettes, bump maps, packed YUV, the
// premultiplied DXT2 and DXT4, depth formats GL has no equal for) are
// formats the device does not have.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, FormatKind::Color, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, A}, 4, false, true},
    {D3DFMT_X8R8G8B8, FormatKind::Color, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, ONE}, 4, false, true},
    {D3DFMT_R8G8B8, FormatKind::Color, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {R, G, B, ONE}, 3, false, false},
    {D3DFMT_R5G6B5, FormatKind::Color, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}, 2, false, true},
    {D3DFMT_X1R5G5B5, FormatKind::Color, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}, 2, false, true},
    {D3DFMT_A1R5G5B5, FormatKind::Color, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}, 2, false, true},
    {D3DFMT_A4R4G4B4, FormatKind::Color, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}, 2, false, true},
    {D3DFMT_X4R4G4B4, FormatKind::Color, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, ONE}, 2, false, true},
    {D3DFMT_R3G3B2, FormatKind::Color, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {R, G, B, ONE}, 1, false, false},
    {D3DFMT_A8, FormatKind::Color, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}, 1, false, false},
    {D3DFMT_L8, FormatKind::Color, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, 1, false, false},
    {D3DFMT_A8L8, FormatKind::Color, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, 2, false, false},
    {D3DFMT_L16, FormatKind::Color, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, R, R, ONE}, 2, false, false},
    {D3DFMT_A2B10G10R10, FormatKind::Color, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, {R, G, B, A}, 4, false, true},
    {D3DFMT_A2R10G10B10, FormatKind::Color, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, {R, G, B, A}, 4, false, true},
    {D3DFMT_A8B8G8R8, FormatKind::Color, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 4, false, true},
    {D3DFMT_X8B8G8R8, FormatKind::Color, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, ONE}, 4, false, true},
    // Channels a format lacks read as 1.0.
    {D3DFMT_G16R16, FormatKind::Color, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {R, G, ONE, ONE}, 4, false, true},
    {D3DFMT_A16B16G16R16, FormatKind::Color, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}, 8, false, true},
    {D3DFMT_R16F, FormatKind::Color, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, ONE, ONE, ONE}, 2, false, true},
    {D3DFMT_G16R16F, FormatKind::Color, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, ONE, ONE}, 4, false, true},
    {D3DFMT_A16B16G16R16F, FormatKind::Color, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}, 8, false, true},
    {D3DFMT_R32F, FormatKind::Color, GL_R32F, GL_RED, GL_FLOAT, {R, ONE, ONE, ONE}, 4, false, true},
    {D3DFMT_G32R32F, FormatKind::Color, GL_RG32F, GL_RG, GL_FLOAT, {R, G, ONE, ONE}, 8, false, true},
    {D3DFMT_A32B32G32R32F, FormatKind::Color, GL_RGBA32F, GL_RGBA, GL_FLOAT, {R, G, B, A}, 16, false, true},
    {D3DFMT_DXT1, FormatKind::Color, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}, 8, true, false},
    {D3DFMT_DXT3, FormatKind::Color, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, 16, true, false},
    {D3DFMT_DXT5, FormatKind::Color, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, 16, true, false},
    {D3DFMT_D16, FormatKind::Depth, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, ONE}, 2, false, false},
    {D3DFMT_D16_LOCKABLE, FormatKind::Depth, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, ONE}, 2, false, false},
    {D3DFMT_D24X8, FormatKind::Depth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, R, R, ONE}, 4, false, false},
    {D3DFMT_D24S8, FormatKind::DepthStencil, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R, R, R, ONE}, 4, false, false},
    {D3DFMT_D32, FormatKind::Depth, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, R, R, ONE}, 4, false, false},
    {D3DFMT_D32F_LOCKABLE, FormatKind::Depth, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {R, R, R, ONE}, 4, false, false},
    {D3DFMT_INDEX16, FormatKind::Index, 0, 0, GL_UNSIGNED_SHORT, {R, G, B, A}, 2, false, false},
    {D3DFMT_INDEX32, FormatKind::Index, 0, 0, GL_UNSIGNED_INT, {R, G, B, A}, 4, false, false},
    {D3DFMT_VERTEXDATA, FormatKind::VertexData, 0, 0, 0, {R, G, B, A}, 1, false, false},
};

} // namespace

// Scans the table from the top; each format has one row, so row order does not affect the answer.
// The result points into static storage: it stays valid for the life of the program and is not the
// caller's to free.
const FormatInfo* FindFormat(D3DFORMAT format)
{
    // The loop variable must stay a reference: with a copy, the address returned below would
    // dangle.
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Writes the count unconditionally, so count must not be null; valid indices run from 0 to count -
// 1.
const FormatInfo* AllFormats(int* count)
{
    *count = int(sizeof(kFormats) / sizeof(kFormats[0]));
    return kFormats;
}

// Decides from the enum value alone, so it also answers for D3DFMT_D15S1 and D3DFMT_D24FS8, which
// FindFormat does not find.
int DepthBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1: return 16;
    case D3DFMT_D32: return 32;
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8: return 23;
    // Takes in D24X8 and D24S8 as well as formats without depth, so a result of 24 does not prove
    // that the format is a depth format.
    default: return 24;
    }
}

uint32_t RowBytes(const FormatInfo& info, uint32_t width)
{
    // Rounds up to whole blocks: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, 16 bytes,
    // and a mip 1 pixel wide still takes a full block.
    if (info.compressed)
        return ((width + 3) / 4) * info.bytes;
    // Five R8G8B8 pixels give 15 bytes, not 16, so GL transfers of such rows need a pack or unpack
    // alignment of 1 instead of GL's default 4.
    return width * info.bytes;
}

// Rounds the height as RowBytes rounds the width, because LevelBytes multiplies the two: a 5 x 5
// DXT1 level is 2 rows of 16 bytes, 32 in all.
uint32_t RowCount(const FormatInfo& info, uint32_t height) { return info.compressed ? (height + 3) / 4 : height; }

uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    // The longer side decides, since LevelSize holds the shorter one at 1 while the longer still
    // shrinks: 256 x 64 gives 9 levels.
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    // Halving rounds down as LevelSize does, so 5 goes to 2, then 1, for 3 levels. A side of 0 or
    // 1 skips the loop and yields 1.
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace gfx
