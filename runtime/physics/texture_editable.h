// TEXTURE_EDITABLE: the script class "TextureEditable", a picture held by
// the program that scripts paint with brush bitmaps (rotated, scaled,
// alpha-blended stamps, texture_brush.cpp), keep in "1.0V" files
// (texture_editable_file.h) and show through a dynamic texture, whose fill
// function calls `_Apply` to receive the picture whenever it changed.
//
// A script makes one with two field values, width then height; the picture
// starts as a grid: pixels whose x or y is a multiple of 64 are (50, 50,
// 50), the others (127, 127, 127), all opaque (bytes blue, green, red,
// alpha).
//
// What always holds:
// - `pixels` is null or holds width x height x 4 bytes; a failed
//   allocation or load keeps the picture it had;
// - brush texel lookups stay inside the brush (clamped to its last column
//   and row) and the intensity is clamped to [0, 1];
// - the object lives in the script arena and is moved by copying its bytes:
//   it holds plain pointers and one counted engine reference only;
// - main thread (natives) or the fill thread under the script lock
//   (Apply).
#pragma once

#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class DYNAMIC_TEXTURE_FILL;

// The interface of script objects that fill a dynamic texture from inside
// its fill function.
class TEXTURE_SHAPE : public NATIVE_OBJECT {
public:
    virtual bool Apply(DYNAMIC_TEXTURE_FILL* texture) = 0;
};

class TEXTURE_EDITABLE final : public TEXTURE_SHAPE {
public:
    static constexpr const char* kClassName = "TextureEditable";
    static constexpr uint32_t kArenaSize = 44;
    static constexpr uint16_t kFieldCount = 2;
    // The engine's A8R8G8B8 and R8G8B8 formats.
    static constexpr int32_t kFormatArgb = 21;
    static constexpr int32_t kFormatRgb = 20;

    TEXTURE_EDITABLE() = default;
    ~TEXTURE_EDITABLE() override;
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    // Field 0: the width; field 1: the height, which makes the grid picture.
    // False for other fields, sizes outside 1 to 65,535, or memory refused.
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    uint16_t GetFieldCount() const override { return kFieldCount; }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }

    // TEXTURE_SHAPE: the picture scaled to the nearest pixel into the
    // locked A8R8G8B8 texture, when it changed.
    bool Apply(DYNAMIC_TEXTURE_FILL* texture) override;

    // The grid picture of that size; false (picture kept) when memory is
    // refused or a side is 0.
    bool MakeGrid(uint16_t width, uint16_t height);
    // "1.0V" files; failures name the file and why.
    bool SaveFile(const std::string& name);
    bool LoadFile(const std::string& name);
    // The brush (texture_brush.cpp): the texture of that name the renderer
    // manages, else the bitmap file loaded and handed to the renderer's
    // texture manager. False, without a brush, when it cannot be loaded.
    bool LoadBrush(const std::string& name);
    // One stamp: centre P, scale S, angle in degrees, intensity k. False
    // without pixels or brush, or with a brush of another format.
    bool ApplyBrush(const qzsPoint2f& P, const qzsPoint2f& S, float angle, float k);
    void SetBrush(qzcBitmap* bitmap) { m_brush = bitmap; }
    qzcBitmap* GetBrush() const { return m_brush; }

    uint16_t Width() const { return m_width; }
    uint16_t Height() const { return m_height; }
    uint8_t* Pixels() { return m_pixels; }
    const uint8_t* Pixels() const { return m_pixels; }

    uint8_t changed = 1;

private:
    // Takes a picture of that size (the buffer new[]-made).
    void Adopt(uint8_t* pixels, uint16_t width, uint16_t height);

    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint8_t* m_pixels = nullptr;
    qztPtr<qzcBitmap> m_brush;
};

extern CLASS_REGISTRATION TextureEditableRegistration;
// The "TextureEditable" table (6 rows).
extern const NATIVE_ROW TextureEditableNatives[];
// Registered with the class and with "DynamicTexture" (released with the
// value classes' descriptors).
NATIVE_FUNCTION& TextureEditableDescriptor();
