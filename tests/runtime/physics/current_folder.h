// The folder a test runs in for its scope: the data root of the file names
// its scripts give. A fresh folder of the test's own (tests run side by
// side, a program beside its collect-on-every-allocation twin), removed at
// the end of the scope, when the previous folder comes back.
#pragma once

#include <filesystem>

#include "tests/support/temp_dir.h"

class CURRENT_FOLDER {
public:
    CURRENT_FOLDER() : m_was(std::filesystem::current_path()) { std::filesystem::current_path(m_folder.path()); }
    ~CURRENT_FOLDER() { std::filesystem::current_path(m_was); }
    CURRENT_FOLDER(const CURRENT_FOLDER&) = delete;
    CURRENT_FOLDER& operator=(const CURRENT_FOLDER&) = delete;

private:
    std::filesystem::path m_was;
    TempDir m_folder;
};
