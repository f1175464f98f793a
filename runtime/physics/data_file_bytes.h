// The whole of a data file read into memory, for the readers of the
// terrain's and the editable texture's files, which check their bytes
// before they change anything.
//
// What always holds: the file is looked for in the mounted archives, then
// on disk (IO_FILE); a failure names the native, the file and why through
// the script's print callback, and leaves `out` empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NATIVE_OBJECT;

bool ReadDataFileBytes(NATIVE_OBJECT* self, const char* native, const std::string& name, std::vector<uint8_t>& out);
