// The fixed-function programs (see fixed_function.h).
#include "platform/gfx/fixed_function.h"

#include <cstring>

#include "platform/gfx/conventions.h"
#include "platform/gfx/resources.h"

namespace gfx {

namespace {

// Copies the object's memory byte for byte, padding included. Two equal keys therefore give equal
// strings only if their padding matches too, which is why both key makers clear the whole struct
// before filling it. The length is passed explicitly, so zero bytes inside the key do not cut the
// string short.
template <class T>
std::string Bytes(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string Number(int value) { return std::to_string(value); }

// The transforms change with nearly every draw: they are plain uniforms of
// the vertex stage (one array, set in one call), not a block, so a draw
// rebinds no uniform buffer range.
const char* const kTransformUniforms = R"(
uniform mat4 zant_transform[3];
#define zant_worldView zant_transform[0]
#define zant_projection zant_transform[1]
#define zant_normalMatrix zant_transform[2]
)";

// Everything here is a vec4, so std140 adds no padding: 6 single vectors and 7 arrays of 8 make 62
// vectors, 992 bytes. Whatever fills the buffer must keep this order. Element i of each light
// array must describe the light whose type is in the key's lightTypes[i], that is, the i-th light
// ActiveLights returns, not the application's light number.
const char* const kLightingBlock = R"(
layout(std140) uniform ZantLighting {
    vec4 zant_materialDiffuse;
    vec4 zant_materialAmbient;
    vec4 zant_materialSpecular;
    vec4 zant_materialEmissive;
    vec4 zant_materialPower;
    vec4 zant_globalAmbient;
    vec4 zant_lightDiffuse[8];
    vec4 zant_lightSpecular[8];
    vec4 zant_lightAmbient[8];
    vec4 zant_lightPosition[8];
    vec4 zant_lightDirection[8];
    vec4 zant_lightAttenuation[8];
    vec4 zant_lightSpot[8];
};
)";

// Both stages declare this same block: the vertex source reads the matrices, the pixel source the
// factor and the stage constants. In std140 the matrices take 512 bytes, the factor sits at offset
// 512 and the constants start at 528, 656 bytes in all. A change here alters both programs and the
// buffer behind them.
const char* const kTextureBlock = R"(
layout(std140) uniform ZantTexture {
    mat4 zant_textureMatrix[8];
    vec4 zant_textureFactor;
    vec4 zant_stageConstant[8];
};
)";

// A texture coordinate set as the vertex carries it, with the component
// after the last one present set to 1 (the row of a texture transform that
// translates) and the rest to 0.
std::string PaddedSet(int set, int size)
{
    const std::string in = "in_TEXCOORD" + Number(set);
    switch (size) {
    case 1: return "vec4(" + in + ".x, 1.0, 0.0, 0.0)";
    // A set (u, v) becomes (u, v, 1, 0), so the third column of the matrix in the shader is
    // multiplied by 1 and acts as an offset.
    case 2: return "vec4(" + in + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + in + ".xyz, 1.0)";
    case 4: return in;
    // Size 0 means the vertex has no such set. The attribute is not named at all, and the shader
    // gets a constant instead.
    default: return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

// A material colour from its source.
std::string MaterialColor(const FixedVertexKey& key, int source, const char* material)
{
    // A vertex colour is used only when the state allows it and the declaration really carries
    // that colour. In every other case, a source of COLOR2 on a vertex without specular for
    // instance, the material's uniform is used, so the shader never names a missing attribute.
    if (key.colorVertex) {
        if (source == D3DMCS_COLOR1 && key.diffuse)
            return "in_COLOR0";
        if (source == D3DMCS_COLOR2 && key.specular)
            return "in_COLOR1";
    }
    return material;
}

// Turns a stage argument into a GLSL expression. The plain names it returns (diffuse, specular,
// current, temp, tex) are locals that FixedPixelSource declares before it uses the expression, so
// renaming one there means renaming it here.
std::string Argument(DWORD argument, int stage)
{
    std::string value;
    switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex"; break;
    case D3DTA_TFACTOR: value = "zant_textureFactor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    case D3DTA_CONSTANT: value = "zant_stageConstant[" + Number(stage) + "]"; break;
    default: value = "current"; break;
    }
    // The modifiers wrap the selected value, complement first. With both set on a texture whose
    // alpha is 0.25, the result is 0.75 in all four channels. The parentheses make the later ".a"
    // apply to the whole difference, not just to its last operand.
    if (argument & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    if (argument & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    return value;
}

// One operation on arguments a0, a1, a2 (vec4) for the channels given
// (".rgb" or ".a").
std::string Operation(DWORD op, const char* c)
{
    // The suffix picks the channels, so one table serves colour and alpha. The text returned is
    // not parenthesised as a whole: it is fit for the right side of an assignment or a
    // constructor's argument, not for splicing into a larger expression.
    const std::string a0 = std::string("a0") + c, a1 = std::string("a1") + c, a2 = std::string("a2") + c;
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    // The sum less the product, which cannot pass 1 for inputs in 0..1: 0.5 and 0.5 give 0.75.
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    // mix() returns its second operand at weight 1, so a1 goes second: full alpha shows argument
    // 1, zero alpha argument 2. The other blends and LERP follow the same order.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", zant_textureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // Here a1.a is written out whatever the suffix: a colour operation needs the alpha of its own
    // first argument, which is still in a1 because the alpha arguments are loaded only after the
    // colour is computed.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + a1.a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + a1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - a1.a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + a1 + ") * " + a2 + " + a1.a";
    // Ignores the suffix and gives one scalar. Inputs are biased by 0.5 and the result scaled by
    // 4, so (0.5, 0.5, 1.0) with itself gives 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3: return "4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5)";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;  // pre-modulation and bump mapping are not offered
    }
}

// The modifier bits are masked off first, so a complemented or alpha-replicated texture argument
// still counts as a read.
bool ReadsTexture(DWORD argument) { return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

} // namespace

std::string FixedVertexKey::Serialize() const { return Bytes(*this); }
std::string FixedPixelKey::Serialize() const { return Bytes(*this); }

// Fills the array from the front with up to eight enabled lights, in the container's order, and
// leaves the entries past the returned count unset. The pointers refer into state.lights, so they
// hold only while those entries do.
int ActiveLights(const DeviceState& state, const LightSlot* lights[8])
{
    int count = 0;
    for (const auto& entry : state.lights)
        if (entry.second.enabled && count < 8)
            lights[count++] = &entry.second;
    return count;
}

// Stages run up to the first one whose colour operation is DISABLE; a later stage is ignored even
// if it is set up. The bound is tested before the array is read, so all stages in use is fine.
int ActiveStages(const DeviceState& state)
{
    int count = 0;
    while (count < kStageCount && state.stageStates[count][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++count;
    return count;
}

// Copies a state into the key only where it can change the generated source, so draws that differ
// in irrelevant states share one program. The caller must not pass more coordinate stages than the
// key has slots, as the loop below does not check.
FixedVertexKey MakeFixedVertexKey(const DeviceState& state, const VertexDeclaration& declaration, int coordinateStages)
{
    FixedVertexKey key;
    // Needed for more than defaults: it also clears the padding that Serialize copies, and gives
    // the fields skipped below one fixed value.
    std::memset(&key, 0, sizeof(key));
    const DWORD* rs = state.renderStates;
    key.pretransformed = declaration.Pretransformed();
    // The input at location 0 is taken as the position. If there is none the count stays 0, and
    // the shader treats the position as having three components.
    for (const InputElement& input : declaration.Inputs())
        if (input.location == 0)
            key.positionComponents = input.components;
    key.normal = declaration.HasNormal();
    key.diffuse = declaration.HasDiffuse();
    key.specular = declaration.HasSpecular();
    for (int set = 0; set < 8; ++set)
        key.texSizes[set] = declaration.TexCoordSize(set);
    // Pretransformed vertices are neither lit nor transformed, so these fields stay zero and a
    // change of lighting state does not lead to another program.
    if (!key.pretransformed) {
        key.lighting = rs[D3DRS_LIGHTING] != FALSE;
        key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
        key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != FALSE;
        if (key.lighting) {
            key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
            key.colorVertex = rs[D3DRS_COLORVERTEX] != FALSE;
            key.sources[0] = uint8_t(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
            key.sources[1] = uint8_t(rs[D3DRS_SPECULARMATERIALSOURCE]);
            key.sources[2] = uint8_t(rs[D3DRS_AMBIENTMATERIALSOURCE]);
            key.sources[3] = uint8_t(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
            const LightSlot* lights[8];
            key.lightCount = uint8_t(ActiveLights(state, lights));
            for (int i = 0; i < key.lightCount; ++i)
                key.lightTypes[i] = uint8_t(lights[i]->light.Type);
        }
    }
    key.coordinateCount = uint8_t(coordinateStages);
    for (int stage = 0; stage < coordinateStages; ++stage) {
        const DWORD index = state.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        const DWORD flags = state.stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        FixedVertexKey::Coordinates& coordinates = key.coordinates[stage];
        // The high word of the index selects how coordinates are generated and the low bits which
        // vertex set is read: 0x00020001 gives mode 2, camera-space position, and set 1.
        coordinates.mode = key.pretransformed ? 0 : uint8_t((index >> 16) & 0x7);
        coordinates.set = uint8_t(index & 0x7);
        if (!key.pretransformed) {
            // The low byte is the component count, limited to 4; the projected flag lies above it.
            // COUNT3 with PROJECTED is 0x103, which gives transform 3 and projected 1. The
            // projected flag without a count is dropped.
            coordinates.transform = uint8_t(flags & 0xFF) > 4 ? 4 : uint8_t(flags & 0xFF);
            coordinates.projected = (flags & D3DTTFF_PROJECTED) && coordinates.transform ? 1 : 0;
        }
    }
    return key;
}

// Takes the finished vertex key because the number of coordinate components, and so the divisor of
// a projected lookup, depends on how the vertex stage produces them. Both keys must come from the
// same state.
FixedPixelKey MakeFixedPixelKey(const DeviceState& state, const FixedVertexKey& vertexKey,
                                const TextureKind kinds[kSamplerCount])
{
    FixedPixelKey key;
    std::memset(&key, 0, sizeof(key));
    key.stageCount = uint8_t(ActiveStages(state));
    for (int stage = 0; stage < key.stageCount; ++stage) {
        const DWORD* ts = state.stageStates[stage];
        FixedPixelKey::Stage& out = key.stages[stage];
        out.colorOp = uint8_t(ts[D3DTSS_COLOROP]);
        out.colorArgs[0] = uint8_t(ts[D3DTSS_COLORARG0]);
        out.colorArgs[1] = uint8_t(ts[D3DTSS_COLORARG1]);
        out.colorArgs[2] = uint8_t(ts[D3DTSS_COLORARG2]);
        out.alphaOp = uint8_t(ts[D3DTSS_ALPHAOP]);
        out.alphaArgs[0] = uint8_t(ts[D3DTSS_ALPHAARG0]);
        out.alphaArgs[1] = uint8_t(ts[D3DTSS_ALPHAARG1]);
        out.alphaArgs[2] = uint8_t(ts[D3DTSS_ALPHAARG2]);
        out.toTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        out.kind = uint8_t(kinds[stage]);
        const FixedVertexKey::Coordinates& coordinates = vertexKey.coordinates[stage];
        // The order of the cases matters: a transform's count overrides everything, then a sphere
        // map yields 2 components and the other generated modes 3, and only plain coordinates take
        // the size of the vertex set.
        if (coordinates.transform)
            out.components = coordinates.transform;
        else if (coordinates.mode == (D3DTSS_TCI_SPHEREMAP >> 16))
            out.components = 2;
        else if (coordinates.mode)
            out.components = 3;
        else
            out.components = vertexKey.texSizes[coordinates.set];
        out.projected = coordinates.projected;
    }
    // Read from the render state, not from the vertex key, whose specularEnable stays 0 for
    // pretransformed vertices. Those still get their specular colour added.
    key.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != FALSE;
    key.alphaTest = conventions::AlphaTestActive(state.renderStates);
    return key;
}

// Every choice the key records is settled while the text is written, so the shader branches only
// on values that vary by light or vertex. The source depends on the key and clipControl alone; a
// new input must go into the key, or programs cached by it would be mixed up.
std::string FixedVertexSource(const FixedVertexKey& key, bool clipControl)
{
    std::string s = conventions::VertexPrologue(clipControl);
    s += kTransformUniforms;
    s += kLightingBlock;
    s += kTextureBlock;
    s += "void main() {\n";
    if (key.pretransformed) {
        s += "    gl_Position = zant_Pretransformed(in_POSITION0);\n";
        // N and P are declared on both paths because the texture coordinate code further down is
        // shared and may name them.
        s += "    vec3 N = vec3(0.0);\n    vec4 P = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += key.diffuse ? "    v_COLOR0 = in_COLOR0;\n" : "    v_COLOR0 = vec4(1.0);\n";
        s += key.specular ? "    v_COLOR1 = in_COLOR1;\n" : "    v_COLOR1 = vec4(1.0);\n";
    } else {
        // P is the position after world and view but before projection; lighting and generated
        // coordinates both work from it.
        s += key.positionComponents == 4 ? "    vec4 P = zant_worldView * in_POSITION0;\n"
                                         : "    vec4 P = zant_worldView * vec4(in_POSITION0.xyz, 1.0);\n";
        s += "    gl_Position = zant_ToGL(zant_projection * P);\n";
        // Without a normal N is zero, so every N·L is 0 and a lit vertex keeps only its emissive
        // and ambient parts.
        if (key.normal)
            s += key.normalizeNormals ? "    vec3 N = normalize(mat3(zant_normalMatrix) * in_NORMAL0.xyz);\n"
                                      : "    vec3 N = mat3(zant_normalMatrix) * in_NORMAL0.xyz;\n";
        else
            s += "    vec3 N = vec3(0.0);\n";
        if (key.lighting) {
            s += "    vec4 Cd = " + MaterialColor(key, key.sources[0], "zant_materialDiffuse") + ";\n";
            s += "    vec4 Cs = " + MaterialColor(key, key.sources[1], "zant_materialSpecular") + ";\n";
            s += "    vec4 Ca = " + MaterialColor(key, key.sources[2], "zant_materialAmbient") + ";\n";
            s += "    vec4 Ce = " + MaterialColor(key, key.sources[3], "zant_materialEmissive") + ";\n";
            s += "    vec3 ambient = vec3(0.0);\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = vec3(0.0);\n";
            s += key.localViewer ? "    vec3 V = normalize(-P.xyz);\n" : "    vec3 V = vec3(0.0, 0.0, 1.0);\n";
            for (int i = 0; i < key.lightCount; ++i) {
                const std::string n = Number(i);
                // Each light gets its own braces, so the names L, f, d and att can be declared
                // again for the next one.
                s += "    {\n";
                if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                    s += "        vec3 L = -zant_lightDirection[" + n + "].xyz;\n        float f = 1.0;\n";
                } else {
                    // att.w is the range, beyond which the light gives nothing; x, y and z are the
                    // constant, linear and quadratic terms. With (1, 0, 0.25) at distance 2, f is
                    // 1 / (1 + 1) = 0.5. A vertex exactly at the light gets a zero L instead of a
                    // division by zero, and the 1e-20 floor covers terms that are all zero.
                    s += "        vec3 toLight = zant_lightPosition[" + n + "].xyz - P.xyz;\n"
                         "        float d = length(toLight);\n"
                         "        vec3 L = d > 0.0 ? toLight / d : vec3(0.0);\n"
                         "        vec4 att = zant_lightAttenuation[" + n + "];\n"
                         "        float f = d > att.w ? 0.0 : 1.0 / max(att.x + att.y * d + att.z * d * d, 1e-20);\n";
                    // spot.x and spot.y are cosines, the inner cone's being the larger. With 0.9,
                    // 0.7 and falloff 1, a rho of 0.8 halves the light. The division is reached
                    // only when rho is above spot.y and not above spot.x, so its divisor is
                    // positive there.
                    if (key.lightTypes[i] == D3DLIGHT_SPOT)
                        s += "        vec4 spot = zant_lightSpot[" + n + "];\n"
                             "        float rho = dot(-zant_lightDirection[" + n + "].xyz, L);\n"
                             "        f *= rho > spot.x ? 1.0 : rho <= spot.y ? 0.0\n"
                             "           : pow(max((rho - spot.y) / (spot.x - spot.y), 0.0), spot.z);\n";
                }
                s += "        ambient += zant_lightAmbient[" + n + "].rgb * f;\n"
                     "        float NdotL = max(dot(N, L), 0.0);\n"
                     "        diffuse += zant_lightDiffuse[" + n + "].rgb * (NdotL * f);\n";
                // A surface facing away from the light gets no highlight. A power of 0 is handled
                // apart because GLSL leaves pow(0, 0) undefined.
                if (key.specularEnable)
                    s += "        if (NdotL > 0.0) {\n"
                         "            vec3 H = normalize(V + L);\n"
                         "            float NdotH = max(dot(N, H), 0.0);\n"
                         "            float power = zant_materialPower.x;\n"
                         "            specular += zant_lightSpecular[" + n + "].rgb * ((power > 0.0 ? pow(NdotH, power) : 1.0) * f);\n"
                         "        }\n";
                s += "    }\n";
            }
            // Lights add to the global ambient before the material's ambient scales the sum. Alpha
            // comes from the diffuse source alone; no light changes it.
            s += "    v_COLOR0 = clamp(vec4(Ce.rgb + Ca.rgb * (zant_globalAmbient.rgb + ambient) + Cd.rgb * diffuse, Cd.a), 0.0, 1.0);\n";
            s += key.specularEnable ? "    v_COLOR1 = clamp(vec4(Cs.rgb * specular, Cs.a), 0.0, 1.0);\n"
                                    : "    v_COLOR1 = vec4(0.0);\n";
        } else {
            // Vertex colours leave the vertex stage saturated, as lit ones
            // do: float colours above 1 are clamped before interpolation.
            s += key.diffuse ? "    v_COLOR0 = clamp(in_COLOR0, 0.0, 1.0);\n" : "    v_COLOR0 = vec4(1.0);\n";
            s += key.specular ? "    v_COLOR1 = clamp(in_COLOR1, 0.0, 1.0);\n" : "    v_COLOR1 = vec4(1.0);\n";
        }
    }
    // Texture coordinates of each stage in use.
    for (int stage = 0; stage < 8; ++stage) {
        const std::string out = "v_TEXCOORD" + Number(stage);
        // All eight outputs are written, since one left unwritten would reach the pixel stage
        // undefined.
        if (stage >= key.coordinateCount) {
            s += "    " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            continue;
        }
        const FixedVertexKey::Coordinates& c = key.coordinates[stage];
        std::string value;
        switch (c.mode) {
        case D3DTSS_TCI_CAMERASPACENORMAL >> 16: value = "vec4(N, 1.0)"; break;
        case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: value = "vec4(P.xyz, 1.0)"; break;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16: value = "vec4(reflect(normalize(P.xyz), N), 1.0)"; break;
        // R and m are separate statements with the stage number in their names, because all stages
        // share the scope of main and several may use a sphere map. A reflection of (0, 0, -1)
        // gives m = 4 and lands on the centre, (0.5, 0.5); the floor guards (0, 0, 1), where m is
        // 0.
        case D3DTSS_TCI_SPHEREMAP >> 16:
            s += "    vec3 R" + Number(stage) + " = reflect(normalize(P.xyz), N);\n";
            s += "    float m" + Number(stage) + " = 2.0 * length(vec3(R" + Number(stage) + ".xy, R" + Number(stage) +
                 ".z - 1.0));\n";
            value = "vec4(R" + Number(stage) + ".xy / max(m" + Number(stage) + ", 1e-20) + 0.5, 1.0, 0.0)";
            break;
        default: value = PaddedSet(c.set, key.texSizes[c.set]); break;
        }
        // Any non-zero count applies the full matrix; the count itself matters only in the pixel
        // stage. The value is a single term, so it needs no parentheses.
        if (c.transform)
            value = "zant_textureMatrix[" + Number(stage) + "] * " + value;
        s += "    " + out + " = " + value + ";\n";
    }
    s += "}\n";
    return s;
}

// Chains the stages: each reads what earlier ones left in current and temp. With no active stage
// the diffuse colour passes straight through.
std::string FixedPixelSource(const FixedPixelKey& key)
{
    std::string s = conventions::PixelPrologue(key.alphaTest != 0);
    s += kTextureBlock;
    // Only flat and cube kinds get a sampler. The choice of lookup below must test the same kinds,
    // or it would name a sampler that was not declared.
    for (int stage = 0; stage < key.stageCount; ++stage) {
        const FixedPixelKey::Stage& st = key.stages[stage];
        if (st.kind == uint8_t(TextureKind::Flat))
            s += "uniform sampler2D s" + Number(stage) + ";\n";
        else if (st.kind == uint8_t(TextureKind::Cube))
            s += "uniform samplerCube s" + Number(stage) + ";\n";
    }
    s += "void main() {\n"
         "    vec4 diffuse = clamp(v_COLOR0, 0.0, 1.0);\n"
         "    vec4 specular = clamp(v_COLOR1, 0.0, 1.0);\n"
         "    vec4 current = diffuse;\n"
         "    vec4 temp = vec4(0.0);\n";
    for (int stage = 0; stage < key.stageCount; ++stage) {
        const FixedPixelKey::Stage& st = key.stages[stage];
        const std::string n = Number(stage);
        const std::string coordinates = "v_TEXCOORD" + n;
        s += "    {\n";
        bool needsTexture = false;
        for (int i = 0; i < 3; ++i)
            needsTexture |= ReadsTexture(st.colorArgs[i]) || ReadsTexture(st.alphaArgs[i]);
        // These operations read the texture's alpha even when no argument names the texture.
        needsTexture |= st.colorOp == D3DTOP_BLENDTEXTUREALPHA || st.colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                        st.alphaOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
        if (needsTexture && st.kind == uint8_t(TextureKind::Flat)) {
            std::string uv = coordinates + ".xy";
            // Divides by the last component in use: 3 components give .z, 4 give .w. With only one
            // there is nothing to divide by, so the coordinates are used as they are.
            if (st.projected && st.components >= 2)
                uv = "(" + coordinates + ".xy / " + coordinates + "." + "xyzw"[st.components - 1] + ")";
            s += "        vec4 tex = texture(s" + n + ", " + uv + ");\n";
        } else if (needsTexture && st.kind == uint8_t(TextureKind::Cube)) {
            s += "        vec4 tex = texture(s" + n + ", " + coordinates + ".xyz);\n";
        } else {
            // Opaque white stands in when nothing is sampled, so multiplying by the texture leaves
            // the other argument unchanged.
            s += "        vec4 tex = vec4(1.0);\n";
        }
        s += "        vec4 a0 = " + Argument(st.colorArgs[0], stage) + ";\n";
        s += "        vec4 a1 = " + Argument(st.colorArgs[1], stage) + ";\n";
        s += "        vec4 a2 = " + Argument(st.colorArgs[2], stage) + ";\n";
        // The scalar fills all four channels, so this stage's alpha operation is not used.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            s += "        vec4 result = vec4(" + Operation(st.colorOp, ".rgb") + ");\n";
        } else {
            s += "        vec4 result;\n";
            s += "        result.rgb = " + Operation(st.colorOp, ".rgb") + ";\n";
            if (st.alphaOp == D3DTOP_DISABLE) {
                // A disabled alpha operation carries the current alpha on, also when the stage
                // writes to temp.
                s += "        result.a = current.a;\n";
            } else {
                // The argument variables are reused for alpha. This must come after result.rgb is
                // written, which still needs the colour arguments.
                s += "        a0 = " + Argument(st.alphaArgs[0], stage) + ";\n";
                s += "        a1 = " + Argument(st.alphaArgs[1], stage) + ";\n";
                s += "        a2 = " + Argument(st.alphaArgs[2], stage) + ";\n";
                s += st.alphaOp == D3DTOP_DOTPRODUCT3
                         ? "        result.a = " + Operation(st.alphaOp, ".a") + ";\n"
                         : "        result.a = " + Operation(st.alphaOp, ".a") + ";\n";
            }
        }
        // Each result is saturated before the next stage sees it: MODULATE2X of 0.8 and 0.8 gives
        // 1.28, passed on as 1. A stage that writes temp leaves current as it was, and only
        // current reaches the output.
        s += st.toTemp ? "        temp = clamp(result, 0.0, 1.0);\n" : "        current = clamp(result, 0.0, 1.0);\n";
        s += "    }\n";
    }
    // Added once after the last stage and to the colour only, so the alpha test below sees the
    // alpha the stages produced.
    if (key.specularAdd)
        s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    // The call is written whether or not the test is on; the prologue was given that flag and has
    // to define the function in both cases.
    s += "    zant_AlphaTest(current.a);\n"
         "    zant_Color = current;\n"
         "}\n";
    return s;
}

} // namespace gfx
