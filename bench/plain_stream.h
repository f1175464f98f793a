// The floor of the save benchmarks: the same bytes a save writes, moved in
// four-byte pieces (the size of most of a save's fields) through a plain
// buffered file stream of the standard library, and read back the same way.
// A save is timed writing into the game's own file stream (as "_SaveData"
// does), so both sides pay for a file of the same size and keep their
// memory flat however large the save grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A file of that name in the temporary folder.
inline std::string BenchFilePath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Writes the bytes four at a time into a new file at `path`.
inline bool PlainWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < bytes.size(); i += 4)
        out.write(reinterpret_cast<const char*>(&bytes[i]), std::streamsize(std::min<size_t>(4, bytes.size() - i)));
    return bool(out);
}

// Reads `back.size()` bytes four at a time from the file at `path`.
inline bool PlainReadFile(const std::string& path, std::vector<uint8_t>& back)
{
    std::ifstream in(path, std::ios::binary);
    for (size_t i = 0; i < back.size(); i += 4)
        in.read(reinterpret_cast<char*>(&back[i]), std::streamsize(std::min<size_t>(4, back.size() - i)));
    return bool(in);
}
