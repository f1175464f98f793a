// qzcFile: a disk file through the platform layer.
//
// The position always equals the handle's offset; the size is the larger of
// the size found at Open and the furthest byte written. Created files go
// through platform::ReplacingFile: any write that answers an error marks the
// file as failed, and Close then drops the temporary instead of replacing.
#include "engine/foundation/file.h"

#include <cstdint>
#include <new>
#include <string>

#include "engine/foundation/log.h"
#include "platform/files.h"

QZ_DEFINE_CLASS(qzcFile, File, 0x01000000, {4})

struct qzsFileReplacement {
    platform::ReplacingFile file;
    std::string path;  // the system path, for the log
    bool failed = false;
};

namespace {

// The C runtime mode of each open mode; none for 0 and 5.
const char* ModeString(uint32_t mode)
{
    static const char* const kModes[8] = {nullptr, "rb", "r+b", "r+b", "wb", nullptr, "wb", "w+b"};
    return mode < 8 ? kModes[mode] : nullptr;
}

} // namespace

qzcFile::~qzcFile() { Close(); }

qzEcode qzcFile::Open(const void* source, uint32_t mode)
{
    Close();
    const char* path = static_cast<const char*>(source);
    if (!path) {
        qzLogError("qzcFile::Open -> no id\n");
        return qzFILE_ERROR;
    }
    if (const char* how = ModeString(mode)) {
        if (mode & qzOPEN_CREATE) {
            m_replacement = new (std::nothrow) qzsFileReplacement;
            if (m_replacement) {
                m_replacement->path = path;
                m_file = m_replacement->file.Open(path, how);
            }
        } else {
            m_file = platform::OpenFile(path, how);
        }
    }
    // The size must be known and fit the stream's 32-bit size and position.
    long end = -1;
    if (m_file && std::fseek(m_file, 0, SEEK_END) == 0)
        end = std::ftell(m_file);
    if (end < 0 || end > INT32_MAX || std::fseek(m_file, 0, SEEK_SET) != 0) {
        Finish(false);
        qzLogError("qzcFile::Open -> Can't open file \"%s\"\n", path);
        return qzFILE_ERROR;
    }
    m_size = int32_t(end);
    m_position = 0;
    qzLogPrint("qzcFile::Open -> \"%s\" (%d bytes)\n", path, m_size);
    return qzOK;
}

void qzcFile::Close() { Finish(true); }

void qzcFile::Discard() { Finish(false); }

void qzcFile::Finish(bool keep)
{
    if (m_replacement) {
        if (keep && m_replacement->failed)
            qzLogError("qzcFile::Close -> a write failed, \"%s\" left as it was\n", m_replacement->path.c_str());
        if (keep && !m_replacement->failed) {
            if (!m_replacement->file.Commit())
                qzLogError("qzcFile::Close -> Can't replace file \"%s\"\n", m_replacement->path.c_str());
        } else {
            m_replacement->file.Discard();
        }
        delete m_replacement;
        m_replacement = nullptr;
    } else if (m_file) {
        std::fclose(m_file);
    }
    m_file = nullptr;
    m_access = kNone;
    m_size = 0;
    m_position = 0;
}

void qzcFile::SwitchTo(Access access)
{
    // Leaving writing flushes: a failure there is a failed write.
    if (m_access != kNone && m_access != access && std::fseek(m_file, 0, SEEK_CUR) != 0 && m_access == kWriting &&
        m_replacement)
        m_replacement->failed = true;
    m_access = access;
}

qzEcode qzcFile::Read(void* buffer, int32_t count)
{
    if (!m_file) {
        qzLogError("qzcFile::Read -> not opened\n");
        return qzFILE_ERROR;
    }
    if (count == 0) {
        qzLogWarning("qzcFile::Read -> nothing to read\n");
        return qzOK;
    }
    if (count < 0) {
        qzLogError("qzcFile::Read -> bad size\n");
        return qzFILE_ERROR;
    }
    if (!buffer) {
        qzLogError("qzcFile::Read -> buffer is NULL\n");
        return qzFILE_ERROR;
    }
    SwitchTo(kReading);
    const bool hadError = std::ferror(m_file) != 0;
    // Never past the last position the stream can name.
    const int32_t room = INT32_MAX - m_position;
    const size_t wanted = size_t(count < room ? count : room);
    const size_t got = std::fread(buffer, 1, wanted, m_file);
    m_position += int32_t(got);
    if (got != size_t(count)) {
        // A failed read spoils nothing written (a file created "wb" cannot
        // be read at all), so it must not make Close drop the writes.
        if (!hadError)
            std::clearerr(m_file);
        qzLogError("qzcFile::Read -> readSize!=inSize\n");
        return qzFILE_ERROR;
    }
    return qzOK;
}

qzEcode qzcFile::Write(const void* data, int32_t count)
{
    if (!m_file) {
        qzLogError("qzcFile::Write -> not opened\n");
        return qzFILE_ERROR;
    }
    if (count == 0) {
        qzLogWarning("qzcFile::Write -> nothing to read\n");
        return qzOK;
    }
    qzEcode result = qzOK;
    if (count < 0) {
        qzLogError("qzcFile::Write -> bad size\n");
        result = qzFILE_ERROR;
    } else if (!data) {
        qzLogError("qzcFile::Write -> buffer is NULL\n");
        result = qzFILE_ERROR;
    } else {
        SwitchTo(kWriting);
        const int32_t room = INT32_MAX - m_position;
        const size_t wanted = size_t(count < room ? count : room);
        const size_t written = std::fwrite(data, 1, wanted, m_file);
        m_position += int32_t(written);
        if (m_position > m_size)
            m_size = m_position;
        if (written != size_t(count)) {
            qzLogError("qzcFile::Write -> writeSize!=inSize\n");
            result = qzFILE_ERROR;
        }
    }
    // Whatever this write was meant to put in the file is missing.
    if (result != qzOK && m_replacement)
        m_replacement->failed = true;
    return result;
}

qzEcode qzcFile::Seek(int32_t offset, qzSeek origin)
{
    if (!m_file) {
        qzLogError("qzcFile::Seek -> not opened\n");
        return qzFILE_ERROR;
    }
    static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    bool done = false;
    if (origin >= 0 && origin <= 2 && std::fseek(m_file, offset, kOrigins[origin]) == 0) {
        const long reached = std::ftell(m_file);
        done = reached >= 0 && reached <= INT32_MAX;
        if (done)
            m_position = int32_t(reached);
        else
            std::fseek(m_file, m_position, SEEK_SET);
    }
    // A seek separates reads from writes by itself.
    m_access = kNone;
    if (!done) {
        qzLogError("qzcFile::Seek -> seek error\n");
        return qzFILE_ERROR;
    }
    return qzOK;
}
