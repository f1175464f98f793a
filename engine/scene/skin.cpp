// qzcSkin: the bone list, its chunk and copy, rebinding by name, mesh
// replacement and the sphere placed by the first bone.
#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/object.h"

QZ_DEFINE_CLASS(qzcSkin, Skin, 30, {12})

namespace {

constexpr uint32_t kBoneChunk = qzFourCC("bone");
constexpr const char* kWhere = "qzcSkin::LoadChunk";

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

} // namespace

qzcSkin::~qzcSkin() { m_bones.free(); }

void qzcSkin::SetBone(int32_t i, qzcNode* bone)
{
    if (i < 0)
        return;
    if (i >= m_bones.size())
        qzSetArrayCount(m_bones, i + 1);
    if (i < m_bones.size())
        m_bones[i] = bone;
}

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

// Bones are plain pointers, so a bone that nothing else in the file holds
// would be released when the load ends and leave the skin pointing at
// freed memory. Each loaded bone is therefore held on the deferred-release
// list, as the bones of a copy are; an entry that is not a node stays null.
qzEcode qzcSkin::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kBoneChunk)
        return qzcObject::LoadChunk(chunk, storage);
    if (m_bones.size())
        return qzRepeatedChunk(chunk, kWhere);
    for (uint32_t i = 0; i < chunk.size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (storage->Failed())
            return qzFILE_ERROR;
        qzcNode* bone = nullptr;
        if (object && qzCheckKind(object, qzCLASS_Node, kWhere)) {
            bone = static_cast<qzcNode*>(object);
            qzcGfx::AddRefTrash(bone);
        }
        if (m_bones.add(bone) < 0)
            return qzFAIL;
    }
    return qzOK;
}

qzEcode qzcSkin::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcObject::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcSkin* from = static_cast<qzcSkin*>(source);
    m_bones.clear();
    for (int32_t i = 0; i < from->m_bones.size(); ++i) {
        qzcNode* bone = static_cast<qzcNode*>(clonage->Clone(from->m_bones[i]));
        // A bone outside the copied tree is a fresh copy that nothing holds
        // yet: the deferred-release list keeps it past this operation.
        if (bone)
            qzcGfx::AddRefTrash(bone);
        m_bones.add(bone);
    }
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
        m_bones[i] = found;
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
    qzSetArrayCount(m_bones, source->GetBoneCount());
    for (int32_t i = 0; i < source->GetBoneCount(); ++i) {
        qzcNode* bone = source->GetBone(i);
        const char* name = NameOf(bone);
        qzcNode* found = bone ? root->Find(name) : nullptr;
        if (!found) {
            qzLogError("qzcSkin::ReplaceMesh -> Bone \"%s\" not found\n", name);
            return qzFAIL;
        }
        m_bones[i] = found;
    }
    GetMaterials() = source->GetMaterials();
    if (!gfx)
        return 3;
    return gfx->Open(this, 1, nullptr);
}
