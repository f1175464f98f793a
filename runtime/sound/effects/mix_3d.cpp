// MIX_3D: gains around the listener, processing, natives, save record (see
// mix_3d.h).
#include "runtime/sound/effects/mix_3d.h"

#include <algorithm>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/output/sound_output.h"

namespace {

// Sources closer than this to the listener have no direction.
constexpr float kNearDistance = 0.01f;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool ReadThree(SCRIPT_VALUE* arguments, float out[3])
{
    float read[3];
    for (int i = 0; i < 3; ++i)
        if (!effect_natives::FiniteArgument(arguments[i], read[i]))
            return false;
    std::copy(read, read + 3, out);
    return true;
}

MIX_3D* Mix3dOf(NATIVE_OBJECT* self) { return static_cast<MIX_3D*>(self); }

bool SetVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float volume;
    if (!effect_natives::FiniteArgument(arguments[0], volume))
        return false;
    Mix3dOf(self)->volume = volume;
    return true;
}
bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return ReadThree(arguments, Mix3dOf(self)->position); }
bool SetVelocity(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return ReadThree(arguments, Mix3dOf(self)->velocity); }
bool SetDirection(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return ReadThree(arguments, Mix3dOf(self)->direction); }
bool SetFieldAngle(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float angle;
    if (!effect_natives::FiniteArgument(arguments[0], angle))
        return false;
    Mix3dOf(self)->fieldAngle = angle;
    return true;
}
// The third argument is required but not read.
bool SetDistances(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float minimum, maximum;
    if (!effect_natives::FiniteArgument(arguments[0], minimum) || !effect_natives::FiniteArgument(arguments[1], maximum))
        return false;
    Mix3dOf(self)->minDistance = minimum;
    Mix3dOf(self)->maxDistance = maximum;
    return true;
}
bool SetGroup(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    uint8_t group;
    if (!effect_natives::GroupArgument(arguments[0], group))
        return false;
    Mix3dOf(self)->group = group;
    return true;
}

using namespace native_types;

const NATIVE_ROW kMix3DNatives[] = {
    {"_SetMix3DVolume", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetVolume>, "Mix3D.", ""},
    {"_SetMix3DPosition", 3, {NUM, NUM, NUM, NON}, NON, MixerLockedNative<SetPosition>, "Mix3D.", ""},
    {"_SetMix3DVelocity", 3, {NUM, NUM, NUM, NON}, NON, MixerLockedNative<SetVelocity>, "Mix3D.", ""},
    {"_SetMix3DDirection", 3, {NUM, NUM, NUM, NON}, NON, MixerLockedNative<SetDirection>, "Mix3D.", ""},
    {"_SetMix3DFieldAngle", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetFieldAngle>, "Mix3D.", ""},
    {"_SetMix3DMixMaxDistance", 3, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetDistances>, "Mix3D.", ""},
    {"_SetMix3DGroup", 1, {STR, NON, NON, NON}, NON, MixerLockedNative<SetGroup>, "VolumeGroup.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_mix3dDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& MIX_3D::Descriptor() { return EffectDescriptor(g_mix3dDescriptor, kMix3DNatives, kClassName, Create); }
CLASS_REGISTRATION* MIX_3D::Registration() { return &Mix3DRegistration; }

MIX_3D::GAINS MIX_3D::ComputeGains() const
{
    const SOUND_I* output = GetSoundOutput();
    const SOUND_I::LISTENER listener = output ? output->GetListener(0) : SOUND_I::LISTENER();
    const float g = MixGroupVolume(group) * volume;
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = position[i] - listener.position[i];
    const float distance = std::sqrt(Dot(d, d));
    GAINS gains;
    if (!(distance > kNearDistance)) {
        const float all = std::clamp(g, 0.0f, 1.0f);
        gains = {all, all, all, all, all, all, all, all};
        return gains;
    }
    float u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = d[i] / distance;
    // t is clamped: full gain inside the minimum distance, silence beyond
    // the maximum (also when both distances are equal).
    float t = (distance - minDistance) / (maxDistance - minDistance);
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN (distance at an empty range) counts as inside
    const float a = (1.0f - t * t) * g;
    const float attenuation = std::clamp(std::min(a, g), 0.0f, 1.0f);
    const float side = Dot(listener.right, u);
    const float left = side > 0.0f ? (1.0f - side) * attenuation : attenuation;
    const float right = side <= 0.0f ? (1.0f + side) * attenuation : attenuation;
    gains.left = left;
    gains.right = right;
    const float front = Dot(listener.forward, u);
    gains.lowFrequency = attenuation;
    if (front > 0.0f) {
        gains.frontLeft = left;
        gains.frontRight = right;
        gains.centre = attenuation;
        gains.backLeft = left * (1.0f - front);
        gains.backRight = right * (1.0f - front);
    } else {
        gains.frontLeft = left * (1.0f + front);
        gains.frontRight = right * (1.0f + front);
        gains.centre = attenuation * (1.0f + front);
        gains.backLeft = left;
        gains.backRight = right;
    }
    return gains;
}

void MIX_3D::Process(float* block, uint32_t frames)
{
    const GAINS gains = ComputeGains();
    const float* mono = GetMonoBlock();
    for (uint32_t k = 0; k < frames; ++k) {
        block[2 * k] += gains.left * mono[k];
        block[2 * k + 1] += gains.right * mono[k];
    }
}

// Adds to the block as the stereo variant does: whatever effects in earlier
// slots produced stays under the placed sound.
void MIX_3D::ProcessMultichannel(float* block, uint32_t frames)
{
    const GAINS gains = ComputeGains();
    const float* mono = GetMonoBlock();
    const float channel[6] = {gains.frontLeft, gains.frontRight, gains.centre,
                              gains.lowFrequency, gains.backLeft, gains.backRight};
    for (uint32_t k = 0; k < frames; ++k)
        for (int c = 0; c < 6; ++c)
            block[size_t(k) * 6 + c] += channel[c] * mono[k];
}

bool MIX_3D::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    for (const float* three : {position, direction, velocity})
        for (int i = 0; i < 3; ++i)
            good = io.WriteFloat(three[i]) && good;
    for (float value : {fieldAngle, minDistance, maxDistance, volume})
        good = io.WriteFloat(value) && good;
    good = io.WriteULong(kTagData2) && io.WriteUChar(group) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* MIX_3D::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float fields[13];
    fields[0] = position[0], fields[1] = position[1], fields[2] = position[2];
    fields[3] = direction[0], fields[4] = direction[1], fields[5] = direction[2];
    fields[6] = velocity[0], fields[7] = velocity[1], fields[8] = velocity[2];
    fields[9] = fieldAngle, fields[10] = minDistance, fields[11] = maxDistance, fields[12] = volume;
    uint8_t readGroup = group;
    const bool read = ReadEffectRecord(
        io,
        [&] {
            for (float& field : fields)
                if (!io.ReadFloat(field))
                    return false;
            return true;
        },
        [&] { return io.ReadUChar(readGroup); }, false);
    if (!read || readGroup >= kMixGroupCount)
        return nullptr;
    for (float field : fields)
        if (!std::isfinite(field))
            return nullptr;
    std::copy(fields, fields + 3, position);
    std::copy(fields + 3, fields + 6, direction);
    std::copy(fields + 6, fields + 9, velocity);
    fieldAngle = fields[9], minDistance = fields[10], maxDistance = fields[11], volume = fields[12];
    group = readGroup;
    return this;
}
