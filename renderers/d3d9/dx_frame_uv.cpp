// The UV frame twin shared by both renderers: the layout buffer and its
// orthographic draw inside the frame's rectangle (see dx_frame_uv.h).
#include "renderers/d3d9/dx_frame_uv.h"

#include <cstring>

#include "renderers/d3d9/dx_gfx.h"

namespace {

// Draws a mesh's texture layout as flat triangles inside the frame's rectangle. InitGfx copies one
// texture coordinate channel into a vertex buffer as positions, once, and Render places them with
// a world matrix in an orthographic view. The same matrix, inverted, turns the positions back into
// texture coordinates, so the buffer needs to store only positions. Later changes to the mesh or
// the channel show only after another InitGfx.
constexpr UINT kVertexBytes = 3 * sizeof(float);

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

} // namespace

qzcDxFrameUV::~qzcDxFrameUV() { ReleaseBuffer(); }

// The count is zeroed with the pointer, since Render derives its triangle count from it.
void qzcDxFrameUV::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_vertexCount = 0;
}

qzEcode qzcDxFrameUV::InitGfx(void* owner)
{
    const qzEcode joined = qzcDxFrame::InitGfx(owner);
    if (joined != qzOK)
        return joined;
    auto* frame = static_cast<qzcFrameUV*>(owner);
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!frame || !gfx)
        return qzOK;
    // A repeated InitGfx builds the layout anew; the old buffer must go before its pointer is
    // overwritten.
    ReleaseBuffer();
    qzcBaseMesh* baseMesh = frame->GetMesh();
    if (!baseMesh || !qzIsKindOf(baseMesh->Class(), qzCLASS_MeshEx)) {
        qzLogError("qzc%s::InitGfx -> invalid mesh type\n", Class()->name);
        return qzFAIL;
    }
    auto* mesh = static_cast<qzcMeshEx*>(baseMesh);
    const int32_t count = mesh->GetVertexCount();
    // A mesh without vertices is no error: there is no buffer, and Render draws nothing.
    if (count <= 0)
        return qzOK;
    // Managed buffers survive a device reset, so nothing has to be refilled afterwards, unlike the
    // text frame's default pool buffers.
    if (gfx->CreateVertexBuffer(UINT(count) * kVertexBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                &m_buffer) != qzOK) {
        m_buffer = nullptr;
        qzLogError("qzc%s::InitGfx -> can't create vertex buffer\n", Class()->name);
        return qzNO_RENDERER;
    }
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, UINT(count) * kVertexBytes, &data, 0))) {
        ReleaseBuffer();
        qzLogError("qzc%s::InitGfx -> can't create vertex buffer\n", Class()->name);
        return qzNO_RENDERER;
    }
    // A channel the mesh lacks, or coordinates it holds too few of, lay
    // those vertices at (0, 0).
    const int32_t channel = frame->GetChannel();
    const qztArray<qzsPoint4f>* coordinates =
        channel >= 0 && channel < mesh->GetChannelCount() ? &mesh->GetTexCoords(channel) : nullptr;
    auto* positions = static_cast<float*>(data);
    for (int32_t i = 0; i < count; ++i) {
        const bool known = coordinates && i < coordinates->size();
        positions[3 * i + 0] = known ? (*coordinates)[i].x : 0.0f;
        positions[3 * i + 1] = known ? (*coordinates)[i].y : 0.0f;
        // A depth of 1 lies within the 0.1 to 10.0 range of Render's projection, and the world and
        // view matrices leave it unchanged.
        positions[3 * i + 2] = 1.0f;
    }
    m_buffer->Unlock();
    m_vertexCount = count;
    return qzOK;
}

void qzcDxFrameUV::ReleaseGfx(void* owner)
{
    ReleaseBuffer();
    qzcDxFrame::ReleaseGfx(owner);
}

void qzcDxFrameUV::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameUV*>(owner);
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    // Three consecutive vertices make a triangle, and a remainder is not drawn: 10 vertices give 3
    // triangles.
    const int32_t triangles = m_vertexCount / 3;
    if (!frame || !device || !m_buffer || triangles == 0)
        return;
    const qzsRect& viewport = gfx->GetViewport();
    const float w = viewport.x1 - viewport.x0, h = viewport.y1 - viewport.y0;
    // The vertical scale is negative because v grows downwards while y grows upwards in the view.
    const float sx = w * (m_bounds.x1 - m_bounds.x0), sy = -h * (m_bounds.y1 - m_bounds.y0);
    // This also protects the divisions by sx and sy in the texture matrix.
    if (w <= 0.0f || h <= 0.0f || sx == 0.0f || sy == 0.0f)
        return;

    IDirect3DBaseTexture9* texture = qzDxFrameTexture(frame->GetTexture());
    device->SetTexture(0, texture);
    qzDxBeginFrameSampling(device, m_flags);

    if (m_lightingAround)
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The vertices carry no colour, so with lighting on the frame's colour comes from the
    // material's ambient part under full white ambient light. Alpha is taken from the diffuse
    // part, whose colour stays black.
    D3DMATERIAL9 material{};
    material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, m_color.a};
    material.Ambient = D3DCOLORVALUE{m_color.r, m_color.g, m_color.b, 1.0f};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    // Texture coordinates (0, 0) - (1, 1) onto the frame's rectangle, as
    // its alignment places it, in an orthographic view of the viewport.
    qzsMatrix4x4 ortho;
    ortho.setOrthogonal(w, h, 0.1f, 10.0f);
    D3DMATRIX projection;
    static_assert(sizeof(projection) == sizeof(ortho.m), "matrices are 16 floats");
    std::memcpy(&projection, ortho.m, sizeof(projection));
    const float bw = m_bounds.x1 - m_bounds.x0, bh = m_bounds.y1 - m_bounds.y0;
    // The view's origin is the viewport's centre. With a width of 800 and bounds 0.25 to 0.75, tx
    // is 200 - 400 = -200 and the layout reaches to 200; right alignment gives -600, centring
    // -400.
    float tx = w * m_bounds.x0 - w / 2.0f;
    if ((m_flags & qzFRAME_ALIGN_X) == qzFRAME_ALIGN_RIGHT)
        tx -= w * bw;
    else if ((m_flags & qzFRAME_ALIGN_X) != 0)
        tx -= w * bw / 2.0f;
    // With a height of 600, a top of 0.25 and a bounds height of 0.5, ty is 150 for top, 450 for
    // bottom and 300 for anything else.
    float ty = h / 2.0f - h * m_bounds.y0;
    if ((m_flags & qzFRAME_ALIGN_Y) == qzFRAME_ALIGN_BOTTOM)
        ty += h * bh;
    else if ((m_flags & qzFRAME_ALIGN_Y) != qzFRAME_ALIGN_TOP)
        ty += h * bh / 2.0f;
    D3DMATRIX world = Identity();
    world.m[0][0] = sx;
    world.m[1][1] = sy;
    world.m[3][0] = tx;
    world.m[3][1] = ty;
    const D3DMATRIX view = Identity();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_WORLD, &world);

    DWORD savedFvf = 0;
    // Frames share one vertex format that is set before them, so it is saved here and put back
    // after the draw.
    device->GetFVF(&savedFvf);
    device->SetFVF(D3DFVF_XYZ);
    device->SetStreamSource(0, m_buffer, 0, kVertexBytes);
    if (texture) {
        // Camera-space positions back to texture coordinates.
        D3DMATRIX back{};
        // Undoes the world matrix; the view is the identity, so camera space equals world space.
        // With sx 400 and tx -200, a u of 0.25 lies at x -100, and -100 / 400 + 0.5 gives 0.25
        // again.
        back.m[0][0] = 1.0f / sx;
        back.m[1][1] = 1.0f / sy;
        back.m[3][0] = -tx / sx;
        back.m[3][1] = -ty / sy;
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetTransform(D3DTS_TEXTURE0, &back);
    }
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(triangles));

    if (m_lightingAround)
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(savedFvf);
    if (texture) {
        // Left on, the generated coordinates would replace those that later frames carry in their
        // own vertices.
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    }
    qzDxEndFrameSampling(device, m_flags);
}
