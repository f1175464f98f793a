// The "Scene" natives that make and restart interactive objects from their
// scripts (see scene_natives.h): `_CreateObject` appends the new object,
// `_CreateObjectAt` inserts it at an index of the list, `_ResetObject`
// gives an object a fresh node and runs its script again.
//
// What always holds: an object whose script exists is listed before its
// top level runs; one whose script does not exist is queued for deletion
// and never listed; an index outside 0 .. the object count creates
// nothing. Main thread only.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/object.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

namespace scene_natives {

namespace {

// A new object of the scene running the script, listed at the index
// before its top level runs.
bool CreateObjectIn(SCENE* scene, const STRING& script, size_t index, VM_THREAD* thread)
{
    auto* object = new OBJECT(scene);
    SCRIPT* program = object->Restart(script);
    if (!program) {
        object->DeleteLater();
        DebugPrint("Script doesn't exist");
        DebugPrint(core_natives::Latin1Of(script).c_str());
        DebugPrint("\n");
        return false;
    }
    scene->objects.insert(scene->objects.begin() + long(index), object);
    // The top level runs on the calling thread; a failed run reports itself.
    program->Run(thread);
    SetResultProcess(thread, object->GetProcess());
    return true;
}

} // namespace

bool CreateObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const STRING script(*text);
    SCENE* scene = SceneOf(self);
    return CreateObjectIn(scene, script, scene->objects.size(), thread);
}

bool CreateObjectAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    int32_t index;
    if (!text || !GetNumberArgument(arguments[1], index))
        return false;
    SCENE* scene = SceneOf(self);
    if (index < 0 || size_t(index) > scene->objects.size())
        return false;
    const STRING script(*text);
    return CreateObjectIn(scene, script, size_t(index), thread);
}

bool ResetObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    auto* object = dynamic_cast<OBJECT*>(SceneOf(self)->FindObject(arguments[0].GetProcessID()));
    if (!object)
        return false;
    object->ResetNode();
    object->Reset();
    SCRIPT* program = object->AttachScript();
    if (!program)
        return false;
    // The top level's run uses the thread's result value: the process is
    // set after it, so the caller reads it.
    const bool ran = program->Run(thread);
    SetResultProcess(thread, object->GetProcess());
    return ran;
}

} // namespace scene_natives
