// The engine's log: the host's sink and the engine's formatting wrapper.
//
// The engine writes no file or console output of its own. The host hands a
// qzcLog to qzInitSDK; the engine wraps it in a qzcWin32Log (kept in the core
// record) that formats printf-style messages and prefixes "Error: " or
// "Warning: ". Every engine line reads "Class::Method -> text\n". Without a
// host log the engine is silent and works the same.
#pragma once

#include "engine/foundation/types.h"

// The host's sink: each operation takes one finished, zero-terminated text.
class HALVEK_API qzcLog {
public:
    virtual void Print(const char* text) = 0;
    virtual void Error(const char* text) = 0;
    virtual void Warning(const char* text) = 0;

protected:
    ~qzcLog() = default;
};

// The engine's wrapper around the host's sink; lives in engine memory.
class HALVEK_API qzcWin32Log {
public:
    explicit qzcWin32Log(qzcLog* host) : m_host(host) {}
    virtual ~qzcWin32Log() = default;

    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));

    qzcLog* Host() const { return m_host; }

private:
    qzcLog* m_host;
};

// Frees the current wrapper (the host's object is not touched); a non-null
// log gets a new wrapper.
HALVEK_API void qzAssignLog(qzcLog* log);

// Engine lines go through these: they use the core record's wrapper and do
// nothing when there is none.
HALVEK_API void qzLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
HALVEK_API void qzLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
HALVEK_API void qzLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
