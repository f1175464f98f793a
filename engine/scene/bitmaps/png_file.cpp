// PNG files through libpng: every image arrives as 8-bit blue, green, red,
// alpha. Library errors leave through libpng's own jump buffer (never an
// exception through its C frames); a stream that cannot deliver the bytes
// asked for is a library error too, so a truncated file cannot decode
// garbage. The header's size is held to the bitmap limits before any pixel
// is allocated.
#include <png.h>

#include <csetjmp>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"

namespace {

// Loads and saves PNG through libpng, with callbacks that move bytes between the library and the
// engine's streams. Both directions build a table of row pointers into one unpadded pixel block
// and hand it to the library whole. Any failure, whether libpng's own, a callback's or an explicit
// png_error, arrives here, is logged and jumps to the setjmp in LoadPNG or SaveAsPNG, which frees
// the structs and the row table. That setjmp must therefore be armed before the calls that may
// fail.
void PngError(png_structp png, png_const_charp message)
{
    qzLogError("qzcBitmap::LoadPNG -> %s\n", message);
    png_longjmp(png, 1);
}

// The I/O pointer is the qzsImageInput on LoadPNG's stack, so the read struct must not be used
// after that function returns.
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* in = static_cast<qzsImageInput*>(png_get_io_ptr(png));
    if (!in->Read(data, int64_t(length)))
        png_error(png, "read past the end of the file");
}

// Write takes a 32-bit signed length, so a larger block is refused before the cast could change
// its value.
void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<qzcBaseFile*>(png_get_io_ptr(png));
    if (length > size_t(INT32_MAX) || file->Write(data, int32_t(length)) != qzOK)
        png_error(png, "write error");
}

// Passed although it is empty: given a null flush function, libpng falls back to its default,
// which treats the I/O pointer as a stdio FILE.
void PngFlush(png_structp) {}

}  // namespace

qzEcode qzcBitmap::LoadPNG(qzcBaseFile* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, nullptr);
    if (!png) {
        qzLogError("qzcBitmap::LoadPNG -> \"%s\" png_create_read_struct\n", qzBitmapName(this));
        return qzFAIL;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        qzLogError("qzcBitmap::LoadPNG -> \"%s\" png_create_info_struct\n", qzBitmapName(this));
        png_destroy_read_struct(&png, nullptr, nullptr);
        return qzFAIL;
    }
    qzsImageInput in(file);
    // Both live outside the jump so the failure path can free them.
    qztArray<uint8_t> pixels;
    qztArray<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        pixels.free();
        rows.free();
        m_width = m_height = 0;
        m_pixels.free();
        return qzFAIL;
    }
    // The limits must be set before png_read_info, which applies them while reading the header and
    // later chunks. 8u << 20 caps the memory for one chunk at 8 MiB.
    png_set_user_limits(png, qzBITMAP_MAX_SIDE, qzBITMAP_MAX_SIDE);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, &in, PngRead);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (!qzImageSizeFits(width, height, 4))
        png_error(png, "image too large");
    // Together these bring every colour type to 4 bytes per pixel. A 1-bit grey image becomes
    // 8-bit grey, then RGB, then gains the 0xFF filler as alpha. Images with alpha or a tRNS chunk
    // keep their own values, as the filler is added only where alpha is absent.
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Has to follow all the transformations: it updates info so that the row size below describes
    // the converted rows.
    png_read_update_info(png, info);
    // The row pointers assume this stride, 2560 bytes for a width of 640; a longer row would run
    // into the next one.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected row size");
    if (!qzSizePixels(pixels, int64_t(width) * height * 4) || rows.prepare(int32_t(height)) < 0)
        png_error(png, "out of memory");
    rows.prepareCount(int32_t(height));
    // With a width of 100, row 2 starts at byte 800. The pointers refer into pixels, which must
    // not be resized until png_read_image is done.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[int32_t(y)] = pixels.data() + int64_t(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads the chunks after the image data, so a file cut off there fails too and the bitmap is
    // not filled.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    TakeDecoded(int32_t(width), int32_t(height), pixels);
    qzLogPrint("qzcBitmap::LoadPNG -> \"%s\" %dx%d\n", qzBitmapName(this), m_width, m_height);
    return qzOK;
}

qzEcode qzcBitmap::SaveAsPNG(const char* path)
{
    const char* name = qzBitmapName(this);
    if (CheckSavable("SaveAsPNG") != qzOK)
        return qzFAIL;
    // Created before the output is opened, so a failure here leaves the target path untouched.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, nullptr);
    if (!png) {
        qzLogError("qzcBitmap::SaveAsPNG -> \"%s\" png_create_write_struct\n", name);
        return qzFAIL;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        qzLogError("qzcBitmap::SaveAsPNG -> \"%s\" png_create_info_struct\n", name);
        png_destroy_write_struct(&png, nullptr);
        return qzFAIL;
    }
    qztPtr<qzcFile> file;
    const qzEcode opened = qzOpenImageOutput(file, path);
    if (opened != qzOK) {
        png_destroy_write_struct(&png, &info);
        return opened;
    }
    // Selects both the row stride and the PNG colour type, so the two stay in step.
    const volatile int32_t pixel = m_format == qzFMT_R8G8B8 ? 3 : 4;
    qztArray<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        rows.free();
        file->Discard();
        return qzFAIL;
    }
    png_set_write_fn(png, file.get(), PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(m_width), png_uint_32(m_height), 8,
                 pixel == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The rows are stored blue first; this makes libpng swap to PNG's red-first order as it
    // writes, leaving the bitmap's own pixels unchanged.
    png_set_bgr(png);
    png_write_info(png, info);
    if (rows.prepare(m_height) < 0)
        png_error(png, "out of memory");
    rows.prepareCount(m_height);
    uint8_t* bits = GetBits(0);
    for (int32_t y = 0; y < m_height; ++y)
        rows[y] = bits + int64_t(y) * m_width * pixel;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    qzLogPrint("qzcBitmap::SaveAsPNG -> \"%s\" %dx%d\n", path, m_width, m_height);
    return qzOK;
}
