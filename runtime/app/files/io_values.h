// Runs of values in a save stream that several records share: floats
// written and read in a row, and a bool read into a 0/1 byte field.
//
// What always holds: a writer writes every value and answers the AND of
// the writes; a reader stops at the first failed read and answers false,
// leaving the values it has not reached as they were.
#pragma once

#include <cstdint>

#include "runtime/app/files/io.h"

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

inline bool ReadFlag(IO& io, uint8_t& flag)
{
    bool value;
    if (!io.ReadBool(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}
