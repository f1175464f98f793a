// The "InteractiveObject" natives of geometry, the scene, intersection,
// bitmaps and time (see object_natives.h).
//
// What always holds: see object_natives.h. Setting the intersect function
// holds the script lock, as every change of a value the collector reads.
#include <cstring>

#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;
using level_natives::AppendFloat;
using level_natives::GetBoolean;
using level_natives::GetFloat;
using level_natives::GetInteger;

namespace {

// Printed by both natives that look up a node through FindTreeNode, so a missing node reads the
// same in the output whichever of them failed.
constexpr const char* kNoObjectNode = "Node doesn't exist!!!";

// Reads three script numbers as x, y, z and stops at the first wrong type, so on failure the point
// may be partly filled. Callers read into a local and drop it on false, which leaves the object
// untouched.
bool GetPoint(const SCRIPT_VALUE* arguments, qzsPoint3f& point)
{
    return GetFloat(arguments[0], point.x) && GetFloat(arguments[1], point.y) && GetFloat(arguments[2], point.z);
}

// Answers a script with a new list of three floats in the order x, y, z, the same order GetPoint
// takes them, so a script can hand the elements back unchanged.
void ResultPoint(VM_THREAD* thread, const qzsPoint3f& point)
{
    LIST& list = NewResultList(thread);
    AppendFloat(list, point.x);
    AppendFloat(list, point.y);
    AppendFloat(list, point.z);
}

// The node of that name in the object's tree (a transform node), or null.
qzcNode* FindTreeNode(OBJECT* object, const STRING& name)
{
    qzcBaseNode* found = object->node ? FindNodeByName(object->node.get(), name) : nullptr;
    // The search can return something that is no transform node; the class test has to come before
    // the cast, since callers use the result as a parent or read its transform.
    return found && qzIsKindOf(found->Class(), qzCLASS_Node) ? static_cast<qzcNode*>(found) : nullptr;
}

} // namespace

namespace object_natives {

// The limit is inclusive and counted after the conversion to 8-bit text: with a limit of 4, four
// characters pass and five are refused. On that refusal the output already holds the long name, so
// callers must not use it after false.
bool NameArgument(const SCRIPT_VALUE& value, const char* native, uint32_t limit, std::string& name)
{
    const STRING* text = TextArgument(value);
    if (!text)
        return false;
    name = Latin1Of(*text);
    if (name.size() > limit) {
        DebugPrint(native);
        DebugPrint(" : name too long\n");
        return false;
    }
    return true;
}


bool LoadMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (DataNameArgument(arguments[0], "_LoadMesh", 0, OBJECT::kMaxNameBytes, name) != NAME_ARGUMENT::kGood)
        return false;
    return ObjectOf(self)->LoadMesh(name.c_str());
}

bool LoadMeshSetRoot(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    std::string root;
    // The root may be one byte shorter than kSavedNameSize because the save reads it back into a
    // buffer of that size, terminator included. It names a node inside the file, so it skips the
    // data-name rule that the file name has to pass.
    if (DataNameArgument(arguments[0], "_LoadMeshSetRoot", 0, OBJECT::kMaxNameBytes, name) != NAME_ARGUMENT::kGood ||
        !NameArgument(arguments[1], "_LoadMeshSetRoot", OBJECT::kSavedNameSize - 1, root))
        return false;
    return ObjectOf(self)->LoadMeshSetRoot(name.c_str(), root.c_str());
}

bool AttachToScene(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    OBJECT* object = ObjectOf(self);
    if (object->node && object->GetScene())
        object->GetScene()->AttachNode(object->node.get());
    // Set even when there is no node or scene yet: OBJECT::LoadMeshSetRoot reads this flag and
    // attaches the node once a mesh is loaded. It is also written to the save.
    object->attached = 1;
    return true;
}

bool DetachFromScene(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    OBJECT* object = ObjectOf(self);
    if (object->node)
        object->node->Unlink();
    // Without clearing the flag, the next mesh load would attach the node to the scene again.
    object->attached = 0;
    return true;
}

bool SetVisible(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on;
    if (!GetBoolean(arguments[0], on))
        return false;
    ObjectOf(self)->SetVisible(on);
    return true;
}

bool SetExtends(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f half;
    if (!GetPoint(arguments, half))
        return false;
    // The numbers are stored as half sizes without being halved, and the box centre stays as it
    // was.
    ObjectOf(self)->box.half = half;
    return true;
}

bool SetOnIntersectFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_FUNCTION)
        return false;
    // One parameter besides "me": the character's process.
    if (DeclaredParameterCount(arguments[0]) != 1) {
        DebugPrint("Function doesn't have enough parameters");
        return false;
    }
    // The checks are done before the lock is taken, so a refused argument leaves the earlier
    // function in place. The clear and the assignment share one lock, so the collector can't read
    // the value between them.
    SCRIPT_LOCKED locked;
    SCRIPT_VALUE& kept = ObjectOf(self)->intersectFunction;
    kept.Clear();
    kept.Assign(arguments[0]);
    return true;
}

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f point;
    if (!GetPoint(arguments, point))
        return false;
    ObjectOf(self)->SetPosition(point);
    return true;
}

bool GetPositionList(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point;
    ObjectOf(self)->GetPosition(point);
    ResultPoint(thread, point);
    return true;
}

bool LoadBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (DataNameArgument(arguments[0], "_LoadBitmap", 0, OBJECT::kMaxNameBytes, name) != NAME_ARGUMENT::kGood)
        return false;
    return ObjectOf(self)->LoadBitmap(name.c_str());
}

bool CropBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // All four numbers are read into a local first; a wrong type in the last one therefore leaves
    // the object's crop whole instead of half changed.
    float crop[4];
    for (int i = 0; i < 4; ++i)
        if (!GetFloat(arguments[i], crop[i]))
            return false;
    std::memcpy(ObjectOf(self)->crop, crop, sizeof crop);
    return true;
}

bool RotateMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f delta;
    if (!GetPoint(arguments, delta))
        return false;
    OBJECT* object = ObjectOf(self);
    const qzsPoint3f& now = object->meshRotation;
    // Adds to the stored angles, without wrapping them here: 350 turned by 20 is passed on as 370.
    // The sum is complete before SetRotation runs, so it doesn't matter that `now` refers to the
    // field itself.
    object->SetRotation(qzsPoint3f{now.x + delta.x, now.y + delta.y, now.z + delta.z});
    return true;
}

bool GetMeshRotation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Answers the stored angles rather than deriving them from the node's transform.
    ResultPoint(thread, ObjectOf(self)->meshRotation);
    return true;
}

bool SetMeshRotation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f degrees;
    if (!GetPoint(arguments, degrees))
        return false;
    ObjectOf(self)->SetRotation(degrees);
    return true;
}

bool Timer(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SetResultFloat(thread, ObjectOf(self)->GetFrameTime());
    return true;
}

bool IsNodeExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    OBJECT* object = ObjectOf(self);
    if (object->node)
        object->node->Update(0);
    // A missing node, or an object without one, is an answer of false and not a failed call. Any
    // class of node counts here, so a name can exist and still be refused by GetNodePosition,
    // which wants a transform node.
    SetResultBoolean(thread, object->node && FindNodeByName(object->node.get(), *name));
    return true;
}

bool GetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    OBJECT* object = ObjectOf(self);
    // The update comes before the position is read, so that the transform reflects changes made to
    // the tree since the last one.
    if (object->node)
        object->node->Update(0);
    qzcNode* found = FindTreeNode(object, *name);
    if (!found) {
        DebugPrint(kNoObjectNode);
        return false;
    }
    ResultPoint(thread, found->GetObjectTM().getPosition());
    return true;
}

// Hangs another object's node under a named node of this object: the first argument is the other
// object's process, the second the node name in this object's own tree.
bool LinkObjectToNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = arguments[0].type == TYPE_PROCESSID ? TextArgument(arguments[1]) : nullptr;
    if (!name)
        return false;
    OBJECT* object = ObjectOf(self);
    qzcNode* parent = FindTreeNode(object, *name);
    if (!parent) {
        DebugPrint(kNoObjectNode);
        return false;
    }
    LEVEL_SCENE* scene = object->GetScene();
    // The scene may find an object of another kind under that process; the dynamic cast turns it
    // into null, which is reported like an unknown process.
    auto* other = scene ? dynamic_cast<OBJECT*>(scene->FindObject(arguments[0].GetProcessID())) : nullptr;
    if (!other) {
        DebugPrint("Object doesn't exist!!!");
        return false;
    }
    if (other->node) {
        // The engine refuses a link that would make the node its own
        // ancestor (under a node of its own tree), and says so.
        other->node->Link(parent);
        // The parent is compared because a refused link shows only there. Passing this object's
        // own process, for example, asks its node to hang under its own tree. An object that has
        // no node skips the link and the call still succeeds.
        if (other->node->GetParent() != parent)
            return false;
    }
    return true;
}

bool SetCurrentBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetInteger(arguments[0], index))
        return false;
    OBJECT* object = ObjectOf(self);
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and is refused like
    // any index past the end. With no bitmaps loaded the size is 0, so every index is refused and
    // the current one stays.
    if (uint32_t(index) >= uint32_t(object->bitmaps.size())) {
        DebugPrint("bitmap doesn't exist...\n");
        return false;
    }
    object->currentBitmap = index;
    return true;
}

} // namespace object_natives
