// A host log that keeps every line the engine writes, and a fixture that
// starts the engine with it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/log.h"

struct LogLine {
    enum Kind { Print, Error, Warning } kind;
    std::string text;
};

class CaptureLog : public qzcLog {
public:
    void Print(const char* text) override { lines.push_back({LogLine::Print, text}); }
    void Error(const char* text) override { lines.push_back({LogLine::Error, text}); }
    void Warning(const char* text) override { lines.push_back({LogLine::Warning, text}); }

    // True when some line of that kind reads exactly the text.
    bool Has(LogLine::Kind kind, const std::string& text) const;
    int Count(LogLine::Kind kind, const std::string& text) const;
    void Clear() { lines.clear(); }

    std::vector<LogLine> lines;
};

// Starts the engine with a CaptureLog for each test and releases it after.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CaptureLog log;
};
