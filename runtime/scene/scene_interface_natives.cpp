// The "Scene" rows that make, reset and switch the reactions of the scene's
// interfaces (SCENE_INTERFACE), each found in the scene's interface list by its
// process.
#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/scene_interface.h"
#include "runtime/scene/scene_lists.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/program.h"

namespace scene_natives {

bool CreateInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const STRING script(*text);
    ABSTRACT_SCENE* scene = AbstractSceneOf(self);
    SCENE_INTERFACE* gui = MakeSceneInterface(scene);
    if (!gui) {
        DebugPrint("_CreateInterface : interfaces are not part of this program\n");
        return false;
    }
    scene->interfaces.push_back(gui);
    if (!StartMember(gui, script, thread)) {
        // The interface stays listed, without a script.
        DebugPrint("Script doesn't exist\n");
        return false;
    }
    SetResultProcess(thread, gui->GetProcess());
    return true;
}

bool ResetInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SCENE_INTERFACE* gui = InterfaceOf(AbstractSceneOf(self), arguments[0]);
    if (!gui)
        return false;
    // As the other reset rows: the script's state goes too (its every-frame
    // functions, its end and frame reactions), so the script run again
    // starts from nothing instead of adding to what its last run left.
    gui->Reset();
    gui->ResetPanels();
    SCRIPT* program = gui->AttachScript();
    if (!program)
        return false;
    program->Run(thread);
    SetResultProcess(thread, gui->GetProcess());
    return true;
}

bool SetInterfaceReact(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID || arguments[1].type != TYPE_BOOLEAN)
        return false;
    SCENE_INTERFACE* gui = InterfaceOf(AbstractSceneOf(self), arguments[0]);
    if (!gui) {
        DebugPrint("Interface doen't exist");
        return false;
    }
    gui->SetReact(arguments[1].GetBoolean());
    return true;
}

} // namespace scene_natives
