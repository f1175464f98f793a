// qzcSkin: the bone list (which bones the skin holds: see object.h), its
// chunk and copy, rebinding by name, mesh replacement and the sphere placed
// by the first bone.
#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/meshes/base_mesh.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/nodes/object.h"

QZ_DEFINE_CLASS(qzcSkin, Skin, 30, {12})

namespace {

constexpr const char* kSkinWhere = "qzcSkin::LoadChunk";

qzcNode* Topmost(qzcNode* node)
{
    while (node->GetParent())
        node = node->GetParent();
    return node;
}

const char* NameOf(const qzcNode* node)
{
    const char* name = node ? node->GetName() : nullptr;
    return name ? name : "";
}

// Both lists grow together; an entry dropped by shrinking is let go.
bool ResizeBones(qztArray<qzcNode*>& bones, qztArray<uint8_t>& held, int32_t n)
{
    qztArray<qzcNode*> dropped;
    for (int32_t i = n; i < bones.size(); ++i)
        if (held[i] && bones[i])
            dropped.add(bones[i]);
    qzSetArrayCount(bones, n);
    qzSetArrayCount(held, n);
    for (int32_t i = 0; i < dropped.size(); ++i)
        dropped[i]->Release();
    return bones.size() == n && held.size() == n;
}

} // namespace

qzcSkin::~qzcSkin()
{
    for (int32_t i = 0; i < m_bones.size(); ++i)
        if (m_held[i] && m_bones[i])
            m_bones[i]->Release();
    m_bones.free();
    m_held.free();
}

void qzcSkin::Bind(int32_t i, qzcNode* bone)
{
    qzcNode* old = m_bones[i];
    const bool wasHeld = m_held[i] != 0;
    const bool hold = bone && !IsSelfOrAncestor(bone);
    if (hold)
        bone->AddRef();
    m_bones[i] = bone;
    m_held[i] = hold ? 1 : 0;
    if (wasHeld && old)
        old->Release();
}

void qzcSkin::HoldBones(const qzcReference* keep)
{
    for (int32_t i = 0; i < m_bones.size(); ++i) {
        qzcNode* bone = m_bones[i];
        if (bone && !m_held[i] && bone != keep && !IsSelfOrAncestor(bone)) {
            bone->AddRef();
            m_held[i] = 1;
        }
    }
}

// The loaded top object is held by the caller: a skin inside its graph
// that held it too would keep the whole graph alive.
void qzcSkin::FinishLoad(qzcReference* skin, qzcReference* top) { static_cast<qzcSkin*>(skin)->HoldBones(top); }

void qzcSkin::FinishCopy(qzcReference* skin) { static_cast<qzcSkin*>(skin)->HoldBones(nullptr); }

void qzcSkin::AddBone(qzcNode* bone)
{
    const int32_t i = m_bones.size();
    if (ResizeBones(m_bones, m_held, i + 1))
        Bind(i, bone);
}

void qzcSkin::SetBone(int32_t i, qzcNode* bone)
{
    if (i < 0)
        return;
    if (i >= m_bones.size())
        ResizeBones(m_bones, m_held, i + 1);
    if (i < m_bones.size())
        Bind(i, bone);
}

void qzcSkin::SetBoneCount(int32_t n) { ResizeBones(m_bones, m_held, n); }

void qzcSkin::SaveChunk(qzcStorage* storage)
{
    qzcObject::SaveChunk(storage);
    const int32_t n = m_bones.size();
    if (!n)
        return;
    qztArray<int32_t> indices;
    if (indices.prepareCount(n) < 0)
        return;
    for (int32_t i = 0; i < n; ++i)
        indices[i] = m_bones[i] ? storage->WriteRef(m_bones[i]) : -1;
    indices.save(storage, kBoneChunk);
}

// While the file is read the skin's parent is not known yet, so the bones
// are taken as plain pointers and held (or not) once every record is read;
// an entry that is not a node stays null.
qzEcode qzcSkin::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kBoneChunk)
        return qzcObject::LoadChunk(chunk, storage);
    if (m_bones.size())
        return qzRepeatedChunk(chunk, kSkinWhere);
    for (uint32_t i = 0; i < chunk.size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (storage->Failed())
            return qzFILE_ERROR;
        qzcNode* bone = nullptr;
        if (object && qzCheckKind(object, qzCLASS_Node, kSkinWhere))
            bone = static_cast<qzcNode*>(object);
        if (m_bones.add(bone) < 0 || m_held.add(0) < 0)
            return qzFAIL;
    }
    storage->FinishAfterLoad(this, &qzcSkin::FinishLoad);
    return qzOK;
}

// A bone that is the skin or one of its ancestors is the copy of that node
// when this operation copies it, else the node itself: cloning it from here
// would copy the skin's own parents around the copy. Other bones are cloned
// (bones of the copied tree map onto their copies). They are held once the
// whole copy is linked.
qzEcode qzcSkin::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcObject::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcSkin* from = static_cast<qzcSkin*>(source);
    ResizeBones(m_bones, m_held, 0);
    for (int32_t i = 0; i < from->m_bones.size(); ++i) {
        qzcNode* bone = from->m_bones[i];
        qzcReference* copy = bone && from->IsSelfOrAncestor(bone) ? clonage->Instance(bone) : clonage->Clone(bone);
        if (m_bones.add(static_cast<qzcNode*>(copy)) < 0 || m_held.add(0) < 0)
            return qzFAIL;
    }
    clonage->FinishAfterCopy(this, &qzcSkin::FinishCopy);
    return qzOK;
}

int32_t qzcSkin::Update(int32_t force)
{
    const int32_t result = qzcNode::Update(force);
    // Without a mesh or a first bone the sphere stays as it was.
    qzcBaseMesh* mesh = GetMesh();
    qzcNode* first = GetBone(0);
    if (result && mesh && first) {
        const qzsSphere& local = mesh->GetBoundingSphere();
        m_sphere.center = local.center * first->GetObjectTM();
        m_sphere.radius = local.radius;
    }
    return result;
}

qzEcode qzcSkin::Check(qzcNode* root)
{
    if (!root)
        root = Topmost(this);
    for (int32_t i = 0; i < m_bones.size(); ++i) {
        const char* name = NameOf(m_bones[i]);
        qzcNode* found = m_bones[i] ? root->Find(name) : nullptr;
        if (!found) {
            qzLogError("qzcSkin::Check -> can't find \"%s\"\n", name);
            return qzFAIL;
        }
        Bind(i, found);
    }
    return qzOK;
}

qzEcode qzcSkin::ReplaceMesh(qzcSkin* source, qzcNode* root)
{
    if (!source)
        return qzFAIL;
    if (!root)
        root = Topmost(this);
    qzcGfx* gfx = qzGetGfxHandle();
    if (gfx)
        gfx->Close(this, 0, nullptr);
    SetMesh(source->GetMesh());
    if (!ResizeBones(m_bones, m_held, source->GetBoneCount()))
        return qzFAIL;
    for (int32_t i = 0; i < source->GetBoneCount(); ++i) {
        qzcNode* bone = source->GetBone(i);
        const char* name = NameOf(bone);
        qzcNode* found = bone ? root->Find(name) : nullptr;
        if (!found) {
            qzLogError("qzcSkin::ReplaceMesh -> Bone \"%s\" not found\n", name);
            return qzFAIL;
        }
        Bind(i, found);
    }
    GetMaterials() = source->GetMaterials();
    if (!gfx)
        return 3;
    return gfx->Open(this, 1, nullptr);
}
