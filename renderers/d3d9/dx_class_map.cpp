// The renderers' class maps (see dx_class_map.h).
#include "renderers/d3d9/dx_class_map.h"

const qzsDxTwinClass* qzDxTwinClassOf(const qzsDxTwinClass* map, size_t rows, uint32_t engineClass)
{
    for (size_t i = 0; i < rows; ++i)
        if (map[i].engineClass == engineClass)
            return &map[i];
    return nullptr;
}
