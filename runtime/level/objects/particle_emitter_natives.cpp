// The "ParticleEmitter" natives and their table: 30 rows in their fixed
// order. Units at the script boundary: seconds for life times (the engine
// keeps milliseconds), degrees for angles (radians inside), colours as red,
// green and blue from 0 to 1 (a packed 32-bit colour inside), the emit
// rate as the script gave it (the engine's setter takes it × 1000).
//
// What always holds: a native checks its own object and every argument
// before it changes anything and answers false on a wrong type without a
// message; messages go through DebugPrint; a native that makes a Point3
// computes its value first and keeps its object in a root of the thread
// across the allocation.
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/particle_emitter.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_type_names.h"

using namespace native_types;
using value_natives::Argument;
using value_natives::FloatArgument;
using value_natives::NoResult;
using value_natives::Self;

namespace {

// Lets scripts read and change an engine particle emitter through a table of native functions. A
// row's function finds the emitter with EmitterOf, checks and converts the script's arguments,
// calls the engine and leaves its result with the thread. Rows that differ only in the engine
// method they call share one template, which takes that method as its parameter. Textures take a
// longer way, through the emitter's first material and the graphics handle. The units a setter
// converts are converted back by the matching getter, so the two must change together.
constexpr const char* kHelp = "ParticleEmitter.";
constexpr const char* kSeconds = "in second";
constexpr const char* kRgb = "r, g, b";
constexpr const char* kTooManyChannels = "nb canals max : 8\n";
constexpr const char* kNoTexture = "Warning : texture doesn't exist\n";
// One less than PARTICLE_EMITTER::kSavedNameBytes, leaving room for the zero, so that a name
// accepted here also fits the buffer used when a save is read.
constexpr size_t kMaxTextureName = 255;
// 180 / pi as a float. GetAngles uses it to undo the conversion of SetAngles; rounding means an
// angle may come back slightly different from the one set.
constexpr float kRadiansToDegrees = 57.2957763671875f;

using SELF = PARTICLE_EMITTER;

// Null covers two cases, an object that Self does not accept and an object whose engine emitter
// was never made. The callers answer false to both.
qzcParticleEmitter* EmitterOf(NATIVE_OBJECT* self)
{
    SELF* me = Self<SELF>(self);
    return me ? me->Emitter() : nullptr;
}

// Stops at the first argument that fails, so b, and perhaps a, may be unset on false. Callers must
// return before they read either.
bool TwoFloats(const SCRIPT_VALUE* arguments, float& a, float& b)
{
    return FloatArgument(arguments[0], a) && FloatArgument(arguments[1], b);
}

// The same contract as TwoFloats, for whole numbers.
bool TwoIntegers(const SCRIPT_VALUE* arguments, int32_t& a, int32_t& b)
{
    return GetNumberArgument(arguments[0], a) && GetNumberArgument(arguments[1], b);
}

// A channel a script names; 9 and above (and below 0) print the limit.
bool ChannelInRange(int32_t channel)
{
    if (channel >= 0 && channel <= PARTICLE_EMITTER::kMaxChannel)
        return true;
    DebugPrint(kTooManyChannels);
    return false;
}

// The first material for a texture row, or null after saying why.
qzcMaterial* TextureMaterial(SELF* me, const char* row)
{
    qzcMaterial* material = me->FirstMaterial();
    if (!material)
        DebugPrint((std::string("ParticleEmitter native ") + row +
                    " needs the emitter's material, which a running renderer makes; the emitter has none\n")
                       .c_str());
    return material;
}

// ---- setters of points

template <void (qzcParticleEmitter::*SET)(const qzsPoint3f&)>
bool SetPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    // A null point means the argument is not a Point3; the test below then ends the call before
    // the engine's setter runs.
    POINT_3* point = Argument<POINT_3>(arguments[0]);
    if (!e || !point)
        return false;
    (e->*SET)(point->Get());
    return NoResult(thread);
}

// The engine's getter returns the point by value, so nothing read from the emitter is needed once
// the allocation begins.
template <qzsPoint3f (qzcParticleEmitter::*GET)() const>
bool GetPoint(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    const qzsPoint3f value = (e->*GET)();
    // Takes the address of self, not its value, because objects in the arena can be moved while
    // the new point is allocated.
    LOCAL_ROOT root(thread, &self);
    return value_natives::NewResult<POINT_3>(thread, value);
}

// ---- pairs of angles (degrees at the boundary)

template <void (qzcParticleEmitter::*SET)(float, float)>
bool SetAngles(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The two angles are passed on in the order given, without the low and high check that
    // SetParticleLifeTime makes. An angle of 180 reaches the engine as about 3.14159.
    qzcParticleEmitter* e = EmitterOf(self);
    float low, high;
    if (!e || !TwoFloats(arguments, low, high))
        return false;
    (e->*SET)(low * qzRADIANS_PER_DEGREE, high * qzRADIANS_PER_DEGREE);
    return NoResult(thread);
}

// Makes a new result list holding a, then b. The floats come in by value, already converted, and
// the answer is always true, so a getter can return this call directly.
bool FloatPairResult(VM_THREAD* thread, float a, float b)
{
    LIST& list = core_natives::NewResultList(thread);
    for (float value : {a, b}) {
        SCRIPT_VALUE item;
        item.SetFloat(value);
        list.AddLast(item);
    }
    return true;
}

// The counterpart of SetAngles: the engine fills both floats in radians and the script receives a
// list of two angles in degrees.
template <void (qzcParticleEmitter::*GET)(float*, float*) const>
bool GetAngles(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    float low, high;
    (e->*GET)(&low, &high);
    return FloatPairResult(thread, low * kRadiansToDegrees, high * kRadiansToDegrees);
}

// ---- the rows

bool Destroy(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    // Only the scene graph link and the renderer's data go. The object keeps its reference to the
    // engine emitter, so later natives on it still find one.
    e->Unlink();
    // The counterpart of the InitGfx call in the constructor.
    e->ReleaseGfx(1, nullptr);
    return NoResult(thread);
}

// Wrong types, a name that is too long, and a missing material or graphics handle answer false. A
// channel out of range or an unknown texture prints a message and still counts as a completed
// call.
bool SetTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SELF* me = Self<SELF>(self);
    const STRING* text = core_natives::TextArgument(arguments[0]);
    int32_t channel;
    if (!me || !text || !GetNumberArgument(arguments[1], channel))
        return false;
    // Latin-1 uses one byte for a character, so size() below counts characters.
    const std::string name = core_natives::Latin1Of(*text);
    if (name.size() > kMaxTextureName) {
        DebugPrint("ParticleEmitter native _SetTexture: texture name longer than 255 characters\n");
        return false;
    }
    // Tested before the material is looked up, so a bad channel gives the same answer whether or
    // not a renderer has made the material.
    if (!ChannelInRange(channel))
        return NoResult(thread);
    qzcMaterial* material = TextureMaterial(me, "_SetTexture");
    qzcGfx* gfx = qzGetGfxHandle();
    if (!material || !gfx)
        return false;
    if (qzcBaseTexture* texture = gfx->FindTexture(name.c_str())) {
        material->SetTexture(texture, channel);
        // Runs after SetTexture so that the material is initialised with the new texture already
        // in its channel.
        material->InitGfx(1, nullptr);
    } else {
        DebugPrint(kNoTexture);
    }
    return NoResult(thread);
}

bool SetParticleLifeTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    float low, high;
    if (!e || !TwoFloats(arguments, low, high))
        return false;
    // A reversed pair is not swapped: the upper bound is raised to the lower. Life times of 3 and
    // 1 seconds become 3000 and 3000 milliseconds.
    if (high < low)
        high = low;
    e->SetParticleLifeTime(low * 1000.0f, high * 1000.0f);
    return NoResult(thread);
}

bool SetParticleColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    float r, g, b;
    if (!e || !FloatArgument(arguments[0], r) || !FloatArgument(arguments[1], g) || !FloatArgument(arguments[2], b))
        return false;
    qzsColor8 color;
    // Only red, green and blue are given; the alpha in the packed colour is whatever set leaves
    // there.
    color.set(r, g, b);
    e->SetParticleColor(uint32_t(color));
    return NoResult(thread);
}

bool SetParticleSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    int32_t low, high;
    if (!e || !TwoIntegers(arguments, low, high))
        return false;
    // Each size keeps its low 16 bits, as in Load: 65537 becomes 1 and -1 becomes 65535. The order
    // of the two is not checked.
    e->SetParticleSize(uint32_t(low) & 0xFFFFu, uint32_t(high) & 0xFFFFu);
    return NoResult(thread);
}

bool SetEmitRate(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    float rate;
    if (!e || !FloatArgument(arguments[0], rate))
        return false;
    // A script rate of 2.5 is handed over as 2500; GetEmitRate divides by the same 1000.
    e->SetEmitRate(rate * 1000.0f);
    return NoResult(thread);
}

bool SetDensity(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    int32_t density;
    if (!e || !GetNumberArgument(arguments[0], density))
        return false;
    // The same 16-bit mask as in Load, so a density means the same whether it comes from a script
    // or from a save.
    e->SetDensity(uint32_t(density) & 0xFFFFu);
    return NoResult(thread);
}

bool SetActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    // The type is compared directly, so a number is refused and not taken as true or false.
    if (!e || arguments[0].type != TYPE_BOOLEAN)
        return false;
    e->SetActive(arguments[0].GetBoolean() != 0);
    return NoResult(thread);
}

bool SetBlendMode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    int32_t mode;
    if (!e || !GetNumberArgument(arguments[0], mode))
        return false;
    // Keeps the low 8 bits, the width of the single byte Save writes for the mode. A mode of 256
    // becomes 0.
    e->SetBlendMode(uint32_t(mode) & 0xFFu);
    return NoResult(thread);
}

// Takes the emitter out of the scene graph but, unlike Destroy, leaves the renderer's data in
// place.
bool Unlink(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    e->Unlink();
    return NoResult(thread);
}

// A successful call has three outcomes: the texture's name, the integer 0 for an empty channel, or
// an untouched result when the channel is out of range.
bool GetTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    SELF* me = Self<SELF>(self);
    int32_t channel;
    if (!me || !GetNumberArgument(arguments[0], channel))
        return false;
    if (!ChannelInRange(channel))
        return true;  // the result stays as it was
    qzcMaterial* material = TextureMaterial(me, "_GetTexture");
    if (!material)
        return false;
    qzcBaseTexture* texture = material->GetTexture(channel);
    if (!texture) {
        // A number where a text is usual lets a script tell an empty channel from a texture that
        // has no name, which gives an empty text.
        core_natives::SetResultInteger(thread, 0);
        return true;
    }
    core_natives::NewResultText(thread).AppendUtf8(texture->GetName() ? texture->GetName() : "");
    return true;
}

bool GetParticleLifeTime(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    float low, high;
    e->GetParticleLifeTime(&low, &high);
    // Milliseconds back to seconds: 1500 is returned as 1.5.
    return FloatPairResult(thread, low / 1000.0f, high / 1000.0f);
}

bool GetParticleColor(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    const qzsColor8 color(e->GetParticleColor());
    LIST& list = core_natives::NewResultList(thread);
    // The list has four entries, with alpha last, although SetParticleColor takes only three
    // numbers.
    for (uint8_t channel : {color.r, color.g, color.b, color.a}) {
        SCRIPT_VALUE item;
        // Maps 0 to 255 onto 0 to 1, so 51 gives about 0.2. A colour read back has been rounded to
        // steps of 1/255 and may differ a little from the one set.
        item.SetFloat(float(channel) * (1.0f / 255.0f));
        list.AddLast(item);
    }
    return true;
}

bool GetParticleSize(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    uint32_t low, high;
    e->GetParticleSize(&low, &high);
    LIST& list = core_natives::NewResultList(thread);
    core_natives::AppendInteger(list, int32_t(low));
    core_natives::AppendInteger(list, int32_t(high));
    return true;
}

bool GetEmitRate(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    // Without an emitter the && stops before GetEmitRate is called, and the native answers false.
    return e && value_natives::FloatResult(thread, e->GetEmitRate() / 1000.0f);
}

bool GetDensity(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    core_natives::SetResultInteger(thread, int32_t(e->GetDensity()));
    return true;
}

bool IsActive(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    // The answer is stored as the integer 1 or 0.
    core_natives::SetResultInteger(thread, e->IsEmitterActive() ? 1 : 0);
    return true;
}

bool GetBlendMode(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzcParticleEmitter* e = EmitterOf(self);
    if (!e)
        return false;
    core_natives::SetResultInteger(thread, int32_t(e->GetBlendMode()));
    return true;
}

} // namespace

// A row gives the name, the number of arguments, up to four argument types, the result type, the
// function and two help texts. The functions index their arguments without checking how many came,
// so the number must cover the highest index used: SetParticleColor reads arguments 0 to 2 and its
// row says 3. The header declares the array without a size, so NATIVE_ROW_END must stay last to
// mark the end.
const NATIVE_ROW ParticleEmitterNatives[] = {
    {"_Destroy", 0, {NON, NON, NON, NON}, NON, Destroy, kHelp, ""},  // 0
    {"_SetTexture", 2, {STR, NUM, NON, NON}, NON, SetTexture, kHelp, ""},  // 1
    {"_SetPosition", 1, {OBJ, NON, NON, NON}, NON, SetPoint<&qzcParticleEmitter::SetPosition>, kHelp, ""},  // 2
    {"_GetPosition", 0, {NON, NON, NON, NON}, OBJ, GetPoint<&qzcParticleEmitter::GetPosition>, kHelp, "Point3"},  // 3
    {"_SetDirection", 1, {OBJ, NON, NON, NON}, NON, SetPoint<&qzcParticleEmitter::SetDirection>, kHelp, ""},  // 4
    {"_SetDirectionVariation", 1, {OBJ, NON, NON, NON}, NON, SetPoint<&qzcParticleEmitter::SetDirectionVariation>,
     kHelp, ""},  // 5
    {"_SetPositionVariation", 1, {OBJ, NON, NON, NON}, NON, SetPoint<&qzcParticleEmitter::SetPositionVariation>,
     kHelp, ""},  // 6
    {"_SetParticleLifeTime", 2, {NUM, NUM, NON, NON}, NON, SetParticleLifeTime, kHelp, kSeconds},  // 7
    {"_SetParticleColor", 3, {NUM, NUM, NUM, NON}, NON, SetParticleColor, kHelp, kRgb},  // 8
    {"_SetParticleSize", 2, {NUM, NUM, NON, NON}, NON, SetParticleSize, kHelp, ""},  // 9
    {"_SetParticleOrientation", 2, {NUM, NUM, NON, NON}, NON, SetAngles<&qzcParticleEmitter::SetOrientation>, kHelp,
     ""},  // 10
    {"_SetParticleAngularSpeed", 2, {NUM, NUM, NON, NON}, NON, SetAngles<&qzcParticleEmitter::SetAngularSpeed>, kHelp,
     ""},  // 11
    {"_SetEmitRate", 1, {NUM, NON, NON, NON}, NON, SetEmitRate, kHelp, ""},  // 12
    {"_SetDensity", 1, {NUM, NON, NON, NON}, NON, SetDensity, kHelp, ""},  // 13
    {"_SetActive", 1, {BOO, NON, NON, NON}, NON, SetActive, kHelp, ""},  // 14
    {"_SetBlendMode", 1, {NUM, NON, NON, NON}, NON, SetBlendMode, kHelp, ""},  // 15
    {"_Unlink", 0, {NON, NON, NON, NON}, NON, Unlink, kHelp, ""},  // 16
    {"_GetTexture", 1, {NUM, NON, NON, NON}, STR, GetTexture, kHelp, ""},  // 17
    {"_GetDirection", 0, {NON, NON, NON, NON}, OBJ, GetPoint<&qzcParticleEmitter::GetDirection>, kHelp, "Point3"},  // 18
    {"_GetDirectionVariation", 0, {NON, NON, NON, NON}, OBJ, GetPoint<&qzcParticleEmitter::GetDirectionVariation>,
     kHelp, "Point3"},  // 19
    {"_GetPositionVariation", 0, {NON, NON, NON, NON}, OBJ, GetPoint<&qzcParticleEmitter::GetPositionVariation>,
     kHelp, "Point3"},  // 20
    {"_GetParticleLifeTime", 0, {NON, NON, NON, NON}, LST, GetParticleLifeTime, kHelp, kSeconds},  // 21
    {"_GetParticleColor", 0, {NON, NON, NON, NON}, LST, GetParticleColor, kHelp, kRgb},  // 22
    {"_GetParticleSize", 0, {NON, NON, NON, NON}, LST, GetParticleSize, kHelp, ""},  // 23
    {"_GetParticleOrientation", 0, {NON, NON, NON, NON}, LST, GetAngles<&qzcParticleEmitter::GetOrientation>, kHelp,
     ""},  // 24
    {"_GetParticleAngularSpeed", 0, {NON, NON, NON, NON}, LST, GetAngles<&qzcParticleEmitter::GetAngularSpeed>,
     kHelp, ""},  // 25
    {"_GetEmitRate", 0, {NUM, NON, NON, NON}, NUM, GetEmitRate, kHelp, ""},  // 26
    {"_GetDensity", 0, {NUM, NON, NON, NON}, NUM, GetDensity, kHelp, ""},  // 27
    {"_IsActive", 0, {BOO, NON, NON, NON}, BOO, IsActive, kHelp, ""},  // 28
    {"_GetBlendMode", 0, {NUM, NON, NON, NON}, NUM, GetBlendMode, kHelp, ""},  // 29
    NATIVE_ROW_END,
};
