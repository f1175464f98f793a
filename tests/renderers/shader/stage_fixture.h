// Drawing one triangle with a chosen pair of the renderer's precompiled
// shaders into a small render target, with the registers a test sets, and
// the colours the Direct3D conventions expect there: the triangle's
// attributes interpolated at a pixel centre (the view-projection is the
// identity, so the world position is the clip position).
#pragma once

#include <array>
#include <cmath>

#include "tests/renderers/d3d9/texture_pixels.h"
#include "tests/renderers/shader/shader_fixture.h"

// Small vector helpers and a fixture that draws one oversized triangle with a given shader pair
// and reads the result back. SetUp makes the target, two layouts over the same vertex bytes,
// identity transforms and default vertices. A test then changes registers, textures or vertices,
// calls Draw, and compares Read with a colour it works out itself. For that, Barycentric gives the
// corner weights at a pixel, the vector helpers blend and light, and Byte turns the result into a
// channel value. Read looks at the fixture's own target, so a Draw into another surface has to be
// read by other means.
struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// The vector must not be zero: 1/0 is infinity, and infinity times 0 gives NaN components.
inline Vec3 Normalize(Vec3 a) { return a * (1.0f / Length(a)); }
// The order of the arguments sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), swapped it gives
// (0,0,-1).
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Saturate(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Every input any family reads, at fixed offsets.
struct StageVertex {
    // Each member is made of 4-byte parts, so there is no padding: weights start at 12, bones at
    // 24, normal at 28, the pairs at 40, 48 and 56, the tangent at 64, 80 bytes in all. Both
    // layouts in SetUp repeat these offsets as plain numbers and must change along with the
    // struct.
    float position[3];
    float weights[3];
    // Read as a D3DCOLOR element, so the shader gets bits 16-23 in x, 8-15 in y, 0-7 in z and
    // 24-31 in w, each scaled to 0-1.
    D3DCOLOR bones;
    float normal[3];
    float uv[3][2];
    float tangent[4];
};

class StageTest : public StartedShaderTest {
protected:
    static constexpr int kSize = 16;

    void SetUp() override
    {
        StartedShaderTest::SetUp();
        ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                             nullptr),
                  D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
            {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            {0, 56, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
            {0, 64, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
            D3DDECL_END(),
        };
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        // The engine's tangent streams: the tangent as the first set, the
        // pairs after it.
        const D3DVERTEXELEMENT9 tangentElements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
            {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 64, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
            {0, 56, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
            D3DDECL_END(),
        };
        ASSERT_EQ(device->CreateVertexDeclaration(tangentElements, &tangentDeclaration), D3D_OK);
        // Identity view-projection and world rows; all bones the identity.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        // Three registers a bone, filled from the first twelve floats of the identity: bone 0
        // takes c5-c7 and bone 39 takes c122-c124.
        for (int bone = 0; bone < 40; ++bone)
            device->SetVertexShaderConstantF(5 + bone * 3, identity, 3);
        SetCounts(0, 0, 0);
        // The defaults put the whole weight on the first bone index, 0, and point the normal at
        // the near plane, so a test need only set the inputs it is about.
        for (StageVertex& vertex : vertices) {
            vertex = StageVertex{};
            vertex.normal[2] = -1.0f;
            vertex.tangent[0] = 1.0f;
            vertex.tangent[3] = 1.0f;
            vertex.bones = 0;
            vertex.weights[0] = 1.0f;
        }
        // A triangle over the whole target.
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
        // The long edge runs along x + y = 2 and just touches the corner (1, 1), so no pixel of
        // the -1 to 1 square is left out and no inner edge crosses it. Depth 0.5 lies inside
        // Direct3D's 0 to 1 range.
        for (int i = 0; i < 3; ++i) {
            vertices[i].position[0] = corners[i][0];
            vertices[i].position[1] = corners[i][1];
            vertices[i].position[2] = 0.5f;
        }
    }
    void TearDown() override
    {
        // A failed assertion in SetUp leaves the later pointers null and TearDown still runs,
        // hence the null checks here.
        for (IDirect3DTexture9* texture : textures)
            if (texture)
                texture->Release();
        if (declaration)
            declaration->Release();
        if (tangentDeclaration)
            tangentDeclaration->Release();
        if (target)
            target->Release();
        StartedShaderTest::TearDown();
    }

    void SetCounts(int directional, int omni, int spot)
    {
        // Each integer register holds a loop's count, start and step: SetCounts(2, 0, 1) makes i0
        // = (2, 0, 1, 0), i1 = (0, 0, 1, 0) and i2 = (1, 0, 1, 0).
        const int counts[12] = {directional, 0, 1, 0, omni, 0, 1, 0, spot, 0, 1, 0};
        device->SetVertexShaderConstantI(0, counts, 3);
    }
    void Vertex4(UINT reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, v, 1);
    }
    void Pixel4(UINT reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device->SetPixelShaderConstantF(reg, v, 1);
    }
    // A solid 4x4 texture on a stage.
    void Texture(DWORD stage, D3DCOLOR color)
    {
        // The stage must be 0 to 3, the size of the array. The reference lets CreateTexture write
        // straight into the slot that TearDown releases.
        IDirect3DTexture9*& texture = textures[stage];
        if (texture)
            texture->Release();
        // Cleared so that a failed creation can't leave the old pointer to be released a second
        // time in TearDown.
        texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Pitch is in bytes and may exceed the 16 bytes a row needs, so rows are stepped by Pitch
        // / 4 texels, not by 4.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * (locked.Pitch / 4) + x] = color;
        texture->UnlockRect(0);
        device->SetTexture(stage, texture);
    }
    // Draws the triangle with the set's shaders; false when the device
    // refuses a call.
    bool Draw(IDirect3DVertexShader9* vertexShader, IDirect3DPixelShader9* pixelShader,
              IDirect3DSurface9* into = nullptr)
    {
        // After the first failure the checked calls that follow are skipped, so nothing is drawn
        // and the result is false. Setting the render target also resets the viewport to the whole
        // surface.
        bool ok = SUCCEEDED(device->SetRenderTarget(0, into ? into : target));
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With blending and the alpha test off, the shader's colour and alpha reach the target as
        // they are.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        ok = ok && SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
        ok = ok && SUCCEEDED(device->BeginScene());
        // Both layouts describe the same 80-byte vertex and differ only in which usage each part
        // is given.
        device->SetVertexDeclaration(tangentLayout ? tangentDeclaration : declaration);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        ok = ok && SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices.data(), sizeof(StageVertex)));
        device->EndScene();
        return ok;
    }
    // The target's pixel as four 0-255 channels r, g, b, a.
    std::array<int, 4> Read(int x, int y)
    {
        // Every call copies the whole surface. A failed copy that yields no pixels reads as 0, 0,
        // 0, 0, the same as the clear colour.
        const std::vector<uint32_t> pixels = ReadColorSurface(device, target);
        const uint32_t p = pixels.empty() ? 0 : pixels[size_t(y) * kSize + size_t(x)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
    }
    // Where a pixel centre falls in clip space (pixel (x, y) has its centre
    // at (x, y) on the target), and the weights of the three corners there.
    static std::array<float, 3> Barycentric(const std::array<StageVertex, 3>& v, int x, int y)
    {
        // For pixel (8, 8) of 16 this gives px = 0 and py = 0. With the default corners the area
        // is 16 and the weights come out as 0.5, 0.25 and 0.25. The corners must not lie on one
        // line, or the area is zero.
        const float px = float(x) * 2.0f / kSize - 1.0f, py = 1.0f - float(y) * 2.0f / kSize;
        const float x0 = v[0].position[0], y0 = v[0].position[1];
        const float x1 = v[1].position[0], y1 = v[1].position[1];
        const float x2 = v[2].position[0], y2 = v[2].position[1];
        const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        const float l1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / area;
        const float l2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / area;
        return {1.0f - l1 - l2, l1, l2};
    }
    // Rounds to the nearest step, halves upwards: 0.5 gives 127.5 and so 128.
    static int Byte(float v) { return int(std::lround(Saturate(v) * 255.0f)); }
    static float Unit(D3DCOLOR color, int shift) { return float((color >> shift) & 0xFF) / 255.0f; }
    static Vec3 Rgb(D3DCOLOR color) { return {Unit(color, 16), Unit(color, 8), Unit(color, 0)}; }

    IDirect3DSurface9* target = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The tangent families (a = 4-6) draw with the tangent stream layout.
    IDirect3DVertexDeclaration9* tangentDeclaration = nullptr;
    // Looked at in each Draw, so a test sets it before drawing.
    bool tangentLayout = false;
    std::array<IDirect3DTexture9*, 4> textures{};
    std::array<StageVertex, 3> vertices{};
};
