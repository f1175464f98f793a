// Checks one engine log line as the host receives it: errors and warnings
// arrive with the wrapper's "Error: " or "Warning: " in front.
#pragma once

#include <string>

#include "tests/support/capture_log.h"

inline bool Logged(const CaptureLog& log, LogLine::Kind kind, const std::string& line)
{
    const char* prefix = kind == LogLine::Error ? "Error: " : kind == LogLine::Warning ? "Warning: " : "";
    return log.Has(kind, prefix + line);
}
