// The seeds of the fuzz targets of small file formats and save records:
// terrain files, editable-texture pictures, static collision grids,
// pathway files and records, a particle emitter's save record and shader
// functions, each made by its own writer;
// and copies of a target's seeds cut short, the damage a save or a file
// meets most often. Needs the script system started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace format_seeds {

using BYTES = std::vector<uint8_t>;

std::vector<BYTES> TerrainFiles();
std::vector<BYTES> PictureFiles();
std::vector<BYTES> CollisionGrids();
// A byte choosing the record read by a pathway itself (0), then the file;
// one of them with its next-hop table cut short, one whose edge lengths
// overflow.
std::vector<BYTES> PathwayFiles();
// Empty when the record does not save (the caller says so).
BYTES ParticleEmitterRecord();
// Shader functions as the graphics device's encoder lays them out: a lit
// vertex shader marked as reading only its table's float registers, the
// same unmarked, and a pixel shader.
std::vector<BYTES> ShaderFunctions();
// Each seed (after its first `keep` bytes, which choose a reader) missing
// its last 1 to `most` bytes.
std::vector<BYTES> CutShort(const std::vector<BYTES>& seeds, size_t keep, size_t most);

} // namespace format_seeds
