// PRINT: the picture converted, turned and stretched for the default
// printer's page (see printing.h).
#include "runtime/base/printing/printing.h"

#include <algorithm>

#include "engine/Halvek.h"
#include "platform/printing.h"

namespace {

constexpr int32_t kPrintedBytesPerPixel = 4;
// Largest side of a printed picture, stretched or not: what any device
// takes, and a bound on the memory a picture may claim.
constexpr int64_t kMaxSide = 16384;

struct PICTURE {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes a pixel, rows top to bottom
};

// The source's bytes at the start of each 4-byte pixel, the fourth byte
// 255 (a picture below 8 bits a pixel has no bytes to copy).
PICTURE ToFourBytes(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* pixels)
{
    PICTURE out{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * kPrintedBytesPerPixel, 0)};
    const size_t stride = size_t(std::max(bitsPerPixel, 0) / 8);
    const size_t copied = std::min<size_t>(stride, kPrintedBytesPerPixel);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        uint8_t* pixel = &out.pixels[i * kPrintedBytesPerPixel];
        std::copy_n(pixels + i * stride, copied, pixel);
        pixel[3] = 255;
    }
    return out;
}

// A quarter turn counter-clockwise: the right edge becomes the top, so
// source pixel (x, y) lands at (y, width - 1 - x).
PICTURE TurnCounterClockwise(const PICTURE& in)
{
    PICTURE out{in.height, in.width, std::vector<uint8_t>(in.pixels.size())};
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x)
            std::copy_n(&in.pixels[(size_t(y) * in.width + x) * kPrintedBytesPerPixel], kPrintedBytesPerPixel,
                        &out.pixels[(size_t(in.width - 1 - x) * out.width + y) * kPrintedBytesPerPixel]);
    return out;
}

// Whether picture and page differ in orientation: one is wider than tall
// and the other taller than wide.
bool OrientationsDiffer(int32_t width, int32_t height, const platform::PRINT_PAGE& page)
{
    const bool pageUpright = page.height > page.width, pageLandscape = page.width > page.height;
    const bool pictureWide = width > height, pictureTall = height > width;
    return (pageUpright && pictureWide) || (pageLandscape && pictureTall);
}

// The sampled source index of destination index d when n source pixels
// cover m destination pixels (each destination pixel takes the source
// pixel under its centre).
int32_t SourceIndex(int32_t d, int32_t m, int32_t n) { return int32_t((int64_t(2 * d + 1) * n) / (2 * int64_t(m))); }

// Stretches the picture along one axis to the page's proportions (never
// shrinking an axis); a page without size leaves it as it is.
PICTURE StretchToPage(PICTURE in, const platform::PRINT_PAGE& page)
{
    if (page.width <= 0 || page.height <= 0)
        return in;
    int64_t width = in.width, height = in.height;
    // Widths over heights compared as products: w / h < pw / ph.
    if (width * page.height < height * page.width)
        width = (height * page.width + page.height / 2) / page.height;
    else
        height = (width * page.height + page.width / 2) / page.width;
    width = std::clamp<int64_t>(width, in.width, std::max<int64_t>(kMaxSide, in.width));
    height = std::clamp<int64_t>(height, in.height, std::max<int64_t>(kMaxSide, in.height));
    if (width == in.width && height == in.height)
        return in;
    PICTURE out{int32_t(width), int32_t(height), std::vector<uint8_t>(size_t(width * height) * kPrintedBytesPerPixel)};
    for (int32_t y = 0; y < out.height; ++y) {
        const int32_t sy = SourceIndex(y, out.height, in.height);
        for (int32_t x = 0; x < out.width; ++x)
            std::copy_n(&in.pixels[(size_t(sy) * in.width + SourceIndex(x, out.width, in.width)) * kPrintedBytesPerPixel],
                        kPrintedBytesPerPixel, &out.pixels[(size_t(y) * out.width + x) * kPrintedBytesPerPixel]);
    }
    return out;
}

} // namespace

bool PrintPicture(platform::PRINTER& printer, int32_t width, int32_t height, int32_t bitsPerPixel,
                  const uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !pixels)
        return false;
    const platform::PRINT_PAGE page = printer.GetPage();
    PICTURE picture = ToFourBytes(width, height, bitsPerPixel, pixels);
    if (OrientationsDiffer(width, height, page))
        picture = TurnCounterClockwise(picture);
    picture = StretchToPage(std::move(picture), page);
    return printer.Print(kPrintDocumentName, platform::PRINT_PICTURE{picture.width, picture.height, picture.pixels.data()});
}

PRINT::PRINT(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* pixels)
{
    if (std::unique_ptr<platform::PRINTER> printer = platform::OpenDefaultPrinter())
        PrintPicture(*printer, width, height, bitsPerPixel, pixels);
}

void PrintBitmap(qzcBitmap& bitmap)
{
    const uint8_t* bits = bitmap.GetBits(0);
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    const int32_t bitsPerPixel = int32_t(bitmap.GetPixelSize() * 8.0f);
    if (!bits || width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return;
    // Level 0 starts the pixel array: the picture must lie inside it.
    const int64_t needed = int64_t(width) * height * (bitsPerPixel / 8);
    if (needed > bitmap.GetSize())
        return;
    const PRINT job(width, height, bitsPerPixel, bits);
}
