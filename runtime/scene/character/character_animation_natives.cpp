// The animation rows of the "Character" table: loading and checking
// animations, the blend slots and their groups, node lists, frames,
// clocks, loop points, animation functions, external animations and the
// user animation.
//
// What always holds: an animation index names a record, from 0 to the
// record count less one; weights and factors lie in [0, 1] and fade lengths
// in [0, 255] frames, checked before anything changes; `animationControl`
// names one of the blender's animations. Main thread.
#include <cmath>

#include "runtime/base/files/data_name.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

constexpr const char* kBadWeight = "Blending < 0.f or > 1.f";
constexpr const char* kNoAnimation = "Animation doesn't exist!!\n";
// Script functions that animation records call take three parameters
// besides self.
constexpr uint8_t kAnimationFunctionParameters = 4;
// Both ends count: 0 and 255 frames are accepted, 255.5 is refused.
constexpr float kMaxFadeFrames = 255.0f;

// The sign test comes first, so the cast to size_t works on a non-negative index and an index
// equal to the record count is the first one refused above the range.
bool IsRecord(const PLAYER& character, int32_t index)
{
    return index >= 0 && size_t(index) < character.animations.size();
}

// Whether the index names one of the blender's animations.
bool IsBlenderAnimation(const PLAYER& character, int32_t index)
{
    // Without a blender no index is valid, so callers that pass this test may use the blender
    // without a null test of their own.
    return character.blender && index >= 0 && index < character.blender->GetAnimationCount();
}

// The clock of record i's blender animation, or null.
qzcClock* RecordClock(const PLAYER& character, int32_t index)
{
    // Two numberings meet here: the caller gives a record index, and the record holds the index of
    // its animation in the blender. If record 2 has blenderIndex 5, the clock answered is the
    // blender's number 5. Each index is checked against its own range before it is used.
    if (!IsRecord(character, index) || !character.blender)
        return nullptr;
    const int32_t blenderIndex = character.animations[size_t(index)].blenderIndex;
    if (!IsBlenderAnimation(character, blenderIndex))
        return nullptr;
    return character.blender->GetClock(blenderIndex);
}

// An animation index argument; false for a non-number.
bool AnimationArgument(const SCRIPT_VALUE& value, int32_t& index) { return GetNumberArgument(value, index); }

// A weight in [0, 1], with the rows' message outside it (NaN, which no
// comparison holds for, is outside).
bool WeightArgument(const SCRIPT_VALUE& value, float& weight)
{
    if (!FloatArgument(value, weight))
        return false;
    // The test is written as a negated "inside" so that NaN, which makes both comparisons false,
    // ends in the refusal. Writing it as weight < 0 or weight > 1 would let NaN through to the
    // blender.
    if (!(weight >= 0.0f && weight <= 1.0f)) {
        DebugPrint(kBadWeight);
        return false;
    }
    return true;
}

// A file name of the data folder; a name leaving it is refused with a
// message.
bool AnimationNameArgument(const SCRIPT_VALUE& value, std::string& name)
{
    if (!NameArgument(value, name))
        return false;
    // The check comes before the name reaches the character, so a refused name starts no load and
    // no file check.
    if (!IsDataName(name.c_str())) {
        DebugPrint(("Animation refused (outside the data folder) : " + name + "\n").c_str());
        return false;
    }
    return true;
}

bool TakesAnimationParameters(const SCRIPT_VALUE& value)
{
    // The pointer is tested before the count is read, so a value that carries no function answers
    // false. The count includes self: a script function declared with three parameters of its own
    // has 4 here.
    return value.GetFunction() && value.GetFunction()->parameterCount == kAnimationFunctionParameters;
}

// Whether the advance (a, b) passed a frame of the window [f1, f2].
bool MeetsWindow(float a, float b, float f1, float f2)
{
    // The advance is half open: it takes in a but not b. An advance 2 to 5 followed by 5 to 8
    // meets the window [5, 5] only the second time, so a single frame is not reported twice. The
    // first two terms find an edge of the window inside the advance. The last finds an advance
    // lying inside a wider window: 2 to 5 meets [0, 10] although neither edge was passed. It also
    // lets a clock standing still at 5 meet [0, 10], while [5, 5] is not met without movement.
    return (a <= f1 && f1 < b) || (a <= f2 && f2 < b) || (a <= f1 && f2 < b) || (f1 <= a && b < f2);
}

// Row 1 and row 37: a slot over the whole body or a node list.
bool AddSlot(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, bool partial)
{
    int32_t animation;
    float weight;
    // -1 is what AddBlendSlot receives for the whole body; just the partial row overwrites it,
    // with the script's third argument.
    int32_t nodeList = -1;
    // The loop flag is the last argument, and its place depends on the row: (animation, weight,
    // loop) for the whole body, (animation, weight, node list, loop) for a partial slot. Reading
    // index 3 for the shorter row would go past its arguments.
    const SCRIPT_VALUE& loop = arguments[partial ? 3 : 2];
    // The types of all the arguments are settled before the weight's range is looked at, so the
    // weight message is printed just for a call that is otherwise well formed.
    if (!AnimationArgument(arguments[0], animation) || !arguments[1].IsNumber() ||
        (partial && !GetNumberArgument(arguments[2], nodeList)) || loop.type != TYPE_BOOLEAN)
        return false;
    if (!WeightArgument(arguments[1], weight))
        return false;
    return CharacterOf(self)->AddBlendSlot(animation, weight, nodeList, loop.GetBoolean());
}

// Rows 7 and 8: a bit of the record's flags.
bool SetRecordFlag(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, uint16_t bit)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation) || arguments[1].type != TYPE_BOOLEAN)
        return false;
    PLAYER* character = CharacterOf(self);
    if (!IsRecord(*character, animation)) {
        DebugPrint(kNoAnimation);
        return false;
    }
    uint16_t& flags = character->animations[size_t(animation)].flags;
    // Integer promotion turns both results into int, and the casts bring them back to 16 bits.
    // Other bits stay as they were: clearing bit 4 in flags 5 leaves 1, and setting it again gives
    // 5.
    flags = arguments[1].GetBoolean() ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
    return true;
}

// Rows 35 and 221: a total of one of the blender's animations.
bool AnswerTotal(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                 float (PLAYER::*total)(int32_t) const)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    PLAYER* character = CharacterOf(self);
    // The index is tested as a blender index, not as a record index, and is handed on as it
    // stands; no record's blenderIndex is looked up on the way.
    if (!IsBlenderAnimation(*character, animation))
        return false;
    thread->result.Clear();
    // The member pointer picks the total, so both rows share one set of checks. The result is
    // touched after the last refusal, so a failing call leaves it as it was.
    thread->result.SetFloat((character->*total)(animation));
    return true;
}

// The record of the external animation: in schedule mode 1 the first
// record of a level, in mode 0 the one the character noted; -1 for none.
int32_t ExternalRecord(const PLAYER& character)
{
    // The two modes keep the answer in different places. In mode 1 the records are searched in
    // order: if records 2 and 4 are external, the answer is 2. In mode 0 the noted index is tested
    // against the current record count, so one left over from a longer list answers -1 instead of
    // reading past the end.
    if (GetScheduleMode() == 1) {
        for (size_t i = 0; i < character.animations.size(); ++i)
            if (character.animations[i].IsExternal())
                return int32_t(i);
        return -1;
    }
    return IsRecord(character, character.externalAnimationIndex) ? character.externalAnimationIndex : -1;
}

// Rows 19 and 38: an index (an animation, a node list) and a number; an
// index naming nothing changes nothing.
template <void (PLAYER::*SET)(int32_t, float)>
bool SetByIndex(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    int32_t index;
    float value;
    // Both arguments are converted before the setter runs, so a bad second argument can't leave a
    // half-done change. The setters return nothing, hence the row succeeds for an index that names
    // nothing.
    if (!GetNumberArgument(arguments[0], index) || !FloatArgument(arguments[1], value))
        return false;
    (CharacterOf(self)->*SET)(index, value);
    return true;
}

} // namespace

bool ResetAnimations(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CharacterOf(self)->ResetAnimations();
    return true;
}

bool AddAnimationBlending(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return AddSlot(arguments, self, false);
}

// Answers the index that LoadAnimation writes. The boolean's type is tested before the name, so a
// call with a wrong second argument fails without the data folder message. When the load fails,
// the script's result is not written.
bool GetAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (arguments[1].type != TYPE_BOOLEAN || !AnimationNameArgument(arguments[0], name))
        return false;
    int32_t index = -1;
    if (!CharacterOf(self)->LoadAnimation(name.c_str(), index, arguments[1].GetBoolean()))
        return false;
    core_natives::SetResultInteger(thread, index);
    return true;
}

// Indices a script kept from earlier loads should not be used after this call, since the records
// they named are dropped.
bool RemoveAllAnimations(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CharacterOf(self)->RemoveAllAnimations();
    thread->result.Clear();
    return true;
}

bool CheckAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (!AnimationNameArgument(arguments[0], name))
        return false;
    // Set beforehand so that the list holds a definite second value even if the check ends before
    // it decides about folds.
    bool folds = false;
    const bool valid = CharacterOf(self)->CheckAnimation(name.c_str(), folds);
    // The script gets the list [valid, folds]. An animation that fails the check is still a
    // successful call, with false as the first item; the row itself fails just for a bad name.
    LIST& result = core_natives::NewResultList(thread);
    core_natives::AppendBoolean(result, valid);
    core_natives::AppendBoolean(result, folds);
    return true;
}

bool SetAnimationBlendFactor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t animation;
    float factor;
    // The factor must pass the same [0, 1] test as a slot's weight before the character sees it;
    // whether the animation itself is acceptable is left to the character's method, whose answer
    // is returned.
    if (!AnimationArgument(arguments[0], animation) || !arguments[1].IsNumber() ||
        !WeightArgument(arguments[1], factor))
        return false;
    return CharacterOf(self)->SetAnimationBlendFactor(animation, factor);
}

bool GetPlayedAnimations(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    const uint32_t count = character->CountActiveSlots();
    LIST& result = core_natives::NewResultList(thread);
    // The first count slots are read, in slot order, which relies on the active slots standing at
    // the front of the array. An animation that holds two of them is listed twice, and with no
    // active slot the list is empty but the call succeeds.
    for (uint32_t i = 0; i < count; ++i)
        core_natives::AppendInteger(result, character->blendSlots[i].animation);
    return true;
}

bool SetAnimationSpeedActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetRecordFlag(arguments, self, CHARACTER_ANIMATION::kVelocityActive);
}

bool SetAnimationFunctionActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetRecordFlag(arguments, self, CHARACTER_ANIMATION::kFunctionActive);
}

// Everything that can refuse, the types, the parameter count and the record, is tested before the
// record is touched, so a refused call leaves the earlier function in place. Setting a function
// does not change the record's kFunctionActive bit; SetAnimationFunctionActive does that.
bool SetAnimationFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation) || arguments[1].type != TYPE_FUNCTION)
        return false;
    if (!TakesAnimationParameters(arguments[1])) {
        DebugPrint("need 3 parameters!!\n");
        return false;
    }
    PLAYER* character = CharacterOf(self);
    if (!IsRecord(*character, animation)) {
        DebugPrint(kNoAnimation);
        return false;
    }
    CHARACTER_ANIMATION& record = character->animations[size_t(animation)];
    // The old function is let go before the new one is assigned, and functionNotSaved is reset
    // along with it because that mark belonged to the value being replaced.
    record.function.Clear();
    record.function.Assign(arguments[1]);
    record.functionNotSaved = 0;
    return true;
}

bool CurrentAnimation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The character turns its current animation into the previous one; the script's result is a
    // fixed 0.0 and carries no information about that step.
    CharacterOf(self)->MakeCurrentPrevious();
    SetResultFloat(thread, 0.0f);
    return true;
}

// Accepts the call, reads neither the arguments nor the character, and leaves an empty result.
bool AssignMultiAnim(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    return true;
}

bool BlendingPrevious(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float frames;
    if (!FloatArgument(arguments[0], frames))
        return false;
    // NaN fails both comparisons: it is refused as out of range.
    if (!(frames >= 0.0f && frames <= kMaxFadeFrames)) {
        DebugPrint("Blending < 0 or > 255 frames");
        return false;
    }
    // Frames, not seconds, are passed on, and the value may be fractional.
    CharacterOf(self)->SetBlendingPrevious(frames);
    return true;
}

bool IsBlendingPrevious(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // No separate flag exists: the fade counts as running for as long as some of its remaining
    // length is above zero.
    core_natives::SetResultBoolean(thread, CharacterOf(self)->blendPreviousRemaining > 0.0f);
    return true;
}

bool SetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetByIndex<&PLAYER::SetAnimationFrame>(arguments, self);
}

// The index is not range checked here; what an index that names nothing answers is decided by
// IsAnimationAtEnd, and the row succeeds for it.
bool IsEndAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    core_natives::SetResultBoolean(thread, CharacterOf(self)->IsAnimationAtEnd(animation));
    return true;
}

bool GetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    SetResultFloat(thread, CharacterOf(self)->GetAnimationFrame(animation));
    return true;
}

bool GetAnimationTotalTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerTotal(arguments, thread, self, &PLAYER::GetAnimationTotalTime);
}

bool GetAnimationTotalFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerTotal(arguments, thread, self, &PLAYER::GetAnimationTotalFrames);
}

bool NodeList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST)
        return false;
    int32_t error = 0;
    const int32_t index = CharacterOf(self)->CreateNodeList(arguments[0].GetList(), error);
    // Failure is told by the error value, not by the index, so the index is used just when error
    // is 0.
    if (error)
        return false;
    core_natives::SetResultInteger(thread, index);
    return true;
}

bool AddPartialAnimation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return AddSlot(arguments, self, true);
}

bool SetNodeListBlending(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetByIndex<&PLAYER::SetNodeListBlending>(arguments, self);
}

bool InAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t animation;
    float f1;
    float f2;
    if (!AnimationArgument(arguments[0], animation) || !FloatArgument(arguments[1], f1) ||
        !FloatArgument(arguments[2], f2))
        return false;
    PLAYER* character = CharacterOf(self);
    // A clock also proves that the index names a record, since RecordClock tests that first; the
    // record can therefore be read below without another check.
    qzcClock* clock = RecordClock(*character, animation);
    if (!clock) {
        DebugPrint("\n!!!!!!!!!!!!! animation with no clock ???????|!!!!!!!!!!!!!!!\n");
        return false;
    }
    const CHARACTER_ANIMATION& record = character->animations[size_t(animation)];
    // The script's f1 and f2 count from the start of the clock's range, so the clock's frames are
    // shifted by that start. With the range 10 to 40, a previous frame of 12 and a current one of
    // 15, p is 2 and c is 5, and the window [3, 4] is met.
    const float s = clock->GetRange().start;
    const float e = clock->GetRange().end;
    const float length = e - s;
    const float p = record.previousFrame - s;
    const float c = clock->GetCurrentFrame() - s;
    const float lp = float(record.loopPoint);
    // A previous frame before the start of the range is also taken as one near its end. With the
    // range 10 to 40 and previousFrame 8, p is -2, and the stretch 28 to 30 is tested as well, so
    // a window on the last frames is not missed.
    const bool passed = MeetsWindow(p, c, f1, f2) || (p < 0.0f && MeetsWindow(p + e - s, length, f1, f2)) ||
                        (c >= length && MeetsWindow(lp, lp + c - e - s, f1, f2));
    core_natives::SetResultBoolean(thread, passed);
    return true;
}

bool SetAnimControl(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    PLAYER* character = CharacterOf(self);
    // The blender's update reads the clock of that animation: an index
    // outside its animations is refused.
    if (!IsBlenderAnimation(*character, animation) || animation > 255)
        return false;
    // The field is one byte, which is why the index was also held to 255: 256 would be stored as 0
    // and name a different animation.
    character->animationControl = uint8_t(animation);
    return true;
}

bool TakeAnimForce(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    // Stored as a byte, 1 or 0, and not as the script's boolean.
    CharacterOf(self)->takeAnimationForce = arguments[0].GetBoolean() ? 1 : 0;
    return true;
}

bool StaticAnimation(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CharacterOf(self)->MakeSlotsStatic();
    return true;
}

bool SetDefaultClockTime(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float time;
    if (!FloatArgument(arguments[0], time))
        return false;
    qzcScene* skin = CharacterOf(self)->skinScene.get();
    // This is the first clock of the skin's own scene, not one of the blender's clocks that the
    // animation rows work on. A character with no skin, or a skin with no clock, makes the row
    // fail.
    qzcClock* clock = skin && skin->GetClockCount() > 0 ? skin->GetClock(0) : nullptr;
    if (!clock)
        return false;
    // Frames divided by frames per second give the length in time: a range of 0 to 60 at 30 frames
    // per second lasts 2. The end is excluded, so 1.9 is accepted and 2.0 refused, and NaN fails
    // the test too.
    const float length = (clock->GetRange().end - clock->GetRange().start) / clock->GetFps();
    if (!(time >= 0.0f && time < length)) {
        DebugPrint("incompatible time!!! \n");
        return false;
    }
    clock->SetCurrentTime(time);
    return true;
}

bool GetExternalAnimationID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    // The character's own key is the answer outside mode 1. In mode 1 it is replaced by the key in
    // the external record, or by -1 when there is none, and that -1 is a normal result, not a
    // failure as in IsExternalAnimationPlayed.
    int32_t key = character->externalAnimationKey;
    if (GetScheduleMode() == 1) {
        const int32_t record = ExternalRecord(*character);
        key = record >= 0 ? character->animations[size_t(record)].externalKey : -1;
    }
    core_natives::SetResultInteger(thread, key);
    return true;
}

bool IsExternalAnimationPlayed(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    const int32_t record = ExternalRecord(*character);
    if (record < 0) {
        DebugPrint("No external animation!!!\n");
        return false;
    }
    bool played = false;
    // The search begins at currentSlotStart, so slots before it don't count. The first slot
    // holding the record decides, even if it is inactive, and a record in no slot answers false.
    for (uint32_t i = character->currentSlotStart; i < PLAYER::kBlendSlots; ++i)
        if (character->blendSlots[i].animation == record) {
            played = character->blendSlots[i].active != 0;
            break;
        }
    core_natives::SetResultBoolean(thread, played);
    return true;
}

bool SetAnimationOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    // The parameter count is tested just for functions. A value of another type is stored as it
    // is, which lets a script replace a function with something that isn't one.
    if (arguments[1].type == TYPE_FUNCTION && !TakesAnimationParameters(arguments[1]))
        return false;
    PLAYER* character = CharacterOf(self);
    // The bound is the length of the function list itself, not the number of records, because that
    // list is what gets indexed below.
    if (animation < 0 || uint32_t(animation) >= character->animationFrameFunctions.Count()) {
        DebugPrint("Animation doesn't exist");
        return false;
    }
    SCRIPT_VALUE& item = character->animationFrameFunctions.At(uint32_t(animation));
    item.Clear();
    item.Assign(arguments[1]);
    return true;
}

bool SetAnimationPointLoop(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t animation;
    int32_t frame;
    if (!AnimationArgument(arguments[0], animation) || !GetNumberArgument(arguments[1], frame))
        return false;
    PLAYER* character = CharacterOf(self);
    qzcClock* clock = RecordClock(*character, animation);
    if (!clock)
        return false;
    // The loop point counts from the start of the range and must leave at least one frame before
    // its end. With the range 10 to 40 the length is 30, so 0 to 29 are accepted and 30 is
    // refused.
    if (frame < 0 || float(frame) > clock->GetRange().end - clock->GetRange().start - 1.0f) {
        DebugPrint("PointLoop < 0 or > max frame");
        return false;
    }
    return character->SetAnimationLoopPoint(animation, frame);
}

bool GetBlendingPrevious(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SetResultFloat(thread, CharacterOf(self)->blendPreviousRemaining);
    return true;
}

bool CreateUserAnimation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index = -1;
    if (!CharacterOf(self)->CreateUserAnimation(index))
        return false;
    core_natives::SetResultInteger(thread, index);
    return true;
}

bool SetRotKey(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The cast relies on ObjectArgument checking the object against the QUATERNION registration;
    // null means the argument was not one and is tested below before the rotation is used.
    auto* rotation = static_cast<QUATERNION*>(ObjectArgument(arguments[0], QUATERNION::Registration()));
    std::string name;
    int32_t animation;
    if (!rotation || !NameArgument(arguments[1], name) || !AnimationArgument(arguments[2], animation))
        return false;
    PLAYER* character = CharacterOf(self);
    // The node is looked up by name on each call, after all the arguments are known to be good,
    // and SetRotationKey is reached with a node that exists.
    qzcNode* node = character->FindNode(name.c_str());
    if (!node) {
        DebugPrint("Node doesn't exist!!!!\n");
        return false;
    }
    return character->SetRotationKey(rotation->Get(), node, animation);
}

bool UpdateAnimation(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    CharacterOf(self)->UpdateAnimationOnly();
    return true;
}

bool GetAnimationName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t animation;
    if (!AnimationArgument(arguments[0], animation))
        return false;
    PLAYER* character = CharacterOf(self);
    if (!IsRecord(*character, animation))
        return false;
    // The name is appended to a fresh result text, which is made after the index check, so a bad
    // index fails without replacing the result.
    core_natives::NewResultText(thread).AppendUtf8(character->animations[size_t(animation)].name);
    return true;
}

} // namespace character_natives
