// A placement point as the author sees it: a copy of the gizmo scene
// "XYZ.qzs" under the point's node, turned to its heading, whose cylinders
// "Cylinder01" to "Cylinder06" are visible only while the point is
// selected.
//
// What always holds: one gizmo scene is shared by every point, loaded from
// the data folder through the engine file bridge on the first showing of
// any point and kept until the level item classes are released; while it
// cannot be loaded every showing tries again and points show without a
// gizmo; a point's node gets its copy once. Main thread only.
#include <string>
#include <vector>

#include "runtime/services/game/game_services.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/placement_point_gizmo.h"

namespace {

constexpr const char* kCylinders[] = {"Cylinder01", "Cylinder02", "Cylinder03",
                                      "Cylinder04", "Cylinder05", "Cylinder06"};

qztPtr<qzcReference> g_gizmo;

// The shared gizmo, loaded when missing; null while it cannot be.
qzcReference* Gizmo()
{
    if (g_gizmo)
        return g_gizmo.get();
    GAME_SERVICES* engine = GetGameServices();
    if (!engine)
        return nullptr;
    const std::string path = std::string(GetDataRoot()) + "/" + PLACEMENT_POINT::kGizmoFile;
    g_gizmo = engine->LoadEngineFile(path.c_str());
    return g_gizmo.get();
}

// The gizmo's top nodes copied under the point's node.
void AttachCopy(qzcReference* gizmo, qzcNode* under)
{
    qztPtr<qzcReference> copy(gizmo->Copy());
    if (!copy || !qzIsKindOf(copy->Class(), qzCLASS_Node))
        return;
    auto* top = static_cast<qzcNode*>(copy.get());
    // Read first: linking a child elsewhere takes it out of this list.
    std::vector<qzcNode*> children;
    for (int32_t i = 0; i < top->GetChildCount(); ++i)
        children.push_back(top->GetChild(i));
    for (qzcNode* child : children) {
        child->InitGfx(1, nullptr);
        child->Link(under);
    }
}

} // namespace

void ReleasePlacementPointGizmo() { g_gizmo = nullptr; }

bool IsPlacementPointGizmoLoaded() { return g_gizmo.get() != nullptr; }

void PLACEMENT_POINT::SetHidden(bool on)
{
    DISPLAYABLE::SetHidden(on);
    if (!g_gizmo && hidden)
        return;
    qzcReference* gizmo = Gizmo();
    if (!gizmo || !node)
        return;
    if (node->GetChildCount() == 0) {
        AttachCopy(gizmo, node.get());
        SetAngle(heading);
        SetPosition(position);
    }
    for (const char* name : kCylinders)
        if (qzcNode* cylinder = node->Find(name))
            cylinder->SetFlag(qzNODE_VISIBLE, selected ? 1 : 0);
}

bool PLACEMENT_POINT::SetSelected(bool on)
{
    selected = on;
    SetHidden(hidden != 0);
    return on;
}
