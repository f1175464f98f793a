// DYNAMIC_MESH_FILL: a script class's dynamic mesh as the shapes that fill
// it (MESH_SHAPE, terrain.h) see it from inside its fill function. The
// dynamic mesh class ("DynamicMesh", DYNAMIC_MESH in
// runtime/level/objects/dynamic_mesh.h) implements it, and only it, so a
// script object that answers this interface is a "DynamicMesh".
//
// What always holds: the fill's buffers and object are non-null only while
// the mesh's fill function runs (on the filling thread, under the script
// lock); the last filled object is compared only, never followed.
#pragma once

#include "engine/Halvek.h"

class DYNAMIC_MESH_FILL {
public:
    // The fill's own request: vertex and index buffers to write (null
    // outside a fill).
    virtual qzsMeshDynamicVB* GetFillBuffers() const = 0;
    // The drawable object being filled (null outside a fill).
    virtual qzcObject* GetFillObject() const = 0;
    // The object the last fill was for.
    virtual qzcObject* GetLastFilledObject() const = 0;
    // Whether the scripts asked for a new fill since the last one.
    virtual bool IsDirty() const = 0;
    // The engine mesh (null when there is none).
    virtual qzcMeshDynamic* Mesh() const = 0;

protected:
    ~DYNAMIC_MESH_FILL() = default;
};
