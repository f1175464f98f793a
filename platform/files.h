// Files and directories as the system names them.
//
// The system's paths are 8-bit Latin-1 texts with "\" or "/" as separators,
// authored on a case-insensitive file system. This is the one place that turns
// them into paths of this file system: UTF-8, "/" separators, and, where a path
// does not exist as written, each component matched case-insensitively.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Latin-1 text to UTF-8.
std::string Latin1ToUtf8(const char* text);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);

// The file-system path for a system path. Separators become "/"; each
// component that does not exist as written is looked up case-insensitively
// in its folder (the first match in name order wins). Components that match
// nothing are kept as written, so a path to a file about to be created keeps
// the case its caller gave.
std::string ResolvePath(const char* systemPath);

// The resolved path made absolute against the current folder, with "." and
// ".." components folded and no closing separator: the form messages name
// files by.
std::string FullPath(const char* systemPath);

// fopen over ResolvePath. Modes are those of the C runtime ("rb", "r+b",
// "wb", "w+b", ...). Null when the file cannot be opened, and for a folder.
std::FILE* OpenFile(const char* systemPath, const char* mode);

// Creates or empties a file for binary writing ("wb") without following a
// symbolic link at its place: a link found there is removed and a new file
// made in its stead, so a shared folder cannot redirect what is written.
// Null when the file cannot be made.
std::FILE* CreateFileNoFollow(const char* systemPath);

// True for an existing entry that is not a folder.
bool FileExists(const char* systemPath);
bool IsDirectory(const char* systemPath);
// Names (UTF-8) of the entries of a folder, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const char* systemPath);
// One level: the parent must exist. True when the folder exists afterwards.
bool MakeDirectory(const char* systemPath);
// Files only; a folder is not removed.
bool RemoveFile(const char* systemPath);

// One entry met by a wildcard search.
struct FoundEntry {
    std::string name;  // as the file system holds it (UTF-8)
    bool isDirectory = false;
};
// Whether a name matches a pattern under the system's wildcard rules: "*"
// stands for any run of characters (none included), "?" for exactly one,
// letters compare without regard to case (A-Z and the Latin-1 capitals);
// a pattern that ends in ".*" also matches where the name ends before that
// dot, so "*.*" matches every name. Both texts are UTF-8.
bool MatchesWildcard(const std::string& name, const std::string& pattern);
// The system's file search: the search path is a folder and a pattern
// (its last component, after the last "\" or "/"; the folder is resolved
// like any path, and no folder part means the current folder). The entries
// that match come in the system's order: "." and ".." first, then the others
// by name without regard to case. False, with nothing found, when the
// folder cannot be read or nothing matches.
bool FindEntries(const char* systemSearchPath, std::vector<FoundEntry>& found);

// The user's pictures folder (a path of this file system, UTF-8): the XDG
// pictures directory of ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME's),
// else ~/Pictures. Created, with its parents, when missing.
std::string PicturesFolder();

// A file's last-write time in local calendar time (month 1-12).
struct FileTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
};
// False when the path does not open for reading as a file (folders do not)
// or its times cannot be read.
bool GetFileLastWriteTime(const char* systemPath, FileTime& out);

// Copies a file, replacing an existing target whole (the target is the old
// file or the complete copy, never a part). Files only.
bool CopyFileReplacing(const char* fromSystemPath, const char* toSystemPath);
// Moves or renames a file or folder; refuses an existing target. A file
// moves across file systems by copy and removal.
bool MoveEntry(const char* fromSystemPath, const char* toSystemPath);
// Changes the process's current folder.
bool ChangeDirectory(const char* systemPath);

// Replacing a file whole: writes go to a temporary sibling that takes the
// target's place only when Commit is called; a writer dropped without Commit
// removes its temporary file, so the previous file survives a failed save.
// The temporary file is named "<target>.saving-XXXXXX" (kTemporaryMark):
// one that a process killed during a save left behind is removed by the
// next Open of the same target.
class ReplacingFile {
public:
    static constexpr const char* kTemporaryMark = ".saving-";

    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the temporary file with the given C runtime mode ("wb" or "w+b").
    std::FILE* Open(const char* systemPath, const char* mode);
    // Flushes, syncs and closes the temporary file, renames it over the
    // target and syncs the folder. False (and the target untouched) when
    // flushing, syncing, closing or renaming fails.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();
    std::FILE* Handle() const { return m_file; }
    // The system's reason for the first failure of Open or Commit (its
    // error text), or "" when none failed.
    const char* FailureReason() const;

private:
    void Fail();
    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temporary;
    int m_error = 0;
};

} // namespace platform
