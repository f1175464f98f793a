// The bodies of the picture and font rows of both tables: which texture
// the picture frame shows (an interface bitmap, a renderer texture by name,
// another panel's), its crop, colour and drawing flags, sizing the panel to
// its texture, and the text frame's font (see gui_natives.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/gui/panel_contents.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace gui_natives {

namespace {

// A texture name as 8-bit text: at most 255 characters, code units above
// 255 dropped.
bool TextureName(const SCRIPT_VALUE& value, char (&name)[256])
{
    // name stays unwritten when the value is no text, so callers must return on false before using
    // it.
    const STRING* text = core_natives::TextArgument(value);
    if (!text)
        return false;
    text->ToAnsi(name, sizeof name);
    return true;
}

// Reads the flags, changes one and writes them all back, so the other drawing flags keep their
// state. Turning additive drawing on, for example, does not turn transparency off.
bool SetFrameFlag(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, uint32_t flag)
{
    if (arguments[0].type != TYPE_BOOLEAN || !Self(self)->picture)
        return false;
    qzFlags flags = Self(self)->picture->GetFlags();
    flags.set(flag, arguments[0].GetBoolean());
    Self(self)->picture->SetFlags(flags);
    return true;
}

// Replaces the texture and nothing else: the crop, colour and flags set for the earlier texture
// also apply to the new one. The texture may be null when it comes from a panel that shows none.
bool ShowTexture(PANEL& panel, qzcBaseTexture* texture)
{
    if (!panel.picture)
        return false;
    panel.picture->SetTexture(texture);
    return true;
}

} // namespace

// Here self is the interface, not a panel; the picture changed is that of its current panel.
bool SetBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    G_U_I& gui = *static_cast<G_U_I*>(self);
    PANEL* panel = CurrentPanel(self);
    if (!panel)
        return false;
    // The index is a place in the interface's bitmap list, as GetBitmap and CreateBitmap return
    // it. With three bitmaps, 0 to 2 are accepted.
    if (index < 0 || size_t(index) >= gui.bitmaps.size()) {
        DebugPrint("ERRR : Bitmap doesn't exist!!!!\n");
        return false;
    }
    thread->result.Clear();
    return ShowTexture(*panel, gui.bitmaps[size_t(index)].get());
}

bool GetBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const std::unique_ptr<char[]> name = text->ToUtf8();
    G_U_I& gui = *static_cast<G_U_I*>(self);
    qzcBaseTexture* texture = gui.AddBitmap(name.get());
    if (!texture)
        return false;
    // AddBitmap returns the texture, not its place, so the list is searched for it from the end. A
    // bitmap just appended is found at the first step, and a texture listed at both 1 and 3
    // answers 3. The index would be -1 if the list did not hold it.
    int32_t index = int32_t(gui.bitmaps.size()) - 1;
    while (index >= 0 && gui.bitmaps[size_t(index)].get() != texture)
        --index;
    core_natives::SetResultInteger(thread, index);
    return true;
}

bool SetBitmapNamed(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    char name[256];
    if (!TextureName(arguments[0], name))
        return false;
    qzcGfx* gfx = qzGetGfxHandle();
    // Only textures the renderer already has are found; this row loads nothing from a file. A
    // missing renderer gives the same message as an unknown name.
    qzcBaseTexture* texture = gfx ? gfx->FindTexture(name) : nullptr;
    if (!texture) {
        DebugPrint((std::string("ERRR : Texture doesn't exist : ") + name + "\n").c_str());
        return false;
    }
    return ShowTexture(*Self(self), texture);
}

bool SetBitmapFromPanel(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL* other = PanelOf(arguments[0]);
    if (!other || !other->picture)
        return false;
    // Both panels now show the same texture object, so anything drawn into it later appears in
    // both. The other panel's crop is not taken over.
    return ShowTexture(*Self(self), other->picture->GetTexture());
}

bool SetBitmapFromPanelAt(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    PANEL* panel = CurrentPanel(self);
    if (!panel)
        return false;
    // The sign is tested before the conversion, because -1 would otherwise be looked up as panel
    // 4294967295.
    PANEL* other = index >= 0 ? static_cast<G_U_I*>(self)->GetPanel(uint32_t(index)) : nullptr;
    if (!other) {
        DebugPrint(kNoPanel);
        return false;
    }
    return other->picture && ShowTexture(*panel, other->picture->GetTexture());
}

bool CropBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The four numbers are collected first, so a wrong one among them leaves the crop as it was.
    float c[4];
    for (int i = 0; i < 4; ++i)
        if (!Number(arguments[i], c[i]))
            return false;
    if (!Self(self)->picture)
        return false;
    Self(self)->picture->SetCrop(qzsRect(c[0], c[1], c[2], c[3]));
    return true;
}

bool GetCropBitmap(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!Self(self)->picture)
        return false;
    const qzsRect crop = Self(self)->picture->GetCrop();
    LIST& list = core_natives::NewResultList(thread);
    // Two corners, x0, y0, x1, y1, unlike the corner and size that GetBounds returns.
    for (float value : {crop.x0, crop.y0, crop.x1, crop.y1})
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

bool SetBitmapColor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t r, g, b;
    if (!GetNumberArgument(arguments[0], r) || !GetNumberArgument(arguments[1], g) ||
        !GetNumberArgument(arguments[2], b) || !Self(self)->picture)
        return false;
    Self(self)->picture->SetColor(qzsColor32(qzsColor8(r, g, b)));
    return true;
}

bool SetBitmapTransparent(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFrameFlag(arguments, self, qzFRAME_TRANSPARENT);
}

bool SetBitmapAdditive(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFrameFlag(arguments, self, qzFRAME_ADDITIVE);
}

bool SetBitmapFiltering(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFrameFlag(arguments, self, qzFRAME_FILTERING);
}

bool GetBitmapName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const qzcBaseTexture* texture = Self(self)->picture ? Self(self)->picture->GetTexture() : nullptr;
    // The result text is made before the texture is looked at, so a panel without a picture, or a
    // texture without a name, answers an empty text and the row still succeeds.
    STRING& name = core_natives::NewResultText(thread);
    if (texture && texture->GetName())
        name.AppendUtf8(texture->GetName());
    return true;
}

// Sizes the panel so that one pixel of its texture covers one pixel of a screen of the given width
// and height.
bool PackToBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t w, h;
    if (!GetNumberArgument(arguments[0], w) || !GetNumberArgument(arguments[1], h))
        return false;
    // Both numbers are divisors below, so zero is refused before the panel is touched.
    if (w == 0 || h == 0) {
        DebugPrint("ERRR : Screen size must not be 0!!!!\n");
        return false;
    }
    PANEL& panel = *Self(self);
    qzcBaseTexture* texture = panel.picture ? panel.picture->GetTexture() : nullptr;
    if (!texture)
        return false;
    float width = float(texture->GetWidth(0)) / float(uint32_t(w));
    float height = float(texture->GetHeight(0)) / float(uint32_t(h));
    // A panel's size is a fraction of its parent's, so the share of the screen is divided by every
    // ancestor's size. A texture 256 wide on a screen of 1024 needs 0.25 of the screen; inside a
    // parent 0.5 wide that makes 0.5.
    for (const PANEL* p = panel.parent; p; p = p->parent) {
        width /= p->width;
        height /= p->height;
    }
    panel.SetSize(width, height);
    return true;
}

bool SetFont(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    // An empty name keeps the present font and counts as success.
    if (text->GetLength() == 0)
        return true;
    const std::unique_ptr<char[]> name = text->ToUtf8();
    PANEL& panel = *Self(self);
    // A name the path rule refuses fails the row; a font that cannot be
    // loaded leaves the panel as it was.
    qzcGfx* gfx = qzGetGfxHandle();
    // The path rule is applied only to a name the renderer does not hold yet, since a font already
    // loaded needs no file.
    if (gfx && !gfx->FindTexture(name.get()) && !IsGuiDataName(name.get(), "Font"))
        return false;
    qzcTextureFont* font = LoadFont(name.get());
    if (!font || !panel.textFrame)
        return true;
    panel.textFrame->SetTexture(font);
    // The font is prepared for the renderer before the text is laid out again, and the new layout
    // is needed because the old one was made with the earlier font.
    panel.textFrame->InitGfx(1, nullptr);
    panel.Relayout();
    return true;
}

// Names the font the text frame really has, so after a SetFont that could not load its font this
// still gives the earlier name.
bool GetFontName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const qzcBaseTexture* font = Self(self)->textFrame ? Self(self)->textFrame->GetTexture() : nullptr;
    STRING& name = core_natives::NewResultText(thread);
    if (font && font->GetName())
        name.AppendUtf8(font->GetName());
    return true;
}

// Swaps the picture the panel's font draws its characters from. The change is made in the font
// texture itself, so any other text frame using that texture draws with the new picture too.
bool SetFontBitmap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    const std::unique_ptr<char[]> name = text->ToUtf8();
    PANEL& panel = *Self(self);
    qzcBaseTexture* font = panel.textFrame ? panel.textFrame->GetTexture() : nullptr;
    // The kind test is what allows the cast to qzcTexture further down. The name is checked here,
    // before it becomes part of a file path.
    if (!font || !qzIsKindOf(font->Class(), qzCLASS_Texture) || !IsGuiDataName(name.get(), "Bitmap"))
        return false;
    const char* root = EDITOR_LINK::Get()->GetProjectPath();
    const std::string path = std::string(root ? root : "") + "/EXTDatasTexture/" + name.get();
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!bitmap)
        return false;
    // Read from its file now, the name having passed the path rule: named
    // by its full path, the bitmap would be refused by the engine's rule
    // for the image names of engine files when it read itself.
    bitmap->SetName(name.get());
    bitmap->SetMipmapCount(1);
    bitmap->SetFlags(bitmap->GetFlags() | 4u);
    // A picture that cannot be read fails the call before the font lets
    // go of the one it draws with.
    GAME_SERVICES* engine = GetGameServices();
    if (!engine || !engine->LoadBitmapFile(path.c_str(), bitmap.get()))
        return false;
    // The order matters: the font gives up what the renderer built from the old picture, takes the
    // new bitmap, and is then built again from it. Without the last step the font would have
    // nothing prepared to draw with.
    font->ReleaseGfx(1, nullptr);
    static_cast<qzcTexture*>(font)->SetBitmap(bitmap.get());
    font->InitGfx(1, nullptr);
    panel.Relayout();
    return true;
}

} // namespace gui_natives

// ---- bitmaps drawn by a script function

namespace gui_natives {

namespace {

constexpr int32_t kMaxBitmapSide = qzBITMAP_MAX_SIDE;

// The texture of that name, the renderer's when it has one; null when the
// renderer's is no plain texture.
qzcTexture* TextureNamed(const char* name, qztPtr<qzcTexture>& made)
{
    qzcGfx* gfx = qzGetGfxHandle();
    // The new texture is kept in the caller's pointer because the function returns a bare one,
    // which may be this very texture. Its name has to be set before AddTexture, which goes by name
    // to hand back a texture the renderer already has.
    made = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    if (!gfx || !made)
        return nullptr;
    made->SetName(name);
    qzcBaseTexture* managed = gfx->AddTexture(made.get());
    return qzIsKindOf(managed->Class(), qzCLASS_Texture) ? static_cast<qzcTexture*>(managed) : nullptr;
}

} // namespace

// Makes a texture by calling a script function once for each pixel, then appends it to the
// interface's bitmaps and answers its index. The arguments, the calling thread and the size are
// all checked before a texture is made.
bool CreateBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    char name[256];
    int32_t width, height;
    if (!TextureName(arguments[0], name) || !GetNumberArgument(arguments[1], width) ||
        !GetNumberArgument(arguments[2], height) || arguments[3].type != TYPE_FUNCTION)
        return false;
    // The three parameters are the object the function is bound to, then x and y.
    if (DeclaredParameterCount(arguments[3]) != 3) {
        DebugPrint("not enough parameters\n");
        return false;
    }
    if (thread != MainVMThread) {
        DebugPrint("!!!!need to be called in MainThread!!!!\n");
        return false;
    }
    // The limit also keeps the byte count within the int32_t given to SetBits: 16384 * 16384 * 4
    // is 1073741824, about half of what that type can hold.
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        DebugPrint("ERRR : Bitmap size must be 1 to 16384 pixels a side!!!!\n");
        return false;
    }
    qztPtr<qzcTexture> made;
    qztPtr<qzcTexture> texture(TextureNamed(name, made));
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!texture || !bitmap)
        return false;
    const size_t w = size_t(width), h = size_t(height);
    std::vector<uint8_t> pixels(w * h * 4);
    SCRIPT_VALUE function, parameters[3], result;
    function.Assign(arguments[3]);
    // The bound object is the same for every pixel, so it is set once; only x and y are replaced
    // inside the loops.
    parameters[0].SetObject(function.GetBoundObject());
    bool good = true;
    // Pixels are visited column by column, top value of y first to last within each x, although
    // they are stored by row. Clearing good ends both loops, so no further script call follows a
    // failure.
    for (size_t x = 0; x < w && good; ++x)
        for (size_t y = 0; y < h && good; ++y) {
            parameters[1].Clear();
            // The coordinates are fractions that start at 0 and never reach 1: a width of 4 gives
            // 0, 0.25, 0.5 and 0.75.
            parameters[1].SetFloat(float(x) / float(width));
            parameters[2].Clear();
            parameters[2].SetFloat(float(y) / float(height));
            result.Clear();
            if (!CallScriptFunctionWith(function, parameters, 3, &result)) {
                DebugPrint("Error in func");
                good = false;
            } else if (result.type != TYPE_LIST || !result.GetList()) {
                DebugPrint("function must return a LIST!!!");
                good = false;
            } else {
                LIST& colour = *result.GetList();
                // Rows follow each other without padding, four bytes a pixel. In a bitmap 4 wide,
                // the pixel at x 1, y 2 starts at byte (2 * 4 + 1) * 4 = 36.
                uint8_t* pixel = &pixels[(y * w + x) * 4];
                // The script's list runs alpha, red, green, blue, while A8R8G8B8 lies in memory as
                // blue, green, red, alpha, hence the reversed indices. Only the low eight bits are
                // kept, so 255 is full strength and 256 becomes 0.
                pixel[0] = uint8_t(colour.GetIntegerAt(3));
                pixel[1] = uint8_t(colour.GetIntegerAt(2));
                pixel[2] = uint8_t(colour.GetIntegerAt(1));
                pixel[3] = uint8_t(colour.GetIntegerAt(0));
            }
        }
    // The script values are cleared before the failure check, so both ways out let go of them.
    result.Clear();
    function.Clear();
    for (SCRIPT_VALUE& parameter : parameters)
        parameter.Clear();
    // A failed function leaves the texture's bitmap untouched, because the pixels are handed over
    // only below this point.
    if (!good)
        return false;
    bitmap->SetName(name);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    bitmap->SetMipmapCount(1);
    bitmap->SetFlags(bitmap->GetFlags() | 4u);
    bitmap->SetBits(pixels.data(), int32_t(pixels.size()));
    // The bitmap is complete before the texture receives it, and InitGfx comes last because it
    // prepares the texture from that bitmap.
    texture->SetBitmap(bitmap.get());
    texture->InitGfx(1, nullptr);
    G_U_I& gui = *static_cast<G_U_I*>(self);
    // Every successful call appends an entry, even for a name used before, so the answer is the
    // last index: 2 when the list now holds three. SetBitmap accepts it.
    gui.bitmaps.emplace_back(texture.get());
    core_natives::SetResultInteger(thread, int32_t(gui.bitmaps.size()) - 1);
    return true;
}

} // namespace gui_natives
