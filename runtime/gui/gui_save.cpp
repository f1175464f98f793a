// G_U_I's save record: 'SUPE' and the scripted object's record, then 'DAT_'
// (the reserved flag, the pad as 'YPAD' and the object or 'NPAD', the sound
// holder, the place, alpha, reactions and current panel, the bitmap and
// font names, the panels), then 'END_'.
//
// What always holds: a load fails at the first bad tag or failed read and
// keeps what it read before; names read from the save pass the one path
// rule before anything is loaded; every panel it lists is a "Panel".
#include "runtime/services/input/pad.h"
#include "runtime/base/files/io.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/gui/panel_contents.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/script/sound_native_object.h"

namespace {

constexpr uint32_t kTagGuiSuper = MakeTag('S', 'U', 'P', 'E');
constexpr uint32_t kTagGuiPad = MakeTag('Y', 'P', 'A', 'D'), kTagGuiNoPad = MakeTag('N', 'P', 'A', 'D');
constexpr uint32_t kNameSize = 256;

bool SaveNames(IO& io, const std::vector<qztPtr<qzcBaseTexture>>& textures)
{
    bool good = io.WriteULong(uint32_t(textures.size()));
    for (const qztPtr<qzcBaseTexture>& texture : textures)
        good = io.WriteString(texture && texture->GetName() ? texture->GetName() : "") && good;
    return good;
}

} // namespace

bool G_U_I::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagGuiSuper);
    good = SCRIPTABLE::Save(io, saved) && good;
    good = io.WriteULong(kTagData) && good;
    good = io.WriteBool(reserved) && good;
    if (pad)
        good = io.WriteULong(kTagGuiPad) && SaveObject(pad, &io, saved) && good;
    else
        good = io.WriteULong(kTagGuiNoPad) && good;
    good = SaveObject(sounds, &io, saved) && good;
    for (float value : {x, y, z, translationX, translationY, alpha})
        good = io.WriteFloat(value) && good;
    good = io.WriteBool(reacts) && good;
    good = io.WriteLong(int32_t(currentPanel)) && good;
    good = SaveNames(io, bitmaps) && good;
    good = SaveNames(io, fonts) && good;
    good = io.WriteULong(panelCount) && good;
    for (uint32_t i = 0; i < panelCount; ++i)
        good = SaveObject(panels[i], &io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool G_U_I::LoadData(IO& io, VM_THREAD* thread)
{
    uint32_t tag;
    if (!io.ReadBool(reserved) || !io.ReadULong(tag))
        return false;
    if (tag == kTagGuiPad) {
        NATIVE_OBJECT* object = LoadObject(&io, thread);
        if (!object || object->GetClassRegistration() != &PadRegistration)
            return false;
        pad = static_cast<PAD*>(object);
    } else if (tag != kTagGuiNoPad) {
        return false;
    }
    NATIVE_OBJECT* holder = LoadObject(&io, thread);
    if (!holder || holder->GetClassRegistration() != SOUND_NATIVE_OBJECT::Registration())
        return false;
    sounds = static_cast<SOUND_NATIVE_OBJECT*>(holder);
    int32_t current;
    for (float* value : {&x, &y, &z, &translationX, &translationY, &alpha})
        if (!io.ReadFloat(*value))
            return false;
    if (!io.ReadBool(reacts) || !io.ReadLong(current))
        return false;
    currentPanel = uint32_t(current);
    uint32_t count;
    char name[kNameSize];
    if (!io.ReadULong(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!io.ReadString(name, kNameSize) || !RestoreBitmap(name))
            return false;
    if (!io.ReadULong(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        qzcTextureFont* font = io.ReadString(name, kNameSize) ? LoadFont(name) : nullptr;
        if (!font)
            return false;
        fonts.emplace_back(font);
    }
    if (!io.ReadULong(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        NATIVE_OBJECT* object = LoadObject(&io, thread);
        if (!object || object->GetClassRegistration() != &PanelRegistration || !AppendPanel(static_cast<PANEL*>(object)))
            return false;
        static_cast<PANEL*>(object)->gui = this;
    }
    return true;
}

NATIVE_OBJECT* G_U_I::Load(IO& io, VM_THREAD* thread)
{
    return LoadParts(io, thread, kTagGuiSuper, [this](IO& in, VM_THREAD* reader) { return LoadData(in, reader); });
}
