// The dynamic mesh twin of the tests and benchmarks (see mesh_twin.h).
#include "tests/runtime/level/objects/mesh_twin.h"

#include <cstdarg>

// Registers the twin's class and serves command 0 from four arrays it owns, whose addresses it
// writes into the caller's view.
QZ_DEFINE_CLASS(TestMeshTwin, TestMeshTwin, 0xFF000B01u, {1})

void* TestMeshTwin::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    auto* view = va_arg(args, qzsMeshDynamicVB*);
    va_end(args);
    if (command != 0 || !view || view->vertexCount < 0 || view->indexCount < 0)
        return nullptr;
    // Only accepted requests count; each one refills the arrays with zeros, so earlier contents
    // are lost.
    ++locks;
    view->positions = GrownTo(positions, view->vertexCount, 3);
    view->normals = GrownTo(normals, view->vertexCount, 3);
    view->texCoords = GrownTo(texCoords, view->vertexCount, 2);
    view->indices = GrownTo(indices, view->indexCount, 1);
    return view;
}
