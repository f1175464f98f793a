// A renderer's class map: for each engine class it twins itself, the twin
// class its device makes (qzcGfx::Create); every other class goes to the
// renderer's fallback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Halvek.h"

struct qzsDxTwinClass {
    uint32_t engineClass;
    uint32_t twinClass;
};

// The map's first row for the engine class, or null when no row names it.
const qzsDxTwinClass* qzDxTwinClassOf(const qzsDxTwinClass* map, size_t rows, uint32_t engineClass);

// A new twin of the class the map names for the engine class (whatever
// qzCreate answers, null included), else what fallback(engineClass) makes.
template <size_t N, class Fallback>
qzcRenderable* qzDxMakeTwin(const qzsDxTwinClass (&map)[N], uint32_t engineClass, Fallback fallback)
{
    if (const qzsDxTwinClass* row = qzDxTwinClassOf(map, N, engineClass))
        return static_cast<qzcRenderable*>(qzCreate(row->twinClass));
    return fallback(engineClass);
}
