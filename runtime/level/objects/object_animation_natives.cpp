// The "InteractiveObject" natives of animations and node tracks: animation
// files loaded (each call a new id), one played, its frame read and the
// window test of the last step; the note tracks of a named node (see
// object_natives.h).
//
// What always holds: an animation id is an index into the object's
// animation list, checked before use; frames are those of an animation's
// first clock.
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/animation_frames.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;
using level_natives::GetBoolean;
using level_natives::GetFloat;
using level_natives::GetInteger;

namespace {

constexpr const char* kNoAnimation = "!!!!!!!!!!!!!!! Can't find this animation !!!!!!!!!!!!!!!!!!!!!!";
constexpr const char* kNoNode = "Node doesn't exist!!!";

// The animation of the id argument; null (after the message when
// `report`) for an id outside the list or a wrong type.
qzcScene* AnimationArgument(OBJECT* object, const SCRIPT_VALUE& value, bool report)
{
    int32_t id;
    if (!GetInteger(value, id))
        return nullptr;
    if (id < 0 || id >= object->animations.size()) {
        if (report)
            DebugPrint(kNoAnimation);
        return nullptr;
    }
    return object->animations[id];
}

// The named node of the object's tree after an update, or null after the
// message.
qzcBaseNode* TrackNode(OBJECT* object, const STRING& name)
{
    qzcBaseNode* found = nullptr;
    if (object->node) {
        object->node->Update(0);
        found = FindNodeByName(object->node.get(), name);
    }
    if (!found)
        DebugPrint(kNoNode);
    return found;
}

} // namespace

namespace object_natives {

bool GetAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (DataNameArgument(arguments[0], "_GetAnimation", 0, OBJECT::kMaxAnimationNameBytes, name) !=
        NAME_ARGUMENT::kGood)
        return false;
    OBJECT* object = ObjectOf(self);
    if (!object->LoadAnimation(name.c_str()))
        return false;
    SetResultInteger(thread, object->animations.size() - 1);
    return true;
}

bool PlayAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    OBJECT* object = ObjectOf(self);
    bool reverse;
    bool loop;
    int32_t id;
    if (!GetInteger(arguments[0], id) || !GetBoolean(arguments[1], reverse) || !GetBoolean(arguments[2], loop))
        return false;
    if (id < 0 || id >= object->animations.size())
        return false;
    object->PlayAnimation(uint32_t(id), reverse, loop);
    return true;
}

bool GetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    OBJECT* object = ObjectOf(self);
    qzcScene* animation = AnimationArgument(object, arguments[0], true);
    if (!animation)
        return false;
    qzcClock* clock = FirstClock(animation);
    SetResultFloat(thread, animation == object->currentAnimation.get() && clock ? clock->GetCurrentFrame() : -1.0f);
    return true;
}

bool InAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    OBJECT* object = ObjectOf(self);
    float a;
    float b;
    if (!arguments[0].IsNumber() || !GetFloat(arguments[1], a) || !GetFloat(arguments[2], b))
        return false;
    qzcScene* animation = AnimationArgument(object, arguments[0], true);
    if (!animation)
        return false;
    if (!FirstClock(animation)) {
        DebugPrint("\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!\n");
        return false;
    }
    SetResultBoolean(thread, object->InAnimationFrame(animation, a, b));
    return true;
}

// The node's animation controllers (what an animation put on it), as
// rows 41 and 42 count and name them; note tracks are not controllers.
bool GetNodeTrackCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcBaseNode* node = TrackNode(ObjectOf(self), *name);
    if (!node)
        return false;
    SetResultInteger(thread, node->GetControlList().size());
    return true;
}

// A controller carries no name of its own: it answers its class's name
// ("PosRotScl" for the position/rotation/scale controller).
bool GetNodeTrack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t index;
    if (!name || !GetInteger(arguments[1], index))
        return false;
    qzcBaseNode* node = TrackNode(ObjectOf(self), *name);
    if (!node)
        return false;
    qztPtrArray<qzcReference>& controls = node->GetControlList();
    if (index < 0 || index >= controls.size() || !controls[index]) {
        DebugPrint("Node track doesn't exist!!!");
        return false;
    }
    const char* className = controls[index]->Class()->name;
    NewResultText(thread).AppendUtf8(className ? className : "");
    return true;
}

} // namespace object_natives
