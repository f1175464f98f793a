// The dynamic mesh twin: the layer's buffers and lock protocol (see
// dx_mesh_dynamic.h), one item per object, drawn after the frame's fill.
#include <cstdarg>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"

// Draws a mesh whose vertices the engine rewrites while the program runs. InitGfx only registers
// the twin and adds an item; the vertices arrive in Draw, where Refill has the engine mesh's fill
// function ask for memory through Do, which passes the request to Lock. The buffers are bound and
// drawn only after that fill.
QZ_DEFINE_CLASS(qzcDxnsMeshDynamic, DxnsMeshDynamic, 0x200001E, {0x2000017})

qzcDxnsMeshDynamic::qzcDxnsMeshDynamic() : qzcDxMeshDynamicBuffers("qzcDxnsMeshDynamic::Draw") {}

qzcDxnsMeshDynamic::~qzcDxnsMeshDynamic() { ReleaseBuffers(); }

qzEcode qzcDxnsMeshDynamic::InitGfx(void* owner)
{
    if (!owner) {
        qzLogError("qzcDxnsMeshDynamic::InitGfx -> no user data\n");
        return qzFAIL;
    }
    if (qzcDxGfx* gfx = qzGetDxGfx())
        gfx->AddResource(this);
    qzcDxnsObject* twin = nullptr;
    // The result can be ignored: a missing owner was handled above, and a null twin covers the
    // cases with nothing to build.
    BeginItems(owner, "qzcDxnsMeshDynamic", &twin);
    if (twin)
        BuildItems(static_cast<qzcObject*>(owner));
    return qzOK;
}

void qzcDxnsMeshDynamic::BuildItems(qzcObject* object)
{
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!twin || !gfx)
        return;
    qzsDxnsRender* item = twin->AddItem(this);
    item->material = 0;
    item->declaration = gfx->BuildVertexDeclaration(0, -1);
    for (int k = 0; k < 3; ++k)
        item->strides[k] = kStrides[k];
    BuildItemStates(item, 0);
}

void qzcDxnsMeshDynamic::ReleaseGfx(void*)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(nullptr);
}

// Nothing to make ahead of time, as the buffers are filled from Draw.
qzEcode qzcDxnsMeshDynamic::InitResource() { return qzOK; }

void qzcDxnsMeshDynamic::ReleaseResource() { ReleaseBuffers(); }

void* qzcDxnsMeshDynamic::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    // Fetched before the command is looked at, so every caller must pass a pointer after the
    // command, whatever its number.
    auto* request = va_arg(args, qzsMeshDynamicVB*);
    va_end(args);
    return command == 0 ? Lock(request) : nullptr;
}

void qzcDxnsMeshDynamic::Draw(qzsDxnsRender* item)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshDynamic*>(GetOwner());
    if (!item || !item->object || !gfx || !mesh)
        return;
    // Comes before any device state is set: a failed fill leaves the device untouched and draws
    // nothing.
    if (!Refill(mesh, static_cast<qzcObject*>(item->object->GetOwner())))
        return;
    PrepareDraw(item, 0, false);
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetVertexDeclaration(item->declaration);
    // Bound after Refill, because growing can replace a buffer.
    BindBuffers(device);
    CountDraw(DrawRange(device, mesh));
}
