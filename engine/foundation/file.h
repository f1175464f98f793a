// qzcFile: a stream over a disk file.
//
// The path is a system path (8-bit Latin-1, "\" or "/" separators) resolved
// by the platform layer, case-insensitively where needed. The open mode picks
// the C runtime mode: 1 "rb", 2 and 3 "r+b", 4 and 6 "wb", 7 "w+b"; 0, 5 and
// anything else open nothing. A file opened with the create bit (4) is written
// to a temporary sibling that replaces the file at Close only when every write
// went through, so a failed save leaves the previous file whole. Sizes and
// positions stay within 32 bits: a larger file is refused.
#pragma once

#include <cstdio>

#include "engine/foundation/base_file.h"

struct qzsFileReplacement;

class HALVEK_API qzcFile : public qzcBaseFile {
    QZ_CLASS(qzcFile)
public:
    ~qzcFile() override;

    // source: the zero-terminated system path.
    qzEcode Open(const void* source, uint32_t mode) override;
    // A created file replaces the previous one here, unless a write failed.
    void Close() override;
    qzEcode Read(void* buffer, int32_t count) override;
    qzEcode Write(const void* data, int32_t count) override;
    qzEcode Seek(int32_t offset, qzSeek origin) override;

    // Closes without keeping what was written: for savers that fail after
    // writing part of a file. A created file leaves the previous one in
    // place; a file opened for update (modes 2, 3) keeps the writes already
    // made, since they went to the file itself.
    void Discard();

protected:
    qzcFile() = default;

private:
    enum Access : int32_t { kNone, kReading, kWriting };

    void Finish(bool keep);
    // The C runtime needs a seek between a read and a write on one handle.
    void SwitchTo(Access access);

    std::FILE* m_file = nullptr;
    qzsFileReplacement* m_replacement = nullptr;  // create modes only
    Access m_access = kNone;
};
