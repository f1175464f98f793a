// What the scenes and their natives do with a member list: find by process,
// queue all, queue one, queue one by one, update all; and the deletion of
// a scene's video players. Members are scripted objects the list does not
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

// The first member is taken out and queued, until the list is empty.
template <class T>
void QueueOneByOne(std::vector<T*>& list)
{
    while (!list.empty()) {
        T* member = list.front();
        list.erase(list.begin());
        member->DeleteLater();
    }
}

// Every video player taken out and deleted, first to last.
template <class T>
void DeleteVideos(std::vector<T*>& videos)
{
    while (!videos.empty()) {
        T* video = videos.front();
        videos.erase(videos.begin());
        delete video;
    }
}

// Every member's per-frame update. A member may remove itself or others
// (taken out of the list at once) or add members while it updates: the
// walk goes on after the member just updated, wherever it now stands, or
// at its old place when it left, so no member misses its update for
// another's removal; a member added during the walk is updated in the same
// frame.
template <class T>
void UpdateAll(const std::vector<T*>& list)
{
    for (size_t i = 0; i < list.size();) {
        T* member = list[i];
        member->UpdateFrame();
        if (i < list.size() && list[i] == member) {
            ++i;
            continue;
        }
        const auto found = std::find(list.begin(), list.end(), member);
        if (found != list.end())
            i = size_t(found - list.begin()) + 1;
    }
}

} // namespace scene_lists
