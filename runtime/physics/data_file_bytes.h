// Whole data files as bytes, for the terrain's and the editable texture's
// files: read into memory, so that their readers check every byte before
// they change anything, and written whole.
//
// What always holds: a file is read from the mounted archives, then the
// disk (IO_FILE), and written through a replacing stream, so a failed
// write leaves the previous file; a failure names the native, the file and
// why through the script's print callback, and leaves `out` empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NATIVE_OBJECT;

bool ReadDataFileBytes(NATIVE_OBJECT* self, const char* native, const std::string& name, std::vector<uint8_t>& out);
bool WriteDataFileBytes(NATIVE_OBJECT* self, const char* native, const std::string& name,
                        const std::vector<uint8_t>& bytes);
