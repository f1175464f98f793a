// PANEL: construction with its frames, placement, the tree, the per-frame
// update and the collector hooks (see panel.h). Text layout and editing are
// in panel_text.cpp, the save record in panel_save.cpp.
#include "runtime/gui/panel.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "runtime/gui/gui.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

// Builds a panel's two engine frames and keeps them in step with the panel tree. Setters and tree
// changes store their fields first and then call ApplyLayout, which folds the ancestors into one
// screen rectangle and passes it to PlaceFrames, which recurses through the children. Placement
// only sets bounds, opacity and visibility bits. UpdatePanel reads those bits to put frames into
// the interface scene or take them out, so showing or hiding takes effect at its next call. Mark,
// Relocate and DropProcess keep the links usable while the arena collects, moves panels and loses
// processes.
CLASS_REGISTRATION PanelRegistration = {[](void* memory) {
                                            if (memory)
                                                new (memory) PANEL();
                                        },
                                        PANEL::kRegistryName, PANEL::Create};

namespace {

// The renderer's texture of the default picture: one white texel with alpha
// 0, shared by name. Once the renderer manages it, every later panel takes
// that one: offering it a texture without its picture would only have the
// renderer warn of the missing picture, once a panel.
qzcBaseTexture* DefaultTexture(qzcGfx* gfx)
{
    if (qzcBaseTexture* shared = gfx->FindTexture(PANEL::kDefaultTextureName))
        return shared;
    qztPtr<qzcTexture> made(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    if (!made)
        return nullptr;
    made->SetName(PANEL::kDefaultTextureName);
    qzcBaseTexture* managed = gfx->AddTexture(made.get());
    // Another texture coming back means the renderer already manages one of this name, so the new
    // one is dropped before a bitmap is made for it.
    if (managed != made.get())
        return managed;
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (bitmap) {
        const uint8_t texel[4] = {255, 255, 255, 0};  // blue, green, red, alpha
        bitmap->SetWidth(1);
        bitmap->SetHeight(1);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        // One texel of four 8-bit channels, so 4 bytes match the 1 by 1 size set above.
        bitmap->SetBits(texel, 4);
        made->SetBitmap(bitmap.get());
    }
    made->InitGfx(1, nullptr);
    // The counted pointer lets go on return, so the raw pointer handed back relies on the
    // renderer's manager holding the texture.
    return made.get();
}

} // namespace

PANEL::PANEL() { MakeFrames(); }

PANEL::~PANEL()
{
    editScene = nullptr;
    sceneFrame = nullptr;
    panelScene = nullptr;
    // The frames release their renderer data while the panel still holds them; clearing the
    // pointers first would leave nothing to call.
    if (picture)
        picture->ReleaseGfx(1, nullptr);
    if (textFrame)
        textFrame->ReleaseGfx(1, nullptr);
    action.Clear();
    userData.Clear();
    // The block comes from std::realloc in AppendLineItem, so it must go back through std::free,
    // which accepts null when no line was ever added.
    std::free(lineItems);
    lineItems = nullptr;
    textFrame = nullptr;
    picture = nullptr;
}

void PANEL::MakeFrames()
{
    qzcGfx* gfx = qzGetGfxHandle();
    // Without a renderer both frames stay null for good, which is why the methods below test them
    // before use.
    if (!gfx)
        return;
    picture = static_cast<qzcFramePicture*>(qzCreate(qzCLASS_FramePicture));
    if (picture) {
        picture->SetName("QX");
        picture->SetTexture(DefaultTexture(gfx));
        picture->SetOpacity(1.0f);
        // The flags are a copy, so the changes reach the frame only through SetFlags.
        qzFlags frameFlags = picture->GetFlags();
        frameFlags.lower(16);
        frameFlags.raise(8);
        frameFlags.lower(64);
        picture->SetFlags(frameFlags);
        picture->InitGfx(1, nullptr);
    }
    qzsCreateFontParam param;
    param.faceName = kDefaultFontFace;
    qzcTextureFont* font = qzCreateFont(param, 1);
    // A missing font skips only its own setup: the text frame is still made, with a null texture.
    if (font)
        font->InitGfx(1, nullptr);
    textFrame = static_cast<qzcFrameText*>(qzCreate(qzCLASS_FrameText));
    if (textFrame) {
        textFrame->SetName(kDefaultFontFace);
        textFrame->SetTexture(font);
        qzFlags frameFlags = textFrame->GetFlags();
        frameFlags.lower(16);
        frameFlags.raise(8);
        frameFlags.lower(2 | 4);
        frameFlags.raise(1);
        frameFlags.raise(64);
        textFrame->SetFlags(frameFlags);
        textFrame->SetOpacity(1.0f);
        textFrame->InitGfx(1, nullptr);
    }
}

PANEL* PANEL::New() { return NewInArena<PANEL>(); }
NATIVE_OBJECT* PANEL::Create() { return New(); }
CLASS_REGISTRATION* PANEL::Registration() { return &PanelRegistration; }
NATIVE_FUNCTION& PANEL::Descriptor() { return PanelDescriptor(); }

void PANEL::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PanelDescriptor()); }

void PANEL::Describe(STRING& out)
{
    out.AppendUtf8("panel ");
    out.Append(text);
}

// ---- placement

void PANEL::SetPosition(float newX, float newY, float newZ)
{
    // All three are stored before ApplyLayout, which reads the fields and takes no arguments.
    x = newX;
    y = newY;
    z = newZ;
    ApplyLayout();
}

void PANEL::SetSize(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
    ApplyLayout();
}

void PANEL::ApplyLayout()
{
    float posX = x, posY = y, sizeX = width, sizeY = height;
    // The panel's own alpha is left out here because PlaceFrames multiplies it in. With interface,
    // parent and own alpha all 0.5, 0.25 is passed on and the frames get 0.125.
    float alpha = gui ? gui->alpha : 1.0f;
    float depth = z;
    bool visible = (flags & kVisible) != 0;
    uint32_t level = 0;
    for (const PANEL* p = parent; p; p = p->parent) {
        posX = p->x + posX * p->width;
        // Works from the nearest parent outwards, turning a fraction of each rectangle into one of
        // the next. A child at x 0.5 and width 0.5, in a root at x 0.2 and width 0.4, ends at x
        // 0.4 and width 0.2.
        posY = p->y + posY * p->height;
        sizeX *= p->width;
        sizeY *= p->height;
        alpha *= p->ownAlpha;
        visible = visible && (p->flags & kVisible);
        if (!p->parent)
            depth += p->z;
        ++level;
    }
    // Each partial product of the step is added to the depth as it is made.
    float step = 1.0f;
    // Two levels down this adds 0.1 and 0.01, so depth grows by 0.11 and step ends at 0.01; a root
    // adds nothing and keeps step 1.
    for (uint32_t d = 0; d < level; ++d) {
        step *= 0.1f;
        depth += step;
    }
    PlaceFrames(posX, posY, depth, sizeX, sizeY, alpha, visible, step);
}

void PANEL::PlaceFrames(float gx, float gy, float depth, float w, float h, float alpha, bool visible, float step)
{
    // Half a step keeps the text off the picture's plane: a root at depth 0 has its text at 0.5.
    const float textDepth = depth + 0.5f * step;
    inheritedAlpha = alpha;
    if (visible)
        flags |= kEffectivelyVisible;
    else
        flags &= ~kEffectivelyVisible;
    if (picture) {
        picture->SetBounds(qzsAABB(qzsPoint3f(gx, gy, depth), qzsPoint3f(gx + w, gy + h, depth)));
        picture->SetOpacity(alpha * ownAlpha);
    }
    if (textFrame) {
        textFrame->SetOpacity(inheritedAlpha * ownAlpha);
        textFrame->SetBounds(qzsAABB(qzsPoint3f(gx, gy, textDepth), qzsPoint3f(gx + w, gy + h, textDepth)));
        // The scene frame copies the text frame's bounds, so it also lies at the text's depth.
        if (sceneFrame)
            sceneFrame->SetBounds(textFrame->GetBounds());
    }
    if (gui)
        LayoutText(gui->owner);
    // Only this panel's own bit is added. A child's bit is not part of the value it receives on
    // this path, so IsShown has to test both bits.
    const bool childrenVisible = visible && (flags & kVisible);
    for (PANEL* child = firstChild; child; child = child->brother)
        child->PlaceFrames(gx + child->x * w, gy + child->y * h, depth + child->z * step + 0.1f * step,
                           child->width * w, child->height * h, alpha * ownAlpha, childrenVisible, step * 0.1f);
}

// ---- tree

bool PANEL::IsInSubtree(const PANEL* panel) const
{
    // Walks up from the panel: the tree never loops, so the walk ends.
    for (const PANEL* p = panel; p; p = p->parent)
        if (p == this)
            return true;
    // Also the answer for null, since the walk then never starts.
    return false;
}

void PANEL::DetachFromParent()
{
    // The parent field is left as it was: Link overwrites it and Unlink clears it.
    if (parent) {
        if (parent->firstChild == this) {
            parent->firstChild = brother;
        } else {
            for (PANEL* p = parent->firstChild; p; p = p->brother)
                if (p->brother == this) {
                    // Bridges the gap in the singly linked list, so the later brothers stay
                    // reachable.
                    p->brother = brother;
                    break;
                }
        }
    }
    brother = nullptr;
}

bool PANEL::Link(PANEL* newParent)
{
    // A parent from the panel's own subtree would close a loop, and the walks up the parents and
    // PlaceFrames' recursion would never end.
    if (!newParent || IsInSubtree(newParent))
        return false;
    DetachFromParent();
    // The panel goes in at the head, so the child linked last comes first in the list.
    brother = newParent->firstChild;
    newParent->firstChild = this;
    parent = newParent;
    ApplyLayout();
    return true;
}

void PANEL::Unlink()
{
    DetachFromParent();
    parent = nullptr;
    ApplyLayout();
}

// ---- collector

void PANEL::Mark()
{
    // Parent and child point at each other, so stopping at a panel already marked is what ends
    // this recursion.
    if (!MarkSelf())
        return;
    action.Mark();
    userData.Mark();
    // The neighbours' pointers must stay valid as long as this panel lives.
    if (parent)
        parent->Mark();
    if (firstChild)
        firstChild->Mark();
    if (brother)
        brother->Mark();
}

void PANEL::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    action.Relocate(table);
    userData.Relocate(table);
    parent = table.Rebase(parent);
    firstChild = table.Rebase(firstChild);
    brother = table.Rebase(brother);
}

void PANEL::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    action.DropProcess(process);
    userData.DropProcess(process);
    // The null test matters: a null process would otherwise equal an empty sceneInPanel and drop
    // the frame and panel scene.
    if (process && process == sceneInPanel) {
        sceneInPanel = nullptr;
        sceneFrame = nullptr;
        panelScene = nullptr;
    }
    if (process && process == objectInPanel)
        objectInPanel = nullptr;
}

// ---- line items

void PANEL::ClearLineItems() { lineCount = 0; }

bool PANEL::AppendLineItem(int32_t item)
{
    if (lineCount == lineCapacity) {
        // Doubling alone would stay at 0 for an empty list; the maximum makes capacities run 0, 1,
        // 2, 4, 8.
        const uint32_t capacity = std::max(lineCount + 1, lineCapacity * 2);
        auto* grown = static_cast<int32_t*>(std::realloc(lineItems, sizeof(int32_t) * capacity));
        // A failed realloc leaves the old block intact, so the list and its count remain usable.
        if (!grown)
            return false;
        lineItems = grown;
        lineCapacity = capacity;
    }
    lineItems[lineCount++] = item;
    return true;
}

// ---- per-frame update

void UpdatePanel(PANEL* panel, ABSTRACT_SCENE* scene)
{
    qzcScene* overlay = scene ? scene->GetInterfaceScene() : nullptr;
    if (!overlay || !panel->picture || !panel->textFrame)
        return;
    // An ended object is taken out before anything of the panel is drawn this frame.
    if (panel->objectInPanel && panel->objectInPanel->HasEnded())
        panel->SetObjectInPanel(nullptr, scene);
    if (panel->sceneFrame) {
        if (panel->panelScene)
            panel->panelScene->Update(0);
        if (ABSTRACT_SCENE* shown = panel->GetSceneInPanel()) {
            // The shown scene's update may run scripts that move the panel.
            LOCAL_ROOT root(MainVMThread, &panel);
            {
                NATIVE_CALL_MARK mark(*shown);
                shown->UpdateFrame();
            }
            if (shown->GetEngineScene())
                shown->GetEngineScene()->Update(0);
        }
        // Tested again because the scripts just run may have ended the shown process, and
        // DropProcess then clears the scene frame.
        if (panel->sceneFrame) {
            if (panel->IsShown())
                overlay->AddFrame(panel->sceneFrame.get());
            else
                overlay->RemoveFrame(panel->sceneFrame.get());
        }
    }
    if (panel->IsShown()) {
        // The flag records that the picture is already in the overlay, so it is added once and not
        // on every frame.
        if (!(panel->flags & PANEL::kPictureShown)) {
            overlay->AddFrame(panel->picture.get());
            panel->flags |= PANEL::kPictureShown;
        }
        const bool textWanted = (panel->flags & PANEL::kTextVisible) != 0;
        const bool textIn = (panel->flags & PANEL::kTextShown) != 0;
        if (textWanted && !textIn) {
            overlay->AddFrame(panel->textFrame.get());
            panel->flags |= PANEL::kTextShown;
        } else if (!textWanted && textIn) {
            overlay->RemoveFrame(panel->textFrame.get());
            panel->flags &= ~PANEL::kTextShown;
        }
    } else if (panel->flags & PANEL::kPictureShown) {
        overlay->RemoveFrame(panel->picture.get());
        overlay->RemoveFrame(panel->textFrame.get());
        // Both bits are cleared together, so a panel shown again adds its picture anew, and its
        // text if wanted.
        panel->flags &= ~(PANEL::kPictureShown | PANEL::kTextShown);
    }
}
