// The "Level" natives of the level's animations, the note tracks of its
// nodes, its animated textures and the external animations of the scene's
// characters (rows 33-39, 46, 47, 105, 106, 125, 162, 163, 167, 168, 173,
// 174, 178, 179, 184, 194-198).
//
// What always holds: see level_natives.h; an animation index is read as an
// integer and names a registration of the level; a row that loads an
// animation file on first use fails without a message when it cannot.
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/animation_frames.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_natives.h"
#include "runtime/level/level_character.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;
using namespace level_natives;

namespace {

// Shared by the two rows that play an animation on named meshes; PrintNamed gets it along with the
// name that was not found.
constexpr const char* kNoNode = "!!!Node doesn't exist !!!!\n";
// The longest texture name the renderer's texture manager is asked for.
constexpr uint32_t kTextureNameBytes = 255;

// The index argument of a registered animation, or false: a wrong type
// silently, an index outside the registrations with the message.
bool RegisteredIndex(const SCRIPT_VALUE& value, LEVEL* level, int32_t& index, const char* message)
{
    if (!GetInteger(value, index))
        return false;
    // With 3 registrations, 0 to 2 pass and 3 is refused. Callers index the level's parallel lists
    // with the result unchecked, so the test has to come before any use.
    if (index < 0 || index >= level->GetAnimationCount()) {
        DebugPrint(message);
        return false;
    }
    return true;
}

// The first clock of the registered animation, loaded on first use.
qzcClock* LoadedClock(SCRIPT_VALUE* arguments, LEVEL* level)
{
    int32_t index;
    if (!RegisteredIndex(arguments[0], level, index, kUnknownAnimation))
        return nullptr;
    // Null can mean a bad index, a file that could not be loaded or a scene without a clock. Only
    // the bad index prints a message here; callers fail the same way in all three cases.
    return FirstClock(level->LoadedAnimation(index));
}

// The animated texture of the managed texture named by the argument, or
// null after its message.
qzcTextureAnimated* AnimatedTexture(const STRING& name)
{
    qzcBaseTexture* texture = ManagedTexture(name, kTextureNameBytes);
    if (!texture) {
        DebugPrint("texture doesn't exist!!!\n");
        return nullptr;
    }
    // The class test is what makes the static_cast below valid: the manager hands back the base
    // type, whatever kind of texture the name belongs to.
    if (!qzIsKindOf(texture->Class(), qzCLASS_TextureAnimated)) {
        DebugPrint("texture isn't animated!!!\n");
        return nullptr;
    }
    return static_cast<qzcTextureAnimated*>(texture);
}

// Rows 167 and 168: the texture's clock set to the number by `set`. A
// texture without a clock of its own is left alone.
template <void (qzcClock::*set)(float)>
bool SetTextureClock(SCRIPT_VALUE* arguments, VM_THREAD* thread, float value)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcTextureAnimated* texture = AnimatedTexture(*name);
    if (!texture)
        return false;
    // A missing clock is not a failure: the row still clears the result and answers true.
    if (qzcClock* clock = texture->GetClock())
        (clock->*set)(value);
    thread->result.Clear();
    return true;
}

// Rows 105 and 106: the character's external animation set or added.
template <int32_t (LEVEL_CHARACTER::*take)(qzcScene*, bool, int32_t)>
bool TakeExternalAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    // The type is tested before GetProcessID reads the value further down. A wrong type fails
    // silently, like a non-integer index.
    if (arguments[0].type != TYPE_PROCESSID || !GetInteger(arguments[1], index))
        return false;
    LEVEL* level = LevelOf(self);
    LEVEL_SCENE* scene = level->GetScene();
    // A level without a scene is treated as a missing character and gives the same message.
    LEVEL_CHARACTER* player = scene ? scene->FindLevelCharacter(arguments[0].GetProcessID()) : nullptr;
    if (!player) {
        DebugPrint("Player doesn't exist\n");
        return false;
    }
    // Checked before the index reaches animationFolds and animationNames, which are subscripted
    // directly below.
    if (index < 0 || index >= level->GetAnimationCount()) {
        DebugPrint("Animation doesn't exist\n");
        return false;
    }
    thread->result.Clear();
    // A file not loaded yet is loaded for this call only.
    qztPtr<qzcScene> animation(level->GetAnimation(index));
    // LoadAnimationFile leaves the level's slot empty, unlike LoadedAnimation, so a later call for
    // the same index reads the file again unless something else has filled the slot. The counted
    // pointer keeps the scene alive until the character has taken it.
    if (!animation)
        animation = level->LoadAnimationFile(index);
    if (!animation)
        return false;
    const int32_t answer = (player->*take)(animation.get(), level->animationFolds[size_t(index)] != 0, index);
    // Only -1 means refusal. Any other number from the character becomes the script's result.
    if (answer == -1) {
        DebugPrint("Animation is not valid ");
        DebugPrint(level->animationNames[size_t(index)].c_str());
        DebugPrint("\n");
        return false;
    }
    SetResultInteger(thread, answer);
    return true;
}

// The index of an on-frame slot, or false ("Animation doesn't exist" when
// out of range).
bool FunctionSlot(const SCRIPT_VALUE& value, LEVEL* level, int32_t& index)
{
    if (!GetInteger(value, index))
        return false;
    // The negative test runs first, so the cast to unsigned only sees values of 0 or more.
    // LEVEL::LoadAnimation adds one function slot per registration, which keeps this range equal
    // to that of the animation list.
    if (index < 0 || uint32_t(index) >= level->animationFunctions.Count()) {
        DebugPrint("Animation doesn't exist");
        return false;
    }
    return true;
}

} // namespace

namespace level_natives {

// Registers a name and answers its index. The level only probes that the file opens; the scene is
// read on first use. Names are not searched for duplicates: with 3 registrations, asking twice for
// the same new file gives 3 and then 4, each with its own scene slot, fold flag and on-frame
// function.
bool GetAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    bool fold = false;
    if (DataNameArgument(arguments[0], "_GetAnimation", 0, LEVEL::kMaxAnimationNameBytes, name) !=
            NAME_ARGUMENT::kGood ||
        !GetBoolean(arguments[1], fold))
        return false;
    const int32_t index = LevelOf(self)->LoadAnimation(name, fold);
    // A negative index covers a name the level rejects as well as a file that does not open; both
    // print the bare name.
    if (index < 0) {
        DebugPrint((name + "\n").c_str());
        return false;
    }
    SetResultFloat(thread, float(index));
    return true;
}

// Plays a registered animation on one mesh. The level first removes the plays that use this
// animation or this node, then restarts the clock because the last argument is true. The node is
// looked up before the index is checked, so when both are wrong only the node is reported.
bool PlayAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t index;
    bool reverse = false;
    bool loop = false;
    if (!name || !GetInteger(arguments[1], index) || !GetBoolean(arguments[2], reverse) ||
        !GetBoolean(arguments[3], loop))
        return false;
    LEVEL* level = LevelOf(self);
    qzcNode* node = level->FindMesh(*name);
    if (!node) {
        PrintNamed(kNoNode, *name);
        return false;
    }
    return level->PlayAnimation(index, node, reverse, loop, true);
}

// Plays an animation made for one hierarchy on another: the first name is the source, the second
// the target. The level binds the animation to the source tree, then moves the controllers
// pairwise in tree order. With 5 source and 3 target nodes it prints a warning, the 3 targets take
// the first 3 controllers, and all 5 source nodes end up without one. When both names give the
// same node, nothing is moved.
bool PlayAnimationOnNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    bool reverse = false;
    bool loop = false;
    if (arguments[0].type != TYPE_LIST || !GetInteger(arguments[1], index) || !GetBoolean(arguments[2], reverse) ||
        !GetBoolean(arguments[3], loop))
        return false;
    const LIST* names = arguments[0].GetList();
    // Exactly two strings are required, so the loop below can read both entries without testing
    // them again.
    if (names->Count() != 2 || names->At(0).type != TYPE_STRING || names->At(1).type != TYPE_STRING)
        return false;
    LEVEL* level = LevelOf(self);
    qzcNode* nodes[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const STRING& name = *names->At(i).GetString();
        nodes[i] = level->FindMesh(name);
        if (!nodes[i]) {
            PrintNamed(kNoNode, name);
            return false;
        }
    }
    return level->PlayAnimationOnNode(nodes[0], nodes[1], index, reverse, loop, true);
}

// Plays the animation inside the level file itself, the scene of the first record, and fails when
// there is none. Its play has slot -1 and no node, so no on-frame function is called for it and
// GetAnimationsPlayed leaves it out.
bool PlayLevelAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool reverse = false;
    bool loop = false;
    if (!GetBoolean(arguments[0], reverse) || !GetBoolean(arguments[1], loop))
        return false;
    return LevelOf(self)->PlayLevelAnimation(reverse, loop, true);
}

bool IsLevelAnimationPlayed(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    // The emptiness test guards records[0]. A play that has just ended still counts here until the
    // next step removes it from the list.
    SetResultBoolean(thread, !level->records.empty() && level->FirstPlayOf(level->records[0]->scene.get()));
    return true;
}

// Frames count from the start of the clock's range, and a first frame above the second plays
// backwards. For a range of 10 to 100, frames 30 and 5 put the clock at 40 and play in reverse
// between 15 and 40.
bool PlayAnimationFrameToFrame(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t index;
    bool loop = false;
    if (!name || !GetInteger(arguments[1], index) || arguments[2].type != TYPE_LIST)
        return false;
    const LIST* frames = arguments[2].GetList();
    int32_t from;
    int32_t to;
    // The count is tested before the first two entries are read; further entries are ignored.
    if (frames->Count() < 2 || !GetInteger(frames->At(0), from) || !GetInteger(frames->At(1), to) ||
        !GetBoolean(arguments[3], loop))
        return false;
    LEVEL* level = LevelOf(self);
    // A negative frame becomes an unsigned number of at least 2147483648, which the level refuses
    // as soon as it lies beyond the end of the clock's range.
    return level->PlayAnimationFrameToFrame(level->FindMesh(*name), index, uint32_t(from), uint32_t(to), loop);
}

bool StopAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetInteger(arguments[0], index))
        return false;
    // Succeeds for any registered index, even when the animation is not loaded or not playing; the
    // level then has nothing to remove.
    return LevelOf(self)->StopAnimation(index);
}

bool SetAnimationPaused(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    bool paused = false;
    if (!GetInteger(arguments[0], index) || !GetBoolean(arguments[1], paused))
        return false;
    // The level pauses the first play of the animation. Without one it prints the
    // unknown-animation message and fails, even if the index is registered. A paused play stays in
    // the list and the step passes over it.
    return LevelOf(self)->SetAnimationPaused(index, paused);
}

bool GetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    int32_t index;
    if (!RegisteredIndex(arguments[0], level, index, kUnknownAnimation))
        return false;
    // GetAnimation only looks into the slot, so asking for the frame never loads a file.
    qzcScene* animation = level->GetAnimation(index);
    qzcClock* clock = FirstClock(animation);
    // -1 stands for not loaded, no clock or not playing. Otherwise this is the clock's own frame,
    // not counted from the range start: with a range starting at 10 and the clock at 25 it answers
    // 25, while an on-frame function would be given 15.
    SetResultFloat(thread, clock && level->FirstPlayOf(animation) ? clock->GetCurrentFrame() : -1.0f);
    return true;
}

bool SetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    int32_t index;
    float frame;
    if (!RegisteredIndex(arguments[0], level, index, kUnknownAnimation) || !GetFloat(arguments[1], frame))
        return false;
    qzcScene* animation = level->GetAnimation(index);
    // An animation not loaded yet has no clock to move, so the row succeeds without doing anything
    // and does not load the file.
    if (!animation)
        return true;
    thread->result.Clear();
    qzcClock* clock = FirstClock(animation);
    if (!clock)
        return true;
    clock->SetCurrentFrame(frame);
    for (ANIMATION_PLAY& play : level->animationPlays)
        if (play.slot == index) {
            // The step copies currentFrame into previousFrame, so both must follow the jump. After
            // a jump from 5 to 50 the next step starts from 50; otherwise it would report 5 as the
            // previous frame and seem to cross everything between.
            play.previousFrame = play.currentFrame = clock->GetCurrentFrame();
            // The level's play calls remove earlier plays of the same animation before adding one,
            // so the first play with this slot is enough.
            break;
        }
    return true;
}

bool InAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    int32_t index;
    float a;
    float b;
    if (!RegisteredIndex(arguments[0], level, index, kUnknownAnimation) || !GetFloat(arguments[1], a) ||
        !GetFloat(arguments[2], b))
        return false;
    // Before its first load nothing plays the animation.
    qzcScene* animation = level->GetAnimation(index);
    if (!animation) {
        SetResultBoolean(thread, false);
        return true;
    }
    qzcClock* clock = FirstClock(animation);
    // Here a loaded scene without a clock is a failure with a message, whereas GetAnimationFrame
    // answers -1 for it.
    if (!clock) {
        DebugPrint("\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!\n");
        return false;
    }
    const ANIMATION_PLAY* play = level->FirstPlayOf(animation);
    // The window is tested against the stretch from the play's previous frame to the clock's
    // present one, so a step that jumps over frames can still be noticed. Without a play the
    // answer is false.
    SetResultBoolean(thread, play && PassedFrameWindow(*clock, play->previousFrame, a, b));
    return true;
}

bool StopAllAnimations(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    // This includes the play of the level file's own animation, which StopAnimation cannot reach
    // because it has no index.
    LevelOf(self)->StopAllAnimations();
    return true;
}

// Answers one entry per running play, nine values in a fixed order: index, node name, loop,
// paused, reverse, start, end, previous frame, current frame. Scripts read them by position, so
// the order of the appends must stay.
bool GetAnimationsPlayed(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    LIST& list = NewResultList(thread);
    for (const ANIMATION_PLAY& play : level->animationPlays) {
        // Ended plays wait in the list for the next step to remove them and are skipped here, as
        // are plays without a named node.
        if (play.finished || !play.node || !play.node->GetName() || !play.node->GetName()[0])
            continue;
        int32_t index = -1;
        // The index is found by comparing scenes with the registrations. A scene that is not among
        // them keeps -1 and its play is dropped below.
        for (int32_t i = 0; i < level->GetAnimationCount(); ++i)
            if (level->GetAnimation(i) == play.animation.get())
                index = i;
        qzcClock* clock = FirstClock(play.animation.get());
        if (index < 0 || !clock)
            continue;
        LIST& entry = AppendList(list);
        AppendInteger(entry, index);
        AppendText(entry, play.node->GetName());
        AppendBoolean(entry, play.loop != 0);
        AppendBoolean(entry, play.paused != 0);
        AppendBoolean(entry, play.reverse != 0);
        AppendInteger(entry, int32_t(play.start));
        AppendInteger(entry, int32_t(play.end));
        AppendInteger(entry, int32_t(play.previousFrame));
        // The current frame keeps its fraction and comes from the clock, while the previous frame
        // above is cut to a whole number.
        AppendFloat(entry, clock->GetCurrentFrame());
    }
    return true;
}

// Stores the function that StepAnimationPlays calls after moving a play of this index. It receives
// the previous frame, the current frame and the length, counted from the range start: for a range
// of 10 to 110 and a step from 20 to 21.5 these are 10, 11.5 and 100.
bool SetAnimationOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    // The null test comes before parameterCount is read. A value of the wrong kind fails silently;
    // only an index out of range prints a message.
    if (!GetInteger(arguments[0], index) || arguments[1].type != TYPE_FUNCTION || !arguments[1].GetFunction() ||
        arguments[1].GetFunction()->parameterCount != 4)
        return false;
    LEVEL* level = LevelOf(self);
    if (!FunctionSlot(arguments[0], level, index))
        return false;
    SCRIPT_VALUE function;
    function.SetFunction(nullptr, arguments[1].GetFunction());
    level->animationFunctions.SetItem(uint32_t(index), function);
    function.Clear();
    thread->result.Clear();
    return true;
}

bool GetAnimationOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    int32_t index;
    if (!FunctionSlot(arguments[0], level, index))
        return false;
    const SCRIPT_VALUE& item = level->animationFunctions.At(uint32_t(index));
    thread->result.Clear();
    // A slot in which no function has been set answers a null object, so a script can tell it from
    // a failed call.
    if (item.type == TYPE_FUNCTION)
        thread->result.Assign(item);
    else
        thread->result.SetObject(nullptr);
    return true;
}

bool GetAnimationFrameCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcClock* clock = LoadedClock(arguments, LevelOf(self));
    if (!clock)
        return false;
    // This is the end frame of the clock's range, not its length: a range of 10 to 100 answers
    // 100. The file is loaded if needed, since the range is known only from the scene.
    SetResultFloat(thread, clock->GetRange().end);
    return true;
}

bool GetAnimationTotalTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcClock* clock = LoadedClock(arguments, LevelOf(self));
    if (!clock)
        return false;
    // Length in frames over frames per second gives seconds: a range of 10 to 100 at 30 frames per
    // second answers 3.
    SetResultFloat(thread, (clock->GetRange().end - clock->GetRange().start) / clock->GetFps());
    return true;
}

bool GetAnimationCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Counts registrations, loaded or not. They are never removed, so an index once handed out
    // stays valid.
    SetResultInteger(thread, LevelOf(self)->GetAnimationCount());
    return true;
}

bool GetAnimationNameAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    int32_t index;
    // The on-frame slots run parallel to the names, so this range test also covers animationNames
    // below.
    if (!FunctionSlot(arguments[0], level, index))
        return false;
    // A loaded scene carries the registered name; before that the name
    // itself answers.
    qzcScene* animation = level->GetAnimation(index);
    const char* name = animation ? animation->GetName() : level->animationNames[size_t(index)].c_str();
    NewResultText(thread).AppendUtf8(name);
    return true;
}

bool SetPlayerExternalAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return TakeExternalAnimation<&LEVEL_CHARACTER::SetExternalAnimation>(arguments, thread, self);
}

bool AddPlayerExternalAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return TakeExternalAnimation<&LEVEL_CHARACTER::AddExternalAnimation>(arguments, thread, self);
}

bool GetNodeTrackCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Cleared before the lookup, so a missing node leaves no older result behind.
    thread->result.Clear();
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("Node doesn't exist!!!", *name);
        return false;
    }
    SetResultInteger(thread, node->GetNotetrackCount());
    return true;
}

bool GetNodeTrack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t track;
    if (!name || !GetInteger(arguments[1], track))
        return false;
    thread->result.Clear();
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("Node doesn't exist!!!", *name);
        return false;
    }
    // Tracks count from 0: a node with 3 note tracks accepts 0 to 2.
    if (track < 0 || track >= node->GetNotetrackCount()) {
        DebugPrint("Node track doesn't exist!!!");
        return false;
    }
    qzcNamable* note = node->GetNotetrack(track);
    // A track without a note or a name answers an empty text and still succeeds, so a script can
    // walk all tracks up to the count.
    NewResultText(thread).AppendUtf8(note && note->GetName() ? note->GetName() : "");
    return true;
}

bool SetAnimatedTextureTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    float time;
    // Both arguments are checked before the texture is looked up, so a bad time fails without a
    // texture message. The helper then reads the name again for itself.
    if (!TextArgument(arguments[0]) || !GetFloat(arguments[1], time))
        return false;
    return SetTextureClock<&qzcClock::SetCurrentTime>(arguments, thread, time);
}

bool SetAnimatedTextureFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t frame;
    if (!TextArgument(arguments[0]) || !GetInteger(arguments[1], frame))
        return false;
    // The frame is read as an integer and widened because the helper takes clock setters with a
    // float parameter.
    return SetTextureClock<&qzcClock::SetCurrentFrame>(arguments, thread, float(frame));
}

bool AttachAnimatedTextureToAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t index;
    if (!name || !GetInteger(arguments[1], index))
        return false;
    // The texture is resolved before the index is tested, so when both are wrong only the texture
    // is reported.
    qzcTextureAnimated* texture = AnimatedTexture(*name);
    if (!texture)
        return false;
    LEVEL* level = LevelOf(self);
    if (index < 0 || index >= level->GetAnimationCount()) {
        DebugPrint("animation doesn't exist!!!\n");
        return false;
    }
    // The link takes the scene itself rather than its index, so the animation has to be loaded now
    // even if it is not playing.
    qzcScene* animation = level->LoadedAnimation(index);
    if (!animation)
        return false;
    level->LinkAnimatedTexture(texture, animation);
    thread->result.Clear();
    return true;
}

} // namespace level_natives
