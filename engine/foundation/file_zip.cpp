// qzcFileZip: raw deflate (no zlib header, window bits -15) over an inner
// stream.
//
// Every path through Read ends: each inflate call either makes progress or
// the loop answers; input comes only from the inner stream's remaining bytes,
// so a stream that runs dry answers 2 and a damaged one -1. zlib's own
// allocations come from engine memory, as everything of the engine does.
#include "engine/foundation/file_zip.h"

#include <cstring>

#include <zlib.h>

#include "engine/foundation/file.h"
#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"

QZ_DEFINE_CLASS(qzcFileZip, FileZip, 53, {4})

namespace {

constexpr int32_t kWindow = 65536;          // compressed input per refill
constexpr int32_t kSkipStep = 16384;        // discarded per step of a seek
constexpr int32_t kExtraOutput = 65536;     // room added when a flush overflows
constexpr int kLevel = 9;
constexpr int kWindowBits = -15;            // raw deflate
constexpr int kMemoryLevel = 8;

voidpf EngineAlloc(voidpf, uInt items, uInt size)
{
    const uint64_t bytes = uint64_t(items) * size;
    return bytes > qzMEMORY_MAX_BLOCK ? Z_NULL : qzMalloc(size_t(bytes));
}

void EngineFree(voidpf, voidpf block) { qzFree(block); }

} // namespace

qzcFileZip::qzcFileZip() : m_stream(static_cast<z_stream*>(qzMalloc(sizeof(z_stream))))
{
    if (m_stream)
        std::memset(m_stream, 0, sizeof(z_stream));
}

qzcFileZip::~qzcFileZip()
{
    Close();
    qzFree(m_stream);
}

qzEcode qzcFileZip::Open(const void* source, uint32_t mode)
{
    Close();
    m_inner = static_cast<qzcBaseFile*>(const_cast<void*>(source));
    if (!m_inner) {
        qzLogError("qzcFileZip::Open -> no input file\n");
        return qzFILE_ERROR;
    }
    if (!(mode & (qzOPEN_READ | qzOPEN_WRITE | qzOPEN_CREATE))) {
        Close();
        qzLogError("qzcFileZip::Open -> nothing to do\n");
        return qzFAIL;
    }
    if (m_stream) {
        std::memset(m_stream, 0, sizeof(z_stream));
        m_stream->zalloc = EngineAlloc;
        m_stream->zfree = EngineFree;
    }
    if (mode & qzOPEN_READ) {
        if (m_stream && inflateInit2(m_stream, kWindowBits) == Z_OK) {
            m_state = kReading;
            return qzOK;
        }
    } else if (m_stream &&
               deflateInit2(m_stream, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK) {
        m_state = kWriting;
        return qzOK;
    }
    Close();
    qzLogError("qzcFileZip::Open -> out of memory\n");
    return qzFAIL;
}

void qzcFileZip::Close() { Finish(); }

qzEcode qzcFileZip::Finish()
{
    qzEcode result = qzOK;
    if (m_state == kReading) {
        inflateEnd(m_stream);
    } else if (m_state == kWriting) {
        if (m_failed) {
            // Part of the data never reached the compressor: an incomplete
            // stream must not pass for a whole one, and a file being created
            // keeps its previous content.
            qzLogError("qzcFileZip::Close -> a write failed, compressed data dropped\n");
            if (qzIsKindOf(m_inner->Class(), qzcFile::StaticClass()->id))
                static_cast<qzcFile*>(m_inner.get())->Discard();
            result = qzFILE_ERROR;
        } else if (m_buffer.size() > 0) {
            result = m_inner->Write(m_buffer.data(), m_buffer.size());
        }
        deflateEnd(m_stream);
    }
    m_inner = nullptr;
    m_buffer.free();
    m_state = kClosed;
    m_failed = false;
    m_position = 0;
    m_size = 0;
    return result;
}

// Hands the inflater the next window of the inner stream; 2 when the inner
// stream has nothing left.
qzEcode qzcFileZip::Refill()
{
    if (m_buffer.capacity() < kWindow && m_buffer.prepare(kWindow) < 0) {
        qzLogError("qzcFileZip::Read -> out of memory\n");
        return qzFAIL;
    }
    const int64_t left = int64_t(m_inner->GetSize()) - m_inner->GetPosition();
    if (left <= 0)
        return qzFILE_ERROR;
    const int32_t n = left < kWindow ? int32_t(left) : kWindow;
    const qzEcode result = m_inner->Read(m_buffer.data(), n);
    if (result != qzOK)
        return result;
    m_stream->next_in = m_buffer.data();
    m_stream->avail_in = uInt(n);
    return qzOK;
}

qzEcode qzcFileZip::Read(void* buffer, int32_t count)
{
    if (count == 0)
        return qzOK;
    if (m_state != kReading) {
        qzLogError("qzcFileZip::Read -> not opened\n");
        return qzFILE_ERROR;
    }
    if (count < 0) {
        qzLogError("qzcFileZip::Read -> bad size\n");
        return qzFILE_ERROR;
    }
    if (!buffer) {
        qzLogError("qzcFileZip::Read -> buffer is NULL\n");
        return qzFILE_ERROR;
    }
    z_stream& z = *m_stream;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = uInt(count);
    const uLong start = z.total_out;
    for (;;) {
        const int status = inflate(&z, Z_NO_FLUSH);
        const uLong produced = z.total_out - start;
        if ((status == Z_OK || status == Z_STREAM_END) && produced == uLong(count)) {
            const int64_t position = int64_t(m_position) + count;
            m_position = position > INT32_MAX ? INT32_MAX : int32_t(position);
            return qzOK;
        }
        if (status == Z_OK)
            continue;
        if (status == Z_STREAM_END)
            return qzFILE_ERROR;  // the deflate stream ended before the request
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            const qzEcode result = Refill();
            if (result != qzOK)
                return result;
            continue;
        }
        return qzFAIL;  // damaged data, or no progress possible
    }
}

qzEcode qzcFileZip::Write(const void* data, int32_t count)
{
    if (count == 0)
        return qzOK;
    if (m_state != kWriting) {
        qzLogError("qzcFileZip::Write -> not opened\n");
        return qzFILE_ERROR;
    }
    // The bytes meant for the stream are missing from it from here on.
    if (count < 0 || !data) {
        qzLogError(count < 0 ? "qzcFileZip::Write -> bad size\n" : "qzcFileZip::Write -> buffer is NULL\n");
        m_failed = true;
        return qzFILE_ERROR;
    }
    z_stream& z = *m_stream;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = uInt(count);
    // The classic deflate worst case; zlib does not promise it covers a sync
    // flush, so output that fills the room gets more and deflate goes on.
    int64_t room = int64_t(count) + count / 1000 + 12;
    for (;;) {
        if (int64_t(m_buffer.size()) + room > INT32_MAX || m_buffer.prepare(int32_t(room)) < 0) {
            qzLogError("qzcFileZip::Write -> out of memory\n");
            m_failed = true;
            return qzFILE_ERROR;
        }
        const uInt space = uInt(m_buffer.capacity() - m_buffer.size());
        z.next_out = m_buffer.data() + m_buffer.size();
        z.avail_out = space;
        const int status = deflate(&z, Z_SYNC_FLUSH);
        // prepareCount keeps the bytes of a plain array when no growth is
        // needed: it only moves the count over what deflate wrote.
        m_buffer.prepareCount(m_buffer.size() + int32_t(space - z.avail_out));
        if (status != Z_OK) {
            m_failed = true;
            return qzFILE_ERROR;
        }
        if (z.avail_out != 0)
            return qzOK;
        room = kExtraOutput;
    }
}

qzEcode qzcFileZip::Seek(int32_t offset, qzSeek origin)
{
    int64_t skip;
    switch (origin) {
    case qzSEEK_SET:
        if (offset < m_position)
            return qzFILE_ERROR;
        skip = int64_t(offset) - m_position;
        break;
    case qzSEEK_CUR:
        if (offset < 0)
            return qzFILE_ERROR;
        skip = offset;
        break;
    case qzSEEK_END:
        return qzFILE_ERROR;
    default:
        return qzOK;
    }
    // Discarded in fixed steps, so a huge offset costs time, never memory.
    uint8_t scratch[kSkipStep];
    while (skip > 0) {
        const int32_t n = skip < kSkipStep ? int32_t(skip) : kSkipStep;
        const qzEcode result = Read(scratch, n);
        if (result != qzOK)
            return result;
        skip -= n;
    }
    return qzOK;
}
