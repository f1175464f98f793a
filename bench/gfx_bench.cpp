// Draw calls and state changes per second through the graphics device
// layer, against a plain OpenGL program that makes the same draws and
// state changes itself, headless (EGL surfaceless on Mesa) in the same run.
//
// Each frame draws n small textured, vertex-coloured triangles from one
// vertex buffer into a 256 x 256 target, one draw call each; the "state"
// variants change the world transform, the bound texture and blending
// before every draw (three state changes per draw); the "register"
// variants draw with a vertex shader of eight constant registers and write
// all eight before every draw (the plain program: eight uniform vectors). Every frame ends by
// reading the target back, so both sides finish their work inside the
// timing. The layer's device is multithreaded and held by the drawing
// thread, as a render thread holds it.
//
// The process opens a context through the layer before anything runs, as
// a game does, so both sides find the C heap keeping the software
// rasteriser's per-frame memory (platform/gfx/gl_context.h) whichever runs
// first.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include "bench/gl_reference.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/d3dx9.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/gl_context.h"

namespace {

// Both scenes draw into and read back a square of this side, so they handle the same number of
// pixels.
constexpr int kSide = 256;

// The 24 bytes (12 position, 4 colour, 8 texture coordinates) have no padding. The layer's SetFVF
// flags and the offsets given to glVertexAttribPointer both describe this order, so a change here
// needs a change in both.
struct Vertex {
    float x, y, z;
    uint32_t color;  // D3DCOLOR: bytes blue, green, red, alpha
    float u, v;
};

// n triangles spread over the target in clip space.
std::vector<Vertex> Triangles(int n)
{
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        // A grid of 32 columns and 32 rows in steps of 1/16: i = 33 sits at (-0.9375, -0.9375).
        // After 1,024 triangles the places repeat, so larger counts draw over earlier ones.
        const float x = float(i % 32) / 16.0f - 1.0f;
        const float y = float((i / 32) % 32) / 16.0f - 1.0f;
        // The product wraps as unsigned arithmetic and the shift binds before the OR, so the upper
        // 24 bits become the colour under a full alpha: i = 1 gives 0x9E3779B1 and so 0xFF9E3779.
        const uint32_t color = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
        // The legs of 0.06 are a little shorter than the 0.0625 grid step, so neighbours do not
        // touch; on a 256-pixel side that is about 7.7 pixels.
        vertices.push_back({x, y, 0.5f, color, 0.0f, 0.0f});
        vertices.push_back({x, y + 0.06f, 0.5f, color, 0.0f, 1.0f});
        vertices.push_back({x + 0.06f, y, 0.5f, color, 1.0f, 0.0f});
    }
    return vertices;
}

// A world transform that moves by a little each draw (row vectors).
void World(int i, float* matrix)
{
    std::memset(matrix, 0, 16 * sizeof(float));
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    // With row vectors the x translation stands in the last row. It runs from 0 to 0.006, less
    // than a pixel, and differs from one draw to the next, so no write repeats the value before
    // it.
    matrix[12] = float(i % 7) * 0.001f;
}

// What a frame changes before each draw.
enum class Change { kNothing, kState, kRegisters };

// Eight registers of draw i: three world rows, a colour scale and four
// colour terms (the last three zero).
void Registers(int i, float* registers)
{
    std::memset(registers, 0, 32 * sizeof(float));
    // Each register is a row whose dot product with the position gives one coordinate. The
    // translation therefore sits in the fourth element of the first row, not at index 12 as in
    // World.
    registers[0] = registers[5] = registers[10] = 1.0f;
    registers[3] = float(i % 7) * 0.001f;
    // Floats 12 to 15 are the fourth register. The scale steps through 1.0, 0.9, 0.8, 0.7 and 0.6,
    // alpha included.
    for (int c = 0; c < 4; ++c)
        registers[12 + c] = 1.0f - float(i % 5) * 0.1f;
}

const uint32_t kTexels[2][4] = {{0xFFFFFFFF, 0xFF808080, 0xFF808080, 0xFFFFFFFF},
                                {0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF}};

// ---------------------------------------------------------------------------
// Through the layer.

class LayerScene {
public:
    // Creates the device and all resources before timing starts. An early return leaves m_ready
    // false, which Run tests before it draws a frame.
    explicit LayerScene(int n) : m_count(n)
    {
        m_direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!m_direct3d)
            return;
        D3DPRESENT_PARAMETERS present{};
        present.BackBufferWidth = kSide;
        present.BackBufferHeight = kSide;
        present.BackBufferFormat = D3DFMT_A8R8G8B8;
        present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        present.Windowed = TRUE;
        if (FAILED(m_direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &present,
                                            &m_device)))
            return;
        // Paired with the call in the destructor that passes false just before the device is
        // released.
        gfx::HoldContext(m_device, true);
        const std::vector<Vertex> vertices = Triangles(n);
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_buffer, nullptr);
        void* data = nullptr;
        // An offset and size of zero lock the whole buffer.
        m_buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), bytes);
        m_buffer->Unlock();
        for (int t = 0; t < 2; ++t) {
            m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_textures[t], nullptr);
            D3DLOCKED_RECT locked{};
            m_textures[t]->LockRect(0, &locked, nullptr, 0);
            // Copied row by row, because the pitch of a locked texture may be larger than the 8
            // bytes of two texels.
            for (int row = 0; row < 2; ++row)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, &kTexels[t][row * 2], 8);
            m_textures[t]->UnlockRect(0);
        }
        // GetRenderTargetData needs a system-memory surface of the same size and format as the
        // target.
        m_device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_copy, nullptr);
        // This call adds a reference to the surface, which the destructor gives back.
        m_device->GetRenderTarget(0, &m_target);
        m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        m_device->SetStreamSource(0, m_buffer, 0, sizeof(Vertex));
        // With lighting on, the fixed-function path would compute colours from lights and
        // materials instead of taking those in the vertices.
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
        // The blend factors are set once; Frame only switches blending on and off.
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Texture times vertex colour, the same product that the pixel shader in MakeShaders
        // computes.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTexture(0, m_textures[0]);
        m_ready = MakeShaders();
    }
    ~LayerScene()
    {
        // The constructor may have stopped before there was a device. Otherwise shaders, texture
        // and stream are unbound first, then the scene's own references are dropped, and the
        // device goes after everything made from it.
        if (m_device) {
            m_device->SetVertexShader(nullptr);
            m_device->SetPixelShader(nullptr);
            if (m_vertexShader)
                m_vertexShader->Release();
            if (m_pixelShader)
                m_pixelShader->Release();
            m_device->SetTexture(0, nullptr);
            m_device->SetStreamSource(0, nullptr, 0, 0);
            for (IDirect3DTexture9* texture : m_textures)
                if (texture)
                    texture->Release();
            if (m_buffer)
                m_buffer->Release();
            if (m_copy)
                m_copy->Release();
            if (m_target)
                m_target->Release();
            gfx::HoldContext(m_device, false);
            m_device->Release();
        }
        if (m_direct3d)
            m_direct3d->Release();
    }
    bool Ready() const { return m_ready; }

    void Frame(Change change)
    {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_device->BeginScene();
        const bool shaders = change == Change::kRegisters;
        // Null shaders select the fixed-function path, which uses the world transform and texture
        // stages; the register variant replaces both stages of that path.
        m_device->SetVertexShader(shaders ? m_vertexShader : nullptr);
        m_device->SetPixelShader(shaders ? m_pixelShader : nullptr);
        float world[16];
        float registers[32];
        for (int i = 0; i < m_count; ++i) {
            if (change == Change::kState) {
                World(i, world);
                m_device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(world));
                // The texture alternates on each draw, while blending follows the second bit: off
                // for draws 0 and 1, on for 2 and 3. The call is still made before each draw,
                // which keeps the count at three changes.
                m_device->SetTexture(0, m_textures[i & 1]);
                m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i & 2) ? TRUE : FALSE);
            } else if (shaders) {
                Registers(i, registers);
                // Starts at c4 because the shader declares its eight registers there and reads
                // vc[4] to vc[11]; the count is in registers of four floats, not in floats.
                m_device->SetVertexShaderConstantF(4, registers, 8);
            }
            // Each triangle has its own three vertices, so draw i starts at vertex i * 3.
            m_device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(i) * 3, 1);
        }
        m_device->EndScene();
        // The copy to system memory needs the finished picture, so the frame cannot end with
        // drawing still outstanding.
        m_device->GetRenderTargetData(m_target, m_copy);
    }

private:
    // Compiles each source and creates a shader from the result. The code buffer can be released
    // straight afterwards, as the device keeps what it needs.
    bool MakeShaders()
    {
        // The last four registers are zero and leave the colour as it is, but adding them means
        // that all eight registers written are also read.
        static const char* const vertex = R"(
#pragma register gRegisters c4 8
void VS() {
    vec4 p = vec4(in_POSITION0.xyz, 1.0);
    o_POSITION = vec4(dot(p, vc[4]), dot(p, vc[5]), dot(p, vc[6]), 1.0);
    v_COLOR0 = in_COLOR0 * vc[7] + vc[8] + vc[9] + vc[10] + vc[11];
    v_TEXCOORD0 = in_TEXCOORD0;
})";
        static const char* const pixel = R"(
uniform sampler2D s0;
void PS() { oC0 = v_COLOR0 * texture(s0, v_TEXCOORD0.xy); })";
        ID3DXBuffer* code = nullptr;
        if (FAILED(D3DXCompileShader(vertex, UINT(std::strlen(vertex)), nullptr, nullptr, "VS", "vs_2_0", 0, &code,
                                     nullptr, nullptr)))
            return false;
        m_device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_vertexShader);
        code->Release();
        if (FAILED(D3DXCompileShader(pixel, UINT(std::strlen(pixel)), nullptr, nullptr, "PS", "ps_2_0", 0, &code,
                                     nullptr, nullptr)))
            return false;
        m_device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_pixelShader);
        code->Release();
        return m_vertexShader && m_pixelShader;
    }

    int m_count;
    bool m_ready = false;
    IDirect3D9* m_direct3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DVertexBuffer9* m_buffer = nullptr;
    IDirect3DTexture9* m_textures[2] = {nullptr, nullptr};
    IDirect3DSurface9* m_target = nullptr;
    IDirect3DSurface9* m_copy = nullptr;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
};

// ---------------------------------------------------------------------------
// The same frame in plain OpenGL.

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform mat4 world;
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = world * vec4(position, 1.0);
    vColor = color;
    vUv = uv;
})";

// The same arithmetic as the layer's register shader, with registers[0] to registers[7] in the
// place of vc[4] to vc[11]; keep the two in step or the variants stop being comparable.
const char* const kRegisterVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform vec4 registers[8];
out vec4 vColor;
out vec2 vUv;
void main() {
    vec4 p = vec4(position, 1.0);
    gl_Position = vec4(dot(p, registers[0]), dot(p, registers[1]), dot(p, registers[2]), 1.0);
    vColor = color * registers[3] + registers[4] + registers[5] + registers[6] + registers[7];
    vUv = uv;
})";


// Owns its own EGL context and the objects in it, and draws the same vertices, texels and per-draw
// values as LayerScene.
class GLScene {
public:
    explicit GLScene(int n) : m_count(n)
    {
        m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        // Asking without a display returns the client extensions, or null where EGL does not
        // support that query, hence the test. If the surfaceless platform is not there, the
        // default display is used.
        const char* clients = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (clients && std::strstr(clients, "EGL_MESA_platform_surfaceless")) {
            auto platformDisplay =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (platformDisplay)
                m_display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        // The API has to be bound before the context is created, since EGL otherwise makes an
        // OpenGL ES context.
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // No config and no surfaces are needed, because drawing goes to a framebuffer object.
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return;

        // A context without a surface has no usable default framebuffer, so a renderbuffer serves
        // as the colour target. It stays bound for both drawing and reading.
        glGenFramebuffers(1, &m_framebuffer);
        glGenRenderbuffers(1, &m_color);
        glBindRenderbuffer(GL_RENDERBUFFER, m_color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSide, kSide);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
        glViewport(0, 0, kSide, kSide);

        m_program = bench_gl::TexturedProgram(kVertexShader);
        // glUniform1i writes to the program in use, so each program is made current before its
        // sampler is pointed at texture unit 0.
        glUseProgram(m_program);
        m_worldLocation = glGetUniformLocation(m_program, "world");
        glUniform1i(glGetUniformLocation(m_program, "picture"), 0);
        m_registerProgram = bench_gl::TexturedProgram(kRegisterVertexShader);
        glUseProgram(m_registerProgram);
        m_registersLocation = glGetUniformLocation(m_registerProgram, "registers");
        glUniform1i(glGetUniformLocation(m_registerProgram, "picture"), 0);
        // Back to the first program, because the identity matrix below is written to whichever
        // program is current.
        glUseProgram(m_program);

        const std::vector<Vertex> vertices = Triangles(n);
        // The core profile draws nothing without a vertex array object; it also records the
        // attribute set-up that follows, so Frame need not repeat it.
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        // The size GL_BGRA puts the blue-first bytes of the colour into red, green, blue, alpha
        // order. OpenGL accepts it for unsigned bytes only when they are normalised, hence
        // GL_TRUE.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, color)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));

        glGenTextures(2, m_textures);
        for (int t = 0; t < 2; ++t) {
            glBindTexture(GL_TEXTURE_2D, m_textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, kTexels[t]);
            // The default minifying filter expects mipmaps, and with level 0 alone the texture
            // would be incomplete and not sample its texels.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // World(0) has no translation, so this is the identity that the plain draws keep for the
        // whole run; an unset uniform would be all zeros and collapse the triangles.
        float identity[16];
        World(0, identity);
        glUniformMatrix4fv(m_worldLocation, 1, GL_FALSE, identity);
        // Sized once here, so that reading back allocates nothing inside the timing.
        m_pixels.resize(size_t(kSide) * kSide);
        // OpenGL holds an error until it is asked for, so this one query covers the set-up calls
        // above.
        m_ready = glGetError() == GL_NO_ERROR;
    }
    ~GLScene()
    {
        // Without a context there are no OpenGL objects to delete. With one, they are deleted
        // while it is still current, and only then is it let go and destroyed.
        if (m_context == EGL_NO_CONTEXT)
            return;
        glDeleteTextures(2, m_textures);
        glDeleteBuffers(1, &m_buffer);
        glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteProgram(m_program);
        glDeleteProgram(m_registerProgram);
        glDeleteRenderbuffers(1, &m_color);
        glDeleteFramebuffers(1, &m_framebuffer);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    bool Ready() const { return m_ready; }

    void Frame(Change change)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Chosen once per frame, as all its draws use the same program; the uniforms set below
        // belong to the program chosen here.
        glUseProgram(change == Change::kRegisters ? m_registerProgram : m_program);
        float world[16];
        float registers[32];
        for (int i = 0; i < m_count; ++i) {
            if (change == Change::kRegisters) {
                Registers(i, registers);
                // The count is eight vectors, which takes all 32 floats.
                glUniform4fv(m_registersLocation, 8, registers);
            }
            if (change == Change::kState) {
                World(i, world);
                // The layer's row-vector matrix read column by column is the
                // column-vector matrix of the same transform.
                glUniformMatrix4fv(m_worldLocation, 1, GL_FALSE, world);
                // The same pattern of textures and blending as in LayerScene::Frame, so both sides
                // make the same changes at the same draws.
                glBindTexture(GL_TEXTURE_2D, m_textures[i & 1]);
                if (i & 2)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            glDrawArrays(GL_TRIANGLES, i * 3, 3);
        }
        // Reading into client memory waits until the draws are done, the counterpart of
        // GetRenderTargetData in the layer's frame.
        glReadPixels(0, 0, kSide, kSide, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());
    }

private:
    int m_count;
    bool m_ready = false;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_framebuffer = 0, m_color = 0, m_program = 0, m_registerProgram = 0, m_vertexArray = 0, m_buffer = 0;
    GLuint m_textures[2] = {0, 0};
    GLint m_worldLocation = -1, m_registersLocation = -1;
    std::vector<uint32_t> m_pixels;
};

template <class Scene>
void Run(benchmark::State& state, Change change)
{
    const int n = int(state.range(0));
    // The scene is built and destroyed outside the loop, so device, shaders and buffers do not
    // count towards the frame time.
    Scene scene(n);
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    for (auto _ : state)
        scene.Frame(change);
    // kIsRate divides the total by the run's time: 50 frames of 1,000 draws in one second show as
    // 50,000 draws/s.
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
    // Three changes per draw: transform, texture and blending. The other variants leave this
    // counter out.
    if (change == Change::kState)
        state.counters["changes/s"] =
            benchmark::Counter(double(state.iterations()) * n * 3, benchmark::Counter::kIsRate);
}

// Each pair runs the same change through both scene types, so a layer result is to be read against
// the GL result of the same variant and count.
void BM_LayerDraws(benchmark::State& state) { Run<LayerScene>(state, Change::kNothing); }
void BM_GLDraws(benchmark::State& state) { Run<GLScene>(state, Change::kNothing); }
void BM_LayerStateChanges(benchmark::State& state) { Run<LayerScene>(state, Change::kState); }
void BM_GLStateChanges(benchmark::State& state) { Run<GLScene>(state, Change::kState); }
void BM_LayerRegisterDraws(benchmark::State& state) { Run<LayerScene>(state, Change::kRegisters); }
void BM_GLRegisterDraws(benchmark::State& state) { Run<GLScene>(state, Change::kRegisters); }

BENCHMARK(BM_LayerDraws)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLDraws)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerStateChanges)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLStateChanges)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerRegisterDraws)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLRegisterDraws)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Comes before the library is initialised, so it precedes any benchmark, whichever ones the
    // command line selects.
    gfx::GLContext::CreateHeadless();
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program with 1 instead of running with settings the caller did
    // not intend.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
