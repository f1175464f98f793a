// Drawable objects: qzcObject, the node renderers draw geometry for (one
// counted mesh, the counted materials its faces' material ids index, and a
// world bounding sphere for culling), and qzcSkin, an object whose mesh is
// deformed by bones: other nodes, in the order the skinned mesh's bone
// numbers refer to, rebound by name.
//
// What must always hold: the sphere is recomputed only by an Update whose
// node result is non-zero. A skin holds a counted reference on each of its
// bones, except on itself and its ancestors, which hold the skin (counting
// them would close a cycle): whether an entry is held is decided when it is
// bound (AddBone, SetBone, Check, ReplaceMesh) and, for a skin being loaded
// or copied, once the whole graph is read or copied and linked. So a bone
// outside the skin's tree (a copy of a skin without its skeleton, a file
// whose bone no node holds) lives as long as the skin does.
#pragma once

#include "engine/foundation/ptr_array.h"
#include "engine/scene/meshes/base_mesh.h"
#include "engine/scene/materials/material.h"
#include "engine/scene/base/node.h"

// Object flag bits, beside the node's bit 0 (visible).
enum : uint32_t {
    qzOBJECT_CAST_SHADOWS = 0x4,
    qzOBJECT_RECEIVE_SHADOWS = 0x8,
    // Reserved: the renderers and the tile scenes draw an object with this
    // bit as mirrored; no other object flag may take it.
    qzOBJECT_MIRRORED = 0x10,
};

class HALVEK_API qzcObject : public qzcNode {
    QZ_CLASS(qzcObject)
public:
    ~qzcObject() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    int32_t Update(int32_t force) override;

    // The world corners of the triangles of one material id (-1: all) as
    // this object draws its mesh; the mesh's code (-1 without a mesh).
    virtual qzEcode GetXformTriangles(qztArray<qzsPoint3f>& points, int32_t materialId);

    qzcBaseMesh* GetMesh() const { return m_mesh; }
    void SetMesh(qzcBaseMesh* mesh)
    {
        m_mesh = mesh;
        qzNoteSceneEdit();
    }
    // The list handed out for writing counts as edited (see qzSceneEdition):
    // a reader that only looks goes through the const one.
    qztPtrArray<qzcMaterial>& GetMaterials()
    {
        qzNoteSceneEdit();
        return m_materials;
    }
    const qztPtrArray<qzcMaterial>& GetMaterials() const { return m_materials; }
    const qzsSphere& GetBoundingSphere() const { return m_sphere; }

protected:
    qzcObject();

    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};

private:
    qztPtr<qzcBaseMesh> m_mesh;
    qztPtrArray<qzcMaterial> m_materials;
};

class HALVEK_API qzcSkin : public qzcObject {
    QZ_CLASS(qzcSkin)
public:
    ~qzcSkin() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    int32_t Update(int32_t force) override;

    int32_t GetBoneCount() const { return m_bones.size(); }
    // Null for an index outside the list.
    qzcNode* GetBone(int32_t i) const { return i >= 0 && i < m_bones.size() ? m_bones[i] : nullptr; }
    void AddBone(qzcNode* bone);
    // An index at or past the end grows the list to i + 1 entries (new
    // entries null).
    void SetBone(int32_t i, qzcNode* bone);
    // Grows the list with null entries or drops its last entries.
    void SetBoneCount(int32_t n);
    const qztArray<qzcNode*>& GetBones() const { return m_bones; }

    // Rebinds every bone by name under root (null: the topmost ancestor).
    // -1 at the first name not found (earlier entries stay rebound).
    qzEcode Check(qzcNode* root);
    // Takes the mesh, bones (by name under root) and materials of another
    // skin. 3 without a renderer, else the reopening's code; -1 when a bone
    // name is not found.
    qzEcode ReplaceMesh(qzcSkin* source, qzcNode* root);

protected:
    qzcSkin() = default;

private:
    // Entry i becomes the bone, held unless it is this skin or one of its
    // ancestors; the entry's old bone is let go after.
    void Bind(int32_t i, qzcNode* bone);
    // Holds every entry not held yet that may be held (not this skin, an
    // ancestor, or `keep`): the end of a load or a copy.
    void HoldBones(const qzcReference* keep);
    static void FinishLoad(qzcReference* skin, qzcReference* top);
    static void FinishCopy(qzcReference* skin);

    qztArray<qzcNode*> m_bones;
    qztArray<uint8_t> m_held;  // one per bone: 1 when the skin counts it
};
