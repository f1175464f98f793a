// What the scene and its natives do with a member list: find by process,
// queue all, queue one. Members are scripted objects the list does not
// delete: queuing ends the member and leaves its deletion to the pass
// between frames.
//
// What always holds: a member is taken out of its list before it is
// queued, so an end function that runs while it is queued sees the list as
// it will stay. Main thread only.
#pragma once

#include <algorithm>
#include <vector>

class PROCESS_ID;

namespace scene_lists {

// The first member whose process is `process` (by identity), or null.
template <class T>
T* FindByProcess(const std::vector<T*>& list, PROCESS_ID* process)
{
    for (T* member : list)
        if (member->GetProcess() == process)
            return member;
    return nullptr;
}

// Every member queued in list order; the list ends empty, its storage let
// go.
template <class T>
void QueueAll(std::vector<T*>& list)
{
    std::vector<T*> queued;
    queued.swap(list);
    for (T* member : queued)
        member->DeleteLater();
}

// The first member with the process taken out and queued; false when none
// has it.
template <class T>
bool QueueFirst(std::vector<T*>& list, PROCESS_ID* process)
{
    T* member = FindByProcess(list, process);
    if (!member)
        return false;
    list.erase(std::find(list.begin(), list.end(), member));
    member->DeleteLater();
    return true;
}

} // namespace scene_lists
