// qzcDxGatheredMaterials: the materials the objects of a sector twin's
// gathering show, each once, in the order first met (the order in which
// the hand-over synchronizes them).
//
// A sector may show thousands of materials on thousands of objects: a set
// beside the list says whether a material was met already, where a walk
// of the list would make the gathering cost objects times materials.
#pragma once

#include <unordered_set>

#include "engine/Halvek.h"

class qzcDxGatheredMaterials {
public:
    // Adds the material (null: nothing) unless it was met already.
    void Meet(qzcMaterial* material)
    {
        if (material && m_met.insert(material).second)
            m_list.add(material);
    }
    void Clear()
    {
        m_list.clear();
        m_met.clear();
    }
    const qztPtrArray<qzcMaterial>& List() const { return m_list; }
    // The hand-over of every material of the list, in its order.
    void Synchronize()
    {
        for (int32_t i = 0; i < m_list.size(); ++i)
            if (qzcMaterial* material = m_list[i])
                material->Synchronize();
    }

private:
    qztPtrArray<qzcMaterial> m_list;
    std::unordered_set<const qzcMaterial*> m_met;
};
