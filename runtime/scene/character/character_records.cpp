// The character's animation records and node lists as arrays: a record
// moves with its function value, the arrays are freed with every value
// they hold.
//
// What always holds: a record's frame-function item (in
// `animationFrameFunctions`) stands at the record's index; values are
// released under the script lock.
#include <cstring>

#include "runtime/scene/character/player.h"
#include "runtime/script/vm/script_lock.h"

CHARACTER_ANIMATION& CHARACTER_ANIMATION::operator=(CHARACTER_ANIMATION&& other) noexcept
{
    if (this == &other)
        return *this;
    std::memcpy(velocity, other.velocity, sizeof velocity);
    factor = other.factor;
    previousFrame = other.previousFrame;
    currentFrame = other.currentFrame;
    loopPoint = other.loopPoint;
    flags = other.flags;
    blenderIndex = other.blenderIndex;
    externalKey = other.externalKey;
    std::memcpy(name, other.name, sizeof name);
    folded = other.folded;
    functionNotSaved = other.functionNotSaved;
    function.MoveFrom(other.function);
    return *this;
}

void CHARACTER_ANIMATION::SetName(const char* text)
{
    std::memset(name, 0, sizeof name);
    if (text)
        std::strncpy(name, text, kNameSize - 1);
}

void PLAYER::FreeAnimations()
{
    for (CHARACTER_ANIMATION& record : animations)
        record.function.Clear();
    animations.clear();
    animationFrameFunctions.Clear();
}

void PLAYER::FreeNodeLists() { nodeLists.clear(); }

int32_t PLAYER::AppendAnimation(const char* name, int32_t blenderIndex, bool fold, int32_t key)
{
    CHARACTER_ANIMATION record;
    record.SetName(name);
    record.blenderIndex = blenderIndex;
    record.folded = fold ? 1 : 0;
    record.externalKey = key;
    animations.push_back(std::move(record));
    SCRIPT_LOCKED locked;
    animationFrameFunctions.AddSlot();
    return int32_t(animations.size()) - 1;
}

void PLAYER::RemoveAnimationRecord(int32_t index)
{
    if (index < 0 || size_t(index) >= animations.size())
        return;
    // The slots that play it go; later slots follow their records down.
    for (uint32_t i = 0; i < CountActiveSlots();) {
        if (blendSlots[i].animation == index) {
            RemoveSlot(i);
            continue;
        }
        if (blendSlots[i].animation > index)
            --blendSlots[i].animation;
        ++i;
    }
    // The control is a blender index, which removing a record leaves in
    // place: only a control on the removed animation goes back to 0.
    if (animationControl == animations[size_t(index)].blenderIndex)
        animationControl = 0;
    if (externalAnimationIndex == index)
        externalAnimationIndex = -1;
    else if (externalAnimationIndex > index)
        --externalAnimationIndex;
    if (blender)
        blender->RemoveAnimation(animations[size_t(index)].blenderIndex);
    SCRIPT_LOCKED locked;
    animations[size_t(index)].function.Clear();
    animations.erase(animations.begin() + index);
    animationFrameFunctions.RemoveAt(uint32_t(index));
}
