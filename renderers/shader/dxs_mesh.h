// The shader renderer's mesh twins. A mesh twin holds the device copy of
// its engine mesh's geometry, shared by every object that shows the mesh,
// and builds each object's draw items: one per submesh, with a recorded
// state block binding the submesh's buffers, declaration and the
// material's fixed states. The passes call back to draw an item (Draw:
// world rows, state block, textures, one indexed draw), to draw an object
// into a shadow map, or to draw an item with its textures for a receiver.
//
// The stream mesh twin keeps an index buffer and up to three vertex
// streams (positions, normals, data) in the managed pool, built once per
// mesh. A submesh that does not fit the mesh's arrays (stream type, index
// range, vertex ranges, indices past its vertices) is logged once and its
// item draws nothing; a submesh past the object's materials takes material
// 0, and without one (or one this renderer has no twin for) the item draws
// with a default opaque white material (logged once).
//
// What always holds: InitGfx, ReleaseGfx and Setup run on the engine
// thread; the drawing operations on the drawing thread. An object's items
// are built once until its twin frees them.
#pragma once

#include "renderers/d3d9/dx_resource.h"
#include "renderers/shader/dxs_draw_item.h"
#include "renderers/shader/dxs_shader_tables.h"

class qzcDxsObject;

class qzcDxsBaseMesh : public qzcDxResource {
    QZ_CLASS(qzcDxsBaseMesh)
public:
    virtual void Draw(qzsDxsDrawItem* item) = 0;
    virtual void DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough, const qzcDxsShaderSet* vertexShaders,
                                  const qzcDxsShaderSet* pixelShaders) = 0;

protected:
    qzcDxsBaseMesh() = default;
};

class qzcDxsMeshStream : public qzcDxsBaseMesh {
    QZ_CLASS(qzcDxsMeshStream)
public:
    ~qzcDxsMeshStream() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override { return qzOK; }
    void ReleaseResource() override {}

    void Draw(qzsDxsDrawItem* item) override;
    void DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough, const qzcDxsShaderSet* vertexShaders,
                          const qzcDxsShaderSet* pixelShaders) override;
    // Builds the object's items (once): 0, or 3 when a state block cannot
    // be recorded.
    virtual qzEcode Setup(qzcObject* object);
    virtual void DrawUntextured(qzsDxsDrawItem* item);
    virtual void DrawTextured(qzsDxsDrawItem* item);

    IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_indices; }
    IDirect3DVertexBuffer9* GetStreamBuffer(int stream) const { return m_streams[stream]; }

protected:
    qzcDxsMeshStream() = default;
    void ReleaseBuffers();
    qzEcode MakeBuffer(UINT bytes, const void* data, IDirect3DVertexBuffer9** buffer, const char* what);
    // Records the item's submesh bindings and material states, with the
    // mirrored rule; the material's blend class.
    int32_t RecordStates(qzsDxsDrawItem* item, const qzsSubmeshInfo& submesh);
    // Binds the submesh's buffers without the state block.
    void BindSubmesh(const qzsDxsDrawItem* item, const qzsSubmeshInfo& submesh);
    // The submesh of an item, null when it draws nothing.
    const qzsSubmeshInfo* SubmeshOf(const qzsDxsDrawItem* item);
    void DrawSubmesh(const qzsSubmeshInfo& submesh, bool count);
    // An item drawn without its state block: world rows, cull mode by the
    // material's sides, the first three textures when asked, its bindings.
    void DrawLoose(qzsDxsDrawItem* item, bool textured);

    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexBuffer9* m_streams[4] = {nullptr, nullptr, nullptr, nullptr};  // positions, normals, datas, bones
    int64_t m_bytes = 0;
    bool m_damageReported = false;
    bool m_defaultMaterialReported = false;
};
