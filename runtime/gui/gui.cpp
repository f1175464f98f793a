// G_U_I: construction, the panel list, the scene natives' operations, the
// per-frame update, the hit test and the collector hooks (see gui.h). The
// "G_U_I" table is gui_table.cpp, the save record gui_save.cpp.
#include "runtime/gui/gui.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/game/game_services.h"
#include "runtime/level/objects/dynamic_classes.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/scene/scene.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/script/sound_native_object.h"

// Keeps an interface and its ordered panels in step: in a frame the scripts run first, then every
// listed panel is updated against the owner scene. The panels live in the collected arena while
// the array listing them is plain heap memory, so Mark keeps them alive and Relocate rewrites the
// array after objects have moved. A new place or depth reaches the panels as a difference from the
// old one, so the old value must still be at hand when the shift is worked out. ResetPanels
// empties the interface for further use; the destructor cuts the panels' links and frees the
// array.
CLASS_REGISTRATION GuiRegistration = {nullptr, G_U_I::kClassName, G_U_I::Create};

namespace {

// The scene whose save is being read (which re-creates the interface),
// else the active scene.
ABSTRACT_SCENE* DefaultOwner()
{
    // The scene being loaded goes first, since the active scene may be another one at that moment.
    // With neither, the owner is null; RegisterNatives and ResetPanels test for that.
    if (LoadingScene)
        return LoadingScene;
    GAME_SERVICES* engine = GetGameServices();
    return engine ? engine->GetActiveScene() : nullptr;
}

} // namespace

G_U_I::G_U_I() : G_U_I(DefaultOwner()) {}

G_U_I::G_U_I(ABSTRACT_SCENE* ownerScene) : owner(ownerScene) { sounds = SOUND_NATIVE_OBJECT::New(); }

G_U_I::~G_U_I()
{
    SCRIPTABLE::Reset();
    bitmaps.clear();
    fonts.clear();
    // Must come before the free, as it walks the array. Only the array is freed: the panels belong
    // to the arena and may outlive the interface.
    ForgetPanels();
    std::free(panels);
    panels = nullptr;
    panelCount = panelCapacity = 0;
}

NATIVE_OBJECT* G_U_I::Create() { return new G_U_I(); }
CLASS_REGISTRATION* G_U_I::Registration() { return &GuiRegistration; }

const SCENE_INTERFACE_KIND GuiInterfaceKind = {&GuiRegistration,
                                               [](ABSTRACT_SCENE* owner) -> SCENE_INTERFACE* { return new G_U_I(owner); }};

SCRIPTABLE* G_U_I::TablesOwner() const { return owner; }

void G_U_I::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    // ownList is taken before the first append: asked again at the end, natives.empty() would be
    // false and the dynamic classes would be left out.
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (owner)
        owner->RegisterNatives(natives);
    AddBoundDescriptor(this, natives, GuiNatives, kClassName);
    if (sounds)
        sounds->RegisterInstance(natives);
    natives.push_back(&PanelDescriptor());
    if (ownList)
        AppendDynamicClasses(natives);
}

SCRIPT* G_U_I::LoadScript(const STRING& name) { return EDITOR_LINK::Get()->LoadScriptSource(name, m_process); }

void G_U_I::UpdateFrame()
{
    // Without a live process the panels are not updated either.
    if (!m_process || !(m_process->flags & PROCESS_ID::kAlive) || m_process->HasEnded())
        return;
    m_profiler.Start();
    SCRIPTABLE::UpdateFrame();
    // A script may have ended or reset the interface meanwhile: the list is
    // read afresh at each step.
    for (uint32_t i = 0; i < panelCount; ++i)
        UpdatePanel(panels[i], owner);
    m_profiler.Stop();
}

void G_U_I::DeleteLater()
{
    SCRIPTABLE::DeleteLater();
    // Done now rather than left to the destructor, so the panels' frames leave the interface scene
    // while the owner can still be reached.
    ResetPanels();
}

// ---- the panel list

int32_t G_U_I::IndexOf(const PANEL* panel) const
{
    for (uint32_t i = 0; i < panelCount; ++i)
        if (panels[i] == panel)
            return int32_t(i);
    return -1;
}

bool G_U_I::AppendPanel(PANEL* panel)
{
    if (panelCount == panelCapacity) {
        // The capacity doubles, starting from nothing: 0, 1, 2, 4, 8. The max is what gets it past
        // 0.
        const uint32_t capacity = std::max(panelCount + 1, panelCapacity * 2);
        // The result goes to a local first: when realloc fails the old block is still valid and
        // panels must go on pointing to it.
        auto* grown = static_cast<PANEL**>(std::realloc(panels, sizeof(PANEL*) * capacity));
        if (!grown)
            return false;
        panels = grown;
        panelCapacity = capacity;
    }
    panels[panelCount++] = panel;
    return true;
}

int32_t G_U_I::CreatePanel(VM_THREAD*)
{
    // The interface is a root of its own: the panels it lists are rebased
    // if the allocation collects.
    PANEL* panel = PANEL::New();
    if (!panel)
        return -1;
    // Until AppendPanel lists it, only this local pointer holds the panel, and a collection would
    // neither mark nor rebase it. Nothing between here and there may allocate in the arena.
    panel->gui = this;
    panel->z = z;
    panel->inheritedAlpha = alpha;
    if (!AppendPanel(panel))
        return -1;
    return int32_t(panelCount - 1);
}

void G_U_I::ForgetPanels()
{
    // A panel whose link already leads to another interface keeps it.
    for (uint32_t i = 0; i < panelCount; ++i)
        if (panels[i]->gui == this)
            panels[i]->gui = nullptr;
}

// ---- the scene natives' operations

void G_U_I::SetPosition(float newX, float newY)
{
    // Example: moving the interface from x 0.25 to 0.5 gives dx 0.25, so a panel at 0.3 goes to
    // 0.55 and keeps its offset of 0.05.
    const float dx = newX - x, dy = newY - y;
    x = newX;
    y = newY;
    for (uint32_t i = 0; i < panelCount; ++i) {
        PANEL* panel = panels[i];
        panel->SetPosition(panel->x + dx, panel->y + dy, panel->z);
    }
}

void G_U_I::SetZ(float newZ)
{
    const float stored = newZ * 1000.0f;
    for (uint32_t i = 0; i < panelCount; ++i) {
        PANEL* panel = panels[i];
        // Swaps the interface's old depth for the new one. With z 1000, a panel at 1005 and newZ
        // 2, stored is 2000 and the panel gets 1005 - 1000 + 2000 = 2005. z is assigned after the
        // loop because each panel needs the old value.
        panel->SetPosition(panel->x, panel->y, panel->z - z + stored);
    }
    z = stored;
}

void G_U_I::SetAlpha(float newAlpha)
{
    alpha = newAlpha;
    for (uint32_t i = 0; i < panelCount; ++i) {
        panels[i]->textAlpha = newAlpha;
        panels[i]->ApplyLayout();
    }
}

void G_U_I::SetTranslation(float tx, float ty)
{
    // x and y are left alone: GetX and GetY do not show this shift, and a later SetPosition, which
    // adds only its own difference, keeps it.
    translationX = tx;
    translationY = ty;
    for (uint32_t i = 0; i < panelCount; ++i) {
        PANEL* panel = panels[i];
        panel->SetPosition(panel->x + tx, panel->y + ty, panel->z);
    }
}

bool G_U_I::PanelDepthAt(float px, float py, float& depth) const
{
    PANEL* panel = PanelAt(px, py);
    if (!panel)
        return false;
    // PanelAt passes over panels without a picture. On a miss depth keeps the caller's value.
    depth = panel->GetPicture()->GetBounds().z0;
    return true;
}

PANEL* G_U_I::PanelAt(float px, float py) const
{
    if (!reacts)
        return nullptr;
    float best = -1.0f;
    PANEL* result = nullptr;
    for (uint32_t i = 0; i < panelCount; ++i) {
        PANEL* panel = panels[i];
        if (!panel->IsShown() || !(panel->flags & PANEL::kReacts) || !panel->picture)
            continue;
        const qzsAABB& b = panel->picture->GetBounds();
        // The bounds are strict, so a point exactly on an edge misses. The greatest z0 wins; on
        // equal depths the panel earlier in the list stays, and a depth of -1 or less is never
        // hit.
        if (b.x0 < px && px < b.x1 && b.y0 < py && py < b.y1 && b.z0 > best) {
            result = panel;
            best = b.z0;
        }
    }
    return result;
}

void G_U_I::ResetPanels()
{
    qzcScene* overlay = owner ? owner->GetInterfaceScene() : nullptr;
    while (panelCount > 0) {
        // The first panel stays listed, and so marked and rebased, until its contents have been
        // let go.
        PANEL* panel = panels[0];
        if (overlay) {
            overlay->RemoveFrame(panel->picture.get());
            overlay->RemoveFrame(panel->textFrame.get());
        }
        panel->flags &= ~(PANEL::kPictureShown | PANEL::kTextShown);
        panel->SetObjectInPanel(nullptr, owner);
        panel->objectInPanel = nullptr;
        panel->SetSceneInPanel(nullptr, owner);
        panel->sceneInPanel = nullptr;
        // The panel outlives its place in the list; it no longer reaches
        // the interface, which may go before it.
        panel->gui = nullptr;
        --panelCount;
        // The count is already lowered, so it is the number of panels left to shift: of A, B, C,
        // two are copied down and B becomes the first. The array and its capacity are kept for
        // later panels.
        std::copy(panels + 1, panels + 1 + panelCount, panels);
    }
    currentPanel = 0;
    pad = nullptr;
    if (sounds)
        sounds->ClearSounds();
    bitmaps.clear();
    fonts.clear();
}

// ---- the collector

void G_U_I::Relocate(const RELOCATION_TABLE& table)
{
    RelocateRoots(table);
    pad = table.Rebase(pad);
    sounds = table.Rebase(sounds);
    // The array itself does not move; only the addresses stored in it are rewritten.
    for (uint32_t i = 0; i < panelCount; ++i)
        panels[i] = table.Rebase(panels[i]);
}

void G_U_I::Mark()
{
    MarkRoots();
    if (pad)
        pad->Mark();
    if (sounds)
        sounds->Mark();
    // Entries are used without a null test, so a null must never be appended.
    for (uint32_t i = 0; i < panelCount; ++i)
        panels[i]->Mark();
}

void G_U_I::DropProcess(PROCESS_ID* process)
{
    DropProcessRefs(process);
    if (pad)
        pad->DropProcess(process);
    if (sounds)
        sounds->DropProcess(process);
    for (uint32_t i = 0; i < panelCount; ++i)
        panels[i]->DropProcess(process);
}
