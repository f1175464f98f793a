// The shader dynamic mesh twin (see dxs_mesh.h): the layer's buffers and
// lock protocol, one item per object, every draw after the frame's fill.
#include <cstdarg>
#include <utility>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"

// Draws a mesh whose geometry is refilled into the base class's buffers right before it is drawn.
// InitGfx registers the mesh with the gfx, synchronizes the object's twin and has Setup give it
// one draw item with a recorded state block. Draw, DrawShadowCaster and DrawLoose then call
// Refill, bind the buffers and issue DrawRange in that order. Binding and drawing take no object,
// so they use whatever the last Refill left.
QZ_DEFINE_CLASS(qzcDxsMeshDynamic, DxsMeshDynamic, qzDXS_MESH_DYNAMIC_ID, {qzDXS_BASE_MESH_ID})

qzcDxsMeshDynamic::qzcDxsMeshDynamic() : qzcDxMeshDynamicBuffers("qzcDxsMeshDynamic::Draw") {}

qzcDxsMeshDynamic::~qzcDxsMeshDynamic() { ReleaseBuffers(); }

qzEcode qzcDxsMeshDynamic::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("qzcDxsMeshDynamic::InitGfx -> no user data\n");
        return qzFAIL;
    }
    if (qzcDxsGfx* gfx = qzGetDxsGfx())
        gfx->AddResource(this);
    qzcDxsObject* twin = qzDxsObjectOf(object);
    // An object without a twin counts as success and gets no item.
    if (!twin)
        return qzOK;
    twin->Synchronize(object);
    return Setup(object);
}

void qzcDxsMeshDynamic::ReleaseGfx(void*)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(nullptr);
}

void* qzcDxsMeshDynamic::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    // The argument is read before the command is tested, so a caller must pass this pointer type
    // with any command.
    auto* request = va_arg(args, qzsMeshDynamicVB*);
    va_end(args);
    return command == 0 ? Lock(request) : nullptr;
}

qzEcode qzcDxsMeshDynamic::Setup(qzcObject* object)
{
    qzcDxsObject* twin = qzDxsObjectOf(object);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    // A twin that already has items is left as it is, so a repeated InitGfx adds no second item.
    if (!twin || !gfx || !twin->GetItems().empty())
        return qzOK;
    qzsDxsDrawItem* item = twin->AddItem(this);
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    // Only the first material counts. Type 0 picks the shader families when SetMaterial returns
    // null.
    const qzcMaterial* material = SetMaterial(item, materials.size() > 0 ? materials[0] : nullptr);
    const qzsDxsFamilies families = qzDxsDynamicShaderFamilies(material ? int32_t(material->GetType()) : 0);
    item->a = uint32_t(families.a);
    item->e = uint32_t(families.e);
    item->c = 0;
    IDirect3DDevice9* device = gfx->GetDevice();
    // The declaration is set while the state block is recorded, since Draw sets none itself;
    // DrawLoose sets its own.
    if (!RecordItem(item, 0, [&] { device->SetVertexDeclaration(gfx->GetVertexDeclaration(qzStreamType(0), 0)); })) {
        qzLogError("qzcDxsMeshDynamic::Setup -> can't create state block\n");
        return qzNO_RENDERER;
    }
    return qzOK;
}

bool qzcDxsMeshDynamic::Refill(const qzcDxsObject* object)
{
    auto* mesh = static_cast<qzcMeshDynamic*>(GetOwner());
    return object && mesh && qzcDxMeshDynamicBuffers::Refill(mesh, static_cast<qzcObject*>(object->GetOwner()));
}

void qzcDxsMeshDynamic::Draw(qzsDxsDrawItem* item)
{
    // Refill is tested last, so no buffer is filled for an item that can't be drawn.
    if (!item || !item->states || !Refill(item->object))
        return;
    ApplyItem(item, item->object->GetWorldRows(), 3, false);
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    BindBuffers(device);
    CountDraw(DrawRange(device, static_cast<qzcMeshDynamic*>(GetOwner())));
}

void qzcDxsMeshDynamic::DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough,
                                         const qzcDxsShaderSet* vertexShaders, const qzcDxsShaderSet* pixelShaders)
{
    // The item list must not be empty, because PrepareCaster takes its first item below.
    if (!object || object->GetItems().empty() || !Refill(object))
        return;
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    // Three rows of four floats go to registers c4 to c6.
    device->SetVertexShaderConstantF(4, object->GetWorldRows(), 3);
    // Mirroring reverses the winding of the triangles, so the culled side is swapped.
    device->SetRenderState(D3DRS_CULLMODE, (object->GetFlags() & qzcDxsObject::kMirrored) ? D3DCULL_CW : D3DCULL_CCW);
    BindBuffers(device);
    PrepareCaster(object->GetItems()[0].get(), punchThrough, vertexShaders, pixelShaders, 0);
    const UINT faces = DrawRange(device, static_cast<qzcMeshDynamic*>(GetOwner()));
    if (qzsGfxStat* stat = qzDxsStatistics())
        stat->passPolygons += faces;
}

void qzcDxsMeshDynamic::DrawLoose(qzsDxsDrawItem* item, bool textured)
{
    // Unlike Draw, this needs no recorded states.
    if (!item || !Refill(item->object))
        return;
    qzcDxsGfx* gfx = qzGetDxsGfx();
    PrepareLoose(item, item->object->GetWorldRows(), 3, textured);
    gfx->GetDevice()->SetVertexDeclaration(gfx->GetVertexDeclaration(qzStreamType(0), 0));
    BindBuffers(gfx->GetDevice());
    DrawRange(gfx->GetDevice(), static_cast<qzcMeshDynamic*>(GetOwner()));
}

void qzcDxsMeshDynamic::DrawUntextured(qzsDxsDrawItem* item) { DrawLoose(item, false); }

void qzcDxsMeshDynamic::DrawTextured(qzsDxsDrawItem* item) { DrawLoose(item, true); }
