// The device's conventions in GL terms (see conventions.h).
#include "platform/gfx/conventions.h"

namespace gfx::conventions {

namespace {

const char* const kAttributeNames[kAttributeCount] = {
    "in_POSITION0", "in_BLENDWEIGHT0", "in_BLENDINDICES0", "in_NORMAL0",   "in_COLOR0",     "in_COLOR1",
    "in_TEXCOORD0", "in_TEXCOORD1",    "in_TEXCOORD2",     "in_TEXCOORD3", "in_TEXCOORD4", "in_TEXCOORD5",
    "in_TEXCOORD6", "in_TEXCOORD7",    "in_TANGENT0",      "in_BINORMAL0",
};

// What the frame block holds, and the varyings every vertex program writes
// and every pixel program may read.
const char* const kCommon = R"(
layout(std140) uniform ZantFrame {
    vec4 zant_viewport;
    vec4 zant_pixelOffset;
    vec4 zant_alphaTest;
};
)";

const char* const kVaryings[] = {"v_COLOR0", "v_COLOR1", "v_TEXCOORD0", "v_TEXCOORD1", "v_TEXCOORD2",
                                 "v_TEXCOORD3", "v_TEXCOORD4", "v_TEXCOORD5", "v_TEXCOORD6", "v_TEXCOORD7"};

} // namespace

int AttributeLocation(BYTE usage, BYTE usageIndex)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
    case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? 4 + usageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 6 + usageIndex : -1;
    case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 15 : -1;
    default: return -1;
    }
}

const char* AttributeName(int location)
{
    return location >= 0 && location < kAttributeCount ? kAttributeNames[location] : "";
}

bool AttributeFormat(BYTE declType, GLint* size, GLenum* type, GLboolean* normalized, BYTE* components)
{
    struct Format {
        GLint size;
        GLenum type;
        GLboolean normalized;
        BYTE components;
    };
    static const Format kFormats[] = {
        {1, GL_FLOAT, GL_FALSE, 1},                        // FLOAT1
        {2, GL_FLOAT, GL_FALSE, 2},                        // FLOAT2
        {3, GL_FLOAT, GL_FALSE, 3},                        // FLOAT3
        {4, GL_FLOAT, GL_FALSE, 4},                        // FLOAT4
        {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4},           // D3DCOLOR: bytes 2, 1, 0, 3
        {4, GL_UNSIGNED_BYTE, GL_FALSE, 4},                // UBYTE4
        {2, GL_SHORT, GL_FALSE, 2},                        // SHORT2
        {4, GL_SHORT, GL_FALSE, 4},                        // SHORT4
        {4, GL_UNSIGNED_BYTE, GL_TRUE, 4},                 // UBYTE4N
        {2, GL_SHORT, GL_TRUE, 2},                         // SHORT2N
        {4, GL_SHORT, GL_TRUE, 4},                         // SHORT4N
        {2, GL_UNSIGNED_SHORT, GL_TRUE, 2},                // USHORT2N
        {4, GL_UNSIGNED_SHORT, GL_TRUE, 4},                // USHORT4N
        {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 3},  // UDEC3
        {4, GL_INT_2_10_10_10_REV, GL_TRUE, 3},            // DEC3N
        {2, GL_HALF_FLOAT, GL_FALSE, 2},                   // FLOAT16_2
        {4, GL_HALF_FLOAT, GL_FALSE, 4},                   // FLOAT16_4
    };
    if (declType >= sizeof(kFormats) / sizeof(kFormats[0]))
        return false;
    const Format& format = kFormats[declType];
    *size = format.size;
    *type = format.type;
    *normalized = format.normalized;
    *components = format.components;
    return true;
}

UINT DeclTypeSize(BYTE declType)
{
    static const UINT kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return declType < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[declType] : 0;
}

// With GL_UPPER_LEFT GL judges facing after its own flip, so a triangle
// clockwise on the target is clockwise to GL; with the programs' own flip
// GL sees it counter-clockwise.
GLenum FrontFaceForClockwise(bool clipControl) { return clipControl ? GL_CW : GL_CCW; }

// The clockwise triangles are GL's front faces (FrontFaceForClockwise).
GLenum CulledFace(DWORD cullMode)
{
    switch (cullMode) {
    case D3DCULL_CW: return GL_FRONT;
    case D3DCULL_CCW: return GL_BACK;
    default: return 0;
    }
}

const char* BlockName(Block block)
{
    switch (block) {
    case kFrameBlock: return "ZantFrame";
    case kLightingBlock: return "ZantLighting";
    case kTextureBlock: return "ZantTexture";
    }
    return "";
}

const char* RegisterArrayName(RegisterArray array)
{
    static const char* const kNames[kRegisterArrayCount] = {"vc", "vi", "vb", "pc", "pi", "pb"};
    return kNames[array];
}

int RegisterArraySize(RegisterArray array)
{
    static const int kSizes[kRegisterArrayCount] = {256, 16, 16, 224, 16, 16};
    return kSizes[array];
}

std::string RegisterDeclarations(bool pixel, int floats)
{
    const int first = pixel ? kPixelFloats : kVertexFloats;
    std::string text;
    for (int array = first; array < first + 3; ++array) {
        const int size = array == first && floats ? floats : RegisterArraySize(RegisterArray(array));
        text += std::string("uniform ") + (array == first ? "vec4 " : "ivec4 ") +
                RegisterArrayName(RegisterArray(array)) + "[" + std::to_string(size) + "];\n";
    }
    return text;
}

std::string VertexPrologue(bool clipControl)
{
    std::string text = "#version 330 core\n";
    text += kCommon;
    text += "invariant gl_Position;\n";
    for (int location = 0; location < kAttributeCount; ++location)
        text += "layout(location = " + std::to_string(location) + ") in vec4 " + kAttributeNames[location] + ";\n";
    for (const char* varying : kVaryings)
        text += std::string("out vec4 ") + varying + ";\n";
    const char* flip = clipControl ? "" : "    p.y = -p.y;\n    p.z = 2.0 * p.z - p.w;\n";
    text += "vec4 zant_ToGL(vec4 p) {\n"
            "    p.xy += p.w * zant_pixelOffset.xy;\n";
    text += flip;
    text += "    return p;\n}\n"
            "vec4 zant_Pretransformed(vec4 t) {\n"
            "    float w = t.w != 0.0 ? 1.0 / t.w : 1.0;\n"
            "    vec2 ndc = vec2((t.x + 0.5 - zant_viewport.x) * 2.0 / zant_viewport.z - 1.0,\n"
            "                    1.0 - (t.y + 0.5 - zant_viewport.y) * 2.0 / zant_viewport.w);\n"
            "    vec4 p = vec4(ndc * w, t.z * w, w);\n";
    text += flip;
    text += "    return p;\n}\n";
    return text;
}

std::string PixelPrologue(bool alphaTest)
{
    std::string text = "#version 330 core\n";
    text += kCommon;
    for (const char* varying : kVaryings)
        text += std::string("in vec4 ") + varying + ";\n";
    text += "layout(location = 0) out vec4 zant_Color;\n";
    // Without the test the program has no discard at all: rasterisers
    // (Mesa's among them) take their fast paths only for such programs.
    if (!alphaTest)
        return text + "void zant_AlphaTest(float alpha) {}\n";
    // The alpha is compared as the 8-bit value a target would store.
    text += "void zant_AlphaTest(float alpha) {\n"
            "    int f = int(zant_alphaTest.y);\n"
            "    if (f == 0 || f == 8) return;\n"
            "    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
            "    float r = zant_alphaTest.x;\n"
            "    bool pass = f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r : f == 5 ? a > r\n"
            "              : f == 6 ? a != r : f == 7 ? a >= r : false;\n"
            "    if (!pass) discard;\n"
            "}\n";
    return text;
}

bool AlphaTestActive(const DWORD* renderStates)
{
    return renderStates[D3DRS_ALPHATESTENABLE] && renderStates[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
}

void ColorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float((color >> 24) & 0xFF) / 255.0f;
}

} // namespace gfx::conventions
