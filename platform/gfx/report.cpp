// Reports of the graphics device and the GL error checks of debug builds.
//
// What always holds: the report function is read and written atomically,
// so a report racing a change goes to the old or the new function, whole.
#include "platform/gfx/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gfx/gl_api.h"

namespace gfx {

namespace {

std::atomic<ReportFunction> g_report{nullptr};

void ToStandardError(ReportLevel level, const char* text)
{
    const char* prefix = level == ReportLevel::Error ? "Error: " : level == ReportLevel::Warning ? "Warning: " : "";
    std::fprintf(stderr, "%s%s", prefix, text);
}

#ifndef NDEBUG
const char* GLErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error";
    }
}
#endif

#ifndef NDEBUG
void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                               const void*)
{
    // Errors and undefined behaviour only: performance hints and notes are
    // the driver's business.
    if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR && severity != GL_DEBUG_SEVERITY_HIGH)
        return;
    Report(ReportLevel::Error, "gfx::%s -> GL: %s\n", gl::CurrentCall(), message);
}
#endif

} // namespace

void SetReportFunction(ReportFunction function) { g_report.store(function); }

void Report(ReportLevel level, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ReportFunction function = g_report.load();
    (function ? function : ToStandardError)(level, text);
}

namespace gl {

__thread const char* t_currentCall = "";

void CheckErrors()
{
#ifndef NDEBUG
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            return;
        Report(ReportLevel::Error, "gfx::%s -> %s (0x%04x)\n", t_currentCall, GLErrorName(error), unsigned(error));
    }
#endif
}

void InstallDebugOutput()
{
#ifndef NDEBUG
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT) || !HasExtension("GL_KHR_debug"))
        return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, nullptr);
#endif
}

bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

} // namespace gl
} // namespace gfx
