// FILE_FINDER: the directory search of the core natives and the developer
// tools. A search is opened on a folder and a pattern ("*" any run of
// characters, "?" one, "*.*" every name, letters compared without regard to
// case) and then walked entry by entry in the system's order ("." and ".."
// first, then by name).
//
// What always holds: a search that failed (no readable folder, nothing
// matching) has no current entry: GetName answers null and IsDirectory
// false; the entries are taken when the search opens, so the walk is not
// disturbed by files that come and go meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

class FILE_FINDER {
public:
    FILE_FINDER() = default;
    FILE_FINDER(const FILE_FINDER&) = delete;
    FILE_FINDER& operator=(const FILE_FINDER&) = delete;

    // The search path is the folder, a "/" when the folder is not empty,
    // and the pattern; both are the system's 8-bit texts. False when the
    // search failed.
    bool Open(const std::string& folder, const std::string& pattern);
    // Moves to the next entry; false (and no current entry) at the end.
    bool Next();
    // The current entry's name (UTF-8), or null.
    const char* GetName() const;
    bool IsDirectory() const;
    // Ends the search.
    void Close();
    bool HasFailed() const { return m_index < 0; }

private:
    std::vector<platform::FoundEntry> m_entries;
    int64_t m_index = -1;  // -1: failed or ended
};
