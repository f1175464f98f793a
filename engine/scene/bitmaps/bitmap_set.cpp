// Bitmap sets: frame scan, border copy and the binary-tree atlas packer.
// Frames are placed in the order the scan finds them; when one does not fit,
// the atlas doubles (width and height in turn) and packing starts again.
#include "engine/scene/bitmaps/bitmap_set.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/atlas_packer.h"

namespace {

// One frame cut from the sheet. The size includes the one-pixel border, and pixels holds width *
// height values row by row with no padding.
struct TileBitmap {
    uint32_t identifier;
    int32_t width, height;
    qztArray<uint32_t> pixels;
    int32_t x, y;  // place in the atlas
};

}  // namespace

template <>
struct qzIsOwning<TileBitmap> : std::true_type {};

qzEcode qzCreateBitmapSet(qzcBitmap* sheet, qztArray<qzsBitmapTile>& tiles)
{
    if (!sheet)
        return qzFAIL;
    // Convert returns nothing, so the test below judges by the pixel size whether it worked. The
    // bits are fetched again afterwards because a conversion replaces the pixel array.
    if (sheet->GetBits(0) && sheet->GetFormat() != qzFMT_A8R8G8B8 && !qzIsDXT(sheet->GetFormat()))
        sheet->Convert(qzFMT_A8R8G8B8);
    uint8_t* bits = sheet->GetBits(0);
    // The scan reads 4-byte pixels: a sheet that could not become one is
    // refused rather than read past its end.
    if (!bits || sheet->GetPixelSize() != 4.0f || qzIsDXT(sheet->GetFormat()))
        return qzFAIL;
    const int32_t W = sheet->GetWidth(), H = sheet->GetHeight();
    const int32_t stride = sheet->GetPitch(0) / 4;
    auto pixel = [&](int32_t x, int32_t y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(bits)[int64_t(y) * stride + x];
    };
    qztArray<TileBitmap> records;
    float area = 0.0f;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // Rows are scanned top down and left to right, and finished frames are erased, so the
            // first marker pixel met is taken as the top left corner of a new frame.
            const uint32_t p = pixel(x, y);
            const uint8_t b = uint8_t(p), r = uint8_t(p >> 16), a = uint8_t(p >> 24);
            if (a == 0 || r != 255 || b != 255)
                continue;
            int32_t w = 0, h = 0;
            // The top row and left column alone are measured, by runs of the exact corner value.
            // Two frames that touch along these lines therefore need different values, or they are
            // measured as one.
            while (x + w < W && pixel(x + w, y) == p)
                ++w;
            while (y + h < H && pixel(x, y + h) == p)
                ++h;
            // The border copy needs a pixel inside the frame on every side.
            if (w < 3 || h < 3) {
                qzLogError("qzCreateBitmapSet -> bitmap error at pixel %d %d\n", x, y);
                return qzFAIL;
            }
            const int32_t index = records.next();
            if (index < 0)
                return qzFAIL;
            TileBitmap& tile = records[index];
            tile.identifier = (p >> 8) & 0xFF;
            tile.width = w;
            tile.height = h;
            tile.x = tile.y = 0;
            if (tile.pixels.prepare(w * h) < 0)
                return qzFAIL;
            tile.pixels.prepareCount(w * h);
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i) {
                    // Border positions take the nearest pixel inside the frame, so no marker
                    // colour reaches the atlas. With w = 10, column 0 copies column 1 and column 9
                    // copies column 8; a corner copies its diagonal neighbour.
                    const int32_t si = i == 0 ? 1 : i == w - 1 ? w - 2 : i;
                    const int32_t sj = j == 0 ? 1 : j == h - 1 ? h - 2 : j;
                    tile.pixels[j * w + i] = pixel(x + si, y + sj);
                }
            // Zeroed alpha makes the scan pass over the rest of this frame; otherwise its side and
            // bottom pixels would start frames of their own. This writes to the sheet itself, so a
            // later failure leaves it without the frames already scanned.
            for (int32_t j = 0; j < h; ++j)
                std::memset(&pixel(x, y + j), 0, size_t(w) * 4);
            area += float(w) * float(h);
        }

    // Without frames this size stands, the packing loop ends at once, and the sheet becomes an
    // empty 2 x 2 atlas.
    int32_t width = 2, height = 2;
    bool growWidth = true;
    if (records.size() > 0) {
        // p becomes the largest power of two not above the square root of the area. An area of
        // 5000 gives 70.7 and p = 64; 64 * 64 is 4096, too little, so the start is 128 x 64 and
        // the height is the next to double.
        const float s = std::sqrt(area);
        int32_t p = 1;
        while (float(p) * 2.0f <= s)
            p *= 2;
        width = height = p;
        if (area > float(p) * float(p)) {
            width *= 2;
            growWidth = false;
        }
    }
    qzAtlasPacker packer;
    for (bool placed = false; !placed;) {
        // Each attempt inserts every record again from the first, so positions left by a failed
        // attempt are overwritten.
        packer.Reset(width, height);
        placed = true;
        for (int32_t i = 0; i < records.size() && placed; ++i)
            placed = packer.Insert(records[i].width, records[i].height, &records[i].x, &records[i].y);
        if (!placed) {
            (growWidth ? width : height) *= 2;
            growWidth = !growWidth;
            if (width > qzBITMAP_MAX_SIDE || height > qzBITMAP_MAX_SIDE)
                return qzFAIL;
        }
    }
    qztArray<uint32_t> atlas;
    if (atlas.prepare(width * height) < 0)
        return qzFAIL;
    atlas.prepareCount(width * height);
    std::memset(atlas.data(), 0, size_t(width) * height * 4);
    // The caller's list is cleared only once packing has succeeded; the failures above leave it
    // alone.
    tiles.clear();
    for (int32_t i = 0; i < records.size(); ++i) {
        const TileBitmap& tile = records[i];
        for (int32_t j = 0; j < tile.height; ++j)
            std::memcpy(&atlas[(tile.y + j) * width + tile.x], &tile.pixels[j * tile.width],
                        size_t(tile.width) * 4);
        // The rectangle leaves the border out: a 10 x 6 record at 20, 30 gives content of 8 x 4
        // with left 21, top 31, right 29 and bottom 35.
        tiles.add(qzsBitmapTile{tile.width - 2, tile.height - 2, tile.x + 1, tile.y + 1, tile.x + tile.width - 1,
                                tile.y + tile.height - 1, int32_t(tile.identifier)});
    }
    sheet->SetWidth(width);
    sheet->SetHeight(height);
    sheet->SetFormat(qzFMT_A8R8G8B8);
    sheet->SetMipmapCount(1);
    sheet->SetBits(reinterpret_cast<const uint8_t*>(atlas.data()), width * height * 4);
    return qzOK;
}
