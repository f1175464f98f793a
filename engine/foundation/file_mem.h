// qzcFileMem: a read-only stream over a caller's buffer.
//
// The stream neither copies nor frees the buffer; the caller keeps it alive
// while the stream is open. The position may lie past the size after a read
// that would have passed the end (such a read copies nothing); seeks bring it
// back within 0..size.
#pragma once

#include "engine/foundation/base_file.h"

class HALVEK_API qzcFileMem : public qzcBaseFile {
    QZ_CLASS(qzcFileMem)
public:
    ~qzcFileMem() override;

    // source: the caller's buffer; mode: its length in bytes (at most
    // INT32_MAX).
    qzEcode Open(const void* source, uint32_t mode) override;
    void Close() override;
    qzEcode Read(void* buffer, int32_t count) override;
    // Always refused: the stream is read-only.
    qzEcode Write(const void* data, int32_t count) override;
    qzEcode Seek(int32_t offset, qzSeek origin) override;

protected:
    qzcFileMem() = default;

private:
    const uint8_t* m_buffer = nullptr;
};
