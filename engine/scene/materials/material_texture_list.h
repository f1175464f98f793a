// Reading the texture arrays of the standard and shader materials from a
// chunk of reference indices. Unlike the scene-node lists, the positions
// matter (texture i goes with map info i or sampler i): an empty or foreign
// entry stays as a null slot instead of closing up.
#pragma once

#include "engine/foundation/ptr_array.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"

template <class T>
qzEcode qzLoadTextureSlots(qzcStorage* storage, uint32_t size, uint32_t classId, const char* where,
                           qztPtrArray<T>& list)
{
    list.clear();
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (!object && storage->Failed())
            return qzFILE_ERROR;
        if (object && !qzCheckKind(object, classId, where))
            object = nullptr;
        if (list.add(static_cast<T*>(object)) < 0)
            return qzFILE_ERROR;
    }
    return qzOK;
}
