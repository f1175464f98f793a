#include "tests/support/capture_log.h"

#include "engine/foundation/registry.h"

bool CaptureLog::Has(LogLine::Kind kind, const std::string& text) const
{
    return Count(kind, text) > 0;
}

int CaptureLog::Count(LogLine::Kind kind, const std::string& text) const
{
    int n = 0;
    for (const LogLine& line : lines)
        if (line.kind == kind && line.text == text)
            ++n;
    return n;
}

void EngineTest::SetUp()
{
    ASSERT_EQ(qzInitSDK(&log), qzOK);
    log.Clear();
}

void EngineTest::TearDown() { qzReleaseSDK(); }
