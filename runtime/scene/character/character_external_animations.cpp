// The animations a level plays on a character (external animations): set
// one (schedule mode 0 keeps a single external record, mode 1 first drops
// every external and stale record with the slots that played them), add
// more (mode 1 only), and mark them stale when their level is cleared.
//
// What always holds: removing a record takes its slots, its blender
// animation and its frame-function item with it and renumbers the later
// slots and `externalAnimationIndex`, so no slot names a missing record;
// `animationControl`, a blender index, keeps naming the same blender
// animation (0 when that one goes). Main thread only.
#include "runtime/scene/character/player.h"
#include "runtime/script/objects/scriptable.h"

namespace {

bool FoldWanted(qzcScene* animation, bool fold) { return fold && qzCheckForFolding(animation, 1) != 0; }

const char* NameOf(qzcScene* animation) { return animation->GetName() ? animation->GetName() : ""; }

} // namespace

int32_t PLAYER::SetExternalAnimation(qzcScene* animation, bool fold, int32_t key)
{
    if (!blender || !animation)
        return -1;
    const bool folded = FoldWanted(animation, fold);
    if (GetScheduleMode() == 1) {
        for (int32_t i = int32_t(animations.size()) - 1; i >= 0; --i)
            if (animations[size_t(i)].IsExternal())
                RemoveAnimationRecord(i);
        const int32_t index = AddAnimationFile(animation, NameOf(animation), folded, key);
        if (index < 0)
            return -1;
        if (animation->GetClockCount() > 0 && animation->GetClock(0))
            animation->GetClock(0)->SetCurrentFrame(0.0f);
        return index;
    }
    if (externalAnimationIndex != -1)
        RemoveAnimationRecord(externalAnimationIndex);
    externalAnimationKey = key;
    const int32_t index = AddAnimationFile(animation, NameOf(animation), folded, key);
    if (index < 0)
        return -1;
    externalAnimationIndex = index;
    animations[size_t(index)].externalKey = index;
    return index;
}

int32_t PLAYER::AddExternalAnimation(qzcScene* animation, bool fold, int32_t key)
{
    if (GetScheduleMode() != 1 || !blender || !animation)
        return -1;
    return AddAnimationFile(animation, NameOf(animation), FoldWanted(animation, fold), key);
}

void PLAYER::MarkExternalAnimationsStale()
{
    for (CHARACTER_ANIMATION& record : animations)
        if (record.IsExternal())
            record.externalKey = CHARACTER_ANIMATION::kStale;
}
