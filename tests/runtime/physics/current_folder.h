// The folder a test runs in for its scope: the data root of the file names
// its scripts give. Made when missing; the previous folder comes back at
// the end of the scope.
#pragma once

#include <filesystem>

class CURRENT_FOLDER {
public:
    explicit CURRENT_FOLDER(const std::filesystem::path& to) : m_was(std::filesystem::current_path())
    {
        std::filesystem::create_directories(to);
        std::filesystem::current_path(to);
    }
    ~CURRENT_FOLDER() { std::filesystem::current_path(m_was); }
    CURRENT_FOLDER(const CURRENT_FOLDER&) = delete;
    CURRENT_FOLDER& operator=(const CURRENT_FOLDER&) = delete;

private:
    std::filesystem::path m_was;
};
