// The level's node modifier: made with the level, lent the level's
// registry of named nodes, marked and rebased with the level, emptied by
// its reset and given back its registry before the level goes; and the
// two "Level" rows that hand it to scripts.
//
// What always holds: main thread; the modifier is an arena object that
// the level (a collector root) keeps alive; a level whose modifier could
// not be made (a full arena) keeps working on its registry alone, and its
// `_GetNodeModifier` fails.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_natives.h"
#include "runtime/level/node_modifier.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

void LEVEL::CreateNodeModifier()
{
    SCRIPT_LOCKED locked;
    nodeModifier = NODE_MODIFIER::CreateLending(&registry, &nodeModifier);
}

void LEVEL::ResetNodeModifier()
{
    if (nodeModifier) {
        nodeModifier->Reset();
        return;
    }
    UnlinkLastFirst(registry);
    registry.clear();
}

void LEVEL::ReleaseNodeModifier()
{
    ResetNodeModifier();
    if (nodeModifier)
        nodeModifier->Unlend();
    nodeModifier = nullptr;
}

namespace level_natives {

bool GetNodeModifier(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* modifier = static_cast<LEVEL*>(self)->nodeModifier;
    thread->result.Clear();
    if (!modifier)
        return false;
    thread->result.SetObject(modifier);
    return true;
}

bool SetNodeToModifier(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    LEVEL* level = static_cast<LEVEL*>(self);
    const STRING* name = core_natives::TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcNode* node = level->FindMesh(*name);
    if (!node) {
        DebugPrint("Node doesn't exist!!!!\n");
        return false;
    }
    if (!level->nodeModifier)
        return false;
    level->nodeModifier->Select(node);
    return true;
}

} // namespace level_natives
