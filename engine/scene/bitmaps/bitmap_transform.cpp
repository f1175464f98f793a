// qzcBitmap geometry: resize (dropping mipmap levels when a level fits,
// otherwise nearest-neighbour resampling of level 0), mipmap generation by
// point sampling of level 0, and the quarter turns and mirrors. Every new
// array is sized from the bitmap's own fields in 64 bits and checked against
// qzBITMAP_MAX_BYTES before anything is written.
#include <cmath>
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap.h"

// v & (v - 1) clears the lowest set bit: 64 leaves 0, 48 leaves 32. Zero and negative values are
// refused first.
static bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
// Rounds down, so 8 gives 3 and 9 gives 3 too; 1 or less gives 0.
static int32_t Log2(int32_t v)
{
    int32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}
// The side of a mipmap level, never below 1: 20 gives 5 after two halvings and 1 after five. Large
// counts are caught first because shifting a 32-bit value by 32 or more is undefined.
static int32_t Half(int32_t v, int32_t times)
{
    const int32_t h = times >= 31 ? 0 : v >> times;
    return h > 1 ? h : 1;
}

// Cuts the first count levels off the front of the array, so the level after them becomes level 0
// without copying pixels one by one. The caller passes that level's size and a count below
// m_mipmapCount.
qzEcode qzcBitmap::DropLevels(int32_t count, int32_t width, int32_t height)
{
    if (!GetBits(0))
        return qzFAIL;
    // The sum has to be taken before the fields below change, since the level sizes follow from
    // the current width and height.
    int64_t bytes = 0;
    for (int32_t k = 0; k < count; ++k)
        bytes += LevelSize64(k);
    m_pixels.removeAt(0, int32_t(bytes));
    m_mipmapCount -= count;
    m_width = width;
    m_height = height;
    return qzOK;
}

qzEcode qzcBitmap::Resize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return qzOK;
    const int32_t pixel = int32_t(GetPixelSize());
    if (width <= 0 || height <= 0 || pixel == 0 || m_width <= 0 || m_height <= 0)
        return qzFAIL;
    // Compressed pixels cannot be copied singly, so a smaller size has to exist as a level
    // already. From 256 x 128 to 64 x 32 the ratio is 4 on both sides, two levels go, and at least
    // three must be present.
    if (qzIsDXT(m_format)) {
        if (width > m_width || height > m_height || m_mipmapCount < 2)
            return qzFAIL;
        const int32_t ratio = m_width / width;
        if (ratio == 0 || ratio != m_height / height)
            return qzFAIL;
        // The integer ratios alone would accept 256 x 128 to 100 x 50, as both divide to 2, though
        // no level has that size.
        if (!IsPowerOfTwo(m_width) || !IsPowerOfTwo(m_height) || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            return qzFAIL;
        const int32_t drop = Log2(ratio);
        if (m_mipmapCount <= drop)
            return qzFAIL;
        return DropLevels(drop, width, height);
    }
    if (m_mipmapCount > 1 && width <= m_width && height <= m_height) {
        // The walk starts at level 0: the first level that shares the
        // requested width or height becomes level 0 (level 0 itself when it
        // shares one, which leaves the bitmap as it is); a request no level
        // matches is resampled below instead.
        for (int32_t k = 0; k < m_mipmapCount; ++k) {
            // One matching side is enough, and the bitmap takes the level's size rather than the
            // requested one: 64 x 64 asked for 32 x 20 ends as 32 x 32.
            const int32_t w = Half(m_width, k), h = Half(m_height, k);
            if (w == width || h == height)
                return k ? DropLevels(k, w, h) : qzOK;
        }
    }
    const int64_t size = int64_t(width) * height * pixel;
    if (size > qzBITMAP_MAX_BYTES)
        return qzFAIL;
    const uint8_t* source = GetBits(0);
    if (!source)
        return qzFAIL;
    qztArray<uint8_t> resized;
    if (resized.prepare(int32_t(size)) < 0)
        return qzFAIL;
    resized.prepareCount(int32_t(size));
    // Source pixels per target pixel: going from 4 columns to 8 the step is 0.5, and the columns
    // read are 0, 0, 1, 1, 2, 2, 3, 3.
    const float stepX = float(m_width) / float(width);
    const float stepY = float(m_height) / float(height);
    uint8_t* out = resized.data();
    float row = 0.0f;
    for (int32_t y = 0; y < height; ++y, row += stepY) {
        // The position is a running float sum, so rounding could carry it to the source height;
        // the clamp keeps the last rows inside the source. The columns are clamped for the same
        // reason.
        const int32_t sy = std::min(int32_t(std::floor(row)), m_height - 1);
        float column = 0.0f;
        for (int32_t x = 0; x < width; ++x, column += stepX) {
            const int32_t sx = std::min(int32_t(std::floor(column)), m_width - 1);
            std::memcpy(out, source + (int64_t(sy) * m_width + sx) * pixel, size_t(pixel));
            out += pixel;
        }
    }
    // The new array holds one level, so a longer chain is forgotten; GenerateMipmap can build it
    // again.
    if (m_mipmapCount > 1)
        m_mipmapCount = 0;
    qzMovePixels(m_pixels, resized);
    m_width = width;
    m_height = height;
    return qzOK;
}

qzEcode qzcBitmap::GenerateMipmap(int32_t count)
{
    if (Check() == 0)
        return qzFAIL;
    // A count of 0 means no chain has been set. The same count is taken as already done, while a
    // different one is just reported and the chain is built anew from level 0.
    if (m_mipmapCount != 0) {
        if (m_mipmapCount == count)
            return qzOK;
        qzLogWarning("qzcBitmap::GenerateMipmap -> different mipmap count (%d, requested %d)\n", m_mipmapCount,
                     count);
    }
    const float pixelSize = GetPixelSize();
    // More than 32 levels would all be 1 x 1: a count past that is no chain.
    if (pixelSize == 0.0f || qzIsDXT(m_format) || count < 1 || count > 32)
        return qzFAIL;
    const int32_t pixel = int32_t(pixelSize);
    int64_t total = 0;
    // Levels lie one after another: 4 x 4 pixels of 4 bytes with three levels need 64 + 16 + 4 =
    // 84 bytes.
    for (int32_t k = 0; k < count; ++k)
        total += int64_t(double(Half(m_width, k)) * Half(m_height, k) * pixelSize);
    const int64_t level0 = int64_t(double(m_width) * m_height * pixelSize);
    if (total > qzBITMAP_MAX_BYTES || !GetBits(0))
        return qzFAIL;
    // The request is for the bytes missing beyond the present size, because level 0 stays at the
    // front of the same array.
    if (m_pixels.size() < total && m_pixels.prepare(int32_t(total - m_pixels.size())) < 0)
        return qzFAIL;
    m_pixels.prepareCount(int32_t(total));
    m_mipmapCount = count;
    // Taken after the array has grown, since growing may move it and leave an earlier pointer
    // dangling.
    uint8_t* base = m_pixels.data();
    uint8_t* level = base + level0;
    for (int32_t k = 1; k < count; ++k) {
        const int32_t w = Half(m_width, k), h = Half(m_height, k);
        // Every level samples level 0 directly, not the level before it. A width of 5 gives w = 2
        // and a step of 2, so columns 0 and 2 are read; (w - 1) * stepX always stays below the
        // width.
        const int32_t stepX = m_width / w, stepY = m_height / h;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* from = base + (int64_t(y) * stepY * m_width + int64_t(x) * stepX) * pixel;
                uint8_t* to = level + (int64_t(y) * w + x) * pixel;
                qzsColor32 colour(0.0f, 0.0f, 0.0f, 0.0f);
                // A format the converter cannot read keeps its sampled bytes.
                if (ReadPixel(colour, from) != qzOK || WritePixel(colour, to) != qzOK)
                    std::memmove(to, from, size_t(pixel));
            }
        level += int64_t(double(w) * h * pixelSize);
    }
    return qzOK;
}

qzEcode qzcBitmap::Transform(qzBitmapTransformation transformation)
{
    // The range test leans on the order of the enumeration, and the default case below stands for
    // qzBITMAP_MIRROR_Y. A transformation added between these two ends needs a case of its own.
    if (transformation < qzBITMAP_ROTATE_CW || transformation > qzBITMAP_MIRROR_Y)
        return qzFAIL;
    const int32_t pixel = int32_t(GetPixelSize());
    if (Check() == 0 || pixel == 0 || qzIsDXT(m_format))
        return qzFAIL;
    const uint8_t* source = GetBits(0);
    if (!source)
        return qzFAIL;
    const int32_t W = m_width, H = m_height;
    const int64_t size = int64_t(W) * H * pixel;
    qztArray<uint8_t> turned;
    if (turned.prepare(int32_t(size)) < 0)
        return qzFAIL;
    turned.prepareCount(int32_t(size));
    // A quarter turn exchanges the sides, so the target's rows are H pixels long. Using W as the
    // row length there would scatter the pixels of any image that is not square.
    const bool swapped = transformation == qzBITMAP_ROTATE_CW || transformation == qzBITMAP_ROTATE_CCW;
    const int32_t newWidth = swapped ? H : W;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            int32_t dx = 0, dy = 0;
            switch (transformation) {
            // In an image 3 wide and 2 high, the pixel at 0, 0 goes to 1, 0 clockwise, the top
            // right of the 2 x 3 result, and to 0, 2 counter-clockwise, its bottom left.
            case qzBITMAP_ROTATE_CW: dx = H - 1 - y; dy = x; break;
            case qzBITMAP_ROTATE_180: dx = W - 1 - x; dy = H - 1 - y; break;
            case qzBITMAP_ROTATE_CCW: dx = y; dy = W - 1 - x; break;
            case qzBITMAP_MIRROR_X: dx = W - 1 - x; dy = y; break;
            default: dx = x; dy = H - 1 - y; break;
            }
            std::memcpy(turned.data() + (int64_t(dy) * newWidth + dx) * pixel,
                        source + (int64_t(y) * W + x) * pixel, size_t(pixel));
        }
    if (m_mipmapCount > 1)
        m_mipmapCount = 0;
    // The swap waits until the loop is done because source points into the old array; turning in
    // place would overwrite pixels not yet read.
    qzMovePixels(m_pixels, turned);
    m_width = newWidth;
    // W still holds the old width, which m_width lost on the line before.
    m_height = swapped ? W : H;
    return qzOK;
}
