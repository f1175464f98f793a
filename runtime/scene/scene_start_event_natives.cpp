// The "Scene" rows that name the scene's three start events: a pad's Start
// pressed, a mouse's left button pressed, the game window restored. Which
// half of the pair a row sets follows the script system's scheduling mode:
// under mode 0 events are numbered and the argument is the id (truncated,
// -1 for none); under any other mode it is an event object.
//
// What always holds: an argument of the other kind fails the call and
// leaves the pair as it was; the event object is set under the script lock
// (the scene marks and rebases it as a collector root). Main thread.
#include "runtime/scene/scene_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

bool SetStartEvent(const SCRIPT_VALUE& argument, VM_THREAD* thread, SCENE::START_EVENT& event)
{
    if (GetScheduleMode() == 0) {
        int32_t id;
        if (!GetNumberArgument(argument, id))
            return false;
        event.id = id;
    } else {
        if (argument.type != TYPE_OBJECT)
            return false;
        NATIVE_OBJECT* object = argument.GetObject();
        if (!object || object->GetClassRegistration() != &EventObjectRegistration)
            return false;
        SCRIPT_LOCKED locked;
        event.object = static_cast<EVENT_OBJECT*>(object);
    }
    thread->result.Clear();
    return true;
}

} // namespace

namespace scene_natives {

bool SetPadStartEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetStartEvent(arguments[0], thread, SceneOf(self)->padStart);
}

bool SetMouseStartEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetStartEvent(arguments[0], thread, SceneOf(self)->mouseStart);
}

bool SetOnRestoreEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetStartEvent(arguments[0], thread, SceneOf(self)->restore);
}

} // namespace scene_natives
