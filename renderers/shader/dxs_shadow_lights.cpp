// The shadow-casting lights of the dynamic shadow-map pass (see
// dxs_render_pass.h): receivers filed per camera, then per light its maps
// rendered and its receivers drawn again with its light alone.
//
// A map holds, per texel, the normalised distance (distance - near) / (far
// - near) from the light to the nearest caster surface the casters'
// generation shaders drew there; a receiver pixel farther from the light
// than what the map holds along its direction is in shadow and gets
// nothing of this light. Receivers draw with the depth test EQUAL over the
// geometry pass's depths, adding their light.
//
// What always holds: the camera's render target, depth surface, viewport
// and colour write mask are put back before the receivers draw, and the
// camera's constants loaded again; the receiver lists are walked without
// being emptied until Render ends.
#include <cmath>

#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_render_pass.h"
#include "renderers/shader/dxs_sector.h"
#include "renderers/shader/dxs_shadow_views.h"

namespace {

// 90 degrees in radians: six square views of that angle together cover every direction around an
// omni light.
constexpr float kCubeFaceFov = 1.57079632679489662f;
// Influence counts 0 to 4, one caster chain and one generation vertex shader for each.
constexpr int kBoneCounts = 5;
constexpr UINT kShadowProjRegister = 205;
// First of five vertex registers: 165-167 hold the light's position, direction and terms, set once
// per light, and 168-169 its colours, set per item.
constexpr UINT kReceiverLightRegister = 165;
constexpr DWORD kMapSampler = 3;

// What the maps take from the camera's drawing and the receivers put back.
struct CameraTargets {
    D3DVIEWPORT9 viewport{};
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    DWORD colourWrite = 0xF;
};

// GetRenderTarget and GetDepthStencilSurface each add a reference to the surface they hand out.
// RestoreCamera gives them back, so each save needs its restore.
CameraTargets SaveCamera(IDirect3DDevice9* device)
{
    CameraTargets saved;
    device->GetViewport(&saved.viewport);
    device->GetRenderTarget(0, &saved.target);
    device->GetDepthStencilSurface(&saved.depth);
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &saved.colourWrite);
    return saved;
}

// The colour write mask is not put back here; the caller does that from the same struct, which
// keeps its value.
void RestoreCamera(IDirect3DDevice9* device, CameraTargets& saved)
{
    device->SetRenderTarget(0, saved.target);
    device->SetDepthStencilSurface(saved.depth);
    if (saved.target)
        saved.target->Release();
    if (saved.depth)
        saved.depth->Release();
    saved.target = saved.depth = nullptr;
    // Must follow SetRenderTarget, which resets the viewport to the whole of the new target; set
    // earlier, the camera's viewport would be lost.
    device->SetViewport(&saved.viewport);
}

// Null for an object without a mesh twin or with one of another class. The class test is what
// makes the downcast valid, and RenderMap passes over null.
qzcDxsBaseMesh* CasterMesh(const qzcDxsObject* object)
{
    qzcRenderable* mesh = object->GetMeshTwin();
    return mesh && qzIsKindOf(mesh->Class(), qzDXS_BASE_MESH_ID) ? static_cast<qzcDxsBaseMesh*>(mesh) : nullptr;
}

// Renders one view's casters into the surface (which it releases): their
// distance from the light, the casters culled against the view's volume.
// The view's view × projection.
qzsMatrix4x4 RenderMap(qzcDxsSector* sector, IDirect3DSurface9* surface, const qzsMatrix3x4& orientation, float fov,
                       float nearZ, float farZ)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcDxsShadowMaps& maps = gfx->GetShadowMapTextures();
    device->SetRenderTarget(0, surface);
    device->SetDepthStencilSurface(maps.GetDepth());
    // Colour starts at its maximum in every channel and depth at 1.0, so the first caster surface
    // over a texel passes the LESSEQUAL test and nearer ones then replace it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
    device->BeginScene();
    const qzsDxsShadowView view = qzDxsMakeShadowView(orientation, fov, nearZ, farZ);
    qzsMatrix4x4 registers = view.viewProjection;
    // Transposed so that each of the four registers holds a column of the matrix. This overwrites
    // vertex registers 0-3, which is why the camera's constants are loaded again after the maps.
    // The untransposed matrix is what gets returned.
    registers.transpose();
    device->SetVertexShaderConstantF(0, &registers.m[0][0], 4);

    // The chains are built afresh for every view, since each view has its own volume: an omni
    // light gathers its casters six times, once per face.
    qzcDxsObject* heads[kBoneCounts] = {};
    const qztPtrArray<qzcObject>& objects = sector->GetObjects();
    for (int32_t i = 0; i < objects.size(); ++i)
        if (qzcDxsObject* twin = qzDxsObjectOf(objects[i]))
            twin->AddShadowCaster(heads, view.volume);
    const qzcDxsShaderSet& shaders = gfx->GetShaderSet(qzDXS_TABLE_SHADOW_MAP);
    // One chain per influence count, so the shaders and the vertex declaration are set once for
    // all casters in it.
    for (int bones = 0; bones < kBoneCounts; ++bones) {
        if (!heads[bones])
            continue;
        device->SetVertexShader(shaders.Vertex(qzDxsShadowVertexIndex(bones, false)));
        device->SetPixelShader(shaders.Pixel(qzDxsShadowPixelIndex(maps.GetEncoding(), false)));
        device->SetVertexDeclaration(gfx->GetVertexDeclaration(qzStreamType(7), bones));
        int32_t punchThrough = 0;
        for (qzcDxsObject* caster = heads[bones]; caster; caster = caster->GetNextCaster())
            if (qzcDxsBaseMesh* mesh = CasterMesh(caster))
                mesh->DrawShadowCaster(caster, &punchThrough, &shaders, &shaders);
    }
    device->EndScene();
    // Drops the reference the caller got with the surface; the caller must not use it afterwards.
    if (surface)
        surface->Release();
    return view.viewProjection;
}

// The light's colours (its twin's copy) as this item's material takes
// them: diffuse in [0], specular with its power in w in [1].
void ReceiverColours(const qzcDxsLight* twin, const qzsDxsDrawItem* item, float colours[2][4])
{
    const qzsColor32& colour = twin->GetColor();
    qzsDxsLightData record{};
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    // The light's colour goes in as both diffuse and specular, and the material then turns each
    // into what this item reflects.
    for (int c = 0; c < 4; ++c)
        record.diffuse[c] = record.specular[c] = rgba[c];
    qzDxsApplyMaterial(record, qzDxsItemMaterial(item), 0.01f);
    // After the material is applied w holds the specular power, which the light's alpha scales: a
    // power of 20 with an alpha of 0.5 becomes 10.
    record.specular[3] *= colour.a;
    for (int c = 0; c < 4; ++c) {
        colours[0][c] = record.diffuse[c];
        colours[1][c] = record.specular[c];
    }
}

// Null when the light is not among those recorded for the item, in which case the item gets no
// shadowed light from it.
const qzsDxsLightData* RecordOf(const qzsDxsDrawItem* item, const qzcLight* light)
{
    for (int32_t i = 0; i < item->lights.size(); ++i)
        if (item->lights[i].light == light)
            return &item->lights[i];
    return nullptr;
}

} // namespace

// The list number packs a vertex row and a pixel column, both taken for the lowest light kind and
// encoding, because neither is known when an item is filed. DrawReceivers splits the number again
// and adds them. For e 2 the column is 12; a spot light with encoding 1 then picks 12 + 3 + 1 =
// 16.
size_t qzcDxsDynamicShadowMapPass::ListOf(const qzsDxsDrawItem& item)
{
    const int row = qzDxsReceiverVertexIndex(int(item.a), int(item.b), int(item.c), 0);
    return size_t(row) * kColumns + size_t(qzDxsReceiverPixelIndex(int(item.e), 1, 0));
}

// Only opaque items whose object receives shadows are filed, and only while shadow maps exist. An
// item whose list number falls outside the array is dropped.
void qzcDxsDynamicShadowMapPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    const qzcDxsGfx* gfx = qzGetDxsGfx();
    if (item->blendClass != qzcDxsMaterial::kOpaque || !(item->object->GetFlags() & qzcDxsObject::kReceivesShadows) ||
        !gfx || !gfx->HasShadowMaps())
        return;
    const size_t list = ListOf(*item);
    if (list < m_heads.size())
        PushFront(list, item);
}

// Runs one light from start to end: leave the camera's scene, render the light's maps, return to
// the camera, draw the receivers. The maps are shared by all lights, so a light's receivers must
// be drawn before the next light's maps overwrite them.
void qzcDxsDynamicShadowMapPass::CastShadow(qzcDxsSector* sector, const qzsFrustum& frustum, qzcLight* light,
                                            int kind)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    const qzcDxsLight* twin = qzDxsLightTwinOf(light);
    float nearZ = 0.0f, farZ = 0.0f;
    // Leaves before any device state is touched or the scene is ended, so a light without a twin
    // or a usable range costs nothing.
    if (!twin || !qzDxsShadowRange(twin, frustum, &nearZ, &farZ))
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcDxsShadowMaps& maps = gfx->GetShadowMapTextures();
    const qzsMatrix4x4& world = twin->GetWorld();
    const float position[4] = {world.m[3][0], world.m[3][1], world.m[3][2], 1.0f};
    // Near and the inverse of the range, so that the distance is normalised with a subtraction and
    // a multiplication. With near 10 and far 110 the second value is 0.01, and a distance of 60
    // gives (60 - 10)×0.01 = 0.5.
    const float range[4] = {nearZ, 1.0f / (farZ - nearZ), 0.0f, 0.0f};
    device->SetPixelShaderConstantF(5, position, 1);
    device->SetPixelShaderConstantF(6, range, 1);

    const bool antialias = (gfx->GetSettings().flags & qzGFX_ANTIALIAS) != 0;
    const bool wireframe = gfx->IsWireframeEnable() != 0;
    // Scenes do not nest in Direct3D 9, and RenderMap opens and closes one for each view, so the
    // camera's must end first. It is begun again once the camera's targets are back.
    device->EndScene();
    // Drawing the receivers of an earlier light leaves depth writes off; the casters need them to
    // keep the nearest surface.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    if (antialias)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    // Casters must be filled even when the camera draws wireframe, or the map would hold only
    // their edges.
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    CameraTargets saved = SaveCamera(device);
    // Set after SaveCamera, so that the saved mask is the camera's and not the map's.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, qzcDxsShadowMaps::ColourWriteMask(maps.GetEncoding()));

    const qzsPoint3f origin(position[0], position[1], position[2]);
    qzsMatrix4x4 spotView;
    // An omni light fills the six faces of the cube map, with the rows of each face as orientation
    // and the light's position as origin. A spot light needs a single view along its own axes.
    if (kind == 1) {
        for (int face = 0; face < 6; ++face) {
            IDirect3DSurface9* surface = nullptr;
            maps.GetCube()->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface);
            const qzsMatrix3x3 rows = qzDxsCubeFaceRows(face);
            RenderMap(sector, surface, qzsMatrix3x4(rows.i(), rows.j(), rows.k(), origin), kCubeFaceFov, nearZ, farZ);
        }
    } else {
        IDirect3DSurface9* surface = nullptr;
        maps.GetSpot()->GetSurfaceLevel(0, &surface);
        const qzsMatrix3x4 orientation(qzsPoint3f(world.m[0][0], world.m[0][1], world.m[0][2]),
                                       qzsPoint3f(world.m[1][0], world.m[1][1], world.m[1][2]),
                                       qzsPoint3f(world.m[2][0], world.m[2][1], world.m[2][2]), origin);
        // The outer angle of the cone serves as the view's field of view, so the map spans the
        // cone.
        const float falloff = twin->GetSpot().end;
        spotView = RenderMap(sector, surface, orientation, falloff, nearZ, farZ);
    }

    // Back to the camera.
    if (antialias)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    RestoreCamera(device, saved);
    device->BeginScene();
    // After the maps' mask, the camera's own channels must be writable again before light is added
    // to its target.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, saved.colourWrite);
    if (qzcDxsCamera* camera = qzDxsCurrentCamera())
        camera->ApplyConstants();
    if (kind == 1) {
        device->SetTexture(kMapSampler, maps.GetCube());
    } else {
        // The spot map is looked up through the view × projection it was rendered with, so this
        // matrix must come from the same RenderMap call. The cube map needs none.
        const qzsMatrix4x4 projection = qzDxsSpotMapProjection(spotView, int(maps.GetSize()));
        device->SetVertexShaderConstantF(kShadowProjRegister, &projection.m[0][0], 4);
        // Coordinates beyond the map's edge take the edge texel instead of wrapping round to the
        // opposite side.
        device->SetSamplerState(kMapSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(kMapSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTexture(kMapSampler, maps.GetSpot());
    }
    DrawReceivers(sector, light, kind);
}

// Expects the camera's targets and constants back in place, a scene begun and this light's map
// bound to the map sampler.
void qzcDxsDynamicShadowMapPass::DrawReceivers(qzcDxsSector*, qzcLight* light, int kind)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcDxsLight* twin = qzDxsLightTwinOf(light);
    // The geometry pass has already laid down the depths. EQUAL lets through just the visible
    // surfaces, and ONE plus ONE adds this light to the colour already there, so several shadowed
    // lights add up.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Encoded distances are read texel by texel: a filtered mix of two
    // texels' channels would decode to neither distance.
    const D3DSAMPLERSTATETYPE filters[3] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER};
    // The filters are read back before they are changed, so that later drawing through this
    // sampler finds them as they were.
    DWORD kept[3] = {};
    for (int i = 0; i < 3; ++i) {
        device->GetSamplerState(kMapSampler, filters[i], &kept[i]);
        device->SetSamplerState(kMapSampler, filters[i], i < 2 ? D3DTEXF_POINT : D3DTEXF_NONE);
    }

    const qzsMatrix4x4& world = twin->GetWorld();
    // Position, then the light's third axis as its direction, then its terms. The attenuation is
    // written from the start of the third register and, for a spot light, the cone from its third
    // component.
    float registers[3][4] = {{world.m[3][0], world.m[3][1], world.m[3][2], 1.0f},
                             {world.m[2][0], world.m[2][1], world.m[2][2], 0.0f},
                             {0.0f, 1.0f, 0.0f, 0.0f}};
    qzDxsAttenuationTerms(light, twin, registers[2]);
    if (kind == 2)
        qzDxsConeTerms(twin, registers[2] + 2);
    device->SetVertexShaderConstantF(kReceiverLightRegister, &registers[0][0], 3);

    const int encoding = gfx->GetShadowMapTextures().GetEncoding();
    const qzcDxsShaderSet& shaders = gfx->GetShaderSet(qzDXS_TABLE_RECEIVERS);
    // The maps set their shaders directly on the device, so indices kept from earlier drawing no
    // longer tell what is bound. With -1, which matches no index, the first list sets its shaders
    // anew.
    m_lastVertex = m_lastPixel = -1;
    for (size_t list = 0; list < m_heads.size(); ++list) {
        if (!m_heads[list])
            continue;
        const int row = int(list / kColumns), column = int(list % kColumns);
        // Row and column were filed for kind 0 and for an omni light with encoding 0, so adding
        // the kind and 3×(kind - 1) + encoding gives the true indices. All items of a list share
        // this pair of shaders.
        SetShaders(device, shaders, row + kind, column + 3 * (kind - 1) + encoding);
        for (qzsDxsDrawItem* item = m_heads[list]; item; item = item->shadowLink) {
            const qzsDxsLightData* record = RecordOf(item, light);
            // The lists hold receivers of every light, so each item is checked against this one. A
            // weight of zero would add nothing and is skipped before any constants are set.
            if (!record || record->weight == 0.0f)
                continue;
            if (kind == 1)
                qzDxsMarkLightUsed(light);
            float colours[2][4];
            ReceiverColours(twin, item, colours);
            // The same two colours go to both stages, as vertex registers 168-169 and pixel
            // registers 1-2, because either may do the lighting.
            device->SetVertexShaderConstantF(kReceiverLightRegister + 3, &colours[0][0], 2);
            device->SetPixelShaderConstantF(1, &colours[0][0], 2);
            item->mesh->DrawTextured(item);
        }
    }
    // Word 11 of the statistics: the shadowed lights.
    if (qzsGfxStat* stat = qzDxsStatistics())
        stat->unused += 1;

    for (int i = 0; i < 3; ++i)
        device->SetSamplerState(kMapSampler, filters[i], kept[i]);
    // The map must not stay bound as a texture when the next light makes it the render target.
    device->SetTexture(kMapSampler, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// Pastilles are drawn first, whether or not shadow maps exist. The lights then take their turn one
// by one, each walking the same receiver lists.
void qzcDxsDynamicShadowMapPass::Render(qzcDxsSector* sector, const qzsFrustum& frustum)
{
    if (sector->GetPastilles().size() > 0)
        DrawPastilles(sector);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    gfx->GetDevice()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (gfx->HasShadowMaps() && gfx->GetShadowMapTextures().IsReady()) {
        const qztPtrArray<qzcLight>& lights = sector->GetLights();
        for (int32_t i = 0; i < lights.size(); ++i) {
            const qzcDxsLight* twin = qzDxsLightTwinOf(lights[i]);
            if (!twin || !(twin->GetFlags() & qzcDxsLight::kCastsShadows))
                continue;
            const uint32_t id = lights[i]->Class()->id;
            // Only omni and spot lights get maps; a light of another class is passed over even
            // when it is flagged to cast shadows.
            if (id == qzCLASS_LightOmni || id == qzCLASS_LightSpot)
                CastShadow(sector, frustum, lights[i], id == qzCLASS_LightOmni ? 1 : 2);
        }
    }
    // Runs even when no map was drawn. Otherwise the next camera's items would be linked in front
    // of this one's and draw them again.
    std::fill(m_heads.begin(), m_heads.end(), nullptr);
}
