// Shader functions: their token layout, their GLSL, and the shader objects.
#include "platform/gfx/shader.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/conventions.h"
#include "platform/gfx/programs.h"
#include "platform/gfx/register_packing.h"
#include "platform/gfx/report.h"

namespace gfx {

namespace {

// Both marks are compared as written here, the end token as a whole and the comment mark as a
// token's low 16 bits. The upper 16 bits of a comment token hold the payload's length, so a
// payload of 5 tokens starts with 0x0005FFFE.
constexpr DWORD kEndToken = 0x0000FFFFu;
constexpr DWORD kCommentToken = 0x0000FFFEu;
constexpr DWORD kProgramTag = MakeFourCC('Z', 'G', 'L', 'S');
constexpr DWORD kConstantsTag = MakeFourCC('C', 'T', 'A', 'B');
constexpr DWORD kTableFloatsOnlyTag = MakeFourCC('Z', 'P', 'A', 'K');
// A comment block holds at most this many tokens (its length field).
constexpr DWORD kMaxCommentTokens = 0x7FFF;
// No function is longer than this many tokens.
constexpr UINT kMaxFunctionTokens = 1u << 20;

// The text becomes a token with its length in bytes, then its bytes padded with zeros to whole
// tokens. A name of 5 bytes takes 1 + 2 tokens, and GetText uses the byte length to drop the 3
// zeros.
void PutText(std::vector<DWORD>& tokens, const std::string& text)
{
    tokens.push_back(DWORD(text.size()));
    const size_t start = tokens.size();
    tokens.resize(start + (text.size() + 3) / 4, 0);
    // An empty text adds no words, so tokens[start] would lie past the end.
    if (!text.empty())
        std::memcpy(&tokens[start], text.data(), text.size());
}

// Reads what PutText wrote and moves *at past it, so calls in a row read texts in a row. On false
// *at may already have passed the length token, so the caller has to give up the whole read.
bool GetText(const DWORD* tokens, DWORD count, DWORD* at, std::string* text)
{
    if (*at >= count)
        return false;
    const DWORD length = tokens[(*at)++];
    const DWORD words = (length + 3) / 4;
    // The first test also catches a length so large that length + 3 wraps round: 0xFFFFFFFF gives
    // 0 words and would pass the second test alone.
    if (length > count * 4 || words > count - *at)
        return false;
    text->assign(reinterpret_cast<const char*>(tokens + *at), length);
    *at += words;
    return true;
}

// The payload starts with its tag, and the length counts that tag. The caller keeps the size
// within kMaxCommentTokens, as nothing is checked here.
void PutComment(std::vector<DWORD>& tokens, const std::vector<DWORD>& payload)
{
    // Long payloads span several blocks of one tag each.
    tokens.push_back(kCommentToken | DWORD(payload.size()) << 16);
    tokens.insert(tokens.end(), payload.begin(), payload.end());
}

bool ValidVersion(DWORD version)
{
    const DWORD kind = version & 0xFFFF0000u;
    const DWORD major = (version >> 8) & 0xFF;
    return (kind == 0xFFFE0000u || kind == 0xFFFF0000u) && major >= 1 && major <= 3;
}

} // namespace

std::vector<DWORD> EncodeShaderFunction(const ShaderSource& source)
{
    std::vector<DWORD> tokens{source.version};
    std::vector<DWORD> program;
    PutText(program, source.entry);
    PutText(program, source.text);
    // The length field of a comment block has 15 bits: the program spans as
    // many blocks as it needs, each tagged, joined again when read.
    for (size_t at = 0; at < program.size(); at += kMaxCommentTokens - 1) {
        // One token of each block goes to the tag, which leaves 32766 for the program. A program
        // of 40000 tokens becomes blocks of 32766 and 7234.
        const size_t end = std::min(program.size(), at + kMaxCommentTokens - 1);
        std::vector<DWORD> block{kProgramTag};
        block.insert(block.end(), program.begin() + long(at), program.begin() + long(end));
        PutComment(tokens, block);
    }
    std::vector<DWORD> constants{kConstantsTag, DWORD(source.constants.size())};
    for (const ShaderConstant& constant : source.constants) {
        PutText(constants, constant.name);
        constants.push_back(DWORD(constant.set));
        constants.push_back(constant.registerIndex);
        constants.push_back(constant.registerCount);
    }
    // The table has to fit one block, tag included, because the decoder replaces the constants it
    // has read and does not join blocks as it does for the program.
    if (constants.size() <= kMaxCommentTokens)
        PutComment(tokens, constants);
    if (source.readsTableFloatsOnly)
        PutComment(tokens, {kTableFloatsOnlyTag});
    tokens.push_back(kEndToken);
    return tokens;
}

// Gathers the payloads by tag up to the end token and parses them only afterwards, since a text
// can run across the border of two program blocks. Blocks with other tags are skipped. On false
// the source may be partly filled.
bool DecodeShaderFunction(const DWORD* function, ShaderSource* source, UINT* count)
{
    if (!function || !ValidVersion(function[0]))
        return false;
    source->version = function[0];
    source->readsTableFloatsOnly = false;
    std::vector<DWORD> program;
    std::vector<DWORD> constants;
    UINT at = 1;
    for (;;) {
        // The stream does not state its own length, so this limit stops the walk over well-formed
        // blocks that no end token follows.
        if (at >= kMaxFunctionTokens)
            return false;
        const DWORD token = function[at++];
        if (token == kEndToken)
            break;
        if ((token & 0xFFFF) != kCommentToken)
            return false;
        const DWORD length = token >> 16;
        // A block of length 0 would have no tag to read below.
        if (length == 0 || at + length > kMaxFunctionTokens)
            return false;
        const DWORD tag = function[at];
        if (tag == kProgramTag)
            program.insert(program.end(), function + at + 1, function + at + length);
        else if (tag == kConstantsTag)
            constants.assign(function + at + 1, function + at + length);
        else if (tag == kTableFloatsOnlyTag)
            source->readsTableFloatsOnly = true;
        // The position is still that of the tag, which the length counts, so this lands on the
        // token after the block.
        at += length;
    }
    *count = at;
    DWORD read = 0;
    if (!GetText(program.data(), DWORD(program.size()), &read, &source->entry) ||
        !GetText(program.data(), DWORD(program.size()), &read, &source->text) || source->entry.empty())
        return false;
    source->constants.clear();
    if (!constants.empty()) {
        read = 0;
        const DWORD number = constants[read++];
        for (DWORD i = 0; i < number; ++i) {
            ShaderConstant constant;
            if (!GetText(constants.data(), DWORD(constants.size()), &read, &constant.name) ||
                read + 3 > constants.size())
                return false;
            // Two bits keep the value within the four register sets: a token of 5 reads as Int.
            constant.set = RegisterSet(constants[read] & 3);
            constant.registerIndex = constants[read + 1];
            constant.registerCount = constants[read + 2];
            read += 3;
            source->constants.push_back(constant);
        }
    }
    return true;
}

// Declarations come before the source and the source before main, as GLSL needs names declared
// before their use. The #line directive restarts the numbering, so that compile errors give lines
// of the shader's own text.
std::string ShaderProgramText(const ShaderSource& source, const RegisterPacking* packing, bool clipControl,
                              bool alphaTest)
{
    if (source.IsPixel()) {
        std::string text = conventions::PixelPrologue(alphaTest);
        text += conventions::RegisterDeclarations(true);
        text += "vec4 oC0 = vec4(0.0);\n#line 1\n";
        text += source.text;
        text += "\nvoid main() {\n    " + source.entry + "();\n    zant_AlphaTest(oC0.a);\n    zant_Color = oC0;\n}\n";
        return text;
    }
    std::string text = conventions::VertexPrologue(clipControl);
    // A packed array has an element at least: GLSL has no empty arrays.
    text += conventions::RegisterDeclarations(false, packing ? std::max(packing->elements, 1) : 0);
    if (packing)
        text += packing->IndexFunction();
    text += "vec4 o_POSITION = vec4(0.0, 0.0, 0.0, 1.0);\n#line 1\n";
    text += packing ? PackRegisterReads(source.text) : source.text;
    // Below version 3 the colour outputs are clamped to 0..1 before they
    // are interpolated (a lit colour past 1 does not brighten a texture).
    const bool clampColors = ((source.version >> 8) & 0xFFu) < 3;
    // The outputs are zeroed before the entry point runs, so one that the source does not write
    // still has a defined value.
    text += "\nvoid main() {\n"
            "    v_COLOR0 = vec4(0.0);\n    v_COLOR1 = vec4(0.0);\n"
            "    v_TEXCOORD0 = v_TEXCOORD1 = v_TEXCOORD2 = v_TEXCOORD3 = vec4(0.0);\n"
            "    v_TEXCOORD4 = v_TEXCOORD5 = v_TEXCOORD6 = v_TEXCOORD7 = vec4(0.0);\n    " +
            source.entry + "();\n";
    if (clampColors)
        text += "    v_COLOR0 = clamp(v_COLOR0, 0.0, 1.0);\n    v_COLOR1 = clamp(v_COLOR1, 0.0, 1.0);\n";
    // The conversion needs the final o_POSITION, so it follows the entry point.
    text += "    gl_Position = zant_ToGL(o_POSITION);\n}\n";
    return text;
}

// Fails for a malformed function and for one of the other shader kind. Members may be partly
// filled by then, so the creators drop the object on failure.
bool ShaderCode::Load(const DWORD* function, bool pixel)
{
    UINT count = 0;
    if (!DecodeShaderFunction(function, &m_source, &count) || m_source.IsPixel() != pixel)
        return false;
    // The count includes the end token, so the copy is complete and GetFunction does not depend on
    // the caller's memory.
    m_function.assign(function, function + count);
    if (!pixel && m_source.readsTableFloatsOnly)
        m_packing = std::make_shared<const RegisterPacking>(
            RegisterPacking::FromTable(m_source.constants, kVertexFloatRegisters));
    return true;
}

// With null data only the size in bytes is reported. A buffer that is too small gets
// D3DERR_MOREDATA, with neither the data nor *size changed.
HRESULT ShaderCode::GetFunction(void* data, UINT* size) const
{
    if (!size)
        return D3DERR_INVALIDCALL;
    const UINT bytes = UINT(m_function.size() * 4);
    if (data) {
        if (*size < bytes)
            return D3DERR_MOREDATA;
        std::memcpy(data, m_function.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// Slot 1 is for a pixel shader with the alpha test, slot 0 for all else. clipControl does not
// select a slot: a compiled stage keeps the value of the call that made it, so callers must pass
// the same one throughout.
GLuint ShaderCode::Stage(ProgramCache& programs, bool clipControl, bool alphaTest)
{
    const bool pixel = m_source.IsPixel();
    const int variant = pixel && alphaTest ? 1 : 0;
    if (m_stages[variant] || m_failed[variant])
        return m_stages[variant];
    const std::string what = (pixel ? "pixel shader " : "vertex shader ") + m_source.entry;
    m_stages[variant] =
        programs.AcquireStage(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
                              ShaderProgramText(m_source, m_packing.get(), clipControl, alphaTest), what.c_str(),
                              m_packing);
    // Remembering the failure keeps later calls from compiling the same text again.
    m_failed[variant] = m_stages[variant] == 0;
    return m_stages[variant];
}

void ShaderCode::Forget(ProgramCache* programs)
{
    // Without a program cache the GL objects went with it.
    for (GLuint& stage : m_stages) {
        if (stage && programs)
            programs->ReleaseStage(stage);
        // Clearing the name keeps a second call from releasing the stage twice, and lets Stage
        // acquire it anew.
        stage = 0;
    }
}

VertexShader* VertexShader::Create(Device* device, const DWORD* function)
{
    VertexShader* shader = new VertexShader(device);
    if (!shader->m_code.Load(function, false)) {
        // The destructor is private, so the new object is given up through Release.
        shader->Release();
        return nullptr;
    }
    return shader;
}

VertexShader::~VertexShader() { m_code.Forget(m_device->Programs()); }

PixelShader* PixelShader::Create(Device* device, const DWORD* function)
{
    PixelShader* shader = new PixelShader(device);
    if (!shader->m_code.Load(function, true)) {
        shader->Release();
        return nullptr;
    }
    return shader;
}

PixelShader::~PixelShader() { m_code.Forget(m_device->Programs()); }

} // namespace gfx
