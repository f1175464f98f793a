// The check of a file or script name read from outside data (a save, a
// script text) before anything opens it: such a name must name something
// inside its data folder, relative to it.
//
// What always holds: a name that passes has at least one character, holds
// no control character (NUL, a line end, a tab, any unit below 32, DEL),
// no ':' (so no drive prefix "C:" and no stream suffix), no unit
// outside the 8-bit range (which the 8-bit conversion of a name would drop,
// joining what is around it), does not start with '/' or '\', and has no
// path component ".." (components are split at both '/' and '\').
#pragma once

#include <cstdint>

class STRING;

bool IsDataName(const char* name);
bool IsDataName(const char16_t* units, uint32_t length);
bool IsDataName(const STRING& name);
