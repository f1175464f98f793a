// The level's mesh files and named nodes: loading a file as the level's
// mesh (or adding one, grafting its new branches onto the nodes of the same
// names), removing a file, the registry of named nodes with its "Node
// doublon" rule, the first file's "static" node handed to the scene's
// physics world, and the node operations the node natives work through.
//
// What always holds: mesh and map files are read from the data root's
// "/EXTDataLevel/" folder through the game engine's file loader; the
// registry keeps the first node of each name; a node name longer than
// LEVEL::kMaxNameBytes is never registered; every list holds its nodes
// counted; while a file's nodes are registered, the registry's name index
// (NODE_NAME_INDEX) answers every look-up exactly as a walk of the registry
// would, so a load costs the same per node however large the file. Main
// thread only.
#include <cstring>
#include <string>
#include <unordered_set>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/node_modifier.h"
#include "runtime/level/node_name_index.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"

namespace {

constexpr uint32_t kClassTorvaloScene = 0x400;

using level_natives::IsKind;

std::string DataPath(const char* name)
{
    return std::string(GetDataRoot()) + "/EXTDataLevel/" + name;
}

std::string Utf8(const STRING& text) { return std::string(text.ToUtf8().get()); }

struct WALK {
    LEVEL* level;
    MESH_RECORD* record;
};

qzFlags RegisterCallback(qzsNodeInfo* info)
{
    auto* walk = static_cast<WALK*>(info->user);
    walk->level->RegisterMeshNode(info->node, walk->record);
    return qzFlags(qzBROWSE_CONTINUE);
}

void Walk(LEVEL* level, qzcBaseNode* top, MESH_RECORD* record)
{
    WALK walk{level, record};
    qzsNodeInfo info{nullptr, RegisterCallback, &walk};
    top->Browse(&info);
}

// A tile-map file in a tile-map scene: its renderer data opened and every
// block of its list added, counted, to the scene's own list (the tiles of
// the scene's map name blocks by index).
void AdoptTileBlocks(qzcScene* loaded, qzcScene* engineScene)
{
    loaded->InitGfx(1, nullptr);
    auto* from = static_cast<qzcTorvaloScene*>(loaded);
    auto* to = static_cast<qzcTorvaloScene*>(engineScene);
    for (int32_t i = 0; i < from->GetBlockCount(); ++i)
        to->AddBlock(from->GetBlock(i));
}

// A node list that takes each node once (the list's addOnce), its
// members kept in a set so that a file of many top nodes adds each in
// constant time. The nodes offered are the children of one parent, each
// offered once, so only the list's members from before can be met again:
// the set holds those alone (none after the clearing of a new level mesh).
class ADD_ONCE {
public:
    ADD_ONCE(qztPtrArray<qzcNode>& list, int32_t offered) : m_list(list)
    {
        for (int32_t i = 0; i < list.size(); ++i)
            m_before.insert(list[i]);
        m_list.prepare(offered);
    }
    void Add(qzcNode* node)
    {
        if (m_before.count(node) == 0)
            m_list.add(node);
    }

private:
    qztPtrArray<qzcNode>& m_list;
    std::unordered_set<qzcNode*> m_before;
};

// A file's top nodes that move the plain way (nodes other than sectors,
// whose Link unlinks them and appends them) leave the file's scene last
// first before they are linked under the level's scene: each is then found
// at the end of the scene's list and nothing moves, where linking them
// first to last would search and shift the whole list for every node. The
// caller holds them counted; their order under the new parent is the
// file's, as it was.
void LeavePlainTopNodes(qzcScene* loaded)
{
    for (int32_t i = loaded->GetChildCount() - 1; i >= 0; --i) {
        qzcNode* child = loaded->GetChild(i);
        if (IsKind(child, qzCLASS_Node) && !IsKind(child, qzCLASS_Sector))
            child->Unlink();
    }
}

void PurgeTextures()
{
    if (qzcGfx* gfx = qzGetGfxHandle())
        gfx->PurgeTextureManager();
}

} // namespace

qzcScene* LEVEL::LoadFile(const char* path)
{
    GAME_SERVICES* engine = GetGameServices();
    qzcReference* top = engine ? engine->LoadEngineFile(path) : nullptr;
    if (top && !IsKind(top, qzCLASS_Scene)) {
        // Not an engine scene: nothing of it can be a level mesh.
        top->AddRef();
        top->Release();
        return nullptr;
    }
    return static_cast<qzcScene*>(top);
}

// The registry indexed from the start of a load to its end, whatever way
// the load ends.
class LEVEL::INDEXED_LOAD {
public:
    // With room for a file of about that many nodes.
    INDEXED_LOAD(LEVEL& level, int32_t expected) : m_level(level), m_index(level.registry, expected)
    {
        level.loadIndex = &m_index;
    }
    ~INDEXED_LOAD() { m_level.loadIndex = nullptr; }
    INDEXED_LOAD(const INDEXED_LOAD&) = delete;
    INDEXED_LOAD& operator=(const INDEXED_LOAD&) = delete;

private:
    LEVEL& m_level;
    NODE_NAME_INDEX m_index;
};

void LEVEL::Enlist(qzcNode* node)
{
    registry.add(node);
    if (loadIndex)
        loadIndex->Add(node);
}

bool LEVEL::IsEnlisted(qzcNode* node) const
{
    return loadIndex ? loadIndex->Contains(node) : registry.find(node) >= 0;
}

qzcNode* LEVEL::FindMesh(const char* name) const
{
    if (loadIndex)
        return loadIndex->Find(name);
    for (int32_t i = 0; i < registry.size(); ++i)
        if (std::strcmp(registry[i]->GetName(), name) == 0)
            return registry[i];
    return nullptr;
}

qzcNode* LEVEL::FindMesh(const STRING& name) const
{
    for (int32_t i = 0; i < registry.size(); ++i)
        if (name.EqualsText(registry[i]->GetName()))
            return registry[i];
    return nullptr;
}

void LEVEL::RegisterMeshNode(qzcBaseNode* base, MESH_RECORD* record)
{
    if (!IsKind(base, qzCLASS_Node))
        return;
    auto* node = static_cast<qzcNode*>(base);
    const char* name = node->GetName();
    if (std::strcmp(name, "static") == 0) {
        if (!IsEnlisted(node))
            Enlist(node);
        record->nodes.add(node);
        return;
    }
    if (IsKind(node, qzCLASS_Scene))
        return;
    if (std::strlen(name) > kMaxNameBytes) {
        DebugPrint("Warning : Node name too long : ");
        DebugPrint(std::string(name, 64).c_str());
        DebugPrint("...\n");
        return;
    }
    if (FindMesh(name)) {
        DebugPrint("Warning : Node doublon : ");
        DebugPrint(name);
        DebugPrint("\n");
        return;
    }
    Enlist(node);
    record->nodes.add(node);
}

void LEVEL::MergeNodeTree(qzcNode* parent, qzcNode* node, MESH_RECORD* record)
{
    qztPtr<qzcNode> hold(node);
    qzcNode* existing = FindMesh(node->GetName());
    if (!existing) {
        if (!parent)
            return;
        record->nodes.add(node);
        node->InitGfx(1, nullptr);
        node->Link(parent);
        Walk(this, node, record);
        return;
    }
    MergeChildren(existing, node, record);
}

MESH_RECORD* LEVEL::AppendRecord(qzcScene* loaded, const char* name)
{
    loaded->SetName(name);
    auto* record = new MESH_RECORD();
    record->scene = loaded;
    records.push_back(record);
    return record;
}

void LEVEL::AdoptTopNodes(qzcScene* loaded, MESH_RECORD* record)
{
    // A file's nodes are mostly its top nodes: the lists take room for
    // those at once rather than growing through the walk.
    const int32_t topCount = loaded->GetChildCount();
    INDEXED_LOAD indexed(*this, topCount);
    registry.prepare(topCount);
    record->nodes.prepare(topCount);
    Walk(this, loaded, record);
    ADD_ONCE tops(meshes, topCount);
    {
        // The top nodes open in one hand-over of the renderer.
        qzcGfxBatch batch;
        for (int32_t i = 0; i < loaded->GetChildCount(); ++i) {
            qzcNode* child = loaded->GetChild(i);
            child->InitGfx(1, nullptr);
            tops.Add(child);
        }
    }
    LeavePlainTopNodes(loaded);
    for (int32_t i = 0; i < meshes.size(); ++i)
        scene->AttachNode(meshes[i]);
}

void LEVEL::MergeChildren(qzcNode* existing, qzcNode* node, MESH_RECORD* record)
{
    while (node->GetChildCount() > 0) {
        const int32_t before = node->GetChildCount();
        MergeNodeTree(existing, node->GetChild(0), record);
        if (node->GetChildCount() == before)
            node->GetChild(0)->Unlink();  // a child that could not move still leaves
    }
    node->Unlink();
}

bool LEVEL::SetMesh(const STRING& name)
{
    if (!scene)
        return false;
    if (!animationPlays.empty()) {
        // The engine animations stay on their nodes.
        DebugPrint("WARNING : _SetMesh Some animations are played\tand removed!!!");
        DropAnimationPlays();
    }
    {
        qzcGfxBatch batch;  // the old nodes close in one hand-over of the renderer
        DeleteRecords();
        UnlinkMeshes();
        // The registry is the node modifier's list: clearing it through the
        // modifier drops the modifier's selection with the nodes.
        if (nodeModifier)
            nodeModifier->Clear();
        UnlinkLastFirst(registry);
        registry.clear();
        UnlinkStatics();
    }
    if (PHYSIC* physic = scene->GetPhysic())
        physic->SetStaticMesh(nullptr, nullptr, false);
    const std::string utf8 = Utf8(name);
    PurgeTextures();
    qzcScene* loaded = LoadFile(DataPath(utf8.c_str()).c_str());
    if (!loaded) {
        DebugPrint("SET MESH : CAN'T LOAD !!! ");
        DebugPrint(utf8.c_str());
        DebugPrint("\n");
        return false;
    }
    qztPtr<qzcScene> hold(loaded);
    MESH_RECORD* record = AppendRecord(loaded, utf8.c_str());
    qzcScene* engineScene = scene->GetEngineScene();
    if (IsKind(loaded, kClassTorvaloScene) && IsKind(engineScene, kClassTorvaloScene))
        AdoptTileBlocks(loaded, engineScene);
    BuildStaticCollision();
    // The engine scene's background goes; the file's takes its place.
    if (engineScene && engineScene->GetBackground()) {
        qzcReference* old = engineScene->GetBackground();
        old->ReleaseGfx(1, nullptr);
        engineScene->SetBackground(nullptr);
        background = nullptr;
        PurgeTextures();
    }
    loaded->Update(0);
    background = loaded->GetBackground();
    if (engineScene)
        engineScene->SetBackground(background.get());
    if (background)
        background->InitGfx(1, nullptr);
    AdoptTopNodes(loaded, record);
    return true;
}

void LEVEL::SetLocalMesh(const STRING& path)
{
    if (!scene)
        return;
    {
        qzcGfxBatch batch;  // the old nodes close in one hand-over of the renderer
        UnlinkMeshes();
        UnlinkStatics();
        DeleteRecords();
    }
    if (PHYSIC* physic = scene->GetPhysic())
        physic->SetStaticMesh(nullptr, nullptr, false);
    const std::string utf8 = Utf8(path);
    qzcScene* loaded = LoadFile(utf8.c_str());
    if (!loaded) {
        DebugPrint("SET MESH : CAN'T LOAD !!!");
        return;
    }
    qztPtr<qzcScene> hold(loaded);
    MESH_RECORD* record = AppendRecord(loaded, utf8.c_str());
    qzcScene* engineScene = scene->GetEngineScene();
    if (IsKind(loaded, kClassTorvaloScene) && IsKind(engineScene, kClassTorvaloScene)) {
        // The file's map is linked under the scene first.
        if (qzcTorvaloMap* map = static_cast<qzcTorvaloScene*>(loaded)->GetMap())
            map->Link(engineScene);
        AdoptTileBlocks(loaded, engineScene);
    }
    BuildStaticCollision();
    loaded->Update(0);
    AdoptTopNodes(loaded, record);
}

bool LEVEL::AddMesh(const STRING& name)
{
    if (!scene || records.empty())
        return false;
    char ansi[kMaxNameBytes + 1];
    name.ToAnsi(ansi, sizeof ansi);
    for (MESH_RECORD* record : records)
        if (std::strcmp(record->scene->GetName(), ansi) == 0) {
            DebugPrint("Warning : la scene est d\xc3\xa9j\xc3\xa0 charg\xc3\xa9""e\n");
            return true;
        }
    qzcScene* loaded = LoadFile(DataPath(ansi).c_str());
    if (!loaded) {
        DebugPrint("SET MESH : CAN'T LOAD !!!");
        return false;
    }
    qztPtr<qzcScene> hold(loaded);
    if (IsKind(loaded, kClassTorvaloScene) && IsKind(scene->GetEngineScene(), kClassTorvaloScene))
        return false;
    loaded->Update(0);
    MESH_RECORD* record = AppendRecord(loaded, ansi);
    const int32_t firstNew = meshes.size();
    INDEXED_LOAD indexed(*this, loaded->GetChildCount());
    ADD_ONCE newTops(meshes, 0);
    // The top-level children, each visited once even as merging takes some
    // of them out of the loaded scene.
    qztPtrArray<qzcNode> tops;
    for (int32_t i = 0; i < loaded->GetChildCount(); ++i)
        tops.add(loaded->GetChild(i));
    for (int32_t i = 0; i < tops.size(); ++i) {
        qzcNode* child = tops[i];
        qzcNode* existing = FindMesh(child->GetName());
        if (!existing) {
            child->InitGfx(1, nullptr);
            newTops.Add(child);
            Walk(this, child, record);
            continue;
        }
        MergeChildren(existing, child, record);
    }
    for (int32_t i = firstNew; i < meshes.size(); ++i)
        scene->AttachNode(meshes[i]);
    return true;
}

bool LEVEL::IsRecordNamed(const MESH_RECORD& record, const STRING& name)
{
    const char* stored = record.scene ? record.scene->GetName() : "";
    char ansi[kMaxNameBytes + 1];
    name.ToAnsi(ansi, sizeof ansi);
    return Utf8(name) == stored || std::strcmp(ansi, stored) == 0;
}

bool LEVEL::RemoveMesh(const STRING& name)
{
    const std::string utf8 = Utf8(name);
    bool found = false;
    for (size_t r = 0; r < records.size();) {
        MESH_RECORD* record = records[r];
        if (!IsRecordNamed(*record, name)) {
            ++r;
            continue;
        }
        found = true;
        for (int32_t i = 0; i < record->nodes.size(); ++i) {
            qzcNode* node = record->nodes[i];
            node->Unlink();
            meshes.remove(node);
            scratchNodes.remove(node);
            changedNodes.remove(node);
            // Through the modifier: the node stops being its selection and
            // the instance pair made of it goes too.
            if (nodeModifier)
                nodeModifier->RemoveNode(node);
            registry.remove(node);
            DropAnimationPlaysOn(node);
            node->ReleaseGfx(1, nullptr);
        }
        delete record;
        records.erase(records.begin() + r);
    }
    if (!found) {
        DebugPrint("Mesh : ");
        DebugPrint(utf8.c_str());
        DebugPrint(" doesn't exist\n");
    }
    return found;
}

void LEVEL::SetMap(const STRING& name)
{
    if (!scene)
        return;
    if (PHYSIC* physic = scene->GetPhysic())
        physic->SetStaticMesh(nullptr, nullptr, false);
    qzcScene* loaded = LoadFile(DataPath(Utf8(name).c_str()).c_str());
    if (!loaded) {
        DebugPrint("SET MESH : CAN'T LOAD !!!");
        return;
    }
    qztPtr<qzcScene> hold(loaded);
    qzcScene* engineScene = scene->GetEngineScene();
    if (IsKind(engineScene, kClassTorvaloScene)) {
        loaded->Link(engineScene);
        engineScene->InitGfx(1, nullptr);
    }
    BuildStaticCollision();
}

void LEVEL::BuildStaticCollision()
{
    staticNodes.clear();
    PHYSIC* physic = scene ? scene->GetPhysic() : nullptr;
    qzsMatrix3x4 identity;
    identity.setIdentity();
    if (physic)
        physic->SetStaticMesh(nullptr, &identity, false);
    if (records.empty())
        return;
    qzcScene* first = records[0]->scene.get();
    first->Update(0);
    if (IsKind(first, kClassTorvaloScene))
        return;
    qzcNode* found = first->Find("static");
    if (!found || !IsKind(found, qzCLASS_Object))
        return;
    auto* object = static_cast<qzcObject*>(found);
    if (physic && object->GetMesh())
        physic->SetStaticMesh(object->GetMesh(), &object->GetObjectTM(), object->IsFlagEnable(0x10) != 0);
    staticNodes.add(found);
}

void LEVEL::RecordChanged(qzcNode* node) { changedNodes.addOnce(node); }

bool LEVEL::Link(const STRING& nodeName, const STRING& parentName)
{
    const std::string a = Utf8(nodeName), b = Utf8(parentName);
    if (a == b) {
        DebugPrint("Can't link a node with himself!!!!");
        return false;
    }
    qzcNode* node = FindMesh(a.c_str());
    if (!node) {
        DebugPrint("LEVEL LINK : Node one doesn't exist!!!");
        return false;
    }
    qzcNode* parent = FindMesh(b.c_str());
    if (!parent) {
        DebugPrint("LEVEL LINK : Node two doesn't exist!!!");
        return false;
    }
    RecordChanged(node);
    node->Link(parent);
    return true;
}

bool LEVEL::Unlink(const STRING& name)
{
    const std::string text = Utf8(name);
    for (int32_t i = 0; i < staticNodes.size(); ++i)
        if (std::strcmp(staticNodes[i]->GetName(), text.c_str()) == 0) {
            staticNodes[i]->Unlink();
            return true;
        }
    qzcNode* node = FindMesh(text.c_str());
    if (!node) {
        DebugPrint("LEVEL LINK : Node doesn't exist!!! ");
        DebugPrint(text.c_str());
        DebugPrint("\n");
        return false;
    }
    RecordChanged(node);
    node->Unlink();
    return true;
}

void LEVEL::SetHierarchicalNodeVisible(qzcNode* node, bool on)
{
    node->EnableVisibility(on ? 1 : 0);
    RecordChanged(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        SetHierarchicalNodeVisible(node->GetChild(i), on);
}

void LEVEL::ForgetNode(qzcNode* node)
{
    qztPtr<qzcNode> hold(node);
    node->Unlink();
    meshes.remove(node);
    scratchNodes.remove(node);
    changedNodes.remove(node);
    registry.remove(node);
    for (MESH_RECORD* record : records)
        record->nodes.remove(node);
    DropAnimationPlaysOn(node);
}

void LEVEL::GetBoundingBox(qzsAABB& box) const
{
    box = qzsAABB{};
    for (int32_t i = 0; i < meshes.size(); ++i)
        qzGetBoundingBoxInTree(meshes[i], box);
}
