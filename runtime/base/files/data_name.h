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
#include <string>

class STRING;

bool IsDataName(const char* name);
bool IsDataName(const char16_t* units, uint32_t length);
bool IsDataName(const STRING& name);

// Whether the name holds a control character (a unit below 32, or DEL),
// which no data name may hold.
bool HasControlCharacter(const std::string& name);
// The name as a message shows it: each control character written as an
// escape ("\n", "\t", "\r", else "\x" and two hex digits), so that the
// message stays one line and says what the name holds.
std::string ShownName(const std::string& name);
