// Reading back, by hand, the chunks of one record of a plain ("-QZ-") chunk
// file: a magic, a record count at byte 8, a table of 8 bytes per record,
// then per record "QZTG", its size and its chunks (tag, size, body), all
// little-endian. Independent of the engine's reader, so a test can state
// what the writer put down. A malformed file fails the test; no read
// leaves the string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct ChunkBytes {
    std::string tag;
    std::string body;
};

// The 32-bit word at that offset; 0 past the end.
inline uint32_t ChunkFileWord(const std::string& file, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= file.size()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return v;
}

// The chunks of the record at that position; the top object is the last
// record.
inline std::vector<ChunkBytes> RecordChunks(const std::string& file, size_t record)
{
    std::vector<ChunkBytes> chunks;
    if (file.size() < 12 || file.compare(0, 4, "-QZ-") != 0) {
        ADD_FAILURE() << "not a plain chunk file";
        return chunks;
    }
    const uint32_t count = ChunkFileWord(file, 8);
    size_t at = 12 + size_t(count) * 8;
    for (uint32_t r = 0; r < count; ++r) {
        if (at + 8 > file.size() || file.compare(at, 4, "QZTG") != 0) {
            ADD_FAILURE() << "record " << r << " malformed";
            return chunks;
        }
        const size_t end = at + 8 + ChunkFileWord(file, at + 4);
        if (end > file.size()) {
            ADD_FAILURE() << "record " << r << " runs past the file";
            return chunks;
        }
        if (r == record) {
            for (size_t c = at + 8; c + 8 <= end;) {
                const size_t length = ChunkFileWord(file, c + 4);
                chunks.push_back({file.substr(c, 4), file.substr(c + 8, length)});
                c += 8 + length;
            }
            return chunks;
        }
        at = end;
    }
    ADD_FAILURE() << "no record " << record;
    return chunks;
}

inline std::vector<ChunkBytes> TopChunks(const std::string& file)
{
    return RecordChunks(file, file.size() >= 12 ? ChunkFileWord(file, 8) - 1 : 0);
}

// The tags in order.
inline std::vector<std::string> Tags(const std::vector<ChunkBytes>& chunks)
{
    std::vector<std::string> tags;
    for (const ChunkBytes& chunk : chunks)
        tags.push_back(chunk.tag);
    return tags;
}
