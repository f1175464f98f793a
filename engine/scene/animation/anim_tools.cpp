// Animation tools: tree walks that hand controllers over, take them away and
// look for folding tracks.
#include "engine/scene/animation/anim_tools.h"

#include "engine/foundation/log.h"
#include "engine/scene/animation/control_prs.h"
#include "engine/scene/animation/keys_fold.h"
#include "engine/scene/nodes/scene.h"

namespace {

qzcNode* AsNode(qzcBaseNode* node)
{
    return node && qzIsKindOf(node->Class(), qzCLASS_Node) ? static_cast<qzcNode*>(node) : nullptr;
}

qzcPosRotScl* PrsOf(qzcBaseNode* base)
{
    qzcNode* node = AsNode(base);
    qzcReference* prs = node ? node->GetPRS() : nullptr;
    return prs && qzIsKindOf(prs->Class(), qzCLASS_PosRotScl) ? static_cast<qzcPosRotScl*>(prs) : nullptr;
}

bool IsKind(const qzcReference* object, uint32_t id) { return object && qzIsKindOf(object->Class(), id); }

qzFlags SetVisited(qzsNodeInfo* info)
{
    qzcScene* animation = static_cast<qzcScene*>(info->user);
    qzcBaseNode* visited = info->node;
    const char* name = visited->GetName();
    qzcBaseNode* source = name ? animation->Find(name) : nullptr;
    if (!source)
        return qzFlags(qzBROWSE_CONTINUE);
    if (qzcNode* node = AsNode(visited)) {
        qzcNode* from = AsNode(source);
        node->SetPRS(from ? from->GetPRS() : nullptr);
    }
    // Taken before the list is emptied: the source may be the visited node.
    const qztPtrArray<qzcReference> controls(source->GetControlList());
    visited->GetControlList() = controls;
    return qzFlags(qzBROWSE_CONTINUE);
}

qzFlags RemoveVisited(qzsNodeInfo* info)
{
    if (qzcNode* node = AsNode(info->node))
        node->SetPRS(nullptr);
    info->node->GetControlList().free();
    return qzFlags(qzBROWSE_CONTINUE);
}

bool HasFolding(qzcBaseNode* node)
{
    const qzcPosRotScl* prs = PrsOf(node);
    return prs && (IsKind(prs->GetPosKeys(), qzCLASS_KeysPoint3fLinearFold) ||
                   IsKind(prs->GetRotKeys(), qzCLASS_KeysQuatLinearFold) ||
                   IsKind(prs->GetSclKeys(), qzCLASS_KeysPoint3fLinearFold));
}

qzFlags CheckVisited(qzsNodeInfo* info)
{
    if (!HasFolding(info->node))
        return qzFlags(qzBROWSE_CONTINUE);
    *static_cast<int32_t*>(info->user) = 1;
    return qzFlags(0);
}

// Only point folding tracks have a drift of three floats; a quaternion
// folding track in the position slot is not a translation and is passed by.
qzFlags CollectVisited(qzsNodeInfo* info)
{
    const qzcPosRotScl* prs = PrsOf(info->node);
    qzcKeys* track = prs ? prs->GetPosKeys() : nullptr;
    if (IsKind(track, qzCLASS_KeysPoint3fLinearFold)) {
        qzsPoint3f drift;
        static_cast<qzcKeysFold*>(track)->GetLength(&drift);
        static_cast<qztArray<qzsPoint3f>*>(info->user)->add(drift);
    }
    return qzFlags(qzBROWSE_CONTINUE);
}

} // namespace

void qzSetAnimation(qzcNode* node, qzcScene* animation)
{
    if (!node) {
        qzLogWarning("qzSetAnimation -> no input node\n");
        return;
    }
    if (!animation) {
        qzLogWarning("qzSetAnimation -> no input animation\n");
        return;
    }
    qzsNodeInfo info{nullptr, &SetVisited, animation};
    node->Browse(&info);
}

void qzRemoveAnimation(qzcNode* node)
{
    if (!node) {
        qzLogWarning("qzSetAnimation -> no input node\n");
        return;
    }
    qzsNodeInfo info{nullptr, &RemoveVisited, nullptr};
    node->Browse(&info);
}

int32_t qzCheckForFolding(qzcNode* node, int32_t recursive)
{
    if (!node)
        return 0;
    if (!recursive)
        return HasFolding(node) ? 1 : 0;
    int32_t found = 0;
    qzsNodeInfo info{nullptr, &CheckVisited, &found};
    node->Browse(&info);
    return found;
}

qzsPoint3f* qzGetFoldingTranslation(qzcNode* node, int32_t& count, int32_t recursive)
{
    count = 0;
    if (!node)
        return nullptr;
    qztArray<qzsPoint3f> drifts;
    qzsNodeInfo info{node, &CollectVisited, &drifts};
    if (recursive)
        node->Browse(&info);
    else
        CollectVisited(&info);
    if (drifts.size() == 0)
        return nullptr;
    qzsPoint3f* result = static_cast<qzsPoint3f*>(qzMalloc(sizeof(qzsPoint3f) * size_t(drifts.size())));
    if (!result)
        return nullptr;
    for (int32_t i = 0; i < drifts.size(); ++i)
        result[i] = drifts[i];
    count = drifts.size();
    return result;
}
