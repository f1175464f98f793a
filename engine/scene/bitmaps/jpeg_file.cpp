// JPEG files through libjpeg. The reader decodes to RGB (the final image of a
// progressive file) and widens it to blue, green, red, alpha 255; the writer
// stores red, green, blue at quality 100 (every quantisation value 1). Both
// catch library errors through a jump buffer: nothing is left half-made, a
// failed save leaves no partial file, and a file that ends early is an error
// rather than a grey image.
#include "engine/scene/bitmaps/jpeg_file.h"

#include <jerror.h>

#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"

namespace {

// Connects libjpeg to the engine's files and error log, and converts between its RGB rows and the
// bitmap's blue-first pixels. Loading runs Start (which calls Open), ReadPass and Close in that
// order on one JpegLoader, whose m_info, m_source and m_pixels carry the state from step to step.
// The library pulls input through FillInput and SkipInput and pushes output through the
// destination callbacks, in blocks of this size. A library error goes through ErrorExit to the
// setjmp armed last, so each step that calls the library arms its own.
constexpr size_t kBufferSize = 4096;

// libjpeg requires that this handler does not return. The cast from info->err works only while
// manager is the first member of qzsJpegError.
void ErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<qzsJpegError*>(info->err);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    qzLogError("qzcBitmap::%s -> %s\n", info->is_decompressor ? "LoadJPG" : "SaveAsJPG", text);
    std::longjmp(error->jump, 1);
}
// Replaces the default handler, which prints library messages to stderr.
void OutputMessage(j_common_ptr) {}

// jpeg_std_error fills in the whole manager, so the two replacements have to come after it.
void SetUpErrors(qzsJpegError& error)
{
    jpeg_std_error(&error.manager);
    error.manager.error_exit = ErrorExit;
    error.manager.output_message = OutputMessage;
}

// Nothing to prepare: Open leaves the buffer empty, so the first read goes to FillInput.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The read position lives in the file, so a fresh qzsImageInput for each call carries on where the
// last one stopped. A 10000-byte file arrives as 4096, 4096 and 1808 bytes. When nothing remains,
// an error is raised instead of supplying a made-up end marker.
boolean FillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<qzsJpegSource*>(info->src);
    qzsImageInput in(source->file);
    const int64_t n = in.Remaining() < int64_t(kBufferSize) ? in.Remaining() : int64_t(kBufferSize);
    if (n == 0 || !in.Read(source->buffer, n))
        ERREXIT(info, JERR_INPUT_EOF);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(n);
    return TRUE;
}

// Skips within the buffer when it can, otherwise moves the file on by the remainder. With 100
// bytes buffered and a count of 300, the file skips 200 and the buffer is left empty, so the next
// read refills it.
void SkipInput(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<qzsJpegSource*>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) > source->manager.bytes_in_buffer) {
        qzsImageInput in(source->file);
        if (!in.Skip(int64_t(count) - int64_t(source->manager.bytes_in_buffer)))
            ERREXIT(info, JERR_INPUT_EOF);
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = 0;
    } else {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= size_t(count);
    }
}

// manager must stay the first member, because the callbacks cast info->dest back to this struct.
// The file is borrowed from SaveAsJPG, and buffer belongs to the library's image pool, so neither
// is freed here.
struct JpegDestination {
    jpeg_destination_mgr manager;
    qzcBaseFile* file;
    JOCTET* buffer;
};

void InitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kBufferSize));
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kBufferSize;
}

// Called when the buffer is full. By libjpeg's contract the whole buffer is written, whatever
// free_in_buffer says at that moment.
boolean EmptyOutput(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    if (destination->file->Write(destination->buffer, int32_t(kBufferSize)) != qzOK)
        ERREXIT(info, JERR_FILE_WRITE);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kBufferSize;
    return TRUE;
}

// jpeg_finish_compress calls this to write the last partial block: with 4000 bytes still free, 96
// are written. Without it the end of the image would be lost.
void TermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    const size_t used = kBufferSize - destination->manager.free_in_buffer;
    if (used > 0 && destination->file->Write(destination->buffer, int32_t(used)) != qzOK)
        ERREXIT(info, JERR_FILE_WRITE);
}

}  // namespace

// The zeroed m_source matters: Open takes a null buffer as the sign that none has been allocated
// yet.
JpegLoader::JpegLoader()
{
    std::memset(&m_info, 0, sizeof(m_info));
    std::memset(&m_error, 0, sizeof(m_error));
    std::memset(&m_source, 0, sizeof(m_source));
}

// m_created is true only while a decompressor exists, so this covers the paths that left before
// Close finished. The input buffer goes with the library's pool and must not be freed separately.
JpegLoader::~JpegLoader()
{
    if (m_created)
        jpeg_destroy_decompress(&m_info);
    m_created = false;
    m_source.file = nullptr;
    m_source.buffer = nullptr;
    m_pixels.free();
}

qzEcode JpegLoader::Open(qzcBaseFile* file)
{
    // The error manager and the jump must both be in place before jpeg_create_decompress, which
    // can itself raise an error.
    SetUpErrors(m_error);
    m_info.err = &m_error.manager;
    if (setjmp(m_error.jump))
        return qzFAIL;
    if (!m_created) {
        jpeg_create_decompress(&m_info);
        m_created = true;
        // A progressive image keeps all its coefficients: bound what a
        // header can make the library allocate.
        m_info.mem->max_memory_to_use = 512L << 20;
    }
    if (!m_source.buffer)
        m_source.buffer = static_cast<JOCTET*>((*m_info.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&m_info), JPOOL_PERMANENT, kBufferSize));
    m_info.src = &m_source.manager;
    m_source.file = file;
    m_source.manager.init_source = InitSource;
    m_source.manager.fill_input_buffer = FillInput;
    m_source.manager.skip_input_data = SkipInput;
    m_source.manager.resync_to_restart = jpeg_resync_to_restart;
    m_source.manager.term_source = TermSource;
    m_source.manager.bytes_in_buffer = 0;
    m_source.manager.next_input_byte = nullptr;
    if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK)
        return qzFAIL;
    if (!qzImageSizeFits(m_info.image_width, m_info.image_height, 4))
        return qzFAIL;
    // jpeg_read_header sets defaults for these fields, so they are assigned after it and before
    // jpeg_start_decompress reads them.
    m_info.dct_method = JDCT_FLOAT;
    m_info.out_color_space = JCS_RGB;
    return qzOK;
}

qzEcode JpegLoader::Start(qzcBaseFile* file)
{
    if (Open(file) != qzOK) {
        qzLogError("qzcBitmap::LoadJPG -> can't init JpegLoader\n");
        return qzFAIL;
    }
    // The jump armed in Open became invalid when Open returned, so it has to be armed again here.
    if (setjmp(m_error.jump))
        return qzFAIL;
    jpeg_start_decompress(&m_info);
    // Later steps advance by 3 bytes per pixel, so any other component count is refused. The
    // output size is known only after jpeg_start_decompress.
    if (m_info.output_components != 3 ||
        !qzSizePixels(m_pixels, int64_t(m_info.output_width) * m_info.output_height * 3))
        return qzFAIL;
    return qzOK;
}

// Needs a successful Start, which sizes m_pixels. Rows are decoded one at a time straight into
// that array, with m_row as the write position.
qzEcode JpegLoader::ReadPass()
{
    if (setjmp(m_error.jump))
        return qzFAIL;
    BeginRows();
    while (m_info.output_scanline < m_info.output_height) {
        JSAMPROW row = m_row;
        if (jpeg_read_scanlines(&m_info, &row, 1) != 1)
            return qzFAIL;
        NextRow();
    }
    EndRows();
    return qzOK;
}

// If finishing raises an error, m_created is still true and the destructor destroys the
// decompressor. On success the flag is cleared so that this happens once, and buffer is dropped
// because its pool is gone.
qzEcode JpegLoader::Close()
{
    if (setjmp(m_error.jump))
        return qzFAIL;
    jpeg_finish_decompress(&m_info);
    jpeg_destroy_decompress(&m_info);
    m_created = false;
    m_source.file = nullptr;
    m_source.buffer = nullptr;
    return qzOK;
}

void JpegLoader::BeginRows() { m_row = m_pixels.data(); }
void JpegLoader::NextRow() { m_row += size_t(m_info.output_width) * 3; }
void JpegLoader::EndRows() { m_row = nullptr; }

qzEcode qzcBitmap::LoadJPG(qzcBaseFile* file)
{
    const char* name = qzBitmapName(this);
    JpegLoader loader;
    // A progressive file decodes straight to its final image: the library
    // gathers every scan before the single output pass.
    if (loader.Start(file) != qzOK || loader.ReadPass() != qzOK || loader.Close() != qzOK)
        return qzFAIL;
    // Still readable after Close: destroying the decompressor frees the library's memory but
    // leaves these plain fields in the struct.
    const int32_t width = int32_t(loader.m_info.output_width), height = int32_t(loader.m_info.output_height);
    qztArray<uint8_t> pixels;
    if (!qzSizePixels(pixels, int64_t(width) * height * 4))
        return qzFAIL;
    const uint8_t* rgb = loader.m_pixels.data();
    uint8_t* out = pixels.data();
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i, rgb += 3, out += 4) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = 255;
    }
    TakeDecoded(width, height, pixels);
    qzLogPrint("qzcBitmap::LoadJPG -> \"%s\" %dx%d\n", name, width, height);
    return qzOK;
}

namespace {

// Runs the compressor; false after a library error (already logged).
bool Compress(jpeg_compress_struct& info, qzsJpegError& error, JpegDestination& destination,
              const uint8_t* bits, int32_t width, int32_t height, int32_t pixel, qztArray<uint8_t>& row)
{
    // The jump lands in this function while row and the file belong to the caller, so a library
    // error skips none of their destructors.
    if (setjmp(error.jump))
        return false;
    jpeg_create_compress(&info);
    // Set after jpeg_create_compress, which clears the struct apart from its error manager.
    info.dest = &destination.manager;
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = EmptyOutput;
    destination.manager.term_destination = TermDestination;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first. It also installs default quantisation tables, so
    // the quality call must follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        // Rows lie end to end without padding, pixel bytes apart per pixel. For 4-byte pixels the
        // fourth byte is not copied.
        const uint8_t* p = bits + int64_t(y) * width * pixel;
        uint8_t* out = row.data();
        for (int32_t x = 0; x < width; ++x, p += pixel, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

qzEcode qzcBitmap::SaveAsJPG(const char* path)
{
    if (CheckSavable("SaveAsJPG") != qzOK)
        return qzFAIL;
    qztPtr<qzcFile> file;
    const qzEcode opened = qzOpenImageOutput(file, path);
    if (opened != qzOK)
        return opened;
    const int32_t pixel = m_format == qzFMT_R8G8B8 ? 3 : 4;
    qztArray<uint8_t> row;
    if (!qzSizePixels(row, int64_t(m_width) * 3)) {
        file->Discard();
        return qzFAIL;
    }
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress below can run even if creation failed early: it does
    // nothing to a struct without a memory manager.
    std::memset(&info, 0, sizeof(info));
    qzsJpegError error;
    SetUpErrors(error);
    info.err = &error.manager;
    JpegDestination destination;
    std::memset(&destination, 0, sizeof(destination));
    destination.file = file.get();
    const bool ok = Compress(info, error, destination, GetBits(0), m_width, m_height, pixel, row);
    jpeg_destroy_compress(&info);
    if (!ok) {
        file->Discard();
        return qzFAIL;
    }
    qzLogPrint("qzcBitmap::SaveAsJPG -> \"%s\" %dx%d\n", path, m_width, m_height);
    return qzOK;
}
