// Helpers shared by the image file readers and writers of qzcBitmap (not part
// of the engine's surface). qzsImageInput reads from an engine stream and
// refuses any read that the stream cannot satisfy, so a reader never works
// on bytes that are not in the file; once one read fails every later one
// fails too and the reader gives up with its error.
#pragma once

#include "engine/foundation/base_file.h"
#include "engine/foundation/file.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/bitmaps/bitmap.h"

struct qzsImageInput {
    explicit qzsImageInput(qzcBaseFile* stream) : file(stream) {}

    // Bytes between the position and the end of the stream.
    int64_t Remaining() const
    {
        const int64_t left = int64_t(file->GetSize()) - file->GetPosition();
        return left > 0 ? left : 0;
    }
    bool Read(void* buffer, int64_t n)
    {
        if (failed || n < 0 || n > Remaining() || (n > 0 && file->Read(buffer, int32_t(n)) != qzOK)) {
            failed = true;
            return false;
        }
        return true;
    }
    bool Skip(int64_t n)
    {
        if (failed || n < 0 || n > Remaining() || (n > 0 && file->Seek(int32_t(n), qzSEEK_CUR) != qzOK))
            failed = true;
        return !failed;
    }
    bool SeekTo(int64_t position)
    {
        if (failed || position < 0 || position > file->GetSize() ||
            file->Seek(int32_t(position), qzSEEK_SET) != qzOK)
            failed = true;
        return !failed;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Read(&v, 1);
        return v;
    }
    uint16_t U16()
    {
        uint8_t b[2] = {0, 0};
        Read(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t U32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        Read(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }

    qzcBaseFile* file;
    bool failed = false;
};

// True when a decoded image of that size fits the limits of bitmap.h.
inline bool qzImageSizeFits(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    return width > 0 && height > 0 && width <= qzBITMAP_MAX_SIDE && height <= qzBITMAP_MAX_SIDE &&
           width * height * bytesPerPixel <= qzBITMAP_MAX_BYTES;
}

// An array of n bytes (contents unspecified); false when it cannot be had.
inline bool qzSizePixels(qztArray<uint8_t>& pixels, int64_t n)
{
    if (n < 0 || n > qzBITMAP_MAX_BYTES || pixels.prepare(int32_t(n)) < 0)
        return false;
    pixels.prepareCount(int32_t(n));
    return true;
}

// Opens the output file of a writer (mode 6); on failure the stream is
// released and its result answered.
qzEcode qzOpenImageOutput(qztPtr<qzcFile>& file, const char* path);

// The name of a bitmap for messages ("" when it has none).
inline const char* qzBitmapName(const qzcBitmap* bitmap)
{
    return bitmap->GetName() ? bitmap->GetName() : "";
}
