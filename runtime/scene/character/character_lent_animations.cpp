// The end of a load's waits for the level animations a character plays:
// the slots and the animation control the character's stream left waiting
// take the records the scene's stream made of the level animations.
//
// What always holds: a waiting slot is inactive and a waiting control is 0
// until the waits end; when they end every active slot and the control
// name a record the character holds, or the load fails with a message;
// a made record takes the frame-function item saved for it.
// Main thread only.
#include <string>

#include "runtime/scene/character/character_save_records.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/vm/script_lock.h"

using character_save::Refuse;

namespace {

// The record a saved index past the own ones became: -1 skipped, -2 none
// (the index is past the level animations of the stream too).
int32_t LentRecord(uint32_t saved, size_t own, const std::vector<int32_t>& lent)
{
    if (saved < own || saved - own >= lent.size())
        return -2;
    return lent[saved - own];
}

} // namespace

bool PLAYER::TakeLentAnimations(size_t own, const std::vector<int32_t>& lent)
{
    const LENT_WAIT wait = lentWait;
    lentWait = LENT_WAIT();
    {
        SCRIPT_LOCKED locked;
        for (size_t k = 0; k < lent.size() && k < lentFrameFunctions.Count(); ++k)
            if (lent[k] >= 0 && uint32_t(lent[k]) < animationFrameFunctions.Count()) {
                SCRIPT_VALUE& item = animationFrameFunctions.At(uint32_t(lent[k]));
                item.Clear();
                item.MoveFrom(lentFrameFunctions.At(uint32_t(k)));
            }
        lentFrameFunctions.Clear();
    }
    for (uint32_t i = 0; i < kBlendSlots; ++i)
        if ((wait.slots >> i & 1u) && LentRecord(blendSlots[i].animation, own, lent) == -2)
            return Refuse("blend slot " + std::to_string(i) + " plays animation " +
                          std::to_string(blendSlots[i].animation) +
                          ", which neither the character nor its level holds");
    if (wait.control && LentRecord(wait.savedControl, own, lent) == -2)
        return Refuse("animation control " + std::to_string(wait.savedControl) +
                      " names an animation neither the character nor its level holds");
    // Every waiting slot plays again (they stood among the leading active
    // ones), then those whose level animation was skipped go, last first.
    uint32_t skipped = 0;
    for (uint32_t i = 0; i < kBlendSlots; ++i) {
        if (!(wait.slots >> i & 1u))
            continue;
        BLEND_SLOT& slot = blendSlots[i];
        const int32_t record = LentRecord(slot.animation, own, lent);
        slot.active = 1;
        if (record < 0) {
            Refuse("blend slot " + std::to_string(i) + " played level animation " + std::to_string(slot.animation) +
                   ", which was skipped; the slot goes");
            skipped |= 1u << i;
            continue;
        }
        slot.animation = uint8_t(record);
    }
    for (uint32_t i = kBlendSlots; i-- > 0;)
        if (skipped >> i & 1u)
            RemoveSlot(i);
    if (wait.control) {
        const int32_t record = LentRecord(wait.savedControl, own, lent);
        if (record < 0)
            Refuse("animation control " + std::to_string(wait.savedControl) +
                   " named a level animation which was skipped; it comes back at 0");
        animationControl = uint8_t(record < 0 ? 0 : record);
    }
    return true;
}
