// What a panel shows besides its default picture: textures loaded from the
// data root's texture folder (the interface's bitmaps), fonts loaded from
// its font folder, and the picture frame's texture, crop, colour and
// drawing flags. Textures are shared with the renderer's texture manager by
// exact name.
//
// What always holds: a bitmap or font name that opens a file, from a script
// or a save, names something inside its data folder (the one path rule) or
// is refused with a message before anything is opened; a name the renderer
// knows is looked up and never taken for a path; every bitmap made here has
// one mipmap level and engine bitmap flag 4.
#include "runtime/gui/panel_contents.h"

#include <string>

#include "runtime/base/files/data_name.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/script/natives/core_settings.h"

namespace {

constexpr uint32_t kBitmapFlag = 4;

std::string DataRoot()
{
    const char* root = EDITOR_LINK::Get()->GetProjectPath();
    return root ? root : "";
}

} // namespace

bool IsGuiDataName(const char* name, const char* what)
{
    const std::string text = name ? name : "";
    std::string refusal;
    if (HasControlCharacter(text))
        refusal = " name refused (a control character) : " + ShownName(text);
    else if (!name || !IsDataName(name))
        refusal = " name outside the data folder : " + text;
    else if (text.size() > kGuiNameLimit)
        refusal = " name refused (longer than " + std::to_string(kGuiNameLimit) + " characters) : " + text;
    if (refusal.empty())
        return true;
    DebugPrint((std::string("ERRR : ") + what + refusal + "\n").c_str());
    return false;
}

qzcBaseTexture* G_U_I::ListedBitmap(const char* name, bool fromFile)
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx || !name)
        return nullptr;
    // A name the renderer knows is looked up: no file is opened.
    if (qzcBaseTexture* known = gfx->FindTexture(name)) {
        if (!qzIsKindOf(known->Class(), qzCLASS_Texture))
            return nullptr;
        bool listed = false;
        for (auto it = bitmaps.rbegin(); it != bitmaps.rend() && !listed; ++it)
            listed = it->get() == known;
        if (!listed)
            bitmaps.emplace_back(known);
        return known;
    }
    if (fromFile && !IsGuiDataName(name, "Bitmap"))
        return nullptr;
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!texture || !bitmap)
        return nullptr;
    texture->SetName(name);
    bitmap->SetName(name);
    bitmap->SetMipmapCount(1);
    bitmap->SetFlags(bitmap->GetFlags() | kBitmapFlag);
    GAME_SERVICES* engine = GetGameServices();
    if (fromFile && engine)
        engine->LoadBitmapFile((DataRoot() + "/EXTDatasTexture/" + name).c_str(), bitmap.get());
    texture->SetBitmap(bitmap.get());
    qzcBaseTexture* managed = gfx->AddTexture(texture.get());
    bitmaps.emplace_back(managed);
    managed->SetName(name);
    managed->InitGfx(1, nullptr);
    return managed;
}

qzcBaseTexture* G_U_I::AddBitmap(const char* name) { return ListedBitmap(name, true); }

qzcBaseTexture* G_U_I::RestoreBitmap(const char* name)
{
    if (!qzGetGfxHandle()) {
        DebugPrint((std::string("ERRR : Bitmap cannot load before the renderer starts : ") + name + "\n").c_str());
        return nullptr;
    }
    // A name that is no file name was given to a bitmap a script drew: it
    // opens no file.
    return ListedBitmap(name, IsDataName(name));
}

qzcTextureFont* LoadFont(const char* name)
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx || !name)
        return nullptr;
    if (qzcBaseTexture* known = gfx->FindTexture(name))
        return qzIsKindOf(known->Class(), qzCLASS_TextureFont) ? static_cast<qzcTextureFont*>(known) : nullptr;
    if (!IsGuiDataName(name, "Font"))
        return nullptr;
    GAME_SERVICES* engine = GetGameServices();
    if (!engine)
        return nullptr;
    const uint16_t language = GetLanguage();
    const char code[3] = {char(language >> 8), char(language & 0xFF), 0};
    const std::string folder = DataRoot() + "/EXTDatasFont/" + name;
    qztPtr<qzcReference> loaded(engine->LoadEngineFile((folder + "." + code).c_str()));
    const std::string fallback = folder + ".EN";
    if (!loaded)
        loaded = engine->LoadEngineFile(fallback.c_str());
    if (!loaded || !qzIsKindOf(loaded->Class(), qzCLASS_TextureFont)) {
        DebugPrint((fallback + "\n").c_str());
        return nullptr;
    }
    auto* font = static_cast<qzcTextureFont*>(loaded.get());
    if (auto* bitmap = static_cast<qzcBitmap*>(font->GetBitmap()))
        bitmap->SetFlags((bitmap->GetFlags() | kBitmapFlag) & ~8u);
    font->InitGfx(1, nullptr);
    font->SetName(name);
    return static_cast<qzcTextureFont*>(gfx->AddTexture(font));
}
