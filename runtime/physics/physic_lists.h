// The worlds' lists of bodies, zones and terrains: adds that keep an
// element once and removals by value, order kept.
#pragma once

#include <algorithm>
#include <vector>

namespace physic_lists {

// Appended unless null or already held (searched from the start).
template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void RemoveFirst(std::vector<T*>& list, T* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end())
        list.erase(found);
}

template <class T>
void RemoveAll(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace physic_lists
