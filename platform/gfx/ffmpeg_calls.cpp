// FFmpeg's libraries opened on first use (see ffmpeg_calls.h).
#include "platform/gfx/ffmpeg_calls.h"

#include <mutex>

#include "platform/library.h"

namespace gfx {
namespace {

void Load(FfmpegCalls& calls)
{
    // libavformat brings libavcodec and libavutil as its own dependencies:
    // an entry point is looked up in each library and what it depends on.
    // Never released: the table points into them until the program ends.
    static platform::SystemLibraries& libraries = *new platform::SystemLibraries;
    if (!libraries.Open({ZANT_SYSTEM_LIBRARY("libavformat", LIBAVFORMAT_VERSION_MAJOR),
                         ZANT_SYSTEM_LIBRARY("libswscale", LIBSWSCALE_VERSION_MAJOR),
                         ZANT_SYSTEM_LIBRARY("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)},
                        calls.failure))
        return;
#define ZANT_FFMPEG_CALL_LOOKUP(name) ZANT_LOOK_UP_CALL(libraries, calls, name)
    ZANT_FFMPEG_CALLS(ZANT_FFMPEG_CALL_LOOKUP)
#undef ZANT_FFMPEG_CALL_LOOKUP
    // FFmpeg writes nothing to the standard error stream below a fatal error.
    calls.av_log_set_level(AV_LOG_FATAL);
    calls.loaded = true;
}

} // namespace

const FfmpegCalls& Ffmpeg()
{
    static FfmpegCalls calls;
    static std::once_flag once;
    std::call_once(once, [] { Load(calls); });
    return calls;
}

} // namespace gfx
