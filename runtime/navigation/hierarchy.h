// HIERARCHY: the base of every level item (placement points, paths,
// timelines, zones, waypoint networks): a displayable with a parent and an
// ordered child list, moved and turned as a whole subtree, and the four
// natives that head the item tables. Also the program-wide registry of the
// displayables a level has created, kept alive and rebased by one collector
// root.
//
// What always holds: when A's parent is B after AddChild or RemoveChild, A
// is in B's child list, and no item is its own ancestor (a load restores
// the parent link and puts the item back in its parent's list, refusing a
// parent that would close a cycle); the registry keeps registration order and may hold
// an item more than once; everything runs on the main thread with the
// script lock held (natives, the collector). The registry's root exists
// from the first registration to the release of the script classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/navigation/displayable.h"
#include "runtime/script/objects/native_row.h"

// Save-stream tag of the parent link.
constexpr uint32_t kTagParent = MakeTag('Y', 'H', 'I', 'E');

class HIERARCHY : public DISPLAYABLE {
public:
    HIERARCHY() = default;
    // Frees the child list; neither the parent's list nor the children's
    // links are touched (the level takes items out of hierarchies first).
    ~HIERARCHY() override;

    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    // 'SUPE' and the displayable part, 'YHIE' and the parent when there is
    // one, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Reads 'SUPE' (the displayable part) and 'YHIE' (the parent, which
    // lists the item again) until 'END_'; the item (read again after any
    // collection), or null.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // Moves the item's own geometry, then every child in order.
    virtual void Translate(const qzsPoint3f& v) = 0;
    // Turns the item's own geometry about the pivot by the rotation of
    // (yaw, pitch, 0) in radians, then every child in order.
    virtual void Rotate(const qzsPoint3f& pivot, float yaw, float pitch) = 0;
    // The point the item turns about; false when it has none.
    virtual bool GetPivot(qzsPoint3f& out) = 0;

    bool IsDescendant(const HIERARCHY* item) const;
    // The child's index in the list, or -1 when the list cannot grow.
    int32_t AddChild(HIERARCHY* child);
    // Whether the item is a child: listed here, or naming this item as its
    // parent (as a load leaves it).
    bool IsChild(const HIERARCHY* child) const;
    // False, changing nothing, for an item that is not a child.
    bool RemoveChild(HIERARCHY* child, bool collapse);

    // Takes the item out of its hierarchy, as the level does with an item
    // it deletes: its parent lists it no more, and its children have no
    // parent (they stay where they are, free to join another).
    void LeaveHierarchy();

    int32_t GetChildCount() const { return children.size(); }
    HIERARCHY* GetChild(int32_t index) const { return children[index]; }
    HIERARCHY* GetParent() const { return parent; }

protected:
    // Translate and Rotate of every child, for the items' own operations.
    void TranslateChildren(const qzsPoint3f& v);
    void RotateChildren(const qzsPoint3f& pivot, float yaw, float pitch);

private:
    // Steps 2 and 3 of AddChild: the cycle check, then the append.
    int32_t Adopt(HIERARCHY* child);

    qztArray<HIERARCHY*> children;
    HIERARCHY* parent = nullptr;
};

// The rotation of (yaw, pitch, 0) applied to p about the pivot.
qzsPoint3f RotateAbout(const qzsPoint3f& p, const qzsPoint3f& pivot, float yaw, float pitch);
// The box grows to hold the point: on each axis the minimum takes the
// smaller value, the maximum the larger.
void ExtendBounds(const qzsPoint3f& point, qzsPoint3f& min, qzsPoint3f& max);

// The displayable registry. Register answers the index, or -1 when the
// registry cannot grow; Unregister removes every occurrence, of one item
// or of many in one pass (the others keep their order).
int32_t RegisterDisplayable(DISPLAYABLE* item);
void UnregisterDisplayable(DISPLAYABLE* item);
void UnregisterDisplayables(DISPLAYABLE* const* items, size_t count);
int32_t GetDisplayableCount();
DISPLAYABLE* GetDisplayableAt(int32_t index);
// Empties the registry and ends its root (the stop of the script system).
void ReleaseDisplayableRegistry();

// The four rows that head the item tables: `_TranslateHierarchy`,
// `_RotateHierarchy`, `_AddToHierarchy`, `_RemoveFromHierarchy`.
#define HIERARCHY_ROWS                                                                                              \
    {"_TranslateHierarchy", 1, {TYPE_LIST, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE,                            \
     hierarchy_natives::TranslateHierarchy, "Hierarchy.(pt)", ""},                                                  \
        {"_RotateHierarchy", 2, {TYPE_NUMERIC, TYPE_NUMERIC, TYPE_NONE, TYPE_NONE}, TYPE_NONE,                     \
         hierarchy_natives::RotateHierarchy, "Hierarchy.(yaw pitch)", ""},                                          \
        {"_AddToHierarchy", 1, {TYPE_OBJECT, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE,                          \
         hierarchy_natives::AddToHierarchy, "Hierarchy.(hierarchy object)", ""},                                   \
        {"_RemoveFromHierarchy", 2, {TYPE_OBJECT, TYPE_BOOLEAN, TYPE_NONE, TYPE_NONE}, TYPE_NONE,                  \
         hierarchy_natives::RemoveFromHierarchy, "Hierarchy. usage: child collapse", ""}

namespace hierarchy_natives {
bool TranslateHierarchy(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RotateHierarchy(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddToHierarchy(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveFromHierarchy(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
} // namespace hierarchy_natives
