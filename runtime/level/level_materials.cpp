// The "Level" natives of the materials and textures of the level's meshes:
// listing them by name prefix, exchanging a texture everywhere, and editing
// one selected material (colours and texture slots).
//
// What always holds: see level_cameras.h. Searches go over the top mesh
// nodes in order, then the static nodes. The rows that edit or read the
// selected material refuse to run without one, before reading arguments.
// Colours travel in scripts as alpha, red, green, blue.
#include <cstring>

#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_cameras.h"
#include "runtime/level/level_native_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

using namespace level_natives;

// Longest 8-bit texture name read by _ReplaceTexture and _SetMaterialTexture.
constexpr uint32_t kTextureNameBytes = 255;
constexpr uint32_t kSlotTextureNameBytes = 259;

using ColorGetter = const qzsColor32& (qzcMaterial::*)() const;
using ColorSetter = void (qzcMaterial::*)(const qzsColor32&);

// Whether the node lies in the tree of a top mesh node (itself included).
bool UnderMeshNode(const LEVEL* level, qzcBaseNode* node)
{
    for (; node; node = node->GetParent())
        if (level->meshes.find(static_cast<qzcNode*>(node)) >= 0)
            return true;
    return false;
}

// Calls the visit on every top mesh node in order, then every static node
// that none of their trees holds (each tree is searched once).
template <class F>
void ForEachMeshTree(LEVEL* level, F&& visit)
{
    for (int32_t i = 0; i < level->meshes.size(); ++i)
        visit(level->meshes[i]);
    for (int32_t i = 0; i < level->staticNodes.size(); ++i)
        if (!UnderMeshNode(level, level->staticNodes[i]))
            visit(level->staticNodes[i]);
}

bool ListByPrefix(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                  void (*list)(qzcBaseNode*, const STRING&, LIST&))
{
    const STRING* prefix = TextArgument(arguments[0]);
    if (!prefix)
        return false;
    LIST& names = NewResultList(thread);
    ForEachMeshTree(LevelOf(self), [&](qzcNode* node) { list(node, *prefix, names); });
    return true;
}

// The selected material, or null after saying there is none.
qzcMaterial* Selected(NATIVE_OBJECT* self)
{
    qzcMaterial* material = LevelOf(self)->selectedMaterial.get();
    if (!material)
        DebugPrint("Error : no material selected!!!\n");
    return material;
}

bool SetColor(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ColorSetter set)
{
    qzcMaterial* material = Selected(self);
    if (!material)
        return false;
    qzsColor32 color;
    if (!GetArgbColor(arguments, color))
        return false;
    (material->*set)(color);
    return true;
}

bool GetColor(VM_THREAD* thread, NATIVE_OBJECT* self, ColorGetter get)
{
    qzcMaterial* material = Selected(self);
    if (!material)
        return false;
    const qzsColor32& color = (material->*get)();
    LIST& list = NewResultList(thread);
    for (float value : {color.a, color.r, color.g, color.b})
        AppendFloat(list, value);
    return true;
}

// A slot the material has (0 to 7, fewer when it has fewer).
bool IsSlot(const qzcMaterial& material, int32_t slot) { return slot >= 0 && slot < MaterialSlotCount(material); }

} // namespace

namespace level_natives {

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
    const STRING* oldName = TextArgument(arguments[0]);
    const STRING* newName = oldName ? TextArgument(arguments[1]) : nullptr;
    if (!newName)
        return false;
    qzcBaseTexture* texture = ManagedTexture(*newName, kTextureNameBytes);
    if (!texture) {
        DebugPrint("Texture doesn't exist!!!\n");
        return false;
    }
    ForEachMeshTree(LevelOf(self), [&](qzcNode* node) { ReplaceTextureInTree(node, *oldName, texture); });
    return true;
}

bool SelectMaterial(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    LEVEL* level = LevelOf(self);
    qztPtr<qzcMaterial>& selection = level->selectedMaterial;
    selection = nullptr;
    ForEachMeshTree(level, [&](qzcNode* node) {
        if (!selection)
            selection = FindMaterialInTree(node, *name);
    });
    if (!selection) {
        DebugPrint("warning : material  ");
        DebugPrint(name->ToUtf8().get());
        DebugPrint(" doesn't exit\n");
    }
    return true;
}

bool SetMaterialAmbient(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetAmbient);
}

bool SetMaterialDiffuse(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetDiffuse);
}

bool SetMaterialSpecular(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetColor(arguments, self, &qzcMaterial::SetSpecular);
}

bool GetMaterialAmbient(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return GetColor(thread, self, &qzcMaterial::GetAmbient);
}

bool GetMaterialDiffuse(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return GetColor(thread, self, &qzcMaterial::GetDiffuse);
}

bool GetMaterialSpecular(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return GetColor(thread, self, &qzcMaterial::GetSpecular);
}

bool SetMaterialTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcMaterial* material = Selected(self);
    if (!material)
        return false;
    int32_t slot = 0;
    const STRING* name = GetInteger(arguments[0], slot) ? TextArgument(arguments[1]) : nullptr;
    if (!name)
        return false;
    qzcBaseTexture* texture = ManagedTexture(*name, kSlotTextureNameBytes);
    // A slot outside the material's slots is refused like a missing texture.
    if (!texture || !IsSlot(*material, slot))
        return false;
    material->ReleaseGfx(1, nullptr);
    material->SetTexture(texture, slot);
    material->InitGfx(1, nullptr);
    return true;
}

bool GetMaterialTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcMaterial* material = Selected(self);
    if (!material)
        return false;
    int32_t slot = 0;
    if (!GetInteger(arguments[0], slot))
        return false;
    qzcBaseTexture* texture = IsSlot(*material, slot) ? material->GetTexture(slot) : nullptr;
    thread->result.Clear();
    if (!texture)
        thread->result.type = TYPE_NIL;  // cleared above: an empty nil
    else
        NewResultText(thread).AppendUtf8(texture->GetName() ? texture->GetName() : "");
    return true;
}

} // namespace level_natives
