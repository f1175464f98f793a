// The shader renderer's mesh twins. A mesh twin holds the device copy of
// its engine mesh's geometry, shared by every object that shows the mesh,
// and builds each object's draw items: one per submesh, with a recorded
// state block binding the submesh's buffers, declaration and the
// material's fixed states, shared by the objects whose items would record
// the same one (see dxs_state_records.h). The passes call back to draw an
// item (Draw: world rows, state block, textures, one indexed draw), to draw
// an object into a shadow map, or to draw an item with its textures for a
// receiver.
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

#include <functional>
#include <vector>

#include "renderers/d3d9/dx_mesh_dynamic.h"
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/d3d9/dx_pastille_projection.h"
#include "renderers/d3d9/dx_stream_mesh.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/shader/dxs_draw_item.h"
#include "renderers/shader/dxs_shader_tables.h"

class qzcDxsObject;
class qzcDxsMaterial;

class qzcDxsBaseMesh : public qzcDxResource {
    QZ_CLASS(qzcDxsBaseMesh)
public:
    virtual void Draw(qzsDxsDrawItem* item) = 0;
    virtual void DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough, const qzcDxsShaderSet* vertexShaders,
                                  const qzcDxsShaderSet* pixelShaders) = 0;
    // Builds the object's items (once): 0, or 3 when a state block cannot
    // be recorded.
    virtual qzEcode Setup(qzcObject*) { return qzOK; }
    // The item drawn without its state block, as the shadow receivers and
    // untextured passes draw it; nothing for kinds that have no such draw.
    virtual void DrawUntextured(qzsDxsDrawItem*) {}
    virtual void DrawTextured(qzsDxsDrawItem*) {}

protected:
    qzcDxsBaseMesh() = default;
    // The shader material twin of an engine material, or null.
    static qzcDxsMaterial* MaterialTwin(const qzcMaterial* material);
    // Whether the item's object is mirrored and its material one-sided.
    static bool IsMirrored(const qzsDxsDrawItem* item);
    // The item's material twin and no-specular flag b from the engine
    // material; the material it draws with: that one, or null (the
    // default white one) when it has no twin of this renderer.
    static const qzcMaterial* SetMaterial(qzsDxsDrawItem* item, const qzcMaterial* material);
    // The part of items that share no recorded states.
    static constexpr uint32_t kUnshared = 0xFFFFFFFFu;
    // Gives the item its recorded states: `bind` (buffers and declaration
    // of `part`, a submesh or batch), the material's states (or the
    // default ones), the mirrored rule; the blend class and stamps follow.
    // An earlier item's record of the same part is shared when recording
    // again would give the same block (see dxs_state_records.h). False
    // when no block was made.
    template <typename Bind>
    bool RecordItem(qzsDxsDrawItem* item, uint32_t part, Bind bind)
    {
        if (ShareRecord(item, part))
            return true;
        BeginRecord();
        bind();
        return EndRecord(item, part);
    }
    // The draw's first steps: `registers` float4 rows from c5, the state
    // block applied (captured again with the material's new states when
    // its stamp changed: the result becomes the item's blend class when
    // `reroute`, else only the class seen at the last draw), the textures.
    static void ApplyItem(qzsDxsDrawItem* item, const float* rows, UINT registers, bool reroute);
    // Records of this twin's items are handed out no more (its buffers
    // are remade).
    void ForgetRecords() { m_records.Forget(); }
    // The loose draw's first steps: rows from c5, cull mode by the
    // material's sides, the first three textures when asked.
    static void PrepareLoose(const qzsDxsDrawItem* item, const float* rows, UINT registers, bool textured);
    // Switches the shadow-caster shaders (those of `skin` bones a vertex
    // and the device's map encoding) and declaration when the item's
    // punch-through state differs from the pass's; with punch-through, the
    // alpha-test bias and texture. The engine material when punched.
    static const qzcMaterial* PrepareCaster(const qzsDxsDrawItem* item, int32_t* punchThrough,
                                            const qzcDxsShaderSet* vertexShaders, const qzcDxsShaderSet* pixelShaders,
                                            int32_t skin);
    // Counts a draw call of that many triangles.
    static void CountDraw(UINT triangles);

private:
    bool ShareRecord(qzsDxsDrawItem* item, uint32_t part);
    static void BeginRecord();
    bool EndRecord(qzsDxsDrawItem* item, uint32_t part);
    // The item holds the record, with its blend class and the stamps.
    static void HoldRecord(qzsDxsDrawItem* item, std::shared_ptr<qzsDxsStateRecord> record);
    // Before a capture with a mirrored rule the item's record does not
    // have: the item's own record (a copy when other items hold it) takes
    // the rule. False when no copy could be made.
    static bool OwnRecord(qzsDxsDrawItem* item, bool mirrored);

    qzcDxsStateRecords m_records;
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
    qzEcode Setup(qzcObject* object) override;
    void DrawUntextured(qzsDxsDrawItem* item) override;
    void DrawTextured(qzsDxsDrawItem* item) override;

    IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_indices; }
    IDirect3DVertexBuffer9* GetStreamBuffer(int stream) const { return m_streams[stream]; }

    // Pastilles (see dx_pastille_projection.h): the octree of the mesh's
    // floor-like triangles, built for the first visible plain object that
    // shows the mesh, or at the first projection.
    void BuildOctree();
    const qzsOctree* GetOctree() const { return m_projection.GetOctree(); }
    // Lays the pastille on the mesh drawn with those world rows, with the
    // pastille states, shaders and texture set: its triangles copied into
    // the device's pastille buffer and drawn. The vertex count drawn.
    int32_t ProjectPastille(const float* worldRows, const qzcDxPastille* pastille);

protected:
    qzcDxsMeshStream() = default;
    void ReleaseBuffers();
    // The index buffer and vertex streams of that mesh (the engine mesh,
    // or the one the skinned twin rebuilt from it).
    qzEcode MakeBuffers(qzcMeshStream* mesh);
    qzEcode MakeBuffer(UINT bytes, const void* data, IDirect3DVertexBuffer9** buffer, const char* what);
    // Binds the submesh's buffers and declaration without the state block.
    virtual void BindSubmesh(const qzsDxsDrawItem* item, const qzsSubmeshInfo& submesh);
    // The submesh of an item, null when it draws nothing.
    virtual const qzsSubmeshInfo* SubmeshOf(const qzsDxsDrawItem* item);
    // The rows an item's draw loads from c5 and their register count: the
    // object's world rows.
    virtual const float* RowsOf(qzsDxsDrawItem* item, UINT* registers);
    // Whether a material's new states at a draw move the item to the pass
    // of its new blend class (else only the class seen at the draw).
    virtual bool Reroutes() const { return false; }
    void DrawSubmesh(const qzsSubmeshInfo& submesh, bool count);
    // An item drawn without its state block: world rows, cull mode by the
    // material's sides, the first three textures when asked, its bindings.
    void DrawLoose(qzsDxsDrawItem* item, bool textured);

    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexBuffer9* m_streams[4] = {nullptr, nullptr, nullptr, nullptr};  // positions, normals, datas, bones
    int64_t m_bytes = 0;
    bool m_damageReported = false;
    bool m_defaultMaterialReported = false;
    qzcDxPastilleProjection m_projection;
    // The submeshes' damage, checked once for the buffers made.
    qzcDxSubmeshChecks m_checks;
};

// The editable mesh twins: per object, the mesh's faces grouped by the
// object's materials (see dx_mesh_ex_groups.h), each group expanded per
// corner into a default-pool buffer of its own, without indices, and
// drawn as one item. The plain kind interleaves position, normal and (when
// the material maps a channel) u, v with an FVF; the skinned kind writes
// positions, normals, texture coordinates and bone data as four blocks and
// cuts each group into batches of at most 40 bones, whose bones each draw
// loads from the skin's palette. Buffers belong to one object; slots of
// the list emptied by a rebuild are reused. A skinned group whose bone data
// does not fit draws nothing and is logged once.
class qzcDxsMeshEx : public qzcDxsBaseMesh {
    QZ_CLASS(qzcDxsMeshEx)
public:
    ~qzcDxsMeshEx() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override { return qzOK; }
    void ReleaseResource() override {}
    void Draw(qzsDxsDrawItem* item) override;
    // Editable meshes cast no shadow-map shadows.
    void DrawShadowCaster(qzcDxsObject*, int32_t*, const qzcDxsShaderSet*, const qzcDxsShaderSet*) override {}
    void DrawUntextured(qzsDxsDrawItem* item) override;
    void DrawTextured(qzsDxsDrawItem* item) override;

    // The buffer list: an entry per slot, null when emptied.
    int32_t GetSlotCount() const { return int32_t(m_slots.size()); }
    IDirect3DVertexBuffer9* GetBuffer(int32_t slot) const { return m_slots[size_t(slot)].buffer; }
    UINT GetStride(int32_t slot) const { return m_slots[size_t(slot)].stride; }

protected:
    qzcDxsMeshEx() = default;
    struct Slot {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT stride = 0;
        DWORD fvf = 0;
        // The skinned kind: the bones of the batch, bone k of the buffer
        // being the skin's bone bones[k].
        std::vector<int32_t> bones;
    };
    // The buffer of one group's faces: 0, or 3 after logging.
    virtual qzEcode MakeGroup(qzcObject* object, const qzcMaterial* material, int32_t number,
                              const std::vector<int32_t>& faces);
    // A slot for a new buffer: the last empty one, else a new one.
    int32_t TakeSlot();
    // Records the item's state block around `bind`; 0, or 3 after logging.
    qzEcode RecordGroup(qzsDxsDrawItem* item, const char* failure, const std::function<void()>& bind);
    qzsDxsDrawItem* NewItem(qzcObject* object, const qzcMaterial* material, int32_t number, int32_t faces, int32_t slot);
    virtual void BindSlot(const qzsDxsDrawItem* item);
    // The rows the item's draw loads from c5 and their register count.
    virtual const float* RowsOf(qzsDxsDrawItem* item, UINT* registers);
    void DrawLoose(qzsDxsDrawItem* item, bool textured);
    const Slot* SlotOf(const qzsDxsDrawItem* item) const;
    void ReleaseSlots();

    std::vector<Slot> m_slots;
};

class qzcDxsMeshSkinEx : public qzcDxsMeshEx {
    QZ_CLASS(qzcDxsMeshSkinEx)
protected:
    qzcDxsMeshSkinEx() = default;
    qzEcode MakeGroup(qzcObject* object, const qzcMaterial* material, int32_t number,
                      const std::vector<int32_t>& faces) override;
    void BindSlot(const qzsDxsDrawItem* item) override;
    const float* RowsOf(qzsDxsDrawItem* item, UINT* registers) override;
    // One batch's buffer and item.
    qzEcode MakeBatch(qzcObject* object, const qzcMaterial* material, int32_t number, const std::vector<int32_t>& faces,
                      const std::vector<int32_t>& bones);
    // Whether the bone numbers and weights cover every corner and name
    // bones of the skin's palette and mesh; the first damage logged.
    bool CheckBones(qzcObject* object);

    std::vector<float> m_rows;  // the bones of one draw (drawing thread)
    bool m_damageReported = false;
};

// The skinned stream mesh twin: the stream twin's buffers built from the
// engine's rebuild of the mesh into batches of at most 40 bones, plus the
// bone stream (stream 3: 4 bytes a vertex with one bone, else 8 with the
// weight bytes 4 and 6 exchanged so that the D3DCOLOR weight element
// reads w0, w1, w2, w3). One item per batch and object; each draw loads
// the batch's bones from the object's skin palette at c5 on, and a
// material's new blend class moves the item to its pass. A batch whose
// bone data does not fit (see dxs_bone_batches.h), or that names a bone
// past its skin's palette, draws nothing and is logged once.
class qzcDxsMeshSkinStream : public qzcDxsMeshStream {
    QZ_CLASS(qzcDxsMeshSkinStream)
public:
    ~qzcDxsMeshSkinStream() override;
    qzEcode InitGfx(void* owner) override;
    qzEcode Setup(qzcObject* object) override;
    void DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough, const qzcDxsShaderSet* vertexShaders,
                          const qzcDxsShaderSet* pixelShaders) override;

    const qztArray<qzsSubmeshSkinInfo>& GetBatches() const { return m_batches; }
    int32_t GetBonesPerVertex() const { return m_bonesPerVertex; }

protected:
    qzcDxsMeshSkinStream() = default;
    void BindSubmesh(const qzsDxsDrawItem* item, const qzsSubmeshInfo& submesh) override;
    const qzsSubmeshInfo* SubmeshOf(const qzsDxsDrawItem* item) override;
    const float* RowsOf(qzsDxsDrawItem* item, UINT* registers) override;
    bool Reroutes() const override { return true; }
    // Gathers the batch's bones from the skin's palette into m_rows; the
    // number of bones, 0 when the palette does not hold them.
    int32_t GatherBones(const qzcDxsObject* object, int32_t batch);
    void ReportDamage(int32_t batch, const char* damage);
    UINT BoneStride() const { return m_bonesPerVertex == 1 ? 4 : 8; }

    qztArray<qzsSubmeshSkinInfo> m_batches;
    std::vector<bool> m_damaged;
    int32_t m_bonesPerVertex = 0;
    // The bones of one draw (drawing thread only).
    std::vector<float> m_rows;
    bool m_batchReported = false;
};

// The dynamic mesh twin: the layer's growable buffers, filled once per
// frame by the engine mesh's fill function at the first draw that needs
// them (see dx_mesh_dynamic.h); one item per object, whose state block
// records the declaration and material states but not the buffers, which
// every draw binds itself. A resource of the device: a reset gives the
// buffers up and the next fill makes them again.
class qzcDxsMeshDynamic : public qzcDxsBaseMesh, public qzcDxMeshDynamicBuffers {
    QZ_CLASS(qzcDxsMeshDynamic)
public:
    ~qzcDxsMeshDynamic() override;
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override { return qzOK; }
    void ReleaseResource() override { ReleaseBuffers(); }
    // Operation 0 with a qzsMeshDynamicVB*: the lock request of the fill
    // function; null outside a fill or for a range it cannot give.
    void* Do(int32_t command, ...) override;
    qzEcode Setup(qzcObject* object) override;

    void Draw(qzsDxsDrawItem* item) override;
    void DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough, const qzcDxsShaderSet* vertexShaders,
                          const qzcDxsShaderSet* pixelShaders) override;
    void DrawUntextured(qzsDxsDrawItem* item) override;
    void DrawTextured(qzsDxsDrawItem* item) override;

protected:
    qzcDxsMeshDynamic();
    // Fills for the item's object when this frame has not; whether there
    // is something to draw.
    bool Refill(const qzcDxsObject* object);
    void DrawLoose(qzsDxsDrawItem* item, bool textured);
};
