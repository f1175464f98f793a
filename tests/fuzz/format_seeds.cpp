// The seeds of the small formats and records (see format_seeds.h).
#include "tests/fuzz/format_seeds.h"

#include <cstring>

#include "platform/gfx/shader.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/physics/terrain_file.h"
#include "runtime/physics/texture_editable_file.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/objects/scriptable.h"

namespace format_seeds {

namespace {

void PutU8(BYTES& out, uint8_t v) { out.push_back(v); }
// Multi-byte values go out lowest byte first whatever the host's own order: 0x0102 becomes 02, 01.
void PutU16(BYTES& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU32(BYTES& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void PutF32(BYTES& out, float f)
{
    // The float's bits are copied unchanged into an integer, so its bytes get the same order as
    // PutU32's: 1.0f is 0x3F800000 and is written 00 00 80 3F.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
// Exactly four characters are read and no terminator is written, so a shorter string must not be
// passed.
void PutTag(BYTES& out, const char* four) { out.insert(out.end(), four, four + 4); }

BYTES Written(IO_MEM& io) { return BYTES(io.GetData(), io.GetData() + io.GetSize()); }

// The record an object writes of itself, or nothing.
template <class T>
BYTES RecordOf(T* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    const bool good = object->Save(io, &saved);
    // A save that fails gives empty bytes, not the part written so far. The good bytes are copied
    // out because io ends with this call.
    return good ? Written(io) : BYTES();
}

} // namespace

std::vector<BYTES> TerrainFiles()
{
    std::vector<BYTES> seeds;
    for (int u = 1; u <= 2; ++u) {
        TERRAIN_FILE file;
        file.nbU = float(u);
        file.nbV = 1;
        file.sizeU = 3100;
        file.sizeV = 3100;
        file.posX = -1550;
        file.posY = -1550;
        file.heightScale = 0.5f;
        // The sample count follows nbU, 1024 for each unit with nbV at 1, so the two files hold
        // 1024 and 2048 samples.
        file.samples.resize(size_t(u) * 1024);
        // Heights run from -1000 to 999. The subtraction is done unsigned and wraps for small
        // remainders, and the cast brings the negative value back: i = 0 gives -1000, i = 54 gives
        // 998, i = 55 gives -965.
        for (size_t i = 0; i < file.samples.size(); ++i)
            file.samples[i] = int16_t((i * 37) % 2000 - 1000);
        seeds.push_back(WriteTerrainFile(file));
    }
    return seeds;
}

std::vector<BYTES> PictureFiles()
{
    std::vector<BYTES> seeds;
    for (const uint16_t size : {uint16_t(1), uint16_t(4)}) {
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        // Four bytes a pixel, 4 for the small picture and 64 for the large; values wrap at 256, so
        // byte 9 is 261 - 256 = 5.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 29);
        seeds.push_back(WritePictureFile(size, size, pixels.data()));
    }
    return seeds;
}

std::vector<BYTES> CollisionGrids()
{
    // The first byte the triangle count, the second whether bounds follow
    // the triangles; then the triangles, the bounds, and the queries: a ray
    // (origin, segment), a swept sphere (centre, radius, move).
    std::vector<BYTES> seeds;
    for (const uint8_t bounded : {uint8_t(0), uint8_t(1)}) {
        // The target starts reading floats at byte 4, so two unused bytes fill the header.
        BYTES bytes = {2, bounded, 0, 0};
        const float triangles[2][9] = {{0, 0, 0, 100, 0, 0, 0, 100, 0}, {100, 0, 0, 100, 100, 0, 0, 100, 0}};
        for (const auto& triangle : triangles)
            for (float c : triangle)
                PutF32(bytes, c);
        if (bounded)
            for (float c : {-10.0f, -10.0f, -10.0f, 110.0f, 110.0f, 10.0f})
                PutF32(bytes, c);
        // The triangles form a square at z = 0. The ray falls from z = 50 to -50 and meets it at
        // (50, 50), on the edge both share; the sphere starts at z = 30 and moves 40 down, through
        // the plane. The target's later reads run past the end and give zeros.
        for (float c : {50.0f, 50.0f, 50.0f, 0.0f, 0.0f, -100.0f, 20.0f, 20.0f, 30.0f, 5.0f, 0.0f, 0.0f, -40.0f})
            PutF32(bytes, c);
        seeds.push_back(bytes);
    }
    return seeds;
}

std::vector<BYTES> PathwayFiles()
{
    // Three waypoints, a triangle of edges; unlocked, then locked with its
    // next-hop table, then with that table cut short.
    BYTES unlocked = {0};
    PutTag(unlocked, "PION");
    PutU16(unlocked, 3);
    const float points[3][3] = {{0, 0, 0}, {100, 0, 5}, {100, 100, -7.5f}};
    for (int i = 0; i < 3; ++i) {
        for (float c : points[i])
            PutF32(unlocked, c);
        PutU8(unlocked, uint8_t(i % 2));
    }
    PutTag(unlocked, "EGDE");
    PutU32(unlocked, 3);
    const uint16_t edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& edge : edges) {
        PutU16(unlocked, edge[0]);
        PutU16(unlocked, edge[1]);
    }
    BYTES locked = unlocked;
    PutTag(locked, "HTAP");
    // One row per start, one column per destination: from 0 to 2 the next hop is 1, since the
    // edges run one way round. 0xFFFF fills the diagonal.
    const uint16_t table[9] = {0xFFFF, 1, 1, 2, 0xFFFF, 2, 0, 0, 0xFFFF};
    for (uint16_t hop : table)
        PutU16(locked, hop);
    // Eight bytes are four hops, so five of the nine remain and the table ends inside its second
    // row.
    BYTES cut(locked.begin(), locked.end() - 8);
    // Lengths that overflow: 1 and 2 are 3e19 apart, linked to each other
    // only (a precalculation must find no route there).
    BYTES far = {0};
    PutTag(far, "PION");
    PutU16(far, 3);
    // As floats, 3e19 squared is 9e38, beyond the largest value of about 3.4e38, while 1.5e19
    // squared is 2.25e38 and still fits.
    for (const float x : {0.0f, 1.5e19f, -1.5e19f}) {
        for (float c : {x, 0.0f, 0.0f})
            PutF32(far, c);
        PutU8(far, 0);
    }
    PutTag(far, "EGDE");
    PutU32(far, 4);
    // The ends are read in pairs, four edges in all: 0 and 1 linked both ways, then 1 and 2.
    for (const uint16_t end : {0, 1, 1, 0, 1, 2, 2, 1})
        PutU16(far, end);
    return {unlocked, locked, cut, far};
}

BYTES ParticleEmitterRecord()
{
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(PARTICLE_EMITTER::Create());
    return RecordOf(held.value.GetObject());
}

std::vector<BYTES> ShaderFunctions()
{
    gfx::ShaderSource lit;
    lit.version = 0xFFFE0200u;
    lit.entry = "VS";
    lit.text = "// world rows at c5, lights from c165\n"
               "void VS() {\n"
               "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
               "    vec3 P = vec3(dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));\n"
               "    o_POSITION = vec4(P, 1.0) * mat4(vc[0], vc[1], vc[2], vc[3]);\n"
               "    vec3 d = vc[205].rgb;\n"
               "    for (int r = 165; r < 165 + 5 * vi[0].x; r += 5)\n"
               "        d += vc[r + 3].rgb * clamp(dot(in_NORMAL0.xyz, vc[r + 1].xyz), 0.0, 1.0);\n"
               "    v_COLOR0 = vec4(d, vc[205].w);\n"
               "}\n";
    // The light registers 165 to 204 stop just before gAmbient at 205; at the loop's five
    // registers a light they hold eight.
    lit.constants = {{"gViewProj", gfx::RegisterSet::Float, 0, 4},
                     {"gWorld", gfx::RegisterSet::Float, 5, 3},
                     {"gLightData", gfx::RegisterSet::Float, 165, 40},
                     {"gAmbient", gfx::RegisterSet::Float, 205, 1},
                     {"gDirLightCount", gfx::RegisterSet::Int, 0, 1}};
    lit.readsTableFloatsOnly = true;
    gfx::ShaderSource pixel;
    pixel.version = 0xFFFF0200u;
    pixel.entry = "PS";
    pixel.text = "uniform sampler2D s0;\nvoid PS() { oC0 = v_COLOR0 * texture(s0, v_TEXCOORD0.xy) * pc[0]; }\n";
    pixel.constants = {{"gTexture", gfx::RegisterSet::Sampler, 0, 1}, {"gAmbient", gfx::RegisterSet::Float, 0, 1}};
    std::vector<BYTES> seeds;
    auto put = [&](const gfx::ShaderSource& source) {
        const std::vector<DWORD> tokens = gfx::EncodeShaderFunction(source);
        BYTES bytes;
        for (DWORD token : tokens)
            PutU32(bytes, token);
        seeds.push_back(bytes);
    };
    put(lit);
    // The same source is encoded a second time with just this flag changed.
    lit.readsTableFloatsOnly = false;
    put(lit);
    put(pixel);
    return seeds;
}

std::vector<BYTES> CutShort(const std::vector<BYTES>& seeds, size_t keep, size_t most)
{
    std::vector<BYTES> cut;
    // Each seed loses 1 to most bytes but keeps at least keep: 10 bytes with keep 8 and most 5
    // give cuts of 9 and 8. Adding n to keep, instead of subtracting from the size, avoids
    // unsigned wrap for seeds shorter than keep, which give none.
    for (const BYTES& seed : seeds)
        for (size_t n = 1; n <= most && keep + n <= seed.size(); ++n)
            cut.emplace_back(seed.begin(), seed.end() - long(n));
    return cut;
}

} // namespace format_seeds
