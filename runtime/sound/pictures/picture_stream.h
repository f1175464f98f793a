// Exact reads for the picture readers: the stream kinds differ in what a
// short block read answers (a file copies what is left and succeeds), so a
// reader that must not work on bytes missing from its input asks here.
#pragma once

#include <cstddef>
#include <cstdint>

class IO;

// True only when all `count` bytes were read.
bool ReadExactly(IO& io, void* buffer, uint32_t count);
