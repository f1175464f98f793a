// What the rows of the level's paths, timelines and waypoint networks share:
// the look-up that says when an item is missing, and the listing and
// unlisting of the items these rows make and delete.
//
// What always holds: a listed item sits in the level's list (which the
// level marks and rebases) before anything that may collect runs, and is
// read back from the list after it; it is in the displayable registry while
// it is in the list. Main thread, with the script lock held.
#pragma once

#include <algorithm>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/level_scene.h"
#include "runtime/navigation/hierarchy.h"

namespace level_natives {

// The item found, or null after printing the message.
template <class T>
T* FoundOrSay(T* item, const char* message)
{
    if (!item)
        DebugPrint(message);
    return item;
}

// The name as it was given, then the text: the warning of a creation row
// whose name is taken.
inline void PrintNameThen(const STRING& name, const char* text)
{
    DebugPrintString(name);
    DebugPrint(text);
}

// A new item from `make` (null when the arena is full: false) listed under
// the name, given the level's scene and registered.
template <class T, class MAKE>
bool ListNewItem(LEVEL* level, std::vector<T*>& list, const STRING& name, MAKE make)
{
    T* item = make();
    if (!item)
        return false;
    list.push_back(item);
    list.back()->name.Assign(name);
    list.back()->SetScene(level->GetNavigationScene());
    RegisterDisplayable(list.back());
    return true;
}

// A creation row: a name already taken prints the warning (after the name
// when `withName`) and makes nothing, else a new item from `make` is
// listed; true either way.
template <class T, class MAKE>
bool CreateUnlessTaken(LEVEL* level, std::vector<T*>& list, bool taken, const STRING& name, bool withName,
                       const char* warning, MAKE make)
{
    if (!taken)
        ListNewItem(level, list, name, make);
    else if (withName)
        PrintNameThen(name, warning);
    else
        DebugPrint(warning);
    return true;
}

// A row's action on the item it found: false, nothing done, without one.
template <class T, class ACTION>
bool WithItem(T* item, ACTION action)
{
    if (!item)
        return false;
    action(*item);
    return true;
}

// The item leaves the registry and the list.
template <class T>
void UnlistItem(std::vector<T*>& list, T* item)
{
    UnregisterDisplayable(item);
    const auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
}

} // namespace level_natives
