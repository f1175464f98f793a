// DYNAMIC_TEXTURE ("DynamicTexture"): a script class owning an engine
// dynamic texture that its script functions fill; see dynamic_mesh.h for
// what the two dynamic classes share and always hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/physics/dynamic_texture_fill.h"
#include "runtime/script/objects/native_row.h"

class DYNAMIC_TEXTURE : public NATIVE_OBJECT, public DYNAMIC_TEXTURE_FILL {
public:
    static constexpr uint32_t kArenaSize = 88;
    static constexpr const char* kClassName = "DynamicTexture";
    static constexpr uint16_t kFieldCount = 6;
    // The longest texture name (bytes without the zero).
    static constexpr size_t kMaxName = 259;

    DYNAMIC_TEXTURE();
    ~DYNAMIC_TEXTURE() override;
    static NATIVE_OBJECT* Create();
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();
    // "DynamicTexture", then "TextureEditable", which fills dynamic textures.
    static void AppendDescriptors(NATIVE_FUNCTION_ARRAY& natives);
    // The engine's callback: fills the texture's pixels.
    static void Fill(qzcTextureDynamic* texture);

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    void Describe(STRING&) override {}
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    uint16_t GetFieldCount() const override { return kFieldCount; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }

    // DYNAMIC_TEXTURE_FILL
    qzsTextureDynamic* GetFillBuffers() const override { return buffers; }
    qzcTextureDynamic* GetFillTexture() const override { return texture.get(); }

    qztPtr<qzcTextureDynamic> texture;
    qzsTextureDynamic* buffers = nullptr;
    SCRIPT_VALUE fillFunction;
    SCRIPT_VALUE testFunction;
    SCRIPT_VALUE userData;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint8_t dirty = 1;

private:
    // Field 5: registers the texture with the renderer and installs the
    // callback; false (after saying why) without a renderer or when the
    // name belongs to a texture of another kind.
    bool Register();
    // Takes the callback off the held texture when it is this object's.
    void Detach();
};

extern CLASS_REGISTRATION DynamicTextureRegistration;
// The "DynamicTexture" table (3 rows).
extern const NATIVE_ROW DynamicTextureNatives[];
