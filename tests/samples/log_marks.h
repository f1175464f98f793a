// The log lines of a sample's run that mark something gone wrong: each
// test names the marks that mean trouble for its game.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

inline std::vector<std::string> LinesMarked(const std::vector<std::string>& entries,
                                            std::initializer_list<const char*> marks)
{
    std::vector<std::string> out;
    for (const std::string& entry : entries)
        for (const char* mark : marks)
            if (entry.find(mark) != std::string::npos) {
                out.push_back(entry);
                break;
            }
    return out;
}
