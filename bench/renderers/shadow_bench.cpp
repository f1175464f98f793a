// The cost of shadow-casting omni lights in the shader renderer Sorvane,
// against a plain OpenGL program doing the same work in the same run.
//
// The scene, seen at 640 x 480 from above: a ground of 128 triangles, C
// box-less casters (grids of 128 triangles lifted over the ground, facing
// down, two-sided) and K skinned characters (strips of 128 triangles whose
// vertices follow two of three bones, the bones turning every frame), all
// casting and receiving shadows, under one directional light and S
// shadow-casting omni lights (maps of 512 texels a side). Sorvane draws it
// as a game's frame does (hand-over, sector, geometry pass lit by the
// directional light, then per omni light six cube faces of caster
// distances and an additive receiver pass). The plain program draws the
// same triangles the same way: the lit picture, then per omni light six
// passes writing the casters' distances into a two-channel cube face with
// its own depth buffer and one additive pass over the receivers (depth
// equal) looking the cube up; characters skinned on the graphics card by
// the same bones. (It draws every caster into every face, where Sorvane
// culls them per face.) Both read the picture back every frame.
//
// Each run reports milliseconds per frame and, for S > 0, the cost of one
// shadow-casting light: (frame time - the same scene's frame time with S =
// 0) / S, taken from the S = 0 run of the same side before it.
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/gl_reference.h"
#include "engine/Halvek.h"
#include "platform/gfx/gl_context.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/shader/dxs_sdk.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/support/silent_log.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kGrid = 8;  // quads per side: 128 triangles
// Side of the cube faces on both sides of the comparison: it goes into Sorvane's settings and
// sizes the plain program's cube and its depth buffer, so one change here keeps the two workloads
// equal.
constexpr int kMapSize = 512;
constexpr float kGround = 200.0f;
constexpr float kCasterSide = 12.0f;
constexpr float kLightHeight = 60.0f;
// The plain program's shader declares palette[9] and DrawAll keeps 36 floats, which are three rows
// of four for three bones. Both literals have to grow together with this constant.
constexpr int kBones = 3;
constexpr double kPi = 3.14159265358979;

// The shared geometry: one vertex record for every mesh (bones and weights
// unused by the plain meshes, which follow bone 0 with weight 1).
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    // Bone numbers are kept as floats because every attribute is uploaded as GL_FLOAT; the shader
    // turns them back with int(). The record has to stay twelve packed floats, since the attribute
    // offsets in GLScene are summed from 3, 3, 2, 2 and 2 floats.
    float bone[2];
    float weight[2];
};

// A square grid of the side at z 0 facing +z (plain) or a strip along x of
// the length, its vertices following bones by their x (skinned).
std::vector<Vertex> Grid(float side, bool skinned, std::vector<uint16_t>* indices)
{
    // Gives 9 x 9 = 81 vertices and 8 x 8 x 2 = 128 triangles, so 384 indices, whatever the side
    // and kind. GLScene relies on that when it keeps one index count for its three meshes. New
    // indices are appended, so the caller passes an empty vector.
    std::vector<Vertex> vertices;
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x) {
            const float u = float(x) / kGrid, v = float(y) / kGrid;
            Vertex vertex{};
            vertex.x = skinned ? side * u : side * (u - 0.5f);
            // The strip is narrow: with a length of 12 its y runs from -0.9 to 0.9, while its x
            // runs from 0 to 12, starting at the joint of bone 0.
            vertex.y = skinned ? side * 0.15f * (v - 0.5f) : side * (v - 0.5f);
            vertex.nz = 1.0f;
            vertex.u = u;
            vertex.v = v;
            // Along the strip: bone 0, blending into 1 at a third, into 2 at
            // two thirds.
            const float t = u * (kBones - 1);
            // The clamp keeps first + 1 a valid bone at the far end. With u = 0.25, t is 0.5 and
            // bones 0 and 1 share the vertex equally; with u = 0.5, t is 1 and bone 1 has it
            // alone; with u = 1, t is 2, first stays 1 and the weights become 0 and 1, so bone 2
            // has it alone.
            const int first = std::min(int(t), kBones - 2);
            vertex.bone[0] = float(skinned ? first : 0);
            vertex.bone[1] = float(skinned ? first + 1 : 0);
            vertex.weight[0] = skinned ? 1.0f - (t - float(first)) : 1.0f;
            // Taking the remainder keeps the weights summing to one, without which the blended
            // position would be scaled towards or away from the origin.
            vertex.weight[1] = 1.0f - vertex.weight[0];
            vertices.push_back(vertex);
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            // The quad's corners: a, b to its right, c one row up and d beside c. Triangles a b d
            // and a d c both run counterclockwise seen from +z, in line with the normal. The
            // largest index is 80, well inside 16 bits.
            const auto a = uint16_t(y * (kGrid + 1) + x);
            const auto b = uint16_t(a + 1), c = uint16_t(a + kGrid + 1), d = uint16_t(c + 1);
            for (uint16_t index : {a, b, d, a, d, c})
                indices->push_back(index);
        }
    return vertices;
}

// The placement shared by both sides. Positions and bones are computed purely from an index and a
// frame number, so two programs that draw the same frame number get identical geometry without
// exchanging anything.
struct Scene {
    int casters, skins, lights;

    qzsMatrix3x4 CasterPlace(int i) const
    {
        // Face down (turned about x), over the ground on a ring.
        qzsMatrix3x4 m(1.0f);
        // Negating y and z together is a half turn, not a mirror image, so the winding of the
        // triangles stays consistent with their turned normals.
        m.m[1][1] = -1.0f;
        m.m[2][2] = -1.0f;
        const double a = 2.0 * kPi * i / std::max(casters, 1);
        // Multiplying by 7 modulo 11 scatters neighbouring casters over eleven radii from 25 to
        // about 70.5: caster 0 sits at 25, caster 1 at about 56.8. The heights cycle through 8 to
        // 12.
        const double r = 25.0 + 50.0 * ((i * 7) % 11) / 11.0;
        m.setPosition(qzsPoint3f(float(r * std::cos(a)), float(r * std::sin(a)), 8.0f + float(i % 5)));
        return m;
    }
    qzsPoint3f SkinPlace(int k) const
    {
        // The half step keeps the first character off angle zero, where the first caster is; with
        // 16 characters it starts at 11.25 degrees.
        const double a = 2.0 * kPi * (k + 0.5) / std::max(skins, 1);
        return qzsPoint3f(float(60.0 * std::cos(a)), float(60.0 * std::sin(a)), 4.0f);
    }
    // Bone b of every character at frame f: a turn about z at its joint.
    static qzsMatrix3x4 Bone(int b, int f, qzsPoint3f at)
    {
        // Bone 0 never turns, and the others swing by at most 0.4 radians, with b as a phase shift
        // so that they don't move in step.
        const double angle = b == 0 ? 0.0 : 0.4 * std::sin(0.1 * f + b);
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        const float joint = kCasterSide * 0.5f * float(b);
        qzsMatrix3x4 m(1.0f);
        m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
        // The translation keeps the joint fixed: the point (joint, 0) turns to (joint * c, joint *
        // s), and adding joint - joint * c and -joint * s brings it back before the character's
        // place is added. Joints lie at x 0, 6 and 12. Each matrix goes straight from strip to
        // world space, so bone 2 does not inherit the turn of bone 1.
        m.m[3][0] = joint - joint * c + at.x;
        m.m[3][1] = -joint * s + at.y;
        m.m[3][2] = at.z;
        return m;
    }
    qzsPoint3f LightPlace(int i) const
    {
        // A ring of radius 40, turned by 0.3 radians. A single light stands at about (38.2, 11.8,
        // 60).
        const double a = 2.0 * kPi * i / std::max(lights, 1) + 0.3;
        return qzsPoint3f(float(40.0 * std::cos(a)), float(40.0 * std::sin(a)), kLightHeight);
    }
};

const qzsPoint3f kEye(0.0f, -160.0f, 220.0f);

// The camera's frame: at the eye, looking at the origin, z up.
qzsMatrix3x4 CameraFrame()
{
    const double len = std::sqrt(double(kEye.y) * kEye.y + double(kEye.z) * kEye.z);
    const qzsPoint3f k(0.0f, float(-kEye.y / len), float(kEye.z / len));  // back from the view
    return LightFrame(k, kEye);
}

// ---------------------------------------------------------------------------
// Sorvane.

class SorvaneScene {
public:
    // Each early return leaves m_ready false, and Measure then drops the object without calling
    // Frame. The destructor copes with such a half-built scene because m_gfx, m_copy and m_opened
    // record how far the set-up came.
    explicit SorvaneScene(const Scene& scene) : m_scene(scene)
    {
        qzInitSDK(&m_log);
        qzsGfxInfo settings;
        settings.flags = 0;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.shadowMapSize = kMapSize;
        if (qzDxsInitRenderer(settings) != qzOK || !qzGetDxGfx())
            return;
        m_gfx = qzGetDxGfx();
        // Created before every other held object, so the reverse release in the destructor lets go
        // of it last.
        m_root = New<qzcScene>(8);
        m_root->SetFlags(qzFlags(0x1E1u | 0x10u | 0x4u));
        m_root->SetBackgroundColor(qzsColor8(0xFF203040u));
        m_root->SetAmbient(qzsColor32(0.2f, 0.2f, 0.2f));
        qzcMaterial* material = New<qzcMaterial>(50);
        // These colours reappear multiplied out in the plain program's shaders: diffuse times the
        // directional light's 0.5, diffuse times the omni lights' colour, and the ambient 0.2. A
        // change here has to be carried over there, or the two pictures differ.
        material->SetDiffuse(qzsColor32(0.8f, 0.7f, 0.6f));
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetFlags(qzFlags(qzMATERIAL_TWO_SIDED));
        qzcMeshStream* ground = PlainMesh(kGround);
        qzcMeshStream* caster = PlainMesh(kCasterSide);
        // The ground receives shadows but does not cast them, which the plain program mirrors by
        // leaving it out of the distance passes. Ground, casters and characters share one
        // material, and all casters share one mesh.
        AddObject(ground, material, qzsMatrix3x4(1.0f), qzNODE_RECEIVE_SHADOWS);
        for (int i = 0; i < scene.casters; ++i)
            AddObject(caster, material, scene.CasterPlace(i), qzNODE_CAST_SHADOWS | qzNODE_RECEIVE_SHADOWS);
        qzcMeshSkinStream* strip = SkinMesh();
        for (int k = 0; k < scene.skins; ++k)
            AddSkin(strip, material, scene.SkinPlace(k));
        auto* sun = New<qzcLight>(32);
        // The same unit vector is handed to the plain program's lit shader as its sun uniform.
        sun->SetXformTM(LightFrame(qzsPoint3f(0.0f, 0.6f, 0.8f), qzsPoint3f(0.0f, 0.0f, 0.0f)));
        sun->SetFlags(qzFlags(0x1u));
        sun->SetColor(qzsColor32(0.5f, 0.5f, 0.5f));
        sun->Link(m_root);
        for (int i = 0; i < scene.lights; ++i) {
            auto* omni = New<qzcLightOmni>(33);
            omni->SetXformTM(LightFrame(qzsPoint3f(0.0f, 0.0f, 1.0f), scene.LightPlace(i)));
            omni->SetFlags(qzFlags(0x1u));
            omni->EnableCastShadows(1);
            // The plain program repeats this near distance as the 1.0 subtracted in its distance
            // and receiver shaders and as the near plane of its cube faces.
            omni->SetClipNear(1.0f);
            omni->SetColor(qzsColor32(0.6f, 0.6f, 0.5f));
            omni->Link(m_root);
        }
        auto* camera = New<qzcCamera>(9);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(0u));
        // Field of view, aspect ratio, near and far plane have to equal the arguments with which
        // GLScene builds m_cameraView.
        camera->SetFov(float(kPi / 3.0));
        camera->SetAspectRatio(float(kWidth) / kHeight);
        camera->SetClipNear(1.0f);
        camera->SetClipFar(2000.0f);
        camera->SetNodeTM(CameraFrame());
        m_root->AddCamera(camera);
        if (m_root->InitGfxRT(1, nullptr) != qzOK)
            return;
        // Set only once InitGfxRT has succeeded, so that the destructor's ReleaseGfxRT is paired
        // with it.
        m_opened = true;
        m_root->Update(1);
        // Direct3D 9 copies a render target only into a system-memory surface of the same size and
        // format, so width, height and format here have to follow the back buffer.
        m_gfx->GetDevice()->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_copy,
                                                        nullptr);
        // Frame uses the copy surface and the scene's renderer without testing them, so both are
        // conditions for being ready.
        m_ready = m_copy && m_root->GetRender();
    }
    ~SorvaneScene()
    {
        // Teardown runs against the order of construction: the copy surface, the scene's graphics
        // resources while its objects are still held, the objects themselves, the renderer and at
        // last the SDK. The log is a member and so outlives this whole body.
        if (m_copy)
            m_copy->Release();
        if (m_opened)
            m_root->ReleaseGfxRT(1, nullptr);
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            (*it)->Release();
        if (m_gfx)
            qzDxsReleaseRenderer();
        qzReleaseSDK();
    }
    bool Ready() const { return m_ready; }
    void Frame()
    {
        // Counted up before posing, as in GLScene::Frame, so the first drawn frame is number 1 on
        // both sides and the bones agree frame by frame.
        ++m_frame;
        for (size_t k = 0; k < m_bones.size(); ++k)
            for (int b = 0; b < kBones; ++b)
                m_bones[k][size_t(b)]->SetNodeTM(Scene::Bone(b, m_frame, m_scene.SkinPlace(int(k))));
        // The bones are posed before this call so that the frame being handed over contains them.
        // The qualified name calls the version of qzcBaseNode itself, bypassing virtual dispatch.
        m_root->qzcBaseNode::Synchronize();
        m_gfx->SetRenderTarget(nullptr);
        m_root->GetRender()->Render(static_cast<qzcBaseNode*>(m_root));
        // Reading the picture back makes the drawing part of the measured time; without it a frame
        // could end while its work is still queued.
        m_gfx->GetDevice()->GetRenderTargetData(m_gfx->GetBackBufferSurface(), m_copy);
    }
    // Lights whose receivers were drawn, as the statistics count them.
    uint32_t ShadowedLights() const { return m_gfx->GetStat()->unused; }

private:
    template <class T>
    T* New(uint32_t classId)
    {
        // The cast is unchecked, so the class id has to belong to a T. The reference added here is
        // the one the destructor gives back through m_held, which lets callers use the plain
        // pointer for the life of the scene.
        auto* object = static_cast<T*>(qzCreate(classId));
        object->AddRef();
        m_held.push_back(object);
        return object;
    }
    template <class Mesh>
    void Fill(Mesh* mesh, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
    {
        mesh->AllocVertices(int32_t(vertices.size()));
        mesh->AllocIndices(int32_t(indices.size()));
        // Normals and texture coordinates are allocated in bytes, 12 and 8 for a vertex, while
        // vertices and indices are allocated by count. The copies below rely on nx, ny, nz and u,
        // v lying next to each other in Vertex.
        mesh->AllocNormals(int32_t(vertices.size() * 12));
        mesh->AllocDatas(int32_t(vertices.size() * 8));
        mesh->AllocSubMeshes(1);
        for (size_t v = 0; v < vertices.size(); ++v) {
            mesh->GetVertices()[int32_t(v)] = qzsPoint3f(vertices[v].x, vertices[v].y, vertices[v].z);
            std::memcpy(mesh->GetNormals().data() + v * 12, &vertices[v].nx, 12);
            std::memcpy(mesh->GetDatas().data() + v * 8, &vertices[v].u, 8);
        }
        for (size_t i = 0; i < indices.size(); ++i)
            mesh->GetIndices()[int32_t(i)] = indices[i];
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
        // Clears every field first, so those not set below are zero or their declared default. The
        // single submesh covers the whole mesh.
        submesh = qzsSubmeshInfo{};
        submesh.declaration = qzSTREAM_NORMAL_T2;
        submesh.triangleCount = uint32_t(indices.size() / 3);
        submesh.vertexCount = uint32_t(vertices.size());
    }
    qzcMeshStream* PlainMesh(float side)
    {
        std::vector<uint16_t> indices;
        auto* mesh = New<qzcMeshStream>(49);
        // The indices are passed by reference and read inside Fill, after all arguments are
        // evaluated, so it doesn't matter that Grid fills them within the same call.
        Fill(mesh, Grid(side, false, &indices), indices);
        // Generous for the flat grid, whose corners are about 0.71 of the side from the centre:
        // 8.5 for a caster of side 12.
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), side});
        return mesh;
    }
    qzcMeshSkinStream* SkinMesh()
    {
        std::vector<uint16_t> indices;
        const std::vector<Vertex> vertices = Grid(kCasterSide, true, &indices);
        auto* mesh = New<qzcMeshSkinStream>(51);
        Fill(mesh, vertices, indices);
        mesh->SetBonesPerVertex(2);
        mesh->AllocBones(int32_t(vertices.size() * 8));
        for (size_t v = 0; v < vertices.size(); ++v) {
            uint8_t* bytes = mesh->GetBones().data() + v * 8;
            // Of a vertex's eight bytes, the first two take the bone numbers and the fifth the
            // first weight scaled to 0..255; an even blend of 0.5 gives 127.5, which lround takes
            // up to 128.
            bytes[0] = uint8_t(vertices[v].bone[0]);
            bytes[1] = uint8_t(vertices[v].bone[1]);
            bytes[4] = uint8_t(std::lround(vertices[v].weight[0] * 255.0f));
        }
        mesh->AllocLocalTMs(kBones);
        // Scene::Bone already takes strip coordinates to the world, so no further offset is wanted
        // in front of it; the plain program uses the bone matrices in the same direct way.
        for (int b = 0; b < kBones; ++b)
            mesh->GetLocalTM(b) = qzsMatrix3x4(1.0f);
        // Centred on the middle of the strip at x 6 with radius 24, while the resting strip
        // reaches little more than 6 from there, which leaves ample room for the swinging bones.
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(kCasterSide / 2, 0.0f, 0.0f), kCasterSide * 2});
        return mesh;
    }
    void AddObject(qzcBaseMesh* mesh, qzcMaterial* material, const qzsMatrix3x4& place, uint32_t shadows)
    {
        auto* object = New<qzcObject>(12);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->SetFlags(qzFlags(0x1u | shadows));
        object->SetXformTM(place);
        object->Link(m_root);
    }
    void AddSkin(qzcMeshSkinStream* mesh, qzcMaterial* material, qzsPoint3f at)
    {
        auto* skin = New<qzcSkin>(30);
        // Characters are added in the order of k, and Frame uses the position in m_bones as k to
        // find the place again. Adding them in another order would move the bones to another
        // character's place.
        m_bones.emplace_back();
        for (int b = 0; b < kBones; ++b) {
            auto* bone = New<qzcNode>(6);
            bone->SetNodeTM(Scene::Bone(b, 0, at));
            skin->AddBone(bone);
            m_bones.back().push_back(bone);
        }
        skin->SetMesh(mesh);
        skin->GetMaterials().add(material);
        skin->SetFlags(qzFlags(0x1u | qzNODE_CAST_SHADOWS | qzNODE_RECEIVE_SHADOWS));
        skin->Link(m_root);
    }

    // A reference, not a copy: the Scene has to outlive this object. Measure declares it first, so
    // it is destroyed last.
    const Scene& m_scene;
    SilentLog m_log;
    bool m_ready = false, m_opened = false;
    qzcDxGfx* m_gfx = nullptr;
    IDirect3DSurface9* m_copy = nullptr;
    // One reference for each object made by New, in order of creation. m_root and the pointers in
    // m_bones are borrowed from here.
    std::vector<qzcReference*> m_held;
    qzcScene* m_root = nullptr;
    std::vector<std::vector<qzcNode*>> m_bones;
    int m_frame = 0;
};

// ---------------------------------------------------------------------------
// The same frame in plain OpenGL.

// Every program places its vertices by the bone palette (row-vector 3x4
// matrices as three rows) and the view-projection.
const char* const kPlace = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec2 bones;
layout(location = 4) in vec2 weights;
uniform vec4 palette[9];
uniform mat4 viewProjection;
vec3 Rows(int b, vec4 p) { return vec3(dot(p, palette[b * 3]), dot(p, palette[b * 3 + 1]), dot(p, palette[b * 3 + 2])); }
vec3 Place(vec3 p) { return weights.x * Rows(int(bones.x), vec4(p, 1.0)) + weights.y * Rows(int(bones.y), vec4(p, 1.0)); }
vec3 Turn(vec3 n) { return normalize(weights.x * Rows(int(bones.x), vec4(n, 0.0)) + weights.y * Rows(int(bones.y), vec4(n, 0.0))); }
)";

const char* const kDistanceVertex = R"(
out vec3 world;
void main() { world = Place(position); gl_Position = viewProjection * vec4(world, 1.0); })";
// Splits the distance over two 16-bit channels. As lightParam.w is 1 / 65535, high is simply the
// distance less 1: at distance 61.25 it is 60.25, so red stores 60 / 65535 and green floor(0.25 *
// 65535) = 16383 over 65535. Red alone would resolve whole units only.
const char* const kDistanceFragment = R"(#version 330 core
in vec3 world;
uniform vec4 lightParam;  // position, 1 / (far - near)
out vec4 outColor;
void main() {
    float n = (length(world - lightParam.xyz) - 1.0) * lightParam.w;
    float high = n * 65535.0;
    outColor = vec4(floor(high) / 65535.0, floor(fract(high) * 65535.0) / 65535.0, 0.0, 1.0);
})";
// Light is computed at the vertices: the upward ground gets 0.2 + 0.5 * 0.8 * 0.8 = 0.52 in red,
// and a caster facing down keeps the ambient 0.2. The names vColor and vUv have to match the
// inputs of the shared textured fragment shader it is linked with.
const char* const kLitVertex = R"(
uniform vec3 sun;
out vec4 vColor;
out vec2 vUv;
void main() {
    gl_Position = viewProjection * vec4(Place(position), 1.0);
    vColor = vec4(vec3(0.2) + 0.5 * max(dot(Turn(normal), sun), 0.0) * vec3(0.8, 0.7, 0.6), 1.0);
    vUv = uv;
})";
// The position is computed by the same steps as in the lit shader. The receiver pass tests for
// equal depth, so a differing result would lose pixels.
const char* const kReceiverVertex = R"(
uniform vec4 lightParam;
out vec3 world;
out float lit;
void main() {
    world = Place(position);
    gl_Position = viewProjection * vec4(world, 1.0);
    lit = max(dot(Turn(normal), normalize(lightParam.xyz - world)), 0.0);
})";
// Puts the two channels together again as red + green / 65535 and drops the pixel when the stored
// caster is nearer to the light. The constant colour is the omni light times the diffuse colour:
// 0.6 * 0.8, 0.6 * 0.7 and 0.5 * 0.6. Light does not fade with distance.
const char* const kReceiverFragment = R"(#version 330 core
in vec3 world;
in float lit;
uniform vec4 lightParam;
uniform samplerCube map;
out vec4 outColor;
void main() {
    vec3 along = world - lightParam.xyz;
    vec4 stored = texture(map, vec3(along.x, along.z, along.y));
    float n = (length(along) - 1.0) * lightParam.w;
    if (stored.r + stored.g / 65535.0 < n) discard;
    outColor = vec4(lit * vec3(0.48, 0.42, 0.3), 1.0);
})";

GLuint Program(const char* vertexBody, const char* fragment)
{
    const std::string vertex = std::string(kPlace) + vertexBody;
    return bench_gl::Program(vertex.c_str(), fragment);
}

// A column-major GL matrix from a row-vector one.
void ToGL(const qzsMatrix4x4& m, float out[16])
{
    // Writing a row-vector matrix row by row is already the transposed layout that GL's column
    // vectors need: the x translation m[3][0] lands in out[12]. Hence the upload with GL_FALSE.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m.m[r][c];
}

// Row-vector view × projection (Direct3D depth 0..1) as GL wants it (depth
// -1..1), looking along -k of the frame.
void ViewProjection(const qzsMatrix3x4& frame, float fov, float aspect, float nearZ, float farZ, float out[16])
{
    qzsMatrix4x4 view;
    view.set(frame.getInverse());
    // In the frame's own space, points in front have negative z because the view goes along -k;
    // the projection wants them positive.
    for (int r = 0; r < 4; ++r)
        view.m[r][2] = -view.m[r][2];
    qzsMatrix4x4 projection;
    projection.setPerspective(fov, nearZ, farZ, aspect);
    ToGL(view * projection, out);
    // Entries 2 and 3 of each row feed clip z and w, so this forms z' = 2z - w: a depth of 0
    // becomes -w at the near plane and w stays w at the far plane.
    for (int r = 0; r < 4; ++r)
        out[r * 4 + 2] = 2.0f * out[r * 4 + 2] - out[r * 4 + 3];
}

class GLScene {
public:
    explicit GLScene(const Scene& scene) : m_scene(scene)
    {
        m_context = gfx::GLContext::CreateHeadless();
        if (!m_context || !m_context->MakeCurrent())
            return;
        glGenFramebuffers(2, m_framebuffers);
        glGenRenderbuffers(3, m_renderbuffers);
        // In order: the picture's colour, the picture's depth, and the depth shared by the cube
        // faces. The second framebuffer gets no colour here, since Frame attaches one cube face
        // after another.
        const GLsizei sizes[3][2] = {{kWidth, kHeight}, {kWidth, kHeight}, {kMapSize, kMapSize}};
        const GLenum formats[3] = {GL_RGBA8, GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8};
        for (int i = 0; i < 3; ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[i]);
            glRenderbufferStorage(GL_RENDERBUFFER, formats[i], sizes[i][0], sizes[i][1]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[1]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[2]);
        glGenTextures(1, &m_cube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_cube);
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RG16, kMapSize, kMapSize, 0, GL_RG,
                         GL_UNSIGNED_SHORT, nullptr);
        // Nearest filtering because a distance blended from two neighbouring texels could belong
        // to neither surface. The minifying filter also has to be one without mipmaps, as only
        // level 0 exists and the texture would otherwise be incomplete.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const uint32_t white = 0xFFFFFFFFu;
        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

        m_distance = Program(kDistanceVertex, kDistanceFragment);
        m_lit = Program(kLitVertex, bench_gl::kTexturedFragmentShader);
        m_receiver = Program(kReceiverVertex, kReceiverFragment);
        ViewProjection(CameraFrame(), float(kPi / 3.0), float(kWidth) / kHeight, 1.0f, 2000.0f, m_cameraView);

        glGenVertexArrays(3, m_arrays);
        glGenBuffers(6, m_buffers);
        const float sides[3] = {kGround, kCasterSide, kCasterSide};
        for (int mesh = 0; mesh < 3; ++mesh) {
            std::vector<uint16_t> indices;
            const std::vector<Vertex> vertices = Grid(sides[mesh], mesh == 2, &indices);
            // Overwritten for each mesh with the same 384, so one count serves all draws.
            m_indexCount = GLsizei(indices.size());
            glBindVertexArray(m_arrays[mesh]);
            glBindBuffer(GL_ARRAY_BUFFER, m_buffers[mesh * 2]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
            // The element buffer binding is stored in the bound vertex array, so the array has to
            // be bound first; DrawAll then binds nothing but the array.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[mesh * 2 + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
            // Components of position, normal, uv, bones and weights, in the order of Vertex and of
            // the shader's locations 0 to 4. The offsets come out as 0, 12, 24, 32 and 40 in a
            // record of 48 bytes.
            const int counts[5] = {3, 3, 2, 2, 2};
            size_t offset = 0;
            for (int a = 0; a < 5; ++a) {
                glEnableVertexAttribArray(GLuint(a));
                glVertexAttribPointer(GLuint(a), counts[a], GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                      reinterpret_cast<const void*>(offset));
                offset += size_t(counts[a]) * 4;
            }
        }
        m_pixels.resize(size_t(kWidth) * kHeight);
        m_ready = glGetError() == GL_NO_ERROR;
    }
    ~GLScene()
    {
        if (!m_context)
            return;
        // The GL objects are deleted while the context is still current; the context itself goes
        // afterwards, with its unique_ptr.
        glDeleteTextures(1, &m_cube);
        glDeleteTextures(1, &m_white);
        glDeleteBuffers(6, m_buffers);
        glDeleteVertexArrays(3, m_arrays);
        for (GLuint program : {m_distance, m_lit, m_receiver})
            glDeleteProgram(program);
        glDeleteRenderbuffers(3, m_renderbuffers);
        glDeleteFramebuffers(2, m_framebuffers);
        m_context->ReleaseCurrent();
    }
    bool Ready() const { return m_ready; }
    // Computed, not observed: with two lights it is 2 after the untimed frame and 22 after ten
    // more, so Measure's difference gives 2 per frame.
    uint32_t ShadowedLights() const { return uint32_t(m_frame * m_scene.lights); }

    void Frame()
    {
        ++m_frame;
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // The lit picture (the directional light), as the geometry pass.
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[0]);
        glViewport(0, 0, kWidth, kHeight);
        // Depth writes have to be on again before the clear, because glClear obeys the depth mask
        // and a light's receiver pass leaves it off. The depth test and blending are reset for the
        // same reason.
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        // The background bytes 0x20, 0x30 and 0x40 given to Sorvane, divided by 255 and rounded.
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(m_lit);
        const float sun[3] = {0.0f, 0.6f, 0.8f};
        glUniform3fv(glGetUniformLocation(m_lit, "sun"), 1, sun);
        glUniform1i(glGetUniformLocation(m_lit, "picture"), 0);
        glBindTexture(GL_TEXTURE_2D, m_white);
        DrawAll(m_lit, m_cameraView, true);
        // One cube serves all lights, so each light's map has to be used by its receiver pass
        // before the next light overwrites it.
        for (int light = 0; light < m_scene.lights; ++light) {
            // The casters' distances into the six faces.
            const qzsPoint3f at = m_scene.LightPlace(light);
            // The last value is 1 / (far - near) for the same 1 and 65536 that ViewProjection gets
            // below; the shaders' splitting of the distance depends on it being 1 / 65535.
            const float param[4] = {at.x, at.y, at.z, 1.0f / (65536.0f - 1.0f)};
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[1]);
            glViewport(0, 0, kMapSize, kMapSize);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_BLEND);
            // White stands for nothing in the way: both channels at 1 add up to slightly more than
            // 1, which exceeds the scaled distance of any receiver within the far plane.
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glUseProgram(m_distance);
            glUniform4fv(glGetUniformLocation(m_distance, "lightParam"), 1, param);
            for (int face = 0; face < 6; ++face) {
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                       GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), m_cube, 0);
                // Cleared per face, since all six share one depth buffer and would otherwise be
                // tested against the previous face.
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                qzsMatrix3x4 frame = FaceFrame(face);
                frame.setPosition(at);
                float view[16];
                ViewProjection(frame, float(kPi / 2.0), 1.0f, 1.0f, 65536.0f, view);
                DrawAll(m_distance, view, false);
            }
            // The light added where its map sees the receivers.
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[0]);
            glViewport(0, 0, kWidth, kHeight);
            // Depth from the lit pass is kept and only compared. With GL_EQUAL the light goes to
            // the surface already visible at a pixel; surfaces hidden behind it would otherwise
            // add their light too. One plus one blending sums the lights onto the lit picture.
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_EQUAL);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glUseProgram(m_receiver);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_CUBE_MAP, m_cube);
            // Back to unit 0, because the next frame binds the white texture without choosing a
            // unit.
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(glGetUniformLocation(m_receiver, "map"), 3);
            glUniform4fv(glGetUniformLocation(m_receiver, "lightParam"), 1, param);
            DrawAll(m_receiver, m_cameraView, true);
        }
        // Copying into client memory waits for the drawing to finish, which brings it into the
        // measured time. The picture's framebuffer is bound here with or without lights.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());
    }

private:
    static qzsMatrix3x4 FaceFrame(int face)
    {
        static const float kFaces[6][3][3] = {
            {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        };
        qzsMatrix3x4 m(1.0f);
        for (int r = 0; r < 3; ++r)
            m.setRow(r, qzsPoint3f(kFaces[face][r][0], kFaces[face][r][1], kFaces[face][r][2]));
        return m;
    }
    // A palette row set of a 3x4 row-vector matrix: its columns.
    static void Rows(const qzsMatrix3x4& m, float* out)
    {
        // Turns columns into rows so that the shader can use dot products: out[3], out[7] and
        // out[11] receive the translation. One matrix fills 12 floats.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                out[c * 4 + r] = m.m[r][c];
    }
    // Every mesh once: the ground and casters by their place, the
    // characters by their bones of this frame.
    void DrawAll(GLuint program, const float view[16], bool withGround)
    {
        // Uniforms go to the program in use, so the caller has to have made this program current.
        glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, view);
        const GLint palette = glGetUniformLocation(program, "palette");
        float rows[36] = {};
        if (withGround) {
            Rows(qzsMatrix3x4(1.0f), rows);
            glUniform4fv(palette, 3, rows);
            glBindVertexArray(m_arrays[0]);
            glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(m_arrays[1]);
        for (int i = 0; i < m_scene.casters; ++i) {
            Rows(m_scene.CasterPlace(i), rows);
            // Only the first three palette entries are replaced. That is enough, as plain vertices
            // name bone 0 twice with weights 1 and 0, and whatever a former draw left in the other
            // entries has no effect.
            glUniform4fv(palette, 3, rows);
            glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(m_arrays[2]);
        for (int k = 0; k < m_scene.skins; ++k) {
            // m_frame stays the same through all passes of a frame, so the lit, distance and
            // receiver passes pose the characters identically.
            for (int b = 0; b < kBones; ++b)
                Rows(Scene::Bone(b, m_frame, m_scene.SkinPlace(k)), rows + b * 12);
            glUniform4fv(palette, 9, rows);
            glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    }

    // Borrowed: the Scene has to outlive this object.
    const Scene& m_scene;
    std::unique_ptr<gfx::GLContext> m_context;
    bool m_ready = false;
    GLuint m_framebuffers[2] = {0, 0}, m_renderbuffers[3] = {0, 0, 0}, m_cube = 0, m_white = 0;
    GLuint m_distance = 0, m_lit = 0, m_receiver = 0;
    GLuint m_arrays[3] = {0, 0, 0}, m_buffers[6] = {};
    GLsizei m_indexCount = 0;
    float m_cameraView[16] = {};
    std::vector<uint32_t> m_pixels;
    int m_frame = 0;
};

// Frame times of the runs without shadow-casting lights, by side and
// scene, for the cost per light of the runs after them.
std::map<std::tuple<int, int, int>, double>& Unshadowed()
{
    // Lives as long as the process, so a result outlasts the benchmark run that stored it.
    static std::map<std::tuple<int, int, int>, double> times;
    return times;
}

template <class Side>
void Measure(benchmark::State& state, int sideId)
{
    // The arguments arrive in the order Sizes gives them: casters, characters, lights.
    const Scene scene{int(state.range(0)), int(state.range(1)), int(state.range(2))};
    auto side = std::make_unique<Side>(scene);
    if (!side->Ready()) {
        state.SkipWithError("the scene could not be made (no OpenGL 3.3 context?)");
        return;
    }
    side->Frame();  // programs and buffers made before the timing
    // Read after the untimed frame, so that the difference below covers just the timed ones.
    const uint32_t shadowed = side->ShadowedLights();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        side->Frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    state.counters["ms/frame"] = ms;
    // Every frame draws every light's receivers.
    state.counters["shadowed/frame"] = double(side->ShadowedLights() - shadowed) / double(state.iterations());
    const auto key = std::make_tuple(sideId, scene.casters, scene.skins);
    // The library may call this function several times while it settles the number of iterations;
    // the last call's time stays. When the run without lights was filtered out, there is no entry
    // and ms/light is left out. With 5 ms stored and 8 ms measured for two lights, the cost is 1.5
    // ms per light.
    if (scene.lights == 0)
        Unshadowed()[key] = ms;
    else if (Unshadowed().count(key))
        state.counters["ms/light"] = (ms - Unshadowed()[key]) / scene.lights;
}

// The ids 0 and 1 keep the two sides' stored times apart in Unshadowed.
void BM_SorvaneShadows(benchmark::State& state) { Measure<SorvaneScene>(state, 0); }
void BM_PlainGLShadows(benchmark::State& state) { Measure<GLScene>(state, 1); }

// Casters 16 to 256, characters 0 or 16, shadow-casting lights 0 to 2
// (the run without comes first).
void Sizes(benchmark::internal::Benchmark* b)
{
    // Lights vary in the innermost loop, starting at 0, so each pair of casters and characters
    // stores its base time before the runs that subtract it. That makes 3 x 2 x 3 = 18 runs a
    // side.
    for (int casters : {16, 64, 256})
        for (int skins : {0, 16})
            for (int lights : {0, 1, 2})
                b->Args({casters, skins, lights});
    // Wall time rather than processor time decides the number of iterations, since waiting for the
    // graphics card costs little processor time.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SorvaneShadows)->Apply(Sizes);
BENCHMARK(BM_PlainGLShadows)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    // Lets SDL work without a display. The final 0 leaves a value already set in the environment
    // alone, and the call comes before any scene opens a context.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
