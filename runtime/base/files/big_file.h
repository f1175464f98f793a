// BIG_FILE: packed-file archives ("ZKPA") and the list of mounted ones.
//
// Archive file (integers u32 little-endian): the magic "ZKPA", the member
// count N, N entries {name with its 0 byte (at most 260 bytes), size}, then
// the members' bytes back to back in entry order. Entries are sorted by name
// (BigFileCompareNames); no offsets are stored. With a key of L bytes every
// byte f of the file, header included, is stored XORed with key[f mod L].
// That key is the format's obfuscation, not protection: it keeps casual eyes
// off the data and nothing more, and it is never logged.
//
// Once mounted, an archive answers every IO_FILE opened for reading before
// the disk does, in mount order, until CloseAll at shut-down. A mount checks
// the whole directory against the file before it is accepted, so a mounted
// archive only ever hands out windows that lie inside its file. The mounted
// list is guarded by a lock: streams may be opened on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IO_FILE;

class BIG_FILE {
public:
    // Receives the archive code's log lines, one finished text per call.
    using PRINT_HOOK = void (*)(const char* text);

    static constexpr uint32_t kMaxPath = 259;
    static constexpr uint32_t kMaxNameBytes = 260;  // with the terminating 0
    // "ZKPA" as a little-endian 32-bit value.
    static constexpr int32_t kMagic = 'Z' | ('K' << 8) | ('P' << 16) | ('A' << 24);

    // True when an archive of exactly this path (byte-wise) is mounted
    // already, or when this one mounted; false when the file is missing or is
    // not a sound archive (the reason goes to the print hook).
    static bool Mount(const char* path, uint32_t keyLength, const uint8_t* key);
    // Writes an archive of the files folder + name. The file appears at
    // `archivePath` only when the whole archive was written; otherwise any
    // previous file there is left as it was. Refused for a mounted path.
    static bool Create(uint32_t count, const char* const* names, const char* archivePath,
                       const char* folder, uint32_t keyLength, const uint8_t* key);
    // Offers the path to each mounted archive in mount order; the first that
    // holds the member opens it into the stream.
    static bool OpenFromArchives(const char* path, IO_FILE& stream);
    // Takes the archive mounted under exactly this path (byte-wise) out of
    // the lookups and closes it; false when none is mounted under it.
    static bool Unmount(const char* path);
    static void CloseAll();
    static uint32_t GetMountedCount();
    // The archive mounted index-th, or null; valid until CloseAll.
    static const BIG_FILE* GetMounted(uint32_t index);
    static void SetPrintHook(PRINT_HOOK hook);

    // Looks the path up in this archive and, when found, makes the stream a
    // window on the member.
    bool OpenMember(const char* path, IO_FILE& stream) const;

    const char* GetPath() const { return m_path.c_str(); }
    uint32_t GetMemberCount() const { return static_cast<uint32_t>(m_members.size()); }
    // The stored name of the member index-th in table order.
    const char* GetMemberName(uint32_t index) const { return Name(m_members[index]); }
    uint32_t GetMemberSize(uint32_t index) const { return m_members[index].size; }

    virtual ~BIG_FILE();

private:
    struct MEMBER {
        uint32_t nameOffset;  // into m_names
        uint32_t size;
        uint32_t dataOffset;  // from the start of the archive file
    };

    BIG_FILE(const char* path, uint32_t keyLength, const uint8_t* key);
    // Reads and checks the directory; null when it is sound, else the reason.
    const char* ReadDirectory(IO_FILE& stream);
    const char* Name(const MEMBER& member) const { return m_names.data() + member.nameOffset; }
    const MEMBER* Find(const char* name) const;

    std::string m_folder;  // upper case, up to the last "/" or "\"
    std::string m_path;    // as given at mount
    std::vector<uint8_t> m_key;
    std::vector<MEMBER> m_members;
    std::vector<char> m_names;  // every member name with its 0 byte
};
