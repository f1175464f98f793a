// Short names of the declared argument and result types, for native tables
// written one row per line. What always holds: each is the type's own value.
#pragma once

#include <cstdint>

#include "runtime/script/values/script_value.h"

namespace native_types {

constexpr uint32_t NON = TYPE_NONE;
constexpr uint32_t NUM = TYPE_NUMERIC;
constexpr uint32_t BOO = TYPE_BOOLEAN;
constexpr uint32_t STR = TYPE_STRING;
constexpr uint32_t LST = TYPE_LIST;
constexpr uint32_t FUN = TYPE_FUNCTION;
constexpr uint32_t PID = TYPE_PROCESSID;
constexpr uint32_t UNK = TYPE_UNKNOWN;
constexpr uint32_t OBJ = TYPE_OBJECT;
constexpr uint32_t NIL = TYPE_NIL;
// Shorter and older spellings of the same codes.
constexpr uint32_t N = TYPE_NONE;
constexpr uint32_t U = TYPE_UNKNOWN;
constexpr uint32_t ANY = TYPE_UNKNOWN;

} // namespace native_types
