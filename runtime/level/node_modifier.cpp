// The node modifier's object side: construction, the collector's duties,
// the node list, user matrices, templates and instances, and its save
// stream (see node_modifier.h).
//
// What always holds: main thread, under the script lock; every message
// goes through DebugPrint.
#include "runtime/level/node_modifier.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Starts one record of SaveUserMatrices: a node's name and the index of its matrix.
// LoadUserMatrices expects the same value, so changing it makes existing saves unreadable.
constexpr uint32_t kTagUser = MakeTag('U', 'S', 'E', 'R');
// Starts the block of Save that holds the templates and then the instances, each list with its own
// count.
constexpr uint32_t kTagData1 = MakeTag('D', 'A', 'T', '1');
// The longest node name a user-matrix record carries, and the longest
// template or instance name a save record carries (bytes with the zero).
constexpr uint32_t kUserNameBytes = 256;
constexpr uint32_t kSavedNameBytes = 260;
// The longest path of a template file (bytes without the zero).
constexpr size_t kMaxPath = 1023;

NATIVE_FUNCTION* g_nodeModifierDescriptor = nullptr;

} // namespace

CLASS_REGISTRATION NodeModifierRegistration = {ConstructInPlace<NODE_MODIFIER>, "NODE_MODIFIER", NODE_MODIFIER::Create};

// The lists sit in a separate state behind a pointer, so they stay where they are when the
// collector moves the object itself.
NODE_MODIFIER::NODE_MODIFIER() : m_state(new STATE()) {}

NODE_MODIFIER::~NODE_MODIFIER()
{
    // The lender's pointer to this modifier is cleared first, so that it is not left pointing at a
    // destroyed object.
    if (m_state->holder)
        *m_state->holder = nullptr;
    m_state->instances.clear();
    m_state->selected = nullptr;
    // A lent list belongs to the lender, and its nodes must outlast this object; only the
    // modifier's own list is freed.
    if (!m_state->lent)
        m_state->nodes.free();
    m_state->createdObjects.free();
    m_state->loadedScenes.clear();
    // The matrix objects belong to the arena; only the list goes.
    delete m_state;
    m_state = nullptr;
}

NATIVE_OBJECT* NODE_MODIFIER::Create() { return NewInArena<NODE_MODIFIER>(); }

// Makes a modifier that works on the caller's node list. `holder` is only recorded here, not
// written: the caller stores the returned pointer itself, and the destructor or a later Borrow
// sets it to null. The result is null when the arena gives no object.
NODE_MODIFIER* NODE_MODIFIER::CreateLending(qztPtrArray<qzcNode>* nodes, NODE_MODIFIER** holder)
{
    NODE_MODIFIER* made = NewInArena<NODE_MODIFIER>();
    if (made) {
        made->m_state->lent = nodes;
        made->m_state->holder = holder;
    }
    return made;
}

// Moves the modifier to a lender's list. Nodes it owned itself go along; nodes on an earlier
// lender's list stay with that lender. The same holder may borrow again without being cleared.
void NODE_MODIFIER::Borrow(qztPtrArray<qzcNode>* nodes, NODE_MODIFIER** holder)
{
    if (!m_state->lent) {
        // addOnce keeps a node that is in both lists from appearing twice. The merge has to come
        // before the free, which empties the source.
        for (int32_t i = 0; i < m_state->nodes.size(); ++i)
            nodes->addOnce(m_state->nodes[i]);
        m_state->nodes.free();
    } else if (m_state->holder && m_state->holder != holder) {
        *m_state->holder = nullptr;  // its earlier lender forgets it
    }
    m_state->lent = nodes;
    m_state->holder = holder;
}

CLASS_REGISTRATION* NODE_MODIFIER::Registration() { return &NodeModifierRegistration; }

NATIVE_FUNCTION& NODE_MODIFIER::Descriptor()
{
    return ClassDescriptor(g_nodeModifierDescriptor, NodeModifierNatives, nullptr, kClassName, Create);
}

void RegisterNodeModifierClass(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&NODE_MODIFIER::Descriptor()); }

void ReleaseNodeModifierDescriptor()
{
    delete g_nodeModifierDescriptor;
    // Set to null so that the pointer does not dangle and a second release deletes nothing.
    g_nodeModifierDescriptor = nullptr;
}

void NODE_MODIFIER::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { RegisterNodeModifierClass(natives); }

// The matrix objects live in the arena and are known to the collector here through this list; one
// that nothing else reaches would otherwise be collected while still listed.
void NODE_MODIFIER::Mark()
{
    if (!MarkSelf())
        return;
    for (MATRIX_3X4* matrix : m_state->userMatrices)
        MarkObjectLater(matrix);
}

void NODE_MODIFIER::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    // The loop variable is a reference to the pointer, so the new address lands in the list
    // itself; a copy would leave the old address behind.
    for (MATRIX_3X4*& matrix : m_state->userMatrices)
        matrix = table.Rebase(matrix);
}

// ---- the node list

qzcNode* NODE_MODIFIER::FindScene(const char* name)
{
    // A linear search with an exact, case-sensitive comparison. When two nodes share a name, the
    // first in the list is returned.
    qztPtrArray<qzcNode>& nodes = Nodes();
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (std::strcmp(nodes[i]->GetName(), name) == 0)
            return nodes[i];
    return nullptr;
}

qzcNode* NODE_MODIFIER::FindScene(const STRING& name)
{
    qztPtrArray<qzcNode>& nodes = Nodes();
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (name.EqualsText(nodes[i]->GetName()))
            return nodes[i];
    return nullptr;
}

void NODE_MODIFIER::AddScene(qzcNode* node) { Nodes().addOnce(node); }

// Unlinks from the end of the list to its start but leaves the list itself filled. `after` may be
// null; otherwise it gets each node once that node is already unlinked.
void UnlinkLastFirst(qztPtrArray<qzcNode>& nodes, void (*after)(qzcNode* node))
{
    for (int32_t i = nodes.size() - 1; i >= 0; --i) {
        nodes[i]->Unlink();
        if (after)
            after(nodes[i]);
    }
}

void NODE_MODIFIER::Clear()
{
    qztPtrArray<qzcNode>& nodes = Nodes();
    // The nodes must be unlinked while the list still leads to them. The selection goes as well,
    // since it would point at a node no longer listed.
    UnlinkLastFirst(nodes);
    nodes.clear();
    m_state->selected = nullptr;
}

void NODE_MODIFIER::Reset()
{
    Clear();
    m_state->loadedScenes.clear();
    m_state->instances.clear();
    // Clearing the list only unlinks the nodes. One held elsewhere may still use an entry's
    // matrix, so the matrices are detached too.
    ReleaseUserMatrices();
}

void NODE_MODIFIER::ReleaseUserMatrices()
{
    // The nodes using an entry's own matrix let go of it now; the entries
    // themselves stay with whoever holds them, or are collected.
    for (MATRIX_3X4* matrix : m_state->userMatrices)
        matrix->DetachAll();
    m_state->userMatrices.clear();
}

void NODE_MODIFIER::RemoveNode(qzcNode* node)
{
    // Unlinking and removing may drop the last other references, so this one keeps the node alive
    // until the function ends.
    qztPtr<qzcNode> held(node);
    node->Unlink();
    Nodes().remove(node);
    if (m_state->selected == node)
        m_state->selected = nullptr;
    auto& instances = m_state->instances;
    // The instance record has to go with its node: Save writes a name pair for each record, and
    // Load would create the instance again.
    auto pair = std::find_if(instances.begin(), instances.end(),
                             [node](const INSTANCE& instance) { return instance.node == node; });
    if (pair != instances.end())
        instances.erase(pair);
}

void NODE_MODIFIER::AddCreatedObject(qzcObject* object)
{
    m_state->createdObjects.add(object);
    AddScene(object);
}

// ---- user matrices

MATRIX_3X4* NODE_MODIFIER::FindUserMatrix(const qzsMatrix3x4* matrix) const
{
    // An entry may have no address of its own, so a null argument would otherwise match such an
    // entry.
    if (!matrix)
        return nullptr;
    for (MATRIX_3X4* entry : m_state->userMatrices)
        if (entry->UserAddress() == matrix)
            return entry;
    return nullptr;
}

void NODE_MODIFIER::RemoveUserMatrix(const qzsMatrix3x4* matrix)
{
    auto& entries = m_state->userMatrices;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [matrix](MATRIX_3X4* entry) { return entry->UserAddress() == matrix; });
    // Later entries move down by one. The records of SaveUserMatrices hold places in this list, so
    // they are valid only for the order at the time of saving.
    if (found != entries.end())
        entries.erase(found);
}

// Writes one record for each node that uses a listed matrix, then the end tag. If the matrix at
// index 2 is used by nodes A and B, the records are (A, 2) and (B, 2), which lets the loader share
// it again.
bool NODE_MODIFIER::SaveUserMatrices(IO& io, const qztPtrArray<qzcNode>& nodes) const
{
    bool good = true;
    for (size_t i = 0; i < m_state->userMatrices.size(); ++i) {
        const qzsMatrix3x4* matrix = m_state->userMatrices[i]->UserAddress();
        for (int32_t n = 0; matrix && n < nodes.size(); ++n)
            if (nodes[n]->GetUserTM() == matrix) {
                // The write stands before `&& good`, so writing goes on after a failure while the
                // result still remembers it.
                good = io.WriteULong(kTagUser) && good;
                good = io.WriteString(nodes[n]->GetName()) && good;
                good = io.WriteULong(uint32_t(i)) && good;
            }
    }
    return io.WriteULong(kTagEnd) && good;
}

// Puts listed matrices back on nodes by name. The matrix list must already be filled in the saved
// order, which Load does, because the records carry only indices.
bool NODE_MODIFIER::LoadUserMatrices(IO& io, const qztPtrArray<qzcNode>& nodes)
{
    bool good = true;
    uint32_t tag;
    while (io.ReadULong(tag) && tag != kTagEnd) {
        // An unknown tag makes the final result false, but reading goes on with the next tag.
        if (tag != kTagUser) {
            good = false;
            continue;
        }
        char name[kUserNameBytes];
        uint32_t index;
        if (!io.ReadString(name, sizeof name) || !io.ReadULong(index))
            return false;
        // The last byte is forced to zero, so the comparisons below stop inside the buffer even if
        // the string filled it.
        name[sizeof name - 1] = 0;
        qzcNode* node = nullptr;
        for (int32_t n = 0; !node && n < nodes.size(); ++n)
            if (std::strcmp(nodes[n]->GetName(), name) == 0)
                node = nodes[n];
        // A record whose node is not in the list is skipped, and its index is not looked at.
        if (!node)
            continue;
        // With three matrices, index 2 is accepted and 3 ends the load.
        if (index >= m_state->userMatrices.size())
            return false;
        MATRIX_3X4* entry = m_state->userMatrices[index];
        // A node without a matrix gets the entry's own; for a node that already has one, the entry
        // takes the borrowing path instead.
        if (!node->GetUserTM())
            entry->InstallOn(node);
        else
            entry->BorrowFrom(node);
    }
    return good;
}

// ---- templates and instances

qzcScene* NODE_MODIFIER::FindLoadedScene(const std::string& name) const
{
    // An entry may lack a scene and is passed over, since there is no name to compare.
    for (const LOADED_SCENE& loaded : m_state->loadedScenes)
        if (loaded.scene && name == loaded.scene->GetName())
            return loaded.scene;
    return nullptr;
}

bool NODE_MODIFIER::LoadAScene(const std::string& file, const std::string& name)
{
    // Whether it comes from a script or a save, the name stays inside the
    // data folder.
    if (!IsAcceptedDataName(file, "_LoadAScene", 0, kMaxFileName))
        return false;
    const std::string path = std::string(EDITOR_LINK::Get()->GetProjectPath()) + "/EXTDataMeshes/" + file;
    GAME_SERVICES* engine = GetGameServices();
    // A path over the limit or missing game services leaves `top` null, so both end in the same
    // message as a file that fails to load.
    qzcReference* top = path.size() <= kMaxPath && engine ? engine->LoadEngineFile(path.c_str()) : nullptr;
    qztPtr<qzcReference> held(top);
    // The null test has to come first, and the class test is what makes the cast to a scene below
    // valid.
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_Scene)) {
        DebugPrint("QZS : CAN'T LOAD !!!");
        return false;
    }
    // Template names must be unique because NewInstance and the save stream refer to a template by
    // name alone. The file is already loaded at this point and is let go on return.
    if (FindLoadedScene(name)) {
        DebugPrint("Scene with same name already exist!!!\n");
        return false;
    }
    auto* scene = static_cast<qzcScene*>(top);
    // The caller's name replaces the one from the file; FindLoadedScene searches by it and Save
    // writes it.
    scene->SetName(name.c_str());
    m_state->loadedScenes.push_back({file, scene});
    return true;
}

bool NODE_MODIFIER::NewInstance(const std::string& sceneName, const std::string& instanceName)
{
    qzcScene* source = FindLoadedScene(sceneName);
    if (!source) {
        DebugPrint("Scene doesn't exist");
        return false;
    }
    // The name is checked against the whole node list, not just against other instances.
    if (FindScene(instanceName.c_str())) {
        DebugPrint("Node with same name already exist!!!");
        return false;
    }
    qztPtr<qzcNode> instance(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    if (!instance)
        return false;
    instance->SetName(instanceName.c_str());
    AddScene(instance);
    // The template and the new node are recorded together so that Save can write both names.
    m_state->instances.push_back({source, instance});
    for (int32_t i = 0; i < source->GetChildCount(); ++i) {
        // Each child of the template is copied under the new node, so the template keeps its own
        // children for further instances. A child that can't be copied is left out and the
        // instance still counts as made.
        qztPtr<qzcReference> copy(source->GetChild(i)->Copy());
        if (!copy)
            continue;
        copy->InitGfx(1, nullptr);
        static_cast<qzcNode*>(copy.get())->Link(instance);
    }
    return true;
}

// ---- save stream

bool NODE_MODIFIER::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    good = io.WriteULong(uint32_t(m_state->userMatrices.size())) && good;
    // The order written here gives the matrices the indices that SaveUserMatrices records.
    for (MATRIX_3X4* matrix : m_state->userMatrices)
        good = SaveObject(matrix, &io, saved) && good;
    good = io.WriteULong(kTagData1) && good;
    good = io.WriteULong(uint32_t(m_state->loadedScenes.size())) && good;
    // Templates are written before instances because Load runs through them in this order and
    // NewInstance needs its template loaded.
    for (const LOADED_SCENE& loaded : m_state->loadedScenes) {
        good = io.WriteString(loaded.file.c_str()) && good;
        // A template without a scene still writes a second string, so the pairs stay in step with
        // the count.
        good = io.WriteString(loaded.scene ? loaded.scene->GetName() : "") && good;
    }
    good = io.WriteULong(uint32_t(m_state->instances.size())) && good;
    for (const INSTANCE& instance : m_state->instances) {
        good = io.WriteString(instance.source->GetName()) && good;
        good = io.WriteString(instance.node->GetName()) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

namespace {

bool ReadNamePair(IO& io, std::string& first, std::string& second)
{
    char a[kSavedNameBytes], b[kSavedNameBytes];
    if (!io.ReadString(a, sizeof a) || !io.ReadString(b, sizeof b))
        return false;
    a[sizeof a - 1] = b[sizeof b - 1] = 0;
    // The outputs change only when both strings were read; after a failure they keep their earlier
    // values.
    first = a, second = b;
    return true;
}

} // namespace

NATIVE_OBJECT* NODE_MODIFIER::Load(IO& io, VM_THREAD* thread)
{
    NODE_MODIFIER* me = this;
    LOCAL_ROOT root(thread, &me);  // loading objects may move this one
    bool good = true;
    uint32_t tag;
    for (;;) {
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            break;
        uint32_t count;
        if (tag == kTagData) {
            if (!io.ReadULong(count))
                return nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                NATIVE_OBJECT* object = LoadObject(&io, thread);
                // The class is compared by the address of its registration before the cast; any
                // other object in the stream ends the load.
                if (!object || object->GetClassRegistration() != MATRIX_3X4::Registration())
                    return nullptr;
                // Goes through `me`, which the root keeps up to date, because the LoadObject call
                // above may have moved this modifier and left `this` stale.
                me->AddUserMatrix(static_cast<MATRIX_3X4*>(object));
            }
        } else if (tag == kTagData1) {
            std::string first, second;
            if (!io.ReadULong(count))
                return nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                if (!ReadNamePair(io, first, second))
                    return nullptr;
                // The template is loaded again from its file, so a file that is gone or a name
                // already in use fails the whole load.
                if (!me->LoadAScene(first, second))
                    return nullptr;
            }
            if (!io.ReadULong(count))
                return nullptr;
            for (uint32_t i = 0; i < count; ++i)
                if (!ReadNamePair(io, first, second) || !me->NewInstance(first, second))
                    return nullptr;
        } else {
            // An unknown tag does not stop the reading, but the result is null once the end tag is
            // reached.
            good = false;
        }
    }
    // Returns `me` rather than `this`: the caller needs the address after any move.
    return good ? me : nullptr;
}
