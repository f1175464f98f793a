// The level's arena parts: its path finder, its sound holder and its items
// (placement points, zones, paths, timelines): made with the level,
// registered for its script, kept alive and rebased by its collector walks,
// and cleared with it.
//
// What always holds: the parts live in the script object arena and the
// level (a heap object and a collector root) holds them only through its
// marking; a part the arena had no room for stays none and is skipped; the
// descriptors a registration appends keep their places whatever is missing,
// since compiled code stores those places. Main thread only.
#include <algorithm>

#include "runtime/level/level.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/sound/script/sound_native_object.h"

namespace {

// Whether an arena part may still be touched: a level deleted after the
// script system stopped finds its arena gone.
bool IsLive(const void* part)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    return part && manager && manager->Holds(part);
}

template <class T>
void MarkAll(const std::vector<T*>& items)
{
    for (T* item : items)
        item->Mark();
}

template <class T>
void RebaseAll(std::vector<T*>& items, const RELOCATION_TABLE& table)
{
    for (T*& item : items)
        item = table.Rebase(item);
}

template <class T>
void DropAll(const std::vector<T*>& items, PROCESS_ID* process)
{
    for (T* item : items)
        item->DropProcess(process);
}

template <class T>
T* FindNamed(const std::vector<T*>& items, const STRING& name)
{
    for (T* item : items)
        if (item->name.Equals(name))
            return item;
    return nullptr;
}

template <class T>
void UnregisterAll(std::vector<T*>& items)
{
    const std::vector<DISPLAYABLE*> all(items.begin(), items.end());
    UnregisterDisplayables(all.data(), all.size());
    items.clear();
}

} // namespace

void LEVEL::MakeParts()
{
    // Each part is stored at once: the next allocation may collect, and
    // the level's marking keeps what it holds.
    pathFinder = static_cast<PATH_FINDING*>(PATH_FINDING::Create());
    if (pathFinder) {
        pathFinder->level = this;
        pathFinder->physic = scene ? scene->GetPhysic() : nullptr;
    }
    soundObject = SOUND_NATIVE_OBJECT::New();
}

void LEVEL::RegisterParts(NATIVE_FUNCTION_ARRAY& natives)
{
    if (soundObject)
        soundObject->RegisterInstance(natives);
    else
        AddOwnedDescriptor(nullptr, natives, SOUND_NATIVE_OBJECT::Descriptor().table,
                           SOUND_NATIVE_OBJECT::kClassName, SOUND_NATIVE_OBJECT::Create);
    AddOwnedDescriptor(pathFinder, natives, PathFindingNatives, PATH_FINDING::kClassName, PATH_FINDING::Create);
    AppendLevelItemDescriptors(natives);
}

void LEVEL::Mark()
{
    SCENE_LEVEL::Mark();
    if (nodeModifier)
        nodeModifier->Mark();
    if (soundObject)
        soundObject->Mark();
    MarkAll(zones);
    MarkAll(paths);
    MarkAll(placementPoints);
    MarkAll(timelines);
    MarkAll(pathways);
    if (pathFinder)
        pathFinder->Mark();
    animationFunctions.Mark();
}

void LEVEL::Relocate(const RELOCATION_TABLE& table)
{
    SCENE_LEVEL::Relocate(table);
    nodeModifier = table.Rebase(nodeModifier);
    soundObject = table.Rebase(soundObject);
    // A colliding zone moves its own entry in the physics world.
    RebaseAll(zones, table);
    // The sorted copy keeps its order: the names do not move.
    RebaseAll(zonesByName, table);
    RebaseAll(paths, table);
    RebaseAll(placementPoints, table);
    RebaseAll(timelines, table);
    RebaseAll(pathways, table);
    pathFinder = table.Rebase(pathFinder);
    animationFunctions.Relocate(table);
}

void LEVEL::DropProcess(PROCESS_ID* process)
{
    SCENE_LEVEL::DropProcess(process);
    DropAll(zones, process);
    DropAll(paths, process);
    DropAll(placementPoints, process);
    DropAll(timelines, process);
    DropAll(pathways, process);
    if (pathFinder)
        pathFinder->DropProcess(process);
    animationFunctions.DropProcess(process);
}

PATH* LEVEL::FindPath(const STRING& name) const { return FindNamed(paths, name); }

PLACEMENT_POINT* LEVEL::FindPlacementPoint(const STRING& name) const { return FindNamed(placementPoints, name); }

TIMELINE* LEVEL::FindTimeline(const STRING& name) const { return FindNamed(timelines, name); }

int32_t LEVEL::FindTimelineIndex(const STRING& name) const
{
    const auto at = std::find(timelines.begin(), timelines.end(), FindTimeline(name));
    return at == timelines.end() ? -1 : int32_t(at - timelines.begin());
}

PATHWAY* LEVEL::FindPathway(const STRING& name) const { return FindNamed(pathways, name); }

void LEVEL::AssignZoneHitId(ZONE* zone) { zone->userId = kZoneHitBit | nextZoneHitId++; }

void LEVEL::NoteZoneHitId(const ZONE* zone)
{
    if ((zone->userId & kZoneHitBit) && (zone->userId & ~kZoneHitBit) >= nextZoneHitId)
        nextZoneHitId = (zone->userId & ~kZoneHitBit) + 1;
}

ZONE* LEVEL::FindZoneByHitId(uint32_t id) const
{
    if (!(id & kZoneHitBit))
        return nullptr;
    for (ZONE* zone : zones)
        if (zone->userId == id)
            return zone;
    return nullptr;
}

void LEVEL::ClearItems()
{
    const bool live = IsLive(pathFinder);
    if (live)
        pathFinder->ClearZoneLinks();
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    for (ZONE* zone : zones) {
        zone->LeaveWorld();
        if (physic)
            physic->RemoveZone(zone);
    }
    UnregisterAll(placementPoints);
    UnregisterAll(zones);
    ZonesChanged();
    spawnCursor = 0;
    UnregisterAll(timelines);
    UnregisterAll(paths);
    UnregisterAll(pathways);
    if (live)
        pathFinder->Clear();
}

void LEVEL::ClearSounds()
{
    if (IsLive(soundObject))
        soundObject->ClearSounds();
}
