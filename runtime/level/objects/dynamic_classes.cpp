// The dynamic classes at the end of a scene-reaching script's list (see
// dynamic_classes.h).
#include "runtime/level/objects/dynamic_classes.h"

#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/dynamic_texture.h"
#include "runtime/scene/scene.h"

namespace {

bool ReachesSceneTable(const NATIVE_FUNCTION_ARRAY& natives)
{
    for (const NATIVE_FUNCTION* descriptor : natives)
        if (descriptor && descriptor->table == SceneNatives)
            return true;
    return false;
}

}  // namespace

void AppendDynamicClasses(NATIVE_FUNCTION_ARRAY& natives)
{
    if (!ReachesSceneTable(natives))
        return;
    DYNAMIC_MESH::AppendDescriptors(natives);
    DYNAMIC_TEXTURE::AppendDescriptors(natives);
}
