// The "Character" rows of what the skin looks like: a texture exchanged in
// the skin, one selected material and its colours, vertices rewritten by a
// script function, and morph forms blended into a mesh (see
// character_natives.h and character_morphs.h).
//
// What always holds: nodes are found by exact name in the skin; a drawable
// object's mesh is editable when it is a triangle mesh or a stream mesh,
// and only a stream mesh takes morph forms; a row that rewrites vertices
// then rebuilds the node's renderer data; colours come from scripts as
// alpha, red, green, blue; a colour row without a selected material says
// so and lets the script go on.
#include <string>

#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/scene/character/character_morphs.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

using namespace character_natives;

// A script function of (x, y, z, value) records its own object as a fifth
// parameter.
constexpr uint8_t kVertexFunctionParameters = 5;

constexpr const char* kNoNode = "Node doesn't exist!!!!\n";
constexpr const char* kNotEditable = "Node isn't an editable mesh!!!!\n";
constexpr const char* kNotInMorph = "this node is not in the morph";

// The mesh of a drawable node when it is a triangle mesh or a stream mesh.
qzcBaseMesh* EditableMesh(qzcNode* node)
{
    if (!IsDrawableObject(node))
        return nullptr;
    qzcBaseMesh* mesh = static_cast<qzcObject*>(node)->GetMesh();
    if (mesh && (qzIsKindOf(mesh->Class(), qzCLASS_MeshEx) || qzIsKindOf(mesh->Class(), qzCLASS_MeshStream)))
        return mesh;
    return nullptr;
}

qzcMeshStream* StreamMeshOf(qzcNode* node)
{
    qzcBaseMesh* mesh = IsDrawableObject(node) ? static_cast<qzcObject*>(node)->GetMesh() : nullptr;
    return mesh && qzIsKindOf(mesh->Class(), qzCLASS_MeshStream) ? static_cast<qzcMeshStream*>(mesh) : nullptr;
}

// The node named by the argument when it is a drawable object, or null
// after the message that says why.
qzcNode* DrawableNode(PLAYER& character, const std::string& name, const char* noNode, const char* notDrawable)
{
    qzcNode* node = character.FindNode(name.c_str());
    if (!node) {
        DebugPrint(noNode);
        return nullptr;
    }
    if (!IsDrawableObject(node)) {
        DebugPrint(notDrawable);
        return nullptr;
    }
    return node;
}

// The renderer's data of the node made again from its new vertices.
void RebuildRendererData(qzcNode* node)
{
    node->ReleaseGfx(1, nullptr);
    node->ReleaseGfx(1, nullptr);
    node->InitGfx(1, nullptr);
}

MORPH_SET* FindMorphSet(PLAYER& character, const std::string& name)
{
    for (MORPH_SET& set : character.morphSets)
        if (set.node && name == (set.node->GetName() ? set.node->GetName() : ""))
            return &set;
    return nullptr;
}

// The set of the drawable node of that name, made when there is none; null
// after the message when the node is missing or not drawable.
MORPH_SET* MorphSetFor(PLAYER& character, const std::string& name)
{
    qzcNode* node = DrawableNode(character, name, kNoNode, kNotEditable);
    if (!node)
        return nullptr;
    if (MORPH_SET* set = FindMorphSet(character, name))
        return set;
    MORPH_SET& made = character.morphSets.emplace_back();
    made.node = node;
    return &made;
}

// The three numbers of a list [x y z].
bool PointOf(const SCRIPT_VALUE& value, qzsPoint3f& out)
{
    const LIST* list = value.type == TYPE_LIST ? value.GetList() : nullptr;
    if (!list || list->Count() < 3)
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (!list->At(i).IsNumber())
            return false;
    out = qzsPoint3f(list->At(0).AsFloat(), list->At(1).AsFloat(), list->At(2).AsFloat());
    return true;
}

// The positions and per-vertex index table of an editable mesh.
struct EDITABLE_VERTICES {
    qztArray<qzsPoint3f>* positions;
    qztArray<uint32_t>* indices;
};

EDITABLE_VERTICES VerticesOf(qzcBaseMesh* mesh)
{
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshStream)) {
        auto* stream = static_cast<qzcMeshStream*>(mesh);
        return {&stream->GetVertices(), &stream->GetBaseIndices()};
    }
    auto* triangles = static_cast<qzcMeshEx*>(mesh);
    return {&triangles->GetVertices(), &triangles->GetBaseIndices()};
}

// Calls the function with (x, y, z, value) for every vertex whose index
// table entry is `index`; its list answer becomes the vertex. False when a
// call fails or does not answer a list.
bool RewriteVertices(VM_THREAD* thread, const SCRIPT_VALUE& function, qzcBaseMesh* mesh, uint32_t index,
                     const SCRIPT_VALUE& value)
{
    const EDITABLE_VERTICES v = VerticesOf(mesh);
    for (int32_t k = 0; k < v.positions->size() && k < v.indices->size(); ++k) {
        if ((*v.indices)[k] != index)
            continue;
        const qzsPoint3f p = (*v.positions)[k];
        SCRIPT_VALUE x, y, z;
        x.InitFloat(p.x);
        y.InitFloat(p.y);
        z.InitFloat(p.z);
        if (!thread->Push(x) || !thread->Push(y) || !thread->Push(z) || !thread->Push(value))
            return false;
        if (!FUNCTION::Call(function.GetFunction(), thread, function, &thread->result, true))
            return false;
        if (thread->result.type != TYPE_LIST || !thread->result.GetList()) {
            DebugPrint("Function must return a list type [ x y z ] !!!!\n");
            return false;
        }
        qzsPoint3f moved;
        if (!PointOf(thread->result, moved))
            return false;
        if (k < v.positions->size())
            (*v.positions)[k] = moved;
    }
    return true;
}

} // namespace

namespace character_natives {

bool ReplaceTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string oldName;
    std::string newName;
    if (!NameArgument(arguments[0], oldName) || !NameArgument(arguments[1], newName))
        return false;
    return oldName == newName || CharacterOf(self)->ReplaceTexture(oldName.c_str(), newName.c_str());
}

bool GetTextures(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* prefix = TextArgument(arguments[0]);
    if (!prefix)
        return false;
    LIST& names = NewResultList(thread);
    if (qzcNode* root = CharacterOf(self)->rootNode.get())
        ListTexturesByPrefix(root, *prefix, names);
    return true;
}

bool SelectMaterial(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    PLAYER* character = CharacterOf(self);
    character->selectedMaterial = character->rootNode ? FindMaterialInTree(character->rootNode.get(), *name) : nullptr;
    if (!character->selectedMaterial)
        DebugPrint(("warning : material  " + std::string(name->ToUtf8().get()) + " doesn't exit\n").c_str());
    return true;
}

bool SetColor(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ColorSetter set)
{
    qzsColor32 color;
    if (!level_natives::GetArgbColor(arguments, color))
        return false;
    qzcMaterial* material = CharacterOf(self)->selectedMaterial.get();
    if (!material) {
        DebugPrint("WARNING : Error : no material selected!!!\n");
        return true;
    }
    (material->*set)(color);
    return true;
}

bool TransformVertices(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name) || arguments[1].type != TYPE_LIST || !arguments[1].GetList() ||
        arguments[2].type != TYPE_FUNCTION)
        return false;
    qzcNode* node = CharacterOf(self)->FindNode(name.c_str());
    if (!node) {
        DebugPrint(kNoNode);
        return false;
    }
    qztPtr<qzcBaseMesh> mesh(EditableMesh(node));
    if (!mesh) {
        DebugPrint(kNotEditable);
        return false;
    }
    if (!arguments[2].GetFunction() || arguments[2].GetFunction()->parameterCount != kVertexFunctionParameters) {
        DebugPrint("function doesn't take enough parameters!!!!\n");
        return false;
    }
    qztPtr<qzcNode> held(node);
    // The list is walked through a copy on the stack below the calls'
    // frames, a root the function's collections leave alone.
    SCRIPT_VALUE none;
    if (!thread->Push(none))
        return false;
    const int32_t copy = thread->sp - 1;
    thread->values[copy].AssignCopy(arguments[1]);
    bool good = true;
    for (uint32_t left = arguments[1].GetList()->Count(); good;) {
        if (left < 2) {
            good = left == 0;
            break;
        }
        left -= 2;
        const LIST* pairs = thread->values[copy].GetList();
        if (!pairs || left + 1 >= pairs->Count() || !pairs->At(left).IsNumber()) {
            good = false;
            break;
        }
        const uint32_t index = uint32_t(pairs->At(left).AsInteger() - 1);
        SCRIPT_VALUE value;
        value.AssignCopy(pairs->At(left + 1));
        good = RewriteVertices(thread, arguments[2], mesh.get(), index, value);
    }
    thread->Pop(uint32_t(thread->sp - copy));
    if (!good)
        return false;
    RebuildRendererData(node);
    SCRIPT_LOCKED locked;
    thread->result.Clear();
    return true;
}

bool SetMorphIndices(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name) || arguments[1].type != TYPE_LIST || !arguments[1].GetList())
        return false;
    MORPH_SET* set = MorphSetFor(*CharacterOf(self), name);
    if (!set)
        return false;
    set->indices.clear();
    const LIST* list = arguments[1].GetList();
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if (!list->At(i).IsNumber())
            return false;
        set->indices.push_back(uint32_t(list->At(i).AsInteger()));
    }
    return true;
}

bool AddMorphForm(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    float weight;
    if (!NameArgument(arguments[0], name) || arguments[1].type != TYPE_LIST || !arguments[1].GetList() ||
        !FloatArgument(arguments[2], weight))
        return false;
    MORPH_SET* set = FindMorphSet(*CharacterOf(self), name);
    if (!set) {
        DebugPrint(kNotInMorph);
        return false;
    }
    const LIST* list = arguments[1].GetList();
    if (list->Count() != set->indices.size()) {
        DebugPrint("indices list doesnt fit this one!");
        return false;
    }
    MORPH_FORM form;
    form.weight = weight;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        qzsPoint3f point;
        if (!PointOf(list->At(i), point))
            return false;
        form.points.push_back(point);
        form.secondPoints.push_back(qzsPoint3f(1.0f, 0.0f, 0.0f));
    }
    set->forms.push_back(std::move(form));
    SetResultInteger(thread, int32_t(set->forms.size() - 1));
    return true;
}

bool SetMorphWeight(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    float weight;
    if (!NameArgument(arguments[0], name) || !arguments[1].IsNumber() || !FloatArgument(arguments[2], weight))
        return false;
    MORPH_SET* set = FindMorphSet(*CharacterOf(self), name);
    if (!set) {
        DebugPrint(kNotInMorph);
        return false;
    }
    const int32_t form = arguments[1].AsInteger();
    if (form < 0 || size_t(form) >= set->forms.size()) {
        DebugPrint("indice of form doesnt exists!");
        return false;
    }
    set->forms[size_t(form)].weight = weight;
    return true;
}

bool RecalcMorph(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    std::string name;
    if (!NameArgument(arguments[0], name))
        return false;
    PLAYER& character = *CharacterOf(self);
    MORPH_SET* set = FindMorphSet(character, name);
    if (!set) {
        DebugPrint(kNotInMorph);
        return false;
    }
    qzcNode* node = DrawableNode(character, name, kNoNode, kNotEditable);
    if (!node)
        return false;
    if (qzcMeshStream* mesh = StreamMeshOf(node))
        BlendMorphForms(*set, *mesh);
    RebuildRendererData(node);
    return true;
}

bool AddMorphFormFromNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    std::string name;
    std::string formName;
    float weight;
    if (!NameArgument(arguments[0], name) || !NameArgument(arguments[1], formName) ||
        !FloatArgument(arguments[2], weight))
        return false;
    PLAYER& character = *CharacterOf(self);
    // The set is made only once both nodes are known good, so a refused
    // form node leaves no empty set behind to refuse every later form.
    MORPH_SET* set = FindMorphSet(character, name);
    const bool made = !set;
    if (made && !DrawableNode(character, name, kNoNode, kNotEditable))
        return false;
    qzcNode* formNode =
        DrawableNode(character, formName, "Node for form doesn't exist!!!!\n", "Node for form isn't an editable mesh!!!!\n");
    if (!formNode || (made && !(set = MorphSetFor(character, name))))
        return false;
    MORPH_FORM form;
    form.weight = weight;
    if (qzcMeshStream* mesh = StreamMeshOf(formNode)) {
        const size_t count = size_t(mesh->GetVertexCount());
        if (!made && set->indices.size() != count) {
            DebugPrint("vertices number differs");
            return false;
        }
        FillFormFromStream(*mesh, form);
        if (made)
            for (size_t k = 0; k < count; ++k)
                set->indices.push_back(uint32_t(k));
    }
    set->forms.push_back(std::move(form));
    SetResultInteger(thread, int32_t(set->forms.size() - 1));
    return true;
}

} // namespace character_natives
