// The skin and node rows of the "Character" table: loading the skin,
// finding, linking, showing, placing and turning its nodes, their note
// tracks, the node modifier, and interactive objects copied or linked onto
// the skin.
//
// What always holds: nodes are found by their exact name through the
// character's node modifier (none before a skin is loaded); a row that
// needs the scene (its engine scene or its interactive objects) fails for a
// character without one. Main thread.
#include "runtime/base/files/data_name.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

// The flag bit the rows below test with IsFlagEnable and write with SetFlag. SetNodeVisible does
// not use it: it hands its boolean to PLAYER::SetNodeFlag instead.
constexpr uint32_t kVisible = 1;

// The node named by the argument, or null after the message (a wrong type
// prints nothing).
qzcNode* NodeArgument(PLAYER& character, const SCRIPT_VALUE& value, const char* missing)
{
    std::string name;
    if (!NameArgument(value, name))
        return nullptr;
    qzcNode* node = character.FindNode(name.c_str());
    if (!node)
        DebugPrint(missing);
    return node;
}

// "<text><name>\n" for a missing node.
std::string MissingNamed(const char* text, const std::string& name) { return text + name + "\n"; }

// The skin's nodes as the node modifier lists them (none before a skin).
qztPtrArray<qzcNode>* SkinNodes(PLAYER& character)
{
    // Null here means "no skin", which is not the same as an empty array, so a caller must test
    // the pointer before it loops. What comes back is the address of what Nodes() refers to, not a
    // copy.
    return character.nodeModifier && character.rootNode ? &character.nodeModifier->Nodes() : nullptr;
}

// Rows 73, 74, 77, 120: a node operation of the character by name.
bool ByName(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, bool (PLAYER::*operation)(const char*))
{
    std::string name;
    // The && keeps the operation from running on an argument that gave no name. Otherwise the
    // operation's own answer becomes the success of the row.
    return NameArgument(arguments[0], name) && (CharacterOf(self)->*operation)(name.c_str());
}

// Rows 78, 101, 122, 123: a node query writing the result.
bool Query(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
           bool (PLAYER::*query)(const char*, SCRIPT_VALUE&))
{
    std::string name;
    if (!NameArgument(arguments[0], name))
        return false;
    // The query writes into a local value, so thread->result is cleared and assigned only after
    // success and a failed query leaves it as it was.
    SCRIPT_VALUE result;
    if (!(CharacterOf(self)->*query)(name.c_str(), result))
        return false;
    thread->result.Clear();
    thread->result.Assign(result);
    result.Clear();
    return true;
}

// Rows 124 and 125: the node and three numbers.
qzcNode* NodeAndPoint(PLAYER& character, SCRIPT_VALUE* arguments, qzsPoint3f& point)
{
    // All four argument types are checked before the node is looked up, so a wrong number fails
    // without the "doesn't exist" message. On null the point may already hold some of the numbers;
    // callers test the node before they use it.
    if (!core_natives::TextArgument(arguments[0]) || !FloatArgument(arguments[1], point.x) ||
        !FloatArgument(arguments[2], point.y) || !FloatArgument(arguments[3], point.z))
        return nullptr;
    return NodeArgument(character, arguments[0], "Node doesn't exist\n");
}

// Rows 162 and 163.
bool CopyLink(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, bool unlink)
{
    std::string objectNode;
    std::string characterNode;
    if (arguments[0].type != TYPE_PROCESSID || !NameArgument(arguments[1], objectNode) ||
        !NameArgument(arguments[2], characterNode))
        return false;
    PLAYER* character = CharacterOf(self);
    if (!character->GetScene())
        return false;
    // Here the character does the work. The two rows differ only in the last argument:
    // CopyLinkObject passes true, CopyLinkObjectNoUnlink passes false.
    return character->CopyLinkObject(arguments[0].GetProcessID(), objectNode.c_str(), characterNode.c_str(), unlink);
}

// Rows 205 and 206: the node whose note tracks are asked.
qzcNode* TrackNode(PLAYER& character, const SCRIPT_VALUE& value)
{
    std::string name;
    if (!NameArgument(value, name))
        return nullptr;
    qzcNode* node = character.FindNode(name.c_str());
    // Unlike NodeArgument, this message carries the name, set directly after the text: a missing
    // "Head" prints "Node doesn't exist!!!Head" and a newline.
    if (!node)
        DebugPrint(MissingNamed("Node doesn't exist!!!", name).c_str());
    return node;
}

} // namespace

bool SetMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    // The argument must be a valid name even when the stored skin name is about to replace it.
    if (!NameArgument(arguments[0], name))
        return false;
    PLAYER* character = CharacterOf(self);
    // A skin named when the character was made comes first, once.
    if (character->skinName.GetLength() > 0) {
        name = core_natives::Latin1Of(character->skinName);
        // Cleared before the check and the load, so the stored name is used up even if it is
        // refused or fails to load, and the next call uses its own argument.
        character->skinName.Clear();
    }
    // Tested after the replacement above, so that a stored name and a script's name both pass
    // through the same check.
    if (!IsDataName(name.c_str())) {
        DebugPrint(("Skin refused (outside the data folder) : " + name + "\n").c_str());
        return false;
    }
    const bool loaded = character->LoadSkin(name.c_str());
    // The outcome is given twice: as the script's boolean and as the row's success. A failed load
    // therefore writes false and also fails the row, while the earlier exits leave the result
    // alone.
    core_natives::SetResultBoolean(thread, loaded);
    return loaded;
}

bool Link(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string one;
    std::string two;
    // Both names are read before LinkNodes runs, so a bad second argument changes no link. The
    // names are passed on in argument order.
    return NameArgument(arguments[0], one) && NameArgument(arguments[1], two) &&
           CharacterOf(self)->LinkNodes(one.c_str(), two.c_str());
}

bool Unlink(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return ByName(arguments, self, &PLAYER::UnlinkNode);
}

bool LinkToScene(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    // Both conditions are tested before the unlink below, so a character without a scene keeps its
    // root node linked where it was.
    if (!character->rootNode || !character->GetScene())
        return false;
    // The root leaves its present parent first and is then attached to the scene. The character's
    // own pointer to it is not touched by either step.
    character->rootNode->Unlink();
    character->GetScene()->AttachNode(character->rootNode.get());
    return true;
}

bool UnlinkFromScene(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    // No scene is needed here, only a root node. The character keeps rootNode, so LinkToScene can
    // attach the same skin again later.
    if (!character->rootNode)
        return false;
    character->rootNode->Unlink();
    return true;
}

bool UnlinkObjects(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return ByName(arguments, self, &PLAYER::UnlinkNodeObjects);
}

bool GetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Query(arguments, thread, self, &PLAYER::GetNodePosition);
}

bool PrintNodeList(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    DebugPrint("\n\n********* CHARACTER NODE LIST *****************\n\n");
    // Without a skin only the heading is printed, and the row still succeeds.
    if (qztPtrArray<qzcNode>* nodes = SkinNodes(*CharacterOf(self)))
        for (int32_t i = 0; i < nodes->size(); ++i) {
            // A null entry or a node without a name prints an empty line, which keeps the printed
            // lines in step with the array positions. The null test is required because a
            // std::string must not be built from a null pointer.
            const char* name = (*nodes)[i] ? (*nodes)[i]->GetName() : nullptr;
            DebugPrint((std::string(name ? name : "") + "\n").c_str());
        }
    return true;
}

bool GetNodeOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Query(arguments, thread, self, &PLAYER::GetNodeHeading);
}

bool SetNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name) || arguments[1].type != TYPE_BOOLEAN)
        return false;
    return CharacterOf(self)->SetNodeFlag(name.c_str(), arguments[1].GetBoolean());
}

bool IsNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // A missing node fails the row rather than answering false, so false from a successful call
    // means that the node exists and is hidden.
    qzcNode* node = NodeArgument(*CharacterOf(self), arguments[0], "Node doesn't exist\n");
    if (!node)
        return false;
    core_natives::SetResultBoolean(thread, node->IsFlagEnable(kVisible) != 0);
    return true;
}

bool GetNodePositionAndOppSpeed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Tested before the name is read: without a body the row fails whatever the argument is.
    if (!CharacterOf(self)->GetBody())
        return false;
    return Query(arguments, thread, self, &PLAYER::GetNodePositionAndOppositeSpeed);
}

bool GetNodePositionOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Query(arguments, thread, self, &PLAYER::GetNodePositionOrientation);
}

bool SetNodeRotation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f angles;
    qzcNode* node = NodeAndPoint(*CharacterOf(self), arguments, angles);
    if (!node)
        return false;
    qzsMatrix3x4 local = node->GetXformTM();
    // The angles come in degrees, so 180 becomes pi radians. Points multiply matrices from the
    // left in this code, as in GetNodeRelativePosition, so the X turn applies first, then Y, then
    // Z; swapping the factors gives another pose. The node's old rotation is not a factor, so
    // repeating a call does not add up turns.
    local.set(qzsMatrix3x3::rotationX(angles.x * qzRADIANS_PER_DEGREE) *
              qzsMatrix3x3::rotationY(angles.y * qzRADIANS_PER_DEGREE) *
              qzsMatrix3x3::rotationZ(angles.z * qzRADIANS_PER_DEGREE));
    // The matrix above is a copy, so the node changes only when it is written back here.
    node->SetXformTM(local);
    return true;
}

bool SetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f position;
    qzcNode* node = NodeAndPoint(*CharacterOf(self), arguments, position);
    if (!node)
        return false;
    qzsMatrix3x4 local = node->GetXformTM();
    // Only the origin is overwritten; the rotation part stays. The numbers are in the space of
    // GetXformTM, so a position answered by GetNodeRelativePosition cannot simply be fed back in.
    local.o() = position;
    node->SetXformTM(local);
    return true;
}

bool CopyLinkObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return CopyLink(arguments, self, true);
}

bool CopyLinkObjectNoUnlink(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return CopyLink(arguments, self, false);
}

bool IsNodeExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name))
        return false;
    // A missing node is an ordinary answer here, so FindNode is called directly and no message is
    // printed.
    core_natives::SetResultBoolean(thread, CharacterOf(self)->FindNode(name.c_str()) != nullptr);
    return true;
}

bool LinkObjectToNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (arguments[0].type != TYPE_PROCESSID || !NameArgument(arguments[1], name))
        return false;
    PLAYER* character = CharacterOf(self);
    SCENE* scene = character->GetScene();
    if (!scene)
        return false;
    // The cast gives null both when the scene finds nothing for the process and when what it finds
    // is not an OBJECT; both cases end in the same message below.
    auto* object = dynamic_cast<OBJECT*>(scene->FindObject(arguments[0].GetProcessID()));
    if (!object || !object->node) {
        DebugPrint("Object doesn't exist!!!\n");
        return false;
    }
    qzcNode* node = character->FindNode(name.c_str());
    if (!node) {
        DebugPrint("Node doesn't exist!!!\n");
        return false;
    }
    // The object's own node is linked, not a copy. This comes after every check, so a failing call
    // leaves the object's links unchanged.
    object->node->Link(node);
    core_natives::SetResultBoolean(thread, true);
    return true;
}

bool GetAllVisibleNodes(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Made before the skin is looked for, so a character without one answers an empty list instead
    // of failing.
    LIST& result = core_natives::NewResultList(thread);
    if (qztPtrArray<qzcNode>* nodes = SkinNodes(*CharacterOf(self)))
        for (int32_t i = 0; i < nodes->size(); ++i)
            if ((*nodes)[i] && (*nodes)[i]->IsFlagEnable(kVisible))
                core_natives::AppendText(result, (*nodes)[i]->GetName() ? (*nodes)[i]->GetName() : "");
    return true;
}

bool SetAllNodesVisible(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    // Without a skin there is nothing to change and the row still succeeds; only a non-boolean
    // argument fails it.
    if (qztPtrArray<qzcNode>* nodes = SkinNodes(*CharacterOf(self)))
        for (int32_t i = 0; i < nodes->size(); ++i)
            if ((*nodes)[i])
                (*nodes)[i]->SetFlag(kVisible, arguments[0].GetBoolean() ? 1 : 0);
    return true;
}

bool GetNodeTrackCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = TrackNode(*CharacterOf(self), arguments[0]);
    if (!node)
        return false;
    core_natives::SetResultInteger(thread, node->GetNotetrackCount());
    return true;
}

bool GetNodeTrack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    // Both argument types are checked before the lookup, so a wrong index type fails without a
    // node message. The index has no value until GetNumberArgument succeeds.
    if (!core_natives::TextArgument(arguments[0]) || !GetNumberArgument(arguments[1], index))
        return false;
    qzcNode* node = TrackNode(*CharacterOf(self), arguments[0]);
    if (!node)
        return false;
    // The range test must stay ahead of the GetNotetrack call. With two tracks, indices 0 and 1
    // pass, while -1 and 2 print the message and fail.
    if (index < 0 || index >= node->GetNotetrackCount() || !node->GetNotetrack(index)) {
        DebugPrint("Node track doesn't exist!!!");
        return false;
    }
    const char* track = node->GetNotetrack(index)->GetName();
    core_natives::NewResultText(thread).AppendUtf8(track ? track : "");
    return true;
}

bool GetNodes(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* prefix = core_natives::TextArgument(arguments[0]);
    if (!prefix)
        return false;
    // The prefix is copied before the result list is made, so the walk reads a local string rather
    // than the argument's while it fills the list.
    const STRING copy(*prefix);
    LIST& result = core_natives::NewResultList(thread);
    // This walk starts at the root node and does not go through the node modifier's list, unlike
    // GetAllVisibleNodes.
    if (PLAYER* character = CharacterOf(self); character->rootNode)
        ListNodesByPrefix(character->rootNode.get(), copy, result);
    return true;
}

bool GetNodeModifier(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* modifier = CharacterOf(self)->nodeModifier;
    if (!modifier)
        return false;
    thread->result.Clear();
    // The script receives the character's modifier itself, the same object on which
    // SetNodeToModifier makes its selection.
    thread->result.SetObject(modifier);
    return true;
}

bool SetNodeToModifier(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    qzcNode* node = NodeArgument(*character, arguments[0], "Node doesn't exist!!!!\n");
    if (!node || !character->nodeModifier)
        return false;
    character->nodeModifier->Select(node);
    return true;
}

bool GetNodeRelativePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    qzcNode* node = NodeArgument(*character, arguments[0], "Node doesn't exist!!!!\n");
    if (!node)
        return false;
    // The matrix is held by pointer and may be absent; the row then fails without a message,
    // before any result is written.
    const qzsMatrix3x4* user = character->rootNode ? character->rootNode->GetUserTM() : nullptr;
    if (!user)
        return false;
    // Multiplying by the inverse expresses the node's origin in the frame of the root's user
    // matrix. If that matrix only shifts by (10, 0, 0), a node at (12, 3, 5) answers 2, 3, 5.
    const qzsPoint3f relative = node->GetNodeTM().o() * user->getInverse();
    LIST& result = core_natives::NewResultList(thread);
    for (float value : {relative.x, relative.y, relative.z}) {
        SCRIPT_VALUE item;
        item.SetFloat(value);
        result.AddLast(item);
    }
    return true;
}

} // namespace character_natives
