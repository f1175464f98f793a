// The save records of SOUND and SOUND_CHANEL (see sound.h):
//   SOUND: 'DAT_', 'YSB_' and the buffer's name inside the sound folder
//   (zero-terminated) or 'NSB_'; id, loop, pitch, reserved word, level,
//   minimum and maximum distance, 3D flag, reserved flag, the MIX and the
//   MIX_3D (object references); 'DAT2', fader active, the FADER; 'END_'.
//   SOUND_CHANEL: 'SUPE', the SOUND record; 'DAT_', the time (-1 when not
//   playing), the paused flag; 'END_'.
// A load reads the whole record before it changes the sound. A name read
// from a save is a name inside the data root's sound folder: an absolute
// name or one with ".." is refused with a message, and the sound is loaded
// without a buffer.
#include <cstring>

#include "runtime/base/files/io.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/output/sound_output.h"
#include "runtime/sound/effects/effect_class.h"
#include "runtime/sound/effects/fader.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/script/sound.h"

namespace {

// Names are at most this long with the data root and the sound folder.
constexpr uint32_t kMaxSavedName = 260;

template <class EFFECT_TYPE>
EFFECT_TYPE* LoadEffect(IO& io, VM_THREAD* thread, FIRST_REFERENCE_DATA& keep)
{
    NATIVE_OBJECT* object = LoadObject(&io, thread);
    if (!object || object->GetClassRegistration() != EFFECT_TYPE::Registration())
        return nullptr;
    keep.value.Clear();
    keep.value.SetObject(object);  // kept alive until the record is read
    return static_cast<EFFECT_TYPE*>(object);
}

} // namespace

bool SOUND::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    if (m_buffer) {
        good = io.WriteULong(kTagHasBuffer) && good;
        good = io.WriteString(GetName()) && good;
    } else {
        good = io.WriteULong(kTagNoBuffer) && good;
    }
    good = io.WriteULong(id) && io.WriteBool(loop != 0) && io.WriteFloat(pitch) && good;
    good = io.WriteULong(reservedWord) && io.WriteULong(level) && good;
    good = io.WriteFloat(minDistance) && io.WriteFloat(maxDistance) && good;
    good = io.WriteBool(is3D != 0) && io.WriteBool(reservedFlag != 0) && good;
    good = SaveObject(m_mix, &io, saved) && good;
    good = SaveObject(m_mix3d, &io, saved) && good;
    good = io.WriteULong(kTagData2) && io.WriteBool(faderActive != 0) && good;
    good = SaveObject(m_fader, &io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool SOUND::Load(IO& io, VM_THREAD* thread)
{
    struct READ {
        bool hasName = false;
        char name[kMaxSavedName + 1] = {};
        uint32_t id = 0, reservedWord = 0, level = 255;
        bool loop = false, is3D = false, reservedFlag = false, faderActive = false;
        float pitch = 1.0f, minDistance = 0.0f, maxDistance = 1000.0f;
    } r;
    r.id = id, r.reservedWord = reservedWord, r.level = level, r.loop = loop, r.is3D = is3D;
    r.reservedFlag = reservedFlag, r.faderActive = faderActive, r.pitch = pitch;
    r.minDistance = minDistance, r.maxDistance = maxDistance;
    FIRST_REFERENCE_DATA keepMix, keepMix3d, keepFader;
    MIX* mix = nullptr;
    MIX_3D* mix3d = nullptr;
    FADER* fader = nullptr;
    bool sawData = false;
    auto readData = [&] {
        uint32_t bufferTag;
        if (!io.ReadULong(bufferTag))
            return false;
        if (bufferTag == kTagHasBuffer) {
            if (!io.ReadString(r.name, kMaxSavedName + 1))
                return false;
            r.hasName = true;
        } else if (bufferTag != kTagNoBuffer) {
            return false;
        }
        if (!io.ReadULong(r.id) || !io.ReadBool(r.loop) || !io.ReadFloat(r.pitch) || !io.ReadULong(r.reservedWord) ||
            !io.ReadULong(r.level) || !io.ReadFloat(r.minDistance) || !io.ReadFloat(r.maxDistance) ||
            !io.ReadBool(r.is3D) || !io.ReadBool(r.reservedFlag))
            return false;
        sawData = (mix = LoadEffect<MIX>(io, thread, keepMix)) && (mix3d = LoadEffect<MIX_3D>(io, thread, keepMix3d));
        return sawData;
    };
    auto readData2 = [&] { return io.ReadBool(r.faderActive) && (fader = LoadEffect<FADER>(io, thread, keepFader)); };
    if (!ReadTaggedRecord(io, kTagData, readData, kTagData2, readData2, false))
        return false;
    if (!sawData)
        return false;
    ReleaseBuffer();
    if (r.hasName) {
        char path[SOUND_BUFFER::kMaxName + 1];
        if (SoundPathOrSay(r.name, true, path))
            m_buffer = GetSoundBuffer(path);
    }
    {
        // Read again from their roots: loading moved what was loaded before.
        SCRIPT_LOCKED locked;
        m_mix = static_cast<MIX*>(keepMix.value.GetObject());
        m_mix3d = static_cast<MIX_3D*>(keepMix3d.value.GetObject());
        if (fader)
            m_fader = static_cast<FADER*>(keepFader.value.GetObject());
    }
    id = r.id, loop = r.loop ? 1 : 0, pitch = ClampSoundPitch(r.pitch), reservedWord = r.reservedWord;
    level = r.level, minDistance = r.minDistance, maxDistance = r.maxDistance, is3D = r.is3D ? 1 : 0;
    reservedFlag = r.reservedFlag ? 1 : 0, faderActive = r.faderActive ? 1 : 0;
    return true;
}

bool SOUND_CHANEL::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuper);
    good = SOUND::Save(io, saved) && good;
    good = io.WriteULong(kTagData) && good;
    good = io.WriteFloat(GetTime()) && io.WriteBool(IsPaused()) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool SOUND_CHANEL::Load(IO& io, VM_THREAD* thread)
{
    auto readSound = [&] { return SOUND::Load(io, thread); };
    auto readPlay = [&] {
        float time;
        bool paused;
        if (!io.ReadFloat(time))
            return false;
        if (time != -1.0f) {
            // Played again where the 3D mix was, its fader slot as it was
            // (Play applies it), at its time.
            float position[3] = {}, velocity[3] = {};
            if (GetMix3D()) {
                SCRIPT_LOCKED locked;
                std::memcpy(position, GetMix3D()->position, sizeof position);
                std::memcpy(velocity, GetMix3D()->velocity, sizeof velocity);
            }
            Restart(position, velocity);
            SetTime(time);
        }
        if (!io.ReadBool(paused))
            return false;
        SetPaused(paused);
        return true;
    };
    return ReadTaggedRecord(io, kTagSuper, readSound, kTagData, readPlay, false);
}
