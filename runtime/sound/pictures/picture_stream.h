// Exact reads for the picture readers: the stream kinds differ in what a
// short block read answers (a file copies what is left and succeeds), so a
// reader that must not work on bytes missing from its input asks here. And
// the readers' warnings, which name the file they read when it is known.
#pragma once

#include <cstddef>
#include <cstdint>

class IO;

// True only when all `count` bytes were read.
bool ReadExactly(IO& io, void* buffer, uint32_t count);
// The message through the debug output, its line ending in " (<file>)"
// when a file is named (null or empty: the message as it is).
void WarnAbout(const char* message, const char* file);
