// The generators of the precompiled shaders' GLSL (see dxs_shader_source.h).
#include "renderers/shader/dxs_shader_source.h"

#include <string>

namespace dxs {

namespace {

constexpr DWORD kVertexVersion = 0xFFFE0200u;  // vs_2_0
constexpr DWORD kPixelVersion = 0xFFFF0200u;   // ps_2_0

constexpr int kLightBlock = 165;  // gLightData: 8 lights of 5 registers
constexpr int kPixelLightLoops = 175;  // vertex lights after the two per-pixel ones

// A stage under construction: its text and its constant table. Every
// float register a generated vertex stage reads is in its table, and the
// function says so: the device keeps only those in the program.
class Stage {
public:
    explicit Stage(DWORD version)
    {
        m_source.version = version;
        const bool pixel = (version >> 16) == 0xFFFF;
        m_source.entry = pixel ? "PS" : "VS";
        m_source.readsTableFloatsOnly = !pixel;
    }
    Stage& Float(const char* name, UINT reg, UINT count = 1) { return Constant(name, gfx::RegisterSet::Float, reg, count); }
    Stage& Int(const char* name, UINT reg) { return Constant(name, gfx::RegisterSet::Int, reg, 1); }
    Stage& Sampler(const char* name, UINT reg, const char* type = "sampler2D")
    {
        m_source.text += std::string("uniform ") + type + " s" + std::to_string(reg) + ";\n";
        return Constant(name, gfx::RegisterSet::Sampler, reg, 1);
    }
    Stage& Text(const std::string& text)
    {
        m_source.text += text;
        return *this;
    }
    gfx::ShaderSource Done() { return m_source; }

private:
    Stage& Constant(const char* name, gfx::RegisterSet set, UINT reg, UINT count)
    {
        m_source.constants.push_back(gfx::ShaderConstant{name, set, reg, count});
        return *this;
    }
    gfx::ShaderSource m_source;
};

std::string Num(int value) { return std::to_string(value); }

// The one placing function: world position, normal and tangent of the
// vertex from the world rows at register `rows` (three a matrix), blended
// over c bones whose indices come from the D3DCOLOR bytes as delivered
// (x, y, z, w); the last weight is 1 minus the others. The tangent is the
// vertex input named `tangent`.
std::string PlaceFunction(int c, int rows, const std::string& tangent)
{
    std::string s =
        "vec3 zsRowsPoint(int r, vec3 p) { vec4 q = vec4(p, 1.0); return vec3(dot(q, vc[r]), dot(q, vc[r + 1]), "
        "dot(q, vc[r + 2])); }\n"
        "vec3 zsRowsVector(int r, vec3 n) { return vec3(dot(n, vc[r].xyz), dot(n, vc[r + 1].xyz), dot(n, vc[r + "
        "2].xyz)); }\n"
        "void zsPlace(out vec3 P, out vec3 N, out vec3 T) {\n";
    if (c == 0) {
        s += "    P = zsRowsPoint(" + Num(rows) + ", in_POSITION0.xyz);\n";
        s += "    N = zsRowsVector(" + Num(rows) + ", in_NORMAL0.xyz);\n";
        s += "    T = zsRowsVector(" + Num(rows) + ", " + tangent + ".xyz);\n";
        return s + "}\n";
    }
    // Bone numbers arrive as a D3DCOLOR (bytes 2, 1, 0, 3 in x, y, z, w):
    // zyxw gives them back in the order of their bytes.
    s += "    ivec4 bone = ivec4(in_BLENDINDICES0.zyxw * 255.0 + 0.5) * 3 + " + Num(rows) + ";\n";
    std::string rest = "1.0";
    for (int i = 0; i < c; ++i) {
        const std::string w = "w" + Num(i);
        if (i < c - 1) {
            s += "    float " + w + " = in_BLENDWEIGHT0[" + Num(i) + "];\n";
            rest += " - " + w;
        } else {
            s += "    float " + w + " = " + rest + ";\n";
        }
    }
    s += "    P = vec3(0.0); N = vec3(0.0); T = vec3(0.0);\n";
    for (int i = 0; i < c; ++i) {
        const std::string w = "w" + Num(i), r = "bone[" + Num(i) + "]";
        s += "    P += " + w + " * zsRowsPoint(" + r + ", in_POSITION0.xyz);\n";
        s += "    N += " + w + " * zsRowsVector(" + r + ", in_NORMAL0.xyz);\n";
        s += "    T += " + w + " * zsRowsVector(" + r + ", " + tangent + ".xyz);\n";
    }
    return s + "}\n";
}

// The vertex input holding the tangent (with the bitangent's sign in w)
// and the first texture pair's set: the engine's tangent streams carry the
// tangent as their first set (TEXCOORD0) and the pairs after it.
std::string TangentInput(int a) { return a >= 4 ? "in_TEXCOORD0" : "in_TANGENT0"; }
int FirstPairSet(int a) { return a >= 4 ? 1 : 0; }

// Position, transformed normal and the family's texture pairs (a missing
// pair repeats the last one).
Stage& Transform(Stage& stage, int a, int c, int rows = 5)
{
    stage.Float("gViewProj", 0, 4).Float("gWorld", UINT(rows), c ? 120 : 3);
    stage.Text(PlaceFunction(c, rows, TangentInput(a)));
    stage.Text("void zsTransform(out vec3 P, out vec3 N, out vec3 T) {\n"
               "    zsPlace(P, N, T);\n"
               "    o_POSITION = vec4(P, 1.0) * mat4(vc[0], vc[1], vc[2], vc[3]);\n"
               "    N = normalize(N);\n");
    const int pairs = a < 0 ? 0 : TexturePairs(a);
    for (int i = 0; i < 3; ++i) {
        const int from = pairs == 0 ? -1 : (i < pairs ? i : pairs - 1);
        stage.Text("    v_TEXCOORD" + Num(i) + " = " +
                   (from < 0 ? std::string("vec4(0.0)") : "in_TEXCOORD" + Num(from + FirstPairSet(a))) +
                   ";\n");
    }
    return stage.Text("    v_TEXCOORD3 = vec4(N, 0.0);\n}\n");
}

// Lighting of one gLightData block of a light kind (0 directional, 1 omni,
// 2 spot): L, and the factor attenuation × cone (zsCone: a spot's cone).
const char* const kLightVector =
    "float zsCone(int r, vec3 L) { return clamp(dot(L, vc[r + 1].xyz) * vc[r + 2].w + vc[r + 2].z, 0.0, 1.0); }\n"
    "void zsLightVector(int kind, int r, vec3 P, out vec3 L, out float k) {\n"
    "    k = 1.0;\n"
    "    if (kind == 0) { L = vc[r + 1].xyz; return; }\n"
    "    vec3 toLight = vc[r].xyz - P;\n"
    "    float dist = length(toLight);\n"
    "    L = toLight / dist;\n"
    "    k = clamp(vc[r + 2].x + vc[r + 2].y * dist, 0.0, 1.0);\n"
    "    if (kind == 2) k *= zsCone(r, L);\n"
    "}\n";

// The vertex loops: directional (i0), omni (i1), then spot (i2) lights
// from register `first` on, adding to diffuse and (with specular) to
// specular.
Stage& VertexLights(Stage& stage, bool specular, int first)
{
    stage.Float("gLightData", kLightBlock, 40)
        .Int("gDirLightCount", 0)
        .Int("gOmniLightCount", 1)
        .Int("gSpotLightCount", 2);
    if (specular)
        stage.Float("gEyePos", 4);
    stage.Text(kLightVector);
    stage.Text("void zsVertexLights(vec3 P, vec3 N, inout vec3 diffuse, inout vec3 specular) {\n"
               "    int r = " + Num(first) + ";\n");
    stage.Text(specular ? "    vec3 V = normalize(vc[4].xyz - P);\n" : "");
    // The directional lights' loop, then one loop for the omni lights and
    // the spots after them, the kinds written in: the rasteriser's vertex
    // code then keeps only those kinds' arithmetic instead of running every
    // kind's under a mask, and runs a loop's body under a mask even when
    // the loop has no light, so a loop fewer is a body fewer for every
    // vertex. An omni light's factor is its attenuation, a spot's the
    // attenuation times its cone.
    for (int loop = 0; loop < 2; ++loop) {
        stage.Text(loop == 0 ? "    for (int i = 0; i < vi[0].x; ++i, r += 5) {\n"
                               "        vec3 L; float k;\n"
                               "        zsLightVector(0, r, P, L, k);\n"
                             : "    for (int i = 0; i < vi[1].x + vi[2].x; ++i, r += 5) {\n"
                               "        vec3 L; float k;\n"
                               "        zsLightVector(1, r, P, L, k);\n"
                               "        if (i >= vi[1].x) k *= zsCone(r, L);\n");
        stage.Text("        diffuse += vc[r + 3].rgb * clamp(dot(N, L), 0.0, 1.0) * k;\n");
        if (specular)
            stage.Text("        specular += vc[r + 4].rgb * pow(clamp(dot(N, normalize(V + L)), 0.0, 1.0), vc[r + 4].w) * "
                       "k;\n");
        stage.Text("    }\n");
    }
    return stage.Text("}\n");
}

// A vertex-lit stage: diffuse from gAmbient (opacity in w) and the loops.
Stage& VertexLitMain(Stage& stage, bool specular)
{
    stage.Float("gAmbient", 205);
    VertexLights(stage, specular, kLightBlock);
    return stage.Text("void VS() {\n"
                      "    vec3 P, N, T;\n"
                      "    zsTransform(P, N, T);\n"
                      "    vec3 diffuse = vc[205].rgb, specular = vec3(0.0);\n"
                      "    zsVertexLights(P, N, diffuse, specular);\n"
                      "    v_COLOR0 = vec4(diffuse, vc[205].w);\n"
                      "    v_COLOR1 = vec4(specular, 0.0);\n"
                      "    v_TEXCOORD4 = v_TEXCOORD5 = v_TEXCOORD6 = v_TEXCOORD7 = vec4(0.0);\n"
                      "}\n");
}

int KindOf(int engineClass) { return engineClass == 32 ? 0 : engineClass == 33 ? 1 : 2; }

// A pixel-lit stage: the one or two per-pixel lights of d in tangent
// space (factor in w), further lights through the loops from register 175
// added to gAmbient (opacity in w), as the vertex-lit stage starts.
Stage& PixelLitMain(Stage& stage, bool specular, int d)
{
    stage.Float("gAmbient", 205);
    VertexLights(stage, specular, kPixelLightLoops);
    int kinds[2];
    LightCombinationKinds(d, &kinds[0], &kinds[1]);
    stage.Text("void VS() {\n"
               "    vec3 P, N, T;\n"
               "    zsTransform(P, N, T);\n"
               "    T = normalize(T);\n"
               "    mat3 toTangent = transpose(mat3(T, cross(N, T) * " + TangentInput(4) + ".w, N));\n");
    stage.Text(specular ? "    vec3 V = normalize(vc[4].xyz - P);\n" : "");
    stage.Text("    vec3 L; float k;\n    v_TEXCOORD4 = v_TEXCOORD5 = v_TEXCOORD6 = v_TEXCOORD7 = vec4(0.0);\n");
    for (int i = 0; i < 2; ++i) {
        if (!kinds[i])
            continue;
        const std::string l = "v_TEXCOORD" + Num(4 + 2 * i), h = "v_TEXCOORD" + Num(5 + 2 * i);
        stage.Text("    zsLightVector(" + Num(KindOf(kinds[i])) + ", " + Num(kLightBlock + 5 * i) + ", P, L, k);\n");
        stage.Text("    " + l + " = vec4(toTangent * L, k);\n");
        if (specular)
            stage.Text("    " + h + " = vec4(toTangent * normalize(V + L), 0.0);\n");
    }
    return stage.Text("    vec3 diffuse = vc[205].rgb, specular = vec3(0.0);\n"
                      "    zsVertexLights(P, N, diffuse, specular);\n"
                      "    v_COLOR0 = vec4(diffuse, vc[205].w);\n"
                      "    v_COLOR1 = vec4(specular, 0.0);\n"
                      "}\n");
}

// The textures of a material family, as `base` (the environment map is
// looked up from the world normal).
Stage& BaseColor(Stage& stage, int e, bool withNormalMap)
{
    const bool environment = e == 4 || e == 5;
    const bool normalMap = e >= 6;
    stage.Sampler(e == 3 ? "gTexture1" : (e == 2 ? "gTexture1" : "gTexture"), 0);
    if (e == 2 || e == 3)
        stage.Sampler("gTexture2", 1);
    if (e == 1 || e == 5)
        stage.Sampler("gLightmap", 1);
    if (normalMap && withNormalMap)
        stage.Sampler("gNormalMap", 1);
    if (e == 3 || e == 7 || e == 9)
        stage.Sampler("gLightmap", 2);
    stage.Text("vec4 zsBase() {\n");
    if (environment)
        stage.Text("    vec3 n = normalize(v_TEXCOORD3.xyz);\n"
                   "    vec4 base = texture(s0, vec2(0.5 + 0.5 * n.x, -(0.5 + 0.5 * n.y)));\n");
    else
        stage.Text("    vec4 base = texture(s0, v_TEXCOORD0.xy);\n");
    if (e == 1 || e == 5)
        stage.Text("    base *= texture(s1, v_TEXCOORD1.xy);\n");
    // Two textures combine as the fixed-function renderer's programme does:
    // the second over the first by its own alpha, then the light map; the
    // textures' alpha drops out (the diffuse colour's alpha stays), so one
    // material looks the same in both renderers.
    if (e == 2 || e == 3)
        stage.Text("    vec4 second = texture(s1, v_TEXCOORD1.xy);\n"
                   "    base = vec4(mix(base.rgb, second.rgb, second.a), 1.0);\n");
    if (e == 3)
        stage.Text("    base.rgb *= texture(s2, v_TEXCOORD2.xy).rgb;\n");
    if (e == 7 || e == 9)
        stage.Text("    base *= texture(s2, v_TEXCOORD1.xy);\n");
    return stage.Text("    return base;\n}\n");
}

// The pixel light of one interpolated tangent-space pair (none where the
// vertex stage gave no light vector).
const char* const kPixelLight =
    "void zsPixelLight(vec3 N, vec4 L, vec4 H, vec4 colour, vec4 specularColour, inout vec3 diffuse, inout vec3 "
    "specular) {\n"
    "    if (dot(L.xyz, L.xyz) <= 0.0) return;\n"
    "    diffuse += colour.rgb * clamp(dot(N, normalize(L.xyz)), 0.0, 1.0) * L.w;\n"
    "    float nh = dot(H.xyz, H.xyz) > 0.0 ? clamp(dot(N, normalize(H.xyz)), 0.0, 1.0) : 0.0;\n"
    "    specular += specularColour.rgb * pow(nh, specularColour.w) * L.w;\n"
    "}\n";

} // namespace

int TexturePairs(int a)
{
    static const int kPairs[7] = {0, 1, 2, 3, 1, 2, 3};
    return a >= 0 && a < 7 ? kPairs[a] : 0;
}

void LightCombinationKinds(int d, int* first, int* second)
{
    static const int kKinds[10][2] = {{0, 0},   {32, 0},  {32, 32}, {32, 33}, {32, 34},
                                      {33, 0},  {33, 33}, {33, 34}, {34, 0},  {34, 34}};
    const int row = d >= 0 && d < 10 ? d : 0;
    *first = kKinds[row][0];
    *second = kKinds[row][1];
}

gfx::ShaderSource GeometryVertexSource(int a, int b, int c, int d)
{
    Stage stage(kVertexVersion);
    Transform(stage, a, c);
    if (a < 4)
        return VertexLitMain(stage, b == 0).Done();
    return PixelLitMain(stage, b == 0, d).Done();
}

gfx::ShaderSource GeometryPixelSource(int e, int f)
{
    Stage stage(kPixelVersion);
    const bool normalMap = e >= 6;
    // The normal-map families light f lights through the normal map. The
    // others light the one or two lights a tangent stream's vertex stage
    // hands over with the face's own normal (+z in tangent space), which
    // gives what the vertex-lit stages give; from other streams no light
    // vector comes, and they add nothing.
    const int lights = normalMap ? f : 2;
    BaseColor(stage, e, true);
    if (e >= 4)
        stage.Float("gAmbient", 0);
    if (lights > 0)
        stage.Float("gLight1Diffuse", 1).Float("gLight1Specular", 2).Text(kPixelLight);
    if (lights > 1)
        stage.Float("gLight2Diffuse", 3).Float("gLight2Specular", 4);
    stage.Text("void PS() {\n"
               "    vec4 base = zsBase();\n"
               "    vec4 diffuse = v_COLOR0;\n"
               "    vec3 specular = v_COLOR1.rgb;\n");
    if (e >= 4)
        stage.Text(std::string("    diffuse = vec4(v_COLOR0.rgb + pc[0].rgb, ") + (normalMap ? "pc[0].a" : "v_COLOR0.a") +
                   ");\n");
    if (lights > 0)
        stage.Text(normalMap ? "    vec3 N = normalize(texture(s1, v_TEXCOORD0.xy).xyz * 2.0 - 1.0);\n"
                             : "    vec3 N = vec3(0.0, 0.0, 1.0);\n");
    for (int i = 0; i < lights; ++i)
        stage.Text("    zsPixelLight(N, v_TEXCOORD" + Num(4 + 2 * i) + ", v_TEXCOORD" + Num(5 + 2 * i) + ", pc[" +
                   Num(1 + 2 * i) + "], pc[" + Num(2 + 2 * i) + "], diffuse.rgb, specular);\n");
    return stage.Text("    oC0 = base * diffuse + vec4(specular * base.a, 0.0);\n}\n").Done();
}

gfx::ShaderSource SelfIllumVertexSource(int a, int c)
{
    Stage stage(kVertexVersion);
    Transform(stage, a, c);
    return stage
        .Text("void VS() {\n"
              "    vec3 P, N, T;\n"
              "    zsTransform(P, N, T);\n"
              "    v_COLOR0 = vec4(1.0);\n"
              "}\n")
        .Done();
}

gfx::ShaderSource SelfIllumPixelSource(int g)
{
    // The same textures as material families 0-3: plain, light map, two
    // textures, two textures and light map.
    Stage stage(kPixelVersion);
    BaseColor(stage, g, false);
    return stage.Float("gAmbient", 0).Text("void PS() { oC0 = zsBase() * pc[0]; }\n").Done();
}

gfx::ShaderSource AlphaVertexSource(int a, int c)
{
    Stage stage(kVertexVersion);
    Transform(stage, a, c);
    return VertexLitMain(stage, true).Done();
}

gfx::ShaderSource AlphaPixelSource(int e)
{
    Stage stage(kPixelVersion);
    BaseColor(stage, e, false);
    stage.Text("void PS() {\n    vec4 base = zsBase();\n");
    if (e < 4)
        stage.Float("gMatColor", 1).Text("    base *= pc[1];\n    vec4 diffuse = v_COLOR0;\n");
    else
        stage.Float("gAmbient", 0)
            .Text(std::string("    vec4 diffuse = vec4(v_COLOR0.rgb + pc[0].rgb, ") + (e >= 6 ? "pc[0].a" : "v_COLOR0.a") +
                  ");\n");
    return stage.Text("    oC0 = base * diffuse + vec4(v_COLOR1.rgb * base.a, 0.0);\n}\n").Done();
}

gfx::ShaderSource ShadowVertexSource(int c, bool alphaTested)
{
    Stage stage(kVertexVersion);
    Transform(stage, alphaTested ? 1 : 0, c, 4);
    return stage
        .Text("void VS() {\n"
              "    vec3 P, N, T;\n"
              "    zsTransform(P, N, T);\n"
              "    v_TEXCOORD1 = vec4(P, 1.0);\n"
              "}\n")
        .Done();
}

// The normalised distance of the pixel from the light (position in c5,
// near and 1 / (far - near) in c6).
const char* const kNormalisedDistance =
    "float zsDistance(vec3 P) { return (length(P - pc[5].xyz) - pc[6].x) * pc[6].y; }\n";

gfx::ShaderSource ShadowPixelSource(int m, bool alphaTested)
{
    Stage stage(kPixelVersion);
    stage.Float("gLightPosition", 5).Float("gLightParam", 6).Text(kNormalisedDistance);
    if (alphaTested)
        stage.Sampler("gTexture", 0).Float("gAlphaTest", 7);
    stage.Text("void PS() {\n");
    if (alphaTested)
        stage.Text("    if (texture(s0, v_TEXCOORD0.xy).a < pc[7].w) discard;\n");
    stage.Text("    float n = zsDistance(v_TEXCOORD1.xyz);\n");
    if (m == 0)
        stage.Text("    oC0 = vec4(n, 0.0, 0.0, 1.0);\n");
    else {
        // Steps of the target's own unsigned channels (16 and 10 bits), so
        // that every step written is stored exactly.
        const std::string scale = m == 1 ? "65535.0" : "1023.0";
        stage.Text("    float high = n * " + scale + ";\n"
                   "    float low = fract(high) * " + scale + ";\n"
                   "    oC0 = vec4(floor(high) / " + scale + ", floor(low) / " + scale + ", " +
                   (m == 2 ? "fract(low)" : "0.0") + ", 1.0);\n");
    }
    return stage.Text("}\n").Done();
}

gfx::ShaderSource ReceiverVertexSource(int a, int b, int c, int k)
{
    // The shadowed light in the first gLightData block: its diffuse factor
    // in v_COLOR0.x, its specular factor in v_COLOR0.y.
    Stage stage(kVertexVersion);
    Transform(stage, a, c);
    stage.Float("gLightData", kLightBlock, 5).Text(kLightVector);
    if (b == 0)
        stage.Float("gEyePos", 4);
    if (k == 2)
        stage.Float("gShadowProj", 205, 4);
    stage.Text("void VS() {\n"
               "    vec3 P, N, T;\n"
               "    zsTransform(P, N, T);\n"
               "    vec3 L; float k;\n"
               "    zsLightVector(" + Num(k == 0 ? 0 : k) + ", " + Num(kLightBlock) + ", P, L, k);\n"
               "    float specular = 0.0;\n");
    if (b == 0)
        stage.Text("    specular = pow(clamp(dot(N, normalize(normalize(vc[4].xyz - P) + L)), 0.0, 1.0), vc[169].w) * "
                   "k;\n");
    stage.Text("    v_COLOR0 = vec4(clamp(dot(N, L), 0.0, 1.0) * k, specular, 0.0, 0.0);\n"
               "    v_COLOR1 = vec4(0.0);\n"
               "    v_TEXCOORD4 = vec4(P, 1.0);\n");
    stage.Text(k == 2 ? "    v_TEXCOORD5 = vec4(P, 1.0) * mat4(vc[205], vc[206], vc[207], vc[208]);\n"
                      : "    v_TEXCOORD5 = vec4(0.0);\n");
    return stage.Text("    v_TEXCOORD6 = v_TEXCOORD7 = vec4(0.0);\n}\n").Done();
}

gfx::ShaderSource ReceiverPixelSource(int e, int k, int m)
{
    Stage stage(kPixelVersion);
    BaseColor(stage, e, false);
    stage.Float("gLight1Diffuse", 1).Float("gLight1Specular", 2).Float("gLightPos", 5).Float("gLightParam", 6);
    stage.Sampler("gShadowMap", 3, k == 1 ? "samplerCube" : "sampler2D").Text(kNormalisedDistance);
    stage.Text("void PS() {\n"
               "    float n = zsDistance(v_TEXCOORD4.xyz);\n");
    if (k == 1)
        stage.Text("    vec3 along = v_TEXCOORD4.xyz - pc[5].xyz;\n"
                   "    vec4 map = texture(s3, vec3(along.x, along.z, along.y));\n");
    else
        stage.Text("    vec4 map = texture(s3, v_TEXCOORD5.xy / v_TEXCOORD5.w);\n");
    if (m == 0)
        stage.Text("    float stored = map.r;\n");
    else if (m == 1)
        stage.Text("    float stored = map.r + map.g / 65535.0;\n");
    else
        stage.Text("    float stored = map.r + map.g / 1023.0 + map.b / 1046529.0;\n");
    return stage
        .Text("    if (stored < n) discard;\n"
              "    vec4 base = zsBase();\n"
              "    vec4 diffuse = vec4(pc[1].rgb * v_COLOR0.x, pc[1].a);\n"
              "    oC0 = base * diffuse + vec4(pc[2].rgb * v_COLOR0.y * base.a, 0.0);\n"
              "}\n")
        .Done();
}

gfx::ShaderSource DebugVertexSource()
{
    Stage stage(kVertexVersion);
    Transform(stage, -1, 0);
    return stage.Text("void VS() { vec3 P, N, T; zsTransform(P, N, T); }\n").Done();
}

gfx::ShaderSource DebugPixelSource()
{
    Stage stage(kPixelVersion);
    return stage.Float("gLineColor", 0).Text("void PS() { oC0 = pc[0]; }\n").Done();
}

} // namespace dxs
