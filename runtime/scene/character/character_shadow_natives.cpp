// The constraint and shadow rows of the "Character" table: the position
// and rotation constraints the update applies each frame, the skin's user
// matrix, the shadow flags of its drawable objects and the shadow decal
// (pastille) under the skin's root.
//
// What always holds: a drawable object is a node of class 12 (qzcObject)
// or derived; flag bit 2 casts shadows, bit 3 receives them; the character
// keeps at most one pastille, made on first use; the user-matrix row needs
// the character's body. Main thread.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/node_modifier.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

constexpr uint32_t kCastsShadow = 4;
constexpr uint32_t kReceivesShadow = 8;
constexpr uint32_t kMaxTextureName = 256;
constexpr const char* kNoConstraintNode = "Node doesn't exist!!!!\n";

bool IsDrawable(const qzcNode* node) { return node && qzIsKindOf(node->Class(), qzCLASS_Object); }

// The drawable objects of the skin, in the node modifier's order.
template <class VISIT>
void ForEachDrawable(PLAYER& character, VISIT visit)
{
    if (!character.nodeModifier || !character.rootNode)
        return;
    qztPtrArray<qzcNode>& nodes = character.nodeModifier->Nodes();
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (IsDrawable(nodes[i]))
            visit(*nodes[i]);
}

// Rows 200 and 201: one flag of a drawable node by name.
bool SetNodeShadowFlag(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, uint32_t flag, const char* missing)
{
    std::string name;
    if (!NameArgument(arguments[0], name) || arguments[1].type != TYPE_BOOLEAN)
        return false;
    qzcNode* node = CharacterOf(self)->FindNode(name.c_str());
    if (!node) {
        DebugPrint((missing + name + "\n").c_str());
        return false;
    }
    if (!IsDrawable(node)) {
        DebugPrint(("No node with name:" + name + "isn't an object!!!\n").c_str());
        return false;
    }
    node->SetFlag(flag, arguments[1].GetBoolean() ? 1 : 0);
    return true;
}

qzcPastille* Pastille(PLAYER& character)
{
    if (!character.pastille) {
        character.pastille = static_cast<qzcPastille*>(qzCreate(qzCLASS_Pastille));
        character.pastille->InitGfx(1, nullptr);
    }
    return character.pastille.get();
}

// A script's nil arrives as the nil type; a call from the host may leave
// the argument unset: both mean nil.
bool IsNil(const SCRIPT_VALUE& value) { return value.type == TYPE_NIL || value.type == TYPE_NONE; }

// Rows 216 and 217: nil, or a node and a "Point3". Answers whether the
// arguments were read; `node` stays null for nil.
bool ConstraintArguments(PLAYER& character, SCRIPT_VALUE* arguments, qzcNode*& node, qzsPoint3f& point)
{
    node = nullptr;
    if (IsNil(arguments[0]))
        return true;
    std::string name;
    auto* value = static_cast<POINT_3*>(ObjectArgument(arguments[1], POINT_3::Registration()));
    if (!NameArgument(arguments[0], name) || !value)
        return false;
    node = character.FindNode(name.c_str());
    if (!node) {
        DebugPrint(kNoConstraintNode);
        return false;
    }
    point = value->Get();
    return true;
}

void StorePoint(float (&out)[3], const qzsPoint3f& point)
{
    out[0] = point.x;
    out[1] = point.y;
    out[2] = point.z;
}

} // namespace

bool SetReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    const int32_t on = arguments[0].GetBoolean() ? 1 : 0;
    ForEachDrawable(*CharacterOf(self), [on](qzcNode& node) { node.SetFlag(kReceivesShadow, on); });
    return true;
}

bool SetCastShadow(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    PLAYER* character = CharacterOf(self);
    bool drawable = false;
    ForEachDrawable(*character, [&drawable](qzcNode&) { drawable = true; });
    if (drawable)
        character->rootNode->PropagateFlag(kCastsShadow, arguments[0].GetBoolean() ? 1 : 0);
    return true;
}

bool SetPastilleActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    PLAYER* character = CharacterOf(self);
    qzcPastille* pastille = Pastille(*character);
    if (!arguments[0].GetBoolean()) {
        pastille->Unlink();
        return true;
    }
    if (!character->rootNode)
        return false;
    pastille->Link(character->rootNode.get());
    return true;
}

bool SetPastilleProperties(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float radius;
    float length;
    std::string name;
    if (!FloatArgument(arguments[0], radius) || !FloatArgument(arguments[1], length) ||
        !NameArgument(arguments[2], name))
        return false;
    if (name.size() > kMaxTextureName)
        name.resize(kMaxTextureName);
    qzcPastille* pastille = Pastille(*CharacterOf(self));
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    texture->SetName(name.c_str());
    pastille->SetTexture(texture);
    pastille->SetRadius(radius);
    pastille->SetLength(length);
    pastille->InitGfx(1, nullptr);
    return true;
}

bool SetNodeReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetNodeShadowFlag(arguments, self, kReceivesShadow, "No node with name:");
}

bool SetNodeCastShadow(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetNodeShadowFlag(arguments, self, kCastsShadow, "No node with name :");
}

bool GetAllCastShadowsNodes(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LIST& result = core_natives::NewResultList(thread);
    ForEachDrawable(*CharacterOf(self), [&result](qzcNode& node) {
        if (node.IsFlagEnable(kCastsShadow))
            core_natives::AppendText(result, node.GetName() ? node.GetName() : "");
    });
    return true;
}

bool SetConstraintPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    qzcNode* node;
    qzsPoint3f point;
    if (!ConstraintArguments(*character, arguments, node, point))
        return false;
    character->positionConstraintNode = node;
    if (node)
        StorePoint(character->positionConstraintPoint, point);
    return true;
}

bool SetConstraintRotation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    int32_t mode = 0;
    if (!IsNil(arguments[0]) && !GetNumberArgument(arguments[2], mode))
        return false;
    qzcNode* node;
    qzsPoint3f angles;
    if (!ConstraintArguments(*character, arguments, node, angles))
        return false;
    character->rotationConstraintNode = node;
    if (node) {
        StorePoint(character->rotationConstraintAngles, angles);
        character->rotationConstraintMode = uint8_t(mode);
    }
    return true;
}

bool GetConstraintPositionNode(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcNode* node = CharacterOf(self)->positionConstraintNode.get();
    thread->result.Clear();
    if (node)
        core_natives::NewResultText(thread).AppendUtf8(node->GetName() ? node->GetName() : "");
    return true;
}

bool SetUserMatrixActive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    if (arguments[0].type != TYPE_BOOLEAN || !character->GetBody())
        return false;
    character->SetUserMatrixActive(arguments[0].GetBoolean());
    return true;
}

} // namespace character_natives
