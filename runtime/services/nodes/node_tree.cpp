// Node-tree save streams (see node_tree.h): the writer, the reader that
// checks a whole node tree into records, and the step that applies them.
#include "runtime/services/nodes/node_tree.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/files/io.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/values/script_value.h"

namespace {

constexpr uint32_t kTagNode = MakeTag('N', 'O', 'D', 'E');
constexpr uint32_t kTagScene = MakeTag('S', 'C', 'N', 'E');
constexpr uint32_t kTagParent = MakeTag('Y', 'P', 'A', 'R');
constexpr uint32_t kTagNoParent = MakeTag('N', 'P', 'A', 'R');
constexpr uint32_t kTagMaterial = MakeTag('Y', 'M', 'A', 'T');
constexpr uint32_t kTagNoMaterial = MakeTag('N', 'M', 'A', 'T');
constexpr uint32_t kTagTexture = MakeTag('T', 'E', 'X', 'T');

// Longest string a reader takes, its 0 byte included.
constexpr uint32_t kMaxString = 260;

// ------------------------------------------------------------ writing

// The name's bytes and a 0; a name the reader would refuse is cut to fit
// and answers false.
bool WriteName(IO& io, const char* name)
{
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    if (length < kMaxString)
        return io.WriteString(name);
    const std::string cut(name, kMaxString - 1);
    io.WriteString(cut.c_str());
    return false;
}

bool WriteColour(IO& io, const qzsColor32& colour)
{
    bool good = io.WriteFloat(colour.a);
    good = io.WriteFloat(colour.r) && good;
    good = io.WriteFloat(colour.g) && good;
    return io.WriteFloat(colour.b) && good;
}

bool WriteMaterial(IO& io, qzcMaterial& material)
{
    bool good = io.WriteULong(kTagMaterial);
    good = WriteName(io, material.GetName()) && good;
    good = WriteColour(io, material.GetAmbient()) && good;
    good = WriteColour(io, material.GetDiffuse()) && good;
    good = WriteColour(io, material.GetSpecular()) && good;
    good = io.WriteULong(material.GetFlags().getField(0xFFFFFFFFu)) && good;
    good = io.WriteULong(uint32_t(material.GetBlendingOperator())) && good;
    good = io.WriteFloat(material.GetGlossiness()) && good;
    good = io.WriteFloat(material.GetOpacity()) && good;
    good = io.WriteFloat(material.GetPunchThroughBias()) && good;
    good = io.WriteFloat(material.GetSpecularLevel()) && good;
    good = io.WriteULong(material.IsLit() ? 1 : 0) && good;
    good = io.WriteULong(material.IsSorted() ? 1 : 0) && good;
    good = io.WriteULong(material.IsTransparent() ? 1 : 0) && good;
    good = io.WriteULong(material.IsTwoSided() ? 1 : 0) && good;
    for (int32_t slot = 0; slot < MaterialSlotCount(material); ++slot) {
        qzcBaseTexture* texture = material.GetTexture(slot);
        if (!texture)
            continue;
        good = io.WriteULong(kTagTexture) && good;
        good = io.WriteUChar(uint8_t(slot)) && good;
        good = WriteName(io, texture->GetName()) && good;
        good = io.WriteULong(uint32_t(material.GetTextureAddressU(slot))) && good;
        good = io.WriteULong(uint32_t(material.GetTextureAddressV(slot))) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

bool WriteNode(IO& io, qzcNode& node, qzcNode* sceneRoot, const std::unordered_set<const qzcNode*>& listed)
{
    bool good = io.WriteULong(kTagNode);
    good = WriteName(io, node.GetName()) && good;
    good = WriteMatrix3x4(io, node.GetXformTM()) && good;
    good = io.WriteULong(node.GetFlags().getField(0xFFFFFFFFu)) && good;

    qzcNode* parent = node.GetParent();
    if (sceneRoot && parent == sceneRoot) {
        good = io.WriteULong(kTagScene) && good;
    } else if (parent && listed.count(parent)) {
        good = io.WriteULong(kTagParent) && good;
        good = WriteName(io, parent->GetName()) && good;
    } else {
        good = io.WriteULong(kTagNoParent) && good;
    }

    if (IsDrawableObject(&node)) {
        const qztPtrArray<qzcMaterial>& materials = static_cast<qzcObject&>(node).GetMaterials();
        for (int32_t i = 0; i < materials.size(); ++i)
            if (materials[i])
                good = WriteMaterial(io, *materials[i]) && good;
    } else {
        good = io.WriteULong(kTagNoMaterial) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

// ------------------------------------------------------------ reading

struct TEXTURE_RECORD {
    uint8_t slot = 0;
    std::string name;
    uint32_t addressU = 0;
    uint32_t addressV = 0;
};

struct MATERIAL_RECORD {
    std::string name;
    qzsColor32 ambient, diffuse, specular;
    uint32_t flags = 0;
    uint32_t blendOperator = 0;
    float glossiness = 0.0f;
    float opacity = 0.0f;
    float bias = 0.0f;
    float specularLevel = 0.0f;
    uint32_t lit = 0, sorted = 0, transparent = 0, twoSided = 0;
    std::vector<TEXTURE_RECORD> textures;
};

// One tag of a node record with what it carries: the parent's name of
// 'YPAR', the material of 'YMAT'.
struct NODE_STEP {
    uint32_t tag = 0;
    std::string parent;
    MATERIAL_RECORD material;
};

struct NODE_RECORD {
    std::string name;
    qzsMatrix3x4 matrix{1.0f};
    uint32_t flags = 0;
    std::vector<NODE_STEP> steps;
};

// Reads and checks a whole node tree; the first broken rule ends it with
// its message.
class NODE_TREE_READER {
public:
    NODE_TREE_READER(IO& io, const qztPtrArray<qzcNode>& nodes) : m_io(io), m_nodes(nodes) {}

    bool Read(std::vector<NODE_RECORD>& records)
    {
        return ReadRecords(kTagNode, [&] {
            records.emplace_back();
            return ReadNode(records.back());
        });
    }

    const std::string& Message() const { return m_message; }

private:
    bool ReadNode(NODE_RECORD& node)
    {
        if (!ReadName(node.name) || !Check(ReadMatrix3x4(m_io, node.matrix)) || !Check(m_io.ReadULong(node.flags)))
            return false;
        // A name not listed gets a new drawable object.
        qzcNode* listed = FindNodeInList(node.name.c_str(), m_nodes);
        const bool drawable = !listed || IsDrawableObject(listed);
        uint32_t tag;
        while (ReadTag(tag)) {
            if (tag == kTagEnd)
                return true;
            NODE_STEP step;
            step.tag = tag;
            if (tag == kTagParent) {
                if (!ReadName(step.parent))
                    return false;
            } else if (tag == kTagMaterial) {
                if (!drawable)
                    return Fail("a material record for \"" + node.name + "\", which is not a drawable object");
                if (!ReadMaterial(step.material))
                    return false;
            } else if (tag != kTagScene && tag != kTagNoParent && tag != kTagNoMaterial) {
                return Unexpected(tag);
            }
            node.steps.push_back(std::move(step));
        }
        return false;
    }

    bool ReadMaterial(MATERIAL_RECORD& material)
    {
        if (!ReadName(material.name) || !ReadColour(material.ambient) || !ReadColour(material.diffuse) ||
            !ReadColour(material.specular) || !Check(m_io.ReadULong(material.flags)) ||
            !Check(m_io.ReadULong(material.blendOperator)) || !Check(m_io.ReadFloat(material.glossiness)) ||
            !Check(m_io.ReadFloat(material.opacity)) || !Check(m_io.ReadFloat(material.bias)) ||
            !Check(m_io.ReadFloat(material.specularLevel)) || !Check(m_io.ReadULong(material.lit)) ||
            !Check(m_io.ReadULong(material.sorted)) || !Check(m_io.ReadULong(material.transparent)) ||
            !Check(m_io.ReadULong(material.twoSided)))
            return false;
        if (material.blendOperator < qzBLENDOP_ADD || material.blendOperator > qzBLENDOP_MAX)
            return Fail("blend operator " + std::to_string(material.blendOperator) + " out of range");
        return ReadRecords(kTagTexture, [&] {
            TEXTURE_RECORD texture;
            if (!Check(m_io.ReadUChar(texture.slot)) || !ReadName(texture.name) ||
                !Check(m_io.ReadULong(texture.addressU)) || !Check(m_io.ReadULong(texture.addressV)))
                return false;
            if (!IsAddressMode(texture.addressU) || !IsAddressMode(texture.addressV))
                return Fail("texture address mode out of range");
            material.textures.push_back(std::move(texture));
            return true;
        });
    }

    // Records of the one tag, each read by readOne, until 'END_'.
    template <class READ_ONE>
    bool ReadRecords(uint32_t recordTag, READ_ONE readOne)
    {
        uint32_t tag;
        while (ReadTag(tag)) {
            if (tag == kTagEnd)
                return true;
            if (tag != recordTag)
                return Unexpected(tag);
            if (!readOne())
                return false;
        }
        return false;
    }

    static bool IsAddressMode(uint32_t mode) { return mode >= qzTEXADDR_WRAP && mode <= qzTEXADDR_MIRRORONCE; }

    bool ReadColour(qzsColor32& colour)
    {
        return Check(m_io.ReadFloat(colour.a)) && Check(m_io.ReadFloat(colour.r)) &&
               Check(m_io.ReadFloat(colour.g)) && Check(m_io.ReadFloat(colour.b));
    }

    bool ReadName(std::string& name)
    {
        char buffer[kMaxString];
        const uint32_t start = m_io.Tell();
        if (!m_io.ReadString(buffer, kMaxString))
            return m_io.Tell() - start < kMaxString ? Check(false)
                                                    : Fail("a name that does not end within " +
                                                           std::to_string(kMaxString) + " bytes");
        name = buffer;
        return true;
    }

    bool ReadTag(uint32_t& tag) { return Check(m_io.ReadULong(tag)); }

    bool Check(bool read) { return read || Fail("the stream ends inside a record"); }

    bool Unexpected(uint32_t tag)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%08" PRIX32, tag);
        return Fail(std::string("an unexpected tag ") + text);
    }

    bool Fail(const std::string& what)
    {
        if (m_message.empty())
            m_message = what + " at byte " + std::to_string(m_io.Tell());
        return false;
    }

    IO& m_io;
    const qztPtrArray<qzcNode>& m_nodes;
    std::string m_message;
};

// ------------------------------------------------------------ applying

void ApplyMaterial(qzcMaterial& material, const MATERIAL_RECORD& record)
{
    material.SetAmbient(record.ambient);
    material.SetDiffuse(record.diffuse);
    material.SetSpecular(record.specular);
    material.SetFlags(qzFlags(record.flags));
    material.SetBlendingOperator(qzBlendingOperator(record.blendOperator));
    material.SetGlossiness(record.glossiness);
    material.SetOpacity(record.opacity);
    material.SetSpecularLevel(record.specularLevel);
    material.SetPunchThroughBias(record.bias);
    material.SetFlag(qzMATERIAL_UNLIT, record.lit == 0);
    material.SetFlag(qzMATERIAL_SORTED, record.sorted != 0);
    material.SetFlag(qzMATERIAL_TRANSPARENT, record.transparent != 0);
    material.SetFlag(qzMATERIAL_TWO_SIDED, record.twoSided != 0);
    material.Dirty();

    qzcGfx* gfx = qzGetGfxHandle();
    for (const TEXTURE_RECORD& texture : record.textures) {
        // A slot the material does not have would land in another slot.
        if (texture.slot >= MaterialSlotCount(material))
            continue;
        // A texture the renderer does not know leaves the slot's own.
        if (qzcBaseTexture* found = gfx ? gfx->FindTexture(texture.name.c_str()) : nullptr)
            material.SetTexture(found, texture.slot);
        material.SetTextureAddressU(qzTexAddr(texture.addressU), texture.slot);
        material.SetTextureAddressV(qzTexAddr(texture.addressV), texture.slot);
    }
}

// Applies the record to its node and answers that node (a node made here
// lives while the answer is held).
qztPtr<qzcNode> ApplyNode(const NODE_RECORD& record, const qztPtrArray<qzcNode>& nodes, qzcNode* sceneRoot)
{
    qztPtr<qzcNode> node = FindNodeInList(record.name.c_str(), nodes);
    if (!node) {
        node = static_cast<qzcNode*>(qzCreate(qzCLASS_Object));
        if (!node)
            return node;
        node->SetName(record.name.c_str());
    }
    qzsMatrix3x4 local = node->GetXformTM();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            local.m[r][c] = record.matrix.m[r][c];
    node->SetXformTM(local);
    // No animation may override the matrix the stream restores.
    node->SetPRS(nullptr);
    node->SetFlags(qzFlags(record.flags));

    for (const NODE_STEP& step : record.steps) {
        if (step.tag == kTagScene) {
            if (sceneRoot)
                node->Link(sceneRoot);
        } else if (step.tag == kTagParent) {
            if (qzcNode* parent = FindNodeInList(step.parent.c_str(), nodes))
                node->Link(parent);
        } else if (step.tag == kTagNoParent) {
            node->Unlink();
        } else if (step.tag == kTagMaterial) {
            // A material of another name only absorbed the record.
            auto* object = static_cast<qzcObject*>(node.get());
            if (qzcMaterial* material = FindMaterialByName(object, step.material.name.c_str()))
                ApplyMaterial(*material, step.material);
        }
    }
    return node;
}

// Whether updating the scene root would change nothing of its own (no
// dirty matrix, user matrix or controller): its children's updates are
// then all an update of the whole scene does to them.
bool RootStandsStill(qzcNode& root)
{
    return !root.GetStates().isEnable(qzNODE_STATE_DIRTY) && !root.GetUserTM() && !root.GetPRS() &&
           root.GetControlList().size() == 0;
}

// The final update of a load: the scene root, then each of its children
// again. A scene holds many characters and objects that each load a node
// tree, so updating the whole scene for each would make a save's load grow
// with the square of them. When the root stands still, only the children
// of the root that hold an applied node are updated, in the same two
// passes: every applied node comes out as the whole update would leave it,
// and the rest of the scene is left to the next frame's update. Any other
// case (the root applied or moving, an applied node under a scene other
// than the root) updates the whole scene.
void UpdateApplied(qzcNode& root, const std::vector<qztPtr<qzcNode>>& applied)
{
    std::vector<qzcNode*> tops;
    std::unordered_set<const qzcNode*> seen;
    bool whole = !RootStandsStill(root);
    for (size_t i = 0; i < applied.size() && !whole; ++i) {
        qzcNode* top = applied[i].get();
        while (top && top != &root && top->GetParent() && top->GetParent() != &root)
            top = top->GetParent();
        if (top == &root)
            whole = true;
        else if (top->GetParent() == &root && seen.insert(top).second)
            tops.push_back(top);
        else if (!top->GetParent() && qzIsKindOf(top->Class(), qzCLASS_Scene))
            whole = true;  // possibly one of the root's own scenes
        // A node hanging nowhere is out of the root's update either way.
    }
    if (whole) {
        root.Update(0);
        for (int32_t i = 0; i < root.GetChildCount(); ++i)
            UpdateNodeTree(root.GetChild(i));
        return;
    }
    for (qzcNode* top : tops)
        top->Update(0);
    for (qzcNode* top : tops)
        UpdateNodeTree(top);
}

} // namespace

bool SaveNodeTree(IO& io, const qztPtrArray<qzcNode>& nodes, qzcNode* sceneRoot)
{
    const std::unordered_set<const qzcNode*> listed(nodes.data(), nodes.data() + nodes.size());
    bool good = true;
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i])
            good = WriteNode(io, *nodes[i], sceneRoot, listed) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool LoadNodeTree(IO& io, const qztPtrArray<qzcNode>& nodes, qzcNode* sceneRoot)
{
    std::vector<NODE_RECORD> records;
    NODE_TREE_READER reader(io, nodes);
    if (!reader.Read(records)) {
        DebugPrint(("LoadNodeTree -> damaged node tree, nothing restored: " + reader.Message() + "\n").c_str());
        return false;
    }
    // The nodes are held until the update: one made here and linked nowhere
    // goes with the last reference.
    std::vector<qztPtr<qzcNode>> applied;
    applied.reserve(records.size());
    for (const NODE_RECORD& record : records)
        if (qztPtr<qzcNode> node = ApplyNode(record, nodes, sceneRoot))
            applied.push_back(node);
    if (sceneRoot)
        UpdateApplied(*sceneRoot, applied);
    return true;
}
