// FFmpeg's libraries opened on first use (see ffmpeg_calls.h).
#include "platform/gfx/ffmpeg_calls.h"

#include <dlfcn.h>

#include <mutex>

namespace gfx {
namespace {

#define ZANT_SONAME(library, major) library ".so." ZANT_SONAME_NUMBER(major)
#define ZANT_SONAME_NUMBER(major) ZANT_SONAME_TEXT(major)
#define ZANT_SONAME_TEXT(major) #major

// libavformat brings libavcodec and libavutil as its own dependencies: an
// entry point is looked up in each library below and what it depends on.
const char* const kLibraries[] = {
    ZANT_SONAME("libavformat", LIBAVFORMAT_VERSION_MAJOR),
    ZANT_SONAME("libswscale", LIBSWSCALE_VERSION_MAJOR),
    ZANT_SONAME("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
};

void Load(FfmpegCalls& calls)
{
    void* handles[sizeof kLibraries / sizeof kLibraries[0]] = {};
    for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
        // Kept open for the life of the program: the table points into them.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            calls.failure = std::string("cannot load ") + kLibraries[i] + (why ? std::string(": ") + why : "");
            return;
        }
    }
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* found = dlsym(handle, name))
                return found;
        return nullptr;
    };
#define ZANT_FFMPEG_CALL_LOOKUP(name)                                                                                 \
    calls.name = reinterpret_cast<decltype(calls.name)>(find(#name));                                                 \
    if (!calls.name) {                                                                                                \
        calls.failure = "FFmpeg has no entry point " #name;                                                           \
        return;                                                                                                       \
    }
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
