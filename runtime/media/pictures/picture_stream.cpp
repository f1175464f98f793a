// The picture readers' warnings (see picture_stream.h).
#include "runtime/media/pictures/picture_stream.h"

#include <string>

#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"

// Sends a warning to the debug output; trailing newlines come off before the file name goes on, so
// "bad\n" with a.tga prints as "bad (a.tga)\n".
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
