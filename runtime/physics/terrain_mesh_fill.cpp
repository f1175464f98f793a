// The terrain's drawn mesh: one engine object per tile, its dynamic mesh
// filled with the tile's 32 x 32 vertices and the triangles of its 31 x 31
// cells, skipping holes.
//
// What always holds: the fill runs only inside the dynamic mesh's fill
// function (its buffers locked), writes no more vertices or indices than
// were locked, and refills a tile only when its mesh mark is set, the
// object changed or the dynamic mesh asks for a rebuild.
#include <cmath>

#include "runtime/physics/dynamic_mesh_fill.h"
#include "runtime/physics/terrain.h"

namespace {

// A cell's triangles as the mesh draws them: none when b or c is a hole,
// then (a, b, c) unless a is a hole, then (c, b, d) unless d is a hole;
// a = (j, i), b = (j, i + 1), c = (j + 1, i), d = (j + 1, i + 1).
int EmitCell(const TERRAIN_TILE& tile, int i, int j, uint16_t* out)
{
    const auto index = [](int row, int column) { return uint16_t(row * TERRAIN_TILE::kSide + column); };
    if (IsTerrainHole(tile.At(i + 1, j)) || IsTerrainHole(tile.At(i, j + 1)))
        return 0;
    int written = 0;
    if (!IsTerrainHole(tile.At(i, j))) {
        out[written++] = index(j, i), out[written++] = index(j, i + 1), out[written++] = index(j + 1, i);
    }
    if (!IsTerrainHole(tile.At(i + 1, j + 1))) {
        out[written++] = index(j + 1, i), out[written++] = index(j, i + 1), out[written++] = index(j + 1, i + 1);
    }
    return written;
}

} // namespace

bool TERRAIN::Apply(DYNAMIC_MESH_FILL* dm)
{
    if (!dm || !dm->GetFillBuffers() || !dm->GetFillObject() || !m_tiles)
        return false;
    qzcObject* object = dm->GetFillObject();
    const qzsPoint3f& at = object->GetNodeTM().o();
    const float gx = (at.x - posX) / sizeU, gy = (at.y - posY) / sizeV;
    if (!(gx >= 0.0f && gx < 1.0f && gy >= 0.0f && gy < 1.0f))
        return true;
    const int32_t u = int32_t(gx * nbU + 0.5f), v = int32_t(gy * nbV + 0.5f);
    if (!HasTile(u, v))
        return true;
    TERRAIN_TILE& tile = *Tile(u, v);
    if (object == dm->GetLastFilledObject() && !(tile.marks & TERRAIN_TILE::kRefillMesh) && !dm->IsDirty())
        return true;
    qzsMeshDynamicVB& locked = *dm->GetFillBuffers();
    if (locked.vertexCount < kVertices || locked.indexCount < kIndices)
        return false;
    tile.marks &= ~TERRAIN_TILE::kRefillMesh;

    const float cellX = CellX(), cellY = CellY();
    const float x0 = -(TileSizeU() + cellX) / 2.0f, y0 = -(TileSizeV() + cellY) / 2.0f;
    const float flat = std::sqrt(cellX * cellX + cellY * cellY);
    // A sample of this tile or across its border, scaled; `own` outside the
    // grid.
    const auto scaled = [&](int32_t tu, int32_t tv, int c, int r, float own) {
        return HasTile(tu, tv) ? float(Tile(tu, tv)->At(c, r)) * heightScale : own;
    };
    for (int j = 0; j < TERRAIN_TILE::kSide; ++j)
        for (int i = 0; i < TERRAIN_TILE::kSide; ++i) {
            const int vertex = j * TERRAIN_TILE::kSide + i;
            const float h = float(tile.At(i, j)) * heightScale;
            if (locked.positions) {
                float* p = locked.positions + 3 * vertex;
                p[0] = x0 + float(i) * cellX, p[1] = y0 + float(j) * cellY, p[2] = h;
            }
            if (locked.texCoords) {
                float* t = locked.texCoords + 2 * vertex;
                t[0] = float(i) / 32.0f, t[1] = float(j) / 32.0f;
            }
            if (locked.normals) {
                const float hL = i > 0 ? scaled(u, v, i - 1, j, h) : scaled(u - 1, v, 31, j, h);
                const float hR = i < 31 ? scaled(u, v, i + 1, j, h) : scaled(u + 1, v, 0, j, h);
                const float hP = j > 0 ? scaled(u, v, i, j - 1, h) : scaled(u, v - 1, i, 31, h);
                const float hN = j < 31 ? scaled(u, v, i, j + 1, h) : scaled(u, v + 1, i, 0, h);
                qzsPoint3f n(hL - hR, hP - hN, flat);
                const float length = n.norm();
                if (length > 0.0f)
                    n = n * (1.0f / length);
                float* out = locked.normals + 3 * vertex;
                out[0] = n.x, out[1] = n.y, out[2] = n.z;
            }
        }
    int written = 0;
    if (locked.indices)
        for (int i = 0; i < 31; ++i)
            for (int j = 0; j < 31; ++j)
                written += EmitCell(tile, i, j, locked.indices + written);
    if (qzcMeshDynamic* mesh = dm->Mesh())
        mesh->SetDrawInterval(0, written / 3);
    return true;
}
