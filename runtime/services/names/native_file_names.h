// The file and folder names that the natives of the "GameEngine" table
// take from scripts: 8-bit texts (every unit below 256) naming something
// inside the data folder, relative to it, that fit the field or buffer the
// name is kept in once its prefix (a folder) is put before it. A name that
// is refused is named in a message through the debug output, so the
// script's author sees why the native failed.
//
// What always holds: a name that passes is a data name (see data_name.h)
// of at most `limit` - `prefixLength` characters; files are then opened
// through the program's streams, which find them through the platform's
// path layer. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/script/values/script_value.h"

enum class NAME_ARGUMENT { kWrongType, kRefused, kGood };

// The longest name of a video file, given by `_LoadVideo` or a scene file.
constexpr size_t kVideoNameLimit = 1023;

// The name of a STRING argument; kWrongType (nothing printed) for another
// type, kRefused (with "<native> : name refused (<why>) : <name>") for a
// name holding a control character, outside the data folder or too long.
NAME_ARGUMENT DataNameArgument(const SCRIPT_VALUE& value, const char* native, size_t prefixLength, size_t limit,
                               std::string& name);
// The same check of a name already in 8-bit form.
bool IsAcceptedDataName(const std::string& name, const char* native, size_t prefixLength, size_t limit);
