// The "NodeModifier" natives: selection, node transforms, user matrices,
// shadow and material settings, node rows, templates and instances, and
// the ray cast's row.
//
// What always holds: a native reads and checks every argument before it
// changes anything and fails without a message on a wrong one; a native
// that allocates keeps its own object in a root of the calling thread
// (the allocation may move it) and touches the modifier's lists only
// through their heap block; messages go through DebugPrint.
#include "runtime/level/node_modifier_natives.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

constexpr const char* kNoNode = "Node null in the NodeModifier";
constexpr const char* kNoSelection = "No node selected\n";
// Names the engine keeps for nodes made here (bytes).
constexpr size_t kShortName = 255;
// Only NewInstance accepts this longer limit; InsertDummy and CreateObject stop at kShortName. A
// 300-byte name therefore passes for an instance and is refused for a dummy or a created object.
constexpr size_t kLongName = 1023;
// Valid slots run from 0 to 7: SetMaterialTexture refuses a slot outside them and GetTextures
// stops its scan there.
constexpr int32_t kTextureSlots = 8;

// The registration is compared before the cast, so a null object or one of another class gives
// null instead of a wrongly typed pointer. A native may call this first and test the result
// together with its arguments.
NODE_MODIFIER* Me(NATIVE_OBJECT* self)
{
    return self && self->GetClassRegistration() == NODE_MODIFIER::Registration() ? static_cast<NODE_MODIFIER*>(self)
                                                                                  : nullptr;
}

using level_natives::IsKind;

// The selection, or null after printing the message.
qzcNode* Selected(NODE_MODIFIER* me, const char* message)
{
    // `me` must not be null here; callers test it first, which also keeps the message for the case
    // of a real modifier without a selection.
    qzcNode* node = me->Selected();
    if (!node)
        DebugPrint(message);
    return node;
}

// The selection of the native's own modifier, or null (after printing the
// message when the object is a modifier without a selection).
qzcNode* SelectedOf(NATIVE_OBJECT* self, const char* message)
{
    NODE_MODIFIER* me = Me(self);
    return me ? Selected(me, message) : nullptr;
}

// The message appears only when nothing is selected. A selected node that is no drawable object
// gives null silently, so the calling native then fails without a word.
qzcObject* SelectedObject(NODE_MODIFIER* me)
{
    qzcNode* node = Selected(me, kNoNode);
    return IsKind(node, qzCLASS_Object) ? static_cast<qzcObject*>(node) : nullptr;
}

// The first material of the native's selected drawable object, or null (a
// drawable object without a material refuses the material rows).
qzcMaterial* FirstMaterial(NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    qzcObject* object = me ? SelectedObject(me) : nullptr;
    // The size is tested before entry 0 is read, so an empty material array gives null. The
    // pointer comes back without a reference of its own and is meant for use within the same call.
    return object && object->GetMaterials().size() > 0 ? object->GetMaterials()[0] : nullptr;
}

using level_natives::GetBoolean;
using level_natives::GetFloat;

// A text argument as the engine's 8-bit name, refused (with a message)
// when longer than `limit` bytes.
bool NameArgument(const SCRIPT_VALUE& value, size_t limit, std::string& out, bool& tooLong)
{
    // When the value is no text the function returns before `tooLong` is written, which is why
    // callers start it at false.
    const STRING* text = TextArgument(value);
    if (!text)
        return false;
    // The limit applies to the converted 8-bit text, not to the script's string. With a limit of
    // 255, a text of 255 bytes passes and one of 256 is refused.
    out = Latin1Of(*text);
    tooLong = out.size() > limit;
    if (tooLong) {
        DebugPrint("Node name too long : ");
        // At most 64 bytes of the refused name are echoed, so an enormous script string cannot
        // flood the debug output.
        DebugPrint(out.substr(0, 64).c_str());
        DebugPrint("\n");
    }
    return !tooLong;
}

// The return value is a constant true so that a caller can chain it after a null test, as in `node
// && ResultName(...)`.
bool ResultName(VM_THREAD* thread, const char* name)
{
    NewResultText(thread).AppendUtf8(name);
    return true;
}

// A new Vector of the texts (and a number after them, when given) becomes
// the result; false when the arena is full.
bool NewVectorResult(VM_THREAD* thread, const std::vector<std::string>& texts, const float* number = nullptr)
{
    // The old result goes first, so when no vector can be made the call fails with an empty result
    // instead of a stale value.
    thread->result.Clear();
    NATIVE_OBJECT* vector = CreateVector();
    if (!vector)
        return false;
    // The vector goes into the result before anything is added to it. From here on it is reached
    // through the result again for each Add, never through the local pointer, which is out of date
    // once the vector has moved.
    thread->result.SetObject(vector);
    SCRIPT_VALUE item;
    for (const std::string& text : texts) {
        // One script value is reused for each text: Reset makes it a fresh string, and Clear lets
        // go of that string before the next round.
        item.Reset(TYPE_STRING);
        item.GetString()->AppendUtf8(text.c_str());
        // The result value holds the vector; an added chunk may move it.
        bool added = static_cast<VECTOR*>(thread->result.GetObject())->Add(item, thread);
        // Clearing comes before the test of `added`, so the text is released on the failing path
        // too.
        item.Clear();
        if (!added)
            return false;
    }
    // The number is always the last element: one name and a distance of 2.5 give a vector of two,
    // the text first and 2.5 second.
    if (number) {
        item.SetFloat(*number);
        if (!static_cast<VECTOR*>(thread->result.GetObject())->Add(item, thread))
            return false;
    }
    return true;
}

// Shared body of SetCastShadow and SetReceiveShadow, which differ only in the flag they pass.
bool SetShadow(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, uint32_t flag)
{
    NODE_MODIFIER* me = Me(self);
    bool on, propagate;
    if (!me || !GetBoolean(arguments[0], on) || !GetBoolean(arguments[1], propagate))
        return false;
    qzcNode* node = Selected(me, kNoNode);
    if (!node)
        return false;
    if (on)
        node->PropagateFlag(flag, 1);
    else if (IsKind(node, qzCLASS_Object))
        node->SetFlag(flag, 0);
    return true;
}

template <class VALUE>
VALUE* ValueArgument(const SCRIPT_VALUE& value)
{
    return ValueObjectOf<VALUE>(value);
}

// The four components become the colour's fields in the order x, y, z, w, without scaling or
// clamping: a quaternion (1, 0.5, 0, 1) gives the colour {1, 0.5, 0, 1}.
qzsColor32 ColourOf(const QUATERNION& q)
{
    const qzsQuat v = q.Get();
    return qzsColor32{v.x, v.y, v.z, v.w};
}

// One blend setting of the first material, stamped.
template <void (*APPLY)(qzcMaterial&, int32_t)>
bool SetBlend(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The mode is read before the material is looked up, so a wrong argument fails before the
    // missing-selection message can be printed.
    int32_t mode;
    if (!GetNumberArgument(arguments[0], mode))
        return false;
    qzcMaterial* material = FirstMaterial(self);
    if (!material)
        return false;
    // APPLY is a template parameter, so each of the three blend natives gets its own instance of
    // this body with its setter fixed at compile time. Dirty follows the setter, so the material
    // is stamped after it has changed.
    APPLY(*material, mode);
    material->Dirty();
    return true;
}

void ApplySource(qzcMaterial& m, int32_t mode) { m.SetSourceBlendMode(qzBlending(mode)); }
void ApplyTarget(qzcMaterial& m, int32_t mode) { m.SetTargetBlendMode(qzBlending(mode)); }
void ApplyOperator(qzcMaterial& m, int32_t mode) { m.SetBlendingOperator(qzBlendingOperator(mode)); }

// Takes the direct children only; grandchildren are not visited. The names are copied into
// strings, so the caller no longer depends on the node once this returns.
void CollectNames(qzcNode* node, std::vector<std::string>& names)
{
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        names.push_back(node->GetChild(i)->GetName());
}

} // namespace

namespace node_modifier_natives {

// ---- selection

bool SelectNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    const STRING* name = TextArgument(arguments[0]);
    if (!me || !name)
        return false;
    // The lookup goes through the modifier's node list by name. On a miss the function returns
    // before Select, so the earlier selection stays in force.
    qzcNode* node = me->FindScene(*name);
    if (!node) {
        DebugPrint("node : ");
        DebugPrintString(*name);
        DebugPrint("doesn't exist\n");
        return false;
    }
    me->Select(node);
    return true;
}

bool SelectParent(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    qzcNode* node = me ? Selected(me, kNoSelection) : nullptr;
    if (!node)
        return false;
    // A node without a parent makes the selection null and the call still succeeds. A second
    // SelectParent would then print the missing-selection message and fail.
    me->Select(node->GetParent());
    return true;
}

// A miss here differs from one in SelectNode: null becomes the new selection and the call returns
// true. A script learns of it by asking for the selected name afterwards.
bool SelectChild(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    const STRING* name = TextArgument(arguments[0]);
    if (!me || !name)
        return false;
    qzcNode* node = Selected(me, kNoSelection);
    if (!node)
        return false;
    const std::string text = Latin1Of(*name);
    // A name longer than the engine keeps names no node.
    me->Select(text.size() <= kShortName ? node->Find(text.c_str()) : nullptr);
    return true;
}

// Without a selection this succeeds, prints nothing and leaves the result as it was, whereas
// GetSelectedName prints a message and fails. Scripts can use this one to probe for a selection.
bool GetNodeName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    if (!me)
        return false;
    if (me->Selected())
        ResultName(thread, me->Selected()->GetName());
    return true;
}

bool GetSelectedName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    return node && ResultName(thread, node->GetName());
}

// ---- transforms

bool GetPosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The position comes from the object matrix, while SetPosition writes into the transform
    // matrix, so the numbers read here need not be those last set.
    qzcNode* node = SelectedOf(self, kNoNode);
    return node && value_natives::NewResult<POINT_3>(thread, node->GetObjectTM().getPosition());
}

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    float x, y, z;
    if (!me || !GetFloat(arguments[0], x) || !GetFloat(arguments[1], y) || !GetFloat(arguments[2], z))
        return false;
    qzcNode* node = Selected(me, kNoNode);
    if (!node)
        return false;
    // Works on a copy of the current transform and replaces only its position, so the rotation and
    // scale already in the matrix are kept when it is written back.
    qzsMatrix3x4 xform(node->GetXformTM());
    xform.setPosition(qzsPoint3f(x, y, z));
    node->SetXformTM(xform);
    return true;
}

bool GetGlobalMatrix(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    return node && value_natives::NewResult<MATRIX_3X4>(thread, node->GetNodeTM());
}

bool GetXformMatrix(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    return node && value_natives::NewResult<MATRIX_3X4>(thread, node->GetXformTM());
}

bool SetXformMatrix(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    MATRIX_3X4* m = ValueArgument<MATRIX_3X4>(arguments[0]);
    if (!me || !m)
        return false;
    qzcNode* node = Selected(me, kNoSelection);
    if (!node)
        return false;
    node->SetPRS(nullptr);  // animation no longer drives the node
    node->SetXformTM(m->Matrix());
    // The node is updated at once here. SetPosition and SetPivotMatrix make no such call; after
    // those, a script has the Update native for it.
    node->Update(0);
    return true;
}

bool GetPivotMatrix(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    if (!node)
        return false;
    // Identity is the answer for a node without a pivot, so the script gets a usable matrix
    // instead of a failure.
    qzsMatrix3x4 pivot;
    pivot.setIdentity();
    if (node->HasPivotTM())
        pivot = node->GetPivotTM();
    return value_natives::NewResult<MATRIX_3X4>(thread, pivot);
}

bool SetPivotMatrix(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    MATRIX_3X4* m = ValueArgument<MATRIX_3X4>(arguments[0]);
    if (!me || !m)
        return false;
    qzcNode* node = Selected(me, kNoNode);
    if (!node)
        return false;
    node->SetPivotTM(m->Matrix());
    return true;
}

bool RemovePivotMatrix(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    if (!node)
        return false;
    // The pivot is neutralised by writing identity over it. A node that has none is left alone, so
    // the call does not give it one, and GetPivotMatrix reports identity in both cases.
    if (node->HasPivotTM()) {
        qzsMatrix3x4 identity;
        identity.setIdentity();
        node->SetPivotTM(identity);
    }
    return true;
}

bool SetQuaternion(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    QUATERNION* q = ValueArgument<QUATERNION>(arguments[0]);
    if (!me || !q)
        return false;
    qzcNode* node = Selected(me, kNoSelection);
    // The rotation is written straight into the node's user matrix, so there must be one already.
    // Without it the call fails silently; GetUserMatrix is the native that gives a node its user
    // matrix.
    if (!node || !node->GetUserTM())
        return false;
    node->GetUserTM()->setRotation(q->Get());
    return true;
}

bool Update(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoNode);
    if (!node)
        return false;
    node->Update(1);
    return true;
}

// ---- user matrices

bool GetUserMatrix(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    qzcNode* selected = me ? Selected(me, kNoNode) : nullptr;
    if (!selected)
        return false;
    // The previous result is dropped before the lookup, so a failed allocation further down leaves
    // the result empty.
    thread->result.Clear();
    // Repeated calls for one node return the same script object: the first call records an entry,
    // and later ones find it by the address of the node's user matrix. Without this a second
    // object would be made for the same matrix.
    if (MATRIX_3X4* entry = me->FindUserMatrix(selected->GetUserTM())) {
        thread->result.SetObject(entry);
        return true;
    }
    // A counted pointer keeps the node alive across the allocation; the root below covers only the
    // modifier.
    qztPtr<qzcNode> node(selected);
    LOCAL_ROOT root(thread, &me);  // the allocation may move the modifier
    // Two cases: a node that already has a user matrix gets an object that borrows that matrix, so
    // its present values stay in effect; a node without one gets a new matrix object, installed
    // below.
    MATRIX_3X4* made = node->GetUserTM() ? MATRIX_3X4::CreateBorrowing(node)
                                         : static_cast<MATRIX_3X4*>(MATRIX_3X4::Create());
    if (!made)
        return false;
    // Only a matrix object that borrows nothing has to be installed. This must come before the
    // next call for this node, since FindUserMatrix recognises an entry by the matrix the node
    // uses.
    if (!made->IsBorrowing())
        made->InstallOn(node);
    // Listing the matrix lets the modifier's Mark reach it, so it survives collection even after
    // the script drops its own reference while the node still uses it.
    me->AddUserMatrix(made);
    thread->result.SetObject(made);
    return true;
}

bool RemoveUserMatrix(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    qzcNode* node = me ? Selected(me, kNoNode) : nullptr;
    if (!node)
        return false;
    // The entry is looked up by the node's current user matrix, so this has to happen before the
    // matrix is set to null below. The pointer is kept first because the list no longer yields it
    // after the removal.
    if (MATRIX_3X4* entry = me->FindUserMatrix(node->GetUserTM())) {
        me->RemoveUserMatrix(node->GetUserTM());
        entry->DetachFrom(node);
    }
    // Runs without an entry as well, so a user matrix that was never handed to a script is taken
    // off the node too.
    node->SetUserTM(nullptr);
    return true;
}

// ---- shadows and materials

bool SetCastShadow(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetShadow(arguments, self, qzNODE_CAST_SHADOWS);
}

bool SetReceiveShadow(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetShadow(arguments, self, qzNODE_RECEIVE_SHADOWS);
}

bool SetMaterialColors(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    QUATERNION* ambient = ValueArgument<QUATERNION>(arguments[0]);
    QUATERNION* diffuse = ValueArgument<QUATERNION>(arguments[1]);
    QUATERNION* specular = ValueArgument<QUATERNION>(arguments[2]);
    // All three colours must be quaternions before the first one is applied, so a wrong third
    // argument cannot leave the material half changed.
    if (!ambient || !diffuse || !specular)
        return false;
    qzcMaterial* material = FirstMaterial(self);
    if (!material)
        return false;
    material->SetAmbient(ColourOf(*ambient));
    material->SetDiffuse(ColourOf(*diffuse));
    material->SetSpecular(ColourOf(*specular));
    return true;
}

bool SetMaterialTexture(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t u, v, slot;
    if (!name || !GetNumberArgument(arguments[1], u) || !GetNumberArgument(arguments[2], v) ||
        !GetNumberArgument(arguments[3], slot))
        return false;
    qzcMaterial* material = FirstMaterial(self);
    const std::string text = Latin1Of(*name);
    qzcGfx* gfx = qzGetGfxHandle();
    // An overlong name counts as an unknown texture, as does the lack of a graphics handle; both
    // end in the common refusal below, before the material is touched.
    qzcBaseTexture* texture = gfx && text.size() <= kShortName ? gfx->FindTexture(text.c_str()) : nullptr;
    if (!material || !texture || slot < 0 || slot >= kTextureSlots)
        return false;
    material->SetTexture(texture, slot);
    // The mask keeps the two lowest bits, so the number handed to the engine lies between 0 and 3:
    // 5 becomes 1 and -1 becomes 3. An odd value is folded into range, not refused.
    material->SetTextureAddressU(qzTexAddr(u & 3), slot);
    material->SetTextureAddressV(qzTexAddr(v & 3), slot);
    // The material's graphics side is released and set up again after the texture and both address
    // modes are in place, so that InitGfx works from the final settings.
    material->ReleaseGfx(1, nullptr);
    material->InitGfx(1, nullptr);
    return true;
}

bool SetMaterialOpacity(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool transparent;
    float opacity;
    if (!GetBoolean(arguments[0], transparent) || !GetFloat(arguments[1], opacity))
        return false;
    qzcMaterial* material = FirstMaterial(self);
    if (!material)
        return false;
    material->SetFlag(qzMATERIAL_TRANSPARENT, transparent ? 1 : 0);
    material->Dirty();
    material->SetOpacity(opacity);
    return true;
}

bool SetMaterialSelfIllum(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on;
    if (!GetBoolean(arguments[0], on))
        return false;
    qzcMaterial* material = FirstMaterial(self);
    if (!material)
        return false;
    // Self-illumination is a plain switch here: it sets or clears the engine's unlit flag and
    // carries no strength.
    material->SetFlag(qzMATERIAL_UNLIT, on ? 1 : 0);
    return true;
}

bool SetMaterialSrcBlendingMode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetBlend<ApplySource>(arguments, thread, self);
}

bool SetMaterialDstBlendingMode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetBlend<ApplyTarget>(arguments, thread, self);
}

bool SetMaterialBlendingOperator(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetBlend<ApplyOperator>(arguments, thread, self);
}

// ---- other node rows

bool SetZNearFar(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    float nearClip, farClip;
    if (!me || !GetFloat(arguments[0], nearClip) || !GetFloat(arguments[1], farClip))
        return false;
    qzcNode* node = Selected(me, kNoSelection);
    if (!node)
        return false;
    // The class is tested before the cast below, since the clip setters exist on the camera class.
    // Unlike the material natives, this one tells the script why it refused.
    if (!IsKind(node, qzCLASS_Camera)) {
        DebugPrint("Node isn't a camera\n");
        return false;
    }
    auto* camera = static_cast<qzcCamera*>(node);
    camera->SetClipNear(nearClip);
    camera->SetClipFar(farClip);
    return true;
}

bool GetChildren(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoSelection);
    if (!node)
        return false;
    // The names are gathered before the result list is made, so filling the list no longer reads
    // the node. A node without children gives an empty list and success.
    std::vector<std::string> names;
    CollectNames(node, names);
    LIST& list = NewResultList(thread);
    for (const std::string& name : names)
        AppendText(list, name.c_str());
    return true;
}

bool GetTextures(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = SelectedOf(self, kNoSelection);
    if (!node)
        return false;
    // The list is made before the class test, so a selected node that is no drawable object yields
    // an empty list and not a failure.
    LIST& list = NewResultList(thread);
    if (!IsKind(node, qzCLASS_Object))
        return true;
    // Duplicates are recognised by texture address, not by name. Materials with the textures A, B
    // and B, C give A, B, C; two separate textures that share a name are both listed.
    std::unordered_set<qzcBaseTexture*> met;
    const qztPtrArray<qzcMaterial>& materials = static_cast<qzcObject*>(node)->GetMaterials();
    for (int32_t m = 0; m < materials.size(); ++m) {
        if (!materials[m])
            continue;
        // The scan ends at the smaller of the two counts: 3 textures mean slots 0 to 2, and 10
        // would still mean slots 0 to 7.
        const int32_t slots = std::min(kTextureSlots, materials[m]->GetTextureCount());
        for (int32_t slot = 0; slot < slots; ++slot) {
            qzcBaseTexture* texture = materials[m]->GetTexture(slot);
            if (texture && met.insert(texture).second)
                AppendText(list, texture->GetName());
        }
    }
    return true;
}

bool InsertDummy(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    std::string name;
    bool tooLong = false;
    if (!me || !TextArgument(arguments[0]))
        return false;
    qzcNode* node = Selected(me, kNoSelection);
    if (!node || !NameArgument(arguments[0], kShortName, name, tooLong))
        return false;
    // The node changes parents below. This reference keeps it alive in case the old parent's link
    // was the last thing holding it.
    qztPtr<qzcNode> held(node);
    qztPtr<qzcNode> dummy(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    if (!dummy)
        return false;
    dummy->SetName(name.c_str());
    // The dummy must be linked to the old parent before the node moves, because afterwards
    // GetParent would return the dummy. Parent P with child N becomes P, dummy, N. The selection
    // stays on N, so SelectParent then reaches the dummy.
    if (node->GetParent())
        dummy->Link(node->GetParent());
    node->Link(dummy);
    return true;
}

bool GetAllNodesWithType(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    const STRING* type = TextArgument(arguments[0]);
    if (!me || !type)
        return false;
    uint32_t id;
    // The type words are matched against exactly these three; another text fails silently, before
    // the node list is read.
    if (type->EqualsText("Object"))
        id = qzCLASS_Object;
    else if (type->EqualsText("Light"))
        id = qzCLASS_Light;
    else if (type->EqualsText("Camera"))
        id = qzCLASS_Camera;
    else
        return false;
    // The names are copied out of the node list before the vector is allocated, so the part that
    // can move arena objects has no need of the modifier any more.
    std::vector<std::string> names;
    qztPtrArray<qzcNode>& nodes = me->Nodes();
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (IsKind(nodes[i], id))
            names.push_back(nodes[i]->GetName());
    LOCAL_ROOT root(thread, &me);
    return NewVectorResult(thread, names);
}

bool RemoveNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    const STRING* name = TextArgument(arguments[0]);
    if (!me || !name)
        return false;
    qzcNode* node = me->FindScene(*name);
    if (!node) {
        DebugPrint("Node doesn't exist\n");
        return false;
    }
    // This may drop the last reference to the node, so `node` must not be used after it.
    me->RemoveNode(node);
    // Nothing selected (also when the selection was removed): no result.
    thread->result.Clear();
    // The result names the remaining selection, not the removed node: with A selected, removing B
    // returns A, while removing A returns nothing.
    if (me->Selected())
        ResultName(thread, me->Selected()->GetName());
    return true;
}

bool CreateObject(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    std::string name;
    bool tooLong = false;
    if (!me || !TextArgument(arguments[0]) || !NameArgument(arguments[0], kShortName, name, tooLong))
        return false;
    qztPtr<qzcObject> object(static_cast<qzcObject*>(qzCreate(qzCLASS_Object)));
    qztPtr<qzcMaterial> material(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST1)));
    // Both objects sit in counted pointers, so if only one could be created it is released on this
    // return.
    if (!object || !material)
        return false;
    object->SetName(name.c_str());
    material->SetFlag(32 | 1 | 2 | 128, 0);
    material->SetOpacity(0.1f);
    material->Dirty();
    material->InitGfx(1, nullptr);
    object->GetMaterials().add(material);
    // The modifier's list keeps the object alive once the local pointers go. The object is neither
    // selected nor added to the node list here.
    me->AddCreatedObject(object);
    return true;
}

bool LoadAScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    std::string file;
    const STRING* name = TextArgument(arguments[1]);
    // The order of the chain matters: DataNameArgument fills `file`, and only a good result lets
    // the load run. The modifier's LoadAScene prints the reason itself when it fails.
    return me && name &&
           DataNameArgument(arguments[0], "_LoadAScene", 0, NODE_MODIFIER::kMaxFileName, file) ==
               NAME_ARGUMENT::kGood &&
           me->LoadAScene(file, Latin1Of(*name));
}

bool NewInstance(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    std::string name;
    bool tooLong = false;
    const STRING* sceneName = TextArgument(arguments[0]);
    // Only the new instance's name is held to a length, since it is the one given to a node; the
    // scene name just serves to find a loaded template.
    if (!me || !sceneName || !TextArgument(arguments[1]) || !NameArgument(arguments[1], kLongName, name, tooLong))
        return false;
    return me->NewInstance(Latin1Of(*sceneName), name);
}

bool RayCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    POINT_3* origin = ValueArgument<POINT_3>(arguments[0]);
    POINT_3* direction = ValueArgument<POINT_3>(arguments[1]);
    if (!me || !origin || !direction)
        return false;
    float t;
    // `t` starts without a value and is read only after a hit. A miss is no error: the call
    // succeeds and writes no result.
    qzcNode* entry = RayCastNodes(*me, origin->Get(), direction->Get(), t);
    if (!entry)
        return true;
    // The name is copied before the vector is allocated. The script receives two elements, the
    // node's name and then `t`.
    const std::vector<std::string> names = {entry->GetName()};
    LOCAL_ROOT root(thread, &me);
    return NewVectorResult(thread, names, &t);
}

bool LinkParticleEmitter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PARTICLE_EMITTER* emitter = value_natives::Argument<PARTICLE_EMITTER>(arguments[0]);
    // The modifier and the emitter are checked before the selection, so a wrong argument fails
    // without the missing-selection message.
    if (!Me(self) || !emitter)
        return false;
    qzcNode* node = SelectedOf(self, kNoSelection);
    // The script object can exist without an engine emitter behind it, and then there is nothing
    // to link.
    if (!node || !emitter->Emitter())
        return false;
    emitter->Emitter()->Link(node);
    thread->result.Clear();
    return true;
}

bool SetDynamicMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    NODE_MODIFIER* me = Me(self);
    DYNAMIC_MESH* mesh = value_natives::Argument<DYNAMIC_MESH>(arguments[0]);
    // A mesh object with no engine mesh behind it is refused here, before the drawable object
    // gives up its graphics resources.
    if (!me || !mesh || !mesh->Mesh())
        return false;
    qzcObject* object = SelectedObject(me);
    if (!object)
        return false;
    // The order counts: the resources belonging to the old mesh are released while it is still
    // attached, then the mesh is exchanged, and InitGfx sets the object up for the new one.
    object->ReleaseGfx(1, nullptr);
    object->SetMesh(mesh->Mesh());
    object->InitGfx(1, nullptr);
    thread->result.Clear();
    return true;
}

} // namespace node_modifier_natives
