// The "Scene" rows that read and set the positions of characters and
// interactive objects, switch a character's body in and out of the
// physics world, read a placement point's position, give a character's
// camera a timeline, and link members in the engine's node tree: an
// object or a character under a character's node, a character under a
// level mesh, a level mesh under a character's node, a member back at the
// scene, each back on its own matrix.
//
// What always holds: see scene_natives.h. Every argument's type is checked
// before anything is looked up; a link first sets the member's user matrix
// (on at the scene, off under a node) and then moves its node; a node is
// never linked under itself or one of its own children (the row fails with
// a message and changes nothing).
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

using scene_natives::SceneOf;

constexpr const char* kPositionNoPlayer = "Player doesn't exist !!!\n";
constexpr const char* kNoNode = "Node doesn't exist !!!\n";
constexpr const char* kOwnAncestor = "Node can't be linked under itself !!!\n";

bool IsProcess(const SCRIPT_VALUE& value) { return value.type == TYPE_PROCESSID; }
bool IsText(const SCRIPT_VALUE& value) { return core_natives::TextArgument(value) != nullptr; }

PLAYER* CharacterOf(SCENE* scene, const SCRIPT_VALUE& process)
{
    return dynamic_cast<PLAYER*>(scene->FindPlayer(process.GetProcessID()));
}

OBJECT* ObjectOf(SCENE* scene, const SCRIPT_VALUE& process)
{
    return dynamic_cast<OBJECT*>(scene->FindObject(process.GetProcessID()));
}

LEVEL* LevelOf(SCENE* scene) { return dynamic_cast<LEVEL*>(scene->GetLevel()); }

// The character's node named by the text argument (8-bit), or null.
qzcNode* NodeOf(const PLAYER& character, const SCRIPT_VALUE& name)
{
    return character.FindNode(core_natives::Latin1Of(*core_natives::TextArgument(name)).c_str());
}

// Prints the message and fails.
bool Refuse(const char* message)
{
    DebugPrint(message);
    return false;
}

// Whether the child may go under the parent: not under itself or its own
// subtree (after the message).
bool MayLink(qzcNode* child, qzcNode* parent)
{
    return !parent->IsSelfOrAncestor(child) || Refuse(kOwnAncestor);
}

// The character's root node goes under the parent, the root on its own
// matrix or on the body's.
bool LinkRoot(PLAYER& character, qzcNode* parent, bool bodyMatrix)
{
    if (!character.rootNode)
        return Refuse(kNoNode);
    if (!MayLink(character.rootNode.get(), parent))
        return false;
    character.SetUserMatrixActive(bodyMatrix);
    character.rootNode->Link(parent);
    return true;
}

} // namespace

namespace scene_natives {

bool GetPlacementPointPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    if (!name)
        return false;
    LEVEL* level = LevelOf(SceneOf(self));
    if (!level)
        return Refuse("No level");
    PLACEMENT_POINT* point = level->FindPlacementPoint(*name);
    if (!point)
        return Refuse("Placement point doesn't exist!!!\n");
    level_natives::SetResultPoint(thread, point->position);
    return true;
}

bool LinkCharacterToCharacterNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]) || !IsProcess(arguments[1]) || !IsText(arguments[2]))
        return false;
    SCENE* scene = SceneOf(self);
    PLAYER* character = CharacterOf(scene, arguments[0]);
    PLAYER* other = CharacterOf(scene, arguments[1]);
    if (!character || !other)
        return Refuse(kPositionNoPlayer);
    qzcNode* node = NodeOf(*other, arguments[2]);
    return node ? LinkRoot(*character, node, false) : Refuse(kNoNode);
}

bool LinkCharacterToLevelNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]) || !IsText(arguments[1]))
        return false;
    SCENE* scene = SceneOf(self);
    PLAYER* character = CharacterOf(scene, arguments[0]);
    LEVEL* level = LevelOf(scene);
    if (!character || !level)
        return Refuse(kPositionNoPlayer);
    qzcNode* mesh = level->FindMesh(*core_natives::TextArgument(arguments[1]));
    return mesh ? LinkRoot(*character, mesh, false) : Refuse(kNoNode);
}

bool LinkCharacterToScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]))
        return false;
    SCENE* scene = SceneOf(self);
    PLAYER* character = CharacterOf(scene, arguments[0]);
    if (!character)
        return Refuse(kPositionNoPlayer);
    qzcScene* engineScene = scene->GetEngineScene();
    return engineScene && LinkRoot(*character, engineScene, true);
}

bool GetPlayerPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]))
        return false;
    PLAYER* character = CharacterOf(SceneOf(self), arguments[0]);
    if (!character)
        return Refuse(kPositionNoPlayer);
    qzsPoint3f position;
    level_natives::SetResultPoint(thread, character->GetPosition(position));
    return true;
}

bool LinkObjectToCharacterNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]) || !IsProcess(arguments[1]) || !IsText(arguments[2]))
        return false;
    SCENE* scene = SceneOf(self);
    OBJECT* object = ObjectOf(scene, arguments[0]);
    PLAYER* character = CharacterOf(scene, arguments[1]);
    if (!object || !character)
        return Refuse(kPositionNoPlayer);
    qzcNode* node = NodeOf(*character, arguments[2]);
    if (!node || !object->node)
        return Refuse(kNoNode);
    if (!MayLink(object->node.get(), node))
        return false;
    object->AttachUserMatrix(false);
    object->node->Link(node);
    return true;
}

bool LinkObjectToScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]))
        return false;
    SCENE* scene = SceneOf(self);
    OBJECT* object = ObjectOf(scene, arguments[0]);
    if (!object)
        return Refuse(kPositionNoPlayer);
    if (!object->node || !scene->GetEngineScene())
        return false;
    object->AttachUserMatrix(true);
    scene->AttachNode(object->node.get());
    return true;
}

bool SetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]) || !arguments[1].IsNumber() || !arguments[2].IsNumber() || !arguments[3].IsNumber())
        return false;
    OBJECT* object = ObjectOf(SceneOf(self), arguments[0]);
    return object ? object_natives::SetPosition(arguments + 1, thread, object) : Refuse(kPositionNoPlayer);
}

bool GetObjectPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]))
        return false;
    OBJECT* object = ObjectOf(SceneOf(self), arguments[0]);
    return object ? object_natives::GetPositionList(nullptr, thread, object) : Refuse(kPositionNoPlayer);
}

bool SetCharacterPhysic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsProcess(arguments[0]) || arguments[1].type != TYPE_BOOLEAN)
        return false;
    PLAYER* character = CharacterOf(SceneOf(self), arguments[0]);
    return character ? character->SetPhysicActive(arguments[1].GetBoolean()) : Refuse(kPositionNoPlayer);
}

bool AttachTimelineToCamera(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = core_natives::TextArgument(arguments[0]);
    if (!name || !IsProcess(arguments[1]))
        return false;
    SceneOf(self)->AttachTimelineToCamera(*name, arguments[1].GetProcessID());
    return true;
}

bool LinkLevelNodeOnPlayerNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!IsText(arguments[0]) || !IsProcess(arguments[1]) || !IsText(arguments[2]))
        return false;
    SCENE* scene = SceneOf(self);
    LEVEL* level = LevelOf(scene);
    if (!level)
        return Refuse("NO LEVEL LOADED\n");
    PLAYER* character = CharacterOf(scene, arguments[1]);
    if (!character)
        return Refuse("PLAYER DOESN'T EXIST\n");
    qzcNode* mesh = level->FindMesh(*core_natives::TextArgument(arguments[0]));
    qzcNode* node = NodeOf(*character, arguments[2]);
    if (!mesh || !node)
        return Refuse("NODE DOESN'T EXIST\n");
    if (!MayLink(mesh, node))
        return false;
    mesh->Link(node);
    return true;
}

} // namespace scene_natives
