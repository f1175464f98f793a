// The character's skin nodes as the natives reach them: look-up by exact
// name through the node modifier, linking and unlinking, the node flag,
// position and heading queries, texture replacement and the copy of an
// interactive object's nodes onto the skin.
//
// What always holds: without a skin no node is found; an operation on a
// missing node prints why and answers false, changing nothing. Queries
// write a new list into the caller's value. Main thread only.
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/heading.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/script_lock.h"

namespace {

const char* const kNodeOneMissing = "Node one doesn't exist!!!";

// Replaces the caller's value with a fresh list of `count` floats in array order, so the position
// queries differ only in the array they pass.
void WriteNumbers(SCRIPT_VALUE& out, const float* numbers, int count)
{
    // Held until the list is complete, so the collector cannot meet the value half built.
    SCRIPT_LOCKED locked;
    out.Clear();
    out.Reset(TYPE_LIST);
    LIST& list = *out.GetList();
    for (int i = 0; i < count; ++i) {
        SCRIPT_VALUE item;
        item.InitFloat(numbers[i]);
        list.AddLast(item);
    }
}

// The walk only gathers nodes here; the relinking waits until it ends, because moving nodes during
// the walk would change the tree being walked.
struct COPY_WALK {
    qzcNode* skinRoot;
    std::vector<qzcNode*> foreign;
};

qzFlags CollectForeign(qzsNodeInfo* info)
{
    auto* walk = static_cast<COPY_WALK*>(info->user);
    qzcBaseNode* visited = info->node;
    // The kind test makes the cast below valid. A name the skin already has is passed over, so its
    // own node stays in use.
    if (qzIsKindOf(visited->Class(), qzCLASS_Node) && !walk->skinRoot->Find(visited->GetName()))
        walk->foreign.push_back(static_cast<qzcNode*>(visited));
    return qzFlags(qzBROWSE_CONTINUE);
}

} // namespace

// A null name counts as a missing node, so callers may pass script text on unchecked.
qzcNode* PLAYER::FindNode(const char* name) const
{
    if (!skinScene || !nodeModifier || !name)
        return nullptr;
    return nodeModifier->FindScene(name);
}

qzcNode* PLAYER::FindNodeReported(const char* name) const
{
    qzcNode* node = FindNode(name);
    if (!node)
        DebugPrint(kNodeOneMissing);
    return node;
}

bool PLAYER::LinkNodes(const char* one, const char* two)
{
    // Compared as names before any look-up, so equal names get this message even when the skin has
    // no such node. A null name skips the test and is reported as missing below.
    if (one && two && std::strcmp(one, two) == 0) {
        DebugPrint("Can't link a node with himself!!!!");
        return false;
    }
    qzcNode* first = FindNodeReported(one);
    if (!first)
        return false;
    qzcNode* second = FindNode(two);
    if (!second) {
        DebugPrint("Node two doesn't exist!!!");
        return false;
    }
    // The argument is the parent: `first` goes under `second`.
    first->Link(second);
    return true;
}

bool PLAYER::UnlinkNode(const char* name)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    node->Unlink();
    return true;
}

bool PLAYER::UnlinkNodeObjects(const char* name)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    qzUnlinkObjects(node);
    return true;
}

bool PLAYER::SetNodeFlag(const char* name, bool on)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    qzFlags flags = node->GetFlags();
    // Changes the flags as read from the node, so its other flags are written back as they were.
    flags.set(1u, on ? 1 : 0);
    node->SetFlags(flags);
    return true;
}

bool PLAYER::GetNodePosition(const char* name, SCRIPT_VALUE& out)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    const qzsPoint3f p = node->GetObjectTM().getPosition();
    const float numbers[3] = {p.x, p.y, p.z};
    WriteNumbers(out, numbers, 3);
    return true;
}

bool PLAYER::GetNodePositionAndOppositeSpeed(const char* name, SCRIPT_VALUE& out)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    const qzsPoint3f p = node->GetObjectTM().getPosition();
    // The speed is the body's, not the node's own: a body moving at (2, 3, -1) gives -2, -3, 1
    // after the position. Without a body the three values are 0.
    const float* v = body ? body->GetSpeed() : nullptr;
    const float numbers[6] = {p.x, p.y, p.z, v ? -v[0] : 0.0f, v ? -v[1] : 0.0f, v ? -v[2] : 0.0f};
    WriteNumbers(out, numbers, 6);
    return true;
}

bool PLAYER::GetNodePositionOrientation(const char* name, SCRIPT_VALUE& out)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    const qzsMatrix3x4& m = node->GetObjectTM();
    const qzsPoint3f p = m.getPosition();
    const qzsPoint3f j = m.getRow(1);
    // Rounding can leave j.z just outside -1 to 1, where acos gives NaN, hence the clamp. The
    // angle is measured from the z axis: j.z = 1 gives 0 degrees, 0 gives 90, -1 gives 180.
    const float beta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, j.z))) * qzDEGREES_PER_RADIAN;
    const float numbers[5] = {p.x, p.y, p.z, HeadingOfUnit(j.x, j.y), beta};
    WriteNumbers(out, numbers, 5);
    return true;
}

bool PLAYER::GetNodeHeading(const char* name, SCRIPT_VALUE& out)
{
    qzcNode* node = FindNodeReported(name);
    if (!node)
        return false;
    const qzsPoint3f j = node->GetObjectTM().getRow(1);
    // Unlike the position queries, this one leaves a plain float in the value, not a list.
    SCRIPT_LOCKED locked;
    out.Clear();
    out.InitFloat(HeadingOfUnit(j.x, j.y));
    return true;
}

bool PLAYER::ReplaceTexture(const char* oldName, const char* newName)
{
    qzcGfx* gfx = qzGetGfxHandle();
    qzcBaseTexture* texture = gfx && newName ? gfx->FindTexture(newName) : nullptr;
    if (!texture) {
        DebugPrint("Texture doesn't exist!!!\n");
        return false;
    }
    if (rootNode)
        ReplaceTextureInTree(rootNode.get(), STRING(oldName ? oldName : ""), texture);
    return true;
}

// The copied nodes are placed by their parents' names, not under `characterNode`, which must exist
// but otherwise only serves the optional unlinking. The three look-ups come before the first
// change, so an unknown name leaves the skin as it was.
bool PLAYER::CopyLinkObject(PROCESS_ID* objectProcess, const char* objectNode, const char* characterNode, bool unlink)
{
    // An unknown process and a scene object of another type both end as null here and share one
    // message.
    auto* object = scene ? dynamic_cast<OBJECT*>(scene->FindObject(objectProcess)) : nullptr;
    if (!object) {
        DebugPrint("Object doesn't exist\n");
        return false;
    }
    qzcNode* source = object->FindNode(objectNode);
    if (!source) {
        DebugPrint("Node one doesn't exist : ");
        DebugPrint(objectNode ? objectNode : "");
        DebugPrint("\n");
        return false;
    }
    qzcNode* target = FindNode(characterNode);
    if (!target || !rootNode) {
        DebugPrint("Node two doesn't exist : ");
        DebugPrint(characterNode ? characterNode : "");
        DebugPrint("\n");
        return false;
    }
    if (unlink)
        qzUnlinkObjects(target);
    qzcReference* copied = source->Copy();
    if (!copied || !qzIsKindOf(copied->Class(), qzCLASS_Node)) {
        if (copied) {
            // Taking a first reference and giving it back lets the count fall to zero, which frees
            // a copy that is not a node.
            copied->AddRef();
            copied->Release();
        }
        return false;
    }
    // Keeps the copied tree alive while `walk.foreign` holds plain pointers into it.
    qztPtr<qzcNode> copy(static_cast<qzcNode*>(copied));
    copy->InitGfx(1, nullptr);
    COPY_WALK walk{rootNode.get(), {}};
    qzsNodeInfo info{nullptr, CollectForeign, &walk};
    copy->Browse(&info);
    // Say the copy holds hand, sword and gem, each under the one before, and the skin has only
    // hand. Sword goes under the skin's hand. Gem ends below sword in either order: visited first,
    // its parent is not yet in the skin and it is left to follow sword; visited later, it finds
    // the sword just linked.
    for (qzcNode* node : walk.foreign) {
        qzcNode* parent = node->GetParent();
        qzcNode* skinParent = parent ? rootNode->Find(parent->GetName()) : nullptr;
        if (skinParent)
            node->Link(skinParent);
    }
    qzCheckSkins(rootNode.get());
    return true;
}
