// IO_FILE: disk files and archive member windows through the platform layer.
//
// What must hold: m_position <= m_size; the bytes m_block[0, m_blockFill) are
// the (key-decoded) bytes of stream positions m_blockStart onwards; no read
// serves a byte the file did not give, even when the file is shorter than the
// size it was opened with (an archive changed under its readers).
#include "runtime/base/files/io_file.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "runtime/base/files/big_file.h"

// Serves byte streams from a disk file or from a window inside a larger one, through one position
// that reads, writes and seeks share. Open or AttachWindow sets the handle, size and mode. Reads
// pass from ReadBlock to ReadBytes, which copies out of one buffered block and has LoadBlock
// refill and key-decode it when the position leaves it. Seeks only move the position; the next
// block load or write moves the file itself. A stream from CreateReplacing has to end in Commit or
// Finish, since Close discards what was not committed.
static_assert(sizeof(long) >= 8, "file offsets up to 4 GiB are passed to fseek as long");

IO_FILE::IO_FILE(const char* path, bool write)
{
    Open(path, 0, nullptr, write, LOOKUP::ArchivesThenDisk);
}

IO_FILE::IO_FILE(const char* path, uint32_t keyLength, const uint8_t* key, bool write,
                 LOOKUP lookup)
{
    Open(path, keyLength, key, write, lookup);
}

IO_FILE::~IO_FILE() { Close(); }

void IO_FILE::Open(const char* path, uint32_t keyLength, const uint8_t* key, bool write,
                   LOOKUP lookup)
{
    // Mode and key are set before the path is looked at, so a stream that fails to open still
    // answers for its mode.
    m_write = write;
    SetKey(keyLength, key);
    if (!path)
        return;
    if (write) {
        SetFolder(path);
        m_file = platform::OpenFile(path, "wb");
        return;
    }
    if (lookup == LOOKUP::ArchivesThenDisk && BIG_FILE::OpenFromArchives(path, *this)) {
        SetFolder(path);
        return;
    }
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return;
    // Stays -1 when the seek to the end fails, so that case is refused below together with a
    // failed ftell.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || static_cast<unsigned long>(length) > UINT32_MAX) {
        std::fclose(file);
        return;
    }
    m_file = file;
    m_size = static_cast<uint32_t>(length);
    SetFolder(path);
}

std::unique_ptr<IO_FILE> IO_FILE::CreateReplacing(const char* path, uint32_t keyLength,
                                                  const uint8_t* key)
{
    // The result is never null: with a null path or a failed open it is a write stream that is not
    // open, so callers test IsOpen.
    std::unique_ptr<IO_FILE> stream(new IO_FILE());
    stream->m_write = true;
    stream->SetKey(keyLength, key);
    if (!path)
        return stream;
    stream->SetFolder(path);
    stream->m_replacing = std::make_unique<platform::ReplacingFile>();
    stream->m_file = stream->m_replacing->Open(path, "wb");
    return stream;
}

bool IO_FILE::Commit()
{
    if (!m_replacing || !m_file)
        return false;
    // m_replacing owns the handle; forgetting it here closes the stream, and a second Commit
    // fails.
    m_file = nullptr;
    return m_replacing->Commit();
}

bool IO_FILE::Finish(bool written)
{
    // Must run before Commit, which drops the handle that HasWriteError asks. Returning here
    // leaves the temporary file for Close to discard.
    if (!written && !HasWriteError())
        return false;
    return Commit() && written;
}

const char* IO_FILE::GetFailureReason() const { return m_replacing ? m_replacing->FailureReason() : ""; }

bool IO_FILE::HasWriteError() const { return m_file && std::ferror(m_file); }

void IO_FILE::Close()
{
    if (m_replacing) {
        m_replacing->Discard();
        m_file = nullptr;
    } else if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::fill(m_key.begin(), m_key.end(), 0);
}

void IO_FILE::SetFolder(const char* path)
{
    // "data/maps/a.bin" gives "data/maps", without the slash; "/a.bin" gives an empty folder, just
    // as "a.bin" does.
    const char* slash = std::strrchr(path, '/');
    const size_t length = slash ? std::min<size_t>(slash - path, kMaxFolder) : 0;
    std::memcpy(m_folder, path, length);
    m_folder[length] = 0;
}

void IO_FILE::AttachWindow(std::FILE* file, uint32_t windowStart, uint32_t size)
{
    // Close zeroes the key bytes, so a key for the window has to be set after this call, not
    // before.
    Close();
    m_file = file;
    m_write = false;
    m_windowStart = windowStart;
    m_size = size;
    m_position = 0;
    m_blockStart = 0;
    m_blockFill = 0;
    m_seekPending = false;
}

void IO_FILE::SetKey(uint32_t keyLength, const uint8_t* key)
{
    std::fill(m_key.begin(), m_key.end(), 0);
    if (keyLength && key)
        m_key.assign(key, key + keyLength);
    else
        m_key.clear();
    // What is buffered was decoded with the old key.
    m_blockFill = 0;
}

bool IO_FILE::Flush()
{
    return m_file && m_write && std::fflush(m_file) == 0;
}

bool IO_FILE::LoadBlock()
{
    // Blocks are aligned to stream positions, not file offsets: position 5000 gives block start
    // 4096, and with a window start of 100 the file is read from offset 4196.
    m_blockStart = m_position & ~(kBlockSize - 1);
    m_blockFill = 0;
    m_seekPending = false;
    const uint64_t offset = uint64_t(m_windowStart) + m_blockStart;
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    const uint32_t wanted = std::min(kBlockSize, m_size - m_blockStart);
    m_blockFill = static_cast<uint32_t>(std::fread(m_block, 1, wanted, m_file));
    if (!m_key.empty()) {
        // The key runs over file offsets: at offset 4196 a 5-byte key starts with its byte 1.
        size_t k = offset % m_key.size();
        for (uint32_t i = 0; i < m_blockFill; ++i) {
            m_block[i] ^= m_key[k];
            if (++k == m_key.size())
                k = 0;
        }
    }
    // A short fread is still good as long as it reached the wanted position.
    return m_position - m_blockStart < m_blockFill;
}

bool IO_FILE::ReadBytes(void* buffer, uint32_t count)
{
    if (!m_file || m_write)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count) {
        if (m_position >= m_size) {
            m_readPastTheEnd = true;
            return false;
        }
        // The first test keeps the unsigned subtraction in the second from wrapping after a seek
        // backwards.
        if (m_position < m_blockStart || m_position - m_blockStart >= m_blockFill) {
            if (!LoadBlock())
                return false;
        }
        const uint32_t offset = m_position - m_blockStart;
        // At least 1 after the checks above, so the loop advances. Reading 10 bytes at position
        // 4090 takes 6 from this block, then 4 from the next.
        const uint32_t n = std::min({count, m_blockFill - offset, m_size - m_position});
        std::memcpy(out, m_block + offset, n);
        out += n;
        count -= n;
        m_position += n;
    }
    return true;
}

bool IO_FILE::ReadBlock(void* buffer, uint32_t count)
{
    if (!m_file || m_write)
        return false;
    // The position never exceeds the size, so the subtraction cannot wrap. At the end the count
    // becomes 0, which succeeds without setting m_readPastTheEnd.
    return ReadBytes(buffer, std::min(count, m_size - m_position));
}

bool IO_FILE::WriteBytes(const void* data, uint32_t count)
{
    if (!m_file || !m_write)
        return false;
    // Keeps position plus count within 32 bits; such a write is refused whole.
    if (count > UINT32_MAX - m_position)
        return false;
    if (m_seekPending) {
        if (std::fseek(m_file, static_cast<long>(m_position), SEEK_SET) != 0)
            return false;
        m_seekPending = false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t written = 0;
    if (m_key.empty()) {
        written = std::fwrite(in, 1, count, m_file);
    } else {
        // Keyed bytes are encoded in chunks; byte p of the stream always
        // takes key[(window start + p) mod L].
        uint8_t chunk[kBlockSize];
        size_t k = (uint64_t(m_windowStart) + m_position) % m_key.size();
        while (written < count) {
            const size_t n = std::min<size_t>(count - written, sizeof chunk);
            for (size_t i = 0; i < n; ++i) {
                chunk[i] = in[written + i] ^ m_key[k];
                if (++k == m_key.size())
                    k = 0;
            }
            const size_t done = std::fwrite(chunk, 1, n, m_file);
            written += done;
            if (done != n)
                break;
        }
    }
    // After a short write the position counts just the bytes taken. Rewriting 8 bytes at position
    // 4 of a 100-byte stream leaves the size at 100.
    m_position += static_cast<uint32_t>(written);
    m_size = std::max(m_size, m_position);
    return written == count;
}

bool IO_FILE::WriteBlock(const void* data, uint32_t count) { return WriteBytes(data, count); }

bool IO_FILE::Skip(int32_t delta)
{
    const int64_t target = int64_t(m_position) + delta;
    // The end itself is refused, unlike in Seek, so even a delta of 0 fails there.
    if (!m_file || target < 0 || target >= int64_t(m_size))
        return false;
    m_position = static_cast<uint32_t>(target);
    m_seekPending = true;
    return true;
}

bool IO_FILE::Seek(uint32_t position)
{
    if (!m_file || position > m_size)
        return false;
    // The buffered block is kept, so a seek within it costs no file read.
    m_position = position;
    m_seekPending = true;
    return true;
}

bool IO_FILE::SeekFromEnd(uint32_t distance)
{
    if (!m_file || distance > m_size)
        return false;
    m_position = m_size - distance;
    m_seekPending = true;
    return true;
}
