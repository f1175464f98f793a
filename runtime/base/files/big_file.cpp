// BIG_FILE: mounting, member lookup and writing of packed-file archives.
//
// What must hold: every mounted archive's members lie inside its file as it
// was measured at mount, back to back up to its last byte (the header and
// the sizes account for the whole file), its names are terminated, and its
// table is sorted, so that the binary search is exact.
// The mounted list is only touched under g_mountedLock; an archive leaves the
// list before it is deleted.
#include "runtime/base/files/big_file.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "runtime/base/files/big_file_names.h"
#include "runtime/base/files/io_file.h"

namespace {

// Recursive: a print hook that opens a file while a lookup logs must not deadlock.
std::recursive_mutex g_mountedLock;
std::vector<BIG_FILE*> g_mounted;
std::atomic<BIG_FILE::PRINT_HOOK> g_printHook{nullptr};

// The smallest entry is an empty name's 0 byte and a 4-byte size.
constexpr uint32_t kSmallestEntry = 5;
constexpr uint32_t kHeaderSize = 8;
// Entries are reserved no faster than this before they have been read, so a
// hostile count costs no memory of its own.
constexpr uint32_t kReserveLimit = 4096;
// Members are copied into a new archive in pieces of this size.
constexpr uint32_t kCopyChunk = 1u << 16;

void Log(const std::string& text)
{
    if (BIG_FILE::PRINT_HOOK hook = g_printHook.load())
        hook(text.c_str());
}

} // namespace

BIG_FILE::BIG_FILE(const char* path, uint32_t keyLength, const uint8_t* key) : m_path(path)
{
    if (keyLength && key)
        m_key.assign(key, key + keyLength);
    const size_t cut = m_path.find_last_of("/\\");
    m_folder = cut == std::string::npos ? std::string() : m_path.substr(0, cut);
    UpperCaseAscii(&m_folder[0], m_folder.size());
}

BIG_FILE::~BIG_FILE() { std::fill(m_key.begin(), m_key.end(), 0); }

void BIG_FILE::SetPrintHook(PRINT_HOOK hook) { g_printHook.store(hook); }

uint32_t BIG_FILE::GetMountedCount()
{
    std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
    return static_cast<uint32_t>(g_mounted.size());
}

const BIG_FILE* BIG_FILE::GetMounted(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
    return index < g_mounted.size() ? g_mounted[index] : nullptr;
}

const char* BIG_FILE::ReadDirectory(IO_FILE& stream)
{
    const uint32_t fileSize = stream.GetSize();
    int32_t magic;
    if (!stream.ReadLong(magic))
        return "header cut short";
    if (magic != kMagic)
        return "not an archive (wrong magic or wrong key)";
    uint32_t count;
    if (!stream.ReadULong(count))
        return "header cut short";
    if (count > (fileSize - kHeaderSize) / kSmallestEntry)
        return "member count larger than the file can hold";

    m_members.reserve(std::min(count, kReserveLimit));
    uint64_t dataSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char name[kMaxNameBytes];
        if (!stream.ReadString(name, kMaxNameBytes))
            return "member name cut short or longer than 259 characters";
        uint32_t size;
        if (!stream.ReadULong(size))
            return "directory cut short";
        if (i > 0 && BigFileCompareNames(Name(m_members.back()), name) > 0)
            return "member names out of order";
        const size_t length = std::strlen(name) + 1;
        m_members.push_back({static_cast<uint32_t>(m_names.size()), size, 0});
        m_names.insert(m_names.end(), name, name + length);
        dataSize += size;
    }
    const uint32_t headerEnd = stream.Tell();
    if (headerEnd + dataSize > fileSize)
        return "member data runs past the end of the file";
    // The members are back to back up to the end of the file: bytes left
    // over mean a wrong count or size, and every offset would be shifted.
    if (headerEnd + dataSize < fileSize)
        return "member data ends before the end of the file (wrong member count or size)";
    uint32_t offset = headerEnd;
    for (MEMBER& member : m_members) {
        member.dataOffset = offset;
        offset += member.size;
    }
    return nullptr;
}

bool BIG_FILE::Mount(const char* path, uint32_t keyLength, const uint8_t* key)
{
    if (!path)
        return false;
    auto mountedAs = [path]() {
        for (const BIG_FILE* archive : g_mounted)
            if (archive->m_path == path)
                return true;
        return false;
    };
    {
        std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
        if (mountedAs())
            return true;
    }
    if (std::strlen(path) > kMaxPath) {
        Log(std::string("BIG_FILE -> CAN'T MOUNT : ") + path + " : path longer than 259 characters\n");
        return false;
    }
    // The header is read from the disk file that the members will be read
    // from, never from a member of another archive.
    IO_FILE stream(path, keyLength, key, false, IO_FILE::LOOKUP::DiskOnly);
    if (!stream.IsOpen())
        return false;
    std::unique_ptr<BIG_FILE> archive(new BIG_FILE(path, keyLength, key));
    if (const char* error = archive->ReadDirectory(stream)) {
        Log(std::string("BIG_FILE -> CAN'T MOUNT : ") + path + " : " + error + "\n");
        return false;
    }
    std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
    if (!mountedAs())
        g_mounted.push_back(archive.release());
    return true;
}

bool BIG_FILE::Unmount(const char* path)
{
    if (!path)
        return false;
    std::unique_ptr<BIG_FILE> leaving;
    {
        std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
        auto found = std::find_if(g_mounted.begin(), g_mounted.end(),
                                  [path](const BIG_FILE* archive) { return archive->m_path == path; });
        if (found == g_mounted.end())
            return false;
        leaving.reset(*found);
        g_mounted.erase(found);
    }
    return true;
}

void BIG_FILE::CloseAll()
{
    std::vector<BIG_FILE*> closing;
    {
        std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
        closing.swap(g_mounted);
    }
    for (BIG_FILE* archive : closing)
        delete archive;
}

bool BIG_FILE::OpenFromArchives(const char* path, IO_FILE& stream)
{
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
    for (const BIG_FILE* archive : g_mounted)
        if (archive->OpenMember(path, stream))
            return true;
    return false;
}

const BIG_FILE::MEMBER* BIG_FILE::Find(const char* name) const
{
    int64_t low = 0;
    int64_t high = int64_t(m_members.size()) - 1;
    while (low <= high) {
        const int64_t mid = (low + high) / 2;
        const int order = BigFileCompareNames(name, Name(m_members[mid]));
        if (order == 0)
            return &m_members[mid];
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

bool BIG_FILE::OpenMember(const char* path, IO_FILE& stream) const
{
    // A longer path cannot be held whole; cutting it could name another member.
    size_t length = std::strlen(path);
    if (length > kMaxPath)
        return false;
    char copy[kMaxPath + 1];
    std::memcpy(copy, path, length + 1);
    UpperCaseAscii(copy, length);
    if (length < m_folder.size() || std::memcmp(copy, m_folder.data(), m_folder.size()) != 0)
        return false;
    length = NormaliseMemberPath(copy, length);
    copy[length] = 0;
    if (length < m_folder.size())
        return false;
    const MEMBER* member = Find(copy + m_folder.size());
    if (!member)
        return false;

    std::FILE* file = platform::OpenFile(m_path.c_str(), "rb");
    if (!file)
        return false;
    Log(std::string("BIG_FILE -> OPEN : ") + Name(*member) + "\n");
    if (std::fseek(file, static_cast<long>(member->dataOffset), SEEK_SET) != 0) {
        Log("BIG_FILE -> CAN'T SEEK !!!\n");
        std::fclose(file);
        return false;
    }
    stream.AttachWindow(file, member->dataOffset, member->size);
    stream.SetKey(static_cast<uint32_t>(m_key.size()), m_key.data());
    return true;
}

bool BIG_FILE::Create(uint32_t count, const char* const* names, const char* archivePath,
                      const char* folder, uint32_t keyLength, const uint8_t* key)
{
    if (!archivePath || !folder || (count && !names))
        return false;
    {
        std::lock_guard<std::recursive_mutex> hold(g_mountedLock);
        for (const BIG_FILE* archive : g_mounted)
            if (archive->m_path == archivePath)
                return false;
    }
    if (!key)
        keyLength = 0;
    std::unique_ptr<IO_FILE> out = IO_FILE::CreateReplacing(archivePath, keyLength, key);
    if (!out->IsOpen())
        return false;
    if (keyLength)
        Log("BIG_FILE -> KEY : " + std::to_string(keyLength) + " bytes\n");

    std::vector<std::string> sorted;
    sorted.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!names[i])
            return false;
        sorted.push_back(NormaliseStoredName(names[i]));
        if (sorted.back().size() > kMaxPath) {
            Log("BIG_FILE -> NAME TOO LONG : " + sorted.back() + "\n");
            return false;
        }
    }
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return BigFileCompareNames(a.c_str(), b.c_str()) < 0;
    });

    if (!out->WriteInt(kMagic) || !out->WriteInt(static_cast<int32_t>(count)))
        return false;
    // Offsets are 32-bit: the whole archive must stay below 4 GiB.
    uint64_t archiveSize = kHeaderSize;
    std::vector<uint32_t> sizes;
    sizes.reserve(count);
    for (const std::string& name : sorted) {
        IO_FILE member((folder + name).c_str(), false);
        if (!member.IsOpen()) {
            Log("BIG_FILE -> CAN'T READ : " + name + "\n");
            return false;
        }
        archiveSize += name.size() + 1 + 4 + uint64_t(member.GetSize());
        if (archiveSize > UINT32_MAX) {
            Log("BIG_FILE -> TOO LARGE : " + name + "\n");
            return false;
        }
        sizes.push_back(member.GetSize());
        if (!out->WriteString(name.c_str()) || !out->WriteInt(static_cast<int32_t>(member.GetSize())))
            return false;
    }

    std::vector<uint8_t> chunk(kCopyChunk);
    for (size_t i = 0; i < sorted.size(); ++i) {
        Log("BIG_FILE -> SAVE : " + sorted[i] + "\n");
        IO_FILE member((folder + sorted[i]).c_str(), false);
        // The directory already promised this many bytes.
        if (!member.IsOpen() || member.GetSize() != sizes[i]) {
            Log("BIG_FILE -> CAN'T READ : " + sorted[i] + "\n");
            return false;
        }
        for (uint32_t left = sizes[i]; left;) {
            const uint32_t n = std::min(left, kCopyChunk);
            if (!member.ReadBlock(chunk.data(), n) || member.Tell() != sizes[i] - left + n ||
                !out->WriteBlock(chunk.data(), n))
                return false;
            left -= n;
        }
    }
    return out->Commit();
}
