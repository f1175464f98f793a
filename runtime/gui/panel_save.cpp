// PANEL's save record: 'DAT_' (interface, object and scene references, the
// placement, caret, text, script values, picture, font and flags), 'DAT2'
// (alphas), 'DAT3' (text colour), 'DAT4' (text frame flags and rotation),
// 'DAT5' (the picture's tint), then 'CHLD' and 'BRTH' holding the first
// child and the next brother, and 'END_'. Tags are four characters, the
// first the most significant byte. A record added later comes under a tag
// of its own, so that saves written before it still load (without 'DAT5'
// the picture keeps its untinted colour).
//
// What always holds when a load succeeds: the panels it linked form a
// forest (a 'CHLD' or 'BRTH' that leads back to a panel being loaded, or to
// one already linked, is refused), every loaded child and its brothers know
// their parent, and a font file it opens lies inside the data folder (a
// texture name is looked up, never opened). The panel being loaded is a
// root of the loading thread, since what it loads may move it.
#include <cstring>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/gui/panel_contents.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

extern CLASS_REGISTRATION SceneRegistration;

namespace {

constexpr uint32_t kTagGui = MakeTag('Y', 'G', 'U', 'I'), kTagNoGui = MakeTag('N', 'G', 'U', 'I');
constexpr uint32_t kTagPanelObject = MakeTag('Y', 'O', 'B', 'J'), kTagNoObject = MakeTag('N', 'O', 'B', 'J');
constexpr uint32_t kTagScene = MakeTag('Y', 'S', 'C', 'N'), kTagNoScene = MakeTag('N', 'S', 'C', 'N');
constexpr uint32_t kTagTexture = MakeTag('Y', 'T', 'E', 'X'), kTagNoTexture = MakeTag('N', 'T', 'E', 'X');
constexpr uint32_t kTagRender = MakeTag('Y', 'R', 'E', 'N'), kTagNoRender = MakeTag('N', 'R', 'E', 'N');
constexpr uint32_t kTagPanelData2 = MakeTag('D', 'A', 'T', '2');
constexpr uint32_t kTagData3 = MakeTag('D', 'A', 'T', '3');
constexpr uint32_t kTagData4 = MakeTag('D', 'A', 'T', '4');
constexpr uint32_t kTagData5 = MakeTag('D', 'A', 'T', '5');
constexpr uint32_t kTagChild = MakeTag('C', 'H', 'L', 'D');
constexpr uint32_t kTagBrother = MakeTag('B', 'R', 'T', 'H');

constexpr uint32_t kNameSize = 256;

uint32_t ColourWord(qzsColor8 c) { return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24; }
qzsColor8 ColourOf(uint32_t w) { return qzsColor8(uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(w >> 24)); }

// The owner of a loaded process when it is of one of the registrations.
bool OwnerIs(PROCESS_ID* process, const CLASS_REGISTRATION* a, const CLASS_REGISTRATION* b = nullptr)
{
    NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
    if (!owner)
        return false;
    const CLASS_REGISTRATION* registration = owner->GetClassRegistration();
    return registration && (registration == a || registration == b);
}

// A process reference of a Y/N tag pair whose owner must be of the
// registrations; false for another tag or a process that does not pass.
bool LoadReference(IO& io, VM_THREAD* thread, uint32_t yes, uint32_t no, PROCESS_ID*& out,
                   const CLASS_REGISTRATION* a, const CLASS_REGISTRATION* b = nullptr)
{
    uint32_t tag;
    out = nullptr;
    if (!io.ReadULong(tag))
        return false;
    if (tag == no)
        return true;
    if (tag != yes)
        return false;
    out = LoadProcessID(&io, thread);
    return a && OwnerIs(out, a, b);
}

bool ReadName(IO& io, char (&name)[kNameSize]) { return io.ReadString(name, kNameSize); }

} // namespace

bool PANEL::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    PROCESS_ID* interfaceProcess = gui ? gui->GetProcess() : nullptr;
    if (interfaceProcess)
        good = io.WriteULong(kTagGui) && SaveProcessID(interfaceProcess, &io, saved) && good;
    else
        good = io.WriteULong(kTagNoGui) && good;
    if (objectInPanel && objectInPanel->GetOwner())
        good = io.WriteULong(kTagPanelObject) && SaveProcessID(objectInPanel, &io, saved) && good;
    else
        good = io.WriteULong(kTagNoObject) && good;
    // A cinematic scene cannot be saved: its panel is saved without it.
    ABSTRACT_SCENE* shownScene = GetSceneInPanel();
    if (shownScene && shownScene->GetClassRegistration() == &SceneRegistration)
        good = io.WriteULong(kTagScene) && SaveProcessID(sceneInPanel, &io, saved) && good;
    else
        good = io.WriteULong(kTagNoScene) && good;
    for (float value : {x, y, z, width, height, interline})
        good = io.WriteFloat(value) && good;
    good = io.WriteUShort(caret) && good;
    good = io.WriteFloat(textScale) && good;
    good = io.WriteFloat(textAlpha) && good;
    good = text.Save(io) && good;
    good = action.Save(io, saved) && good;
    good = userData.Save(io, saved) && good;
    qzcBaseTexture* texture = picture ? picture->GetTexture() : nullptr;
    if (texture) {
        good = io.WriteULong(kTagTexture) && good;
        good = io.WriteString(texture->GetName() ? texture->GetName() : "") && good;
        const bool render = qzIsKindOf(texture->Class(), qzCLASS_TextureRender) != 0;
        good = io.WriteULong(render ? kTagRender : kTagNoRender) && good;
    } else {
        good = io.WriteULong(kTagNoTexture) && good;
    }
    good = io.WriteULong(picture ? picture->GetFlags().word() : 0) && good;
    const qzsRect crop = picture ? picture->GetCrop() : qzsRect(0.0f, 0.0f, 0.0f, 0.0f);
    for (float value : {crop.x0, crop.y0, crop.x1, crop.y1})
        good = io.WriteFloat(value) && good;
    qzcBaseTexture* font = textFrame ? textFrame->GetTexture() : nullptr;
    good = io.WriteString(font && font->GetName() ? font->GetName() : "") && good;
    good = io.WriteULong(flags) && good;
    good = io.WriteULong(kTagPanelData2) && io.WriteFloat(ownAlpha) && io.WriteFloat(inheritedAlpha) && good;
    good = io.WriteULong(kTagData3) && io.WriteLong(int32_t(ColourWord(textColor))) && good;
    const qzsPoint3f rotation = textFrame ? textFrame->GetRotation() : qzsPoint3f(0.0f, 0.0f, 0.0f);
    good = io.WriteULong(kTagData4) && io.WriteULong(textFrame ? textFrame->GetFlags().word() : 0) && good;
    for (float value : {rotation.x, rotation.y, rotation.z})
        good = io.WriteFloat(value) && good;
    const qzsColor32 tint = picture ? picture->GetColor() : qzsColor32(1.0f, 1.0f, 1.0f, 1.0f);
    good = io.WriteULong(kTagData5) && good;
    for (float value : {tint.r, tint.g, tint.b, tint.a})
        good = io.WriteFloat(value) && good;
    if (firstChild)
        good = io.WriteULong(kTagChild) && SaveObject(firstChild, &io, saved) && good;
    if (brother)
        good = io.WriteULong(kTagBrother) && SaveObject(brother, &io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

namespace {

// The 'DAT_' record into the panel reached through `self` (rooted: what
// the record loads may move the panel).
bool LoadData(IO& io, VM_THREAD* thread, PANEL*& self)
{
    PROCESS_ID* process = nullptr;
    if (!LoadReference(io, thread, kTagGui, kTagNoGui, process, &GuiRegistration))
        return false;
    G_U_I* gui = process ? static_cast<G_U_I*>(process->GetOwner()) : nullptr;
    PROCESS_ID* shownObject = nullptr;
    if (!LoadReference(io, thread, kTagPanelObject, kTagNoObject, shownObject, FindClassRegistration("OBJECT")))
        return false;
    PROCESS_ID* shownScene = nullptr;
    if (!LoadReference(io, thread, kTagScene, kTagNoScene, shownScene, &SceneRegistration,
                       FindClassRegistration("SCENE_CINEMATIC")))
        return false;
    float place[6];
    for (float& value : place)
        if (!io.ReadFloat(value))
            return false;
    uint16_t caret;
    float textScale, textAlpha;
    if (!io.ReadUShort(caret) || !io.ReadFloat(textScale) || !io.ReadFloat(textAlpha))
        return false;
    STRING text;
    if (!text.Load(io))
        return false;
    FIRST_REFERENCE_DATA action, userData;
    if (!action.value.Load(io, thread) || !userData.value.Load(io, thread))
        return false;
    PANEL& panel = *self;
    panel.gui = gui;
    if (shownObject && gui)
        panel.ShowObjectOf(shownObject, gui->owner);
    if (shownScene)
        panel.SetSceneInPanel(dynamic_cast<ABSTRACT_SCENE*>(shownScene->GetOwner()), gui ? gui->owner : nullptr);
    panel.interline = place[5];
    panel.caret = caret;
    panel.textScale = textScale;
    panel.textAlpha = textAlpha;
    panel.text.Assign(text);
    panel.ClampCaret();
    panel.action.MoveFrom(action.value);
    panel.userData.MoveFrom(userData.value);
    uint32_t tag;
    if (!io.ReadULong(tag))
        return false;
    if (tag == kTagTexture) {
        char name[kNameSize];
        uint32_t render;
        if (!ReadName(io, name) || !io.ReadULong(render) || (render != kTagRender && render != kTagNoRender))
            return false;
        // A look-up name (render textures are made under it): never a path.
        qzcGfx* gfx = qzGetGfxHandle();
        if (render == kTagRender) {
            panel.SetBitmapEditable(name, true);
        } else if (qzcBaseTexture* texture = gfx ? gfx->FindTexture(name) : nullptr) {
            if (panel.picture)
                panel.picture->SetTexture(texture);
        }
    } else if (tag != kTagNoTexture) {
        return false;
    }
    uint32_t pictureFlags;
    float crop[4];
    if (!io.ReadULong(pictureFlags))
        return false;
    for (float& value : crop)
        if (!io.ReadFloat(value))
            return false;
    if (panel.picture) {
        panel.picture->SetFlags(qzFlags(pictureFlags));
        panel.picture->SetCrop(qzsRect(crop[0], crop[1], crop[2], crop[3]));
    }
    panel.SetPosition(place[0], place[1], place[2]);
    panel.SetSize(place[3], place[4]);
    char fontName[kNameSize];
    uint32_t flags;
    if (!ReadName(io, fontName) || !io.ReadULong(flags))
        return false;
    if (fontName[0] != '\0' && panel.textFrame) {
        qzcGfx* gfx = qzGetGfxHandle();
        qzcBaseTexture* font = gfx ? gfx->FindTexture(fontName) : nullptr;
        if (!font)
            font = LoadFont(fontName);
        if (!font && !IsDataName(fontName))
            return false;
        if (font && qzIsKindOf(font->Class(), qzCLASS_TextureFont))
            panel.textFrame->SetTexture(font);
    }
    // The frames are in no interface scene yet: the next update puts them
    // back.
    panel.flags = flags & ~(PANEL::kPictureShown | PANEL::kTextShown);
    return true;
}

// A 'CHLD' or 'BRTH' panel: a panel not being loaded (which would close a
// loop) and not linked already.
PANEL* LoadLinked(IO& io, VM_THREAD* thread)
{
    NATIVE_OBJECT* object = LoadObject(&io, thread);
    if (!object || object->GetClassRegistration() != &PanelRegistration)
        return nullptr;
    auto* panel = static_cast<PANEL*>(object);
    if (panel->loadMarks & (PANEL::kLoading | PANEL::kLinked)) {
        DebugPrint("ERRR : Panel save links a panel twice!!!!\n");
        return nullptr;
    }
    panel->loadMarks |= PANEL::kLinked;
    return panel;
}

} // namespace

NATIVE_OBJECT* PANEL::Load(IO& io, VM_THREAD* thread)
{
    PANEL* self = this;
    LOCAL_ROOT root(thread, &self);
    self->loadMarks |= kLoading;
    bool good = false;
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            break;
        if (tag == kTagEnd) {
            if (self->gui)
                self->LayoutText(self->gui->owner);
            good = true;
            break;
        }
        bool read = false;
        if (tag == kTagData) {
            read = LoadData(io, thread, self);
        } else if (tag == kTagPanelData2) {
            float own, inherited;
            read = io.ReadFloat(own) && io.ReadFloat(inherited);
            if (read) {
                self->ownAlpha = own;
                self->inheritedAlpha = inherited;
                if (self->picture)
                    self->picture->SetOpacity(own * inherited);
                if (self->textFrame)
                    self->textFrame->SetOpacity(own * inherited);
            }
        } else if (tag == kTagData3) {
            int32_t colour;
            read = io.ReadLong(colour);
            if (read)
                self->textColor = ColourOf(uint32_t(colour));
        } else if (tag == kTagData4) {
            uint32_t textFlags;
            float cx, cy, angle;
            read = io.ReadULong(textFlags) && io.ReadFloat(cx) && io.ReadFloat(cy) && io.ReadFloat(angle);
            if (read && self->textFrame && self->picture) {
                self->textFrame->SetFlags(qzFlags(textFlags));
                self->textFrame->SetRotation(qzsPoint3f(cx, cy, angle));
                self->picture->SetRotation(qzsPoint3f(cx, cy, angle));
            }
        } else if (tag == kTagData5) {
            qzsColor32 tint;
            read = io.ReadFloat(tint.r) && io.ReadFloat(tint.g) && io.ReadFloat(tint.b) && io.ReadFloat(tint.a);
            if (read && self->picture)
                self->picture->SetColor(tint);
        } else if (tag == kTagChild && !self->firstChild) {
            PANEL* child = LoadLinked(io, thread);
            read = child != nullptr;
            if (read) {
                self->firstChild = child;
                for (PANEL* p = child; p; p = p->brother)
                    p->parent = self;
                // The children were placed as roots while they loaded.
                self->ApplyLayout();
            }
        } else if (tag == kTagBrother && !self->brother) {
            PANEL* next = LoadLinked(io, thread);
            read = next != nullptr;
            if (read)
                self->brother = next;
        }
        if (!read)
            break;
    }
    self->loadMarks &= ~kLoading;
    return good ? self : nullptr;
}
