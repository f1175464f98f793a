// The "TextureEditable" native table. The row order is part of the
// compiled-program format.
//
// What always holds: a native checks its own object and every argument
// (object arguments by their class record, not by name) before it changes
// anything, and answers false without a message on a wrong one; file and
// brush names pass the data-name rule or are refused with a message naming
// them.
#include "runtime/services/names/native_file_names.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/dynamic_texture_fill.h"
#include "runtime/physics/texture_editable.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_type_names.h"

using namespace native_types;
using value_natives::Argument;
using value_natives::FloatArgument;
using value_natives::NoResult;
using value_natives::Self;

namespace {

constexpr size_t kMaxName = 255;
constexpr const char* kTextureEditableHelp = "Terrain.";

bool ApplyToTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TEXTURE_EDITABLE* me = Self<TEXTURE_EDITABLE>(self);
    // A "DynamicTexture" argument, the one class that answers the fill.
    DYNAMIC_TEXTURE_FILL* texture =
        arguments[0].type == TYPE_OBJECT ? dynamic_cast<DYNAMIC_TEXTURE_FILL*>(arguments[0].GetObject()) : nullptr;
    if (!me || !texture || !texture->GetFillBuffers())
        return false;
    me->Apply(texture);
    return NoResult(thread);
}

// `_Save`, `_Load` and `_LoadBrush`: one name.
template <int KIND>
bool NameNative(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    static const char* const kNatives[] = {"_Save", "_Load", "_LoadBrush"};
    TEXTURE_EDITABLE* me = Self<TEXTURE_EDITABLE>(self);
    if (!me || arguments[0].type != TYPE_STRING)
        return false;
    if (KIND == 0 && !me->Pixels())
        return false;
    std::string name;
    if (DataNameArgument(arguments[0], kNatives[KIND], 0, kMaxName, name) != NAME_ARGUMENT::kGood)
        return false;
    const bool done = KIND == 0 ? me->SaveFile(name) : KIND == 1 ? me->LoadFile(name) : me->LoadBrush(name);
    return done && NoResult(thread);
}

bool ApplyBrush(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TEXTURE_EDITABLE* me = Self<TEXTURE_EDITABLE>(self);
    POINT_2* position = Argument<POINT_2>(arguments[0]);
    POINT_2* scale = Argument<POINT_2>(arguments[1]);
    float angle, intensity;
    if (!me || !position || !scale || !FloatArgument(arguments[2], angle) || !FloatArgument(arguments[3], intensity))
        return false;
    return me->ApplyBrush(position->Get(), scale->Get(), angle, intensity) && NoResult(thread);
}

bool MarkTextureChanged(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TEXTURE_EDITABLE* me = Self<TEXTURE_EDITABLE>(self);
    if (!me)
        return false;
    me->changed = 1;
    return NoResult(thread);
}

} // namespace

const NATIVE_ROW TextureEditableNatives[] = {
    {"_Apply", 1, {OBJ, NON, NON, NON}, NON, ApplyToTexture, "MeshShape. param : DynamicMesh", ""},  // 0
    {"_Save", 1, {STR, NON, NON, NON}, NON, NameNative<0>, kTextureEditableHelp, ""},  // 1
    {"_Load", 1, {STR, NON, NON, NON}, NON, NameNative<1>, kTextureEditableHelp, ""},  // 2
    {"_LoadBrush", 1, {STR, NON, NON, NON}, NON, NameNative<2>, kTextureEditableHelp, ""},  // 3
    {"_ApplyBrush", 4, {OBJ, OBJ, NUM, NUM}, NON, ApplyBrush, kTextureEditableHelp, ""},  // 4
    {"_Dirty", 0, {NON, NON, NON, NON}, NON, MarkTextureChanged, kTextureEditableHelp, ""},  // 5
    NATIVE_ROW_END,
};
