// The "Level" natives of the level's camera timelines: made and deleted by
// name, their rail, paths, times, field of view and flags set, their
// animation dropped.
//
// What always holds: see level_path_natives.h. A missing timeline prints
// "timeline doesn't exist !!!\n" (the animation row "TIMELINE doesn't
// exist\n") and fails the row; a row changes nothing before every argument
// it reads has passed.
#include "runtime/level/level_item_rows.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_path_natives.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/natives/core_natives_support.h"

using namespace core_natives;

namespace {

using namespace level_natives;

constexpr const char* kNoTimeline = "timeline doesn't exist !!!\n";
// Degrees to half the angle in radians.
constexpr float kHalfDegrees = 1.5707964f / 180.0f;

// The timeline named by the first argument, or null: a wrong type without
// a message, a missing timeline with the message.
TIMELINE* TimelineArgument(const SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, const char* message = kNoTimeline)
{
    const STRING* name = TextArgument(arguments[0]);
    return name ? FoundOrSay(LevelOf(self)->FindTimeline(*name), message) : nullptr;
}

// The rows of a timeline and one boolean: the flag takes it.
template <uint8_t TIMELINE::*FLAG>
bool SetFlag(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    bool on = false;
    if (!TextArgument(arguments[0]) || !GetBoolean(arguments[1], on))
        return false;
    TIMELINE* timeline = TimelineArgument(arguments, self);
    if (!timeline)
        return false;
    timeline->*FLAG = on ? 1 : 0;
    return true;
}

// The rows of a timeline and a path name: the path of that name, or none
// when no path has it, then the rail again with its stored ends.
template <PATH* TIMELINE::*SLOT>
bool SetPath(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    const STRING* pathName = TextArgument(arguments[1]);
    if (!TextArgument(arguments[0]) || !pathName)
        return false;
    TIMELINE* timeline = TimelineArgument(arguments, self);
    if (!timeline)
        return false;
    timeline->*SLOT = LevelOf(self)->FindPath(*pathName);
    timeline->SetSegment(timeline->segmentStart, timeline->segmentEnd);
    return true;
}

// The rows of a timeline and two times.
template <void (TIMELINE::*SET)(float, float)>
bool SetTimes(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    float first = 0.0f, second = 0.0f;
    if (!TextArgument(arguments[0]) || !GetFloat(arguments[1], first) || !GetFloat(arguments[2], second))
        return false;
    TIMELINE* timeline = TimelineArgument(arguments, self);
    if (!timeline)
        return false;
    (timeline->*SET)(first, second);
    return true;
}

} // namespace

namespace level_natives {

bool CreateTimeline(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    LEVEL* level = LevelOf(self);
    return CreateUnlessTaken(level, level->timelines, level->FindTimeline(*name), *name, false,
                             "warning : timeline already exist !!!\n",
                             [] { return static_cast<TIMELINE*>(TIMELINE::Create()); });
}

bool DeleteTimeline(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return WithItem(TimelineArgument(arguments, self),
                    [self](TIMELINE& timeline) { UnlistItem(LevelOf(self)->timelines, &timeline); });
}

bool SetTimelinePoints(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Six numbers: the rail's ends A and B.
    qzsPoint3f a, b;
    if (!TextArgument(arguments[0]) || !ListPoint(arguments[1], 0, a) || !ListPoint(arguments[1], 3, b))
        return false;
    TIMELINE* timeline = TimelineArgument(arguments, self);
    if (!timeline)
        return false;
    timeline->SetSegment(a, b);
    return true;
}

bool SetTimelinePath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetPath<&TIMELINE::cameraPath>(arguments, self);
}

bool SetTimelinePathTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetPath<&TIMELINE::targetPath>(arguments, self);
}

bool SetTimelineTimes(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetTimes<&TIMELINE::SetTimes>(arguments, self);
}

bool SetTimelineTimesTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetTimes<&TIMELINE::SetTargetTimes>(arguments, self);
}

// (timeline, animation index): the registered animation's scene drives
// the timeline; an index without a loaded scene is refused.
bool SetTimelineAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    TIMELINE* timeline = TimelineArgument(arguments, self, "TIMELINE doesn't exist\n");
    int32_t index = 0;
    if (!timeline || !GetInteger(arguments[1], index))
        return false;
    qzcScene* animation = LevelOf(self)->GetAnimation(index);
    if (!animation) {
        DebugPrint("animation doesn't exist\n");
        return false;
    }
    timeline->SetAnimation(animation);
    return true;
}

bool RemoveTimelineAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return WithItem(TimelineArgument(arguments, self, "TIMELINE doesn't exist\n"),
                    [](TIMELINE& timeline) { timeline.SetAnimation(nullptr); });
}

bool SetTimelinePlayerIsTarget(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag<&TIMELINE::playerIsTarget>(arguments, self);
}

bool SetTimelineLinear(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag<&TIMELINE::linear>(arguments, self);
}

bool SetTimelineFOV(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool active = false;
    float begin = 0.0f, end = 0.0f;
    if (!TextArgument(arguments[0]) || !GetBoolean(arguments[1], active) || !GetFloat(arguments[2], begin) ||
        !GetFloat(arguments[3], end))
        return false;
    TIMELINE* timeline = TimelineArgument(arguments, self);
    if (!timeline)
        return false;
    timeline->SetFov(active, begin * kHalfDegrees, end * kHalfDegrees);
    return true;
}

} // namespace level_natives
