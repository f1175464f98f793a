// The bytes an IO_MEM stream holds, copied out for the file tests to
// compare.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"

inline std::vector<uint8_t> IoMemContents(const IO_MEM& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}
