// The level's animations: registering animation files by name, loading
// them on first use, the plays on the level's nodes (by index, on a
// hierarchy of another shape, between two frames, and the level file's own
// animation), their per-frame step with the on-frame functions, and the
// animated textures driven by an animation's clock.
//
// What always holds: the registration lists (names, fold flags, on-frame
// functions, scenes) have one entry per index and only grow; a scene slot is
// none until its file is first needed and after a clear; every play holds
// its scene and node counted (see level_animations.h); the step reads the
// play list again after each on-frame function, which may start or stop
// plays. Main thread only.
#include <string>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/animation_frames.h"
#include "runtime/level/level.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/objects/scriptable.h"

namespace {

std::string AnimationPath(const std::string& name) { return std::string(GetDataRoot()) + "/EXTDataAnimation/" + name; }

// Calls the on-frame function (nothing for another value) with the three
// numbers on the main thread.
void CallOnFrame(const SCRIPT_VALUE& function, float previous, float current, float length)
{
    if (function.type != TYPE_FUNCTION)
        return;
    SCRIPT_VALUE numbers[3];
    numbers[0].SetFloat(previous);
    numbers[1].SetFloat(current);
    numbers[2].SetFloat(length);
    SCRIPT_VALUE result;
    CallScriptFunctionWith(function, numbers, 3, &result);
    result.Clear();
}

// The play's frames from the clock as it stands: previous and current, and
// the range truncated.
void TakeClock(ANIMATION_PLAY& play, qzcScene* animation)
{
    qzcClock* clock = FirstClock(animation);
    if (!clock)
        return;
    play.previousFrame = play.currentFrame = clock->GetCurrentFrame();
    play.start = FrameNumber(clock->GetRange().start);
    play.end = FrameNumber(clock->GetRange().end);
}

// A play of the animation by index, its clock started over when asked and
// its frames taken from there.
ANIMATION_PLAY NewPlay(qzcScene* animation, int32_t slot, bool reverse, bool loop, bool restart)
{
    ANIMATION_PLAY play;
    play.animation = animation;
    play.slot = slot;
    play.reverse = reverse ? 1 : 0;
    play.loop = loop ? 1 : 0;
    qzcClock* clock = FirstClock(animation);
    if (clock && restart)
        RestartClock(*clock, reverse);
    TakeClock(play, animation);
    return play;
}

} // namespace

int32_t LEVEL::LoadAnimation(const std::string& name, bool fold)
{
    // Whoever calls (a row, a save being read), the name stays inside the
    // animation folder and fits its slot.
    if (!IsDataName(name.c_str()) || name.size() > kMaxAnimationNameBytes)
        return -1;
    {
        IO_FILE probe(AnimationPath(name).c_str(), false);
        if (!probe.IsOpen())
            return -1;
    }
    animationNames.push_back(name);
    animations.emplace_back();
    animationFolds.push_back(fold ? 1 : 0);
    animationFunctions.AddSlot();
    return int32_t(animationNames.size() - 1);
}

qzcScene* LEVEL::GetAnimation(int32_t index) const
{
    return index >= 0 && index < GetAnimationCount() ? animations[size_t(index)].get() : nullptr;
}

qzcScene* LEVEL::LoadAnimationFile(int32_t index)
{
    const std::string& name = animationNames[size_t(index)];
    qzcScene* loaded = LoadFile(AnimationPath(name).c_str());
    if (loaded)
        loaded->SetName(name.c_str());
    return loaded;
}

qzcScene* LEVEL::LoadedAnimation(int32_t index)
{
    if (index < 0 || index >= GetAnimationCount())
        return nullptr;
    qztPtr<qzcScene>& slot = animations[size_t(index)];
    if (!slot) {
        qzcScene* loaded = LoadAnimationFile(index);
        if (!loaded)
            return nullptr;
        slot = loaded;
    }
    return slot.get();
}

void LEVEL::RemovePlayAt(size_t index)
{
    if (qzcNode* node = animationPlays[index].node.get())
        qzRemoveAnimation(node);
    animationPlays.erase(animationPlays.begin() + ptrdiff_t(index));
}

void LEVEL::RemovePlays(const qzcScene* animation, const qzcNode* node)
{
    for (size_t i = 0; i < animationPlays.size();) {
        const ANIMATION_PLAY& play = animationPlays[i];
        if (play.animation.get() == animation || (node && play.node.get() == node))
            RemovePlayAt(i);
        else
            ++i;
    }
}

void LEVEL::DropLoadedAnimations()
{
    DropAnimationPlays();
    for (qztPtr<qzcScene>& animation : animations)
        animation = nullptr;
    if (!scene)
        return;
    scene->MarkCharacterAnimationsStale();
}

void LEVEL::DropAnimationPlaysOn(qzcNode* node)
{
    for (size_t i = 0; i < animationPlays.size();) {
        if (animationPlays[i].node.get() == node)
            RemovePlayAt(i);
        else
            ++i;
    }
}

qzcScene* LEVEL::StartPlay(int32_t index, bool lineBreak)
{
    if (index < 0 || index >= GetAnimationCount()) {
        DebugPrint(lineBreak ? (std::string(kUnknownAnimation) + "\n").c_str() : kUnknownAnimation);
        return nullptr;
    }
    return LoadedAnimation(index);
}

void LEVEL::AppendPlay(ANIMATION_PLAY& play, qzcNode* node)
{
    play.node = node;
    qzSetAnimation(node, play.animation.get());
    if (node)
        RecordChangedTree(node, changedNodes);
    animationPlays.push_back(play);
}

bool LEVEL::PlayAnimation(int32_t index, qzcNode* node, bool reverse, bool loop, bool restart)
{
    qzcScene* animation = StartPlay(index, true);
    if (!animation)
        return false;
    RemovePlays(animation, node);
    ANIMATION_PLAY play = NewPlay(animation, index, reverse, loop, restart);
    AppendPlay(play, node);
    return true;
}

bool LEVEL::PlayAnimationOnNode(qzcNode* source, qzcNode* target, int32_t index, bool reverse, bool loop,
                                bool restart)
{
    qzcScene* animation = StartPlay(index, true);
    if (!animation)
        return false;
    RemovePlays(animation, source);
    ANIMATION_PLAY play = NewPlay(animation, index, reverse, loop, restart);
    qztPtrArray<qzcNode> targets;
    qztPtrArray<qzcNode> sources;
    RecordChangedTree(target, targets);
    RecordChangedTree(source, sources);
    if (targets.size() != sources.size()) {
        DebugPrint("Warning!!! Number of children nodes differs :");
        DebugPrint(source->GetName());
        DebugPrint(" and ");
        DebugPrint(target->GetName());
        DebugPrint("\n");
    }
    qzSetAnimation(source, animation);
    if (source != target) {
        const int32_t shorter = targets.size() < sources.size() ? targets.size() : sources.size();
        for (int32_t i = 0; i < shorter; ++i)
            targets[i]->SetPRS(sources[i]->GetPRS());
        for (int32_t i = 0; i < sources.size(); ++i)
            sources[i]->SetPRS(nullptr);
    }
    target->Update(0);
    play.node = target;
    RecordChangedTree(target, changedNodes);
    animationPlays.push_back(play);
    return true;
}

bool LEVEL::PlayLevelAnimation(bool reverse, bool loop, bool restart)
{
    if (records.empty() || !records[0]->scene)
        return false;
    qzcScene* animation = records[0]->scene.get();
    for (size_t i = 0; i < animationPlays.size();) {
        if (animationPlays[i].animation.get() == animation)
            animationPlays.erase(animationPlays.begin() + ptrdiff_t(i));
        else
            ++i;
    }
    ANIMATION_PLAY play = NewPlay(animation, -1, reverse, loop, restart);
    animationPlays.push_back(play);
    return true;
}

bool LEVEL::PlayAnimationFrameToFrame(qzcNode* node, int32_t index, uint32_t from, uint32_t to, bool loop)
{
    qzcScene* animation = StartPlay(index, false);
    if (!animation)
        return false;
    RemovePlays(animation, nullptr);
    qzcClock* clock = FirstClock(animation);
    if (!clock)
        return false;
    const qzsInterval range = clock->GetRange();
    if (range.end < float(from) || range.end < float(to))
        return false;
    ANIMATION_PLAY play;
    play.animation = animation;
    play.slot = index;
    play.reverse = to < from ? 1 : 0;
    play.loop = loop ? 1 : 0;
    clock->SetCurrentFrame(range.start + float(from));
    play.previousFrame = play.currentFrame = clock->GetCurrentFrame();
    const uint32_t first = FrameNumber(range.start);
    play.start = first + (from < to ? from : to);
    play.end = first + (from < to ? to : from);
    AppendPlay(play, node);
    return true;
}

bool LEVEL::StopAnimation(int32_t index)
{
    if (index < 0 || index >= GetAnimationCount()) {
        DebugPrint(kUnknownAnimation);
        return false;
    }
    if (qzcScene* animation = GetAnimation(index))
        RemovePlays(animation, nullptr);
    return true;
}

void LEVEL::StopAllAnimations()
{
    while (!animationPlays.empty())
        RemovePlayAt(0);
}

ANIMATION_PLAY* LEVEL::FirstPlayOf(const qzcScene* animation)
{
    for (ANIMATION_PLAY& play : animationPlays)
        if (animation && play.animation.get() == animation)
            return &play;
    return nullptr;
}

bool LEVEL::SetAnimationPaused(int32_t index, bool paused)
{
    ANIMATION_PLAY* play = FirstPlayOf(GetAnimation(index));
    if (!play) {
        DebugPrint(kUnknownAnimation);
        return false;
    }
    play->paused = paused ? 1 : 0;
    return true;
}

int32_t LEVEL::AddAnimatedTextureLink(qzcTextureAnimated* texture, qzcScene* animation)
{
    ANIMATED_TEXTURE_LINK link;
    link.texture = texture;
    link.animation = animation;
    animatedTextureLinks.push_back(link);
    return int32_t(animatedTextureLinks.size() - 1);
}

void LEVEL::RecordChangedTree(qzcNode* node, qztPtrArray<qzcNode>& list)
{
    if (!node)
        return;
    list.addOnce(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        RecordChangedTree(node->GetChild(i), list);
}

void LEVEL::StepAnimationPlays()
{
    for (size_t i = 0; i < animationPlays.size();) {
        ANIMATION_PLAY& play = animationPlays[i];
        if (play.finished) {
            RemovePlayAt(i);
            continue;
        }
        qzcClock* clock = FirstClock(play.animation.get());
        if (play.paused || !clock) {
            ++i;
            continue;
        }
        bool ended = false;
        play.previousFrame = play.currentFrame;
        play.currentFrame =
            NextPlayFrame(*clock, GetFrameTime(), play.reverse, play.start, play.end, play.loop, ended);
        if (ended)
            play.finished = 1;
        clock->SetCurrentFrame(play.currentFrame);
        const float start = clock->GetRange().start;
        const float previous = play.previousFrame - start;
        const float current = clock->GetCurrentFrame() - start;
        const float length = clock->GetRange().end - start;
        const int32_t slot = play.slot;
        ++i;
        // The function may start or stop plays: nothing of the play is read
        // after it.
        if (slot >= 0 && uint32_t(slot) < animationFunctions.Count())
            CallOnFrame(animationFunctions.At(uint32_t(slot)), previous, current, length);
    }
}
