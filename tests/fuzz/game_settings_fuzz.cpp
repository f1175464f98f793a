// Fuzz target: the game folder's settings file (zant.ini). Any text is
// applied line by line: every input must end without a crash or a hang,
// and the memory limit it leaves is the default or 1 MB to 1 TB in whole
// megabytes.
//
// Seeds: settings files as a game folder holds them, with comments, blank
// lines, a carriage return at each line's end and lines left out.
#include <cstdlib>
#include <string>

#include "runtime/game/program/game_settings.h"
#include "runtime/base/text/held_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    held_memory::SetLimit(held_memory::kDefaultLimit);
    ApplyGameSettings(std::string(reinterpret_cast<const char*>(data), size));
    const uint64_t limit = held_memory::GetLimit();
    if (limit < (1ull << 20) || limit > (1ull << 40) || limit % (1ull << 20) != 0)
        std::abort();
    held_memory::SetLimit(held_memory::kDefaultLimit);
    return 0;
}
