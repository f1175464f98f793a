// Runs of values in a save stream that several records share: floats
// written and read in a row, and a bool read into a 0/1 byte field.
//
// What always holds: a writer writes every value and answers the AND of
// the writes; a reader stops at the first failed read and answers false,
// leaving the values it has not reached as they were.
#pragma once

#include <cstdint>

#include "runtime/base/files/io.h"

inline bool WriteFloats(IO& io, const float* values, int count)
{
    bool good = true;
    for (int i = 0; i < count; ++i)
        good = io.WriteFloat(values[i]) && good;
    return good;
}

inline bool ReadFloats(IO& io, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!io.ReadFloat(values[i]))
            return false;
    return true;
}

// Whether the stream still holds `bytes` bytes from where it stands: the
// read position goes to the last of them and back (streams refuse a skip
// past their end, some even onto it). A stream that cannot say where it
// stands (Tell answers 0xFFFFFFFF) is taken to hold them: its reads fail
// in time.
inline bool StreamHolds(IO& io, uint64_t bytes)
{
    if (bytes <= 1 || io.Tell() == 0xFFFFFFFFu)
        return true;
    if (bytes - 1 > uint64_t(INT32_MAX) || !io.Skip(int32_t(bytes - 1)))
        return false;
    return io.Skip(-int32_t(bytes - 1));
}

inline bool ReadFlag(IO& io, uint8_t& flag)
{
    bool value;
    if (!io.ReadBool(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}
