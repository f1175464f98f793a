// JpegLoader: the JPEG reader's state around libjpeg's decompressor (not an
// engine object; it lives on the stack of qzcBitmap::LoadJPG). Library
// errors leave through a jump buffer to the operation that called the
// library, which destroys the decompressor and answers -1; the decompressor
// is destroyed on every path by the destructor.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "engine/foundation/array.h"

class qzcBaseFile;

struct qzsJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct qzsJpegSource {
    jpeg_source_mgr manager;
    qzcBaseFile* file;
    JOCTET* buffer;  // 4096 bytes from the library's permanent pool
};

class JpegLoader {
public:
    JpegLoader();
    virtual ~JpegLoader();
    // Header read and decoder set up; -1 on any library error or a size
    // past the bitmap limits.
    virtual qzEcode Open(qzcBaseFile* file);
    virtual qzEcode Start(qzcBaseFile* file);
    virtual qzEcode Close();
    virtual qzEcode ReadPass();
    virtual void BeginRows();
    virtual void NextRow();
    virtual void EndRows();

    jpeg_decompress_struct m_info;
    qzsJpegError m_error;
    qzsJpegSource m_source;
    uint8_t* m_row = nullptr;
    qztArray<uint8_t> m_pixels;  // red, green, blue per pixel, rows top to bottom
    bool m_created = false;
};
