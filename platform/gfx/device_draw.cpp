// The draw calls and what they bring GL up to date with first: the draw
// framebuffer, the program (generated or the caller's shaders), vertex
// input, fixed GL states, textures and samplers, the fixed-function
// transforms (the program's own uniforms) and the uniform blocks.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/conventions.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/fixed_function.h"
#include "platform/gfx/programs.h"
#include "platform/gfx/report.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/shader.h"

namespace gfx {

namespace {

// Direct3D stores its float render and sampler states as raw DWORD bits, so the bits are copied,
// not converted: 0x3F800000 gives 1.0, where a cast would give 1065353216.0. The memcpy keeps
// clear of the aliasing rules a pointer cast would break.
float FloatOf(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The table is indexed by the D3DCMP value, which runs from D3DCMP_NEVER (1) to D3DCMP_ALWAYS (8).
// Entry 0 is no Direct3D value; it and anything past 8 let every fragment pass.
GLenum CompareFunction(DWORD function)
{
    static const GLenum kFunctions[] = {GL_ALWAYS, GL_NEVER,  GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function < 9 ? kFunctions[function] : GL_ALWAYS;
}

// The two BOTH factors, which set source and destination together, have no case here and would end
// up as GL_ONE. ApplyFixedStates splits them into plain factors before it calls this.
GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Indexed by the D3DSTENCILOP value, 1 to 8. The saturating Direct3D operations (4 and 5) are
// GL_INCR and GL_DECR, the wrapping ones (7 and 8) the _WRAP forms; the order of the table matters
// for that. Values out of range keep the stencil.
GLenum StencilOperation(DWORD op)
{
    static const GLenum kOperations[] = {GL_KEEP, GL_KEEP,      GL_ZERO,      GL_REPLACE, GL_INCR,
                                         GL_DECR, GL_INVERT,    GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? kOperations[op] : GL_KEEP;
}

// Mirror-once is translated without asking whether the driver has it; ApplySamplers checks the
// caps and falls back to clamping. Unknown modes repeat.
GLenum AddressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Turns a primitive count into GL's vertex (or index) count: two triangles are 6 vertices as a
// list and 4 as a strip or fan. On an unknown type it returns false and leaves both outputs unset,
// so callers must test the result first. A count of 0 still gives 1 or 2 for strips and fans,
// which is why the draw calls stop at zero primitives themselves.
bool Primitive(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices)
{
    switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = GLsizei(count); return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = GLsizei(count * 2); return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = GLsizei(count + 1); return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = GLsizei(count * 3); return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = GLsizei(count + 2); return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = GLsizei(count + 2); return true;
    default: return false;
    }
}

// Row-vector products of the device's matrices.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // With row vectors the left matrix applies first, so world times view takes a point from
    // object space to view space.
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                              a.m[r][3] * b.m[3][c];
    return product;
}

// The normal matrix of a world x view: the inverse of its upper 3x3, in
// GL's columns (normals are transformed by its transpose from the right,
// as rows).
void NormalMatrixOf(const D3DMATRIX& worldView, float normal[16])
{
    // Worked out in double, since the cofactors subtract products of similar size and float would
    // lose digits there.
    const double a = worldView._11, b = worldView._12, c = worldView._13;
    const double d = worldView._21, e = worldView._22, f = worldView._23;
    const double g = worldView._31, h = worldView._32, i = worldView._33;
    const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A matrix that flattens space has no inverse. The scale is then 0, which gives a zero 3x3
    // instead of infinities. For a uniform scale by 2 the determinant is 8, each diagonal cofactor
    // 4, and the inverse has 4 / 8 = 0.5 on its diagonal.
    const double s = std::fabs(determinant) > 1e-30 ? 1.0 / determinant : 0.0;
    const double inverse[3][3] = {{(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s},
                                  {(f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s},
                                  {(d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s}};
    std::memset(normal, 0, 64);
    // GL reads the array column by column, so the element at (row, column) goes to column * 4 +
    // row. The fourth row and column stay those of an identity matrix.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            normal[column * 4 + row] = float(inverse[row][column]);
    normal[15] = 1.0f;
}

void ColorValue(const D3DCOLORVALUE& color, float* out)
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

static_assert(kVertexFloatRegisters == 256 && kPixelFloatRegisters == 224 && kIntRegisters == 16 &&
                  kBoolRegisters == 16,
              "the register arrays hold the register files (conventions::RegisterArraySize)");

// Sets the elements [low, high) of a program's register array, as far as
// the program reads it, from values (element low first). When element n is
// not known to be at location + n, elements from 0 are set instead.
void SetRegisterArray(const ProgramCache::Registers& registers, conventions::RegisterArray array, int low, int high,
                      const void* values)
{
    // Registers past the count the program reads are cut off, so callers may pass the whole
    // register file. A program that reads nothing from the array has a count that leaves the range
    // empty, and no GL call is made.
    const GLint count = registers.count[array];
    if (high > count)
        high = count;
    if (low >= high)
        return;
    if (!registers.consecutive[array]) {
        // Steps the pointer back to element 0, at 16 bytes a register: with low = 5 it moves back
        // 80 bytes and elements 0 to high - 1 are sent. This requires that values points into an
        // array that really holds the elements before low.
        values = static_cast<const unsigned char*>(values) - size_t(low) * 16;
        low = 0;
    }
    const GLint location = registers.location[array] + low;
    // Float registers are vec4 uniforms, integer and boolean ones ivec4. GL rejects a glUniform
    // call whose type does not match the uniform, so the array decides which call is used.
    if (array == conventions::kVertexFloats || array == conventions::kPixelFloats)
        glUniform4fv(location, high - low, static_cast<const GLfloat*>(values));
    else
        glUniform4iv(location, high - low, static_cast<const GLint*>(values));
}

// Registers apart by at most this many clean ones go in one upload: a GL
// call costs more than sending a few registers again.
constexpr size_t kRegisterGap = 8;

// The end of the run of dirty registers starting at the dirty register
// `first`, joined over small gaps and kept below `high`; *next takes the
// first dirty register after the run.
template <size_t N>
size_t DirtyRunEnd(const std::bitset<N>& dirty, size_t first, size_t high, size_t* next)
{
    // `end` is one past the last dirty register taken and `at` the next dirty one, so at - end is
    // the number of clean registers between them. With 3, 10 and 30 dirty, 10 is within 4 + 8 and
    // joins, 30 is beyond 11 + 8 and does not: the run is [3, 11) and *next is 30. When nothing
    // more is dirty, _Find_next returns N, which ends the loop as long as high is at most N.
    size_t end = first + 1, at = dirty._Find_next(first);
    while (at < high && at <= end + kRegisterGap) {
        end = at + 1;
        at = dirty._Find_next(at);
    }
    *next = at;
    return end;
}

// The dirty float registers of an array, as far as the program reads it:
// runs of dirty registers, or every register up to the last dirty one when
// the array's elements are not consecutive locations.
template <size_t N>
void SetDirtyFloats(const ProgramCache::Registers& registers, conventions::RegisterArray array,
                    const std::bitset<N>& dirty, const float (*values)[4])
{
    // A negative count is treated as 0 before the cast, which would otherwise make it huge. With
    // no dirty register _Find_first returns N, which is at least count, so the test below covers
    // that case too.
    const size_t count = std::min(N, size_t(std::max(registers.count[array], 0)));
    size_t first = dirty._Find_first();
    if (first >= count)
        return;
    if (!registers.consecutive[array]) {
        size_t last = first;
        // Without consecutive locations SetRegisterArray restarts at element 0 for each call, so
        // separate runs would send the early registers repeatedly. One call up to the last dirty
        // register that the program reads covers them all.
        for (size_t r = first; r < count; r = dirty._Find_next(r))
            last = r;
        SetRegisterArray(registers, array, 0, int(last + 1), values[0]);
        return;
    }
    // `next` may lie at or past count, when the remaining dirty registers are not read by this
    // program; that ends the loop.
    while (first < count) {
        size_t next;
        const size_t end = DirtyRunEnd(dirty, first, count, &next);
        SetRegisterArray(registers, array, int(first), int(end), values[first]);
        first = next;
    }
}

// The dirty vertex float registers of a program that packs them: each
// run of a range goes to its packed elements, registers outside every
// range nowhere. Where the elements are not consecutive locations, every
// element goes, gathered.
void SetPackedFloats(const ProgramCache::Registers& registers, const RegisterPacking& packing,
                     const std::bitset<kVertexFloatRegisters>& dirty, const float (*values)[4])
{
    constexpr conventions::RegisterArray kArray = conventions::kVertexFloats;
    if (!registers.consecutive[kArray]) {
        // SetRegisterArray's step back to element 0 assumes register n sits at element n, which
        // packing breaks. The ranges are therefore copied into their packed order first and sent
        // from element 0, dirty or not.
        std::vector<float> gathered(size_t(packing.elements) * 4);
        for (const RegisterPacking::Range& range : packing.ranges)
            std::memcpy(&gathered[size_t(range.element) * 4], values[range.first], size_t(range.count) * 16);
        SetRegisterArray(registers, kArray, 0, packing.elements, gathered.data());
        return;
    }
    // One walk over the dirty registers, the ranges (sorted) followed
    // alongside: a draw dirties few registers of few ranges.
    auto range = packing.ranges.begin();
    const auto ranges = packing.ranges.end();
    size_t first = dirty._Find_first();
    // _Find_first and _Find_next return 256, the size of the set, when no dirty register is left.
    while (first < kVertexFloatRegisters) {
        // Skips ranges that end at or before the register. The iterator does not go back, so this
        // relies on the ranges being sorted by register and on `first` only growing.
        while (range != ranges && size_t(range->first + range->count) <= first)
            ++range;
        if (range == ranges)
            return;
        if (first < size_t(range->first)) {
            // The register lies in a gap the program does not read. The search continues from just
            // before the range, so that the range's own first register can be found. range->first
            // is above `first` here and thus at least 1, and the subtraction cannot wrap.
            first = dirty._Find_next(size_t(range->first) - 1);
            continue;
        }
        size_t next;
        // The run is cut off at the end of the range, because the next range may sit at a
        // different distance from its packed elements.
        const size_t end = DirtyRunEnd(dirty, first, size_t(range->first + range->count), &next);
        // The distance from register number to packed element. For a range starting at register 20
        // and packed at element 4 it is -16, so dirty registers 22 to 25 go to elements 6 to 9.
        const int offset = range->element - range->first;
        SetRegisterArray(registers, kArray, int(first) + offset, int(end) + offset, values[first]);
        first = next;
    }
}

// The integer and boolean registers of a stage (booleans one to an ivec4,
// in x).
void SetIntRegisters(const ProgramCache::Registers& registers, bool pixel, const int (*ints)[4], const BOOL* bools)
{
    // Integer and boolean registers are sent as a whole, without tracking single ones: there are
    // just 16 of each, and SetRegisterArray cuts off what the program does not read.
    SetRegisterArray(registers, pixel ? conventions::kPixelInts : conventions::kVertexInts, 0, kIntRegisters, ints[0]);
    // The zero initialisation fills y, z and w. A BOOL can hold any non-zero value for true, so it
    // is reduced to 1 here.
    int32_t expanded[kBoolRegisters][4] = {};
    for (int r = 0; r < kBoolRegisters; ++r)
        expanded[r][0] = bools[r] ? 1 : 0;
    SetRegisterArray(registers, pixel ? conventions::kPixelBools : conventions::kVertexBools, 0, kBoolRegisters,
                     expanded[0]);
}

} // namespace

// Framebuffer.

void Device::BindDrawFramebuffer()
{
    // Leaves the framebuffer binding alone when the mark is clear, so code that binds another
    // framebuffer must set kDirtyFramebuffer for the next draw to return to this one.
    if (!(m_dirty & kDirtyFramebuffer))
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
    Surface* target = m_renderTarget.Get();
    Surface* depth = m_depthStencil.Get();
    const Attachment color = target ? target->AsAttachment() : Attachment();
    const Attachment depthAttachment = depth ? depth->AsAttachment() : Attachment();
    // One framebuffer object serves the draws and its attachments are exchanged. m_boundColor and
    // m_boundDepth record what is attached to it, which saves attaching the same surface again. An
    // empty Attachment stands for no surface and detaches the old one.
    if (!(color == m_boundColor)) {
        AttachColor(GL_FRAMEBUFFER, color);
        m_boundColor = color;
    }
    if (!(depthAttachment == m_boundDepth)) {
        AttachDepth(GL_FRAMEBUFFER, depthAttachment);
        m_boundDepth = depthAttachment;
    }
    // The draw buffer is state of the framebuffer object, so it has to follow the colour
    // attachment: with none, colour output is switched off.
    glDrawBuffer(color.name ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    m_dirty &= ~kDirtyFramebuffer;
}

// Program.

bool Device::SelectProgram(const VertexDeclaration* declaration)
{
    // The declaration is compared as well as the mark, since it decides between fixed function and
    // the caller's shader and goes into the vertex key. m_inputDeclaration is written by
    // ApplyVertexInput, which therefore has to run after a program was selected for a new
    // declaration.
    if (!(m_dirty & kDirtyProgram) && m_currentProgram && m_inputDeclaration == declaration)
        return true;
    ProgramCache& programs = *m_programs;
    // Pre-transformed vertices take the generated vertex stage even while the caller has a vertex
    // shader set.
    const bool fixedVertex = !m_state.vertexShader || declaration->Pretransformed();
    // With a caller's pixel shader all stages count for the coordinates, as the fixed-function
    // stage states then say nothing about which ones are read.
    const int coordinateStages = m_state.pixelShader ? kStageCount : ActiveStages(m_state);
    // The key is built even when the caller's vertex shader is used, because the generated pixel
    // stage below takes its coordinate layout from it.
    FixedVertexKey vertexKey = MakeFixedVertexKey(m_state, *declaration, coordinateStages);
    GLuint vertexStage = 0;
    if (fixedVertex) {
        const std::string key = vertexKey.Serialize();
        // The serialized key is looked up first, so that shader source is generated just for a
        // combination not met before.
        auto found = programs.fixedVertexStages.find(key);
        vertexStage = found != programs.fixedVertexStages.end()
                          ? found->second
                          : programs.FixedVertexStage(key, FixedVertexSource(vertexKey, m_clipControl));
    } else {
        vertexStage = m_state.vertexShader->Code().Stage(programs, m_clipControl, false);
        // The caller's vertex shader writes four components to every
        // coordinate it passes on.
        for (int stage = 0; stage < kStageCount; ++stage) {
            vertexKey.coordinates[stage] = FixedVertexKey::Coordinates{0, uint8_t(stage), 0, 0};
            vertexKey.texSizes[stage] = 4;
        }
    }
    GLuint pixelStage = 0;
    if (!m_state.pixelShader) {
        // The generated pixel stage depends on the kind of texture at each unit, a cube map being
        // sampled differently from a 2D texture. An empty unit counts as None.
        TextureKind kinds[kSamplerCount];
        for (int unit = 0; unit < kSamplerCount; ++unit) {
            TextureObject* object = AsTextureObject(m_state.textures[unit]);
            kinds[unit] = object ? object->Kind() : TextureKind::None;
        }
        const FixedPixelKey pixelKey = MakeFixedPixelKey(m_state, vertexKey, kinds);
        const std::string key = pixelKey.Serialize();
        auto found = programs.fixedPixelStages.find(key);
        pixelStage = found != programs.fixedPixelStages.end() ? found->second
                                                              : programs.FixedPixelStage(key, FixedPixelSource(pixelKey));
    } else {
        // Whether the alpha test is active selects a variant of the caller's pixel shader, so
        // switching the test on or off has to set kDirtyProgram to take effect.
        pixelStage = m_state.pixelShader->Code().Stage(programs, m_clipControl,
                                                       conventions::AlphaTestActive(m_state.renderStates));
    }
    // On failure nothing of the device's program state has changed and the mark stays, so the next
    // draw tries again.
    if (!vertexStage || !pixelStage)
        return false;
    const GLuint program = programs.Program(vertexStage, pixelStage);
    if (!program)
        return false;
    // Linking binds the program; bind it again in any case.
    glUseProgram(program);
    m_currentProgram = program;
    // May be null for a program without registers; UploadRegisters tests for that.
    m_currentRegisters = programs.RegistersOf(program);
    // The transforms are the program's own uniforms: a program selected
    // gets them again (another program may have been drawn with since).
    m_transformLocation = fixedVertex ? glGetUniformLocation(program, kTransformUniform) : -1;
    m_dirty = (m_dirty & ~kDirtyProgram) | kDirtyTransforms;
    return true;
}

// Vertex input: every element of the declaration read from its stream.

void Device::ApplyVertexInput(const VertexDeclaration* declaration)
{
    uint32_t enabled = 0;
    // Starts at 0 because other code may have bound GL_ARRAY_BUFFER since the last call; the first
    // element with a buffer thus binds its own. Later elements from the same buffer skip the call.
    GLuint boundBuffer = 0;
    for (const InputElement& input : declaration->Inputs()) {
        // Elements without an attribute location have no place in GL, and a negative location
        // could not be shifted into the mask below.
        if (input.location < 0)
            continue;
        GLuint buffer = 0;
        UINT offset = 0, stride = 0;
        // During a draw from the caller's memory the device's stream buffer takes the place of
        // stream 0, read from offset 0 with the caller's stride. Other streams keep their own
        // buffers.
        if (input.stream == 0 && m_userStream) {
            buffer = m_userStream;
            stride = m_userStride;
        } else if (const VertexBuffer* vertices = m_state.streams[input.stream].buffer) {
            buffer = vertices->GLName();
            offset = m_state.streams[input.stream].offset;
            stride = m_state.streams[input.stream].stride;
        }
        // An element of a stream without a buffer reads the default value.
        if (!buffer)
            continue;
        if (buffer != boundBuffer) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            boundBuffer = buffer;
        }
        // GL records the buffer bound to GL_ARRAY_BUFFER at this call along with the pointer, so
        // the bind above must come first. The pointer argument is a byte offset into that buffer:
        // the stream's offset plus the element's.
        glVertexAttribPointer(GLuint(input.location), input.size, input.type, input.normalized, GLsizei(stride),
                              reinterpret_cast<const void*>(uintptr_t(offset + input.offset)));
        enabled |= 1u << input.location;
    }
    // The exclusive or leaves the attributes whose state differs: with 0101 enabled before and
    // 0111 wanted it is 0010, and one glEnableVertexAttribArray call is made. m_enabledAttributes
    // must match GL's state for this to work.
    const uint32_t changed = enabled ^ m_enabledAttributes;
    for (int location = 0; location < conventions::kAttributeCount; ++location)
        if (changed & (1u << location)) {
            if (enabled & (1u << location))
                glEnableVertexAttribArray(GLuint(location));
            else
                glDisableVertexAttribArray(GLuint(location));
        }
    m_enabledAttributes = enabled;
    // Remembered for SelectProgram and PrepareDraw, which compare the next draw's declaration with
    // it.
    m_inputDeclaration = declaration;
    m_dirty &= ~kDirtyVertexInput;
}

// Fixed GL states.

void Device::ApplyViewport()
{
    const D3DVIEWPORT9& viewport = m_state.viewport;
    // X and Y are passed on as they are, without turning Y over against the height of the target.
    glViewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
}

// The GL states ApplyFixedStates brings up to date (user clip planes are
// kept, not drawn: their mark is only cleared).
constexpr uint32_t kDirtyFixedStates = kDirtyViewport | kDirtyDepth | kDirtyBlend | kDirtyCull | kDirtyColorMask |
                                       kDirtyFill | kDirtyStencil | kDirtyScissor | kDirtyDepthBias |
                                       kDirtyMultisample | kDirtyPointSize | kDirtyClipPlanes;

// Most draws change none of them: one test finds those.
void Device::ApplyFixedStates()
{
    // The marks are read from this copy and cleared together at the end. That includes
    // kDirtyViewport, so whoever else depends on that mark must look at it before this method
    // runs, as PrepareDraw does.
    const uint32_t dirty = m_dirty;
    if (!(dirty & kDirtyFixedStates))
        return;
    const DWORD* rs = m_state.renderStates;
    if (dirty & kDirtyViewport)
        ApplyViewport();
    if (dirty & kDirtyDepth) {
        // Any value other than D3DZB_FALSE turns the test on, so D3DZB_USEW is treated like an
        // ordinary depth buffer.
        if (rs[D3DRS_ZENABLE] == D3DZB_FALSE) {
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
        }
        // Set whether or not the test is on. With the test off GL writes no depth in draws anyway,
        // but glClear obeys this mask as well.
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (dirty & kDirtyBlend) {
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            DWORD source = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
            // The BOTH factors given as source override the destination state. They are resolved
            // before the alpha factors are chosen, so that alpha follows the resolved pair when it
            // is not separate.
            if (source == D3DBLEND_BOTHSRCALPHA) {
                source = D3DBLEND_SRCALPHA;
                dest = D3DBLEND_INVSRCALPHA;
            } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
                source = D3DBLEND_INVSRCALPHA;
                dest = D3DBLEND_SRCALPHA;
            }
            // Without separate alpha blending the alpha states keep their values but are ignored,
            // and colour's factors and equation serve for alpha too.
            const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
            glBlendFuncSeparate(BlendFactor(source), BlendFactor(dest),
                                BlendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : source),
                                BlendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : dest));
            glBlendEquationSeparate(BlendEquation(rs[D3DRS_BLENDOP]),
                                    BlendEquation(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
            float factor[4];
            conventions::ColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        } else {
            glDisable(GL_BLEND);
        }
    }
    if (dirty & kDirtyCull) {
        // Zero means that no face is culled. Otherwise the face follows the winding rule in
        // conventions.h, the one the stencil states below rely on too.
        const GLenum face = conventions::CulledFace(rs[D3DRS_CULLMODE]);
        if (face) {
            glEnable(GL_CULL_FACE);
            glCullFace(face);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (dirty & kDirtyColorMask) {
        const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
        glColorMask((mask & D3DCOLORWRITEENABLE_RED) ? GL_TRUE : GL_FALSE,
                    (mask & D3DCOLORWRITEENABLE_GREEN) ? GL_TRUE : GL_FALSE,
                    (mask & D3DCOLORWRITEENABLE_BLUE) ? GL_TRUE : GL_FALSE,
                    (mask & D3DCOLORWRITEENABLE_ALPHA) ? GL_TRUE : GL_FALSE);
    }
    if (dirty & kDirtyFill) {
        const DWORD fill = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    if (dirty & kDirtyStencil) {
        if (rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            // Without two-sided stencil both faces get the same function and operations. The
            // reference value and the read mask are shared by the two faces in either mode.
            const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != FALSE;
            // Clockwise triangles are GL's front faces (conventions.h).
            glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                                  rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_FRONT, StencilOperation(rs[D3DRS_STENCILFAIL]),
                                StencilOperation(rs[D3DRS_STENCILZFAIL]), StencilOperation(rs[D3DRS_STENCILPASS]));
            glStencilFuncSeparate(GL_BACK, CompareFunction(twoSided ? rs[D3DRS_CCW_STENCILFUNC] : rs[D3DRS_STENCILFUNC]),
                                  GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK,
                                StencilOperation(twoSided ? rs[D3DRS_CCW_STENCILFAIL] : rs[D3DRS_STENCILFAIL]),
                                StencilOperation(twoSided ? rs[D3DRS_CCW_STENCILZFAIL] : rs[D3DRS_STENCILZFAIL]),
                                StencilOperation(twoSided ? rs[D3DRS_CCW_STENCILPASS] : rs[D3DRS_STENCILPASS]));
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        // Outside the test for the enabled stencil because glClear obeys the write mask too, even
        // while the stencil test is off.
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (dirty & kDirtyScissor) {
        if (rs[D3DRS_SCISSORTESTENABLE]) {
            const RECT& rect = m_state.scissor;
            glEnable(GL_SCISSOR_TEST);
            // GL reports an error for a negative width or height and would keep the old rectangle.
            // An inverted rectangle, such as left 100 and right 40, becomes width 0 instead, which
            // lets no pixel through.
            glScissor(rect.left, rect.top, rect.right > rect.left ? rect.right - rect.left : 0,
                      rect.bottom > rect.top ? rect.bottom - rect.top : 0);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    if (dirty & kDirtyDepthBias) {
        const float bias = FloatOf(rs[D3DRS_DEPTHBIAS]), slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            // GL has a separate switch for filled and for line polygons. Both are set, so the bias
            // also holds in wireframe mode.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            // The bias is in depth units of 0..1; GL counts steps of the
            // depth buffer in use, which its format sizes.
            const Surface* depth = m_depthStencil.Get();
            // For a 24-bit depth buffer the factor is 2^24 = 16777216, so a bias of 0.0001 becomes
            // about 1678 units. Without a depth surface D3DFMT_D24S8 is assumed. As the result
            // depends on the surface's format, changing the surface calls for kDirtyDepthBias as
            // well.
            glPolygonOffset(slope, bias * float(uint64_t(1) << DepthBits(depth ? depth->Format() : D3DFMT_D24S8)));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
        }
    }
    if (dirty & kDirtyMultisample) {
        if (rs[D3DRS_MULTISAMPLEANTIALIAS])
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
    }
    if (dirty & kDirtyPointSize) {
        const float size = FloatOf(rs[D3DRS_POINTSIZE]);
        // GL rejects sizes of zero or less, so these become one pixel.
        glPointSize(size > 0.0f ? size : 1.0f);
    }
    m_dirty &= ~kDirtyFixedStates;
}

// Textures and samplers.

void Device::ApplySamplers(int unit)
{
    const DWORD* ss = m_state.samplerStates[unit];
    const GLuint sampler = m_samplers[unit];
    const DWORD minFilter = ss[D3DSAMP_MINFILTER], magFilter = ss[D3DSAMP_MAGFILTER], mipFilter = ss[D3DSAMP_MIPFILTER];
    // The filter values ascend from none and point to linear and anisotropic, so this comparison
    // takes anisotropic as linear too; the anisotropy itself is set further down.
    const bool minLinear = minFilter >= D3DTEXF_LINEAR;
    // GL joins the minification and mip filters in one value. Without a mip filter the plain form
    // stays, which samples the base level alone; linear minification with a point mip filter gives
    // GL_LINEAR_MIPMAP_NEAREST.
    GLenum min = minLinear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipFilter >= D3DTEXF_LINEAR)
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // 1 means no anisotropy. It is written even when the filters do not ask for more, so that a
    // value from earlier states does not stay on the sampler object. A requested 0 is raised to 1,
    // and a request above the device's maximum is lowered to it.
    float anisotropy = 1.0f;
    if ((minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC) &&
        (Caps().RasterCaps & D3DPRASTERCAPS_ANISOTROPY))
        anisotropy = float(std::max<DWORD>(1, std::min(ss[D3DSAMP_MAXANISOTROPY], Caps().MaxAnisotropy)));
    if (Caps().RasterCaps & D3DPRASTERCAPS_ANISOTROPY)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    // Where the caps lack mirror-once, GL does not accept its wrap mode; clamping to the edge then
    // takes its place, which matches for coordinates from 0 to 1.
    const bool mirrorOnce = (Caps().TextureAddressCaps & D3DPTADDRESSCAPS_MIRRORONCE) != 0;
    const GLenum addresses[3] = {AddressMode(ss[D3DSAMP_ADDRESSU]), AddressMode(ss[D3DSAMP_ADDRESSV]),
                                 AddressMode(ss[D3DSAMP_ADDRESSW])};
    const GLenum parameters[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 3; ++i)
        glSamplerParameteri(sampler, parameters[i],
                            GLint(addresses[i] == GL_MIRROR_CLAMP_TO_EDGE && !mirrorOnce ? GL_CLAMP_TO_EDGE : addresses[i]));
    float border[4];
    conventions::ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]));
    // D3DSAMP_MAXMIPLEVEL names the most detailed level allowed, with 0 the largest image, and so
    // is GL's lower limit: a value of 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
}

void Device::ApplyTextures()
{
    // Visits the set bits from the lowest up: __builtin_ctz gives the unit and pending & (pending
    // - 1) clears its bit, so 10100 visits units 2 and 4. The loop condition matters, as
    // __builtin_ctz is undefined for 0.
    for (uint32_t pending = m_dirtyTextures; pending;) {
        const int unit = __builtin_ctz(pending);
        pending &= pending - 1;
        TextureObject* object = AsTextureObject(m_state.textures[unit]);
        const GLuint name = object ? object->GLName() : 0;
        const TextureKind kind = object ? object->Kind() : TextureKind::None;
        // The kind is compared with the name because it decides the GL target the texture is bound
        // to.
        if (name != m_boundTextures[unit] || kind != m_boundKinds[unit]) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            // A GL unit has separate bindings for 2D and cube textures. When the kind changes, the
            // old target is emptied first, or its texture would stay bound beside the new one.
            if (m_boundKinds[unit] != kind && m_boundKinds[unit] != TextureKind::None)
                glBindTexture(m_boundKinds[unit] == TextureKind::Cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
            if (kind != TextureKind::None)
                glBindTexture(kind == TextureKind::Cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
            m_boundTextures[unit] = name;
            m_boundKinds[unit] = kind;
        }
    }
    m_dirtyTextures = 0;
    for (uint32_t pending = m_dirtySamplers; pending;) {
        // Sampler objects belong to units and not to textures, so their marks are kept and walked
        // apart from the textures'.
        const int unit = __builtin_ctz(pending);
        pending &= pending - 1;
        ApplySamplers(unit);
    }
    m_dirtySamplers = 0;
}

// Uniform blocks.

void Device::UploadFrameBlock()
{
    const D3DVIEWPORT9& viewport = m_state.viewport;
    const DWORD* rs = m_state.renderStates;
    conventions::FrameBlock block;
    block.viewport[0] = float(viewport.X);
    block.viewport[1] = float(viewport.Y);
    // A viewport of width or height 0 counts as 1 here, which keeps the divisions below defined.
    block.viewport[2] = float(viewport.Width ? viewport.Width : 1);
    block.viewport[3] = float(viewport.Height ? viewport.Height : 1);
    // Clip space is 2 wide, so 1 / width is half a pixel: for 640 pixels it is 0.0015625. The sign
    // is opposite for y.
    block.pixelOffset[0] = 1.0f / block.viewport[2];
    block.pixelOffset[1] = -1.0f / block.viewport[3];
    block.pixelOffset[2] = block.pixelOffset[3] = 0.0f;
    // The reference is the low byte as a number from 0 to 255, not scaled to 0..1.
    block.alphaTest[0] = float(rs[D3DRS_ALPHAREF] & 0xFF);
    // The comparison functions start at 1, which leaves 0 free to say that the test is off.
    block.alphaTest[1] = rs[D3DRS_ALPHATESTENABLE] ? float(rs[D3DRS_ALPHAFUNC]) : 0.0f;
    block.alphaTest[2] = block.alphaTest[3] = 0.0f;
    m_uniforms.Write(conventions::kFrameBlock, sizeof(block), &block);
}

void Device::UploadTransforms()
{
    // The location is -1 when the caller's vertex shader is in use or the program has no such
    // uniform. UploadBlocks clears the mark all the same; SelectProgram sets it again with the
    // next program it selects.
    if (m_transformLocation < 0)
        return;
    const D3DMATRIX worldView = Multiply(m_state.world, m_state.view);
    // Three matrices of 16 floats in a row: world times view, projection and the normal matrix.
    float data[48];
    std::memcpy(data, &worldView, 64);
    std::memcpy(data + 16, &m_state.projection, 64);
    // Objects placed by a translation alone share the upper 3x3, and with
    // it the normal matrix: it is worked out again only when that changes.
    const float linear[3][3] = {{worldView._11, worldView._12, worldView._13},
                                {worldView._21, worldView._22, worldView._23},
                                {worldView._31, worldView._32, worldView._33}};
    // Compares the bytes of the upper 3x3. Values that are equal but differ in bits, such as 0 and
    // -0, merely cause the inverse to be worked out again. m_normalKnown covers the first use,
    // when m_normalOf holds nothing yet.
    if (!m_normalKnown || std::memcmp(linear, m_normalOf, sizeof(linear)) != 0) {
        NormalMatrixOf(worldView, m_normal);
        std::memcpy(m_normalOf, linear, sizeof(linear));
        m_normalKnown = true;
    }
    std::memcpy(data + 32, m_normal, 64);
    // Sent untransposed: the rows of the Direct3D matrices become GL's columns, which turns the
    // row-vector product into the usual matrix times column vector.
    glUniformMatrix4fv(m_transformLocation, 3, GL_FALSE, data);
}

void Device::UploadLightingBlock()
{
    float data[ProgramCache::kLightingBlockBytes / 4];
    // Clears the unused components and the slots of lights that are not active, so that the shader
    // does not read leftovers from the stack.
    std::memset(data, 0, sizeof(data));
    const D3DMATERIAL9& material = m_state.material;
    ColorValue(material.Diffuse, data + 0);
    ColorValue(material.Ambient, data + 4);
    ColorValue(material.Specular, data + 8);
    ColorValue(material.Emissive, data + 12);
    data[16] = material.Power;
    conventions::ColorToFloats(m_state.renderStates[D3DRS_AMBIENT], data + 20);
    // Room for eight lights, as in the arrays below; ActiveLights must not return more.
    const LightSlot* lights[8];
    const int count = ActiveLights(m_state, lights);
    const D3DMATRIX& view = m_state.view;
    // Each array holds eight vec4, or 32 floats. Starting at 24, the seven arrays end at 24 + 7 *
    // 32 = 248 floats, and kLightingBlockBytes must cover that. The order has to match the block
    // declared in the shaders.
    float* diffuse = data + 24;
    float* specular = diffuse + 32;
    float* ambient = specular + 32;
    float* position = ambient + 32;
    float* direction = position + 32;
    float* attenuation = direction + 32;
    float* spot = attenuation + 32;
    for (int n = 0; n < count; ++n) {
        const D3DLIGHT9& light = lights[n]->light;
        ColorValue(light.Diffuse, diffuse + n * 4);
        ColorValue(light.Specular, specular + n * 4);
        ColorValue(light.Ambient, ambient + n * 4);
        const D3DVECTOR& p = light.Position;
        // Lights are given in world space and lit in view space. A position is a point, so the
        // view's translation, its fourth row, is added.
        for (int k = 0; k < 3; ++k)
            position[n * 4 + k] = p.x * view.m[0][k] + p.y * view.m[1][k] + p.z * view.m[2][k] + view.m[3][k];
        position[n * 4 + 3] = 1.0f;
        const D3DVECTOR& v = light.Direction;
        float dir[3];
        // A direction is turned by the view but not moved, so the translation row is left out.
        for (int k = 0; k < 3; ++k)
            dir[k] = v.x * view.m[0][k] + v.y * view.m[1][k] + v.z * view.m[2][k];
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        // A light without a direction, such as a point light, may have a zero vector; it stays
        // zero instead of being divided by 0.
        for (int k = 0; k < 3; ++k)
            direction[n * 4 + k] = length > 0.0f ? dir[k] / length : 0.0f;
        attenuation[n * 4 + 0] = light.Attenuation0;
        attenuation[n * 4 + 1] = light.Attenuation1;
        attenuation[n * 4 + 2] = light.Attenuation2;
        attenuation[n * 4 + 3] = light.Range;
        // Theta and Phi are full cone angles in radians. The cosines of their halves can be
        // compared with a dot product, without an inverse cosine for each vertex: a Phi of 90
        // degrees gives cos 45 = 0.707.
        spot[n * 4 + 0] = std::cos(light.Theta * 0.5f);
        spot[n * 4 + 1] = std::cos(light.Phi * 0.5f);
        spot[n * 4 + 2] = light.Falloff;
    }
    m_uniforms.Write(conventions::kLightingBlock, sizeof(data), data);
}

void Device::UploadTextureBlock()
{
    float data[ProgramCache::kTextureBlockBytes / 4];
    // A matrix takes 16 floats, so eight stages fill 0 to 127. The texture factor follows at 128
    // and the stage constants from 132, one vec4 a stage; these offsets hold for a kStageCount of
    // 8.
    for (int stage = 0; stage < kStageCount; ++stage)
        std::memcpy(data + stage * 16, &m_state.textureMatrices[stage], 64);
    conventions::ColorToFloats(m_state.renderStates[D3DRS_TEXTUREFACTOR], data + 128);
    for (int stage = 0; stage < kStageCount; ++stage)
        conventions::ColorToFloats(m_state.stageStates[stage][D3DTSS_CONSTANT], data + 132 + stage * 4);
    m_uniforms.Write(conventions::kTextureBlock, sizeof(data), data);
}

// The registers reach the current program as uniforms, which GL keeps per
// program: the program that last received them (m_registerProgram) lacks
// only the dirty ones, and gets those alone; any other program gets every
// register it reads. A program reading none (fixed function) leaves the
// dirty registers waiting. Registers set to the values they held never
// become dirty. A program packing its vertex float registers gets those of
// its ranges alone, at their packed elements (register_packing.h).
void Device::UploadRegisters()
{
    const ProgramCache::Registers* registers = m_currentRegisters;
    if (!registers)
        return;
    // The serial is compared beside the GL name, so a program that has the same name but another
    // serial counts as a different one and gets all its registers.
    if (m_currentProgram != m_registerProgram || registers->serial != m_registerSerial) {
        m_dirtyVertexFloats.set();
        m_dirtyPixelFloats.set();
        m_vertexIntsDirty = m_pixelIntsDirty = true;
        m_registerProgram = m_currentProgram;
        m_registerSerial = registers->serial;
    }
    if (registers->vertexPacking)
        SetPackedFloats(*registers, *registers->vertexPacking, m_dirtyVertexFloats, m_state.vertexFloats);
    else
        SetDirtyFloats(*registers, conventions::kVertexFloats, m_dirtyVertexFloats, m_state.vertexFloats);
    SetDirtyFloats(*registers, conventions::kPixelFloats, m_dirtyPixelFloats, m_state.pixelFloats);
    if (m_vertexIntsDirty)
        SetIntRegisters(*registers, false, m_state.vertexInts, m_state.vertexBools);
    if (m_pixelIntsDirty)
        SetIntRegisters(*registers, true, m_state.pixelInts, m_state.pixelBools);
    // The marks go even for registers this program does not read. Nothing is lost by that, since a
    // change of program marks all of them again above.
    m_dirtyVertexFloats.reset();
    m_dirtyPixelFloats.reset();
    m_vertexIntsDirty = m_pixelIntsDirty = false;
}

// The transforms and registers are set with glUniform calls, which act on the program in use, so
// SelectProgram must have run before. It also sets kDirtyTransforms, which is tested here.
void Device::UploadBlocks()
{
    if (m_dirty & kDirtyFrameBlock)
        UploadFrameBlock();
    if (m_dirty & kDirtyTransforms)
        UploadTransforms();
    if (m_dirty & kDirtyLighting)
        UploadLightingBlock();
    if (m_dirty & kDirtyTextureBlock)
        UploadTextureBlock();
    // Called without a test here, as the registers have dirty marks of their own outside m_dirty.
    UploadRegisters();
    m_dirty &= ~(kDirtyFrameBlock | kDirtyTransforms | kDirtyLighting | kDirtyTextureBlock);
}

// Draws.

bool Device::PrepareDraw()
{
    VertexDeclaration* declaration = m_state.declaration;
    // Without a declaration or a render target there is nothing to draw from or to. False makes
    // the draw calls skip the GL draw while still reporting success.
    if (!declaration || !m_renderTarget.Get())
        return false;
    BindDrawFramebuffer();
    if (!SelectProgram(declaration))
        return false;
    // Runs after SelectProgram, which compares against the previous m_inputDeclaration. A user
    // stream reads new data with its own stride, so the pointers are set again for it even when
    // nothing is marked.
    if ((m_dirty & kDirtyVertexInput) || m_inputDeclaration != declaration || m_userStream)
        ApplyVertexInput(declaration);
    // The viewport feeds the frame block (pixel offset, pre-transformed
    // vertices).
    if (m_dirty & kDirtyViewport)
        m_dirty |= kDirtyFrameBlock;
    ApplyFixedStates();
    ApplyTextures();
    UploadBlocks();
    return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    DeviceCall call(this, "DrawPrimitive");
    GLenum mode;
    GLsizei vertices;
    // Primitive comes last in the test but still before any use of mode and vertices, which are
    // unset when it fails.
    if (!m_inScene || !Primitive(type, primitiveCount, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    // An empty draw, a lost device and a draw that could not be prepared all return success
    // without drawing. The order matters: no GL state is touched in the first two cases.
    if (primitiveCount == 0 || Lost() || !PrepareDraw())
        return D3D_OK;
    glDrawArrays(mode, GLint(startVertex), vertices);
    return D3D_OK;
}

// The unnamed parameters are the smallest index and the number of vertices, range hints that this
// GL call does not need.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    DeviceCall call(this, "DrawIndexedPrimitive");
    GLenum mode;
    GLsizei vertices;
    if (!m_inScene || !m_state.indices || !Primitive(type, primitiveCount, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || Lost() || !PrepareDraw())
        return D3D_OK;
    const IndexBuffer* indices = m_state.indices;
    // The index binding is followed in m_boundIndexBuffer, since DrawUserPointer binds its own
    // index buffer. The mark forces a bind even when the name is the same.
    if (indices->GLName() != m_boundIndexBuffer || (m_dirty & kDirtyIndices)) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GLName());
        m_boundIndexBuffer = indices->GLName();
        m_dirty &= ~kDirtyIndices;
    }
    const GLenum indexType = indices->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // The start is a byte offset into the index buffer: index 6 of 16-bit indices is byte 12. GL
    // adds baseVertex, which may be negative, to each index after reading it.
    glDrawElementsBaseVertex(mode, vertices, indexType,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * indices->IndexSize()), baseVertex);
    return D3D_OK;
}

// Draws from the caller's memory go through the device's stream buffers;
// afterwards stream 0 (and the indices) are unset, as the device's
// contract says.
HRESULT Device::DrawUserPointer(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                UINT vertexCount, const void* vertices, UINT stride)
{
    GLenum mode;
    GLsizei count;
    // A stride of 0 is refused because GL would take it to mean tightly packed elements.
    if (!m_inScene || !vertices || !stride || !Primitive(type, primitiveCount, &mode, &count))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || Lost())
        return D3D_OK;
    // Both factors are widened before multiplying, so that a large count and stride do not
    // overflow 32 bits.
    const GLsizeiptr vertexBytes = GLsizeiptr(vertexCount) * GLsizeiptr(stride);
    // The copy target is used for filling, which leaves the vertex and index bindings as they are.
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_streamBuffer);
    // Either way the buffer gets new storage through the null pointer, so GL can let earlier draws
    // finish with the old contents instead of waiting for them. The size grows when needed, starts
    // at 64 KiB at least and does not shrink here.
    if (vertexBytes > m_streamBufferSize) {
        m_streamBufferSize = std::max<GLsizeiptr>(vertexBytes, 64 * 1024);
        glBufferData(GL_COPY_WRITE_BUFFER, m_streamBufferSize, nullptr, GL_STREAM_DRAW);
    } else {
        glBufferData(GL_COPY_WRITE_BUFFER, m_streamBufferSize, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, vertexBytes, vertices);
    // ApplyVertexInput reads stream 0 from m_userStream while it is set. It is needed just for
    // PrepareDraw and reset right after, whether that succeeded or not, so later draws use the
    // caller's own streams.
    m_userStream = m_streamBuffer;
    m_userStride = stride;
    const bool ready = PrepareDraw();
    m_userStream = 0;
    if (ready) {
        if (indices) {
            const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
            // `count` is the number of indices here, while the vertex upload above was sized by
            // vertexCount.
            const GLsizeiptr indexBytes = GLsizeiptr(count) * indexSize;
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIndexBuffer);
            // Recorded so that the next DrawIndexedPrimitive sees that its own index buffer is no
            // longer bound.
            m_boundIndexBuffer = m_streamIndexBuffer;
            if (indexBytes > m_streamIndexBufferSize) {
                m_streamIndexBufferSize = std::max<GLsizeiptr>(indexBytes, 16 * 1024);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, m_streamIndexBufferSize, nullptr, GL_STREAM_DRAW);
            } else {
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, m_streamIndexBufferSize, nullptr, GL_STREAM_DRAW);
            }
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, indices);
            glDrawElements(mode, count, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        } else {
            glDrawArrays(mode, 0, count);
        }
    }
    // Reached even when PrepareDraw failed, so the streams are unset after either outcome. The
    // early returns above leave them alone.
    SetStreamSourceNow(0, nullptr, 0, 0);
    if (indices)
        SetIndicesNow(nullptr);
    // The attribute pointers still refer to the stream buffer and the caller's stride, so the next
    // draw has to set them again even with the same declaration.
    m_dirty |= kDirtyVertexInput;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    DeviceCall call(this, "DrawPrimitiveUP");
    GLenum mode;
    GLsizei count;
    // Called here just for the vertex count, which the upload size depends on; without indices
    // each vertex drawn is one read from the caller's memory.
    if (!Primitive(type, primitiveCount, &mode, &count))
        return D3DERR_INVALIDCALL;
    return DrawUserPointer(type, primitiveCount, nullptr, D3DFMT_UNKNOWN, UINT(count), vertices, stride);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    DeviceCall call(this, "DrawIndexedPrimitiveUP");
    if (!indices || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // Indices count from the start of the caller's vertices, not from minIndex, so the upload has
    // to begin at vertex 0. With minIndex 10 and 20 vertices the first 30 are copied, and the
    // indices need no change.
    return DrawUserPointer(type, primitiveCount, indices, indexFormat, minIndex + vertexCount, vertices, stride);
}

} // namespace gfx
