// Node, material and texture search over engine scene trees, listing by
// prefix, and node descriptions for the editor.
#include "runtime/services/nodes/node_search.h"

#include <unordered_set>

#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "runtime/script/values/script_value.h"

namespace {

// Calls visit(node) for the node and every node below it, node before its
// children; stops when visit answers false, and answers false then.
template <class VISIT>
bool Walk(qzcBaseNode* node, VISIT& visit)
{
    // A missing node answers true, which means "go on": false is kept for a visit that asked to
    // stop, and would end the walk for the siblings too.
    if (!node)
        return true;
    if (!visit(node))
        return false;
    // A false from any child is passed straight up through every level, so one visit can end the
    // whole walk.
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        if (!Walk(node->GetChild(i), visit))
            return false;
    return true;
}

// Calls visit(material) for every material of the tree's drawable
// objects, in walk order and list order; stops when visit answers false.
template <class VISIT>
void WalkMaterials(qzcBaseNode* node, VISIT visit)
{
    auto eachObject = [&](qzcBaseNode* n) {
        // This test must come before the cast below, which is valid only for nodes of the object
        // class. Other nodes answer true, so their children are still walked.
        if (!IsDrawableObject(n))
            return true;
        const qztPtrArray<qzcMaterial>& materials = static_cast<qzcObject*>(n)->GetMaterials();
        // Null entries are skipped, so visitors need no check of their own. A material shared by
        // two objects is visited twice; visitors that must handle it once keep a set.
        for (int32_t i = 0; i < materials.size(); ++i)
            if (materials[i] && !visit(materials[i]))
                return false;
        return true;
    };
    // The answer of Walk is dropped, since callers learn the result through the variables their
    // visitor captures.
    Walk(node, eachObject);
}

// A null name is replaced before the comparison, so callers can pass GetName() unchecked.
bool NameEquals(const char* name, const STRING& text) { return text.EqualsText(name ? name : ""); }

// Gathers an object once: the set remembers what the array holds.
void AddOnce(qzcNamable* object, qztArray<qzcNamable*>& out, std::unordered_set<const qzcNamable*>& seen)
{
    // The second member of the insert result is true only for an object that was not in the set,
    // so the array keeps the order of first discovery.
    if (seen.insert(object).second)
        out.add(object);
}

// Adds one item per object, in array order, including objects without a name, so the new items
// match the array one for one.
void AppendNames(const qztArray<qzcNamable*>& objects, LIST& out)
{
    for (int32_t i = 0; i < objects.size(); ++i) {
        const STRING name(objects[i]->GetName() ? objects[i]->GetName() : "");
        SCRIPT_VALUE item;
        item.SetStringCopy(&name);
        out.AddLast(item);
    }
}

} // namespace

int32_t MaterialSlotCount(const qzcMaterial& material)
{
    // Bounds the slot loops below: a negative count becomes 0 and a count above kMaterialSlots is
    // cut to it.
    const int32_t count = material.GetTextureCount();
    return count < 0 ? 0 : count > kMaterialSlots ? kMaterialSlots : count;
}

bool IsDrawableObject(const qzcBaseNode* node) { return node && qzIsKindOf(node->Class(), qzCLASS_Object); }

qzcBaseNode* FindNodeByName(qzcBaseNode* node, const STRING& name)
{
    qzcBaseNode* found = nullptr;
    auto match = [&](qzcBaseNode* n) {
        if (NameEquals(n->GetName(), name))
            found = n;
        // Answers false once a node is found, which ends the walk. As parents come before their
        // children, the first match in that order wins when names repeat.
        return !found;
    };
    Walk(node, match);
    return found;
}

void UpdateNodeTree(qzcBaseNode* node)
{
    // Only the given node is updated from here; reaching the nodes below it is left to its own
    // Update.
    if (node)
        node->Update(0);
}

qzcMaterial* FindMaterialByName(qzcObject* object, const STRING& name)
{
    if (!object)
        return nullptr;
    // Searches this one object's list, first match first; FindMaterialInTree covers the objects of
    // a whole tree.
    const qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
    for (int32_t i = 0; i < materials.size(); ++i)
        if (materials[i] && NameEquals(materials[i]->GetName(), name))
            return materials[i];
    return nullptr;
}

qzcMaterial* FindMaterialByName(qzcObject* object, const char* name)
{
    return object ? FindNodeInList(name, object->GetMaterials()) : nullptr;
}

qzcMaterial* FindMaterialInTree(qzcBaseNode* node, const STRING& name)
{
    qzcMaterial* found = nullptr;
    WalkMaterials(node, [&](qzcMaterial* material) {
        if (NameEquals(material->GetName(), name))
            found = material;
        return !found;
    });
    return found;
}

void ReplaceTextureInTree(qzcBaseNode* node, const STRING& name, qzcBaseTexture* texture)
{
    WalkMaterials(node, [&](qzcMaterial* material) {
        // There is no early stop, as the same texture name may stand in several slots and
        // materials. Empty slots are passed over and never filled.
        for (int32_t slot = 0; slot < MaterialSlotCount(*material); ++slot) {
            qzcBaseTexture* old = material->GetTexture(slot);
            if (old && NameEquals(old->GetName(), name))
                material->SetTexture(texture, slot);
        }
        return true;
    });
}

bool NameHasPrefix(const char* name, const STRING& prefix)
{
    return prefix.IsPrefixOf(name ? name : "", prefix.GetLength());
}

void CollectNodesByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out)
{
    // No set of seen objects is kept here, unlike for materials and textures, which several
    // objects can share.
    auto gather = [&](qzcBaseNode* n) {
        if (NameHasPrefix(n->GetName(), prefix))
            out.add(n);
        return true;
    };
    Walk(node, gather);
}

void CollectMaterialsByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out)
{
    // The set starts with what the array already holds, so collecting from several trees into one
    // array adds a shared material once.
    std::unordered_set<const qzcNamable*> seen(out.begin(), out.end());
    WalkMaterials(node, [&](qzcMaterial* material) {
        if (NameHasPrefix(material->GetName(), prefix))
            AddOnce(material, out, seen);
        return true;
    });
}

void CollectTexturesByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out)
{
    std::unordered_set<const qzcNamable*> seen(out.begin(), out.end());
    std::unordered_set<const qzcMaterial*> materialsSeen;
    WalkMaterials(node, [&](qzcMaterial* material) {
        // A material met again is skipped before its slots are read. This only saves work: the
        // other set is what keeps a texture used by two different materials from being added
        // twice.
        if (!materialsSeen.insert(material).second)
            return true;
        for (int32_t slot = 0; slot < MaterialSlotCount(*material); ++slot) {
            qzcBaseTexture* texture = material->GetTexture(slot);
            if (texture && NameHasPrefix(texture->GetName(), prefix))
                AddOnce(texture, out, seen);
        }
        return true;
    });
}

void ListNodesByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out)
{
    qztArray<qzcNamable*> found;
    CollectNodesByPrefix(node, prefix, found);
    AppendNames(found, out);
}

void ListMaterialsByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out)
{
    // Duplicates are removed by object, not by name: two different materials with the same name
    // give two items in the list.
    qztArray<qzcNamable*> found;
    CollectMaterialsByPrefix(node, prefix, found);
    AppendNames(found, out);
}

void ListTexturesByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out)
{
    qztArray<qzcNamable*> found;
    CollectTexturesByPrefix(node, prefix, found);
    AppendNames(found, out);
}

// A browse callback that appends one line per node to the STRING passed in info->user. It answers
// "continue" even when it has nothing to write, so one incomplete entry does not end the browse.
qzFlags DescribeNodeLine(qzsNodeInfo* info)
{
    auto* out = static_cast<STRING*>(info->user);
    qzcBaseNode* node = info->node;
    if (!out || !node)
        return qzFlags(qzBROWSE_CONTINUE);
    out->AppendUtf8("NODE \"");
    out->AppendUtf8(node->GetName() ? node->GetName() : "");
    out->AppendUtf8("\" ");
    if (qzcNode* parent = node->GetParent()) {
        out->AppendUtf8("PARENT \"");
        out->AppendUtf8(parent->GetName() ? parent->GetName() : "");
        out->AppendUtf8("\" ");
    }
    // The part before already ends in a space, so two spaces stand before the position, as in:
    // NODE "a" PARENT "b"  1 2 3, numbers shortened.
    out->AppendUtf8(" ");
    qzsPoint3f position(0.0f, 0.0f, 0.0f);
    // The class is checked before the cast; a node of another kind has no position to read here
    // and is written with zeros.
    if (qzIsKindOf(node->Class(), qzCLASS_Node))
        position = static_cast<qzcNode*>(node)->GetObjectTM().o();
    out->AppendFloat(position.x);
    out->AppendUtf8(" ");
    out->AppendFloat(position.y);
    out->AppendUtf8(" ");
    out->AppendFloat(position.z);
    out->AppendUtf8("\n");
    return qzFlags(qzBROWSE_CONTINUE);
}
