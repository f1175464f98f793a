// Frames per second and draw calls per second of the two renderers, the
// fixed-function Quellin and the shader renderer Sorvane, drawing the same
// synthetic scene headless (EGL surfaceless on Mesa), against a plain
// OpenGL program drawing the same triangles with the same number of draw
// calls in the same run.
//
// The scene: N lit objects (stream meshes of 128 triangles, one draw each)
// spread over textured materials, under M directional lights, two particle
// emitters of 4,096 particles each (one draw each, their squares rebuilt
// every frame) and 20 text frames of one line in a real font (one draw
// each). Two families: up to 5,000 objects over 1 or 8 materials of their
// own textures at 640 x 480 and 1280 x 720; and the draw submission, 500
// to 20,000 objects over 50 materials sharing 20 textures at 1280 x 720
// and at 16 x 16, once more with meshes of two triangles (where the
// rasteriser's share of a draw is least). On the renderers' side all of
// it is one engine scene (a camera, the objects, lights and emitters
// linked under it, the text frames as its foreground frames), handed over
// to the twins and drawn by the scene twin as a game's frame draws it:
// sector gathering and culling, lights, buckets, emitters, then the
// foreground frames. The plain program uploads the same particle squares
// and draws the same triangles with a shader lighting them by the same
// lights, its objects sorted by material (one texture bind and colour per
// material), and the same glyph quads from the same atlas, issuing as
// many draw calls per frame as Quellin's statistics counted for that scene
// (plus one per text frame, which the frame twins do not count). Every
// side ends every frame by reading the picture back, so each finishes its
// work inside the timing.
//
// Apart from the frames, each run reports the time to open the side
// (renderer started, scene's twins made; the plain side's context,
// programs and buffers) and the time of its first frame, in which the
// renderers compile the shaders they have not made yet. On a loaded
// machine, run with LP_NUM_THREADS=0: Mesa then rasterises on the calling
// thread, and the CPU time column is each side's whole work.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/gl_reference.h"
#include "engine/Halvek.h"
#include "platform/gfx/gl_context.h"
#include "renderers/d3d9/dx_particle_emitter.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/fixed/dxns_sdk.h"
#include "renderers/shader/dxs_sdk.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/support/silent_log.h"

namespace {

constexpr int kGrid = 8;                                 // quads per mesh side: 128 triangles
constexpr int kParticles = qzcDxParticleEmitter::kCapacity;
constexpr int kEmitters = 2;
constexpr int kTextFrames = 20;
constexpr float kSpacing = 12.0f;
constexpr float kMeshSide = 10.0f;
constexpr uint32_t kClear = 0xFF203040u;
constexpr int kSide = 71;  // places per row: room for 5,041 objects
constexpr int kTextureSide = 16;
constexpr uint32_t kClearColorAndDepth = 0x10 | 0x4;  // the scene's clear flags

struct Vec3 {
    double x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Unit(Vec3 a)
{
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// What both sides draw: object places, light directions, camera, particles.
struct Scene {
    int objects = 0;
    int lights = 0;
    int width = 0;
    int height = 0;
    int materials = 1;
    int textures = 1;
    int side = 0;  // objects per row
    int grid = kGrid;  // quads per mesh side
    D3DMATRIX view{};
    D3DMATRIX projection{};

    // n objects over k materials sharing t textures; a ground of s x s
    // places; meshes of g x g quads.
    Scene(int n, int m, int w, int h, int k, int t, int s, int g)
        : objects(n), lights(m), width(w), height(h), materials(k), textures(t), grid(g)
    {
        // A fixed ground of side x side places that the camera shows
        // whole: more objects fill more of it, the view stays the same.
        side = s;
        const double extent = side * kSpacing;
        const Vec3 at{extent / 2.0, extent / 2.0, 0.0};
        const Vec3 eye = Eye3();
        // Left-handed look-at with the engine's z up.
        const Vec3 z = Unit(Sub(at, eye));
        const Vec3 x = Unit(Cross({0.0, 0.0, 1.0}, z));
        const Vec3 y = Cross(z, x);
        const Vec3 axes[3] = {x, y, z};
        for (int c = 0; c < 3; ++c) {
            view.m[0][c] = float(axes[c].x);
            view.m[1][c] = float(axes[c].y);
            view.m[2][c] = float(axes[c].z);
            view.m[3][c] = float(-Dot(axes[c], eye));
        }
        view.m[3][3] = 1.0f;
        const double f = 1.0 / std::tan(3.14159265358979 / 6.0), zn = 1.0, zf = 10000.0;
        projection.m[0][0] = float(f * h / w);
        projection.m[1][1] = float(f);
        projection.m[2][2] = float(zf / (zf - zn));
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = float(-zn * zf / (zf - zn));
    }
    int MeshTriangles() const { return grid * grid * 2; }
    Vec3 Eye3() const
    {
        const double extent = side * kSpacing;
        return {extent / 2.0, -extent * 0.35, extent * 0.9};
    }
    qzsPoint3f Eye() const
    {
        const Vec3 e = Eye3();
        return qzsPoint3f(float(e.x), float(e.y), float(e.z));
    }
    qzsPoint3f ObjectPlace(int i) const
    {
        return qzsPoint3f(float(i % side) * kSpacing, float(i / side) * kSpacing, 0.0f);
    }
    // Object i's material, material k's colour and texture, and texture
    // t's pixels (a checker of two shades of its own hue, A8R8G8B8 rows
    // from the top; up to 20 hues).
    int MaterialOf(int i) const { return i % materials; }
    int TextureOf(int k) const { return k % textures; }
    static Vec3 Diffuse(int k)
    {
        const double f = std::fmod(k * 0.37, 1.0);
        return {0.5 + 0.4 * f, 0.8 - 0.4 * f, 0.4 + 0.15 * (k % 3)};
    }
    static std::vector<uint32_t> TexturePixels(int t)
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kTextureSide; ++y)
            for (int x = 0; x < kTextureSide; ++x) {
                const uint32_t shade = ((x / 4 + y / 4) % 2) ? 255u : 160u;
                const uint32_t r = shade, g = shade * uint32_t(1 + t % 5) / 6u;
                const uint32_t b = shade * uint32_t(1 + t / 5 % 4) / 5u;
                pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
            }
        return pixels;
    }
    // Text frame i: its bounds (fractions of the picture) and its line.
    static qzsRect TextBounds(int i) { return qzsRect(0.02f, 0.05f + 0.045f * i, 0.7f, 0.09f + 0.045f * i); }
    static std::string TextLine(int i) { return "Frame " + std::to_string(i) + ": 1234 objects, 60.0 fps"; }
    // Light i's direction (where it shines to).
    Vec3 LightDirection(int i) const
    {
        const double a = 0.7 + i * 0.8;
        return Unit({std::cos(a) * 0.5, std::sin(a) * 0.5, -1.0});
    }
    // Particle k of emitter e: place, size, rotation (same values for both
    // sides; the engine emitter's pool gets them written in).
    void Particle(int e, int k, qzsPoint3f* p, float* size, uint16_t* angle) const
    {
        const double extent = side * kSpacing;
        const double t = double(k) / kParticles;
        *p = qzsPoint3f(float(extent * (0.25 + 0.5 * t)), float(extent * (0.3 + 0.4 * std::fmod(t * 37.0, 1.0))),
                        float(2.0 + e * 4.0 + 3.0 * std::fmod(t * 11.0, 1.0)));
        *size = 2.0f + float(k % 3);
        *angle = uint16_t(k * 977);
    }
};

// The mesh's corners in its own space: a kMeshSide square of grid x grid
// quads at z 0.
void MeshGrid(int grid, std::vector<qzsPoint3f>* vertices, std::vector<uint16_t>* indices)
{
    for (int y = 0; y <= grid; ++y)
        for (int x = 0; x <= grid; ++x)
            vertices->push_back(qzsPoint3f(kMeshSide * x / grid, kMeshSide * y / grid, 0.0f));
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            const auto a = uint16_t(y * (grid + 1) + x);
            const auto b = uint16_t(a + 1), c = uint16_t(a + grid + 1), d = uint16_t(c + 1);
            for (uint16_t index : {a, b, c, c, b, d})
                indices->push_back(index);
        }
}

// ---------------------------------------------------------------------------
// Through a renderer.

// A renderer's entry, started and released in-process.
struct Renderer {
    qzEcode (*init)(const qzsGfxInfo& settings);
    void (*release)();
};
const Renderer kQuellin{qzDxnsInitRenderer, qzDxnsReleaseRenderer};
const Renderer kSorvane{qzDxsInitRenderer, qzDxsReleaseRenderer};

class EngineScene {
public:
    EngineScene(const Scene& scene, const Renderer& renderer) : m_scene(scene), m_renderer(renderer)
    {
        qzInitSDK(&m_log);
        qzsGfxInfo settings;
        settings.flags = 0;
        settings.width = scene.width;
        settings.height = scene.height;
        if (renderer.init(settings) != qzOK || !qzGetDxGfx())
            return;
        m_gfx = qzGetDxGfx();
        m_device = m_gfx->GetDevice();

        // The scene: drawn, every colour channel written, colour and depth
        // cleared, the plain side's ambient.
        m_root = New<qzcScene>(kSceneClass);
        m_root->SetFlags(qzFlags(0x1E1u | kClearColorAndDepth));
        m_root->SetBackgroundColor(qzsColor8(kClear));
        m_root->SetAmbient(qzsColor32(0.125f, 0.125f, 0.125f));

        auto* mesh = New<qzcMeshStream>(kMeshStreamClass);
        std::vector<qzsPoint3f> vertices;
        std::vector<uint16_t> indices;
        MeshGrid(scene.grid, &vertices, &indices);
        mesh->AllocVertices(int32_t(vertices.size()));
        mesh->AllocIndices(int32_t(indices.size()));
        mesh->AllocNormals(int32_t(vertices.size() * 12));
        mesh->AllocDatas(int32_t(vertices.size() * 8));
        mesh->AllocSubMeshes(1);
        for (size_t v = 0; v < vertices.size(); ++v) {
            mesh->GetVertices()[int32_t(v)] = vertices[v];
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
            const float uv[2] = {vertices[v].x / kMeshSide, vertices[v].y / kMeshSide};
            std::memcpy(mesh->GetDatas().data() + v * 8, uv, 8);
        }
        for (size_t i = 0; i < indices.size(); ++i)
            mesh->GetIndices()[int32_t(i)] = indices[i];
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
        submesh = qzsSubmeshInfo{};
        submesh.declaration = qzSTREAM_NORMAL_T2;
        submesh.triangleCount = uint32_t(scene.MeshTriangles());
        submesh.vertexCount = uint32_t(vertices.size());
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(kMeshSide / 2, kMeshSide / 2, 0.0f), kMeshSide});

        std::vector<qzcTexture*> textures;
        for (int t = 0; t < scene.textures; ++t)
            textures.push_back(NewTexture(t));
        std::vector<qzcMaterial*> materials;
        for (int k = 0; k < scene.materials; ++k)
            materials.push_back(NewMaterial(k, textures[size_t(scene.TextureOf(k))]));
        for (int i = 0; i < scene.objects; ++i) {
            auto* object = New<qzcObject>(kObjectClass);
            object->SetMesh(mesh);
            object->GetMaterials().add(materials[size_t(scene.MaterialOf(i))]);
            object->EnableVisibility(1);
            qzsMatrix3x4 place(1.0f);
            place.setPosition(scene.ObjectPlace(i));
            object->SetXformTM(place);
            object->Link(m_root);
        }
        // Directional lights: a light's z axis points toward the light.
        for (int i = 0; i < scene.lights; ++i) {
            auto* light = New<qzcLight>(kDirectionalClass);
            const Vec3 d = scene.LightDirection(i);
            const qzsPoint3f toward(float(-d.x), float(-d.y), float(-d.z));
            light->SetXformTM(LightFrame(toward, qzsPoint3f(0.0f, 0.0f, 0.0f)));
            light->SetFlags(qzFlags(0x1u));
            light->SetColor(qzsColor32(0.5f, 0.5f, 0.5f));
            light->Link(m_root);
        }
        for (int e = 0; e < kEmitters; ++e) {
            auto* emitter = New<qzcParticleEmitter>(kEmitterClass);
            emitter->SetParticleLifeTime(1e9f, 0.0f);
            emitter->SetBlendMode(e == 0 ? 1 : 0);
            emitter->EnableVisibility(1);
            emitter->Link(m_root);
            m_emitters.push_back(emitter);
        }
        // The camera: placed at the plain side's eye, its device view and
        // projection the plain side's (the engine's camera looks down its
        // -z axis; its field of view is the horizontal one).
        auto* camera = New<qzcCamera>(kCameraClass);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(0u));
        camera->SetFov(float(2.0 * std::atan(1.0 / scene.projection.m[0][0])));
        camera->SetAspectRatio(float(scene.width) / float(scene.height));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(10000.0f);
        qzsMatrix3x4 eye(1.0f);
        for (int r = 0; r < 3; ++r) {
            const float sign = r == 2 ? -1.0f : 1.0f;
            eye.setRow(r, qzsPoint3f(sign * scene.view.m[0][r], sign * scene.view.m[1][r], sign * scene.view.m[2][r]));
        }
        eye.setPosition(scene.Eye());
        camera->SetNodeTM(eye);
        m_root->AddCamera(camera);

        qzsCreateFontParam param;
        param.faceName = "DejaVu Sans";
        param.size = 16;
        qzcTextureFont* font = qzCreateFont(param, 1);
        if (!font)
            return;
        Hold(font);
        for (int i = 0; i < kTextFrames; ++i) {
            auto* frame = New<qzcFrameText>(kTextClass);
            const qzsRect bounds = Scene::TextBounds(i);
            frame->SetBounds(qzsAABB(qzsPoint3f(bounds.x0, bounds.y0, 1.0f), qzsPoint3f(bounds.x1, bounds.y1, 1.0f)));
            frame->SetFlags(qzFlags(qzFRAME_TRANSPARENT | qzFRAME_CHANGED));
            frame->SetTexture(font);
            qztArray<uint16_t> line;
            for (char c : Scene::TextLine(i))
                line.add(uint16_t(c));
            frame->AddText(line, qzsPoint2f(0.0f, 0.0f), 1.0f, qzsColor8(255, 255, 255, 255), 0);
            m_root->AddFrame(frame);
        }
        if (m_root->InitGfxRT(1, nullptr) != qzOK)
            return;
        m_opened = true;
        for (int e = 0; e < kEmitters; ++e) {
            qzcParticleEmitter* emitter = m_emitters[size_t(e)];
            if (!emitter->GetRender())
                return;
            emitter->EmitParticles(kParticles, qzsColor8(200, 150, 100, 255));
            qzsParticleVertex* pool = emitter->GetParticleArray();
            for (int k = 0; k < kParticles; ++k)
                scene.Particle(e, k, &pool[k].position, &pool[k].size, &pool[k].angle);
        }
        // World matrices brought up to date once: nothing moves afterwards.
        m_root->Update(1);
        m_device->CreateOffscreenPlainSurface(UINT(scene.width), UINT(scene.height), D3DFMT_A8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &m_copy, nullptr);
        m_ready = m_copy != nullptr && m_root->GetRender() != nullptr;
    }
    ~EngineScene()
    {
        if (m_copy)
            m_copy->Release();
        if (m_opened)
            m_root->ReleaseGfxRT(1, nullptr);
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            (*it)->Release();
        if (m_gfx)
            m_renderer.release();
        qzReleaseSDK();
    }
    bool Ready() const { return m_ready; }
    // Draw calls: those the renderer's statistics count (meshes, emitters),
    // and one per text frame (the frame twins leave the statistics alone).
    uint32_t DrawCalls() const { return m_gfx->GetStat()->drawCalls + m_textDraws; }
    // The share of the last picture's pixels not of the clear colour.
    double Covered()
    {
        D3DLOCKED_RECT locked{};
        if (FAILED(m_copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return 0.0;
        size_t drawn = 0;
        for (int y = 0; y < m_scene.height; ++y)
            for (int x = 0; x < m_scene.width; ++x)
                drawn += (static_cast<const uint32_t*>(locked.pBits)[size_t(y) * size_t(locked.Pitch) / 4 + size_t(x)] &
                          0xFFFFFFu) != (kClear & 0xFFFFFFu);
        m_copy->UnlockRect();
        return double(drawn) / (double(m_scene.width) * m_scene.height);
    }

    // A game's frame for the renderer: the hand-over of the whole scene to
    // its twins, the scene twin drawing it through its camera (sector,
    // lights, buckets, emitters, then the foreground frames), the picture
    // read back.
    void Frame()
    {
        m_root->qzcBaseNode::Synchronize();
        m_gfx->SetRenderTarget(nullptr);
        m_root->GetRender()->Render(static_cast<qzcBaseNode*>(m_root));
        m_textDraws += uint32_t(kTextFrames);
        m_device->GetRenderTargetData(m_gfx->GetBackBufferSurface(), m_copy);
    }

private:
    static constexpr uint32_t kSceneClass = 8;
    static constexpr uint32_t kCameraClass = 9;
    static constexpr uint32_t kObjectClass = 12;
    static constexpr uint32_t kBitmapClass = 17;
    static constexpr uint32_t kTextureClass = 18;
    static constexpr uint32_t kDirectionalClass = 32;
    static constexpr uint32_t kMeshStreamClass = 49;
    static constexpr uint32_t kMaterialClass = 50;  // ADST1
    static constexpr uint32_t kEmitterClass = 82;
    static constexpr uint32_t kTextClass = 36;

    template <class T>
    T* New(uint32_t classId)
    {
        auto* object = static_cast<T*>(qzCreate(classId));
        Hold(object);
        return object;
    }
    void Hold(qzcReference* object)
    {
        object->AddRef();
        m_held.push_back(object);
    }
    // Texture t: a bitmap of one level, owned by the texture.
    qzcTexture* NewTexture(int t)
    {
        const std::vector<uint32_t> pixels = Scene::TexturePixels(t);
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
        bitmap->SetWidth(kTextureSide);
        bitmap->SetHeight(kTextureSide);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels.data()), int32_t(pixels.size() * 4));
        auto* texture = New<qzcTexture>(kTextureClass);
        texture->SetBitmap(bitmap);
        texture->SetName(("texture " + std::to_string(t)).c_str());
        return texture;
    }
    // Material k: lit, two-sided, its colour and that texture; diffuse
    // only (specular level 0), as the plain side lights: a material keeps
    // a specular level of 1 otherwise, and with it the renderers light a
    // specular term per light (of a black specular colour, nothing in the
    // picture) that the plain side does not.
    qzcMaterial* NewMaterial(int k, qzcTexture* texture)
    {
        auto* material = New<qzcMaterial>(kMaterialClass);
        const Vec3 d = Scene::Diffuse(k);
        material->SetDiffuse(qzsColor32(float(d.x), float(d.y), float(d.z)));
        material->SetAmbient(qzsColor32(float(d.x), float(d.y), float(d.z)));
        material->SetSpecularLevel(0.0f);
        material->SetFlags(qzFlags(qzMATERIAL_TWO_SIDED));
        material->SetTexture(texture, 0);
        return material;
    }

    const Scene& m_scene;
    const Renderer& m_renderer;
    SilentLog m_log;
    bool m_ready = false;
    bool m_opened = false;
    qzcDxGfx* m_gfx = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_copy = nullptr;
    std::vector<qzcReference*> m_held;
    qzcScene* m_root = nullptr;
    std::vector<qzcParticleEmitter*> m_emitters;
    uint32_t m_textDraws = 0;
};

// ---------------------------------------------------------------------------
// The same frame in plain OpenGL.

const char* const kLitVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProjection;
uniform int lightCount;
uniform vec3 lightDirections[8];
uniform vec3 diffuse;
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = viewProjection * world * vec4(position, 1.0);
    vec3 n = normalize(mat3(world) * normal);
    vec3 c = vec3(0.125);
    for (int i = 0; i < lightCount; ++i)
        c += 0.5 * max(dot(n, -lightDirections[i]), 0.0);
    vColor = vec4(c * diffuse, 1.0);
    vUv = uv;
})";

const char* const kParticleVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform mat4 viewProjection;
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
    vColor = color;
    vUv = uv;
})";


struct GLVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct GLParticleVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Position, colour (BGRA bytes) and texture coordinates of the bound
// buffer's GLParticleVertex records, for the bound vertex array.
void SetParticleVertexLayout()
{
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GLParticleVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GLParticleVertex),
                          reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GLParticleVertex), reinterpret_cast<const void*>(16));
}


class GLScene {
public:
    explicit GLScene(const Scene& scene) : m_scene(scene)
    {
        m_context = gfx::GLContext::CreateHeadless();
        if (!m_context || !m_context->MakeCurrent())
            return;
        glGenFramebuffers(1, &m_framebuffer);
        glGenRenderbuffers(2, m_renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scene.width, scene.height);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scene.width, scene.height);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        glViewport(0, 0, scene.width, scene.height);

        // The product of the layer's row-vector view and projection, read
        // column by column, is the column-vector matrix GL wants; clip z
        // from 0..w taken to -w..w as the layer's programs do.
        float viewProjection[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += double(scene.view.m[r][k]) * scene.projection.m[k][c];
                viewProjection[r * 4 + c] = float(sum);
            }
        for (int r = 0; r < 4; ++r)
            viewProjection[r * 4 + 2] = 2.0f * viewProjection[r * 4 + 2] - viewProjection[r * 4 + 3];

        m_lit = bench_gl::TexturedProgram(kLitVertexShader);
        glUseProgram(m_lit);
        glUniformMatrix4fv(glGetUniformLocation(m_lit, "viewProjection"), 1, GL_FALSE, viewProjection);
        glUniform1i(glGetUniformLocation(m_lit, "lightCount"), scene.lights);
        for (int i = 0; i < scene.lights; ++i) {
            const Vec3 d = scene.LightDirection(i);
            const std::string name = "lightDirections[" + std::to_string(i) + "]";
            glUniform3f(glGetUniformLocation(m_lit, name.c_str()), float(d.x), float(d.y), float(d.z));
        }
        glUniform1i(glGetUniformLocation(m_lit, "picture"), 0);
        m_worldLocation = glGetUniformLocation(m_lit, "world");
        m_diffuseLocation = glGetUniformLocation(m_lit, "diffuse");
        m_textures.resize(size_t(scene.textures));
        glGenTextures(GLsizei(m_textures.size()), m_textures.data());
        for (int t = 0; t < scene.textures; ++t) {
            const std::vector<uint32_t> pixels = Scene::TexturePixels(t);
            glBindTexture(GL_TEXTURE_2D, m_textures[size_t(t)]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        m_particles = bench_gl::TexturedProgram(kParticleVertexShader);
        glUseProgram(m_particles);
        glUniformMatrix4fv(glGetUniformLocation(m_particles, "viewProjection"), 1, GL_FALSE, viewProjection);
        glUniform1i(glGetUniformLocation(m_particles, "picture"), 0);

        std::vector<qzsPoint3f> corners;
        std::vector<uint16_t> indices;
        MeshGrid(scene.grid, &corners, &indices);
        std::vector<GLVertex> vertices;
        for (const qzsPoint3f& p : corners)
            vertices.push_back({p.x, p.y, p.z, 0.0f, 0.0f, 1.0f, p.x / kMeshSide, p.y / kMeshSide});
        glGenVertexArrays(2, m_arrays);
        glGenBuffers(3, m_buffers);
        glBindVertexArray(m_arrays[0]);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GLVertex)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GLVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GLVertex), reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GLVertex), reinterpret_cast<const void*>(24));
        glBindVertexArray(m_arrays[1]);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[2]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(kParticles) * 6 * sizeof(GLParticleVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
        SetParticleVertexLayout();

        if (!MakeText())
            return;
        const uint32_t white = 0xFFFFFFFFu;
        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_quads.resize(size_t(kParticles) * 6);
        m_pixels.resize(size_t(scene.width) * size_t(scene.height));
        m_ready = glGetError() == GL_NO_ERROR;
    }
    ~GLScene()
    {
        if (m_font)
            m_font->Release();
        if (m_manager)
            m_manager->Release();
        qzReleaseSDK();
        if (!m_context)
            return;
        glDeleteTextures(1, &m_white);
        glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
        glDeleteTextures(1, &m_atlas);
        glDeleteBuffers(3, m_buffers);
        glDeleteBuffers(2, m_textBuffers);
        glDeleteVertexArrays(2, m_arrays);
        glDeleteVertexArrays(1, &m_textArray);
        glDeleteProgram(m_lit);
        glDeleteProgram(m_particles);
        glDeleteProgram(m_screen);
        glDeleteRenderbuffers(2, m_renderbuffers);
        glDeleteFramebuffers(1, &m_framebuffer);
        m_context->ReleaseCurrent();
    }
    bool Ready() const { return m_ready; }
    uint32_t DrawCalls() const { return m_drawCalls; }
    // The draw calls per frame to issue: Quellin's count for this scene,
    // as many object draws as Quellin issues besides its emitters and text
    // frames (each object once, then again from the first), sorted by
    // material.
    void SetDrawsPerFrame(uint32_t draws)
    {
        m_targetDraws = draws;
        m_byMaterial.assign(size_t(m_scene.materials), {});
        const int objectDraws = std::max(0, int(draws) - kEmitters - kTextFrames);
        for (int draw = 0; draw < objectDraws; ++draw) {
            const int object = m_scene.objects ? draw % m_scene.objects : 0;
            m_byMaterial[size_t(m_scene.MaterialOf(object))].push_back(object);
        }
    }
    double Covered() const
    {
        size_t drawn = 0;
        for (uint32_t pixel : m_pixels)
            drawn += (pixel & 0xFFFFFFu) != (kClear & 0xFFFFFFu);
        return double(drawn) / double(m_pixels.size());
    }

    void Frame()
    {
        glClearColor(float((kClear >> 16) & 0xFF) / 255.0f, float((kClear >> 8) & 0xFF) / 255.0f,
                     float(kClear & 0xFF) / 255.0f, 1.0f);
        // glClear honours the depth write mask, which the last frame's
        // particles and text left off: without it on, the depth buffer
        // would keep the last frame's depths and every object fail its
        // test from the second frame on.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(m_lit);
        glBindVertexArray(m_arrays[0]);
        float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The object draws by material: its texture and colour set once.
        for (int k = 0; k < m_scene.materials; ++k) {
            glBindTexture(GL_TEXTURE_2D, m_textures[size_t(m_scene.TextureOf(k))]);
            const Vec3 d = Scene::Diffuse(k);
            glUniform3f(m_diffuseLocation, float(d.x), float(d.y), float(d.z));
            for (int object : m_byMaterial[size_t(k)]) {
                const qzsPoint3f p = m_scene.ObjectPlace(object);
                world[12] = p.x;
                world[13] = p.y;
                world[14] = p.z;
                glUniformMatrix4fv(m_worldLocation, 1, GL_FALSE, world);
                glDrawElements(GL_TRIANGLES, m_scene.MeshTriangles() * 3, GL_UNSIGNED_SHORT, nullptr);
                ++m_drawCalls;
            }
        }
        glBindTexture(GL_TEXTURE_2D, m_white);
        // The particles: squares facing the camera, rebuilt and uploaded.
        glUseProgram(m_particles);
        glBindVertexArray(m_arrays[1]);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        const float right[3] = {m_scene.view.m[0][0], m_scene.view.m[1][0], m_scene.view.m[2][0]};
        const float up[3] = {m_scene.view.m[0][1], m_scene.view.m[1][1], m_scene.view.m[2][1]};
        for (int e = 0; e < kEmitters; ++e) {
            glBlendFunc(GL_SRC_ALPHA, e == 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            for (int k = 0; k < kParticles; ++k) {
                qzsPoint3f p;
                float size;
                uint16_t angle;
                m_scene.Particle(e, k, &p, &size, &angle);
                const float a = float(angle * (3.14159265358979 / 32767.0)), c = std::cos(a), s = std::sin(a);
                const float h = size * 0.5f;
                float A[3], B[3];
                for (int d = 0; d < 3; ++d) {
                    A[d] = h * (c * right[d] + s * up[d]);
                    B[d] = h * (c * up[d] - s * right[d]);
                }
                const float P[3] = {p.x, p.y, p.z};
                const int signs[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {1, -1}, {-1, -1}, {-1, 1}};
                const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
                for (int v = 0; v < 6; ++v) {
                    GLParticleVertex& out = m_quads[size_t(k) * 6 + size_t(v)];
                    out.x = P[0] + signs[v][0] * A[0] + signs[v][1] * B[0];
                    out.y = P[1] + signs[v][0] * A[1] + signs[v][1] * B[1];
                    out.z = P[2] + signs[v][0] * A[2] + signs[v][1] * B[2];
                    out.color = 0xFFC89664u;
                    out.u = uv[v][0];
                    out.v = uv[v][1];
                }
            }
            glBindBuffer(GL_ARRAY_BUFFER, m_buffers[2]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_quads.size() * sizeof(GLParticleVertex)), m_quads.data(),
                         GL_DYNAMIC_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, kParticles * 6);
            ++m_drawCalls;
        }
        // The text frames' glyph quads, blended over the picture.
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_screen);
        glBindVertexArray(m_textArray);
        glBindTexture(GL_TEXTURE_2D, m_atlas);
        for (const TextRun& run : m_runs) {
            glDrawElementsBaseVertex(GL_TRIANGLES, run.characters * 6, GL_UNSIGNED_SHORT, nullptr, run.firstVertex);
            ++m_drawCalls;
        }
        glBindTexture(GL_TEXTURE_2D, m_white);
        glReadPixels(0, 0, m_scene.width, m_scene.height, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());
    }

private:
    struct TextRun {
        GLint firstVertex;
        GLsizei characters;
    };

    // The same font made by the engine, its atlas as a texture, and the
    // glyph quads of every text frame laid out as the text frame twin lays
    // them (pen from the frame's corner, no alignment, scale 1), in clip
    // space.
    bool MakeText()
    {
        // The engine's plain renderer object keeps the font as the renderer
        // would (fonts are made into its texture manager); it draws nothing.
        qzInitSDK(&m_log);
        m_manager = static_cast<qzcGfx*>(qzCreate(qzcGfx::StaticClass()->id));
        if (!m_manager)
            return false;
        qzsCreateFontParam param;
        param.faceName = "DejaVu Sans";
        param.size = 16;
        m_font = qzCreateFont(param, 1);
        if (!m_font)
            return false;
        m_font->AddRef();
        auto* atlas = static_cast<qzcBitmap*>(m_font->GetBitmap());
        if (!atlas || atlas->GetFormat() != qzFMT_A8R8G8B8)
            return false;
        glGenTextures(1, &m_atlas);
        glBindTexture(GL_TEXTURE_2D, m_atlas);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas->GetWidth(), atlas->GetHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     atlas->GetBits(0));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        std::vector<GLParticleVertex> vertices;
        size_t longest = 0;
        const double w = m_scene.width, h = m_scene.height;
        for (int i = 0; i < kTextFrames; ++i) {
            const qzsRect bounds = Scene::TextBounds(i);
            double x = w * bounds.x0;
            const double y = h * bounds.y0;
            const std::string line = Scene::TextLine(i);
            m_runs.push_back(TextRun{GLint(vertices.size()), GLsizei(line.size())});
            longest = std::max(longest, line.size());
            for (char c : line) {
                const auto& glyph = m_font->GetCharacter(m_font->GetCharacterIndex(uint16_t(c)));
                const double corners[4][2] = {{x + glyph.left, y + glyph.top},
                                              {x + glyph.right, y + glyph.top},
                                              {x + glyph.left, y + glyph.bottom},
                                              {x + glyph.right, y + glyph.bottom}};
                const float uv[4][2] = {{glyph.umin, glyph.vmin}, {glyph.umax, glyph.vmin},
                                        {glyph.umin, glyph.vmax}, {glyph.umax, glyph.vmax}};
                for (int k = 0; k < 4; ++k)
                    vertices.push_back({float(2.0 * corners[k][0] / w - 1.0), float(1.0 - 2.0 * corners[k][1] / h),
                                        0.0f, 0xFFFFFFFFu, uv[k][0], uv[k][1]});
                x += glyph.advance;
            }
        }
        std::vector<uint16_t> quads;
        for (size_t q = 0; q < longest; ++q) {
            const auto base = uint16_t(q * 4);
            for (uint16_t index : {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                   uint16_t(base + 1), uint16_t(base + 3)})
                quads.push_back(index);
        }
        m_screen = bench_gl::TexturedProgram(kParticleVertexShader);
        glUseProgram(m_screen);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(glGetUniformLocation(m_screen, "viewProjection"), 1, GL_FALSE, identity);
        glUniform1i(glGetUniformLocation(m_screen, "picture"), 0);
        glGenVertexArrays(1, &m_textArray);
        glBindVertexArray(m_textArray);
        glGenBuffers(2, m_textBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_textBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GLParticleVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_textBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quads.size() * 2), quads.data(), GL_STATIC_DRAW);
        SetParticleVertexLayout();
        glBindVertexArray(0);
        return true;
    }

    const Scene& m_scene;
    SilentLog m_log;
    qzcGfx* m_manager = nullptr;
    qzcTextureFont* m_font = nullptr;
    GLuint m_atlas = 0, m_screen = 0, m_textArray = 0, m_textBuffers[2] = {0, 0};
    std::vector<TextRun> m_runs;
    std::unique_ptr<gfx::GLContext> m_context;
    bool m_ready = false;
    GLuint m_framebuffer = 0, m_renderbuffers[2] = {0, 0}, m_lit = 0, m_particles = 0, m_white = 0;
    GLuint m_arrays[2] = {0, 0}, m_buffers[3] = {0, 0, 0};
    GLint m_worldLocation = -1, m_diffuseLocation = -1;
    std::vector<GLuint> m_textures;
    std::vector<std::vector<int>> m_byMaterial;  // object of each draw, by material
    uint32_t m_drawCalls = 0;
    uint32_t m_targetDraws = 0;
    std::vector<GLParticleVertex> m_quads;
    std::vector<uint32_t> m_pixels;
};

// Quellin's draw calls for one frame of a scene, counted from its
// statistics once per scene size (by the Quellin run, or here before the
// plain run when that comes first).
using SceneKey = std::tuple<int, int, int, int, int, int, int>;
SceneKey KeyOf(const Scene& scene)
{
    return SceneKey(scene.objects, scene.lights, scene.height, scene.materials, scene.textures, scene.side,
                    scene.grid);
}

std::map<SceneKey, uint32_t>& QuellinDraws()
{
    static std::map<SceneKey, uint32_t> draws;
    return draws;
}

uint32_t QuellinDrawsPerFrame(const Scene& scene)
{
    auto found = QuellinDraws().find(KeyOf(scene));
    if (found != QuellinDraws().end())
        return found->second;
    EngineScene quellin(scene, kQuellin);
    if (!quellin.Ready())
        return 0;
    const uint32_t before = quellin.DrawCalls();
    quellin.Frame();
    return QuellinDraws()[KeyOf(scene)] = quellin.DrawCalls() - before;
}

// Arguments: objects, lights, picture height (480: 640 x 480, 720:
// 1280 x 720, else a square), materials, textures, places per row; the
// meshes of grid x grid quads.
Scene SceneOf(const benchmark::State& state, int grid)
{
    const int height = int(state.range(2));
    const int width = height == 480 ? 640 : height == 720 ? 1280 : height;
    return Scene(int(state.range(0)), int(state.range(1)), width, height, int(state.range(3)), int(state.range(4)),
                 int(state.range(5)), grid);
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Opens a side (make() returns it, not yet drawn), times its opening and
// its first frame apart, then its frames.
template <class Side, class Make>
void Measure(benchmark::State& state, Make make, SceneKey* quellinKey = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Side> side = make();
    const auto opened = std::chrono::steady_clock::now();
    if (!side || !side->Ready()) {
        state.SkipWithError("the scene could not be made (no OpenGL 3.3 context?)");
        return;
    }
    const uint32_t first = side->DrawCalls();
    side->Frame();  // buffers, programs and shaders made before the timing
    const auto drawn = std::chrono::steady_clock::now();
    state.counters["open ms"] = Milliseconds(opened - start);
    state.counters["first frame ms"] = Milliseconds(drawn - opened);
    const uint32_t before = side->DrawCalls();
    if (quellinKey)
        QuellinDraws()[*quellinKey] = before - first;
    for (auto _ : state)
        side->Frame();
    // Every side covers about the same share of the picture, in its last
    // frame as in its first.
    state.counters["covered"] = side->Covered();
    const double calls = double(side->DrawCalls() - before) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws/s"] = benchmark::Counter(calls * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws/frame"] = calls;
}

// The three sides, their meshes of grid x grid quads.
void Quellin(benchmark::State& state, int grid)
{
    const Scene scene = SceneOf(state, grid);
    SceneKey key = KeyOf(scene);
    Measure<EngineScene>(state, [&] { return std::make_unique<EngineScene>(scene, kQuellin); }, &key);
}

void Sorvane(benchmark::State& state, int grid)
{
    const Scene scene = SceneOf(state, grid);
    Measure<EngineScene>(state, [&] { return std::make_unique<EngineScene>(scene, kSorvane); });
}

void PlainGL(benchmark::State& state, int grid)
{
    const Scene scene = SceneOf(state, grid);
    const uint32_t target = QuellinDrawsPerFrame(scene);
    if (target == 0) {
        state.SkipWithError("Quellin's draw count could not be taken");
        return;
    }
    Measure<GLScene>(state, [&] {
        auto side = std::make_unique<GLScene>(scene);
        side->SetDrawsPerFrame(target);
        return side;
    });
}

void BM_Quellin(benchmark::State& state) { Quellin(state, kGrid); }
void BM_Sorvane(benchmark::State& state) { Sorvane(state, kGrid); }
void BM_PlainGL(benchmark::State& state) { PlainGL(state, kGrid); }

// Up to 5,000 objects over one or eight materials, each with its own
// texture, on a ground of 71 x 71 places.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int height : {480, 720})
        for (int lights : {1, 8})
            for (int materials : {1, 8})
                for (int objects : {16, 256, 1024, 5000})
                    b->Args({objects, lights, height, materials, materials, kSide});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Draw submission: 500, 5,000, 10,000 and 20,000 lit objects over 50 materials
// sharing 20 textures, on a ground of 142 x 142 places, at a full-size
// target and at a 16 x 16 one (where submission is all the work).
void Submission(benchmark::internal::Benchmark* b)
{
    for (int height : {720, 16})
        for (int objects : {500, 5000, 10000, 20000})
            b->Args({objects, 1, height, 50, 20, 142});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The three sides of one scene run one after another.
BENCHMARK(BM_Quellin)->Apply(Sizes)->Apply(Submission);
BENCHMARK(BM_Sorvane)->Apply(Sizes)->Apply(Submission);
BENCHMARK(BM_PlainGL)->Apply(Sizes)->Apply(Submission);
// The submission of meshes of two triangles: each draw's own cost, the
// rasteriser's least.
BENCHMARK_CAPTURE(Quellin, two_triangles, 1)->Apply(Submission);
BENCHMARK_CAPTURE(Sorvane, two_triangles, 1)->Apply(Submission);
BENCHMARK_CAPTURE(PlainGL, two_triangles, 1)->Apply(Submission);

} // namespace

int main(int argc, char** argv)
{
    // Headless: SDL without a display (the renderer asks it for nothing).
    // The allocator is left as the program finds it, as the game leaves it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
