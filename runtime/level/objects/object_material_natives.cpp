// The "InteractiveObject" natives of materials and textures: one material
// of the object's tree selected by name for the colour rows, the names of
// its textures and materials listed by prefix, a texture exchanged
// everywhere in the tree (see object_natives.h).
//
// What always holds: searches start at the object's node; colours come
// from scripts as alpha, red, green, blue; a colour row without a selected
// material says so and lets the script go on; textures are registered with
// the renderer's texture manager, so without a renderer a texture row fails
// with a message.
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/script/values/list.h"

using namespace core_natives;
using level_natives::GetFloat;

namespace {

using ColorSetter = void (qzcMaterial::*)(const qzsColor32&);

bool SetColor(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ColorSetter set, const char* noMaterial)
{
    qzsColor32 color;
    if (!level_natives::GetArgbColor(arguments, color))
        return false;
    qzcMaterial* material = object_natives::ObjectOf(self)->selectedMaterial.get();
    if (!material) {
        DebugPrint(noMaterial);
        return true;
    }
    (material->*set)(color);
    return true;
}

bool ListByPrefix(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                  void (*list)(qzcBaseNode*, const STRING&, LIST&))
{
    const STRING* prefix = TextArgument(arguments[0]);
    if (!prefix)
        return false;
    LIST& names = NewResultList(thread);
    if (qzcNode* node = object_natives::ObjectOf(self)->node.get())
        list(node, *prefix, names);
    return true;
}

} // namespace

namespace object_natives {

bool SelectMaterial(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    OBJECT* object = ObjectOf(self);
    object->selectedMaterial = object->node ? FindMaterialInTree(object->node.get(), *name) : nullptr;
    if (!object->selectedMaterial) {
        DebugPrint("warning : material  ");
        DebugPrint(name->ToUtf8().get());
        DebugPrint(" doesn't exit\n");
    }
    return true;
}

bool SetMaterialAmbient(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetAmbient, "WARNING : Error : no material selected!!!\n");
}

bool SetMaterialDiffuse(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetDiffuse, "WARNING : no material selected!!!\n");
}

bool SetMaterialSpecular(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetSpecular, "WARNING : Error : no material selected!!!\n");
}

bool GetTextures(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ListByPrefix(arguments, thread, self, ListTexturesByPrefix);
}

bool GetMaterials(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ListByPrefix(arguments, thread, self, ListMaterialsByPrefix);
}

bool ReplaceTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string oldName;
    std::string newName;
    if (!NameArgument(arguments[0], "_ReplaceTexture", OBJECT::kMaxNameBytes, oldName) ||
        !NameArgument(arguments[1], "_ReplaceTexture", OBJECT::kMaxNameBytes, newName))
        return false;
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx) {
        DebugPrint("_ReplaceTexture : no renderer\n");
        return false;
    }
    qztPtr<qzcBaseTexture> created(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_BaseTexture)));
    created->SetName(newName.c_str());
    qztPtr<qzcBaseTexture> texture(gfx->AddTexture(created.get()));
    OBJECT* object = ObjectOf(self);
    if (object->node)
        ReplaceTextureInTree(object->node.get(), *TextArgument(arguments[0]), texture.get());
    return true;
}

} // namespace object_natives
