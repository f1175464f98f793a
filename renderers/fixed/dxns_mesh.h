// The fixed-function mesh twins. A mesh twin turns its engine mesh into
// device buffers shared by every object that shows it, builds the render
// items of each object (InitGfx runs once per object, with the object as
// context) and draws one item when the sector draws its buckets: world
// matrix, the item's state record (rebuilt when the material changed), the
// material's textures and lighting material, then the draw call.
//
// Kinds built here: the plain mesh (one triangle-list buffer with face
// normals, one item per object), the stream mesh (an index buffer and
// three vertex streams, one item per submesh; with software lighting the
// stream kinds light each submesh on the processor before drawing it, see
// dxns_cpu_lighting.h, and the other kinds draw nothing). A mesh whose
// indices, ranges or offsets do not fit its buffers is damaged: it logs
// once and draws nothing, never reading past a buffer.
//
// What always holds: InitGfx / ReleaseGfx run on the engine thread inside
// the hand-over (qzcGfx::Open / Close); Draw on the drawing thread. Every
// buffer a mesh twin makes is counted in the statistics' geometry bytes
// while it exists.
#pragma once

#include "renderers/d3d9/dx_mesh_dynamic.h"
#include "renderers/d3d9/dx_mesh_ex_groups.h"
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/d3d9/dx_pastille_projection.h"
#include "renderers/d3d9/dx_stream_mesh.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/fixed/dxns_object.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsMaterial;

class qzcDxnsBaseMesh : public qzcDxResource {
    QZ_CLASS(qzcDxnsBaseMesh)
public:
    // Size of the triangle-list vertex of the plain kinds: position,
    // normal, u, v.
    static constexpr UINT kListVertexBytes = 32;
    static constexpr DWORD kListFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

    // The hardware path of one item.
    virtual void Draw(qzsDxnsRender* item);
    // The hardware path of an item drawn right after `previous` in one run
    // of a bucket (DrawBuckets: nothing is set on the device between the
    // two draws but the lights enabled; the item's orderedMaterial is this
    // frame's): a kind whose draw of previous left the device holding what
    // this item needs sets only the rest. By default, Draw.
    virtual void DrawNext(qzsDxnsRender* item, const qzsDxnsRender* previous);
    // The CPU-lit path: nothing for the kinds that have none.
    virtual void DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient);
    // The curved path under a Torvalo camera: the item bent onto the planet
    // sphere through a pair of the Torvalo scene's dynamic buffers (small:
    // positions, large: the rest); nothing for the kinds that have none.
    virtual void DrawCurved(const qzsSphere&, IDirect3DVertexBuffer9*, IDirect3DVertexBuffer9*, qzsDxnsRender*) {}

    // The material twin of an item (the object's material of the item's
    // index, the first when the object has fewer), null when the object has
    // no material twin there: the item then draws with the device's white
    // material and default states.
    static qzcDxnsMaterial* MaterialOf(const qzsDxnsRender* item);
    // Which of an object's `count` materials (count > 0) an item shows.
    static int32_t MaterialIndexOf(const qzsDxnsRender* item, int32_t count);
    // The twin of an engine material when it is a fixed-function material
    // twin, else null.
    static qzcDxnsMaterial* MaterialTwinOf(const qzcMaterial* material);

protected:
    qzcDxnsBaseMesh() = default;
    // The first step of InitGfx: -1 with the class's error line without an
    // object; otherwise 0 with *twin the object's twin, synchronised, or
    // null when there is nothing to build (no twin, or items already).
    qzEcode BeginItems(void* owner, const char* className, qzcDxnsObject** twin);
    // Bucket and state record of an item from its material.
    static void BuildItemStates(qzsDxnsRender* item, int32_t row);
    // The common steps before a draw call: world, state record, textures,
    // lighting material (of MaterialOf(item)).
    void PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld);
    // The same with the item's material twin given; with materialSet, the
    // device holds its textures and lighting material already (the item's
    // material and row are those of the draw before, which set them).
    void PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld, qzcDxnsMaterial* material,
                     bool materialSet);
    // Counts a draw call of that many primitives.
    static void CountDraw(UINT primitives);
    // Logs the damage of this twin's mesh once.
    void ReportDamage(const char* className, const char* what);

    bool m_damageReported = false;
};

// Bytes of a vertex position in a stream: three floats.
constexpr UINT kPositionBytes = 12;

// Adds (or with a negative count takes back) bytes of geometry in the
// statistics.
void qzDxnsCountGeometry(int64_t bytes);

class qzcDxnsMesh : public qzcDxnsBaseMesh {
    QZ_CLASS(qzcDxnsMesh)
public:
    ~qzcDxnsMesh() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Draw(qzsDxnsRender* item) override;

    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_buffer; }
    UINT GetTriangleCount() const { return m_triangles; }

protected:
    qzcDxnsMesh() = default;
    // Whether every index and vertex record of the submeshes lies inside
    // the mesh's buffers (and, for a skinned kind, names a bone it has).
    virtual bool CheckMesh(const char* className);
    // The bytes of a vertex record the twin reads (the position's 12 here).
    virtual uint32_t RecordBytes() { return 12; }
    // The vertex record that index position i of the submesh names.
    static const uint8_t* CornerRecord(qzcMesh* mesh, const qzsSubmesh& submesh, uint32_t i);
    void ReleaseBuffer();
    // The draw of the buffer, with the object's world or identity.
    void DrawList(qzsDxnsRender* item, bool identityWorld);

    IDirect3DVertexBuffer9* m_buffer = nullptr;
    UINT m_bytes = 0;
    UINT m_triangles = 0;
};

// The plain skinned mesh: the plain mesh's buffer refilled at every draw
// with the corners placed by the skin's skinning matrices (one to four
// bones a vertex: indices in bytes 12-15, weights in bytes 18, 17, 16, the
// last bone taking what is left), drawn in world space.
class qzcDxnsMeshSkin : public qzcDxnsMesh {
    QZ_CLASS(qzcDxnsMeshSkin)
public:
    void Draw(qzsDxnsRender* item) override;

protected:
    qzcDxnsMeshSkin() = default;
    bool CheckMesh(const char* className) override;
    uint32_t RecordBytes() override;
    // Writes the skinned triangles; false when the skin has no matrices.
    bool Refill(const std::vector<qzsMatrix3x4>& skinning);
};

// The extended mesh: per object, its faces grouped by material (material
// id modulo the object's material count, one group for an object without
// materials, groups in order of first appearance), one triangle-list
// buffer and one item per group.
class qzcDxnsMeshEx : public qzcDxnsBaseMesh {
    QZ_CLASS(qzcDxnsMeshEx)
public:
    ~qzcDxnsMeshEx() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Draw(qzsDxnsRender* item) override;

    // The groups of an object with that many materials: for each group its
    // material index and faces, in order of first appearance.
    using Group = qzsDxFaceGroup;
    std::vector<Group> GroupFaces(int32_t materialCount);
    int32_t GetBufferCount() const { return int32_t(m_buffers.size()); }

protected:
    qzcDxnsMeshEx() = default;
    // The mesh channel holding the texture coordinates of a material, or
    // -1.
    int32_t TextureChannel(const qzcMaterial* material);
    void ReleaseBuffers();
    // The draw of a group's buffer, with the object's world or identity.
    void DrawGroup(qzsDxnsRender* item, bool identityWorld);

    struct Buffer {
        IDirect3DVertexBuffer9* buffer;
        UINT bytes;
        std::vector<int32_t> faces;
    };
    std::vector<Buffer> m_buffers;
};

// The extended skinned mesh: the extended mesh's group buffers, dynamic in
// the default pool, refilled before each draw with the corners and normals
// placed by the skin (per vertex n bone numbers and, from two bones on, n
// weights used as stored), drawn in world space.
class qzcDxnsMeshSkinEx : public qzcDxnsMeshEx {
    QZ_CLASS(qzcDxnsMeshSkinEx)
public:
    qzEcode InitGfx(void* owner) override;
    void Draw(qzsDxnsRender* item) override;

protected:
    qzcDxnsMeshSkinEx() = default;
    // Whether the bone numbers and weights cover every vertex and name
    // bones the mesh has.
    bool CheckBones();
};

class qzcDxnsMeshStream : public qzcDxnsBaseMesh {
    QZ_CLASS(qzcDxnsMeshStream)
public:
    ~qzcDxnsMeshStream() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Draw(qzsDxnsRender* item) override;
    // After an item of this mesh drawn the same way, the material's
    // textures and lighting material are set only when the material or
    // the row differs, the index buffer, declaration and streams only when
    // the geometry does: a bucket drawn in material order sets little more
    // than the world matrix between draws.
    void DrawNext(qzsDxnsRender* item, const qzsDxnsRender* previous) override;
    // The submesh lit on the processor (its colours on stream 3), then
    // drawn as Draw does.
    void DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient) override;
    // The submesh's positions placed by the object's world matrix and bent
    // onto the planet into the small buffer, its normals turned by the
    // world matrix into the large one, drawn in world space with the
    // item's material (skinned kinds: nothing).
    void DrawCurved(const qzsSphere& planet, IDirect3DVertexBuffer9* small, IDirect3DVertexBuffer9* large,
                    qzsDxnsRender* item) override;
    // One item per submesh with its streams, declaration and material.
    virtual void BuildItems(qzcObject* object);

    // The octree of the mesh's floor-like triangles (unit normal z at
    // least cos 60 degrees) and a stamp per index, for pastilles.
    void BuildOctree();
    const qzsOctree* GetOctree() const { return m_projection.GetOctree(); }
    // Lays a pastille on the mesh drawn with that world matrix: the
    // triangles near it, each once per projection, copied with texture
    // coordinates that map the pastille's square, into the device's
    // pastille buffer and drawn. The placement is the pastille twin's copy
    // of this frame (an engine pastille: its twin's; none draws nothing).
    // The index (the pastille's place in the sector's list) plays no part
    // since every projection takes a stamp of its own. The vertex count
    // drawn.
    int32_t ProjectPastille(const D3DMATRIX& world, const qzcDxPastille* pastille, int32_t index);
    int32_t ProjectPastille(const D3DMATRIX& world, const qzcPastille* pastille, int32_t index);

protected:
    qzcDxnsMeshStream() = default;
    // Whether every submesh lies inside the mesh's arrays.
    virtual bool CheckMesh();
    qzEcode MakeBuffers(qzcMeshStream* mesh);
    void ReleaseBuffers();
    qzEcode MakeBuffer(int stream, UINT bytes, const void* data, IDirect3DVertexBuffer9** buffer, const char* what);
    // Binds the item's index buffer, declaration and streams (unless the
    // device holds them already: geometrySet) and draws.
    void DrawSubmesh(qzsDxnsRender* item, const qzsSubmeshInfo& submesh, bool geometrySet = false);
    // The submesh an item of this mesh draws, null when it draws nothing.
    const qzsSubmeshInfo* SubmeshOf(const qzsDxnsRender* item) const;
    // Usage and pool of stream k's buffer (0 positions, 1 normals, 2 data).
    virtual void StreamUsage(int stream, DWORD* usage, D3DPOOL* pool) const;
    // Lights the item's submesh into the colour buffer; the vertices lit,
    // 0 when nothing may be drawn.
    virtual uint32_t DoLighting(const qzsDxnsRender* item, D3DCOLOR ambient);
    // The vertices of a submesh that lighting writes: all of them up to the
    // colour buffer's records, which hold every vertex that 16-bit indices
    // reach (a larger submesh is logged once).
    uint32_t LitVertexCount(const qzsSubmeshInfo& submesh, const char* className);
    // The engine material of an item, null for the device's white one.
    static const qzcMaterial* EngineMaterialOf(const qzsDxnsRender* item);

    IDirect3DIndexBuffer9* m_indices = nullptr;
    // One buffer per stream for the whole mesh, or three per submesh when
    // the device cannot offset streams.
    std::vector<IDirect3DVertexBuffer9*> m_streams;
    bool m_perSubmesh = false;
    int64_t m_bytes = 0;
    qzcDxPastilleProjection m_projection;
    bool m_litLimitReported = false;
    bool m_curvedReported = false;
    qzcDxSubmeshChecks m_checks;
};

// The stream skinned mesh: as the stream mesh, with positions and normals
// in dynamic default-pool buffers, placed on the processor by the skin's
// skinning matrices before each draw (bone records of 4 bytes with one
// bone a vertex, else 8: bone numbers in bytes 0-3, weights in bytes 4-6,
// the last bone taking what is left), drawn in world space; no octree.
class qzcDxnsMeshSkinStream : public qzcDxnsMeshStream {
    QZ_CLASS(qzcDxnsMeshSkinStream)
public:
    void Draw(qzsDxnsRender* item) override;
    // Every draw skins its item into the buffers: drawn as Draw does.
    void DrawNext(qzsDxnsRender* item, const qzsDxnsRender* previous) override;
    // Skinned, then lit in world space from the placed positions and
    // normals read back from their buffers, then drawn.
    void DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient) override;

protected:
    qzcDxnsMeshSkinStream() = default;
    uint32_t DoLighting(const qzsDxnsRender* item, D3DCOLOR ambient) override;
    bool CheckMesh() override;
    void StreamUsage(int stream, DWORD* usage, D3DPOOL* pool) const override;
    // Places the submesh's positions and normals into its buffers.
    bool Skin(const qzsDxnsRender* item, const std::vector<qzsMatrix3x4>& skinning);
};

// The dynamic mesh: the layer's growable buffers, filled once per frame by
// the engine mesh's fill function through its lock requests (see
// dx_mesh_dynamic.h); one item per object.
class qzcDxnsMeshDynamic : public qzcDxnsBaseMesh, public qzcDxMeshDynamicBuffers {
    QZ_CLASS(qzcDxnsMeshDynamic)
public:
    ~qzcDxnsMeshDynamic() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    // Operation 0 with a qzsMeshDynamicVB*: the lock request of the fill
    // function; null outside a fill or for a range it cannot give.
    void* Do(int32_t command, ...) override;
    void Draw(qzsDxnsRender* item) override;
    virtual void BuildItems(qzcObject* object);

protected:
    qzcDxnsMeshDynamic();
};
