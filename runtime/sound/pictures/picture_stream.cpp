// Streams that keep no position (the memory stream) answer 0xFFFFFFFF to
// Tell; their block reads copy all or nothing, which is already exact.
#include "runtime/sound/pictures/picture_stream.h"

#include <string>

#include "runtime/app/files/io.h"
#include "runtime/game/engine/debug_output.h"

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

}  // namespace

bool ReadExactly(IO& io, void* buffer, uint32_t count)
{
    if (count == 0)
        return true;
    const uint32_t before = io.Tell();
    if (!io.ReadBlock(buffer, count))
        return false;
    return before == kNoPosition || io.Tell() - before == count;
}

void WarnAbout(const char* message, const char* file)
{
    if (!file || !*file) {
        DebugPrint(message);
        return;
    }
    std::string line = message;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    line += std::string(" (") + file + ")\n";
    DebugPrint(line.c_str());
}
