// Shader objects and programs of a device.
#include "platform/gfx/programs.h"

#include <atomic>
#include <string>
#include <vector>

#include "platform/gfx/conventions.h"
#include "platform/gfx/report.h"

namespace gfx {

namespace {

// Every program linked by any device gets a serial of its own.
std::atomic<unsigned long> g_programSerial{0};

// Notes where a freshly linked program keeps the register arrays it reads.
// GL keeps of an array the elements up to the last one the program reads.
void FindRegisters(GLuint program, std::shared_ptr<const RegisterPacking> vertexPacking,
                   std::unordered_map<GLuint, ProgramCache::Registers>& registers)
{
    ProgramCache::Registers found;
    bool any = false;
    for (int array = 0; array < conventions::kRegisterArrayCount; ++array) {
        const std::string name = conventions::RegisterArrayName(conventions::RegisterArray(array));
        const GLint location = glGetUniformLocation(program, name.c_str());
        const char* names[1] = {name.c_str()};
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, names, &index);
        if (location < 0 || index == GL_INVALID_INDEX)
            continue;
        GLint size = 0;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &size);
        if (size <= 0)
            continue;
        const std::string last = name + "[" + std::to_string(size - 1) + "]";
        found.location[array] = location;
        found.count[array] = size;
        found.consecutive[array] = glGetUniformLocation(program, last.c_str()) == location + size - 1;
        any = true;
    }
    if (!any)
        return;
    found.serial = ++g_programSerial;
    found.vertexPacking = std::move(vertexPacking);
    registers[program] = std::move(found);
}

} // namespace

ProgramCache::~ProgramCache()
{
    for (auto& entry : programs)
        glDeleteProgram(entry.second);
    for (auto& entry : fixedVertexStages)
        glDeleteShader(entry.second);
    for (auto& entry : fixedPixelStages)
        glDeleteShader(entry.second);
    for (auto& entry : sharedStages)
        glDeleteShader(entry.second.shader);
}

GLuint CompileShader(GLenum type, const std::string& source, std::string* log)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> logText(size_t(length > 1 ? length : 1), 0);
    glGetShaderInfoLog(shader, GLsizei(logText.size()), nullptr, logText.data());
    *log = logText.data();
    glDeleteShader(shader);
    return 0;
}

GLuint ProgramCache::Compile(GLenum type, const std::string& source, const char* what)
{
    std::string log;
    const GLuint shader = CompileShader(type, source, &log);
    if (!shader)
        Report(ReportLevel::Error, "gfx::%s -> %s does not compile: %s\n", gl::CurrentCall(), what, log.c_str());
    return shader;
}

GLuint ProgramCache::CachedStage(std::unordered_map<std::string, GLuint>& stages, GLenum type,
                                 const std::string& key, const std::string& source, const char* what)
{
    auto found = stages.find(key);
    if (found != stages.end())
        return found->second;
    const GLuint shader = Compile(type, source, what);
    if (shader)
        stages.emplace(key, shader);
    return shader;
}

GLuint ProgramCache::FixedVertexStage(const std::string& key, const std::string& source)
{
    return CachedStage(fixedVertexStages, GL_VERTEX_SHADER, key, source, "the fixed-function vertex program");
}

GLuint ProgramCache::FixedPixelStage(const std::string& key, const std::string& source)
{
    return CachedStage(fixedPixelStages, GL_FRAGMENT_SHADER, key, source, "the fixed-function pixel program");
}

GLuint ProgramCache::Program(GLuint vertexStage, GLuint pixelStage)
{
    const std::pair<GLuint, GLuint> key(vertexStage, pixelStage);
    auto found = programs.find(key);
    if (found != programs.end())
        return found->second;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexStage);
    glAttachShader(program, pixelStage);
    glLinkProgram(program);
    glDetachShader(program, vertexStage);
    glDetachShader(program, pixelStage);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(size_t(length > 1 ? length : 1), 0);
        glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        Report(ReportLevel::Error, "gfx::%s -> the program does not link: %s\n", gl::CurrentCall(), log.data());
        glDeleteProgram(program);
        programs.emplace(key, 0);
        return 0;
    }
    for (int block = 0; block < conventions::kBlockCount; ++block) {
        const GLuint index = glGetUniformBlockIndex(program, conventions::BlockName(conventions::Block(block)));
        if (index != GL_INVALID_INDEX)
            glUniformBlockBinding(program, index, GLuint(block));
    }
    FindRegisters(program, PackingOf(vertexStage), registers);
    glUseProgram(program);
    for (int unit = 0; unit < 16; ++unit) {
        const std::string name = "s" + std::to_string(unit);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0)
            glUniform1i(location, unit);
    }
    programs.emplace(key, program);
    return program;
}

GLuint ProgramCache::AcquireStage(GLenum type, const std::string& source, const char* what,
                                  std::shared_ptr<const RegisterPacking> packing)
{
    std::string key = (type == GL_VERTEX_SHADER ? "v" : "p") + source;
    auto found = sharedStages.find(key);
    if (found != sharedStages.end()) {
        ++found->second.users;
        return found->second.shader;
    }
    const GLuint shader = Compile(type, source, what);
    if (!shader)
        return 0;
    sharedKeys.emplace(shader, key);
    sharedStages.emplace(std::move(key), SharedStage{shader, 1, std::move(packing)});
    return shader;
}

void ProgramCache::ReleaseStage(GLuint stage)
{
    auto key = sharedKeys.find(stage);
    if (key == sharedKeys.end())
        return;
    auto shared = sharedStages.find(key->second);
    if (shared != sharedStages.end() && --shared->second.users > 0)
        return;
    ForgetStage(stage);
    glDeleteShader(stage);
    if (shared != sharedStages.end())
        sharedStages.erase(shared);
    sharedKeys.erase(key);
}

void ProgramCache::ForgetStage(GLuint stage)
{
    for (auto entry = programs.begin(); entry != programs.end();) {
        if (entry->first.first == stage || entry->first.second == stage) {
            if (entry->second) {
                glDeleteProgram(entry->second);
                registers.erase(entry->second);
            }
            entry = programs.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::shared_ptr<const RegisterPacking> ProgramCache::PackingOf(GLuint stage) const
{
    auto key = sharedKeys.find(stage);
    if (key == sharedKeys.end())
        return nullptr;
    auto shared = sharedStages.find(key->second);
    return shared != sharedStages.end() ? shared->second.packing : nullptr;
}

const ProgramCache::Registers* ProgramCache::RegistersOf(GLuint program) const
{
    auto found = registers.find(program);
    return found != registers.end() ? &found->second : nullptr;
}

} // namespace gfx
