// The formatting of qzcWin32Log and the qzLog* calls (log.h).
//
// What always holds:
// - a line is formatted whole (on the stack up to 512 bytes, else in an
//   engine block of its own size) and reaches the host in one call, never
//   cut short; a line that cannot be formatted or allocated is dropped;
// - the core record's wrapper is read without a lock: qzAssignLog replaces it
//   only at engine start and release, when no other thread logs.
#include "engine/foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/foundation/memory.h"
#include "engine/foundation/registry.h"

namespace {

enum class Level { Print, Error, Warning };

// Formats into a buffer of the message's own size (no length limit) and hands
// the finished text to the host.
void Emit(qzcLog* host, Level level, const char* format, va_list args)
{
    if (!host)
        return;
    const char* prefix = level == Level::Error ? "Error: " : level == Level::Warning ? "Warning: " : "";
    const int prefixLength = level == Level::Error ? 7 : level == Level::Warning ? 9 : 0;

    char stackBuffer[512];
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    const size_t total = size_t(prefixLength) + size_t(length) + 1;
    char* text = total <= sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(qzMalloc(total));
    if (!text)
        return;
    std::snprintf(text, total, "%s", prefix);
    std::vsnprintf(text + prefixLength, total - prefixLength, format, args);
    switch (level) {
    case Level::Print: host->Print(text); break;
    case Level::Error: host->Error(text); break;
    case Level::Warning: host->Warning(text); break;
    }
    if (text != stackBuffer)
        qzFree(text);
}

} // namespace

void qzcWin32Log::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(m_host, Level::Print, format, args);
    va_end(args);
}

void qzcWin32Log::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(m_host, Level::Error, format, args);
    va_end(args);
}

void qzcWin32Log::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(m_host, Level::Warning, format, args);
    va_end(args);
}

void qzAssignLog(qzcLog* log)
{
    qzsCore& core = qzGetCore();
    if (core.log) {
        core.log->~qzcWin32Log();
        qzFree(core.log);
        core.log = nullptr;
    }
    if (log) {
        void* block = qzMalloc(sizeof(qzcWin32Log));
        if (block)
            core.log = new (block) qzcWin32Log(log);
    }
}

void qzLogPrint(const char* format, ...)
{
    qzcWin32Log* log = qzGetCore().log;
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    Emit(log->Host(), Level::Print, format, args);
    va_end(args);
}

void qzLogError(const char* format, ...)
{
    qzcWin32Log* log = qzGetCore().log;
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    Emit(log->Host(), Level::Error, format, args);
    va_end(args);
}

void qzLogWarning(const char* format, ...)
{
    qzcWin32Log* log = qzGetCore().log;
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    Emit(log->Host(), Level::Warning, format, args);
    va_end(args);
}
