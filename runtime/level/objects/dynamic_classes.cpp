// The dynamic classes at the end of a scene-reaching script's list (see
// dynamic_classes.h).
#include "runtime/level/objects/dynamic_classes.h"

#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/dynamic_texture.h"
#include "runtime/script/objects/native_row.h"

namespace {

// Adds the mesh and texture classes to a script's native list when one of its descriptors uses the
// recorded scene table. Tables are matched by address, so SetDynamicClassesSceneTable has to run
// before the first list that should get them.
const NATIVE_ROW* DynamicClassesSceneTable = nullptr;

bool ReachesSceneTable(const NATIVE_FUNCTION_ARRAY& natives)
{
    // Without this test a descriptor whose table is null would match the unset pointer.
    if (!DynamicClassesSceneTable)
        return false;
    for (const NATIVE_FUNCTION* descriptor : natives)
        if (descriptor && descriptor->table == DynamicClassesSceneTable)
            return true;
    return false;
}

}  // namespace

void SetDynamicClassesSceneTable(const NATIVE_ROW* table) { DynamicClassesSceneTable = table; }

void AppendDynamicClasses(NATIVE_FUNCTION_ARRAY& natives)
{
    if (!ReachesSceneTable(natives))
        return;
    DYNAMIC_MESH::AppendDescriptors(natives);
    DYNAMIC_TEXTURE::AppendDescriptors(natives);
}
