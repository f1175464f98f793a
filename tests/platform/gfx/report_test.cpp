// Tests: where the device's reports go, and how debug builds report GL
// errors with the device call that caused them.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gl_api.h"
#include "platform/gfx/report.h"
#include "tests/platform/gfx/device_fixture.h"

namespace {

using gfx::ReportLevel;

std::mutex g_lock;
std::vector<std::pair<ReportLevel, std::string>> g_reports;

void Capture(ReportLevel level, const char* text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_reports.emplace_back(level, text);
}

class ReportTest : public gfx_test::DeviceTest {
protected:
    void SetUp() override
    {
        gfx_test::DeviceTest::SetUp();
        g_reports.clear();
        gfx::SetReportFunction(Capture);
    }
    void TearDown() override
    {
        gfx::SetReportFunction(nullptr);
        gfx_test::DeviceTest::TearDown();
    }
    static bool Reported(ReportLevel level, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const auto& report : g_reports)
            if (report.first == level && report.second.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ReportTest, ReportsGoToTheFunctionSetFormattedWithTheirLevel)
{
    gfx::Report(ReportLevel::Warning, "gfx::%s -> %d of %s\n", "Probe", 3, "four");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].first, ReportLevel::Warning);
    EXPECT_EQ(g_reports[0].second, "gfx::Probe -> 3 of four\n");
}

TEST_F(ReportTest, DebugBuildsReportAGLErrorWithTheCallThatMadeIt)
{
#ifdef NDEBUG
    GTEST_SKIP() << "GL errors are checked in debug builds only";
#else
    // The fixture's device keeps its context current on this thread.
    gfx::gl::SetCurrentCall("Probe");
    glEnable(GLenum(0xFFFF));  // not a capability: GL_INVALID_ENUM
    gfx::gl::CheckErrors();
    gfx::gl::SetCurrentCall("");
    EXPECT_TRUE(Reported(ReportLevel::Error, "gfx::Probe -> GL_INVALID_ENUM (0x0500)\n"));
    // The debug context's messages name the call as well, as they happen.
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) && gfx::gl::HasExtension("GL_KHR_debug")) {
        EXPECT_TRUE(Reported(ReportLevel::Error, "gfx::Probe -> GL: "));
    }
    // Nothing is left pending for the next call.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
#endif
}

TEST_F(ReportTest, CorrectCallsReportNothing)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_TRUE(g_reports.empty()) << g_reports[0].second;
}

} // namespace
