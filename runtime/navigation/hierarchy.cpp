// HIERARCHY, the displayable registry with its collector root, and the four
// hierarchy natives (see hierarchy.h).
#include "runtime/navigation/hierarchy.h"

#include <string>
#include <unordered_set>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Keeps every registered displayable alive and rebases the registry.
class ALL_DISPLAYABLE_OBSERVER : public FIRST_REFERENCE {
public:
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
};

qztArray<DISPLAYABLE*> g_registry;
ALL_DISPLAYABLE_OBSERVER* g_observer = nullptr;

void ALL_DISPLAYABLE_OBSERVER::Mark()
{
    for (int32_t i = 0; i < g_registry.size(); ++i)
        g_registry[i]->Mark();
}

void ALL_DISPLAYABLE_OBSERVER::Relocate(const RELOCATION_TABLE& table)
{
    for (int32_t i = 0; i < g_registry.size(); ++i)
        g_registry[i] = table.Rebase(g_registry[i]);
}

void ALL_DISPLAYABLE_OBSERVER::DropProcess(PROCESS_ID* process)
{
    for (int32_t i = 0; i < g_registry.size(); ++i)
        g_registry[i]->DropProcess(process);
}

} // namespace

int32_t RegisterDisplayable(DISPLAYABLE* item)
{
    SCRIPT_LOCKED locked;
    if (!g_observer)
        g_observer = new ALL_DISPLAYABLE_OBSERVER();
    return g_registry.add(item);
}

void UnregisterDisplayable(DISPLAYABLE* item) { UnregisterDisplayables(&item, 1); }

void UnregisterDisplayables(DISPLAYABLE* const* items, size_t count)
{
    SCRIPT_LOCKED locked;
    const std::unordered_set<DISPLAYABLE*> gone(items, items + count);
    // One pass keeping the others in their order.
    int32_t kept = 0;
    for (int32_t i = 0; i < g_registry.size(); ++i)
        if (!gone.count(g_registry[i]))
            g_registry[kept++] = g_registry[i];
    if (kept < g_registry.size())
        g_registry.removeAt(kept, g_registry.size() - kept);
}

int32_t GetDisplayableCount() { return g_registry.size(); }
DISPLAYABLE* GetDisplayableAt(int32_t index) { return index >= 0 && index < g_registry.size() ? g_registry[index] : nullptr; }

void ReleaseDisplayableRegistry()
{
    SCRIPT_LOCKED locked;
    g_registry.free();
    delete g_observer;
    g_observer = nullptr;
}

qzsPoint3f RotateAbout(const qzsPoint3f& p, const qzsPoint3f& pivot, float yaw, float pitch)
{
    qzsMatrix3x3 r;
    r.setRotationYPR(yaw, pitch, 0.0f);
    return pivot + (p - pivot) * r;  // row vectors
}

void ExtendBounds(const qzsPoint3f& point, qzsPoint3f& min, qzsPoint3f& max)
{
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = point[axis] < min[axis] ? point[axis] : min[axis];
        max[axis] = point[axis] > max[axis] ? point[axis] : max[axis];
    }
}

HIERARCHY::~HIERARCHY() { children.free(); }

bool HIERARCHY::IsDescendant(const HIERARCHY* item) const
{
    for (int32_t i = 0; i < children.size(); ++i)
        if (children[i] == item || children[i]->IsDescendant(item))
            return true;
    return false;
}

int32_t HIERARCHY::Adopt(HIERARCHY* child)
{
    // The check runs whether or not this item has a parent: an item below
    // the child is always listed by its parent, which lets it go.
    if (child->IsDescendant(this)) {
        if (parent)
            parent->RemoveChild(this, false);
        DebugPrint("Warning : Hierarchy broken\n");
        if (child->IsDescendant(this))
            return -1;  // still below the child: the add would close a cycle
    }
    const int32_t index = children.add(child);
    if (index >= 0)
        child->parent = this;
    return index;
}

int32_t HIERARCHY::AddChild(HIERARCHY* child)
{
    if (child->parent)
        child->parent->RemoveChild(child, false);
    return Adopt(child);
}

bool HIERARCHY::IsChild(const HIERARCHY* child) const
{
    if (child->parent == this)
        return true;
    for (int32_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return true;
    return false;
}

bool HIERARCHY::RemoveChild(HIERARCHY* child, bool collapse)
{
    // An item that is not a child keeps its parent: clearing it would leave
    // the real parent listing an item that no longer names it.
    if (!IsChild(child))
        return false;
    children.remove(child);
    HIERARCHY* up = child->parent;
    if (!collapse || !up) {
        child->parent = nullptr;
        return true;
    }
    for (int32_t i = 0; i < child->children.size(); ++i) {
        HIERARCHY* grandchild = child->children[i];
        grandchild->parent = nullptr;
        up->Adopt(grandchild);
    }
    child->children.free();
    child->parent = nullptr;
    return true;
}

void HIERARCHY::LeaveHierarchy()
{
    if (parent && !parent->RemoveChild(this, false))
        parent = nullptr;
    for (int32_t i = 0; i < children.size(); ++i)
        if (children[i]->parent == this)
            children[i]->parent = nullptr;
    children.free();
}

void HIERARCHY::TranslateChildren(const qzsPoint3f& v)
{
    for (int32_t i = 0; i < children.size(); ++i)
        children[i]->Translate(v);
}

void HIERARCHY::RotateChildren(const qzsPoint3f& pivot, float yaw, float pitch)
{
    for (int32_t i = 0; i < children.size(); ++i)
        children[i]->Rotate(pivot, yaw, pitch);
}

void HIERARCHY::Mark()
{
    if (!MarkSelf())
        return;  // parents and children mark each other: this ends the walk
    if (parent)
        parent->Mark();
    for (int32_t i = 0; i < children.size(); ++i)
        children[i]->Mark();
}

void HIERARCHY::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    parent = table.Rebase(parent);
    for (int32_t i = 0; i < children.size(); ++i)
        children[i] = table.Rebase(children[i]);
}

void HIERARCHY::DropProcess(PROCESS_ID* process)
{
    // Parents and children visit each other: the walk guard ends it.
    if (IsInWalk())
        return;
    BeginWalk();
    NATIVE_OBJECT::DropProcess(process);
    if (parent)
        parent->DropProcess(process);
    for (int32_t i = 0; i < children.size(); ++i)
        children[i]->DropProcess(process);
    EndWalk();
}

bool HIERARCHY::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuperPart) && DISPLAYABLE::Save(io, saved);
    if (parent)
        good = good && io.WriteULong(kTagParent) && SaveObject(parent, &io, saved);
    return good && io.WriteULong(kTagEnd);
}

NATIVE_OBJECT* HIERARCHY::Load(IO& io, VM_THREAD* thread)
{
    HIERARCHY* self = this;
    LOCAL_ROOT root(thread, &self);
    const bool good = ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagSuperPart)
            return self->DISPLAYABLE::Load(io, thread) != nullptr;
        if (tag != kTagParent)
            return RefuseItemTag(tag);
        auto* item = dynamic_cast<HIERARCHY*>(LoadObject(&io, thread));
        if (!item)
            return RefuseItemRecord("its parent is not a level item");
        // A parent that is the item or one of its children would close a
        // cycle, which every walk down the hierarchy would follow for ever.
        if (item == self || self->IsDescendant(item))
            return RefuseItemRecord("its parent is itself or below it");
        // The item rejoins its parent's child list, so that the parent moves
        // it as it did before the save.
        if (self->parent)
            self->parent->children.remove(self);
        self->parent = item;
        bool listed = false;
        for (int32_t i = 0; i < item->children.size(); ++i)
            listed |= item->children[i] == self;
        if (!listed && item->children.add(self) < 0)
            return RefuseItemRecord("its parent cannot list it");
        return true;
    });
    return good ? self : nullptr;
}

namespace hierarchy_natives {

namespace {

HIERARCHY* ItemArgument(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT)
        return nullptr;
    return dynamic_cast<HIERARCHY*>(value.GetObject());
}

// An item as a refusal names it: its class and its name.
std::string Described(const HIERARCHY& item)
{
    return std::string(item.GetClassName()) + " \"" + item.name.ToUtf8().get() + "\"";
}

// The item argument, or null after "<native> : a <class> is not a level
// item" for another object (nothing is said of a value of another type).
HIERARCHY* ItemArgumentOrSay(const SCRIPT_VALUE& value, const char* native)
{
    HIERARCHY* item = ItemArgument(value);
    if (!item && value.type == TYPE_OBJECT && value.GetObject())
        DebugPrint((std::string(native) + " : a " + value.GetObject()->GetClassName() + " is not a level item\n").c_str());
    return item;
}

} // namespace

bool TranslateHierarchy(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float v[3];
    if (!ListToPoint3(arguments[0], v, 0))
        return false;
    static_cast<HIERARCHY*>(self)->Translate(qzsPoint3f(v[0], v[1], v[2]));
    return true;
}

bool RotateHierarchy(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber() || !arguments[1].IsNumber())
        return false;
    auto* item = static_cast<HIERARCHY*>(self);
    qzsPoint3f pivot;
    if (!item->GetPivot(pivot))
        return false;
    item->Rotate(pivot, arguments[0].AsFloat(), arguments[1].AsFloat());
    return true;
}

bool AddToHierarchy(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    HIERARCHY* child = ItemArgumentOrSay(arguments[0], "_AddToHierarchy");
    if (!child)
        return false;
    if (child == self) {
        DebugPrint("Can't add itself as a child !!!\n");
        return false;
    }
    auto* parent = static_cast<HIERARCHY*>(self);
    if (parent->AddChild(child) >= 0)
        return true;
    const std::string why = child->IsDescendant(parent) ? Described(*child) + " would become its own ancestor"
                                                        : Described(*parent) + " cannot list another child";
    DebugPrint(("_AddToHierarchy : " + why + "\n").c_str());
    return false;
}

bool RemoveFromHierarchy(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    HIERARCHY* child = ItemArgumentOrSay(arguments[0], "_RemoveFromHierarchy");
    if (!child || arguments[1].type != TYPE_BOOLEAN)
        return false;
    auto* parent = static_cast<HIERARCHY*>(self);
    if (parent->RemoveChild(child, arguments[1].GetBoolean() != 0))
        return true;
    DebugPrint(("_RemoveFromHierarchy : " + Described(*child) + " is not a child of " + Described(*parent) + "\n").c_str());
    return false;
}

} // namespace hierarchy_natives
