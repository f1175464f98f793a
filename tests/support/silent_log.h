// A host log that drops every line: for fuzz targets and benchmarks, where
// the engine's messages are noise.
#pragma once

#include "engine/foundation/log.h"

class SilentLog : public qzcLog {
public:
    void Print(const char*) override {}
    void Error(const char*) override {}
    void Warning(const char*) override {}
};
