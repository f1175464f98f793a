// qzcFileZip: a raw-deflate filter over another stream (the compressed
// chunk files).
//
// Reading inflates from the inner stream's current position in windows of at
// most 64 KB. Writing compresses each Write with a sync flush into memory and
// hands the whole output to the inner stream in one Write at Close; the
// stream ends after that last flush, without a final block. The zip stream
// holds a reference to the inner stream, which must stay open until Close.
// While writing, the zip stream's position and size stay 0.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/base_file.h"
#include "engine/foundation/ptr.h"

struct z_stream_s;

class HALVEK_API qzcFileZip : public qzcBaseFile {
    QZ_CLASS(qzcFileZip)
public:
    enum State : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    ~qzcFileZip() override;

    // source: the inner qzcBaseFile. Mode bit 1 reads (and wins over the
    // others); bits 2 or 4 write.
    qzEcode Open(const void* source, uint32_t mode) override;
    // Close that answers whether the compressed output reached the inner
    // stream whole (0), else 2 or the inner Write's answer; 0 when the
    // stream was not writing.
    qzEcode Finish();
    void Close() override;
    qzEcode Read(void* buffer, int32_t count) override;
    qzEcode Write(const void* data, int32_t count) override;
    // Forward only, by reading and discarding.
    qzEcode Seek(int32_t offset, qzSeek origin) override;

    State GetState() const { return m_state; }

protected:
    qzcFileZip();

private:
    qzEcode Refill();

    qztPtr<qzcBaseFile> m_inner;
    State m_state = kClosed;
    // Reading: the compressed input window. Writing: all compressed output.
    qztArray<uint8_t> m_buffer;
    z_stream_s* m_stream;  // engine memory, for the object's whole life
    // A write lost data: Close must not pass an incomplete stream on.
    bool m_failed = false;
};
