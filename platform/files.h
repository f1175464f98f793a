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

// The file-system path for a system path. Separators become "/"; each
// component that does not exist as written is looked up case-insensitively
// in its folder (the first match in name order wins). Components that match
// nothing are kept as written, so a path to a file about to be created keeps
// the case its caller gave.
std::string ResolvePath(const char* systemPath);

// fopen over ResolvePath. Modes are those of the C runtime ("rb", "r+b",
// "wb", "w+b", ...). Null when the file cannot be opened, and for a folder.
std::FILE* OpenFile(const char* systemPath, const char* mode);

// True for an existing entry that is not a folder.
bool FileExists(const char* systemPath);
bool IsDirectory(const char* systemPath);
// Names (UTF-8) of the entries of a folder, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const char* systemPath);
// One level: the parent must exist. True when the folder exists afterwards.
bool MakeDirectory(const char* systemPath);
// Files only; a folder is not removed.
bool RemoveFile(const char* systemPath);

// Replacing a file whole: writes go to a temporary sibling that takes the
// target's place only when Commit is called; a writer dropped without Commit
// removes its temporary file, so the previous file survives a failed save.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the temporary file with the given C runtime mode ("wb" or "w+b").
    std::FILE* Open(const char* systemPath, const char* mode);
    // Closes and renames over the target. False (and the target untouched)
    // when flushing, closing or renaming fails.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();
    std::FILE* Handle() const { return m_file; }

private:
    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temporary;
};

} // namespace platform
