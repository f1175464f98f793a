// The terrain's brushes: elevation, erosion, randomising and holes, all
// walking the same round brush over the samples, and the stitching of the
// tiles' shared borders after every edit.
//
// The walk places 32 brush columns per tile (column 16 at the tile centre):
// a world point x lies in tile u = trunc(g), column c = trunc((g - u) x 32),
// g = (x - posX) / sizeU x nbU + 0.5. It steps nbU world units along x and
// nbV along y, visiting each sample at most once per row.
//
// What always holds: every sample the walk or the stitch changes marks its
// tile 3 (mesh and light map stale); elevation holds a height within 0 to
// 32,767, so raising or digging never makes a hole (erosion's smoothing
// stores 16 bits as computed); the walk's work is bounded by
// kMaxBrushSteps.
#include <algorithm>
#include <cmath>

#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/values/value_operations.h"
#include "runtime/script/vm/vm.h"

namespace {

// The most positions one brush visits (rows x columns clipped to the
// grid): a brush of a million steps a side would otherwise hold the main
// thread for hours.
constexpr double kMaxBrushSteps = double(1 << 26);

// A product truncated toward zero as a whole number, NaN as 0 and values
// beyond the 16-bit wrap's useful range held there (wrapping takes them
// modulo 65,536 anyway, but a double beyond int64 has no truncation).
int64_t Trunc(double value)
{
    if (!(value == value))
        return 0;
    const double limit = 1e15;
    return int64_t(std::trunc(std::fmax(-limit, std::fmin(limit, value))));
}

int16_t Wrap16(int64_t value) { return int16_t(uint16_t(uint64_t(value) & 0xFFFFu)); }

// A raised or dug height held within the height bits: a brush never sets
// the hole bit.
int16_t HeightInRange(int64_t value) { return int16_t(std::min<int64_t>(std::max<int64_t>(value, 0), 32767)); }

struct BRUSH_SAMPLE {
    int32_t u, v, c, r;
    float w;
};

// The sample and its four neighbours as the smoothing brushes read them:
// right is column c + 1 (column 0 of tile u + 1 when c = 31), left c - 1
// (column 31 of tile u - 1), next row r + 1, previous r - 1, likewise; a
// neighbour beyond the grid reads as the sample itself. False when the
// right neighbour is a hole (the sample is left alone); a hole among the
// other three reads as the right neighbour.
bool NeighbourSum(const TERRAIN& terrain, const BRUSH_SAMPLE& at, int64_t& sum)
{
    const int16_t h = terrain.Tile(at.u, at.v)->At(at.c, at.r);
    const auto read = [&](int32_t u, int32_t v, int32_t c, int32_t r) -> int16_t {
        if (c < 0)
            --u, c = 31;
        else if (c > 31)
            ++u, c = 0;
        if (r < 0)
            --v, r = 31;
        else if (r > 31)
            ++v, r = 0;
        return terrain.HasTile(u, v) ? terrain.Tile(u, v)->At(c, r) : h;
    };
    const int16_t right = read(at.u, at.v, at.c + 1, at.r);
    if (IsTerrainHole(right))
        return false;
    int16_t others[3] = {read(at.u, at.v, at.c - 1, at.r), read(at.u, at.v, at.c, at.r + 1),
                         read(at.u, at.v, at.c, at.r - 1)};
    sum = right;
    for (int16_t other : others)
        sum += IsTerrainHole(other) ? right : other;
    return true;
}

// h blended with the mean of its neighbours by the weight f:
// trunc((1 - f) x h) - trunc(-0.25 x f x sum), unwrapped.
int64_t Blend(int64_t h, double f, int64_t sum) { return Trunc((1.0 - f) * double(h)) - Trunc(-0.25 * f * double(sum)); }
int16_t Smooth(int64_t h, double f, int64_t sum) { return Wrap16(Blend(h, f, sum)); }

// The brush walk: `apply` is called for every sample inside the brush and
// answers whether it changed it. False (nothing walked) when the walk would
// be too long.
template <class APPLY>
bool WalkBrush(TERRAIN& terrain, const qzsPoint2f& centre, float outer, float inner, APPLY apply)
{
    const float R = outer, r = inner;
    const float stepX = terrain.nbU, stepY = terrain.nbV;
    if (R > 0.0f && terrain.TileCountU() > 0 && stepX > 0.0f && stepY > 0.0f) {
        if (!(double(R) / double(std::fmin(stepX, stepY)) < kMaxBrushSteps)) {
            DebugPrint("Terrain : brush too large for the grid's steps\n");
            return false;
        }
        // Steps dy = -R + i x stepY; only those whose row can lie on the grid
        // (0 <= gy < nbV) are visited, one step of slack either side.
        const auto range = [&](float c, float pos, float size, float step, int64_t& first, int64_t& last) {
            const double low = double(pos) - double(size) / (2.0 * double(step)) - double(c);
            const double high = low + double(size);
            const double steps = std::ceil(2.0 * double(R) / double(step));
            const double from = std::fmax(0.0, std::floor((low + double(R)) / double(step)) - 1.0);
            const double to = std::fmin(steps, std::ceil((high + double(R)) / double(step)) + 1.0);
            // A grid of no size, or out of reach, leaves nothing to walk.
            if (!(from <= to) || !(size > 0.0f)) {
                first = 0, last = -1;
                return;
            }
            first = int64_t(from), last = int64_t(to);
        };
        int64_t firstRow, lastRow, firstColumn, lastColumn;
        range(centre.y, terrain.posY, terrain.sizeV, stepY, firstRow, lastRow);
        range(centre.x, terrain.posX, terrain.sizeU, stepX, firstColumn, lastColumn);
        const double work = double(lastRow - firstRow + 1) * double(lastColumn - firstColumn + 1);
        if (work > kMaxBrushSteps) {
            DebugPrint("Terrain : brush too large for the grid's steps\n");
            return false;
        }
        int32_t previousV = -1, previousR = -1;
        for (int64_t i = firstRow; i <= lastRow; ++i) {
            const float dy = -R + float(i) * stepY;
            if (!(dy < R))
                break;
            const float gy = ((centre.y + dy - terrain.posY) / terrain.sizeV) * terrain.nbV + 0.5f;
            if (!(gy >= 0.0f && gy < terrain.nbV))
                continue;
            BRUSH_SAMPLE at;
            at.v = int32_t(gy);
            at.r = int32_t((gy - float(at.v)) * 32.0f);
            if (at.r > 31 || (at.v == previousV && at.r == previousR))
                continue;
            previousV = at.v, previousR = at.r;
            int32_t previousU = -1, previousC = -1;
            for (int64_t j = firstColumn; j <= lastColumn; ++j) {
                const float dx = -R + float(j) * stepX;
                if (!(dx < R))
                    break;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (!(d <= R))
                    continue;
                const float gx = ((centre.x + dx - terrain.posX) / terrain.sizeU) * terrain.nbU + 0.5f;
                if (!(gx >= 0.0f && gx < terrain.nbU))
                    continue;
                at.u = int32_t(gx);
                at.c = int32_t((gx - float(at.u)) * 32.0f);
                if (at.c > 31 || (at.u == previousU && at.c == previousC))
                    continue;
                previousU = at.u, previousC = at.c;
                // A brush whose full-effect radius reaches its rim weighs 1
                // everywhere inside it.
                at.w = R > r ? std::fmin(1.0f, 1.0f - (d - r) / (R - r)) : 1.0f;
                if (apply(at))
                    terrain.Tile(at.u, at.v)->marks |= TERRAIN_TILE::kRefillMesh | TERRAIN_TILE::kRelight;
            }
        }
    }
    terrain.StitchBorders();
    return true;
}

} // namespace

void TERRAIN::Elevate(const qzsPoint2f& centre, const qzsPoint2f& size, float strength)
{
    WalkBrush(*this, centre, size.x / 2.0f, size.y / 2.0f, [&](const BRUSH_SAMPLE& at) {
        int16_t& h = Tile(at.u, at.v)->At(at.c, at.r);
        if (IsTerrainHole(h))
            return false;
        h = HeightInRange(int64_t(h) + Trunc(double(at.w) * double(strength)));
        return true;
    });
}

void TERRAIN::Erode(const qzsPoint2f& centre, const qzsPoint2f& size, float strength)
{
    WalkBrush(*this, centre, size.x / 2.0f, size.y / 2.0f, [&](const BRUSH_SAMPLE& at) {
        int64_t sum;
        if (!NeighbourSum(*this, at, sum))
            return false;
        int16_t& h = Tile(at.u, at.v)->At(at.c, at.r);
        // A weight above 1 carries a height past its neighbours' mean, as
        // far as below 0 or above the greatest height: it is held within
        // them as _Elevate holds its heights, never wrapped into a hole or
        // a spike. A hole is blended as it always was.
        h = IsTerrainHole(h) ? Smooth(h, double(at.w) * double(strength), sum)
                             : HeightInRange(Blend(h, double(at.w) * double(strength), sum));
        return true;
    });
}

bool TERRAIN::Randomize(const qzsPoint2f& centre, const qzsPoint2f& size, int32_t amplitude)
{
    if (amplitude <= 0)
        return false;
    WalkBrush(*this, centre, size.x / 2.0f, size.y / 2.0f, [&](const BRUSH_SAMPLE& at) {
        int16_t& h = Tile(at.u, at.v)->At(at.c, at.r);
        if (IsTerrainHole(h))
            return false;
        int64_t sum;
        if (!NeighbourSum(*this, at, sum))
            return false;
        int64_t n = int64_t(h) + NextScriptRandom(VM::randomSeed) % amplitude - amplitude / 2;
        if (n < 0 || n > 32767)
            n = 0;
        h = Smooth(n, double(at.w), sum);
        return true;
    });
    return true;
}

void TERRAIN::SetHole(const qzsPoint2f& centre, float diameter, bool make)
{
    const float R = diameter / 2.0f;
    WalkBrush(*this, centre, R, R, [&](const BRUSH_SAMPLE& at) {
        int16_t& h = Tile(at.u, at.v)->At(at.c, at.r);
        h = make ? int16_t(uint16_t(h) | kTerrainHoleBit) : int16_t(uint16_t(h) & ~kTerrainHoleBit);
        return true;
    });
}

void TERRAIN::StitchBorders()
{
    // A copy that changes a sample makes that tile's mesh and light map
    // stale too.
    const auto copy = [](int16_t from, int16_t& to, TERRAIN_TILE& tile) {
        if (to != from) {
            to = from;
            tile.marks |= TERRAIN_TILE::kRefillMesh | TERRAIN_TILE::kRelight;
        }
    };
    for (int32_t v = 0; v < m_countV; ++v)
        for (int32_t u = 0; u < m_countU; ++u) {
            TERRAIN_TILE* tile = Tile(u, v);
            if (v < m_countV - 1) {
                TERRAIN_TILE* below = Tile(u, v + 1);
                for (int c = 0; c < TERRAIN_TILE::kSide; ++c)
                    copy(tile->At(c, 31), below->At(c, 0), *below);
            }
            if (u < m_countU - 1) {
                TERRAIN_TILE* right = Tile(u + 1, v);
                for (int r = 0; r < TERRAIN_TILE::kSide; ++r)
                    copy(tile->At(31, r), right->At(0, r), *right);
            }
        }
}
