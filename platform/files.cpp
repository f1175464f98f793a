// Files and directories over POSIX, reached by the system's own paths.
//
// Every system path passes through ResolvePath before it meets the file
// system: Latin-1 becomes UTF-8 here and nowhere else, "\" becomes "/", and
// components that do not exist as written are matched case-insensitively.
// A ReplacingFile never writes into its target: the target changes only by
// the final rename, so it is either the old file or the complete new one.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Case folding on UTF-8 text for the letters the system's paths can hold:
// ASCII A-Z, and the Latin-1 capitals U+00C0..U+00DE except the
// multiplication sign U+00D7, which all sit 0x20 below their small letters
// and are encoded C3 80..C3 9E.
std::string FoldCase(const std::string& utf8)
{
    std::string folded = utf8;
    for (size_t i = 0; i < folded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c + 0x20);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            const unsigned char next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return folded;
}

// The entry of `folder` whose name equals `name` without regard to case; the
// first in byte order when several do. Names on disk that are not UTF-8 (files
// unpacked with their Latin-1 names) are compared as Latin-1. Empty when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return std::string();
    const std::string wanted = FoldCase(name);
    std::string best;
    bool found = false;
    while (const dirent* entry = readdir(directory)) {
        const std::string candidate = entry->d_name;
        const std::string comparable =
            IsValidUtf8(candidate) ? candidate : Latin1ToUtf8(candidate.c_str());
        if (FoldCase(comparable) != wanted)
            continue;
        if (!found || candidate < best) {
            best = candidate;
            found = true;
        }
    }
    closedir(directory);
    return best;
}

// The permission bits a newly created file gets here: 0666 less the umask.
// The umask is read without changing it, since umask() itself would race with
// other threads creating files.
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

std::string Latin1ToUtf8(const char* text)
{
    std::string utf8;
    if (!text)
        return utf8;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string ResolvePath(const char* systemPath)
{
    std::string path = Latin1ToUtf8(systemPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || Exists(path))
        return path;

    // Walk the components, keeping the path's shape (leading "/", doubled or
    // trailing separators) and replacing only component names. Once a folder
    // is missing nothing below it can exist, so the rest is kept as written.
    std::string resolved;
    bool folderExists = true;
    size_t start = 0;
    while (true) {
        const size_t end = path.find('/', start);
        const std::string component =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string chosen = component;
        if (folderExists && !component.empty() && component != "." && component != "..") {
            const std::string folder = start == 0 ? "." : (resolved.empty() ? "/" : resolved);
            const std::string asWritten = start == 0 ? component : resolved + "/" + component;
            if (!Exists(asWritten)) {
                const std::string match = FindIgnoringCase(folder, component);
                if (match.empty())
                    folderExists = false;
                else
                    chosen = match;
            }
        }
        if (start != 0)
            resolved += '/';
        resolved += chosen;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return resolved;
}

std::FILE* OpenFile(const char* systemPath, const char* mode)
{
    if (!mode)
        return nullptr;
    const std::string path = ResolvePath(systemPath);
    if (path.empty())
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file)
        return nullptr;
    // fopen here opens folders for reading; the system's runtime never did,
    // and its callers read whatever they open as a file.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool FileExists(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsDirectory(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> ListDirectory(const char* systemPath)
{
    std::vector<std::string> names;
    const std::string path = ResolvePath(systemPath);
    if (path.empty())
        return names;
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return names;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeDirectory(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    struct stat info;
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    return !path.empty() && unlink(path.c_str()) == 0;
}

ReplacingFile::~ReplacingFile() { Discard(); }

std::FILE* ReplacingFile::Open(const char* systemPath, const char* mode)
{
    Discard();
    if (!mode)
        return nullptr;
    const std::string target = ResolvePath(systemPath);
    if (target.empty() || target.back() == '/')
        return nullptr;

    std::string temporary = target + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return nullptr;
    // mkstemp makes the file private; the replacement should carry the
    // permissions the target has, or those of any new file.
    struct stat info;
    const mode_t permissions =
        stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();
    fchmod(descriptor, permissions);

    std::FILE* file = fdopen(descriptor, mode);
    if (!file) {
        close(descriptor);
        unlink(temporary.c_str());
        return nullptr;
    }
    m_file = file;
    m_target = target;
    m_temporary = temporary;
    return m_file;
}

bool ReplacingFile::Commit()
{
    if (!m_file)
        return false;
    bool good = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // The data reaches the disk before the name does, so a crash after the
    // rename cannot leave an empty file in the target's place. File systems
    // that cannot sync say so with EINVAL; that is no write error.
    if (good && fsync(fileno(m_file)) != 0 && errno != EINVAL && errno != EROFS)
        good = false;
    if (std::fclose(m_file) != 0)
        good = false;
    m_file = nullptr;
    if (good && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        good = false;
    if (!good)
        unlink(m_temporary.c_str());
    m_target.clear();
    m_temporary.clear();
    return good;
}

void ReplacingFile::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_target.clear();
    m_temporary.clear();
}

} // namespace platform
