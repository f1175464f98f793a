// Pastilles on stream meshes through the layer's octree and projection
// (see dx_pastille_projection.h), drawn with the fixed-function world
// transform. Runs on the drawing thread.
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"

namespace {

// Projects one pastille onto the owner stream mesh and draws the resulting triangles at once. The
// overload taking the engine's pastille resolves its twin and forwards to the other, which
// projects through m_projection, uploads into the device's pastille buffer and draws from it.
qzsMatrix3x4 MatrixOf(const D3DMATRIX& world)
{
    qzsMatrix3x4 matrix(1.0f);
    // Sixteen floats are copied, so despite its name the engine matrix takes the fourth column
    // too.
    std::memcpy(&matrix.m[0][0], &world.m[0][0], sizeof(float) * 16);
    return matrix;
}

} // namespace

void qzcDxnsMeshStream::BuildOctree() { m_projection.Build(static_cast<qzcMeshStream*>(GetOwner())); }

int32_t qzcDxnsMeshStream::ProjectPastille(const D3DMATRIX& world, const qzcPastille* pastille, int32_t index)
{
    return ProjectPastille(world, qzDxPastilleOf(pastille), index);
}

int32_t qzcDxnsMeshStream::ProjectPastille(const D3DMATRIX& world, const qzcDxPastille* pastille, int32_t)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DVertexBuffer9* buffer = gfx ? gfx->GetPastilleBuffer() : nullptr;
    if (!mesh || !pastille || !buffer)
        return 0;
    std::vector<qzsDxPastilleVertex> out;
    // The buffer's size is passed as a number of vertices, not bytes.
    m_projection.Project(mesh, MatrixOf(world), pastille->GetPosition(), pastille->GetRadius(),
                         qzcDxnsGfx::kPastilleBufferBytes / qzcDxnsGfx::kPastilleVertexBytes, out);
    if (out.empty() || !qzDxUploadPastille(buffer, out))
        return 0;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexDeclaration(gfx->GetPastilleDeclaration());
    device->SetStreamSource(0, buffer, 0, qzcDxnsGfx::kPastilleVertexBytes);
    // Three vertices make a triangle: 12 vertices draw 4 triangles, while the method answers 12.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(out.size() / 3));
    CountDraw(UINT(out.size() / 3));
    return int32_t(out.size());
}
