// qzcBitmap::Check: the first access of a bitmap that has only a name, or
// whose pixel array holds an encoded image file, reads the image through the
// reader its name's extension picks. A bitmap is tried once: a failure sets
// qzBITMAP_LOAD_FAILED and every later access answers at once.
#include <cstring>
#include <strings.h>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"

qzEcode qzOpenImageOutput(qztPtr<qzcFile>& file, const char* path)
{
    if (!file.New())
        return qzFAIL;
    const qzEcode result = file->Open(path, qzOPEN_WRITE | qzOPEN_CREATE);
    if (result != qzOK)
        file = nullptr;
    return result;
}

static bool EndsWith(const char* name, size_t length, const char* extension)
{
    const size_t n = std::strlen(extension);
    return length >= n && strcasecmp(name + length - n, extension) == 0;
}

int32_t qzcBitmap::Check()
{
    if (m_flags.isEnable(qzBITMAP_LOAD_FAILED))
        return 0;
    const char* name = GetName();
    if (m_width != 0 && m_height != 0 && !m_flags.isEnable(qzBITMAP_ENCODED)) {
        const int64_t total = TotalSize();
        if (m_width > 0 && m_height > 0 && total <= qzBITMAP_MAX_BYTES)
            return int32_t(total);
        // Stored fields that describe more than a bitmap may hold.
        m_flags.raise(qzBITMAP_LOAD_FAILED);
        qzLogError("qzcBitmap::Check -> invalid bitmap \"%s\"\n", name ? name : "");
        return 0;
    }
    if (!name) {
        qzLogError("qzcBitmap::Check -> no name\n");
        m_flags.raise(qzBITMAP_LOAD_FAILED);
        return 0;
    }
    const size_t length = std::strlen(name);
    if (length < 4) {
        qzLogError("qzcBitmap::Check -> invalid name \"%s\"\n", name);
        m_flags.raise(qzBITMAP_LOAD_FAILED);
        return 0;
    }
    qztArray<uint8_t> encoded;
    qzMovePixels(encoded, m_pixels);
    qztPtr<qzcBaseFile> stream;
    if (m_flags.isEnable(qzBITMAP_ENCODED)) {
        qztPtr<qzcFileMem> memory;
        if (!memory.New() || memory->Open(encoded.data(), uint32_t(encoded.size())) != qzOK) {
            m_flags.raise(qzBITMAP_LOAD_FAILED);
            return 0;
        }
        stream = memory.get();
        m_flags.lower(qzBITMAP_ENCODED);
    } else {
        if (s_loader)
            stream = s_loader(name);
        if (!stream) {
            qztPtr<qzcFile> disk;
            if (!disk.New() || disk->Open(name, qzOPEN_READ) != qzOK) {
                m_flags.raise(qzBITMAP_LOAD_FAILED);
                return 0;
            }
            stream = disk.get();
        }
    }
    qzEcode result = qzFAIL;
    if (EndsWith(name, length, ".tga"))
        result = LoadTGA(stream);
    else if (EndsWith(name, length, ".bmp"))
        result = LoadBMP(stream);
    else if (EndsWith(name, length, ".png"))
        result = LoadPNG(stream);
    else if (EndsWith(name, length, ".jpg") || (length >= 5 && EndsWith(name, length, ".jpeg")))
        result = LoadJPG(stream);
    else if (EndsWith(name, length, ".dds"))
        result = LoadDDS(stream);
    // A reader that refused the file may have set the size already: its
    // answer decides, not the fields it left.
    if (result == qzOK && m_width > 0 && m_height > 0) {
        const int64_t total = TotalSize();
        if (total <= qzBITMAP_MAX_BYTES && m_pixels.size() >= total)
            return int32_t(total);
    }
    m_flags.raise(qzBITMAP_LOAD_FAILED);
    m_pixels.free();
    qzLogError("qzcBitmap::Check -> invalid bitmap \"%s\"\n", name);
    return 0;
}

qzEcode qzcBitmap::CheckSavable(const char* saver)
{
    if (Check() == 0)
        return qzFAIL;
    if (m_format != qzFMT_R8G8B8 && m_format != qzFMT_A8R8G8B8 && m_format != qzFMT_X8R8G8B8) {
        qzLogError("qzcBitmap::%s -> invalid format\n", saver);
        return qzFAIL;
    }
    if (!GetBits(0))
        return qzFAIL;
    return qzOK;
}
