// SOURCE_RECORD: maps the byte code of one statement (or a loop's closing
// jump, a case, a lambda) back to the source text it came from.
//
// What always holds: code start <= code end once the record is closed;
// positions are 16-bit code-unit indexes into the script's source text;
// the line (1-based) is that of the source start in the same text;
// the path is an index into the compiler's table of source paths (one
// entry per file compiled, so a record stays small: a program has one
// record per statement).
#pragma once

#include <cstdint>

struct SOURCE_RECORD {
    uint32_t codeStart = 0;
    uint32_t codeEnd = 0;
    uint32_t sourceStart = 0;
    uint32_t sourceEnd = 0;
    uint32_t path = 0;
    uint32_t line = 0;
};
