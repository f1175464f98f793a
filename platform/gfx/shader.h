// Programmable shaders: the function format that CreateVertexShader and
// CreatePixelShader take, and the shader objects made from it.
//
// A shader function is a token stream laid out as Direct3D's: a version
// token (0xFFFE0300 for vs_3_0, 0xFFFF0200 for ps_2_0, ...), comment blocks
// (0xFFFE | (length in tokens << 16), then the payload) and the end token
// 0x0000FFFF. Its program is GLSL 3.30 in a comment block tagged "ZGLS":
// the entry point's name and the source text. A comment block tagged
// "CTAB" holds the constant table: names, register sets, first registers
// and register counts. A comment block tagged "ZPAK" (the tag alone) says
// that a vertex shader reads no float register its table does not name:
// the device then keeps only those in its program (register_packing.h).
// D3DXCompileShader builds such functions from source text; a renderer may
// build its precompiled tables with EncodeShaderFunction.
//
// The source sees what the device's shader prologue declares
// (conventions.h):
// - vertex shaders: the inputs in_POSITION0, in_BLENDWEIGHT0,
//   in_BLENDINDICES0, in_NORMAL0, in_COLOR0, in_COLOR1, in_TEXCOORD0-7,
//   in_TANGENT0, in_BINORMAL0 (vec4); the registers vc[256] (float;
//   packed for a "ZPAK" shader, which reads them as vc[register number]
//   all the same), vi[16] and vb[16] (ivec4; a bool in .x); the outputs o_POSITION (clip
//   position as Direct3D has it) and v_COLOR0, v_COLOR1, v_TEXCOORD0-7;
// - pixel shaders: the inputs v_COLOR0, v_COLOR1, v_TEXCOORD0-7; the
//   registers pc[224], pi[16], pb[16]; the output oC0;
// - samplers are declared by the source as uniforms named s0 to s15 of the
//   type the texture needs (sampler2D, samplerCube) and read stage n's
//   texture.
// The device appends the main function: it calls the entry point, then
// turns o_POSITION into GL's position (half-pixel offset included), or
// applies the alpha test to oC0 and writes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

enum class RegisterSet : uint32_t { Float = 0, Int = 1, Bool = 2, Sampler = 3 };

struct ShaderConstant {
    std::string name;
    RegisterSet set;
    UINT registerIndex;
    UINT registerCount;
};

struct ShaderSource {
    DWORD version = 0;  // the version token: says vertex or pixel shader
    std::string entry;
    std::string text;
    std::vector<ShaderConstant> constants;
    // A vertex shader's promise: the float registers it reads are all in
    // its constant table.
    bool readsTableFloatsOnly = false;

    bool IsPixel() const { return (version & 0xFFFF0000u) == 0xFFFF0000u; }
};

std::vector<DWORD> EncodeShaderFunction(const ShaderSource& source);
// False for a function that is not laid out as above; *tokens gets the
// number of tokens it spans, end token included.
bool DecodeShaderFunction(const DWORD* function, ShaderSource* source, UINT* tokens);

struct RegisterPacking;

// The GLSL the device compiles for a shader: prologue, source, main (with
// the alpha test or without it, for a pixel shader). A vertex shader given
// a packing reads its float registers packed by it.
std::string ShaderProgramText(const ShaderSource& source, const RegisterPacking* packing, bool clipControl,
                              bool alphaTest);

struct ProgramCache;

// What both shader kinds hold: the caller's function, its decoded source
// and the GL shader compiled from it at first use.
class ShaderCode {
public:
    bool Load(const DWORD* function, bool pixel);
    HRESULT GetFunction(void* data, UINT* size) const;
    // The compiled GL shader, 0 when it does not compile (reported once). A
    // pixel shader has two: with the alpha test and without it.
    GLuint Stage(ProgramCache& programs, bool clipControl, bool alphaTest);
    void Forget(ProgramCache* programs);
    const ShaderSource& Source() const { return m_source; }

private:
    ShaderSource m_source;
    // A vertex shader's packed float registers, when it reads only its
    // table's (shared with the programs made of it).
    std::shared_ptr<const RegisterPacking> m_packing;
    std::vector<DWORD> m_function;
    GLuint m_stages[2] = {0, 0};
    bool m_failed[2] = {false, false};
};

class VertexShader final : public Counted<IDirect3DVertexShader9> {
public:
    static VertexShader* Create(Device* device, const DWORD* function);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    HRESULT GetFunction(void* data, UINT* size) override { return m_code.GetFunction(data, size); }
    ShaderCode& Code() { return m_code; }

private:
    explicit VertexShader(Device* device) : Counted<IDirect3DVertexShader9>(device) {}
    ~VertexShader() override;

    ShaderCode m_code;
};

class PixelShader final : public Counted<IDirect3DPixelShader9> {
public:
    static PixelShader* Create(Device* device, const DWORD* function);
    HRESULT GetDevice(IDirect3DDevice9** device) override { return GiveDevice(device); }
    HRESULT GetFunction(void* data, UINT* size) override { return m_code.GetFunction(data, size); }
    ShaderCode& Code() { return m_code; }

private:
    explicit PixelShader(Device* device) : Counted<IDirect3DPixelShader9>(device) {}
    ~PixelShader() override;

    ShaderCode m_code;
};

} // namespace gfx
