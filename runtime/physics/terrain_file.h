// The terrain file, little-endian: nbU, nbV, sizeU, sizeV, posX, posY and
// the height scale as f32, then the 1,024 i16 samples of every tile (2,048
// bytes each) in tile index order; the marks are not stored.
//
// What always holds: the reader checks every rule before it hands anything
// back (seven finite values, whole positive tile counts of at most
// TERRAIN::kMaxTiles tiles, every tile's samples present), so a terrain
// loads all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TERRAIN_FILE {
    static constexpr size_t kHeaderSize = 28;
    static constexpr size_t kTileBytes = 2048;

    float nbU = 0, nbV = 0, sizeU = 0, sizeV = 0, posX = 0, posY = 0, heightScale = 1;
    // Every tile's samples, tile after tile.
    std::vector<int16_t> samples;
};

// Null when the bytes are a terrain file, else the first rule broken.
const char* ReadTerrainFile(const uint8_t* bytes, size_t size, TERRAIN_FILE& out);
// The file's bytes.
std::vector<uint8_t> WriteTerrainFile(const TERRAIN_FILE& file);
