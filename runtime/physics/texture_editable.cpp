// The editable texture's object side: its picture, fields, class record and
// descriptor, its "1.0V" files and the copy into a dynamic texture (see
// texture_editable.h).
#include "runtime/physics/texture_editable.h"

#include <cstring>
#include <new>
#include <vector>

#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/data_file_bytes.h"
#include "runtime/physics/dynamic_texture_fill.h"
#include "runtime/physics/texture_editable_file.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// Keeps the picture's memory and moves it between three places: the grid made from the script's
// fields, the files, and a locked dynamic texture. Every new picture is built in a fresh buffer
// first and then handed to Adopt, which frees the old one, so a failure on the way leaves the
// current picture usable. The changed mark links painting and loading to Apply, which copies only
// while it is set and clears it after the copy.
const ITEM_TYPE kFields[] = {{TYPE_NUMERIC, ""}, {TYPE_NUMERIC, ""}, {TYPE_NONE, ""}};
NATIVE_FUNCTION* g_textureEditableDescriptor = nullptr;

// The grid's lines fall every 64 pixels.
constexpr int kGridStep = 64;
constexpr uint8_t kLine = 50, kField = 127;

} // namespace

// The name here is the C++ one, while scripts and the descriptor use kClassName,
// "TextureEditable".
CLASS_REGISTRATION TextureEditableRegistration = {ConstructInPlace<TEXTURE_EDITABLE>, "TEXTURE_EDITABLE", TEXTURE_EDITABLE::Create};

TEXTURE_EDITABLE::~TEXTURE_EDITABLE()
{
    delete[] m_pixels;
    m_pixels = nullptr;
    // Drops the counted reference to the brush bitmap; the pixels above are owned outright and
    // need delete[].
    m_brush = nullptr;
    OnChange().Clear();
}

NATIVE_OBJECT* TEXTURE_EDITABLE::Create() { return NewInArena<TEXTURE_EDITABLE>(); }

CLASS_REGISTRATION* TEXTURE_EDITABLE::Registration() { return &TextureEditableRegistration; }

NATIVE_FUNCTION& TextureEditableDescriptor()
{
    return value_natives::StaticDescriptor(g_textureEditableDescriptor, TextureEditableNatives, kFields,
                                           TEXTURE_EDITABLE::kClassName, TEXTURE_EDITABLE::Create);
}

NATIVE_FUNCTION& TEXTURE_EDITABLE::Descriptor() { return TextureEditableDescriptor(); }

void TEXTURE_EDITABLE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&TextureEditableDescriptor());
}

// Takes ownership and frees the old buffer first, so it must never be given the current m_pixels.
// Callers finish filling the new buffer beforehand.
void TEXTURE_EDITABLE::Adopt(uint8_t* pixels, uint16_t width, uint16_t height)
{
    delete[] m_pixels;
    m_pixels = pixels;
    m_width = width;
    m_height = height;
}

bool TEXTURE_EDITABLE::MakeGrid(uint16_t width, uint16_t height)
{
    if (width == 0 || height == 0)
        return false;
    // The nothrow form gives null when memory runs out, which is tested before the old picture is
    // released.
    auto* pixels = new (std::nothrow) uint8_t[size_t(width) * height * 4];
    if (!pixels)
        return false;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (y * width + x) * 4;
            const uint8_t grey = x % kGridStep == 0 || y % kGridStep == 0 ? kLine : kField;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    Adopt(pixels, width, height);
    return true;
}

bool TEXTURE_EDITABLE::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD*)
{
    int32_t number;
    // The limits make the uint16_t casts below lossless.
    if (index >= kFieldCount || !value || !GetNumberArgument(*value, number) || number < 1 || number > 65535)
        return false;
    if (index == 0) {
        m_width = uint16_t(number);
        return true;
    }
    // Uses the width stored by field 0, so on a new object the width must come first; with it
    // still 0, MakeGrid refuses.
    return MakeGrid(m_width, uint16_t(number));
}

bool TEXTURE_EDITABLE::Apply(DYNAMIC_TEXTURE_FILL* target)
{
    // Tested before the target, so an unchanged picture answers true even with a null target.
    if (!changed)
        return true;
    if (!target || !target->GetFillBuffers() || !target->GetFillBuffers()->pixels || !target->GetFillTexture() ||
        !m_pixels)
        return false;
    qzcTextureDynamic& texture = *target->GetFillTexture();
    // The copy below moves 4 raw bytes per pixel, which is right only for this format.
    if (texture.GetFormat(0) != kFormatArgb)
        return false;
    const int32_t tw = texture.GetWidth(0), th = texture.GetHeight(0);
    if (tw > 0 && th > 0) {
        // A reported pitch that is negative or shorter than a row is replaced by the tight width,
        // so rows never overlap.
        const size_t pitch = std::max<size_t>(size_t(tw) * 4, size_t(std::max(target->GetFillBuffers()->pitch, 0)));
        auto* out = static_cast<uint8_t*>(target->GetFillBuffers()->pixels);
        for (int32_t j = 0; j < th; ++j) {
            // Rounds down to a source row: with 256 rows shown in 64, target row 10 reads row 40.
            // The index stays below m_height because j is below th, and the 64-bit product cannot
            // overflow.
            const size_t row = size_t(int64_t(j) * m_height / th);
            for (int32_t i = 0; i < tw; ++i) {
                const size_t column = size_t(int64_t(i) * m_width / tw);
                std::memcpy(out + size_t(j) * pitch + size_t(i) * 4, m_pixels + (row * m_width + column) * 4, 4);
            }
        }
    }
    // Reached only when nothing was refused; an earlier false leaves the mark set, so the next
    // call tries again.
    changed = 0;
    return true;
}

bool TEXTURE_EDITABLE::SaveFile(const std::string& name)
{
    return WriteDataFileBytes(this, "_Save", name, WritePictureFile(m_width, m_height, m_pixels));
}

bool TEXTURE_EDITABLE::LoadFile(const std::string& name)
{
    std::vector<uint8_t> bytes;
    if (!ReadDataFileBytes(this, "_Load", name, bytes))
        return false;
    PICTURE_FILE file;
    // A non-null answer is the reason for refusal, and it goes into the message.
    if (const char* why = ReadPictureFile(bytes.data(), bytes.size(), file)) {
        core_natives::PrintFormatFor(this, "_Load: \"%s\" is not a \"1.0V\" picture (%s)\n", name.c_str(), why);
        return false;
    }
    // Copied out of the vector because Adopt needs a buffer that delete[] can free.
    auto* pixels = new (std::nothrow) uint8_t[file.pixels.size()];
    if (!pixels) {
        core_natives::PrintFormatFor(this, "_Load: not enough memory for \"%s\"\n", name.c_str());
        return false;
    }
    std::memcpy(pixels, file.pixels.data(), file.pixels.size());
    Adopt(pixels, file.width, file.height);
    // Makes the next Apply send the loaded picture to the texture.
    changed = 1;
    return true;
}
