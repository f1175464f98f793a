// qzcFileMem: reads from the caller's buffer.
//
// Position arithmetic runs in 64 bits, so no count or offset can wrap the
// 32-bit position into the buffer: every copy lies within [0, size).
#include "engine/foundation/file_mem.h"

#include <cstring>

#include "engine/foundation/log.h"

QZ_DEFINE_CLASS(qzcFileMem, FileMem, 28, {4})

qzcFileMem::~qzcFileMem() { Close(); }

qzEcode qzcFileMem::Open(const void* source, uint32_t mode)
{
    Close();
    if (!source) {
        qzLogError("qzcFileMem::Open -> no input buffer\n");
        return qzFILE_ERROR;
    }
    if (mode == 0) {
        qzLogError("qzcFileMem::Open -> empty buffer\n");
        return qzFILE_ERROR;
    }
    if (mode > uint32_t(INT32_MAX)) {
        qzLogError("qzcFileMem::Open -> buffer too large\n");
        return qzFILE_ERROR;
    }
    m_buffer = static_cast<const uint8_t*>(source);
    m_size = int32_t(mode);
    m_position = 0;
    return qzOK;
}

void qzcFileMem::Close()
{
    m_buffer = nullptr;
    m_size = 0;
    m_position = 0;
}

qzEcode qzcFileMem::Read(void* buffer, int32_t count)
{
    if (!m_buffer) {
        qzLogError("qzcFileMem::Read -> not opened\n");
        return qzFILE_ERROR;
    }
    if (count == 0) {
        qzLogWarning("qzcFileMem::Read -> nothing to read\n");
        return qzOK;
    }
    if (count < 0) {
        qzLogError("qzcFileMem::Read -> bad size\n");
        return qzFILE_ERROR;
    }
    if (!buffer) {
        qzLogError("qzcFileMem::Read -> buffer is NULL\n");
        return qzFILE_ERROR;
    }
    const int64_t end = int64_t(m_position) + count;
    if (end > m_size) {
        // Nothing is copied, yet the position moves on as if it had been
        // (held at the largest position the stream can name).
        m_position = end > INT32_MAX ? INT32_MAX : int32_t(end);
        qzLogError("qzcFileMem::Read -> FilePos>FileSize\n");
        return qzFILE_ERROR;
    }
    std::memcpy(buffer, m_buffer + m_position, size_t(count));
    m_position = int32_t(end);
    return qzOK;
}

qzEcode qzcFileMem::Write(const void*, int32_t)
{
    qzLogError("qzcFileMem::Write -> not implemented\n");
    return qzFILE_ERROR;
}

qzEcode qzcFileMem::Seek(int32_t offset, qzSeek origin)
{
    if (!m_buffer) {
        qzLogError("qzcFileMem::Seek -> not opened\n");
        return qzFILE_ERROR;
    }
    int64_t target = m_position;
    switch (origin) {
    case qzSEEK_SET:
        target = offset;
        break;
    case qzSEEK_CUR:
        target = int64_t(m_position) + offset;
        break;
    case qzSEEK_END:
        target = int64_t(m_size) + offset;
        break;
    default:
        break;
    }
    if (target < 0)
        target = 0;
    if (target > m_size) {
        m_position = m_size;
        qzLogError("qzcFileMem::Seek -> end of file\n");
        return qzFILE_ERROR;
    }
    m_position = int32_t(target);
    return qzOK;
}
