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
#include <ctime>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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

std::string FullPath(const char* systemPath)
{
    std::error_code error;
    std::string path = std::filesystem::absolute(ResolvePath(systemPath), error).lexically_normal().string();
    if (error)
        path = ResolvePath(systemPath);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();  // a folder itself
    return path;
}

std::FILE* CreateFileNoFollow(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    if (path.empty())
        return nullptr;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP) {
        // A link stands there: replace the link itself, never its target.
        if (unlink(path.c_str()) != 0)
            return nullptr;
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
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

namespace {

// The characters of a name for wildcard matching: code points of UTF-8
// text (a name that is not UTF-8 is read as Latin-1, one character a byte),
// with the letters that FoldCase folds made small.
std::vector<uint32_t> FoldedCharacters(const std::string& text)
{
    const std::string utf8 = IsValidUtf8(text) ? text : Latin1ToUtf8(text.c_str());
    std::vector<uint32_t> characters;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        uint32_t code;
        size_t length;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead < 0xE0) {
            code = lead & 0x1Fu;
            length = 2;
        } else if (lead < 0xF0) {
            code = lead & 0x0Fu;
            length = 3;
        } else {
            code = lead & 0x07u;
            length = 4;
        }
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7))
            code += 0x20;
        characters.push_back(code);
    }
    return characters;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    struct passwd record;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &record, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: a quoted path,
// absolute or starting with $HOME. Empty when the file does not give one.
std::string PicturesFromUserDirs(const std::string& file, const std::string& home)
{
    std::FILE* stream = std::fopen(file.c_str(), "r");
    if (!stream)
        return std::string();
    std::string result;
    char line[4096];
    while (std::fgets(line, sizeof line, stream)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        static const char kKey[] = "XDG_PICTURES_DIR";
        if (std::strncmp(p, kKey, sizeof kKey - 1) != 0)
            continue;
        p += sizeof kKey - 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p++ != '=')
            continue;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p++ != '"')
            continue;
        std::string value;
        bool closed = false;
        for (; *p; ++p) {
            if (*p == '"') {
                closed = true;
                break;
            }
            if (*p == '\\' && p[1])
                ++p;
            value += *p;
        }
        if (!closed)
            continue;
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            result = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            result = value;
    }
    std::fclose(stream);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// mkdir -p on a path of this file system.
bool MakeFolders(const std::string& path)
{
    struct stat info;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && stat(part.c_str(), &info) != 0 && mkdir(part.c_str(), 0777) != 0 &&
            errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
    const std::vector<uint32_t> n = FoldedCharacters(name);
    const std::vector<uint32_t> p = FoldedCharacters(pattern);
    const size_t none = size_t(-1);
    size_t i = 0, j = 0, star = none, resume = 0;
    while (i < n.size()) {
        if (j < p.size() && (p[j] == '?' || (p[j] != '*' && p[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == '*') {
            star = j++;
            resume = i;
        } else if (star != none) {
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == '*')
        ++j;
    if (j == p.size())
        return true;
    // A final ".*" matches the end of a name that has no such dot there.
    if (p[j] != '.')
        return false;
    for (size_t k = j + 1; k < p.size(); ++k)
        if (p[k] != '*')
            return false;
    return j + 1 < p.size();
}

bool FindEntries(const char* systemSearchPath, std::vector<FoundEntry>& found)
{
    found.clear();
    const std::string text = systemSearchPath ? systemSearchPath : "";
    const size_t cut = text.find_last_of("/\\");
    const std::string pattern = Latin1ToUtf8((cut == std::string::npos ? text : text.substr(cut + 1)).c_str());
    if (pattern.empty())
        return false;
    std::string folder;
    if (cut == std::string::npos)
        folder = ".";
    else if (cut == 0)
        folder = "/";
    else
        folder = ResolvePath(text.substr(0, cut).c_str());
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return false;
    std::vector<FoundEntry> dots;
    std::vector<FoundEntry> others;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (!MatchesWildcard(name, pattern))
            continue;
        FoundEntry item;
        item.name = IsValidUtf8(name) ? name : Latin1ToUtf8(name.c_str());
        struct stat info;
        item.isDirectory = stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        (name == "." || name == ".." ? dots : others).push_back(item);
    }
    closedir(directory);
    std::sort(dots.begin(), dots.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name.size() < b.name.size(); });
    std::sort(others.begin(), others.end(), [](const FoundEntry& a, const FoundEntry& b) {
        const std::string x = FoldCase(a.name);
        const std::string y = FoldCase(b.name);
        return x != y ? x < y : a.name < b.name;
    });
    found = std::move(dots);
    found.insert(found.end(), others.begin(), others.end());
    return !found.empty();
}

std::string PicturesFolder()
{
    const std::string home = HomeFolder();
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else
        config = home + "/.config";
    std::string pictures = PicturesFromUserDirs(config + "/user-dirs.dirs", home);
    if (pictures.empty())
        pictures = (home == "/" ? std::string() : home) + "/Pictures";
    MakeFolders(pictures);
    return pictures;
}

bool GetFileLastWriteTime(const char* systemPath, FileTime& out)
{
    std::FILE* file = OpenFile(systemPath, "rb");
    if (!file)
        return false;
    struct stat info;
    const bool read = fstat(fileno(file), &info) == 0;
    std::fclose(file);
    if (!read)
        return false;
    const time_t seconds = info.st_mtim.tv_sec;
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return false;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    out.milliseconds = int32_t(info.st_mtim.tv_nsec / 1000000);
    return true;
}

bool CopyFileReplacing(const char* fromSystemPath, const char* toSystemPath)
{
    std::FILE* source = OpenFile(fromSystemPath, "rb");
    if (!source)
        return false;
    ReplacingFile target;
    std::FILE* copy = target.Open(toSystemPath, "wb");
    if (!copy) {
        std::fclose(source);
        return false;
    }
    bool good = true;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, source)) > 0)
        if (std::fwrite(buffer, 1, count, copy) != count) {
            good = false;
            break;
        }
    if (std::ferror(source))
        good = false;
    std::fclose(source);
    if (!good) {
        target.Discard();
        return false;
    }
    return target.Commit();
}

bool MoveEntry(const char* fromSystemPath, const char* toSystemPath)
{
    const std::string source = ResolvePath(fromSystemPath);
    const std::string target = ResolvePath(toSystemPath);
    struct stat info;
    if (source.empty() || target.empty() || lstat(source.c_str(), &info) != 0)
        return false;
    if (source == target)
        return true;  // the same entry, named in another letter case
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0)
        return false;
    if (std::rename(source.c_str(), target.c_str()) == 0)
        return true;
    if (errno != EXDEV || !S_ISREG(info.st_mode))
        return false;
    if (!CopyFileReplacing(fromSystemPath, toSystemPath))
        return false;
    if (unlink(source.c_str()) != 0) {
        // The source stays: so must nothing else, or the file would be twice.
        unlink(target.c_str());
        return false;
    }
    return true;
}

bool ChangeDirectory(const char* systemPath)
{
    const std::string path = ResolvePath(systemPath);
    return !path.empty() && chdir(path.c_str()) == 0;
}

namespace {

// The folder part of a full path ("/" for a file at the root).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Removes the temporary files of earlier saves of the target that never
// completed: "<name><mark>" followed by the six characters mkstemp adds.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = target.substr(target.rfind('/') + 1) + ReplacingFile::kTemporaryMark;
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            unlink((folder + "/" + name).c_str());
    }
    closedir(directory);
}

// Makes a rename in the folder last across a crash. File systems that cannot
// sync a folder say so with EINVAL; that is no failure.
bool SyncFolder(const std::string& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    const bool good = fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(descriptor);
    errno = error;
    return good;
}

} // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Fail()
{
    if (m_error == 0)
        m_error = errno != 0 ? errno : EIO;
}

const char* ReplacingFile::FailureReason() const { return m_error ? std::strerror(m_error) : ""; }

std::FILE* ReplacingFile::Open(const char* systemPath, const char* mode)
{
    Discard();
    m_error = 0;
    if (!mode)
        return nullptr;
    const std::string target = ResolvePath(systemPath);
    if (target.empty() || target.back() == '/') {
        m_error = target.empty() ? ENOENT : EISDIR;
        return nullptr;
    }
    RemoveStaleTemporaries(target);

    std::string temporary = target + kTemporaryMark + "XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        Fail();
        return nullptr;
    }
    // mkstemp makes the file private; the replacement should carry the
    // permissions the target has, or those of any new file.
    struct stat info;
    const mode_t permissions =
        stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();
    fchmod(descriptor, permissions);

    std::FILE* file = fdopen(descriptor, mode);
    if (!file) {
        Fail();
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
    // (A write that failed earlier left its error flag in the stream, and
    // its reason in errno.)
    bool good = std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (!good)
        Fail();
    // The data reaches the disk before the name does, so a crash after the
    // rename cannot leave an empty file in the target's place. File systems
    // that cannot sync say so with EINVAL; that is no write error.
    if (good && fsync(fileno(m_file)) != 0 && errno != EINVAL && errno != EROFS) {
        Fail();
        good = false;
    }
    if (std::fclose(m_file) != 0) {
        Fail();
        good = false;
    }
    m_file = nullptr;
    if (good && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail();
        good = false;
    }
    if (good && !SyncFolder(FolderOf(m_target))) {
        // The file is in place; only its lasting across a crash is unsure.
        Fail();
        good = false;
    }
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
