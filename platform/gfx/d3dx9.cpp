// The helper library: shader compilation from source text, constant
// tables, and the sphere mesh.
#include "platform/gfx/d3dx9.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/programs.h"
#include "platform/gfx/shader.h"

namespace gfx {

namespace {

// The counting of the D3DX objects: one reference for their maker.
template <class Interface>
class Referenced : public Interface {
public:
    ULONG AddRef() override { return ULONG(++m_references); }
    ULONG Release() override
    {
        const int32_t left = --m_references;
        if (left == 0)
            delete this;
        return ULONG(left < 0 ? 0 : left);
    }

private:
    std::atomic<int32_t> m_references{1};
};

class Buffer final : public Referenced<ID3DXBuffer> {
public:
    explicit Buffer(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

Buffer* TextBuffer(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new Buffer(std::move(bytes));
}

class ConstantTable final : public Referenced<ID3DXConstantTable> {
public:
    ConstantTable(std::vector<ShaderConstant> constants, bool pixel, std::vector<DWORD> function)
        : m_constants(std::move(constants)), m_pixel(pixel), m_function(std::move(function))
    {
    }
    void* GetBufferPointer() override { return m_function.data(); }
    DWORD GetBufferSize() override { return DWORD(m_function.size() * 4); }

    D3DXHANDLE GetConstantByName(D3DXHANDLE, const char* name) override
    {
        const ShaderConstant* constant = Find(name);
        return constant ? constant->name.c_str() : nullptr;
    }

    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!constant || !count)
            return D3DERR_INVALIDCALL;
        if (desc && *count >= 1) {
            static const D3DXREGISTER_SET kSets[] = {D3DXRS_FLOAT4, D3DXRS_INT4, D3DXRS_BOOL, D3DXRS_SAMPLER};
            *desc = D3DXCONSTANT_DESC{constant->name.c_str(), kSets[DWORD(constant->set)], constant->registerIndex,
                                      constant->registerCount};
        }
        *count = 1;
        return D3D_OK;
    }

    HRESULT SetDefaults(IDirect3DDevice9* device) override { return device ? D3D_OK : D3DERR_INVALIDCALL; }

    HRESULT SetInt(IDirect3DDevice9* device, D3DXHANDLE handle, INT value) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!device || !constant)
            return D3DERR_INVALIDCALL;
        switch (constant->set) {
        case RegisterSet::Int: {
            const int loop[4] = {value, 0, 1, 0};
            return m_pixel ? device->SetPixelShaderConstantI(constant->registerIndex, loop, 1)
                           : device->SetVertexShaderConstantI(constant->registerIndex, loop, 1);
        }
        case RegisterSet::Bool: return SetBool(device, handle, value != 0);
        case RegisterSet::Float: return SetFloat(device, handle, float(value));
        default: return D3DERR_INVALIDCALL;
        }
    }

    HRESULT SetBool(IDirect3DDevice9* device, D3DXHANDLE handle, BOOL value) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!device || !constant || constant->set != RegisterSet::Bool)
            return D3DERR_INVALIDCALL;
        return m_pixel ? device->SetPixelShaderConstantB(constant->registerIndex, &value, 1)
                       : device->SetVertexShaderConstantB(constant->registerIndex, &value, 1);
    }

    HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE handle, FLOAT value) override
    {
        const float vector[4] = {value, 0.0f, 0.0f, 0.0f};
        return SetVector(device, handle, vector);
    }

    HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE handle, const FLOAT* values, UINT count) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!device || !constant || !values || constant->set != RegisterSet::Float)
            return D3DERR_INVALIDCALL;
        // One float per register, as a float array constant is laid out.
        const UINT registers = std::min(count, constant->registerCount);
        std::vector<float> data(size_t(registers) * 4, 0.0f);
        for (UINT i = 0; i < registers; ++i)
            data[size_t(i) * 4] = values[i];
        return Write(device, constant->registerIndex, data.data(), registers);
    }

    HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE handle, const FLOAT* vector4) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!device || !constant || !vector4 || constant->set != RegisterSet::Float)
            return D3DERR_INVALIDCALL;
        return Write(device, constant->registerIndex, vector4, 1);
    }

    // A matrix constant takes the transpose in its registers (one column a
    // register), as shaders multiply a row vector by it.
    HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE handle, const D3DMATRIX* matrix) override
    {
        const ShaderConstant* constant = Find(handle);
        if (!device || !constant || !matrix || constant->set != RegisterSet::Float)
            return D3DERR_INVALIDCALL;
        float columns[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                columns[c * 4 + r] = matrix->m[r][c];
        return Write(device, constant->registerIndex, columns, std::min<UINT>(4, constant->registerCount));
    }

private:
    const ShaderConstant* Find(const char* name) const
    {
        if (!name)
            return nullptr;
        for (const ShaderConstant& constant : m_constants)
            if (constant.name == name)
                return &constant;
        return nullptr;
    }

    HRESULT Write(IDirect3DDevice9* device, UINT start, const float* data, UINT count)
    {
        return m_pixel ? device->SetPixelShaderConstantF(start, data, count)
                       : device->SetVertexShaderConstantF(start, data, count);
    }

    std::vector<ShaderConstant> m_constants;
    bool m_pixel;
    std::vector<DWORD> m_function;
};

bool ParseProfile(const char* profile, DWORD* version)
{
    if (!profile || std::strlen(profile) != 6 || profile[1] != 's' || profile[2] != '_' || profile[4] != '_')
        return false;
    const DWORD major = DWORD(profile[3] - '0'), minor = DWORD(profile[5] - '0');
    if (major < 1 || major > 3 || minor > 4)
        return false;
    if (profile[0] == 'v')
        *version = D3DVS_VERSION(major, minor);
    else if (profile[0] == 'p')
        *version = D3DPS_VERSION(major, minor);
    else
        return false;
    return true;
}

// Takes the "#pragma register" lines out of the text (leaving empty lines,
// so that line numbers hold) into the constants.
bool ExtractConstants(std::string& text, std::vector<ShaderConstant>* constants, std::string* error)
{
    std::istringstream in(text);
    std::string line, out;
    int number = 0;
    static const std::regex pragma(R"(^\s*#\s*pragma\s+register\s+(\w+)\s+([cibs])(\d+)(\s+(\d+))?\s*$)");
    static const std::regex anyRegisterPragma(R"(^\s*#\s*pragma\s+register\b.*)");
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        // Only a line naming a pragma can match either pattern.
        const bool named = line.find("pragma") != std::string::npos;
        if (named && std::regex_match(line, match, pragma)) {
            ShaderConstant constant;
            constant.name = match[1];
            const char set = match[2].str()[0];
            constant.set = set == 'c' ? RegisterSet::Float : set == 'i' ? RegisterSet::Int
                         : set == 'b' ? RegisterSet::Bool : RegisterSet::Sampler;
            constant.registerIndex = UINT(std::stoul(match[3]));
            constant.registerCount = match[5].matched ? UINT(std::stoul(match[5])) : 1;
            constants->push_back(constant);
            out += "\n";
        } else if (named && std::regex_match(line, anyRegisterPragma)) {
            *error = "(" + std::to_string(number) + "): malformed register pragma: " + line + "\n";
            return false;
        } else {
            out += line + "\n";
        }
    }
    text = out;
    return true;
}

class SphereMesh final : public Referenced<ID3DXMesh> {
public:
    SphereMesh(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vertices, IDirect3DIndexBuffer9* indices,
               DWORD vertexCount, DWORD faceCount)
        : m_device(device), m_vertices(vertices), m_indices(indices), m_vertexCount(vertexCount), m_faceCount(faceCount)
    {
        m_device->AddRef();
    }
    ~SphereMesh() override
    {
        m_vertices->Release();
        m_indices->Release();
        m_device->Release();
    }
    DWORD GetNumFaces() override { return m_faceCount; }
    DWORD GetNumVertices() override { return m_vertexCount; }
    DWORD GetFVF() override { return D3DFVF_XYZ | D3DFVF_NORMAL; }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override
    {
        m_vertices->AddRef();
        *buffer = m_vertices;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override
    {
        m_indices->AddRef();
        *buffer = m_indices;
        return D3D_OK;
    }
    HRESULT DrawSubset(DWORD attribute) override
    {
        if (attribute != 0)
            return D3D_OK;
        m_device->SetFVF(GetFVF());
        m_device->SetStreamSource(0, m_vertices, 0, 24);
        m_device->SetIndices(m_indices);
        return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertexCount, 0, m_faceCount);
    }

private:
    IDirect3DDevice9* m_device;
    IDirect3DVertexBuffer9* m_vertices;
    IDirect3DIndexBuffer9* m_indices;
    DWORD m_vertexCount;
    DWORD m_faceCount;
};

} // namespace

// Compiles the text on the calling thread's device context, if it has one.
static bool CompilesOnCurrentContext(const ShaderSource& source, std::string* log)
{
    Device* device = CurrentDevice();
    if (!device || !device->Programs())
        return true;
    DeviceCall call(device, "D3DXCompileShader");
    const std::string text = ShaderProgramText(source, nullptr, device->ClipControl(), true);
    const GLuint shader = CompileShader(source.IsPixel() ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text, log);
    glDeleteShader(shader);
    return shader != 0;
}

} // namespace gfx

HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude*,
                          const char* function, const char* profile, DWORD, ID3DXBuffer** shader,
                          ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    using namespace gfx;
    if (errors)
        *errors = nullptr;
    if (shader)
        *shader = nullptr;
    if (constants)
        *constants = nullptr;
    if (!source || !function || !shader)
        return D3DERR_INVALIDCALL;
    ShaderSource compiled;
    std::string error;
    if (!ParseProfile(profile, &compiled.version))
        error = std::string("unknown profile ") + (profile ? profile : "(null)") + "\n";
    compiled.entry = function;
    std::string text(source, length);
    if (error.empty() && ExtractConstants(text, &compiled.constants, &error)) {
        std::string prefix;
        for (const D3DXMACRO* define = defines; define && define->Name; ++define)
            prefix += std::string("#define ") + define->Name + " " + (define->Definition ? define->Definition : "") + "\n";
        compiled.text = prefix + text;
        const std::regex entry("\\bvoid\\s+" + std::string(function) + "\\s*\\(\\s*\\)");
        if (!std::regex_search(compiled.text, entry))
            error = "entry point " + std::string(function) + " not found\n";
        else if (!CompilesOnCurrentContext(compiled, &error) && error.empty())
            error = "does not compile\n";
    }
    if (!error.empty()) {
        if (errors)
            *errors = TextBuffer(error);
        return E_FAIL;
    }
    std::vector<DWORD> tokens = EncodeShaderFunction(compiled);
    std::vector<uint8_t> bytes(tokens.size() * 4);
    std::memcpy(bytes.data(), tokens.data(), bytes.size());
    *shader = new Buffer(std::move(bytes));
    if (constants)
        *constants = new ConstantTable(compiled.constants, compiled.IsPixel(), tokens);
    return D3D_OK;
}

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** constants)
{
    using namespace gfx;
    if (!constants)
        return D3DERR_INVALIDCALL;
    *constants = nullptr;
    ShaderSource source;
    UINT count = 0;
    if (!DecodeShaderFunction(function, &source, &count))
        return D3DERR_INVALIDCALL;
    *constants = new ConstantTable(source.constants, source.IsPixel(), std::vector<DWORD>(function, function + count));
    return D3D_OK;
}

HRESULT D3DXCreateSphere(IDirect3DDevice9* device, FLOAT radius, UINT slices, UINT stacks, ID3DXMesh** mesh,
                         ID3DXBuffer** adjacency)
{
    if (adjacency)
        *adjacency = nullptr;
    if (!device || !mesh || radius < 0.0f || slices < 2 || stacks < 2)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const DWORD vertexCount = slices * (stacks - 1) + 2;
    const DWORD faceCount = 2 * slices * (stacks - 1);
    if (vertexCount > 0xFFFF)
        return D3DERR_INVALIDCALL;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    if (FAILED(device->CreateVertexBuffer(vertexCount * 24, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL,
                                          D3DPOOL_MANAGED, &vertices, nullptr)))
        return D3DERR_OUTOFVIDEOMEMORY;
    if (FAILED(device->CreateIndexBuffer(faceCount * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                                         nullptr))) {
        vertices->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    float* v = nullptr;
    WORD* i = nullptr;
    vertices->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    auto put = [&](float x, float y, float z) {
        *v++ = x * radius;
        *v++ = y * radius;
        *v++ = z * radius;
        *v++ = x;
        *v++ = y;
        *v++ = z;
    };
    const double pi = 3.14159265358979323846;
    put(0, 0, 1);
    for (UINT stack = 1; stack < stacks; ++stack) {
        const double phi = pi * stack / stacks;
        for (UINT slice = 0; slice < slices; ++slice) {
            const double theta = 2 * pi * slice / slices;
            put(float(std::sin(phi) * std::cos(theta)), float(std::sin(phi) * std::sin(theta)), float(std::cos(phi)));
        }
    }
    put(0, 0, -1);
    vertices->Unlock();
    indices->Lock(0, 0, reinterpret_cast<void**>(&i), 0);
    const WORD south = WORD(vertexCount - 1);
    for (UINT slice = 0; slice < slices; ++slice) {
        const WORD next = WORD((slice + 1) % slices);
        *i++ = 0;
        *i++ = WORD(1 + slice);
        *i++ = WORD(1 + next);
    }
    for (UINT stack = 0; stack + 2 < stacks; ++stack)
        for (UINT slice = 0; slice < slices; ++slice) {
            const WORD a = WORD(1 + stack * slices + slice), b = WORD(1 + stack * slices + (slice + 1) % slices);
            const WORD c = WORD(a + slices), d = WORD(b + slices);
            *i++ = a;
            *i++ = c;
            *i++ = b;
            *i++ = b;
            *i++ = c;
            *i++ = d;
        }
    const WORD last = WORD(1 + (stacks - 2) * slices);
    for (UINT slice = 0; slice < slices; ++slice) {
        *i++ = south;
        *i++ = WORD(last + (slice + 1) % slices);
        *i++ = WORD(last + slice);
    }
    indices->Unlock();
    *mesh = new gfx::SphereMesh(device, vertices, indices, vertexCount, faceCount);
    return D3D_OK;
}
