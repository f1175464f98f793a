// NODE_MODIFIER: the script class "NodeModifier", a handle on a set of
// engine nodes. It keeps a list of nodes that scripts find by exact name,
// one selected node most of its natives act on, the Matrix3x4 objects it
// handed out as user matrices of nodes, scene files loaded as templates
// and the instances made from them. A level keeps one whose node list is
// the level's registry of named nodes; scripts may create free ones.
//
// What always holds:
// - the object lives in the collected arena and is moved by copying its
//   bytes, so everything it owns lies in one heap block (STATE) that never
//   moves; the user-matrix entries are arena objects that Mark marks and
//   Relocate rebases;
// - every node, scene and object it lists holds one engine reference;
// - a lent node list (the level's registry) belongs to its lender, who
//   takes it back (Unlend) before it goes;
// - main thread, under the calling thread's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class IO;
class MATRIX_3X4;
class STRING;

class NODE_MODIFIER : public NATIVE_OBJECT {
public:
    // The longest file name a template record keeps (bytes, without the
    // terminating zero).
    static constexpr uint32_t kMaxFileName = 259;
    static constexpr uint32_t kArenaSize = 48;
    static constexpr const char* kClassName = "NodeModifier";

    struct LOADED_SCENE {
        std::string file;
        qztPtr<qzcScene> scene;
    };
    struct INSTANCE {
        qztPtr<qzcScene> source;
        qztPtr<qzcNode> node;
    };

    NODE_MODIFIER();
    ~NODE_MODIFIER() override;
    // A new, empty modifier in the arena; null when the arena is full.
    static NATIVE_OBJECT* Create();
    // A new modifier whose node list is the lender's list; `holder`, the
    // lender's pointer to it, is cleared if the modifier is destroyed first
    // (as when the script system stops before the lender goes).
    static NODE_MODIFIER* CreateLending(qztPtrArray<qzcNode>* nodes, NODE_MODIFIER** holder);
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING& out) override {}
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // The node list and lookups.
    qztPtrArray<qzcNode>& Nodes() { return m_state->lent ? *m_state->lent : m_state->nodes; }
    qzcNode* FindScene(const char* name);
    qzcNode* FindScene(const STRING& name);
    // Appends the node unless it is listed already.
    void AddScene(qzcNode* node);
    // Unlinks every listed node, empties the list, drops the selection.
    void Clear();
    // Clear, then releases the templates, the instances and the user
    // matrices (each taken off the nodes that use it).
    void Reset();
    // Unlinks the node, removes it from the list, drops it as the
    // selection and removes the first instance pair made of it.
    void RemoveNode(qzcNode* node);
    // A modifier read from a level's save takes the level's place for its
    // own: its own nodes join the lender's list (each once, after the
    // lender's) and it works on that list from now on.
    void Borrow(qztPtrArray<qzcNode>* nodes, NODE_MODIFIER** holder);
    // The lender takes its list back (and forgets the modifier).
    void Unlend()
    {
        m_state->lent = nullptr;
        m_state->holder = nullptr;
    }

    qzcNode* Selected() const { return m_state->selected; }
    void Select(qzcNode* node) { m_state->selected = node; }

    // User matrices: the entry whose matrix is the node's user matrix, or
    // null; adding an entry; dropping the first that is the matrix.
    MATRIX_3X4* FindUserMatrix(const qzsMatrix3x4* matrix) const;
    void AddUserMatrix(MATRIX_3X4* matrix) { m_state->userMatrices.push_back(matrix); }
    void RemoveUserMatrix(const qzsMatrix3x4* matrix);
    size_t GetUserMatrixCount() const { return m_state->userMatrices.size(); }
    MATRIX_3X4* GetUserMatrix(size_t i) const { return m_state->userMatrices[i]; }
    // 'USER' records (node name, entry index) for each node of the list
    // using an entry, then 'END_'; the reader gives each named node its
    // entry back.
    bool SaveUserMatrices(IO& io, const qztPtrArray<qzcNode>& nodes) const;
    bool LoadUserMatrices(IO& io, const qztPtrArray<qzcNode>& nodes);

    // Templates and instances (`_LoadAScene`, `_NewInstance`); false after
    // printing why.
    bool LoadAScene(const std::string& file, const std::string& name);
    bool NewInstance(const std::string& sceneName, const std::string& instanceName);
    const std::vector<LOADED_SCENE>& LoadedScenes() const { return m_state->loadedScenes; }
    const std::vector<INSTANCE>& Instances() const { return m_state->instances; }
    // Drawable objects of `_CreateObject`.
    void AddCreatedObject(qzcObject* object);

private:
    struct STATE {
        std::vector<LOADED_SCENE> loadedScenes;
        qztPtrArray<qzcObject> createdObjects;
        qztPtrArray<qzcNode> nodes;
        qztPtr<qzcNode> selected;
        std::vector<MATRIX_3X4*> userMatrices;
        std::vector<INSTANCE> instances;
        qztPtrArray<qzcNode>* lent = nullptr;
        NODE_MODIFIER** holder = nullptr;
    };
    qzcScene* FindLoadedScene(const std::string& name) const;
    void ReleaseUserMatrices();

    STATE* m_state;
};

extern CLASS_REGISTRATION NodeModifierRegistration;
// The "NodeModifier" table (38 rows).
extern const NATIVE_ROW NodeModifierNatives[];
// Appends the shared "NodeModifier" descriptor (no bound object, the class
// name, the modifier's factory), so scripts can create modifiers.
void RegisterNodeModifierClass(NATIVE_FUNCTION_ARRAY& natives);
void ReleaseNodeModifierDescriptor();

// Unlinks every node of the list from its parent, the last first, then
// `after` on it when given: a parent's children array finds and drops its
// last entries at no cost, so the thousands of nodes a level linked in
// order leave in linear time instead of quadratic.
void UnlinkLastFirst(qztPtrArray<qzcNode>& nodes, void (*after)(qzcNode* node) = nullptr);
