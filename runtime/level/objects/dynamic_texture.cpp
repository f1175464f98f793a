// The dynamic texture's object side: construction with its engine
// texture, the collector's duties, the fields and the fill (see
// dynamic_texture.h and dynamic_mesh.h).
#include "runtime/level/objects/dynamic_texture.h"

#include <new>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/fill_support.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/texture_editable.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// One entry for each field index that SetField handles, in the same order: a string, a function,
// three numbers, a function. The order here and the case numbers there must change together.
const ITEM_TYPE kDynamicTextureFields[] = {{TYPE_STRING, ""},  {TYPE_FUNCTION, ""}, {TYPE_NUMERIC, ""}, {TYPE_NUMERIC, ""},
                             {TYPE_NUMERIC, ""}, {TYPE_FUNCTION, ""}, {TYPE_NONE, ""}};

NATIVE_FUNCTION* g_dynamicTextureDescriptor = nullptr;

qzcTextureDynamic* NewTexture() { return static_cast<qzcTextureDynamic*>(qzCreate(qzCLASS_TextureDynamic)); }

} // namespace

CLASS_REGISTRATION DynamicTextureRegistration = {ConstructInPlace<DYNAMIC_TEXTURE>, "DYNAMIC_TEXTURE", DYNAMIC_TEXTURE::Create};

// The texture stays null if the engine can't create one, so later uses test it first.
DYNAMIC_TEXTURE::DYNAMIC_TEXTURE() : texture(NewTexture())
{
    if (texture)
        texture->Init(Fill, this);
}

DYNAMIC_TEXTURE::~DYNAMIC_TEXTURE()
{
    // The engine may still hold the texture after this object is gone, so the callback comes off
    // while the pointer is still held.
    Detach();
    texture = nullptr;
    for (SCRIPT_VALUE* value : {&fillFunction, &testFunction, &userData})
        value->Clear();
    EndNativeCall();
    OnChange().Clear();
}

void DYNAMIC_TEXTURE::Detach()
{
    // Another object can adopt the same texture in Register and put itself in the user data. Its
    // callback must then stay in place.
    if (texture && texture->GetUserData() == this)
        texture->Init(nullptr, nullptr);
}

NATIVE_OBJECT* DYNAMIC_TEXTURE::Create() { return NewInArena<DYNAMIC_TEXTURE>(); }

CLASS_REGISTRATION* DYNAMIC_TEXTURE::Registration() { return &DynamicTextureRegistration; }

NATIVE_FUNCTION& DYNAMIC_TEXTURE::Descriptor()
{
    return value_natives::StaticDescriptor(g_dynamicTextureDescriptor, DynamicTextureNatives, kDynamicTextureFields, kClassName, Create);
}

void DYNAMIC_TEXTURE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { AppendDescriptors(natives); }

void DYNAMIC_TEXTURE::AppendDescriptors(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&Descriptor());
    // The editable texture, which fills dynamic textures, comes with it.
    natives.push_back(&TextureEditableDescriptor());
}

void DYNAMIC_TEXTURE::Mark()
{
    if (!MarkSelf())
        return;
    for (SCRIPT_VALUE* value : {&fillFunction, &testFunction, &userData})
        value->Mark();
}

// The engine keeps this object's address as plain user data, which Fill casts back, so a move has
// to rewrite it.
void DYNAMIC_TEXTURE::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (SCRIPT_VALUE* value : {&fillFunction, &testFunction, &userData})
        value->Relocate(table);
    // Only a texture whose callback is this object's names it.
    if (texture && texture->GetCallback() == Fill)
        texture->SetUserData(this);
}

void DYNAMIC_TEXTURE::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    for (SCRIPT_VALUE* value : {&fillFunction, &testFunction, &userData})
        value->DropProcess(process);
}

// Returning false refuses the value. Name, size and format are only stored here. They reach the
// renderer when field 5 is set, so a script sets field 5 last and sets it again after changing any
// of them.
bool DYNAMIC_TEXTURE::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD*)
{
    if (!value)
        return false;
    switch (index) {
    case 0: {
        const STRING* text = core_natives::TextArgument(*value);
        if (!text)
            return false;
        const std::string name = core_natives::Latin1Of(*text);
        // Counted in bytes after conversion: 259 pass, 260 are refused and the old texture stays.
        if (name.size() > kMaxName) {
            DebugPrint("DynamicTexture: texture name longer than 259 characters\n");
            return false;
        }
        qzcTextureDynamic* made = NewTexture();
        if (!made)
            return false;
        // The new texture has no callback until Register installs one. Detach must run before the
        // assignment because it works on the texture still held.
        made->SetName(name.c_str());
        Detach();
        texture = made;
        return true;
    }
    case 1:
        if (!IsFunctionOf(*value, 2))
            return false;
        fillFunction.Clear();
        fillFunction.Assign(*value);
        return true;
    case 2:
    case 3:
    case 4: {
        int32_t number;
        if (!GetNumberArgument(*value, number))
            return false;
        // Index 3 gives fields[1], the height. A negative number wraps when stored, and Register's
        // cast turns a width or height back into the same negative value.
        uint32_t* fields[3] = {&width, &height, &format};
        *fields[index - 2] = uint32_t(number);
        return true;
    }
    case 5:
        if (!IsFunctionOf(*value, 2))
            return false;
        testFunction.Clear();
        testFunction.Assign(*value);
        // The test function stays assigned even when registration fails.
        return Register();
    default: return false;
    }
}

bool DYNAMIC_TEXTURE::Register()
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx || !texture) {
        DebugPrint("DynamicTexture: the texture is registered with the renderer, and no renderer runs\n");
        return false;
    }
    // The renderer may answer with a different texture already held under that name, so the kind
    // is checked before the downcast below.
    qzcBaseTexture* registered = gfx->AddTexture(texture);
    if (!registered || !qzIsKindOf(registered->Class(), qzCLASS_TextureDynamic)) {
        DebugPrint("DynamicTexture: a texture of another kind has that name\n");
        return false;
    }
    if (registered != texture.get()) {
        Detach();
        texture = static_cast<qzcTextureDynamic*>(registered);
    }
    // An adopted texture also takes this object's size and format, and Init makes this object the
    // one that fills it.
    texture->SetWidth(int32_t(width));
    texture->SetHeight(int32_t(height));
    texture->SetFormat(_qzBitmapFormat(format));
    texture->SetMipmapCount(1);
    texture->Init(Fill, this);
    texture->InitGfx(1, nullptr);
    return true;
}

void DYNAMIC_TEXTURE::Fill(qzcTextureDynamic* engineTexture)
{
    if (!engineTexture)
        return;
    DYNAMIC_TEXTURE* dt;
    // The user data is read through the scope, not beforehand, because Relocate can change it.
    FILL_SCOPE scope(dt, [engineTexture] { return static_cast<DYNAMIC_TEXTURE*>(engineTexture->GetUserData()); });
    if (!scope.Entered() || !dt)
        return;
    VM_THREAD* thread = scope.Thread();
    SCRIPT_VALUE answer;
    CallFillFunction(thread, dt->testFunction, dt, answer);
    // Anything but a boolean true skips the fill and leaves `dirty` as it was.
    if (answer.type != TYPE_BOOLEAN || !answer.GetBoolean())
        return;
    qzsTextureDynamic request = {};
    // GetFillBuffers hands out this pointer, which is set only while the fill function runs.
    dt->buffers = engineTexture->Lock(&request);
    CallFillFunction(thread, dt->fillFunction, dt, answer);
    dt->dirty = 0;
    dt->buffers = nullptr;
}
