// The terrain's light maps: every tile whose light-map mark is set is
// shaded against a directional light, with the terrain's own shadows, into
// a W x H picture written as a DXT1 DDS file "<name>_<v>_<u>.dds".
//
// Each of a tile's 31 x 31 cells covers W / 32 x H / 32 pixels; a pixel's
// intensity is n . l for the normal of the bilinear surface there, at least
// 20 / 255, and 20 where a ray towards the light meets the terrain.
//
// What always holds: the size is checked (whole, positive, at most 65,535 a
// side, a multiple of 4 as DXT1 blocks need) and the buffer made before any
// tile is touched; the buffer is
// cleared to black with alpha 255 for every tile, so no pixel carries
// anything of an earlier tile, and the last columns and rows, which no cell
// covers, repeat the last ones computed; a tile's mark is cleared only once its file
// is written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "runtime/base/files/io_file.h"
#include "runtime/media/pictures/dxt1_encoder.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr float kLightMapSide = 65535.0f;
// The darkest lit pixel and the shadow's value.
constexpr int kShadow = 20;
// The shadow ray leaves the surface this far along its normal and reaches
// this far towards the light.
constexpr float kShadowLift = 20.0f;
constexpr float kShadowReach = 1000.0f;

bool IsSide(float side) { return side >= 1.0f && side <= kLightMapSide && std::trunc(side) == side; }

// The columns from `wide` and the rows from `high` on, which no cell and no
// copy reaches, repeat the last pixel written on their row or column.
void ExtendEdges(uint8_t* pixels, int32_t W, int32_t H, int32_t wide, int32_t high)
{
    if (wide <= 0 || high <= 0)
        return;
    const auto at = [&](int32_t x, int32_t y) { return pixels + (size_t(y) * size_t(W) + size_t(x)) * 4; };
    for (int32_t y = 0; y < high; ++y)
        for (int32_t x = wide; x < W; ++x)
            std::copy(at(wide - 1, y), at(wide - 1, y) + 4, at(x, y));
    for (int32_t y = high; y < H; ++y)
        std::copy(at(0, high - 1), at(0, high - 1) + size_t(W) * 4, at(0, y));
}

} // namespace

bool TERRAIN::CalcLightMaps(const qzsPoint3f& light, const std::string& name, const qzsPoint2f& size)
{
    if (!IsSide(size.x) || !IsSide(size.y)) {
        DebugPrint("Terrain : light map size must be whole, from 1 to 65535\n");
        return false;
    }
    // The encoder's own refusal, made before any work, so that no file is
    // begun.
    if (int32_t(size.x) % 4 != 0 || int32_t(size.y) % 4 != 0) {
        DebugPrint("dimension non multiple de 4, pas de conversion DDS!");
        return false;
    }
    const float lightLength = light.norm();
    if (!(lightLength > 0.0f) || !std::isfinite(lightLength)) {
        DebugPrint("Terrain : light direction of no length\n");
        return false;
    }
    const int32_t W = int32_t(size.x), H = int32_t(size.y);
    auto* pixels = new (std::nothrow) uint8_t[size_t(W) * size_t(H) * 4];
    if (!pixels) {
        DebugPrint("Terrain : not enough memory for the light map\n");
        return false;
    }
    const qzsPoint3f l = light * (1.0f / lightLength);
    const qzsPoint3f shadowRay = l * kShadowReach;
    const float px = float(W) / 32.0f, py = float(H) / 32.0f;
    const float cellX = CellX(), cellY = CellY();
    const float stepX = cellX / px, stepY = cellY / py;
    bool good = true;
    for (int32_t v = 0; v < m_countV; ++v)
        for (int32_t u = 0; u < m_countU; ++u) {
            TERRAIN_TILE& tile = *Tile(u, v);
            if (!(tile.marks & TERRAIN_TILE::kRelight))
                continue;
            for (size_t i = 0; i < size_t(W) * size_t(H); ++i)
                pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 0, pixels[4 * i + 3] = 255;
            const float firstX = posX + (float(u) - 0.5f) * TileSizeU() - cellX / 2.0f;
            const float firstY = posY + (float(v) - 0.5f) * TileSizeV() - cellY / 2.0f;
            for (int r = 0; r < 31; ++r)
                for (int c = 0; c < 31; ++c) {
                    const float A = tile.At(c, r), B = tile.At(c + 1, r), C = tile.At(c, r + 1),
                                D = tile.At(c + 1, r + 1);
                    const auto height = [&](float fx, float fy) {
                        return A * (1.0f - fx) * (1.0f - fy) + B * fx * (1.0f - fy) + C * (1.0f - fx) * fy +
                               D * fx * fy;
                    };
                    const int32_t row0 = int32_t(float(r) * py), row1 = int32_t(float(r + 1) * py);
                    const int32_t column0 = int32_t(float(c) * px), column1 = int32_t(float(c + 1) * px);
                    for (int32_t y = row0; y < row1; ++y)
                        for (int32_t x = column0; x < column1; ++x) {
                            const float fx = float(x - column0) / px, fy = float(y - row0) / py;
                            const qzsPoint3f p0(firstX + float(c) * cellX + fx * cellX,
                                                firstY + float(r) * cellY + fy * cellY, height(fx, fy));
                            const qzsPoint3f p1(p0.x + stepX, p0.y, height(fx + 1.0f / px, fy));
                            const qzsPoint3f p2(p0.x, p0.y + stepY, height(fx, fy + 1.0f / py));
                            qzsPoint3f n = (p1 - p0) ^ (p2 - p0);
                            n = n * (1.0f / n.norm());
                            float intensity = n * l;
                            if (!(intensity * 255.0f >= float(kShadow)))
                                intensity = float(kShadow) / 255.0f;
                            float t;
                            const bool shadowed = RayCast(p0 + n * kShadowLift, shadowRay, t);
                            const uint8_t value =
                                shadowed ? uint8_t(kShadow) : uint8_t(std::fmin(255.0f, std::trunc(intensity * 255.0f)));
                            // The pixel and, where they exist, those on its
                            // right, below and below right.
                            for (int32_t dy = 0; dy < 2 && y + dy < H; ++dy)
                                for (int32_t dx = 0; dx < 2 && x + dx < W; ++dx) {
                                    uint8_t* p = pixels + (size_t(y + dy) * size_t(W) + size_t(x + dx)) * 4;
                                    p[0] = p[1] = p[2] = value;
                                }
                        }
                }
            ExtendEdges(pixels, W, H, std::min(W, int32_t(31.0f * px) + 1), std::min(H, int32_t(31.0f * py) + 1));
            char file[300];
            std::snprintf(file, sizeof file, "%s_%i_%i.dds", name.c_str(), int(v), int(u));
            DXT1_ENCODER encoder;
            const bool written = core_natives::SaveReplacing(this, "_CalcLightMaps", file, true, [&](IO_FILE& out) {
                return encoder.WriteDds(&out, pixels, uint16_t(W), uint16_t(H));
            });
            if (!written) {
                good = false;
                continue;
            }
            tile.marks &= ~TERRAIN_TILE::kRelight;
            char line[64];
            std::snprintf(line, sizeof line, "map : %i %i\n", int(v), int(u));
            DebugPrint(line);
        }
    delete[] pixels;
    return good;
}
