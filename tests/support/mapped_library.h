// Whether a shared library is mapped into the running process: for tests
// that a library the program is not linked to is opened only when needed.
#pragma once

#include <fstream>
#include <string>

// True when a mapping of this process comes from a file whose path holds
// `name` ("libcups", "libavformat").
inline bool LibraryMapped(const char* name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}
