// The terrain file's reader and writer (terrain_file.h) and the terrain's
// `_Save` and `_Load` behind them.
#include "runtime/physics/terrain_file.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runtime/physics/data_file_bytes.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/natives/core_natives_support.h"

namespace {

// Converts a terrain between its in-memory tiles and a flat byte image, least significant byte
// first whatever the machine. Loading runs bytes through ReadTerrainFile into a TERRAIN_FILE, then
// into a fresh tile array that the terrain adopts; saving gathers the tiles into a TERRAIN_FILE
// and serialises it with WriteTerrainFile. Both directions must keep the same order of the seven
// header values, since nothing in the bytes names them.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Mirrors ReadU32: 0x41F80000, the bits of 31.0f, goes out as 00 00 F8 41.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Copies the bits with memcpy, because reading a float through a cast integer pointer would break
// the aliasing rules.
float AsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The range test comes first and also turns away NaN, so 2.5 fails only at the trunc comparison.
bool IsCount(float value) { return value >= 1.0f && value <= float(TERRAIN::kMaxTiles) && std::trunc(value) == value; }

} // namespace

const char* ReadTerrainFile(const uint8_t* bytes, size_t size, TERRAIN_FILE& out)
{
    if (size < TERRAIN_FILE::kHeaderSize)
        return "shorter than its seven values";
    float values[7];
    for (int i = 0; i < 7; ++i) {
        values[i] = AsFloat(ReadU32(bytes + 4 * i));
        if (!std::isfinite(values[i]))
            return "a value that is not a finite number";
    }
    if (!IsCount(values[0]) || !IsCount(values[1]))
        return "tile counts that are not whole and positive";
    // Each count may pass alone while their product is too large, so the product is taken in 64
    // bits before it is compared.
    const int64_t tiles = int64_t(values[0]) * int64_t(values[1]);
    if (tiles > TERRAIN::kMaxTiles)
        return "more tiles than a terrain holds";
    // The size check above keeps this subtraction from wrapping. A 2 x 3 grid needs 6 * 2048 =
    // 12288 bytes after the header; surplus bytes are ignored.
    if (uint64_t(size - TERRAIN_FILE::kHeaderSize) < uint64_t(tiles) * TERRAIN_FILE::kTileBytes)
        return "fewer samples than its tiles hold";
    // First write to `out`: every refusal returns earlier and leaves it as it was.
    out.nbU = values[0], out.nbV = values[1], out.sizeU = values[2], out.sizeV = values[3];
    out.posX = values[4], out.posY = values[5], out.heightScale = values[6];
    out.samples.resize(size_t(tiles) * 1024);
    const uint8_t* p = bytes + TERRAIN_FILE::kHeaderSize;
    // All 16 bits are kept, so hole bits survive: bytes 34 92 become 0x9234, a negative int16_t.
    for (size_t i = 0; i < out.samples.size(); ++i, p += 2)
        out.samples[i] = int16_t(uint16_t(p[0] | p[1] << 8));
    return nullptr;
}

std::vector<uint8_t> WriteTerrainFile(const TERRAIN_FILE& file)
{
    std::vector<uint8_t> out;
    out.reserve(TERRAIN_FILE::kHeaderSize + file.samples.size() * 2);
    for (float value : {file.nbU, file.nbV, file.sizeU, file.sizeV, file.posX, file.posY, file.heightScale})
        PutU32(out, Bits(value));
    for (int16_t sample : file.samples) {
        out.push_back(uint8_t(uint16_t(sample)));
        out.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return out;
}

bool TERRAIN::SaveFile(const std::string& name) const
{
    TERRAIN_FILE file;
    file.nbU = nbU, file.nbV = nbV, file.sizeU = sizeU, file.sizeV = sizeV;
    file.posX = posX, file.posY = posY, file.heightScale = heightScale;
    for (int32_t i = 0; i < m_countU * m_countV; ++i)
        file.samples.insert(file.samples.end(), std::begin(m_tiles[i].samples), std::end(m_tiles[i].samples));
    return WriteDataFileBytes(const_cast<TERRAIN*>(this), "_Save", name, WriteTerrainFile(file));
}

bool TERRAIN::LoadFile(const std::string& name)
{
    std::vector<uint8_t> bytes;
    if (!ReadDataFileBytes(this, "_Load", name, bytes))
        return false;
    TERRAIN_FILE file;
    if (const char* why = ReadTerrainFile(bytes.data(), bytes.size(), file)) {
        core_natives::PrintFormatFor(this, "_Load: \"%s\" is not a terrain file (%s)\n", name.c_str(), why);
        return false;
    }
    const int32_t u = int32_t(file.nbU), v = int32_t(file.nbV);
    auto* tiles = new (std::nothrow) TERRAIN_TILE[size_t(u) * size_t(v)];
    if (!tiles) {
        core_natives::PrintFormatFor(this, "_Load: not enough memory for \"%s\"\n", name.c_str());
        return false;
    }
    for (int32_t i = 0; i < u * v; ++i) {
        std::memcpy(tiles[i].samples, file.samples.data() + size_t(i) * 1024, sizeof tiles[i].samples);
        // Marks are not in the file, so both are set here to have Apply refill the mesh and
        // CalcLightMaps shade the tile again.
        tiles[i].marks = TERRAIN_TILE::kRefillMesh | TERRAIN_TILE::kRelight;
    }
    // Every failure returns above this call, before the new grid replaces anything. The array is
    // handed over here and not deleted by this function.
    AdoptTiles(tiles, u, v);
    sizeU = file.sizeU, sizeV = file.sizeV;
    posX = file.posX, posY = file.posY;
    heightScale = file.heightScale;
    changed = 1;
    return true;
}
