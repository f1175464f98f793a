// Moves the process into another folder for the life of the object and back
// to the previous one after. The current directory is process-wide: tests
// using this must not run threads that open relative paths.
#pragma once

#include <filesystem>
#include <string>

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};
