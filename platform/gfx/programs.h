// GL shader objects and linked programs of a device: the fixed-function
// stages generated from state keys, the caller's shaders, and the programs
// that pair a vertex stage with a pixel stage. Internal to platform/gfx.
//
// What always holds: every entry is made and deleted with the device's
// context current (inside a device call); a program knows its uniform
// blocks' bindings and its samplers' units, and the cache where it keeps
// the register arrays, from the moment it is made.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/gfx/conventions.h"
#include "platform/gfx/gl_api.h"
#include "platform/gfx/register_packing.h"

namespace gfx {

// A compiled shader object; 0 with the compiler's log in *log.
GLuint CompileShader(GLenum type, const std::string& source, std::string* log);

struct ProgramCache {
    // Byte sizes of the uniform blocks (conventions.h lists them).
    static constexpr long kLightingBlockBytes = (6 + 7 * 8) * 16;
    static constexpr long kTextureBlockBytes = 8 * 64 + 16 + 8 * 16;

    // Where a program keeps the caller's shader constants, by register
    // array (conventions::RegisterArray): the location of element 0, the
    // elements the program reads (0: none, the array is not there), and
    // whether element n is at location + n. serial is the program's own
    // among all programs linked, so that a name given again is not taken
    // for the program that had it. vertexPacking: how the vertex float
    // array is packed, null when it holds every register.
    struct Registers {
        unsigned long serial = 0;
        GLint location[conventions::kRegisterArrayCount] = {};
        GLint count[conventions::kRegisterArrayCount] = {};
        bool consecutive[conventions::kRegisterArrayCount] = {};
        std::shared_ptr<const RegisterPacking> vertexPacking;
    };

    explicit ProgramCache(bool clipControl) : clipControl(clipControl) {}
    ~ProgramCache();

    // A compiled shader object, 0 with the compiler's log reported.
    GLuint Compile(GLenum type, const std::string& source, const char* what);
    // The fixed-function stage of a key, compiled once.
    GLuint FixedVertexStage(const std::string& key, const std::string& source);
    GLuint FixedPixelStage(const std::string& key, const std::string& source);
    // The linked program of two stages, linked once; 0 when linking fails.
    GLuint Program(GLuint vertexStage, GLuint pixelStage);
    // A caller's shader object goes: so do the programs that use it.
    void ForgetStage(GLuint stage);
    // The register arrays of a linked program; null for one reading none.
    const Registers* RegistersOf(GLuint program) const;
    // The packing of a caller's vertex stage; null for one not packed.
    std::shared_ptr<const RegisterPacking> PackingOf(GLuint stage) const;

    // The stage of a key in one of the maps below, compiled once.
    GLuint CachedStage(std::unordered_map<std::string, GLuint>& stages, GLenum type, const std::string& key,
                       const std::string& source, const char* what);
    // A caller's shader stage, compiled once for every shader object of
    // the same text: each AcquireStage that answers a stage is matched by
    // one ReleaseStage, and the last release deletes the stage and the
    // programs that use it. 0 (with the compiler's log reported) when the
    // text does not compile. A vertex stage whose text packs its float
    // registers comes with its packing (the same text, the same packing).
    GLuint AcquireStage(GLenum type, const std::string& source, const char* what,
                        std::shared_ptr<const RegisterPacking> packing = nullptr);
    void ReleaseStage(GLuint stage);

    struct SharedStage {
        GLuint shader;
        int users;
        std::shared_ptr<const RegisterPacking> packing;
    };

    bool clipControl;
    std::unordered_map<std::string, GLuint> fixedVertexStages;
    std::unordered_map<std::string, GLuint> fixedPixelStages;
    // Callers' stages by type and text, and the key of each stage.
    std::unordered_map<std::string, SharedStage> sharedStages;
    std::unordered_map<GLuint, std::string> sharedKeys;
    std::map<std::pair<GLuint, GLuint>, GLuint> programs;
    // Programs reading at least one register array.
    std::unordered_map<GLuint, Registers> registers;
};

} // namespace gfx
