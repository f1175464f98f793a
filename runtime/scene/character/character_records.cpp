// The character's animation records and node lists as arrays: a record
// moves with its function value, the arrays are freed with every value
// they hold.
//
// What always holds: a record's frame-function item (in
// `animationFrameFunctions`) stands at the record's index; values are
// released under the script lock.
#include <cstring>

#include "runtime/scene/character/player.h"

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
