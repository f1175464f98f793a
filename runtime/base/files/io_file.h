// IO_FILE: a stream over a disk file, or over one member of a mounted
// packed-file archive seen as a window of the archive file.
//
// This is how the program opens every data file: a stream opened for
// reading first offers its path to the mounted archives (in mount order) and
// only then goes to the disk. Reads are served from a 4096-byte block that is
// reloaded only when the position leaves it. An optional repeating XOR key
// applies to every byte: byte f of the underlying file (f counted from the
// start of the file, also inside a member window) is XORed with
// key[f mod key length]. The key is obfuscation for the archive format, not
// protection: anybody holding the program can undo it.
//
// Positions and sizes are 32-bit; a file of 4 GiB or more does not open.
// A stream's mode never changes. Reads fail in write mode and writes in read
// mode; both fail when nothing is open (then Tell gives 0 and the size is 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/base/files/io.h"

namespace platform {
class ReplacingFile;
}

class IO_FILE final : public IO_TYPED<IO_FILE> {
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kMaxFolder = 259;

    enum class LOOKUP { ArchivesThenDisk, DiskOnly };

    // Write mode creates or empties the file ("wb"); read mode looks in the
    // mounted archives, then opens the file ("rb").
    IO_FILE(const char* path, bool write);
    // The same with a key set before anything is read or written, so that an
    // archive's own header is decoded as it is read. A member found in a
    // mounted archive takes that archive's key (or none) instead.
    IO_FILE(const char* path, uint32_t keyLength, const uint8_t* key, bool write,
            LOOKUP lookup = LOOKUP::ArchivesThenDisk);
    ~IO_FILE() override;
    IO_FILE(const IO_FILE&) = delete;
    IO_FILE& operator=(const IO_FILE&) = delete;

    // A write-mode stream whose bytes go to a temporary sibling of `path`;
    // Commit puts it in the file's place, and a stream destroyed without
    // Commit removes it, so the previous file survives a failed write.
    static std::unique_ptr<IO_FILE> CreateReplacing(const char* path, uint32_t keyLength,
                                                    const uint8_t* key);
    // Flushes and renames over the target; false (the target untouched)
    // when anything failed. The stream is closed afterwards.
    bool Commit();
    // How a writer ends a stream made by CreateReplacing: the file is put
    // in place when the writer wrote it whole (`written`); a stream whose
    // writes the system refused is committed all the same, for the
    // system's reason (GetFailureReason), and fails; a writer that gave up
    // on a healthy stream leaves nothing behind. True when the whole file
    // is in place.
    bool Finish(bool written);
    // Of a stream made by CreateReplacing: the system's reason why opening
    // or Commit failed ("No space left on device"), or "" when nothing
    // failed or the stream replaces nothing.
    const char* GetFailureReason() const;
    // Whether a write or flush of the open stream failed (the system's
    // error on the stream, such as a full disk).
    bool HasWriteError() const;
    // Whether a read of this stream failed for bytes the file does not
    // hold (a file cut short, as its reader meets it).
    bool ReadPastTheEnd() const { return m_readPastTheEnd; }

    bool IsOpen() const { return m_file != nullptr; }
    uint32_t GetSize() const { return m_size; }
    bool IsWriting() const { return m_write; }
    // The path up to its last "/" (only "/" counts here), at most 259
    // characters; empty when the path holds no "/".
    const char* GetFolder() const { return m_folder; }

    // Used by the archive code when it opens a member: the stream takes
    // ownership of `file`, whose byte `windowStart` becomes position 0.
    void AttachWindow(std::FILE* file, uint32_t windowStart, uint32_t size);
    // Replaces the key with a copy of the given bytes (length 0: no key).
    void SetKey(uint32_t keyLength, const uint8_t* key);

    // Write mode: flushes the file. Fails in read mode.
    bool Flush();

    // One byte per read position; partial reads advance over the bytes read.
    bool ReadBytes(void* buffer, uint32_t count);
    bool WriteBytes(const void* data, uint32_t count);

    // Copies min(n, size - position) bytes and succeeds even when fewer
    // than n (or none) were left; fails only when the file itself gives less
    // than its size promised.
    bool ReadBlock(void* buffer, uint32_t count) override;
    bool WriteBlock(const void* data, uint32_t count) override;
    uint32_t Tell() override { return m_position; }
    // Fails when position + delta is outside 0..size - 1.
    bool Skip(int32_t delta) override;
    // Fails when the position is beyond the size (it may equal it).
    bool Seek(uint32_t position) override;
    bool SeekFromEnd(uint32_t distance) override;

private:
    IO_FILE() = default;
    void Open(const char* path, uint32_t keyLength, const uint8_t* key, bool write, LOOKUP lookup);
    void SetFolder(const char* path);
    // Makes the block holding m_position current; false when the file
    // cannot give it.
    bool LoadBlock();
    void Close();

    std::FILE* m_file = nullptr;
    std::unique_ptr<platform::ReplacingFile> m_replacing;
    char m_folder[kMaxFolder + 1] = {};
    uint8_t m_block[kBlockSize];
    std::vector<uint8_t> m_key;
    uint32_t m_blockStart = 0;    // stream position of m_block[0], a multiple of 4096
    uint32_t m_blockFill = 0;     // bytes of m_block that hold file data
    uint32_t m_windowStart = 0;   // file offset of stream position 0
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    bool m_write = false;
    bool m_seekPending = false;
    bool m_readPastTheEnd = false;
};
