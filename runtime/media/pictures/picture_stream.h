// The picture readers' warnings, which name the file they read when it is
// known (their exact reads are ReadExactly of the streams, in io.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/files/io.h"

// The message through the debug output, its line ending in " (<file>)"
// when a file is named (null or empty: the message as it is).
void WarnAbout(const char* message, const char* file);
