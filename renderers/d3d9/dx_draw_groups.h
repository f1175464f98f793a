// qzcDxDrawGroups: the draws of an opaque bucket put in material order.
// Both renderers queue their opaque draws in the order objects were met;
// drawing them grouped by material (and so by texture) lets the device skip
// the material, texture and state changes between draws of one material.
//
// The order of two depth-tested, depth-written, unblended draws does not
// show in the picture: each pixel keeps the nearest fragment whichever
// comes first. A draw for which that does not hold (blended, not writing
// depth, or any draw while the depth test is off or the stencil counts)
// is pinned: it keeps its place and no draw crosses it.
//
// What always holds: the result is a permutation of the input; pinned
// draws keep their index; between two pinned draws, groups follow each
// other in the order of their first draw, and the draws of one group keep
// their relative order (so the first draw of a run stays first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/gfx/d3d9.h"

class qzcDxDrawGroups {
public:
    // Whether the device's depth and stencil states make the order of
    // depth-written unblended draws invisible: the depth test on with a
    // comparison that keeps the nearer (or farther) fragment, a depth
    // surface bound, the stencil off.
    static bool DepthDecides(IDirect3DDevice9* device);

    // Regroups items in place: key(item) names an item's group (its
    // material), pinned(item) keeps it where it is.
    template <class Item, class Key, class Pinned>
    void Group(std::vector<Item*>& items, Key key, Pinned pinned)
    {
        size_t start = 0;
        while (start < items.size()) {
            if (pinned(items[start])) {
                ++start;
                continue;
            }
            size_t end = start;
            m_keys.clear();
            while (end < items.size() && !pinned(items[end]))
                m_keys.push_back(key(items[end++]));
            Order(m_keys);
            m_moved.assign(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end));
            for (size_t i = 0; i < m_moved.size(); ++i)
                items[start + m_places[i]] = static_cast<Item*>(m_moved[i]);
            start = end;
        }
    }

private:
    // m_places[i] := where draw i of a run with those keys goes.
    void Order(const std::vector<const void*>& keys);

    std::vector<const void*> m_keys;
    std::vector<void*> m_moved;
    std::vector<uint32_t> m_places;
    std::vector<uint32_t> m_groupOf;
    std::vector<uint32_t> m_starts;
    std::unordered_map<const void*, uint32_t> m_groups;
};
