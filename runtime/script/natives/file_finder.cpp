// FILE_FINDER over the platform's wildcard search.
#include "runtime/script/natives/file_finder.h"

bool FILE_FINDER::Open(const std::string& folder, const std::string& pattern)
{
    // Sets the index to -1 first, so a failed search leaves no current entry from an earlier one.
    Close();
    const std::string path = folder.empty() ? pattern : folder + "/" + pattern;
    if (!platform::FindEntries(path.c_str(), m_entries))
        return false;
    // The first entry is current already; read it before calling Next.
    m_index = 0;
    return true;
}

bool FILE_FINDER::Next()
{
    if (m_index < 0)
        return false;
    // With two entries the index goes 0, 1, then -1, and later calls stay false.
    if (size_t(++m_index) >= m_entries.size()) {
        m_index = -1;
        return false;
    }
    return true;
}

const char* FILE_FINDER::GetName() const
{
    return m_index < 0 ? nullptr : m_entries[size_t(m_index)].name.c_str();
}

bool FILE_FINDER::IsDirectory() const
{
    return m_index >= 0 && m_entries[size_t(m_index)].isDirectory;
}

void FILE_FINDER::Close()
{
    m_entries.clear();
    m_index = -1;
}
