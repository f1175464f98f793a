// `_Hide` and `_Select`: the editor shows or selects the level items it
// names and gives every other item of their kinds the opposite state (see
// level_item_natives.h).
//
// What always holds: the groups are treated in the order zones, placement
// points, timelines, paths, waypoint networks; a group or name of the
// wrong type ends the row with false, the groups before it already
// treated; names that find nothing are skipped.
#include "runtime/level/level_item_natives.h"

#include <vector>

#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"

namespace level_natives {

namespace {

constexpr uint32_t kRequiredGroups = 4;

enum class ITEM_STATE { kHidden, kSelected };

void Apply(DISPLAYABLE* item, ITEM_STATE state, bool on)
{
    if (state == ITEM_STATE::kHidden)
        item->SetHidden(on);
    else
        item->SetSelected(on);
}

// One group: every item of the kind takes the opposite state, then every
// named one the state. False for a group or name of the wrong type.
template <class ITEM, class FIND>
bool ApplyGroup(const SCRIPT_VALUE& group, const std::vector<ITEM*>& items, FIND find, ITEM_STATE state, bool on)
{
    if (group.type != TYPE_LIST)
        return false;
    // Items may not go away here, but the list is read by index anyway.
    for (size_t i = 0; i < items.size(); ++i)
        Apply(items[i], state, !on);
    LIST* names = group.GetList();
    for (uint32_t k = 0; k < names->Count(); ++k) {
        const STRING* name = core_natives::TextArgument(names->Items()[k]);
        if (!name)
            return false;
        if (ITEM* item = find(*name))
            Apply(item, state, on);
    }
    return true;
}

bool ApplyGroups(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ITEM_STATE state)
{
    bool on = false;
    if (arguments[0].type != TYPE_LIST || !GetBoolean(arguments[1], on))
        return false;
    LIST* groups = arguments[0].GetList();
    if (groups->Count() < kRequiredGroups)
        return false;
    const LEVEL* level = LevelOf(self);
    const SCRIPT_VALUE* group = groups->Items();
    if (!ApplyGroup(group[0], level->zones, [&](const STRING& n) { return level->FindZone(n); }, state, on) ||
        !ApplyGroup(group[1], level->placementPoints, [&](const STRING& n) { return level->FindPlacementPoint(n); },
                    state, on) ||
        !ApplyGroup(group[2], level->timelines, [&](const STRING& n) { return level->FindTimeline(n); }, state, on) ||
        !ApplyGroup(group[3], level->paths, [&](const STRING& n) { return level->FindPath(n); }, state, on))
        return false;
    if (groups->Count() <= kRequiredGroups || group[kRequiredGroups].type != TYPE_LIST)
        return true;
    return ApplyGroup(group[kRequiredGroups], level->pathways, [&](const STRING& n) { return level->FindPathway(n); },
                      state, on);
}

} // namespace

bool Hide(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return ApplyGroups(arguments, self, ITEM_STATE::kHidden);
}

bool Select(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return ApplyGroups(arguments, self, ITEM_STATE::kSelected);
}

} // namespace level_natives
